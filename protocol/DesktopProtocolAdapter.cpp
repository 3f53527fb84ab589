/*
 * Turns the commands of a protocol session into calls on the screen handler of the program they
 * belong to. bindEnvelope() picks that handler; the command methods then name a slot and post it
 * with its arguments through HandlerCall, so the order of the posts matters. Commands that arrive
 * as whole elements are shared out: the adapter posts the framing calls, and the session's own
 * element methods run in between. Answers go back through the session's signal, its straight road
 * or the handler's sendDirect slot.
 */
#include "DesktopProtocolAdapter.h"

#include "Diagnostics.h"
#include "FrontCallReply.h"
#include "HandlerCall.h"
#include "IDesktopServices.h"
#include "Incidents.h"
#include "LogCategories.h"
#include "ProtocolHandler.h"
#include "ProtocolParser.h"
#include "ScreenHandler.h"

#include <QDebug>
#include <QDomDocument>
#include <QMetaObject>
#include <QVariantMap>

#include <atomic>
#include <cstdio>

namespace {

QString okOrNull(const void *pointer)
{
    return pointer ? QStringLiteral("ok") : QStringLiteral("NULL");
}

// Once per process and kind, however many sessions find the pointer missing.
void reportDroppedCommand(std::atomic_flag &reported, const char *operation, const QString &command,
                          const QString &effect, const void *screenHandler, const void *session)
{
    // Written on each drop; only the incident below is limited to the first one.
    fprintf(stderr, "DesktopProtocolAdapter::%s ABORT - null pointer\n", operation);
    // test_and_set() returns the old value and sets the flag in one atomic step, so of two threads
    // arriving together just one sees false and goes on to write the incident.
    if (reported.test_and_set())
        return;
    const QStringList lines{QStringLiteral("TESK5 COMMAND DROPPED"), QStringLiteral("command   : ") + command,
                            QStringLiteral("screenHandler: %1").arg(okOrNull(screenHandler)),
                            QStringLiteral("handler      : %1").arg(okOrNull(session)),
                            QStringLiteral("effect    : ") + effect};
    TESK::writeIncident(QStringLiteral("commanddropped"), lines.join(QLatin1Char('\n')));
}

} // namespace

DesktopProtocolAdapter::DesktopProtocolAdapter(ProtocolHandler *session, ScreenHandler *screenHandler)
    : screenHandler(screenHandler)
    , m_session(session)
{
}

DesktopProtocolAdapter::~DesktopProtocolAdapter() = default;

// Call this before the commands of an envelope: they go to whichever handler was bound last. A
// missing session, or a program id for which the session returns null, leaves the adapter without
// a handler, and commands that need one are dropped until a later call binds it.
void DesktopProtocolAdapter::bindEnvelope(int programId)
{
    screenHandler = m_session ? m_session->boundScreenHandler(programId) : nullptr;
}

// ---- windows and forms ----

void DesktopProtocolAdapter::onWindowCreated(const QString &name, const QString &style, int x, int y, int height,
                                             int width, const QString &source, const QString &id)
{
    // No handler is bound, so the command is dropped without a report. Of the methods with this
    // guard, only onDisplayArrayCommand() and onMenuCommand() write an incident.
    if (!screenHandler)
        return;
    // The slot is named by a string, so the compiler does not notice when it is renamed or its
    // parameters change in ScreenHandler; name, types and order must be kept in step by hand.
    // Height comes before width, and as both are int, a swap would go unnoticed too.
    HandlerCall::post(screenHandler, "createWindow", Q_ARG(QString, name),
                      Q_ARG(QString, style), Q_ARG(int, x), Q_ARG(int, y), Q_ARG(int, height),
                      Q_ARG(int, width), Q_ARG(QString, source), Q_ARG(QString, id));
}

void DesktopProtocolAdapter::onWindowClosed(const QString &name)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "closeWindow", Q_ARG(QString, name));
}

void DesktopProtocolAdapter::onWindowTitleChanged(const QString &window, const QString &title)
{
    Q_UNUSED(window)
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setWindowTitle", Q_ARG(QString, title));
}

void DesktopProtocolAdapter::onActiveWindow(const QString &name)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "activeWindow", Q_ARG(QString, name));
}

