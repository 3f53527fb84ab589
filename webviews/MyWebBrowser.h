#pragma once

#include <QWebEngineView>

// The browser's page view, with a context menu of reload, select all and copy only, showing a
// BrowserPage.
class MyWebBrowser : public QWebEngineView
{
    Q_OBJECT

public:
    // The parent is not taken: the view is placed by the window that shows it.
    explicit MyWebBrowser(QWidget *parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
