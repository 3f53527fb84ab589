#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QObject>

class Action;

// The action registry of a form, read from action-default documents (and from icon and
// shortcut lists, which share the format). The actions belong to the form, not to the registry.
class Actions : public QObject
{
    Q_OBJECT

public:
    explicit Actions(QObject *parent = nullptr);
    ~Actions() override;

    void parseFile(QDomDocument document);
    void parseElement(QDomNode node);
    QList<Action *> getActionList() const { return actionList; }

    // Every action created, in document order; read by the form window.
    QList<Action *> actionList;

private:
    QObject *form;
};
