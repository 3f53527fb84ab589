#pragma once

#include <QMdiSubWindow>

#include <functional>

// Sub-window that draws a gold frame while it is its area's active one (when the
// "activeWindowGlow" setting is on) and reports an accepted close to its owner's callback with
// whether it was the current sub-window.
class ActiveBorderMdiSubWindow : public QMdiSubWindow
{
    Q_OBJECT

public:
    explicit ActiveBorderMdiSubWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~ActiveBorderMdiSubWindow() override;

    void setCloseCallback(std::function<void(bool)> callback) { m_closeCallback = std::move(callback); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void(bool)> m_closeCallback;
};
