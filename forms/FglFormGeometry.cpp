// Size and position of a form window: the first show from the saved geometry or the form's
// content, saving after moves and resizes, the emulated maximize of loose windows, snapping to
// module containers and the frame modes (loose, in a module container, in a hosting-window tab).
#include "FglForm.h"
#include "FormsLogging.h"

#include "ActionMenu.h"
#include "ContainerManager.h"
#include "Container.h"
#include "ContainerGroup.h"
#include "Diagnostics.h"
#include "DisplaySettings.h"
#include "GeometryTrace.h"
#include "HostingWindow.h"
#include "Trace.h"
#include "ModuleContainer.h"
#include "RingMenu.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SettingsRepair.h"
#include "SplashScreen.h"
#include "TableView.h"
#include "UiHelpers.h"
#include "WindowStateStore.h"
#include "frameOnScreen.h"
#include "wmFrameMargins.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Height kept free above the form for the header of a loose window: the top margin in
// setInContainer() and setTabHosted(), and part of the window height in restoreWindowSize().
constexpr int chromeHeight = 55;
// Largest distance in pixels, inclusive, at which moveEvent() pulls a form to a container. With
// the gap of 5 and a container whose right edge is at 500, a left edge from 486 to 524 lands on
// 505.
constexpr int snapDistance = 19;
constexpr int snapGap = 5;

QString sizeText(int width, int height)
{
    // Built from numbers: two arg() passes cost five times as much, for each of a window's log lines.
    return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

// A saved number; anything else counts as 0.
int savedNumber(const QHash<QString, QString> &values, const QString &key)
{
    // The 0 for a missing or unreadable value falls under the "> 100" tests in
    // readSettingsLocal(), so such a width or height counts as not saved.
    return values.value(key).toInt();
}

} // namespace

// Tries the widget's own screen, then its native window's, then the one under the cursor, then the
// primary one. With no screen at all the rectangle is invalid, which callers must test before they
// clamp to it.
QRect availableGeometryForForm(const QWidget *widget)
{
    QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen && widget && widget->windowHandle())
        screen = widget->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Names the settings group of this form. In a container the context id goes in front, so the same
// form keeps separate settings per context: "My App" and "orders" give "My_App--orders". Loose and
// tab-hosted forms use the plain form name.
QString FglForm::settingsKey() const
{
    if (m_window.mdiMode && !m_window.m_containerContextId.isEmpty()) {
        // A corrupt id must not become part of a group name, so the form falls back to the
        // settings under its plain name.
        if (TESK::isCorruptSettingsKey(m_window.m_containerContextId)) {
            fprintf(stderr, "FglForm::settingsKey() WARNING: Corrupted containerContextId detected: %s\n",
                    m_window.m_containerContextId.toUtf8().constData());
            fflush(stderr);
            return m_formName;
        }
        return QString(m_window.m_containerContextId).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral("--")
               + m_formName;
    }
    return m_formName;
}

void FglForm::scheduleGeometrySave()
{
    // Created at the first change and owned by the form. setTabHosted() stops it, so a save still
    // pending from the loose window does not run once the form sits in a tab.
    if (!m_settingsSaveTimer) {
        m_settingsSaveTimer = new QTimer(this);
        m_settingsSaveTimer->setSingleShot(true);
        m_settingsSaveTimer->setInterval(1000);
        connect(m_settingsSaveTimer, &QTimer::timeout, this, &FglForm::writeSettingsLocal);
    }
    // A burst of moves or resizes saves once, a second after its first change.
    if (!m_settingsSaveTimer->isActive())
        m_settingsSaveTimer->start();
}

