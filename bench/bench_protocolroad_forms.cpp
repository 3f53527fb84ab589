// OPENWINDOWWITHFORM of 1-, 100- and 1,000-field forms with an INPUT over every field, on the whole
// protocol road: a runtime on loopback sends the envelope to a real listener and session in this
// process and waits for the next reply (the BEFORE FIELD of the first field, sent once the form
// stands, is shown and the input has begun) and for the form's first paint, which follows the
// reply: the point where a user meets the form. The runtime reads on a thread of its own, as a
// runtime on another machine would: read on the GUI thread, the reply waited there behind the
// work the client does after it. Next to it the bare-Qt floor: a QGridLayout of labels and
// QLineEdits in the same columns, read off the same envelope by a QXmlStreamReader (as a
// program driven by that envelope must read it, and as the arrays' floor reads its rows),
// shown and painted. Both sides stop at the end of the
// repaint that holds their window's first paint event (the same application-wide watch on
// each side; at 100 fields about half the floor's instructions are that paint). Two more
// rows show the other stops: the client at its reply against the floor painted (how this
// benchmark counted before, unfair to the floor), and both before their paint (the client at
// its reply, the floor once show() returned). Cold is the first form of a fresh
// process once its program has started (each figure from a child process of its own), warm the median of the forms opened
// after it, each once the one before is closed. Beside the times, the private memory of ten
// open forms of 24 fields against ten floor windows, each side from a fresh process and read once
// its windows are painted. The
// figures are for reading.
//
//   bench_protocolroad_forms                  all sizes, then the memory of ten forms
//   bench_protocolroad_forms --paints N       how often a warm form's widgets are painted
//   bench_protocolroad_forms --instructions   the same opens, and a one-field form's, counted in
//                                             instructions under callgrind (slow; the runtime's
//                                             few sends included)
//   bench_protocolroad_forms --client PATH    the same against a client program started for
//                                             each size (to compare two builds of tesk5); a
//                                             separate client's paint is not seen, so only
//                                             its reply is timed
//   bench_protocolroad_forms --cold-client N | --cold-floor N   one cold figure (used by the above)
//   bench_protocolroad_forms --memory-client | --memory-floor   ten forms' private memory (the same)
//   bench_protocolroad_forms --counted-client N | --counted-floor N   a cold and three warm opens,
//                                             each dumped by callgrind (the same)

#include "BenchSize.h"
#include "FakeRuntime.h"
#include "LoopbackSession.h"
#include "MainFrameTeardown.h"
#include "ProcessMemory.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) static_cast<void>(name)
#endif

