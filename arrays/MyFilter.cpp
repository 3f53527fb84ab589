#include "MyFilter.h"

MyFilter::MyFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}