// Gives the window its first size, from the saved values or else from the content, then restores
// position and maximized state and shows it. Several steps are deferred to the event loop;
// m_sizeRestored is set by the last timer, and until then moveEvent() neither snaps the form nor
// schedules a save.
void FglForm::restoreWindowSize()
{
    if (SplashScreen *splash = SplashScreen::instance())
        splash->finish(this);
    // Must come before the measuring below, which reads the size hints of the tables.
    if (!m_fields.m_tableSettingsRestored && m_fields.m_formWidget)
        restoreDeferredTableSettings(m_fields.m_formWidget->findChildren<TableView *>());

    const QRect area = availableGeometryForForm(this);
    // A loose window is already shown when its input wait sizes it here.
    const QSize shownSize = isWindow() && isVisible() && !m_window.mdiMode && !m_window.m_tabHosted ? size() : QSize();
    m_window.m_posChosen = false;
    // What the window manager's frame adds to the client area. On a screen 1920 wide with a frame
    // that adds 8, capWidth() allows a client width of at most 1912.
    const int fx = wmFrameGeometry(this).width() - width();
    const int fy = wmFrameGeometry(this).height() - height();
    auto capWidth = [&](int w) { return area.isValid() ? std::min(w, area.width() - fx) : w; };
    auto capHeight = [&](int h) { return area.isValid() ? std::min(h, area.height() - fy) : h; };

    const QString key = settingsKey();
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(key);
    const QString savedWidth = saved.value(QStringLiteral("width"));
    const QString savedHeight = saved.value(QStringLiteral("height"));
    const QString savedMaximized = saved.value(QStringLiteral("windowIsMaximized"));
    appendSettingsLog(QStringLiteral("FORM restore key=%1 mdi=%2 savedSize=%3x%4 savedMaximized=%5")
                          .arg(key)
                          .arg(m_window.mdiMode ? 1 : 0)
                          .arg(savedWidth, savedHeight, savedMaximized));
    // A saved size counts only if both values are present and, as tested below, greater than zero;
    // otherwise the content decides.
    const bool hasSavedSize = saved.contains(QStringLiteral("width")) && saved.contains(QStringLiteral("height"));
    const int width0 = savedWidth.toInt();
    const int height0 = savedHeight.toInt();

    const bool standalone = !m_window.mdiMode && !m_window.m_tabHosted;
    // Pixels needed above the content: 55 for the header of a loose window and 3 for a visible
    // colour bar, so 58 with both and 0 in a container without the bar.
    int chrome = (standalone ? chromeHeight : 0) + (m_colorBar && !m_colorBar->isHidden() ? 3 : 0);
    int actionWidth = actionMenu() && !actionMenu()->isHidden() ? actionMenu()->sizeHint().width() : 0;

    if (hasSavedSize && width0 > 0 && height0 > 0) {
        // Marks the size as not derived from the content, so writeSettingsLocal() does not treat
        // it as owned by the program and stores it.
        m_window.m_contentWidth = -1;
        m_window.m_contentHeight = -1;
        if (!m_fields.m_formWidget) {
            resize(width0, height0);
            return;
        }
        m_fields.m_formWidget->adjustSize();
        resize(capWidth(width0), capHeight(height0));
        appendSettingsLog(QStringLiteral("FORM restore apply-size key=%1 size=%2 source=saved")
                              .arg(key, sizeText(width(), height())));
    } else {
        if (!m_fields.m_formWidget)
            return;
        int chrome2 = chrome + 2;
        // The status line takes its height from the form's; a loose window left it out and
        // opened one row short, with a scroll bar over its last row.
        if (auto *bar = findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly))
            chrome2 += bar->sizeHint().height();
        if (!standalone) {
            // In a container or tab the action menu's width is reserved even while it is hidden,
            // and 120 pixels are reserved if there is none yet.
            actionWidth = actionMenu() ? actionMenu()->sizeHint().width() : 120;
            const int charWidth = std::max(1, fontMetrics().averageCharWidth());
            // The form's width in character columns turned into pixels: 80 columns of 8 pixels at
            // a factor of 1 give 640. A missing property reads as 0, and then the size hint
            // decides.
            const int gridWidth = int(std::lround(m_fields.m_formWidget->property("formWidth").toInt() * charWidth
                                                  * TESK::getFieldSizeFactor()));
            const int gridHeight = m_fields.m_formWidget->property("formHeight").toInt() * fontMetrics().height();
            // The layout is brought up to date before the hints are read; otherwise they could
            // describe an earlier state of the content.
            m_fields.m_formWidget->updateGeometry();
            if (QLayout *layout = m_fields.m_formWidget->layout())
                layout->activate();
            m_fields.m_formWidget->adjustSize();
            const QSize hint = m_fields.m_formWidget->sizeHint();
            const QSize minHint = m_fields.m_formWidget->minimumSizeHint();
            // The larger of the two hints counts, but a widget that is already taller keeps its
            // height, and without a usable hint the present height is all there is to go by.
            int contentHeight = std::max(hint.height(), minHint.height());
            if (contentHeight <= 0)
                contentHeight = std::max(0, m_fields.m_formWidget->height());
            else if (m_fields.m_formWidget->height() > 0 && m_fields.m_formWidget->height() >= contentHeight)
                contentHeight = m_fields.m_formWidget->height();
            // From 401 pixels on the hint is trusted alone; below that the character grid may
            // widen it. With a grid of 640, a hint of 380 gives 640 but a hint of 450 stays 450.
            int contentWidth = hint.width() >= 401 ? hint.width() : std::max(gridWidth, hint.width());
            for (TableView *table : m_fields.m_formWidget->findChildren<TableView *>()) {
                if (table->isHidden())
                    continue;
                const QSize wants = table->sizeHint();
                const QPoint at = table->mapTo(m_fields.m_formWidget.data(), QPoint(0, 0));
                // Widens the content for a table that would not fit. With a content width of 640,
                // a table at x 10 that is 600 wide and wants 700 needs 710; adding its missing 100
                // to the content gives 740, and the larger value wins.
                if (wants.width() > 0 && contentWidth < at.x() + wants.width()) {
                    contentWidth = std::max(contentWidth + std::max(0, wants.width() - table->width()),
                                            at.x() + wants.width());
                    appendSettingsLog(QStringLiteral("FORM restore grid key=%1 at=%2,%3 has=%4 wants=%5 -> width=%6")
                                          .arg(key)
                                          .arg(at.x())
                                          .arg(at.y())
                                          .arg(sizeText(table->width(), table->height()),
                                               sizeText(wants.width(), wants.height()))
                                          .arg(contentWidth));
                }
            }
            // Height for the buttons of the ring menu, counting only those not hidden: three
            // buttons give 36 * 3 + 75 = 183. Without buttons it stays 0 and the content height
            // decides.
            int ring = 0;
            if (RingMenu *top = menu()) {
                int visible = 0;
                for (QPushButton *button : top->buttons()) {
                    if (button && !button->isHidden())
                        ++visible;
                }
                ring = visible > 0 ? 36 * visible + 75 : 0;
            }
            // Tells the next setContainerContextId() with a changed key to leave this size alone
            // instead of loading a saved one.
            m_window.m_sizeFromContent = true;
            // Buttons and content stand side by side, so the taller one counts, plus the chrome. A
            // status line of 22 makes chrome2 24, and a content of 500 then gives 524. The minimum
            // of 350 applies before the cap, so a small screen can still go below it.
            const int h = capHeight(std::max(350, std::max(20, chrome2) + std::max(ring, contentHeight)));
            const int w = capWidth(std::max(400, contentWidth + actionWidth + 20));
            // Remembered so that writeSettingsLocal() can leave the size out for a form in a
            // container as long as the user has not resized it.
            m_window.m_contentWidth = w;
            m_window.m_contentHeight = h;
            resize(w, h);
            appendSettingsLog(QStringLiteral("FORM restore apply-size key=%1 size=%2 source=content").arg(key, sizeText(w, h)));
            appendSettingsLog(QStringLiteral("FORM restore fit key=%1 widget=%2 hint=%3 minHint=%4 content=%5 grid=%6 ring=%7 chrome=%8")
                                  .arg(key, sizeText(m_fields.m_formWidget->width(), m_fields.m_formWidget->height()),
                                       sizeText(hint.width(), hint.height()), sizeText(minHint.width(), minHint.height()),
                                       sizeText(contentWidth, contentHeight), sizeText(gridWidth, gridHeight))
                                  .arg(ring)
                                  .arg(chrome2));
        } else {
            // A loose window is measured by the size the form widget takes after adjustSize(), not
            // by its hints.
            m_fields.m_formWidget->updateGeometry();
            if (QLayout *layout = m_fields.m_formWidget->layout()) {
                layout->activate();
                layout->update();
            }
            m_fields.m_formWidget->adjustSize();
            int actionHeight = 0;
            if (actionMenu() && !actionMenu()->isHidden()) {
                actionMenu()->updateGeometry();
                actionMenu()->adjustSize();
                actionHeight = actionMenu()->height();
                if (actionWidth == 0)
                    actionWidth = actionMenu()->width();
            }
            int fw = m_fields.m_formWidget->width();
            int fh = m_fields.m_formWidget->height();
            // A widget this small has no useful size yet, so defaults step in: 150x80 and 300x80
            // both become 600x400, 150x500 becomes 600x500, and 300x120 stays as it is.
            if (fw <= 199) {
                fw = 600;
                fh = std::max(fh, 400);
            } else if (fh <= 99) {
                fh = 400;
                fw = std::max(fw, 600);
            }
            qCDebug(lcForms) << "restoreWindowSize: formWidget size:" << fw << "x" << fh
                             << "actionMenu w:" << actionWidth << "h:" << actionHeight
                             << "hasTable:" << (m_fields.m_hasTable ? "true" : "false");
            // The action menu stands beside the form, so the widths add up while the taller of the
            // two sets the height.
            int w = actionWidth + fw;
            int h = chrome2 + std::max(actionHeight, fh);
            int pageWidth = 0;
            int pageHeight = 0;
            // The form widget's size need not cover the larger pages of a tab widget, so each page
            // is measured. A page that exceeds the form replaces its width or height in the sum
            // instead of being added to it.
            for (QTabWidget *tabs : m_fields.m_formWidget->findChildren<QTabWidget *>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    QWidget *page = tabs->widget(i);
                    page->adjustSize();
                    pageWidth = std::max(pageWidth, page->width());
                    pageHeight = std::max(pageHeight, page->height());
                }
            }
            if (pageWidth > 0 && fw < pageWidth)
                w = actionWidth + pageWidth;
            if (pageHeight > 0 && pageHeight > std::max(actionHeight, fh))
                h = chrome2 + pageHeight;
            // The cap comes last, after the tab pages have had their say, so they cannot push the
            // frame beyond the available area.
            w = capWidth(w);
            h = capHeight(h);
            qCDebug(lcForms) << "restoreWindowSize: optimal size:" << w << "x" << h;
            resize(w, h);
        }
    }

    // Runs after the sizing above because it may replace that size and reads the current one where
    // no usable size is saved. It moves the window later, from the event loop.
    readSettingsLocal();

    if (savedMaximized == QLatin1String("1")) {
        if (m_window.mdiMode) {
            // The timer below has no context object that would cancel it with the form, so the
            // guarded pointer has to tell whether the form still exists.
            QPointer<FglForm> self(this);
            QTimer::singleShot(0, [self, key] {
                if (!self)
                    return;
                if (auto *sub = qobject_cast<QMdiSubWindow *>(self->parentWidget())) {
                    sub->showMaximized();
                    appendSettingsLog(QStringLiteral("FORM restore maximize key=%1 mdi=1 -> subwindow showMaximized()").arg(key));
                }
            });
        } else if (!m_window.m_tabHosted) {
            // Set at once, although the maximizing itself waits for the event loop, so that
            // keepFrameOnScreen() does not move the window in the meantime.
            m_window.m_visualMaximized = true;
            QTimer::singleShot(0, this, &FglForm::applyVisualMaximize);
        }
    }

    // Without a saved x position the form is placed by the anchor form, if another one is marked
    // as such and visible. The search does not stop at the first match, so the last anchor in the
    // list is used.
    const bool noSavedX = saved.value(QStringLiteral("posX")).isEmpty();
    if (!m_window.m_placementAnchor && noSavedX) {
        FglForm *anchor = nullptr;
        if (ScreenHandler *handler = m_screenHandler.data()) {
            for (const QPointer<FglForm> &form : handler->forms()) {
                if (form && form != this && form->m_window.m_placementAnchor)
                    anchor = form.data();
            }
        }
        if (anchor && anchor->isVisible()) {
            const QRect client = anchor->geometry();
            const QMargins anchorFrame = wmFrameMargins(anchor);
            const QMargins ownFrame = wmFrameMargins(this);
            // Lines up the right edges: an anchor frame at 100 with a width of 1000 puts a form
            // 600 wide at 500. A form wider than the anchor that would not fit left of the
            // anchor's right edge starts at 0.
            int x = wmFrameGeometry(anchor).x() + anchor->width() - width();
            if (anchor->width() < width() && client.right() < width())
                x = 0;
            const int available = area.height();
            const int top = client.top();
            int y = 0;
            // Lines up the tops if the form with its frame fits below the anchor's top: on 1000
            // pixels with the top at 200, up to 800 fit. A taller form that still fits the screen
            // starts at the anchor's client top, and one taller than that at 0.
            if (height() + fy <= available - top)
                y = top - ownFrame.top();
            else if (height() + anchorFrame.bottom() + 2 * anchorFrame.top() < available)
                y = top;
            move(x, y);
            m_window.m_lastWindowPos = pos();
            // Where the client area went: the frame may be unknown yet, and move() follows it.
            m_window.m_posPlaced = geometry().topLeft();
            // Lets askPlacementAgain() repeat the position together with the size; without it only
            // the size is asked for again.
            m_window.m_posChosen = true;
        }
    }

    if (m_window.m_placementAnchor && !m_window.mdiMode) {
        const QString posX = saved.value(QStringLiteral("posX"));
        const QString posY = saved.value(QStringLiteral("posY"));
        // A saved 0,0 is treated like no position at all.
        const bool unplaced = posX.isEmpty() || posY.isEmpty() || (posX == QLatin1String("0") && posY == QLatin1String("0"));
        if (unplaced && ContainerManager::instance()->isMdiEnabled()) {
            QTimer::singleShot(50, this, [this] {
                for (Container *container : ContainerManager::instance()->allModules()) {
                    if (!container->isVisible())
                        continue;
                    // Puts the form 10 pixels left of the first visible container, or right of it
                    // if that would start below 0. For a form 400 wide, a container at 500 gives
                    // 90, while one at 300 would give -110 and so sends the form to the other
                    // side.
                    int x = container->x() - width() - 10;
                    if (x < 0)
                        x = container->x() + container->width() + 10;
                    move(x, container->y());
                    m_window.m_lastWindowPos = pos();
                    return;
                }
            });
        }
    }

    // Only a window already on screen whose size has just changed needs this. Both sizes are kept
    // so that askPlacementAgain() can tell the old size from a new one chosen by the user, and its
    // counter starts afresh.
    if (shownSize.isValid() && size() != shownSize) {
        m_window.m_sizeShown = shownSize;
        m_window.m_sizePlaced = size();
        m_window.m_placementAskedAgain = 0;
    }
    QTimer::singleShot(m_window.m_saveEnableDelayMs, this, [this] {
        // Settled: a size from now on is the user's.
        m_window.m_sizePlaced = QSize();
        // Comes before m_sizeRestored is set, so a move event delivered during this correction is
        // neither snapped nor saved as the user's.
        keepFrameOnScreen();
        m_window.m_sizeRestored = true;
        // Snapping starts only after a further grace period, so that late moves during opening do
        // not pull the form to a container.
        if (!m_window.mdiMode && !m_window.m_tabHosted)
            m_window.m_snapAllowedAfter = QDateTime::currentMSecsSinceEpoch() + m_window.m_snapGraceMs;
    });
    // A tab-hosted form is shown by its hosting window; shown here it would flash as a window.
    if (!m_window.m_tabHosted)
        show();
}

