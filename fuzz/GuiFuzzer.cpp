#include "GuiFuzzer.h"

#include <QList>
#include <limits>

namespace {

const char *const widgetTypes[] = {"Edit",     "ButtonEdit", "DateEdit",  "ComboBox", "CheckBox", "RadioGroup",
                                   "TextEdit", "Label",      "ProgressBar", "Image",  "Button",   "SpinEdit"};
const char *const layouts[] = {"Grid", "VBox", "HBox", "Group", "Folder", "Screen"};
// Table names that make a screen array a dashboard view instead of a table.
const char *const tableNames[] = {"sa_", "s_olap_result", "s_olap_meta", "s_k_gantt", "s_k_graph", "s_k_line"};

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

// A ZIP archive of stored entries: what an office package needs to be unpacked.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray archive;
    QByteArray directory;
    for (const auto &[name, data] : entries) {
        const quint32 offset = quint32(archive.size());
        const quint32 crc = crc32(data);
        QByteArray header;
        appendLittleEndian(header, 0, 2); // flags
        appendLittleEndian(header, 0, 2); // stored
        appendLittleEndian(header, 0, 4); // time and date
        appendLittleEndian(header, crc, 4);
        appendLittleEndian(header, quint32(data.size()), 4);
        appendLittleEndian(header, quint32(data.size()), 4);
        appendLittleEndian(header, quint32(name.size()), 2);
        appendLittleEndian(header, 0, 2); // extra
        archive += QByteArray("PK\x03\x04", 4);
        appendLittleEndian(archive, 20, 2);
        archive += header + name + data;
        directory += QByteArray("PK\x01\x02", 4);
        appendLittleEndian(directory, 20, 2);
        appendLittleEndian(directory, 20, 2);
        directory += header;
        appendLittleEndian(directory, 0, 2); // comment
        appendLittleEndian(directory, 0, 2); // disk
        appendLittleEndian(directory, 0, 2); // internal attributes
        appendLittleEndian(directory, 0, 4); // external attributes
        appendLittleEndian(directory, offset, 4);
        directory += name;
    }
    const quint32 directoryOffset = quint32(archive.size());
    archive += directory;
    archive += QByteArray("PK\x05\x06", 4);
    appendLittleEndian(archive, 0, 4);
    appendLittleEndian(archive, quint32(entries.size()), 2);
    appendLittleEndian(archive, quint32(entries.size()), 2);
    appendLittleEndian(archive, quint32(directory.size()), 4);
    appendLittleEndian(archive, directoryOffset, 4);
    appendLittleEndian(archive, 0, 2);
    return archive;
}

// Element text or an attribute value as the runtime writes it.
QByteArray xmlEscaped(QByteArray text)
{
    return text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
}

// A JSON string literal of raw bytes (which may be invalid UTF-8: the server's bytes are).
QByteArray jsonString(const QByteArray &text)
{
    QByteArray out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (uchar(c) < 0x20)
            out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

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
    // A source of server-side suggestions: the field then sends a request per pause in typing.
    if ((type == "Edit" || type == "ButtonEdit") && chance(40))
        attributes += " autocomplete=\"" + (chance(80) ? QByteArray("kunden") : xmlEscaped(oddText())) + "\"";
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
            const QByteArray prefix = tableNames[pick(int(std::size(tableNames)))];
            const QByteArray table = prefix == "sa_" ? name("sa_") : prefix;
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
    // The record view binds the fields to the names an INPUT gives; without it no field takes
    // the focus, nor a key.
    QByteArray links;
    for (const QByteArray &field : std::as_const(m_fields))
        links += "<Link colName=\"" + field + "\" fieldIdRef=\"" + field.mid(1) + "\"/>";
    return "<FORM name=\"" + formName + "\" width=\"" + number(10, 120) + "\" height=\"" + number(3, 40) + "\"><VBox>"
           + body + "</VBox><RecordView tabName=\"formonly\">" + links + "</RecordView></FORM>";
}

