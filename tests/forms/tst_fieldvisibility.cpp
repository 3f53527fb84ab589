/*
 * Builds one form from a table of field specs and checks which labels the show/hide menu offers,
 * and which fields change when one of its entries is saved. init() makes a fresh handler and form
 * for each test. Effects are not read from the widgets: the form's calls reach ScreenHandler,
 * whose trace on stderr is captured and parsed.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "FormField.h"
#include "Label.h"
#include "ScreenHandler.h"
#include "StderrCapture.h"

#include <QMenu>
#include <QRegularExpression>

#include <memory>

namespace {

// The three flags are copied to a Label, so they have no effect in a row whose text is null.
struct FieldSpec
{
    const char *colName;
    int tabIndex;
    const char *text; // null: not a label
    bool hidden;
    bool noshow;
    bool nohidemenu;
};

// A caption ("txx_") heads the fields that follow it in tab order up to the next caption.
const FieldSpec kFields[] = {
    {"txx_addr", 1, "Address", false, false, false},
    {"street", 2, nullptr, false, false, false},
    {"city", 3, nullptr, false, false, false},
    {"txx_bank", 4, "Bank", false, false, false},
    {"iban", 5, nullptr, false, false, false},
    {"legacy", 6, "Legacy", false, true, false},
    {"secret", 7, "Secret", true, false, false},
    {"fixed", 8, "Fixed", false, false, true},
    {"spacer", 9, "", false, false, false},
};

QStringList entriesOf(QMenu *menu)
{
    QStringList entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("--");
        else if (action->isCheckable())
            entries << (action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + action->text();
        else
            entries << action->text();
    }
    return entries;
}

// Gives the traced calls in call order: field='street' hidden=1 becomes "street=true". Other
// stderr output does not match and is skipped.
QStringList hiddenCalls(StderrCapture &err)
{
    QStringList calls;
    // Tied to the trace's exact wording, down to the blank at the end. If the wording changes, the
    // list comes out empty.
    static const QRegularExpression line(QStringLiteral("DEBUG setFieldHidden: field='([^']*)' hidden=([01]) "));
    auto it = line.globalMatch(err.text());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        calls << match.captured(1) + (match.captured(2) == QLatin1String("1") ? QStringLiteral("=true")
                                                                              : QStringLiteral("=false"));
    }
    return calls;
}

} // namespace

class tst_FieldVisibility : public QObject
{
    Q_OBJECT

public:
    // The handler's field trace shows each setFieldHidden the form makes; read once, so set first.
    static void initMain() { qputenv("TESK_FIELDTRACE", "1"); }

private slots:
    void init();
    void cleanup();

    void menuListsHideableLabels();
    void menuWithoutLabelsIsNotMade();
    void hidingCaptionHidesItsFields();
    void showingCaptionShowsItsFields();

private:
    // Declared before the form so that it is destroyed after it; the form holds a raw pointer to
    // the handler.
    std::unique_ptr<ScreenHandler> handler;
    std::unique_ptr<FglForm> form;
};

void tst_FieldVisibility::init()
{
    handler = std::make_unique<ScreenHandler>();
    form = std::make_unique<FglForm>(QStringLiteral("w_fields"), 0, 0);
    form->setScreenHandler(handler.get());
    // Counts from 0 while tab indexes start at 1: street has tab index 2 but position 1. Property
    // and record link must carry the same number.
    int position = 0;
    for (const FieldSpec &spec : kFields) {
        auto *descriptor = new FormField(form.get());
        descriptor->setColName(QString::fromLatin1(spec.colName));
        descriptor->setTabIndex(spec.tabIndex);
        form->addFglField(descriptor);
        QObject *widget = nullptr;
        // Only null means "no label": spacer has an empty text and still becomes a Label.
        if (spec.text) {
            auto *label = new Label(form.get());
            label->setText(QString::fromLatin1(spec.text));
            label->hidden = spec.hidden;
            label->noshow = spec.noshow;
            label->nohidemenu = spec.nohidemenu;
            widget = label;
        } else {
            widget = new QWidget(form.get());
        }
        widget->setObjectName(QString::fromLatin1(spec.colName));
        widget->setProperty("fieldId", position);
        form->addFieldWidget(widget);
        form->addScreenRecordLink(QStringLiteral("formonly"), {QString::fromLatin1(spec.colName), position});
        ++position;
    }
}

void tst_FieldVisibility::cleanup()
{
    form.reset();
    handler.reset();
}

void tst_FieldVisibility::menuListsHideableLabels()
{
    std::unique_ptr<QMenu> menu(form->createMenuHideShowFields(form.get()));
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("Show/Hide Fields"));
    // street, city and iban are no labels, secret is hidden and fixed has nohidemenu, so all five
    // are missing. legacy is listed unchecked because of noshow. spacer has no text to show, so
    // its column name stands in, without a check box.
    QCOMPARE(entriesOf(menu.get()), QStringList({"[x] Address", "[x] Bank", "[ ] Legacy", "spacer", "--",
                                                 "Show Default Fields"}));
    QCOMPARE(menu->actions().at(0)->objectName(), QStringLiteral("txx_addr"));
    QVERIFY2(menu->actions().at(3)->objectName().isEmpty(), "an entry without text has no name to save");
}

void tst_FieldVisibility::menuWithoutLabelsIsNotMade()
{
    FglForm bare(QStringLiteral("w_bare"), 0, 0);
    QVERIFY(!bare.createMenuHideShowFields(&bare));
}

void tst_FieldVisibility::hidingCaptionHidesItsFields()
{
    std::unique_ptr<QMenu> menu(form->createMenuHideShowFields(form.get()));
    QAction *address = menu->actions().at(0);
    // Changed before the capture begins, so that the list holds what saveFieldSettings() causes.
    // The group runs from txx_addr to just before txx_bank.
    address->setChecked(false);
    StderrCapture err;
    form->saveFieldSettings(address);
    QCOMPARE(hiddenCalls(err), QStringList({"txx_addr=true", "street=true", "city=true"}));
}

void tst_FieldVisibility::showingCaptionShowsItsFields()
{
    std::unique_ptr<QMenu> menu(form->createMenuHideShowFields(form.get()));
    QAction *bank = menu->actions().at(1);
    // Bank is checked already, so this changes nothing, yet saving still shows the whole group.
    // The flags hold no field back: legacy and secret are shown too.
    bank->setChecked(true);
    StderrCapture err;
    form->saveFieldSettings(bank);
    // No caption follows the last one, so every field after it in tab order goes with it.
    QCOMPARE(hiddenCalls(err), QStringList({"txx_bank=false", "iban=false", "legacy=false", "secret=false",
                                                 "fixed=false", "spacer=false"}));
}

TESK_TEST_MAIN(tst_FieldVisibility)
#include "tst_fieldvisibility.moc"
