/*
 * Paints a fixed 600 by 400 window and drives it with three timers: one raises the opacity, one
 * lowers it and one moves the progress segment. showSplash starts the fade-in and puts an event
 * filter on the application. finish, called from outside or by that filter, swaps the fade-in for
 * the fade-out, whose last step stops the timers, removes the filter and closes the window. The
 * timers need a running event loop; showSplash and setStatusMessage therefore process pending
 * events themselves.
 */
#include "SplashScreen.h"

#include "ThemeColors.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>

#include <cmath>

QPointer<SplashScreen> SplashScreen::s_instance;

namespace {

constexpr int splashWidth = 600;
constexpr int splashHeight = 400;
// At one step per 20 ms a full fade takes 17 steps, about 340 ms.
constexpr double fadeStep = 0.06;
// Covers x from 200 to 399; the moving segment is cut off at these edges.
const QRect progressTrack(200, 340, 200, 4);
const QColor gold(QStringLiteral("#D4AF37"));

// Width that keeps the picture's proportions at the given height: 300 by 100 drawn 50 high becomes
// 150 wide. The fallback covers a picture that did not load and one without a height, which would
// divide by zero.
int scaledWidth(const QSvgRenderer *renderer, int height, int fallback)
{
    if (!renderer->isValid())
        return fallback;
    const QSize natural = renderer->defaultSize();
    if (natural.height() <= 0)
        return fallback;
    return int(std::lround(double(natural.width()) * height / natural.height()));
}

} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
{
    // Bypassing the window manager on X11 means nobody else places or stacks the window, so this
    // class centres, raises and lowers it itself.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                   | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFixedSize(splashWidth, splashHeight);

    // Chosen once here, while paintEvent asks for the dark mode at each repaint.
    m_logo = new QSvgRenderer(ThemeColors::isDarkMode() ? QStringLiteral(":/pics/svg/brisel_logo_dark.svg")
                                                        : QStringLiteral(":/pics/svg/brisel_logo_light.svg"),
                              this);
    m_picture = new QSvgRenderer(QStringLiteral(":/pics/svg/splash_12.svg"), this);

    m_fadeInTimer = new QTimer(this);
    m_fadeInTimer->setInterval(20);
    connect(m_fadeInTimer, &QTimer::timeout, this, &SplashScreen::fadeInStep);
    m_fadeOutTimer = new QTimer(this);
    m_fadeOutTimer->setInterval(20);
    connect(m_fadeOutTimer, &QTimer::timeout, this, &SplashScreen::fadeOutStep);
    m_animationTimer = new QTimer(this);
    m_animationTimer->setInterval(30);
    connect(m_animationTimer, &QTimer::timeout, this, &SplashScreen::animationStep);

    s_instance = this;
}

SplashScreen::~SplashScreen()
{
    // A splash constructed later has taken over the entry and must keep it when an older one is
    // destroyed.
    if (s_instance == this)
        s_instance = nullptr;
}

SplashScreen *SplashScreen::instance()
{
    return s_instance.data();
}

void SplashScreen::showSplash()
{
    QScreen *screen = screenForUser();
    centerOnScreen(screen);
    m_opacity = 0.0;
    m_progress = 0;
    // Set before show(), so the window does not flash up at full opacity before the fade begins.
    setWindowOpacity(0.0);
    // Watches for windows that open meanwhile: none of them may end up beneath the splash.
    qApp->installEventFilter(this);
    show();
    raise();
    // The window system may have placed it elsewhere.
    centerOnScreen(screen);
    startAnimation();
    m_fadeInTimer->start();
    // Lets the window appear even if the caller goes on working without returning to the event
    // loop.
    QCoreApplication::processEvents();
}

void SplashScreen::startAnimation()
{
    m_progress = 0;
    m_animationTimer->start();
}

