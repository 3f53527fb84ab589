#pragma once

#include <QSortFilterProxyModel>

// The sort proxy between a screen array's TableModel and its view. The owner is the form
// window (passed as its QObject, so this file needs no widget header).
class MyFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit MyFilter(QObject *parent = nullptr);
};
