// The buttons of date and button fields are rules of the form's sheet: a themed form's date and
// button fields carry no sheet of their own and look as they did with one, beside fields with
// server colours.
#include "FieldLooks.h"
#include "FglForm.h"
#include "FormFixtures.h"
#include "Label.h"
#include "Screenshot.h"
#include "TestMain.h"
#include "ThemeManager.h"
#include "WidgetHelper.h"
#include "XML2Style.h"

#include <QFile>
#include <QImage>

#include <memory>

namespace {

QString themeSheet()
{
    QFile file(QStringLiteral(":/styles/default_tesk4.4st"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QDomDocument document;
    document.setContent(file.readAll());
    XML2Style converter;
    converter.readXML(document);
    return converter.getStyleSheet();
}

QString field(const QString &name, int row, const QString &widget)
{
    return QStringLiteral("<FormField name=\"t.%1\" colName=\"%1\" sqlTabName=\"t\" sqlType=\"CHAR(20)\" "
                          "fieldId=\"%2\" tabIndex=\"%3\">%4</FormField>")
        .arg(name)
        .arg(row)
        .arg(row + 1)
        .arg(widget.arg(row));
}

// Labels, line fields, a multi-line field, date and button fields, one row each.
QDomDocument lookForm()
{
    const QString edit = QStringLiteral("<Edit width=\"20\" posX=\"12\" posY=\"%1\" gridWidth=\"20\"/>");
    QString grid;
    const QStringList edits = {QStringLiteral("plain"), QStringLiteral("red"),   QStringLiteral("green"),
                               QStringLiteral("blue_rev"), QStringLiteral("cyan_off"), QStringLiteral("focused")};
    int row = 0;
    for (const QString &name : edits) {
        grid += QStringLiteral("<Label text=\"%1\" posX=\"0\" posY=\"%2\" gridWidth=\"10\"/>").arg(name).arg(row);
        grid += field(name, row++, edit);
    }
    for (const char *caption : {"caption1", "caption2", "caption3"})
        grid += field(QLatin1String(caption), row++,
                      QStringLiteral("<Label text=\"") + QLatin1String(caption)
                          + QStringLiteral("\" width=\"20\" posX=\"12\" posY=\"%1\" gridWidth=\"20\"/>"));
    grid += field(QStringLiteral("notes"), row++,
                  QStringLiteral("<TextEdit width=\"20\" height=\"2\" posX=\"12\" posY=\"%1\" gridWidth=\"20\" "
                                 "gridHeight=\"2\"/>"));
    ++row;
    grid += field(QStringLiteral("day"), row++,
                  QStringLiteral("<DateEdit width=\"10\" posX=\"12\" posY=\"%1\" gridWidth=\"10\"/>"));
    grid += field(QStringLiteral("coloured_day"), row++,
                  QStringLiteral("<DateEdit width=\"10\" posX=\"12\" posY=\"%1\" gridWidth=\"10\"/>"));
    grid += field(QStringLiteral("pick"), row++,
                  QStringLiteral("<ButtonEdit width=\"20\" posX=\"12\" posY=\"%1\" gridWidth=\"20\" "
                                 "image=\"ok_gruen\" action=\"pick\"/>"));
    grid += field(QStringLiteral("own"), row++,
                  QStringLiteral("<ButtonEdit width=\"20\" posX=\"12\" posY=\"%1\" gridWidth=\"20\" "
                                 "image=\"no_such_icon\" action=\"own\"/>"));
    return document(QStringLiteral("<Form width=\"40\" height=\"%1\"><VBox><Grid>%2</Grid></VBox></Form>")
                        .arg(row)
                        .arg(grid));
}

// A form with the sheet, its fields coloured as a program displays them; "focused" has focus.
std::unique_ptr<FglForm> colouredForm(const QString &sheet)
{
    auto form = std::make_unique<FglForm>(QStringLiteral("w_looks"), 0, 0);
    form->setStyleSheetOnArrival(sheet);
    form->setFormLayout(lookForm());
    const QList<QPair<QString, int>> attributes = {
        {QStringLiteral("red"), 0x100},      {QStringLiteral("green"), 0x200},   {QStringLiteral("blue_rev"), 0x1400},
        {QStringLiteral("cyan_off"), 0x600}, {QStringLiteral("focused"), 0x300}, {QStringLiteral("notes"), 0x500},
        {QStringLiteral("plain"), 0},        {QStringLiteral("coloured_day"), 0x100}};
    for (const auto &attribute : attributes) {
        auto *widget = form->findChild<QWidget *>(attribute.first);
        if (!widget)
            return nullptr;
        WidgetHelper::setDisplayAttributes(attribute.second, widget);
        WidgetHelper::setFieldText(widget, attribute.first + QStringLiteral(" text"));
        widget->setEnabled(attribute.first != QLatin1String("cyan_off"));
    }
    // Labels in the colours a program gives its captions, the theme's text among them.
    int code = 0x400 | 0x8000;
    const QList<Label *> labels = form->formWidget()->findChildren<Label *>();
    if (labels.size() < 3)
        return nullptr;
    for (Label *label : labels) {
        WidgetHelper::setDisplayAttributes(code, label);
        WidgetHelper::setFieldText(label, label->objectName());
        code = code == (0x400 | 0x8000) ? 0x100 : code + 0x100;
    }
    form->resize(420, 420);
    form->show();
    return form;
}

QImage looks(FglForm *form)
{
    if (!QTest::qWaitForWindowActive(form))
        return QImage();
    auto *focused = form->findChild<QWidget *>(QStringLiteral("focused"));
    focused->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([focused] { return focused->hasFocus(); }))
        return QImage();
    return form->formWidget()->grab().toImage();
}

// The field widgets of the form that have a sheet of their own.
QStringList ownSheets(FglForm *form)
{
    QStringList names;
    for (QWidget *widget : form->formWidget()->findChildren<QWidget *>()) {
        if (!widget->styleSheet().isEmpty())
            names << QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
    }
    return names;
}

} // namespace

// Counts the paints of each widget.
class PaintCounter : public QObject
{
public:
    QHash<QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return QObject::eventFilter(watched, event);
    }
};

