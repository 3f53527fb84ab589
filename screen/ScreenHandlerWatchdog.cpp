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

constexpr qint64 warningDelayMs = 2999;
constexpr qint64 recoveryWithKeysMs = 10000;
constexpr qint64 recoveryAfterActionMs = 60000;
constexpr qint64 loadingBarDelayMs = 449;

} // namespace

bool ScreenHandler::focusElsewhere() const
{
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto *window = qobject_cast<QMainWindow *>(widget))
            return window != p_fglform.data();
    }
    return false;
}

bool ScreenHandler::runChildAlive() const
{
    if (!b_runinfo)
        return false;
    for (ScreenHandler *other : MainFrame::screenHandlerSnapshot()) {
        if (other == this)
            continue;
        if ((p_pid_p != 0 && other->p_pid == p_pid_p) || other->b_runinfo)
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

void ScreenHandler::checkInputWatchdog()
{
    FglForm *form = p_fglform.data();
    if (!form) {
        i64_stuckSince = 0;
        i_lastKeyCount = 0;
        b_waitToastShown = false;
        return;
    }
    if (standDown()) {
        i64_stuckSince = 0;
        return;
    }
    const int n = ql_keybuffer.size();
    if (n < i_lastKeyCount)
        i64_stuckSince = 0;
    i_lastKeyCount = n;

    const qint64 t = now();
    qint64 limit = 0;
    if (!form->isWaitingForResponse() && (n > 0 || form->menuCommandSent())) {
        if (i64_stuckSince == 0) {
            i64_stuckSince = t;
            return;
        }
        const qint64 stuck = t - i64_stuckSince;
        if (n > 0) {
            if (stuck > warningDelayMs && !b_waitToastShown) {
                showToast(tr("Bitte warten Sie mit der weiteren Eingabe"), 2, 8000);
                b_waitToastShown = true;
            }
            limit = recoveryWithKeysMs;
        } else {
            limit = recoveryAfterActionMs;
        }
        if (stuck >= limit)
            recoverWedgedInput(stuck, n);
        return;
    }
    if (b_waitToastShown) {
        showToast(tr("Eingabe wiederhergestellt"), 0, 2500);
        b_waitToastShown = false;
    }
    form->setMenuCommandSent(false);
    i64_stuckSince = 0;
}

void ScreenHandler::recoverWedgedInput(qint64 stuck, int keys)
{
    FglForm *form = p_fglform.data();
    QString handlers;
    for (ScreenHandler *h : MainFrame::screenHandlerSnapshot()) {
        const FglForm *f = h->p_fglform.data();
        handlers += QStringLiteral("[pid=%1 ppid=%2 prog=%3 armed=%4 run=%5/%6 form=%7] ")
                        .arg(h->pid)
                        .arg(h->p_pid)
                        .arg(h->programm_name)
                        .arg(f ? int(f->isWaitingForResponse()) : 0)
                        .arg(int(h->b_runinfo))
                        .arg(h->i_mode)
                        .arg(f ? f->formName() : QStringLiteral("none"));
    }
    QStringList keyNames;
    for (const QKeyEvent *key : ql_keybuffer.keys())
        keyNames << QKeySequence(key->key()).toString(QKeySequence::PortableText);
    QWidget *current = form->currentWidget();
    const QString firma = qs_firma.isEmpty() ? qs_companyId : qs_firma;
    QStringList lines = {
        QStringLiteral("TESK5 INPUT WATCHDOG INCIDENT"),
        QStringLiteral("when         : ") + QDateTime::currentDateTime().toString(Qt::ISODate),
        QStringLiteral("tesk_version  : ") + TESK::clientVersion(),
        QStringLiteral("platform     : linux"),
        QStringLiteral("firma/db     : ") + firma + QLatin1Char('/') + qs_databaseName,
        QStringLiteral("form         : ") + form->formName(),
        QStringLiteral("state        : ") + QString::number(topState(form)),
        QStringLiteral("currentField : ")
            + (current ? QString::fromLatin1(current->metaObject()->className()) + QStringLiteral(" '")
                             + current->objectName() + QLatin1Char('\'')
                       : QStringLiteral("none")),
        QStringLiteral("b_getch_swin : false (stuck %1 ms)").arg(stuck),
        QStringLiteral("lastDisarm   : ") + qs_lastDisarm,
        QStringLiteral("pid/p_pid    : %1/%2").arg(pid).arg(p_pid),
        QStringLiteral("run state    : b_runinfo=%1 i_mode=%2 p_pid_p=%3 prog='%4' run='%5'")
            .arg(int(b_runinfo))
            .arg(i_mode)
            .arg(p_pid_p)
            .arg(programm_name, programm_name_run),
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

    ql_keybuffer.clear();
    form->setWaitingForResponse(true);
    b_replaying = false;
    i64_recoveredAt = now();
    qs_recoveredForm = form->formName();
    i64_recoveredStuckMs = stuck;
    showToast(tr("Eingabe wiederhergestellt"), 0, 2500);
    b_waitToastShown = false;
    i64_stuckSince = 0;
    i_lastKeyCount = 0;
}

void ScreenHandler::checkLoadingBar()
{
    FglForm *form = p_fglform.data();
    const bool busy = form && !form->isWaitingForResponse() && !editorOpen()
                      && (!ql_keybuffer.isEmpty() || form->menuCommandSent());
    if (busy && !focusElsewhere() && !runChildAlive()) {
        const qint64 t = now();
        if (i64_busySince == 0) {
            i64_busySince = t;
        } else if (!b_loadingBarShown && t - i64_busySince > loadingBarDelayMs) {
            auto *bar = qobject_cast<StatusBar *>(form->statusBar());
            if (bar && bar->isProgressVisible())
                return;
            p_loadingBarForm = form;
            showStatusProgress(QString());
            b_loadingBarShown = true;
        }
        return;
    }
    if (b_loadingBarShown) {
        if (p_loadingBarForm)
            p_loadingBarForm->hideStatusProgress();
        b_loadingBarShown = false;
        p_loadingBarForm = nullptr;
    }
    i64_busySince = 0;
}

void ScreenHandler::startLaunchAnimation()
{
    FglForm *form = p_fglform.data();
    if (!form)
        return;
    if (!b_launchAnimRunning) {
        b_launchAnimRunning = true;
        s_launchAnimHandler = this;
        i64_launchAnimStart = now();
        p_launchAnimForm = form;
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
    if (s_launchAnimHandler == this)
        s_launchAnimHandler = nullptr;
    if (!b_launchAnimRunning)
        return;
    b_launchAnimRunning = false;
    QPointer<FglForm> form = p_launchAnimForm;
    p_launchAnimForm = nullptr;
    if (!form)
        return;
    const qint64 elapsed = now() - i64_launchAnimStart;
    if (elapsed < m_timing.launchAnimMinimumMs) {
        QPointer<ScreenHandler> self(this);
        QTimer::singleShot(int(m_timing.launchAnimMinimumMs - elapsed), this, [self, form]() {
            if (self && !self->b_launchAnimRunning && form)
                form->hideStatusProgress();
        });
    } else {
        form->hideStatusProgress();
    }
}
