// The field help popup on a real X server with a window manager: one popup at a time, centred
// on the primary screen, closed by keys with a fade and by a click outside at once.
#include "TestMain.h"

#include "FieldHelpManager.h"
#include "FieldHelpWidget.h"
#include "Screenshot.h"
#include "XDoTool.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

// Drives the popup through the FieldHelpManager singleton and holds it in QPointers, since a
// closed popup deletes itself. As a fade takes time, checks often accept "gone" and "fading out"
// alike.
class tst_FieldHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void oneCentredPopupAtATime();
    void keysFadeItOut_data();
    void keysFadeItOut();
    void clickOutsideClosesAtOnce();
    void longTextScrolls();
    void emptyStillShows();
    void nestedTables_data();
    void nestedTables();

private:
    static FieldHelpWidget *shown(const QString &title, const QString &text);
};

void tst_FieldHelp::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_FieldHelp::cleanup()
{
    // Noted before closing, because the manager may let go of the popup at once. Waiting for its
    // deletion keeps a fading popup out of the next test.
    QPointer<FieldHelpWidget> popup = FieldHelpManager::instance()->currentPopup();
    FieldHelpManager::instance()->closeCurrentHelp();
    QTRY_VERIFY(popup.isNull());
}

// Gives a null pointer when the manager has no popup or it does not reach the screen in time, so a
// caller's QVERIFY on the result covers both.
FieldHelpWidget *tst_FieldHelp::shown(const QString &title, const QString &text)
{
    FieldHelpManager::instance()->showHelp(title, text);
    FieldHelpWidget *popup = FieldHelpManager::instance()->currentPopup();
    if (popup && !QTest::qWaitForWindowExposed(popup))
        return nullptr;
    return popup;
}

void tst_FieldHelp::oneCentredPopupAtATime()
{
    QPointer<FieldHelpWidget> first = shown(QStringLiteral("T"), QStringLiteral("<b>x</b>"));
    QVERIFY(first);
    QPointer<FieldHelpWidget> second = shown(QStringLiteral("Kundennummer"), QStringLiteral("Die <b>Nummer</b> des Kunden."));
    QVERIFY(second);
    // The old popup is still there when the new one opens, but already on its way out; the manager
    // counts just the new one as current.
    QVERIFY(first->isFadingOut());
    QTRY_VERIFY(first.isNull());
    QCOMPARE(FieldHelpManager::instance()->currentPopup(), second.data());
    QVERIFY(second->isVisible() && !second->isFadingOut());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Whole-number division as in QRect::center(): in an area of 0 to 1023 by 0 to 767 the centre
    // is 511, 383, and a popup of 300 by 150 stands at 361, 308.
    QCOMPARE(second->pos(), QPoint((area.left() + area.right()) / 2 - second->width() / 2,
                                   (area.top() + area.bottom()) / 2 - second->height() / 2));
    // The popup follows its content within these bounds; longTextScrolls() reaches the upper
    // height and emptyStillShows() checks the lower ends.
    QVERIFY(second->width() >= 300 && second->width() <= 500);
    QVERIFY(second->height() >= 150 && second->height() <= 400);
    QTRY_VERIFY(second->hasFocus());
    QCOMPARE(second->titleLabel()->text(), QStringLiteral("Kundennummer"));
    QCOMPARE(second->textLabel()->textFormat(), Qt::RichText);
    saveScreenshot(second, QStringLiteral("fieldhelp-popup"));

    // A third request closes the second.
    QPointer<FieldHelpWidget> third = shown(QStringLiteral("Ort"), QStringLiteral("Wohnort"));
    QVERIFY(second.isNull() || second->isFadingOut());
    QTRY_VERIFY(second.isNull());
    QCOMPARE(FieldHelpManager::instance()->currentPopup(), third.data());
}

void tst_FieldHelp::keysFadeItOut_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Return") << "Return";
    // The keypad's Enter is a key of its own in Qt (Key_Enter, not Key_Return), so it needs its
    // own row.
    QTest::newRow("Enter") << "KP_Enter";
}

void tst_FieldHelp::keysFadeItOut()
{
    QFETCH(QString, key);
    QPointer<FieldHelpWidget> popup = shown(QStringLiteral("Hilfe"), QStringLiteral("Text"));
    QVERIFY(popup);
    // The real key goes to whatever has the focus, so sending it earlier could miss the popup.
    QTRY_VERIFY(popup->hasFocus());
    QVERIFY(XDoTool::key(key));
    // The fade may be over between two polls; a popup already gone counts too.
    QTRY_VERIFY(popup.isNull() || popup->isFadingOut());
    // The key again during the fade-out changes nothing.
    if (popup)
        QTest::keyClick(popup.data(), Qt::Key_Escape);
    QTRY_VERIFY(popup.isNull());
    QVERIFY(!FieldHelpManager::instance()->currentPopup());
}

