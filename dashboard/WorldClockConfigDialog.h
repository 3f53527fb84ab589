#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The choice of the world clock tile's cities, each with its current time, and the removal
// of the tile. exec() gives 1 (OK), 0 (cancel) or 2 (remove the tile).
class WorldClockConfigDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RemoveResult = 2;

    WorldClockConfigDialog(const QStringList &currentCities, QWidget *parent = nullptr);

    // The ticked cities in table order.
    QStringList selectedCities() const;

    QPushButton *okButton() const { return m_okButton; }
    QPushButton *removeButton() const { return m_removeButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QList<QCheckBox *> checkBoxes() const { return m_checkBoxes; }
    QList<QLabel *> timeLabels() const { return m_timeLabels; }
    QTimer *timer() const { return m_timer; }

private slots:
    void updateTimeDisplay();
    void updateOkEnabled();

private:
    void setupUi();
    void createCityRow(QVBoxLayout *layout, const QString &code, const QString &name, const QString &country,
                       const QString &timezone, bool checked);

    QList<QCheckBox *> m_checkBoxes;
    QList<QLabel *> m_timeLabels;
    QList<QString> m_cityCodes;
    QList<QString> m_timeZones;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QTimer *m_timer = nullptr;
};
