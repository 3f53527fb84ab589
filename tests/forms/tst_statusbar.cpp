/*
 * Drives a StatusBar through its messages, error blinking, progress panel and overwrite marker,
 * and reads the outcome from the bar's own labels and timers. The bar is never shown, so
 * visibility is asked relative to the bar. The clear timers are fired by hand and the blink step
 * is called directly, so these tests need not wait for real time. The last test leaves the bar
 * aside and puts a DotWaveWidget into a window of its own, because its timer depends on real
 * visibility.
 */
#include "TestMain.h"

#include "DotWaveWidget.h"
#include "StatusBar.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// Emits the timer's timeout through the meta-object system, so the connected slots run before this
// returns. The timer itself is not stopped by it. A failed check ends only this function, and the
// calling test runs on.
void fire(QTimer *timer)
{
    QVERIFY(timer);
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

} // namespace

// Each test function gets a bar of its own from init(), so a pending clear, the blinking or a
// panel built on first use cannot carry over into the next one.
class tst_StatusBar : public QObject
{
    Q_OBJECT

private slots:
    // The bar has no parent, so cleanup() has to delete it.
    void init() { bar = new StatusBar; }
    void cleanup()
    {
        delete bar;
        bar = nullptr;
    }

    void messageText_data();
    void messageText();
    void pendingClearIsNotRestarted();
    void clearEndsErrorBlinking();
    void blinkTurnsMessageToErrorColour();
    void progress();
    void hideProgressStartsClean();
    void overwriteMarker();
    void dotWaveRunsOnlyWhileVisible();

private:
    StatusBar *bar = nullptr;
};

// The expected text is what the label holds, markup included. Two spaces before and after "saved"
// become a single one in front.
void tst_StatusBar::messageText_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("message is trimmed behind one space") << false << "  saved  " << " saved";
    QTest::newRow("message escapes less-than and breaks lines") << false << "a<b\nc" << " a&lt;b<br/>c";
    // The leading space stands inside the bold tags, so an error begins at the same place as a
    // message.
    QTest::newRow("error is bold and trimmed") << true << " failed " << "<strong> failed</strong>";
    QTest::newRow("error escapes less-than and breaks lines") << true << "a<b\nc" << "<strong> a&lt;b<br/>c</strong>";
}

void tst_StatusBar::messageText()
{
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    if (error)
        bar->displayError(text);
    else
        bar->displayMessage(text);
    QCOMPARE(bar->messageLabel()->text(), shown);
    QVERIFY(bar->messageLabel()->autoFillBackground());
    // Only an error starts the blinking, while both kinds leave a timer running that will clear
    // the text.
    QCOMPARE(bar->blinkTimer()->isActive(), error);
    QVERIFY(bar->pendingClear() && bar->pendingClear()->isActive());
    // The colour is looked up by the label's own foreground role, so the check holds whichever
    // role the bar paints the text with.
    const QColor foreground = bar->messageLabel()->palette().color(bar->messageLabel()->foregroundRole());
    QCOMPARE(foreground, error ? ThemeColors::statusBarErrorText() : ThemeColors::statusBarText());
}

// A second message does not prolong the time: the timer of the first one clears whatever text
// stands there when it ends. Only a message after that gets a new timer.
void tst_StatusBar::pendingClearIsNotRestarted()
{
    bar->displayMessage(QStringLiteral("first"));
    // The pointer turns null if the bar deletes the timer, so the comparisons further down never
    // use a dead address.
    QPointer<QTimer> clear = bar->pendingClear();
    QVERIFY(clear);
    bar->displayMessage(QStringLiteral("second"));
    QCOMPARE(bar->pendingClear(), clear.data());
    fire(clear);
    QVERIFY(bar->messageLabel()->text().isEmpty());
    QVERIFY(!bar->messageLabel()->autoFillBackground());
    QVERIFY(!bar->pendingClear());

    bar->displayMessage(QStringLiteral("third"));
    QVERIFY(bar->pendingClear());
    QVERIFY(bar->pendingClear() != clear.data());
}

