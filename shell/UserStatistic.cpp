#include "UserStatistic.h"

UserStatistic::UserStatistic(const QString &connectionType, const QString &userName, QObject *parent)
    : QObject(parent), m_connectionType(connectionType), m_userName(userName)
{
}

void UserStatistic::initialise()
{
    deleteLater();
}
