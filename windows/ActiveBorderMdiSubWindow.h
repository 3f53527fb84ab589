#pragma once

#include <QMdiSubWindow>

#include <functional>

// Sub-window that draws a gold border while it is the active one (when the glow is enabled)
// and reports an accepted close to an optional callback with "was the current sub-window".
class ActiveBorderMdiSubWindow : public QMdiSubWindow
{
    Q_OBJECT

public:
    explicit ActiveBorderMdiSubWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    void setCloseCallback(std::function<void(bool)> callback) { m_closeCallback = std::move(callback); }
    static void setActiveGlowEnabled(bool enabled);
    static bool isActiveGlowEnabled();

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(bool)> m_closeCallback;
};
