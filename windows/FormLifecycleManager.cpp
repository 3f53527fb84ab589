/*
 * Keeps a registry of forms and decides from it whether a form may close. The notify calls fill
 * one record per form: handler, container, company, time shown and a pending-close mark.
 * requestClose() runs a request past the listeners, that mark, the form's own approval and the
 * rule that a master menu stays open while modules run; then determineCloseAction() picks an
 * action and executeCloseAction() carries it out. A false answer means refused or still up to the
 * 4GL program, which is asked through a cancel button or an interrupt. The counts per company feed
 * the master-menu rule and the formCountChanged signal.
 */
#include "FormLifecycleManager.h"
#include "GuiThreadSingleton.h"
#include "WindowsLogging.h"

#include "ContainerManager.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "FglTypes.h"
#include "MainFrame.h"
#include "ModuleContainer.h"
#include "NotificationManager.h"
#include "RingMenu.h"
#include "ScreenHandler.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

// Compared as whole captions, with case and ampersand: "&Ende" matches, "Ende" does not.
const QStringList FormLifecycleManager::s_cancelButtonNames = {
    QStringLiteral("&Ende"),   QStringLiteral("&Cancel"),  QStringLiteral("&Abbrechen"),
    QStringLiteral("&Abbruch"), QStringLiteral("&Nein"),   QStringLiteral("&Beenden"),
    QStringLiteral("&Close"),  QStringLiteral("&Exit")};

namespace {

// Milliseconds of a monotonic clock that starts on the first call, plus 1: 0 marks a stamp
// never taken.
qint64 monotonicNowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed() + 1;
}

void lifecycleTrace(const char *function, const QString &text)
{
    MainFrame::teskdebug(QStringLiteral("FormLifecycleManager"), QString::fromLatin1(function), text);
}

QByteArray nameOf(const FglForm *form)
{
    return form ? form->windowName().toLocal8Bit() : QByteArray("null");
}

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// An empty context id counts as the master too, so forms in such a container are not module forms.
bool isMasterContext(const QString &contextId)
{
    return contextId.isEmpty() || contextId == QLatin1String("master");
}

// A live container that holds module forms (not the master container).
bool isModuleContainer(const ModuleContainer *container)
{
    return container && !isMasterContext(container->contextId());
}

} // namespace

FormLifecycleManager::FormLifecycleManager()
{
    qRegisterMetaType<FormLifecycleManager::CloseReason>("FormLifecycleManager::CloseReason");
    lifecycleTrace("FormLifecycleManager", QStringLiteral("singleton created"));
}

FormLifecycleManager::~FormLifecycleManager()
{
    lifecycleTrace("~FormLifecycleManager", QString());
}

FormLifecycleManager *FormLifecycleManager::instance()
{
    return GuiThreadSingleton::instance<FormLifecycleManager>([] { return new FormLifecycleManager; });
}

// An empty function brings the monotonic clock back. A clock set here must return values above 0,
// as a stamp of 0 means the form was never shown.
void FormLifecycleManager::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

qint64 FormLifecycleManager::now() const
{
    return m_clock ? m_clock() : monotonicNowMs();
}

// ---- registry ----

void FormLifecycleManager::notifyFormCreated(FglForm *form, ScreenHandler *handler)
{
    if (!form)
        return;
    lifecycleTrace("notifyFormCreated", QStringLiteral("form=%1, handler=%2")
                                   .arg(form->windowName(), handler ? QString::number(handler->processId())
                                                                    : QStringLiteral("null")));
    // A repeated call for the same form replaces its whole record, so its container, master link
    // and time shown are lost.
    FormInfo info;
    info.screenHandler = handler;
    m_registry.insert(form, info);
    emit formRegistered(form);
    qCDebug(lcWindows) << "FormLifecycleManager: Registered form" << form->windowName()
                       << "total forms:" << m_registry.size();
}

// Each call takes a new stamp and so starts the grace period of determineCloseAction() again.
void FormLifecycleManager::notifyFormShown(FglForm *form)
{
    auto it = form ? m_registry.find(form) : m_registry.end();
    if (it != m_registry.end())
        it->shownAtMs = now();
}

