// A DISPLAY ARRAY of many rows x 10 columns on the whole protocol road: a runtime thread in the
// benchmark sends the envelope over loopback to the real listener and session, followed by a
// front call, and takes the time until that call's reply arrives; the client's peak memory above
// what it held before is set against the envelope's bytes. The floor, in the same run, is a bare
// Qt program doing the same work: QXmlStreamReader over the received envelope into a flat
// QAbstractTableModel behind a shown QTableView, then the reply. Each variant runs in a child
// process of its own, so that its peak memory is its own.
//
//   bench_protocolroad_arrays              10,000 and 100,000 rows (1,000 under TESK_BENCH_SMALL)
//   bench_protocolroad_arrays 1000000      the same and 1,000,000 rows
//   bench_protocolroad_arrays --child client|floor <rows>
#include "BenchSize.h"
#include "ClientTcp.h"
#include "FglForm.h"
#include "HeapRelease.h"
#include "MainFrame.h"
#include "ProcessMemory.h"
#include "ScreenHandler.h"
#include "TableModel.h"
#include "TableView.h"
#include "TestEnvironment.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <malloc.h>

#include <atomic>
#include <functional>
#include <cstdio>

namespace {

constexpr int columns = 10;
constexpr int programId = 4713;
const QByteArray replyEnd = "</TRIGGERED>";

// One screen array of ten CHAR columns.
QString formXml()
{
    QString xml = QStringLiteral("<Form name=\"f_road\" width=\"120\" height=\"24\"><VBox>"
                                 "<Table tabName=\"s_arr\" pageSize=\"20\">");
    QString links;
    for (int c = 0; c < columns; ++c) {
        xml += QStringLiteral("<TableColumn name=\"s_arr.c%1\" colName=\"c%1\" sqlType=\"CHAR(20)\" fieldId=\"%1\">"
                              "<Edit width=\"10\"/></TableColumn>")
                   .arg(c);
        links += QStringLiteral("<Link colName=\"c%1\" fieldIdRef=\"%1\"/>").arg(c);
    }
    return xml + QStringLiteral("</Table></VBox><RecordView tabName=\"s_arr\">") + links
           + QStringLiteral("</RecordView></Form>");
}

// What a 4GL program sends for an article list: numbers, names and amounts of mixed width.
QByteArray cell(int row, int column)
{
    switch (column % 4) {
    case 0: return QByteArray::number(100000 + row);
    case 1: return "Article " + QByteArray::number(row) + " size " + QByteArray::number(column);
    case 2: return QByteArray::number(row * 0.25, 'f', 2);
    default: return "W" + QByteArray::number(row % 97);
    }
}

QByteArray envelope(int id, const QByteArray &commands)
{
    return "<ENVELOPE ID=\"" + QByteArray::number(id) + "\" PID=\"" + QByteArray::number(programId)
           + "\"><COMMANDS>" + commands + "</COMMANDS></ENVELOPE>\n";
}

// The DISPLAY ARRAY envelope, built in place, and the front call behind it.
QByteArray arrayEnvelopes(int rows, qint64 *arrayBytes)
{
    QByteArray text;
    text.reserve(qsizetype(rows) * 230 + 1024);
    text += "<ENVELOPE ID=\"2\" PID=\"" + QByteArray::number(programId) + "\"><COMMANDS>"
            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"" + QByteArray::number(rows) + "\" MAXARRSIZE=\""
            + QByteArray::number(rows) + "\"><FIELDLIST><FIELD NAME=\"s_arr.*\"/></FIELDLIST><ROWS>";
    for (int r = 1; r <= rows; ++r) {
        text += "<ROW SUBSCRIPT=\"";
        text += QByteArray::number(r);
        text += "\"><VS>";
        for (int c = 0; c < columns; ++c) {
            text += "<V>";
            text += cell(r, c);
            text += "</V>";
        }
        text += "</VS></ROW>";
    }
    // The program waits for the user; the front call's answer leaves once the form is armed.
    text += "</ROWS></DISPLAYARRAY><WAITFOREVENT/></COMMANDS></ENVELOPE>\n";
    *arrayBytes = text.size();
    text += envelope(3, "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>");
    return text;
}

// The runtime's side, on a thread of its own with a blocking socket.
struct Runtime
{
    quint16 port = 0;
    bool sendStartup = false;
    QByteArray arrays;
    std::atomic<bool> started{false}; // the start-up envelope is out
    std::atomic<bool> ready{false};   // the form is up: send the arrays
    std::atomic<bool> measured{false}; // the reply is in: the connection stays until released
    std::atomic<bool> released{false};
    qint64 nanos = 0;
    qint64 baselineKiB = 0;
    bool ok = true;

