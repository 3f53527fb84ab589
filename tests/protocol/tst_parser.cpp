/*
 * Runs ProtocolParser on small XML fixtures and compares the callbacks it makes, written out as
 * text lines, with an expected list. A test hands a recording callback object to a parser and
 * feeds it one element through handleCommandElement, a COMMANDS element through parseCommands, or
 * raw bytes through processData. It then compares the recorder's list, so names, arguments and
 * order all count. The same tag can lead to different callbacks on the command entry and on the
 * stream entry, which is why each has its own table. The parser's static helpers are called
 * directly, without a recorder.
 */
#include "TestMain.h"

#include "IProtocolCallbacks.h"
#include "ProtocolParser.h"

#include <QDomDocument>
#include <QSignalSpy>

namespace {

// The expected strings spell flags as true and false, so a flag that reached a callback as a
// number stands out in a failed compare.
QString b(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString n(int value)
{
    return QString::number(value);
}

// An empty item stays visible between its neighbours: a, empty, b gives "a||b". An empty list and
// a list holding one empty string both give an empty text, so a record cannot tell those two
// apart.
QString l(const QStringList &list)
{
    return list.join(QLatin1Char('|'));
}

// Writes every callback as "name(arg, arg, ...)"; the five optional ones stay the interface's.
class RecordingCallbacks : public IProtocolCallbacks
{
public:
    // One entry per callback, in the order the parser made the calls. Nothing here empties it, so
    // a test that feeds the parser twice has to clear it between the phases or expect both.
    QStringList calls;
    // Returned by onFrontCall. Left empty it stands for a call nobody answered, so a test that
    // wants an answer must set it before the element is handled.
    QStringList frontCallAnswer;
    // Returned by onFileRequested. The default, false with no text, means there is no content to
    // send back.
    QPair<bool, QString> fileAnswer{false, QString()};

    // No arguments give "name()", and an empty argument leaves its place between the commas, as in
    // "onMessageBox(, , , , , 1)". Commas inside an argument are not escaped, so expected strings
    // must match the text to the last space.
    void add(const QString &name, const QStringList &arguments = {})
    {
        calls.append(name + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }

    // Height comes before width, in the interface's order. W='80' without a height is therefore
    // recorded as "0, 80" after x and y.
    void onWindowCreated(const QString &name, const QString &style, int x, int y, int height, int width,
                         const QString &source, const QString &id) override
    {
        add("onWindowCreated", {name, style, n(x), n(y), n(height), n(width), source, id});
    }
    void onWindowClosed(const QString &name) override { add("onWindowClosed", {name}); }
    void onWindowTitleChanged(const QString &window, const QString &title) override
    {
        add("onWindowTitleChanged", {window, title});
    }
    void onActiveWindow(const QString &name) override { add("onActiveWindow", {name}); }
    void onFormDisplayed(const QString &formName) override { add("onFormDisplayed", {formName}); }
    void onFormLoaded(const QString &formXml, const QString &formName, bool aubitForm) override
    {
        add("onFormLoaded", {formXml, formName, b(aubitForm)});
    }
    void onFieldUpdated(const QString &field, const QString &value, int attribute) override
    {
        add("onFieldUpdated", {field, value, n(attribute)});
    }
    void onFieldsUpdated(const QStringList &fields, const QStringList &values, int attribute) override
    {
        add("onFieldsUpdated", {l(fields), l(values), n(attribute)});
    }
    void onFieldCleared(const QString &field) override { add("onFieldCleared", {field}); }
    void onFieldEnabled(const QString &field, bool enable, bool focus, int attribute) override
    {
        add("onFieldEnabled", {field, b(enable), b(focus), n(attribute)});
    }
    void onFieldFocused(const QString &field) override { add("onFieldFocused", {field}); }
    void onFieldHidden(const QString &field, bool hidden) override { add("onFieldHidden", {field, b(hidden)}); }
    void onFieldAttributesSet(const QString &first, const QString &second, const QString &third) override
    {
        add("onFieldAttributesSet", {first, second, third});
    }
    void onDisplayAt(int line, int column, bool clearLine, const QString &text) override
    {
        add("onDisplayAt", {n(line), n(column), b(clearLine), text});
    }
    // Records the announced count next to the real number of rows, so a difference between the two
    // shows up. The contents of the rows are checked separately in arrayRows.
    void onArrayDataReceived(const QString &name, int count, const QList<QVariant> &rows) override
    {
        add("onArrayDataReceived", {name, n(count), n(int(rows.size()))});
    }
    void onArrayRowUpdated(int row, const QStringList &values) override { add("onArrayRowUpdated", {n(row), l(values)}); }
    void onArrayCleared(const QString &name, const QStringList &fields) override
    {
        add("onArrayCleared", {name, l(fields)});
    }
    void onArrayLineSet(int line) override { add("onArrayLineSet", {n(line)}); }
    void onScreenLineSet(int line) override { add("onScreenLineSet", {n(line)}); }
    void onScreenRecordEnabled(const QString &record, bool enable, bool input) override
    {
        add("onScreenRecordEnabled", {record, b(enable), b(input)});
    }
    void onMenuCreated(const QString &title, const QString &comment, const QString &style,
                       const QString &image) override
    {
        add("onMenuCreated", {title, comment, style, image});
    }
    void onMenuCommandAdded(int id, const QString &text, const QString &description, const QStringList &keys) override
    {
        add("onMenuCommandAdded", {n(id), text, description, l(keys)});
    }
    void onMenuActionAdded(int id, const QString &text) override { add("onMenuActionAdded", {n(id), text}); }
    void onMenuOptionHidden(const QString &option) override { add("onMenuOptionHidden", {option}); }
    void onMenuOptionShown(const QString &option) override { add("onMenuOptionShown", {option}); }
    void onMenuOptionSelected(const QString &option, int context) override
    {
        add("onMenuOptionSelected", {option, n(context)});
    }
    void onMessage(const QString &text) override { add("onMessage", {text}); }
    void onError(const QString &text) override { add("onError", {text}); }
    void onMessageBox(const QString &title, const QString &text, const QString &icon, const QString &buttons,
                      const QString &defaultButton, int reply) override
    {
        add("onMessageBox", {title, text, icon, buttons, defaultButton, n(reply)});
    }
    void onKeyLabelSet(const QString &key, const QString &text) override { add("onKeyLabelSet", {key, text}); }
    void onProgramStartup(const QString &programName) override { add("onProgramStartup", {programName}); }
    void onProgramStop() override { add("onProgramStop"); }
    void onWaitForEvent() override { add("onWaitForEvent"); }
    void onEventSet(const QString &event, const QString &attribute, const QString &id) override
    {
        add("onEventSet", {event, attribute, id});
    }
    void onInputStarted(const QStringList &fields, int context) override
    {
        add("onInputStarted", {l(fields), n(context)});
    }
    void onInputArrayStarted(const QString &name, const QStringList &fields, int context) override
    {
        add("onInputArrayStarted", {name, l(fields), n(context)});
    }
    void onConstructStarted(const QStringList &fields, int context) override
    {
        add("onConstructStarted", {l(fields), n(context)});
    }
    void onPromptStarted(const QString &text, int charMode, int fieldAttribute, const QString &style) override
    {
        add("onPromptStarted", {text, n(charMode), n(fieldAttribute), style});
    }
    void onFree(const QString &type, int context) override { add("onFree", {type, n(context)}); }
    // The brackets mark where the parameter list starts and ends, since it sits between other
    // arguments. The call is recorded before the answer is returned, so a reply made from that
    // answer comes after it in the list.
    QStringList onFrontCall(const QString &module, const QString &name, const QStringList &parameters,
                            int expect) override
    {
        add("onFrontCall", {module, name, QLatin1Char('[') + l(parameters) + QLatin1Char(']'), n(expect)});
        return frontCallAnswer;
    }
    // With false as the answer the parser goes on to handle the file by the ending of its name,
    // which the row "FILE by ending" depends on.
    bool onFileReceived(const QString &name, const QString &content, const QString &baseName) override
    {
        add("onFileReceived", {name, content, baseName});
        return false;
    }
    // The default answer lets a test show that no sendResponse follows a request without content.
    QPair<bool, QString> onFileRequested(const QString &name) override
    {
        add("onFileRequested", {name});
        return fileAnswer;
    }
    void onCursorPositionSet(int position) override { add("onCursorPositionSet", {n(position)}); }
    void onRunInfo(int mode, const QString &command, int runCount, bool start) override
    {
        add("onRunInfo", {n(mode), command, n(runCount), b(start)});
    }
    void onExecute(const QString &target) override { add("onExecute", {target}); }
    void onOptions(const QString &type, const QString &value) override { add("onOptions", {type, value}); }
    void onToolbarLoaded(const QString &xml) override { add("onToolbarLoaded", {xml}); }
    void onActionsLoaded(const QString &xml) override { add("onActionsLoaded", {xml}); }
    void onStylesLoaded(const QString &xml) override { add("onStylesLoaded", {xml}); }
    void onColorsLoaded(const QString &xml) override { add("onColorsLoaded", {xml}); }
    void onStartMenuLoaded(const QString &xml) override { add("onStartMenuLoaded", {xml}); }
    // Replies are recorded like callbacks, so a reply that should not be sent makes the compare
    // fail.
    void sendResponse(const QString &text) override { add("sendResponse", {text}); }
    void sendFrontCallResponse(const QStringList &values) override
    {
        add("sendFrontCallResponse", {QLatin1Char('[') + l(values) + QLatin1Char(']')});
    }
    // The tag name is taken from the element itself, so a record keeps the spelling of the
    // fixture: "<Input>" shows as "Input". The other callbacks that receive a whole element work
    // the same way.
    void onDisplayArrayCommand(const QDomElement &element, int context) override
    {
        add("onDisplayArrayCommand", {element.tagName(), n(context)});
    }
    void onInputArrayCommand(const QDomElement &element, int context) override
    {
        add("onInputArrayCommand", {element.tagName(), n(context)});
    }
    void onInputCommand(const QDomElement &element, int context) override
    {
        add("onInputCommand", {element.tagName(), n(context)});
    }
    void onConstructCommand(const QDomElement &element, int context) override
    {
        add("onConstructCommand", {element.tagName(), n(context)});
    }
    void onMenuCommand(const QDomElement &element) override { add("onMenuCommand", {element.tagName()}); }
    void onOpenWindowWithFormCommand(const QDomElement &element) override
    {
        add("onOpenWindowWithFormCommand", {element.tagName()});
    }
    void onDisplayToCommand(const QDomElement &element) override { add("onDisplayToCommand", {element.tagName()}); }
    void onBackgroundResponse(const QString &type, const QString &status, const QString &data) override
    {
        add("onBackgroundResponse", {type, status, data});
    }
};

// The same with the optional callbacks recorded too.
class FullRecordingCallbacks : public RecordingCallbacks
{
public:
    // The overrides use the inherited add, so optional callbacks land in the same list and their
    // order relative to the required ones is checked too.
    void onDisplayArrayStarted(const QString &name, int count) override { add("onDisplayArrayStarted", {name, n(count)}); }
    void onArrayKeyEvent(const QString &key, const QString &action) override { add("onArrayKeyEvent", {key, action}); }
    void onInputAfterFieldEvent(const QString &field, const QString &action) override
    {
        add("onInputAfterFieldEvent", {field, action});
    }
    void onInputArrayRows(const QList<QVariant> &rows) override { add("onInputArrayRows", {n(int(rows.size()))}); }
    void onWaitForEventCommand(const QDomElement &element) override { add("onWaitForEventCommand", {element.tagName()}); }
};

// The caller passes the document in because the returned element is only a handle into its tree,
// and the tree must live as long as the element is used. A malformed fixture gives a warning and
// the test goes on, so look for that warning first when a compare fails strangely.
QDomElement parseElement(const QString &xml, QDomDocument &document)
{
    // Depending on the Qt release, setContent returns a bool or a result object that converts only
    // explicitly. The cast accepts both.
    const bool ok = bool(document.setContent(xml));
    if (!ok)
        qWarning("fixture is not well-formed: %s", qPrintable(xml));
    return document.documentElement();
}

// Expected text for a form inside an envelope: the same form is parsed alone and written by the
// parser's own formDocumentText. Rows built with it check that the right form was taken out and
// named, not how the writer formats it.
QString formDocument(const QString &formXml)
{
    QDomDocument source;
    source.setContent(formXml);
    return ProtocolParser::formDocumentText(source.documentElement());
}

} // namespace

// Qt Test calls a slot named with the ending _data first, to fill a table, and then runs the
// matching slot once per row. The class has no fields; each test function creates the recorder and
// parser it needs, so no state passes from one row to the next.
class TestParser : public QObject
{
    Q_OBJECT

private slots:
    void commandEntry_data();
    void commandEntry();
    void optionalCallbacksLeftOutAreSkipped();
    void withoutCallbacksNothingIsHandled();
    void frontCallAnswerDecidesResult_data();
    void frontCallAnswerDecidesResult();
    void formContent_data();
    void formContent();
    void takenFormOutlivesItsEnvelope();
    void fieldList_data();
    void fieldList();
    void arrayRows();
    void arrayRowsWithoutRowsElement();
    void frontCallParameters_data();
    void frontCallParameters();
    void streamCommands_data();
    void streamCommands();
    void streamFraming();
    void streamRepairsAmpersands();
    void streamDropsBadXml();
    void codecs_data();
    void codecs();
};

// Each row holds one element, the return value that handleCommandElement must give and the exact
// list of calls. An unknown tag gives false and no calls, while a known tag gives true even when
// it leads to no call.
void TestParser::commandEntry_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("expected");

    // The tag is matched without regard to case. The attribute name stays in upper case here.
    QTest::newRow("lower-case tag is MESSAGE") << "<message TEXT='hi'/>" << true << QStringList{"onMessage(hi)"};
    QTest::newRow("MESSAGE attribute wins over text") << "<MESSAGE TEXT='attr'>body</MESSAGE>" << true
                                                      << QStringList{"onMessage(attr)"};
    // The presence of the attribute decides, not its content: TEXT='' gives an empty message and
    // the body is still ignored.
    QTest::newRow("MESSAGE empty attribute wins") << "<MESSAGE TEXT=''>body</MESSAGE>" << true
                                                  << QStringList{"onMessage()"};
    // Without TEXT the message is the text of the whole element, nested tags included: "bad " plus
    // "thing" from inside the b element.
    QTest::newRow("ERROR from element text") << "<ERROR>bad <b>thing</b></ERROR>" << true
                                             << QStringList{"onError(bad thing)"};
    // The stream entry does know this tag, see its table. Here the caller must get false so that
    // it can pass the element on.
    QTest::newRow("unknown tag is not handled") << "<PROGRAMSTARTUP PROGRAMNAME='x'/>" << false << QStringList{};
    QTest::newRow("CALL is not handled") << "<CALL/>" << false << QStringList{};

    // ID stands in for a missing NAME, and the next row shows NAME standing in for a missing ID,
    // so w1 appears both first and last. Missing numbers read as 0 and missing texts as empty.
    QTest::newRow("OPENWINDOW with only ID") << "<OPENWINDOW ID='w1'/>" << true
                                             << QStringList{"onWindowCreated(w1, , 0, 0, 0, 0, , w1)"};
    QTest::newRow("OPENWINDOW with only NAME") << "<OPENWINDOW NAME='w1'/>" << true
                                               << QStringList{"onWindowCreated(w1, , 0, 0, 0, 0, , w1)"};
    // With both given they stay apart: w1 goes first and 7 last. The numbers read x 3, y 4, height
    // 0 because it is missing, width 80.
    QTest::newRow("CREATEWINDOW with NAME and ID")
        << "<CREATEWINDOW NAME='w1' ID='7' STYLE='dialog' X='3' Y='4' W='80' SOURCE='f.per'/>" << true
        << QStringList{"onWindowCreated(w1, dialog, 3, 4, 0, 80, f.per, 7)"};
    // The short name H is preferred, so 12 is used and not 10. WIDTH is read because there is no
    // W.
    QTest::newRow("H wins over HEIGHT") << "<OPENWINDOW NAME='w' HEIGHT='10' H='12' WIDTH='5'/>" << true
                                        << QStringList{"onWindowCreated(w, , 0, 0, 12, 5, , w)"};
    QTest::newRow("HEIGHT alone") << "<OPENWINDOW NAME='w' HEIGHT='10'/>" << true
                                  << QStringList{"onWindowCreated(w, , 0, 0, 10, 0, , w)"};
    // "abc" is no number, 99999999999 does not fit an int and "1.5" is no integer, so these three
    // become 0. H='-3' is a valid int and passes through, so a window callback can receive a
    // negative size.
    QTest::newRow("garbage numbers read as 0")
        << "<OPENWINDOW NAME='w' X='abc' Y='99999999999' H='-3' W='1.5'/>" << true
        << QStringList{"onWindowCreated(w, , 0, 0, -3, 0, , w)"};
    // WINDOW is absent, so NAME is used before ID and the result is n, not i.
    QTest::newRow("CLOSEWINDOW chain WINDOW, NAME, ID") << "<CLOSEWINDOW NAME='n' ID='i'/>" << true
                                                        << QStringList{"onWindowClosed(n)"};
    QTest::newRow("CURRENTWINDOW uses ID last") << "<CURRENTWINDOW ID='i'/>" << true
                                                << QStringList{"onActiveWindow(i)"};
    QTest::newRow("ACTIVEWINDOW prefers WINDOW") << "<ACTIVEWINDOW WINDOW='x' NAME='n'/>" << true
                                                 << QStringList{"onActiveWindow(x)"};
    // The order differs from ACTIVEWINDOW: here NAME wins over WINDOW, which gives n and not w. Do
    // not merge the two lookups into one.
    QTest::newRow("SETWINDOWTITLE NAME then WINDOW, TEXT then TITLE")
        << "<SETWINDOWTITLE WINDOW='w' NAME='n' TITLE='t'/>" << true
        << QStringList{"onWindowTitleChanged(n, t)"};
    QTest::newRow("DISPLAYFORM prefers FORMNAME") << "<DISPLAYFORM NAME='n' FORMNAME='f'/>" << true
                                                  << QStringList{"onFormDisplayed(f)"};

    // X is the column and Y the line, but the callback takes the line first. X counts from 1 and
    // the callback's column from 0, so X 1 becomes 0, while Y 5 is passed on unchanged.
    QTest::newRow("DISPLAYAT column from 1 becomes 0") << "<DISPLAYAT X='1' Y='5'>hello</DISPLAYAT>" << true
                                                       << QStringList{"onDisplayAt(5, 0, false, hello)"};
    // X 3 becomes column 2. CLRLINE='2' gives true, so the flag is a test for not being 0 rather
    // than for being 1.
    QTest::newRow("DISPLAYAT CLRLINE not 0 clears") << "<DISPLAYAT X='3' Y='2' CLRLINE='2'>x</DISPLAYAT>" << true
                                                    << QStringList{"onDisplayAt(2, 2, true, x)"};
    // A missing X gives column 0 and not -1, so the step down by one must not be applied to it.
    QTest::newRow("DISPLAYAT without X or Y") << "<DISPLAYAT>x</DISPLAYAT>" << true
                                              << QStringList{"onDisplayAt(0, 0, false, x)"};
    // Taking 1 from the smallest int would overflow, which is undefined for signed numbers in C++.
    // The value must come through as it is.
    QTest::newRow("DISPLAYAT smallest X does not wrap") << "<DISPLAYAT X='-2147483648'>x</DISPLAYAT>" << true
                                                        << QStringList{"onDisplayAt(0, -2147483648, false, x)"};
    QTest::newRow("PROMPT") << "<PROMPT TEXT='Name?' CHARMODE='1' FIELDATTRIBUTE='4' ATTRIB_STYLE='red'/>" << true
                            << QStringList{"onPromptStarted(Name?, 1, 4, red)"};
    // The last argument is 1 although the element has no attribute at all, so this number is the
    // parser's own and not read from the message.
    QTest::newRow("WINQUESTION without attributes") << "<WINQUESTION/>" << true
                                                    << QStringList{"onMessageBox(, , , , , 1)"};
    // POS is passed on as one text, "yes|no". Splitting it into buttons is left to the callback.
    QTest::newRow("WINQUESTION") << "<WINQUESTION TITLE='T' TEXT='X' ICON='question' POS='yes|no' DEFAULT='no'/>"
                                 << true << QStringList{"onMessageBox(T, X, question, yes|no, no, 1)"};
    QTest::newRow("RUNINFO") << "<RUNINFO MODE='2' CMD='fglrun x' RUNCNT='3' STARTSTOP='1'/>" << true
                             << QStringList{"onRunInfo(2, fglrun x, 3, true)"};
    QTest::newRow("RUNINFO defaults") << "<RUNINFO/>" << true << QStringList{"onRunInfo(0, , 0, false)"};
    QTest::newRow("EXECUTE") << "<EXECUTE>mailto:a@b</EXECUTE>" << true << QStringList{"onExecute(mailto:a@b)"};
    QTest::newRow("OPTIONS") << "<OPTIONS TYPE='f' VALUE='1'/>" << true << QStringList{"onOptions(f, 1)"};
    // KEY wins over NAME when both are present, so F5 is recorded and not n.
    QTest::newRow("SETKEYLABEL falls back to KEY") << "<SETKEYLABEL KEY='F5' NAME='n' TEXT='Save'/>" << true
                                                   << QStringList{"onKeyLabelSet(F5, Save)"};
    QTest::newRow("SETFOCUS falls back to TARGET") << "<SETFOCUS TARGET='t'/>" << true
                                                   << QStringList{"onFieldFocused(t)"};
    // Shares its callback with SETFOCUS, and FIELD is preferred to NAME.
    QTest::newRow("NEXTFIELD") << "<NEXTFIELD FIELD='f' NAME='n'/>" << true << QStringList{"onFieldFocused(f)"};
    QTest::newRow("SETCURSOR POSITION") << "<SETCURSOR POSITION='7'/>" << true
                                        << QStringList{"onCursorPositionSet(7)"};
    QTest::newRow("FREE type from text") << "<FREE CONTEXT='3'>INPUT</FREE>" << true
                                         << QStringList{"onFree(INPUT, 3)"};
    QTest::newRow("CLEAR with NAME") << "<CLEAR NAME='f1'/>" << true << QStringList{"onFieldCleared(f1)"};
    // FIELDS gives a and b, with the empty piece dropped. The FIELD children then add c, and their
    // a is skipped as a repeat, which leaves a|b|c. Without a NAME the first argument stays empty.
    QTest::newRow("CLEAR with field list")
        << "<CLEAR FIELDS='a,,b'><FIELD NAME='c'/><FIELD NAME='a'/></CLEAR>" << true
        << QStringList{"onArrayCleared(, a|b|c)"};
    // Nothing to clear is still a handled command: the result is true with no calls, unlike the
    // unknown tags above.
    QTest::newRow("CLEAR with nothing") << "<CLEAR/>" << true << QStringList{};

    QTest::newRow("SETARRLINE VALUE fallback") << "<SETARRLINE VALUE='4'/>" << true
                                               << QStringList{"onArrayLineSet(4)"};
    // A missing line gives 1 here, not the 0 that other missing numbers read as, so this command
    // needs a default of its own.
    QTest::newRow("SETARRLINE default 1") << "<SETARRLINE/>" << true << QStringList{"onArrayLineSet(1)"};
    QTest::newRow("SETSCRLINE") << "<SETSCRLINE LINE='2'/>" << true << QStringList{"onScreenLineSet(2)"};
    // Ends in the same callback as SETARRLINE, with the number taken from ROW.
    QTest::newRow("SETCURRENTROW ends in array line") << "<SETCURRENTROW ROW='9'/>" << true
                                                      << QStringList{"onArrayLineSet(9)"};
    QTest::newRow("HIDEOPTION OPTION fallback") << "<HIDEOPTION OPTION='Save'/>" << true
                                                << QStringList{"onMenuOptionHidden(Save)"};
    QTest::newRow("SHOWOPTION") << "<SHOWOPTION NAME='Save'/>" << true << QStringList{"onMenuOptionShown(Save)"};
    // The context is passed on as a number next to the option name, unlike HIDEOPTION and
    // SHOWOPTION, which pass only the name.
    QTest::newRow("NEXTOPTION passes CONTEXT") << "<NEXTOPTION NAME='Quit' CONTEXT='2'/>" << true
                                               << QStringList{"onMenuOptionSelected(Quit, 2)"};
    // The text is not trimmed. The two spaces after "ok," are one from the separator and one from
    // the start of the body, and the space before the bracket is the body's last character.
    QTest::newRow("BACKGROUNDRESPONSE keeps text") << "<BACKGROUNDRESPONSE TYPE='kpi' STATUS='ok'> {\"a\":1} </BACKGROUNDRESPONSE>"
                                                   << true << QStringList{"onBackgroundResponse(kpi, ok,  {\"a\":1} )"};

    // From here on the callback receives the whole element rather than single values, so the
    // parser reads at most the CONTEXT number itself.
    QTest::newRow("DISPLAYARRAY whole element with CONTEXT") << "<DISPLAYARRAY CONTEXT='4'/>" << true
                                                             << QStringList{"onDisplayArrayCommand(DISPLAYARRAY, 4)"};
    // The mixed-case tag is recognised, and the element reaches the callback with its own
    // spelling. "x1" is not read as 1 or cut short; it gives 0.
    QTest::newRow("INPUT garbage CONTEXT is 0") << "<Input CONTEXT='x1'/>" << true
                                                << QStringList{"onInputCommand(Input, 0)"};
    QTest::newRow("INPUTARRAY") << "<INPUTARRAY CONTEXT='2'/>" << true << QStringList{"onInputArrayCommand(INPUTARRAY, 2)"};
    // 4294967296 is 2 to the power of 32 and fits no 32-bit int, so the context falls back to 0
    // like other unusable numbers.
    QTest::newRow("CONSTRUCT overflowing CONTEXT is 0") << "<CONSTRUCT CONTEXT='4294967296'/>" << true
                                                        << QStringList{"onConstructCommand(CONSTRUCT, 0)"};
    // MENU and OPENMENU share one callback. It has no context argument, so a callback that needs
    // CONTEXT has to read it from the element.
    QTest::newRow("MENU") << "<MENU CONTEXT='1'/>" << true << QStringList{"onMenuCommand(MENU)"};
    QTest::newRow("OPENMENU") << "<OPENMENU/>" << true << QStringList{"onMenuCommand(OPENMENU)"};
    QTest::newRow("OPENWINDOWWITHFORM") << "<OPENWINDOWWITHFORM/>" << true
                                        << QStringList{"onOpenWindowWithFormCommand(OPENWINDOWWITHFORM)"};
    QTest::newRow("DISPLAYTO") << "<DISPLAYTO/>" << true << QStringList{"onDisplayToCommand(DISPLAYTO)"};
    // This record appears because commandEntry uses the full recorder. With the plain one the same
    // tag leaves no trace, as the next test but one shows.
    QTest::newRow("WAITFOREVENT reaches an overriding callback") << "<WaitForEvent/>" << true
                                                                 << QStringList{"onWaitForEventCommand(WaitForEvent)"};
}

// Runs one row on the command entry. The list is compared as a whole, so an extra call fails the
// row just as a missing one does.
void TestParser::commandEntry()
{
    QFETCH(QString, xml);
    QFETCH(bool, handled);
    QFETCH(QStringList, expected);

    // The full recorder is needed for the WAITFOREVENT row, whose callback is optional.
    FullRecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    // Declared in the test function so that the parsed tree still exists while the parser reads
    // the element.
    QDomDocument document;
    QCOMPARE(parser.handleCommandElement(parseElement(xml, document)), handled);
    QCOMPARE(callbacks.calls, expected);
}

// Uses the plain recorder, which inherits the interface's own versions of the optional callbacks.
// Both entries must work with such an object and keep making the required calls.
void TestParser::optionalCallbacksLeftOutAreSkipped()
{
    RecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    QDomDocument document;
    // The command counts as handled even though no override sees it, so the result does not depend
    // on what the callback object implements.
    QVERIFY(parser.handleCommandElement(parseElement("<WAITFOREVENT CHANGED='1'/>", document)));
    QVERIFY(callbacks.calls.isEmpty());

    // The stream entry has four more optional callbacks; leaving them out changes nothing else.
    QDomDocument stream;
    parser.parseCommands(parseElement("<COMMANDS><DISPLAYARRAY NAME='s' ARRCOUNT='1'>"
                                      "<ONKEY_EVENT KEY='3000' ID='5'/><ROWS><ROW><VS><V>a</V></VS></ROW></ROWS>"
                                      "</DISPLAYARRAY><WAITFOREVENT><ROWS><ROW/></ROWS></WAITFOREVENT></COMMANDS>",
                                      stream));
    // ARRCOUNT 1 and one ROW give "s, 1, 1". The array start, the key event and the input rows go
    // to optional callbacks and leave no record, but the data and the wait after them still
    // arrive.
    QCOMPARE(callbacks.calls, (QStringList{"onArrayDataReceived(s, 1, 1)", "onWaitForEvent()"}));
}

// A parser can exist before setCallbacks is called, so each entry has to cope with having none.
void TestParser::withoutCallbacksNothingIsHandled()
{
    ProtocolParser parser(nullptr);
    QDomDocument document;
    const QDomElement message = parseElement("<MESSAGE TEXT='x'/>", document);
    // ignoreMessage consumes one matching warning and fails the test if none comes. Setting it
    // before both calls therefore proves that the warning is repeated on each call and not given
    // just once.
    QTest::ignoreMessage(QtWarningMsg, "ProtocolParser::handleCommandElement: No callbacks set");
    QVERIFY(!parser.handleCommandElement(message));
    QTest::ignoreMessage(QtWarningMsg, "ProtocolParser::handleCommandElement: No callbacks set");
    QVERIFY(!parser.handleCommandElement(message));

    // The stream entry drops the message and its handlers never reach a null object.
    QTest::ignoreMessage(QtWarningMsg, "ProtocolParser: No callbacks set");
    // No compare follows because the expected warning set just above is the check: without it the
    // test fails.
    parser.processData("<ENVELOPE><COMMANDS><MESSAGE TEXT='x'/></COMMANDS></ENVELOPE>");
    // parseCommands is called directly, so processData cannot drop the commands first. The fixture
    // picks commands that would end in a callback or a reply, and the test passes if the call
    // returns without a crash.
    QDomDocument commands;
    parser.parseCommands(parseElement("<COMMANDS><MENU><MENUCOMMAND TEXT='a'/></MENU><FRONTCALL/><FILE NAME='x.4tb'/>"
                                      "<HIDEOPTION/><DISPLAYTO NAME='f'/></COMMANDS>",
                                      commands));
}

// The answer column is what the recorder returns from onFrontCall. On this entry it decides both
// the return value and whether a reply is sent.
void TestParser::frontCallAnswerDecidesResult_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("expected");

