#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class DashboardView;
class QHideEvent;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Inserts the entry before the first one whose text sorts after it (locale collation, case
// ignored, digit runs as numbers); equal texts keep their arrival order.
void insertSorted(QListWidget *list, QListWidgetItem *item);

// The tile catalogue of one dashboard: a filterable, sorted list of the tiles the user can
// still add, each with a check box. Closing with OK subscribes the checked tiles at the server
// and adds them to the dashboard; "Abbruch" only unchecks. A tile removed from the dashboard
// comes back into the list.
class DashboardConfigurationWidget : public QWidget
{
    Q_OBJECT

public:
    // Each entry keeps its tile name under this role.
    static constexpr int nameRole = Qt::UserRole;

    DashboardConfigurationWidget();
    ~DashboardConfigurationWidget() override;

    // The dashboard this catalogue subscribes for.
    void setDashboard(DashboardView *view);
    DashboardView *dashboard() const;
    QString contextType() const { return m_contextType; }
    QString company() const { return m_firma; }
    QString database() const { return m_db; }

    void addItem(QString name, QString title, QString icon, QString runtxt, bool subscribed);
    void saveSettings();
    // True while the dashboard is being destroyed: closing then subscribes nothing.
    void setDiscarding(bool discarding) { m_closingWithoutSave = discarding; }

    QListWidget *listWidget() const { return m_listWidget; }
    // The filter and the buttons are built when the catalogue is first shown or asked for.
    QLineEdit *filterEdit();
    QPushButton *okButton();
    QPushButton *cancelButton();
    void setVisible(bool visible) override;

public slots:
    void closeWithoutSave();
    void filterItems(const QString &text);

signals:
    void updateItems();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void createWidget();
    void applyStyle();
    QListWidgetItem *makeEntry(const QString &name, const QString &title, const QString &icon) const;

    QHash<QString, QString> m_titles;
    QHash<QString, QString> m_icons;
    QHash<QString, QString> m_runtxts;
    QListWidget *m_listWidget = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    bool m_closingWithoutSave = false;
    QString m_contextType;
    QString m_firma;
    QString m_db;
    QPointer<DashboardView> m_view;
};