// Applies the saved position, and the saved size if it is usable. A form in a container is moved
// as saved; a loose window is clamped to the screen and checked again later, when its frame is
// known.
void FglForm::readSettingsLocal()
{
    TESK::trace(QStringLiteral("FglForm"), QStringLiteral("readSettingsLocal"), m_formName);
    // The hosting window decides where a form in a tab sits and how large it is.
    if (m_window.m_tabHosted)
        return;
    const QString key = settingsKey();
    const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(key);
    if (saved.value(QStringLiteral("posX")).isEmpty())
        return;
    const int x = savedNumber(saved, QStringLiteral("posX"));
    const int y = savedNumber(saved, QStringLiteral("posY"));
    const int savedWidth = savedNumber(saved, QStringLiteral("width"));
    const int savedHeight = savedNumber(saved, QStringLiteral("height"));
    // A saved side of 100 pixels or less is ignored in favour of the current one. The window is
    // resized only if both saved sides pass, so a single good value changes nothing.
    int w = savedWidth > 100 ? savedWidth : width();
    int h = savedHeight > 100 ? savedHeight : height();
    const bool bothSaved = savedWidth > 100 && savedHeight > 100;

    if (m_window.mdiMode) {
        if (bothSaved)
            resize(w, h);
        // Deferred so that the move comes after the sizing and showing that are still under way in
        // restoreWindowSize().
        QTimer::singleShot(0, this, [this, x, y] {
            move(x, y);
            m_window.m_lastWindowPos = pos();
        });
        return;
    }

    const QRect area = availableGeometryForForm(this);
    if (area.isValid()) {
        // Leaves 40 pixels of height free, but never limits the height to less than 100: an area
        // of 1040 allows 1000, and one of 120 allows 100 instead of 80.
        w = std::min(w, area.width());
        h = std::min(h, std::max(area.height() - 40, 100));
    }
    if (bothSaved)
        resize(w, h);

    // Where the clamped move put the frame; a window manager that frames the window only
    // after that move shifts it by the frame, which the safety step takes back.
    auto placed = std::make_shared<QPoint>(x, y);
    // By the time this runs restoreWindowSize() has called show(), so the frame margins may be
    // known and the whole frame can be clamped, not just the client area.
    QTimer::singleShot(0, this, [this, key, x, y, placed] {
        const QRect area = availableGeometryForForm(this);
        if (!area.isValid()) {
            move(x, y);
            m_window.m_lastWindowPos = pos();
            return;
        }
        QMargins margins = wmFrameMargins(this);
        const QSize frame(width() + margins.left() + margins.right(), height() + margins.top() + margins.bottom());
        // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 1919 a
        // frame 800 wide may start at 1120 at most, so a saved x of 1500 becomes 1120. A frame
        // wider than the area starts at its left edge.
        const int maxX = area.right() - frame.width() + 1;
        const int maxY = area.bottom() - frame.height() + 1;
        const int ax = maxX > area.left() ? std::clamp(x, area.left(), maxX) : area.left();
        const int ay = maxY > area.top() ? std::clamp(y, area.top(), maxY) : area.top();
        move(ax, ay);
        *placed = QPoint(ax, ay);
        // Saving is still off here, yet a close now must save where the window really is.
        m_window.m_lastWindowPos = pos();
        appendSettingsLog(QStringLiteral("FORM restore-clamp key=%1 saved=%2,%3 -> applied=%4,%5 frame=%6 screen=%7 "
                                         "frameMargins=l%8t%9r%10b%11")
                              .arg(key)
                              .arg(x)
                              .arg(y)
                              .arg(ax)
                              .arg(ay)
                              .arg(sizeText(frame.width(), frame.height()), sizeText(area.width(), area.height()))
                              .arg(margins.left())
                              .arg(margins.top())
                              .arg(margins.right())
                              .arg(margins.bottom()));
    });
    // The safety step waits for the window manager's frame: framed late (seconds on a loaded X
    // desktop), the window kept the shift, so until saving is on it looks again.
    auto safetyStep = std::make_shared<std::function<void()>>();
    // The step refers to itself through a weak pointer, since a shared one would keep it alive for
    // ever. Between runs the pending timer holds the strong pointer, and when no new timer is
    // started the step is freed.
    const std::weak_ptr<std::function<void()>> lookAgain = safetyStep;
    *safetyStep = [this, key, placed, lookAgain] {
        // On X11 margins of zero can mean that the frame has not arrived yet, so the step looks
        // again every 200 ms. It stops waiting once m_sizeRestored is set.
        if (isVisible() && !m_window.m_sizeRestored && wmFrameMargins(this).isNull()
            && QGuiApplication::platformName() == QLatin1String("xcb")) {
            if (const auto step = lookAgain.lock())
                QTimer::singleShot(200, this, [step] { (*step)(); });
            return;
        }
        // Takes back the shift by a late frame before the edges are measured; otherwise the frame
        // would be checked at a place where it is not meant to stay.
        if (isVisible() && pos() != *placed) {
            move(*placed);
            m_window.m_lastWindowPos = pos();
        }
        const QRect area = availableGeometryForForm(this);
        const QRect frame = wmFrameGeometry(this);
        if (!area.isValid())
            return;
        // Returns how far to move along one axis. A frame from 1150 to 1950 on an area ending at
        // 1919 moves by -31. One from 10 to 1950 would then start at -21, so it moves only by -10:
        // if both edges cannot fit, the left or top one wins.
        auto shift = [](int low, int high, int areaLow, int areaHigh) {
            if (low < areaLow)
                return areaLow - low;
            if (high > areaHigh) {
                const int d = areaHigh - high;
                return low + d < areaLow ? areaLow - low : d;
            }
            return 0;
        };
        const int dy = shift(frame.top(), frame.bottom(), area.top(), area.bottom());
        const int dx = shift(frame.left(), frame.right(), area.left(), area.right());
        // With the frame inside the area nothing is moved and nothing is logged.
        if (dx == 0 && dy == 0)
            return;
        move(pos() + QPoint(dx, dy));
        m_window.m_lastWindowPos = pos();
        appendSettingsLog(QStringLiteral("FORM safety-shift key=%1 frameBefore=%2,%3 %4 avail=%5,%6 %7 delta=%8,%9")
                              .arg(key)
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(sizeText(frame.width(), frame.height()))
                              .arg(area.x())
                              .arg(area.y())
                              .arg(sizeText(area.width(), area.height()))
                              .arg(dx)
                              .arg(dy));
    };
    QTimer::singleShot(200, this, [safetyStep] { (*safetyStep)(); });
}

