#pragma once

#include <QPointer>
#include <QWidget>

class QWebEngineView;

// Hosts a web view on a screen with a device pixel ratio below 1: the view is made larger by
// the inverse ratio and the clip cuts it off, so the page (compensated by a script) fills the
// visible part and keeps its scrolling inside it.
class WebViewClip : public QWidget
{
    Q_OBJECT

public:
    WebViewClip(QWidget *parent, QWebEngineView *view);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWebEngineView> m_view;
};