    // One value in the answer is enough to count as answered: the result is true and the reply
    // carries that list unchanged, after the call itself.
    QTest::newRow("answered: reply with exactly that list")
        << "<FRONTCALL MODULE='INTERNAL' NAME='ui.tesk.version' EXPECT='1'/>" << QStringList{"tesk5"} << true
        << QStringList{"onFrontCall(INTERNAL, ui.tesk.version, [], 1)", "sendFrontCallResponse([tesk5])"};
    // An empty answer gives false and no reply, even though EXPECT asks for 3 values. The stream
    // entry replies in the same case, so the two must not share this decision.
    QTest::newRow("not answered: no reply, legacy dispatcher runs it")
        << "<FRONTCALL MODULE='ui' NAME='x' EXPECT='3'><VS><V>p</V></VS></FRONTCALL>" << QStringList{} << false
        << QStringList{"onFrontCall(ui, x, [p], 3)"};
    // "zz" reads as 0, and the missing module and name arrive as empty texts. The call is still
    // made, so the callback has to expect empty names.
    QTest::newRow("garbage EXPECT and no attributes") << "<frontcall EXPECT='zz'/>" << QStringList{} << false
                                                      << QStringList{"onFrontCall(, , [], 0)"};
}

void TestParser::frontCallAnswerDecidesResult()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, answer);
    QFETCH(bool, handled);
    QFETCH(QStringList, expected);

    RecordingCallbacks callbacks;
    // Must be set before the element is handled, because the parser asks for the answer during
    // that call.
    callbacks.frontCallAnswer = answer;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    QDomDocument document;
    QCOMPARE(parser.handleCommandElement(parseElement(xml, document)), handled);
    QCOMPARE(callbacks.calls, expected);
}

