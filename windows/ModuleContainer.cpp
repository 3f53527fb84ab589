/*
 * Hosts one module's sub-windows in a QMdiArea and steers their size, stacking, activation and
 * closing by the process that opened them. addWindow() wraps a widget, appends its record to
 * m_windowStack and lists it in m_subWindows; the record stays until onSubWindowDestroyed(), while
 * the list may drop the window earlier. onSubWindowActivated() uses the records to pass activation
 * on to a related child, and the successor methods use them to choose the next window on close.
 * Fits requested before the viewport has its final size wait in m_pendingContentFits for
 * showEvent(). Closing the container is repeated until no sub-window is left.
 */
#include "ModuleContainer.h"
#include "WindowsLogging.h"

#include "ActiveBorderMdiSubWindow.h"
#include "BrandingHeader.h"
#include "ContainerEventRouter.h"
#include "AiAssistantPanel.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "FglMdiSubWindow.h"
#include "FormLifecycleManager.h"
#include "GeometryTrace.h"
#include "MainFrame.h"
#include "MdiGeometry.h"
#include "MdiLog.h"
#include "MdiSubWindowStyle.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SettingsRepair.h"
#include "SvgPixmap.h"
#include "TextEditorWidget.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "followTheme.h"
#include "WindowStateStore.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QSplitter>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

// Counts down from -1, so utility windows get pids that cannot match a real process id; the code
// below tests pid < 0 to recognise them.
int ModuleContainer::s_utilityPidCounter = -1;

namespace {

void moduleTrace(const QString &function, const QString &text)
{
    MainFrame::teskdebug(QStringLiteral("ModuleContainer"), function, text);
}

QPixmap recolouredIcon(const QByteArray &svg, const QString &fill, const QString &stroke, const QString &accent,
                       qreal dpr)
{
    QByteArray bytes = svg;
    // This pair must be replaced first: it contains currentColor itself and would no longer match
    // after the second replacement. What is left of currentColor then takes the accent colour.
    bytes.replace(QByteArrayLiteral("fill=\"none\" stroke=\"currentColor\""),
                  QStringLiteral("fill=\"%1\" stroke=\"%2\"").arg(fill, stroke).toLatin1());
    bytes.replace(QByteArrayLiteral("currentColor"), accent.toLatin1());
    QSvgRenderer renderer(bytes);
    // The pixmap is rendered in device pixels, so a ratio of 1.5 gives a side of 48. Setting the
    // ratio on the pixmap afterwards makes it count as 32 again in layouts.
    const int side = int(std::lround(32 * dpr));
    QPixmap pixmap = SvgPixmap::render(renderer, QSize(side, side));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QString titleOf(const QMdiSubWindow *window)
{
    return window ? window->windowTitle() : QString();
}

// Widgets the server's help page opener marks as companions of a form.
bool isHelpCompanion(const QMdiSubWindow *window)
{
    // A widget without the property returns an invalid QVariant, which reads as false.
    return window && window->widget() && window->widget()->property("teskHelpCompanion").toBool();
}

} // namespace

ModuleContainer::ModuleContainer(const QString &contextId, const QString &companyId, QWidget *parent)
    : Container(Module, contextId, companyId, parent)
{
    moduleTrace(QStringLiteral("ModuleContainer"), QStringLiteral("moduleContext=%1, companyId=%2").arg(contextId, companyId));
    setupUi();
    // The containers' one application filter hands this container the events it concerns.
    ContainerEventRouter::add(this);
    m_escapeArmedAt = ContainerEventRouter::escapePresses();
}

ModuleContainer::~ModuleContainer()
{
    ContainerEventRouter::remove(this);
    // The children outlive this part of the object; none may call back into it.
    if (m_mdiArea)
        disconnect(m_mdiArea, nullptr, this, nullptr);
    if (m_aiToggleButton)
        disconnect(m_aiToggleButton, nullptr, this, nullptr);
    // The sources can differ, as removeWindow() takes a window off m_subWindows while its stack
    // record stays. Duplicates do no harm, since a second disconnect finds nothing. Without this
    // step the destruction of the children by QWidget's destructor would still call
    // onSubWindowDestroyed().
    QList<QMdiSubWindow *> subs = m_subWindows;
    for (const WindowInfo &info : qAsConst(m_windowStack))
        subs << info.window;
    if (m_mdiArea)
        subs << m_mdiArea->subWindowList();
    for (QMdiSubWindow *sub : qAsConst(subs)) {
        if (sub)
            disconnect(sub, nullptr, this, nullptr);
    }
    m_subWindows.clear();
    m_windowStack.clear();
    moduleTrace(QStringLiteral("~ModuleContainer"), contextId());
}

// Builds the layout from top to bottom: header, MDI area with the AI panel, info bar. The order
// also matters for the signals: the toggle button is connected early but checked only after the
// panel and the splitter exist.
void ModuleContainer::setupUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_headerBar = new BrandingHeader(15, 45, this);
    m_aiToggleButton = new QToolButton(m_headerBar);
    m_aiToggleButton->setText(QStringLiteral("KI"));
    m_aiToggleButton->setCheckable(true);
    m_aiToggleButton->setCursor(Qt::PointingHandCursor);
    m_aiToggleButton->setToolTip(tr("KI-Assistent ein-/ausblenden"));
    QByteArray iconBytes;
    {
        QFile icon(QStringLiteral(":pics/svg/ki_chat.svg"));
        if (icon.open(QIODevice::ReadOnly))
            iconBytes = icon.readAll();
    }
    // The bytes are read once and captured by value below, so a theme change recolours the icon
    // without opening the resource again. If the file cannot be opened they stay empty and the
    // button keeps its text.
    applyToggleIcon(iconBytes);
    connect(m_aiToggleButton, &QAbstractButton::toggled, this, &ModuleContainer::toggleAiPanel);
    if (ThemeManager *themes = ThemeManager::instance()) {
        // The button is the context object, so the connection ends with it and the lambda cannot
        // run for a deleted button.
        connect(themes, &ThemeManager::themeChanged, m_aiToggleButton,
                [this, iconBytes] { applyToggleIcon(iconBytes); });
    }
    m_headerBar->addBeforeLogo(m_aiToggleButton);
    m_logoLabel = m_headerBar->logoLabel();
    // Needs m_logoLabel from the line above, as setDefaultLogo() returns at once without it.
    setDefaultLogo();
    layout->addWidget(m_headerBar, 0);

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    m_mdiArea->setDocumentMode(true);
    if (QWidget *viewport = m_mdiArea->viewport()) {
        viewport->setAutoFillBackground(true);
        viewport->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

    m_aiPanel = new AiAssistantPanel(this);
    m_aiPanel->hide();

    // No splitter is created on this path. toggleAiPanel() checks for that and keeps the panel
    // hidden, even if the button is checked.
    if (qEnvironmentVariableIsSet("TESK_NO_AI_SPLITTER")) {
        fprintf(stderr, "AI-SPLITTER BYPASS: MDI area mounted directly (pre-f729c5d layout), KI panel disabled for this run\n");
        fflush(stderr);
        layout->addWidget(m_mdiArea, 1);
    } else {
        m_aiSplitter = new QSplitter(Qt::Horizontal, this);
        m_aiSplitter->addWidget(m_mdiArea);
        m_aiSplitter->addWidget(m_aiPanel);
        // Extra width goes to the MDI area while the panel keeps its own, and the MDI area cannot
        // be dragged shut.
        m_aiSplitter->setStretchFactor(0, 1);
        m_aiSplitter->setStretchFactor(1, 0);
        m_aiSplitter->setCollapsible(0, false);
        layout->addWidget(m_aiSplitter, 1);
    }

    // setChecked() emits toggled and so runs toggleAiPanel() right here, which is why the panel
    // and the splitter must be in place by now.
    if (TESK::readSettingsFromLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen")) == QLatin1String("1"))
        m_aiToggleButton->setChecked(true);

    m_infoBar = new QWidget(this);
    m_infoBar->setFixedHeight(24);
    auto *info = new QHBoxLayout(m_infoBar);
    info->setContentsMargins(10, 2, 10, 2);
    info->setSpacing(20);
    m_infoLabel = new QLabel(m_infoBar);
    auto *version = new QLabel(QStringLiteral("TESK %1").arg(QCoreApplication::applicationVersion()), m_infoBar);
    // The lambda uses the MDI area, the info bar and both labels, so these are created before it
    // is registered.
    followTheme(this, [this, version] {
        const QBrush background(ThemeColors::mdiAreaBackground(), Qt::SolidPattern);
        m_mdiArea->setBackground(background);
        if (QWidget *viewport = m_mdiArea->viewport()) {
            QPalette pal = viewport->palette();
            pal.setBrush(QPalette::All, QPalette::Window, background);
            viewport->setPalette(pal);
        }
        m_infoBar->setStyleSheet(QStringLiteral("background-color: %1; border-top: 1px solid %2;")
                                     .arg(ThemeColors::backgroundColorAlt().name(), ThemeColors::borderColor().name()));
        const QString labelStyle =
            QStringLiteral("color: %1; font-size: 11px;").arg(ThemeColors::textColorDisabled().name());
        m_infoLabel->setStyleSheet(labelStyle);
        version->setStyleSheet(labelStyle);
    });
    // A customer logo is independent of the theme and stays; the built-in one is set again.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] {
        if (m_logoLabel && !m_customerLogoShown)
            setDefaultLogo();
    });
    info->addWidget(m_infoLabel);
    info->addStretch();
    info->addWidget(version);
    layout->addWidget(m_infoBar, 0);

    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &ModuleContainer::onSubWindowActivated);

    // Starting a single-shot timer that is already running restarts its 50 ms, so a burst of
    // starts ends in one repaint of the viewport and the visible sub-windows.
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setSingleShot(true);
    m_repaintTimer->setInterval(50);
    connect(m_repaintTimer, &QTimer::timeout, this, [this] {
        if (!m_mdiArea)
            return;
        m_mdiArea->viewport()->update();
        for (QMdiSubWindow *sub : qAsConst(m_subWindows)) {
            if (sub && sub->isVisible()) {
                sub->update();
                if (sub->widget())
                    sub->widget()->update();
            }
        }
    });

    updateInfoBar();
}

