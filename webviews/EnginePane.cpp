/*
 * Builds a pane around one QWebEngineView and forwards loading, scripts and background colour to
 * it. The options given to the constructor settle focus, console output and clipping; the view's
 * signals are passed on as the pane's own.
 */
#include "EnginePane.h"

#include "OlapPage.h"
#include "WebViewClip.h"

#include <QColor>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

EnginePane::EnginePane(QWidget *parent, Options options)
    : WebPane(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    if (options.testFlag(NeverFocused)) {
        setFocusPolicy(Qt::NoFocus);
        m_view->setFocusPolicy(Qt::NoFocus);
    } else {
        setFocusProxy(m_view);
    }
    // The page is replaced before the signals are connected, since titleChanged is taken from the
    // page the view has at that moment.
    if (options.testFlag(ConsoleToStderr))
        m_view->setPage(new OlapPage(m_view));
    if (options.testFlag(ClipBelowUnitRatio) && m_view->devicePixelRatioF() < 1.0)
        layout->addWidget(new WebViewClip(this, m_view));
    else
        layout->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebPane::loadFinished);
    connect(m_view->page(), &QWebEnginePage::titleChanged, this, &WebPane::titleChanged);
}

void EnginePane::load(const QUrl &url)
{
    // The QPointer turns null when the view is deleted elsewhere; calls are then dropped.
    if (m_view)
        m_view->load(url);
}

void EnginePane::runJavaScript(const QString &code)
{
    if (m_view && m_view->page())
        m_view->page()->runJavaScript(code);
}

void EnginePane::setPageBackground(const QColor &colour)
{
    if (m_view && m_view->page())
        m_view->page()->setBackgroundColor(colour);
}

QWebEngineView *EnginePane::engineView() const
{
    return m_view.data();
}