// The last argument of onFormLoaded tells the two sources apart: false for text inside XMLFORM,
// true for a FORM child element.
void TestParser::formContent_data()
{
    const QString form = QStringLiteral("<FORM NAME='f'><GRID/></FORM>");
    const QString plainForm = QStringLiteral("<form><field/></form>");

    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // The callback must receive the decoded markup, not the Base64 text from the message.
    QTest::newRow("XMLFORM with Base64 text is decoded")
        << "<OPENFORM FORMNAME='cust'><XMLFORM>" + QString::fromLatin1(plainForm.toUtf8().toBase64()) + "</XMLFORM></OPENFORM>"
        << QStringList{"onFormLoaded(" + plainForm + ", cust, false)"};
    // CDATA keeps the form as text inside XMLFORM; without it the outer parse would turn the form
    // into child elements. Text that is already XML must not go through Base64 decoding. NAME is
    // used because FORMNAME is absent.
    QTest::newRow("XMLFORM with plain XML stays")
        << "<OPENFORM NAME='cust'><XMLFORM><![CDATA[" + plainForm + "]]></XMLFORM></OPENFORM>"
        << QStringList{"onFormLoaded(" + plainForm + ", cust, false)"};
    QTest::newRow("FORM child is written as its own document")
        << "<OPENFORM FORMNAME='cust'>" + form + "</OPENFORM>"
        << QStringList{"onFormLoaded(" + formDocument(form) + ", cust, true)"};
    // The search does not stop at X, the first child. Each FORM is loaded with a call of its own,
    // in document order, and both calls carry the same form name c.
    QTest::newRow("two FORM children after another first child")
        << "<OPENFORM FORMNAME='c'><X/><FORM NAME='1'/><FORM NAME='2'/></OPENFORM>"
        << QStringList{"onFormLoaded(" + formDocument("<FORM NAME='1'/>") + ", c, true)",
                       "onFormLoaded(" + formDocument("<FORM NAME='2'/>") + ", c, true)"};
    // The command still counts as handled, since formContent expects true for every row of this
    // table.
    QTest::newRow("no form content loads nothing") << "<OPENFORM FORMNAME='c'><X/></OPENFORM>" << QStringList{};
}

