/*
 * Builds one toast and runs its life as a chain: show() starts the fade-in, its end starts the
 * display timer, the timeout starts the fade-out, and the end of that emits dismissed() and closes
 * the widget. A left click or the close button enters the chain early through dismiss(). Both
 * fades write the opacity property, which passes the value on to a graphics effect. The colours
 * depend on the type and on the theme found at construction, so a later theme change leaves a
 * toast as it is.
 */
#include "ToastWidget.h"

#include "ThemeColors.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct ToastColours
{
    const char *lightBackground;
    const char *darkBackground;
    const char *lightText;
    const char *darkText;
    const char *symbol;
};

// Success, error, warning, information; every other type takes the last row without symbol.
const ToastColours toastColours[] = {
    {"#d4edda", "#2d5a3d", "#155724", "#a3d9a5", "\u2713"},
    {"#f8d7da", "#5a2d2d", "#721c24", "#f5c6cb", "\u2717"},
    {"#fff3cd", "#5a4a2d", "#856404", "#ffe69c", "\u26a0"},
    {"#cce5ff", "#2d4a5a", "#004085", "#b8daff", "\u2139"},
};

// A type outside 0 to 3, such as -1 or 7, gets the information colours instead of reading past the
// table.
const ToastColours &coloursOf(int type)
{
    return toastColours[type >= 0 && type <= 3 ? type : 3];
}

constexpr int toastFadeInMs = 200;
constexpr int toastFadeOutMs = 300;

} // namespace

ToastWidget::ToastWidget(const QString &message, int type, int durationMs, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_type(type)
    , m_dark(ThemeColors::isDarkMode())
    , m_duration(durationMs)
{
    // Leaves the corners outside the container's rounded border transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Turns the close() at the end of the fade-out into the deletion of the toast; pointers kept
    // elsewhere must allow for that.
    setAttribute(Qt::WA_DeleteOnClose);
    setupUI(message);
    setupAnimations();
}

QColor ToastWidget::getBackgroundColor() const
{
    const ToastColours &c = coloursOf(m_type);
    return QColor(QLatin1String(m_dark ? c.darkBackground : c.lightBackground));
}

QColor ToastWidget::getTextColor() const
{
    const ToastColours &c = coloursOf(m_type);
    return QColor(QLatin1String(m_dark ? c.darkText : c.lightText));
}

QString ToastWidget::symbol() const
{
    // Checks the range itself instead of using coloursOf, which would lend an unknown type the
    // symbol of row 3.
    return m_type >= 0 && m_type <= 3 ? QString::fromUtf8(toastColours[m_type].symbol) : QString();
}

void ToastWidget::setupUI(const QString &message)
{
    const QColor background = getBackgroundColor();
    const QString text = getTextColor().name();

    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("toastContainer"));
    // The selector by object name keeps background and border off the labels and the button
    // inside.
    container->setStyleSheet(QStringLiteral("#toastContainer {   background-color: %1;   border-radius: 8px;   "
                                            "border: 1px solid %2;}")
                                 .arg(background.name(), background.darker(120).name()));

    auto *row = new QHBoxLayout(container);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);

    m_iconLabel = new QLabel(symbol(), container);
    m_iconLabel->setFixedSize(20, 20);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_iconLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1;").arg(text));
    row->addWidget(m_iconLabel);

    // Long messages wrap at 350 pixels at most, so toasts differ in height; the stacking reads
    // each one's real height.
    m_messageLabel = new QLabel(message, container);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setMinimumWidth(200);
    m_messageLabel->setMaximumWidth(350);
    m_messageLabel->setStyleSheet(QStringLiteral("color: %1;font-size: 13px;").arg(text));
    row->addWidget(m_messageLabel, 1);

    m_closeButton = new QPushButton(QStringLiteral("\u00d7"), container);
    m_closeButton->setFixedSize(20, 20);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton {   background: transparent;   border: none;   color: %1;   "
                                                "font-size: 16px;   font-weight: bold;}QPushButton:hover {   color: %2;}")
                                     .arg(text, getTextColor().lighter(150).name()));
    connect(m_closeButton, &QPushButton::clicked, this, &ToastWidget::dismiss);
    row->addWidget(m_closeButton);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(container);
    // The manager reads width() and height() before the first show, so the final size must be
    // settled here.
    adjustSize();
}

void ToastWidget::setupAnimations()
{
    m_opacityEffect = new QGraphicsOpacityEffect(this);
    // Starts invisible, so that the toast does not flash at full strength before the fade-in
    // begins.
    m_opacityEffect->setOpacity(0.0);
    setGraphicsEffect(m_opacityEffect);

    // The name must match the Q_PROPERTY in the header; through it the animation calls setOpacity
    // for each step.
    m_fadeIn = new QPropertyAnimation(this, "opacity", this);
    m_fadeIn->setDuration(toastFadeInMs);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fadeIn, &QPropertyAnimation::finished, this, &ToastWidget::onFadeInFinished);

    m_fadeOut = new QPropertyAnimation(this, "opacity", this);
    m_fadeOut->setDuration(toastFadeOutMs);
    m_fadeOut->setStartValue(1.0);
    m_fadeOut->setEndValue(0.0);
    m_fadeOut->setEasingCurve(QEasingCurve::InCubic);
    connect(m_fadeOut, &QPropertyAnimation::finished, this, &ToastWidget::onFadeOutFinished);

    m_displayTimer = new QTimer(this);
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer, &QTimer::timeout, this, &ToastWidget::startFadeOut);
}

qreal ToastWidget::opacity() const
{
    return m_opacityEffect->opacity();
}

void ToastWidget::setOpacity(qreal value)
{
    m_opacityEffect->setOpacity(value);
}

void ToastWidget::show()
{
    // QWidget::show is not virtual: called through a QWidget pointer it would skip the fade-in and
    // leave the toast at opacity 0.
    QWidget::show();
    m_fadeIn->start();
}

bool ToastWidget::isFadingOut() const
{
    return m_fadeOut->state() == QAbstractAnimation::Running;
}

void ToastWidget::dismiss()
{
    if (isFadingOut())
        return;
    // Otherwise the timeout could call startFadeOut a second time.
    m_displayTimer->stop();
    startFadeOut();
}

void ToastWidget::startFadeOut()
{
    // A toast dismissed while it fades in must not have its display time started afterwards.
    m_fadeIn->stop();
    m_fadeOut->start();
}

void ToastWidget::onFadeInFinished()
{
    // A duration of 0 or less never starts the timer, so such a toast waits for a click or
    // dismiss().
    if (m_duration > 0 && !isFadingOut())
        m_displayTimer->start(m_duration);
}

void ToastWidget::onFadeOutFinished()
{
    // Emitted before close(), while the toast is still whole: the manager finds it through
    // sender() and takes it off its list.
    emit dismissed();
    close();
}

void ToastWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        dismiss();
    }
    QWidget::mousePressEvent(event);
}

void ToastWidget::enterEvent(QEnterEvent *event)
{
    // Only a running display time is paused. During a fade, or for a toast without a time limit,
    // the flag stays false and leaveEvent starts nothing.
    if (m_displayTimer->isActive()) {
        m_displayTimer->stop();
        m_hoverPaused = true;
    }
    QWidget::enterEvent(event);
}

void ToastWidget::leaveEvent(QEvent *event)
{
    if (m_hoverPaused) {
        m_hoverPaused = false;
        // The time left before the pause is not kept: whether 4500 ms or 200 ms remained, the
        // toast stays hoverResumeMs, 1000 ms, from here.
        m_displayTimer->start(hoverResumeMs);
    }
    QWidget::leaveEvent(event);
}
