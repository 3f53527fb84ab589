/*
 * Shows several program forms as tabs of one window. m_forms, m_tabInfos, the tab bar and the
 * stack describe the same forms and must change together: insertForm() adds to all four, and
 * removeForm() or takeTab() with its callers takes out again. A user's close only asks
 * FormLifecycleManager; the tab goes when formClosed or the form's destruction arrives, and a
 * window left without forms closes and is deleted. Forms in m_parked are children of the stack
 * that have no tab yet. Where the tab bar's signals are blocked, onTabChanged() is called by hand
 * afterwards.
 */
#include "HostingWindow.h"

#include "BrandingHeader.h"
#include "ProgramWindowKeys.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "GraphicsEffects.h"
#include "Trace.h"
#include "ModuleContainer.h"
#include "ResizeGrip.h"
#include "ScreenHandler.h"
#include "SheetScrollArea.h"
#include "SheetStack.h"
#include "ThemeColors.h"
#include "TitleButton.h"
#include "TitleButtons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

void hostingTrace(const char *function, const QString &text)
{
    TESK::trace(QStringLiteral("HostingWindow"), QString::fromLatin1(function), text);
}

// The form's address as insertForm() stored it. It may belong to a form already being destroyed,
// so it is compared and not dereferenced.
void *tabPointer(const QTabBar *bar, int index)
{
    return bar->tabData(index).value<void *>();
}

// A form's own focus widget, else the application's when it lies inside the form.
QPointer<QWidget> focusInside(QWidget *form)
{
    if (QWidget *own = form->focusWidget())
        return own;
    QWidget *focus = QApplication::focusWidget();
    return focus && form->isAncestorOf(focus) ? focus : nullptr;
}

// The call is queued so that the focus is set after the running insertion is finished. Qt drops it
// if the widget dies before that.
void focusWhenShown(const QPointer<QWidget> &widget)
{
    if (widget)
        QMetaObject::invokeMethod(widget, "setFocus", Qt::QueuedConnection);
}

} // namespace

HostingWindow::HostingWindow(bool menuWindow, QWidget *parent)
    : QWidget(parent, menuWindow ? Qt::Window : Qt::Window | Qt::FramelessWindowHint)
    , m_menuWindow(menuWindow)
{
    // An accepted close deletes the window, so no code may use it after the event loop has run
    // again.
    setAttribute(Qt::WA_DeleteOnClose);
    setupUi();
    connect(FormLifecycleManager::instance(), &FormLifecycleManager::formClosed, this, &HostingWindow::onFormClosed);
    // Tab keys work from any field of a program window: every key of the application passes
    // the one filter of all program windows.
    if (!m_menuWindow)
        ProgramWindowKeys::add(this);
}

HostingWindow::~HostingWindow()
{
    ProgramWindowKeys::remove(this);
    // A form still waiting here does not die with the window: it is a window of its own again.
    const QList<const QObject *> parked = m_parked.keys();
    // The keys still point to living forms: forgetParkedForm() takes an entry out as soon as its
    // form is destroyed. That makes the cast back to FglForm valid.
    for (const QObject *object : parked) {
        auto *form = static_cast<FglForm *>(const_cast<QObject *>(object));
        disconnect(form, nullptr, this, nullptr);
        // The stack would delete its children with the window, so the form leaves it here and gets
        // back the window flags saved by parkForm().
        form->setParent(nullptr, m_parked.value(object));
    }
    m_parked.clear();
    // The hosted forms die with the stack, after this part of the object: none may call back.
    for (FglForm *form : std::as_const(m_forms))
        disconnect(form, nullptr, this, nullptr);
    m_forms.clear();
}

QList<HostingWindow *> HostingWindow::allWindows()
{
    QList<HostingWindow *> windows;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (auto *host = qobject_cast<HostingWindow *>(top))
            windows << host;
    }
    return windows;
}

