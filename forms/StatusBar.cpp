/*
 * Shows messages, errors and comments in one label, with a progress panel that takes the label's
 * place while it is up and an overwrite marker at the far end. A text is coloured through the
 * label's palette and removed by a timer after a delay; an error also starts a blink timer that
 * alternates the background. Both kinds of removal end in clearStylesheet, which stops the
 * blinking. The progress panel and the marker are created on first use, so code touching them has
 * to allow for null pointers.
 */
#include "StatusBar.h"

#include "DotWaveWidget.h"
#include "Trace.h"
#include "ThemeColors.h"
#include "followTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {
constexpr int clearDelayMs = 5000;
// One colour change per tick, so a full blink cycle takes 2 s.
constexpr int blinkMs = 1000;
}

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    TESK::trace("StatusBar", "StatusBar", "QWidget *parent");
    setObjectName(QStringLiteral("StatusBar"));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setAutoFillBackground(true);
    m_messageLabel = new QLabel(this);

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(blinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, &StatusBar::changeBackground);
    addWidget(m_messageLabel, 10);

    // The message label has to exist by now, since the callback uses it. The marker is built
    // later, if at all, hence the test; once it exists it follows theme changes from here.
    followTheme(this, [this] {
        QPalette barPalette = palette();
        barPalette.setColor(QPalette::Window, ThemeColors::statusBarBackground());
        barPalette.setColor(QPalette::WindowText, ThemeColors::statusBarText());
        setPalette(barPalette);
        QPalette textPalette = m_messageLabel->palette();
        textPalette.setColor(QPalette::WindowText, ThemeColors::statusBarText());
        m_messageLabel->setPalette(textPalette);
        if (m_ovrLabel)
            m_ovrLabel->setPalette(textPalette);
    });

    m_pulseTimer = new QTimer(this);
    m_pulseTimer->setInterval(50);
    connect(m_pulseTimer, &QTimer::timeout, this, &StatusBar::animateProgress);
}

