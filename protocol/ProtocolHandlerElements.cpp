// The session's element readers: event lists, display and input arrays, display-to values,
// menus, input and construct fields, input waits and the start-up environment.
#include "ProtocolHandler.h"
#include "ProtocolLogging.h"

#include "Diagnostics.h"
#include "FatalDialog.h"
#include "Incidents.h"
#include "Trace.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "TextHelpers.h"

#include <QByteArray>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cstdio>

namespace {

// Base 10; anything that is not a 32-bit number reads as 0.
int readInt(const QDomElement &element, const QString &name)
{
    bool ok = false;
    // An absent attribute reads as empty text, which is no number either, so callers cannot tell a
    // missing attribute from one that says 0.
    const int value = element.attribute(name).toInt(&ok, 10);
    return ok ? value : 0;
}

// Any non-zero number counts as set, so "2" and "-1" are true, while a word such as "true" is no
// number and reads as false.
bool readFlag(const QDomElement &element, const QString &name)
{
    return readInt(element, name) != 0;
}

// These events are complete with their name and ID. handleEventsElement posts them with an empty
// attribute, while the field, key and action events have branches of their own there.
bool isEventWithoutAttribute(const QString &name)
{
    static const QStringList names{
        QStringLiteral("BEFORE_INPUT_EVENT"),  QStringLiteral("BEFORE_CONSTRUCT_EVENT"),
        QStringLiteral("BEFORE_DISPLAY_EVENT"), QStringLiteral("BEFORE_INSERT_EVENT"),
        QStringLiteral("BEFORE_DELETE_EVENT"), QStringLiteral("AFTER_INPUT_EVENT"),
        QStringLiteral("AFTER_CONSTRUCT_EVENT"), QStringLiteral("AFTER_DISPLAY_EVENT"),
        QStringLiteral("AFTER_INSERT_EVENT"),  QStringLiteral("AFTER_DELETE_EVENT"),
        QStringLiteral("BEFORE_ROW_EVENT"),    QStringLiteral("AFTER_ROW_EVENT"),
    };
    return names.contains(name);
}

// The recursive readers follow the server's nesting; a hostile or broken envelope nested
// thousands of levels deep would overflow the protocol thread's stack. No real dialog comes
// near this depth.
constexpr int kMaxReaderDepth = 256;
// One counter per thread, shared by the recursive readers: if one reader runs inside another,
// their levels add up against the same limit, as they do on the stack.
thread_local int t_readerDepth = 0;
// Set by the first refusal and cleared once the depth is back at 0, so an element with many
// children that are too deep is logged once per outermost call.
thread_local bool t_depthReported = false;
// Position of the last node reported as refused. It outlives the outermost call, which keeps a
// second reader quiet when it walks the same command and stops at the same node.
thread_local QPair<int, int> t_refusedPlace;

// Counts one level of a recursive reader; tooDeep() refuses the element, reported once per
// outermost call.
class ReaderDepth
{
public:
    // Levels 1 to 256 pass without further work; the 257th is marked too deep. The constructor
    // does not stop anything itself: the reader has to ask tooDeep() and return before it touches
    // the children.
    ReaderDepth(const char *reader, const QDomNode &node)
    {
        // Counted before any return, because the destructor takes one level off for a refused
        // element as well.
        ++t_readerDepth;
        if (t_readerDepth <= kMaxReaderDepth)
            return;
        m_tooDeep = true;
        // Several readers walk the same command (events and fields of an INPUT): the node they
        // stop at is reported once.
        const QPair<int, int> place(node.lineNumber(), node.columnNumber());
        if (t_depthReported || place == t_refusedPlace)
            return;
        t_depthReported = true;
        t_refusedPlace = place;
        const QString line = QStringLiteral("ProtocolHandler: %1: <%2> nested deeper than %3 levels refused")
                                 .arg(QLatin1String(reader), node.nodeName())
                                 .arg(kMaxReaderDepth);
        // The text goes through "%s" because it holds an element name from the envelope; used as
        // the format itself, a percent sign in it would be interpreted.
        qCWarning(lcProtocol, "%s", line.toUtf8().constData());
        // One incident per reader and run of the client: a peer sending such envelopes in a loop
        // must not fill the disk with reports.
        static QMutex reportedMutex;
        // Static rather than thread_local, so the limit of one incident per reader holds across
        // threads; the mutex guards it for the same reason.
        static QSet<QByteArray> reported;
        {
            // The lock covers only the look-up and the insertion. It is released before the
            // incident is written, so no other thread waits on that write.
            QMutexLocker locker(&reportedMutex);
            if (reported.contains(reader))
                return;
            reported.insert(reader);
        }
        TESK::writeIncident(QStringLiteral("xmldepth"),
                            QStringLiteral("TESK5 PROTOCOL ELEMENTS NESTED TOO DEEP\nreader  : %1\nelement : %2\nlimit   : %3\n")
                                .arg(QLatin1String(reader), node.nodeName())
                                .arg(kMaxReaderDepth));
    }
    // Leaving the outermost reader ends the report period: the next top-level call may log again,
    // unless it stops at the place remembered in t_refusedPlace.
    ~ReaderDepth()
    {
        if (--t_readerDepth == 0)
            t_depthReported = false;
    }
    // A copy would run the destructor a second time for a single increment and leave the count too
    // low.
    ReaderDepth(const ReaderDepth &) = delete;
    ReaderDepth &operator=(const ReaderDepth &) = delete;
    bool tooDeep() const { return m_tooDeep; }

private:
    bool m_tooDeep = false;
};

} // namespace