void HostingWindow::setupUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildTitleRow();
    layout->addWidget(m_titleRow, 0);

    m_header = new BrandingHeader(15, 45, this);
    m_logoLabel = m_header->logoLabel();
    layout->addWidget(m_header, 0);
    showLogo(QString());

    m_stack = new SheetStack;
    // From here on events reach eventFilter() although m_scrollArea is not set yet; the check
    // there depends on this order.
    m_stack->installEventFilter(this);
    m_scrollArea = new SheetScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    // The stack fills the viewport but is not squeezed below its minimum size; under that the area
    // scrolls.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_stack);
    m_scrollArea->viewport()->installEventFilter(this);
    layout->addWidget(m_scrollArea, 1);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocusVisible(now); });

    if (!m_menuWindow)
        buildGrips();
    // The tabs' look lives in a sheet, with the look of the tab bar's scroll buttons. It comes
    // last, to a polished bar: set before, every widget built under it had its style rules made
    // once as it was built and once more when it was polished. The title buttons draw themselves
    // and stay out of it; Breeze-style ones share the row's sheet with the tabs.
    QWidget *styled = breezeTitleButtons() ? m_titleRow : static_cast<QWidget *>(m_tabBar);
    styled->ensurePolished();
    styled->setStyleSheet(titleRowStyleSheet()
                          + QStringLiteral("QTabBar::tab { padding: 4px 12px; }QTabBar::tab:selected { "
                                           "background-color: %1; color: black; }")
                                .arg(ThemeColors::brandingGold().name()));

    connect(m_tabBar, &QTabBar::currentChanged, this, &HostingWindow::onTabChanged);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, &HostingWindow::onTabCloseRequested);
}