void tst_FieldHelp::clickOutsideClosesAtOnce()
{
    QPointer<FieldHelpWidget> popup = shown(QStringLiteral("Hilfe"), QStringLiteral("Text"));
    QVERIFY(popup);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint outside = area.topLeft() + QPoint(20, 20);
    // Makes sure the corner point is outside, or the click would prove nothing.
    QVERIFY(!popup->geometry().contains(outside));
    // A real click, because it does not land on the popup, which still has to notice it.
    QVERIFY(XDoTool::run({QStringLiteral("mousemove"), QString::number(outside.x()), QString::number(outside.y()),
                          QStringLiteral("click"), QStringLiteral("1")}));
    // Closed without a fade: gone, never faded.
    QTRY_VERIFY(popup.isNull() || !popup->isVisible());
    QVERIFY(popup.isNull() || !popup->isFadingOut());
    QTRY_VERIFY(!FieldHelpManager::instance()->currentPopup());
}

void tst_FieldHelp::longTextScrolls()
{
    QString text;
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("Zeile %1<br>").arg(i);
    QPointer<FieldHelpWidget> popup = shown(QStringLiteral("Lang"), text);
    QVERIFY(popup);
    // Sixty lines need more than the greatest height, so the popup stops there and the rest
    // scrolls.
    QCOMPARE(popup->height(), 400);
    QScrollBar *bar = popup->scrollArea()->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->width(), 8);
}

void tst_FieldHelp::emptyStillShows()
{
    QPointer<FieldHelpWidget> popup = shown(QString(), QString());
    QVERIFY(popup);
    QVERIFY(popup->width() >= 300 && popup->height() >= 150);
    const QList<QLabel *> labels = popup->findChildren<QLabel *>();
    // The hint is looked up by its text, as one of the labels, and must be visible even when title
    // and text are empty.
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
        return label->text() == QLatin1String("Press Escape or click to close") && label->isVisible();
    }));
}

void tst_FieldHelp::nestedTables_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::TextFormat>("format");
    QTest::addColumn<QString>("shown");

    // Builds the given number of tables inside one another around "A &amp; B". Rows that stay rich
    // text expect the markup unchanged; plain ones expect it stripped and the entity decoded to "A
    // & B".
    const auto nested = [](int levels) {
        return QStringLiteral("<table><tr><td>").repeated(levels) + QStringLiteral("A &amp; B")
               + QStringLiteral("</td></tr></table>").repeated(levels);
    };
    QTest::newRow("a table in a table") << nested(2) << Qt::RichText << nested(2);
    // Six is the last depth kept as rich text; the next row shows seven falling back.
    QTest::newRow("six levels") << nested(6) << Qt::RichText << nested(6);
    QTest::newRow("seven levels") << nested(7) << Qt::PlainText << "A & B";
    QTest::newRow("25 levels") << nested(25) << Qt::PlainText << "A & B";
    // Upper case, an attribute and no closing tags: depth must be counted from the opening tags,
    // without waiting for an end.
    QTest::newRow("4,000 tables never closed")
        << QStringLiteral("<TABLE border=1><tr><td>").repeated(4000) + QStringLiteral("x") << Qt::PlainText << "x";
    // Depth counts, not number: eighteen tables, but six at the deepest point.
    QTest::newRow("six levels beside each other")
        << nested(6).repeated(3) << Qt::RichText << nested(6).repeated(3);
    // List items may be left open in HTML. Even with each tag counted as open, the 41 here stay
    // under the limit of 100.
    const QString items = QStringLiteral("<ul>") + QStringLiteral("<li>Punkt<br>").repeated(20) + QStringLiteral("</ul>");
    QTest::newRow("twenty items left open") << items << Qt::RichText << items;
    // No table at all, so it is the general limit of 100 levels that applies.
    QTest::newRow("4,000 nested bold") << QStringLiteral("<b>").repeated(4000) + QStringLiteral("x") << Qt::PlainText << "x";
}

// Nested tables doubled the layout's time per level: deeper than any help text nests them, the
// text is shown without its markup.
void tst_FieldHelp::nestedTables()
{
    QFETCH(QString, text);
    QFETCH(Qt::TextFormat, format);
    // This local hides the function shown(), hence the this-> at the call below.
    QFETCH(QString, shown);
    if (format == Qt::PlainText)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^FieldHelpWidget: markup nested \\d+ levels deep, tables \\d+ \\(at most 100 and 6\\) shown as plain text$")));
    // The title is bounded alike.
    QPointer<FieldHelpWidget> popup = this->shown(text, text);
    QVERIFY(popup);
    QCOMPARE(popup->textLabel()->textFormat(), format);
    QCOMPARE(popup->textLabel()->text(), shown);
    if (format == Qt::PlainText) {
        QCOMPARE(popup->titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(popup->titleLabel()->text(), shown);
    }
}

TESK_TEST_MAIN(tst_FieldHelp)
#include "tst_fieldhelp.moc"
