/*
 * Cuts a byte stream into ENVELOPE messages, repairs and parses each one, and routes its commands
 * to a callbacks object. Bytes enter at processData, which buffers them until an envelope is
 * complete; processXmlMessage builds the DOM, parseEnvelope stores the ids and parseCommands picks
 * a handler by tag. handleCommandElement is a second entrance for a single element that is already
 * parsed, and its result tells the caller whether the command was dealt with. Both roads need
 * setCallbacks first and share many of the handlers. The form helpers stand apart and turn a form
 * node into a document of its own.
 */
#include "ProtocolParser.h"
#include "ProtocolLogging.h"

#include "Diagnostics.h"
#include "FrameRepair.h"
#include "IProtocolCallbacks.h"
#include "XmlNesting.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomImplementation>

#include <cstdio>
#include <limits>

ProtocolParser::ProtocolParser(QObject *parent)
    : QObject(parent)
{
}

void ProtocolParser::setCallbacks(IProtocolCallbacks *callbacks)
{
    // Only the pointer is stored, so the object has to outlive its use here or be replaced by
    // null, which both entrances check for.
    m_callbacks = callbacks;
}

// Returns the text unchanged, so callers get umlauts exactly as they came in.
QString ProtocolParser::filterUmlauts(const QString &text)
{
    return text;
}

// The fallback applies only when none of the names is present. With X="" and a fallback of "1" the
// result is the empty text, which toInt then reads as 0 and not as 1.
QString ProtocolParser::attributeOr(const QDomElement &element, const QStringList &names, const QString &fallback)
{
    for (const QString &name : names) {
        // A present but empty attribute wins over the next name in the chain.
        if (element.hasAttribute(name))
            return element.attribute(name);
    }
    return fallback;
}

