/*
 * Splits reading an envelope from acting on it: the caller turns each command into one virtual
 * call, and the object behind the interface decides what that does. Simple commands arrive taken
 * apart into strings, numbers and lists, while others arrive as the whole QDomElement for the
 * implementation to read; input exists in both forms. The interface keeps no state and emits no
 * signals, so a call runs on the caller's thread and has returned before the caller goes on. Only
 * the front call and the two file operations hand a result back that way; the rest return nothing.
 */
#pragma once

#include <QDomElement>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// What the envelope parser reports, one operation per command it recognises.
// DesktopProtocolAdapter is the implementation the client runs with; tests plug in their own.
class IProtocolCallbacks
{
public:
    // Virtual so that deleting an implementation through a pointer to this interface also runs the
    // implementation's own destructor.
    virtual ~IProtocolCallbacks() = default;

    // Windows and forms
    virtual void onWindowCreated(const QString &name, const QString &style, int x, int y, int height,
                                 int width, const QString &source, const QString &id) = 0;
    virtual void onWindowClosed(const QString &name) = 0;
    virtual void onWindowTitleChanged(const QString &window, const QString &title) = 0;
    virtual void onActiveWindow(const QString &name) = 0;
    virtual void onFormDisplayed(const QString &formName) = 0;
    // The XML comes before the name and both are QString, so swapped arguments would still
    // compile.
    virtual void onFormLoaded(const QString &formXml, const QString &formName, bool aubitForm) = 0;

    // Fields
    virtual void onFieldUpdated(const QString &field, const QString &value, int attribute) = 0;
    // Nothing here ties the lengths of the two lists together; an implementation that pairs them
    // by index has to compare the sizes first.
    virtual void onFieldsUpdated(const QStringList &fields, const QStringList &values, int attribute) = 0;
    virtual void onFieldCleared(const QString &field) = 0;
    virtual void onFieldEnabled(const QString &field, bool enable, bool focus, int attribute) = 0;
    virtual void onFieldFocused(const QString &field) = 0;
    virtual void onFieldHidden(const QString &field, bool hidden) = 0;
    virtual void onFieldAttributesSet(const QString &first, const QString &second, const QString &third) = 0;
    virtual void onDisplayAt(int line, int column, bool clearLine, const QString &text) = 0;

    // Screen arrays; the first four are optional for an implementation
    virtual void onDisplayArrayStarted(const QString &name, int count) { Q_UNUSED(name) Q_UNUSED(count) }
    // An empty body instead of a pure one has a price: if an implementation's signature drifts
    // from this one and lacks `override`, it still compiles, and this body runs in its place.
    virtual void onArrayKeyEvent(const QString &key, const QString &action) { Q_UNUSED(key) Q_UNUSED(action) }
    virtual void onInputAfterFieldEvent(const QString &field, const QString &action)
    {
        // Q_UNUSED brings its own semicolon, which is why two can stand side by side without one.
        Q_UNUSED(field) Q_UNUSED(action)
    }
    virtual void onInputArrayRows(const QList<QVariant> &rows) { Q_UNUSED(rows) }
    // The count travels apart from the list and may differ from rows.size(), so index by the
    // list's own size. What a QVariant holds is a matter between caller and implementation; the
    // compiler does not check it.
    virtual void onArrayDataReceived(const QString &name, int count, const QList<QVariant> &rows) = 0;
    virtual void onArrayRowUpdated(int row, const QStringList &values) = 0;
    virtual void onArrayCleared(const QString &name, const QStringList &fields) = 0;
    virtual void onArrayLineSet(int line) = 0;
    virtual void onScreenLineSet(int line) = 0;
    virtual void onScreenRecordEnabled(const QString &record, bool enable, bool input) = 0;

    // Menus
    virtual void onMenuCreated(const QString &title, const QString &comment, const QString &style,
                               const QString &image) = 0;
    virtual void onMenuCommandAdded(int id, const QString &text, const QString &description,
                                    const QStringList &keys) = 0;
    virtual void onMenuActionAdded(int id, const QString &text) = 0;
    virtual void onMenuOptionHidden(const QString &option) = 0;
    virtual void onMenuOptionShown(const QString &option) = 0;
    virtual void onMenuOptionSelected(const QString &option, int context) = 0;

    // Messages and boxes
    virtual void onMessage(const QString &text) = 0;
    virtual void onError(const QString &text) = 0;
    virtual void onMessageBox(const QString &title, const QString &text, const QString &icon,
                              const QString &buttons, const QString &defaultButton, int reply) = 0;
    virtual void onKeyLabelSet(const QString &key, const QString &text) = 0;

    // Program, waits and dialogs
    virtual void onProgramStartup(const QString &programName) = 0;
    virtual void onProgramStop() = 0;
    virtual void onWaitForEvent() = 0;
    virtual void onEventSet(const QString &event, const QString &attribute, const QString &id) = 0;
    virtual void onInputStarted(const QStringList &fields, int context) = 0;
    virtual void onInputArrayStarted(const QString &name, const QStringList &fields, int context) = 0;
    virtual void onConstructStarted(const QStringList &fields, int context) = 0;
    virtual void onPromptStarted(const QString &text, int charMode, int fieldAttribute, const QString &style) = 0;
    virtual void onFree(const QString &type, int context) = 0;

    // Front calls and files; an empty answer means "not answered here"
    virtual QStringList onFrontCall(const QString &module, const QString &name, const QStringList &parameters,
                                    int expect) = 0;
    virtual bool onFileReceived(const QString &name, const QString &content, const QString &baseName) = 0;
    // The flag lets an implementation report the outcome apart from the text, which may itself be
    // empty.
    virtual QPair<bool, QString> onFileRequested(const QString &name) = 0;

    // Miscellaneous commands
    virtual void onCursorPositionSet(int position) = 0;
    virtual void onRunInfo(int mode, const QString &command, int runCount, bool start) = 0;
    virtual void onExecute(const QString &target) = 0;
    virtual void onOptions(const QString &type, const QString &value) = 0;

    // Resource files
    virtual void onToolbarLoaded(const QString &xml) = 0;
    virtual void onActionsLoaded(const QString &xml) = 0;
    virtual void onStylesLoaded(const QString &xml) = 0;
    virtual void onColorsLoaded(const QString &xml) = 0;
    virtual void onStartMenuLoaded(const QString &xml) = 0;

    // Replies
    virtual void sendResponse(const QString &text) = 0;
    virtual void sendFrontCallResponse(const QStringList &values) = 0;

    // Commands handed over as whole elements
    virtual void onDisplayArrayCommand(const QDomElement &element, int context) = 0;
    // A QDomElement is a handle, and a copy of it still refers to the same node. An implementation
    // that changes the element changes the caller's document too, and one that needs it on another
    // thread has to take a deep copy first.
    virtual void onInputArrayCommand(const QDomElement &element, int context) = 0;
    virtual void onInputCommand(const QDomElement &element, int context) = 0;
    virtual void onConstructCommand(const QDomElement &element, int context) = 0;
    virtual void onMenuCommand(const QDomElement &element) = 0;
    virtual void onOpenWindowWithFormCommand(const QDomElement &element) = 0;
    virtual void onDisplayToCommand(const QDomElement &element) = 0;
    // The one whole-element operation an implementation may leave out; onWaitForEvent, which
    // carries no element, must still be provided.
    virtual void onWaitForEventCommand(const QDomElement &element) { Q_UNUSED(element) }

    // Background channel
    virtual void onBackgroundResponse(const QString &type, const QString &status, const QString &data) = 0;
};
