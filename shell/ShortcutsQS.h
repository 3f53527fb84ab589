#pragma once

#include <QDataStream>
#include <QString>

class QSettings;

// One connection shortcut, in the order of its record file.
struct ShortcutsQS
{
    QString user;
    QString password;
    QString application;
    QString protocol;
    QString serverAddress;
    QString hostIp;
};

namespace ShortcutRecord {

constexpr quint32 magic = 0x12345678;
// Record files are data streams of this version (Qt 4.0), big-endian.
constexpr int streamVersion = 7;

// The shortcut index beside the process: one group per record file.
QString indexPath();
// Writes the record into the file's group of the index, without the password.
void writeIndexGroup(const QString &fileName, const ShortcutsQS &record);

} // namespace ShortcutRecord