int ProtocolParser::toInt(const QString &text)
{
    // The whole text has to be a number that fits an int: "12abc" and "3000000000" both give 0,
    // the same as a real "0".
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

bool ProtocolParser::protocolTraceOn()
{
    return TESK::protocolTraceEnabled();
}

namespace {

// A document with a FORM document type and no root element yet; the caller has to append the form
// as its root.
QDomDocument formHolder()
{
    QDomImplementation implementation;
    return QDomDocument(implementation.createDocumentType(QStringLiteral("FORM"), QString(), QString()));
}

} // namespace

// Makes a deep copy and leaves the source document as it was. The import is needed because
// appending the node itself would move it out of its present document.
QDomDocument ProtocolParser::formDocument(const QDomNode &form)
{
    QDomDocument document = formHolder();
    document.appendChild(document.importNode(form, true));
    return document;
}

// Moves the form instead of copying it. A QDomNode is a handle to shared data, so passing it by
// value does not protect the source: afterwards the form is gone from its old document.
QDomDocument ProtocolParser::takeFormDocument(QDomNode form)
{
    // A large form's copy costs as much as reading it; its nodes change documents instead.
    QDomDocument document = formHolder();
    // A null result means the node was not taken over, and the form is copied after all.
    if (document.appendChild(form).isNull())
        return formDocument(form);
    return document;
}

QString ProtocolParser::formDocumentText(const QDomNode &form)
{
    // Copied and written out by the DOM's recursive walks, a form nested deeper than the
    // layout takes would overflow this thread's stack: it goes on as an empty form.
    constexpr int maxFormDepth = 256;
    // Has to run before formDocument, because the copy is itself one of the recursive walks.
    // Exactly 256 levels still pass.
    if (XmlNesting::deeperThan(form, maxFormDepth)) {
        qCWarning(lcProtocol, "ProtocolParser: <%s> nested deeper than %d levels refused", qPrintable(form.nodeName()),
                  maxFormDepth);
        return QStringLiteral("<Form/>");
    }
    // The argument is the indent: each level is written one space further in.
    return formDocument(form).toString(1);
}

// Returns true when the command was passed on. False means that no callbacks are set, that the tag
// is unknown, or that a front call got no answer, and leaves the command to the caller.
bool ProtocolParser::handleCommandElement(const QDomElement &element)
{
    if (!m_callbacks) {
        qCWarning(lcProtocol, "ProtocolParser::handleCommandElement: No callbacks set");
        return false;
    }
    IProtocolCallbacks *cb = m_callbacks;
    // Tags match in any letter case; attribute names are looked up exactly as written below.
    const QString tag = element.tagName().toUpper();
    // Both lambdas hold references to locals of this call and must not be stored or handed to a
    // callback that keeps them.
    const auto attr = [&element](const QStringList &names, const QString &fallback = QString()) {
        return attributeOr(element, names, fallback);
    };
    // Evaluated only in the branches that pass a context on; a missing or unreadable CONTEXT
    // becomes 0.
    const auto context = [&attr]() { return toInt(attr({QStringLiteral("CONTEXT")}, QStringLiteral("0"))); };

    if (tag == QLatin1String("WAITFOREVENT")) {
        // The interface's default is empty, so calling it is the same as skipping it.
        cb->onWaitForEventCommand(element);
    } else if (tag == QLatin1String("MESSAGE")) {
        handleMessage(element);
    } else if (tag == QLatin1String("ERROR")) {
        handleError(element);
    } else if (tag == QLatin1String("RUNINFO")) {
        handleRunInfo(element);
    } else if (tag == QLatin1String("SETKEYLABEL")) {
        handleSetKeyLabel(element);
    } else if (tag == QLatin1String("SETARRLINE")) {
        handleSetArrLine(element);
    } else if (tag == QLatin1String("SETSCRLINE")) {
        handleSetScrLine(element);
    } else if (tag == QLatin1String("SETCURRENTROW")) {
        handleSetCurrentRow(element);
    } else if (tag == QLatin1String("SETWINDOWTITLE")) {
        // Each value may come under two attribute names, and the first one present wins.
        cb->onWindowTitleChanged(attr({QStringLiteral("NAME"), QStringLiteral("WINDOW")}),
                                 attr({QStringLiteral("TEXT"), QStringLiteral("TITLE")}));
    } else if (tag == QLatin1String("HIDEOPTION")) {
        cb->onMenuOptionHidden(attr({QStringLiteral("NAME"), QStringLiteral("OPTION")}));
    } else if (tag == QLatin1String("SHOWOPTION")) {
        cb->onMenuOptionShown(attr({QStringLiteral("NAME"), QStringLiteral("OPTION")}));
    } else if (tag == QLatin1String("NEXTOPTION")) {
        cb->onMenuOptionSelected(attr({QStringLiteral("NAME"), QStringLiteral("OPTION")}), context());
    } else if (tag == QLatin1String("CLEAR")) {
        handleClear(element);
    } else if (tag == QLatin1String("FREE")) {
        handleFree(element);
    } else if (tag == QLatin1String("SETFOCUS") || tag == QLatin1String("NEXTFIELD")) {
        handleSetFocus(element);
    } else if (tag == QLatin1String("SETCURSOR")) {
        // The position is passed on as sent, without the shift from 1 to 0 that DISPLAYAT applies
        // to its column.
        cb->onCursorPositionSet(toInt(attr({QStringLiteral("POS"), QStringLiteral("POSITION")}, QStringLiteral("0"))));
    } else if (tag == QLatin1String("CLOSEWINDOW")) {
        handleCloseWindow(element);
    } else if (tag == QLatin1String("CURRENTWINDOW") || tag == QLatin1String("ACTIVEWINDOW")) {
        handleActiveWindow(element);
    } else if (tag == QLatin1String("CREATEWINDOW") || tag == QLatin1String("OPENWINDOW")) {
        handleOpenWindow(element);
    } else if (tag == QLatin1String("OPENWINDOWWITHFORM")) {
        cb->onOpenWindowWithFormCommand(element);
    } else if (tag == QLatin1String("DISPLAYARRAY")) {
        // The element itself is handed over, here and for the menu and input commands: reading its
        // children is left to the callback.
        cb->onDisplayArrayCommand(element, context());
    } else if (tag == QLatin1String("MENU") || tag == QLatin1String("OPENMENU")) {
        cb->onMenuCommand(element);
    } else if (tag == QLatin1String("INPUT")) {
        cb->onInputCommand(element, context());
    } else if (tag == QLatin1String("INPUTARRAY")) {
        cb->onInputArrayCommand(element, context());
    } else if (tag == QLatin1String("CONSTRUCT")) {
        cb->onConstructCommand(element, context());
    } else if (tag == QLatin1String("PROMPT")) {
        cb->onPromptStarted(attr({QStringLiteral("TEXT")}),
                            toInt(attr({QStringLiteral("CHARMODE")}, QStringLiteral("0"))),
                            toInt(attr({QStringLiteral("FIELDATTRIBUTE")}, QStringLiteral("0"))),
                            attr({QStringLiteral("ATTRIB_STYLE")}));
    } else if (tag == QLatin1String("DISPLAYTO")) {
        cb->onDisplayToCommand(element);
    } else if (tag == QLatin1String("DISPLAYAT")) {
        // The line is passed on unshifted with 0 as default, while the column defaults to 1. So
        // X="5" reaches the callback as 4, and a missing X as 0.
        const int line = toInt(attr({QStringLiteral("Y")}, QStringLiteral("0")));
        const int column = toInt(attr({QStringLiteral("X")}, QStringLiteral("1")));
        // The protocol counts columns from 1, the screen from 0; INT_MIN must not wrap around.
        const int zeroBased = column == std::numeric_limits<int>::min() ? column : column - 1;
        cb->onDisplayAt(line, zeroBased, toInt(attr({QStringLiteral("CLRLINE")}, QStringLiteral("0"))) != 0,
                        element.text());
    } else if (tag == QLatin1String("EXECUTE")) {
        cb->onExecute(element.text());
    } else if (tag == QLatin1String("OPTIONS")) {
        cb->onOptions(attr({QStringLiteral("TYPE")}), attr({QStringLiteral("VALUE")}));
    } else if (tag == QLatin1String("WINQUESTION")) {
        cb->onMessageBox(attr({QStringLiteral("TITLE")}), attr({QStringLiteral("TEXT")}), attr({QStringLiteral("ICON")}),
                         attr({QStringLiteral("POS")}), attr({QStringLiteral("DEFAULT")}), 1);
    } else if (tag == QLatin1String("OPENFORM")) {
        // Opening and displaying a form are separate steps on this road; parseCommands sends both
        // tags to handleDisplayForm.
        handleOpenForm(element);
    } else if (tag == QLatin1String("DISPLAYFORM")) {
        cb->onFormDisplayed(attr({QStringLiteral("FORMNAME"), QStringLiteral("NAME")}));
    } else if (tag == QLatin1String("FRONTCALL")) {
        // The one branch in which a known tag can still end in false, when the callback leaves the
        // call unanswered.
        return handleFrontCallCommand(element);
    } else if (tag == QLatin1String("BACKGROUNDRESPONSE")) {
        cb->onBackgroundResponse(attr({QStringLiteral("TYPE")}), attr({QStringLiteral("STATUS")}), element.text());
    } else {
        return false;
    }
    return true;
}

// Asks the callback for an answer and sends it back at once. It uses m_callbacks without a test of
// its own and relies on handleCommandElement having made it.
bool ProtocolParser::handleFrontCallCommand(const QDomElement &element)
{
    const QString module = element.attribute(QStringLiteral("MODULE"));
    const QString name = element.attribute(QStringLiteral("NAME"));
    const int expect = toInt(attributeOr(element, {QStringLiteral("EXPECT")}, QStringLiteral("0")));

    QStringList parameters;
    // The first child element holds the parameters, whatever its name. Without one the loop has
    // nothing to walk and the parameter list stays empty.
    const QDomElement container = element.firstChildElement();
    // Each child node gives one entry: an element its text, any other node an empty string. A
    // comment between two parameters therefore takes up a position of its own.
    for (QDomNode node = container.firstChild(); !node.isNull(); node = node.nextSibling())
        parameters.append(node.isElement() ? node.toElement().text() : QString());

    // An empty list means "not handled". A callback that handled the call but has nothing to
    // return must still give a non-empty list, for example one with a single empty string.
    const QStringList answer = m_callbacks->onFrontCall(module, name, parameters, expect);
    if (answer.isEmpty())
        return false; // the legacy dispatcher answers it
    m_callbacks->sendFrontCallResponse(answer);
    return true;
}

// ---- stream entry ----

void ProtocolParser::processData(const QByteArray &data)
{
    // The start tag is left without its closing bracket because attributes such as ID and PID may
    // follow the name.
    static const QByteArray startTag("<ENVELOPE");
    static const QByteArray endTag("</ENVELOPE>");
    // Chunks need not match envelopes: one call may complete several of them or none, so the loop
    // runs until no whole envelope is left.
    m_buffer.append(data);
    for (;;) {
        const qsizetype start = m_buffer.indexOf(startTag);
        if (start < 0) {
            m_buffer.clear();
            return;
        }
        // Whatever precedes the start tag is dropped, so the envelope begins at offset 0. The
        // search for a second start tag and the length below rely on that.
        if (start > 0)
            m_buffer.remove(0, start);
        // Without an end tag the bytes stay in the buffer, and the next call continues with them.
        const qsizetype end = m_buffer.indexOf(endTag);
        if (end < 0)
            return;
        // The search starts at 9, the length of the start tag, so that it does not find the tag at
        // offset 0 again.
        const qsizetype second = m_buffer.indexOf(startTag, 9);
        // A new envelope that begins before the first has ended means the first was cut off. In
        // <ENVELOPE><ENVELOPE></ENVELOPE> the second starts at 10 and the end tag at 20: the first
        // 10 bytes go, and the loop takes up the rest as an envelope of its own.
        if (second >= 0 && second < end) {
            qCWarning(lcProtocol) << "ProtocolParser: Discarding incomplete envelope (" << second
                       << "bytes), data interleaving detected";
            fprintf(stderr, "ProtocolParser: Discarded: %.200s\n", m_buffer.left(second).constData());
            m_buffer.remove(0, second);
            continue;
        }
        // The end offset points at the start of the end tag, so its 11 bytes are added: an end tag
        // at 10 makes an envelope of 21 bytes.
        const qsizetype length = end + endTag.size();
        // Decoded only once the envelope is complete, so a UTF-8 character split between two
        // chunks is whole again by now.
        const QString message = QString::fromUtf8(m_buffer.constData(), length);
        // Taken out of the buffer before it is processed: a callback that feeds in more data will
        // not meet the same envelope again.
        m_buffer.remove(0, length);
        processXmlMessage(message);
    }
}

// Takes one complete envelope as text. If the text cannot be parsed it is logged and dropped
// whole, so none of its commands runs.
void ProtocolParser::processXmlMessage(const QString &message)
{
    if (!m_callbacks) {
        qCWarning(lcProtocol, "ProtocolParser: No callbacks set");
        return;
    }
    emit debugMessage(QStringLiteral("<< ") + message.left(200));

    // Both repairs have to come before the parse, since an XML parser rejects a bare ampersand or
    // a forbidden control character along with the entire document.
    const QString repaired = sanitizeUnescapedAmp(message);
    int count = 0;
    qint64 firstPos = -1;
    const QString text = sanitizeXmlControlChars(repaired, &count, &firstPos);
    if (count > 0) {
        // Shows 120 characters from 60 before the first replacement: a position of 100 starts the
        // excerpt at 40, and a position of 20 starts it at 0 instead of going negative.
        const qint64 from = qMax<qint64>(0, firstPos - 60);
        fprintf(stderr, "ProtocolParser: %d XML-forbidden control char(s) replaced by space, first near:\n%s\n", count,
                text.mid(from, 120).toUtf8().constData());
    }

    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &error, &line, &column)) {
        qCWarning(lcProtocol) << "ProtocolParser: XML parse error -" << error << "at line" << line << "col" << column;
        const QByteArray bytes = text.toUtf8();
        // The size counts characters, while the precision in the format limits the output to 500
        // bytes of the UTF-8 text.
        fprintf(stderr, "ProtocolParser: Failed XML data (%d chars): %.500s\n", int(text.size()), bytes.constData());
        return;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName().toUpper() == QLatin1String("ENVELOPE"))
        parseEnvelope(root);
    else if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: Unknown root element -" << root.tagName();
}