namespace {

const int programId = 4711;
int warmRounds = benchSize(7, 2);
// Under callgrind a form takes fifty times as long.
int replyPatienceMs = FakeRuntime::kPatienceMs;
const int memoryForms = 10;
const int memoryFields = 24;

// A column holds this many fields, the next column stands to its right: rows and columns stay
// within what a screen takes (the client clamps a form beyond it, one diagnostic line a field).
const int fieldsPerColumn = 100;
const int columnWidth = 40;

QByteArray formEnvelope(const QByteArray &window, int fields)
{
    QByteArray grid;
    QByteArray links;
    QByteArray fieldList;
    for (int i = 0; i < fields; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray row = QByteArray::number(i % fieldsPerColumn);
        const int x = i / fieldsPerColumn * columnWidth;
        grid += "<Label text=\"Field " + n + "\" posX=\"" + QByteArray::number(x) + "\" posY=\"" + row
                + "\" gridWidth=\"10\"/>"
                  "<FormField name=\"formonly.f" + n + "\" colName=\"f" + n + "\" sqlTabName=\"formonly\" "
                  "sqlType=\"CHAR(20)\" fieldId=\"" + n + "\" tabIndex=\"" + QByteArray::number(i + 1) + "\">"
                  "<Edit posX=\"" + QByteArray::number(x + 12) + "\" posY=\"" + row
                + "\" gridWidth=\"20\" width=\"20\"/></FormField>";
        links += "<Link colName=\"f" + n + "\" fieldIdRef=\"" + n + "\"/>";
        fieldList += "<FIELD NAME=\"f" + n + "\"/>";
    }
    const int columns = (fields + fieldsPerColumn - 1) / fieldsPerColumn;
    return "<OPENWINDOWWITHFORM WINDOW=\"" + window + "\" SOURCE=\"" + window + "f\" ID=\"1\" X=\"1\" Y=\"1\" "
           "H=\"20\" W=\"80\"><FORM name=\"" + window + "f\" width=\"" + QByteArray::number(columns * columnWidth)
           + "\" height=\"" + QByteArray::number(std::min(fields, fieldsPerColumn)) + "\"><VBox><Grid>" + grid
           + "</Grid></VBox><RecordView tabName=\"formonly\">" + links
           + "</RecordView></FORM></OPENWINDOWWITHFORM>"
             "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f0\" ID=\"11\"/><FIELDLIST>"
           + fieldList + "</FIELDLIST></INPUT><WAITFOREVENT/>";
}

// Run on the runtime's thread after each reply, before the window closes (the paint count).
std::function<void()> afterReply;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double msBetween(qint64 startNs, qint64 endNs)
{
    return double(endNs - startNs) / 1e6;
}

// Notes when a window's first paint is done: the first paint event of a widget it takes, then
// the rest of that repaint (the window's other widgets and the flush), after which a posted call
// reads the clock. Client and floor stop at it alike; it watches the whole application, since
// the client builds its window where the benchmark cannot reach it.
class FirstPaintWatch : public QObject
{
public:
    explicit FirstPaintWatch(std::function<bool(const QWidget *)> takes) : m_takes(std::move(takes))
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaintWatch() override { qApp->removeEventFilter(this); }

    // Before the window opens, on any thread.
    void arm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_doneNs = -1;
        m_armed = true;
    }

    // The end of the paint on the steady clock, -1 when none came in time. Not on the GUI thread.
    qint64 waitNs(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_doneNs >= 0; });
        return m_doneNs;
    }

    // The same on the GUI thread, running its events meanwhile.
    qint64 runUntilPainted(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (doneNs() < 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return doneNs();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_armed.load(std::memory_order_relaxed) && watched->isWidgetType()
            && m_takes(static_cast<const QWidget *>(watched))) {
            m_armed = false;
            QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    qint64 doneNs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_doneNs;
    }

    void finish()
    {
        const qint64 now = nowNs();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_doneNs = now;
        }
        m_done.notify_all();
    }

    std::function<bool(const QWidget *)> m_takes;
    std::atomic<bool> m_armed{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    qint64 m_doneNs = -1;
};

// A widget of a form window (the form may sit in a window that hosts it).
bool inForm(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->inherits("FglForm"))
            return true;
    }
    return false;
}

// One open's times in milliseconds, -1 where it failed: the client's reply (the floor's return
// from show()), and the end of the first paint (for the client not before its reply).
struct Open
{
    double early = -1;
    double painted = -1;
};

// One window with its form and input to the first reply and the form's first paint; without a
// watch (a client program of its own) the reply only.
Open openMs(FakeRuntime &runtime, FirstPaintWatch *watch, int envelopeId, const QByteArray &window, int fields)
{
    const QByteArray commands = formEnvelope(window, fields);
    if (watch)
        watch->arm();
    const qint64 start = nowNs();
    CALLGRIND_ZERO_STATS;
    runtime.sendEnvelope(envelopeId, programId, commands);
    const QByteArray reply = runtime.readReply(replyPatienceMs);
    CALLGRIND_DUMP_STATS_AT("client-reply");
    const qint64 replied = nowNs();
    const qint64 painted = watch ? watch->waitNs(replyPatienceMs) : -1;
    CALLGRIND_DUMP_STATS_AT("client-painted");
    Open open;
    if (!reply.contains("ID=\"11\"")) {
        std::printf("no BEFORE FIELD reply; received: %s\n", reply.left(300).constData());
        return open;
    }
    open.early = msBetween(start, replied);
    if (painted >= 0)
        open.painted = msBetween(start, std::max(painted, replied));
    else if (watch)
        std::printf("no first paint of the form %s\n", window.constData());
    if (afterReply)
        afterReply();
    // The window is closed and gone before the next figure starts, as the floor's window is: the
    // front call's answer leaves once the close is done, its deferred deletes follow here.
    runtime.sendEnvelope(envelopeId + 1, programId,
                         "<FREE TYPE=\"INPUT\" CONTEXT=\"1\"/><CLOSEWINDOW WINDOW=\"" + window
                             + "\"/><FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/>"
                               "</FRONTCALL><WAITFOREVENT/>");
    const QByteArray answer = runtime.readReply(replyPatienceMs);
    if (!answer.contains("<SV>")) {
        std::printf("no answer after the close of %s: %s\n", window.constData(), answer.left(300).constData());
        return {};
    }
    // The closed window's deferred deletes run on the GUI thread before the next figure.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); },
        QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return open;
}

