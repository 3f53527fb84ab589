#include "TestMain.h"

#include "HostingFixture.h"
#include "Screenshot.h"

#include <QCursor>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>

// Tabs dragged with the real pointer on an X server with a window manager: onto another
// window's title row, onto their own, onto the desktop. The pointer is moved by one xdotool
// run in the background: the drag runs a loop of its own in which this test cannot act.
namespace {

QPoint tabCentre(HostingWindow *window, int index)
{
    return window->tabBar()->mapToGlobal(window->tabBar()->tabRect(index).center());
}

QPoint titleRowSpot(HostingWindow *window)
{
    // The empty part of the row, left of the buttons.
    QWidget *row = window->titleRow();
    return row->mapToGlobal(QPoint(row->width() - 200, row->height() / 2));
}

QPoint topEdgeSpot(HostingWindow *window)
{
    // On the resize grip that lies over the row's top edge.
    QWidget *row = window->titleRow();
    return row->mapToGlobal(QPoint(row->width() - 200, 1));
}

// Press on `from`, move in steps past the drag distance to `to`, release there.
void dragWithThePointer(QProcess &tool, const QPoint &from, const QPoint &to)
{
    QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                      QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 6; ++i) {
        const QPoint at = from + (to - from) * i / 6;
        steps << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
              << QString::number(at.x()) << QString::number(at.y());
    }
    steps << QStringLiteral("mousemove") << QString::number(to.x() + 1) << QString::number(to.y())
          << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    tool.start(QStringLiteral("xdotool"), steps);
}

QStringList tabTitles(HostingWindow *window)
{
    QStringList titles;
    for (int i = 0; i < window->tabBar()->count(); ++i)
        titles << window->formAt(i)->formName();
    return titles;
}

} // namespace

class tst_HostingDrag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ontoAnotherWindowMovesTheTabWithItsDescendants_data();
    void ontoAnotherWindowMovesTheTabWithItsDescendants();
    void ontoItsOwnTitleRowNothingHappens();
    void ontoTheDesktopOpensANewWindowAtThePointer();
    void allOfAWindowsFormsStayWhereTheyAre();

protected:
    // Notes each window's drop highlight as it is shown: a highlight shown only for a moment
    // of the drag is seen however busy the machine is.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool finishDrag();

    std::unique_ptr<HostingFixture> m_fixture;
    HostingWindow *m_source = nullptr;
    HostingWindow *m_target = nullptr;
    QProcess m_tool;
    bool m_sourceHighlighted = false;
    bool m_targetHighlighted = false;
};

void tst_HostingDrag::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb", "needs the X server of run-x11");
}

void tst_HostingDrag::init()
{
    m_fixture = std::make_unique<HostingFixture>();
    ScreenHandler *p = m_fixture->program(10);
    ScreenHandler *q = m_fixture->program(20, p, true);
    ScreenHandler *x = m_fixture->program(30);
    ScreenHandler *y = m_fixture->program(40);
    m_source = m_fixture->window();
    m_target = m_fixture->window();
    for (const auto &entry : {std::make_pair(p, "a1"), std::make_pair(p, "a2"), std::make_pair(q, "b1"),
                              std::make_pair(x, "x1")})
        HostingFixture::add(m_source, m_fixture->form(entry.first, QString::fromLatin1(entry.second)));
    HostingFixture::add(m_target, m_fixture->form(y, QStringLiteral("y1")));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    m_source->setGeometry(area.left() + 40, area.top() + 40, 600, 420);
    m_target->setGeometry(area.left() + 760, area.top() + 40, 600, 420);
    m_source->show();
    m_target->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_source));
    QVERIFY(QTest::qWaitForWindowExposed(m_target));
    m_sourceHighlighted = m_targetHighlighted = false;
    QVERIFY(!m_source->dropHighlight()->isVisible() && !m_target->dropHighlight()->isVisible());
    m_source->dropHighlight()->installEventFilter(this);
    m_target->dropHighlight()->installEventFilter(this);
}

void tst_HostingDrag::cleanup()
{
    if (m_tool.state() != QProcess::NotRunning) {
        m_tool.kill();
        m_tool.waitForFinished(5000);
    }
    m_fixture.reset();
}

