// Dragging bars of the Gantt view with the real pointer (xdotool) on a private X server, while
// a fake 4GL runtime drives the form over loopback: the drop reaches the program as its
// "dragdrop" reply and the drop point as the answers of "DRAGZEIT" and "DRAGDROP".
#include "TestMain.h"

#include "FakeRuntime.h"
#include "FglTypes.h"
#include "GanttFixture.h"
#include "LoopbackSession.h"
#include "ReplyText.h"
#include "ScreenHandler.h"
#include "WindowManagerWait.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QCursor>
#include <QDropEvent>
#include <QGraphicsItem>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_ganttdrag {

namespace {

constexpr int programId = 4751;
using Row = GanttFixture::Row;


QByteArray action(const char *what)
{
    return QByteArray("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.action\" EXPECT=\"6\"><VS><V>") + what
           + "</V></VS></FRONTCALL>";
}



QList<QGraphicsItem *> named(GanttWidget *gantt, const QString &name)
{
    QList<QGraphicsItem *> found;
    for (QGraphicsItem *item : gantt->scene()->items())
        if (item->data(0).toString() == name)
            found << item;
    return found;
}

// What the chart's viewport received of the pointer: xdotool's requests return before the
// client sees them, and a loaded window manager holds a press on a client window until it
// passes it on, so each step waits for what the client saw of the one before.
class PointerTrace : public QObject
{
public:
    explicit PointerTrace(QWidget *viewport, const QPoint &aim)
        : m_viewport(viewport)
        , m_aim(aim)
    {
        qApp->installEventFilter(this);
    }

    bool pressed() const { return m_pressed; }
    bool dragging() const { return m_dragging; }
    QPoint dragPos() const { return m_dragPos; }
    // The X server has the pointer on the aimed point of the chart, and the client places its
    // window there too: a press now lands on it.
    bool pointerOnAim() const
    {
        const QPoint pointer = QCursor::pos();
        return pointer == m_viewport->mapToGlobal(m_aim) && QApplication::widgetAt(pointer) == m_viewport;
    }
    QString seen() const
    {
        const QPoint pointer = QCursor::pos();
        const QWidget *under = QApplication::widgetAt(pointer);
        const QWidget *window = m_viewport->window();
        return QStringLiteral("the chart had %1 and %2; the pointer is at %3 over %4, the aimed point of the chart "
                              "lies at %5, its window %6 frame at %7 is %8")
            .arg(m_pressed ? QStringLiteral("a left press") : QStringLiteral("no left press (the last press: %1)").arg(m_lastPress),
                 m_dragging ? QStringLiteral("a drag, last at %1").arg(text(m_dragPos)) : QStringLiteral("no drag"),
                 text(pointer),
                 under == m_viewport ? QStringLiteral("the chart")
                                     : under ? name(under) : QStringLiteral("no window of the client"),
                 text(m_viewport->mapToGlobal(m_aim)), name(window), text(window->frameGeometry().topLeft()),
                 window->isActiveWindow() ? QStringLiteral("active") : QStringLiteral("not active"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A press travels from the widget under the pointer up to its parents: the first one tells.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (press->timestamp() != m_lastPressTime) {
                m_lastPressTime = press->timestamp();
                m_lastPress = QStringLiteral("%1 at %2").arg(name(static_cast<QWidget *>(watched)),
                                                             text(press->globalPosition().toPoint()));
            }
        }
        if (watched != m_viewport)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressed = m_pressed || static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            m_dragging = true;
            m_dragPos = static_cast<QDropEvent *>(event)->position().toPoint();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QString text(const QPoint &point) { return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y()); }
    static QString name(const QWidget *widget)
    {
        return QString::fromLatin1(widget->metaObject()->className())
               + (widget->objectName().isEmpty() ? QString() : QLatin1Char(' ') + widget->objectName());
    }

    QWidget *m_viewport;
    QPoint m_aim;
    QString m_lastPress = QStringLiteral("none");
    quint64 m_lastPressTime = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_dragPos{-1, -1};
};

// Pointer steps for xdotool, each started once its condition holds; they go on inside the
// toolkit's drag loop, which the test itself cannot step through.
class PointerScript : public QObject
{
public:
    // A step with a condition names what it waits for.
    void step(const QStringList &arguments, std::function<bool()> when = {}, const QString &awaited = QString())
    {
        m_steps.append({arguments, std::move(when), awaited});
    }

