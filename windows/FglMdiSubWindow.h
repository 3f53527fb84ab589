#pragma once

#include "ActiveBorderMdiSubWindow.h"

// Sub-window of a 4GL form: it closes only when its form agrees to close.
class FglMdiSubWindow : public ActiveBorderMdiSubWindow
{
    Q_OBJECT

public:
    explicit FglMdiSubWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void closeEvent(QCloseEvent *event) override;
};
