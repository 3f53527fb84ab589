#pragma once

#include <QDialog>
#include <QList>
#include <QString>

// Stand-in of the world-clock city choice: accepts the cities it was given.
class WorldClockConfigDialog : public QDialog
{
    Q_OBJECT

public:
    WorldClockConfigDialog(QList<QString> cities, QWidget *parent = nullptr);

    // Result 2: the remove button.
    static constexpr int RemoveResult = 2;
    QList<QString> selectedCities() const { return m_cities; }

private:
    QList<QString> m_cities;
};