// Turns each known child into one posted setEvent call with the event name, its parameter and its
// ID. For example, <ONKEY_EVENT KEY="13" ID="4"/> is posted as "ONKEY_EVENT", "13", "4". The ID
// travels as text and is not checked here.
void ProtocolHandler::handleEventsElement(const QDomNode &domNode)
{
    TESK::trace("ProtocolHandler", "handleEventsElement", "const QDomNode& domNode");
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this statement
    // and the level would not be counted during the recursion.
    const ReaderDepth depth("handleEventsElement", domNode);
    if (depth.tooDeep())
        return;
    const QDomElement element = domNode.toElement();
    fprintf(stderr, "DEBUG handleEventsElement: nodeName=%s childCount=%d p_currScreenHandler=%p\n",
            domNode.nodeName().toUtf8().constData(), int(domNode.childNodes().count()),
            static_cast<void *>(p_currSH));

    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        QString attribute;
        if (isEventWithoutAttribute(name)) {
            // no attribute
        } else if (name == QLatin1String("BEFORE_FIELD_EVENT") || name == QLatin1String("AFTER_FIELD_EVENT")) {
            attribute = child.attribute(QStringLiteral("FIELD"));
        } else if (name == QLatin1String("ONKEY_EVENT")) {
            // The key goes through a number and back, so "013" arrives as "13" and a missing or
            // unreadable KEY as "0".
            attribute = QString::number(readInt(child, QStringLiteral("KEY")));
        } else if (name == QLatin1String("ON_ACTION_EVENT")) {
            attribute = child.attribute(QStringLiteral("ACTION"));
        } else if (name == QLatin1String("EVENTS")) {
            // A nested EVENTS is flattened: its events are posted in document order between those
            // of its siblings, and the wrapper itself posts nothing.
            handleEventsElement(child);
            continue;
        } else {
            // An unknown element is passed over before the post below, together with whatever it
            // contains.
            continue;
        }
        if (p_currSH)
            HandlerCall::post(p_currSH, "setEvent", Q_ARG(QString, name),
                              Q_ARG(QString, attribute), Q_ARG(QString, child.attribute(QStringLiteral("ID"))));
    }
}

