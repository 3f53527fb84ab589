#include "TestMain.h"

#include "ProcessMemory.h"
#include "StyleSheetCaches.h"
#include "TeskAppStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPalette>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// A form as the client builds them: colours of its own on the form and on one field.
std::unique_ptr<QWidget> makeForm(const QColor &window, const QColor &button, bool enabled)
{
    auto form = std::make_unique<QWidget>();
    QPalette own = form->palette();
    own.setColor(QPalette::Window, window);
    form->setPalette(own);
    auto *layout = new QVBoxLayout(form.get());
    auto *ok = new QPushButton(QStringLiteral("OK"));
    QPalette okPalette = ok->palette();
    okPalette.setColor(QPalette::Button, button);
    ok->setPalette(okPalette);
    layout->addWidget(ok);
    auto *combo = new QComboBox;
    combo->addItem(QStringLiteral("a"));
    layout->addWidget(combo);
    layout->addWidget(new QSpinBox);
    layout->addWidget(new QCheckBox(QStringLiteral("b")));
    form->setEnabled(enabled);
    form->resize(200, 140);
    return form;
}

// Heap in use that `count` more runs of work leave, once `warm` runs have loaded what all later
// ones share (fonts, style data) and the pixmap cache has been emptied after each part.
qint64 heapKept(const std::function<void(int)> &work, int warm, int count)
{
    work(warm);
    QPixmapCache::clear();
    const qint64 before = heapInUseBytes();
    work(count);
    QPixmapCache::clear();
    return heapInUseBytes() - before;
}

// A form as the client frames them: a style sheet on the frame, so every field below is drawn
// by a style sheet style.
std::unique_ptr<QWidget> makeStyledForm(const QString &kind)
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("fglFormFrame"));
    form->setStyleSheet(QStringLiteral("#fglFormFrame { background-color: #f0f0e8; }"));
    auto *layout = new QVBoxLayout(form.get());
    for (int i = 0; i < 4; ++i) {
        if (kind == QLatin1String("combo box")) {
            auto *combo = new QComboBox;
            combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
            layout->addWidget(combo);
        } else {
            layout->addWidget(new QSpinBox);
        }
    }
    form->resize(240, 400);
    return form;
}

} // namespace

// What drawing leaves in the heap once the forms are gone, and that the client's style draws
// what Fusion draws.
class tst_StylePixmaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formsWithOwnPalettesLeaveNothing();
    void fileDialogsLeaveNothing();
    void styleSheetFormsLeaveNothing_data();
    void styleSheetFormsLeaveNothing();
    void drawsAsBeforeStyleSheetRelease();
    void standardIconsAsFusion_data();
    void standardIconsAsFusion();
    void drawsAsFusion_data();
    void drawsAsFusion();
};

