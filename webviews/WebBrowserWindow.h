/*
 * Declares a window built around one web view, with the address, zoom factor, last search and help
 * origin kept as its own state and handed out unchanged by inline getters. Apart from the
 * constructor and destructor, the public interface consists of overrides of WebBrowser, so callers
 * can work through that base class. The view and the search bar sit in QPointers, which turn null
 * when the object is destroyed, while the other widgets are plain pointers that start as null.
 */
#pragma once

#include "WebBrowser.h"

#include <QPointer>
#include <QString>
#include <QToolBar>
#include <QUrl>

class MyWebBrowser;
class QLineEdit;
class QPrinter;
class QProgressBar;

// The browser window of the web module (see WebBrowser).
class WebBrowserWindow : public WebBrowser
{
    Q_OBJECT

public:
    explicit WebBrowserWindow(QWidget *parent = nullptr);
    ~WebBrowserWindow() override;

    void createBrowser() override;
    void loadUrl(const QUrl &url) override;
    void closeOnEscape() override;
    void closeBrowser() override;
    void saveWindowGeometry() override;
    bool restoreWindowGeometry() override;
    void setNavigationIcons() override;
    void applyThemeColors() override;

    MyWebBrowser *view() const override;
    QString address() const override { return m_address; }
    double zoomFactor() const override { return m_zoomFactor; }
    QString lastSearch() const override { return m_lastSearch; }
    // Null before a bar is set and again after the bar is destroyed, so test the result at each
    // use.
    QToolBar *searchBar() const override { return m_searchBar; }
    QLineEdit *locationEdit() const override { return m_locationEdit; }
    QUrl helpOrigin() const override { return m_helpOrigin; }
    // Stores the origin and nothing more: the call itself does not touch a page that is already
    // loaded.
    void setHelpOrigin(const QUrl &origin) override { m_helpOrigin = origin; }

    QString statusText() const override;
    QUrl pageUrl() const override;
    void setDefaultTextEncoding(const QString &encoding) override;

public slots:
    void printpage() override;
    void searchForward(const QString &search) override;
    void searchBackward(const QString &search) override;
    void adjustLocation() override;
    void changeLocation() override;
    void adjustTitle(const QString &title) override;
    void setProgress(int p) override;
    void finishLoading(bool ok) override;
    void saveAsFile() override;
    void increaseSize() override;
    void decreaseSize() override;
    void resetSize() override;
    void openSearch() override;
    void forBackSearch(const QString &direction) override;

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
    // The class is only forward declared here, so code that calls into the view needs its full
    // header.
    QPointer<MyWebBrowser> m_view;
    QLineEdit *m_locationEdit = nullptr;
    QToolBar *m_navigationBar = nullptr;
    QProgressBar *m_progressBar = nullptr;
    double m_zoomFactor = 1.0;
    QUrl m_helpOrigin;
    QString m_lastSearch;
    QPointer<QToolBar> m_searchBar;
};
