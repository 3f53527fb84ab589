/*
 * Drives OptionsTab by mouse clicks and compares the places where a font choice ends up: the
 * application font, the window's text, the stored "font" entry and Display/fontSize. Application
 * font and settings outlast a single test, so init() resets them before each row. A test that
 * opens the font dialog first calls answerFontDialog(), whose timer answers from inside the
 * dialog's event loop. The remaining tests cover the default font, hiding, shortcuts and button
 * styles.
 */
#include "TestMain.h"

#include "DisplaySettings.h"
#include "OptionsTab.h"
#include "Screenshot.h"

#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

// The font options window: what it shows, what it stores, and its buttons.
class tst_OptionsTab : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void showsTheCurrentFont_data();
    void showsTheCurrentFont();
    void resetToTheDefault();
    void chosenFontIsStoredWithinLimits_data();
    void chosenFontIsStoredWithinLimits();
    void cancelledDialogStoresTheCurrentFont();
    void saveAndCloseOnlyHide();
    void buttonPictureSets();

private:
    // Answers the next font dialog: accepts with `font`, or cancels when it is null.
    void answerFontDialog(const QFont *font);
};

namespace {

// A fresh QSettings is enough: objects with the same names share their values within a process, so
// an entry is seen even before it reaches the disk.
QString storedFont()
{
    return QSettings(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client")).value(QStringLiteral("font")).toString();
}

} // namespace

void tst_OptionsTab::init()
{
    QApplication::setFont(QFont(QStringLiteral("Open Sans Semibold"), 10));
    QSettings(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client")).clear();
    TESK::saveDisplaySetting(QStringLiteral("Display/fontSize"), 10);
}

// Returns at once and leaves a timer looking for the dialog every 10 ms. Call it before the click,
// which returns only after the dialog is closed. If no dialog appears, the timer keeps running and
// would answer a later one.
void tst_OptionsTab::answerFontDialog(const QFont *font)
{
    // The lambda runs after this method has returned, so it takes the font by value and not the
    // caller's pointer.
    const QFont copy = font ? *font : QFont();
    const bool accept = font != nullptr;
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, copy, accept] {
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog closes, so that no further tick answers it again; deleteLater
        // because the timer is still emitting the signal that runs this code.
        poll->stop();
        poll->deleteLater();
        if (accept) {
            dialog->setCurrentFont(copy);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    poll->start(10);
}

void tst_OptionsTab::showsTheCurrentFont_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    // A new window puts "(Default)" directly after the size, while the text after a reset has a
    // blank before it; each test expects its own form.
    QTest::newRow("default font, suffix without blank") << QFont(QStringLiteral("Open Sans Semibold"), 10)
                                                        << "Open Sans Semibold,10(Default)";
    QTest::newRow("another font") << QFont(QStringLiteral("DejaVu Sans"), 12) << "DejaVu Sans,12";
    QTest::newRow("same family, other size") << QFont(QStringLiteral("Open Sans Semibold"), 11) << "Open Sans Semibold,11";
}

void tst_OptionsTab::showsTheCurrentFont()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    QApplication::setFont(font);
    OptionsTab options;
    QCOMPARE(options.fontText(), text);
    QVERIFY(options.findChild<QLineEdit *>()->isReadOnly());
}

void tst_OptionsTab::resetToTheDefault()
{
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    OptionsTab options;
    QSignalSpy messages(&options, &OptionsTab::showMessage);
    QTest::mouseClick(options.resetButton(), Qt::LeftButton);
    QCOMPARE(options.fontText(), QStringLiteral("Open Sans Semibold,10 (Default)"));
    QCOMPARE(QApplication::font().family(), QStringLiteral("Open Sans Semibold"));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), QStringLiteral("Font set to default"));
    QCOMPARE(storedFont(), QApplication::font().toString());
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 0).toInt(), 10);
}