// Call this before touching the panel's text, bar or dots; repeated calls return at once.
void StatusBar::ensureProgressPanel()
{
    // Built the first time progress is shown: most windows never show it, and each would style
    // and keep its widgets and the bar's own sheet.
    if (m_progressPanel)
        return;
    m_progressPanel = new QWidget(this);
    m_progressPanel->hide();
    auto *panelLayout = new QHBoxLayout(m_progressPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(8);
    m_progressText = new QLabel(m_progressPanel);
    m_progressBar = new QProgressBar(m_progressPanel);
    m_progressBar->setFixedSize(200, 16);
    m_progressBar->setTextVisible(false);
    // Tied to the panel, not the bar. The style sheet has the colours written into it as names, so
    // it must be rebuilt whenever the theme changes.
    followTheme(m_progressPanel, [this] {
        QPalette textPalette = m_progressText->palette();
        textPalette.setColor(QPalette::WindowText, ThemeColors::statusBarText());
        m_progressText->setPalette(textPalette);
        m_progressBar->setStyleSheet(
            QStringLiteral("QProgressBar { border: 1px solid %1; border-radius: 3px; text-align: center; "
                           "background: %2; } QProgressBar::chunk { background: %3; border-radius: 2px; }")
                .arg(ThemeColors::progressBarBorder().name(), ThemeColors::statusBarBackground().name(),
                     ThemeColors::progressBarChunk().name()));
    });
    m_dots = new DotWaveWidget(m_progressPanel);
    m_dots->hide();
    panelLayout->addWidget(m_progressText, 1);
    panelLayout->addWidget(m_progressBar, 0);
    panelLayout->addWidget(m_dots, 0);
    // Right after the message, before the permanent overwrite marker.
    insertWidget(1, m_progressPanel, 10);
}

// Makes a text fit for a label that may read it as rich text: "a<b", a line feed and "c" become
// "a&lt;b<br/>c". The '<' has to be replaced first, or the inserted <br/> would be escaped as
// well.
QString StatusBar::escaped(QString text)
{
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return text;
}

void StatusBar::armPendingClear()
{
    // A clear already pending is neither restarted nor replaced: a text shown shortly before
    // it fires goes with it.
    if (m_pendingClear)
        return;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // One timeout does three things: empties the label, resets the background and blinking, and
    // disposes of the timer. clearStylesheet also sets m_pendingClear to null, which lets the next
    // message arm a new timer.
    connect(timer, &QTimer::timeout, m_messageLabel, &QLabel::clear);
    connect(timer, &QTimer::timeout, this, &StatusBar::clearStylesheet);
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    m_pendingClear = timer;
    timer->start(clearDelayMs);
}

void StatusBar::showText(const QString &text, const QColor &background, const QColor &foreground)
{
    QPalette pal = m_messageLabel->palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(m_messageLabel->foregroundRole(), foreground);
    // A label does not paint its Window colour by itself; without this the background set above
    // would not show.
    m_messageLabel->setAutoFillBackground(true);
    m_messageLabel->setPalette(pal);
    m_messageLabel->setText(text);
}

void StatusBar::displayMessage(QString text)
{
    TESK::trace("StatusBar", "displayMessage", "QString text");
    // Trimming runs after escaping, so blanks at the ends go but a line feed there is already a
    // <br/> and stays. The leading space is added afterwards as a margin.
    showText(QLatin1Char(' ') + escaped(text).trimmed(), ThemeColors::statusBarBackground(),
             ThemeColors::statusBarText());
    armPendingClear();
}

void StatusBar::displayError(QString text)
{
    TESK::trace("StatusBar", "displayError", "QString text");
    showText(QLatin1String("<strong> ") + escaped(text).trimmed() + QLatin1String("</strong>"),
             ThemeColors::statusBarActiveBackground(), ThemeColors::statusBarErrorText());
    // A second error during the blinking leaves the timer running, so the rhythm is not restarted.
    if (!m_blinkTimer->isActive())
        m_blinkTimer->start(blinkMs);
    armPendingClear();
}

void StatusBar::displayComment(QString text)
{
    TESK::trace("StatusBar", "displayComment", "QString text");
    QPalette pal = m_messageLabel->palette();
    pal.setColor(QPalette::Window, ThemeColors::statusBarBackground());
    pal.setColor(m_messageLabel->foregroundRole(), ThemeColors::statusBarText());
    m_messageLabel->setPalette(pal);
    m_messageLabel->setText(text);
    // Each comment starts its own pair of one-shot timers instead of going through
    // armPendingClear, so several can be pending at once.
    QTimer::singleShot(clearDelayMs, m_messageLabel, &QLabel::clear);
    QTimer::singleShot(clearDelayMs, this, &StatusBar::clearStylesheet);
}

// The common end of a shown text, run by the timers of all three display methods. The text itself
// is emptied by a separate connection to QLabel::clear.
void StatusBar::clearStylesheet()
{
    m_messageLabel->setAutoFillBackground(false);
    m_pendingClear = nullptr;
    if (m_blinkTimer->isActive())
        m_blinkTimer->stop();
}

void StatusBar::changeBackground()
{
    QPalette pal = m_messageLabel->palette();
    // The toggle tells which colour comes next: true gives the active background, false the normal
    // one. It is not reset when the blinking stops, so the next error carries on from where it
    // was.
    if (m_blinkToggle) {
        pal.setColor(QPalette::Window, ThemeColors::statusBarActiveBackground());
        m_blinkToggle = false;
    } else {
        pal.setColor(QPalette::Window, ThemeColors::statusBarBackground());
        m_blinkToggle = true;
    }
    pal.setColor(m_messageLabel->foregroundRole(), ThemeColors::statusBarErrorText());
    m_messageLabel->setAutoFillBackground(true);
    m_messageLabel->setPalette(pal);
}

// Starts in the state without a known percentage: the dots run and the bar stays hidden until
// updateProgress brings a value of 0 or more.
void StatusBar::showProgress(const QString &text)
{
    TESK::trace(QStringLiteral("StatusBar"), QStringLiteral("showProgress"), text);
    ensureProgressPanel();
    m_messageLabel->hide();
    m_progressText->setText(text);
    m_pulseTimer->stop();
    m_progressBar->hide();
    m_dots->start();
    m_progressPanel->show();
}

void StatusBar::updateProgress(int percent, const QString &text)
{
    // Tested here so that the trace string is not built on each update while tracing is off.
    if (TESK::traceEnabled)
        TESK::trace(QStringLiteral("StatusBar"), QStringLiteral("updateProgress"),
                             QStringLiteral("%1%, %2").arg(percent).arg(text));
    ensureProgressPanel();
    // An empty text keeps the one shown, so a caller can update the percentage alone.
    if (!text.isEmpty())
        m_progressText->setText(text);
    // A negative percentage means the amount is unknown: dots instead of the bar. The display can
    // switch between the two from one call to the next.
    if (percent < 0) {
        m_pulseTimer->stop();
        m_progressBar->hide();
        m_dots->start();
    } else {
        m_dots->stop();
        m_progressBar->show();
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(percent);
    }
    // Covers an update without a preceding showProgress: the panel then replaces the message label
    // here.
    if (!m_progressPanel->isVisibleTo(this)) {
        m_messageLabel->hide();
        m_progressPanel->show();
    }
}

void StatusBar::hideProgress()
{
    TESK::trace("StatusBar", "hideProgress", "");
    m_pulseTimer->stop();
    // No progress was shown yet, so there is nothing to reset, and the widgets used below do not
    // exist.
    if (!m_progressPanel) {
        m_messageLabel->show();
        return;
    }
    m_dots->stop();
    m_progressPanel->hide();
    m_progressText->clear();
    m_progressBar->reset();
    m_messageLabel->show();
}

bool StatusBar::isProgressVisible() const
{
    // Asked of forms that are not shown yet too, so visibility is taken relative to the bar.
    return m_progressPanel && m_progressPanel->isVisibleTo(this);
}

void StatusBar::animateProgress()
{
    if (!m_progressBar)
        return;
    // Counts up and down in steps of 3, clipped at both ends: from 0 it reaches 99, the next step
    // gives 102 and is set to 100, then it falls through 97 to 1, and -2 becomes 0.
    if (m_pulseRising) {
        m_pulseValue += 3;
        if (m_pulseValue > 99) {
            m_pulseValue = 100;
            m_pulseRising = false;
        }
    } else {
        m_pulseValue -= 3;
        if (m_pulseValue <= 0) {
            m_pulseValue = 0;
            m_pulseRising = true;
        }
    }
    m_progressBar->setValue(m_pulseValue);
}

void StatusBar::toggleOverwriteMode()
{
    TESK::trace("StatusBar", "toggleOverwriteMode", "");
    m_overwrite = !m_overwrite;
    // Built the first time overwrite is switched on: most windows never show the marker, and
    // each would style and lay it out.
    if (!m_ovrLabel && m_overwrite) {
        // Takes its colour here, because the theme callback may have run before the label existed.
        m_ovrLabel = new QLabel(QStringLiteral("OVR"), this);
        QPalette textPalette = m_ovrLabel->palette();
        textPalette.setColor(QPalette::WindowText, ThemeColors::statusBarText());
        m_ovrLabel->setPalette(textPalette);
        addPermanentWidget(m_ovrLabel);
    }
    // Once built, the marker is kept and only shown or hidden.
    if (m_ovrLabel)
        m_ovrLabel->setVisible(m_overwrite);
}
