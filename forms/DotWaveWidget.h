#pragma once

#include <QWidget>

// An animated row of dots bobbing on a sine wave (the wait animation of the status line and of
// the progress window). Its timer runs only while it is started and visible.
class DotWaveWidget : public QWidget
{
public:
    explicit DotWaveWidget(QWidget *parent = nullptr);

    void start();
    void stop();

    bool isRunning() const { return m_running; }
    bool isTimerActive() const { return m_timerId != 0; }
    double phase() const { return m_phase; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    int m_dotCount = 7;
    double m_phase = 0;
    int m_timerId = 0;
    bool m_running = false;
};