void ProtocolParser::parseEnvelope(const QDomElement &envelope)
{
    // The ids are stored before any command runs, so handlers see those of their own envelope.
    // They stay in place until the next envelope, and a missing id resets its member to 0.
    m_envelopeId = toInt(attributeOr(envelope, {QStringLiteral("ID")}, QStringLiteral("0")));
    m_programId = toInt(attributeOr(envelope, {QStringLiteral("PID")}, QStringLiteral("0")));
    if (protocolTraceOn())
        fprintf(stderr, "ProtocolParser: ENVELOPE ID=%d PID=%d\n", m_envelopeId, m_programId);
    // Only the first COMMANDS element is read, and its name must match exactly, unlike the command
    // tags. An envelope without one still updates the ids.
    const QDomElement commands = envelope.firstChildElement(QStringLiteral("COMMANDS"));
    if (!commands.isNull())
        parseCommands(commands);
}

// Runs the commands one after another in document order. It reports no result, so a command that
// is not recognised does not stop those after it.
void ProtocolParser::parseCommands(const QDomElement &commands)
{
    for (QDomElement element = commands.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const QString tag = element.tagName().toUpper();
        if (tag == QLatin1String("PROGRAMSTARTUP"))
            handleProgramStartup(element);
        else if (tag == QLatin1String("PROGRAMSTOP"))
            handleProgramStop(element);
        else if (tag == QLatin1String("OPENWINDOW") || tag == QLatin1String("CREATEWINDOW"))
            handleOpenWindow(element);
        else if (tag == QLatin1String("OPENWINDOWWITHFORM"))
            handleOpenWindowWithForm(element);
        else if (tag == QLatin1String("CLOSEWINDOW"))
            handleCloseWindow(element);
        else if (tag == QLatin1String("DISPLAYFORM") || tag == QLatin1String("OPENFORM"))
            handleDisplayForm(element);
        else if (tag == QLatin1String("DISPLAYTO"))
            handleDisplayTo(element);
        else if (tag == QLatin1String("DISPLAYAT"))
            handleDisplayAt(element);
        else if (tag == QLatin1String("DISPLAYARRAY"))
            handleDisplayArray(element);
        else if (tag == QLatin1String("CLEAR"))
            handleClear(element);
        else if (tag == QLatin1String("INPUT"))
            handleInput(element);
        else if (tag == QLatin1String("INPUTARRAY"))
            handleInputArray(element);
        else if (tag == QLatin1String("CONSTRUCT"))
            handleConstruct(element);
        else if (tag == QLatin1String("MENU") || tag == QLatin1String("OPENMENU"))
            handleMenu(element);
        else if (tag == QLatin1String("PROMPT"))
            handlePrompt(element);
        else if (tag == QLatin1String("MESSAGE"))
            handleMessage(element);
        else if (tag == QLatin1String("ERROR"))
            handleError(element);
        else if (tag == QLatin1String("WAITFOREVENT"))
            handleWaitForEvent(element);
        else if (tag == QLatin1String("FRONTCALL"))
            handleFrontCall(element);
        else if (tag == QLatin1String("FILE"))
            handleFile(element);
        else if (tag == QLatin1String("REQUESTFILE"))
            handleRequestFile(element);
        else if (tag == QLatin1String("RUNINFO"))
            handleRunInfo(element);
        else if (tag == QLatin1String("EXECUTE"))
            handleExecute(element);
        else if (tag == QLatin1String("SETKEYLABEL"))
            handleSetKeyLabel(element);
        else if (tag == QLatin1String("SETARRLINE"))
            handleSetArrLine(element);
        else if (tag == QLatin1String("SETSCRLINE"))
            handleSetScrLine(element);
        else if (tag == QLatin1String("SETCURRENTROW"))
            handleSetCurrentRow(element);
        else if (tag == QLatin1String("SETFOCUS") || tag == QLatin1String("NEXTFIELD"))
            handleSetFocus(element);
        else if (tag == QLatin1String("FREE"))
            handleFree(element);
        else if (tag == QLatin1String("CURRENTWINDOW") || tag == QLatin1String("ACTIVEWINDOW"))
            handleActiveWindow(element);
        else if (tag == QLatin1String("EVENTS"))
            handleEvents(element);
        else if (tag == QLatin1String("SETAPPLICATIONLAUNCHERXML"))
            handleSetApplicationLauncherXml(element);
        else if (tag == QLatin1String("HIDEOPTION")) {
            // This command and SHOWOPTION reach the callbacks straight from here and not through a
            // handler, so each tests the pointer itself.
            if (m_callbacks)
                m_callbacks->onMenuOptionHidden(
                    attributeOr(element, {QStringLiteral("NAME"), QStringLiteral("OPTION")}, QString()));
        } else if (tag == QLatin1String("SHOWOPTION")) {
            if (m_callbacks)
                m_callbacks->onMenuOptionShown(
                    attributeOr(element, {QStringLiteral("NAME"), QStringLiteral("OPTION")}, QString()));
        } else if (protocolTraceOn()) {
            // Unknown commands are skipped, and a trace of them appears only while protocol
            // tracing is on.
            qCDebug(lcProtocol).noquote() << "ProtocolParser: Unknown command -" << element.tagName();
        }
    }
}