// A text of the floor's window, or its line edit where the text is null, in its grid cell.
struct FloorCell
{
    QString text;
    int row = 0;
    int column = 0;
};

// The floor reads the envelope the client is sent as a lean reader does: a stream reader over
// its bytes, taking each label's text and each field's place, nothing else kept.
QList<FloorCell> readFloorCells(const QByteArray &envelope)
{
    QList<FloorCell> cells;
    QXmlStreamReader reader(envelope);
    bool inField = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("FormField"))
            inField = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == QLatin1String("FormField")) {
            inField = true;
        } else if (name == QLatin1String("Label") || (inField && name == QLatin1String("Edit"))) {
            const bool edit = name == QLatin1String("Edit");
            FloorCell cell;
            if (!edit)
                cell.text = attributes.value(QLatin1String("text")).toString();
            cell.row = attributes.value(QLatin1String("posY")).toInt();
            cell.column = attributes.value(QLatin1String("posX")).toInt() / columnWidth * 2 + (edit ? 1 : 0);
            cells.append(cell);
        }
    }
    return cells;
}

// The floor's window: labels and line edits in the client's columns, shown and painted once;
// with an envelope, the labels and fields it reads off it. The time after show() in `shownNs`;
// the end of the paint, -1 when it never painted.
qint64 showFloorWindow(QWidget *window, int fields, FirstPaintWatch &watch, qint64 *shownNs = nullptr,
                       const QByteArray *envelope = nullptr)
{
    watch.arm();
    auto *grid = new QGridLayout(window);
    if (envelope) {
        for (const FloorCell &cell : readFloorCells(*envelope)) {
            if (cell.text.isNull())
                grid->addWidget(new QLineEdit, cell.row, cell.column);
            else
                grid->addWidget(new QLabel(cell.text), cell.row, cell.column);
        }
    }
    for (int i = 0; !envelope && i < fields; ++i) {
        const int row = i % fieldsPerColumn;
        const int column = i / fieldsPerColumn * 2;
        grid->addWidget(new QLabel(QStringLiteral("Field %1").arg(i)), row, column);
        grid->addWidget(new QLineEdit, row, column + 1);
    }
    window->show();
    CALLGRIND_DUMP_STATS_AT("floor-shown");
    if (shownNs)
        *shownNs = nowNs();
    const qint64 painted = watch.runUntilPainted(30000);
    CALLGRIND_DUMP_STATS_AT("floor-painted");
    return painted;
}

// The floor's windows are the only ones of their process while they are watched.
bool anyWidget(const QWidget *)
{
    return true;
}

Open floorMs(FirstPaintWatch &watch, int fields)
{
    const QByteArray envelope = formEnvelope("w1", fields);
    const qint64 start = nowNs();
    CALLGRIND_ZERO_STATS;
    auto *window = new QWidget;
    qint64 shown = -1;
    const qint64 painted = showFloorWindow(window, fields, watch, &shown, &envelope);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (painted < 0)
        return {};
    return {msBetween(start, shown), msBetween(start, painted)};
}

