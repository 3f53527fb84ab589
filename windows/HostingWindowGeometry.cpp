/*
 * Fits a hosting window to its page and the screen, lays out its resize grips, and saves and
 * restores its place. Showing the window, a change of screen or a change of the available area
 * leads to updatePageMinimum. It decides for each direction whether the page scrolls, sets the
 * scroll area's minimum and hands a target size to resizeOnScreen. The flags it leaves also keep
 * growBy from growing a scrolling direction. The first form sets the geometry key, and nothing is
 * saved before that.
 */
#include "HostingWindow.h"

#include "Diagnostics.h"
#include "FglForm.h"
#include "ResizeGrip.h"
#include "SettingsWriteBatch.h"
#include "TitleButtons.h"
#include "WindowStateStore.h"
#include "wmFrameMargins.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace {

// The room given for a window without a screen, so that limits taken from it do not bind.
constexpr int unlimited = 16777215;

QString sizeText(const QSize &size)
{
    // Built from numbers: two arg() passes cost five times as much, for each of a window's log lines.
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// Tells a real size from the QSize(-1, -1) that marks an unset one; a side of zero counts as real.
bool isValidSize(const QSize &size)
{
    return size.width() >= 0 && size.height() >= 0;
}

// What the window manager's frame adds in each direction.
QSize frameExtents(const QWidget *window)
{
    // The platform's margins come first. When they are all zero, the difference between the outer
    // and inner rectangles is used. Margins of 1 left, 1 right, 30 top and 1 bottom give 2x31.
    if (const QWindow *handle = window->windowHandle()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
    const QRect frame = wmFrameGeometry(window);
    const QRect inner = window->geometry();
    return QSize(frame.width() - inner.width(), frame.height() - inner.height());
}

} // namespace

// ---- sizing ----

QSize HostingWindow::chromeSize() const
{
    // Tests isHidden, not isVisible: before the window is shown its row is not visible yet but
    // must still count. With a row minimum of 32 the height is 87.
    return QSize(0, 55 + (m_titleRow->isHidden() ? 0 : m_titleRow->minimumHeight()));
}

QSize HostingWindow::roomOnScreen() const
{
    const QScreen *shown = screen();
    if (!shown)
        return QSize(unlimited, unlimited);
    // The room for the window's inside, as resize takes it: 1920x1040 available with a 2x31 frame
    // leaves 1918x1009.
    return shown->availableGeometry().size() - frameExtents(this);
}

void HostingWindow::resizeOnScreen(const QSize &size)
{
    // In these states the window's size belongs to the state, so a page change must not alter it.
    if (isMaximized() || isFullScreen() || isMinimized())
        return;
    const QSize room = roomOnScreen();
    // With room for 1000 and a width of 800, a wish for 1200 gives 1000. At a width of 1100 the
    // same wish gives 1100, and a wish for 700 gives 700.
    const QSize current = this->size();
    // Grows at most to the room on screen (or not at all when larger already), always may shrink.
    const QSize wanted(std::min(size.width(), std::max(current.width(), room.width())),
                       std::min(size.height(), std::max(current.height(), room.height())));
    // Shrinking counts as no growth, so it never shifts the window.
    const QSize growth(std::max(0, wanted.width() - current.width()), std::max(0, wanted.height() - current.height()));
    const QScreen *shown = screen();
    // A window neither shown nor placed yet has no position of its own to correct.
    if (!shown || (!isVisible() && !testAttribute(Qt::WA_Moved))) {
        resize(wanted);
        return;
    }
    const QRect available = shown->availableGeometry();
    const QRect frame = wmFrameGeometry(this);
    int shiftLeft = 0;
    int shiftUp = 0;
    // Growth past the right edge moves the window left, but not beyond the left edge. A frame from
    // 900 to 1699 that grows by 300 on a screen ending at 1919 overshoots by 80 and shifts by 80.
    // A frame already past the edge counts from its own right side, so only the new growth is made
    // up for.
    const int leftRoom = frame.left() - available.left();
    if (leftRoom > 0) {
        const int overshoot = (frame.right() + growth.width()) - std::max(frame.right(), available.right());
        shiftLeft = std::min(leftRoom, std::max(0, overshoot));
    }
    const int topRoom = frame.top() - available.top();
    if (topRoom > 0) {
        const int overshoot = (frame.bottom() + growth.height()) - std::max(frame.bottom(), available.bottom());
        shiftUp = std::min(topRoom, std::max(0, overshoot));
    }
    if (shiftLeft == 0 && shiftUp == 0) {
        resize(wanted);
        return;
    }
    const QRect now = geometry();
    // Shifts the inner rectangle, which is what setGeometry takes; using the frame's corner would
    // make the window creep by the frame's width.
    setGeometry(now.left() - shiftLeft, now.top() - shiftUp, wanted.width(), wanted.height());
}

void HostingWindow::growBy(QSize delta)
{
    // A direction in which the page scrolls does not grow.
    if (m_pageTooWide)
        delta.setWidth(0);
    if (m_pageTooTall)
        delta.setHeight(0);
    if (delta.width() == 0 && delta.height() == 0)
        return;
    resizeOnScreen(size() + delta);
}

QSize HostingWindow::pageViewportSize() const
{
    return m_scrollArea->viewport()->size();
}

QSize HostingWindow::normalPageViewportSize() const
{
    // The viewport now has the size of the special state, so the remembered one is given, which is
    // (-1, -1) while none has been noted.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return m_normalPageViewport;
    return pageViewportSize();
}

void HostingWindow::updatePageMinimum()
{
    const QSize chrome = chromeSize();
    const QSize available = roomOnScreen() - chrome;
    const QSize minimum = m_stack->minimumSizeHint();
    int minWidth = minimum.width();
    int minHeight = minimum.height();
    // Height is decided first, because a vertical scroll bar takes width from the page. A page 990
    // wide with room for 1000 fits, but with a bar of 17 it needs 1007 and scrolls sideways as
    // well.
    m_pageTooTall = minimum.height() > available.height();
    if (m_pageTooTall) {
        // No minimum in a scrolling direction, or the window could not be made smaller than the
        // page.
        minHeight = 0;
        minWidth = minimum.width() + m_scrollArea->verticalScrollBar()->sizeHint().width();
    }
    m_pageTooWide = available.width() < minWidth;
    if (m_pageTooWide)
        minWidth = 0;
    m_scrollArea->setVerticalScrollBarPolicy(m_pageTooTall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(m_pageTooWide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scrollArea->setMinimumSize(minWidth, minHeight);

    // Read after the scroll area's new minimum is set; the window grows to it where needed but is
    // not shrunk.
    QSize target = size().expandedTo(layout()->totalMinimumSize());
    // A size waiting to be restored wins over the computed one, and only once: it is cleared
    // before the resize.
    if (isValidSize(m_pendingRestoreSize)) {
        target = m_pendingRestoreSize;
        m_pendingRestoreSize = QSize(-1, -1);
        // Puts the new minimum into effect first, so the old one does not hold back the restored
        // size.
        layout()->activate();
    }
    resizeOnScreen(target);
}

void HostingWindow::sizeForAddedForm(FglForm *form, const QSize &formSize, bool firstForm, bool wasTooWide,
                                     bool wasTooTall)
{
    const QSize chrome = chromeSize();
    const QSize need = chrome + m_stack->minimumSizeHint();
    if (!firstForm) {
        // A further form may widen the window but never narrows it. The flags tell whether the
        // page scrolled before the form was added; such a direction keeps its size.
        const int width = wasTooWide ? this->width() : std::max(need.width(), this->width());
        const int height = wasTooTall ? this->height() : std::max(need.height(), this->height());
        resizeOnScreen(QSize(width, height));
        return;
    }
    // The key must be set before restoreGeometrySettings, which loads by it. Later forms leave it
    // unchanged.
    m_geometryKey = WindowStateStore::keyFor(this, form->formName());
    const QSize room = roomOnScreen();
    // The larger of the form's size and the page's minimum, within the screen. A 600x400 form with
    // chrome 0x87 and a need of 640x450 gives 640x487.
    const int width = std::min(std::max(chrome.width() + formSize.width(), need.width()), room.width());
    const int height = std::min(std::max(chrome.height() + formSize.height(), need.height()), room.height());
    resize(width, height);
    appendSettingsLog(QStringLiteral("HOSTING first key=%1 form=%2 size=%3 min=%4 page=%5 avail=%6")
                          .arg(m_geometryKey, sizeText(formSize), sizeText(size()), sizeText(minimumSizeHint()),
                               sizeText(m_stack->minimumSizeHint()), sizeText(room)));
    restoreGeometrySettings();
}

void HostingWindow::watchScreen()
{
    // This runs at each show and screen change; the unique connection keeps one call per signal
    // when the screen is the same.
    if (QScreen *shown = screen())
        connect(shown, &QScreen::availableGeometryChanged, this, &HostingWindow::updatePageMinimum,
                Qt::UniqueConnection);
    updatePageMinimum();
}

void HostingWindow::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void HostingWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Connected here because the native window handle may not exist before the window is shown.
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &HostingWindow::watchScreen, Qt::UniqueConnection);
    watchScreen();
}

void HostingWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateWindowStateUi();
}

void HostingWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutResizeGrips();
}

void HostingWindow::updateWindowStateUi()
{
    // Edges cannot be pulled in either state, so the grips go and the button offers to restore.
    const bool full = isMaximized() || isFullScreen();
    if (m_maximizeButton)
        m_maximizeButton->setIcon(titleButtonIcon(full ? Restore : Maximize));
    for (QWidget *grip : std::as_const(m_grips))
        grip->setVisible(!full);
}

// ---- resize grips ----

void HostingWindow::buildGrips()
{
    const struct
    {
        Qt::Edges edges;
        bool inTitleRow;
    } grips[] = {{Qt::LeftEdge, false},
                 {Qt::RightEdge, false},
                 {Qt::BottomEdge, false},
                 {Qt::LeftEdge | Qt::BottomEdge, false},
                 {Qt::RightEdge | Qt::BottomEdge, false},
                 {Qt::TopEdge, true},
                 {Qt::TopEdge | Qt::LeftEdge, true},
                 {Qt::TopEdge | Qt::RightEdge, true}};
    // All of them children of the window, raised over the title row: inside the row they were
    // styled under its sheet for nothing. The ones over the row take a tab dropped there.
    for (const auto &grip : grips) {
        auto *made = new ResizeGrip(grip.edges, this);
        if (grip.inTitleRow) {
            made->setAcceptDrops(true);
            made->installEventFilter(this);
        }
        m_grips << made;
    }
}