void ModuleContainer::applyToggleIcon(const QByteArray &svg)
{
    // Empty bytes skip just the icon; the style sheet below is applied in both cases, so a button
    // showing its text is coloured too.
    if (!svg.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        const QString stroke = ThemeColors::isDarkMode() ? QStringLiteral("#e6e6e6") : QStringLiteral("#ffffff");
        QIcon icon;
        icon.addPixmap(recolouredIcon(svg, QStringLiteral("none"), stroke, QStringLiteral("#e6e6e6"), dpr),
                       QIcon::Normal, QIcon::Off);
        icon.addPixmap(recolouredIcon(svg, QStringLiteral("#ffffff"), QStringLiteral("#ffffff"),
                                      ThemeColors::brandingGold().name(), dpr),
                       QIcon::Normal, QIcon::On);
        m_aiToggleButton->setIcon(icon);
        m_aiToggleButton->setIconSize(QSize(32, 32));
        m_aiToggleButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    m_aiToggleButton->setStyleSheet(QStringLiteral(
        "QToolButton{background:transparent;color:#e6e6e6;border:none;padding:3px 6px;font-weight:bold;}"
        "QToolButton:checked{background:transparent;color:#ffffff;}"));
}

void ModuleContainer::setTrainingMode(bool training)
{
    // The flag is stored even while a customer logo is shown. It then takes effect when
    // setCustomerLogo() is called with an empty path and falls back to setDefaultLogo().
    m_trainingMode = training;
    if (m_logoLabel && !m_customerLogoShown)
        setDefaultLogo();
}

void ModuleContainer::setDefaultLogo()
{
    if (!m_logoLabel)
        return;
    if (m_trainingMode) {
        fprintf(stderr, ">>> ModuleContainer::setDefaultLogo: using training logo (TR_logo.png)\n");
        m_headerBar->showLogo(QPixmap(QStringLiteral(":pics/TR_logo.png")));
        return;
    }
    fprintf(stderr, ">>> ModuleContainer::setDefaultLogo: using built-in BRISEL logo (%s)\n",
            BrandingHeader::defaultLogoPath().toUtf8().constData());
    m_headerBar->showDefaultLogo();
}

QString ModuleContainer::customerLogoLocalPath(const QString &path)
{
    // The server names a file it sent; only its bare name counts, so no path can reach
    // outside the client's own directory.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A path ending in a slash leaves an empty name. A path without a slash makes lastIndexOf()
    // return -1, so mid(0) keeps the whole string. The empty result tells setCustomerLogo() to
    // refuse the name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return TESK::getTemplateDir() + QLatin1Char('/') + name;
}

void ModuleContainer::setCustomerLogo(QString path)
{
    fprintf(stderr, ">>> ModuleContainer::setCustomerLogo contextId='%s' logoPath='%s'\n",
            contextId().toUtf8().constData(), path.toUtf8().constData());
    if (!m_logoLabel) {
        fprintf(stderr, ">>> ModuleContainer::setCustomerLogo: no logo label — nothing to set\n");
        return;
    }
    if (path.isEmpty()) {
        fprintf(stderr, ">>> ModuleContainer::setCustomerLogo: empty path — resetting to default/training logo\n");
        // Clearing the flag lets later theme and training mode changes set the default logo again.
        m_customerLogoShown = false;
        setDefaultLogo();
        return;
    }
    const QString local = customerLogoLocalPath(path);
    if (local.isEmpty()) {
        qCWarning(lcWindows, ">>> ModuleContainer::setCustomerLogo: refused logo name '%s' — keeping default logo",
                  path.toUtf8().constData());
        return;
    }
    fprintf(stderr, ">>> ModuleContainer::setCustomerLogo: loading from '%s' exists=%d\n", local.toUtf8().constData(),
            QFile::exists(local) ? 1 : 0);
    const QPixmap logo(local);
    // A file that is missing or no readable image returns before the header or the flag is
    // touched, so the logo on show stays as it is.
    if (logo.isNull()) {
        fprintf(stderr, ">>> ModuleContainer::setCustomerLogo: FAILED to load pixmap from '%s' — keeping default logo\n",
                local.toUtf8().constData());
        return;
    }
    m_headerBar->showLogo(logo);
    m_customerLogoShown = true;
    fprintf(stderr, ">>> ModuleContainer::setCustomerLogo: APPLIED customer logo (%dx%d) from '%s'\n", logo.width(),
            logo.height(), local.toUtf8().constData());
}

void ModuleContainer::updateInfoBar()
{
    if (!m_infoLabel)
        return;
    const int count = m_subWindows.size();
    m_infoLabel->setText(QStringLiteral("%1: %2 window%3")
                             .arg(contextId())
                             .arg(count)
                             .arg(count == 1 ? QString() : QStringLiteral("s")));
}

void ModuleContainer::toggleAiPanel(bool on)
{
    if (!m_aiPanel)
        return;
    // Returns before the setting is written, so the stored panelOpen value survives a run without
    // the splitter.
    if (!m_aiSplitter) {
        m_aiPanel->hide();
        return;
    }
    QString value;
    if (on) {
        m_aiPanel->refreshContext(activeScreenHandler());
        m_aiPanel->show();
        const QList<int> sizes = m_aiSplitter->sizes();
        // A panel section of 79 pixels or less counts as closed and gets an opening width; a wider
        // one keeps the width it has. The new split shares out the same total: sizes of 900 and 0
        // pass 900.
        if (sizes.size() == 2 && sizes.at(1) <= 79) {
            m_aiSplitter->setSizes(AiAssistantPanel::openingSplit(sizes.at(0) + sizes.at(1)));
        }
        value = QStringLiteral("1");
    } else {
        m_aiPanel->hide();
        value = QStringLiteral("0");
    }
    TESK::saveSettingsToLocalIni(QStringLiteral("AI"), QStringLiteral("panelOpen"), value);
}

QString ModuleContainer::settingsKey() const
{
    // An empty key tells changeEvent() and onSubWindowDestroyed() to store nothing.
    if (TESK::isCorruptSettingsKey(contextId())) {
        fprintf(stderr, "ModuleContainer::settingsKey() WARNING: Corrupted contextId detected: %s\n",
                contextId().toUtf8().constData());
        return QString();
    }
    QString context = contextId();
    QString company = companyId();
    // Copies are used because QString::replace() works in place. Context "Stock List" with company
    // "A 1" gives "Container_Stock_List_A_1".
    return QStringLiteral("Container_%1_%2")
        .arg(context.replace(QLatin1Char(' '), QLatin1Char('_')), company.replace(QLatin1Char(' '), QLatin1Char('_')));
}

QString ModuleContainer::maximizeKeyFor(QMdiSubWindow *window) const
{
    // Forms get no key here, since addWindow() restores their place under the form's own
    // settingsKey(). Other widgets are keyed by context and class name, so two windows of the same
    // class in one context share a saved size.
    if (!window || !window->widget() || qobject_cast<FglForm *>(window->widget()))
        return QString();
    return QStringLiteral("%1--%2").arg(contextId(), QString::fromLatin1(window->widget()->metaObject()->className()));
}

bool ModuleContainer::mdiViewportIsFinal() const
{
    // While a visual maximise is queued the viewport is about to change, so its present size must
    // not be used for fitting. Sizes of 100 or less in either direction count as not laid out yet.
    // addWindow() postpones its fit while this returns false.
    if (!m_mdiArea || !m_mdiArea->viewport() || !isVisible() || m_visualMaximizePending)
        return false;
    const QSize viewport = m_mdiArea->viewport()->size();
    return viewport.width() > 100 && viewport.height() > 100;
}

void ModuleContainer::closeEvent(QCloseEvent *event)
{
    moduleTrace(QStringLiteral("closeEvent"),
          QStringLiteral("contextId=%1, windowCount=%2").arg(contextId()).arg(m_subWindows.size()));
    // Saved before any window is closed, while the container is still complete. Resetting the flag
    // makes the next showEvent() restore the settings again.
    saveSettings();
    m_settingsRestored = false;
    if (!m_subWindows.isEmpty()) {
        closeAllWindows();
        // closeAllWindows() handles one window per call and merely sends a request for a form, so
        // windows can remain here. The event is then ignored. When the last sub-window is
        // destroyed, onSubWindowDestroyed() calls close() again, and that event finds the list
        // empty and goes through.
        if (!m_subWindows.isEmpty()) {
            moduleTrace(QStringLiteral("closeEvent"),
                  QStringLiteral("Close deferred - %1 windows waiting for 4GL").arg(m_subWindows.size()));
            event->ignore();
            return;
        }
    }
    Container::closeEvent(event);
}

void ModuleContainer::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const QString key = settingsKey();
        if (!key.isEmpty()) {
            // First report of a maximised state. The flags are set at once, so a repeated report
            // takes the next branch and mdiViewportIsFinal() answers false, while the resizing
            // itself is queued until this event has been handled.
            if (isMaximized() && !m_visualMaximized) {
                m_visualMaximized = true;
                m_visualMaximizePending = true;
                WindowState state;
                state.maximized = true;
                WindowStateStore::save(key, state);
                appendSettingsLog(QStringLiteral("CONTAINER state key=%1 event=maximized").arg(key));
                appendSettingsLog(geometryTrace("container/changeEvent queues applyVisualMaximize", this));
                QTimer::singleShot(0, this, [this] { applyVisualMaximize(); });
            } else if (isMaximized()) {
                // The container is already visually maximised and the system reports the state
                // again. Within m_maximizeEchoMs of the clock's start this is taken as an echo and
                // just logged; later it is taken as a second click on the button and restores the
                // window.
                if (m_visualMaximizeClock.isValid() && m_visualMaximizeClock.elapsed() > m_maximizeEchoMs) {
                    appendSettingsLog(QStringLiteral("CONTAINER state key=%1 event=maximized (second click, restore)").arg(key));
                    QTimer::singleShot(0, this, [this] { restoreFromVisualMaximize(); });
                } else {
                    appendSettingsLog(
                        QStringLiteral("CONTAINER state key=%1 event=maximized (suppressed, already visual-max)").arg(key));
                }
            } else if (isMinimized() || m_applyingVisualMaximize || m_visualMaximized) {
                // Nothing is stored here: a minimised window, or a normal state reported during a
                // visual maximise, must not overwrite the saved maximised state.
                appendSettingsLog(QStringLiteral("CONTAINER state key=%1 event=minimized").arg(key));
            } else {
                WindowStateStore::save(key, WindowState());
                appendSettingsLog(QStringLiteral("CONTAINER state key=%1 event=normal").arg(key));
            }
        }
    }
    QWidget::changeEvent(event);
}