void TestParser::formContent()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);

    RecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    QDomDocument document;
    QVERIFY(parser.handleCommandElement(parseElement(xml, document)));
    QCOMPARE(callbacks.calls, expected);
    // The expected text of FORM rows comes from the parser's own writer, so a compare alone would
    // not notice a lost document type. This checks the start against a fixed text. The test for an
    // empty list must come first, because first() needs an element.
    if (!expected.isEmpty() && expected.first().endsWith(QLatin1String("true)")))
        QVERIFY(expected.first().startsWith(QLatin1String("onFormLoaded(<!DOCTYPE FORM>")));
}

// The form moved out of an envelope is the copy's equal, stays whole once the envelope is
// gone, and leaves the envelope's other children in their order.
void TestParser::takenFormOutlivesItsEnvelope()
{
    // The escaped ampersand and the nested elements make a form that was cut short or escaped
    // twice visible in the compare below.
    const QString form = QStringLiteral("<FORM NAME='1'><Grid><Label text='a &amp; b'/><Edit posX='3'/></Grid></FORM>");
    // Declared outside the block on purpose: it has to survive the envelope, which is destroyed at
    // the closing brace.
    QDomDocument taken;
    {
        QDomDocument envelope;
        // The const element is still a handle into the envelope's tree, so taking a form out
        // changes what its child list shows afterwards.
        const QDomElement command = parseElement("<OPENWINDOWWITHFORM><X/>" + form + "<FORM NAME='2'/></OPENWINDOWWITHFORM>", envelope);
        // Passes the first FORM child. The second stays behind to show that just one is moved.
        taken = ProtocolParser::takeFormDocument(command.firstChildElement(QStringLiteral("FORM")));
        QStringList left;
        // X has no NAME and gives "X", and the remaining form gives "FORM2". "FORM1" is missing
        // from the list because that form was moved and not copied.
        for (QDomElement child = command.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            left << child.tagName() + child.attribute(QStringLiteral("NAME"));
        QCOMPARE(left, (QStringList{"X", "FORM2"}));
    }
    // Both texts must be written with the same indent. The 1 here has to agree with what
    // formDocumentText uses, or the compare fails on spaces alone.
    QCOMPARE(taken.toString(1), formDocument(form));
    // Walks from FORM to Grid to Label and changes an attribute. This shows that the taken tree
    // can still be edited and written after the envelope is gone, not merely printed once.
    taken.documentElement().firstChildElement().firstChildElement().setAttribute(QStringLiteral("text"), QStringLiteral("c"));
    QVERIFY(taken.toString(1).contains(QLatin1String("text=\"c\"")));
}

void TestParser::fieldList_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // The attribute's names come first, then the FIELD names in document order. b is already there
    // and is skipped, so the result is a, b, c. The FIELD elements are found inside FIELDLIST as
    // well.
    QTest::newRow("FIELDS then FIELD without repeats")
        << "<INPUT FIELDS='a,b'><FIELDLIST><FIELD NAME='b'/><FIELD NAME='c'/></FIELDLIST></INPUT>"
        << QStringList{"a", "b", "c"};
    // Splitting at the commas gives "a", " a", an empty piece and "a". Only the empty piece is
    // dropped: the attribute's pieces are neither trimmed nor checked for repeats, which applies
    // to FIELD names alone.
    QTest::newRow("FIELDS keeps repeats and spaces, drops empty pieces") << "<INPUT FIELDS='a, a,,a'/>"
                                                                         << QStringList{"a", " a", "a"};
    // The FIELD inside x shows that the search goes below the direct children. A and a count as
    // two different names.
    QTest::newRow("empty FIELD names are skipped, case matters")
        << "<INPUT><FIELD/><FIELD NAME='A'/><x><FIELD NAME='a'/></x></INPUT>" << QStringList{"A", "a"};
}