bool tst_HostingDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        m_sourceHighlighted |= m_source && watched == m_source->dropHighlight();
        m_targetHighlighted |= m_target && watched == m_target->dropHighlight();
    }
    return QObject::eventFilter(watched, event);
}

bool tst_HostingDrag::finishDrag()
{
    QDeadlineTimer deadline(15000);
    while (m_tool.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(50);
    // The drop's consequences arrive after the drag's own loop ended.
    QTest::qWait(0);
    return m_tool.state() == QProcess::NotRunning && m_tool.exitCode() == 0;
}

void tst_HostingDrag::ontoAnotherWindowMovesTheTabWithItsDescendants_data()
{
    QTest::addColumn<bool>("topEdge");
    QTest::newRow("onto the title row") << false;
    QTest::newRow("onto the grip over the row's top edge") << true;
}

void tst_HostingDrag::ontoAnotherWindowMovesTheTabWithItsDescendants()
{
    QFETCH(bool, topEdge);
    dragWithThePointer(m_tool, tabCentre(m_source, 1), topEdge ? topEdgeSpot(m_target) : titleRowSpot(m_target));
    QVERIFY(finishDrag());
    // a2 takes b1 along (its program ran b1's); x1 belongs to no one of them.
    QTRY_COMPARE(tabTitles(m_target), (QStringList{"y1", "a2", "b1"}));
    QCOMPARE(tabTitles(m_source), (QStringList{"a1", "x1"}));
    QCOMPARE(m_target->activeForm()->formName(), QStringLiteral("b1"));
    QVERIFY(m_targetHighlighted);
    QVERIFY(!m_target->dropHighlight()->isVisible());
    if (!topEdge)
        saveScreenshot(m_target, QStringLiteral("hosting-window-after-tab-drop"));
}

void tst_HostingDrag::ontoItsOwnTitleRowNothingHappens()
{
    dragWithThePointer(m_tool, tabCentre(m_source, 1), titleRowSpot(m_source));
    QVERIFY(finishDrag());
    QCOMPARE(tabTitles(m_source), (QStringList{"a1", "a2", "b1", "x1"}));
    QCOMPARE(tabTitles(m_target), QStringList{"y1"});
    QVERIFY(!m_sourceHighlighted);
    QCOMPARE(HostingWindow::allWindows().size(), 2);
}

void tst_HostingDrag::ontoTheDesktopOpensANewWindowAtThePointer()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint desktop(area.left() + 400, area.top() + 700);
    dragWithThePointer(m_tool, tabCentre(m_source, 3), desktop);
    QVERIFY(finishDrag());
    QTRY_COMPARE(HostingWindow::allWindows().size(), 3);
    HostingWindow *opened = nullptr;
    for (HostingWindow *window : HostingWindow::allWindows()) {
        if (window != m_source && window != m_target)
            opened = window;
    }
    QVERIFY(opened);
    QCOMPARE(tabTitles(opened), QStringList{"x1"});
    QCOMPARE(tabTitles(m_source), (QStringList{"a1", "a2", "b1"}));
    QTRY_VERIFY(opened->isVisible());
    // Its top-left corner 40 px left of and 10 px above where the pointer let go.
    QCOMPARE(opened->pos(), QCursor::pos() + QPoint(-40, -10));
    opened->close();
}

void tst_HostingDrag::allOfAWindowsFormsStayWhereTheyAre()
{
    // The first program's first form takes every later form of its own and of the programs
    // it ran; with x1 moved out first, that is the whole window.
    dragWithThePointer(m_tool, tabCentre(m_source, 3), titleRowSpot(m_target));
    QVERIFY(finishDrag());
    QTRY_COMPARE(tabTitles(m_source), (QStringList{"a1", "a2", "b1"}));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    dragWithThePointer(m_tool, tabCentre(m_source, 0), QPoint(area.left() + 400, area.top() + 700));
    QVERIFY(finishDrag());
    QCOMPARE(tabTitles(m_source), (QStringList{"a1", "a2", "b1"}));
    QCOMPARE(HostingWindow::allWindows().size(), 2);
}

TESK_TEST_MAIN(tst_HostingDrag)
#include "tst_hostingdrag.moc"