void FormLifecycleManager::notifyFormDisplayed(FglForm *form)
{
    auto it = form ? m_registry.find(form) : m_registry.end();
    if (it == m_registry.end())
        return;
    lifecycleTrace("notifyFormDisplayed", QStringLiteral("form=%1").arg(form->windowName()));
    it->isDisplayed = true;
}

// Stores the container and links a module form to its master program, sought among the forms
// without a container. A form already tied to the same company wins; otherwise the first one met
// without a company is taken and tied to it. Example: the only master form has no company when a
// module of "01" arrives; it becomes "01", and a later module of "02" does not find it.
void FormLifecycleManager::notifyFormAddedToContainer(FglForm *form, ModuleContainer *container)
{
    auto it = form ? m_registry.find(form) : m_registry.end();
    if (it == m_registry.end())
        return;
    it->container = container;
    if (container && !isMasterContext(container->contextId())) {
        const QString company = container->companyId();
        const QPointer<ScreenHandler> module = it->screenHandler;
        FglForm *master = nullptr;
        FglForm *fallback = nullptr;
        for (auto walk = m_registry.begin(); walk != m_registry.end(); ++walk) {
            // The module's own program (its placeholder form among them) is never its master;
            // taking it would make the link depend on the walk's order.
            if (walk->container || !walk->screenHandler || walk->screenHandler == module)
                continue;
            if (walk->companyId == company) {
                master = walk.key();
                break;
            }
            if (!fallback && walk->companyId.isEmpty())
                fallback = walk.key();
        }
        if (!master && fallback) {
            master = fallback;
            m_registry[fallback].companyId = company;
        }
        if (master)
            m_registry[form].masterHandler = m_registry.value(master).screenHandler;
    }
    lifecycleTrace("notifyFormAddedToContainer",
          QStringLiteral("form=%1, container=%2, formsInContainer=%3, totalForms=%4")
              .arg(form->windowName(), container ? container->contextId() : QStringLiteral("null"))
              .arg(formCountForContainer(container))
              .arg(m_registry.size()));
    if (container) {
        const QString company = container->companyId();
        emit formCountChanged(company, formCountForCompany(company));
    }
}

// The form must still be a whole FglForm here, as its window name is read; a call from
// QObject::destroyed would come too late.
void FormLifecycleManager::notifyFormDestroyed(FglForm *form)
{
    if (!form)
        return;
    auto it = m_registry.find(form);
    if (it == m_registry.end()) {
        lifecycleTrace("notifyFormDestroyed", QStringLiteral("form=%1, remainingInContainer=0, totalRemaining=%2")
                                         .arg(form->windowName())
                                         .arg(m_registry.size()));
        return;
    }
    // Copied, since the record goes with the erase. Erasing before counting makes the signal
    // report what remains: with two forms in the company, destroying one reports 1.
    QPointer<ModuleContainer> container = it->container;
    m_registry.erase(it);
    lifecycleTrace("notifyFormDestroyed", QStringLiteral("form=%1, remainingInContainer=%2, totalRemaining=%3")
                                     .arg(form->windowName())
                                     .arg(container ? formCountForContainer(container) : 0)
                                     .arg(m_registry.size()));
    if (!container)
        return;
    const QString company = container->companyId();
    const int count = formCountForCompany(company);
    std::fprintf(stderr, "FormLifecycleManager: formCountChanged (destroyed) companyId=%s count=%d canCloseCompany=%s\n",
                 company.toLocal8Bit().constData(), count, boolText(canCloseCompany(company)));
    std::fflush(stderr);
    emit formCountChanged(company, count);
}

