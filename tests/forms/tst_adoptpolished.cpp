/*
 * Checks that a widget built without a parent and then handed to adoptPolished ends up the same as
 * one built directly inside a styled form. Each data row carries two factories for the same kind
 * of widget, one for each way, and the test runs both through one form helper. The reference form
 * is shown, measured and hidden before the second one is built. Geometry, palette, font and a
 * pixel grab of the whole window are then compared.
 */
#include "TestMain.h"

#include "CheckBox.h"
#include "ComboBox.h"
#include "Edit.h"
#include "Label.h"
#include "Screenshot.h"
#include "adoptPolished.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// Field widgets made outside their form and moved in polished must be what the same widgets made
// in place are: children of the form, shown with it, under the form's style sheet.
class tst_AdoptPolished : public QObject
{
    Q_OBJECT

private slots:
    void asIfMadeInPlace_data();
    void asIfMadeInPlace();
    void withoutParentNothingHappens();
};

namespace {

using Maker = std::function<QWidget *(QWidget *parent)>;

// The form's part of the theme: a field, its focus and its label differ from Fusion's look.
const char *const formSheet =
    "QWidget#form { background-color: #ffffff; } "
    "QWidget#form LineEdit { selection-background-color: #fdb813; background-color: #e8f0ff; } "
    "QWidget#form LineEdit:disabled { background-color: #f7f7f7; color: #000000; } "
    "QWidget#form QLabel { color: #005a9f; padding: 2px; } "
    "QWidget#form QComboBox { background-color: #e8f0ff; padding: 1px 4px; } "
    "QWidget#form QCheckBox { color: #005a9f; spacing: 8px; }";

// A form under the sheet, its inner pane a sheet of its own as the client's viewport has, with
// the widget that `make` gives for `parent`.
std::unique_ptr<QWidget> form(const std::function<QWidget *(QWidget *pane)> &make, QWidget **made)
{
    // The object name must be "form": the selectors in formSheet start with QWidget#form, so under
    // another name none of them would match.
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("form"));
    window->setStyleSheet(QString::fromLatin1(formSheet));
    auto *outer = new QVBoxLayout(window.get());
    auto *pane = new QWidget(window.get());
    pane->setObjectName(QStringLiteral("viewport"));
    pane->setStyleSheet(QStringLiteral("#viewport { background-color: transparent; }"));
    outer->addWidget(pane);
    auto *inner = new QVBoxLayout(pane);
    *made = make(pane);
    // QLayout moves a widget with a different parent into the pane by itself, so a factory has to
    // call adoptPolished before it returns for the test to see its effect.
    inner->addWidget(*made);
    // Both forms get the same size, because images of different sizes never compare equal.
    window->resize(240, 80);
    return window;
}

} // namespace

// Each row gives the in-place factory, the adopting factory and the enabled state the adopted
// widget must end with. Where text or items are set after construction, the adopting factory sets
// them after the adoption, so content added to an adopted widget is covered too.
void tst_AdoptPolished::asIfMadeInPlace_data()
{
    QTest::addColumn<Maker>("inPlace");
    QTest::addColumn<Maker>("outside");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("form text") << Maker([](QWidget *p) { return new QLabel(QStringLiteral("Customer"), p); })
                               << Maker([](QWidget *p) {
                                      auto *label = new QLabel(QStringLiteral("Customer"));
                                      adoptPolished(label, p);
                                      return label;
                                  })
                               << true;
    // A line field is made disabled; its input enables it later.
    for (const bool inInput : {false, true}) {
        // Builds the factory for one way of making the field: edit(false) passes the pane to the
        // constructor, edit(true) constructs with no parent and adopts afterwards. The factories
        // run after this function has returned, so both flags are captured by value.
        const auto edit = [inInput](bool outside) {
            return Maker([inInput, outside](QWidget *p) {
                auto *made = new Edit(outside ? nullptr : p);
                if (outside)
                    adoptPolished(made, p);
                if (inInput)
                    made->setEnabled(true);
                made->setText(QStringLiteral("4711"));
                return made;
            });
        };
        QTest::newRow(inInput ? "line field in input" : "line field") << edit(false) << edit(true) << inInput;
    }
    QTest::newRow("choice field") << Maker([](QWidget *p) {
                                         auto *combo = new ComboBox(p);
                                         combo->addItems({QStringLiteral("Basel"), QStringLiteral("Bern")});
                                         return combo;
                                     })
                                  << Maker([](QWidget *p) {
                                         auto *combo = new ComboBox(nullptr);
                                         adoptPolished(combo, p);
                                         combo->addItems({QStringLiteral("Basel"), QStringLiteral("Bern")});
                                         return combo;
                                     })
                                  << false;
    QTest::newRow("check field") << Maker([](QWidget *p) { return new CheckBox(QStringLiteral("paid"), p); })
                                 << Maker([](QWidget *p) {
                                        auto *box = new CheckBox(QStringLiteral("paid"), nullptr);
                                        adoptPolished(box, p);
                                        return box;
                                    })
                                 << true;
    QTest::newRow("display field") << Maker([](QWidget *p) {
                                          auto *label = new Label(p);
                                          label->setText(QStringLiteral("Basel"));
                                          return label;
                                      })
                                   << Maker([](QWidget *p) {
                                          auto *label = new Label(nullptr);
                                          adoptPolished(label, p);
                                          label->setText(QStringLiteral("Basel"));
                                          return label;
                                      })
                                   << true;
}

