#pragma once

#include <QString>

namespace TESK {

// MD5 of the whole file as 32 lower-case hex digits, "-1" when it cannot be opened.
// Safe on any thread.
QString md5hashfromfile(QString path);

// Copies the file to a plain numeric name in the temporary directory and returns that path;
// the given path when the copy fails.
QString removeUmlauts(QString path);

// A folder of the client's own data directory (the local data location, else ~/.tesk) for
// files that must not lie in the shared temporary directory, where another local user could
// read or swap them: created when missing and readable by the user only. Empty when it cannot
// be created.
QString privateDirectory(const QString &name);

// Start-up clean-up hook.
void cleanupFiles();

} // namespace TESK
