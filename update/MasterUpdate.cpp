#include "MasterUpdate.h"

MasterUpdate::MasterUpdate(QObject *parent)
    : QObject(parent)
{
}

void MasterUpdate::run()
{
}