// Closes a form with the approval already given and sees to the next active sub-window. Closing
// can delete the form or its sub-window at once, hence the guarded pointers and the checks after
// close().
void FormLifecycleManager::forceClose(FglForm *form)
{
    if (!form)
        return;
    lifecycleTrace("forceClose", QStringLiteral("form=%1").arg(form->windowName()));
    QPointer<FglForm> guard(form);
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    QPointer<QMdiArea> area = sub ? sub->mdiArea() : nullptr;
    // Read before close(), which can move the activation.
    const bool wasActive = area && area->activeSubWindow() == sub;
    form->setAllowClose(true);
    form->close();
    if (sub) {
        sub->hide();
        if (area) {
            const FormInfo *info = guard ? getFormInfo(guard) : nullptr;
            if (info && info->container) {
                // With no successor, the area moves on only if the index is still -2 after the
                // call; another value leaves the activation as it is.
                int index = -2;
                QWidget *next = info->container->successorForClosing(sub, wasActive, &index);
                if (auto *successor = qobject_cast<QMdiSubWindow *>(next))
                    area->setActiveSubWindow(successor);
                else if (index == -2)
                    area->activateNextSubWindow();
            } else {
                area->activateNextSubWindow();
            }
        }
    }
    // A form that was deleted during the close gets no formClosed signal.
    if (guard)
        emit formClosed(guard);
}

bool FormLifecycleManager::isFormRegistered(FglForm *form) const
{
    return form && m_registry.contains(form);
}

// The pointer leads into the registry: use it at once, and fetch it again after anything that may
// add or remove a form.
const FormLifecycleManager::FormInfo *FormLifecycleManager::getFormInfo(FglForm *form) const
{
    auto it = form ? m_registry.constFind(form) : m_registry.constEnd();
    return it == m_registry.constEnd() ? nullptr : &it.value();
}

// ---- counts ----

QList<FglForm *> FormLifecycleManager::formsForContainer(ModuleContainer *container) const
{
    // A null container selects the forms that are in none, including those whose container has
    // been destroyed, because the guarded pointer is null then.
    QList<FglForm *> forms;
    for (auto it = m_registry.constBegin(); it != m_registry.constEnd(); ++it) {
        if (it->container.data() == container)
            forms << it.key();
    }
    return forms;
}

int FormLifecycleManager::formCountForContainer(ModuleContainer *container) const
{
    int count = 0;
    for (const FormInfo &info : m_registry) {
        if (info.container.data() == container)
            ++count;
    }
    return count;
}

// Forms in a master container count here too; canCloseCompany() leaves them out.
int FormLifecycleManager::formCountForCompany(const QString &companyId) const
{
    int count = 0;
    for (const FormInfo &info : m_registry) {
        if (info.container && info.container->companyId() == companyId)
            ++count;
    }
    return count;
}

// Counts module forms shown as tabs, which have no container. An empty companyId counts them for
// all companies; otherwise a handler without a company stands as "default", so it counts for
// "default" but not for "01".
int FormLifecycleManager::tabModuleFormCount(const QString &companyId) const
{
    int count = 0;
    for (auto it = m_registry.constBegin(); it != m_registry.constEnd(); ++it) {
        ScreenHandler *handler = it->screenHandler.data();
        if (!handler || it->container || !it.key()->isTabHosted() || MainFrame::isMasterLikeHandler(handler))
            continue;
        if (!companyId.isEmpty()) {
            QString company = handler->contextCompanyId();
            if (company.isEmpty())
                company = QStringLiteral("default");
            if (company != companyId)
                continue;
        }
        ++count;
    }
    return count;
}

bool FormLifecycleManager::canCloseCompany(const QString &companyId) const
{
    int count = 0;
    for (const FormInfo &info : m_registry) {
        if (isModuleContainer(info.container) && info.container->companyId() == companyId)
            ++count;
    }
    // In tab mode the loop above misses modules without a container; with two of them open the
    // count goes from 0 to 2 and the company cannot close.
    if (!ContainerManager::instance()->isMdiEnabled())
        count += tabModuleFormCount(companyId);
    lifecycleTrace("canCloseCompany", QStringLiteral("companyId=%1, moduleFormCount=%2, canClose=%3")
                                 .arg(companyId)
                                 .arg(count)
                                 .arg(QLatin1String(boolText(count == 0))));
    return count == 0;
}

// ---- master-menu rule ----