void HostingWindow::layoutResizeGrips()
{
    // The last column and row inside the window. A QRect made from two points includes both, so at
    // a width of 800 the right grip covers columns 795 to 799, five pixels.
    const int W = width() - 1;
    const int H = height() - 1;
    for (QWidget *widget : std::as_const(m_grips)) {
        auto *grip = static_cast<ResizeGrip *>(widget);
        QRect r;
        switch (int(grip->edges())) {
        case Qt::LeftEdge:
            // The side grips end at H - 12, one pixel above the corner grips, which start at H -
            // 11, so the two do not overlap.
            r = QRect(QPoint(0, 32), QPoint(4, H - 12));
            break;
        case Qt::RightEdge:
            r = QRect(QPoint(W - 4, 32), QPoint(W, H - 12));
            break;
        case Qt::TopEdge:
            r = QRect(QPoint(12, 0), QPoint(W - 12, 4));
            break;
        case Qt::BottomEdge:
            r = QRect(QPoint(12, H - 4), QPoint(W - 12, H));
            break;
        case Qt::TopEdge | Qt::LeftEdge:
            r = QRect(QPoint(0, 0), QPoint(11, 11));
            break;
        case Qt::TopEdge | Qt::RightEdge:
            r = QRect(QPoint(W - 11, 0), QPoint(W, 11));
            break;
        case Qt::LeftEdge | Qt::BottomEdge:
            r = QRect(QPoint(0, H - 11), QPoint(11, H));
            break;
        // What is left is the right and bottom corner.
        default:
            r = QRect(QPoint(W - 11, H - 11), QPoint(W, H));
            break;
        }
        grip->setGeometry(r);
        grip->raise();
    }
}

// ---- stored geometry ----

void HostingWindow::saveGeometrySettings()
{
    // Without a first form there is no key to save under, and a hidden window leaves its stored
    // place untouched.
    if (m_geometryKey.isEmpty() || !isVisible())
        return;
    const bool maximized = isMaximized();
    // A maximized, minimized or full screen window saves the place it returns to, not the one it
    // has now.
    const QRect rect = maximized || isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    WindowState state;
    state.geometry = rect;
    state.maximized = maximized;
    if (maximized && rect.isValid()) {
        // The normal place first, then the flag, which leaves the place as it is.
        state.maximized = false;
        WindowStateStore::save(m_geometryKey, state);
        state.maximized = true;
    }
    WindowStateStore::save(m_geometryKey, state);
    appendSettingsLog(QStringLiteral("HOSTING save key=%1 pos=%2,%3 size=%4 maximized=%5")
                          .arg(m_geometryKey)
                          .arg(x())
                          .arg(y())
                          .arg(sizeText(size()))
                          .arg(maximized ? 1 : 0));
}

void HostingWindow::restoreGeometrySettings()
{
    const WindowState state = WindowStateStore::load(m_geometryKey);
    QRect applied;
    if (state.geometry.isValid()) {
        // The screen is chosen by the centre of the stored place. If that screen is no longer
        // there, the primary one is used and the place is clamped to it.
        QScreen *target = QGuiApplication::screenAt(state.geometry.center());
        if (!target)
            target = QGuiApplication::primaryScreen();
        applied = target ? WindowStateStore::clampToHost(state.geometry, target->availableGeometry()) : state.geometry;
        setGeometry(applied);
    }
    // Set after the geometry, so that leaving the maximized state returns to the restored place.
    if (state.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    appendSettingsLog(QStringLiteral("HOSTING restore key=%1 saved=%2 applied=%3,%4 %5 maximized=%6")
                          .arg(m_geometryKey)
                          .arg(state.valid ? 1 : 0)
                          .arg(applied.x())
                          .arg(applied.y())
                          .arg(sizeText(applied.size()))
                          .arg(state.maximized ? 1 : 0));
}

void HostingWindow::saveAllGeometrySettings()
{
    const auto job = [] {
        // Written once for all windows, and before the waiting caller goes on.
        const SettingsWriteBatch settingsWrites;
        for (HostingWindow *window : allWindows()) {
            if (!window->isVisible() || window->m_forms.isEmpty())
                continue;
            // A restored size not applied yet would be lost, and the current one saved instead, so
            // it is applied first.
            if (isValidSize(window->m_pendingRestoreSize))
                window->updatePageMinimum();
            window->saveGeometrySettings();
            for (FglForm *form : std::as_const(window->m_forms))
                form->writeSettingsLocal();
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The caller waits until the GUI thread has saved: the settings file it reads next is current.
    if (QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, job, Qt::BlockingQueuedConnection);
    else
        job();
}