// The reference values are copied while their form is still shown, then compared with the adopted
// widget in its own exposed form. The helper runs the factory before the window is shown, so the
// adoption takes place in a form that is still hidden.
void tst_AdoptPolished::asIfMadeInPlace()
{
    QFETCH(Maker, inPlace);
    QFETCH(Maker, outside);
    QFETCH(bool, enabled);

    // One window at a time: an enabled field draws otherwise in an inactive window.
    QWidget *reference = nullptr;
    const auto referenceForm = form(inPlace, &reference);
    referenceForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(referenceForm.get()));
    const QImage expected = referenceForm->grab().toImage();
    const QRect referenceGeometry = reference->geometry();
    const QPalette referencePalette = reference->palette();
    const QFont referenceFont = reference->font();
    referenceForm->hide();

    QWidget *adopted = nullptr;
    const auto adoptedForm = form(outside, &adopted);
    adoptedForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(adoptedForm.get()));
    QVERIFY(!adopted->isWindow());
    QCOMPARE(adopted->window(), adoptedForm.get());
    // Changing the parent of a QWidget hides it until it is shown again, so this checks that
    // showing the form brought the adopted widget up with it.
    QVERIFY(adopted->isVisible());
    QCOMPARE(adopted->isEnabled(), enabled);
    QCOMPARE(adopted->geometry(), referenceGeometry);
    QCOMPARE(adopted->palette(), referencePalette);
    QCOMPARE(adopted->font(), referenceFont);

    const QImage actual = adoptedForm->grab().toImage();
    // The images are saved before the check below, since a failed QVERIFY2 returns from the
    // function at once. The row's tag in the file name keeps the pictures of different rows apart.
    if (actual != expected) {
        saveScreenshot(expected, QStringLiteral("adoptpolished-%1-in-place").arg(QTest::currentDataTag()));
        saveScreenshot(actual, QStringLiteral("adoptpolished-%1-adopted").arg(QTest::currentDataTag()));
    }
    QVERIFY2(actual == expected, "the adopted widget draws otherwise than one made in place");
    // The sheet reached the widget: it does not draw as Fusion alone would.
    QVERIFY(adopted->testAttribute(Qt::WA_StyleSheet));
}

// A null parent must leave the label a top-level, unpolished widget, and a null widget must leave
// the given parent without children. The label is never shown, because showing it would polish it
// and spoil the second check.
void tst_AdoptPolished::withoutParentNothingHappens()
{
    QLabel label(QStringLiteral("alone"));
    adoptPolished(&label, nullptr);
    QVERIFY(label.isWindow());
    QVERIFY(!label.testAttribute(Qt::WA_WState_Polished));
    adoptPolished(nullptr, &label);
    QVERIFY(label.children().isEmpty());
}

TESK_TEST_MAIN(tst_AdoptPolished)
#include "tst_adoptpolished.moc"
