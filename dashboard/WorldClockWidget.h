#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// Stand-in of the world clock tile.
class WorldClockWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WorldClockWidget(QWidget *parent = nullptr);

    // The default city codes for a country code.
    static QList<QString> defaultCities(QString country);
};
