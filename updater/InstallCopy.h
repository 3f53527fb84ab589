#pragma once

#include <QString>

#include <functional>

// Puts one file of an update package in place: an identical file (same size and MD5) is left
// alone, any other is written beside the old one and renamed over it, so a failed copy keeps
// the old file. A file that cannot be replaced is tried again `attempts` times, `intervalMs`
// apart (the window keeps repainting meanwhile).
class InstallCopy
{
public:
    using Log = std::function<void(const QString &)>;

    InstallCopy(Log log, int attempts = 60, int intervalMs = 250);

    bool copyFile(const QString &source, const QString &destination) const;
    // Every file of the tree, hidden entries left out; true when all are in place. The
    // remaining entries are still copied after a failure.
    bool copyDirectoryRecursive(const QString &source, const QString &destination) const;

private:
    bool replace(const QString &source, const QString &destination) const;

    Log log;
    int attempts;
    int intervalMs;
};
