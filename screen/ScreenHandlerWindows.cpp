// The program's windows: creation, placement (module container, loose window or hosting-window
// tab), the current window, closing, the joint raise of RUN-linked programs, the RUN links
// themselves with the program's window context, and the choice of a container for auxiliary
// windows.
#include "ScreenHandler.h"
#include "ScreenHandlerShared.h"

#include "Container.h"
#include "ContainerManager.h"
#include "Diagnostics.h"
#include "FatalDialog.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "HostingWindow.h"
#include "MainFrame.h"
#include "MdiLog.h"
#include "ModalScope.h"
#include "ModuleContainer.h"
#include "RingMenu.h"
#include "SettingsWriteBatch.h"
#include "TextEditorWidget.h"
#include "UniversalSearch.h"
#include "wmFrameMargins.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEvent>
#include <QMutexLocker>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <climits>
#include <cstdio>

namespace {

const QString placeholderName = QStringLiteral("dummy_brisel");

QString hex(const void *pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

bool isRealForm(const FglForm *form)
{
    return form && !form->isDummy();
}

void runinfoLog(const QString &text)
{
    if (TESK::diagnosticRuninfoLogEnabled())
        appendMdiLog(text);
}

// Reaches only the module containers that exist at this moment, and only switches the mode on;
// nothing here switches it off again.
void markTrainingCompany(const QString &company)
{
    for (Container *container : ContainerManager::instance()->allModules()) {
        auto *module = qobject_cast<ModuleContainer *>(container);
        if (module && module->companyId() == company)
            module->setTrainingMode(true);
    }
}

// Decided by the first letter alone, in either case: "T01" and "t5" are training companies, "01"
// and an empty name are not.
bool isTrainingCompany(const QString &company)
{
    return !company.isEmpty() && (company.startsWith(QLatin1Char('T')) || company.startsWith(QLatin1Char('t')));
}

// The search begins with the widget itself, and the limit counts the widgets looked at: with 20,
// that is the widget and up to 19 of its ancestors. A null widget gives null.
ModuleContainer *moduleContainerAbove(QWidget *widget, int limit)
{
    int steps = 0;
    for (QWidget *w = widget; w && steps < limit; w = w->parentWidget(), ++steps) {
        if (auto *module = qobject_cast<ModuleContainer *>(w))
            return module;
    }
    return nullptr;
}

// Container mode with a module context: the module container; with none: a loose window;
// without container mode: a tab of a hosting window.
void placeWindow(ScreenHandler *handler, FglForm *form)
{
    // The RUN link comes first, because the choice of a hosting window below climbs from the
    // handler to its parent and would otherwise miss a parent that is only now found.
    setupTransientParentForRun(form, handler);
    ContainerManager *manager = ContainerManager::instance();
    if (!manager->isMdiEnabled()) {
        routeToHostingWindow(form, handler);
    } else if (!handler->windowModuleContext().isEmpty()) {
        form->setInContainer(true);
        manager->routeWindow(form, handler->windowModuleContext(),
                             handler->windowCompanyId().isEmpty() ? QStringLiteral("default") : handler->windowCompanyId(),
                             handler);
    } else {
        showAndActivateLooseWindow(form, false);
    }
}

} // namespace

// The list is taken by value, so sorting leaves the caller's order alone. At most 20 names are
// shown, while the count in the heading covers them all: with 23 forms, 20 names are followed by a
// line for 3 more.
QString formNotFoundText(const QString &formName, QStringList registered)
{
    registered.sort(Qt::CaseSensitive);
    QStringList listed = registered.mid(0, 20);
    if (registered.size() > 20)
        listed << QStringLiteral("\u2026 and %1 more").arg(registered.size() - 20);
    return QStringLiteral("Form '%1' is not registered in this session.\n\nAvailable forms (%2):\n  %3\n\n"
                          "Likely cause: 4GL referenced a form name that was renamed or removed in the XML, "
                          "or the XML was not redeployed after a 4GL change.")
        .arg(formName)
        .arg(registered.size())
        .arg(listed.join(QStringLiteral("\n  ")));
}

// ---- file-level helpers ----

HostingWindow *hostingWindowOfHandler(ScreenHandler *handler, FglForm *except)
{
    if (!handler)
        return nullptr;
    // The newest form is asked first, so with forms in several hosting windows the latest one
    // decides. The form given as except is passed over: a form about to be placed must not supply
    // its own destination.
    for (int i = handler->forms().size() - 1; i >= 0; --i) {
        FglForm *form = handler->forms().at(i).data();
        if (!isRealForm(form) || form == except)
            continue;
        if (HostingWindow *host = HostingWindow::hosting(form))
            return host;
    }
    return nullptr;
}

void showAndActivateLooseWindow(QWidget *window, bool maximized)
{
    if (!window)
        return;
    // A minimized window is brought back with showNormal even when maximized was asked for.
    if (maximized && !window->isMinimized())
        window->showMaximized();
    else
        window->showNormal();
    window->raise();
    window->activateWindow();
    // The native window is asked for as well, but only after the show calls, since a widget that
    // has never been shown may not have one yet.
    if (QWindow *handle = window->windowHandle())
        handle->requestActivate();
}

// Decides whether a widget may take the activation on behalf of a form. A form in container mode
// leaves it to the manager. For a tab or a visible loose window it is enough that either the
// widget or the form may be activated. Without a form, or for one that is hidden or a placeholder,
// nothing stands against it.
bool mdiMayActivate(FglForm *form, QWidget *widget)
{
    if (!form)
        return true;
    ContainerManager *manager = ContainerManager::instance();
    if (form->mdiMode() && manager->isMdiEnabled())
        return manager->mayActivate(widget);
    if (form->isTabHosted() || (form->isVisible() && form->isWindow() && !form->isDummy()))
        return manager->mayActivate(widget) || manager->mayActivate(form);
    return true;
}

void moveCenteredOver(QWidget *widget, QWidget *anchor)
{
    if (!widget || !anchor)
        return;
    // The anchor's frame as the window manager draws it is used, so the title bar counts when the
    // middle is worked out: a centre at x 500 and a width of 300 give x 350.
    const QRect frame = wmFrameGeometry(anchor);
    int x = frame.center().x() - widget->width() / 2;
    int y = frame.center().y() - widget->height() / 2;
    if (QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The right edge of a QRect is its last pixel, hence the + 1: on an area from 0 to 1919 a
        // widget 400 wide can start at 1520 at most. A widget wider than the area is set to its
        // left edge instead, because qBound needs a lower limit that does not exceed the upper
        // one.
        x = widget->width() > area.width() ? area.left()
                                           : qBound(area.left(), x, area.right() + 1 - widget->width());
        y = widget->height() > area.height() ? area.top()
                                             : qBound(area.top(), y, area.bottom() + 1 - widget->height());
    }
    widget->move(x, y);
}

namespace {

// The hosting window a form of this handler joins as a tab: the handler's own or a RUN
// ancestor's; none (a new window) for the menu program and for a program launched from the menu.
struct HostRoute
{
    HostingWindow *host = nullptr;
    // The handler through whose forms the host was found: the form's own handler or a RUN
    // ancestor. It serves the log only.
    ScreenHandler *found = nullptr;
    bool master = false;
    bool menuLaunch = false;
    // A host may be set and a new window still be needed: for a program launched from the menu the
    // search ends at the menu's window, which the form must not join.
    bool newWindow() const { return !host || menuLaunch; }
};

// Looks through the handler's own other forms first, then climbs parent by parent until one has a
// hosted form. The menu program skips both searches. The result changes nothing, so parkForLayout
// and routeToHostingWindow can each ask for it.
HostRoute hostRoute(FglForm *form, ScreenHandler *handler)
{
    HostRoute route;
    route.master = MainFrame::isMasterLikeHandler(handler);
    route.host = route.master ? nullptr : hostingWindowOfHandler(handler, form);
    route.found = route.host ? handler : nullptr;
    // Parents are partly found by comparing process ids, so the chain might lead back to a handler
    // already visited; the set ends the climb there.
    QSet<ScreenHandler *> seen{handler};
    for (ScreenHandler *walk = handler; !route.host && !route.master;) {
        walk = resolveContainerParentHandler(walk);
        if (!walk || seen.contains(walk))
            break;
        seen.insert(walk);
        route.host = hostingWindowOfHandler(walk, nullptr);
        if (route.host)
            route.found = walk;
    }
    route.menuLaunch = route.host && route.host->isMenuWindow();
    return route;
}

// Showing a form posts an update for each of its widgets. Delivered at once, while a window
// just shown waits for its first paint as a whole, they cost nothing; after that paint each
// widget would be repainted once more on its own, and each such repaint walks all its siblings.
void deliverShowUpdates()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

} // namespace

// Applies only to a form that has no parent and no field widgets yet, is neither visible nor a
// placeholder, and only outside container mode. Any other form is left where it is.
void parkForLayout(FglForm *form, ScreenHandler *handler)
{
    // The form waits, unseen and without a tab, in the hosting window the tab route gives it: a
    // new one, or the one on screen it joins. Built as a window of its own and moved in when
    // shown, its whole tree would be styled a second time.
    if (!form || !handler || form->parentWidget() || form->isDummy() || form->isVisible()
        || ContainerManager::instance()->isMdiEnabled() || !form->fieldWidgets().isEmpty())
        return;
    // Asks the same question as routeToHostingWindow does later, so that the form normally waits
    // in the window it will be shown in.
    const HostRoute route = hostRoute(form, handler);
    if (route.newWindow())
        (new HostingWindow(route.master, nullptr))->parkForm(form);
    else
        route.host->parkForm(form);
}

void releaseParkedForm(FglForm *form)
{
    if (HostingWindow *host = HostingWindow::parkedHost(form))
        host->releaseParkedForm(form);
}

// Puts a form into a tab and brings its window to the front. It can be called again for the same
// form, as displayForm and showWindow both do through placeWindow: a form that is already hosted
// gets its window shown if that was hidden, and nothing else.
void routeToHostingWindow(FglForm *form, ScreenHandler *handler)
{
    if (!form)
        return;
    if (HostingWindow *already = HostingWindow::hosting(form)) {
        if (already->isHidden()) {
            already->show();
            deliverShowUpdates();
        }
        return;
    }
    const HostRoute route = hostRoute(form, handler);
    HostingWindow *host = route.host;
    QString suffix;
    if (route.menuLaunch)
        suffix = QStringLiteral(" menuLaunch -> new window");
    else if (!host)
        suffix = route.master ? QStringLiteral(" menu -> menu window") : QStringLiteral(" -> new window");
    // At this point host is still the result of the search. For a menu launch the log therefore
    // names the menu's window, although the form goes into another one.
    appendMdiLog(QStringLiteral("TAB route window=%1 childPid=%2 ancestorPid=%3 fallback=%4 host=%5%6")
                     .arg(form->windowName())
                     .arg(handler ? handler->processId() : 0)
                     .arg(route.found ? route.found->processId() : 0)
                     .arg(handler && handler->runParentViaActiveOrigin() ? 1 : 0)
                     .arg(host ? hex(host) : QStringLiteral("0"), suffix));
    if (route.newWindow()) {
        // The new window is the one the form was built in, when it waited in one of that kind.
        HostingWindow *parked = HostingWindow::parkedHost(form);
        // The waiting window is taken over only if it is of the right kind, menu or not, and not
        // on screen. A visible one already serves other forms, and the route has just asked for a
        // window of its own.
        host = parked && parked->isMenuWindow() == route.master && !parked->isVisible()
                   ? parked
                   : new HostingWindow(route.master, nullptr);
    }
    // The last argument is false only for a handler whose run parent mode is 2, the mode in which
    // setRuninfo leaves the caller's form usable.
    host->addForm(form, resolveContainerParentHandler(handler), !handler || handler->runParentMode() != 2);
    host->setActiveForm(form);
    // A window restored maximized stays so: only a minimized one comes back to normal.
    if (host->isMinimized())
        host->showNormal();
    else
        host->show();
    host->raise();
    host->activateWindow();
    if (QWindow *native = host->windowHandle())
        native->requestActivate();
    deliverShowUpdates();
}

// Finds the window a dialog should be centred over. The handler's current form is appended last
// and therefore tried first, then its forms from newest to oldest, then the same for each RUN
// parent. The result is the top-level window, so for a tab it is the window around it; null means
// that no real form is visible.
QWidget *dialogAnchorWindow(ScreenHandler *handler)
{
    QSet<ScreenHandler *> seen;
    for (ScreenHandler *walk = handler; walk && !seen.contains(walk); walk = resolveContainerParentHandler(walk)) {
        seen.insert(walk);
        QList<QPointer<FglForm>> candidates = walk->forms();
        candidates.append(walk->currForm());
        for (int i = candidates.size() - 1; i >= 0; --i) {
            FglForm *form = candidates.at(i).data();
            if (isRealForm(form) && form->window()->isVisible())
                return form->window();
        }
    }
    return nullptr;
}

void showCenteredOverOpener(QWidget *window, ScreenHandler *handler, bool maximized)
{
    if (!window)
        return;
    // Only a window not yet on screen is sized and placed; a visible one stays where the user has
    // put it.
    if (!window->isVisible()) {
        QWidget *anchor = dialogAnchorWindow(handler);
        QScreen *screen = anchor ? anchor->screen() : window->screen();
        if (screen) {
            const QSize area = screen->availableGeometry().size();
            // The size is cut before the centring, which calculates with it. A window of 1200 by
            // 900 on an area of 1024 by 768 becomes 1024 by 768.
            window->resize(window->size().boundedTo(area));
        }
        if (anchor)
            moveCenteredOver(window, anchor);
    }
    if (maximized)
        window->showMaximized();
    else
        window->show();
}

// ---- RUN links ----

ScreenHandler *findRunParentHandlerForChild(int childPid)
{
    // Zero is the child pid of a handler whose RUN has ended, so looking for it could return a
    // parent that has nothing to do with the caller.
    if (childPid <= 0)
        return nullptr;
    const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
    for (ScreenHandler *handler : handlers) {
        // Both conditions count: the handler must have a RUN announced and must name exactly this
        // process as its child. setRuninfo resets the two together when a RUN other than mode 2
        // ends.
        if (handler && handler->runInfo() && handler->runChildPid() == childPid) {
            appendMdiLog(QStringLiteral("LOOKUP reverse childPid=%1 -> parentHandler=%2 parentProcessPid=%3 "
                                        "b_runinfo=%4 programm_name_run='%5'")
                             .arg(childPid)
                             .arg(hex(handler))
                             .arg(handler->processId())
                             .arg(handler->runInfo() ? 1 : 0)
                             .arg(handler->runProgramName()));
            return handler;
        }
    }
    // Only a failed lookup writes the state of all handlers to the log, where it shows which part
    // of the condition above was not met.
    QString all;
    for (ScreenHandler *handler : handlers) {
        if (!handler)
            continue;
        all += QStringLiteral("[h=%1 pid=%2 p_pid_p=%3 b_runinfo=%4 programm_name='%5' programm_name_run='%6' "
                              "i_mode=%7 hasForm=%8] ")
                   .arg(hex(handler))
                   .arg(handler->processId())
                   .arg(handler->runChildPid())
                   .arg(handler->runInfo() ? 1 : 0)
                   .arg(handler->guiThreadProgramName(), handler->runProgramName())
                   .arg(handler->runMode())
                   .arg(handler->currForm() ? 1 : 0);
    }
    appendMdiLog(QStringLiteral("LOOKUP reverse childPid=%1 -> none. Handlers: %2").arg(childPid).arg(all));
    return nullptr;
}

// The order is one of certainty: the linked RUN parent, then the fallback parent for containers,
// then a search by process id. The answer can change between calls as RUNs begin and end, and
// callers that climb with it keep a set of visited handlers.
ScreenHandler *resolveContainerParentHandler(ScreenHandler *handler)
{
    if (!handler)
        return nullptr;
    if (handler->runParentHandler())
        return handler->runParentHandler();
    if (handler->containerParentFallback())
        return handler->containerParentFallback();
    return findRunParentHandlerForChild(handler->processId());
}

// Links a program to the one that started it, at the moment its window is placed. The pending
// announcement made by setRuninfo is preferred; without a usable one, the parent is looked up by
// process id. If neither gives a parent with a real form, no new link is made.
void setupTransientParentForRun(FglForm *form, ScreenHandler *child)
{
    if (!form || !child)
        return;
    appendMdiLog(QStringLiteral("SETUP childWindow name=%1 childHandler=%2 childProcessPid=%3 childParentPid=%4 "
                                "existingRunParent=%5")
                     .arg(form->windowName(), hex(child))
                     .arg(child->processId())
                     .arg(child->runChildPid())
                     .arg(child->runParentHandler() ? QStringLiteral("yes") : QStringLiteral("no")));
    // A window of another program has arrived, so the wait that the animation stood for is over. A
    // handler's own window does not end its own animation.
    if (ScreenHandler::launchAnimHandler() && ScreenHandler::launchAnimHandler() != child)
        ScreenHandler::launchAnimHandler()->stopLaunchAnimation();
    // A link made earlier is final, unless it was only assumed from the active origin; that one
    // goes on below to be confirmed, replaced or dropped.
    if (child->runParentHandler() && !child->runParentViaActiveOrigin()) {
        appendMdiLog(QStringLiteral("SETUP skip existing runParent childProcessPid=%1 parentProcessPid=%2 mode=%3")
                         .arg(child->processId())
                         .arg(child->runParentHandler()->processId())
                         .arg(child->runParentMode()));
        return;
    }
    if (child->containerParentFallback() && child->runParentViaActiveOrigin())
        appendMdiLog(QStringLiteral("SETUP keep fallback container parent childProcessPid=%1 parentProcessPid=%2")
                         .arg(child->processId())
                         .arg(child->containerParentFallback()->processId()));

    // An announcement by the child itself is ignored, as no handler may become its own parent. An
    // announcing handler without a real form is refused too, since there is no window to link to.
    ScreenHandler *pending = ScreenHandler::pendingRunParent();
    ScreenHandler *parent = nullptr;
    bool fromPending = false;
    if (pending && pending != child) {
        if (isRealForm(pending->currForm())) {
            parent = pending;
            fromPending = true;
        } else {
            appendMdiLog(QStringLiteral("SETUP pendingRunParent has no real form (handler=%1 processPid=%2) "
                                        "\u2014 falling back to reverseLink")
                             .arg(hex(pending))
                             .arg(pending->processId()));
        }
    }
    if (!parent) {
        parent = findRunParentHandlerForChild(child->processId());
        if (parent && parent != child) {
            // This way there is no announcement to take the mode from, so the parent's current
            // mode is stored in the child first; the link call further down reads it back from
            // there.
            child->setRunParentMode(parent->runMode());
            fprintf(stderr, "GUI: setupTransientParentForRun fallback via reverse run link child=%p parent=%p childPid=%d mode=%d\n",
                    static_cast<void *>(child), static_cast<void *>(parent), child->processId(), child->runParentMode());
            fflush(stderr);
        } else {
            appendMdiLog(QStringLiteral("SETUP no parent childProcessPid=%1 pendingParent=%2")
                             .arg(child->processId())
                             .arg(pending ? hex(pending) : QStringLiteral("0")));
            // Neither way has confirmed the assumed parent. It is removed, so that the window does
            // not end up among those of an unrelated program.
            if (child->runParentViaActiveOrigin()) {
                child->dropRunParent();
                appendMdiLog(QStringLiteral("SETUP dropped unproven active-origin parent childProcessPid=%1 -> own container")
                                 .arg(child->processId()));
            }
            return;
        }
    }
    // This matters for a parent found by process id; one from the announcement has passed the same
    // test already.
    if (!isRealForm(parent->currForm())) {
        appendMdiLog(QStringLiteral("SETUP parent handler has no real form (handler=%1 processPid=%2) \u2014 abort linkage")
                         .arg(hex(parent))
                         .arg(parent->processId()));
        return;
    }
    child->linkRunParent(parent, false, fromPending ? ScreenHandler::pendingRunMode() : child->runParentMode());
    appendMdiLog(QStringLiteral("SETUP linked childProcessPid=%1 parentProcessPid=%2 mode=%3 source=%4")
                     .arg(child->processId())
                     .arg(parent->processId())
                     .arg(child->runParentMode())
                     .arg(fromPending ? QStringLiteral("pendingRunParent") : QStringLiteral("reverseLink")));
    fprintf(stderr, "GUI: linkChildToParent child=%p parent=%p m_runParentMode=%d\n", static_cast<void *>(child),
            static_cast<void *>(parent), child->runParentMode());
    fflush(stderr);
    // The announcement is good for one child. If it stayed, the next window of any other program
    // would be linked to the same parent.
    if (fromPending) {
        parent->stopLaunchAnimation();
        ScreenHandler::clearPendingRun();
    }
    // The child has arrived, so the name kept for it is no longer needed. Left in place, it would
    // be restored as a running mode 2 program when another RUN ends in setRuninfo.
    if (parent->pendingRunMode2()) {
        appendMdiLog(QStringLiteral("SETUP clearing parent's pending mode2 slot handler=%1 processPid=%2 was='%3'")
                         .arg(hex(parent))
                         .arg(parent->processId())
                         .arg(parent->pendingRunName()));
        parent->clearPendingRunMode2();
    }
}

// ---- auxiliary container ----

ModuleContainer *pickAuxiliaryContainer(ScreenHandler *handler)
{
    // Tries four sources from the nearest to the vaguest: the container around the current form,
    // those of the handler and its RUN parents, the module context, and finally a visible
    // container. Each candidate must be of the handler's company. Null tells the caller to show
    // its widget on its own, as it does outside container mode.
    ContainerManager *manager = ContainerManager::instance();
    if (!handler || !manager->isMdiEnabled())
        return nullptr;
    const QString origin = handler->windowCompanyId();
    auto orEmpty = [](const QString &text) { return text.isEmpty() ? QStringLiteral("<empty>") : text; };
    FglForm *current = handler->currForm();
    auto logStep = [&](const QString &step, const QString &outcome) {
        appendMdiLog(QStringLiteral("PICK-AUX step=%1 outcome=%2 originHandler=%3 originPid=%4 originCompany=%5 "
                                    "originContext=%6 originForm=%7")
                         .arg(step, outcome, hex(handler))
                         .arg(handler->processId())
                         .arg(orEmpty(origin), orEmpty(handler->windowModuleContext()),
                              current ? current->windowName() : QStringLiteral("<null>")));
    };
    // A handler with no company accepts the container of any company.
    auto matches = [&](const Container *container) { return origin.isEmpty() || container->companyId() == origin; };

    logStep(QStringLiteral("ENTER"), QStringLiteral("starting lookup"));

    if (isRealForm(current)) {
        if (ModuleContainer *module = moduleContainerAbove(current->parentWidget(), 20)) {
            if (matches(module)) {
                logStep(QStringLiteral("0-FORM-PARENT"), QStringLiteral("matched via form parent: container=%1 company=%2 form=%3")
                                                             .arg(module->contextId(), module->companyId(), current->windowName()));
                return module;
            }
            appendMdiLog(QStringLiteral("PICK-AUX step=%1 REJECT container=%2 wrongCompany=%3 expected=%4 form=%5")
                             .arg(QStringLiteral("0-FORM-PARENT"), module->contextId(), module->companyId(), origin,
                                  current->windowName()));
        }
    }

    ScreenHandler *walk = handler;
    // The bound of 50 steps ends the climb even if the parent links should form a circle.
    for (int steps = 0; walk && steps < 50; ++steps) {
        Container *container = manager->containerForHandler(walk);
        if (!container)
            container = manager->containerForPid(walk->processId());
        if (auto *module = qobject_cast<ModuleContainer *>(container)) {
            if (matches(module)) {
                logStep(QStringLiteral("1-PID-CHAIN"), QStringLiteral("matched handler=%1 pid=%2 container=%3 company=%4")
                                                           .arg(hex(walk))
                                                           .arg(walk->processId())
                                                           .arg(module->contextId(), module->companyId()));
                return module;
            }
            appendMdiLog(QStringLiteral("PICK-AUX step=1-PID-CHAIN REJECT handler=%1 pid=%2 container=%3 wrongCompany=%4 expected=%5")
                             .arg(hex(walk))
                             .arg(walk->processId())
                             .arg(module->contextId(), module->companyId(), origin));
        }
        ScreenHandler *parent = walk->runParentHandler();
        if (!parent)
            break;
        // Parents of another company end the climb, or a widget could land among their windows. A
        // parent whose company is unknown does not stop it.
        if (!origin.isEmpty() && !parent->windowCompanyId().isEmpty() && parent->windowCompanyId() != origin) {
            appendMdiLog(QStringLiteral("PICK-AUX step=1-PID-CHAIN STOP at company boundary (parent company=%1 != origin=%2)")
                             .arg(parent->windowCompanyId(), origin));
            break;
        }
        walk = parent;
    }

    QString context = handler->windowModuleContext();
    QString company = origin;
    walk = handler;
    // The handler's own context is used if it has one, else that of the nearest parent with one.
    // The company is filled in on the way only if the handler has none.
    for (int steps = 0; context.isEmpty() && steps < 50; ++steps) {
        walk = walk->runParentHandler();
        if (!walk)
            break;
        if (!origin.isEmpty() && !walk->windowCompanyId().isEmpty() && walk->windowCompanyId() != origin)
            break;
        context = walk->windowModuleContext();
        if (company.isEmpty())
            company = walk->windowCompanyId();
    }
    if (!context.isEmpty()) {
        // Unlike the other steps, this one may create a container, which is why it comes after the
        // search among the existing ones.
        ModuleContainer *module =
            manager->getOrCreateModule(context, company.isEmpty() ? QStringLiteral("default") : company, 0);
        if (module && matches(module)) {
            logStep(QStringLiteral("2-MODULE-CONTEXT"),
                    QStringLiteral("matched context=%1 company=%2").arg(context, module->companyId()));
            return module;
        }
    }

    // Here only company and visibility count; the first visible container in the manager's order
    // is taken.
    for (Container *container : manager->containers()) {
        auto *module = qobject_cast<ModuleContainer *>(container);
        if (module && module->isVisible() && matches(module)) {
            logStep(QStringLiteral("3-VISIBLE-FALLBACK"),
                    QStringLiteral("matched container=%1 company=%2").arg(module->contextId(), module->companyId()));
            return module;
        }
    }
    logStep(QStringLiteral("NONE"), QStringLiteral("no container matched \u2014 caller will show widget standalone"));
    return nullptr;
}

// ---- window slots ----

void ScreenHandler::createWindow(QString windowTitle, QString style, int x, int y, int h, int w, QString id,
                                 QString windowId)
{
    Q_UNUSED(h)
    Q_UNUSED(w)
    MainFrame::teskdebug("ScreenHandler", "createWindow",
                         "QString windowTitle,QString style, int x, int y, int h, int w, QString id");
    // The title decides whether this is the placeholder. A placeholder's increment of i_Frm is
    // taken back on both paths, with and without widgets.
    const bool placeholder = windowTitle == placeholderName;
    i_Frm.fetchAndAddOrdered(1);
    if (!widgetsAvailable()) {
        if (placeholder)
            i_Frm.fetchAndAddOrdered(-1);
        return;
    }
    m_windowless.store(false, std::memory_order_release);
    FglForm *previous = m_window.p_fglform.data();
    // Only the newest window accepts input. closeWindow enables a window again when it becomes the
    // current one.
    if (previous)
        previous->setEnabled(false);
    const bool dialogStyle = style == QLatin1String("dialog");
    auto *form = new FglForm(windowTitle, x, y, dialogStyle && previous ? previous : nullptr);
    // The protocol thread reads the current window at any time: it is set before anything else.
    m_window.p_fglform = form;
    form->setFormName(id);
    form->setWindowId(windowId.toInt());
    form->installEventFilter(this);
    form->setScreenHandler(this);

    // The placeholder is never shown, but it is remembered, because closeWindow and
    // closeAllWindows make it the current window when no other is left.
    if (placeholder) {
        form->hide();
        form->setDummy(true);
        i_Frm.fetchAndAddOrdered(-1);
        m_window.p_dummyForm = form;
    } else {
        m_window.i_formShown = 1;
    }

    connect(form, &FglForm::processResponse, this, &ScreenHandler::processResponse);
    connect(form, &FglForm::sendDirect, this, &ScreenHandler::sendDirect);
    connect(form, &FglForm::setClearEvents, this, &ScreenHandler::setClearEvents);

    // The test is for null, not for empty: an interface text that was set to an empty string still
    // replaces the window title.
    form->setWindowTitle(m_context.qs_interfaceText.isNull() ? windowTitle : m_context.qs_interfaceText);
    const QString lowerTitle = form->windowTitle().toLower();
    if (lowerTitle.contains(QLatin1String("firmendaten")) || lowerTitle.contains(QStringLiteral("w\u00e4hlen")))
        form->showBranding(true, QString());

    if (!placeholder) {
        if (style.isEmpty())
            style = QStringLiteral("default");
        // The style is kept as a property because displayForm reads it back later to bring dialogs
        // to the front.
        form->setProperty("style", style);
        if (dialogStyle)
            form->setWindowFlags(form->windowFlags() | Qt::WindowStaysOnTopHint);
        // A window opened while another program's RUN is pending belongs to that RUN's child.
        if (s_shared.pendingRunParent && s_shared.pendingRunParent != this)
            form->setWindowFlags(form->windowFlags() | Qt::Dialog);
        // The start menu, tool bar, action defaults, built-in lists and the form style sheet.
        applyResourceDocuments(form);
    }

    m_window.ql_forms.append(form);
    // When destroyed is emitted, the QPointer to the form is already null, so the test for null
    // entries is what normally finds it. Running backwards keeps the remaining indexes valid after
    // a removal.
    connect(form, &QObject::destroyed, this, [this](QObject *gone) {
        for (int i = m_window.ql_forms.size() - 1; i >= 0; --i) {
            if (!m_window.ql_forms.at(i) || m_window.ql_forms.at(i).data() == gone)
                m_window.ql_forms.removeAt(i);
        }
    });
    if (m_window.ql_forms.size() > 1 && m_window.ql_forms.at(1))
        m_window.ql_forms.at(1)->setPlacementAnchor(true);
    // Reported last, when the form is connected, styled and in the list, so that listeners meet a
    // finished window.
    FormLifecycleManager::instance()->notifyFormCreated(form, this);
}

void ScreenHandler::displayForm(QString formName)
{
    MainFrame::teskdebug("ScreenHandler", "displayForm", "QString formName");
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    writeFormTexts();
    const auto stored = m_formTexts.constFind(formName);
    // Any window not named as the placeholder counts as real from here on. This has to happen
    // before the layout and the test below, which ends the work for placeholders.
    if (form->windowName() != placeholderName)
        form->setDummy(false);
    // A form text that is missing or empty ends the program with a message. The code below
    // dereferences stored, so it relies on this call not returning.
    if (stored == m_formTexts.constEnd() || stored->isEmpty())
        TESK::fatalWithDialog(QStringLiteral("Form not found"), formNotFoundText(formName, m_formTexts.keys()), form);
    // If the text cannot be parsed, the form is given an empty document rather than whatever the
    // failed attempt left behind.
    QDomDocument document;
    // As text: an encoding the form's declaration names is not that of the bytes kept.
    if (!document.setContent(QString::fromUtf8(*stored)))
        document = QDomDocument();
    form->setFormLayout(document);
    if (form->isDummy())
        return;
    placeWindow(this, form);
    // A dialog is raised after its placement, but it takes the focus only where mdiMayActivate
    // agrees.
    if (form->property("style").toString() == QLatin1String("dialog")) {
        form->raise();
        if (mdiMayActivate(form, form))
            form->activateWindow();
    }
    FormLifecycleManager::instance()->notifyFormDisplayed(form);
    m_window.i_formShown = 1;
}

void ScreenHandler::showWindow()
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("showWindow"),
                         QStringLiteral("TESK5: showWindow() called for %1").arg(form->windowName()));
    const bool mdi = ContainerManager::instance()->isMdiEnabled();
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("showWindow"),
                         QStringLiteral("TESK5: showWindow MDI enabled: %1 moduleContext: %2")
                             .arg(mdi ? QStringLiteral("true") : QStringLiteral("false"), m_context.qs_moduleContext));
    if (form->isDummy())
        return;
    placeWindow(this, form);
    if (RingMenu *ring = form->menu())
        ring->setEnabled(false);
}