// Counts the paints of widgets, and how many widgets were painted.
class FieldPaints : public QObject
{
public:
    int paints = 0;
    QSet<QObject *> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            ++paints;
            painted.insert(watched);
        }
        return QObject::eventFilter(watched, event);
    }
};

double median(std::vector<double> values)
{
    if (values.empty() || *std::min_element(values.begin(), values.end()) < 0)
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each time's median over the opens.
Open median(const std::vector<Open> &opens)
{
    std::vector<double> early;
    std::vector<double> painted;
    for (const Open &open : opens) {
        early.push_back(open.early);
        painted.push_back(open.painted);
    }
    return {median(early), median(painted)};
}

struct Figures
{
    Open cold;
    Open warm;
};

Figures programFigures(FakeRuntime &runtime, FirstPaintWatch *watch, int fields, bool coldOnly)
{
    Figures figures;
    // The program's start is done before the first form: it is no part of the form's open.
    runtime.sendEnvelope(1, programId,
                         "<PROGRAMSTARTUP PROGRAMNAME=\"./formbench\"/><FRONTCALL MODULE=\"INTERNAL\" "
                         "NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL><WAITFOREVENT/>");
    if (!runtime.readReply(replyPatienceMs).contains("<SV>")) {
        std::printf("no answer to the program's start\n");
        return figures;
    }
    int envelope = 2;
    figures.cold = openMs(runtime, watch, envelope, "w0", fields);
    envelope += 2;
    std::vector<Open> warm;
    for (int round = 1; !coldOnly && round <= warmRounds && figures.cold.early >= 0; ++round, envelope += 2)
        warm.push_back(openMs(runtime, watch, envelope, "w" + QByteArray::number(round), fields));
    figures.warm = median(warm);
    runtime.sendEnvelope(envelope, programId, "<PROGRAMSTOP EXITCODE=\"0\"/>");
    return figures;
}

// The client of this process, its runtime on a thread of its own.
Figures clientFigures(int fields, bool coldOnly)
{
    FirstPaintWatch watch(inForm);
    auto mainFrame = std::make_unique<MainFrame>();
    if (!mainFrame->listenToPort(0))
        return {};
    const quint16 port = mainFrame->clientTcp()->serverPort();
    Figures figures;
    std::unique_ptr<QThread> runtimeThread(QThread::create([&figures, &watch, port, fields, coldOnly] {
        FakeRuntime runtime;
        if (runtime.connectToClient(port))
            figures = programFigures(runtime, &watch, fields, coldOnly);
    }));
    QEventLoop loop;
    QObject::connect(runtimeThread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    runtimeThread->start();
    loop.exec();
    runtimeThread->wait();
    releaseMainFrame(mainFrame);
    return figures;
}

// A client program of its own, started for these figures: its first form is cold.
Figures externalFigures(const QString &program, int fields)
{
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    const quint16 port = FakeRuntime::freePort();
    Figures figures;
    if (FakeRuntime::startClient(client, program, port, {}, QProcessEnvironment::systemEnvironment())) {
        FakeRuntime runtime;
        if (runtime.connectToClient(port))
            figures = programFigures(runtime, nullptr, fields, false);
    }
    FakeRuntime::stopClient(client);
    return figures;
}

// A cold open from a fresh copy of this program; -1 where it failed.
Open coldInChild(const char *mode, int fields)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), QString::number(fields)});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        return {};
    }
    const QList<QByteArray> times = child.readAllStandardOutput().trimmed().split(' ');
    bool early = false;
    bool painted = false;
    Open open;
    if (child.exitCode() == 0 && times.size() == 2)
        open = {times.at(0).toDouble(&early), times.at(1).toDouble(&painted)};
    return early && painted ? open : Open{};
}

double ratio(double a, double b)
{
    return a > 0 && b > 0 ? a / b : 0.0;
}

