/*
 * Runs a browser window around a MyWebBrowser view, with navigation bar, address field, progress,
 * search, zoom, printing and saving. createBrowser() builds these widgets and has to come before
 * loadUrl() for a page to appear. loadUrl() keeps the address in m_address, on which printing and
 * saving work, and picks the way the page is loaded. When a load ends, adjustLocation() updates
 * the address field and finishLoading() has styles and scripts injected into the page.
 * closeEvent() gives up the view, after which the methods that need it do nothing.
 */
#include "WebBrowserWindow.h"

#include "Dialog.h"
#include "EditorFiles.h"
#include "WebViewsLogging.h"
#include "FileDialogs.h"
#include "HilfeChatClient.h"
#include "LocalPageScheme.h"
#include "Trace.h"
#include "ModalScope.h"
#include "MyWebBrowser.h"
#include "ThemeColors.h"
#include "WebViewClip.h"
#include "WindowStateStore.h"

#include <QAction>
#include <QBrush>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QNetworkProxyFactory>
#include <QPalette>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <cstdio>

namespace {

void trace(const char *operation)
{
    TESK::trace("WebBrowser", operation, "");
}

// A text as a JavaScript string literal.
QString jsString(const QString &text)
{
    // QJsonDocument takes an array but no bare string, so the text is wrapped in one and the two
    // brackets are cut off again. The text a"b becomes ["a\"b"] and then "a\"b", with quotes,
    // backslashes and line breaks escaped.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString lightStyle()
{
    return QStringLiteral(
        "html, body { font-family: 'Open Sans', 'Open Sans Semibold', sans-serif !important; font-size: 10pt !important; }"
        "::-webkit-scrollbar { width: 12px; height: 12px; }"
        "::-webkit-scrollbar-track { background: #f0f0f0; border-radius: 6px; }"
        "::-webkit-scrollbar-thumb { background: #c0c0c0; border-radius: 6px; border: 2px solid #f0f0f0; }"
        "::-webkit-scrollbar-thumb:hover { background: #a0a0a0; }"
        "::-webkit-scrollbar-corner { background: #f0f0f0; }");
}

// The marks of !important let these rules win over the page's own ordinary ones, which would
// otherwise keep dark text on the dark background.
QString darkStyle()
{
    return QStringLiteral(
        "html, body { font-family: 'Open Sans', 'Open Sans Semibold', sans-serif !important; font-size: 10pt !important;"
        " background: #1e1e1e !important; color: #ececec !important; }"
        "a { color: #3794ff !important; }"
        "h1, h2, h3, h4, h5, h6 { color: #ffffff !important; }"
        "pre, code { background: #2d2d30 !important; color: #d4d4d4 !important; }"
        "table, th, td { border-color: #3e3e42 !important; }"
        "strong { color: #ffffff !important; }"
        "pre, hr { border-color: #3e3e42 !important; }"
        "tr:nth-child(even), blockquote { background: #252526 !important; }"
        ".butt { background: #3e3e42 !important; border-color: #5a5a5f !important; }"
        "::-webkit-scrollbar { width: 12px; height: 12px; }"
        "::-webkit-scrollbar-track { background: #2d2d30; border-radius: 6px; }"
        "::-webkit-scrollbar-thumb { background: #5a5a5f; border-radius: 6px; border: 2px solid #2d2d30; }"
        "::-webkit-scrollbar-thumb:hover { background: #787880; }"
        "::-webkit-scrollbar-corner { background: #2d2d30; }");
}

// The style sheet goes in as text through jsString(), so its quotes cannot end the script's
// literal. A document without a head gets the element at its root.
QString styleScript(const QString &css)
{
    return QStringLiteral("(function(){var s=document.createElement('style');s.textContent=%1;"
                          "(document.head||document.documentElement).appendChild(s);})();")
        .arg(jsString(css));
}

// Moves the body's margins into its padding, then pins the body to the visible part of a view
// that is larger than its clip by the inverse ratio.
QString ratioScript(qreal ratio)
{
    // With a ratio of 0.8 the body becomes calc(100vw * 0.8) wide, the visible 80 percent of the
    // oversized view. QString::number() writes a decimal point in every locale, as CSS needs.
    const QString r = QString::number(ratio, 'g', 6);
    return QStringLiteral(
               "(function(){var b=document.body;if(!b)return;var c=getComputedStyle(b);"
               "['Top','Right','Bottom','Left'].forEach(function(e){"
               "var m=parseFloat(c['margin'+e])||0,p=parseFloat(c['padding'+e])||0;b.style['padding'+e]=(m+p)+'px';});"
               "var s=document.createElement('style');s.textContent="
               "'html{overflow:hidden !important;}body{position:fixed !important;left:0 !important;top:0 !important;"
               "width:calc(100vw * %1) !important;height:calc(100vh * %1) !important;max-width:none !important;"
               "min-height:0 !important;margin:0 !important;box-sizing:border-box !important;overflow:auto !important;}';"
               "(document.head||document.documentElement).appendChild(s);})();")
        .arg(r);
}

// Cuts the "#" off the fragment and decodes its percent escapes before looking for the element; an
// unknown id does nothing.
const char *const anchorScript =
    "if (location.hash) { var e = document.getElementById(decodeURIComponent(location.hash.slice(1))); "
    "if (e) e.scrollIntoView(); }";

// The saved sizes kept the name of the browser class from before it moved into the web module.
QString settingsKey(const QWidget *window)
{
    // Just a key equal to the class name is replaced. Any other key is used as it is, for saving
    // and restoring alike.
    const QString key = WindowStateStore::keyFor(window, QString());
    return key == QLatin1String(window->metaObject()->className()) ? QStringLiteral("WebBrowser") : key;
}

} // namespace

WebBrowserWindow::WebBrowserWindow(QWidget *parent)
    : WebBrowser(parent)
{
}

WebBrowserWindow::~WebBrowserWindow() = default;

MyWebBrowser *WebBrowserWindow::view() const
{
    return m_view.data();
}

// Tells a window framed by an MDI area from a free one. Geometry is saved and restored for the
// free one alone.
bool WebBrowserWindow::inSubWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget()) != nullptr;
}