void TestParser::fieldList()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    QDomDocument document;
    QCOMPARE(ProtocolParser::extractFieldList(parseElement(xml, document)), expected);
}

// Covers rows inside a ROWS element. Each row comes back as a map with id, current and columns,
// and each column as a map with id, name and value.
void TestParser::arrayRows()
{
    QDomDocument document;
    const QList<QVariant> rows = ProtocolParser::extractArrayRows(
        parseElement("<DISPLAYARRAY ARRCURRENT='2'><FIELDLIST><FIELD NAME='a'/></FIELDLIST><ROWS>"
                     "<ROW><VS><V>1a</V><V>1b</V></VS></ROW><ROW><VS><V>2a</V><V>2b</V></VS></ROW>"
                     "<ROW SUBSCRIPT='9'><COL>ignored</COL></ROW></ROWS></DISPLAYARRAY>",
                     document));
    // The third row counts although it yields no columns, so positions in the result still match
    // the ROW elements.
    QCOMPARE(rows.size(), 3);
    const QVariantMap first = rows.at(0).toMap();
    const QVariantMap second = rows.at(1).toMap();
    // The first two rows carry no number of their own, so their ids are their positions counted
    // from 1. ARRCURRENT='2' is compared with those numbers and marks the second row.
    QCOMPARE(first.value("id").toInt(), 1);
    QCOMPARE(second.value("id").toInt(), 2);
    QCOMPARE(first.value("current").toBool(), false);
    QCOMPARE(second.value("current").toBool(), true);
    const QVariantList columns = second.value("columns").toList();
    QCOMPARE(columns.size(), 2);
    // Names are given by position: the first FIELD names the first value of each row.
    QCOMPARE(columns.at(0).toMap().value("name").toString(), QString("a"));
    QCOMPARE(columns.at(0).toMap().value("value").toString(), QString("2a"));
    // There are two values but one FIELD, so the second column is kept with an empty name. Its id
    // is still its position, 2.
    QCOMPARE(columns.at(1).toMap().value("name").toString(), QString());
    QCOMPARE(columns.at(1).toMap().value("id").toInt(), 2);
    // A ROW inside ROWS with COL cells but no VS has no columns.
    QCOMPARE(rows.at(2).toMap().value("id").toInt(), 9);
    QVERIFY(rows.at(2).toMap().value("columns").toList().isEmpty());
}