// Ten forms opened one after the other and left open, each with its input begun and painted
// (where the floor's windows are read too): the private memory before the first and after the
// last, "before after" in KiB.
void printClientMemory()
{
    FirstPaintWatch watch(inForm);
    auto mainFrame = std::make_unique<MainFrame>();
    if (!mainFrame->listenToPort(0))
        return;
    const quint16 port = mainFrame->clientTcp()->serverPort();
    qint64 before = -1;
    qint64 after = -1;
    std::unique_ptr<QThread> runtimeThread(QThread::create([&before, &after, &watch, port] {
        FakeRuntime runtime;
        if (!runtime.connectToClient(port))
            return;
        runtime.sendEnvelope(1, programId,
                             "<PROGRAMSTARTUP PROGRAMNAME=\"./formbench\"/><FRONTCALL MODULE=\"INTERNAL\" "
                             "NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL><WAITFOREVENT/>");
        if (!runtime.readReply().contains("<SV>"))
            return;
        before = privateKiB(0);
        for (int form = 0; form < memoryForms; ++form) {
            const QByteArray n = QByteArray::number(form + 1);
            QByteArray commands = formEnvelope("m" + n, memoryFields);
            commands.replace("CONTEXT=\"1\"", "CONTEXT=\"" + n + "\"").replace("ID=\"11\"", "ID=\"1" + n + "\"");
            watch.arm();
            runtime.sendEnvelope(2 + form, programId, commands);
            if (!runtime.readReply().contains("ID=\"1" + n + "\"") || watch.waitNs(FakeRuntime::kPatienceMs) < 0)
                return;
        }
        after = privateKiB(0);
        runtime.sendEnvelope(2 + memoryForms, programId, "<PROGRAMSTOP EXITCODE=\"0\"/>");
    }));
    QEventLoop loop;
    QObject::connect(runtimeThread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    runtimeThread->start();
    loop.exec();
    runtimeThread->wait();
    if (before >= 0 && after >= 0)
        std::printf("%lld %lld\n", static_cast<long long>(before), static_cast<long long>(after));
    releaseMainFrame(mainFrame);
}

// The floor's ten windows of 24 labels and line edits, shown, painted and left open.
void printFloorMemory()
{
    FirstPaintWatch watch(anyWidget);
    const qint64 before = privateKiB(0);
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int form = 0; form < memoryForms; ++form) {
        windows.push_back(std::make_unique<QWidget>());
        if (showFloorWindow(windows.back().get(), memoryFields, watch) < 0)
            return;
    }
    std::printf("%lld %lld\n", static_cast<long long>(before), static_cast<long long>(privateKiB(0)));
}

// A form's growth of the private memory in a fresh copy of this program, in KiB; -1 when failed.
double memoryPerFormInChild(const char *mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || figures.size() != 2)
        return -1;
    return double(figures.at(1).toLongLong() - figures.at(0).toLongLong()) / memoryForms;
}

void printMemoryFigures()
{
    std::vector<double> client;
    std::vector<double> floor;
    for (int round = 0; round < benchSize(5, 1); ++round) {
        client.push_back(memoryPerFormInChild("--memory-client"));
        floor.push_back(memoryPerFormInChild("--memory-floor"));
    }
    const double clientKiB = median(client);
    const double floorKiB = median(floor);
    std::printf("ten open forms of %d fields, private memory a form: %.0f KiB, floor %.0f KiB, ratio %.2f\n",
                memoryFields, clientKiB, floorKiB, ratio(clientKiB, floorKiB));
}

// How often each widget of a warm form is painted in the half second after its reply.
void printPaints(int fields)
{
    FieldPaints counter;
    qApp->installEventFilter(&counter);
    int round = 0;
    afterReply = [&counter, &round] {
        QThread::msleep(500);
        QMetaObject::invokeMethod(
            qApp,
            [&counter, &round] {
                if (round++ > 0)
                    std::printf("%d paints of %lld widgets painted, %.2f a widget\n", counter.paints,
                                static_cast<long long>(counter.painted.size()),
                                counter.painted.isEmpty() ? 0.0 : double(counter.paints) / counter.painted.size());
                counter.paints = 0;
                counter.painted.clear();
            },
            Qt::BlockingQueuedConnection);
    };
    warmRounds = 1;
    clientFigures(fields, false);
    afterReply = nullptr;
    qApp->removeEventFilter(&counter);
}