void DesktopProtocolAdapter::onFormDisplayed(const QString &formName)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "displayForm", Q_ARG(QString, formName));
}

void DesktopProtocolAdapter::onFormLoaded(const QString &formXml, const QString &formName, bool aubitForm)
{
    if (!screenHandler)
        return;
    // The slots take the name first; OPENFORM only stores the form, it does not lay it out.
    if (aubitForm)
        HandlerCall::post(screenHandler, "handleAubitForm", Q_ARG(QString, formName),
                          Q_ARG(QString, formXml), Q_ARG(bool, false));
    else
        HandlerCall::post(screenHandler, "handleXMLForm", Q_ARG(QString, formName),
                          Q_ARG(QString, formXml), Q_ARG(bool, false));
}

// ---- fields ----

void DesktopProtocolAdapter::onFieldUpdated(const QString &field, const QString &value, int attribute)
{
    // One field is sent as two lists of one entry: field F with value 12 becomes {F} and {12} and
    // takes the same slot as a group of fields.
    onFieldsUpdated(QStringList{field}, QStringList{value}, attribute);
}

void DesktopProtocolAdapter::onFieldsUpdated(const QStringList &fields, const QStringList &values, int attribute)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setFieldBuffer", Q_ARG(QStringList, fields),
                      Q_ARG(QStringList, values), Q_ARG(int, attribute));
}

void DesktopProtocolAdapter::onFieldCleared(const QString &field)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "clearFieldBuffer", Q_ARG(QString, field));
}

void DesktopProtocolAdapter::onFieldEnabled(const QString &field, bool enable, bool focus, int attribute)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setFieldEnabled", Q_ARG(QString, field),
                      Q_ARG(bool, enable), Q_ARG(bool, focus), Q_ARG(int, attribute));
}

void DesktopProtocolAdapter::onFieldFocused(const QString &field)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setFieldFocus", Q_ARG(QString, field));
}

void DesktopProtocolAdapter::onFieldHidden(const QString &field, bool hidden)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setFieldHidden", Q_ARG(QString, field),
                      Q_ARG(bool, hidden));
}

void DesktopProtocolAdapter::onFieldAttributesSet(const QString &first, const QString &second, const QString &third)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setAttributes", Q_ARG(QString, first),
                      Q_ARG(QString, second), Q_ARG(QString, third));
}

void DesktopProtocolAdapter::onDisplayAt(int line, int column, bool clearLine, const QString &text)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "displayAt", Q_ARG(int, line), Q_ARG(int, column),
                      Q_ARG(bool, clearLine), Q_ARG(QString, text));
}

// ---- screen arrays ----

void DesktopProtocolAdapter::onArrayDataReceived(const QString &name, int count, const QList<QVariant> &rows)
{
    Q_UNUSED(name)
    Q_UNUSED(count)
    if (!screenHandler)
        return;
    // The rows are flattened into one list and lose their keys and borders: {a=1, b=2} followed by
    // {a=3} becomes 1, 2, 3. The count is not passed on either, so the receiver sees only the
    // values and their order.
    QStringList values;
    for (const QVariant &row : rows) {
        // A row that is no map adds nothing, not even an empty place, so the values of the rows
        // behind it move up.
        if (!row.canConvert<QVariantMap>())
            continue;
        // The keys are strings, so the order is textual: a key 10 comes before a key 2. The keys
        // must sort into column order as text.
        const QVariantMap map = row.toMap(); // a QMap iterates in ascending key order
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            values.append(it.value().toString());
    }
    HandlerCall::post(screenHandler, "loadArrayValues", Q_ARG(QStringList, values));
}

void DesktopProtocolAdapter::onArrayRowUpdated(int row, const QStringList &values)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setArrayBuffer", Q_ARG(int, row),
                      Q_ARG(QStringList, values));
}

void DesktopProtocolAdapter::onArrayCleared(const QString &name, const QStringList &fields)
{
    Q_UNUSED(name)
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "clearDisplayArrayRows",
                      Q_ARG(QStringList, fields));
}

void DesktopProtocolAdapter::onArrayLineSet(int line)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setArrLine", Q_ARG(int, line));
}

void DesktopProtocolAdapter::onScreenLineSet(int line)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setScrLine", Q_ARG(int, line));
}