void ModuleContainer::showEvent(QShowEvent *event)
{
    for (QMdiSubWindow *sub : qAsConst(m_subWindows)) {
        if (sub && sub->graphicsEffect())
            sub->setGraphicsEffect(nullptr);
    }
    if (!m_settingsRestored) {
        // Set before the call, so a show event raised from within restoreSettings() would take the
        // other branch and not restore twice.
        m_settingsRestored = true;
        restoreSettings();
        Container::showEvent(event);
        // Read after the restore and the base handler: a container that has been moved explicitly
        // by then keeps its place. The flag holds just for the applyPendingContentFits() call
        // below and is cleared right after it.
        m_placeOnCursorScreen = !testAttribute(Qt::WA_Moved);
    } else {
        Container::showEvent(event);
        m_placeOnCursorScreen = false;
    }
    applyPendingContentFits();
    m_placeOnCursorScreen = false;
}

// ---- sub-windows ----

int ModuleContainer::recordIndex(const QMdiSubWindow *window) const
{
    // Compares addresses without following the passed pointer, so onSubWindowDestroyed() can look
    // up an object that is already being destroyed. A window without a record gives -1.
    for (int i = 0; i < m_windowStack.size(); ++i) {
        if (m_windowStack.at(i).window == window)
            return i;
    }
    return -1;
}