// Saves size, position and maximized state under the current settings key. What counts as the
// window depends on the mode: the host's page for a tab, the subwindow in a container, and the
// form itself when loose.
void FglForm::writeSettingsLocal()
{
    const QString key = settingsKey();
    if (m_life.b_dummy) {
        fprintf(stderr, "  Skipping - b_dummy is true\n");
        fflush(stderr);
        appendSettingsLog(QStringLiteral("FORM save skipped key=%1 reason=dummy").arg(key));
        return;
    }
    if (m_window.m_tabHosted) {
        HostingWindow *host = HostingWindow::hosting(this);
        if (!host)
            return;
        // The form's own size follows the tab, so the size of the host's page is stored instead.
        // If the host cannot name one, nothing is written and the values saved earlier stay.
        const QSize page = host->normalPageViewportSize();
        if (!page.isValid()) {
            appendSettingsLog(QStringLiteral("FORM save skipped key=%1 reason=no-normal-tab-size").arg(key));
            return;
        }
        WindowState state;
        state.geometry = QRect(QPoint(0, 0), page);
        // A position inside a tab says nothing about where a loose window belongs, so it is left
        // out of the save.
        state.skipPosition = true;
        WindowStateStore::save(key, state);
        appendSettingsLog(QStringLiteral("FORM save key=%1 tab=1 size=%2").arg(key, sizeText(page.width(), page.height())));
        return;
    }

    // The remembered position, not pos(), is saved for a loose window: it changes only with moves
    // that were accepted as the window's place.
    QPoint position = m_window.m_lastWindowPos;
    QSize size = this->size();
    bool subMaximized = false;
    if (m_window.mdiMode) {
        // In a container the subwindow is what the user moves and resizes; the form merely fills
        // it.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            position = sub->pos();
            size = sub->size();
            // The module container can be several levels above the subwindow. It is asked because
            // its emulated maximize is not visible in the form's own window state.
            for (QWidget *w = sub->parentWidget(); w; w = w->parentWidget()) {
                if (auto *module = qobject_cast<ModuleContainer *>(w)) {
                    subMaximized = module->subWindowIsVisuallyMaximized(sub);
                    break;
                }
            }
        } else {
            fprintf(stderr, "  WARNING: MDI mode but no subWindow parent!\n");
            fflush(stderr);
            appendSettingsLog(QStringLiteral("FORM save warning key=%1 reason=no-subwindow-parent").arg(key));
        }
        // The emulated maximize belongs to loose windows, so its leftovers are cleared here and
        // cannot mark a form in a container as maximized.
        m_window.m_visualMaximized = false;
        m_window.m_visualMaximizeRect = QRect();
    } else if (m_window.m_visualMaximized) {
        const QRect now = geometry();
        const QRect &applied = m_window.m_visualMaximizeRect;
        // Compares the window with the rectangle that applyVisualMaximize() left behind. Two
        // pixels of difference per edge are tolerated; an edge that is three off means that the
        // window was moved or resized since, and the emulated maximize is over.
        const bool still = applied.isValid() && std::abs(applied.left() - now.left()) <= 2
                           && std::abs(applied.top() - now.top()) <= 2 && std::abs(applied.right() - now.right()) <= 2
                           && std::abs(applied.bottom() - now.bottom()) <= 2;
        if (!still) {
            m_window.m_visualMaximized = false;
            m_window.m_visualMaximizeRect = QRect();
        }
    }
    const bool maximized = isMaximized() || subMaximized || m_window.m_visualMaximized;
    // A size computed from the content is not the user's choice, so it is not stored as one. As
    // soon as m_userResized is set the size is saved like any other.
    const bool programOwned = m_window.mdiMode && m_window.m_contentWidth >= 0 && m_window.m_contentHeight >= 0 && !m_window.m_userResized;
    WindowState state;
    state.geometry = QRect(position, size);
    state.maximized = maximized;
    state.skipSize = programOwned;
    WindowStateStore::save(key, state);
    appendSettingsLog(QStringLiteral("FORM save key=%1 mdi=%2 maximized=%3 pos=%4,%5 size=%6 sizeOwner=%7")
                          .arg(key)
                          .arg(m_window.mdiMode ? 1 : 0)
                          .arg(maximized ? 1 : 0)
                          .arg(position.x())
                          .arg(position.y())
                          .arg(sizeText(size.width(), size.height()),
                               programOwned ? QStringLiteral("program") : QStringLiteral("user")));
}