// Covers the other layout, where ROW elements stand directly under the root and cells may be COL
// elements.
void TestParser::arrayRowsWithoutRowsElement()
{
    QDomDocument document;
    const QList<QVariant> rows = ProtocolParser::extractArrayRows(
        parseElement("<X><ROW ID='7'><COL>a</COL><COL ID='5' VALUE='v' NAME='n'>b</COL></ROW>"
                     "<ROW SUBSCRIPT='x'><VS><V>only</V></VS><COL>not read</COL></ROW></X>",
                     document));
    QCOMPARE(rows.size(), 2);
    const QVariantMap row = rows.at(0).toMap();
    QCOMPARE(row.value("id").toInt(), 7);
    // The root has no ARRCURRENT, so no position can match and the row is not current.
    QCOMPARE(row.value("current").toBool(), false);
    const QVariantList columns = row.value("columns").toList();
    QCOMPARE(columns.size(), 2);
    // A COL without an ID gets its position from 1. The second one keeps its own ID 5 instead of
    // 2, so column ids need not follow each other.
    QCOMPARE(columns.at(0).toMap().value("id").toInt(), 1);
    QCOMPARE(columns.at(0).toMap().value("value").toString(), QString("a"));
    QCOMPARE(columns.at(1).toMap().value("id").toInt(), 5);
    // The VALUE attribute wins over the cell's text b. The first cell has no VALUE, so its text a
    // was used.
    QCOMPARE(columns.at(1).toMap().value("value").toString(), QString("v"));
    QCOMPARE(columns.at(1).toMap().value("name").toString(), QString("n"));
    // SUBSCRIPT that is no number reads as 0; a VS wins over COL cells.
    QCOMPARE(rows.at(1).toMap().value("id").toInt(), 0);
    // The one column comes from the single V; the COL beside the VS is not added to it.
    QCOMPARE(rows.at(1).toMap().value("columns").toList().size(), 1);
}

// Each row reads the same element in two ways: through the command entry, seen in the recorded
// call, and through extractFrontCallParams. The two may differ, and the table fixes where they do.
void TestParser::frontCallParameters_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expectedCommand");
    QTest::addColumn<QStringList>("expectedStream");

    QTest::newRow("three V in order") << "<FRONTCALL><VS><V>a</V><V>b</V><V>c</V></VS></FRONTCALL>"
                                      << "onFrontCall(, , [a|b|c], 0)" << QStringList{"a", "b", "c"};
    // The command entry takes a parameter from each child node, so the comment becomes an empty
    // one and gives a||b. The static helper looks at the elements alone and gives a and b.
    QTest::newRow("comment between gives an empty string on the command entry")
        << "<FRONTCALL><VS><V>a</V><!-- x --><V>b</V></VS></FRONTCALL>"
        << "onFrontCall(, , [a||b], 0)" << QStringList{"a", "b"};
    // VS is not required: the children of PARAMS serve as parameters in both ways of reading.
    QTest::newRow("first child of any tag on the command entry, PARAMS on the stream entry")
        << "<FRONTCALL><PARAMS><PARAM>p</PARAM><PARAM>q</PARAM></PARAMS></FRONTCALL>"
        << "onFrontCall(, , [p|q], 0)" << QStringList{"p", "q"};
    QTest::newRow("no parameters") << "<FRONTCALL/>" << "onFrontCall(, , [], 0)" << QStringList{};
}

// The recorder's answer stays empty, so the command entry must report false in every row. What
// matters here is the parameter list inside the recorded call.
void TestParser::frontCallParameters()
{
    QFETCH(QString, xml);
    QFETCH(QString, expectedCommand);
    QFETCH(QStringList, expectedStream);

    RecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    QDomDocument document;
    const QDomElement element = parseElement(xml, document);
    QVERIFY(!parser.handleCommandElement(element));
    QCOMPARE(callbacks.calls, QStringList{expectedCommand});
    QCOMPARE(ProtocolParser::extractFrontCallParams(element), expectedStream);
}

