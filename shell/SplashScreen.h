#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QScreen;
class QSvgRenderer;
class QTimer;

// The frameless window shown while a connection is set up and the first form is on its way:
// fades in, shows the logo and a picture, runs an indeterminate progress bar with one status
// line, and fades out when the first form window shows or the connection fails. It gives way to
// any window that opens meanwhile (a question, an editor), so it never covers one.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

    // The most recently constructed splash, null when none exists.
    static SplashScreen *instance();

    void showSplash();
    void startAnimation();
    QScreen *screenForUser() const;
    void centerOnScreen(QScreen *screen);
    // Starts fading out from the opacity reached; the window is hidden, not destroyed.
    void finish(QWidget *window);
    // Shows the line at once, even while the caller keeps the GUI thread busy.
    void setStatusMessage(const QString &text);

    // The timer steps; tests drive them instead of waiting.
    void fadeInStep();
    void fadeOutStep();
    void animationStep();

    double opacity() const { return m_opacity; }
    int progress() const { return m_progress; }
    QString statusMessage() const { return m_statusMessage; }
    QTimer *fadeInTimer() const { return m_fadeInTimer; }
    QTimer *fadeOutTimer() const { return m_fadeOutTimer; }
    QTimer *animationTimer() const { return m_animationTimer; }

    // Where the parts are drawn: logo, picture and the visible part of the progress segment.
    QRect logoRect() const;
    QRect pictureRect() const;
    QRect progressSegmentRect() const;

    // Windows of these kinds wait for the user; the splash gives way to them.
    static bool waitsForUser(const QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int logoWidth() const;
    int pictureWidth() const;
    int leftMargin() const;
    void applyOpacity();

    QSvgRenderer *m_logo = nullptr;
    QSvgRenderer *m_picture = nullptr;
    int m_progress = 0;
    QTimer *m_fadeInTimer = nullptr;
    QTimer *m_fadeOutTimer = nullptr;
    QTimer *m_animationTimer = nullptr;
    double m_opacity = 0.0;
    QString m_statusMessage;

    static QPointer<SplashScreen> s_instance;
};
