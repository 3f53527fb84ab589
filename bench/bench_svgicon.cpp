// Cost of one recoloured 40 x 40 button icon (file, recolouring, rendering), against a bare
// QSvgRenderer rendering the same file into a pixmap of that size.
#include "SVGRenderer.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);

    const bool small = qEnvironmentVariableIntValue("TESK_BENCH_SMALL") == 1;
    const int icons = small ? 20 : 2000;
    const QString path = QStringLiteral(":/pics/svg/suchen.svg");
    const QSize size(40, 40);

    qint64 sink = 0;
    // Once each first, so that neither side pays for loading the resource and the plugins.
    {
        SVGRenderer warm(path, size);
        warm.setColor(QStringLiteral("white"));
        sink += warm.getImage().cacheKey() & 1;
        QSvgRenderer bare(path);
        sink += bare.isValid();
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < icons; ++i) {
        QPixmap pixmap(size);
        pixmap.fill(QColor(0x64, 0x76, 0x84));
        QSvgRenderer renderer(path);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        sink += pixmap.cacheKey() & 1;
    }
    const qint64 bareNs = timer.nsecsElapsed();

    timer.restart();
    for (int i = 0; i < icons; ++i) {
        SVGRenderer renderer(path, size);
        renderer.setBackground(QStringLiteral("#647684"));
        renderer.setColor(QStringLiteral("white"));
        sink += renderer.getImage().cacheKey() & 1;
    }
    const qint64 recolouredNs = timer.nsecsElapsed();

    std::printf("icons:                          %d of 40 x 40 (%s)\n", icons, qPrintable(path));
    std::printf("bare QSvgRenderer::render:      %8.1f us per icon\n", bareNs / 1000.0 / icons);
    std::printf("SVGRenderer, recoloured:        %8.1f us per icon\n", recolouredNs / 1000.0 / icons);
    std::printf("ratio (goal <= 3):              %8.2f\n", bareNs ? double(recolouredNs) / bareNs : 0.0);
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
