#include "Actions.h"

#include "Action.h"

Actions::Actions(QObject *parent)
    : QObject(parent)
{
}

void Actions::parseFile(QDomDocument document)
{
    Q_UNUSED(document);
}
