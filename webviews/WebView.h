#pragma once

#include "FglTypes.h"
#include "WebField.h"

#include <QWebEngineView>

class WebPage;

// The browser field; its value is a web address. A page loaded from a local file never
// reaches other local files or remote addresses, except a map page for its own load.
class WebView : public QWebEngineView, public WebField
{
    Q_OBJECT
    Q_INTERFACES(WebField)

public:
    explicit WebView(QWidget *parent = nullptr);

    QString address() const override;
    void openAddress(const QString &fieldValue) override;
    void loadAddress(const QUrl &url) override;

signals:
    void fieldEvent(Fgl::Event event);

private:
    WebPage *m_mapPage = nullptr;
};
