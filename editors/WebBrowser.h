#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

class QTextBrowser;

// Stand-in of the web browser window: a text browser instead of the embedded web page.
class WebBrowser : public QMainWindow
{
    Q_OBJECT

public:
    explicit WebBrowser(QWidget *parent = nullptr);

    void createBrowser();
    void closeOnEscape();
    void loadUrl(QUrl url);
    // Restores the saved size of a loose browser; true when it was saved maximised.
    bool restoreWindowGeometry();
    void saveWindowGeometry();
    void closeBrowser();

    // The page view: null until built and after closing.
    QPointer<QTextBrowser> view;
    // The remembered base address.
    QUrl baseUrl;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_closeOnEscape = false;
};