void ModuleContainer::updateAllSubWindows()
{
    for (QMdiSubWindow *sub : qAsConst(m_subWindows)) {
        if (sub)
            sub->update();
    }
}

// Works in a fixed order: find the process ids, wrap the widget, record it, then size, place,
// show, maximise, activate and slide it in. Later steps depend on earlier ones: the group is
// searched before the own record is appended, centring needs the final size, and the slide ends at
// the final position. A null widget returns null and changes nothing.
QMdiSubWindow *ModuleContainer::addWindow(QWidget *widget, QString title, ScreenHandler *handler)
{
    if (!widget)
        return nullptr;
    auto *form = qobject_cast<FglForm *>(widget);

    int pid = 0;
    int parentPid = 0;
    bool isRelated = true;
    if (form && handler) {
        pid = handler->processId();
        ScreenHandler *runParent = handler->runParentHandler();
        if (!runParent)
            runParent = handler->containerParentFallback();
        if (runParent) {
            parentPid = runParent->processId();
            // A mode of 2 makes the window unrelated: it gets its own pid as group, and activating
            // the parent does not pass activation on to it.
            isRelated = handler->runParentMode() != 2;
        }
        moduleTrace(QStringLiteral("addWindow"), QStringLiteral("title=%1, pid=%2, parentPid=%3, isRelated=%4, runParent=%5")
                                               .arg(title)
                                               .arg(pid)
                                               .arg(parentPid)
                                               .arg(isRelated ? 1 : 0)
                                               .arg(runParent ? QStringLiteral("yes") : QStringLiteral("no")));
        appendMdiLog(QStringLiteral("ADDWINDOW title=%1 windowName=%2 container=%3 pid=%4 parentPid=%5 related=%6 runParent=%7")
                         .arg(title, form->windowName(), contextId())
                         .arg(pid)
                         .arg(parentPid)
                         .arg(isRelated ? 1 : 0)
                         .arg(runParent ? runParent->processId() : 0));
    } else if (handler) {
        // The utility window gets a pid of its own, and the process that asked for it becomes its
        // parent.
        pid = s_utilityPidCounter--;
        parentPid = handler->processId();
        bool issuerHere = false;
        for (const WindowInfo &info : qAsConst(m_windowStack))
            issuerHere = issuerHere || info.pid == parentPid;
        // If the asking process has no window here, the utility window would have nothing to
        // belong to, so it is tied to the active form. With issuer 500 absent and form 700 active,
        // parentPid becomes 700. An active utility window has a negative pid and is not used.
        if (!issuerHere) {
            const int active = recordIndex(m_mdiArea->activeSubWindow());
            if (active >= 0 && m_windowStack.at(active).pid > 0) {
                const int anchored = m_windowStack.at(active).pid;
                appendMdiLog(QStringLiteral("ADDWINDOW utility re-anchor parentPid %1 -> active form pid %2 (issuer not in container) title=%3")
                                 .arg(parentPid)
                                 .arg(anchored)
                                 .arg(title));
                parentPid = anchored;
            }
        }
        moduleTrace(QStringLiteral("addWindow"),
              QStringLiteral("title=%1 (utility), pid=%2, parentPid=%3").arg(title).arg(pid).arg(parentPid));
    } else {
        moduleTrace(QStringLiteral("addWindow"), QStringLiteral("title=%1 (no screenHandler)").arg(title));
        appendMdiLog(QStringLiteral("ADDWINDOW no-screenhandler title=%1 container=%2").arg(title, contextId()));
    }

    QMdiSubWindow *sub = nullptr;
    if (form) {
        form->setInContainer(true);
        form->setContainerContextId(contextId());
        auto *fglSub = new FglMdiSubWindow;
        // Forms close through their 4GL program, never by a title-bar button.
        fglSub->setWindowFlags(fglSub->windowFlags() & ~Qt::WindowCloseButtonHint);
        fglSub->setFont(QApplication::font());
        fglSub->setWidget(widget);
        m_mdiArea->addSubWindow(fglSub);
        sub = fglSub;
        // The first form that names a logo sets it for the container; while a customer logo is
        // shown, the paths of later forms are not applied.
        if (!m_customerLogoShown && !form->customerLogoPath().isEmpty()) {
            appendMdiLog(QStringLiteral("LOGO addWindow adopt customerLogoPath='%1' from form='%2' container='%3'")
                             .arg(form->customerLogoPath(), form->windowName(), contextId()));
            setCustomerLogo(form->customerLogoPath());
        }
    } else {
        auto *utilitySub = new ActiveBorderMdiSubWindow;
        utilitySub->setWidget(widget);
        // The callback is stored in the sub-window and may run when the container is gone, so both
        // are held weakly.
        QPointer<ActiveBorderMdiSubWindow> weak(utilitySub);
        QPointer<ModuleContainer> self(this);
        utilitySub->setCloseCallback([weak, self](bool wasCurrent) {
            if (!weak)
                return;
            if (self) {
                int index = -2;
                // The successor is looked up before deletion, while the closing window still has
                // its record. If none is found, the choice is left to Qt.
                if (QWidget *next = self->successorForClosing(weak.data(), wasCurrent, &index))
                    self->m_mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(next));
            }
            weak->deleteLater();
        });
        m_mdiArea->addSubWindow(utilitySub);
        utilitySub->setFont(QApplication::font());
        sub = utilitySub;
    }

    followTheme(sub, [sub] {
        QPalette pal = sub->palette();
        pal.setColor(QPalette::Active, QPalette::Highlight, ThemeColors::mdiTitleBackground());
        pal.setColor(QPalette::Inactive, QPalette::Highlight, ThemeColors::mdiTitleBackgroundInactive());
        pal.setColor(QPalette::Active, QPalette::HighlightedText, ThemeColors::mdiTitleTextActive());
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, ThemeColors::mdiTitleTextInactive());
        sub->setPalette(pal);
    });
    sub->setStyle(MdiSubWindowStyle::instance());
    if (!title.isEmpty())
        sub->setWindowTitle(title);

    m_subWindows << sub;

    // Related windows share the group of their parent: pid 200 with parent 100 takes the group of
    // 100's record, and a child of 200 then takes the same one. If the parent has no record, a
    // form starts its own group, while a utility window uses the parent's pid as group.
    int groupId = pid;
    if (parentPid > 0 && isRelated) {
        groupId = pid < 0 ? parentPid : pid;
        for (const WindowInfo &info : qAsConst(m_windowStack)) {
            if (info.pid == parentPid) {
                groupId = info.groupId;
                break;
            }
        }
    } else if (parentPid == 0 && isRelated) {
        // Without a parent, a second window of the same process joins the group of the first.
        for (const WindowInfo &info : qAsConst(m_windowStack)) {
            if (info.pid == pid) {
                groupId = info.groupId;
                break;
            }
        }
    }
    fprintf(stderr, "%s GUI: addWindow title='%s' pid=%d parentPid=%d isRelated=%d groupId=%d\n", TESK::logStamp(),
            title.toUtf8().constData(), pid, parentPid, isRelated ? 1 : 0, groupId);
    // Appended after the group search, so the window cannot find itself. The end of the stack
    // stands for the most recent window, which the successor search and enforceZOrder() rely on.
    m_windowStack.append(WindowInfo{sub, pid, parentPid, isRelated, groupId, false});

    connect(sub, &QObject::destroyed, this, &ModuleContainer::onSubWindowDestroyed);
    QPointer<QMdiSubWindow> weakSub(sub);
    // If the inner widget is deleted on its own, its frame goes too. The sub-window is the context
    // object, so the connection ends when the frame goes first.
    connect(widget, &QObject::destroyed, sub, [weakSub] {
        if (weakSub)
            weakSub->deleteLater();
    });

    if (form) {
        form->applyActionMenuMinimumHeight();
        sub->installEventFilter(form);
        FormLifecycleManager::instance()->notifyFormAddedToContainer(form, this);
    }

    // Size.
    const int minH = sub->minimumHeight();
    const QSize current(widget->width(), qMax(widget->height(), minH));
    // A size of -1 means unknown, and mdiSubWindowTarget() then leaves the content out of its
    // calculation.
    QSize content(-1, -1);
    if (form && form->contentWidth() >= 0 && form->contentHeight() >= 0)
        content = QSize(form->contentWidth(), form->contentHeight());
    const bool known = content.width() >= 0 && content.height() >= 0;
    // Taken before the container is fitted to the content. The fit can change the viewport, so the
    // target below reads it again, while keepSubWindowInsideViewport() gets this earlier size.
    const QSize viewportSize = m_mdiArea->viewport()->size();
    const bool final = mdiViewportIsFinal();
    QSize target;
    if (final) {
        if (known) {
            fitContainerToContent(content + mdiFrameOverhead(sub), false);
            m_containerFitted = true;
        }
        target = mdiSubWindowTarget(sub, current, content, minH, m_mdiArea->viewport()->size());
    } else {
        // The viewport cannot limit anything yet, so the fit is queued for later. Until then the
        // window gets its full content size without a cap: content of 600 x 400 with frame 4 and
        // title 20 gives at least 608 x 424.
        m_pendingContentFits.append(PendingContentFit{sub, content, minH, title});
        appendMdiLog(QStringLiteral("GEOM fit deferred title=%1 fit=%2x%3 reason=viewport-not-final")
                         .arg(title)
                         .arg(content.width())
                         .arg(content.height()));
        target = current;
        if (known) {
            const int frame = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
            const int titleBar = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
            target.setWidth(qMax(target.width(), content.width() + 2 * frame));
            target.setHeight(qMax(target.height(), content.height() + frame + titleBar));
        }
    }
    // A target of 100 or less in either direction is no usable size. The window then takes nine
    // tenths of the area, but at least 800 in width: an area 1000 wide gives 900, one 700 wide
    // gives 800.
    if (target.width() <= 100 || target.height() <= 100)
        sub->resize(qMax(800, m_mdiArea->width() * 9 / 10), qMax(minH, m_mdiArea->height() * 9 / 10));
    else
        sub->resize(target);

    // Saved position of a form.
    bool positionRestored = false;
    if (form) {
        const QString key = form->settingsKey();
        if (!key.isEmpty()) {
            const QHash<QString, QString> saved = TESK::readSettingsGroupFromIni(key);
            const QString posX = saved.value(QStringLiteral("posX"));
            const QString posY = saved.value(QStringLiteral("posY"));
            if (!posX.isEmpty() && !posY.isEmpty()) {
                int x = posX.toInt();
                int y = posY.toInt();
                if (x >= 0 && y >= 0 && x < m_mdiArea->width() && y < m_mdiArea->height()) {
                    sub->move(x, y);
                    positionRestored = true;
                }
                if (m_subWindows.size() > 1) {
                    // Steps aside by 30 pixels while another sub-window has exactly this position,
                    // at most ten times. An axis on which the window would stick out starts over
                    // at 30: x 100 with width 800 in an area of 900 would reach 930, so x becomes
                    // 30.
                    for (int round = 0; round < 10; ++round) {
                        bool taken = false;
                        for (QMdiSubWindow *other : qAsConst(m_subWindows)) {
                            if (other && other != sub && other->pos() == QPoint(x, y))
                                taken = true;
                        }
                        if (!taken)
                            break;
                        x = x + 30 + sub->width() > m_mdiArea->width() ? 30 : x + 30;
                        y = y + 30 + sub->height() > m_mdiArea->height() ? 30 : y + 30;
                    }
                    if (QPoint(x, y) != sub->pos())
                        sub->move(x, y);
                }
            }
        }
    }

    // Saved size of another widget.
    const QString maximizeKey = maximizeKeyFor(sub);
    // Kept beyond this block, because the maximised flag in the same group is applied after the
    // window has been shown.
    QHash<QString, QString> maximizeGroup;
    if (!maximizeKey.isEmpty()) {
        maximizeGroup = TESK::readSettingsGroupFromIni(maximizeKey);
        bool wOk = false, hOk = false;
        const int w = maximizeGroup.value(QStringLiteral("width")).toInt(&wOk);
        const int h = maximizeGroup.value(QStringLiteral("height")).toInt(&hOk);
        // Missing or non-numeric values clear the ok flags, and sizes of 50 or less are ignored;
        // the size computed above then stays.
        if (wOk && hOk && w > 50 && h > 50) {
            sub->resize(w, h);
            appendMdiLog(QStringLiteral("GEOM restore key='%1' %2x%3").arg(maximizeKey).arg(w).arg(h));
        }
    }

    // Comes after the saved size on purpose of order: the wrap width replaces the saved width,
    // while the height is kept.
    if (auto *editor = qobject_cast<TextEditorWidget *>(widget)) {
        if (editor->wrapWidth() > 0) {
            int width = editor->wrapWidth() + mdiFrameOverhead(sub).width();
            if (final)
                width = qMin(width, m_mdiArea->viewport()->width());
            sub->resize(width, sub->height());
        }
    }

    // A related window without a restored position is centred on an anchor: for a utility window
    // the first recorded window of its parent process, otherwise the first sub-window in the list.
    if (!positionRestored && isRelated && m_subWindows.size() > 1) {
        QMdiSubWindow *anchor = nullptr;
        if (pid < 0 && parentPid > 0) {
            for (const WindowInfo &info : qAsConst(m_windowStack)) {
                if (info.window != sub && info.pid == parentPid && info.window) {
                    anchor = info.window;
                    break;
                }
            }
        }
        if (!anchor && m_subWindows.first() != sub)
            anchor = m_subWindows.first();
        if (anchor) {
            const QSize vs = m_mdiArea->viewport()->size();
            const int spareX = vs.width() - sub->width();
            const int spareY = vs.height() - sub->height();
            // Centres on the anchor and clamps to the viewport: anchor x 100 and width 600 with a
            // window of 400 give 100 + 200 / 2 = 200. If the window is wider than the viewport,
            // the upper bound becomes 0 and it starts at the left edge.
            const int x = qBound(0, anchor->x() + (anchor->width() - sub->width()) / 2, qMax(0, spareX));
            const int y = qBound(0, anchor->y() + (anchor->height() - sub->height()) / 2, qMax(0, spareY));
            sub->move(x, y);
            moduleTrace(QStringLiteral("addWindow"), QStringLiteral("Related window: centered at %1,%2").arg(x).arg(y));
        }
    }

    if (known && final)
        keepSubWindowInsideViewport(sub, viewportSize, title);

    m_applyingSubWindowMaximize = true;
    sub->showNormal();
    m_applyingSubWindowMaximize = false;
    // Connected after showNormal(), so the state change caused by the first show does not reach
    // the slot.
    connect(sub, &QMdiSubWindow::windowStateChanged, this, &ModuleContainer::onSubWindowStateChanged);

    // Maximised here means filling the viewport by geometry, with the wish kept in the record. The
    // normal geometry is stored first, since it is needed to undo this. last() relies on this
    // window's record still being at the end of the stack.
    if (maximizeGroup.value(QStringLiteral("windowIsMaximized")) == QLatin1String("1")) {
        m_windowStack.last().maximized = true;
        m_normalGeometries.insert(sub, sub->geometry());
        m_applyingSubWindowMaximize = true;
        sub->setGeometry(0, 0, m_mdiArea->viewport()->width(), m_mdiArea->viewport()->height());
        m_applyingSubWindowMaximize = false;
    }

    m_mdiArea->setActiveSubWindow(sub);

    const QString animation = TESK::readSettingsFromLocalIni(QStringLiteral("TESK"), QStringLiteral("windowAnimation"));
    // Mode 3 turns the animation off, 1 slides in from above and 2 from below. Other values slide
    // in from the right, including a missing or non-numeric setting, which toInt() turns into 0.
    const int mode = animation.toInt();
    if (mode != 3) {
        auto *slide = new QPropertyAnimation(sub, "pos", sub);
        slide->setDuration(250);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        // Read after the moves above, so the slide ends at the window's final place.
        const QPoint end = sub->pos();
        slide->setEndValue(end);
        if (mode == 1)
            slide->setStartValue(QPoint(end.x(), -sub->height()));
        else if (mode == 2)
            slide->setStartValue(QPoint(end.x(), m_mdiArea->height()));
        else
            slide->setStartValue(QPoint(m_mdiArea->width(), end.y()));
        m_slideIns.insert(sub, slide);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }

    updateAllSubWindows();
    emit windowAdded(sub);
    updateInfoBar();

    if (pid < 0) {
        // A utility window is brought to the front several times within 600 ms, so an activation
        // of its form in that time does not leave it covered. The group is raised first and the
        // window itself last, which puts it on top. It may be closed meanwhile, hence the weak
        // pointer.
        for (int delay : {0, 120, 300, 600}) {
            QTimer::singleShot(delay, this, [this, weakSub, groupId] {
                if (!weakSub || !m_mdiArea)
                    return;
                raiseWindowGroup(groupId);
                weakSub->raise();
                m_mdiArea->setActiveSubWindow(weakSub.data());
            });
        }
    }
    return sub;
}