void DesktopProtocolAdapter::onScreenRecordEnabled(const QString &record, bool enable, bool input)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setScreenRecordEnabled", Q_ARG(QString, record),
                      Q_ARG(bool, enable), Q_ARG(bool, input));
}

// ---- menus ----

void DesktopProtocolAdapter::onMenuCreated(const QString &title, const QString &comment, const QString &style,
                                           const QString &image)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "createMenu", Q_ARG(QString, title),
                      Q_ARG(QString, comment), Q_ARG(QString, style), Q_ARG(QString, image));
}

void DesktopProtocolAdapter::onMenuCommandAdded(int id, const QString &text, const QString &description,
                                                const QStringList &keys)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "createMenuButton", Q_ARG(int, id),
                      Q_ARG(QString, text), Q_ARG(QString, description), Q_ARG(QStringList, keys));
}

void DesktopProtocolAdapter::onMenuActionAdded(int id, const QString &text)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "createMenuAction", Q_ARG(int, id),
                      Q_ARG(QString, text));
}

void DesktopProtocolAdapter::onMenuOptionHidden(const QString &option)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "hideOption", Q_ARG(QString, option));
}

void DesktopProtocolAdapter::onMenuOptionShown(const QString &option)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "showOption", Q_ARG(QString, option));
}

void DesktopProtocolAdapter::onMenuOptionSelected(const QString &option, int context)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "nextOption", Q_ARG(QString, option),
                      Q_ARG(int, context));
}

// ---- messages and boxes ----

void DesktopProtocolAdapter::onMessage(const QString &text)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "displayMessage", Q_ARG(QString, text));
}

void DesktopProtocolAdapter::onError(const QString &text)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "displayError", Q_ARG(QString, text));
}

void DesktopProtocolAdapter::onMessageBox(const QString &title, const QString &text, const QString &icon,
                                          const QString &buttons, const QString &defaultButton, int reply)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "MsgBox", Q_ARG(QString, title),
                      Q_ARG(QString, text), Q_ARG(QString, icon), Q_ARG(QString, buttons),
                      Q_ARG(QString, defaultButton), Q_ARG(int, reply));
}

void DesktopProtocolAdapter::onKeyLabelSet(const QString &key, const QString &text)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setKeyLabel", Q_ARG(QString, key),
                      Q_ARG(QString, text));
}

// ---- program, waits and dialogs ----

void DesktopProtocolAdapter::onProgramStartup(const QString &programName)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setProgramName", Q_ARG(QString, programName));
}

void DesktopProtocolAdapter::onProgramStop()
{
    // Nothing is posted: the handler is not told, and the command leaves only a debug line when
    // the category is enabled.
    qCDebug(lcProtocol, "DesktopProtocolAdapter: PROGRAMSTOP");
}

void DesktopProtocolAdapter::onWaitForEvent()
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "waitForEvent");
}

void DesktopProtocolAdapter::onEventSet(const QString &event, const QString &attribute, const QString &id)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setEvent", Q_ARG(QString, event),
                      Q_ARG(QString, attribute), Q_ARG(QString, id));
}

void DesktopProtocolAdapter::onInputStarted(const QStringList &fields, int context)
{
    Q_UNUSED(context)
    if (!screenHandler)
        return;
    // Only the field order reaches the handler, here and for the array and construct variants
    // below that call this method. The context is not passed on, unlike in the commands handed
    // over as whole elements, which give it to setFormOpts.
    HandlerCall::post(screenHandler, "setFieldOrder", Q_ARG(QStringList, fields));
}

void DesktopProtocolAdapter::onInputArrayStarted(const QString &name, const QStringList &fields, int context)
{
    Q_UNUSED(name)
    onInputStarted(fields, context);
}

void DesktopProtocolAdapter::onConstructStarted(const QStringList &fields, int context)
{
    onInputStarted(fields, context);
}

void DesktopProtocolAdapter::onPromptStarted(const QString &text, int charMode, int fieldAttribute,
                                             const QString &style)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "createPrompt", Q_ARG(QString, text),
                      Q_ARG(int, charMode), Q_ARG(int, fieldAttribute), Q_ARG(QString, style));
}

