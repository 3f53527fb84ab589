#pragma once

#include "WebPane.h"

#include <QPointer>

// The web module's pane: an engine view filling the widget.
class EnginePane : public WebPane
{
    Q_OBJECT

public:
    EnginePane(QWidget *parent, Options options);

    void load(const QUrl &url) override;
    void runJavaScript(const QString &code) override;
    void setPageBackground(const QColor &colour) override;
    QWebEngineView *engineView() const override;

private:
    QPointer<QWebEngineView> m_view;
};