QByteArray GuiFuzzer::deepForm(const QByteArray &formName)
{
    // The nesting a screen never shows: a few levels, just beyond the bound, or far beyond.
    static const int depths[] = {3, 40, 300, 20000};
    const int depth = depths[pick(int(std::size(depths)))];
    const QByteArray box = chance(50) ? "VBox" : "HBox";
    return "<FORM name=\"" + formName + "\">" + QByteArray("<" + box + ">").repeated(depth)
           + "<Grid><Label text=\"d\" posX=\"0\" posY=\"0\" gridWidth=\"4\"/></Grid>"
           + QByteArray("</" + box + ">").repeated(depth) + "</FORM>";
}

QByteArray GuiFuzzer::frontCall(const QByteArray &name, const QList<QByteArray> &values, int expect)
{
    QByteArray call = "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"" + name + "\" EXPECT=\"" + QByteArray::number(expect)
                      + "\"><VS>";
    for (const QByteArray &value : values)
        call += "<V>" + value + "</V>";
    return call + "</VS></FRONTCALL>";
}

// A text document whose content or styles nest a few levels, just beyond the bound, or far
// beyond, sent with FILE into the transfer directory and asked for a report or its info file.
QByteArray GuiFuzzer::deepTemplate()
{
    static const int depths[] = {3, 300, 5000};
    const int depth = depths[pick(int(std::size(depths)))];
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";
    const QByteArray nested = QByteArray("<text:span>").repeated(depth) + "@KUNDE" + QByteArray("</text:span>").repeated(depth);
    const bool deepStyles = chance(50);
    const QByteArray content = "<?xml version=\"1.0\"?><office:document-content " + ns + "><office:body><office:text><text:p>"
                               + (deepStyles ? QByteArray("@KUNDE") : nested)
                               + "</text:p></office:text></office:body></office:document-content>";
    const QByteArray styles = "<?xml version=\"1.0\"?><office:document-styles " + ns + "><office:master-styles><text:p>"
                              + (deepStyles ? nested : QByteArray()) + "</text:p></office:master-styles></office:document-styles>";
    const QByteArray package = storedZip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                                          {"content.xml", content},
                                          {"styles.xml", styles},
                                          {"meta.xml", "<?xml version=\"1.0\"?><office:document-meta " + ns + "/>"}});
    const bool report = chance(50);
    return "<FILE NAME=\"fzdeep.odt\">" + package.toBase64() + "</FILE>"
           + frontCall(report ? "ui.tesk.repgen" : "ui.tesk.checkodffile",
                       report ? QList<QByteArray>{"fzdeep.odt", "fz.sed", "fzdeep-out.odt"}
                              : QList<QByteArray>{"fzdeep.odt", "fzdeep.txt"},
                       report ? 2 : 1);
}

// The front calls of the editors, browsers, help, field help, toasts, dashboards, charts and
// reports, and the answers to background requests, with the sizes and names a broken server sends.
QByteArray GuiFuzzer::subsystemCall()
{
    switch (pick(18)) {
    case 15:
        return backgroundResponse();
    case 16:
        return chartWindow();
    case 17:
        // The context the AI panel and the module containers show.
        return frontCall("ui.tesk.action", {"SETCONTEXT", chance(80) ? "01" : xmlEscaped(oddText()), "brisel"}, 0);
    case 0: {
        // The wrap column a screen cannot show, now and then.
        const QByteArray mode = chance(70) ? "wordwrap" : "nowrap";
        return frontCall("ui.tesk.texteditor", {"fz" + number(0, 3) + ".txt", mode, number(0, 200)}, 0);
    }
    case 1: {
        static const int levels[] = {0, 1, 3, 7, 25, 4000};
        const int depth = levels[pick(int(std::size(levels)))];
        const QByteArray open = chance(80) ? "&lt;table&gt;&lt;tr&gt;&lt;td&gt;" : "&lt;b&gt;";
        QByteArray text = open.repeated(depth) + "h";
        if (chance(50))
            text += QByteArray("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;").repeated(depth);
        return frontCall("ui.tesk.fieldhelp", {"T", text});
    }
    case 2:
        return frontCall("ui.tesk.toast", {"t" + number(0, 9), number(0, 4), number(0, 5000)});
    case 3: {
        static const char *const names[] = {"4711", "../../x", "/etc/hostname", "a.md", ""};
        return frontCall("ui.tesk.openhelpeditor", {"de", names[pick(int(std::size(names)))], "T", "module"});
    }
    case 4: {
        static const char *const names[] = {"4711", "../../x", "/etc/hostname", ""};
        return frontCall("ui.tesk.openhelp", {"de", names[pick(int(std::size(names)))], ""});
    }
    case 5:
        return frontCall("ui.browser.create", {});
    case 6:
        return frontCall("ui.browser.openurl", {number(0, 3), chance(50) ? "fz.html" : "about:blank"});
    case 7:
        return frontCall("ui.browser.close", {number(0, 3)});
    case 8:
        return frontCall("ui.tesk.mdi", {});
    case 9:
        return frontCall("ui.dashboard.additem", {"k" + number(0, 3), "KPI", "t", "1", number(0, 9), chance(50) ? "1" : "0", "x"});
    case 10:
        return frontCall(chance(50) ? "ui.dashboard.removeitem" : "ui.dashboard.getabonnements", {"k" + number(0, 3)});
    case 11:
        // Templates that are not there, or not templates: refused without a report.
        return frontCall(chance(50) ? "ui.tesk.repgen" : "ui.tesk.checkodffile",
                         {"fz" + number(0, 2) + (chance(50) ? ".ods" : ".odt"), "fz.sed", "fz-out.ods"}, 2);
    case 12:
        return frontCall("ui.tesk.history_add", {"01", "u", "p", "kunde", number(0, 99), "K", "t"});
    case 13:
        return frontCall("ui.tesk.systraymessage", {"T", "m" + number(0, 9)});
    default:
        return deepTemplate();
    }
}