// Zero means that the form has not finished opening. The time is set at the end of
// restoreWindowSize() and again in leaveGroup().
bool FglForm::canSnapToContainers() const
{
    return m_window.m_snapAllowedAfter != 0 && QDateTime::currentMSecsSinceEpoch() >= m_window.m_snapAllowedAfter;
}

void FglForm::scheduleOnScreenCheck()
{
    // The pending flag folds several moves within one pass of the event loop into a single check.
    // Once m_sizeRestored is set the user may push the window partly off the screen, so no more
    // checks are scheduled.
    if (m_onScreenCheckPending || m_window.m_sizeRestored || m_window.mdiMode || m_window.m_tabHosted || !isWindow())
        return;
    m_onScreenCheckPending = true;
    QTimer::singleShot(0, this, &FglForm::keepFrameOnScreen);
}

void FglForm::askPlacementAgain()
{
    // A few times at most: a window manager that insists on the size shown keeps it.
    if (++m_window.m_placementAskedAgain > 3)
        return;
    // After the answer at hand is taken in, so the request is not overtaken by it.
    QTimer::singleShot(0, this, [this] {
        // Read when the timer fires, not when it is started: restoreWindowSize() clears the value
        // once the window has settled, which cancels a late request. A window that no longer has
        // the size first shown is left alone too.
        const QSize placed = m_window.m_sizePlaced;
        if (!placed.isValid() || !isVisible() || size() != m_window.m_sizeShown || m_window.m_visualMaximized
            || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
            return;
        appendSettingsLog(QStringLiteral("FORM placement asked again key=%1 size=%2 shown=%3")
                              .arg(settingsKey(), sizeText(placed.width(), placed.height()),
                                   sizeText(m_window.m_sizeShown.width(), m_window.m_sizeShown.height())));
        // m_posPlaced is the corner of the client area, which is what setGeometry() expects;
        // move() would take it for the corner of the frame.
        if (m_window.m_posChosen)
            setGeometry(QRect(m_window.m_posPlaced, placed));
        else
            resize(placed);
    });
}

void FglForm::keepFrameOnScreen()
{
    // Cleared ahead of the early returns, or one skipped check would block all later ones.
    m_onScreenCheckPending = false;
    // Maximized, minimized and full-screen windows have their place by their state, and the
    // emulated maximize sets its own geometry, so none of them is moved.
    if (!isWindow() || !isVisible() || m_window.mdiMode || m_window.m_tabHosted || m_life.b_dummy || m_window.m_visualMaximized || m_window.m_visualMaximizing
        || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect before = wmFrameGeometry(this);
    const QRect area = availableGeometryForForm(this);
    if (!moveFrameOntoScreen(this, area))
        return;
    // The corrected place becomes the one to save, even though saving may not be switched on yet.
    m_window.m_lastWindowPos = pos();
    appendSettingsLog(QStringLiteral("FORM on-screen key=%1 frame=%2,%3 %4 -> %5,%6 %7 avail=%8,%9 %10")
                          .arg(settingsKey())
                          .arg(before.x())
                          .arg(before.y())
                          .arg(sizeText(before.width(), before.height()))
                          .arg(wmFrameGeometry(this).x())
                          .arg(wmFrameGeometry(this).y())
                          .arg(sizeText(wmFrameGeometry(this).width(), wmFrameGeometry(this).height()))
                          .arg(area.x())
                          .arg(area.y())
                          .arg(sizeText(area.width(), area.height())));
}

// Watches the moves of the form: during opening it has the position checked, later it snaps a
// loose form to a nearby container and schedules a save.
void FglForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // A new window is placed by several hands (the placement rules, the window manager); none of
    // them may leave it off the screen.
    scheduleOnScreenCheck();
    if (m_window.m_tabHosted)
        return;
    // move() below leads to another move event; the flag keeps that one from snapping again.
    if (!m_window.mdiMode && !m_window.m_snapMoving) {
        if (!m_window.m_sizeRestored)
            return;
        // A form that already belongs to a group is not snapped.
        if (!m_window.m_group && canSnapToContainers()) {
            const QPoint at = wmFrameGeometry(this).topLeft();
            const int right = at.x() + width() - 1;
            const int bottom = at.y() + height() - 1;
            QPoint target = at;
            for (Container *container : ContainerManager::instance()->containers()) {
                if (!container->isVisible())
                    continue;
                const QRect c = wmFrameGeometry(container);
                // An edge attracts only if the form and the container overlap along it; otherwise
                // a container far above or below would pull the form sideways.
                const bool verticalOverlap = c.bottom() > at.y() && c.top() < bottom;
                const bool horizontalOverlap = c.right() > at.x() && c.left() < right;
                bool matched = true;
                // The container's edges are tried in a fixed order: right, left, bottom, top. The
                // first container with a match ends the search, so a form between two containers
                // snaps to the one that comes first in the list.
                if (std::abs(at.x() - (c.right() + snapGap)) <= snapDistance && verticalOverlap) {
                    target.setX(c.right() + snapGap);
                } else if (std::abs(right - (c.left() - snapGap)) <= snapDistance && verticalOverlap) {
                    target.setX(c.left() - snapGap - width());
                } else if (std::abs(at.y() - (c.bottom() + snapGap)) <= snapDistance && horizontalOverlap) {
                    target.setY(c.bottom() + snapGap);
                    // The form now sits above or below the container, so the alignment of the tops
                    // further down must not apply.
                    matched = false;
                } else if (std::abs(bottom - (c.top() - snapGap)) <= snapDistance && horizontalOverlap) {
                    target.setY(c.top() - snapGap - height());
                    matched = false;
                } else {
                    continue;
                }
                // After a snap to the side, tops that are nearly level are made level: with the
                // container's top at 100, a form at 115 goes to 100 and one at 120 stays.
                if (matched && std::abs(at.y() - c.top()) <= snapDistance)
                    target.setY(c.top());
                break;
            }
            if (target != at) {
                m_window.m_snapMoving = true;
                move(target);
                m_window.m_snapMoving = false;
            }
        }
    }
    // Only moves of the enabled, active window are remembered; moves while another window is
    // active leave the saved position as it is.
    if (!m_window.m_sizeRestored || !isEnabled() || !isActiveWindow())
        return;
    m_window.m_lastWindowPos = pos();
    scheduleGeometrySave();
}

// Watches changes of the window state; other changes go straight to the base class.
void FglForm::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::WindowStateChange) {
        QMainWindow::changeEvent(event);
        return;
    }
    const QString key = settingsKey();
    // A loose window that was really maximized is turned into an emulated maximize, an ordinary
    // window stretched over the available area. The state is stored right away, without waiting
    // for the save timer.
    if (!m_window.mdiMode && !m_window.m_tabHosted && isMaximized() && isVisible()) {
        m_window.m_visualMaximized = true;
        WindowState state;
        state.maximized = true;
        WindowStateStore::save(key, state);
        appendSettingsLog(QStringLiteral("FORM state key=%1 event=maximized mdi=%2").arg(key).arg(m_window.mdiMode ? 1 : 0));
        // Deferred so that this state change is finished before applyVisualMaximize() returns the
        // window to normal, which changes the state once more.
        QTimer::singleShot(0, this, &FglForm::applyVisualMaximize);
    }
    if (isMinimized())
        appendSettingsLog(QStringLiteral("FORM state key=%1 event=minimized mdi=%2").arg(key).arg(m_window.mdiMode ? 1 : 0));
}

