/*
 * Links the protocol parser to the screens of the desktop client. An envelope begins with
 * bindEnvelope, which picks the screen handler the callbacks then aim at. The parser calls the
 * overrides, some with values already taken apart and some with the raw XML element. Callbacks
 * with a return type owe their result to the caller directly, while sendResponse and
 * sendFrontCallResponse are given what goes out as a reply.
 */
#pragma once

#include "IProtocolCallbacks.h"

#include <QPointer>

// Only pointers to these two classes appear here, so declarations are enough and a change in
// either class does not rebuild every includer. Code that calls through the pointers needs the
// full headers.
class ProtocolHandler;
class ScreenHandler;

// The parser's callbacks for the desktop client: every command becomes a call by slot name
// (HandlerCall) on the screen handler of the envelope being dispatched. Runs in the session
// thread and never touches a widget.
class DesktopProtocolAdapter : public IProtocolCallbacks
{
public:
    // The second parameter has the same name as the public member, so inside the constructor body
    // the bare name means the parameter and the member needs this->.
    DesktopProtocolAdapter(ProtocolHandler *session, ScreenHandler *screenHandler);
    ~DesktopProtocolAdapter() override;

    // The handler of the envelope being dispatched, null between envelopes; not owned.
    ScreenHandler *screenHandler = nullptr;
    // Looks the envelope's handler up in the session's bindings (under its input mutex), for
    // each envelope: no pointer is held across envelopes while the GUI thread deletes handlers.
    void bindEnvelope(int programId);

    ProtocolHandler *session() const { return m_session; }

    // Height comes before width, after x and y. All four are ints, so swapped arguments compile
    // without a warning.
    void onWindowCreated(const QString &name, const QString &style, int x, int y, int height, int width,
                         const QString &source, const QString &id) override;
    void onWindowClosed(const QString &name) override;
    void onWindowTitleChanged(const QString &window, const QString &title) override;
    void onActiveWindow(const QString &name) override;
    void onFormDisplayed(const QString &formName) override;
    void onFormLoaded(const QString &formXml, const QString &formName, bool aubitForm) override;

    void onFieldUpdated(const QString &field, const QString &value, int attribute) override;
    // Names and values travel in two separate lists, and the types do not force equal lengths.
    // Compare the sizes before using an index from one list in the other.
    void onFieldsUpdated(const QStringList &fields, const QStringList &values, int attribute) override;
    void onFieldCleared(const QString &field) override;
    void onFieldEnabled(const QString &field, bool enable, bool focus, int attribute) override;
    void onFieldFocused(const QString &field) override;
    void onFieldHidden(const QString &field, bool hidden) override;
    // Three strings of one type: the compiler cannot notice a changed order, so keep it in step
    // with the interface and its caller.
    void onFieldAttributesSet(const QString &first, const QString &second, const QString &third) override;
    void onDisplayAt(int line, int column, bool clearLine, const QString &text) override;

    void onArrayDataReceived(const QString &name, int count, const QList<QVariant> &rows) override;
    void onArrayRowUpdated(int row, const QStringList &values) override;
    void onArrayCleared(const QString &name, const QStringList &fields) override;
    void onArrayLineSet(int line) override;
    void onScreenLineSet(int line) override;
    void onScreenRecordEnabled(const QString &record, bool enable, bool input) override;

    void onMenuCreated(const QString &title, const QString &comment, const QString &style,
                       const QString &image) override;
    void onMenuCommandAdded(int id, const QString &text, const QString &description,
                            const QStringList &keys) override;
    void onMenuActionAdded(int id, const QString &text) override;
    // These three callbacks name the option by string, whereas onMenuCommandAdded and
    // onMenuActionAdded also carry an int id.
    void onMenuOptionHidden(const QString &option) override;
    void onMenuOptionShown(const QString &option) override;
    void onMenuOptionSelected(const QString &option, int context) override;

    void onMessage(const QString &text) override;
    void onError(const QString &text) override;
    void onMessageBox(const QString &title, const QString &text, const QString &icon, const QString &buttons,
                      const QString &defaultButton, int reply) override;
    void onKeyLabelSet(const QString &key, const QString &text) override;

    void onProgramStartup(const QString &programName) override;
    void onProgramStop() override;
    void onWaitForEvent() override;
    void onEventSet(const QString &event, const QString &attribute, const QString &id) override;
    void onInputStarted(const QStringList &fields, int context) override;
    void onInputArrayStarted(const QString &name, const QStringList &fields, int context) override;
    void onConstructStarted(const QStringList &fields, int context) override;
    void onPromptStarted(const QString &text, int charMode, int fieldAttribute, const QString &style) override;
    void onFree(const QString &type, int context) override;

    // The caller needs the values when this returns. A queued slot call has not yet run by then,
    // so the result must come from work that finishes before the return.
    QStringList onFrontCall(const QString &module, const QString &name, const QStringList &parameters,
                            int expect) override;
    bool onFileReceived(const QString &name, const QString &content, const QString &baseName) override;
    QPair<bool, QString> onFileRequested(const QString &name) override;

    void onCursorPositionSet(int position) override;
    void onRunInfo(int mode, const QString &command, int runCount, bool start) override;
    void onExecute(const QString &target) override;
    void onOptions(const QString &type, const QString &value) override;

    void onToolbarLoaded(const QString &xml) override;
    void onActionsLoaded(const QString &xml) override;
    void onStylesLoaded(const QString &xml) override;
    void onColorsLoaded(const QString &xml) override;
    void onStartMenuLoaded(const QString &xml) override;

    void sendResponse(const QString &text) override;
    void sendFrontCallResponse(const QStringList &values) override;

    // From here to onWaitForEventCommand the element itself is passed. Copies of a QDomElement
    // share one tree, so an element handed to another thread must not be altered here afterwards.
    void onDisplayArrayCommand(const QDomElement &element, int context) override;
    void onInputArrayCommand(const QDomElement &element, int context) override;
    void onInputCommand(const QDomElement &element, int context) override;
    void onConstructCommand(const QDomElement &element, int context) override;
    void onMenuCommand(const QDomElement &element) override;
    void onOpenWindowWithFormCommand(const QDomElement &element) override;
    void onDisplayToCommand(const QDomElement &element) override;
    void onWaitForEventCommand(const QDomElement &element) override;

    void onBackgroundResponse(const QString &type, const QString &status, const QString &data) override;

    // The front-call reply text for these values (TRIGGERED ID -123, SVS/SV).
    static QString frontCallReply(const QStringList &values);

private:
    // A plain pointer does not turn null when the session is deleted, so the session must outlive
    // every use made of it through this adapter.
    ProtocolHandler *m_session = nullptr;
};
