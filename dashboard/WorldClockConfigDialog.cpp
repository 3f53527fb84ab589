/*
 * Builds a dialog with a tick box and a running time for each available city. setupUi creates the
 * rows and fills four parallel lists, in which one index stands for one city; ticking, reading the
 * selection and updating the times all go through that index. A timer refreshes the times each
 * second, and each toggle decides anew whether OK is enabled. The caller reads selectedCities()
 * after the dialog closes with OK.
 */
#include "WorldClockConfigDialog.h"

#include "ButtonStyle.h"
#include "DashboardClock.h"
#include "ThemeColors.h"
#include "WorldClockWidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char *const checkBoxStyle =
    "QCheckBox::indicator {    width: 16px;    height: 16px;    border: 2px solid #666;    border-radius: 3px;    "
    "background: white;}QCheckBox::indicator:checked {    background: #4a90d9;    border-color: #4a90d9;}"
    "QCheckBox::indicator:checked:hover {    background: #3a80c9;    border-color: #3a80c9;}"
    "QCheckBox::indicator:hover {    border-color: #4a90d9;}";

} // namespace

WorldClockConfigDialog::WorldClockConfigDialog(const QStringList &currentCities, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Weltzeit - Städte auswählen"));
    setMinimumWidth(350);
    // Must come first: the loops below need the filled lists, and updateOkEnabled needs the OK
    // button.
    setupUi();
    // Codes in currentCities that the table does not have match no box, so they are missing from
    // the selection later.
    for (qsizetype i = 0; i < m_cityCodes.size(); ++i)
        m_checkBoxes.at(i)->setChecked(currentCities.contains(m_cityCodes.at(i)));
    // Connected after the first ticks are set, so filling the boxes does not call the slot once
    // per city; the single call below sets the starting state.
    for (QCheckBox *box : std::as_const(m_checkBoxes))
        connect(box, &QCheckBox::toggled, this, &WorldClockConfigDialog::updateOkEnabled);
    updateOkEnabled();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &WorldClockConfigDialog::updateTimeDisplay);
    m_timer->start();
    // The timer first fires after a second; without this call the rows would show "--:--" until
    // then.
    updateTimeDisplay();
}

void WorldClockConfigDialog::setupUi()
{
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("Wählen Sie die Städte aus, deren Zeit angezeigt werden soll:"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setSpacing(4);
    // All rows start unticked; the constructor sets the ticks once the lists are complete.
    for (const WorldClockCity &city : WorldClockWidget::availableCities())
        createCityRow(rows, city.code, city.name, city.country, city.timezone, false);
    // Takes up spare height so that a few rows stay together at the top.
    rows->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    m_removeButton = new QPushButton(tr("Entfernen"), this);
    m_removeButton->setShortcut(QKeySequence(Qt::Key_Delete));
    m_removeButton->setToolTip(tr("Weltzeit-Kachel vom Dashboard entfernen"));
    ButtonStyle::applyStyle(m_removeButton, ButtonStyle::Cancel, QStringLiteral(":pics/svg/loeschen.svg"), 140);
    // Closes with a result of its own, so the caller can tell removal from OK (1) and cancel (0).
    connect(m_removeButton, &QPushButton::clicked, this, [this] { done(RemoveResult); });
    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setShortcut(QKeySequence(Qt::Key_F12));
    ButtonStyle::applyStyle(m_okButton, ButtonStyle::Ok, QStringLiteral(":pics/svg/ok_F12.svg"), 140);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    m_cancelButton = new QPushButton(tr("Abbruch"), this);
    m_cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    ButtonStyle::applyStyle(m_cancelButton, ButtonStyle::Cancel, QStringLiteral(":pics/svg/escape.svg"), 140);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    resize(520, 480);
    // The theme colours are read once here; a theme change while the dialog is open does not reach
    // this style sheet.
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }QLabel { color: %2; }")
                      .arg(ThemeColors::backgroundColor().name(), ThemeColors::textColor().name()));
}

void WorldClockConfigDialog::createCityRow(QVBoxLayout *layout, const QString &code, const QString &name,
                                           const QString &country, const QString &timezone, bool checked)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 2);
    // The row joins the list's layout before it gets widgets, so box and label, created with the
    // dialog as parent, move into the scrolled list when added.
    layout->addLayout(row);
    auto *box = new QCheckBox(QStringLiteral("%1 (%2)").arg(name, country), this);
    box->setChecked(checked);
    box->setStyleSheet(QLatin1String(checkBoxStyle));
    row->addWidget(box, 1);
    auto *time = new QLabel(QStringLiteral("--:--"), this);
    time->setMinimumWidth(50);
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont mono = time->font();
    mono.setFamily(QStringLiteral("monospace"));
    time->setFont(mono);
    row->addWidget(time, 0);
    // The four lists must grow together, one entry each per row; an entry missing in one would
    // pair cities with the wrong box or time zone.
    m_checkBoxes << box;
    m_timeLabels << time;
    m_cityCodes << code;
    m_timeZones << timezone;
}

QStringList WorldClockConfigDialog::selectedCities() const
{
    QStringList codes;
    // Walks the rows, not the order of ticking: ticking the third city and then the first returns
    // the first one first.
    for (qsizetype i = 0; i < m_checkBoxes.size(); ++i) {
        if (m_checkBoxes.at(i)->isChecked())
            codes << m_cityCodes.at(i);
    }
    return codes;
}

void WorldClockConfigDialog::updateTimeDisplay()
{
    // The time is taken once, so all rows show the same instant and cannot differ by a minute when
    // it changes during the loop.
    const QDateTime now = DashboardClock::now().toUTC();
    for (qsizetype i = 0; i < m_timeLabels.size(); ++i)
        m_timeLabels.at(i)->setText(WorldClockWidget::timeText(now, m_timeZones.at(i)));
}

void WorldClockConfigDialog::updateOkEnabled()
{
    // An empty selection cannot be confirmed with OK; taking the tile away is left to the remove
    // button, which stays enabled.
    m_okButton->setEnabled(!selectedCities().isEmpty());
}