    // Moves name the window as "%window": its X window is read when the step starts, since the
    // toolkit may make the window anew after the script was written.
    void moveWithin(QWidget *widget) { m_within = widget; }

    // Shown with a step that waited in vain.
    void describeWith(std::function<QString()> describe) { m_describe = std::move(describe); }

    // Runs every step; true when all ran before the deadline.
    bool run(int timeoutMs = 2 * kWindowManagerMs)
    {
        m_deadline = QDeadlineTimer(timeoutMs);
        m_next = 0;
        m_failed = false;
        QTimer::singleShot(0, this, [this] { advance(); });
        return QTest::qWaitFor([this] { return m_failed || m_next > m_steps.size(); }, timeoutMs + 5000) && !m_failed;
    }

private:
    void advance()
    {
        if (m_next >= m_steps.size()) {
            m_next = int(m_steps.size()) + 1;
            return;
        }
        const Step &step = m_steps.at(m_next);
        if (step.when && !step.when()) {
            if (m_deadline.hasExpired()) {
                qWarning("pointer step %d of %d (xdotool %s) waited in vain for %s; %s", int(m_next + 1),
                         int(m_steps.size()), qPrintable(step.arguments.join(QLatin1Char(' '))), qPrintable(step.awaited),
                         qPrintable(m_describe ? m_describe() : QString()));
                m_failed = true;
                return;
            }
            QTimer::singleShot(20, this, [this] { advance(); });
            return;
        }
        QStringList arguments = step.arguments;
        if (m_within)
            arguments.replaceInStrings(QStringLiteral("%window"), QString::number(m_within->window()->winId()));
        auto *process = new QProcess(this);
        connect(process, &QProcess::finished, this, [this, process, arguments] {
            process->deleteLater();
            if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
                qWarning("pointer step %d of %d (xdotool %s) failed: %s", int(m_next + 1), int(m_steps.size()),
                         qPrintable(arguments.join(QLatin1Char(' '))), process->readAllStandardError().trimmed().constData());
                m_failed = true;
                return;
            }
            ++m_next;
            advance();
        });
        process->start(QStringLiteral("xdotool"), arguments);
    }

    struct Step
    {
        QStringList arguments;
        std::function<bool()> when;
        QString awaited;
    };

    QList<Step> m_steps;
    std::function<QString()> m_describe;
    QPointer<QWidget> m_within;
    QDeadlineTimer m_deadline;
    int m_next = 0;
    bool m_failed = false;
};

// Relative to the X window itself: xdotool places the pointer where the server has the window,
// even while the toolkit has not yet heard where the window manager put it.
QStringList moveTo(const QPoint &inWindow)
{
    return {QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%window"),
            QString::number(inWindow.x()), QString::number(inWindow.y())};
}

} // namespace

class tst_GanttDrag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void barDropReachesTheProgram();
    void heldAtTheEdgeTheChartScrolls();

private:
    bool start(int days);
    // Points of the chart's viewport.
    QPoint pointAt(double hours, int lineIndex) const;
    QPoint barCentre(int row) const;
    void dragBar(PointerScript &script, int row, const QPoint &target, std::function<bool()> beforeRelease,
                 const QString &releaseAwaits);

    FakeRuntime *runtime() const { return m_session.runtime(); }

    LoopbackSession m_session;
    ScreenHandler *m_handler = nullptr;
    FglForm *m_form = nullptr;
    GanttWidget *m_gantt = nullptr;
    int m_envelope = 1;
};

void tst_GanttDrag::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4."));
}

void tst_GanttDrag::init()
{
    ScreenHandler::setRecording(false);
    m_envelope = 1;
    QVERIFY(m_session.start());
}

void tst_GanttDrag::cleanup()
{
    // A drag that stopped half-way holds the button down, and the next press would not be one.
    if (QTest::currentTestFailed())
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    m_session.stop();
}

