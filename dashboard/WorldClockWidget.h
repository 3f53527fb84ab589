#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

class QGridLayout;
class QLabel;
class QTimer;

// One city of the world clock's built-in table.
struct WorldClockCity
{
    QString code;
    QString name;
    QString country;
    QString timezone;
    QString countryCode;
};

// The world clock tile's contents: city code and local time of each selected city, three
// cities to a row. A press asks the tile to configure the cities.
class WorldClockWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WorldClockWidget(QWidget *parent = nullptr);
    ~WorldClockWidget() override;

    void setSelectedCities(const QStringList &codes);
    QStringList selectedCities() const { return m_selectedCities; }

    static QList<WorldClockCity> availableCities();
    static WorldClockCity cityByCode(const QString &code);
    // Six cities for a user in that country, never the user's own country first.
    static QStringList defaultCities(QString countryCode);
    // The current time in the zone as "HH:mm"; "--:--" for an invalid zone.
    static QString formatTime(const QTimeZone &zone);
    // The moment as "HH:mm" in the zone of that IANA id; "--:--" for an unknown zone.
    static QString timeText(const QDateTime &now, const QString &zoneId);

    QTimer *updateTimer() const { return m_updateTimer; }

signals:
    void configureRequested();

public slots:
    void updateTimes();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static void initializeCities();
    void setupUi();
    void rebuildDisplay();

    static QList<WorldClockCity> s_cities;
    static bool s_citiesInitialized;

    QStringList m_selectedCities;
    QGridLayout *m_layout = nullptr;
    QList<QLabel *> m_codeLabels;
    QList<QLabel *> m_timeLabels;
    QList<QString> m_timeZones; // parallel to the time labels
    QTimer *m_updateTimer = nullptr;
};