// Serves DISPLAYARRAY and INPUTARRAY, and also a WAITFOREVENT that carries ROWS. For the latter
// arrayDialog is false, so the dialog set-up is left out and just the colour reset and the rows
// remain.
void ProtocolHandler::handleDisplayArrayElement(const QDomNode &domNode, QString parentNodeName)
{
    Q_UNUSED(parentNodeName)
    TESK::trace("ProtocolHandler", "handleDisplayArrayElement",
                         "const QDomNode& domNode, QString parentNodeName");
    const QDomElement element = domNode.toElement();
    const QString elementName = element.tagName();
    const bool arrayDialog =
        elementName == QLatin1String("DISPLAYARRAY") || elementName == QLatin1String("INPUTARRAY");
    const bool inputArray = elementName == QLatin1String("INPUTARRAY");
    // Read once so that every call for this element goes to the same handler. The walk runs even
    // when it is null: sendArrayRows then still takes the rows' block out of the frame's store
    // before it drops them.
    ScreenHandler *const target = p_currSH;

    // Used twice: as a form option, and as the row from which an input array is cleared.
    const int arrCount = readInt(element, QStringLiteral("ARRCOUNT"));
    // The options are posted in the order of this list, and the flags are reduced to 0 or 1, so
    // ALLOWINSERT="5" is posted as 1.
    const QList<QPair<QString, int>> options{
        {QStringLiteral("ARRCOUNT"), arrCount},
        {QStringLiteral("ARRVARIABLES"), readInt(element, QStringLiteral("ARRVARIABLES"))},
        {QStringLiteral("MAXARRSIZE"), readInt(element, QStringLiteral("MAXARRSIZE"))},
        {QStringLiteral("WITHOUT_DEFAULTS"), readFlag(element, QStringLiteral("WITHOUT_DEFAULTS")) ? 1 : 0},
        {QStringLiteral("ALLOWINSERT"), readFlag(element, QStringLiteral("ALLOWINSERT")) ? 1 : 0},
        {QStringLiteral("ALLOWDELETE"), readFlag(element, QStringLiteral("ALLOWDELETE")) ? 1 : 0},
        {QStringLiteral("NONEWLINES"), readFlag(element, QStringLiteral("NONEWLINES")) ? 1 : 0},
        {QStringLiteral("WRAP"), readFlag(element, QStringLiteral("WRAP")) ? 1 : 0},
    };
    if (arrayDialog && target) {
        for (const auto &option : options)
            HandlerCall::post(target, "setFormOpts", Q_ARG(QString, elementName),
                              Q_ARG(QString, option.first), Q_ARG(int, option.second));
        // Posted after the loop, so the options are queued ahead of the action menu.
        HandlerCall::post(target, "createActionMenu");
    }

    // A FIELDLIST names the table of every ROWS that follows it in the same element.
    QString tableName;
    // Order matters: ROWS uses the name left by the FIELDLIST before it, and ROWS without a
    // preceding FIELDLIST goes out with an empty table name.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("FIELDLIST")) {
            for (QDomElement field = child.firstChildElement(QStringLiteral("FIELD")); !field.isNull();
                 field = field.nextSiblingElement(QStringLiteral("FIELD"))) {
                // Each FIELD overwrites the name, so after FIELDs "a" and "b" both have been
                // enabled, but the following ROWS belongs to "b".
                tableName = field.attribute(QStringLiteral("NAME"));
                if (arrayDialog && target)
                    HandlerCall::post(target, "setScreenRecordEnabled",
                                      Q_ARG(QString, tableName), Q_ARG(bool, true), Q_ARG(bool, inputArray));
            }
            // Limited to input arrays, once per FIELDLIST and for its last name. A missing
            // ARRCOUNT reads as 0, so clearing then starts at row 0.
            if (inputArray && target)
                HandlerCall::post(target, "clearArrayRowsFrom",
                                  Q_ARG(QString, tableName), Q_ARG(int, arrCount));
        } else if (child.tagName() == QLatin1String("ROWS")) {
            // A DISPLAYARRAY brings its colours afresh each time. Any other element, such as
            // WAITFOREVENT, resets them only when its ROWS says FULL, so a partial update leaves
            // the existing colours alone.
            const bool resetColours =
                elementName == QLatin1String("DISPLAYARRAY") || readInt(child, QStringLiteral("FULL")) != 0;
            // This must be posted before the rows: the batches carry their own colours, which a
            // later reset would wipe out.
            if (resetColours && target)
                HandlerCall::post(target, "clearArrayColors", Q_ARG(QString, tableName));
            // The rows in batches; each batch writes its rows and their colours in order.
            sendArrayRows(child, tableName, target);
        }
    }
}