QList<QMdiSubWindow *> ModuleContainer::windows() const
{
    return m_subWindows;
}

bool ModuleContainer::hasWindow(QWidget *widget) const
{
    for (QMdiSubWindow *sub : m_subWindows) {
        if (sub && sub->widget() == widget)
            return true;
    }
    return false;
}

int ModuleContainer::windowCount() const
{
    return m_subWindows.size();
}

void ModuleContainer::cascadeWindows()
{
    m_mdiArea->cascadeSubWindows();
}

void ModuleContainer::tileWindows()
{
    m_mdiArea->tileSubWindows();
}

void ModuleContainer::raiseWindow(QWidget *widget)
{
    if (!widget)
        return;
    for (QMdiSubWindow *sub : qAsConst(m_subWindows)) {
        if (sub && sub->widget() == widget) {
            m_mdiArea->setActiveSubWindow(sub);
            sub->raise();
            return;
        }
    }
}

void ModuleContainer::removeWindow(QWidget *widget)
{
    if (!widget)
        return;
    moduleTrace(QStringLiteral("removeWindow"), QString());
    for (int i = 0; i < m_subWindows.size(); ++i) {
        QMdiSubWindow *sub = m_subWindows.at(i);
        if (sub && sub->widget() == widget) {
            // Taken off the list before close(), so handlers of windowRemoved already see the
            // shorter list while the sub-window still exists. Its stack record stays until the
            // object is destroyed.
            m_subWindows.removeAt(i);
            emit windowRemoved(sub);
            sub->close();
            return;
        }
    }
}