// Closes the first window of that name; an unknown name changes nothing. The current window is
// replaced only if it was the one closed or has gone along with it.
void ScreenHandler::closeWindow(QString windowName)
{
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("closeWindow"),
                         QStringLiteral("windowName=%1, formCount=%2, pid=%3").arg(windowName).arg(m_window.ql_forms.size()).arg(m_run.pid));
    // Guarded pointers are used because the forced close may free the form, or others with it,
    // while this method still needs to compare them.
    QPointer<FglForm> closed;
    for (const QPointer<FglForm> &form : std::as_const(m_window.ql_forms)) {
        if (form && form->windowName() == windowName) {
            closed = form;
            break;
        }
    }
    if (!closed)
        return;
    QPointer<FglForm> previous = m_window.p_fglform;
    {
        // The form and its hosting window each store their state as it closes: one rewrite.
        const SettingsWriteBatch settingsWrites;
        FormLifecycleManager::instance()->forceClose(closed.data());
    }
    i_Frm.fetchAndAddOrdered(-1);
    // If the close has freed the form, closed is null by now, and so is its entry in the list. The
    // comparison then still removes it, together with any other entry whose form is gone.
    for (int i = m_window.ql_forms.size() - 1; i >= 0; --i) {
        if (m_window.ql_forms.at(i) == closed)
            m_window.ql_forms.removeAt(i);
    }
    // A closed placeholder must never come back as the current window once it is freed.
    if (m_window.p_dummyForm == closed)
        m_window.p_dummyForm = nullptr;

    // Closing a window in the background leaves the current one as it is. Otherwise the newest
    // remaining form takes over and must be enabled, since createWindow disabled it when a later
    // window opened. With none left, the placeholder becomes current.
    if (!(previous && previous != closed && m_window.ql_forms.contains(previous))) {
        FglForm *next = newestForm();
        if (next) {
            m_window.p_fglform = next;
            next->setEnabled(true);
        } else {
            m_window.p_fglform = m_window.p_dummyForm;
        }
    }
    if (closed)
        ModalScope::retire(closed.data());
}

