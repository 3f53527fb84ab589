/*
 * Checks the frame around a module's windows: the info bar, the AI panel beside the MDI area, the
 * logo, and what happens when the container is asked to close. init() builds a new container for
 * each test function and data row, and cleanup() deletes it. Settings in the local ini file
 * outlive a container, so init() clears the panel's key before constructing, and the glow setting
 * is written once before anything paints. Two tests build a second container of their own, because
 * they need other conditions at construction.
 */
#include "TestMain.h"

#include "ActiveBorderMdiSubWindow.h"
#include "AiAssistantPanel.h"
#include "ContainerManager.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "ModuleContainer.h"
#include "Screenshot.h"
#include "Settings.h"
#include "WorkingDirectory.h"

#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolButton>

namespace {

void writePicture(const QString &path, const QColor &colour)
{
    // 90 x 30, so a logo scaled to a height of 45 can be told from the unscaled file, and the
    // pixel at (10, 10) lies inside the picture either way.
    QImage image(90, 30, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

} // namespace

class tst_ModuleContainerFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void infoBarCountsWindows_data();
    void infoBarCountsWindows();
    void aiPanelTakesItsShareWhenOpened_data();
    void aiPanelTakesItsShareWhenOpened();
    void aiPanelKeepsTheUsersSplit();
    void aiPanelOpensWhenLastLeftOpen();
    void withoutSplitterTheMdiAreaIsMountedDirectly();
    void customerLogoComesOnlyFromTheClientDirectory_data();
    void customerLogoComesOnlyFromTheClientDirectory();
    void customerLogoWinsOverTrainingLogo();
    void closingAsksOnlyTheNewestForm();
    void activeSubWindowHasNoFrameWithoutTheSetting();

private:
    ModuleContainer *m_container = nullptr;
};

void tst_ModuleContainerFrame::initTestCase()
{
    // Read once per process, before anything paints.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("activeWindowGlow"), QStringLiteral("0")));
}

void tst_ModuleContainerFrame::init()
{
    // Has to come before the constructor, which opens the panel when the key says it was left
    // open. Otherwise the outcome would depend on the test that ran before.
    TESK::removeSettingsFromLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen"));
    m_container = new ModuleContainer(QStringLiteral("Verkauf"), QStringLiteral("100"));
    // Ownership stays with the fixture: a container that deleted itself on close would leave
    // cleanup() with a dangling pointer.
    m_container->setAttribute(Qt::WA_DeleteOnClose, false);
}

void tst_ModuleContainerFrame::cleanup()
{
    delete m_container;
    m_container = nullptr;
}

void tst_ModuleContainerFrame::infoBarCountsWindows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "Verkauf: 0 windows";
    QTest::newRow("one") << 1 << "Verkauf: 1 window";
    QTest::newRow("two") << 2 << "Verkauf: 2 windows";
}

void tst_ModuleContainerFrame::infoBarCountsWindows()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    // The windows come without a program (nullptr), and they still count. The expected texts cover
    // the singular, which applies to exactly one window and not to zero.
    for (int i = 0; i < count; ++i)
        QVERIFY(m_container->addWindow(new QWidget, QStringLiteral("W%1").arg(i), nullptr));
    QCOMPARE(m_container->infoLabel()->text(), text);
}

void tst_ModuleContainerFrame::aiPanelTakesItsShareWhenOpened_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("panel");
    // The panel gets the larger of 340 and a quarter of the width. 1363 / 4 is 340 in whole
    // numbers, so the fixed value still holds there; 1364 / 4 = 341 is the first width at which
    // the quarter wins.
    QTest::newRow("1000: fixed 340") << 1000 << 340;
    QTest::newRow("1363: fixed 340") << 1363 << 340;
    QTest::newRow("1364: a quarter") << 1364 << 341;
    QTest::newRow("2000: a quarter") << 2000 << 500;
}

