#pragma once

#include <QWidget>

class QTimer;

// An animated row of dots (the wait animation of the status line).
class DotWaveWidget : public QWidget
{
public:
    explicit DotWaveWidget(QWidget *parent = nullptr);

    void start();
    void stop();

private:
    QTimer *m_timer;
};