void ScreenHandler::closeAllWindows()
{
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("closeAllWindows"),
                         QStringLiteral("formCount=%1, pid=%2").arg(m_window.ql_forms.size()).arg(m_run.pid));
    // The work is done on a copy. List, counter and current window are reset before the first
    // close, so code that runs during the closing does not meet half-closed windows in the list.
    const QList<QPointer<FglForm>> forms = m_window.ql_forms;
    m_window.ql_forms.clear();
    i_Frm.storeRelease(0);
    m_window.p_fglform = m_window.p_dummyForm;
    // Each form stores its window state as it closes: one rewrite of the settings for all.
    const SettingsWriteBatch settingsWrites;
    // The newest goes first, so a dialog is closed before the window that was handed to it as its
    // previous one.
    for (int i = forms.size() - 1; i >= 0; --i) {
        if (FglForm *form = forms.at(i).data()) {
            FormLifecycleManager::instance()->forceClose(form);
            ModalScope::retire(form);
        }
    }
    closeTextEditors();
}

// Makes the named window current, enables it and raises it. The loop does not stop at the first
// match: if several windows have the name, each is treated and the last of them stays current.
void ScreenHandler::activeWindow(QString windowName)
{
    MainFrame::teskdebug("ScreenHandler", "activeWindow", "QString windowName");
    if (!m_window.p_fglform)
        return;
    const QList<QPointer<FglForm>> forms = m_window.ql_forms;
    for (const QPointer<FglForm> &entry : forms) {
        FglForm *form = entry.data();
        if (!form || form->windowName() != windowName)
            continue;
        m_window.p_fglform = form;
        form->setEnabled(true);
        // The state on top of the form decides which of the two menus is enabled: the MENU state
        // gets the ring menu, any other state the action menu.
        if (topState(form) == Fgl::MENU)
            form->setMenuEnabled(true);
        else
            form->setActionMenuEnabled(true);
        form->raise();
        if (ModuleContainer *module = moduleContainerAbove(form->parentWidget(), INT_MAX))
            module->makeWindowCurrent(form);
        if (HostingWindow *host = HostingWindow::hosting(form)) {
            // The tab is switched only if the one in front belongs to this same program. Otherwise
            // a program working in the background would pull the user away from another program's
            // tab.
            FglForm *active = host->activeForm();
            if (active && active->screenHandler() == this)
                host->setActiveForm(form);
        }
    }
}

