#include "WebBrowser.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTextBrowser>

WebBrowser::WebBrowser(QWidget *parent)
    : QMainWindow(parent)
{
}

void WebBrowser::createBrowser()
{
    if (!view) {
        view = new QTextBrowser(this);
        setCentralWidget(view);
    }
}

void WebBrowser::closeOnEscape()
{
    m_closeOnEscape = true;
}

void WebBrowser::loadUrl(QUrl url)
{
    baseUrl = url;
    if (view)
        view->setSource(url);
}

bool WebBrowser::restoreWindowGeometry()
{
    return false;
}

void WebBrowser::saveWindowGeometry()
{
}

void WebBrowser::closeBrowser()
{
    close();
}

void WebBrowser::closeEvent(QCloseEvent *event)
{
    saveWindowGeometry();
    if (view)
        view->deleteLater();
    QMainWindow::closeEvent(event);
}

void WebBrowser::keyPressEvent(QKeyEvent *event)
{
    if (m_closeOnEscape && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