// Stretches a loose window over the available area without the window manager's maximized state.
// m_visualMaximizing is set for the whole run: it blocks a second call from the events caused here
// and keeps keepFrameOnScreen() away from the half-finished geometry.
void FglForm::applyVisualMaximize()
{
    if (m_window.mdiMode || m_window.m_tabHosted || m_window.m_visualMaximizing)
        return;
    QRect area = availableGeometryForForm(this);
    if (!area.isValid()) {
        if (QScreen *primary = QGuiApplication::primaryScreen())
            area = primary->availableGeometry();
    }
    if (!area.isValid())
        return;
    m_window.m_visualMaximizing = true;
    appendSettingsLog(geometryTrace("form/applyVisualMaximize entry", this));
    // The real maximized state has to go first, so that the margins read below are those of a
    // normal window.
    if (isMaximized())
        TESK::showNormalInPlace(this);
    appendSettingsLog(geometryTrace("form/applyVisualMaximize measure", this));
    const QMargins m = wmFrameMargins(this);
    // setGeometry() places the client area, so the frame is taken off, and one more pixel in each
    // direction. An area of 1920x1040 at 0,0 with margins of 4 left, right and bottom and 30 on
    // top gives 1911x1005 at 4,30.
    const QRect wanted(area.left() + m.left(), area.top() + m.top(), area.width() - m.left() - m.right() - 1,
                       area.height() - m.top() - m.bottom() - 1);
    setGeometry(wanted);
    appendSettingsLog(geometryTrace("form/applyVisualMaximize applied", this)
                      + QStringLiteral(" target=%1+%2+%3 wanted=%4+%5+%6")
                            .arg(sizeText(area.width(), area.height()))
                            .arg(area.x())
                            .arg(area.y())
                            .arg(sizeText(wanted.width(), wanted.height()))
                            .arg(wanted.x())
                            .arg(wanted.y()));
    m_window.m_visualMaximized = true;
    // Stores what the window reports rather than what was asked for, since writeSettingsLocal()
    // later compares the window against this rectangle.
    m_window.m_visualMaximizeRect = geometry();
    raise();
    activateWindow();
    m_window.m_visualMaximizing = false;
}