void ScreenHandler::setWindowTitle(QString title)
{
    MainFrame::teskdebug("ScreenHandler", "setWindowTitle", "QString title");
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    form->setWindowTitle(title);
    // The company is the part after the last separator: "Artikel - Lager - T01" gives "T01", where
    // the 3 skips the separator itself. A title without one gives an empty company, which is not a
    // training company.
    const int at = title.lastIndexOf(QLatin1String(" - "));
    const QString company = at < 0 ? QString() : title.mid(at + 3).trimmed();
    if (isTrainingCompany(company)) {
        form->setHeaderLogo(QStringLiteral(":pics/TR_logo.png"));
        markTrainingCompany(company);
    }
}

void ScreenHandler::setNewTabName(QString oldTitle, QString newTitle)
{
    if (!m_window.p_fglform)
        return;
    // Every tab with the old text is renamed, in all tab widgets below the current window, not
    // only the first.
    const QList<QTabWidget *> tabs = m_window.p_fglform->findChildren<QTabWidget *>();
    for (QTabWidget *tab : tabs) {
        for (int i = 0; i < tab->count(); ++i) {
            if (tab->tabText(i) == oldTitle)
                tab->setTabText(i, newTitle);
        }
    }
}

void ScreenHandler::raiseRelatedWindows()
{
    // The two statics are shared by all handlers, so the limit holds for the whole program. With
    // calls at 0, 100 and 250 ms, the second is dropped and the third accepted. The flag is needed
    // because a QElapsedTimer that was never started has no usable elapsed time.
    static QElapsedTimer lastRaiseTime;
    static bool timerInitialized = false;
    if (timerInitialized && lastRaiseTime.elapsed() <= 199)
        return;
    lastRaiseTime.start();
    timerInitialized = true;
    QTimer::singleShot(50, this, &ScreenHandler::doRaiseRelatedWindows);
}

