#pragma once

#include <QString>
#include <QStringList>

// The outside programs the full-bundle installation runs (tar, cp). Each one may take at most
// `timeoutMs`; one still running then is killed and counts as failed, so no later step changes
// the tree while it still works on it. The window keeps repainting meanwhile.
bool runOutsideCommand(const QString &program, const QStringList &arguments, int timeoutMs, QString *errorOutput);

// Copies the snapshot root + "_BACKUP" back over root. True on success; `message` always holds
// a log text when root is not empty.
bool restoreInstallBackup(const QString &root, QString *message, int timeoutMs = 300000);