// The order matters: setNavigationIcons() needs the view, the navigation bar and the address
// field, and applyThemeColors() styles the widgets that exist when it runs.
void WebBrowserWindow::createBrowser()
{
    trace("createBrowser");
    m_searchBar = nullptr;
    m_zoomFactor = 1.0;
    // This setting is global: it applies to the network access of the whole process, not to this
    // window alone.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    m_view = new MyWebBrowser;
    // Both slots hang on the same signal and run in the order of connection, so the address is up
    // to date before the page is worked on.
    connect(m_view, &QWebEngineView::loadFinished, this, &WebBrowserWindow::adjustLocation);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebBrowserWindow::finishLoading);
    connect(m_view, &QWebEngineView::titleChanged, this, &WebBrowserWindow::adjustTitle);
    connect(m_view, &QWebEngineView::loadProgress, this, &WebBrowserWindow::setProgress);
    connect(m_view, &QWebEngineView::urlChanged, this, &WebBrowser::pageUrlChanged);

    m_navigationBar = addToolBar(QStringLiteral("Navigation"));
    m_locationEdit = new QLineEdit(this);
    QSizePolicy policy = m_locationEdit->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    m_locationEdit->setSizePolicy(policy);
    m_locationEdit->resize(500, 25);
    connect(m_locationEdit, &QLineEdit::returnPressed, this, &WebBrowserWindow::changeLocation);
    setNavigationIcons();

    m_progressBar = new QProgressBar;
    m_progressBar->setMaximumWidth(150);
    m_progressBar->setMaximumHeight(16);
    m_progressBar->setTextVisible(false);
    // Hidden until setProgress() gets its first value below 100.
    m_progressBar->hide();
    statusBar()->addPermanentWidget(m_progressBar);

    setWindowTitle(QStringLiteral("BRISEL.browser"));
    // Below a ratio of 1 the view is put into a clip, and injectIntoPage() fits the client's own
    // pages to the visible part under the same condition.
    if (devicePixelRatioF() < 1.0)
        setCentralWidget(new WebViewClip(this, m_view));
    else
        setCentralWidget(m_view);

    auto *search = new QAction(QStringLiteral("Search"), this);
    search->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F9)});
    connect(search, &QAction::triggered, this, &WebBrowserWindow::openSearch);
    // Added to the window itself, so that Ctrl+F and F9 work without a visible button for this
    // action.
    addAction(search);
    applyThemeColors();
}

