#pragma once

#include <QByteArray>
#include <QString>

// A path in the test's temporary directory.
QString tempPath(const QString &name);

// The file's bytes, empty when it cannot be read.
QByteArray fileBytes(const QString &path);

// The file's bytes, or "<missing>" when it cannot be read, so a comparison says which.
QByteArray readBytes(const QString &path);

// Replaces the file's contents; fails the running test when it cannot be opened.
void writeBytes(const QString &path, const QByteArray &bytes);