void ModuleContainer::enforceZOrder()
{
    // Searches from the most recent record backwards and activates the first related window it
    // finds; unrelated ones are passed over.
    for (int i = m_windowStack.size() - 1; i >= 0; --i) {
        const WindowInfo &info = m_windowStack.at(i);
        if (info.isRelated && info.window) {
            m_mdiArea->setActiveSubWindow(info.window);
            return;
        }
    }
}

void ModuleContainer::closeAllWindows()
{
    if (m_subWindows.isEmpty())
        return;
    // Handles just the last window per call; callers must check whether the list is empty
    // afterwards.
    QMdiSubWindow *sub = m_subWindows.last();
    if (!sub) {
        m_subWindows.removeLast();
        return;
    }
    // A form is asked to close and stays in the list until its sub-window is really destroyed.
    // closeEvent() sees the remaining entry and puts off closing the container.
    if (auto *form = qobject_cast<FglForm *>(sub->widget())) {
        FormLifecycleManager::instance()->requestClose(form, FormLifecycleManager::ContainerClosing,
                                                       "ModuleContainer::closeAllWindows");
        return;
    }
    m_subWindows.removeLast();
    sub->close();
    sub->deleteLater();
}

void ModuleContainer::makeWindowCurrent(QWidget *window)
{
    QMdiSubWindow *sub = nullptr;
    // Climbs the parents, so the sub-window itself or any widget inside it can be passed.
    for (QWidget *w = window; w && !sub; w = w->parentWidget())
        sub = qobject_cast<QMdiSubWindow *>(w);
    if (!sub)
        return;
    const int index = recordIndex(sub);
    if (index < 0 || index == m_windowStack.size() - 1)
        return;
    // The move to the end marks the window as most recent. The relative order of the others stays
    // the same.
    m_windowStack.append(m_windowStack.takeAt(index));
}