// The order of the calls here is the order of the buttons in the bar.
void WebBrowserWindow::setNavigationIcons()
{
    trace("setNavigationIcons");
    auto pageAction = [this](QWebEnginePage::WebAction which, const char *icon) {
        // The view supplies these actions, carries them out and enables or disables them, for
        // instance Back on the first page. The other buttons need a slot of this window.
        QAction *action = m_view->pageAction(which);
        action->setIcon(createBrowserIcon(QLatin1String(icon)));
        m_navigationBar->addAction(action);
        // The toolbar may have no widget for an action, hence the test.
        if (QWidget *button = m_navigationBar->widgetForAction(action))
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return action;
    };
    auto own = [this](const char *icon, const QString &text, const QKeySequence &shortcut) {
        QAction *action = m_navigationBar->addAction(createBrowserIcon(QLatin1String(icon)), text);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        return action;
    };
    pageAction(QWebEnginePage::Back, ":/pics/svg/zurueck.svg");
    pageAction(QWebEnginePage::Forward, ":/pics/svg/vor.svg");
    m_navigationBar->addSeparator();
    pageAction(QWebEnginePage::Reload, ":/pics/svg/reload.svg")->setToolTip(QStringLiteral("Neu laden"));
    pageAction(QWebEnginePage::Stop, ":/pics/svg/stop.svg");
    m_navigationBar->addSeparator();
    connect(own(":/pics/svg/drucken.svg", QStringLiteral("Print"), QKeySequence()), &QAction::triggered, this,
            &WebBrowserWindow::printpage);
    connect(own(":/pics/svg/speichern_unter.svg", QStringLiteral("Save As"), QKeySequence()), &QAction::triggered,
            this, &WebBrowserWindow::saveAsFile);
    m_navigationBar->addSeparator();
    connect(own(":/pics/svg/__text.svg", QStringLiteral("Zoom -"), QKeySequence(Qt::CTRL | Qt::Key_Minus)),
            &QAction::triggered, this, &WebBrowserWindow::decreaseSize);
    connect(own(":/pics/svg/zoom.svg", QStringLiteral("Reset zoom"), QKeySequence(Qt::CTRL | Qt::Key_0)),
            &QAction::triggered, this, &WebBrowserWindow::resetSize);
    connect(own(":/pics/svg/+_text.svg", QStringLiteral("Zoom +"), QKeySequence(Qt::CTRL | Qt::Key_Plus)),
            &QAction::triggered, this, &WebBrowserWindow::increaseSize);
    m_navigationBar->addWidget(m_locationEdit);
    connect(own(":/pics/svg/suchen.svg", QStringLiteral("Search"), QKeySequence()), &QAction::triggered, this,
            &WebBrowserWindow::openSearch);
}

