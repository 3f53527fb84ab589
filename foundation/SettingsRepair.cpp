/*
 * Filters damaged lines out of the text of settings.ini and merges a server copy of the settings
 * into the local store. At start-up the repair takes the settings lock, clears scratch files, runs
 * the line filter over the whole text and rewrites the file only when the filter changed
 * something. The merge works on two open stores and uses one drop rule twice, first on the local
 * keys and then on server keys the local store lacks. The rewrite runs with the settings lock
 * already held, so it must not take that lock itself.
 */
#include "SettingsRepair.h"
#include "LogCategories.h"

#include "Settings.h"
#include "SettingsFileWriter.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <cstdio>

namespace TESK {

namespace {

// Denormals as the old float formatting printed them: exponents, long fractions before an
// exponent, hexadecimal floats.
const QRegularExpression &corruptionRe()
{
    // Built once and matched case-sensitively, anywhere in the text. In "width=4.940656E-324" the
    // part "E-324" already matches; "4.9e-324" does not.
    static const QRegularExpression re(
        QStringLiteral("E[-+][0-9]{2,5}|E%2[0B][0-9]{2,5}|[0-9]+\\.[0-9]{6,}E|0x[01]\\.|0X[01]"));
    return re;
}

// "%.80s" of the trimmed line in UTF-8.
QByteArray first80Bytes(const QString &line)
{
    // Cut after the conversion, so the limit counts bytes and not characters.
    return line.toUtf8().left(80);
}

void removalLine(const char *what, const QString &trimmed)
{
    // The temporary byte array lives until the end of the full expression, so constData() stays
    // valid during the call.
    std::fprintf(stderr, "TESK::sanitizeIniContent: %s: %s...\n", what, first80Bytes(trimmed).constData());
}

bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// Checks that a typed value is complete. The value "@ByteArray(abc)" in quotes loses the quotes
// and passes. Cut short after "abc", it has no closing quote, so the opening one stays in front
// and the prefix test fails.
bool soundTypedValue(const QString &trimmed, const QString &line)
{
    QString value = trimmed.mid(trimmed.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    if (!startsWithAny(value, {"@ByteArray(", "@Variant(", "@String("}) || !value.endsWith(QLatin1Char(')')))
        return false;
    // Looks at the whole trimmed line, key included; tab is the one character below 32 that is let
    // through.
    for (const QChar c : trimmed) {
        if (c.unicode() < 32 && c != QLatin1Char('\t'))
            return false;
    }
    // Typed values may be much longer than the 2000 characters sanitizeIniContent grants other
    // lines.
    return line.size() <= 65536;
}

} // namespace

// Narrower than corruptionRe(): "1E+05" is caught through "E+0", but "1E-05" is not. An empty name
// counts as not corrupt.
bool isCorruptSettingsKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    return containsAny(key, {"0x0.", "0X0", "0.000000", "E-310", "E+0"});
}

// The list's own size is the counter: the 41st call on an empty list adds the marker, which makes
// the size 41, and later calls add nothing. Entries already in the list when it is passed in count
// towards the cap.
void noteRemoved(QList<QString> *list, const QString &text)
{
    if (!list)
        return;
    if (list->size() < 40)
        list->append(text);
    else if (list->size() == 40)
        list->append(QStringLiteral("... (more, truncated)"));
}

// Decides line by line, and the order of the tests matters: typed values are judged on their own
// before the length and pattern tests, which a long or binary value could fail although it is
// complete. Only dropped sections and typed values go into removed; the other removals are
// reported on standard error alone.
QString sanitizeIniContent(const QString &text, QList<QString> *removed)
{
    if (text.isEmpty())
        return text;

    // Splitting on the newline alone leaves a carriage return at the end of its line, so kept
    // lines go back with their original ending.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList kept;
    kept.reserve(lines.size());
    bool skipping = false;
    int linesRemoved = 0;
    int sectionsRemoved = 0;

    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();

        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) {
            // Comments and blank lines inside a dropped section go with it, uncounted; kept, they
            // would end up under the section before it.
            if (!skipping)
                kept << line;
            continue;
        }

        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // The pattern needs an exponent after a long fraction, so a header such as
            // "[col0.000000]" is found only by the plain search.
            const bool corrupt = corruptionRe().match(trimmed).hasMatch()
                || trimmed.contains(QLatin1String("0.000000")) || trimmed.contains(QLatin1String("0x0."));
            if (corrupt) {
                ++sectionsRemoved;
                noteRemoved(removed, QStringLiteral("section ") + trimmed);
                std::fprintf(stderr, "TESK::sanitizeIniContent: Skipping corrupt section: %s\n",
                             trimmed.toUtf8().constData());
                // Stays set until the next sound header, so several corrupt sections in a row are
                // all left out.
                skipping = true;
            } else {
                kept << line;
                skipping = false;
            }
            continue;
        }

        // Without their header, these keys would be read as part of the last kept section.
        if (skipping) {
            ++linesRemoved;
            continue;
        }

        if (!trimmed.contains(QLatin1Char('='))) {
            removalLine("Removing invalid INI line", trimmed);
            ++linesRemoved;
            continue;
        }

        // A line that mentions "oldstate" must hold a complete typed value as well, so
        // "oldstate=5" is removed.
        if (containsAny(trimmed, {"@ByteArray", "@Variant", "@String", "oldstate"})) {
            if (soundTypedValue(trimmed, line)) {
                kept << line;
            } else {
                noteRemoved(removed, QStringLiteral("binary  ") + trimmed.left(60));
                removalLine("Removing corrupt binary line", trimmed);
                ++linesRemoved;
            }
            continue;
        }

        // Measures the untrimmed line: 2000 characters pass, 2001 do not.
        if (line.size() > 2000) {
            std::fprintf(stderr, "TESK::sanitizeIniContent: Removing oversized line (%d chars)\n", int(line.size()));
        } else if (containsAny(trimmed, {"%3C", "%3E", "%22", "%3F"})) {
            removalLine("Removing URL-encoded line", trimmed);
        } else if (containsAny(trimmed, {"<?xml", "<BACKGROUNDREQUEST"})) {
            removalLine("Removing XML fragment", trimmed);
        } else if (corruptionRe().match(trimmed).hasMatch()) {
            removalLine("Removing corrupt value", trimmed);
        } else {
            kept << line;
            continue;
        }
        // Reached only from the removing branches; a kept line has already continued above.
        ++linesRemoved;
    }

    if (linesRemoved > 0 || sectionsRemoved > 0)
        std::fprintf(stderr, "TESK::sanitizeIniContent: Removed %d lines, %d sections\n", linesRemoved, sectionsRemoved);
    std::fflush(stderr);
    // Mirrors the split: when nothing was removed, the result equals the input, which
    // repairSettingsIni uses to skip the rewrite.
    return kept.join(QLatin1Char('\n'));
}