bool tst_GanttDrag::start(int days)
{
    // Its own window: a layout set on the placeholder before it never sees the program's rows.
    m_handler = m_session.startProgram(QStringLiteral("plan"), m_envelope++, programId,
                                       "<CREATEWINDOW NAME=\"w_plan\" ID=\"1\" STYLE=\"main\" X=\"1\" Y=\"1\" "
                                       "H=\"20\" W=\"78\" SOURCE=\"plan\"/>");
    if (!m_handler || !(m_form = m_handler->currForm())) {
        qWarning("the program's window did not come");
        return false;
    }
    QDomDocument document;
    document.setContent(ArrayForm::formXml({{"s_plan_gantt", GanttFixture::columns()}}));
    m_form->setFormLayout(document);
    m_form->resize(900, 420);
    m_form->show();
    // Active, the window manager has raised it: the press lands on it, not on the client's
    // main window mapped beside it.
    if (!QTest::qWaitForWindowExposed(m_form, kWindowManagerMs) || !waitForActiveWindow(m_form)) {
        qWarning("the form's own window was not shown and made active");
        return false;
    }
    m_gantt = m_form->findChild<GanttWidget *>();

    const QString date = QStringLiteral("03.02.2025");
    const QList<Row> chart{
        Row{{"art", "L"}, {"linie", "L1"}, {"text", "Linie 1"}, {"start", date}, {"tage", QString::number(days)}},
        Row{{"art", "L"}, {"linie", "L2"}, {"text", "Linie 2"}},
        Row{{"art", "B"}, {"linie", "L1"}, {"tag", date}, {"von", "8"}, {"bis", "10"}, {"text", "drei"}},
        Row{{"art", "B"}, {"linie", "L1"}, {"tag", date}, {"von", "12"}, {"bis", "14"}, {"text", "vier"}},
        Row{{"art", "B"}, {"linie", "L1"}, {"tag", date}, {"von", "2"}, {"bis", "5"}, {"text", "fuenf"}},
    };
    runtime()->sendEnvelope(m_envelope++, programId,
                            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"5\" MAXARRSIZE=\"5\"><FIELDLIST>"
                            "<FIELD NAME=\"s_plan_gantt.*\"/></FIELDLIST>"
                            "<ON_ACTION_EVENT ACTION=\"dragdrop\" ID=\"41\"/>"
                            + arrayRows(GanttFixture::cells(chart)) + "</DISPLAYARRAY><WAITFOREVENT/>");
    QDeadlineTimer drawn(15000);
    while (!drawn.hasExpired() && !(named(m_gantt, "bar").size() == 3 && m_form->isWaitingForResponse()))
        QTest::qWait(10);
    if (named(m_gantt, "bar").size() != 3 || !m_form->isWaitingForResponse()) {
        qWarning("the chart has %d of 3 bars, the form %s for input", int(named(m_gantt, "bar").size()),
                 m_form->isWaitingForResponse() ? "waits" : "does not wait");
        return false;
    }
    // The input wait moved the form into a window of its own, which the window manager maps and
    // places later: a pointer sent before that lands beside it.
    QWidget *window = m_form->window();
    if (!QTest::qWaitForWindowExposed(window, kWindowManagerMs) || !waitForActiveWindow(window)) {
        qWarning("the form's %s was not shown and made active", window->metaObject()->className());
        return false;
    }
    return true;
}

QPoint tst_GanttDrag::pointAt(double hours, int lineIndex) const
{
    return m_gantt->mapFromScene(QPointF(m_gantt->xForHours(hours), lineIndex * GanttWidget::lineHeight + 14));
}

QPoint tst_GanttDrag::barCentre(int row) const
{
    for (QGraphicsItem *bar : named(m_gantt, "bar"))
        if (bar->data(1).toInt() == row)
            return m_gantt->mapFromScene(bar->sceneBoundingRect().center());
    return QPoint();
}

void tst_GanttDrag::dragBar(PointerScript &script, int row, const QPoint &target, std::function<bool()> beforeRelease,
                            const QString &releaseAwaits)
{
    QWidget *viewport = m_gantt->viewport();
    const QPoint bar = barCentre(row);
    const QPoint from = viewport->mapTo(viewport->window(), bar);
    const QPoint to = viewport->mapTo(viewport->window(), target);
    auto trace = std::make_shared<PointerTrace>(viewport, bar);
    script.moveWithin(viewport);
    script.describeWith([trace] { return trace->seen(); });
    script.step(moveTo(from));
    // The X server answers the move before the client has heard where its window went.
    script.step({QStringLiteral("mousedown"), QStringLiteral("1")}, [trace] { return trace->pointerOnAim(); },
                QStringLiteral("the pointer on the bar of row %1").arg(row + 1));
    // Moves before the press reached the chart would pass over it without the button.
    script.step(moveTo(from + QPoint(6, 0)), [trace] { return trace->pressed(); },
                QStringLiteral("the press to reach the chart"));
    script.step(moveTo(from + QPoint(14, 0)));
    script.step(moveTo(to + QPoint(0, -3)), [trace] { return trace->dragging(); },
                QStringLiteral("the bar's drag to enter the chart"));
    script.step(moveTo(to));
    script.step({QStringLiteral("mouseup"), QStringLiteral("1")},
                [trace, target, beforeRelease = std::move(beforeRelease)] {
                    return trace->dragPos() == target && beforeRelease();
                },
                QStringLiteral("the drag at (%1, %2) of the chart and %3").arg(target.x()).arg(target.y()).arg(releaseAwaits));
}

