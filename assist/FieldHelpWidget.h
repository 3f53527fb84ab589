#pragma once

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;

// The field help popup: a title, a scrollable rich-text help text and a closing hint in a
// small frameless window centred on the primary screen. It fades in, closes on Escape, Return,
// Enter or its button (fading out) and on a click outside (at once), and deletes itself.
class FieldHelpWidget : public QWidget
{
    Q_OBJECT

public:
    FieldHelpWidget(const QString &title, const QString &text, QWidget *parent = nullptr);

    // Places, shows, focuses and fades in.
    void showPopup();
    // Fades out unless it does so already.
    void closePopup();

    bool isFadingOut() const;
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *textLabel() const { return m_textLabel; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QPushButton *closeButton() const { return m_closeButton; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onFadeOutFinished();

private:
    void setupUI(const QString &title, const QString &text);
    void setupAnimations();
    void positionPopup();

    QLabel *m_titleLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QGraphicsOpacityEffect *m_opacityEffect = nullptr;
    QPropertyAnimation *m_fadeIn = nullptr;
    QPropertyAnimation *m_fadeOut = nullptr;
};