// Texts a server's data carries now and then: markup, quotes, format codes, right-to-left and
// astral characters, paths that lead out, and one far longer than any field.
QByteArray GuiFuzzer::oddText()
{
    static const char *const texts[] = {"M\xc3\xbcller & S\xc3\xb6hne <GmbH>", "\"quoted\" 'single'", "]]>", "%s%n%x%1",
                                        ("\xe2\x80\xae" "abc"), "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d", "tab\there",
                                        "../../etc/passwd", "\\", "", "<script>alert(1)</script>",
                                        "&amp;&lt;", "\xc3\x28"};
    if (chance(3))
        return QByteArray("x").repeated(pick(2) ? 100000 : 4096);
    return texts[pick(int(std::size(texts)))];
}

// A JSON value as a broken server writes one: mostly objects of the shapes the client reads,
// also numbers beyond a double, nesting far beyond any answer, text that is no JSON.
QByteArray GuiFuzzer::json()
{
    switch (pick(8)) {
    case 0: {
        static const char *const numbers[] = {"1e308", "-1e400", "2147483648", "-9223372036854775809", "0.0000001",
                                              "NaN", ("1" "000000000000000000000000000000")};
        return "{\"value\":" + QByteArray(numbers[pick(int(std::size(numbers)))]) + "}";
    }
    case 1: {
        static const int depths[] = {3, 1100, 100000};
        const int depth = depths[pick(int(std::size(depths)))];
        return chance(50) ? QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth)
                          : QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray("}").repeated(depth);
    }
    case 2:
        return chance(50) ? QByteArray("{\"unclosed\":[1,2") : QByteArray("not json at all");
    case 3:
        return "[1,2,3]";
    case 4:
        return "";
    default:
        return "{\"text\":" + jsonString(oddText()) + ",\"n\":" + number(0, 99) + "}";
    }
}