    void run()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000)) {
            ok = false;
            return;
        }
        if (sendStartup) {
            socket.write(envelope(1, "<PROGRAMSTARTUP PROGRAMNAME=\"./road\"/><CREATEWINDOW NAME=\"w_road\" ID=\"1\" "
                                     "STYLE=\"main\" X=\"1\" Y=\"1\" H=\"24\" W=\"120\" SOURCE=\"road\"/>"));
            socket.waitForBytesWritten(10000);
        }
        started = true;
        QElapsedTimer wait;
        wait.start();
        while (!ready && wait.elapsed() < 60000)
            QThread::msleep(5);
        if (!ready) {
            if (qEnvironmentVariableIsSet("BENCH_TRACE"))
                { std::printf("receiver never ready\n"); std::fflush(stdout); }
            ok = false;
            return;
        }
        malloc_trim(0);
        baselineKiB = residentKiB();
        resetPeakResidentKiB();
        QElapsedTimer timer;
        timer.start();
        // With BENCH_TRACE: resident memory over time, to see which stage holds the peak.
        std::atomic<bool> sampling{qEnvironmentVariableIsSet("BENCH_TRACE")};
        QThread *sampler = QThread::create([&sampling, &timer, this] {
            qint64 lastPrinted = -1;
            while (sampling) {
                const qint64 kib = residentKiB() - baselineKiB;
                if (kib / 4096 != lastPrinted) {
                    lastPrinted = kib / 4096;
                    std::printf("  %6lld ms  +%lld KiB\n", static_cast<long long>(timer.elapsed()),
                                static_cast<long long>(kib));
                    std::fflush(stdout);
                }
                QThread::msleep(5);
            }
        });
        sampler->start();
        // In slices: a socket buffer holding the whole envelope would count as the client's.
        constexpr qsizetype slice = 256 * 1024;
        QByteArray received;
        for (qsizetype at = 0; at < arrays.size(); at += slice) {
            socket.write(arrays.constData() + at, qMin(slice, arrays.size() - at));
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(120000)) {
            }
            received += socket.readAll();
        }
        // Until the front call's reply: a reply of the form (an event) would not carry SVS.
        while (!(received.contains(replyEnd) && received.contains("<SVS>"))) {
            if (!socket.waitForReadyRead(120000) || timer.elapsed() > 600000)
                break;
            received += socket.readAll();
        }
        nanos = timer.nsecsElapsed();
        ok = received.contains(replyEnd);
        // The screen may still be taking the last batches; closing now would close the form.
        measured = true;
        QElapsedTimer settling;
        settling.start();
        while (!released && settling.elapsed() < 120000)
            QThread::msleep(5);
        sampling = false;
        sampler->wait();
        delete sampler;
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            { std::printf("received: %s\n", received.left(400).constData()); std::fflush(stdout); }
    }
};