ScreenHandler *ModuleContainer::activeScreenHandler() const
{
    const QList<ScreenHandler *> handlers = MainFrame::screenHandlerSnapshot();
    if (handlers.isEmpty())
        return nullptr;
    // Matches the active sub-window's widget against the handlers' current forms. Without a match,
    // for example when a utility window is active, the last handler of the snapshot is returned.
    if (QMdiSubWindow *active = m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr) {
        if (QWidget *widget = active->widget()) {
            for (ScreenHandler *handler : handlers) {
                if (handler && handler->currForm() == widget)
                    return handler;
            }
        }
    }
    return handlers.last();
}

bool ModuleContainer::isWindowRelated(int childPid, int ancestorPid) const
{
    if (ancestorPid == 0)
        return false;
    // Follows the parent pids upwards, with 20 rounds as the limit so that a cycle of pids ends.
    // For the chain 300, 200, 100 the question (300, 100) moves to 200 and then reaches 100,
    // returning isRelated of the record of 200, the last link. A pid without a record cannot move
    // on and ends as false.
    for (int round = 0; round < 20 && childPid != 0; ++round) {
        for (const WindowInfo &info : m_windowStack) {
            if (info.pid == childPid) {
                childPid = info.parentPid;
                if (childPid == ancestorPid)
                    return info.isRelated;
                break;
            }
        }
    }
    return false;
}

void ModuleContainer::raiseWindowGroup(int groupId)
{
    if (groupId == 0 || m_windowStack.isEmpty())
        return;
    // With the area's signals blocked, raising cannot start onSubWindowActivated() again. The loop
    // follows the stack, so the most recent window of the group ends on top. The former blocking
    // state is put back, which keeps nested calls working.
    const bool blocked = m_mdiArea->blockSignals(true);
    for (const WindowInfo &info : qAsConst(m_windowStack)) {
        if (info.groupId == groupId && info.window)
            info.window->raise();
    }
    m_mdiArea->blockSignals(blocked);
}

// Looks through the visible windows of the same group and keeps the last match, which is the most
// recent one. Help companions are handed back separately in `companions` and are not chosen as the
// child, so activating a form does not give the focus to its help page.
QMdiSubWindow *ModuleContainer::findTopmostRelatedChild(QMdiSubWindow *window, QList<QMdiSubWindow *> *companions)
{
    if (!window || m_windowStack.isEmpty())
        return nullptr;
    const int i = recordIndex(window);
    if (i < 0 || m_windowStack.at(i).pid == 0) {
        fprintf(stderr, "Z-ORDER: findTopmostRelatedChild: window not found in stack (index=%d pid=%d)\n", i, 0);
        return nullptr;
    }
    const WindowInfo self = m_windowStack.at(i);
    fprintf(stderr, "Z-ORDER: findTopmostRelatedChild for '%s' index=%d pid=%d parentPid=%d groupId=%d\n",
            titleOf(window).toUtf8().constData(), i, self.pid, self.parentPid, self.groupId);
    for (int j = 0; j < m_windowStack.size(); ++j) {
        const WindowInfo &info = m_windowStack.at(j);
        fprintf(stderr, "Z-ORDER:   [%d] '%s' pid=%d parentPid=%d isRelated=%d groupId=%d\n", j,
                info.window ? titleOf(info.window).toUtf8().constData() : "(null)", info.pid, info.parentPid,
                info.isRelated ? 1 : 0, info.groupId);
    }
    QMdiSubWindow *best = nullptr;
    int bestIndex = -1;
    for (int j = 0; j < m_windowStack.size(); ++j) {
        const WindowInfo &info = m_windowStack.at(j);
        if (!info.window || info.window == window || !info.window->isVisible() || info.groupId != self.groupId)
            continue;
        if (isHelpCompanion(info.window)) {
            if (companions && info.isRelated && isWindowRelated(info.pid, self.pid))
                companions->append(info.window);
            continue;
        }
        if (!info.isRelated)
            continue;
        // Windows of the same process count if they are more recent than this one; otherwise two
        // of them would pass the activation back and forth. Descendant processes count at whatever
        // index they stand.
        if (info.pid == self.pid) {
            if (j > i) {
                fprintf(stderr, "Z-ORDER:   Case 1 match: [%d] '%s' (same PID, higher index)\n", j,
                        titleOf(info.window).toUtf8().constData());
                best = info.window;
                bestIndex = j;
            }
        } else if (isWindowRelated(info.pid, self.pid)) {
            fprintf(stderr, "Z-ORDER:   Case 2 match: [%d] '%s' (descendant, pid=%d ancestor=%d)\n", j,
                    titleOf(info.window).toUtf8().constData(), info.pid, self.pid);
            best = info.window;
            bestIndex = j;
        }
    }
    if (best)
        fprintf(stderr, "Z-ORDER:   => topmost child: '%s' at index %d\n", titleOf(best).toUtf8().constData(), bestIndex);
    else
        fprintf(stderr, "Z-ORDER:   => no related child found\n");
    return best;
}

void ModuleContainer::onSubWindowActivated(QMdiSubWindow *window)
{
    if (QCoreApplication::closingDown())
        return;
    // Qt passes null when no sub-window is active any more; listeners still hear of it.
    if (!window) {
        updateAllSubWindows();
        emit windowActivated(nullptr);
        return;
    }
    // While a redirect is pending, further activations are dropped. This covers the one the queued
    // lambda causes itself, which is why the lambda raises the group and repaints on its own and
    // clears the flag last.
    if (m_redirectingActivation)
        return;
    const int index = recordIndex(window);
    const int group = index >= 0 ? m_windowStack.at(index).groupId : 0;
    QList<QMdiSubWindow *> companions;
    QMdiSubWindow *child = findTopmostRelatedChild(window, &companions);
    if (child && child != window) {
        m_redirectingActivation = true;
        QPointer<QMdiSubWindow> weakChild(child);
        // Queued so that QMdiArea finishes the current activation before the next one begins. The
        // child may be deleted by then, so it is held weakly.
        QTimer::singleShot(0, this, [this, weakChild, group] {
            if (weakChild && m_mdiArea) {
                m_mdiArea->setActiveSubWindow(weakChild.data());
                raiseWindowGroup(group);
                updateAllSubWindows();
            }
            m_redirectingActivation = false;
        });
        return;
    }
    raiseWindowGroup(group);
    // The companions are raised after the current activation has finished, with signals blocked,
    // so they come into view above the form without becoming the active window by way of this
    // slot.
    for (QMdiSubWindow *companion : qAsConst(companions)) {
        QPointer<QMdiSubWindow> weak(companion);
        QTimer::singleShot(0, this, [this, weak] {
            if (!weak || !m_mdiArea)
                return;
            const bool blocked = m_mdiArea->blockSignals(true);
            weak->raise();
            m_mdiArea->blockSignals(blocked);
        });
    }
    // QMdiArea can carry the maximised state over from one sub-window to the next, so the record
    // decides and not the window. A difference is corrected by going to normal first and then
    // setting the geometry; the flag keeps this block from running again meanwhile.
    if (!m_applyingSubWindowMaximize && index >= 0 && window->isMaximized() != m_windowStack.at(index).maximized) {
        const bool wanted = m_windowStack.at(index).maximized;
        appendMdiLog(QStringLiteral("MAXIMIZE correct window='%1' was=%2 wanted=%3")
                         .arg(window->windowTitle())
                         .arg(window->isMaximized() ? 1 : 0)
                         .arg(wanted ? 1 : 0));
        endSlideIn(window);
        m_applyingSubWindowMaximize = true;
        window->showNormal();
        if (wanted) {
            window->setGeometry(QRect(QPoint(0, 0), m_mdiArea->viewport()->size()));
        } else if (m_normalGeometries.contains(window)) {
            const QRect normal = m_normalGeometries.value(window);
            // An empty stored rectangle has right < left and is ignored, leaving the geometry from
            // showNormal().
            if (normal.right() >= normal.left() && normal.bottom() >= normal.top())
                window->setGeometry(normal);
        }
        m_applyingSubWindowMaximize = false;
    }
    updateAllSubWindows();
    emit windowActivated(window);
}

