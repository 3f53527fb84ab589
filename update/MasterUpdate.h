#pragma once

#include <QObject>

// Stand-in of the legacy refresh of the updater files: nothing to refresh.
class MasterUpdate : public QObject
{
    Q_OBJECT

public:
    explicit MasterUpdate(QObject *parent = nullptr);

    void run();
};
