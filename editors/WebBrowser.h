#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

class MyWebBrowser;
class QIcon;
class QLineEdit;
class QPrinter;
class QProgressBar;
#include <QToolBar>

// A tool-bar icon: the SVG drawn white on the theme's function-key colour.
QIcon createBrowserIcon(const QString &svgPath);

// The client's own browser window: local files (among them those the server placed in the
// transfer directory), web pages and the help chat's pages, with search, zoom, printing and
// saving of local files. Creators build it without parent, call createBrowser, optionally
// closeOnEscape, then loadUrl, and show it.
class WebBrowser : public QMainWindow
{
    Q_OBJECT

public:
    explicit WebBrowser(QWidget *parent = nullptr);
    ~WebBrowser() override;

    void createBrowser();
    void loadUrl(const QUrl &url);
    void closeOnEscape();
    void closeBrowser();
    void saveWindowGeometry();
    // Restores the saved size of a loose browser; true when it is to be shown maximised.
    bool restoreWindowGeometry();
    void setNavigationIcons();
    void applyThemeColors();

    // The page view: null until built and after the window closed.
    MyWebBrowser *view() const;
    // The address last given to loadUrl, a bare name of the transfer directory as its path.
    QString address() const { return m_address; }
    double zoomFactor() const { return m_zoomFactor; }
    QString lastSearch() const { return m_lastSearch; }
    QToolBar *searchBar() const { return m_searchBar; }
    QLineEdit *locationEdit() const { return m_locationEdit; }
    // The origin of a help service whose pages get the pixel-ratio compensation too.
    QUrl helpOrigin() const { return m_helpOrigin; }
    void setHelpOrigin(const QUrl &origin) { m_helpOrigin = origin; }

    // The text of the status bar now.
    QString statusText() const;

public slots:
    void printpage();
    void searchForward(const QString &search);
    void searchBackward(const QString &search);
    void adjustLocation();
    void changeLocation();
    void adjustTitle(const QString &title);
    void setProgress(int p);
    void finishLoading(bool ok);
    void saveAsFile();
    void increaseSize();
    void decreaseSize();
    void resetSize();
    void openSearch();
    void forBackSearch(const QString &direction);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The local file that address means (a local-file URL counts as its path); empty for a
    // web address.
    QString localFile() const;
    void printLocalFile(QPrinter *printer);
    void showPrintRefusal();
    void injectIntoPage();
    void applyZoom(double factor);
    bool inSubWindow() const;

    QString m_address;
    QPointer<MyWebBrowser> m_view;
    QLineEdit *m_locationEdit = nullptr;
    QToolBar *m_navigationBar = nullptr;
    QProgressBar *m_progressBar = nullptr;
    double m_zoomFactor = 1.0;
    QUrl m_helpOrigin;
    QString m_lastSearch;
    QPointer<QToolBar> m_searchBar;
};
