#include "TestMain.h"

#include "ProcessMemory.h"
#include "TeskAppStyle.h"
#include "uncachedStylePixmaps.h"

#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QPixmapCache>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

// What drawing leaves in the heap once the forms are gone.
class tst_StylePixmaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formsWithOwnPalettesLeaveNothing();
};

void tst_StylePixmaps::initTestCase()
{
    if (heapInUseBytes() < 0)
        QSKIP("the C library does not count its heap");
    QApplication::setStyle(new TeskAppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

// Forms come with palettes of their own (status bars, field colours), and the style names its
// pixmaps after the palette. A pixmap cache that keeps every name it ever held, also through the
// clear() after a connection closes, would keep a little of every form drawn.
void tst_StylePixmaps::formsWithOwnPalettesLeaveNothing()
{
    const int cacheLimit = QPixmapCache::cacheLimit();
    const auto restoreCache = qScopeGuard([cacheLimit] { QPixmapCache::setCacheLimit(cacheLimit); });
    uncachedStylePixmaps();
    auto drawForms = [](int count) {
        for (int i = 0; i < count; ++i) {
            QWidget form;
            QPalette own = form.palette();
            own.setColor(QPalette::Window, QColor(250, 250, 240));
            form.setPalette(own);
            auto *layout = new QVBoxLayout(&form);
            layout->addWidget(new QPushButton(QStringLiteral("OK")));
            auto *combo = new QComboBox;
            combo->addItem(QStringLiteral("a"));
            layout->addWidget(combo);
            form.resize(200, 100);
            form.grab();
        }
    };
    // The first forms load what all later ones share: fonts, style data.
    drawForms(20);
    QPixmapCache::clear();
    const qint64 before = heapInUseBytes();
    drawForms(1000);
    QPixmapCache::clear();
    const qint64 grown = heapInUseBytes() - before;
    QVERIFY2(grown < 512 * 1024, qPrintable(QStringLiteral("%1 KiB more in use after 1000 forms").arg(grown / 1024)));
}

TESK_TEST_MAIN(tst_StylePixmaps)
#include "tst_stylepixmaps.moc"