// The commands column may hold several commands in a row, because streamCommands wraps it in one
// COMMANDS element. Many rows use tags from the command table with a different result, so compare
// the two tables before changing shared code.
void TestParser::streamCommands_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QStringList>("expected");

    // A command without an ID gets its position from 0, so the second one has id 1. An action gets
    // 1000 plus its position, so the third has 1002, counted apart from the commands. ID='x' is
    // present but no number and gives 0, not the default. HIDDEN='1' adds the flag, while
    // HIDDEN='true' and DISABLED='0' add none.
    QTest::newRow("MENU commands, flags and actions")
        << "<MENU NAME='main' TYPE='ring' STYLE='dialog' COMMENT='c'>"
           "<MENUCOMMAND ID='4' TEXT='Add' DESCRIPTION='d' HIDDEN='1' DISABLED='0'/>"
           "<MENUCOMMAND HIDDEN='true'>Text</MENUCOMMAND>"
           "<MENUACTION ACTION='a'/><MENUACTION ID='x'/><MENUACTION>third</MENUACTION></MENU>"
        << QStringList{"onMenuCreated(main, c, dialog, )", "onMenuCommandAdded(4, Add, d, HIDDEN)",
                       "onMenuCommandAdded(1, Text, , )", "onMenuActionAdded(1000, a)", "onMenuActionAdded(0, )",
                       "onMenuActionAdded(1002, third)"};
    QTest::newRow("DISPLAYTO single field") << "<DISPLAYTO NAME='f' ATTRIBUTE='2'>v</DISPLAYTO>"
                                            << QStringList{"onFieldUpdated(f, v, 2)"};
    // Without field names each value is sent in a call of its own with an empty field. TEXT values
    // lose the spaces around them, while the V in the next row keeps its own.
    QTest::newRow("DISPLAYTO TEXT values are trimmed, without names one call each")
        << "<DISPLAYTO><VS><TEXT> a </TEXT><TEXT>b  </TEXT></VS></DISPLAYTO>"
        << QStringList{"onFieldUpdated(, a, 0)", "onFieldUpdated(, b, 0)"};
    // Here a FIELD without a NAME stays in the list as an empty name, giving "x|", unlike in
    // extractFieldList. Two names with one value are passed on as they are, so the callback must
    // not expect lists of equal length.
    QTest::newRow("DISPLAYTO names and values")
        << "<DISPLAYTO><FIELDLIST><FIELD NAME='x'/><FIELD/></FIELDLIST><VS><V> 1 </V></VS></DISPLAYTO>"
        << QStringList{"onFieldsUpdated(x|,  1 , 0)"};
    QTest::newRow("DISPLAYTO names without values sends nothing")
        << "<DISPLAYTO><FIELDLIST><FIELD NAME='x'/></FIELDLIST></DISPLAYTO>" << QStringList{};
    // The start comes first, then the key events, then the data. The key is trimmed from " 3000 "
    // to 3000, and the event with an empty key is left out.
    QTest::newRow("DISPLAYARRAY with key events and rows")
        << "<DISPLAYARRAY NAME='sr' ARRCOUNT='2'><ONKEY_EVENT KEY=' 3000 ' ID='7'/><ONKEY_EVENT KEY='' ID='8'/>"
           "<ROWS><ROW><VS><V>a</V></VS></ROW><ROW><VS><V>b</V></VS></ROW></ROWS></DISPLAYARRAY>"
        << QStringList{"onDisplayArrayStarted(sr, 2)", "onArrayKeyEvent(3000, 7)", "onArrayDataReceived(sr, 2, 2)"};
    // On this entry the number passed as context comes from ATTRIBUTE. The event without a FIELD
    // is dropped, since there is no field to attach it to.
    QTest::newRow("INPUT with after-field events")
        << "<INPUT FIELDS='a' ATTRIBUTE='3'><AFTER_FIELD_EVENT FIELD='a' ID='12'/><AFTER_FIELD_EVENT ID='13'/></INPUT>"
        << QStringList{"onInputStarted(a, 3)", "onInputAfterFieldEvent(a, 12)"};
    QTest::newRow("INPUTARRAY and CONSTRUCT")
        << "<INPUTARRAY SCREENRECORD='s' FIELDS='x'/><CONSTRUCT FIELDS='y' ATTRIBUTE='1'/>"
        << QStringList{"onInputArrayStarted(s, x, 0)", "onConstructStarted(y, 1)"};
    // An empty ROWS sends no onInputArrayRows. The wait is still reported.
    QTest::newRow("WAITFOREVENT with rows that yield none")
        << "<WAITFOREVENT CHANGED='1'><ROWS/></WAITFOREVENT>" << QStringList{"onWaitForEvent()"};
    // The rows go out before the wait, so a callback has the new data when it starts waiting.
    QTest::newRow("WAITFOREVENT with rows") << "<WAITFOREVENT><ROWS><ROW/><ROW/></ROWS></WAITFOREVENT>"
                                            << QStringList{"onInputArrayRows(2)", "onWaitForEvent()"};
    // The child's own tag is the event name. NAME and VALUE fill the other two arguments, and
    // without a VALUE the element's text is used, which is how 5 gets there.
    QTest::newRow("EVENTS one entry per child, tag as written")
        << "<EVENTS><Before_Field NAME='f' VALUE='1'/><ON_KEY>5</ON_KEY></EVENTS>"
        << QStringList{"onEventSet(Before_Field, f, 1)", "onEventSet(ON_KEY, , 5)"};
    // EXPECT alone causes the reply on this entry: the recorder answers with an empty list and an
    // empty reply is still sent. The command entry stays silent in this case.
    QTest::newRow("FRONTCALL with EXPECT replies even when unanswered")
        << "<FRONTCALL MODULE='m' NAME='n' EXPECT='1'><VS><V>p</V></VS></FRONTCALL>"
        << QStringList{"onFrontCall(m, n, [p], 1)", "sendFrontCallResponse([])"};
    // The file callback gets the content still in Base64. The ending .4tb then selects the toolbar
    // callback, which gets the decoded text.
    QTest::newRow("FILE by ending")
        << "<FILE NAME='tb.4tb' BASENAME='tb'>" + QString::fromLatin1(QByteArray("<TB/>").toBase64()) + "</FILE>"
        << QStringList{"onFileReceived(tb.4tb, " + QString::fromLatin1(QByteArray("<TB/>").toBase64()) + ", tb)",
                       "onToolbarLoaded(<TB/>)"};
    // The name ending in .4cf leads to no call here, while .4sm loads the start menu. The second
    // command is handled although the first one produced nothing.
    QTest::newRow("SETAPPLICATIONLAUNCHERXML ignores colours")
        << "<SETAPPLICATIONLAUNCHERXML NAME='a.4cf'>x</SETAPPLICATIONLAUNCHERXML>"
           "<SETAPPLICATIONLAUNCHERXML NAME='a.4sm'><![CDATA[<SM/>]]></SETAPPLICATIONLAUNCHERXML>"
        << QStringList{"onStartMenuLoaded(<SM/>)"};
    // The recorder's default answer says there is no content, so no sendResponse follows the
    // request.
    QTest::newRow("REQUESTFILE without content sends nothing") << "<REQUESTFILE FILEID='f.txt'/>"
                                                               << QStringList{"onFileRequested(f.txt)"};
    // The same tag loads form content on the command entry. Here it shows a form, and NAME is
    // preferred to FORMNAME.
    QTest::newRow("OPENFORM on the stream entry shows a form") << "<OPENFORM NAME='n' FORMNAME='f'/>"
                                                               << QStringList{"onFormDisplayed(n)"};
    // One command gives three calls in a fixed order: create the window, load the form, show it.
    // The window's source is the form name f, and ID falls back to NAME.
    QTest::newRow("OPENWINDOWWITHFORM reads window and form")
        << "<OPENWINDOWWITHFORM NAME='w' FORMNAME='f' X='2'><FORM/></OPENWINDOWWITHFORM>"
        << QStringList{"onWindowCreated(w, , 2, 0, 0, 0, f, w)",
                       "onFormLoaded(" + formDocument("<FORM/>") + ", f, true)", "onFormDisplayed(f)"};
    // On the command entry this tag places text at a line and column. Here the same tag updates
    // the named field.
    QTest::newRow("DISPLAYAT on the stream entry is a field value")
        << "<DISPLAYAT NAME='f' ATTRIBUTE='1'>v</DISPLAYAT>" << QStringList{"onFieldUpdated(f, v, 1)"};
    // MESSAGE is preferred to TEXT. X and Y arrive in the places for the character mode and field
    // attribute, and DEFAULT in the place for the style, so a callback cannot read these arguments
    // the same way for both entries.
    QTest::newRow("PROMPT on the stream entry") << "<PROMPT MESSAGE='m' TEXT='t' X='1' Y='2' DEFAULT='d'/>"
                                                << QStringList{"onPromptStarted(m, 1, 2, d)"};
    // OPTIONS leads to a call on the command entry but to none here, and the command after it is
    // still handled.
    QTest::newRow("program start and stop, options unknown here")
        << "<PROGRAMSTARTUP PROGRAMNAME='./p'/><OPTIONS TYPE='f'/><PROGRAMSTOP/>"
        << QStringList{"onProgramStartup(./p)", "onProgramStop()"};
    QTest::newRow("HIDEOPTION and SHOWOPTION") << "<HIDEOPTION NAME='a'/><SHOWOPTION OPTION='b'/>"
                                               << QStringList{"onMenuOptionHidden(a)", "onMenuOptionShown(b)"};
}