// Runs the runtime and serves this thread's events until it is done; `prepare` runs once the
// start-up envelope is out and says when the receiver is ready, `settled` once the reply is in
// and says when the receiver has done all its work.
void runRuntime(Runtime &runtime, const std::function<bool()> &prepare, const std::function<bool()> &settled)
{
    QThread *thread = QThread::create([&runtime] { runtime.run(); });
    thread->start();
    QElapsedTimer wait;
    wait.start();
    while (!runtime.started && !thread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (!runtime.ready && !thread->isFinished() && wait.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (prepare())
            runtime.ready = true;
    }
    while (!thread->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (runtime.measured && !runtime.released && settled())
            runtime.released = true;
    }
    thread->wait();
    delete thread;
}

void printResult(const char *variant, int rows, const Runtime &runtime, qint64 arrayBytes, const QString &check)
{
    const qint64 peak = peakResidentKiB() - runtime.baselineKiB;
    // One line for the parent to read, then the same in words.
    std::printf("RESULT %s %d %lld %lld %lld %s\n", variant, rows, static_cast<long long>(runtime.nanos / 1000000),
                static_cast<long long>(peak), static_cast<long long>(arrayBytes / 1024),
                runtime.ok ? qPrintable(check) : "failed");
    std::fflush(stdout);
}

int runClient(int rows)
{
    TESK::limitHeapRetention();
    TestEnvironment environment;
    setClientApplicationNames();
    int argc = 1;
    char name[] = "bench_protocolroad_arrays";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("BENCH_TRACE"))
        silenceDiagnostics(true);

    MainFrame mainFrame;
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) { std::printf("main frame\n"); std::fflush(stdout); }
    if (!mainFrame.listenToPort(0)) {
        std::printf("cannot listen\n");
        return 1;
    }
    qint64 arrayBytes = 0;
    Runtime runtime;
    runtime.port = mainFrame.clientTcp()->serverPort();
    runtime.sendStartup = true;
    runtime.arrays = arrayEnvelopes(rows, &arrayBytes);
    QPointer<FglForm> form;
    QString check = QStringLiteral("no-table");
    const auto settled = [&form, &check, rows] {
        auto *table = form ? form->findChild<TableView *>(QStringLiteral("s_arr")) : nullptr;
        if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
            std::printf("settling: form %d table %d rows %d\n", form ? 1 : 0, table ? 1 : 0,
                        table ? table->tableModel()->rowCount() : -1);
            std::fflush(stdout);
        }
        if (!table)
            return false; // the runtime lets go after its own deadline, and the check says so
        const TableModel *model = table->tableModel();
        if (model->rowCount() != rows)
            return false;
        check = model->storedText(rows - 1, 9) == QString::fromUtf8(cell(rows, 9)) ? QStringLiteral("ok")
                                                                                   : QStringLiteral("wrong-content");
        return true;
    };
    runRuntime(runtime, [&form] {
        ScreenHandler *handler = MainFrame::screenHandlerSnapshot().value(0);
        // The handler's first current form is its placeholder until CREATEWINDOW's form exists.
        if (!handler || !handler->currForm() || handler->currForm()->windowName() != QLatin1String("w_road"))
            return false;
        form = handler->currForm();
        if (qEnvironmentVariableIsSet("BENCH_TRACE")) { std::printf("form found\n"); std::fflush(stdout); }
        // The form layout is another command's work; here the window gets it directly.
        QDomDocument document;
        document.setContent(formXml());
        form->setFormLayout(document);
        form->resize(1000, 600);
        form->show();
        // Painted before the baseline: the window's backing store is no part of the rows' cost.
        if (!QTest::qWaitForWindowExposed(form))
            std::printf("(window not exposed)\n");
        QCoreApplication::processEvents();
        return true;
    }, settled);
    printResult("client", rows, runtime, arrayBytes, check);
    return runtime.ok ? 0 : 1;
}

// ---- the floor ----

class FlatModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_cells.size() / columns);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        return m_cells.at(qsizetype(index.row()) * columns + index.column());
    }
    void setCells(QList<QString> cells)
    {
        beginResetModel();
        m_cells = std::move(cells);
        endResetModel();
    }
    QString cellText(int row, int column) const { return m_cells.value(qsizetype(row) * columns + column); }

private:
    QList<QString> m_cells;
};

class FloorServer : public QTcpServer
{
public:
    FlatModel *model = nullptr;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_buffer += socket->readAll();
            for (;;) {
                const qsizetype end = m_buffer.indexOf("</ENVELOPE>");
                if (end < 0)
                    return;
                const QByteArray frame = m_buffer.left(end + 11);
                m_buffer.remove(0, end + 11);
                serve(frame, socket);
            }
        });
    }

private:
    void serve(const QByteArray &frame, QTcpSocket *socket)
    {
        QXmlStreamReader reader(frame);
        QList<QString> cells;
        bool frontCall = false;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("V"))
                cells.append(reader.readElementText());
            else if (reader.name() == QLatin1String("FRONTCALL"))
                frontCall = true;
        }
        if (!cells.isEmpty())
            model->setCells(std::move(cells));
        if (frontCall)
            socket->write("<TRIGGERED ID=\"-123\"><SVS><SV>5.0</SV></SVS></TRIGGERED>\n");
    }

    QByteArray m_buffer;
};

int runFloor(int rows)
{
    TestEnvironment environment;
    int argc = 1;
    char name[] = "bench_protocolroad_arrays";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FlatModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::printf("(window not exposed)\n");
    QCoreApplication::processEvents();
    FloorServer server;
    server.model = &model;
    if (!server.listen(QHostAddress::LocalHost)) {
        std::printf("cannot listen\n");
        return 1;
    }
    qint64 arrayBytes = 0;
    Runtime runtime;
    runtime.port = server.serverPort();
    runtime.arrays = arrayEnvelopes(rows, &arrayBytes);
    runRuntime(runtime, [] { return true; }, [] { return true; });
    const QString check = model.rowCount() == rows && model.cellText(rows - 1, 9) == QString::fromUtf8(cell(rows, 9))
                              ? QStringLiteral("ok")
                              : QStringLiteral("wrong-content");
    printResult("floor", rows, runtime, arrayBytes, check);
    return runtime.ok ? 0 : 1;
}

