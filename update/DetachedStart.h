#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Starts a program detached (it outlives this process) with `input` waiting on its standard
// input through a pipe: a secret never stands on the command line or in a file.
class DetachedStart
{
public:
    static bool start(const QString &program, const QStringList &arguments, const QByteArray &input);
};