// A BACKGROUNDRESPONSE of every type the client asks for (dashboards, KPIs, weather, AI tools,
// autocomplete) and of none, answering a request or none; the text is the data, escaped.
QByteArray GuiFuzzer::backgroundResponse()
{
    static const char *const types[] = {"autocomplete", "ai.dispatch", "dashboard",        "dashboard_init",
                                        "dashboard_refresh", "kpi",  "weather", "dashboard_subscribe", "x", ""};
    static const char *const statuses[] = {"ok", "OK", "error", ""};
    const QByteArray type = types[pick(int(std::size(types)))];
    QByteArray data;
    if (type == "autocomplete" && chance(70)) {
        // Suggestions: a few, more than the list shows, or thousands; members of any type.
        static const int counts[] = {0, 1, 3, 25, 5000};
        const int count = counts[pick(int(std::size(counts)))];
        QByteArray rows;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                rows += ',';
            rows += "{\"id\":" + (chance(20) ? QByteArray::number(i) : jsonString("k" + QByteArray::number(i)))
                    + ",\"display\":" + jsonString(chance(10) ? oddText() : "Kunde " + QByteArray::number(i))
                    + ",\"secondary\":" + (chance(20) ? QByteArray("null") : jsonString(QByteArray::number(10000 + i)))
                    + "}";
        }
        data = "{\"" + QByteArray(chance(80) ? "results" : "items") + "\":[" + rows + "]}";
    } else if (type == "ai.dispatch" && chance(70)) {
        // An AI tool's envelope for a request the panel sent, or for none.
        static const char *const tools[] = {"system.context", "kunde.briefing", "x", ""};
        data = "{\"request_id\":" + jsonString(chance(50) ? "ai_" + number(0, 9) : oddText()) + ",\"status\":\""
               + (chance(70) ? "ok" : "error") + "\",\"tool\":\"" + tools[pick(int(std::size(tools)))]
               + "\",\"data\":" + (chance(60) ? "{\"effective_scope\":{\"database\":\"brisel\",\"firma\":"
                                                    + jsonString(oddText()) + ",\"user_id\":\"anna & bob\"}}"
                                              : json())
               + "}";
    } else if (type == "kpi" || type.startsWith("dashboard")) {
        data = chance(60) ? "{\"kpi\":" + jsonString(oddText()) + ",\"widgets\":[{\"name\":\"k" + number(0, 3)
                                + "\",\"value\":" + number(0, 1000) + ",\"text\":" + jsonString(oddText()) + "}]}"
                          : json();
    } else {
        data = json();
    }
    return "<BACKGROUNDRESPONSE TYPE=\"" + type + "\" STATUS=\"" + statuses[pick(int(std::size(statuses)))] + "\">"
           + xmlEscaped(data) + "</BACKGROUNDRESPONSE>";
}

// A chart's data file sent with FILE, then the chart window asked for it: the kinds the client
// draws, others, and data of no rows, of thousands, of values no axis shows.
QByteArray GuiFuzzer::chartWindow()
{
    static const char *const kinds[] = {"bar", "line", "pie", "area", "Bar", ""};
    static const int counts[] = {0, 1, 5, 40, 20000};
    const int rows = counts[pick(int(std::size(counts)))];
    static const char *const values[] = {"12", "-3.5", "1e308", "NaN", "", "abc", "2147483648", "0,5"};
    QByteArray data = (chance(20) ? oddText() : QByteArray("Umsatz")) + "|CHF\n";
    for (int i = 0; i < rows; ++i)
        data += (chance(5) ? oddText() : "M" + QByteArray::number(i)) + '|'
                + (chance(70) ? QByteArray::number(pick(100000)) : QByteArray(values[pick(int(std::size(values)))]))
                + (chance(5) ? "|x|y" : "") + '\n';
    static const char *const names[] = {"fzchart.csv", "fzchart.csv", "missing.csv", "../fzchart.csv", ""};
    return "<FILE NAME=\"fzchart.csv\">" + data.toBase64() + "</FILE>"
           + frontCall("ui.tesk.openchartwindow", {kinds[pick(int(std::size(kinds)))], names[pick(int(std::size(names)))]},
                       0);
}

// Keys a user types: text into a field with suggestions, the keys the suggestion list takes,
// the window navigator's shortcut.
QByteArray GuiFuzzer::typedKeys()
{
    static const char *const texts[] = {"ab", "M\xc3\xbcl", "k", "Kunde 1", "x"};
    static const char *const keys[] = {"Down", "Up", "Return", "Escape", "Tab", "BackSpace", "ctrl+w", "ctrl+w", "F1"};
    if (chance(50))
        return "type " + QByteArray(texts[pick(int(std::size(texts)))]);
    return "key " + QByteArray(keys[pick(int(std::size(keys)))]);
}

