/*
 * Checks who gets a key press, given a snapshot of focus, popup and form state. Qt Test runs
 * route_data() first and then route() once for each of its rows; contextOf() turns the numbers and
 * flag bits of a row into a KeyContext, and four KeyRouter answers are compared with the row.
 * utilityWindowClasses() needs no snapshot, because it asks about class names and meta objects.
 * The rows share no state, so one can be changed without touching the others.
 */
#include "TestMain.h"

#include "KeyRouter.h"
#include "WebBrowser.h"

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_keyrouter {

// Who owns a key: the route of a snapshot and the three questions the key filters ask.
namespace {

// Powers of two, so that a row can join them in one int column: Popup | Search | InForm | Reserved
// is 1 + 4 + 16 + 64 = 85. A lone enumerator keeps the type Flag, and Qt Test checks a value's
// type against its column, hence int(InForm) in the rows with a single flag.
enum Flag {
    Popup = 1,
    Pulldown = 2,
    Search = 4,
    Utility = 8,
    InForm = 16,
    OnMenuButton = 32,
    Reserved = 64
};

// Each flag is masked out by its own bit and becomes a bool, so flags of 0 describe focus outside
// the form with no popup, no palette and nothing reserved.
KeyContext contextOf(int key, int modifiers, int state, int flags, const QString &focusClass = QStringLiteral("LineEdit"))
{
    KeyContext c;
    c.key = key;
    c.modifiers = modifiers;
    c.formState = state;
    c.focusClass = focusClass;
    c.popupActive = flags & Popup;
    c.popupIsFormPulldown = flags & Pulldown;
    c.searchPaletteVisible = flags & Search;
    c.inUtilityWindow = flags & Utility;
    c.focusInActiveForm = flags & InForm;
    c.focusOnRingMenuButton = flags & OnMenuButton;
    c.formReservesKey = flags & Reserved;
    return c;
}

// The browser of the web module, in its manner: a class of its own over WebBrowser.
class DerivedBrowser : public WebBrowser
{
    Q_OBJECT
};

} // namespace

class tst_KeyRouter : public QObject
{
    Q_OBJECT

private slots:
    void route_data();
    void route();
    void utilityWindowClasses();
};

void tst_KeyRouter::route_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The states as the row names use them: 1 MENU, 2 INPUT, 3 CONSTRUCT, 4 DISPLAY ARRAY, 5 INPUT
    // ARRAY.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("focusClass");
    QTest::addColumn<int>("route");
    QTest::addColumn<bool>("focusOwns");
    QTest::addColumn<bool>("menuShortcut");

    const int none = Qt::NoModifier;
    const QString edit = QStringLiteral("LineEdit");
    // Route codes: 0 popup, 1 search, 2 utility window, 3 form reserved, 4 ring-menu button,
    // 5 form menu, 6 default.
    QTest::newRow("popup first") << int(Qt::Key_F5) << none << 2 << (Popup | Search | InForm | Reserved) << edit << 0
                                 << false << false;
    QTest::newRow("search palette") << int(Qt::Key_A) << none << 2 << (Search | InForm) << edit << 1 << false << false;
    // The Utility flag is not set here: the class name of the focus widget is enough for route 2,
    // and it wins over a key the form has reserved.
    QTest::newRow("AI panel: whatever the key") << int(Qt::Key_F5) << none << 2 << (InForm | Reserved)
                                                << "AiAssistantPanel" << 2 << false << false;
    QTest::newRow("inside a utility window") << int(Qt::Key_Escape) << none << 1 << (Utility | InForm | Reserved) << edit
                                             << 2 << false << false;
    QTest::newRow("F5 reserved in the form") << int(Qt::Key_F5) << none << 2 << (InForm | Reserved) << edit << 3 << false
                                             << false;
    QTest::newRow("F35 reserved") << int(Qt::Key_F35) << none << 1 << (InForm | Reserved) << edit << 3 << false << false;
    // The same key and state as "F5 reserved in the form" but without InForm: a reservation counts
    // only while the focus is in the form. The key then falls through to 6 in INPUT, and to 5 in
    // the MENU row below.
    QTest::newRow("F5 reserved, focus outside the form") << int(Qt::Key_F5) << none << 2 << int(Reserved) << edit << 6
                                                         << false << false;
    QTest::newRow("F5 reserved, focus outside, MENU") << int(Qt::Key_F5) << none << 1 << int(Reserved) << edit << 5
                                                      << false << true;
    QTest::newRow("Escape not reserved in INPUT") << int(Qt::Key_Escape) << none << 2 << int(InForm) << edit << 6 << false
                                                  << false;
    QTest::newRow("Return on a menu button") << int(Qt::Key_Return) << none << 1 << (InForm | OnMenuButton)
                                             << "QPushButton" << 4 << true << false;
    QTest::newRow("keypad Enter on a menu button") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1
                                                   << (InForm | OnMenuButton) << "QPushButton" << 4 << true << false;
    // Shift takes Return away from the button and gives it to the menu, while the keypad modifier
    // in the row above changes nothing.
    QTest::newRow("Shift+Return on a menu button: the MENU") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 1
                                                             << (InForm | OnMenuButton) << "QPushButton" << 5 << false
                                                             << true;
    QTest::newRow("letter in INPUT") << int(Qt::Key_A) << none << 2 << int(InForm) << edit << 6 << true << false;
    QTest::newRow("Shift+letter in INPUT") << int(Qt::Key_A) << int(Qt::ShiftModifier) << 2 << int(InForm) << edit << 6
                                           << true << false;
    // Shift still types a letter, so the row above stays with the focus widget; Ctrl makes the key
    // a shortcut, and the field no longer owns it.
    QTest::newRow("Ctrl+letter in INPUT") << int(Qt::Key_A) << int(Qt::ControlModifier) << 2 << int(InForm) << edit << 6
                                          << false << false;
    QTest::newRow("letter in CONSTRUCT") << int(Qt::Key_A) << none << 3 << int(InForm) << edit << 6 << true << false;
    // 0xE4 is 228, a letter in the upper half of Latin-1, so the test for typed characters must
    // reach beyond ASCII. Key_Left, further down, lies above 255 and is not the field's by that
    // rule.
    QTest::newRow("letter in INPUT ARRAY") << int(0xE4) << none << 5 << int(InForm) << edit << 6 << true << false;
    QTest::newRow("letter in DISPLAY ARRAY") << int(Qt::Key_A) << none << 4 << int(InForm) << edit << 6 << false << false;
    QTest::newRow("letter in MENU") << int(Qt::Key_A) << none << 1 << int(InForm) << edit << 5 << false << true;
    QTest::newRow("letter in INPUT, focus outside") << int(Qt::Key_A) << none << 2 << 0 << edit << 6 << false << false;
    QTest::newRow("beyond Latin-1 in INPUT") << int(Qt::Key_Left) << none << 2 << int(InForm) << edit << 6 << false
                                             << false;
    QTest::newRow("Escape with the form's pulldown open") << int(Qt::Key_Escape) << none << 1
                                                          << (Popup | Pulldown | InForm) << edit << 0 << false << false;
    // The route stays 0 because a popup is open, yet the menu still owns Alt+N, since the popup is
    // the form's own pulldown. The next row drops Pulldown and the answer turns to false.
    QTest::newRow("Alt shortcut with the form's pulldown open") << int(Qt::Key_N) << int(Qt::AltModifier) << 1
                                                                << (Popup | Pulldown | InForm) << edit << 0 << false
                                                                << true;
    QTest::newRow("Alt shortcut with a foreign popup") << int(Qt::Key_N) << int(Qt::AltModifier) << 1
                                                       << (Popup | InForm) << edit << 0 << false << false;
}