void DesktopProtocolAdapter::onFree(const QString &type, int context)
{
    if (!screenHandler)
        return;
    // The counterpart of the whole-element commands: onInputCommand() with context 3 posts INPUT,
    // true, 3, and onFree() for INPUT with context 3 posts the same call with false.
    HandlerCall::post(screenHandler, "setFormOpts", Q_ARG(QString, type),
                      Q_ARG(bool, false), Q_ARG(int, context));
}

// ---- front calls and files ----

QStringList DesktopProtocolAdapter::onFrontCall(const QString &module, const QString &name,
                                                const QStringList &parameters, int expect)
{
    // An empty list means not answered here, which leaves the call to the legacy dispatcher.
    // Module and name are compared case-sensitively, so a module written as internal is passed
    // over.
    Q_UNUSED(expect)
    if (module != QLatin1String("INTERNAL"))
        return {};
    if (name == QLatin1String("ui.tesk.getdevice"))
        return {QStringLiteral("desktop"), QStringLiteral("max")};
    if (name == QLatin1String("ui.tesk.version"))
        return {QStringLiteral("tesk5")};
    // Read directly: the window counter is atomic, so the session thread may ask, once the
    // calls that open windows are on their way.
    if (name == QLatin1String("ui.window.getcurrent") || name == QLatin1String("ui.window.getform"))
        HandlerCall::closeHandOver();
    // Without a handler the answer is 0 rather than an empty list, so the call still counts as
    // answered.
    if (name == QLatin1String("ui.window.getcurrent"))
        return {screenHandler ? QString::number(screenHandler->getCurrWindow()) : QStringLiteral("0")};
    if (name == QLatin1String("ui.window.getform"))
        return {screenHandler ? QString::number(screenHandler->getCurrForm()) : QStringLiteral("0")};
    // The text is the second parameter: for {w1, Orders} the title becomes Orders, and w1 is not
    // looked at. The size test has to come before at(1), which must not be called on a shorter
    // list.
    if (name == QLatin1String("ui.window.settext")) {
        // Not answered here, so the legacy dispatcher runs it as well.
        if (screenHandler && parameters.size() >= 2)
            HandlerCall::post(screenHandler, "setWindowTitle",
                              Q_ARG(QString, parameters.at(1)));
        return {};
    }
    return {};
}

bool DesktopProtocolAdapter::onFileReceived(const QString &name, const QString &content, const QString &baseName)
{
    Q_UNUSED(name)
    Q_UNUSED(content)
    Q_UNUSED(baseName)
    return false;
}

QPair<bool, QString> DesktopProtocolAdapter::onFileRequested(const QString &name)
{
    Q_UNUSED(name)
    return {false, QString()};
}

// ---- miscellaneous commands ----

void DesktopProtocolAdapter::onCursorPositionSet(int position)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setCursorPosition", Q_ARG(int, position));
}

void DesktopProtocolAdapter::onRunInfo(int mode, const QString &command, int runCount, bool start)
{
    // Logged before the handler is checked, so a command that is about to be dropped still leaves
    // a line, with handler=0 and processPid=0.
    if (TESK::diagnosticRuninfoLogEnabled()) {
        const QString handler =
            screenHandler ? QString::number(reinterpret_cast<quintptr>(screenHandler), 16) : QStringLiteral("0");
        const int processPid = screenHandler ? screenHandler->processId() : 0;
        // The command has to be put in last: each arg() replaces the lowest marker still in the
        // string, so a command containing %1 that went in earlier would have its own text replaced
        // by the next value.
        TESK::appendDiagnosticLog(QStringLiteral("mdi.log"),
                                  QStringLiteral("ADAPTER RUNINFO handler=%1 processPid=%2 start=%3 mode=%4 "
                                                 "runCount=%5 cmd=%6")
                                      .arg(handler)
                                      .arg(processPid)
                                      .arg(start ? 1 : 0)
                                      .arg(mode)
                                      .arg(runCount)
                                      .arg(command));
    }
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setRuninfo", Q_ARG(int, mode),
                      Q_ARG(QString, command), Q_ARG(int, runCount), Q_ARG(bool, start));
}