// The one clear timer ends both the text and the blinking. Otherwise an empty label would go on
// changing its background.
void tst_StatusBar::clearEndsErrorBlinking()
{
    bar->displayError(QStringLiteral("bad"));
    QVERIFY(bar->blinkTimer()->isActive());
    fire(bar->pendingClear());
    QVERIFY(!bar->blinkTimer()->isActive());
    QVERIFY(bar->messageLabel()->text().isEmpty());
}

// A message that follows an error does not stop the blinking. It starts in the normal text colour,
// and the next blink step gives it the error colour.
void tst_StatusBar::blinkTurnsMessageToErrorColour()
{
    bar->displayError(QStringLiteral("bad"));
    bar->displayMessage(QStringLiteral("fine"));
    QLabel *label = bar->messageLabel();
    QCOMPARE(label->palette().color(label->foregroundRole()), ThemeColors::statusBarText());
    QVERIFY(bar->blinkTimer()->isActive());

    // Two steps must give two different backgrounds. The set leaves open which of them comes
    // first, and the same colour twice would leave it one short.
    QSet<QRgb> backgrounds;
    for (int tick = 0; tick < 2; ++tick) {
        bar->changeBackground();
        QCOMPARE(label->palette().color(label->foregroundRole()), ThemeColors::statusBarErrorText());
        backgrounds.insert(label->palette().color(QPalette::Window).rgb());
    }
    QCOMPARE(backgrounds, QSet<QRgb>({ThemeColors::statusBarBackground().rgb(),
                                      ThemeColors::statusBarActiveBackground().rgb()}));
}

void tst_StatusBar::progress()
{
    // Most windows never show progress: its panel and the bar's own sheet come with first use.
    QVERIFY(!bar->progressPanel());
    // Hiding what was never shown must not build the panel.
    bar->hideProgress();
    QVERIFY(!bar->progressPanel());
    QVERIFY(bar->messageLabel()->isVisibleTo(bar));
    QVERIFY(!bar->isProgressVisible());
    bar->updateProgress(10, QStringLiteral("direct"));
    QVERIFY2(bar->isProgressVisible(), "an update on a hidden panel shows it");
    // The earlier hideProgress() and this first update together must have built one panel and not
    // two.
    QCOMPARE(bar->findChildren<QProgressBar *>().size(), 1);
    QVERIFY(!bar->progressBar()->styleSheet().isEmpty());
    QVERIFY(!bar->messageLabel()->isVisibleTo(bar));
    bar->hideProgress();

    // Without a value the panel shows the running dots in place of the progress bar.
    bar->showProgress(QStringLiteral("Loading"));
    QVERIFY(bar->isProgressVisible());
    QVERIFY(!bar->messageLabel()->isVisibleTo(bar));
    QVERIFY(bar->dotAnimation()->isRunning());
    QVERIFY(!bar->progressBar()->isVisibleTo(bar));

    // A negative value means that the progress is not known, so the dots go on. An empty text
    // leaves the one already shown.
    bar->updateProgress(-1, QString());
    QCOMPARE(bar->progressTextLabel()->text(), QStringLiteral("Loading"));
    QVERIFY(bar->dotAnimation()->isRunning());

    // The first real value stops the dots and brings up the bar, again keeping "Loading" because
    // the text is empty.
    bar->updateProgress(40, QString());
    QVERIFY(!bar->dotAnimation()->isRunning());
    QVERIFY(bar->progressBar()->isVisibleTo(bar));
    QCOMPARE(bar->progressBar()->value(), 40);
    QCOMPARE(bar->progressTextLabel()->text(), QStringLiteral("Loading"));

    bar->updateProgress(70, QStringLiteral("Almost"));
    QCOMPARE(bar->progressTextLabel()->text(), QStringLiteral("Almost"));
}

