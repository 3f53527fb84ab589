#pragma once

#include <QWidget>

class QColor;
class QUrl;
class QWebEngineView;

// A web page inside a widget, for views that show a bundled page and talk to it by script.
// The web engine lives in a module loaded at the first pane (see WebModule); without it create()
// gives null and the caller shows WebModule::unavailableText() instead.
class WebPane : public QWidget
{
    Q_OBJECT

public:
    enum Option {
        NoOption = 0,
        // Page script messages go to the error stream, where the client's log sees them.
        ConsoleToStderr = 1,
        // Below a device pixel ratio of 1 the view is enlarged and clipped (see WebViewClip).
        ClipBelowUnitRatio = 2,
        // For views beside a form's fields: the page never takes the keyboard focus.
        NeverFocused = 4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Null when the web module cannot be loaded.
    static WebPane *create(QWidget *parent, Options options = NoOption);

    virtual void load(const QUrl &url) = 0;
    virtual void runJavaScript(const QString &code) = 0;
    virtual void setPageBackground(const QColor &colour) = 0;
    // The engine's view inside, for callers that work with the page itself.
    virtual QWebEngineView *engineView() const = 0;

signals:
    void loadFinished(bool ok);
    void titleChanged(const QString &title);

protected:
    using QWidget::QWidget;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WebPane::Options)
