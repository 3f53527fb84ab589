#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTimer;

// One toast: a frameless top-level message that fades in, stays for its duration (paused
// while the mouse is on it), fades out and deletes itself. It never takes the focus.
class ToastWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    // type: 0 success, 1 error, 2 warning, 3 information; any other value looks like 3
    // without a symbol. durationMs <= 0 keeps the toast until it is dismissed.
    ToastWidget(const QString &message, int type, int durationMs, QWidget *parent = nullptr);

    qreal opacity() const;
    void setOpacity(qreal value);

    // Shows it and starts the fade-in.
    void show();
    // Fades it out; ignored while it fades out already.
    void dismiss();

    QTimer *displayTimer() const { return m_displayTimer; }
    bool isFadingOut() const;
    QString symbol() const;
    QColor backgroundColor() const { return getBackgroundColor(); }
    QColor textColor() const { return getTextColor(); }
    QLabel *messageLabel() const { return m_messageLabel; }
    QPushButton *closeButton() const { return m_closeButton; }

    // The time the mouse pause leaves once the pointer has gone.
    static constexpr int hoverResumeMs = 1000;

signals:
    void dismissed();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void onFadeInFinished();
    void onFadeOutFinished();
    void startFadeOut();

private:
    void setupUI(const QString &message);
    void setupAnimations();
    QColor getBackgroundColor() const;
    QColor getTextColor() const;

    QLabel *m_iconLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QTimer *m_displayTimer = nullptr;
    QPropertyAnimation *m_fadeIn = nullptr;
    QPropertyAnimation *m_fadeOut = nullptr;
    QGraphicsOpacityEffect *m_opacityEffect = nullptr;
    int m_type = 3;
    bool m_dark = false;
    int m_duration = 0;
    bool m_hoverPaused = false;
};