// Collects the programs that belong together through RUN links, raises their windows and gives the
// focus to the one furthest down the chain. Links of mode 2 separate groups, as such a program
// runs beside its caller.
void ScreenHandler::doRaiseRelatedWindows()
{
    const QList<ScreenHandler *> registry = MainFrame::screenHandlerSnapshot();
    QList<ScreenHandler *> related{this};
    if (m_runLink.p_runParent && m_runLink.m_runParentMode != 2) {
        for (ScreenHandler *up = m_runLink.p_runParent.data(); up && !related.contains(up);) {
            related.append(up);
            // The handler with a mode 2 link still belongs to the group, but its parent does not,
            // so the climb stops after adding it.
            if (up->m_runLink.m_runParentMode == 2)
                break;
            up = up->m_runLink.p_runParent.data();
        }
    }
    // Children are added in a single pass, each if its parent is already in the list. One that was
    // added can thus bring in its own children further on in the snapshot.
    for (ScreenHandler *handler : registry) {
        if (handler && !related.contains(handler) && handler->m_runLink.p_runParent
            && related.contains(handler->m_runLink.p_runParent.data()) && handler->m_runLink.m_runParentMode != 2)
            related.append(handler);
    }
    // The target moves down link by link: with A calling B and B calling C, in that order in the
    // snapshot, it goes from A to B to C.
    ScreenHandler *target = this;
    for (ScreenHandler *handler : registry) {
        if (related.contains(handler) && handler->m_runLink.p_runParent == target)
            target = handler;
    }
    FglForm *focus = target->m_window.p_fglform.data();
    QList<FglForm *> done;
    for (ScreenHandler *handler : std::as_const(related)) {
        for (const QPointer<FglForm> &entry : std::as_const(handler->m_window.ql_forms)) {
            FglForm *form = entry.data();
            if (!isRealForm(form) || done.contains(form))
                continue;
            done.append(form);
            if (form != focus)
                form->raise();
        }
    }
    // The focus form was left out of the loop above and is raised last, which puts it on top of
    // all the others.
    if (isRealForm(focus)) {
        focus->raise();
        if (mdiMayActivate(focus, focus))
            focus->activateWindow();
    }
}