class tst_FieldLooks : public QObject
{
    Q_OBJECT

private slots:
    void looksComeFromTheFormSheet_data();
    void looksComeFromTheFormSheet();
    void eachWidgetIsPaintedOnceAtFirstShow();
};

void tst_FieldLooks::looksComeFromTheFormSheet_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

void tst_FieldLooks::looksComeFromTheFormSheet()
{
    QFETCH(bool, dark);
    ThemeManager::instance()->setTheme(dark ? ThemeManager::Dark : ThemeManager::Light);
    const QString theme = themeSheet();
    QVERIFY(!theme.isEmpty());

    // The theme without the rules: each field takes its look from a sheet of its own.
    const auto own = colouredForm(theme);
    QVERIFY(own);
    const QImage ownLook = looks(own.get());
    QVERIFY(!ownLook.isNull());
    QVERIFY(ownSheets(own.get()).size() >= 8);
    own->setAllowClose(true);

    const auto ruled = colouredForm(theme + FieldLooks::rules());
    QVERIFY(ruled);
    const QImage ruledLook = looks(ruled.get());
    // Only the button field without a themed icon keeps its own picture; colours stay the
    // fields' own, and on a date field the colour sheet is its whole look, as before.
    QStringList kept = ownSheets(ruled.get());
    QVERIFY(kept.removeOne(QStringLiteral("ButtonEdit own")));
    QVERIFY(kept.contains(QStringLiteral("DateEdit coloured_day")));
    QVERIFY(!kept.contains(QStringLiteral("DateEdit day")));
    QVERIFY(!kept.contains(QStringLiteral("ButtonEdit pick")));
    QCOMPARE(ruledLook.size(), ownLook.size());
    saveScreenshot(ruledLook, dark ? QStringLiteral("field-looks-dark") : QStringLiteral("field-looks-light"));
    if (ruledLook != ownLook)
        saveScreenshot(ownLook, dark ? QStringLiteral("field-looks-own-dark") : QStringLiteral("field-looks-own-light"));
    QVERIFY2(ruledLook == ownLook, "the rules of the form's sheet draw what sheets of their own drew");
    ruled->setAllowClose(true);
    ThemeManager::instance()->setTheme(ThemeManager::Light);
}

// Nothing of a new form is laid out again once it shows: each widget is painted once.
void tst_FieldLooks::eachWidgetIsPaintedOnceAtFirstShow()
{
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    auto form = std::make_unique<FglForm>(QStringLiteral("w_paints"), 0, 0);
    form->setStyleSheetOnArrival(themeSheet() + FieldLooks::rules());
    form->setFormLayout(lookForm());
    form->resize(420, 420);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(counter.paints.value(form->formWidget()) > 0);
    // What the first show left posted (layouts, updates) runs before the count.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&counter);
    QStringList twice;
    for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it) {
        if (it.value() > 1)
            twice << QStringLiteral("%1 %2 (%3)")
                         .arg(QLatin1String(it.key()->metaObject()->className()), it.key()->objectName())
                         .arg(it.value());
    }
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral(", "))));
    form->setAllowClose(true);
}

TESK_TEST_MAIN(tst_FieldLooks)
#include "tst_fieldlooks.moc"