bool FormLifecycleManager::isMasterMenuForm(FglForm *form) const
{
    const FormInfo *info = getFormInfo(form);
    if (!info)
        return false;
    // A container settles the question by its context; the program name matters only for a form
    // without one.
    if (info->container)
        return isMasterContext(info->container->contextId());
    ScreenHandler *handler = info->screenHandler.data();
    if (!handler || !handler->programName().contains(QLatin1String("master"), Qt::CaseInsensitive))
        return false;
    // Only the first live form that is no dummy is the menu; later windows of the master program
    // are not held back by the module rule.
    for (const QPointer<FglForm> &candidate : handler->forms()) {
        if (candidate && !candidate->isDummy())
            return candidate.data() == form;
    }
    return false;
}

// Unregistered forms and forms in a module container may end; any other may only when no module
// forms are found for it. The company comes from the container, else from the handler; without
// one, tab mode counts all modules and container mode follows the master links.
bool FormLifecycleManager::isEndeAllowed(FglForm *form) const
{
    if (!form)
        return true;
    auto line = [](const QByteArray &text) {
        std::fprintf(stderr, "%s\n", text.constData());
        std::fflush(stderr);
    };
    line("isEndeAllowed: form=" + nameOf(form));
    const FormInfo *info = getFormInfo(form);
    if (!info) {
        line("isEndeAllowed: form not in registry, allowing");
        return true;
    }
    std::fprintf(stderr, "isEndeAllowed: info->container=%p, info->screenHandler=%p\n",
                 static_cast<void *>(info->container.data()), static_cast<void *>(info->screenHandler.data()));
    std::fflush(stderr);
    if (info->container) {
        line("isEndeAllowed: has container, contextId=" + info->container->contextId().toLocal8Bit());
        if (!isMasterContext(info->container->contextId())) {
            line("isEndeAllowed: is module form, allowing");
            return true;
        }
    }
    QString companyId;
    if (info->container)
        companyId = info->container->companyId();
    else if (info->screenHandler)
        companyId = info->screenHandler->contextCompanyId();
    line("isEndeAllowed: initial companyId=" + companyId.toLocal8Bit());

    auto byCompany = [this, &line](const QString &company) {
        const bool allowed = canCloseCompany(company);
        line("isEndeAllowed: canCloseCompany(" + company.toLocal8Bit() + ")=" + boolText(allowed));
        return allowed;
    };
    if (!companyId.isEmpty())
        return byCompany(companyId);
    if (!ContainerManager::instance()->isMdiEnabled()) {
        const int count = tabModuleFormCount(QString());
        std::fprintf(stderr, "isEndeAllowed: tab mode, no companyId, module forms=%d\n", count);
        std::fflush(stderr);
        return count == 0;
    }
    // Uses the links set in notifyFormAddedToContainer(): the first module found whose master is
    // this program supplies the company to check.
    if (ScreenHandler *own = info->screenHandler.data()) {
        std::fprintf(stderr, "isEndeAllowed: looking for modules with masterHandler=%p\n", static_cast<void *>(own));
        std::fflush(stderr);
        for (auto it = m_registry.constBegin(); it != m_registry.constEnd(); ++it) {
            std::fprintf(stderr, "isEndeAllowed:   checking form=%s, container=%p, masterHandler=%p\n",
                         nameOf(it.key()).constData(), static_cast<void *>(it->container.data()),
                         static_cast<void *>(it->masterHandler.data()));
            std::fflush(stderr);
            if (isModuleContainer(it->container) && it->masterHandler.data() == own) {
                const QString child = it->container->companyId();
                line("isEndeAllowed: found child module, companyId=" + child.toLocal8Bit());
                if (!child.isEmpty())
                    return byCompany(child);
                // A first module without a company ends the search, and the close is allowed.
                break;
            }
        }
    }
    line("isEndeAllowed: no child modules found, allowing");
    return true;
}

// ---- close protocol ----

bool FormLifecycleManager::requestClose(FglForm *form, int reason, const char *origin)
{
    return requestClose(form, static_cast<CloseReason>(reason), origin);
}