// ---- RUN announcements and the window context ----

void ScreenHandler::setRuninfo(int mode, QString cmd, int runCount, bool start)
{
    Q_UNUSED(runCount)
    if (TESK::protocolTraceEnabled()) {
        fprintf(stderr, "GUI: setRuninfo entered, this=%p start=%d mode=%d p_fglform=%p\n", static_cast<void *>(this),
                start ? 1 : 0, mode, static_cast<void *>(m_window.p_fglform.data()));
        fflush(stderr);
    }
    runinfoLog(QStringLiteral("RUNINFO handler=%1 start=%2 mode=%3 processPid=%4 cmd=%5")
                   .arg(hex(this))
                   .arg(start ? 1 : 0)
                   .arg(mode)
                   .arg(m_run.p_pid)
                   .arg(cmd));
    FglForm *form = m_window.p_fglform.data();

    if (start) {
        // Without a real form the handler cannot become the pending parent, but its run state is
        // still recorded below, so a search by process id can find it.
        if (!isRealForm(form)) {
            runinfoLog(QStringLiteral("RUNINFO skip pending set (form-less handler) handler=%1 mode=%2 processPid=%3 cmd=%4")
                           .arg(hex(this))
                           .arg(mode)
                           .arg(m_run.p_pid)
                           .arg(cmd));
        } else {
            // There is one announcement for all handlers, and the latest wins. The animation of
            // the one replaced is stopped here, because no child window will be linked through its
            // announcement any more.
            ScreenHandler *old = s_shared.pendingRunParent.data();
            if (old && old != this) {
                fprintf(stderr, "GUI: setRuninfo overriding pendingRunParent old=%p oldMode=%d new=%p newMode=%d\n",
                        static_cast<void *>(old), s_shared.pendingRunMode, static_cast<void *>(this), mode);
                fflush(stderr);
                runinfoLog(QStringLiteral("RUNINFO override pending oldHandler=%1 oldMode=%2 newHandler=%3 newMode=%4")
                               .arg(hex(old))
                               .arg(s_shared.pendingRunMode)
                               .arg(hex(this))
                               .arg(mode));
                old->stopLaunchAnimation();
            }
            s_shared.pendingRunParent = this;
            s_shared.pendingRunMode = mode;
            runinfoLog(QStringLiteral("RUNINFO pending set handler=%1 mode=%2 processPid=%3").arg(hex(this)).arg(mode).arg(m_run.p_pid));
            // Only a command that contains fglgo and does not ask for the text interface is
            // expected to bring a window, so only that starts the animation.
            if (cmd.contains(QLatin1String("fglgo")) && !cmd.contains(QLatin1String("AFGL_UI=TUI")))
                startLaunchAnimation();
        }
        m_run.b_runinfo = true;
        m_run.i_mode = mode;
        // The first word beginning with p_ is taken as the program: "fglgo p_artikel 01" gives
        // "p_artikel". Without such a word the name stays as it was.
        const QStringList parts = cmd.split(QLatin1Char(' '));
        for (const QString &part : parts) {
            if (part.startsWith(QLatin1String("p_"))) {
                m_run.programm_name_run = part;
                break;
            }
        }
        // In every mode but 2 the caller waits for its child, so its form is blocked. A known
        // program blocks it at once. Any other command gets a second first, and if it ends sooner,
        // the timer is deleted below and the form never goes grey.
        if (mode != 2) {
            if (!m_run.programm_name_run.isEmpty()) {
                if (form)
                    form->setEnabled(false);
            } else if (form && !m_run.p_runDisableTimer) {
                // The form is the timer's parent, so the timer cannot outlive it and fire for a
                // form that is gone.
                auto *timer = new QTimer(form);
                timer->setSingleShot(true);
                connect(timer, &QTimer::timeout, form, &FglForm::disableForm);
                timer->start(1000);
                m_run.p_runDisableTimer = timer;
            }
            if (form)
                form->setCursor(Qt::WaitCursor);
        } else if (!m_run.programm_name_run.isEmpty()) {
            // The name is stored a second time because the end of another RUN clears
            // programm_name_run; the end branch below restores it from this copy.
            m_run.qs_pendingRunName = m_run.programm_name_run;
            m_run.b_pendingRunMode2 = true;
            runinfoLog(QStringLiteral("RUNINFO mode2 pending start handler=%1 processPid=%2 programm_name_run='%3'")
                           .arg(hex(this))
                           .arg(m_run.p_pid)
                           .arg(m_run.programm_name_run));
        }
        return;
    }

    // From here on a RUN ends. The end of a mode 2 start keeps the run state and the announcement,
    // since the window of the started program may come later and is linked through them. An
    // announcement by another handler is not touched.
    bool keepAnnouncement = false;
    if (s_shared.pendingRunParent == this) {
        if (mode == 2) {
            keepAnnouncement = true;
        } else {
            s_shared.pendingRunParent = nullptr;
            s_shared.pendingRunMode = 0;
            runinfoLog(QStringLiteral("RUNINFO pending cleared handler=%1 mode=%2 processPid=%3").arg(hex(this)).arg(mode).arg(m_run.p_pid));
        }
    } else {
        keepAnnouncement = mode == 2;
    }
    delete m_run.p_runDisableTimer.data();
    m_run.p_runDisableTimer = nullptr;

    if (!keepAnnouncement) {
        // The child that has just ended may have started a mode 2 program itself. Its pending name
        // moves to this handler: if A runs B, and B starts C and ends, A then stands as the caller
        // of C. This must come before p_pid_p is reset, as that identifies the child.
        if (m_run.p_pid_p > 0) {
            const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
            for (ScreenHandler *other : handlers) {
                if (other && other != this && other->m_run.p_pid == m_run.p_pid_p && other->m_run.b_pendingRunMode2
                    && !other->m_run.qs_pendingRunName.isEmpty()) {
                    m_run.qs_pendingRunName = other->m_run.qs_pendingRunName;
                    m_run.b_pendingRunMode2 = true;
                    other->m_run.b_pendingRunMode2 = false;
                    other->m_run.qs_pendingRunName.clear();
                    runinfoLog(QStringLiteral("RUNINFO inherit mode2 from run-child handler=%1 processPid=%2 "
                                              "fromChildHandler=%3 fromChildPid=%4 programm_name_run='%5'")
                                   .arg(hex(this))
                                   .arg(m_run.p_pid)
                                   .arg(hex(other))
                                   .arg(other->m_run.p_pid)
                                   .arg(m_run.qs_pendingRunName));
                    break;
                }
            }
        }
        m_run.programm_name_run.clear();
        m_run.b_runinfo = false;
        m_run.p_pid_p = 0;
        m_run.i_mode = 0;
        // A mode 2 program still expected, this handler's own or one just inherited, becomes the
        // current RUN again. Its name and mode return, but p_pid_p stays 0.
        if (m_run.b_pendingRunMode2 && !m_run.qs_pendingRunName.isEmpty()) {
            m_run.programm_name_run = m_run.qs_pendingRunName;
            m_run.b_runinfo = true;
            m_run.i_mode = 2;
            runinfoLog(QStringLiteral("RUNINFO restore mode2 state on non-mode2 end handler=%1 processPid=%2 "
                                      "programm_name_run='%3'")
                           .arg(hex(this))
                           .arg(m_run.p_pid)
                           .arg(m_run.programm_name_run));
        }
    }
    if (form) {
        form->setEnabled(true);
        form->setCursor(Qt::ArrowCursor);
    }
}

