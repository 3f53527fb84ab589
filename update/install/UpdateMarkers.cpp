/*
 * Keeps each marker as a small file in the template directory, named after the marker and holding
 * a version text. Comparing builds on read, and writing goes through a QSaveFile, so a write that
 * fails leaves the earlier content in place.
 */
#include "UpdateMarkers.h"

#include "UpdateManifest.h"
#include "WorkingDirectory.h"

#include <QFile>
#include <QSaveFile>

const QString UpdateMarkers::skipVersion = QStringLiteral("update_skip_version");
const QString UpdateMarkers::failedVersion = QStringLiteral("update_failed_version");
const QString UpdateMarkers::knownBad = QStringLiteral("verify_repair_attempted");

QString UpdateMarkers::path(const QString &marker)
{
    return TESK::getTemplateDir() + QLatin1Char('/') + marker;
}

QString UpdateMarkers::read(const QString &marker)
{
    QFile file(path(marker));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool UpdateMarkers::names(const QString &marker, const QString &version)
{
    const QString wanted = UpdateManifest::normalised(version.trimmed());
    // A blank version is refused first: an absent marker also reads as empty text, and the two
    // must not count as a match.
    return !wanted.isEmpty() && UpdateManifest::normalised(read(marker)) == wanted;
}

bool UpdateMarkers::write(const QString &marker, const QString &version)
{
    QSaveFile file(path(marker));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(UpdateManifest::normalised(version.trimmed()).toUtf8());
    return file.commit();
}

void UpdateMarkers::remove(const QString &marker)
{
    QFile::remove(path(marker));
}