void tst_ModuleContainerFrame::aiPanelTakesItsShareWhenOpened()
{
    QFETCH(int, total);
    QFETCH(int, panel);
    QSplitter *splitter = m_container->aiSplitter();
    QVERIFY(splitter);
    // The splitter's sizes leave out the handle, so its width is added to make the two parts sum
    // up to exactly `total`.
    m_container->resize(total + splitter->handleWidth(), 700);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container));
    m_container->aiToggleButton()->setChecked(true);
    QVERIFY(m_container->aiPanel()->isVisible());
    // A panel pushed to the edge gets its share back when it is switched on.
    splitter->setSizes({total, 0});
    QTRY_COMPARE(splitter->sizes(), (QList<int>{total, 0}));
    // Called directly because the button is already checked: setChecked(true) would change nothing
    // and emit no toggled signal.
    m_container->toggleAiPanel(true);
    QTRY_COMPARE(splitter->sizes(), (QList<int>{total - panel, panel}));
    QCOMPARE(TESK::readSettingsFromLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen")), QStringLiteral("1"));

    m_container->aiToggleButton()->setChecked(false);
    QVERIFY(!m_container->aiPanel()->isVisible());
    QCOMPARE(TESK::readSettingsFromLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen")), QStringLiteral("0"));
}

void tst_ModuleContainerFrame::aiPanelKeepsTheUsersSplit()
{
    QSplitter *splitter = m_container->aiSplitter();
    m_container->resize(1000 + splitter->handleWidth(), 700);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container));
    m_container->aiToggleButton()->setChecked(true);
    // 100 is below the usual share of 340 but not zero, so it counts as the user's choice and must
    // survive switching the panel off and on. A width of zero, as in the test above, is replaced.
    splitter->setSizes({900, 100});
    QTRY_COMPARE(splitter->sizes(), (QList<int>{900, 100}));
    m_container->aiToggleButton()->setChecked(false);
    m_container->aiToggleButton()->setChecked(true);
    QTRY_COMPARE(splitter->sizes(), (QList<int>{900, 100}));
}

void tst_ModuleContainerFrame::aiPanelOpensWhenLastLeftOpen()
{
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen"), QStringLiteral("1")));
    ModuleContainer reopened(QStringLiteral("Einkauf"), QStringLiteral("100"));
    // The container lives on the stack and must not delete itself when closed.
    reopened.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(reopened.aiToggleButton()->isChecked());
    // This window is never shown, so isVisible() would be false in any case. isHidden() tells
    // whether the panel itself has been hidden.
    QVERIFY(!reopened.aiPanel()->isHidden());
    QCOMPARE(reopened.aiToggleButton()->text(), QStringLiteral("KI"));
    QVERIFY(reopened.aiToggleButton()->isCheckable());
}

void tst_ModuleContainerFrame::withoutSplitterTheMdiAreaIsMountedDirectly()
{
    // Set just for the constructor, which is where the variable must take effect, and removed at
    // once so that later containers get their splitter again.
    qputenv("TESK_NO_AI_SPLITTER", "1");
    ModuleContainer bare(QStringLiteral("Einkauf"), QStringLiteral("100"));
    qunsetenv("TESK_NO_AI_SPLITTER");
    bare.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(bare.aiSplitter(), nullptr);
    QCOMPARE(bare.mdiArea()->parentWidget(), &bare);
    bare.show();
    bare.aiToggleButton()->setChecked(true);
    QVERIFY(bare.aiPanel()->isHidden());
    // Neither "1" nor "0" is stored, unlike after a toggle with a splitter: without one, the
    // button leaves the panel hidden and the setting alone.
    QCOMPARE(TESK::readSettingsFromLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen")), QStringLiteral("-1"));
}

void tst_ModuleContainerFrame::customerLogoComesOnlyFromTheClientDirectory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shown");
    // Only the last part of the path is used, and it is looked up in the client's directory. The
    // server's directories need not exist here.
    QTest::newRow("server path: its file name") << "/srv/firma/logos/kunde.png" << true;
    QTest::newRow("bare file name") << "kunde.png" << true;
    QTest::newRow("leading slash only") << "/kunde.png" << true;
    // This file does exist, since the test writes it to the temporary directory. The row shows
    // that neither the full path nor that directory is searched.
    QTest::newRow("only in the shared temporary directory") << "/tmp/fremd.png" << false;
    QTest::newRow("ends in a slash") << "/srv/logos/" << false;
    QTest::newRow("dot dot") << "/srv/.." << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("missing file") << "/srv/fehlt.png" << false;
}