// True means the form may close now. False means the request was refused, is pending already, or
// has just been passed to the program; in the last case the form is marked, and the next request
// meets that mark.
bool FormLifecycleManager::requestClose(FglForm *form, FormLifecycleManager::CloseReason reason,
                                        const char *origin)
{
    if (!form)
        return false;
    lifecycleTrace("requestClose", QStringLiteral("form=%1, reason=%2").arg(form->windowName()).arg(int(reason)));
    FormInfo *info = m_registry.contains(form) ? &m_registry[form] : nullptr;
    // Read before the signal: the check of a pending close below goes by the state at the time of
    // the request.
    const int state = int(form->currentState());
    std::fprintf(stderr,
                 "%s FormLifecycleManager::requestClose form=%s reason=%d origin=%s registered=%d isDisplayed=%d "
                 "closeInProgress=%d state=%d getch=%d contextDepth=%d\n",
                 TESK::logStamp(), nameOf(form).constData(), int(reason), origin ? origin : "(null)", info ? 1 : 0,
                 info && info->isDisplayed ? 1 : 0, info && info->closeInProgress ? 1 : 0, state,
                 form->isWaitingForResponse() ? 1 : 0, int(form->eventStack().size()));
    std::fflush(stderr);

    // Listeners of the signal may delete the form or change the registry, so the form is guarded
    // and its record fetched again afterwards.
    QPointer<FglForm> guard(form);
    emit formCloseRequested(form, reason);
    if (!guard)
        return false;
    info = m_registry.contains(form) ? &m_registry[form] : nullptr;
    if (!info) {
        qCWarning(lcWindows) << "FormLifecycleManager: requestClose for unregistered form" << form->windowName();
        return true;
    }
    // Outside the range MENU to INPUTARRAY a repeated request is dropped. Inside it the form
    // counts as taking input again, so the mark is cleared and the request judged afresh; without
    // that, a program that declined once could not be asked again. The range relies on the order
    // of the state values.
    if (info->closeInProgress) {
        if (state < Fgl::MENU || state > Fgl::INPUTARRAY) {
            qCDebug(lcWindows) << "FormLifecycleManager: Close already in progress for" << form->windowName();
            return false;
        }
        lifecycleTrace("requestClose", QStringLiteral("Resetting closeInProgress - form back in interactive state %1").arg(state));
        info->closeInProgress = false;
    }
    // An approval holds for every reason and skips both the module rule and the grace period.
    if (form->allowClose()) {
        qCDebug(lcWindows) << "FormLifecycleManager: 4GL approved close for" << form->windowName();
        return true;
    }
    // Only requests of the user are held back here; a server command, a lost connection and a
    // shutdown pass even with modules open.
    if ((reason == UserRequestedEscape || reason == UserRequestedXButton || reason == UserRequestedMenuButton)
        && isMasterMenuForm(form) && !isEndeAllowed(form)) {
        // Without a notification manager the warning is missing, but the close is still refused.
        if (NotificationManager *toasts = NotificationManager::instance()) {
            toasts->setParentWidget(form);
            toasts->showWarning(tr("Bitte schließen Sie zuerst alle Module"), 3000);
        }
        std::fprintf(stderr, "requestClose: BLOCKED - master menu closed while modules run (reason=%d)\n", int(reason));
        std::fflush(stderr);
        return false;
    }
    const CloseAction action = determineCloseAction(form, reason);
    std::fflush(stderr);
    return executeCloseAction(form, action, reason);
}