// Can be called again when the theme changes. Each widget is tested, since the bars are missing
// until createBrowser() has made them.
void WebBrowserWindow::applyThemeColors()
{
    trace("applyThemeColors");
    const bool dark = ThemeColors::isDarkMode();
    const QString background = ThemeColors::backgroundColor().name();
    const QString text = ThemeColors::textColor().name();
    const QString border = dark ? QStringLiteral("#3e3e42") : QStringLiteral("#cccccc");
    const QString surface = dark ? QStringLiteral("#2d2d30") : QStringLiteral("#f0f0f0");
    const QString selection = dark ? QStringLiteral("#094771") : QStringLiteral("#cce8ff");
    const QString hover = dark ? QStringLiteral("#3e3e42") : QStringLiteral("#e0e0e0");
    // The call of arg() with several values fills all places in one pass, and a number such as %2
    // may occur more than once.
    setStyleSheet(QStringLiteral("QMainWindow { background-color: %1; }QMenuBar { background-color: %2; color: %3; }"
                                 "QMenuBar::item:selected { background-color: %4; }QMenu { background-color: %2; "
                                 "color: %3; border: 1px solid %5; }QMenu::item:selected { background-color: %4; }"
                                 "QStatusBar { background-color: %2; color: %3; }")
                      .arg(background, surface, text, selection, border));
    if (m_navigationBar)
        m_navigationBar->setStyleSheet(
            QStringLiteral("QToolBar { background-color: %1; border: none; spacing: 3px; padding: 2px; }QToolButton "
                           "{ background-color: transparent; border: none; padding: 4px; border-radius: 3px; }"
                           "QToolButton:hover { background-color: %2; }QToolButton:pressed { background-color: %3; }")
                .arg(surface, hover, selection));
    if (m_locationEdit)
        m_locationEdit->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid "
                                                     "%3; border-radius: 3px; padding: 4px; }QLineEdit:focus { "
                                                     "border-color: #0078d4; }")
                                          .arg(background, text, border));
    if (m_progressBar)
        m_progressBar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: 1px solid %2; "
                                                    "border-radius: 3px; }QProgressBar::chunk { background-color: "
                                                    "#0078d4; border-radius: 2px; }")
                                         .arg(surface, border));
}

// Takes a web address, a file URL, a path or a bare file name. The result is kept in m_address
// even when there is no view to show it.
void WebBrowserWindow::loadUrl(const QUrl &url)
{
    trace("loadUrl");
    m_address = url.toString();
    // A bare name the server handed over means its file in the transfer directory.
    const QString inTransferDir = QDir::tempPath() + QLatin1Char('/') + m_address;
    // With a temporary directory of /tmp, "report.html" becomes "/tmp/report.html" if that exists.
    // An empty address is left out, because the joined path would then be the directory itself,
    // which does exist.
    if (!m_address.isEmpty() && QFileInfo::exists(inTransferDir))
        m_address = inTransferDir;
    // The probe serves the debug message alone; the way of loading is chosen below without it.
    QFile probe(m_address);
    if (!probe.open(QIODevice::ReadOnly))
        qCDebug(lcWebViews) << "WebBrowserWindow::loadUrl: no readable file, loading as an address:" << m_address;
    if (m_view) {
        // A page of the help or transfer folders is shown through the scheme that serves its
        // pictures and style sheets; any other local file reads nothing beside it.
        const QUrl address(m_address, QUrl::TolerantMode);
        const bool file = !m_address.isEmpty() && QFileInfo::exists(m_address);
        // An existing path is taken as it stands, a file URL is turned into its path, and anything
        // else becomes an empty string, for which urlFor() returns an empty address.
        const QUrl served = LocalPageScheme::urlFor(file ? m_address : address.isLocalFile() ? address.toLocalFile() : QString());
        if (!served.isEmpty())
            m_view->setUrl(served);
        else if (file)
            m_view->setUrl(QUrl::fromLocalFile(m_address));
        else
            m_view->load(address);
    }
    // Shows the address at once; adjustLocation() replaces it with the view's real one when the
    // load has ended.
    if (m_locationEdit)
        m_locationEdit->setText(m_address);
}

void WebBrowserWindow::changeLocation()
{
    trace("changeLocation");
    if (!m_view || !m_locationEdit)
        return;
    QString typed = m_locationEdit->text();
    if (!typed.startsWith(QLatin1String("http://")) && !typed.startsWith(QLatin1String("https://")))
        typed.prepend(QLatin1String("http://"));
    m_view->load(QUrl(typed, QUrl::TolerantMode));
}

