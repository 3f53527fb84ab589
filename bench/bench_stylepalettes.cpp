// Repaint of a form of 40 buttons with SVG icons and colours of their own, drawn through the
// client's style (palettes shared between equal colours) against a bare Fusion proxy style.
#include "BenchSize.h"
#include "TeskAppStyle.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QWidget> makeForm(QStyle *style)
{
    auto form = std::make_unique<QWidget>();
    form->setStyle(style);
    auto *grid = new QGridLayout(form.get());
    const QIcon icon(QStringLiteral(":/pics/svg/suchen.svg"));
    for (int i = 0; i < 40; ++i) {
        auto *button = new QPushButton(icon, QStringLiteral("Button %1").arg(i));
        button->setStyle(style);
        button->setIconSize(QSize(24, 24));
        QPalette own = button->palette();
        own.setColor(QPalette::Button, i % 2 ? QColor(200, 220, 255) : QColor(255, 240, 200));
        button->setPalette(own);
        grid->addWidget(button, i / 4, i % 4);
    }
    form->resize(640, 400);
    return form;
}

// Microseconds per repaint of the whole form, after one repaint that fills the caches.
double repaintMicroseconds(QWidget *form, int repaints)
{
    QPixmap target(form->size());
    form->render(&target);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repaints; ++i)
        form->render(&target);
    return timer.nsecsElapsed() / 1000.0 / repaints;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);
    const int repaints = benchSize(200, 5);

    TeskAppStyle client(QStyleFactory::create(QStringLiteral("Fusion")));
    QProxyStyle bare(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto bareForm = makeForm(&bare);
    const auto clientForm = makeForm(&client);
    // Both in turn, so that neither pays alone for what the first repaints load.
    double bareUs = 0;
    double clientUs = 0;
    for (int round = 0; round < 2; ++round) {
        bareUs = repaintMicroseconds(bareForm.get(), repaints);
        clientUs = repaintMicroseconds(clientForm.get(), repaints);
    }

    std::printf("repaints:                       %d of 40 buttons with SVG icons\n", repaints);
    std::printf("bare Fusion proxy style:        %8.1f us per repaint\n", bareUs);
    std::printf("client style, shared palettes:  %8.1f us per repaint\n", clientUs);
    std::printf("ratio:                          %8.2f\n", bareUs > 0 ? clientUs / bareUs : 0.0);
    return 0;
}
