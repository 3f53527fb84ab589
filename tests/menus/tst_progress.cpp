/*
 * Checks that a progress window can switch back and forth between a native bar with a value and a
 * running row of dots. Each round shows one, updates the text and confirms that the other is out
 * of action. countIn() then searches the layout tree to make sure that the swaps leave both
 * widgets in place exactly once.
 */
#include "TestMain.h"

#include "DotWaveWidget.h"
#include "Progress.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>

namespace {

// Walks nested layouts recursively and counts how often the widget is placed. A result of 0 means
// it was dropped, 2 that it was inserted again. Layouts inside contained widgets are not searched.
int countIn(QLayout *layout, QWidget *widget)
{
    int n = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            ++n;
        if (item->layout())
            n += countIn(item->layout(), widget);
    }
    return n;
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void barAndDots();
};

void TestProgress::barAndDots()
{
    Progress window;
    window.setTitle(QStringLiteral("Export"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Export"));
    QVERIFY(window.width() >= 300);
    auto *bar = window.findChild<QProgressBar *>();
    // The dot row declares no meta-object of its own, so findChild cannot tell it apart.
    DotWaveWidget *dots = nullptr;
    for (QObject *child : window.children()) {
        if (auto *found = dynamic_cast<DotWaveWidget *>(child))
            dots = found;
    }
    QVERIFY(bar && dots);

    // What the screen handler does for a text update with and without a value.
    for (int round = 0; round < 3; ++round) {
        window.showNativeProgressbar();
        window.setText1(40, QStringLiteral("40 of 100"));
        QCOMPARE(bar->value(), 40);
        QVERIFY(bar->isVisible());
        QVERIFY(!dots->isRunning());

        window.showImageProgressbar();
        window.setText1(QStringLiteral("working"));
        QVERIFY(!bar->isVisible());
        QVERIFY(dots->isRunning());
        QCOMPARE(countIn(window.layout(), bar), 1);
        QCOMPARE(countIn(window.layout(), dots), 1);
    }
    QStringList texts;
    for (QLabel *label : window.findChildren<QLabel *>())
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("working")));
    // The heading line stays empty.
    QCOMPARE(texts.count(QString()), 1);
}

TESK_TEST_MAIN(TestProgress)
#include "tst_progress.moc"