// The first rule that fits decides, so their order counts. Example: past the grace period, Escape
// in MENU clicks the cancel button if the menu has one and otherwise sends an interrupt, while the
// menu button sends an interrupt in either case.
FormLifecycleManager::CloseAction FormLifecycleManager::determineCloseAction(FglForm *form, CloseReason reason)
{
    if (!form)
        return DenyClose;
    const int state = int(form->currentState());
    RingMenu *menu = form->menu();
    std::fprintf(stderr,
                 "%s FormLifecycleManager::determineCloseAction form=%s reason=%d state=%d input=%d construct=%d "
                 "displayArray=%d inputArray=%d menu=%d\n",
                 TESK::logStamp(), nameOf(form).constData(), int(reason), state, state == Fgl::INPUT ? 1 : 0,
                 state == Fgl::CONSTRUCT ? 1 : 0, state == Fgl::DISPLAYARRAY ? 1 : 0,
                 state == Fgl::INPUTARRAY ? 1 : 0, menu ? 1 : 0);
    auto decide = [](CloseAction action, const char *line) {
        std::fprintf(stderr, "  -> %s\n", line);
        return action;
    };
    // These reasons come first, so neither the grace period nor the form's state can hold them up.
    if (reason == ServerCommand || reason == SocketDisconnect || reason == ApplicationShutdown)
        return decide(AllowClose, "AllowClose (server/shutdown)");
    // The X button is left out, so the grace period does not apply to it.
    const bool byUser = reason == UserRequestedEscape || reason == UserRequestedMenuButton;
    // Stands before the grace check, so a dummy is answered at once.
    if (byUser && form->isDummy()) {
        return reason == UserRequestedMenuButton ? decide(SendInterrupt, "SendInterrupt (menu button)")
                                                 : decide(AllowClose, "AllowClose (dummy)");
    }
    if (byUser) {
        const FormInfo *info = getFormInfo(form);
        if (info && info->shownAtMs > 0) {
            const qint64 elapsed = now() - info->shownAtMs;
            // Shown at 5000, the form refuses a request at 5000 + graceMs - 1 and takes one at
            // 5000 + graceMs. A form not shown yet has no grace period.
            if (elapsed < graceMs) {
                std::fprintf(stderr, "  -> DenyClose (reason=%d %lld ms after the form appeared, grace=%lld ms)\n",
                             int(reason), static_cast<long long>(elapsed), static_cast<long long>(graceMs));
                return DenyClose;
            }
        }
    }
    if (reason == UserRequestedMenuButton)
        return decide(SendInterrupt, "SendInterrupt (menu button)");
    if (form->isDummy())
        return decide(AllowClose, "AllowClose (dummy)");
    if (state == Fgl::MENU) {
        if (menu && findCancelButton(menu))
            return decide(ClickCancelButton, "ClickCancelButton (found in menu)");
        return decide(SendInterrupt, "SendInterrupt (MENU but no cancel button)");
    }
    if (state >= Fgl::INPUT && state <= Fgl::INPUTARRAY)
        return decide(SendInterrupt, "SendInterrupt (input/construct/array state)");
    return decide(SendInterrupt, "SendInterrupt (default)");
}

// Only AllowClose returns true. After a click or an interrupt the form stays open and marked until
// the program reacts.
bool FormLifecycleManager::executeCloseAction(FglForm *form, CloseAction action, CloseReason reason)
{
    Q_UNUSED(reason);
    if (!form)
        return false;
    // Finds the record when called, not before: the interrupt may already have led to the form
    // being unregistered, and then there is nothing to mark.
    auto markPending = [this, form] {
        auto it = m_registry.find(form);
        if (it != m_registry.end())
            it->closeInProgress = true;
    };
    switch (action) {
    case AllowClose:
        return true;
    case ClickCancelButton:
        if (QAbstractButton *button = findCancelButton(form->menu())) {
            lifecycleTrace("executeCloseAction", QStringLiteral("Clicking cancel button: %1").arg(button->text()));
            // After the current event, and not at all once the button is gone.
            QTimer::singleShot(0, button, [button] { button->animateClick(); });
            markPending();
            return false;
        }
        // With no button to click, the program is still asked, by the interrupt.
        Q_FALLTHROUGH();
    case SendInterrupt:
        sendInterruptEvent(form);
        markPending();
        return false;
    // Leaves the form unmarked, so the next request is judged from the start.
    case DenyClose:
    default:
        return false;
    }
}

void FormLifecycleManager::sendInterruptEvent(FglForm *form)
{
    if (!form)
        return;
    lifecycleTrace("sendInterruptEvent",
          QStringLiteral("form=%1, b_getch_swin=%2").arg(form->windowName()).arg(form->isWaitingForResponse() ? 1 : 0));
    // In DISPLAY ARRAY the form's cancel queues the dialog's AFTER INPUT ahead of the
    // interrupt itself; handing it the event here as well made the program run that block twice.
    form->cancelTriggered();
}

// Gives the first match in the menu's own order, or null without a menu or a match.
QAbstractButton *FormLifecycleManager::findCancelButton(RingMenu *menu)
{
    if (!menu)
        return nullptr;
    for (QPushButton *button : menu->buttons()) {
        if (button && s_cancelButtonNames.contains(button->text()))
            return button;
    }
    return nullptr;
}
