#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>

class MyWebBrowser;
class QIcon;
class QLineEdit;
class QToolBar;

// A tool-bar icon: the SVG drawn white on the theme's function-key colour.
QIcon createBrowserIcon(const QString &svgPath);

// The client's own browser window: local files (among them those the server placed in the
// transfer directory), web pages and the help chat's pages, with search, zoom, printing and
// saving of local files. Creators get it from create() (no parent), call createBrowser,
// optionally closeOnEscape, then loadUrl, and show it. The window itself lives in the web
// module (WebBrowserWindow), so the web engine is loaded with the first browser.
class WebBrowser : public QMainWindow
{
    Q_OBJECT

public:
    // Null, after a message to the user, when the web module cannot be loaded.
    static WebBrowser *create();
    // The message that the web component is missing: not modal, and one window however often
    // it is shown.
    static QWidget *showUnavailableNotice();

    virtual void createBrowser() = 0;
    virtual void loadUrl(const QUrl &url) = 0;
    virtual void closeOnEscape() = 0;
    virtual void closeBrowser() = 0;
    virtual void saveWindowGeometry() = 0;
    // Restores the saved size of a loose browser; true when it is to be shown maximised.
    virtual bool restoreWindowGeometry() = 0;
    virtual void setNavigationIcons() = 0;
    virtual void applyThemeColors() = 0;

    // The page view: null until built and after the window closed.
    virtual MyWebBrowser *view() const = 0;
    // The address last given to loadUrl, a bare name of the transfer directory as its path.
    virtual QString address() const = 0;
    virtual double zoomFactor() const = 0;
    virtual QString lastSearch() const = 0;
    virtual QToolBar *searchBar() const = 0;
    virtual QLineEdit *locationEdit() const = 0;
    // The origin of a help service whose pages get the pixel-ratio compensation too.
    virtual QUrl helpOrigin() const = 0;
    virtual void setHelpOrigin(const QUrl &origin) = 0;

    // The text of the status bar now.
    virtual QString statusText() const = 0;
    // The page's address now; empty without a view.
    virtual QUrl pageUrl() const = 0;
    virtual void setDefaultTextEncoding(const QString &encoding) = 0;

signals:
    // The page's address changed (a link followed, a new load).
    void pageUrlChanged(const QUrl &url);

public slots:
    virtual void printpage() = 0;
    virtual void searchForward(const QString &search) = 0;
    virtual void searchBackward(const QString &search) = 0;
    virtual void adjustLocation() = 0;
    virtual void changeLocation() = 0;
    virtual void adjustTitle(const QString &title) = 0;
    virtual void setProgress(int p) = 0;
    virtual void finishLoading(bool ok) = 0;
    virtual void saveAsFile() = 0;
    virtual void increaseSize() = 0;
    virtual void decreaseSize() = 0;
    virtual void resetSize() = 0;
    virtual void openSearch() = 0;
    virtual void forBackSearch(const QString &direction) = 0;

protected:
    using QMainWindow::QMainWindow;
};