struct Figures
{
    qint64 ms = -1;
    qint64 peakKiB = 0;
    qint64 envelopeKiB = 0;
    QString check;
};

Figures runChild(const char *program, const char *variant, int rows)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program),
                {QStringLiteral("--child"), QString::fromLatin1(variant), QString::number(rows)});
    Figures figures;
    if (!child.waitForFinished(900000)) {
        child.kill();
        child.waitForFinished();
        figures.check = QStringLiteral("no end");
        return figures;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7 || fields.at(0) != "RESULT")
            continue;
        figures.ms = fields.at(3).toLongLong();
        figures.peakKiB = fields.at(4).toLongLong();
        figures.envelopeKiB = fields.at(5).toLongLong();
        figures.check = QString::fromLatin1(fields.at(6));
    }
    if (figures.check.isEmpty())
        figures.check = QStringLiteral("exit %1").arg(child.exitCode());
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 3 && qstrcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        const int rows = QByteArray(argv[3]).toInt();
        return qstrcmp(argv[2], "floor") == 0 ? runFloor(rows) : runClient(rows);
    }
    QList<int> sizes = benchSmall() ? QList<int>{1000} : QList<int>{10000, 100000};
    for (int i = 1; i < argc; ++i) {
        const int extra = QByteArray(argv[i]).toInt();
        if (extra > 0 && !sizes.contains(extra))
            sizes.append(extra);
    }
    std::printf("DISPLAY ARRAY x %d columns over the protocol road to the next front-call reply\n"
                "(client: real listener, session and screen; floor: QXmlStreamReader into a flat model "
                "behind a shown QTableView; each in its own process)\n",
                columns);
    // What the client's peak holds whatever the row count: the dialog's action panel grows the
    // shown window, and its backing store is made anew. Set apart, the rest is the rows' own.
    const Figures fixed = runChild(argv[0], "client", 10);
    std::printf("fixed cost (10 rows): %lld KiB above the idle window\n", static_cast<long long>(fixed.peakKiB));
    std::printf("%9s %10s %9s %7s %12s %12s %9s %9s %9s  %s\n", "rows", "envelope", "client", "floor", "time ratio",
                "client peak", "peak/env", "rows/env", "floor pk", "check");
    std::fflush(stdout);
    int failures = 0;
    qint64 firstMs = -1;
    int firstRows = 0;
    for (int rows : std::as_const(sizes)) {
        const Figures client = runChild(argv[0], "client", rows);
        const Figures floor = runChild(argv[0], "floor", rows);
        if (client.check != QLatin1String("ok") || floor.check != QLatin1String("ok"))
            ++failures;
        const double ratio = floor.ms > 0 ? double(client.ms) / double(floor.ms) : 0.0;
        const double perEnvelope =
            client.envelopeKiB > 0 ? double(client.peakKiB) / double(client.envelopeKiB) : 0.0;
        const qint64 rowEnvelopeKiB = client.envelopeKiB - fixed.envelopeKiB;
        const double rowsPerEnvelope =
            rowEnvelopeKiB > 0 ? double(client.peakKiB - fixed.peakKiB) / double(rowEnvelopeKiB) : 0.0;
        std::printf("%9d %7lld KiB %6lld ms %4lld ms %11.2fx %8lld KiB %8.2fx %8.2fx %5lld KiB  %s/%s\n", rows,
                    static_cast<long long>(client.envelopeKiB), static_cast<long long>(client.ms),
                    static_cast<long long>(floor.ms), ratio, static_cast<long long>(client.peakKiB), perEnvelope,
                    rowsPerEnvelope, static_cast<long long>(floor.peakKiB), qPrintable(client.check),
                    qPrintable(floor.check));
        if (firstMs < 0) {
            firstMs = client.ms;
            firstRows = rows;
        } else if (firstMs > 0) {
            std::printf("%9s client time per row against %d rows: %.2fx\n", "",
                        firstRows, (double(client.ms) / rows) / (double(firstMs) / firstRows));
        }
        std::fflush(stdout);
    }
    std::printf("goals: time ratio <= 2, peak/env <= 3 for the rows' own bytes (rows/env: the peak less the fixed "
                "cost, against the envelope less the 10-row one), time per row flat across sizes\n");
    return failures == 0 ? 0 : 1;
}
