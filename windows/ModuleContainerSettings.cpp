// Where the container window was, how large and whether maximized, per module and company.

#include "ModuleContainer.h"

#include "ContainerGroup.h"
#include "GeometryTrace.h"
#include "MdiGeometry.h"
#include "MdiLog.h"
#include "Settings.h"
#include "WindowStateStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Saved numbers: anything that is not an int counts as 0.
int savedInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Compares all four edges, so a shift and a change of size both count. QRect::right() is left +
// width - 1: a rectangle moved 2 to the right and made 1 wider has its right edge 3 off and no
// longer matches, though its left edge still would.
bool withinTwoPixels(const QRect &a, const QRect &b)
{
    return qAbs(a.left() - b.left()) <= 2 && qAbs(a.top() - b.top()) <= 2 && qAbs(a.right() - b.right()) <= 2
           && qAbs(a.bottom() - b.bottom()) <= 2;
}

} // namespace

void ModuleContainer::restartSaveTimer()
{
    // A burst of moves or resizes saves once, after the last of them.
    if (!m_saveTimer) {
        m_saveTimer = new QTimer(this);
        m_saveTimer->setSingleShot(true);
        connect(m_saveTimer, &QTimer::timeout, this, &ModuleContainer::saveSettings);
    }
    m_saveTimer->start(m_saveDelayMs);
}

void ModuleContainer::moveEvent(QMoveEvent *event)
{
    Container::moveEvent(event);
    // The move may be the first sign that the window manager has framed the window. The call
    // returns at once unless a maximize pass is still settling, and it only queues a new pass, so
    // no geometry is set from inside this event.
    reapplyVisualMaximizeOnceFramed();
    restartSaveTimer();
}

void ModuleContainer::resizeEvent(QResizeEvent *event)
{
    Container::resizeEvent(event);
    reapplyVisualMaximizeOnceFramed();
    restartSaveTimer();
}

// Tries the cases in order and stops at the first that fits: filled by resizing, maximized or
// minimized by the window system, member of a group, own window with sub-windows. The order
// matters, since geometry() is the rectangle to come back to only in the last case.
void ModuleContainer::saveSettings()
{
    const QString key = settingsKey();
    // While the window manager has yet to frame a window maximized before it had a frame, its
    // shift by the frame is no move of the user's.
    if (m_visualMaximized && m_visualMaximizeGeometry.isValid()
        && (withinTwoPixels(geometry(), m_visualMaximizeGeometry)
            || (m_frameSettling && m_visualMaximizeMargins.isNull()))) {
        if (key.isEmpty()) {
            appendSettingsLog(QStringLiteral("CONTAINER save skipped empty-key"));
            return;
        }
        // Only the flag is filled in. geometry() is the filled rectangle here, while
        // restoreFromVisualMaximize() reads the normal one under this same key.
        WindowState state;
        state.maximized = true;
        WindowStateStore::save(key, state);
        appendSettingsLog(QStringLiteral("CONTAINER save key=%1 state=%2").arg(key, QStringLiteral("maximized")));
        return;
    }
    // Moved or resized away from the maximized rectangle: a normal window again.
    m_visualMaximized = false;
    // The flag is cleared before this return, so even without a key a queued reapply or frame look
    // finds m_visualMaximized false and leaves the window where it was put.
    if (key.isEmpty()) {
        appendSettingsLog(QStringLiteral("CONTAINER save skipped empty-key"));
        return;
    }
    if (isMaximized() || isMinimized()) {
        WindowState state;
        // Asked again, because a window can be minimized and maximized at once; one that is only
        // minimized is saved as not maximized.
        state.maximized = isMaximized();
        WindowStateStore::save(key, state);
        appendSettingsLog(QStringLiteral("CONTAINER save key=%1 state=%2")
                              .arg(key, isMaximized() ? QStringLiteral("maximized") : QStringLiteral("minimized")));
        return;
    }
    // A grouped container takes its place on screen from the window around the group, so that
    // window's rectangle is saved under this container's key. While the group window is hidden,
    // minimized or maximized its rectangle is not a normal one, and nothing is saved.
    if (ContainerGroup *owner = group()) {
        QWidget *groupWindow = owner->window();
        if (groupWindow->isVisible() && !groupWindow->isMinimized() && !groupWindow->isMaximized()) {
            WindowState state;
            state.geometry = groupWindow->geometry();
            WindowStateStore::save(key, state);
            appendSettingsLog(QStringLiteral("CONTAINER save (grouped) key=%1 pos=%2,%3 size=%4x%5")
                                  .arg(key)
                                  .arg(state.geometry.x())
                                  .arg(state.geometry.y())
                                  .arg(state.geometry.width())
                                  .arg(state.geometry.height()));
        } else {
            appendSettingsLog(QStringLiteral("CONTAINER save skipped (group not stable) key=%1").arg(key));
        }
        return;
    }
    // An embedded container's geometry is relative to its parent, not to the screen, and one
    // without sub-windows is not worth remembering: both only leave a log line.
    if (isWindow() && !m_subWindows.isEmpty()) {
        WindowState state;
        state.geometry = geometry();
        WindowStateStore::save(key, state);
        appendSettingsLog(QStringLiteral("CONTAINER save key=%1 pos=%2,%3 size=%4x%5")
                              .arg(key)
                              .arg(state.geometry.x())
                              .arg(state.geometry.y())
                              .arg(state.geometry.width())
                              .arg(state.geometry.height()));
        return;
    }
    appendSettingsLog(QStringLiteral("CONTAINER save skipped key=%1 isWindow=%2 subWindows=%3")
                          .arg(key)
                          .arg(isWindow() ? 1 : 0)
                          .arg(m_subWindows.size()));
}

