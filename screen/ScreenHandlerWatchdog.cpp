// The user's side of the input cycle: the watchdog that re-arms a wedged form, the loading
// bar while the program is busy and the launch animation of program starts.
#include "ScreenHandler.h"

#include "FglForm.h"
#include "Incidents.h"
#include "MainFrame.h"
#include "ProtocolTrace.h"
#include "StatusBar.h"
#include "TextEditorWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QTimer>

namespace {

// The warning and the loading bar need more than their delay, so they come from 3000 ms and 450 ms
// on, while a recovery is due at exactly 10000 or 60000 ms.
constexpr qint64 warningDelayMs = 2999;
constexpr qint64 recoveryWithKeysMs = 10000;
constexpr qint64 recoveryAfterActionMs = 60000;
constexpr qint64 loadingBarDelayMs = 449;

} // namespace

// Climbs from the focused widget to the nearest main window and compares that with the current
// form. Without a focused widget, or without a main window above it, the answer is false and the
// checks go on.
bool ScreenHandler::focusElsewhere() const
{
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto *window = qobject_cast<QMainWindow *>(widget))
            return window != m_window.p_fglform.data();
    }
    return false;
}

// Answers true only for a handler that has announced a RUN itself. A child pid of 0 stands for no
// known child and is kept out of the comparison; another handler with a RUN of its own counts too.
bool ScreenHandler::runChildAlive() const
{
    if (!m_run.b_runinfo)
        return false;
    for (ScreenHandler *other : MainFrame::screenHandlerSnapshot()) {
        if (other == this)
            continue;
        if ((m_run.p_pid_p != 0 && other->m_run.p_pid == m_run.p_pid_p) || other->m_run.b_runinfo)
            return true;
    }
    return false;
}

bool ScreenHandler::editorOpen() const
{
    return p_textEditor && p_textEditor->isVisible();
}

bool ScreenHandler::standDown() const
{
    return focusElsewhere() || runChildAlive() || editorOpen();
}

// Input counts as stuck while the form does not wait for a response and keys are held or a menu
// command is out. The first such call only stamps the time, later ones measure from it: keys first
// seen at 1000 ms bring the toast at 4000 ms and the recovery at 11000 ms, if calls fall on those
// moments and the buffer does not shrink.
void ScreenHandler::checkInputWatchdog()
{
    FglForm *form = m_window.p_fglform.data();
    if (!form) {
        m_watchdog.i64_stuckSince = 0;
        m_watchdog.i_lastKeyCount = 0;
        m_watchdog.b_waitToastShown = false;
        return;
    }
    // Only the time is dropped here. The toast flag stays set, so a user who was warned before
    // still gets the closing message once the input is seen working again.
    if (standDown()) {
        m_watchdog.i64_stuckSince = 0;
        return;
    }
    const int n = m_input.ql_keybuffer.size();
    // Fewer keys than at the last call means some were taken, so the measurement starts anew: 5
    // keys, then 4, is progress. Further typing does not restart it.
    if (n < m_watchdog.i_lastKeyCount)
        m_watchdog.i64_stuckSince = 0;
    m_watchdog.i_lastKeyCount = n;

    const qint64 t = now();
    qint64 limit = 0;
    if (!form->isWaitingForResponse() && (n > 0 || form->menuCommandSent())) {
        if (m_watchdog.i64_stuckSince == 0) {
            m_watchdog.i64_stuckSince = t;
            return;
        }
        const qint64 stuck = t - m_watchdog.i64_stuckSince;
        if (n > 0) {
            if (stuck > warningDelayMs && !m_watchdog.b_waitToastShown) {
                showToast(tr("Bitte warten Sie mit der weiteren Eingabe"), 2, 8000);
                m_watchdog.b_waitToastShown = true;
            }
            limit = recoveryWithKeysMs;
        } else {
            // No typing is held up here, only a menu command is out, so the limit is longer and no
            // toast is shown.
            limit = recoveryAfterActionMs;
        }
        if (stuck >= limit)
            recoverWedgedInput(stuck, n);
        return;
    }
    if (m_watchdog.b_waitToastShown) {
        showToast(tr("Eingabe wiederhergestellt"), 0, 2500);
        m_watchdog.b_waitToastShown = false;
    }
    // A flag left set here would make the next moment in which the form is not waiting look like
    // an unanswered menu command, even with no keys held.
    form->setMenuCommandSent(false);
    m_watchdog.i64_stuckSince = 0;
}