void tst_GanttDrag::barDropReachesTheProgram()
{
    QVERIFY(start(1));
    // Before any drop: three empty values.
    runtime()->sendEnvelope(m_envelope++, programId, action("DRAGZEIT") + "<WAITFOREVENT/>");
    QCOMPARE(replyValues(runtime()->readReply(10000)), (QStringList{"", "", ""}));

    // The bar of row 5 onto a free spot of L2 at 10:30; the marker shows where it lands.
    const QPoint target = pointAt(10.5, 1);
    int markerRow = -2;
    PointerScript script;
    dragBar(script, 4, target, [&] {
        const QList<QGraphicsItem *> marker = named(m_gantt, "insertmarker");
        markerRow = marker.isEmpty() ? -2 : marker.first()->data(1).toInt();
        return !marker.isEmpty();
    }, QStringLiteral("the insert marker"));
    QVERIFY(script.run());
    QCOMPARE(markerRow, -1);
    QCOMPARE(replyId(runtime()->readReply(15000)), QStringLiteral("41"));
    QVERIFY(named(m_gantt, "insertmarker").isEmpty());

    // The program has its reply and is busy: a drop now is refused and keeps the values.
    QVERIFY(!m_form->isWaitingForResponse());
    PointerScript busy;
    dragBar(busy, 2, pointAt(17, 1), [] { return true; }, QStringLiteral("nothing more"));
    QVERIFY(busy.run());
    QVERIFY(runtime()->expectSilence(500));

    runtime()->sendEnvelope(m_envelope++, programId, action("DRAGZEIT") + "<WAITFOREVENT/>");
    const QStringList when = replyValues(runtime()->readReply(10000));
    QCOMPARE(when.value(0), QStringLiteral("L2"));
    QCOMPARE(when.value(1), QStringLiteral("03.02.2025"));
    // The pointer lands on whole pixels: within a minute of 10:30.
    QVERIFY2(QRegularExpression(QStringLiteral("^10\\.(4[89]|5[0-2])$")).match(when.value(2)).hasMatch(),
             qPrintable(when.value(2)));
    runtime()->sendEnvelope(m_envelope++, programId, action("DRAGDROP") + "<WAITFOREVENT/>");
    const QStringList drop = replyValues(runtime()->readReply(10000));
    QCOMPARE(drop.mid(0, 2), (QStringList{"s_plan_gantt", "5"}));
    QCOMPARE(drop.mid(3), (QStringList{"s_plan_gantt", "0", ""}));
}

void tst_GanttDrag::heldAtTheEdgeTheChartScrolls()
{
    // Ten days at 8 px per hour are far wider than the view.
    QVERIFY(start(10));
    QScrollBar *bar = m_gantt->horizontalScrollBar();
    QVERIFY(bar->maximum() > 200);
    const QPoint onFirstLine = m_gantt->mapFromScene(QPointF(0, 14));
    const QPoint edge(m_gantt->viewport()->width() - 8, onFirstLine.y());
    bool timerRan = false;
    PointerScript script;
    dragBar(script, 2, edge, [&] {
        timerRan = timerRan || m_gantt->dragScrollTimer()->isActive();
        return bar->value() == bar->maximum() && !m_gantt->dragScrollTimer()->isActive();
    }, QStringLiteral("the chart scrolled to its end with its scroll timer stopped"));
    QVERIFY(script.run(3 * kWindowManagerMs));
    QVERIFY(timerRan);
    QCOMPARE(bar->value(), bar->maximum());
    // Released there, the bar lands at the axis end.
    QCOMPARE(replyId(runtime()->readReply(15000)), QStringLiteral("41"));
}

TESK_TEST_MAIN(tst_GanttDrag)
} // namespace tst_ganttdrag

#include "tst_ganttdrag.moc"