// Sets the context and loads the size saved for it. The key depends on the context only in
// container mode, so for other forms both keys are equal and the size is not touched.
void FglForm::setContainerContextId(const QString &contextId)
{
    const QString oldKey = settingsKey();
    m_window.m_containerContextId = contextId;
    const QString newKey = settingsKey();
    appendSettingsLog(QStringLiteral("FORM context form=%1 oldKey=%2 newKey=%3 context=%4")
                          .arg(m_formName, oldKey, newKey, contextId));
    if (oldKey == newKey || contextId.isEmpty())
        return;
    // The size from restoreWindowSize() is kept this one time; with the flag cleared, a later
    // change of context loads its saved size again.
    if (m_window.m_sizeFromContent) {
        fprintf(stderr, "  Size was calculated from content, skipping container override\n");
        fflush(stderr);
        appendSettingsLog(QStringLiteral("FORM context skip-override key=%1 reason=size-from-content").arg(newKey));
        m_window.m_sizeFromContent = false;
        return;
    }
    const QString w = TESK::readSettingsFromIni(newKey, QStringLiteral("width"));
    const QString h = TESK::readSettingsFromIni(newKey, QStringLiteral("height"));
    if (w.isEmpty() || h.isEmpty())
        return;
    resize(w.toInt(), h.toInt());
    fprintf(stderr, "  Applied size: %dx%d\n", w.toInt(), h.toInt());
    fflush(stderr);
    appendSettingsLog(QStringLiteral("FORM context apply-size key=%1 size=%2").arg(newKey, sizeText(w.toInt(), h.toInt())));
}

