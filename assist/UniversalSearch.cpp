#include "UniversalSearch.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {
// Sessions of several connections may store at the same time; each read-modify-write of
// the list must not lose the other's record.
QMutex s_recentMutex;
} // namespace

void UniversalSearch::addToRecent(QString company, QString userId, QString program,
                                  QString tableName, int serial, QString id, QString text)
{
    tableName = tableName.trimmed();
    if (serial <= 0 || tableName.isEmpty()
        || tableName.toLower() == QLatin1String("unknown"))
        return;

    QMutexLocker lock(&s_recentMutex);
    QSettings store(settingsOrganization(), settingsApplication());
    QJsonArray items =
        QJsonDocument::fromJson(store.value(recentItemsKey()).toByteArray()).array();

    for (int i = items.size() - 1; i >= 0; --i) {
        const QJsonObject item = items.at(i).toObject();
        if (item.value(QLatin1String("tableName")).toString() == tableName
            && item.value(QLatin1String("seriell")).toInt() == serial)
            items.removeAt(i);
    }

    QJsonObject record;
    record.insert(QLatin1String("firma"), company.trimmed());
    record.insert(QLatin1String("userId"), userId.trimmed());
    record.insert(QLatin1String("program"), program.trimmed());
    record.insert(QLatin1String("tableName"), tableName);
    record.insert(QLatin1String("seriell"), serial);
    record.insert(QLatin1String("id"), id.trimmed());
    record.insert(QLatin1String("text"), text.trimmed());
    record.insert(QLatin1String("timestamp"),
                  QDateTime::currentDateTime().toString(Qt::ISODate));
    items.prepend(record);
    while (items.size() > maxRecentItems)
        items.removeLast();

    store.setValue(recentItemsKey(), QJsonDocument(items).toJson(QJsonDocument::Compact));
    store.sync();
}

QPointer<UniversalSearch> UniversalSearch::s_instance;

UniversalSearch::UniversalSearch(QWidget *parent)
    : QWidget(parent, Qt::Popup)
{
    s_instance = this;
}

UniversalSearch::~UniversalSearch() = default;

UniversalSearch *UniversalSearch::instance()
{
    return s_instance.data();
}

void UniversalSearch::setCompanyId(const QString &companyId)
{
    m_companyId = companyId;
}

void UniversalSearch::showSearch()
{
    show();
    activateWindow();
}

void UniversalSearch::addNavigationItem(const QString &program, const QString &title, const QString &category,
                                        const QString &description)
{
    for (const NavigationItem &item : std::as_const(m_navigationItems)) {
        if (item.program == program)
            return;
    }
    m_navigationItems.append({program, title, category, description});
}

void UniversalSearch::clearNavigationItems()
{
    m_navigationItems.clear();
}