void DesktopProtocolAdapter::onExecute(const QString &target)
{
    if (!screenHandler)
        return;
    enum class Kind { OpenFile, MailWithAttachment, PlainMail };
    const QString lowered = target.toLower();
    const bool web = lowered.contains(QLatin1String("http:"));
    Kind kind = Kind::OpenFile;
    // A to= marks a mail with an attachment, except in an http: address, where it may be an
    // ordinary query item: such an address ending in ?to=5 stays OpenFile.
    if (lowered.contains(QLatin1String("to=")))
        kind = web ? Kind::OpenFile : Kind::MailWithAttachment;
    // Comes second so that it overrides: a target with both mailto: and to= ends as PlainMail. An
    // http: address that contains mailto: keeps OpenFile.
    if (lowered.contains(QLatin1String("mailto:")) && !web)
        kind = Kind::PlainMail;

    if (lowered.startsWith(QLatin1String("tic://")))
        HandlerCall::post(screenHandler, "openEmailWithTobit", Q_ARG(QString, target));
    else if (kind == Kind::MailWithAttachment)
        HandlerCall::post(screenHandler, "openEmailWithAttach", Q_ARG(QString, target));
    else if (kind == Kind::PlainMail)
        HandlerCall::post(screenHandler, "openEmail", Q_ARG(QString, target));
    else
        HandlerCall::post(screenHandler, "openLocalFile", Q_ARG(QString, target));
}

void DesktopProtocolAdapter::onOptions(const QString &type, const QString &value)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "setOptions", Q_ARG(QString, type),
                      Q_ARG(QString, value));
}

// ---- resource files ----

void DesktopProtocolAdapter::onToolbarLoaded(const QString &xml)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "handleXMLToolBar", Q_ARG(QString, xml));
}

void DesktopProtocolAdapter::onActionsLoaded(const QString &xml)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "handleXMLActions", Q_ARG(QString, xml));
}

void DesktopProtocolAdapter::onStylesLoaded(const QString &xml)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "handleXMLStyles", Q_ARG(QString, xml));
}

void DesktopProtocolAdapter::onColorsLoaded(const QString &xml)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "handleXMLColors", Q_ARG(QString, xml));
}

void DesktopProtocolAdapter::onStartMenuLoaded(const QString &xml)
{
    if (!screenHandler)
        return;
    HandlerCall::post(screenHandler, "handleXMLStartMenu", Q_ARG(QString, xml));
}

// ---- replies ----

void DesktopProtocolAdapter::sendResponse(const QString &text)
{
    if (m_session) {
        // The calls posted after the reply must not be run before it is sent.
        HandlerCall::closeHandOver();
        emit m_session->makeResponse(text);
    }
}

QString DesktopProtocolAdapter::frontCallReply(const QStringList &values)
{
    // Without values there is no SVS element at all.
    if (values.isEmpty()) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("TRIGGERED"));
        root.setAttribute(QStringLiteral("ID"), FrontCallReply::replyId);
        document.appendChild(root);
        // toString() ends the text with a line feed; it is cut off because the connection appends
        // its own to a reply, and a second one would send an empty line.
        return document.toString(1).trimmed();
    }
    return FrontCallReply::indented(values);
}

void DesktopProtocolAdapter::sendFrontCallResponse(const QStringList &values)
{
    if (!screenHandler)
        return;
    const QString reply = frontCallReply(values);
    // The reply carries the front call's values: written only with the protocol trace on.
    if (lcProtocol().isDebugEnabled())
        fprintf(stderr, "DesktopProtocolAdapter::sendFrontCallResponse: %s\n", reply.toUtf8().constData());
    // True means that the session has written the reply itself, so posting it as well would send
    // it twice. False is an ordinary result, for example while the WebSocket gateway takes the
    // replies; the reply then goes through the handler's sendDirect slot.
    if (m_session && m_session->replyStraight(screenHandler, reply))
        return;
    HandlerCall::post(screenHandler, "sendDirect", Q_ARG(QString, reply));
}

// ---- commands handed over as whole elements ----

