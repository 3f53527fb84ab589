// Cost of a key press typed into a form while program windows are open: each of them filters
// every event of the application for its tab keys. Figures for none and for 50 windows, next to
// the floor of a bare line edit without any window of the client.
#include "FglForm.h"
#include "HostingWindow.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

qint64 typeInto(QLineEdit *field, int presses)
{
    field->clear();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(field, Qt::Key(Qt::Key_A + i % 26));
        if (i % 64 == 63)
            field->clear();
    }
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A throw-away home: the windows read and write the settings of whoever runs this.
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);
    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const int presses = small ? 100 : 1000;
    const int windows = small ? 5 : 50;
    const int rounds = small ? 1 : 5;

    // The floor: Qt alone.
    QWidget bare;
    auto *bareField = new QLineEdit(&bare);
    (new QVBoxLayout(&bare))->addWidget(bareField);
    bare.show();
    QCoreApplication::processEvents();

    // The form the user types into, in a program window of its own.
    auto *host = new HostingWindow(false, nullptr);
    auto *form = new FglForm(QStringLiteral("w_bench"), 0, 0);
    form->setFormName(QStringLiteral("f_bench"));
    auto *field = new QLineEdit;
    form->setCentralWidget(field);
    host->addForm(form, nullptr, true);
    host->show();
    QCoreApplication::processEvents();

    auto best = [rounds](const std::function<qint64()> &run) {
        qint64 fastest = 0;
        for (int i = 0; i < rounds; ++i) {
            const qint64 ns = run();
            fastest = i == 0 ? ns : std::min(fastest, ns);
        }
        return fastest;
    };
    const qint64 floorNs = best([&] { return typeInto(bareField, presses); });
    const qint64 aloneNs = best([&] { return typeInto(field, presses); });

    std::vector<std::unique_ptr<HostingWindow>> others;
    for (int i = 0; i < windows; ++i) {
        others.push_back(std::make_unique<HostingWindow>(false, nullptr));
        auto *other = new FglForm(QStringLiteral("w_other%1").arg(i), 0, 0);
        other->setFormName(QStringLiteral("f_other%1").arg(i));
        others.back()->addForm(other, nullptr, true);
        others.back()->show();
    }
    QCoreApplication::processEvents();
    const qint64 crowdedNs = best([&] { return typeInto(field, presses); });

    auto perKey = [presses](qint64 ns) { return double(ns) / presses / 1000.0; };
    std::printf("hosting keys: %d presses, best of %d\n", presses, rounds);
    std::printf("  floor (bare line edit)          %8.2f us/key\n", perKey(floorNs));
    std::printf("  form, no other program window   %8.2f us/key\n", perKey(aloneNs));
    std::printf("  form, %2d other program windows  %8.2f us/key\n", windows, perKey(crowdedNs));
    std::printf("  ratio %d windows / none          %8.2f (goal: at most 1.30)\n", windows,
                aloneNs > 0 ? double(crowdedNs) / double(aloneNs) : 0.0);
    others.clear();
    delete host;
    return 0;
}