// Each empty argument leaves the stored value as it is, so a caller can update a single part of
// the context.
void ScreenHandler::setWindowContext(QString moduleContext, QString contextType, QString companyId)
{
    MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("setWindowContext"),
                         QStringLiteral("moduleContext=%1, contextType=%2, companyId=%3")
                             .arg(moduleContext, contextType, companyId));
    if (!moduleContext.isEmpty()) {
        const QByteArray utf8 = moduleContext.toUtf8();
        fprintf(stderr, ">>> setWindowContext: moduleContext='%s' (len=%d, bytes=%d)\n", utf8.constData(),
                int(moduleContext.size()), int(utf8.size()));
        // These patterns are typical of a number printed in place of text. The context is only
        // reported, and is stored and used all the same.
        if (moduleContext.contains(QLatin1String("0.000000")) || moduleContext.contains(QLatin1String("E-310"))
            || moduleContext.contains(QLatin1String("E+0")))
            fprintf(stderr, ">>> setWindowContext: WARNING - corrupted moduleContext detected!\n");
        fflush(stderr);
        m_context.qs_moduleContext = moduleContext;
        MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("setWindowContext"),
                             QStringLiteral("TESK5: setWindowContext - updated moduleContext to: %1").arg(moduleContext));
    } else {
        MainFrame::teskdebug(QStringLiteral("ScreenHandler"), QStringLiteral("setWindowContext"),
                             QStringLiteral("TESK5: setWindowContext - keeping existing moduleContext: %1").arg(m_context.qs_moduleContext));
    }
    if (!contextType.isEmpty())
        m_context.qs_contextType = contextType;
    if (!companyId.isEmpty()) {
        m_context.qs_companyId = companyId;
        if (UniversalSearch *search = UniversalSearch::instance())
            search->setCompanyId(companyId);
    }
    {
        // The GUI side works with m_context; these copies under the mutex are for readers in other
        // threads.
        QMutexLocker lock(&m_stateMutex);
        m_moduleContext = m_context.qs_moduleContext;
        m_windowCompany = m_context.qs_companyId;
    }
    // Only a database not yet known is taken from the context, as the last word but one of at
    // least three: "lager 01 stdb de" gives "stdb". A name set earlier is never replaced here.
    if (!moduleContext.isEmpty() && m_context.qs_databaseName.isEmpty()) {
        const QStringList words = moduleContext.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 3) {
            m_context.qs_databaseName = words.at(words.size() - 2);
            {
                QMutexLocker lock(&m_stateMutex);
                m_database = m_context.qs_databaseName;
            }
            fprintf(stderr, ">>> setWindowContext: extracted databaseName='%s'\n", m_context.qs_databaseName.toUtf8().constData());
            fflush(stderr);
        }
    }
}

