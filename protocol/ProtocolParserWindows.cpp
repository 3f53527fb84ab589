// Windows, forms, messages, run information, focus and clearing.
#include "ProtocolParser.h"
#include "ProtocolLogging.h"
#include "ProtocolParserReaders.h"

#include "IProtocolCallbacks.h"

#include <QDebug>

using ProtocolParserReaders::attr;
using ProtocolParserReaders::intAttr;

// Reads the window's identity and geometry and reports them in one call. Missing coordinates and
// sizes become 0. Without callbacks the command is dropped, as in the other handlers here.
void ProtocolParser::handleOpenWindow(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    // Name and id stand in for each other: with just NAME="w1" both are "w1", and with just ID="7"
    // both are "7".
    const QString name = attr(element, {QStringLiteral("NAME"), QStringLiteral("ID")});
    const QString windowId = attr(element, {QStringLiteral("ID")}, name);
    const QString style = attr(element, {QStringLiteral("STYLE")});
    const int x = intAttr(element, {QStringLiteral("X")});
    const int y = intAttr(element, {QStringLiteral("Y")});
    // The callback takes height before width. Both are plain ints, so swapping them would compile
    // without complaint.
    const int height = intAttr(element, {QStringLiteral("H"), QStringLiteral("HEIGHT")});
    const int width = intAttr(element, {QStringLiteral("W"), QStringLiteral("WIDTH")});
    const QString source = attr(element, {QStringLiteral("SOURCE")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: CREATEWINDOW/OPENWINDOW -" << name << "style=" << style;
    m_callbacks->onWindowCreated(name, style, x, y, height, width, source, windowId);
}

// The window is looked up as WINDOW, else NAME, else ID, the same order as in handleActiveWindow,
// so both commands resolve a window in the same way.
void ProtocolParser::handleCloseWindow(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString window = attr(element, {QStringLiteral("WINDOW"), QStringLiteral("NAME"), QStringLiteral("ID")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: CLOSEWINDOW -" << window;
    m_callbacks->onWindowClosed(window);
}

// Reports the window that becomes active; an element naming none still reaches the callback, with
// an empty name.
void ProtocolParser::handleActiveWindow(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString window = attr(element, {QStringLiteral("WINDOW"), QStringLiteral("NAME"), QStringLiteral("ID")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: ACTIVEWINDOW -" << window;
    m_callbacks->onActiveWindow(window);
}

// Finds the form inside a command and hands it over as text under the given name. An XMLFORM child
// holds the form as text, plain or base64; a FORM child is markup that must be turned back into
// text. The last argument of onFormLoaded tells the two apart: false for XMLFORM, true for FORM.
// When neither is there, no form is loaded.
void ProtocolParser::loadFormContent(const QDomElement &element, const QString &name, bool traceAsWindow)
{
    // The trace texts name OPENWINDOWWITHFORM, so handleOpenForm passes false to keep them out of
    // its own trace.
    const bool trace = traceAsWindow && protocolTraceOn();
    const QDomElement first = element.firstChildElement();
    // firstChildElement skips text and comments, so whitespace before the form does no harm. On an
    // element without children it is null, its tag name is empty and both tests fail.
    if (first.tagName() == QLatin1String("XMLFORM")) {
        const QString text = encodeXmlFile(element.text());
        if (trace)
            qCDebug(lcProtocol).noquote()
                << "ProtocolParser: OPENWINDOWWITHFORM has XMLFORM child, decoded length=" << text.size();
        m_callbacks->onFormLoaded(text, name, false);
        return;
    }
    if (first.tagName() == QLatin1String("FORM")) {
        if (trace)
            qCDebug(lcProtocol).noquote() << "ProtocolParser: OPENWINDOWWITHFORM has FORM child";
        m_callbacks->onFormLoaded(formDocumentText(first), name, true);
        return;
    }
    // Reached when the first child element is something else. FORM may then stand further along,
    // and unlike the branches above, this loop loads each FORM it meets among the direct children.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.nodeName() != QLatin1String("FORM"))
            continue;
        if (trace)
            qCDebug(lcProtocol).noquote() << "ProtocolParser: OPENWINDOWWITHFORM has FORM child node";
        m_callbacks->onFormLoaded(formDocumentText(node), name, true);
    }
}

// Loads a form without showing it; handleDisplayForm reports the display as a separate step.
void ProtocolParser::handleOpenForm(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString formName = attr(element, {QStringLiteral("FORMNAME"), QStringLiteral("NAME")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: OPENFORM -" << formName;
    loadFormContent(element, formName, false);
}

// Combines opening a window, loading a form and displaying it.
void ProtocolParser::handleOpenWindowWithForm(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString window = attr(element, {QStringLiteral("WINDOW"), QStringLiteral("NAME")});
    // The same value serves as the window's source, the name the form is loaded under and the name
    // it is displayed by. All three must stay equal for the receiver to match them up.
    const QString form = attr(element, {QStringLiteral("SOURCE"), QStringLiteral("FORMNAME")});
    const QString windowId = attr(element, {QStringLiteral("ID")}, window);
    const QString style = attr(element, {QStringLiteral("STYLE")});
    const int x = intAttr(element, {QStringLiteral("X")});
    const int y = intAttr(element, {QStringLiteral("Y")});
    const int height = intAttr(element, {QStringLiteral("H"), QStringLiteral("HEIGHT")});
    const int width = intAttr(element, {QStringLiteral("W"), QStringLiteral("WIDTH")});
    if (protocolTraceOn()) {
        qCDebug(lcProtocol).noquote() << "ProtocolParser: OPENWINDOWWITHFORM window=" << window << "form=" << form;
        const QDomElement first = element.firstChildElement();
        qCDebug(lcProtocol).noquote() << "ProtocolParser: OPENWINDOWWITHFORM childCount="
                                      << element.childNodes().count()
                                      << "firstChild=" << (first.isNull() ? QStringLiteral("null") : first.tagName());
    }
    // The order matters: the window has to exist before a form is loaded for it, and the form has
    // to be loaded before it is displayed. The display is reported even when loadFormContent found
    // no form.
    m_callbacks->onWindowCreated(window, style, x, y, height, width, form, windowId);
    loadFormContent(element, form, true);
    m_callbacks->onFormDisplayed(form);
}

// Passes on just the form's name, NAME or else ID; any content in the element is not read.
void ProtocolParser::handleDisplayForm(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString form = attr(element, {QStringLiteral("NAME"), QStringLiteral("ID")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: DISPLAYFORM -" << form;
    m_callbacks->onFormDisplayed(form);
}

// Uses the same callback as handleDisplayTo, but for a single value. Without a NAME the value is
// still delivered, with an empty field name, and the element text replaces a missing VALUE.
void ProtocolParser::handleDisplayAt(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    m_callbacks->onFieldUpdated(attr(element, {QStringLiteral("NAME")}),
                                attr(element, {QStringLiteral("VALUE")}, element.text()),
                                intAttr(element, {QStringLiteral("ATTRIBUTE")}));
}

// The question comes from MESSAGE, else TEXT. Position and default answer are optional and become
// 0 and an empty string.
void ProtocolParser::handlePrompt(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString text = attr(element, {QStringLiteral("MESSAGE"), QStringLiteral("TEXT")});
    const int x = intAttr(element, {QStringLiteral("X")});
    const int y = intAttr(element, {QStringLiteral("Y")});
    const QString defaultAnswer = attr(element, {QStringLiteral("DEFAULT")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: PROMPT -" << text;
    m_callbacks->onPromptStarted(text, x, y, defaultAnswer);
}

// The text may sit in the TEXT attribute or in the element body, with the attribute first. An
// empty message is still passed on.
void ProtocolParser::handleMessage(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString text = attr(element, {QStringLiteral("TEXT")}, element.text());
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: MESSAGE -" << text;
    m_callbacks->onMessage(text);
}

// Same lookup as handleMessage, reported through a separate callback so errors can be shown
// differently.
void ProtocolParser::handleError(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString text = attr(element, {QStringLiteral("TEXT")}, element.text());
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: ERROR -" << text;
    m_callbacks->onError(text);
}

// Reports the state of a run command. The callback gets the full command line; the cut to 50
// characters applies to the trace alone.
void ProtocolParser::handleRunInfo(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const int mode = intAttr(element, {QStringLiteral("MODE")});
    const QString command = attr(element, {QStringLiteral("CMD")});
    const int runCount = intAttr(element, {QStringLiteral("RUNCNT")});
    const int startStop = intAttr(element, {QStringLiteral("STARTSTOP")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: RUNINFO mode=" << mode << "cmd=" << command.left(50);
    // The number becomes a bool here: 0 or a missing STARTSTOP is false, and other values,
    // negative ones included, are true.
    m_callbacks->onRunInfo(mode, command, runCount, startStop != 0);
}

// The command is the element's text, with no attribute as an alternative. The trace shows its
// first 50 characters.
void ProtocolParser::handleExecute(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString text = element.text();
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: EXECUTE -" << text.left(50);
    m_callbacks->onExecute(text);
}

// The key is taken from LABEL, else KEY, else NAME, and its new caption from TEXT. A missing TEXT
// sends an empty caption.
void ProtocolParser::handleSetKeyLabel(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    m_callbacks->onKeyLabelSet(attr(element, {QStringLiteral("LABEL"), QStringLiteral("KEY"), QStringLiteral("NAME")}),
                               attr(element, {QStringLiteral("TEXT")}));
}

// The field to focus may be given as FIELD, NAME or TARGET, tried in that order.
void ProtocolParser::handleSetFocus(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    m_callbacks->onFieldFocused(attr(element, {QStringLiteral("FIELD"), QStringLiteral("NAME"), QStringLiteral("TARGET")}));
}

// What to free comes from TYPE, else from the element body; a missing CONTEXT counts as 0.
void ProtocolParser::handleFree(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString type = attr(element, {QStringLiteral("TYPE")}, element.text());
    const int context = intAttr(element, {QStringLiteral("CONTEXT")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: FREE -" << type << "context=" << context;
    m_callbacks->onFree(type, context);
}

// Clears one field when NAME is set, otherwise the fields extractFieldList finds.
void ProtocolParser::handleClear(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString name = element.attribute(QStringLiteral("NAME"));
    if (!name.isEmpty()) {
        m_callbacks->onFieldCleared(name);
        return;
    }
    const QStringList fields = extractFieldList(element);
    // The array name is left empty because the command gives none, so the receiver has to go by
    // the fields. With no fields either, nothing is reported.
    if (!fields.isEmpty())
        m_callbacks->onArrayCleared(QString(), fields);
}

// A startup without PROGRAMNAME is still reported, with an empty name.
void ProtocolParser::handleProgramStartup(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString programName = attr(element, {QStringLiteral("PROGRAMNAME")});
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: PROGRAMSTARTUP -" << programName;
    m_callbacks->onProgramStartup(programName);
}

// The command itself is the whole message. The parameter stays so that the signature matches the
// other handlers.
void ProtocolParser::handleProgramStop(const QDomElement &element)
{
    Q_UNUSED(element)
    if (!m_callbacks)
        return;
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: PROGRAMSTOP";
    m_callbacks->onProgramStop();
}