void WebBrowserWindow::adjustLocation()
{
    trace("adjustLocation");
    // The load can end while the window is closing, when the view has already been given up.
    if (!m_view || !m_locationEdit)
        return;
    // A served page shows as the file it is.
    const QUrl shown = m_view->url();
    const QString file = LocalPageScheme::localFile(shown);
    // For an address outside the scheme localFile() returns an empty string, and the address is
    // shown unchanged.
    QUrl location = file.isEmpty() ? shown : QUrl::fromLocalFile(file);
    // The address made from the file has no fragment, so it is put back: help.html#print keeps its
    // "#print" in the field.
    location.setFragment(shown.fragment());
    m_locationEdit->setText(location.toString());
}

void WebBrowserWindow::adjustTitle(const QString &title)
{
    trace("adjustTitle");
    setWindowTitle(title);
}

void WebBrowserWindow::setProgress(int p)
{
    trace("setProgress");
    // The value 100 is left to finishLoading(). Showing the bar for it could bring it back after
    // the load had ended.
    if (p > 99 || !m_progressBar)
        return;
    m_progressBar->setValue(p);
    m_progressBar->show();
    statusBar()->showMessage(QStringLiteral("Loading... %1%").arg(p));
}

void WebBrowserWindow::finishLoading(bool ok)
{
    trace("finishLoading");
    if (m_progressBar)
        m_progressBar->hide();
    // A failed load leaves the page without the injected styles and scripts.
    if (!ok) {
        statusBar()->showMessage(QStringLiteral("Load failed"), 3000);
        return;
    }
    statusBar()->showMessage(QStringLiteral("Done"), 2000);
    injectIntoPage();
}

QString WebBrowserWindow::statusText() const
{
    return statusBar()->currentMessage();
}

QUrl WebBrowserWindow::pageUrl() const
{
    return m_view ? m_view->url() : QUrl();
}

void WebBrowserWindow::setDefaultTextEncoding(const QString &encoding)
{
    if (m_view)
        m_view->settings()->setDefaultTextEncoding(encoding);
}

// Has to run after every successful load, because a new document has none of the styles added to
// the one before.
void WebBrowserWindow::injectIntoPage()
{
    if (!m_view)
        return;
    QWebEnginePage *page = m_view->page();
    const QUrl current = m_view->url();
    // The client's own pages are those from files, from the resources or from the scheme of
    // LocalPageScheme.
    const bool local = current.scheme() == QLatin1String("file") || current.scheme() == QLatin1String("qrc")
                       || current.scheme() == QLatin1String(LocalPageScheme::name());
    const QString helpBase = HilfeChatClient::baseUrl();
    // An empty base means that no help server is known, and then no page counts as one of its
    // pages.
    const bool helpPage = !helpBase.isEmpty() && current.toString().startsWith(helpBase + QStringLiteral("/hilfe/seite/"));
    // Only the client's own pages follow the dark theme; a foreign page keeps its light look.
    const bool dark = ThemeColors::isDarkMode() && (local || helpPage);
    // Foreign pages get the light style as well, which sets font and scrollbars but leaves their
    // colours alone.
    page->runJavaScript(styleScript(dark ? darkStyle() : lightStyle()));

    const qreal ratio = m_view->devicePixelRatioF();
    const QUrl origin = current.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const bool helpOriginPage = m_helpOrigin.isValid() && !m_helpOrigin.isEmpty() && origin == m_helpOrigin;
    // Pages of the help origin are fitted to the clip although they do not follow the dark theme.
    // Other foreign pages keep their own layout, since pinning the body could break it.
    if (ratio < 1.0 && (local || helpPage || helpOriginPage))
        page->runJavaScript(ratioScript(ratio));
    // Comes last, because the styles before it change the layout and the scroll position found by
    // the engine may no longer fit.
    if (current.hasFragment())
        page->runJavaScript(QLatin1String(anchorScript));
}