// The caller must have made sure that a current form exists, as it is used without a test. The
// report is written before anything is repaired, because it lists the held keys and the run state
// that led here.
void ScreenHandler::recoverWedgedInput(qint64 stuck, int keys)
{
    FglForm *form = m_window.p_fglform.data();
    QString handlers;
    for (ScreenHandler *h : MainFrame::screenHandlerSnapshot()) {
        const FglForm *f = h->m_window.p_fglform.data();
        handlers += QStringLiteral("[pid=%1 ppid=%2 prog=%3 armed=%4 run=%5/%6 form=%7] ")
                        .arg(h->m_run.pid)
                        .arg(h->m_run.p_pid)
                        .arg(h->m_run.programm_name)
                        .arg(f ? int(f->isWaitingForResponse()) : 0)
                        .arg(int(h->m_run.b_runinfo))
                        .arg(h->m_run.i_mode)
                        .arg(f ? f->formName() : QStringLiteral("none"));
    }
    QStringList keyNames;
    for (const QKeyEvent *key : m_input.ql_keybuffer.keys())
        keyNames << QKeySequence(key->key()).toString(QKeySequence::PortableText);
    QWidget *current = form->currentWidget();
    const QString firma = m_context.qs_firma.isEmpty() ? m_context.qs_companyId : m_context.qs_firma;
    QStringList lines = {
        QStringLiteral("TESK5 INPUT WATCHDOG INCIDENT"),
        QStringLiteral("when         : ") + QDateTime::currentDateTime().toString(Qt::ISODate),
        QStringLiteral("tesk_version  : ") + TESK::clientVersion(),
        QStringLiteral("platform     : linux"),
        QStringLiteral("firma/db     : ") + firma + QLatin1Char('/') + m_context.qs_databaseName,
        QStringLiteral("form         : ") + form->formName(),
        QStringLiteral("state        : ") + QString::number(topState(form)),
        QStringLiteral("currentField : ")
            + (current ? QString::fromLatin1(current->metaObject()->className()) + QStringLiteral(" '")
                             + current->objectName() + QLatin1Char('\'')
                       : QStringLiteral("none")),
        QStringLiteral("b_getch_swin : false (stuck %1 ms)").arg(stuck),
        QStringLiteral("lastDisarm   : ") + m_input.qs_lastDisarm,
        QStringLiteral("pid/p_pid    : %1/%2").arg(m_run.pid).arg(m_run.p_pid),
        QStringLiteral("run state    : b_runinfo=%1 i_mode=%2 p_pid_p=%3 prog='%4' run='%5'")
            .arg(int(m_run.b_runinfo))
            .arg(m_run.i_mode)
            .arg(m_run.p_pid_p)
            .arg(m_run.programm_name, m_run.programm_name_run),
        QStringLiteral("handlers     : ") + handlers,
        QStringLiteral("responseQueue: ") + QString::number(form->eventQueue().size()),
        QStringLiteral("keybuffer    : %1 keys held [%2]").arg(keys).arg(keyNames.join(QLatin1Char(','))),
        QStringLiteral("action       : auto-recovered (cleared buffer + re-armed b_getch_swin)"),
        QStringLiteral("----- recent protocol exchanges (newest last) -----"),
        ProtocolTrace::dump(),
    };
    TESK::writeIncident(QStringLiteral("inputfreeze"), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    fprintf(stderr, "[INPUT-WATCHDOG] recovered wedged keyboard (stuck %lld ms, %d keys held)\n",
            static_cast<long long>(stuck), keys);
    fflush(stderr);

    clearKeyBuffer();
    form->setWaitingForResponse(true);
    m_input.b_replaying = false;
    m_watchdog.i64_recoveredAt = now();
    m_watchdog.qs_recoveredForm = form->formName();
    m_watchdog.i64_recoveredStuckMs = stuck;
    showToast(tr("Eingabe wiederhergestellt"), 0, 2500);
    // The toast above already tells the user, so the flag is cleared to keep the next check from
    // announcing the same recovery a second time.
    m_watchdog.b_waitToastShown = false;
    m_watchdog.i64_stuckSince = 0;
    m_watchdog.i_lastKeyCount = 0;
}

void ScreenHandler::checkLoadingBar()
{
    FglForm *form = m_window.p_fglform.data();
    const bool busy = form && !form->isWaitingForResponse() && !editorOpen()
                      && (!m_input.ql_keybuffer.isEmpty() || form->menuCommandSent());
    if (busy && !focusElsewhere() && !runChildAlive()) {
        const qint64 t = now();
        if (m_watchdog.i64_busySince == 0) {
            m_watchdog.i64_busySince = t;
        } else if (!m_watchdog.b_loadingBarShown && t - m_watchdog.i64_busySince > loadingBarDelayMs) {
            // A progress display that is already visible belongs to someone else. It is left alone
            // and b_loadingBarShown stays false, so the end of the busy time does not hide it; the
            // attempt is repeated at the next call.
            auto *bar = qobject_cast<StatusBar *>(form->statusBar());
            if (bar && bar->isProgressVisible())
                return;
            m_watchdog.p_loadingBarForm = form;
            showStatusProgress(QString());
            m_watchdog.b_loadingBarShown = true;
        }
        return;
    }
    if (m_watchdog.b_loadingBarShown) {
        if (m_watchdog.p_loadingBarForm)
            m_watchdog.p_loadingBarForm->hideStatusProgress();
        m_watchdog.b_loadingBarShown = false;
        m_watchdog.p_loadingBarForm = nullptr;
    }
    m_watchdog.i64_busySince = 0;
}

void ScreenHandler::startLaunchAnimation()
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    // A second start while the animation runs keeps its form and start time and only restarts the
    // limit timer below.
    if (!m_watchdog.b_launchAnimRunning) {
        m_watchdog.b_launchAnimRunning = true;
        s_shared.s_launchAnimHandler = this;
        m_watchdog.i64_launchAnimStart = now();
        m_watchdog.p_launchAnimForm = form;
        form->showStatusProgress(QString());
    }
    if (!p_launchAnimTimer) {
        p_launchAnimTimer = new QTimer(this);
        p_launchAnimTimer->setSingleShot(true);
        connect(p_launchAnimTimer, &QTimer::timeout, this, &ScreenHandler::stopLaunchAnimation);
    }
    p_launchAnimTimer->start(m_timing.launchAnimLimitMs);
}

void ScreenHandler::stopLaunchAnimation()
{
    if (p_launchAnimTimer)
        p_launchAnimTimer->stop();
    if (s_shared.s_launchAnimHandler == this)
        s_shared.s_launchAnimHandler = nullptr;
    if (!m_watchdog.b_launchAnimRunning)
        return;
    m_watchdog.b_launchAnimRunning = false;
    QPointer<FglForm> form = m_watchdog.p_launchAnimForm;
    m_watchdog.p_launchAnimForm = nullptr;
    if (!form)
        return;
    const qint64 elapsed = now() - m_watchdog.i64_launchAnimStart;
    // A bar that has just appeared stays for the rest of its minimum time: with a minimum of 500
    // ms and 200 ms elapsed, it is hidden 300 ms later.
    if (elapsed < m_timing.launchAnimMinimumMs) {
        QPointer<ScreenHandler> self(this);
        QTimer::singleShot(int(m_timing.launchAnimMinimumMs - elapsed), this, [self, form]() {
            // An animation started again in the meantime keeps its bar; this late call then does
            // nothing.
            if (self && !self->m_watchdog.b_launchAnimRunning && form)
                form->hideStatusProgress();
        });
    } else {
        form->hideStatusProgress();
    }
}
