#pragma once

#include <QObject>
#include <QString>

// Usage report of one runtime connection. The report itself belongs to the application shell;
// until it is built the object only disposes of itself.
class UserStatistic : public QObject
{
    Q_OBJECT

public:
    UserStatistic(const QString &connectionType, const QString &userName, QObject *parent = nullptr);

    // Sends the report; the object deletes itself afterwards.
    void initialise();

    QString connectionType() const { return m_connectionType; }
    QString userName() const { return m_userName; }

private:
    QString m_connectionType;
    QString m_userName;
};