// Collects all names and values first and posts afterwards, because the presence of names decides
// the form of the call: one call with both lists, or one call per value with its index.
void ProtocolHandler::handleDisplayToElement(const QDomNode &domNode, QString parentNodeName)
{
    Q_UNUSED(parentNodeName)
    TESK::trace("ProtocolHandler", "handleDisplayToElement", "const QDomNode& domNode, QString parentNodeName");
    const QDomElement element = domNode.toElement();
    // -1 marks an element that is no DISPLAYTO, such as a WAITFOREVENT with changed values; a
    // DISPLAYTO without ATTRIBUTE gives 0 instead.
    const int attribute =
        element.tagName() == QLatin1String("DISPLAYTO") ? readInt(element, QStringLiteral("ATTRIBUTE")) : -1;

    // Filled across all FIELDLIST and VS children. Names and values are matched by position, and
    // their counts are not compared here.
    QStringList fieldNames;
    QStringList values;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("FIELDLIST")) {
            for (QDomElement field = child.firstChildElement(QStringLiteral("FIELD")); !field.isNull();
                 field = field.nextSiblingElement(QStringLiteral("FIELD")))
                fieldNames.append(field.attribute(QStringLiteral("NAME")));
        } else if (child.tagName() == QLatin1String("VS")) {
            for (QDomElement value = child.firstChildElement(); !value.isNull(); value = value.nextSiblingElement()) {
                if (value.tagName() == QLatin1String("TEXT")) {
                    // A BLOB is base64 of UTF-8 text, so "SGk=" becomes "Hi", and its decoded
                    // blanks are kept. Any other TEXT loses the white space around it.
                    if (value.attribute(QStringLiteral("TYPE")) == QLatin1String("BLOB"))
                        values.append(QString::fromUtf8(QByteArray::fromBase64(value.text().toUtf8())));
                    else
                        values.append(value.text().trimmed());
                } else if (value.tagName() == QLatin1String("V")) {
                    // Unlike TEXT, a V is not trimmed: "  12" keeps its leading blanks.
                    values.append(value.text());
                }
            }
        }
    }

    if (!p_currSH)
        return;
    // Names and values go out together in a single call, even when the value list is empty.
    if (!fieldNames.isEmpty()) {
        HandlerCall::post(p_currSH, "setFieldBuffer", Q_ARG(QStringList, fieldNames),
                          Q_ARG(QStringList, values), Q_ARG(int, attribute));
        return;
    }
    // Without names the screen handler fills the fields of the current context by position.
    for (int i = 0; i < values.size(); ++i)
        HandlerCall::post(p_currSH, "setFieldBuffer", Q_ARG(int, i),
                          Q_ARG(QString, values.at(i)), Q_ARG(int, attribute));
}

// Passes each ENV entry to the screen handler and also applies a few known names to the client
// itself. Those settings are made directly on this thread and do not depend on a screen handler
// being present.
void ProtocolHandler::handleStartup(const QDomNode &domNode)
{
    TESK::trace("ProtocolHandler", "handleStartup", "const QDomNode& domNode");
    // The walk starts at the first child node; when that is no element nothing is applied.
    for (QDomElement entry = domNode.firstChild().toElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        if (entry.tagName() != QLatin1String("ENV"))
            continue;
        const QString name = entry.attribute(QStringLiteral("NAME"));
        const QString value = entry.attribute(QStringLiteral("VALUE"));
        if (p_currSH)
            HandlerCall::post(p_currSH, "setEnv", Q_ARG(QString, name),
                              Q_ARG(QString, value));
        // The locale goes to two places: the session's encoding name and the client-wide database
        // locale.
        if (name == QLatin1String("DB_LOCALE")) {
            setEncodingName(value);
            TESK::setDBLocale(value);
        } else if (name == QLatin1String("A4GL_VERSION")) {
            TESK::saveSettingsToIni(QString(), QStringLiteral("a4gl_version"), value);
        } else if (name == QLatin1String("XML_VERSION")) {
            TESK::saveSettingsToIni(QString(), QStringLiteral("xml_version"), value);
        }
    }
    // Runs once after the walk, also when there was no ENV entry at all.
    ScreenHandler::setSearchPaths();
}