void ScreenHandler::setFirmaAndDatabase(QString company, QString database)
{
    {
        // The copies under the mutex are set at once, so that they are right even before the GUI
        // thread has applied the rest.
        QMutexLocker lock(&m_stateMutex);
        m_company = company;
        m_windowCompany = company;
        m_database = database;
    }
    fprintf(stderr, ">>> ScreenHandler::setFirmaAndDatabase firma='%s' db='%s'\n", company.toUtf8().constData(),
            database.toUtf8().constData());
    fflush(stderr);
    // Called directly from the protocol thread: the members the GUI side reads, and the
    // containers, are set there.
    bool post = false;
    {
        QMutexLocker lock(&m_stateMutex);
        // A call is posted only if the list was empty, as otherwise one is already on its way and
        // will take the new entry along. Two quick calls thus lead to one run with two entries.
        // The lock is released before applyCompanyContexts, which takes it itself.
        post = m_pendingCompanies.isEmpty();
        m_pendingCompanies.append({company, database});
    }
    if (QThread::currentThread() == thread())
        applyCompanyContexts();
    else if (post)
        QMetaObject::invokeMethod(this, "applyCompanyContexts", Qt::QueuedConnection);
}

// Runs in the handler's own thread. It is also invoked by its name as a string, so renaming it
// means changing that string as well.
void ScreenHandler::applyCompanyContexts()
{
    QList<std::pair<QString, QString>> pending;
    {
        QMutexLocker lock(&m_stateMutex);
        // Swapping empties the list in one step, so the lock is not held during the work on the
        // containers, and the next call from the protocol thread posts again.
        pending.swap(m_pendingCompanies);
    }
    // The entries are applied in the order of their arrival, so the last one stays in force, while
    // each training company among them still gets its containers marked.
    for (const auto &[company, database] : std::as_const(pending)) {
        m_context.qs_companyId = company;
        m_context.qs_firma = company;
        m_context.qs_databaseName = database;
        if (isTrainingCompany(company))
            markTrainingCompany(company);
    }
}
