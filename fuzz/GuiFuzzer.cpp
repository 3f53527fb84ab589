#include "GuiFuzzer.h"

#include <QList>
#include <limits>

namespace {

const char *const widgetTypes[] = {"Edit",     "ButtonEdit", "DateEdit",  "ComboBox", "CheckBox", "RadioGroup",
                                   "TextEdit", "Label",      "ProgressBar", "Image",  "Button",   "SpinEdit"};
const char *const layouts[] = {"Grid", "VBox", "HBox", "Group", "Folder", "Screen"};

} // namespace

GuiFuzzer::GuiFuzzer(quint64 seed, int programId)
    : m_random(quint32(seed ^ (seed >> 32)))
    , m_programId(programId)
{
}

int GuiFuzzer::pick(int bound)
{
    return bound <= 1 ? 0 : int(m_random.bounded(quint32(bound)));
}

bool GuiFuzzer::chance(int percent)
{
    return pick(100) < percent;
}

int GuiFuzzer::extremeNumber()
{
    static const int values[] = {0, -1, 1, 255, 1155, 65535, 10000000, std::numeric_limits<int>::max(),
                                 std::numeric_limits<int>::min()};
    return values[pick(int(std::size(values)))];
}

QByteArray GuiFuzzer::number(int low, int high)
{
    // Now and then a number far beyond what a screen shows.
    if (chance(4))
        return QByteArray::number(extremeNumber());
    return QByteArray::number(low + pick(high - low + 1));
}

QByteArray GuiFuzzer::name(const char *prefix)
{
    return QByteArray(prefix) + QByteArray::number(pick(6));
}

QByteArray GuiFuzzer::widget()
{
    const QByteArray type = widgetTypes[pick(int(std::size(widgetTypes)))];
    QByteArray attributes = " posX=\"" + number(0, 60) + "\" posY=\"" + number(0, 20) + "\" gridWidth=\""
                            + number(1, 30) + "\" width=\"" + number(1, 30) + "\"";
    if (chance(30))
        attributes += " height=\"" + number(1, 5) + "\"";
    if (chance(10))
        attributes += " pixelWidth=\"" + number(1, 400) + "\" pixelHeight=\"" + number(1, 200) + "\"";
    if (type == "ComboBox" || type == "RadioGroup")
        return "<" + type + attributes + "><Item name=\"a\" text=\"A\"/><Item name=\"b\" text=\"B\"/></" + type + ">";
    if (type == "Label")
        return "<Label text=\"L\"" + attributes + "/>";
    return "<" + type + attributes + "/>";
}

QByteArray GuiFuzzer::form(const QByteArray &formName)
{
    QByteArray body;
    m_fields.clear();
    int fieldId = 0;
    const int containers = 1 + pick(3);
    for (int c = 0; c < containers; ++c) {
        const QByteArray layout = layouts[pick(int(std::size(layouts)))];
        body += "<" + layout + (layout == "Folder" ? "><Page text=\"P\"><Grid>" : ">");
        const int fields = 1 + pick(6);
        for (int f = 0; f < fields; ++f) {
            const QByteArray field = "f" + QByteArray::number(fieldId);
            if (chance(70)) {
                m_fields << field;
                body += "<FormField name=\"formonly." + field + "\" colName=\"" + field
                        + "\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" fieldId=\"" + QByteArray::number(fieldId)
                        + "\">" + widget() + "</FormField>";
            } else {
                body += "<Label text=\"x\" posX=\"" + number(0, 60) + "\" posY=\"" + number(0, 20) + "\" gridWidth=\""
                        + number(1, 20) + "\"/>";
            }
            ++fieldId;
        }
        if (chance(25)) {
            // A screen array: a table or a matrix.
            const QByteArray table = name("sa_");
            if (chance(50)) {
                body += "<Table tabName=\"" + table + "\" pageSize=\"" + number(1, 20) + "\" posX=\"0\" posY=\""
                        + number(0, 20) + "\" gridWidth=\"" + number(1, 60) + "\">";
                const int columns = 1 + pick(4);
                for (int col = 0; col < columns; ++col)
                    body += "<TableColumn name=\"c" + QByteArray::number(col) + "\" colName=\"c" + QByteArray::number(col)
                            + "\" fieldId=\"" + QByteArray::number(fieldId++) + "\" sqlTabName=\"" + table + "\">"
                            + widget() + "</TableColumn>";
                body += "</Table>";
            } else {
                body += "<Matrix name=\"" + table + ".m\" colName=\"m\" pageSize=\"" + number(1, 20) + "\" fieldId=\""
                        + QByteArray::number(fieldId++) + "\" sqlTabName=\"" + table + "\">" + widget() + "</Matrix>";
            }
        }
        body += layout == "Folder" ? "</Grid></Page></Folder>" : "</" + layout + ">";
    }
    return "<FORM name=\"" + formName + "\" width=\"" + number(10, 120) + "\" height=\"" + number(3, 40) + "\"><VBox>"
           + body + "</VBox></FORM>";
}