void tst_ModuleContainerFrame::customerLogoComesOnlyFromTheClientDirectory()
{
    QFETCH(QString, path);
    QFETCH(bool, shown);
    writePicture(TESK::getTemplateDir() + QStringLiteral("/kunde.png"), Qt::red);
    writePicture(QDir::tempPath() + QStringLiteral("/fremd.png"), Qt::blue);
    // Kept to compare cache keys later: an equal key means the label still has the same pixmap, so
    // a rejected path must not even set an identical copy.
    const QPixmap before = m_container->logoLabel()->pixmap();

    m_container->setCustomerLogo(path);
    QCOMPARE(m_container->customerLogoShown(), shown);
    if (shown) {
        QCOMPARE(m_container->logoLabel()->pixmap().height(), 45);
        QCOMPARE(m_container->logoLabel()->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));
    } else {
        QCOMPARE(m_container->logoLabel()->pixmap().cacheKey(), before.cacheKey());
    }
}

void tst_ModuleContainerFrame::customerLogoWinsOverTrainingLogo()
{
    writePicture(TESK::getTemplateDir() + QStringLiteral("/kunde.png"), Qt::red);
    m_container->setCustomerLogo(QStringLiteral("kunde.png"));
    // Switched on after the customer logo is set, the order in which the training logo could
    // replace it. The mode itself must still be recorded.
    m_container->setTrainingMode(true);
    QVERIFY(m_container->customerLogoShown());
    QCOMPARE(m_container->logoLabel()->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));
    QVERIFY(m_container->isTrainingMode());

    // An empty path takes the customer logo away again.
    m_container->setCustomerLogo(QString());
    QVERIFY(!m_container->customerLogoShown());
}

void tst_ModuleContainerFrame::closingAsksOnlyTheNewestForm()
{
    m_container->resize(900, 700);
    m_container->show();
    auto *older = new FglForm(QStringLiteral("w_alt"), 0, 0);
    auto *newer = new FglForm(QStringLiteral("w_neu"), 0, 0);
    m_container->addWindow(older, QStringLiteral("Alt"), nullptr);
    m_container->addWindow(newer, QStringLiteral("Neu"), nullptr);
    QVERIFY(older->mdiMode());
    saveScreenshot(m_container, QStringLiteral("module-container-two-forms"));

    // The spies are set up after the windows are added and just before close(), so they record
    // what the closing causes and nothing earlier.
    QSignalSpy asked(FormLifecycleManager::instance(), &FormLifecycleManager::formCloseRequested);
    QSignalSpy closing(m_container, &Container::aboutToClose);
    m_container->close();
    // One request, for the form added last, with the reason that the container is closing. The
    // container itself stays open with both windows and does not announce its closing, because the
    // forms have yet to answer.
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).value<FglForm *>(), newer);
    QCOMPARE(asked.first().at(1).value<FormLifecycleManager::CloseReason>(), FormLifecycleManager::ContainerClosing);
    QVERIFY(m_container->isVisible());
    QCOMPARE(closing.count(), 0);
    QCOMPARE(m_container->windowCount(), 2);
}

void tst_ModuleContainerFrame::activeSubWindowHasNoFrameWithoutTheSetting()
{
    // The setting is off in this program (a missing key means on): the active sub-window
    // looks like a plain one.
    auto picture = [](QMdiSubWindow *sub) {
        // The area is local and takes the sub-window with it on return; the grabbed image is a
        // value and outlives both.
        QMdiArea area;
        area.resize(400, 300);
        sub->setWidget(new QWidget);
        area.addSubWindow(sub);
        area.show();
        sub->setGeometry(10, 10, 200, 150);
        area.setActiveSubWindow(sub);
        return sub->grab().toImage();
    };
    QCOMPARE(picture(new ActiveBorderMdiSubWindow), picture(new QMdiSubWindow));
}

TESK_TEST_MAIN(tst_ModuleContainerFrame)
#include "tst_modulecontainerframe.moc"