void tst_OptionsTab::chosenFontIsStoredWithinLimits_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("stored");
    QTest::newRow("20 points stores 16") << 20 << 16;
    QTest::newRow("4 points stores 6") << 4 << 6;
    QTest::newRow("12 points as it is") << 12 << 12;
}

void tst_OptionsTab::chosenFontIsStoredWithinLimits()
{
    QFETCH(int, points);
    QFETCH(int, stored);
    OptionsTab options;
    QSignalSpy messages(&options, &OptionsTab::showMessage);
    const QFont chosen(QStringLiteral("DejaVu Sans"), points);
    answerFontDialog(&chosen);
    QTest::mouseClick(options.selectButton(), Qt::LeftButton);
    // Applied now at its own size; stored within 6 to 16 for the next start.
    QCOMPARE(QApplication::font().pointSize(), points);
    QCOMPARE(options.fontText(), QStringLiteral("DejaVu Sans,%1").arg(points));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), QStringLiteral("Font set to DejaVu Sans,%1").arg(points));
    // Only Display/fontSize is limited: for 20 points the "font" entry still describes a 20 point
    // font, while the size reads 16.
    QCOMPARE(storedFont(), QApplication::font().toString());
    // The fallback 0 and the 10 from init() both differ from 16, 6 and 12, so each row proves that
    // the size was written.
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 0).toInt(), stored);
}

// Cancelling sends no message and changes no font, yet both settings are written: 13 replaces the
// 10 from init().
void tst_OptionsTab::cancelledDialogStoresTheCurrentFont()
{
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    OptionsTab options;
    QSignalSpy messages(&options, &OptionsTab::showMessage);
    answerFontDialog(nullptr);
    QTest::mouseClick(options.selectButton(), Qt::LeftButton);
    QCOMPARE(messages.size(), 0);
    QCOMPARE(options.fontText(), QStringLiteral("DejaVu Sans,13"));
    QCOMPARE(storedFont(), QApplication::font().toString());
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 0).toInt(), 13);
}

void tst_OptionsTab::saveAndCloseOnlyHide()
{
    OptionsTab options;
    options.setWindowTitle(QStringLiteral("TESK - Font Settings"));
    options.show();
    saveScreenshot(&options, QStringLiteral("options-font-window"));
    // The window lives on the stack and is shown again after this click, so neither button may
    // delete it.
    QTest::mouseClick(options.saveButton(), Qt::LeftButton);
    QVERIFY(!options.isVisible());
    options.show();
    QTest::mouseClick(options.closeButton(), Qt::LeftButton);
    QVERIFY(!options.isVisible());
    QCOMPARE(options.saveButton()->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(options.closeButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    // Saving stores nothing of its own: the choice was stored when it was made.
    QVERIFY(storedFont().isEmpty());
}

void tst_OptionsTab::buttonPictureSets()
{
    // The set name goes into two picture names, the plain one and the "_grau" one; the two gelb
    // pictures belong to the style as well.
    const QString green = OptionsTab::buttonStyle(QStringLiteral("gruen"));
    QVERIFY(green.contains(QStringLiteral("BRISEL_11_btn_dialog_gruen.png")));
    QVERIFY(green.contains(QStringLiteral("BRISEL_11_btn_dialog_gruen_grau.png")));
    QVERIFY(green.contains(QStringLiteral("BRISEL_11_btn_dialog_gelb.png")));
    QVERIFY(green.contains(QStringLiteral("BRISEL_11_btn_dialog_gelb_grau.png")));
    QVERIFY(!green.contains(QStringLiteral("blau")));
    OptionsTab options;
    QCOMPARE(options.closeButton()->styleSheet(), OptionsTab::buttonStyle(QStringLiteral("rot")));
    QCOMPARE(options.closeButton()->iconSize(), QSize(53, 37));
}

TESK_TEST_MAIN(tst_OptionsTab)
#include "tst_optionstab.moc"
