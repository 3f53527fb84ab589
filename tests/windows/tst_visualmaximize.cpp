#include "TestMain.h"

#include "FglForm.h"
#include "LogTail.h"
#include "ModuleContainer.h"
#include "Settings.h"
#include "WindowManagerWait.h"
#include "WmStateWatch.h"
#include "X11Window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPropertyAnimation>
#include <QScreen>

namespace {
// On a loaded machine the X server and window manager may show a window late.
constexpr int kExposeMs = 20000;
} // namespace

class tst_VisualMaximize : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void subWindowMaximizeFillsTheViewportAndComesBack_data();
    void subWindowMaximizeFillsTheViewportAndComesBack();
    void minimizingASubWindowChangesNothing();
    void containerMaximizeIsEmulated();
    void maximizeEchoDoesNotRestore();
    void lateAnswerWhileSettlingIsPutBack();
    void answersWhileSettlingLeaveTheWindowMaximizable();

private:
    QPointer<ModuleContainer> m_container;
};

void tst_VisualMaximize::init()
{
    QVERIFY(TESK::saveSettingsToLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"), QStringLiteral("3")));
    QString context = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        context += QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag());
    m_container = new ModuleContainer(context, QStringLiteral("100"));
    m_container->setAttribute(Qt::WA_DeleteOnClose, false);
    m_container->resize(1000, 760);
}

void tst_VisualMaximize::cleanup()
{
    delete m_container;
}

void tst_VisualMaximize::subWindowMaximizeFillsTheViewportAndComesBack_data()
{
    QTest::addColumn<bool>("isForm");
    QTest::newRow("editor") << false;
    QTest::newRow("form") << true;
}

void tst_VisualMaximize::subWindowMaximizeFillsTheViewportAndComesBack()
{
    QFETCH(bool, isForm);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container, kExposeMs));
    QWidget *widget = isForm ? new FglForm(QStringLiteral("w_max"), 0, 0) : new QWidget;
    QMdiSubWindow *sub = m_container->addWindow(widget, QStringLiteral("Fenster"), nullptr);
    const QRect normal(30, 40, 400, 300);
    sub->setGeometry(normal);
    const QString key = m_container->maximizeKeyFor(sub);
    QCOMPARE(key.isEmpty(), isForm);
    const QString editorKey = m_container->contextId() + QStringLiteral("--QWidget");
    LogTail mdi(QStringLiteral("mdi.log"));

    sub->showMaximized();
    const QRect viewport(QPoint(0, 0), m_container->mdiArea()->viewport()->size());
    QTRY_COMPARE(sub->geometry(), viewport);
    QVERIFY(!sub->isMaximized());
    QVERIFY(m_container->subWindowIsVisuallyMaximized(sub));
    QVERIFY(mdi.contains(QStringLiteral("MAXIMIZE as-resize window='Fenster' filled=1 geom=%1x%2")
                             .arg(viewport.width()).arg(viewport.height())));
    if (isForm)
        QVERIFY(TESK::readSettingsGroupFromIni(editorKey).isEmpty());
    else
        QCOMPARE(TESK::readSettingsGroupFromIni(key),
                 (QHash<QString, QString>{{QStringLiteral("windowIsMaximized"), QStringLiteral("1")}}));

    // The next maximize request is the way back.
    sub->showMaximized();
    QTRY_COMPARE(sub->geometry(), normal);
    QVERIFY(!sub->isMaximized());
    QVERIFY(!m_container->subWindowIsVisuallyMaximized(sub));
    QVERIFY(mdi.contains(QStringLiteral("MAXIMIZE as-resize window='Fenster' filled=0 geom=400x300")));
    if (!isForm) {
        // Size only: the position of a utility window is never stored.
        QCOMPARE(TESK::readSettingsGroupFromIni(key),
                 (QHash<QString, QString>{{QStringLiteral("windowIsMaximized"), QStringLiteral("0")},
                                          {QStringLiteral("width"), QStringLiteral("400")},
                                          {QStringLiteral("height"), QStringLiteral("300")}}));
    }
}