void TestParser::streamCommands()
{
    QFETCH(QString, commands);
    QFETCH(QStringList, expected);

    // Records the optional callbacks as well, since several rows expect them between the required
    // ones.
    FullRecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    QDomDocument document;
    parser.parseCommands(parseElement("<COMMANDS>" + commands + "</COMMANDS>", document));
    QCOMPARE(callbacks.calls, expected);
}

// Follows one parser through several calls of processData, so each phase starts from the buffer
// the previous one left behind.
void TestParser::streamFraming()
{
    RecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    // Collects the debug messages from the start, so the count below covers both chunks of the
    // first envelope.
    QSignalSpy debug(&parser, &ProtocolParser::debugMessage);

    // Bytes before the first envelope are dropped; the envelope waits for its closing tag.
    parser.processData("junk<ENVELOPE ID='3' PID='9'><COMMANDS><MESSAGE TEXT='one'/>");
    QVERIFY(callbacks.calls.isEmpty());
    // The leading junk is already gone before the closing tag has come, and the unfinished
    // envelope is kept for the next chunk.
    QVERIFY(parser.pendingInput().startsWith("<ENVELOPE"));
    parser.processData("</COMMANDS></ENVELOPE>");
    QCOMPARE(callbacks.calls, QStringList{"onMessage(one)"});
    // Both numbers are read from the envelope's own attributes, ID and PID.
    QCOMPARE(parser.envelopeId(), 3);
    QCOMPARE(parser.programId(), 9);
    // Two chunks gave one debug message, so it belongs to the complete envelope and not to each
    // call of processData.
    QCOMPARE(debug.count(), 1);
    QVERIFY(debug.at(0).at(0).toString().startsWith(QLatin1String("<< <ENVELOPE")));

    // An envelope interrupted by a second start tag is discarded; the second one is processed.
    callbacks.calls.clear();
    // A pattern is used so that the test depends on this part of the warning and not on its whole
    // text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Discarding incomplete envelope"));
    parser.processData("<ENVELOPE><COMMANDS><MESSAGE TEXT='lost'/><ENVELOPE><COMMANDS><MESSAGE TEXT='two'/>"
                       "</COMMANDS></ENVELOPE>");
    // The first message is never reported, although its own element was complete, because its
    // envelope was not closed before the next one started.
    QCOMPARE(callbacks.calls, QStringList{"onMessage(two)"});
    QVERIFY(parser.pendingInput().isEmpty());

    // Data without any envelope start empties the buffer.
    parser.processData("no envelope here </ENVELOPE>");
    // A closing tag without a start does not keep data waiting, so such input cannot pile up in
    // the buffer.
    QVERIFY(parser.pendingInput().isEmpty());
}

void TestParser::streamRepairsAmpersands()
{
    RecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    // A bare ampersand would make the XML malformed, so it is escaped before parsing. &lt; and
    // &#65; are valid and become "<" and "A". XML does not predefine &nbsp;, so its ampersand is
    // escaped too and the name stays in the text as written.
    parser.processData("<ENVELOPE><COMMANDS><MESSAGE>A & B &lt; &#65; &nbsp;</MESSAGE></COMMANDS></ENVELOPE>");
    QCOMPARE(callbacks.calls, QStringList{"onMessage(A & B < A &nbsp;)"});
}

void TestParser::streamDropsBadXml()
{
    RecordingCallbacks callbacks;
    ProtocolParser parser(nullptr);
    parser.setCallbacks(&callbacks);
    // MESSAGE is opened and never closed, so the envelope is complete for the framing but fails in
    // the XML parser. The pattern fixes only the start of the warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ProtocolParser: XML parse error -"));
    parser.processData("<ENVELOPE><COMMANDS><MESSAGE TEXT='x'></COMMANDS></ENVELOPE>");
    QVERIFY(callbacks.calls.isEmpty());
    // A control character inside a value is replaced and the envelope goes through.
    parser.processData(QByteArray("<ENVELOPE><COMMANDS><MESSAGE TEXT='a\x01z'/></COMMANDS></ENVELOPE>"));
    // The control byte became a space. The same parser handled the bad envelope just before, so a
    // failed parse must leave nothing behind that blocks the next one. In the fixture, z ends the
    // \x01 escape because it is no hex digit; a letter such as b would become part of it.
    QCOMPARE(callbacks.calls, QStringList{"onMessage(a z)"});
}

// The first column names the helper to run. Any name other than encodeXmlFile and hexToString
// takes the round trip branch in codecs, so a misspelt name would test something else.
void TestParser::codecs_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("encodeXmlFile keeps XML") << "encodeXmlFile" << "<a/>" << "<a/>";
    // The letter ä takes two bytes in UTF-8. Reading the decoded bytes as Latin-1 would give two
    // characters and fail the row.
    QTest::newRow("encodeXmlFile decodes Base64 as UTF-8")
        << "encodeXmlFile" << QString::fromLatin1(QStringLiteral("<ä/>").toUtf8().toBase64()) << "<ä/>";
    // "!!" holds no Base64 characters and decodes to nothing, so the input is returned instead of
    // an empty text.
    QTest::newRow("encodeXmlFile keeps text that decodes to nothing") << "encodeXmlFile" << "!!" << "!!";
    // 41 is A, 42 is B, "zz" is no hex number and is skipped, and 43 is C. Reading goes on after a
    // bad pair.
    QTest::newRow("hexToString skips bad pairs") << "hexToString" << "4142zz43" << "ABC";
    // 41 gives A, and the single 4 left over forms no pair.
    QTest::newRow("hexToString ignores an odd last character") << "hexToString" << "414" << "A";
    // Checks that encoding and decoding undo each other for letters outside ASCII. It does not fix
    // the encoded form itself.
    QTest::newRow("file content round trip") << "roundTrip" << "Grüße" << "Grüße";
}

void TestParser::codecs()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    if (function == QLatin1String("encodeXmlFile"))
        QCOMPARE(ProtocolParser::encodeXmlFile(input), expected);
    else if (function == QLatin1String("hexToString"))
        QCOMPARE(ProtocolParser::hexToString(input), expected);
    else
        QCOMPARE(ProtocolParser::decodeFileContent(ProtocolParser::encodeFileContent(input)), expected);
}

// The moc include has to follow because the class with Q_OBJECT is declared in a .cpp file, so its
// generated code must be compiled together with it.
TESK_TEST_MAIN_CORE(TestParser)
#include "tst_parser.moc"
