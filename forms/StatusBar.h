#pragma once

#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QTimer>

class DotWaveWidget;
class QColor;
class QLabel;
class QProgressBar;

// The status line of a form window: MESSAGE and ERROR texts, the wait and progress display
// and the overwrite marker "OVR".
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    void displayMessage(QString text);
    void displayError(QString text);
    void displayComment(QString text);

    void showProgress(const QString &text);
    void updateProgress(int percent, const QString &text);
    void hideProgress();
    bool isProgressVisible() const;

    void toggleOverwriteMode();
    bool isOverwriteMode() const { return m_overwrite; }

    // Parts a test looks at and drives; the progress parts exist once progress was shown, the
    // overwrite marker once overwrite was first switched on.
    QLabel *messageLabel() const { return m_messageLabel; }
    QLabel *overwriteLabel() const { return m_ovrLabel; }
    QWidget *progressPanel() const { return m_progressPanel; }
    QLabel *progressTextLabel() const { return m_progressText; }
    QProgressBar *progressBar() const { return m_progressBar; }
    DotWaveWidget *dotAnimation() const { return m_dots; }
    QTimer *blinkTimer() const { return m_blinkTimer; }
    QTimer *pendingClear() const { return m_pendingClear; }

    // Read by the form's key handling; flipped only by toggleOverwriteMode.
    bool m_overwrite = false;

public slots:
    void clearStylesheet();
    void changeBackground();
    void animateProgress();

private:
    static QString escaped(QString text);
    void armPendingClear();
    void ensureProgressPanel();
    void showText(const QString &text, const QColor &background, const QColor &foreground);

    QLabel *m_messageLabel = nullptr;
    QLabel *m_ovrLabel = nullptr;
    QPointer<QTimer> m_pendingClear;
    QTimer *m_blinkTimer = nullptr;
    bool m_blinkToggle = false;
    QWidget *m_progressPanel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    DotWaveWidget *m_dots = nullptr;
    QLabel *m_progressText = nullptr;
    QTimer *m_pulseTimer = nullptr;
    int m_pulseValue = 0;
    bool m_pulseRising = true;
};