// A stored maximized flag wins over the stored position and size. Otherwise the size is applied at
// once and the position one turn of the event loop later, each checked on its own, so a refused
// size does not keep the position from being restored.
void ModuleContainer::restoreSettings()
{
    const QString key = settingsKey();
    if (key.isEmpty()) {
        appendSettingsLog(QStringLiteral("CONTAINER restore skipped empty-key"));
        return;
    }
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(key);
    const QString posX = saved.value(QStringLiteral("posX"));
    const QString posY = saved.value(QStringLiteral("posY"));
    const QString width = saved.value(QStringLiteral("width"));
    const QString height = saved.value(QStringLiteral("height"));
    const QString maximized = saved.value(QStringLiteral("windowIsMaximized"));
    appendSettingsLog(QStringLiteral("CONTAINER restore key=%1 pos=%2,%3 size=%4x%5 maximized=%6")
                          .arg(key, posX, posY, width, height, maximized));
    if (posX.isEmpty() && width.isEmpty()) {
        appendSettingsLog(QStringLiteral("CONTAINER restore skipped key=%1 reason=no-saved-settings").arg(key));
        return;
    }
    if (maximized == QLatin1String("1")) {
        appendSettingsLog(QStringLiteral("CONTAINER restore apply-maximized key=%1").arg(key));
        m_visualMaximized = true;
        m_visualMaximizePending = true;
        m_sizeRestored = true;
        appendSettingsLog(geometryTrace("container/restoreSettings queues applyVisualMaximize", this));
        // Runs once control is back in the event loop, and is dropped if the container is
        // destroyed first. The pass clears m_visualMaximizePending both when it succeeds and when
        // it finds no valid screen area.
        QTimer::singleShot(0, this, [this] { applyVisualMaximize(); });
        return;
    }
    const QRect area = availableGeometryForWidget(this);
    if (!width.isEmpty() && !height.isEmpty()) {
        const int w = savedInt(width);
        const int h = savedInt(height);
        // Both sides must exceed 100, which also refuses unreadable text, since savedInt() makes
        // it 0. An accepted size is cut to the available area: 2560x1400 on an area of 1920x1040
        // becomes 1920x1040.
        if (w > 100 && h > 100) {
            m_sizeRestored = true;
            const QSize applied(qMin(w, area.width()), qMin(h, area.height()));
            resize(applied);
            appendSettingsLog(QStringLiteral("CONTAINER restore apply-size key=%1 size=%2x%3")
                                  .arg(key)
                                  .arg(applied.width())
                                  .arg(applied.height()));
        }
    }
    if (posX.isEmpty() || posY.isEmpty())
        return;
    const int x = savedInt(posX);
    const int y = savedInt(posY);
    QRect desktop;
    for (QScreen *screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    // The desktop is the rectangle around all screens, so a negative x is fine with a screen to
    // the left of the primary one. QRect::right() is the last column inside: on a single screen
    // 1920 wide at 0 it is 1919, so x = 1918 passes and 1919 is refused.
    if (x < desktop.left() || y < desktop.top() || x >= desktop.right() || y >= desktop.bottom()) {
        appendSettingsLog(QStringLiteral("CONTAINER restore skip-pos key=%1 pos=%2,%3 reason=outside-virtual-geometry")
                              .arg(key)
                              .arg(x)
                              .arg(y));
        return;
    }
    QPointer<ModuleContainer> self(this);
    QTimer::singleShot(0, this, [self, key, x, y] {
        if (!self)
            return;
        // The saved point is the client area's corner: put that corner back there, not the
        // frame's, or the window creeps by the frame size every session.
        self->setGeometry(QRect(QPoint(x, y), self->size()));
        appendSettingsLog(QStringLiteral("CONTAINER restore apply-pos key=%1 pos=%2,%3").arg(key).arg(x).arg(y));
    });
}