QByteArray GuiFuzzer::command()
{
    const QByteArray window = m_windows.isEmpty() ? QByteArray("w0") : m_windows.at(pick(int(m_windows.size())));
    const QByteArray field = m_fields.isEmpty() ? QByteArray("f0") : m_fields.at(pick(int(m_fields.size())));
    switch (pick(17)) {
    case 0:
    case 1: {
        const QByteArray w = name("w");
        m_windows << w;
        return "<OPENWINDOWWITHFORM WINDOW=\"" + w + "\" SOURCE=\"" + w + "f\" ID=\"1\" X=\"" + number(0, 10) + "\" Y=\""
               + number(0, 10) + "\" H=\"" + number(3, 30) + "\" W=\"" + number(10, 100) + "\">" + form(w + "f")
               + "</OPENWINDOWWITHFORM>";
    }
    case 2: {
        const QByteArray w = name("w");
        m_windows << w;
        return "<CREATEWINDOW NAME=\"" + w + "\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" H=\"" + number(3, 30) + "\" W=\""
               + number(10, 100) + "\" SOURCE=\"s\"/>";
    }
    case 3:
        return "<INPUT CONTEXT=\"1\" WRAP=\"" + number(0, 1) + "\"><BEFORE_FIELD_EVENT FIELD=\"" + field
               + "\" ID=\"11\"/><AFTER_FIELD_EVENT FIELD=\"" + field + "\" ID=\"12\"/><FIELDLIST><FIELD NAME=\"" + field
               + "\"/></FIELDLIST></INPUT><WAITFOREVENT/>";
    case 4: {
        QByteArray rows;
        const int count = pick(30);
        for (int i = 1; i <= count; ++i)
            rows += "<ROW SUBSCRIPT=\"" + QByteArray::number(i) + "\"><VS><V>a" + QByteArray::number(i)
                    + "</V><V>b</V></VS></ROW>";
        return "<DISPLAYARRAY ARRCOUNT=\"" + QByteArray::number(count) + "\" ARRVARIABLES=\"2\" MAXARRSIZE=\""
               + number(count, 1000) + "\"><FIELDLIST><FIELD NAME=\"" + name("sa_") + "\"/></FIELDLIST><ROWS FULL=\"1\">"
               + rows + "</ROWS></DISPLAYARRAY><WAITFOREVENT/>";
    }
    case 5:
        return "<MENU TITLE=\"M\"><MENUCOMMAND ID=\"1\" TEXT=\"One\" KEYS=\"o\"/><MENUCOMMAND ID=\"2\" TEXT=\"Two\"/>"
               "</MENU><WAITFOREVENT/>";
    case 6:
        return "<WINQUESTION TITLE=\"Q\" TEXT=\"?\" ICON=\"question\" POS=\"Yes|No|Cancel\" DEFAULT=\"Yes\"/>";
    case 7: {
        static const char *const modes[] = {"openfile", "savefile", "opendir"};
        return QByteArray("<CALL><F>") + modes[pick(3)] + "</F><P>/</P><N>Text</N><T>*.txt</T><C>Pick</C></CALL>";
    }
    case 8:
        return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";
    case 9:
        return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.progress.create\" EXPECT=\"1\"><VS/></FRONTCALL>"
               "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.progress.show\" EXPECT=\"0\"><VS><V>1</V></VS></FRONTCALL>";
    case 10:
        return "<CLOSEWINDOW WINDOW=\"" + window + "\"/><CLOSEWINDOW NAME=\"" + window + "\"/>";
    case 11:
        return "<CURRENTWINDOW NAME=\"" + window + "\"/>";
    case 12:
        return "<MESSAGE TEXT=\"m" + number(0, 9) + "\"/><ERROR TEXT=\"e\"/>";
    case 13:
        return "<PROMPT TEXT=\"Name?\" FIELD=\"p\" ATTRIBUTE=\"0\" ID=\"9\"/>";
    case 14:
        return "<DISPLAYTO><FIELD NAME=\"" + field + "\"><V>v" + number(0, 99) + "</V></FIELD></DISPLAYTO>";
    case 15:
        return "<WAITFOREVENT/>";
    default:
        return "<CLEAR/>";
    }
}

QByteArray GuiFuzzer::envelope(const QByteArray &commands)
{
    // A program keeps its envelope id; the client finds its handler by it and the PID.
    return "<ENVELOPE ID=\"" + QByteArray::number(m_envelopeId) + "\" PID=\"" + QByteArray::number(m_programId)
           + "\"><COMMANDS>" + commands + "</COMMANDS></ENVELOPE>";
}

QList<GuiFuzzer::Step> GuiFuzzer::sequence(int length)
{
    QList<Step> steps;
    m_windows.clear();
    m_fields.clear();
    const QByteArray first = name("w");
    m_windows << first;
    steps << Step{envelope("<PROGRAMSTARTUP PROGRAMNAME=\"./fuzz" + QByteArray::number(m_programId) + "\"/>"
                           "<OPENWINDOWWITHFORM WINDOW=\"" + first + "\" SOURCE=\"" + first + "f\" ID=\"1\" X=\"1\" Y=\"1\" "
                           "H=\"10\" W=\"50\">" + form(first + "f") + "</OPENWINDOWWITHFORM><WAITFOREVENT/>"),
                  false};
    for (int i = 0; i < length; ++i) {
        QByteArray commands = command();
        if (chance(30))
            commands += command();
        steps << Step{envelope(commands), false};
    }
    switch (pick(3)) {
    case 0:
        steps << Step{envelope("<PROGRAMSTOP EXITCODE=\"0\"/>"), false};
        break;
    case 1:
        steps << Step{QByteArray(), true};
        break;
    default:
        // Left open: the connection's close ends it.
        break;
    }
    return steps;
}
