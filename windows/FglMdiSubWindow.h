#pragma once

#include "ActiveBorderMdiSubWindow.h"

// Sub-window of a 4GL form: it closes only when its form accepts the close (the form asks its
// 4GL program), and it reports no close to a callback.
class FglMdiSubWindow : public ActiveBorderMdiSubWindow
{
    Q_OBJECT

public:
    explicit FglMdiSubWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~FglMdiSubWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;
};