void DesktopProtocolAdapter::onDisplayArrayCommand(const QDomElement &element, int context)
{
    // Static, so shared by all adapters in the process, and separate from the flag in
    // onMenuCommand(): a dropped MENU does not hide the first dropped DISPLAYARRAY.
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (!screenHandler || !m_session) {
        reportDroppedCommand(reported, "onDisplayArrayCommand", QStringLiteral("DISPLAYARRAY"),
                             QStringLiteral("the form is never built while the 4GL waits for input - "
                                            "indistinguishable from a hang for the user."),
                             screenHandler, m_session);
        return;
    }
    // Posted before the session looks at the element, so that the handler has the mode and the
    // context ahead of whatever the session posts for the events and the array.
    HandlerCall::post(screenHandler, "setFormOpts",
                      Q_ARG(QString, QStringLiteral("DISPLAYARRAY")), Q_ARG(bool, true), Q_ARG(int, context));
    m_session->handleEventsElement(element);
    m_session->handleDisplayArrayElement(element, QString());
    // Comes last, behind the calls for the events and the array; posted earlier, it would check a
    // form that is still unfinished.
    HandlerCall::post(screenHandler, "checkFglformState");
}

void DesktopProtocolAdapter::onInputArrayCommand(const QDomElement &element, int context)
{
    if (!screenHandler || !m_session)
        return;
    // INPUTARRAY shares the path of DISPLAYARRAY, down to the session's array method, and differs
    // in the mode word given to setFormOpts. A missing handler or session is passed over without
    // an incident here.
    HandlerCall::post(screenHandler, "setFormOpts",
                      Q_ARG(QString, QStringLiteral("INPUTARRAY")), Q_ARG(bool, true), Q_ARG(int, context));
    m_session->handleEventsElement(element);
    m_session->handleDisplayArrayElement(element, QString());
    HandlerCall::post(screenHandler, "checkFglformState");
}

void DesktopProtocolAdapter::onInputCommand(const QDomElement &element, int context)
{
    if (!screenHandler || !m_session)
        return;
    HandlerCall::post(screenHandler, "setFormOpts",
                      Q_ARG(QString, QStringLiteral("INPUT")), Q_ARG(bool, true), Q_ARG(int, context));
    m_session->handleEventsElement(element);
    m_session->handleInputElement(element, 0);
    // The list is read at this point because handleInputElement() has just gone over the element;
    // read before that call, it would be the list left by an earlier command.
    HandlerCall::post(screenHandler, "setFieldOrder",
                      Q_ARG(QStringList, m_session->inputFieldList));
    // Called without a field name, unlike in onFieldFocused(), so the choice of the field is left
    // to the handler. It follows setFieldOrder so that the new order is already in place.
    HandlerCall::post(screenHandler, "setFieldFocus");
    HandlerCall::post(screenHandler, "checkFglformState");
}

void DesktopProtocolAdapter::onConstructCommand(const QDomElement &element, int context)
{
    if (!screenHandler || !m_session)
        return;
    HandlerCall::post(screenHandler, "setFormOpts",
                      Q_ARG(QString, QStringLiteral("CONSTRUCT")), Q_ARG(bool, true), Q_ARG(int, context));
    m_session->handleEventsElement(element);
    // A step that INPUT does not have. It stands behind the events and ahead of the construct
    // fields, and the posts keep that order.
    HandlerCall::post(screenHandler, "createActionMenu");
    m_session->handleConstructElement(element);
    HandlerCall::post(screenHandler, "setFieldOrder",
                      Q_ARG(QStringList, m_session->inputFieldList));
    HandlerCall::post(screenHandler, "setFieldFocus");
    HandlerCall::post(screenHandler, "checkFglformState");
}

void DesktopProtocolAdapter::onMenuCommand(const QDomElement &element)
{
    static std::atomic_flag reported = ATOMIC_FLAG_INIT;
    if (!screenHandler || !m_session) {
        reportDroppedCommand(reported, "onMenuCommand", QStringLiteral("MENU"),
                             QStringLiteral("the menu is never built while the 4GL waits for a selection - "
                                            "indistinguishable from a hang for the user."),
                             screenHandler, m_session);
        return;
    }
    // MENU brings its context in the element itself, where the other dialogs get it as an
    // argument; an element without CONTEXT counts as context 0.
    const int context = ProtocolParser::toInt(element.attribute(QStringLiteral("CONTEXT"), QStringLiteral("0")));
    HandlerCall::post(screenHandler, "setFormOpts",
                      Q_ARG(QString, QStringLiteral("MENU")), Q_ARG(bool, true), Q_ARG(int, context));
    m_session->handleMenuElement(element);
    HandlerCall::post(screenHandler, "setWaitCursor");
}