QScreen *SplashScreen::screenForUser() const
{
    // The screen of the active window comes first, then the one under the mouse pointer, then the
    // primary screen, which can be null when there is no screen at all.
    if (QWidget *active = QApplication::activeWindow()) {
        if (QScreen *screen = active->screen())
            return screen;
    }
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

void SplashScreen::centerOnScreen(QScreen *screen)
{
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // On a free area of 1920 by 1080 at the origin the centre is (959, 539), so the window moves
    // to (659, 339).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void SplashScreen::finish(QWidget *window)
{
    Q_UNUSED(window);
    // Both fades change m_opacity, so the fade-in must stop first. From an opacity of 0.5 the
    // fade-out takes 9 steps, about 180 ms.
    m_fadeInTimer->stop();
    m_fadeOutTimer->start();
}

void SplashScreen::setStatusMessage(const QString &text)
{
    m_statusMessage = text;
    update();
    // Other pending events, user input and timers included, are also handled inside this call, so
    // the caller must be ready for their handlers to run here.
    QCoreApplication::processEvents();
}

void SplashScreen::applyOpacity()
{
    setWindowOpacity(m_opacity);
}

void SplashScreen::fadeInStep()
{
    m_opacity += fadeStep;
    // Cuts off the overshoot: the 17th step would reach 1.02.
    if (m_opacity >= 1.0) {
        m_opacity = 1.0;
        m_fadeInTimer->stop();
    }
    applyOpacity();
}

void SplashScreen::fadeOutStep()
{
    m_opacity -= fadeStep;
    if (m_opacity > 0.0) {
        applyOpacity();
        return;
    }
    m_opacity = 0.0;
    m_fadeOutTimer->stop();
    m_animationTimer->stop();
    // From here on opening windows no longer reach eventFilter, until showSplash installs it
    // again.
    qApp->removeEventFilter(this);
    close();
}

bool SplashScreen::waitsForUser(const QWidget *window)
{
    // Tool windows, tool tips (the toasts among them) and popups come and go by themselves.
    const Qt::WindowType type = window->windowType();
    // Compared for equality, not by bit: the values of tool windows, popups and tool tips contain
    // the bit of Qt::Window too.
    return type == Qt::Window || type == Qt::Dialog;
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of the application's objects, so the type test has to come before
    // the cast, and the splash's own Show event is left out.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType() && isVisible()) {
        auto *window = static_cast<QWidget *>(watched);
        // A question, an editor or the first form: the splash steps back under it at once
        // (before the window is mapped) and fades out; it does not come back.
        if (window->isWindow() && waitsForUser(window)) {
            lower();
            finish(window);
        }
    }
    // The event is only observed here, so the window that opens still receives it.
    return QWidget::eventFilter(watched, event);
}

void SplashScreen::animationStep()
{
    // Runs through 0, 2 and so on to 98 and starts again: 50 steps of 30 ms, one pass in 1.5
    // seconds.
    m_progress = (m_progress + 2) % 100;
    update();
}

int SplashScreen::logoWidth() const
{
    return scaledWidth(m_logo, 50, 100);
}

int SplashScreen::pictureWidth() const
{
    return scaledWidth(m_picture, 200, 200);
}

int SplashScreen::leftMargin() const
{
    // Centres logo, gap of 15 and picture as one group. With both fallback widths this is (600 -
    // 315) / 2 = 142, which puts the logo at 142 and the picture at 257.
    return (splashWidth - (pictureWidth() + logoWidth() + 15)) / 2;
}

QRect SplashScreen::logoRect() const
{
    // Top 230 plus height 50 ends at 280, as does the picture with 80 plus 200, so both stand on
    // one line.
    return QRect(leftMargin(), 230, logoWidth(), 50);
}

QRect SplashScreen::pictureRect() const
{
    return QRect(leftMargin() + logoWidth() + 15, 80, pictureWidth(), 200);
}

QRect SplashScreen::progressSegmentRect() const
{
    // At progress 0 the segment spans 140 to 199 and the result is empty; at 50 it spans 270 to
    // 329; at 98 it starts at 394 and only 6 pixels remain. paintEvent repeats the same formula,
    // so change both together.
    return QRect(140 + m_progress * 260 / 100, 340, 60, 4).intersected(progressTrack);
}

void SplashScreen::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const bool dark = ThemeColors::isDarkMode();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), dark ? QColor(50, 50, 50) : QColor(245, 245, 245));

    if (m_logo->isValid())
        m_logo->render(&painter, logoRect());
    if (m_picture->isValid())
        m_picture->render(&painter, pictureRect());

    QPen pen(gold, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawLine(20, 20, 20, 50);
    painter.drawLine(20, 20, 50, 20);
    painter.drawLine(580, 20, 580, 50);
    painter.drawLine(580, 20, 550, 20);
    painter.drawLine(20, 380, 20, 350);
    painter.drawLine(20, 380, 50, 380);
    painter.drawLine(580, 380, 580, 350);
    painter.drawLine(580, 380, 550, 380);

    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(QStringLiteral("#333333")) : QColor(QStringLiteral("#d0d0d0")));
    painter.drawRoundedRect(progressTrack, 2, 2);
    painter.save();
    // The whole segment is drawn and the clip cuts it, so it slides in and out at the track's
    // ends. The restore below lifts the clip again; the status line lies outside it and would not
    // appear otherwise.
    painter.setClipRect(progressTrack);
    painter.setBrush(gold);
    painter.drawRoundedRect(QRect(140 + m_progress * 260 / 100, 340, 60, 4), 2, 2);
    painter.restore();

    if (!m_statusMessage.isEmpty()) {
        QFont font = painter.font();
        font.setPointSize(9);
        painter.setFont(font);
        painter.setPen(dark ? QColor(200, 200, 200) : QColor(100, 100, 100));
        painter.drawText(QRect(50, 352, 500, 30), Qt::AlignCenter, m_statusMessage);
    }
}
