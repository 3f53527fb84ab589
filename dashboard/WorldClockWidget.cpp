/*
 * Shows the code and local time of the chosen cities in a grid and refreshes them by a timer. The
 * codes set from outside are looked up in a static table filled on first use; rebuildDisplay turns
 * the hits into label pairs and zone ids kept at matching indexes, and updateTimes walks those
 * lists to write the texts. The constructor creates the timer but showEvent starts it, so a hidden
 * widget costs no refreshes.
 */
#include "WorldClockWidget.h"

#include "DashboardClock.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

QList<WorldClockCity> WorldClockWidget::s_cities;
bool WorldClockWidget::s_citiesInitialized = false;

WorldClockWidget::WorldClockWidget(QWidget *parent)
    : QWidget(parent)
{
    initializeCities();
    setupUi();
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(60000);
    connect(m_updateTimer, &QTimer::timeout, this, &WorldClockWidget::updateTimes);
}

WorldClockWidget::~WorldClockWidget()
{
    m_updateTimer->stop();
}

void WorldClockWidget::initializeCities()
{
    if (s_citiesInitialized)
        return;
    s_citiesInitialized = true;
    s_cities = {
        {"NYC", "New York", "USA", "America/New_York", "US"},
        {"LON", "London", "UK", "Europe/London", "GB"},
        {"SHA", "Shanghai", "China", "Asia/Shanghai", "CN"},
        {"TYO", "Tokyo", "Japan", "Asia/Tokyo", "JP"},
        {"DXB", "Dubai", "UAE", "Asia/Dubai", "AE"},
        {"HKG", "Hong Kong", "HK", "Asia/Hong_Kong", "HK"},
        {"SIN", "Singapore", "Singapore", "Asia/Singapore", "SG"},
        {"SYD", "Sydney", "Australia", "Australia/Sydney", "AU"},
        {"SAO", QStringLiteral("São Paulo"), "Brazil", "America/Sao_Paulo", "BR"},
        {"BOM", "Mumbai", "India", "Asia/Kolkata", "IN"},
        {"BER", "Berlin", "Germany", "Europe/Berlin", "D"},
    };
}

QList<WorldClockCity> WorldClockWidget::availableCities()
{
    initializeCities();
    return s_cities;
}

// The match is exact and case-sensitive. An unknown code gives a city with empty fields, which
// rebuildDisplay recognises by its empty code.
WorldClockCity WorldClockWidget::cityByCode(const QString &code)
{
    initializeCities();
    for (const WorldClockCity &city : std::as_const(s_cities)) {
        if (city.code == code)
            return city;
    }
    return WorldClockCity();
}

QStringList WorldClockWidget::defaultCities(QString countryCode)
{
    initializeCities();
    countryCode = countryCode.toUpper().trimmed();
    // The table files Germany under "D", so the ISO code must be turned into that before
    // comparing; otherwise Berlin would count as a foreign city.
    if (countryCode == QLatin1String("DE"))
        countryCode = QStringLiteral("D");
    QStringList result;
    // First pass: foreign cities in table order. "us" becomes "US", New York is passed over, and
    // the result is LON, SHA, TYO, DXB, HKG, SIN.
    for (const WorldClockCity &city : std::as_const(s_cities)) {
        if (result.size() < 6 && city.countryCode != countryCode)
            result << city.code;
    }
    // Own-country cities fill the list only if the foreign ones left it short of six.
    for (const WorldClockCity &city : std::as_const(s_cities)) {
        if (result.size() < 6 && !result.contains(city.code))
            result << city.code;
    }
    return result;
}

namespace {

QString formatTimeAt(const QDateTime &now, const QTimeZone &zone)
{
    return zone.isValid() ? now.toTimeZone(zone).toString(QStringLiteral("HH:mm")) : QStringLiteral("--:--");
}

} // namespace

QString WorldClockWidget::formatTime(const QTimeZone &zone)
{
    return formatTimeAt(DashboardClock::now(), zone);
}

QString WorldClockWidget::timeText(const QDateTime &now, const QString &zoneId)
{
    return formatTimeAt(now, QTimeZone(zoneId.toLatin1()));
}

void WorldClockWidget::setupUi()
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_layout->setSpacing(8);
}

void WorldClockWidget::setSelectedCities(const QStringList &codes)
{
    m_selectedCities = codes;
    rebuildDisplay();
    updateTimes();
}

void WorldClockWidget::rebuildDisplay()
{
    // The labels are deleted at once and all three lists are cleared with them, so that
    // updateTimes cannot meet a dangling pointer or a label without its zone.
    for (QLabel *label : std::as_const(m_codeLabels)) {
        m_layout->removeWidget(label);
        delete label;
    }
    for (QLabel *label : std::as_const(m_timeLabels)) {
        m_layout->removeWidget(label);
        delete label;
    }
    m_codeLabels.clear();
    m_timeLabels.clear();
    m_timeZones.clear();
    int c = 0;
    int r = 0;
    for (const QString &code : std::as_const(m_selectedCities)) {
        const WorldClockCity city = cityByCode(code);
        // Unknown codes take no grid cell, though selectedCities() still reports them.
        if (city.code.isEmpty())
            continue;
        auto *codeLabel = new QLabel(city.code, this);
        QFont codeFont = codeLabel->font();
        codeFont.setWeight(QFont::Bold);
        codeFont.setPointSize(8);
        codeLabel->setFont(codeFont);
        codeLabel->setStyleSheet(QStringLiteral("color: #b0b0b0;"));
        auto *timeLabel = new QLabel(QStringLiteral("--:--"), this);
        QFont timeFont = timeLabel->font();
        timeFont.setPointSize(10);
        timeFont.setWeight(QFont::Bold);
        timeLabel->setFont(timeFont);
        // A city takes two columns: the third (c = 2) gets columns 4 and 5, after which the fourth
        // starts row 1 at column 0.
        m_layout->addWidget(codeLabel, r, 2 * c, Qt::AlignRight);
        m_layout->addWidget(timeLabel, r, 2 * c + 1, Qt::AlignLeft);
        m_codeLabels << codeLabel;
        m_timeLabels << timeLabel;
        m_timeZones << city.timezone;
        if (++c > 2) {
            ++r;
            c = 0;
        }
    }
}

void WorldClockWidget::updateTimes()
{
    // One instant is read before the loop, so the cities cannot show different minutes when the
    // minute turns during the refresh.
    const QDateTime now = DashboardClock::now().toUTC();
    for (qsizetype i = 0; i < m_timeLabels.size(); ++i)
        m_timeLabels.at(i)->setText(timeText(now, m_timeZones.at(i)));
}

void WorldClockWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The texts may be stale after a hidden spell, and the timer's first tick is a full minute
    // away.
    updateTimes();
    m_updateTimer->start();
}

void WorldClockWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_updateTimer->stop();
}

void WorldClockWidget::mousePressEvent(QMouseEvent *event)
{
    // Taken here: passed on, the tile below would ask a second time.
    if (event->button() == Qt::LeftButton) {
        emit configureRequested();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
