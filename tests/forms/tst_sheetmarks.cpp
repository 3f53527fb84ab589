#include "TestMain.h"

#include "Edit.h"
#include "StaticLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// A style sheet notes on each widget it styles the sizes its rules forced and the font it
// replaced, and reads those notes back to undo them. A field and a text label keep the notes
// in declared properties: the sizes and the font a rule gives must come and go as on the plain
// Qt widget beside it.
class tst_SheetMarks : public QObject
{
    Q_OBJECT

private slots:
    void rulesComeAndGo_data();
    void rulesComeAndGo();
};

namespace {

using Maker = std::function<QWidget *(QWidget *parent)>;
using Measure = std::function<int(const QWidget *widget)>;

} // namespace

void tst_SheetMarks::rulesComeAndGo_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<Maker>("makePlain");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<Measure>("measure");

    const struct
    {
        const char *name;
        Maker make;
        Maker makePlain;
    } widgets[] = {
        {"line field", [](QWidget *parent) { return new Edit(parent); },
         [](QWidget *parent) { return new QLineEdit(parent); }},
        {"text label", [](QWidget *parent) { return new StaticLabel(QStringLiteral("Customer"), parent); },
         [](QWidget *parent) { return new QLabel(QStringLiteral("Customer"), parent); }},
    };
    const struct
    {
        const char *name;
        const char *rule;
        Measure measure;
    } rules[] = {
        {"min-width", "min-width: 150px;", [](const QWidget *w) { return w->minimumWidth(); }},
        {"min-height", "min-height: 40px;", [](const QWidget *w) { return w->minimumHeight(); }},
        {"max-width", "max-width: 60px;", [](const QWidget *w) { return w->maximumWidth(); }},
        {"max-height", "max-height: 12px;", [](const QWidget *w) { return w->maximumHeight(); }},
        {"font", "font-size: 31px;", [](const QWidget *w) { return w->font().pixelSize(); }},
    };
    for (const auto &widget : widgets) {
        for (const auto &rule : rules) {
            QTest::addRow("%s %s", widget.name, rule.name)
                << widget.make << widget.makePlain << QString::fromLatin1(rule.rule) << rule.measure;
        }
    }
}

void tst_SheetMarks::rulesComeAndGo()
{
    QFETCH(Maker, make);
    QFETCH(Maker, makePlain);
    QFETCH(QString, rule);
    QFETCH(Measure, measure);

    auto form = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(form.get());
    QWidget *widget = make(form.get());
    QWidget *plain = makePlain(form.get());
    layout->addWidget(widget);
    layout->addWidget(plain);
    widget->ensurePolished();
    plain->ensurePolished();
    const int own = measure(widget);
    QCOMPARE(own, measure(plain));

    // The plain class's name selects both.
    form->setStyleSheet(QStringLiteral("%1 { %2 }").arg(QString::fromLatin1(plain->metaObject()->className()), rule));
    widget->ensurePolished();
    plain->ensurePolished();
    QVERIFY(measure(plain) != own);
    QCOMPARE(measure(widget), measure(plain));

    form->setStyleSheet(QString());
    QCOMPARE(measure(widget), own);
    QCOMPARE(measure(plain), own);
}

TESK_TEST_MAIN(tst_SheetMarks)
#include "tst_sheetmarks.moc"