// Works as a switch: with the bar open it closes it, otherwise it builds a new one. The search
// text in m_lastSearch outlives the bar.
void WebBrowserWindow::openSearch()
{
    trace("openSearch");
    if (m_searchBar) {
        removeToolBar(m_searchBar);
        m_searchBar->deleteLater();
        // Cleared at once, because the deletion is deferred and a further call must not take the
        // old bar for an open one.
        m_searchBar = nullptr;
        return;
    }
    m_searchBar = new QToolBar(this);
    QAction *close = m_searchBar->addAction(QIcon(QStringLiteral(":/pics/abbrechen_rot.png")), QStringLiteral("Close"));
    auto *field = new QLineEdit(this);
    field->setMaximumWidth(200);
    // The bar takes over the field, so both are deleted together.
    m_searchBar->addWidget(field);
    QAction *backward = m_searchBar->addAction(QIcon(QStringLiteral(":/pics/zurueck.png")), QStringLiteral("Backward"));
    backward->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QAction *forward = m_searchBar->addAction(QIcon(QStringLiteral(":/pics/vor.png")), QStringLiteral("Forward"));
    // F3 and Shift+F3 belong to actions of the bar and work just while it is open.
    forward->setShortcut(QKeySequence(Qt::Key_F3));
    addToolBar(Qt::BottomToolBarArea, m_searchBar);
    // Searches with each typed character. Emptying the field searches for an empty text, which
    // makes the engine clear its highlighting.
    connect(field, &QLineEdit::textChanged, this, &WebBrowserWindow::searchForward);
    // Reads m_lastSearch when triggered, so a repeated search uses the latest text and not the one
    // from when the bar was built.
    connect(forward, &QAction::triggered, this, [this]() { searchForward(m_lastSearch); });
    connect(backward, &QAction::triggered, this, [this]() { searchBackward(m_lastSearch); });
    connect(close, &QAction::triggered, this, [this]() {
        // openSearch() would open a new bar if this one were already gone, so it is called as a
        // close only while there is one.
        if (m_searchBar)
            openSearch();
    });
    m_searchBar->show();
    field->setFocus();
}

void WebBrowserWindow::searchForward(const QString &search)
{
    trace("searchForward");
    m_lastSearch = search;
    if (m_view)
        m_view->page()->findText(search);
}

void WebBrowserWindow::searchBackward(const QString &search)
{
    trace("searchBackward");
    m_lastSearch = search;
    if (m_view)
        m_view->page()->findText(search, QWebEnginePage::FindBackward);
}

// Repeats the last search in the named direction. Words other than "forward" and "backward" are
// ignored.
void WebBrowserWindow::forBackSearch(const QString &direction)
{
    trace("forBackSearch");
    if (direction == QLatin1String("forward"))
        searchForward(m_lastSearch);
    else if (direction == QLatin1String("backward"))
        searchBackward(m_lastSearch);
}

// The zoom steps all go through here, which keeps the remembered factor, the view and the status
// message together.
void WebBrowserWindow::applyZoom(double factor)
{
    m_zoomFactor = factor;
    if (m_view)
        m_view->setZoomFactor(factor);
    // Rounded because repeated steps of 0.1 are not exact in binary; a factor of 1.1 shows as
    // "Zoom: 110%".
    statusBar()->showMessage(QStringLiteral("Zoom: %1%").arg(qRound(factor * 100)), 2000);
}

void WebBrowserWindow::increaseSize()
{
    trace("increaseSize");
    // The last step is cut at the limit: from 2.95 it leads to 3.0, and further calls stay there.
    applyZoom(qMin(m_zoomFactor + 0.1, 3.0));
}

void WebBrowserWindow::decreaseSize()
{
    trace("decreaseSize");
    // From 0.3 one step leads to 0.25 and not to 0.2. The web engine accepts no factor below 0.25.
    applyZoom(qMax(m_zoomFactor - 0.1, 0.25));
}

void WebBrowserWindow::resetSize()
{
    trace("resetSize");
    applyZoom(1.0);
}