void HostingWindow::buildTitleRow()
{
    m_titleRow = new QWidget(this);
    m_titleRow->setObjectName(QStringLiteral("titleRow"));
    m_titleRow->setFixedHeight(32);
    m_titleRow->setAcceptDrops(true);
    m_titleRow->installEventFilter(this);
    auto *row = new QHBoxLayout(m_titleRow);
    const bool breeze = breezeTitleButtons();
    row->setContentsMargins(0, 0, breeze ? 4 : 0, 0);
    row->setSpacing(0);

    m_tabBar = new QTabBar(m_titleRow);
    // Tabs keep the order in which they were added, which is also the order of m_forms.
    m_tabBar->setMovable(false);
    m_tabBar->setTabsClosable(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setDocumentMode(true);
    // A click on a tab must not take the keyboard focus from a field; the title buttons below
    // follow the same rule.
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_tabBar->setAcceptDrops(true);
    m_tabBar->installEventFilter(this);
    row->addWidget(m_tabBar, 0, Qt::AlignBottom);
    row->addStretch(1);

    const QSize buttonSize = breeze ? QSize(24, 24) : QSize(46, 32);
    auto button = [this, row, buttonSize, breeze](const char *name, TitleGlyph glyph) {
        auto *made = breeze ? new QToolButton(m_titleRow) : new TitleButton(titleButtonHover(glyph == Close), m_titleRow);
        made->setObjectName(QString::fromLatin1(name));
        made->setIcon(titleButtonIcon(glyph));
        made->setIconSize(QSize(10, 10));
        made->setFixedSize(buttonSize);
        made->setFocusPolicy(Qt::NoFocus);
        row->addWidget(made);
        return made;
    };
    QToolButton *minimize = button("minimizeButton", Minimize);
    QToolButton *maximize = button("maximizeButton", Maximize);
    QToolButton *close = button("closeButton", Close);
    m_maximizeButton = maximize;
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(maximize, &QToolButton::clicked, this, &HostingWindow::toggleMaximized);
    // Goes through closeEvent(), so with forms open the button asks a program and does not close
    // the window itself.
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    // The native frame of a menu window has its own.
    if (m_menuWindow)
        m_titleRow->hide();
}

void HostingWindow::keepFocusVisible(QWidget *now)
{
    if (!now || !m_stack || !m_stack->isAncestorOf(now))
        return;
    // Keyboard moves scroll the page to the field; a click does not move it.
    if (now != m_lastFocus && QApplication::mouseButtons() == Qt::NoButton)
        m_scrollArea->ensureWidgetVisible(now, 50, 50);
    // Also remembered after a click. The early return above leaves it alone, so when the focus
    // goes to another window and comes back to the same field, the page does not jump.
    m_lastFocus = now;
}

void HostingWindow::updateTitleRowMargins()
{
}

// ---- tabs ----

HostingWindow *HostingWindow::hosting(const FglForm *form)
{
    // window() of a form that is a window of its own is the form itself, and the cast then gives
    // null. The lookup in m_forms leaves out forms that are only parked here.
    auto *host = form ? qobject_cast<HostingWindow *>(form->window()) : nullptr;
    return host && host->m_forms.contains(const_cast<FglForm *>(form)) ? host : nullptr;
}

HostingWindow *HostingWindow::parkedHost(const FglForm *form)
{
    auto *host = form ? qobject_cast<HostingWindow *>(form->window()) : nullptr;
    return host && host->m_parked.contains(form) ? host : nullptr;
}

void HostingWindow::parkForm(FglForm *form)
{
    if (!form || m_forms.contains(form) || m_parked.contains(form))
        return;
    // The flags must be saved before setParent() below, which clears the window type and makes the
    // form a plain child. No page or tab is made for it; insertForm() does that later.
    m_parked.insert(form, form->windowFlags());
    form->setParent(m_stack, form->windowFlags() & ~Qt::WindowType_Mask);
    connect(form, &QObject::destroyed, this, [this](QObject *gone) { forgetParkedForm(gone); });
}

// Only ends the bookkeeping and leaves the form's parent as it is. True when the form was parked
// here. It also serves the destroyed signal, so the pointer is used as a key and a sender, not as
// a form.
bool HostingWindow::forgetParkedForm(const QObject *form)
{
    if (!m_parked.remove(form))
        return false;
    disconnect(form, &QObject::destroyed, this, nullptr);
    // A window that is hidden and holds no form has nobody left to close it. Deletion is deferred
    // because callers still work with the form or the window after this call.
    if (m_forms.isEmpty() && m_parked.isEmpty() && !isVisible())
        deleteLater();
    return true;
}

void HostingWindow::releaseParkedForm(FglForm *form)
{
    // Read first: forgetParkedForm() removes the entry that holds the flags.
    const Qt::WindowFlags flags = m_parked.value(form);
    if (forgetParkedForm(form))
        form->setParent(nullptr, flags);
}

void HostingWindow::addForm(FglForm *form, ScreenHandler *parentHandler, bool parentWaits)
{
    if (!form)
        return;
    TabInfo info;
    ScreenHandler *own = form->screenHandler();
    // A process id of 0 stands for no handler, here and for the parent.
    info.pid = own ? own->processId() : 0;
    info.parentPid = parentHandler ? parentHandler->processId() : 0;
    info.parentWaits = parentWaits;
    info.parentHandler = parentHandler;
    insertForm(form, info);
}

void HostingWindow::insertForm(FglForm *form, const TabInfo &info)
{
    if (!form || m_forms.contains(form))
        return;
    hostingTrace("addForm", form->windowTitle());
    // Taken before the form changes its parent, since that can cost it the focus; it is given back
    // at the end.
    const QPointer<QWidget> focus = focusInside(form);
    // takeTab() has left a size to restore and its queued update has not run yet. It is done now,
    // before this window's size is recorded for the new form.
    if (m_pendingRestoreSize.width() >= 0 && m_pendingRestoreSize.height() >= 0)
        updatePageMinimum();

    // The form's own size has to be read before the stack lays it out.
    const QSize formSize = form->size();
    const bool first = m_forms.isEmpty();
    TabInfo copy = info;
    // The size to return to when this form closes. -1 x -1 means none: for the first form, and for
    // a maximized, full screen or minimized window, whose size is not its normal one.
    copy.sizeBefore = !first && !isMaximized() && !isFullScreen() && !isMinimized() ? size() : QSize(-1, -1);
    // Both flags are kept as they were before updatePageMinimum() runs with the new page;
    // sizeForAddedForm() gets the old state.
    const bool wasTooWide = m_pageTooWide;
    const bool wasTooTall = m_pageTooTall;
    // Must come before forgetParkedForm() below: if the form was parked in this hidden window, an
    // empty m_forms would make the window delete itself.
    m_forms.append(form);
    m_tabInfos.insert(form, copy);

    form->setTabHosted(true);
    if (!first)
        form->setHostingInserted(true);
    // A form that waited here is in place already; one that waited elsewhere moves.
    if (HostingWindow *parked = parkedHost(form))
        parked->forgetParkedForm(form);
    if (form->parentWidget() != m_stack)
        form->setParent(m_stack);
    m_stack->addWidget(form);
    updatePageMinimum();

    connect(form, &QWidget::windowTitleChanged, this, [this] {
        updateTabTexts();
        updateWindowTitle();
    });
    // Covers a form that is deleted without a formClosed from the manager.
    connect(form, &QObject::destroyed, this, &HostingWindow::onFormDestroyed);

    sizeForAddedForm(form, formSize, first, wasTooWide, wasTooTall);
    removeGraphicsEffects(form);

    const int index = m_tabBar->addTab(form->windowTitle());
    // For a first tab, addTab() has already made it current and sent currentChanged, when formAt()
    // could find no form yet. setCurrentIndex() then sends nothing more, so the stack and the
    // window title are set directly below.
    m_tabBar->setTabData(index, QVariant::fromValue(static_cast<void *>(form)));
    m_tabBar->setCurrentIndex(index);
    m_stack->setCurrentWidget(form);
    updateTabTexts();

    QMetaObject::invokeMethod(form, "onActionMenuChanged", Qt::QueuedConnection);
    QMetaObject::invokeMethod(form, "onRingMenuChanged", Qt::QueuedConnection);
    focusWhenShown(focus);
    updateWindowTitle();
    updateBranding();
}

// Hands a living form back as a parentless widget, without asking its program. The form is not
// deleted here; removing the last one closes the window.
void HostingWindow::removeForm(FglForm *form)
{
    if (!form || !m_forms.contains(form))
        return;
    hostingTrace("removeForm", form->windowTitle());
    disconnect(form, nullptr, this, nullptr);
    m_forms.removeAll(form);
    m_tabInfos.remove(form);
    {
        // removeTab() may choose another current tab and report it while the stack still holds the
        // form. onTabChanged() is called once at the end instead.
        const QSignalBlocker blocker(m_tabBar);
        const int tab = tabIndexOf(form);
        if (tab >= 0)
            m_tabBar->removeTab(tab);
    }
    m_stack->removeWidget(form);
    form->setParent(nullptr);
    form->setTabHosted(false);
    if (m_forms.isEmpty()) {
        close();
        return;
    }
    onTabChanged(m_tabBar->currentIndex());
    updateTabTexts();
    updateBranding();
}

// Takes a form out of the lists and the tab bar and picks the tab that follows. It is also called
// while the form is being destroyed, so the object serves only as an address. The caller must
// remove a living form from the stack and then call afterTabRemoved(). False when the form is not
// hosted here, which makes a second call harmless.
bool HostingWindow::takeTab(const QObject *object)
{
    const int closing = int(m_forms.indexOf(static_cast<FglForm *>(const_cast<QObject *>(object))));
    if (closing < 0)
        return false;
    QList<CloseCandidate> candidates;
    // Built in the order of m_forms, so that the closing index and the successor index mean the
    // same positions in both lists.
    for (FglForm *form : std::as_const(m_forms)) {
        const auto it = m_tabInfos.constFind(form);
        if (it == m_tabInfos.constEnd())
            candidates << CloseCandidate{0, 0, true, true};
        else
            candidates << CloseCandidate{it->pid, it->parentPid, it->parentWaits, true};
    }
    const int tab = tabIndexOf(object);
    const bool wasActive = tab >= 0 && tab == m_tabBar->currentIndex();
    // A result of 0 or more is an index into m_forms, -1 keeps the active tab and -2 leaves the
    // choice to the tab bar.
    const int successor = ModuleContainer::successorIndexForClosing(candidates, closing, wasActive);
    const QSize sizeBefore = m_tabInfos.value(object).sizeBefore;
    hostingTrace("takeTab", QStringLiteral("closed=%1 wasActive=%2 successor=%3")
                         .arg(closing)
                         .arg(wasActive ? 1 : 0)
                         .arg(successor == -1   ? QStringLiteral("keep active")
                              : successor == -2 ? QStringLiteral("Qt default")
                                                : QString::number(successor)));
    // Kept as a pointer because removeAt() shifts the indexes: with three forms, closing 0 and
    // successor 2, the successor is at 1 afterwards.
    FglForm *next = successor >= 0 ? m_forms.at(successor) : nullptr;
    m_forms.removeAt(closing);
    m_tabInfos.remove(object);
    {
        const QSignalBlocker blocker(m_tabBar);
        if (tab >= 0)
            m_tabBar->removeTab(tab);
        if (next)
            m_tabBar->setCurrentIndex(tabIndexOf(next));
    }
    // Only the close of the active form restores a size. If the window was 800x600 when the form
    // arrived as second tab, 800x600 becomes the pending size.
    if (wasActive && !m_forms.isEmpty() && sizeBefore.width() >= 0 && sizeBefore.height() >= 0) {
        // Back to the size the window had before the closed form arrived.
        m_pendingRestoreSize = sizeBefore;
        QMetaObject::invokeMethod(this, "updatePageMinimum", Qt::QueuedConnection);
    }
    return true;
}

void HostingWindow::onFormClosed(FglForm *form)
{
    // The manager reports the forms of every window.
    if (!m_forms.contains(form))
        return;
    saveGeometrySettings();
    // The form may be destroyed later; without this its destroyed signal would come back to
    // onFormDestroyed().
    disconnect(form, nullptr, this, nullptr);
    takeTab(form);
    m_stack->removeWidget(form);
    afterTabRemoved();
}

// The FglForm part of the object no longer exists when this signal arrives, so no form method may
// be called on it.
void HostingWindow::onFormDestroyed(QObject *object)
{
    if (m_tabInfos.contains(object))
        saveGeometrySettings();
    if (takeTab(object))
        afterTabRemoved();
}

void HostingWindow::afterTabRemoved()
{
    if (m_forms.isEmpty()) {
        // Queued, because this runs inside a signal of the form or of the manager, and closing
        // deletes the window.
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        return;
    }
    // takeTab() blocked the tab bar's signals, so the stack and the title have not followed the
    // new current tab yet.
    onTabChanged(m_tabBar->currentIndex());
    updateTabTexts();
    updateBranding();
}

void HostingWindow::onTabChanged(int index)
{
    FglForm *form = formAt(index);
    // A form in destruction can still have its tab; it must not become the visible page again.
    if (!form || form->isDestroying())
        return;
    removeGraphicsEffects(form);
    m_stack->setCurrentWidget(form);
    updateWindowTitle();
    // The page's last focused field gets the focus back, queued so that the switch of pages is
    // complete first.
    if (QWidget *focus = form->focusWidget()) {
        QMetaObject::invokeMethod(focus, "setFocus", Qt::QueuedConnection);
        m_scrollArea->ensureWidgetVisible(focus, 50, 50);
    }
}

void HostingWindow::onTabCloseRequested(int index)
{
    FglForm *form = formAt(index);
    if (!form)
        return;
    saveGeometrySettings();
    // The tab stays until the program has closed its form.
    FormLifecycleManager::instance()->requestClose(form, FormLifecycleManager::UserRequestedXButton,
                                                   "HostingWindow::onTabCloseRequested");
}

// Runs twice in a normal close. With forms open it asks the program of the form added last, which
// need not be the active tab, and ignores the event. When the last form is gone, afterTabRemoved()
// closes again, m_forms is empty and the event is accepted.
void HostingWindow::closeEvent(QCloseEvent *event)
{
    saveGeometrySettings();
    if (m_forms.isEmpty()) {
        QWidget::closeEvent(event);
        return;
    }
    // The newest form's program decides; the window goes with its last tab.
    FormLifecycleManager::instance()->requestClose(m_forms.constLast(), FormLifecycleManager::UserRequestedXButton,
                                                   "HostingWindow::closeEvent");
    event->ignore();
}

HostingWindow::TabInfo HostingWindow::tabInfo(const FglForm *form) const
{
    // An unknown form gives a default-constructed TabInfo.
    return m_tabInfos.value(form);
}

FglForm *HostingWindow::activeForm() const
{
    return qobject_cast<FglForm *>(m_stack->currentWidget());
}

void HostingWindow::setActiveForm(FglForm *form)
{
    // The switch itself happens in onTabChanged() through the tab bar's signal; a form without a
    // tab changes nothing.
    const int tab = tabIndexOf(form);
    if (tab >= 0)
        m_tabBar->setCurrentIndex(tab);
}

FglForm *HostingWindow::formAt(int index) const
{
    if (index < 0 || index >= m_tabBar->count())
        return nullptr;
    // The stored address is only looked up in m_forms, so a tab whose form has left the list gives
    // null.
    void *data = tabPointer(m_tabBar, index);
    for (FglForm *form : m_forms) {
        if (form == data)
            return form;
    }
    return nullptr;
}

int HostingWindow::tabIndexOf(const QObject *object) const
{
    for (int i = 0; i < m_tabBar->count(); ++i) {
        if (tabPointer(m_tabBar, i) == object)
            return i;
    }
    return -1;
}

// Looks for the parent in three steps: the one recorded with a tab of this handler, then the
// handler's run parent, then its container fallback. A handler can have several forms, so the
// search goes on past a tab without a recorded parent. The handler must not be null.
ScreenHandler *HostingWindow::parentHandlerOf(ScreenHandler *handler) const
{
    for (FglForm *form : m_forms) {
        if (form->screenHandler() != handler)
            continue;
        const auto it = m_tabInfos.constFind(form);
        if (it != m_tabInfos.constEnd() && it->parentHandler)
            return it->parentHandler.data();
    }
    if (ScreenHandler *parent = handler->runParentHandler())
        return parent;
    return handler->containerParentFallback();
}

void HostingWindow::updateWindowTitle()
{
    // Without tabs the current index is -1, formAt() gives null and the title becomes empty.
    FglForm *form = formAt(m_tabBar->currentIndex());
    setWindowTitle(form ? form->windowTitle() : QString());
}

void HostingWindow::updateTabTexts()
{
    QLayout *row = m_titleRow->layout();
    const QMargins margins = row->contentsMargins();
    // The width left for tabs: a row of 800 pixels with three buttons of 46 and no margins leaves
    // 662.
    int available = m_titleRow->width() - margins.left() - margins.right();
    for (int i = 0; i < row->count(); ++i) {
        QWidget *widget = row->itemAt(i)->widget();
        if (widget && widget != m_tabBar)
            available -= widget->width();
    }
    // Shortens all tabs together until they fit: "Customer orders - North" becomes "Customer
    // orders", then "Customer". Each call starts from the full titles, so texts grow back when the
    // row gets wider. The last level stays even if it is still too wide.
    for (int level = 0; level < 3; ++level) {
        for (int i = 0; i < m_tabBar->count(); ++i) {
            const FglForm *form = formAt(i);
            QString text = form ? form->windowTitle() : QString();
            if (level >= 1)
                text = text.section(QStringLiteral(" - "), 0, 0).trimmed();
            if (level >= 2)
                text = text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            if (m_tabBar->tabText(i) != text)
                m_tabBar->setTabText(i, text);
        }
        if (m_tabBar->sizeHint().width() <= available)
            break;
    }
    m_tabBar->updateGeometry();
}

// True when the key switched tabs and is used up; false lets it go on to its receiver.
bool HostingWindow::handleTabShortcut(QObject *watched, QKeyEvent *event)
{
    const int count = m_tabBar->count();
    if (count < 2)
        return false;
    // Keys reach the filter for all windows. Only widgets whose window is this one count, or this
    // window's native handle; a dialog above it is a window of its own.
    if (watched->isWidgetType()) {
        if (static_cast<QWidget *>(watched)->window() != this)
            return false;
    } else if (watched != static_cast<QObject *>(windowHandle())) {
        return false;
    }
    // Without the keypad flag, Ctrl with a digit of the number pad works like the digit row.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int current = m_tabBar->currentIndex();
    const int key = event->key();
    if (key == Qt::Key_Tab && (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier) {
        // Adding count keeps the value from going below zero: with three tabs and the first
        // current, (0 + 3 - 1) % 3 goes to the last.
        m_tabBar->setCurrentIndex(modifiers & Qt::ShiftModifier ? (current + count - 1) % count : (current + 1) % count);
        return true;
    }
    // Qt usually reports Shift+Tab as Backtab, so this is the same step back.
    if (key == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier) {
        m_tabBar->setCurrentIndex((current + count - 1) % count);
        return true;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_9 && modifiers == Qt::ControlModifier) {
        const int tab = key - Qt::Key_1;
        // With four tabs Ctrl+9 means index 8: the key is not used up and the form may still get
        // it.
        if (tab >= count)
            return false;
        m_tabBar->setCurrentIndex(tab);
        return true;
    }
    return false;
}

bool HostingWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own parts only (the key presses of the application go through
    // ProgramWindowKeys); the receiver decides at once.
    const QEvent::Type type = event->type();
    // Events can arrive while the window is still being built.
    if (!m_scrollArea)
        return false;
    if (watched == m_scrollArea->viewport()) {
        // Records the page area only in the normal state, so that a maximized, minimized or full
        // screen size does not overwrite it.
        if (type == QEvent::Resize && isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            m_normalPageViewport = static_cast<QResizeEvent *>(event)->size();
        return false;
    }
    if (watched == m_stack) {
        // A page's size needs have changed. The event still goes on to the stack, which must do
        // its own layout.
        if (type == QEvent::LayoutRequest)
            updatePageMinimum();
        return false;
    }
    if (watched == m_titleRow || watched == m_tabBar) {
        // A new width can call for shorter or longer tab texts.
        if (type == QEvent::Resize && watched == m_titleRow) {
            updateTabTexts();
            return false;
        }
        // The mouse filter comes first; an event it does not use up is offered to the tab drop.
        return filterTitleRowMouse(watched, event) || filterTabDrop(event);
    }
    // Only the grips over the title row are watched: a tab dropped there lands on the row.
    if (watched->isWidgetType() && m_grips.contains(static_cast<QWidget *>(watched)))
        return filterTabDrop(event);
    return false;
}