void tst_KeyRouter::route()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, state);
    QFETCH(int, flags);
    QFETCH(QString, focusClass);
    QFETCH(int, route);
    QFETCH(bool, focusOwns);
    QFETCH(bool, menuShortcut);
    const KeyContext context = contextOf(key, modifiers, state, flags, focusClass);
    QCOMPARE(KeyRouter::route(context), route);
    // Ties the two answers together: the form may reserve a key exactly when the route is 3. Rows
    // that set Reserved but expect 0, 2, 5 or 6 therefore check the refusal too.
    QCOMPARE(KeyRouter::formMayReserveKey(context), route == 3);
    QCOMPARE(KeyRouter::focusOwnsKey(context), focusOwns);
    QCOMPARE(KeyRouter::formMenuOwnsShortcut(context), menuShortcut);
}

void tst_KeyRouter::utilityWindowClasses()
{
    for (const char *name : {"MarkdownEditor", "TextEditorWidget", "WebBrowser", "HtmlEditor", "AiAssistantPanel"})
        QVERIFY2(KeyRouter::isUtilityWindowClass(QString::fromLatin1(name)), name);
    // The comparison is case-sensitive, and an empty name matches nothing.
    QVERIFY(!KeyRouter::isUtilityWindowClass(QStringLiteral("webbrowser")));
    QVERIFY(!KeyRouter::isUtilityWindowClass(QStringLiteral("FglForm")));
    QVERIFY(!KeyRouter::isUtilityWindowClass(QString()));
    // A class derived from one of the five counts by its base, not by a name of its own.
    QVERIFY(!KeyRouter::isUtilityWindowClass(QStringLiteral("WebBrowserWindow")));
    // Q_OBJECT gives DerivedBrowser a meta object with a name of its own. Without the macro,
    // staticMetaObject would be the one inherited from WebBrowser, and the check would pass
    // without following the base class.
    QVERIFY(KeyRouter::isUtilityWindowType(&DerivedBrowser::staticMetaObject));
    QVERIFY(!KeyRouter::isUtilityWindowType(&QObject::staticMetaObject));
    QVERIFY(!KeyRouter::isUtilityWindowType(nullptr));
}

TESK_TEST_MAIN_CORE(tst_KeyRouter)
} // namespace tst_keyrouter

#include "tst_keyrouter.moc"