void tst_StylePixmaps::initTestCase()
{
    QApplication::setStyle(new TeskAppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

// Qt 6.4's pixmap cache keeps the name of every pixmap it ever held, also through the clear()
// after a connection closes, and the style names its pixmaps after the palette: if each form's
// own palettes named them anew, every form drawn would leave a little for the rest of the run.
void tst_StylePixmaps::formsWithOwnPalettesLeaveNothing()
{
    if (heapInUseBytes() < 0)
        QSKIP("the C library does not count its heap");
    auto drawForms = [](int count) {
        for (int i = 0; i < count; ++i)
            makeForm(QColor(250, 250, 240), QColor(200, 220, 255), i % 2 == 0)->grab();
    };
    const qint64 grown = heapKept(drawForms, 20, 1000);
    QVERIFY2(grown < 256 * 1024, qPrintable(QStringLiteral("%1 KiB more in use after 1000 forms").arg(grown / 1024)));
}

// Its file dialog and the buttons of message boxes take their icons from the style: a new icon
// object each time named new scaled pixmaps: 100 file dialogs left about 300 KiB behind.
void tst_StylePixmaps::fileDialogsLeaveNothing()
{
    if (heapInUseBytes() < 0)
        QSKIP("the C library does not count its heap");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    for (const char *name : {"a.txt", "b.pdf", "c.png", "d.4gl", "e.per", "f.zip", "g.sh", "h"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto showDialogs = [&folder](int count) {
        for (int i = 0; i < count; ++i) {
            QFileDialog dialog(nullptr, QStringLiteral("Open"), folder.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.show();
            dialog.grab();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    };
    const qint64 grown = heapKept(showDialogs, 10, 100);
    QVERIFY2(grown < 160 * 1024, qPrintable(QStringLiteral("%1 KiB more in use after 100 file dialogs").arg(grown / 1024)));
}

void tst_StylePixmaps::styleSheetFormsLeaveNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("combo box") << QStringLiteral("combo box");
    QTest::newRow("spin box") << QStringLiteral("spin box");
}

// Qt's style sheet style keeps entries for a combo box's popup and a spin box's line edit below a
// style sheet after those are gone, about 1 KiB a field; emptied after the forms, as the client
// does after a close, the heap is back where it was. The forms stay open in batches, as a
// program's windows do, so the entries' objects lie at addresses of their own.
void tst_StylePixmaps::styleSheetFormsLeaveNothing()
{
    QFETCH(QString, kind);
    if (heapInUseBytes() < 0)
        QSKIP("the C library does not count its heap");
    // Qt frees the caches with the last style sheet style; the client's own windows keep one.
    QWidget mainWindow;
    mainWindow.setStyleSheet(QStringLiteral("QLabel { color: #303030; }"));
    auto drawForms = [&kind](int count) {
        std::vector<std::unique_ptr<QWidget>> open;
        for (int i = 0; i < count; ++i) {
            open.push_back(makeStyledForm(kind));
            open.back()->grab();
            if (open.size() == 50)
                open.clear();
        }
        open.clear();
        TESK::releaseStyleSheetCaches();
    };
    const qint64 grown = heapKept(drawForms, 50, 500);
    QVERIFY2(grown < 512 * 1024, qPrintable(QStringLiteral("%1 KiB more in use after 500 forms").arg(grown / 1024)));
}

// The caches are only caches: a form still open draws the same after they were emptied, its
// own rules for its states included.
void tst_StylePixmaps::drawsAsBeforeStyleSheetRelease()
{
    const auto form = makeStyledForm(QStringLiteral("combo box"));
    auto *button = new QPushButton(QStringLiteral("OK"), form.get());
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: #4070c0; color: white; }"
                                         "QPushButton:disabled { background-color: #c04040; }"));
    form->layout()->addWidget(button);
    const QImage before = form->grab().toImage();
    QVERIFY(TESK::releaseStyleSheetCaches());
    QCOMPARE(form->grab().toImage(), before);
    button->setEnabled(false);
    const QImage disabled = form->grab().toImage();
    QVERIFY(disabled != before);
    QVERIFY(TESK::releaseStyleSheetCaches());
    QCOMPARE(form->grab().toImage(), disabled);
}

void tst_StylePixmaps::standardIconsAsFusion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("dialog button") << int(QStyle::SP_DialogOkButton) << false;
    QTest::newRow("message box") << int(QStyle::SP_MessageBoxWarning) << false;
    QTest::newRow("file dialog") << int(QStyle::SP_FileDialogNewFolder) << false;
    QTest::newRow("back, left to right") << int(QStyle::SP_ArrowBack) << false;
    QTest::newRow("back, right to left") << int(QStyle::SP_ArrowBack) << true;
}

// One icon object per kind and direction, showing what Fusion shows for that call.
void tst_StylePixmaps::standardIconsAsFusion()
{
    QFETCH(int, kind);
    QFETCH(bool, rightToLeft);
    const auto standardPixmap = QStyle::StandardPixmap(kind);
    QWidget widget;
    widget.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    QStyle *client = QApplication::style();
    const QIcon icon = client->standardIcon(standardPixmap, nullptr, &widget);
    QCOMPARE(client->standardIcon(standardPixmap, nullptr, &widget).cacheKey(), icon.cacheKey());

    QProxyStyle fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QIcon expected = fusion.standardIcon(standardPixmap, nullptr, &widget);
    QCOMPARE(icon.pixmap(32, 32).toImage(), expected.pixmap(32, 32).toImage());
}

void tst_StylePixmaps::drawsAsFusion_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("button");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("own colours") << QColor(250, 250, 240) << QColor(200, 220, 255) << true;
    QTest::newRow("same colours disabled") << QColor(250, 250, 240) << QColor(200, 220, 255) << false;
    QTest::newRow("other colours") << QColor(40, 40, 60) << QColor(255, 200, 0) << true;
    QTest::newRow("other colours disabled") << QColor(40, 40, 60) << QColor(255, 200, 0) << false;
}

// Each form is drawn twice through the client's style, so the second draw takes the shared
// palette and the cached pixmaps of the first; both must match Fusion's own.
void tst_StylePixmaps::drawsAsFusion()
{
    QFETCH(QColor, window);
    QFETCH(QColor, button);
    QFETCH(bool, enabled);
    const auto first = makeForm(window, button, enabled);
    const QImage client = first->grab().toImage();
    const QImage again = makeForm(window, button, enabled)->grab().toImage();

    QProxyStyle fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto plain = makeForm(window, button, enabled);
    plain->setStyle(&fusion);
    for (QWidget *child : plain->findChildren<QWidget *>())
        child->setStyle(&fusion);
    QPixmapCache::clear();
    const QImage expected = plain->grab().toImage();

    QCOMPARE(client, expected);
    QCOMPARE(again, expected);
}

TESK_TEST_MAIN(tst_StylePixmaps)
#include "tst_stylepixmaps.moc"
