#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Stand-in of the universal search popup: its store of recently worked-on records, kept
// newest first in the native settings store under "UniversalSearch/RecentItems" as the compact
// JSON text of an array of objects, and its list of navigation results. It shows no results.
class UniversalSearch : public QWidget
{
    Q_OBJECT

public:
    struct NavigationItem
    {
        QString program;
        QString title;
        QString category;
        QString description;
    };

    static constexpr int maxRecentItems = 25;

    // The created popup becomes instance().
    explicit UniversalSearch(QWidget *parent = nullptr);
    ~UniversalSearch() override;
    // Null until the main window created it.
    static UniversalSearch *instance();

    void setCompanyId(const QString &companyId);
    QString companyId() const { return m_companyId; }
    void showSearch();
    void addNavigationItem(const QString &program, const QString &title, const QString &category,
                           const QString &description);
    void clearNavigationItems();
    QList<NavigationItem> navigationItems() const { return m_navigationItems; }

    // Any thread. Ignores records without a serial above 0 or without a real table name; the
    // same table and serial is kept once, at the front, whoever stored it.
    static void addToRecent(QString company, QString userId, QString program, QString tableName,
                            int serial, QString id, QString text);

    static QString settingsOrganization() { return QStringLiteral("Brisel AG"); }
    static QString settingsApplication() { return QStringLiteral("Brisel Desktop Client"); }
    static QString recentItemsKey() { return QStringLiteral("UniversalSearch/RecentItems"); }

signals:
    void commandRequested(QString command);
    void navigationRequested(QString program);
    void recentRecordSelected(QString program, QString tableName, int seriell, QString id);

private:
    static QPointer<UniversalSearch> s_instance;
    QString m_companyId;
    QList<NavigationItem> m_navigationItems;
};
