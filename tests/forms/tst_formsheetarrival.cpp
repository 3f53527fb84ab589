#include "TestMain.h"

#include "FglForm.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QDomDocument>
#include <QLineEdit>
#include <QScrollArea>

#include <memory>

namespace {

const QString themeSheet = QStringLiteral("QLineEdit { background-color: #654321; }");
const QColor themeBase(0x65, 0x43, 0x21);

QDomDocument oneFieldForm()
{
    QDomDocument document;
    document.setContent(QStringLiteral(
        "<Form width=\"40\" height=\"2\"><VBox><Grid><FormField name=\"t.f1\" colName=\"f1\" sqlTabName=\"t\" "
        "sqlType=\"CHAR(20)\" fieldId=\"0\" tabIndex=\"1\"><Edit width=\"20\" posX=\"0\" posY=\"0\" "
        "gridWidth=\"20\"/></FormField></Grid></VBox></Form>"));
    return document;
}

// What the form looked like when it was painted first.
class FirstPaint : public QObject
{
public:
    bool painted = false;
    QString sheet;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            sheet = static_cast<FglForm *>(watched)->appliedThemeSheet();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A parentless form's theme sheet waits until the form has its place, so that its tree is
// styled once: whatever comes first (a parent, a layout, a show), the sheet is there before
// anything of the form is styled or painted, and a sheet the server set meanwhile stays.
class tst_FormSheetArrival : public QObject
{
    Q_OBJECT

private slots:
    void arrivesBeforeTheFormIsUsed_data();
    void arrivesBeforeTheFormIsUsed();
    void serverSheetIsNotOverwritten();
    void frameShowsItsColour_data();
    void frameShowsItsColour();
};

void tst_FormSheetArrival::arrivesBeforeTheFormIsUsed_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("moved into its window") << QStringLiteral("parent");
    QTest::newRow("laid out without a window") << QStringLiteral("layout");
    QTest::newRow("shown on its own") << QStringLiteral("show");
    QTest::newRow("made inside its parent: at once") << QStringLiteral("child");
}

void tst_FormSheetArrival::arrivesBeforeTheFormIsUsed()
{
    QFETCH(QString, way);
    QWidget host;
    // Gone before the host, wherever it went.
    auto form = std::make_unique<FglForm>(QStringLiteral("w_sheet"), 0, 0, way == QLatin1String("child") ? &host : nullptr);
    form->setStyleSheetOnArrival(themeSheet);
    QCOMPARE(form->intendedStyleSheet(), themeSheet);
    if (way == QLatin1String("child")) {
        QCOMPARE(form->appliedThemeSheet(), themeSheet);
        return;
    }
    QVERIFY(form->styleSheet().isEmpty());

    if (way == QLatin1String("parent")) {
        form->setParent(&host);
        QCOMPARE(form->appliedThemeSheet(), themeSheet);
    } else if (way == QLatin1String("show")) {
        FirstPaint first;
        form->installEventFilter(&first);
        form->show();
        QTRY_VERIFY(first.painted);
        QCOMPARE(first.sheet, themeSheet);
    }
    // The fields are made under the sheet, wherever the form stands.
    form->setFormLayout(oneFieldForm());
    QCOMPARE(form->appliedThemeSheet(), themeSheet);
    QCOMPARE(form->fieldWidgets().size(), 1);
    auto *field = qobject_cast<QLineEdit *>(form->fieldWidgets().constFirst().data());
    QVERIFY(field);
    field->ensurePolished();
    QCOMPARE(field->palette().color(QPalette::Base), themeBase);
}

void tst_FormSheetArrival::serverSheetIsNotOverwritten()
{
    QWidget host;
    auto form = std::make_unique<FglForm>(QStringLiteral("w_sheet"), 0, 0);
    form->setStyleSheetOnArrival(themeSheet);
    QDomDocument styles;
    QVERIFY(styles.setContent(QStringLiteral("<StyleList><Style name=\"Window LineEdit\"><StyleAttribute "
                                             "name=\"background-color\" value=\"#00ff00\"/></Style></StyleList>")));
    form->setStyles(styles);
    const QString server = form->appliedThemeSheet();
    QVERIFY(!server.isEmpty());
    QVERIFY(server != themeSheet);
    QCOMPARE(form->intendedStyleSheet(), server);
    form->setParent(&host);
    form->setFormLayout(oneFieldForm());
    QCOMPARE(form->appliedThemeSheet(), server);
}

void tst_FormSheetArrival::frameShowsItsColour_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("rules in the theme's sheet") << themeSheet;
    QTest::newRow("rules on the frame: no sheet came") << QString();
}

// The frame's colour shows through its scroll area and the form widget, whether its rules came
// with the theme's sheet or, without one, sit on the frame, and follows a change of theme.
void tst_FormSheetArrival::frameShowsItsColour()
{
    QFETCH(QString, sheet);
    FglForm form(QStringLiteral("w_frame"), 0, 0);
    if (!sheet.isNull())
        form.setStyleSheetOnArrival(sheet);
    form.setFormLayout(oneFieldForm());
    form.resize(500, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *frame = form.formFrame();
    QCOMPARE(frame->styleSheet().isEmpty(), !sheet.isNull());
    QCOMPARE(form.appliedThemeSheet(), sheet);
    const QImage picture = frame->grab().toImage();
    const QColor shade = ThemeColors::backgroundColor();
    // Beside the field, through the scroll area and the form widget in it.
    QVERIFY(form.scrollArea());
    const QPoint inScrollArea = form.scrollArea()->mapTo(frame, form.scrollArea()->rect().bottomRight() - QPoint(4, 4));
    QCOMPARE(picture.pixelColor(inScrollArea), shade);

    // The other theme's colour, and the form's sheet kept.
    const ThemeManager::Theme before = ThemeManager::instance()->userPreference();
    ThemeManager::instance()->setTheme(ThemeColors::isDarkMode() ? ThemeManager::Light : ThemeManager::Dark);
    const QColor other = ThemeColors::backgroundColor();
    const QColor seen = frame->grab().toImage().pixelColor(inScrollArea);
    const QString kept = form.appliedThemeSheet();
    ThemeManager::instance()->setTheme(before);
    QVERIFY(other != shade);
    QCOMPARE(seen, other);
    QCOMPARE(kept, sheet);
}

TESK_TEST_MAIN(tst_FormSheetArrival)
#include "tst_formsheetarrival.moc"