void tst_VisualMaximize::minimizingASubWindowChangesNothing()
{
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container, kExposeMs));
    QMdiSubWindow *sub = m_container->addWindow(new QWidget, QStringLiteral("Klein"), nullptr);
    LogTail mdi(QStringLiteral("mdi.log"));
    sub->showMinimized();
    QTRY_VERIFY(sub->isMinimized());
    QCoreApplication::processEvents();
    // Earlier cases wrote to the log too: only this window's lines count.
    QVERIFY(!mdi.contains(QStringLiteral("window='Klein'")));
    QVERIFY(!m_container->subWindowIsVisuallyMaximized(sub));
    QVERIFY(TESK::readSettingsGroupFromIni(m_container->maximizeKeyFor(sub)).isEmpty());
}

void tst_VisualMaximize::containerMaximizeIsEmulated()
{
    m_container->addWindow(new QWidget, QStringLiteral("Editor"), nullptr);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container, kExposeMs));
    m_container->setGeometry(QRect(200, 150, 800, 600));
    QTRY_COMPARE_WITH_TIMEOUT(m_container->geometry(), QRect(200, 150, 800, 600), kWindowManagerMs);
    m_container->saveSettings();
    const QString key = m_container->settingsKey();
    LogTail settingsLog(QStringLiteral("settings.log"));
    WmStateWatch wmState(m_container);

    QVERIFY(X11Window::setMaximized(m_container, true));
    QTRY_VERIFY_WITH_TIMEOUT(m_container->isVisuallyMaximized(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_container->isMaximized(), kWindowManagerMs);
    const QRect area = m_container->screen()->availableGeometry();
    // The frame covers the available area but ends one pixel short of its right and bottom edge.
    // The move and the resize reach the window apart: wait for the whole frame.
    QTRY_COMPARE_WITH_TIMEOUT(m_container->frameGeometry(),
                              QRect(area.topLeft(), QPoint(area.right() - 1, area.bottom() - 1)), kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(TESK::readSettingsGroupFromIni(key).value(QStringLiteral("windowIsMaximized")),
                              QStringLiteral("1"), kWindowManagerMs);
    QCOMPARE(TESK::readSettingsGroupFromIni(key).value(QStringLiteral("width")), QStringLiteral("800"));

    // The user maximizes again: the saved normal geometry comes back.
    QTRY_COMPARE_WITH_TIMEOUT(m_container->geometry(), m_container->visualMaximizeGeometry(), kWindowManagerMs);
    // The next maximize must find the window manager's state ended and the window at rest: a
    // request sent while either changes may come to nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!m_container->visualMaximizeIsSettling(), kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_container->geometry(), m_container->visualMaximizeGeometry(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(!wmState.maximized(), kWindowManagerMs);
    m_container->setMaximizeEchoWindow(0);
    const QByteArray noticesBefore = wmState.history();
    QVERIFY(X11Window::setMaximized(m_container, true));
    // On a loaded machine the window manager's answer can take longer than the usual wait. A
    // failure shows what the container went through and the state both sides took in last.
    QTRY_VERIFY2_WITH_TIMEOUT(
        settingsLog.contains(QStringLiteral("CONTAINER state key=%1 event=restore -> 800x600 at 200,150").arg(key)),
        qPrintable(QStringLiteral("window manager states before the request %1, since %2; client state=%3")
                       .arg(QString::fromLatin1(noticesBefore),
                            QString::fromLatin1(wmState.history().mid(noticesBefore.size())))
                       .arg(int(m_container->windowState()))),
        kWindowManagerMs);
    QVERIFY(!m_container->isVisuallyMaximized());
    QTRY_VERIFY_WITH_TIMEOUT(!m_container->isMaximized(), kWindowManagerMs);
    // openbox may still answer the end of its maximized state with a geometry of its own after
    // the restore, so the exact rectangle is not compared here.
}

void tst_VisualMaximize::maximizeEchoDoesNotRestore()
{
    m_container->addWindow(new QWidget, QStringLiteral("Editor"), nullptr);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container, kExposeMs));
    m_container->setMaximizeEchoWindow(60000);
    const QString key = m_container->settingsKey();
    LogTail settingsLog(QStringLiteral("settings.log"));
    WmStateWatch wmState(m_container);
    QVERIFY(X11Window::setMaximized(m_container, true));
    QTRY_VERIFY_WITH_TIMEOUT(m_container->isVisuallyMaximized(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_container->visualMaximizeIsSettling(), kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_container->geometry(), m_container->visualMaximizeGeometry(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(!wmState.maximized(), kWindowManagerMs);
    // A maximize soon after the visual one is the window system's echo, not a request.
    QVERIFY(X11Window::setMaximized(m_container, true));
    // On a loaded machine the window manager's answer can take longer than the usual wait.
    QTRY_VERIFY_WITH_TIMEOUT(settingsLog.contains(QStringLiteral(
                                 "CONTAINER state key=%1 event=maximized (suppressed, already visual-max)")
                                                      .arg(key)),
                             kWindowManagerMs);
    QVERIFY(m_container->isVisuallyMaximized());
    QVERIFY(!settingsLog.contains(QStringLiteral("CONTAINER state key=%1 event=restore").arg(key)));
}

void tst_VisualMaximize::lateAnswerWhileSettlingIsPutBack()
{
    m_container->addWindow(new QWidget, QStringLiteral("Editor"), nullptr);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container, kExposeMs));
    // The window keeps watching until the late answer is sent, however slow the machine.
    m_container->setFrameWatchLooks(1000000);
    QVERIFY(X11Window::setMaximized(m_container, true));
    QTRY_VERIFY_WITH_TIMEOUT(m_container->isVisuallyMaximized(), kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_container->geometry(), m_container->visualMaximizeGeometry(), kWindowManagerMs);
    QVERIFY(m_container->visualMaximizeIsSettling());
    m_container->setFrameWatchLooks(10);
    // The window manager carries out a request of an earlier pass only now: a little larger,
    // past the screen's right and bottom edge.
    QVERIFY(X11Window::configure(m_container, m_container->visualMaximizeGeometry().adjusted(0, 0, 2, 6)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_container->visualMaximizeIsSettling(), kWindowManagerMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_container->geometry(), m_container->visualMaximizeGeometry(), kWindowManagerMs);
    QVERIFY(m_container->isVisuallyMaximized());
}

void tst_VisualMaximize::answersWhileSettlingLeaveTheWindowMaximizable()
{
    m_container->addWindow(new QWidget, QStringLiteral("Editor"), nullptr);
    m_container->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_container, kExposeMs));
    const QString key = m_container->settingsKey();
    WmStateWatch wmState(m_container);
    // The window keeps watching until the late answers are sent, however slow the machine.
    m_container->setFrameWatchLooks(1000000);
    QVERIFY(X11Window::setMaximized(m_container, true));
    QTRY_VERIFY_WITH_TIMEOUT(m_container->isVisuallyMaximized(), kWindowManagerMs);
    // At its place, the frame one pixel short of the area's right and bottom edge.
    const QRect area = m_container->screen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(m_container->geometry() == m_container->visualMaximizeGeometry()
                                 && m_container->frameGeometry()
                                        == QRect(area.topLeft(), QPoint(area.right() - 1, area.bottom() - 1)),
                             kWindowManagerMs);
    QVERIFY(m_container->visualMaximizeIsSettling());
    m_container->setFrameWatchLooks(10);
    // A window manager far behind answers old requests back and forth, more often than the
    // loop guard lets a window do; the last answer is the place itself.
    const QRect place = m_container->visualMaximizeGeometry();
    for (int i = 0; i < 16; ++i)
        QVERIFY(X11Window::configure(m_container, i % 2 ? place : place.adjusted(-1, -1, 2, 6)));
    QVERIFY(X11Window::configure(m_container, place));
    QTRY_VERIFY_WITH_TIMEOUT(!m_container->visualMaximizeIsSettling(), kWindowManagerMs);
    QTRY_VERIFY_WITH_TIMEOUT(!wmState.maximized(), kWindowManagerMs);
    // A window of fixed size cannot be maximized: the user's next maximize must be carried out.
    QCOMPARE(m_container->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    m_container->setMaximizeEchoWindow(0);
    LogTail answer(QStringLiteral("settings.log"));
    QVERIFY(X11Window::setMaximized(m_container, true));
    // On a loaded machine the window manager's answer can take longer than the usual wait.
    QTRY_VERIFY_WITH_TIMEOUT(answer.contains(QStringLiteral("CONTAINER state key=%1 event=maximized").arg(key)),
                             kWindowManagerMs);
}

TESK_TEST_MAIN(tst_VisualMaximize)
#include "tst_visualmaximize.moc"
