#pragma once

#include "FglTypes.h"

#include <QWebEngineView>

class WebPage;

// The browser field; its value is a web address. A page loaded from a local file never
// reaches other local files or remote addresses, except a map page for its own load.
class WebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebView(QWidget *parent = nullptr);

    QString name;
    QString colName;
    QString defaultValue;

    // Loads a field value: a file the server placed in the temporary directory is loaded
    // from there (the query kept); a map address gets its own page with local access granted
    // for this load only. Every other load starts isolated again.
    void openAddress(const QString &fieldValue);
    void loadAddress(const QUrl &url);

signals:
    void fieldEvent(Fgl::Event event);

private:
    WebPage *m_mapPage = nullptr;
};