// Walks the element's whole subtree and posts buttons and actions in document order. createMenu is
// posted before the children are read, so the entries that follow find the new menu.
void ProtocolHandler::handleMenuElement(const QDomNode &domNode)
{
    TESK::trace("ProtocolHandler", "handleMenuElement", "const QDomNode& domNode");
    // A refused element drops its own subtree; the caller's loop goes on with the next sibling.
    const ReaderDepth depth("handleMenuElement", domNode);
    if (depth.tooDeep())
        return;
    const QDomElement element = domNode.toElement();
    // OPENMENU creates no menu: its buttons go to the menu being built.
    if (element.tagName() == QLatin1String("MENU") && p_currSH)
        HandlerCall::post(p_currSH, "createMenu",
                          Q_ARG(QString, element.attribute(QStringLiteral("TITLE")).trimmed()),
                          Q_ARG(QString, element.attribute(QStringLiteral("COMMENT"))),
                          Q_ARG(QString, element.attribute(QStringLiteral("STYLE"))),
                          Q_ARG(QString, element.attribute(QStringLiteral("IMAGE"))));

    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("MENUCOMMAND")) {
            const QString text = child.attribute(QStringLiteral("TEXT"));
            // Empty parts are dropped: "F1,,F2" gives two keys, and a missing KEYS gives an empty
            // list rather than one empty key.
            const QStringList keys =
                child.attribute(QStringLiteral("KEYS")).split(QLatin1Char(','), Qt::SkipEmptyParts);
            // A command without TEXT gets no button, yet its children are still read by the
            // recursion below.
            if (!text.isEmpty() && p_currSH) {
                HandlerCall::post(p_currSH, "createMenuButton",
                                  Q_ARG(int, readInt(child, QStringLiteral("ID"))), Q_ARG(QString, text),
                                  Q_ARG(QString, child.attribute(QStringLiteral("DESCRIPTION"))),
                                  Q_ARG(QStringList, keys));
                // The icon is requested by the command's text, not its ID, and has to follow the
                // call that creates the button.
                HandlerCall::post(p_currSH, "setIconForCommand", Q_ARG(QString, text));
            }
        } else if (child.tagName() == QLatin1String("MENUACTION")) {
            const QString action = child.attribute(QStringLiteral("ACTION"));
            if (!action.isEmpty() && p_currSH)
                HandlerCall::post(p_currSH, "createMenuAction",
                                  Q_ARG(int, readInt(child, QStringLiteral("ID"))), Q_ARG(QString, action));
        }
        // Every child is entered whatever its name, so commands inside a wrapper element are found
        // too. A nested MENU posts a createMenu of its own.
        handleMenuElement(child);
    }
}

// The attribute parameter carries the display attribute of the enclosing INPUT down to its fields;
// the value passed in matters only when the element is not itself an INPUT.
void ProtocolHandler::handleInputElement(const QDomNode &domNode, int attribute)
{
    TESK::trace("ProtocolHandler", "handleInputElement", "const QDomNode& domNode, int attribute");
    const ReaderDepth depth("handleInputElement", domNode);
    if (depth.tooDeep())
        return;
    const QDomElement element = domNode.toElement();
    if (element.tagName() == QLatin1String("INPUT")) {
        const int withoutDefaults = readInt(element, QStringLiteral("WITHOUT_DEFAULTS"));
        const int wrap = readInt(element, QStringLiteral("WRAP"));
        // Replaces the caller's value for the whole subtree: with ATTRIBUTE="4", a FIELD inside a
        // FIELDLIST is enabled with 4. Without ATTRIBUTE the fields get 0, whatever was passed in.
        attribute = readInt(element, QStringLiteral("ATTRIBUTE"));
        if (p_currSH) {
            HandlerCall::post(p_currSH, "setFormOpts", Q_ARG(QString, element.tagName()),
                              Q_ARG(QString, QStringLiteral("WITHOUT_DEFAULTS")), Q_ARG(int, withoutDefaults));
            HandlerCall::post(p_currSH, "setFormOpts", Q_ARG(QString, element.tagName()),
                              Q_ARG(QString, QStringLiteral("WRAP")), Q_ARG(int, wrap));
            HandlerCall::post(p_currSH, "setFormOpts", Q_ARG(QString, element.tagName()),
                              Q_ARG(QString, QStringLiteral("ATTRIBUTE")), Q_ARG(int, attribute));
            HandlerCall::post(p_currSH, "createActionMenu");
        }
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("FIELDLIST")) {
            // A new list begins here, and the recursion below appends its FIELDs. After two
            // FIELDLISTs only the names of the second remain.
            inputFieldList.clear();
        } else if (child.tagName() == QLatin1String("FIELD")) {
            const QString name = child.attribute(QStringLiteral("NAME"));
            // The name is recorded even without a screen handler, so inputFieldList mirrors the
            // command and not what was posted.
            inputFieldList.append(name);
            if (p_currSH)
                HandlerCall::post(p_currSH, "setFieldEnabled", Q_ARG(QString, name),
                                  Q_ARG(bool, true), Q_ARG(bool, false), Q_ARG(int, attribute));
        }
        // Has to come after the FIELDLIST branch: clearing after the recursion would throw away
        // the names just read.
        handleInputElement(child, attribute);
    }
}