void DesktopProtocolAdapter::onOpenWindowWithFormCommand(const QDomElement &element)
{
    if (!screenHandler || !m_session)
        return;
    const QString window = element.attribute(QStringLiteral("WINDOW"));
    const QString id = element.attribute(QStringLiteral("ID"));
    const int x = ProtocolParser::toInt(element.attribute(QStringLiteral("X")));
    const int y = ProtocolParser::toInt(element.attribute(QStringLiteral("Y")));
    const QString source = element.attribute(QStringLiteral("SOURCE"));
    const QString style = element.attribute(QStringLiteral("STYLE"));

    // The context must be in place before the window that belongs to it is created.
    HandlerCall::post(screenHandler, "setWindowContext",
                      Q_ARG(QString, element.attribute(QStringLiteral("MODULE_CONTEXT"))),
                      Q_ARG(QString, element.attribute(QStringLiteral("CONTEXT_TYPE"))),
                      Q_ARG(QString, element.attribute(QStringLiteral("COMPANY_ID"))));
    // The window is posted before its form, which is addressed to it by the same name. No size is
    // read from the element: height and width go over as 0.
    HandlerCall::post(screenHandler, "createWindow", Q_ARG(QString, window),
                      Q_ARG(QString, style), Q_ARG(int, x), Q_ARG(int, y), Q_ARG(int, 0), Q_ARG(int, 0),
                      Q_ARG(QString, source), Q_ARG(QString, id));

    // The first child element decides how the form is sent. Without any child element its tag name
    // is empty, neither branch matches, the loop finds no FORM, and the window is created without
    // one.
    const QDomElement first = element.firstChildElement();
    if (first.tagName() == QLatin1String("XMLFORM")) {
        // The text of the whole element goes through the session's encodeXMLFile() and is sent
        // with true, where onFormLoaded() sends false for a form that is only stored.
        HandlerCall::post(screenHandler, "handleXMLForm", Q_ARG(QString, window),
                          Q_ARG(QString, m_session->encodeXMLFile(element.text())), Q_ARG(bool, true));
        return;
    }
    // The form goes over as the document read from the envelope, taken out of it: the GUI
    // thread lays it out without reading its text again, and nobody reads the envelope's form
    // after this. The GUI thread writes the text for a later DISPLAY FORM after the first reply.
    const auto layOut = [this, &window](const QDomNode &form) {
        HandlerCall::post(screenHandler, "handleAubitFormDocument",
                          Q_ARG(QString, window), Q_ARG(QDomDocument, ProtocolParser::takeFormDocument(form)));
    };
    // A leading FORM is the only one used: for the children FORM, FORM the second is left alone,
    // while for OTHER, FORM, FORM the loop below sends both, in document order.
    if (first.tagName() == QLatin1String("FORM")) {
        layOut(first);
        return;
    }
    for (QDomNode node = element.firstChild(); !node.isNull();) {
        // Fetched before layOut(), which takes the form out of the envelope; afterwards the node
        // could no longer lead to its next sibling there.
        const QDomNode next = node.nextSibling();
        if (node.nodeName() == QLatin1String("FORM"))
            layOut(node);
        node = next;
    }
}

void DesktopProtocolAdapter::onDisplayToCommand(const QDomElement &element)
{
    // Only the session is checked: the adapter posts nothing itself, and a missing screen handler
    // does not stop the call.
    if (m_session)
        m_session->handleDisplayToElement(element, QString());
}

void DesktopProtocolAdapter::onWaitForEventCommand(const QDomElement &element)
{
    if (m_session)
        m_session->handleWaitForEventElement(element);
}

// ---- background channel ----

void DesktopProtocolAdapter::onBackgroundResponse(const QString &type, const QString &status, const QString &data)
{
    // A missing session and a session without desktop services both end here quietly, and the
    // response is dropped.
    if (IDesktopServices *desktop = m_session ? m_session->desktopServices() : nullptr) {
        // The service is called directly instead of being posted, so the calls posted so far are
        // sent on first; otherwise the response could overtake them.
        HandlerCall::closeHandOver();
        desktop->handleBackgroundResponse(type, status, data);
    }
}
