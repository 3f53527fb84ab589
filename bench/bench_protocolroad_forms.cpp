// OPENWINDOWWITHFORM of 100- and 1,000-field forms with an INPUT over every field, on the whole
// protocol road: a runtime on loopback sends the envelope to a real listener and session in this
// process and waits for the next reply (the BEFORE FIELD of the first field, sent once the form
// stands, is painted and the input has begun). The runtime reads on a thread of its own, as a
// runtime on another machine would: read on the GUI thread, the reply waited there behind the
// work the client does after it. Next to it the bare-Qt floor: a QGridLayout of
// labels and QLineEdits in the same columns, shown and painted. Cold is the first form of a fresh
// process (each figure from a child process of its own), warm the median of the forms opened
// after it, each once the one before is closed. The figures are for reading.
//
//   bench_protocolroad_forms                  all sizes
//   bench_protocolroad_forms --client PATH    the same against a client program started for
//                                             each size (to compare two builds of tesk5)
//   bench_protocolroad_forms --cold-client N | --cold-floor N   one cold figure (used by the above)

#include "BenchSize.h"
#include "FakeRuntime.h"
#include "LoopbackSession.h"
#include "MainFrameTeardown.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int programId = 4711;
const int warmRounds = benchSize(7, 2);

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

// One window with its form and input to the first reply, in milliseconds; -1 without a reply.
double openMs(FakeRuntime &runtime, int envelopeId, const QByteArray &window, int fields)
{
    const QByteArray commands = formEnvelope(window, fields);
    QElapsedTimer timer;
    timer.start();
    runtime.sendEnvelope(envelopeId, programId, commands);
    const QByteArray reply = runtime.readReply();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!reply.contains("ID=\"11\"")) {
        std::printf("no BEFORE FIELD reply; received: %s\n", reply.left(300).constData());
        return -1;
    }
    // The window is closed and gone before the next figure starts, as the floor's window is: the
    // front call's answer leaves once the close is done, its deferred deletes follow here.
    runtime.sendEnvelope(envelopeId + 1, programId,
                         "<FREE TYPE=\"INPUT\" CONTEXT=\"1\"/><CLOSEWINDOW WINDOW=\"" + window
                             + "\"/><FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/>"
                               "</FRONTCALL><WAITFOREVENT/>");
    const QByteArray answer = runtime.readReply();
    if (!answer.contains("<SV>")) {
        std::printf("no answer after the close of %s: %s\n", window.constData(), answer.left(300).constData());
        return -1;
    }
    // The closed window's deferred deletes run on the GUI thread before the next figure.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); },
        QThread::currentThread() == qApp->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return ms;
}

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

double floorMs(int fields)
{
    QElapsedTimer timer;
    timer.start();
    auto *window = new QWidget;
    auto *grid = new QGridLayout(window);
    // The columns of the client's form.
    for (int i = 0; i < fields; ++i) {
        const int row = i % fieldsPerColumn;
        const int column = i / fieldsPerColumn * 2;
        grid->addWidget(new QLabel(QStringLiteral("Field %1").arg(i)), row, column);
        grid->addWidget(new QLineEdit, row, column + 1);
    }
    // Shown and painted once, as the client's form is before its first reply leaves.
    PaintCounter counter;
    window->installEventFilter(&counter);
    window->show();
    QDeadlineTimer deadline(30000);
    while (counter.paints == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return counter.paints > 0 ? ms : -1;
}

double median(std::vector<double> values)
{
    if (values.empty() || *std::min_element(values.begin(), values.end()) < 0)
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    double cold = -1;
    double warm = -1;
};

Figures programFigures(FakeRuntime &runtime, int fields, bool coldOnly)
{
    Figures figures;
    runtime.sendEnvelope(1, programId, "<PROGRAMSTARTUP PROGRAMNAME=\"./formbench\"/>");
    int envelope = 2;
    figures.cold = openMs(runtime, envelope, "w0", fields);
    envelope += 2;
    std::vector<double> warm;
    for (int round = 1; !coldOnly && round <= warmRounds && figures.cold >= 0; ++round, envelope += 2)
        warm.push_back(openMs(runtime, envelope, "w" + QByteArray::number(round), fields));
    figures.warm = median(warm);
    runtime.sendEnvelope(envelope, programId, "<PROGRAMSTOP EXITCODE=\"0\"/>");
    return figures;
}

// The client of this process, its runtime on a thread of its own.
Figures clientFigures(int fields, bool coldOnly)
{
    auto mainFrame = std::make_unique<MainFrame>();
    if (!mainFrame->listenToPort(0))
        return {};
    const quint16 port = mainFrame->clientTcp()->serverPort();
    Figures figures;
    std::unique_ptr<QThread> runtimeThread(QThread::create([&figures, port, fields, coldOnly] {
        FakeRuntime runtime;
        if (runtime.connectToClient(port))
            figures = programFigures(runtime, fields, coldOnly);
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
            figures = programFigures(runtime, fields, false);
    }
    FakeRuntime::stopClient(client);
    return figures;
}

// A cold figure from a fresh copy of this program; -1 when it failed.
double coldInChild(const char *mode, int fields)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), QString::number(fields)});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    bool ok = false;
    const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok && child.exitCode() == 0 ? ms : -1;
}

double ratio(double a, double b)
{
    return a > 0 && b > 0 ? a / b : 0.0;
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
        const double ms = qstrcmp(argv[1], "--cold-floor") == 0 ? floorMs(fields) : clientFigures(fields, true).cold;
        std::printf("%.2f\n", ms);
        return ms >= 0 ? 0 : 1;
    }

    const QString external = argc == 3 && qstrcmp(argv[1], "--client") == 0 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool ok = true;
    std::printf("%7s %12s %12s %7s %12s %12s %7s\n", "fields", "cold ms", "floor ms", "ratio", "warm ms",
                "floor ms", "ratio");
    for (int fields : benchSmall() ? QList<int>{100} : QList<int>{100, 1000}) {
        const Figures client = external.isEmpty() ? clientFigures(fields, false) : externalFigures(external, fields);
        const double cold = external.isEmpty() ? coldInChild("--cold-client", fields) : client.cold;
        const double coldFloor = coldInChild("--cold-floor", fields);
        std::vector<double> floors;
        for (int round = 0; round < warmRounds; ++round)
            floors.push_back(floorMs(fields));
        const double warmFloor = median(floors);
        std::printf("%7d %12.1f %12.1f %7.1f %12.1f %12.1f %7.1f\n", fields, cold, coldFloor, ratio(cold, coldFloor),
                    client.warm, warmFloor, ratio(client.warm, warmFloor));
        std::fflush(stdout);
        ok = ok && cold >= 0 && client.cold >= 0 && client.warm >= 0;
    }
    // A form that never gets its reply is a failure, not a figure.
    return ok ? 0 : 1;
}