// Returns the file behind m_address, given as a path or as a file URL, and an empty string for
// anything else, directories included. It goes by the address handed to loadUrl(), not by links
// followed since.
QString WebBrowserWindow::localFile() const
{
    if (!m_address.isEmpty() && QFileInfo(m_address).isFile())
        return m_address;
    const QUrl url(m_address, QUrl::TolerantMode);
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
        return url.toLocalFile();
    return QString();
}

void WebBrowserWindow::showPrintRefusal()
{
    auto *message = new Dialog(QStringLiteral("BRISEL"), QStringLiteral("Printing is only allowed for local files."),
                               QString(), QStringLiteral("information"), this, Qt::WindowStaysOnTopHint, true);
    QPalette palette = message->palette();
    const QPixmap background(QStringLiteral(":pics/BRISEL_11_bg.png"));
    // If the picture is missing the dialog keeps its normal background.
    if (!background.isNull())
        palette.setBrush(QPalette::All, message->backgroundRole(), QBrush(background));
    message->setPalette(palette);
    QPushButton *button = message->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border-image: url(:pics/BRISEL_11_btn_dialog_gruen.png); padding-right: 10px; text-align: left; "
        "min-width: 88px; }"
        "QPushButton:focus { border-image: url(:pics/BRISEL_11_btn_dialog_gelb.png); outline: none; }"
        "QPushButton:hover { border-image: url(:pics/BRISEL_11_btn_dialog_gruen_grau.png); }"
        "QPushButton:focus:hover { border-image: url(:pics/BRISEL_11_btn_dialog_gelb_grau.png); }"));
    QAction *ok = message->getAction(QStringLiteral("OK"));
    // F12 closes the dialog like the button's action.
    ok->setShortcut(QKeySequence(Qt::Key_F12));
    connect(ok, &QAction::triggered, message, &QWidget::close);
    message->adjustSize();
    message->show();
}

// Refuses web addresses before a dialog appears, then asks for the printer and leaves the output
// to printLocalFile().
void WebBrowserWindow::printpage()
{
    trace("printpage");
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (m_address.contains(QLatin1String("www")) || m_address.contains(QLatin1String("http://"))) {
        showPrintRefusal();
        return;
    }
    // The dialog runs an event loop of its own in which this window can be deleted. Everything
    // after it depends on this pointer.
    const QPointer<WebBrowserWindow> self(this);
    ModalScope scope({this});
    // Without a parent: the browser may be closed and deleted while the dialog runs.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer);
    dialog->setWindowModality(Qt::ApplicationModal);
    scope.setDialog(dialog);
    const int result = scope.exec();
    // Deleted before the result is judged, so that no way out leaves it behind. If it is already
    // gone the pointer is null.
    delete dialog.data();
    // Tests self ahead of the call below, which uses members of this window.
    if (!self || scope.cancelled() || result != QDialog::Accepted)
        return;
    printLocalFile(&printer);
}

// Prints from the file's source, read again as UTF-8, and not from the engine's rendering.
// QTextDocument runs no scripts and knows a subset of HTML and CSS, so the paper can differ from
// the screen.
void WebBrowserWindow::printLocalFile(QPrinter *printer)
{
    const QString path = localFile();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcWebViews) << "cannot open file for printing";
        return;
    }
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    // Applies where the HTML names no font of its own.
    document.setDefaultFont(QFont(QStringLiteral("Courier"), 10));
    document.print(printer);
}

