#pragma once

#include <QString>

// The update markers in the template directory that the client and the updater share.
// Both write the normalised version number and compare normalised texts, so a marker
// written from a raw "5.2.0-rc1" still names 5.2.0.
class UpdateMarkers
{
public:
    static const QString skipVersion;   // "update_skip_version"
    static const QString failedVersion; // "update_failed_version"
    static const QString knownBad;      // "verify_repair_attempted"

    static QString path(const QString &marker);
    // The content, trimmed; empty when absent or unreadable.
    static QString read(const QString &marker);
    // Whether the marker names this version (both normalised, neither empty).
    static bool names(const QString &marker, const QString &version);
    // The normalised version as the whole content, UTF-8, no line end.
    static bool write(const QString &marker, const QString &version);
    static void remove(const QString &marker);
};
