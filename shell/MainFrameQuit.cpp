/*
 * Carries the ways out of the program, from the close event to the end of the process. The
 * window's close button hides the window into the tray or leads to closeAction, which ends the
 * process when no program shows a form and asks the user otherwise; a Yes leads to closeTESK,
 * which closes the programs first. Both quit slots let a running settings upload finish by
 * returning early and being called again from a timer. Both end in endProcess, which raises the
 * closing flag, drains the sockets and then ends the process, so whatever has to be kept must be
 * stored before that.
 */
#include "MainFrame.h"
#include "ShellLogging.h"

#include "Action.h"
#include "ContainerManager.h"
#include "Diagnostics.h"
#include "Dialog.h"
#include "FglForm.h"
#include "HandlerCall.h"
#include "HostingWindow.h"
#include "ModuleContainer.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SettingsWriteBatch.h"
#include "WindowStateStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPalette>
#include <QPushButton>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int deferPollMs = 200;
constexpr qint64 deferLimitMs = 30000;
// The SSH tunnel threads poll the closing flag; they need this long to see it.
constexpr int closingFlagMs = 200;

// _exit runs no destructors and no atexit handlers and does not flush stdio, so settings, replies
// and log output must be out before this call.
void exitNow(int status)
{
    ::_exit(status);
}

// Number 0 when the text is no 32-bit integer.
int settingsInt(const QString &key)
{
    return TESK::readSettingsFromIni(QStringLiteral("Brisel AG"), key).toInt();
}

} // namespace

void (*MainFrame::s_endProcess)(int) = exitNow;
int MainFrame::s_flushMs = 500;

// A true result means the caller must return at once, because `method` is called again from the
// timer. That second call gets past this check: by then the upload is over or the give-up flag is
// set.
bool MainFrame::deferQuitForSettingsUpload(void (MainFrame::*method)())
{
    if (b_quitDeferGaveUp || !ProtocolHandler::settingsUploadInProgress())
        return false;
    // The method passed here is dropped, and the one that began the wait runs at its end. If
    // closeTESK arrives while closeAction is waiting, closeAction is what resumes.
    if (quitDeferTimer)
        return true; // joins the running postponement
    fprintf(stderr, "%s MainFrame: quit deferred, settings upload in progress\n", TESK::logStamp());
    showToast(tr("Please wait - settings upload in progress..."), 3, 30000);
    m_deferClock.start();
    quitDeferTimer = new QTimer(this);
    quitDeferTimer->setInterval(deferPollMs);
    connect(quitDeferTimer, &QTimer::timeout, this, [this, method]() {
        const bool running = ProtocolHandler::settingsUploadInProgress();
        const qint64 elapsed = m_deferClock.elapsed();
        // Polling sets the precision: an upload that ends after 450 ms is noticed at the tick near
        // 600 ms. One still running at 30000 ms is no longer waited for.
        if (running && elapsed < deferLimitMs)
            return;
        fprintf(stderr, "%s MainFrame: quit resumed after %lld ms, upload %s\n", TESK::logStamp(),
                static_cast<long long>(elapsed), running ? "still running (gave up)" : "done");
        // Must be set before `method` runs: after a give-up the upload is still in progress, and
        // without the flag the resumed method would start the next wait instead of quitting.
        b_quitDeferGaveUp = running;
        quitDeferTimer->stop();
        // This code runs inside the timer's own signal, so the timer may not be deleted directly.
        // Clearing the pointer lets a later quit start a fresh wait.
        quitDeferTimer->deleteLater();
        quitDeferTimer = nullptr;
        if (method)
            (this->*method)();
    });
    quitDeferTimer->start();
    return true;
}

void MainFrame::saveMainWindowGeometry()
{
    // A maximized window stores the rectangle it would return to, not the one that fills the
    // screen. Otherwise the position includes the window frame and the size leaves it out, which
    // is how QWidget's move and resize take them.
    const QRect rect = isMaximized() && normalGeometry().isValid() ? normalGeometry()
                                                                    : QRect(pos(), geometry().size());
    WindowStateStore::save(QStringLiteral("Brisel AG"), WindowStateStore::fromWidget(this, isMaximized(), rect));
}

void MainFrame::saveModuleContainers()
{
    ContainerManager *manager = ContainerManager::instance();
    if (!manager->isMdiEnabled())
        return;
    for (Container *container : manager->allModules()) {
        if (auto *module = qobject_cast<ModuleContainer *>(container))
            module->saveSettings();
    }
}

