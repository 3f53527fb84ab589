#pragma once

#include <QDomDocument>
#include <QList>
#include <QObject>

class Action;

// The action registry of a form, read from action-default documents.
class Actions : public QObject
{
    Q_OBJECT

public:
    explicit Actions(QObject *parent = nullptr);

    void parseFile(QDomDocument document);
    QList<Action *> getActionList() const { return m_actions; }

private:
    QList<Action *> m_actions;
};
