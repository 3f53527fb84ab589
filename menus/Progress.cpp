/*
 * Shows a text with either a progress bar or moving dots under it; both exist the whole time and
 * one of them is hidden. Switching takes two steps: the hide call for one indicator also shows the
 * other and resizes the window, and the show call then puts the visible one at the end of the text
 * column. A new window starts with the dots running and the bar hidden.
 */
#include "Progress.h"

#include "DotWaveWidget.h"
#include "ThemeColors.h"
#include "followTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

Progress::Progress(QWidget *parent)
    : QFrame(parent)
{
    mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(16, 12, 16, 12);
    mainLayout->setSpacing(12);
    textLabel = new QLabel(this);
    headingLabel = new QLabel(this);
    bar = new QProgressBar(this);
    // The style sheet selects by this name, so border and background apply to the frame and not to
    // the labels inside it.
    setObjectName(QStringLiteral("progressDialog"));
    QFont heading = headingLabel->font();
    heading.setWeight(QFont::Weight(700));
    headingLabel->setFont(heading);
    followTheme(this, [this] {
        setStyleSheet(QStringLiteral("#progressDialog { background-color: %1; border: 1px solid %2; border-radius: 6px; }")
                          .arg(ThemeColors::progressBarBackground().name(), ThemeColors::progressBarBorder().name()));
        QPalette palette = textLabel->palette();
        palette.setBrush(QPalette::All, QPalette::WindowText, ThemeColors::textColor());
        textLabel->setPalette(palette);
        headingLabel->setPalette(palette);
    });
    dots = new DotWaveWidget(this);
    dots->stop();
    textColumn = new QVBoxLayout;
    textColumn->setSpacing(6);
    textColumn->addWidget(headingLabel);
    textColumn->addWidget(textLabel);
    mainLayout->addLayout(textColumn);
    setLayout(mainLayout);
    showProgressBar(true);
    setFrameStyle(0);
    setMinimumWidth(300);
    // Shown before any text update: the dots, as for a text without a value.
    bar->hide();
    textColumn->addWidget(dots);
}

Progress::~Progress() = default;

void Progress::setTitle(QString title)
{
    setWindowTitle(title);
}

void Progress::setText1(QString text)
{
    textLabel->setText(text);
}

void Progress::setText1(int value, QString text)
{
    // QProgressBar ignores a value outside its range, so with the default 0 to 100 a value of 150
    // leaves the bar as it is while the text still changes.
    bar->setValue(value);
    textLabel->setText(text);
}

void Progress::showNativeProgressbar()
{
    // The border and chunk colours are the same in both themes.
    bar->setStyleSheet(QStringLiteral(" QProgressBar { border: 2px solid %1; border-radius: 5px; text-align: center } "
                                      "QProgressBar::chunk { background-color: %2; } ")
                           .arg(ThemeColors::progressBarBorder().name(), ThemeColors::progressBarChunk().name()));
    bar->setFixedWidth(250);
    bar->setMaximumHeight(20);
    hideImageProgressbar();
    // Removing first lets a bar that an earlier call already put in the column move to its end;
    // for one not in it yet this does nothing.
    textColumn->removeWidget(bar);
    textColumn->addWidget(bar);
}

void Progress::showImageProgressbar()
{
    hideNativeProgressbar();
    textColumn->removeWidget(dots);
    textColumn->addWidget(dots);
}

void Progress::hideImageProgressbar()
{
    dots->stop();
    dots->hide();
    bar->show();
    adjustSize();
}

void Progress::hideNativeProgressbar()
{
    dots->start();
    dots->show();
    bar->hide();
    adjustSize();
}

void Progress::showProgressBar(bool on)
{
    if (on)
        dots->start();
    else
        dots->stop();
}
