// Cost of one Tab move across a 50-field form through the form's key filter (handlers of
// every field batched into the queue), next to Qt's own focus chain walk of the same widgets.
#include "BenchSize.h"
#include "Context.h"
#include "Edit.h"
#include "FglForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

// A plain window that lets the benchmark call Qt's own focus walk.
class FocusWalker : public QWidget
{
public:
    using QWidget::focusNextChild;
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    constexpr int fields = 50;
    const int presses = benchSize(10000, 200);

    FglForm form(QStringLiteral("w_bench"), 0, 0);
    auto *root = new QWidget;
    auto *layout = new QVBoxLayout(root);
    form.setCentralWidget(root);
    form.setFormWidget(root);
    auto *context = new Context(&form);
    form.setContext(context);
    // WRAP keeps the walk going round instead of accepting on the last field.
    context->setOption(QStringLiteral("WRAP"), 1);
    form.setState(Fgl::INPUT);
    QList<QWidget *> widgets;
    for (int i = 0; i < fields; ++i) {
        auto *edit = new Edit;
        edit->setObjectName(QStringLiteral("f%1").arg(i));
        layout->addWidget(edit);
        context->addField(edit);
        edit->installEventFilter(&form);
        widgets << edit;
        Fgl::Event before;
        before.type = Fgl::BEFORE_FIELD;
        before.id = QString::number(2 * i);
        before.attribute = edit->objectName();
        form.addFormEvent(before);
        Fgl::Event after = before;
        after.type = Fgl::AFTER_FIELD;
        after.id = QString::number(2 * i + 1);
        form.addFormEvent(after);
    }
    form.show();
    QCoreApplication::processEvents();
    form.setWaitingForResponse(true);
    form.setCurrentWidget(widgets.first());

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(form.currentWidget(), Qt::Key_Tab);
        // What the screen handler does with the batch: take it, then answer the queued focus calls.
        form.dialogInput().clearQueue();
        QCoreApplication::processEvents();
    }
    const qint64 formNs = timer.nsecsElapsed();
    const QString landed = form.currentWidget() ? form.currentWidget()->objectName() : QString();

    // The floor: Qt moving the focus along its own chain of the same widgets, in a plain window
    // (the form itself never lets Qt move the focus).
    for (QWidget *widget : widgets)
        widget->removeEventFilter(&form);
    FocusWalker bare;
    auto *bareLayout = new QVBoxLayout(&bare);
    bareLayout->addWidget(root);
    bare.show();
    bare.activateWindow();
    if (!QTest::qWaitForWindowActive(&bare)) {
        std::printf("bench_tabwalk: the bare window never became active\n");
        return 1;
    }
    widgets.first()->setFocus();
    timer.restart();
    for (int i = 0; i < presses; ++i) {
        bare.focusNextChild();
        QCoreApplication::processEvents();
    }
    const qint64 qtNs = timer.nsecsElapsed();

    const QString bareLanded = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    const double formPer = double(formNs) / presses / 1000.0;
    const double qtPer = double(qtNs) / presses / 1000.0;
    std::printf("fields: %d, Tab presses: %d (ended on %s)\n", fields, presses, qPrintable(landed));
    std::printf("FglForm Tab move:          %8.2f us per move\n", formPer);
    std::printf("QWidget::focusNextChild:   %8.2f us per move (ended on %s)\n", qtPer, qPrintable(bareLanded));
    std::printf("ratio form/Qt:             %.1f\n", qtPer > 0 ? formPer / qtPer : 0.0);
    return 0;
}