// A window whose one field takes suggestions, armed for INPUT: the keys typed next go there.
QByteArray GuiFuzzer::suggestionInput()
{
    const QByteArray w = name("w");
    m_windows << w;
    m_fields = {"f0"};
    return "<OPENWINDOWWITHFORM WINDOW=\"" + w + "\" SOURCE=\"" + w + "f\" ID=\"1\" X=\"1\" Y=\"1\" H=\"6\" W=\"40\">"
           "<FORM name=\"" + w + "f\" width=\"40\" height=\"4\"><VBox><Grid><FormField name=\"formonly.f0\" colName=\"f0\" "
           "sqlTabName=\"formonly\" sqlType=\"CHAR(20)\" fieldId=\"0\"><Edit posX=\"0\" posY=\"0\" gridWidth=\"20\" "
           "width=\"20\" autocomplete=\"kunden\"/></FormField></Grid></VBox><RecordView tabName=\"formonly\">"
           "<Link colName=\"f0\" fieldIdRef=\"0\"/></RecordView></FORM></OPENWINDOWWITHFORM>"
           "<INPUT CONTEXT=\"1\" WRAP=\"0\"><FIELDLIST><FIELD NAME=\"f0\"/></FIELDLIST></INPUT><WAITFOREVENT/>";
}

QByteArray GuiFuzzer::command()
{
    const QByteArray window = m_windows.isEmpty() ? QByteArray("w0") : m_windows.at(pick(int(m_windows.size())));
    const QByteArray field = m_fields.isEmpty() ? QByteArray("f0") : m_fields.at(pick(int(m_fields.size())));
    switch (pick(21)) {
    case 0:
    case 1: {
        const QByteArray w = name("w");
        m_windows << w;
        // Now and then a window of a module: container mode puts it into the module's container,
        // whose AI panel then asks for the program's context.
        static const char *const modules[] = {"Verkauf", "Einkauf", "Lager"};
        const QByteArray module = chance(40) ? " MODULE_CONTEXT=\"" + QByteArray(modules[pick(3)])
                                                   + "\" CONTEXT_TYPE=\"module\" COMPANY_ID=\"0" + number(1, 3) + "\""
                                             : QByteArray();
        return "<OPENWINDOWWITHFORM WINDOW=\"" + w + "\" SOURCE=\"" + w + "f\" ID=\"1\" X=\"" + number(0, 10) + "\" Y=\""
               + number(0, 10) + "\" H=\"" + number(3, 30) + "\" W=\"" + number(10, 100) + "\"" + module + ">"
               + (chance(10) ? deepForm(w + "f") : form(w + "f")) + "</OPENWINDOWWITHFORM>";
    }
    case 17:
    case 18:
    case 19:
        return subsystemCall();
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
    case 16:
        return suggestionInput();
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
                  false, {}};
    for (int i = 0; i < length; ++i) {
        QByteArray commands = command();
        if (chance(30))
            commands += command();
        steps << Step{envelope(commands), false, {}};
        // What a user types meanwhile: into the field an INPUT armed, or anywhere.
        // A user first brings a window of the program to the front.
        if (chance(commands.contains("<INPUT ") ? 80 : 15)) {
            steps << Step{QByteArray(), false, QByteArrayLiteral("focus")};
            for (int k = 1 + pick(3); k > 0; --k)
                steps << Step{QByteArray(), false, typedKeys()};
            // Into a field with suggestions: the server's answer, then the list's keys.
            if (commands.contains("autocomplete=\"kunden\"/></FormField></Grid></VBox><RecordView")) {
                steps << Step{QByteArray(), false, QByteArrayLiteral("type ab")};
                QByteArray answer;
                while (!answer.startsWith("<BACKGROUNDRESPONSE TYPE=\"autocomplete\""))
                    answer = backgroundResponse();
                steps << Step{envelope(answer), false, {}};
                steps << Step{QByteArray(), false, chance(50) ? QByteArrayLiteral("key Down") : QByteArrayLiteral("key Up")};
                steps << Step{QByteArray(), false, chance(70) ? QByteArrayLiteral("key Return") : QByteArrayLiteral("key Escape")};
            }
        }
    }
    switch (pick(3)) {
    case 0:
        steps << Step{envelope("<PROGRAMSTOP EXITCODE=\"0\"/>"), false, {}};
        break;
    case 1:
        steps << Step{QByteArray(), true, {}};
        break;
    default:
        // Left open: the connection's close ends it.
        break;
    }
    return steps;
}
