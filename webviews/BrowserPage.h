#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The page of the client's browser windows. What it shows may come from the server (files of
// the transfer directory, help pages, the help editor's pages): a local page reads no other
// file and no remote address, and is not moved on to another address without the user, as a
// meta refresh or a script's redirect would.
class BrowserPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit BrowserPage(QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
};