// The order of the stores matters: first is the one whose value is being judged, second the one it
// is compared with. A key without a slash is its own last part, because lastIndexOf() then gives
// -1.
bool mergeDropsSettingsKey(const QString &key, const QSettings &first, const QSettings &second)
{
    const QString last = key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
    if (last == QLatin1String("columnId") || last == QLatin1String("columnWidthId")
        || last == QLatin1String("sortIndecator") || last == QLatin1String("oldstate"))
        return true;
    // Travels only when the first part of the key contains "--": "a--b/x/setAutoExpanded" stays,
    // "a/x/setAutoExpanded" is dropped.
    if (last == QLatin1String("setAutoExpanded"))
        return !key.section(QLatin1Char('/'), 0, 0).contains(QLatin1String("--"));
    // A "0" is dropped unless the second store says "1"; a key missing there reads as empty text
    // and so does not save it.
    if (last == QLatin1String("windowIsMaximized"))
        return first.value(key).toString() == QLatin1String("0")
            && second.value(key).toString() != QLatin1String("1");
    return false;
}

void mergeServerSettings(QSettings &local, const QSettings &server, int &added, int &kept, int &dropped)
{
    added = 0;
    kept = 0;
    dropped = 0;

    // The key list is a copy, so removing keys during the loop does not disturb it.
    const QStringList localKeys = local.allKeys();
    for (const QString &key : localKeys) {
        if (mergeDropsSettingsKey(key, local, server)) {
            local.remove(key);
            ++dropped;
        }
    }

    const QStringList serverKeys = server.allKeys();
    for (const QString &key : serverKeys) {
        // A key removed by the loop above counts as absent here, so its server value has to pass
        // the drop rule too.
        if (local.contains(key)) {
            ++kept;
        } else if (!mergeDropsSettingsKey(key, server, server)) {
            // The server is passed as both stores in the test above, so a "windowIsMaximized" of
            // "0" is never brought in. Server keys refused here are not added to dropped.
            local.setValue(key, server.value(key));
            ++added;
        }
    }
}

// replaceFileContent takes its own locks but not the settings mutex, so repairSettingsIni can call
// this while holding it.
bool writeSettingsIniContent(const QByteArray &content)
{
    return replaceFileContent(getPathToSettingsIni() + QStringLiteral("settings.ini"), content,
                              "TESK::writeSettingsIniContent");
}

bool repairSettingsIni(QList<QString> *removed)
{
    QMutexLocker locker(settingsIniMutex());
    const QString path = getPathToSettingsIni() + QStringLiteral("settings.ini");
    // Done before the test for existence, so leftovers go even when settings.ini itself is
    // missing.
    removeScratchFiles(path);
    removeScratchFiles(getPathToSettingsIni() + QStringLiteral("settings-local.ini"));
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation, "TESK::repairSettingsIni: cannot read %s: %s", path.toUtf8().constData(),
                  file.errorString().toUtf8().constData());
        std::fflush(stderr);
        return false;
    }
    const QString raw = QString::fromUtf8(file.readAll());
    // Closed first, because the rewrite renames a new file over this path.
    file.close();
    const QString clean = sanitizeIniContent(raw, removed);
    if (clean == raw)
        return true;
    return writeSettingsIniContent(clean.toUtf8());
}

} // namespace TESK