// Switches the form between container and loose mode. The flag also changes the settings key and
// the way sizes are restored and saved, so it must be set before those run for the new mode.
void FglForm::setInContainer(bool on)
{
    m_window.mdiMode = on;
    if (on) {
        if (m_chrome.m_frameLayout)
            m_chrome.m_frameLayout->setContentsMargins(0, 0, 0, 0);
        if (m_header)
            m_header->hide();
        if (actionMenu())
            onActionMenuChanged();
        qCDebug(lcForms) << "FglForm::setInContainer - form configured for MDI container";
    } else {
        // Gives back the room for the header that container mode took away.
        if (m_chrome.m_frameLayout)
            m_chrome.m_frameLayout->setContentsMargins(0, chromeHeight, 0, 0);
        if (headerWidget()) {
            m_header->show();
            m_header->raise();
        }
    }
}

void FglForm::setTabHosted(bool hosted)
{
    m_window.m_tabHosted = hosted;
    if (hosted) {
        // A save still pending was meant for the loose window; run now, it would store the size of
        // the host's page instead.
        if (m_settingsSaveTimer)
            m_settingsSaveTimer->stop();
        if (m_chrome.m_frameLayout)
            m_chrome.m_frameLayout->setContentsMargins(0, 0, 0, 0);
        if (m_header)
            m_header->hide();
    } else {
        if (m_chrome.m_frameLayout)
            m_chrome.m_frameLayout->setContentsMargins(0, chromeHeight, 0, 0);
        if (headerWidget()) {
            m_header->show();
            m_header->raise();
        }
    }
}

// While a group is set, moveEvent() no longer snaps this form by itself.
void FglForm::joinGroup(ContainerGroup *group)
{
    m_window.m_group = group;
    qCDebug(lcForms) << "FglForm::joinGroup - form added to group";
}

void FglForm::leaveGroup()
{
    m_window.m_group = nullptr;
    // Starts a new grace period; without it the form, still close to the container it has just
    // left, could snap back at the next move.
    if (!m_window.mdiMode && !m_window.m_tabHosted)
        m_window.m_snapAllowedAfter = QDateTime::currentMSecsSinceEpoch() + m_window.m_snapGraceMs;
}

// Makes the host taller by the missing amount: a form 600 high that needs 700 asks for 100 more.
// It never shrinks the host, and it does nothing for a form without one.
void FglForm::growHostingWindowFor(int height)
{
    if (HostingWindow *host = HostingWindow::hosting(this)) {
        if (height > this->height())
            host->growBy(QSize(0, height - this->height()));
    }
}