// Works like handleInputElement, but hands down no attribute and may ask for the focus on a field.
// It posts no createActionMenu.
void ProtocolHandler::handleConstructElement(const QDomNode &domNode)
{
    TESK::trace("ProtocolHandler", "handleConstructElement", "const QDomNode& domNode");
    const ReaderDepth depth("handleConstructElement", domNode);
    if (depth.tooDeep())
        return;
    const QDomElement element = domNode.toElement();
    // Unlike INPUT, the ATTRIBUTE of a CONSTRUCT reaches only its direct FIELD children.
    int attribute = 0;
    // A nested call starts again with 0, so with <CONSTRUCT ATTRIBUTE="4"> a direct FIELD is
    // enabled with 4 and one inside a FIELDLIST with 0.
    if (element.tagName() == QLatin1String("CONSTRUCT")) {
        const int wrap = readInt(element, QStringLiteral("WRAP"));
        attribute = readInt(element, QStringLiteral("ATTRIBUTE"));
        if (p_currSH) {
            HandlerCall::post(p_currSH, "setFormOpts",
                              Q_ARG(QString, QStringLiteral("CONSTRUCT")), Q_ARG(QString, QStringLiteral("WRAP")),
                              Q_ARG(int, wrap));
            HandlerCall::post(p_currSH, "setFormOpts",
                              Q_ARG(QString, QStringLiteral("CONSTRUCT")),
                              Q_ARG(QString, QStringLiteral("ATTRIBUTE")), Q_ARG(int, attribute));
        }
    }
    // Every child node counts for the position, so the focus goes only to a FIELD that is the
    // very first child node.
    int position = 0;
    // The position is advanced in the loop header so that the continue for non-elements counts
    // too: a comment node ahead of the first FIELD puts that FIELD at 1, without focus.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling(), ++position) {
        if (!node.isElement())
            continue;
        const QDomElement child = node.toElement();
        if (child.tagName() == QLatin1String("FIELDLIST")) {
            inputFieldList.clear();
        } else if (child.tagName() == QLatin1String("FIELD")) {
            const QString name = child.attribute(QStringLiteral("NAME"));
            inputFieldList.append(name);
            if (p_currSH)
                HandlerCall::post(p_currSH, "setFieldEnabled", Q_ARG(QString, name),
                                  Q_ARG(bool, true), Q_ARG(bool, position == 0), Q_ARG(int, attribute));
        }
        // The position starts at 0 again for each nested element, so a FIELD that opens a
        // FIELDLIST asks for the focus.
        handleConstructElement(child);
    }
}

// Applies the data that came with the wait and then posts the wait itself. The order matters: rows
// and values are queued ahead of the call that lets the screen handler wait for the user.
void ProtocolHandler::handleWaitForEventElement(const QDomNode &domNode)
{
    TESK::trace("ProtocolHandler", "handleWaitForEventElement", "const QDomNode& domNode");
    const QDomElement element = domNode.toElement();
    const QString elementName = element.tagName();
    const QString err = element.attribute(QStringLiteral("ERR"));
    // An absent ERR and an empty one are the same here: neither raises the dialog.
    if (!err.isEmpty()) {
        TESK::fatalWithDialog(
            QStringLiteral("Bad Id in Triggered"),
            QStringLiteral("Node:           %1\nERR attribute:  %2\nID attribute:   %3\n\nThe WAITFOREVENT response "
                           "from the backend carries an error flag. Likely cause: 4GL triggered an event id TESK5 "
                           "does not recognize, or the protocol response is malformed.")
                .arg(elementName, err, element.attribute(QStringLiteral("ID"))),
            nullptr);
    }
    // -1 for any other element keeps the VS branch below from running, since that needs a count
    // above 0.
    const int changed = elementName == QLatin1String("WAITFOREVENT") ? readInt(element, QStringLiteral("CHANGED")) : -1;
    // Only the first child element decides between rows and values. With no child the name is
    // empty and neither branch applies.
    const QString first = element.firstChildElement().tagName();
    // The reader gets the wait element and not the ROWS, because it looks for ROWS among the
    // children of what it is given.
    if (first == QLatin1String("ROWS"))
        handleDisplayArrayElement(element, QString());
    // Usually there is no FIELDLIST beside the VS, and the values are then posted by position with
    // attribute -1.
    if (first == QLatin1String("VS") && changed > 0)
        handleDisplayToElement(element, elementName);
    if (!p_currSH)
        return;
    // Exactly one of the two calls is posted per wait: a cached event is reported as consumed
    // instead of starting a new wait.
    if (readInt(element, QStringLiteral("CACHED")) != 0)
        HandlerCall::post(p_currSH, "batchEventConsumed");
    else
        HandlerCall::post(p_currSH, "waitForEvent");
}