void tst_StatusBar::hideProgressStartsClean()
{
    bar->showProgress(QStringLiteral("Loading"));
    bar->updateProgress(55, QString());
    bar->hideProgress();
    QVERIFY(!bar->isProgressVisible());
    QVERIFY(bar->messageLabel()->isVisibleTo(bar));
    QVERIFY(bar->progressTextLabel()->text().isEmpty());
    // One below the minimum is where QProgressBar stands after a reset, so with a minimum of 0 the
    // value is -1 and not 0.
    QCOMPARE(bar->progressBar()->value(), bar->progressBar()->minimum() - 1);

    // An empty text keeps what the panel shows, so a "Loading" left over from the last use would
    // come up again here.
    bar->showProgress(QString());
    QVERIFY(bar->progressTextLabel()->text().isEmpty());
    QVERIFY(!bar->progressBar()->isVisibleTo(bar));
}

void tst_StatusBar::overwriteMarker()
{
    // Most windows never switch overwrite on: the marker comes with first use.
    QVERIFY(!bar->isOverwriteMode());
    QVERIFY(!bar->overwriteLabel());
    // The one label is the message label. The search goes through all descendants, so a marker
    // built too early would be counted.
    QCOMPARE(bar->findChildren<QLabel *>().size(), 1);
    bar->toggleOverwriteMode();
    QVERIFY(bar->isOverwriteMode());
    QLabel *marker = bar->overwriteLabel();
    QVERIFY(marker);
    QCOMPARE(marker->text(), QStringLiteral("OVR"));
    QVERIFY(marker->isVisibleTo(bar));
    QCOMPARE(marker->palette().color(QPalette::WindowText), ThemeColors::statusBarText());
    bar->toggleOverwriteMode();
    QVERIFY(!bar->isOverwriteMode());
    QVERIFY(!marker->isVisibleTo(bar));
    // Switching on again must reuse the marker: the address stays the same and the count of labels
    // stops at two.
    bar->toggleOverwriteMode();
    QCOMPARE(bar->overwriteLabel(), marker);
    QCOMPARE(bar->findChildren<QLabel *>().size(), 2);

    // Built after the bar, it still follows the theme. Only the colours switch, announced as a
    // theme change: the application's style and palette stay for the tests after this one.
    const bool dark = ThemeColors::isDarkMode();
    // The colours must switch before the signal goes out, because the slots that answer it read
    // the colours of the moment.
    ThemeColors::setDarkMode(!dark);
    emit ThemeManager::instance()->themeChanged(dark ? ThemeManager::Light : ThemeManager::Dark);
    // Both colours are only noted here and checked after the old mode is back. A failing check
    // leaves the function at once and would otherwise leave the switched mode to later tests.
    const QColor switched = ThemeColors::statusBarText();
    const QColor shown = marker->palette().color(QPalette::WindowText);
    ThemeColors::setDarkMode(dark);
    emit ThemeManager::instance()->themeChanged(dark ? ThemeManager::Dark : ThemeManager::Light);
    // If the two modes had the same text colour, the comparison below would prove nothing.
    QVERIFY(switched != ThemeColors::statusBarText());
    QCOMPARE(shown, switched);
    QCOMPARE(marker->palette().color(QPalette::WindowText), ThemeColors::statusBarText());
}

// Being started and having an active timer are two things: start() only marks the dots as running,
// and the timer follows whether the window can be seen.
void tst_StatusBar::dotWaveRunsOnlyWhileVisible()
{
    QWidget window;
    auto *dots = new DotWaveWidget(&window);
    dots->start();
    QVERIFY(dots->isRunning());
    QVERIFY2(!dots->isTimerActive(), "no repaints for a window nobody sees");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(dots->isTimerActive());
    const double before = dots->phase();
    // The phase moves with the timer, so it is polled until it differs from the value noted.
    QTRY_VERIFY(dots->phase() != before);
    window.hide();
    QVERIFY(!dots->isTimerActive());
    // Showing the window again is enough to resume, with no second start().
    window.show();
    QVERIFY(dots->isTimerActive());
    // Unlike hiding the window, stop() also hides the dots themselves.
    dots->stop();
    QVERIFY(!dots->isTimerActive());
    QVERIFY(dots->isHidden());
}

TESK_TEST_MAIN(tst_StatusBar)
#include "tst_statusbar.moc"