// Instructions of each counted open of a child run under callgrind, in the order they ran: each
// open dumps once at its early stop and once more, for what follows, at its paint.
std::vector<Open> countedInChild(const QString &valgrind, const char *mode, int fields)
{
    QTemporaryDir dumps;
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    // One hash seed for every run, so that two builds' counts differ by their code only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
    child.setProcessEnvironment(environment);
    // The form's text is written, and its document freed, a second after the layout: slowed
    // down fifty times, the open reaches that timer before its paint, which it never does at
    // full speed. That work is left out of the counts.
    child.start(valgrind, {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=%1/counted").arg(dumps.path()),
                           QStringLiteral("--toggle-collect=ScreenHandler::writeFormTexts*"),
                           QStringLiteral("--collect-atstart=yes"),
                           QCoreApplication::applicationFilePath(), QString::fromLatin1(mode), QString::number(fields)});
    if (!child.waitForFinished(1800000)) {
        child.kill();
        child.waitForFinished(5000);
        return {};
    }
    // One file a dump, numbered in their order: "counted.1", "counted.2", ...
    std::map<int, std::pair<QByteArray, double>> counted;
    for (QDirIterator it(dumps.path(), {QStringLiteral("counted.*")}, QDir::Files); it.hasNext();) {
        QFile dump(it.next());
        bool numbered = false;
        const int number = dump.fileName().section(QLatin1Char('.'), -1).toInt(&numbered);
        if (!numbered || !dump.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = dump.readAll();
        static const QByteArray trigger("Trigger: Client Request: ");
        const qsizetype named = text.indexOf(trigger);
        // The costs the dump holds, not its "summary": a zero from the runtime's thread resets
        // only that thread's part of the summary, so the client's held all the GUI thread did
        // since the dump before (the process's start before the cold form, the close of the form
        // before each warm one). The costs themselves are zeroed for every thread.
        const qsizetype at = text.indexOf("\ntotals: ");
        if (named < 0 || at < 0)
            continue;
        const qsizetype nameAt = named + trigger.size();
        counted[number] = {text.mid(nameAt, text.indexOf('\n', nameAt) - nameAt).trimmed(),
                           text.mid(at + 9, text.indexOf('\n', at + 1) - at - 9).trimmed().toDouble()};
    }
    std::vector<Open> figures;
    for (const auto &entry : counted) {
        const QByteArray &name = entry.second.first;
        if (name == "client-reply" || name == "floor-shown")
            figures.push_back({entry.second.second, -1});
        else if ((name == "client-painted" || name == "floor-painted") && !figures.empty()
                 && figures.back().painted < 0)
            figures.back().painted = figures.back().early + entry.second.second;
    }
    return figures;
}

// The three stops of one size, client against floor: both painted, the client's reply against
// the floor painted (how it was counted before), both before their paint.
void printStops(int fields, const Figures &client, const Figures &floor, double scale, const char *format)
{
    const struct
    {
        const char *name;
        double coldClient, coldFloor, warmClient, warmFloor;
    } rows[] = {
        {"both painted", client.cold.painted, floor.cold.painted, client.warm.painted, floor.warm.painted},
        {"reply/painted", client.cold.early, floor.cold.painted, client.warm.early, floor.warm.painted},
        {"both unpainted", client.cold.early, floor.cold.early, client.warm.early, floor.warm.early},
    };
    for (const auto &row : rows)
        std::printf(format, fields, row.name, row.coldClient / scale, row.coldFloor / scale,
                    ratio(row.coldClient, row.coldFloor), row.warmClient / scale, row.warmFloor / scale,
                    ratio(row.warmClient, row.warmFloor));
    std::fflush(stdout);
}

void printInstructionFigures()
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::printf("no valgrind: no instruction figures\n");
        return;
    }
    std::printf("%7s %-15s %12s %12s %7s %12s %12s %7s\n", "fields", "stops", "cold Minstr", "floor", "ratio",
                "warm Minstr", "floor", "ratio");
    // One field shows what a window costs before its fields.
    for (int fields : benchSmall() ? QList<int>{1, 100} : QList<int>{1, 100, 1000}) {
        const std::vector<Open> client = countedInChild(valgrind, "--counted-client", fields);
        const std::vector<Open> floor = countedInChild(valgrind, "--counted-floor", fields);
        if (client.size() < 2 || floor.size() < 2) {
            std::printf("%7d no figures under callgrind\n", fields);
            continue;
        }
        const Figures clientCounted{client.front(), median(std::vector<Open>(client.begin() + 1, client.end()))};
        const Figures floorCounted{floor.front(), median(std::vector<Open>(floor.begin() + 1, floor.end()))};
        printStops(fields, clientCounted, floorCounted, 1e6, "%7d %-15s %12.1f %12.1f %7.2f %12.1f %12.1f %7.2f\n");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenceDiagnostics(true);

    if (argc == 3 && (qstrcmp(argv[1], "--cold-client") == 0 || qstrcmp(argv[1], "--cold-floor") == 0)) {
        const int fields = QByteArray(argv[2]).toInt();
        Open open;
        if (qstrcmp(argv[1], "--cold-floor") == 0) {
            FirstPaintWatch watch(anyWidget);
            open = floorMs(watch, fields);
        } else {
            open = clientFigures(fields, true).cold;
        }
        std::printf("%.2f %.2f\n", open.early, open.painted);
        return open.early >= 0 && open.painted >= 0 ? 0 : 1;
    }

    if (argc == 2 && qstrcmp(argv[1], "--memory-client") == 0) {
        printClientMemory();
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--memory-floor") == 0) {
        printFloorMemory();
        return 0;
    }
    if (argc == 3 && (qstrcmp(argv[1], "--counted-client") == 0 || qstrcmp(argv[1], "--counted-floor") == 0)) {
        const int fields = QByteArray(argv[2]).toInt();
        // Three warm opens: the first of them now and then does work the others do not, and
        // the median of two was the larger.
        warmRounds = 3;
        replyPatienceMs = 40 * FakeRuntime::kPatienceMs;
        if (qstrcmp(argv[1], "--counted-floor") == 0) {
            FirstPaintWatch watch(anyWidget);
            for (int round = 0; round <= warmRounds; ++round)
                floorMs(watch, fields);
        } else {
            clientFigures(fields, false);
        }
        return 0;
    }
    if (argc == 3 && qstrcmp(argv[1], "--paints") == 0) {
        printPaints(QByteArray(argv[2]).toInt());
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--instructions") == 0) {
        printInstructionFigures();
        return 0;
    }

    const QString external = argc == 3 && qstrcmp(argv[1], "--client") == 0 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool ok = true;
    std::printf("%7s %-15s %12s %12s %7s %12s %12s %7s\n", "fields", "stops", "cold ms", "floor ms", "ratio",
                "warm ms", "floor ms", "ratio");
    for (int fields : benchSmall() ? QList<int>{100} : QList<int>{1, 100, 1000}) {
        Figures client = external.isEmpty() ? clientFigures(fields, false) : externalFigures(external, fields);
        const Open warmClient = client.warm;
        if (external.isEmpty())
            client.cold = coldInChild("--cold-client", fields);
        Figures floor;
        floor.cold = coldInChild("--cold-floor", fields);
        std::vector<Open> floors;
        FirstPaintWatch watch(anyWidget);
        for (int round = 0; round < warmRounds; ++round)
            floors.push_back(floorMs(watch, fields));
        floor.warm = median(floors);
        printStops(fields, client, floor, 1, "%7d %-15s %12.1f %12.1f %7.2f %12.1f %12.1f %7.2f\n");
        const bool painted = !external.isEmpty() || (client.cold.painted >= 0 && warmClient.painted >= 0);
        ok = ok && painted && client.cold.early >= 0 && warmClient.early >= 0;
    }
    if (external.isEmpty())
        printMemoryFigures();
    // A form that never gets its reply is a failure, not a figure.
    return ok ? 0 : 1;
}
