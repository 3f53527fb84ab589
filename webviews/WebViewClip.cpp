/*
 * Keeps the hosted view at least as large as the clip, and enlarges it when the device pixel ratio
 * is below 1.
 */
#include "WebViewClip.h"

#include <QResizeEvent>
#include <QWebEngineView>

#include <cmath>

WebViewClip::WebViewClip(QWidget *parent, QWebEngineView *view)
    : QWidget(parent)
    , m_view(view)
{
    if (view) {
        view->setParent(this);
        setFocusProxy(view);
    }
}

QSize WebViewClip::sizeHint() const
{
    return m_view ? m_view->sizeHint() : QWidget::sizeHint();
}

void WebViewClip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_view)
        return;
    // At ratio 0.8 a width of 1000 gives 1250; from 1.0 up sizes match.
    const qreal ratio = qMin<qreal>(devicePixelRatioF(), 1.0);
    m_view->setGeometry(0, 0, int(std::ceil(width() / ratio)), int(std::ceil(height() / ratio)));
}
