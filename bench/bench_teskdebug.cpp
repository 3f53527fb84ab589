// Cost of the developer trace at the entry of an operation: a million calls with the switch off
// and on, next to a bare flag test and a bare qDebug of the same text.
#include "BenchSize.h"
#include "MainFrame.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <cstdio>

namespace {

const int calls = benchSize(1000000, 10000);
volatile bool g_bareFlag = false;

// The lines go nowhere: what is measured is building and handing them over, not the terminal.
void discard(QtMsgType, const QMessageLogContext &, const QString &)
{
}

template<typename Work>
void measure(const char *what, Work work)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < calls; ++i)
        work(i);
    const qint64 ns = clock.nsecsElapsed();
    printf("%-44s %9.1f ms  %8.2f ns/call\n", what, ns / 1e6, double(ns) / calls);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(discard);
    printf("%d calls each\n", calls);

    MainFrame::b_debugmodus = false;
    measure("floor: test of a volatile flag", [](int) {
        if (g_bareFlag)
            qDebug() << "never";
    });
    measure("teskdebug C strings, trace off", [](int) { MainFrame::teskdebug("ScreenHandler", "setFieldBuffer", "int fieldNo, QString fieldValue"); });
    const QString className = QStringLiteral("StatusBar");
    const QString function = QStringLiteral("showMessage");
    const QString text = QStringLiteral("Datensatz gespeichert");
    measure("teskdebug QString, trace off", [&](int) { MainFrame::teskdebug(className, function, text); });

    MainFrame::b_debugmodus = true;
    measure("floor: qDebug of the same text", [](int) {
        qDebug() << QStringLiteral("ScreenHandler::setFieldBuffer(int fieldNo, QString fieldValue)");
    });
    measure("teskdebug C strings, trace on", [](int) { MainFrame::teskdebug("ScreenHandler", "setFieldBuffer", "int fieldNo, QString fieldValue"); });
    measure("teskdebug QString, trace on", [&](int) { MainFrame::teskdebug(className, function, text); });
    return 0;
}