int ModuleContainer::successorIndexForClosing(QMdiSubWindow *closing, bool wasActive) const
{
    const int closingIndex = recordIndex(closing);
    if (closingIndex < 0)
        return -2;
    QList<CloseCandidate> candidates;
    // Copies the records into plain candidates at the same indexes, so the result can be used
    // directly as an index into m_windowStack. Hidden windows and the closing one are marked as
    // not eligible.
    for (const WindowInfo &info : m_windowStack)
        candidates << CloseCandidate{info.pid, info.parentPid, info.isRelated,
                                     info.window && !info.window->isHidden() && info.window != closing};
    return successorIndexForClosing(candidates, closingIndex, wasActive);
}

// Returns the index of the window to activate, -1 to keep the active one, or -2 to leave the
// choice to Qt. It uses nothing but its arguments. For pids 100, 200, 200 closing index 2 gives 1;
// for 100, 200 closing index 1 gives 0 if the parent 100 waits for it.
int ModuleContainer::successorIndexForClosing(const QList<CloseCandidate> &candidates, int closing, bool wasActive)
{
    if (closing < 0 || closing >= candidates.size())
        return -2;
    if (!wasActive)
        return -1;
    const CloseCandidate &self = candidates.at(closing);
    auto newest = [&candidates, closing](int pid) {
        for (int j = candidates.size() - 1; j >= 0; --j) {
            if (j != closing && candidates.at(j).eligible && candidates.at(j).pid == pid)
                return j;
        }
        return -1;
    };
    // A pid of 0 marks windows added without a handler. They have no process in common, so they
    // are not matched with one another.
    if (self.pid != 0) {
        const int same = newest(self.pid);
        if (same >= 0)
            return same;
    }
    if (self.parentWaits && self.parentPid > 0) {
        const int parent = newest(self.parentPid);
        if (parent >= 0)
            return parent;
    }
    return -2;
}

QWidget *ModuleContainer::successorForClosing(QWidget *closing, bool wasActive, int *index) const
{
    // Callers hand either the sub-window or the form inside it.
    QMdiSubWindow *sub = nullptr;
    // Climbs to the enclosing sub-window. If there is none, the lookup finds no record and the
    // result is -2, the default of Qt.
    for (QWidget *w = closing; w && !sub; w = w->parentWidget())
        sub = qobject_cast<QMdiSubWindow *>(w);
    const int found = successorIndexForClosing(sub, wasActive);
    if (index)
        *index = found;
    QMdiSubWindow *successor = found >= 0 ? m_windowStack.at(found).window : nullptr;
    QString verdict;
    if (found == -1)
        verdict = QStringLiteral("keep active");
    else if (!successor)
        verdict = QStringLiteral("Qt default");
    else
        verdict = QStringLiteral("'%1'").arg(successor->windowTitle());
    fprintf(stderr, "%s GUI: closeSuccessor closing='%s' wasActive=%d -> %s\n", TESK::logStamp(),
            sub ? sub->windowTitle().toUtf8().constData() : "", wasActive ? 1 : 0, verdict.toUtf8().constData());
    return successor;
}

void ModuleContainer::onSubWindowDestroyed(QObject *object)
{
    QMdiSubWindow *successor = nullptr;
    QMdiSubWindow *current = m_mdiArea ? m_mdiArea->currentSubWindow() : nullptr;
    // The object is being destroyed: compare addresses only.
    auto *closing = static_cast<QMdiSubWindow *>(object);
    // The successor is chosen while the closing window still has its record, since its pid and
    // parent are read from there. If another window is current, the activation is left alone.
    if (!current || current == closing) {
        const int index = successorIndexForClosing(closing, true);
        // The pointer is fetched now, because removing the record below shifts the indexes behind
        // it.
        if (index >= 0)
            successor = m_windowStack.at(index).window;
    }
    int closedPid = 0;
    bool wasRelated = false;
    const int record = recordIndex(closing);
    if (record >= 0) {
        closedPid = m_windowStack.at(record).pid;
        wasRelated = m_windowStack.at(record).isRelated;
        m_windowStack.removeAt(record);
    }
    m_subWindows.removeAll(closing);
    // These maps use the address as key. An entry left behind would be picked up by a later window
    // that happens to be allocated at the same address.
    m_contentFits.remove(closing);
    m_slideIns.remove(closing);
    m_normalGeometries.remove(closing);
    moduleTrace(QStringLiteral("onSubWindowDestroyed"), QStringLiteral("remaining=%1, closedPid=%2, wasRelated=%3")
                                                      .arg(m_subWindows.size())
                                                      .arg(closedPid)
                                                      .arg(wasRelated ? 1 : 0));
    if (successor && m_mdiArea->activeSubWindow() != successor) {
        moduleTrace(QStringLiteral("onSubWindowDestroyed"), QStringLiteral("Activating successor '%1'").arg(successor->windowTitle()));
        // Activated after the clean-up, so onSubWindowActivated() no longer finds the destroyed
        // window among the records.
        m_mdiArea->setActiveSubWindow(successor);
    }
    if (!m_subWindows.isEmpty() && m_mdiArea->activeSubWindow())
        updateAllSubWindows();
    updateInfoBar();
    if (m_subWindows.isEmpty()) {
        const QString key = settingsKey();
        // The geometry is stored for an ungrouped top-level container in its normal state; a
        // maximised or minimised one would save a size that is not its normal size.
        if (!group() && isWindow() && !key.isEmpty() && !isMaximized() && !isMinimized()) {
            WindowState state;
            state.geometry = geometry();
            WindowStateStore::save(key, state);
        }
        // The list is empty by now, so close() passes the check in closeEvent() and also completes
        // a close that was put off earlier.
        emit lastWindowClosed();
        close();
    }
}