void MainFrame::closeAction()
{
    if (deferQuitForSettingsUpload(&MainFrame::closeAction))
        return;
    HostingWindow::saveAllGeometrySettings();
    saveMainWindowGeometry();

    int visibleForms = 0;
    for (ScreenHandler *handler : screenHandlerSnapshot()) {
        const FglForm *form = handler->currForm();
        // Handlers without a form, with a hidden form or with the placeholder window do not count
        // as open, so they cause no question.
        if (form && form->isVisible() && form->windowName() != QLatin1String("dummy_brisel"))
            ++visibleForms;
    }
    if (visibleForms == 0) {
        saveModuleContainers();
        endProcess();
        return;
    }

    auto *dialog = new Dialog(tr("TESK - Brisel Desktop Client"), tr("There are open connections.\nDo you really want to quit?"),
                              QString(), QStringLiteral("stop"), this, Qt::WindowStaysOnTopHint, true);
    // The dialog does not block: closeAction returns after showing it, the answer arrives through
    // the slots wired below, and the dialog frees itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::All, QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    QPushButton *yesButton = dialog->createButton(1, tr("Yes"), QStringLiteral("Yes"), QStringLiteral("ja.png"));
    QPushButton *noButton = dialog->createButton(2, tr("No"), QStringLiteral("No"), QStringLiteral("escape.png"));
    // Wires either the action of that name or the button, not both, so that a press reaches the
    // slot through one connection.
    auto wire = [dialog](QPushButton *button, const QString &name, const QKeySequence &key, QObject *receiver,
                         const char *slot) {
        if (QAction *action = dialog->getAction(name)) {
            action->setShortcut(key);
            connect(action, SIGNAL(triggered()), receiver, slot);
        } else if (button) {
            button->setShortcut(key);
            connect(button, SIGNAL(clicked()), receiver, slot);
        }
    };
    wire(yesButton, QStringLiteral("Yes"), QKeySequence(Qt::Key_F12), this, SLOT(closeTESK()));
    wire(noButton, QStringLiteral("No"), QKeySequence(Qt::Key_Escape), dialog, SLOT(close()));
    dialog->show();
    // Placed relative to the stored window position: 200 and 100 give 250 and 150. A value that is
    // no number counts as 0, which gives 50.
    dialog->move(settingsInt(QStringLiteral("posX")) + 50, settingsInt(QStringLiteral("posY")) + 50);
}

void MainFrame::closeTESK()
{
    if (deferQuitForSettingsUpload(&MainFrame::closeTESK))
        return;
    {
        // Every window stores its state on the way out: one rewrite of the settings for all.
        const SettingsWriteBatch settingsWrites;
        HostingWindow::saveAllGeometrySettings();
        saveModuleContainers();
        // Newest program first, as the runtimes expect when their children end before them.
        const QList<ScreenHandler *> handlers = screenHandlerSnapshot();
        // The loop walks a copy of the registry, so a handler that unregisters while it is being
        // closed does not shift the indexes.
        for (qsizetype i = handlers.size() - 1; i >= 0; --i) {
            ScreenHandler *handler = handlers.at(i);
            if (FglForm *form = handler->currForm())
                form->close();
            HandlerCall::run(handler, "closeProgramm");
        }
    }
    // Stands outside the block so that the write batch is destroyed first; with _exit at the end,
    // an object still in scope here would not get its destructor run.
    endProcess();
}

void MainFrame::flushReplies()
{
    // The "-999" replies are written into the sockets just before; ending the process now
    // would drop what the kernel has not taken yet.
    QElapsedTimer clock;
    clock.start();
    // Pushes out what the kernel takes now and returns the bytes that remain. The search covers
    // connected sockets at any depth below this window; sockets in another state are left out, as
    // their data could keep the loop waiting for nothing.
    auto pending = [this]() {
        qint64 bytes = 0;
        const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets) {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->flush();
                bytes += socket->bytesToWrite();
            }
        }
        return bytes;
    };
    while (pending() > 0 && clock.elapsed() < s_flushMs) {
        const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets) {
            // Each socket gets what is left of the common budget: with 500 ms allowed and 120
            // gone, 380. The lower bound of 1 matters because Qt takes -1 as no time limit, and
            // the budget may run out between two sockets.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0)
                socket->waitForBytesWritten(int(qMax<qint64>(1, s_flushMs - clock.elapsed())));
        }
    }
    if (const qint64 left = pending())
        qCWarning(lcShell, "%s MainFrame: %lld reply bytes not sent before the end", TESK::logStamp(),
                  static_cast<long long>(left));
    // Time spent on flushing counts towards the threads' share: after 60 ms the sleep is 140 ms,
    // after 200 ms or more there is none.
    const qint64 waited = clock.elapsed();
    if (waited < closingFlagMs)
        QThread::msleep(quint32(closingFlagMs - waited));
}

void MainFrame::endProcess()
{
    // Raised before the flush, because flushReplies counts its own duration as the time the
    // polling threads have to see the flag.
    i_closing.storeRelease(1);
    flushReplies();
    fflush(stderr);
    s_endProcess(0);
}

void MainFrame::closeEvent(QCloseEvent *event)
{
    teskdebug("MainFrame", "closeEvent", "QCloseEvent *event");
    // Hidden only into a tray that is there now: an icon made visible while a tray was about
    // may have lost it since, and a hidden window could not be reached again.
    if (m_trayIcon && m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon->showMessage(tr("Brisel Desktop Client"), tr("The TESK runs in System Tray"),
                                QSystemTrayIcon::Information, 10000);
        hide();
        event->ignore();
        return;
    }
    // Without a tray a hidden window could never be reached again: the launch's close only
    // minimises it, the user's close button asks to quit.
    event->ignore();
    // spontaneous() is true for a close that came from the window system and false for a close()
    // called in code.
    if (event->spontaneous())
        closeAction();
    else
        showMinimized();
}