// Writes the local file behind the page to a chosen target, as HTML or as plain text depending on
// the target's name. A web page has no such file and ends in a status message.
void WebBrowserWindow::saveAsFile()
{
    trace("saveAsFile");
    const QPointer<WebBrowserWindow> self(this);
    ModalScope scope({this});
    const QString target =
        FileDialogs::getSaveFileName(this, QStringLiteral("Save File"), QStringLiteral("webbrowser"),
                                     QStringLiteral("ASCII-Report.txt"), QStringLiteral("Text Files(*.txt *.html)"),
                                     QString(), QString());
    // The file dialog serves events, so the window may be gone; an empty target means that the
    // user gave up.
    if (!self || scope.cancelled() || target.isEmpty())
        return;
    // The source is read first: a target that already holds something stays as it was when
    // there is nothing to put there.
    const QString source = localFile();
    QFile in(source);
    if (source.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        statusBar()->showMessage(QStringLiteral("Nicht gespeichert: die Seite ist keine lesbare lokale Datei."), 5000);
        return;
    }
    const QString text = QString::fromUtf8(in.readAll());
    QByteArray bytes;
    if (target.contains(QLatin1String(".html")) || target.contains(QLatin1String(".htm"))) {
        // Latin-1 HTML says so, and keeps the characters Latin-1 lacks as references.
        bytes = EditorFiles::latin1Html(text);
    } else {
        QTextDocument document;
        document.setHtml(text);
        // The plain text drops all markup, and characters outside Latin-1 are lost here because
        // text has no references to stand for them.
        bytes = document.toPlainText().toLatin1();
    }
    // Takes the target's place at commit(), so a write that fails, on a full disk for instance,
    // leaves the previous file intact.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        statusBar()->showMessage(QStringLiteral("Nicht gespeichert: %1").arg(file.errorString()), 5000);
}

void WebBrowserWindow::saveWindowGeometry()
{
    trace("saveWindowGeometry");
    const QString key = settingsKey(this);
    const bool maximised = isMaximized();
    // A maximised window stores the size it would return to. Its present size would make the
    // window fill the screen even after leaving the maximised state.
    const QRect rect = maximised && normalGeometry().isValid() ? normalGeometry() : QRect(pos(), size());
    WindowState state = WindowStateStore::fromWidget(this, maximised, rect);
    // Marks the position as not to be kept; restoreWindowGeometry() applies size and maximised
    // state alone.
    state.skipPosition = true;
    WindowStateStore::save(key, state);
    std::fprintf(stderr, "BROWSER-GEOM save key='%s' %dx%d at %d,%d maximized=%d\n", key.toUtf8().constData(),
                 rect.width(), rect.height(), rect.x(), rect.y(), maximised ? 1 : 0);
    std::fflush(stderr);
}

// Resizes the window and returns whether the caller should show it maximised; it does not do that
// itself. A saved 1200x800 with the maximised mark gives a resize to 1200x800 and true. False
// means either a normal window or nothing saved.
bool WebBrowserWindow::restoreWindowGeometry()
{
    trace("restoreWindowGeometry");
    // In an MDI area the frame decides the size; closeEvent() saves nothing for such a window
    // either.
    if (inSubWindow())
        return false;
    const QString key = settingsKey(this);
    const WindowState state = WindowStateStore::load(key);
    std::fprintf(stderr, "BROWSER-GEOM restore key='%s' valid=%d %dx%d maximized=%d\n", key.toUtf8().constData(),
                 state.valid ? 1 : 0, state.geometry.width(), state.geometry.height(), state.maximized ? 1 : 0);
    std::fflush(stderr);
    if (!state.valid)
        return false;
    if (state.geometry.isValid())
        resize(state.geometry.size());
    return state.maximized;
}

// Meant to be called once per window: a second action with the same key would make the shortcut
// ambiguous, and Qt would trigger neither.
void WebBrowserWindow::closeOnEscape()
{
    trace("closeOnEscape");
    auto *escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, this, [this]() {
        // The parent is looked up when the key is pressed, so a window moved into a frame later is
        // handled too. Closing the frame makes QMdiSubWindow close this widget, so closeEvent()
        // still runs.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->close();
        else
            close();
    });
    addAction(escape);
}

void WebBrowserWindow::closeBrowser()
{
    trace("closeBrowser");
    close();
}

void WebBrowserWindow::closeEvent(QCloseEvent *event)
{
    trace("closeEvent");
    // Comes before the view is given up, while the window still has its final size.
    if (!inSubWindow())
        saveWindowGeometry();
    if (m_view) {
        // Deferred, since the close may have been started from one of the view's own events. The
        // pointer is cleared right away so that signals and calls arriving in between find no
        // view.
        m_view->deleteLater();
        m_view = nullptr;
    }
    event->accept();
}
