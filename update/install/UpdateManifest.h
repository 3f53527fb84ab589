#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVersionNumber>

#include "WorkingDirectory.h"

// Reading an update manifest (versions.xml, tesk.xml, tesk5update*.xml) and the version
// number rule, shared by the client's update check and the updater program. The callers
// write their own diagnostic lines from what a reading tells.
class UpdateManifest
{
public:
    enum class Form { None, Flat, PlatformSection };

    struct Entry
    {
        QString key;   // tag name; empty for a node that is no element
        QString value; // text of all descendants, unchanged
    };

    struct Reading
    {
        bool opened = false;
        bool parsed = false;
        QString parseError;
        int errorLine = 0;
        int errorColumn = 0;
        QString rootTag;
        Form form = Form::None; // None: no TESK_VERSION child and no LINUX element
        QList<Entry> entries;   // in document order
        QHash<QString, QString> table; // a later key replaces an earlier one
    };

    // A file larger than this is refused unread (parseError tells so).
    static constexpr qint64 maxBytes = TESK::updateManifestMaxBytes;
    // Read in one streaming pass, without a tree: its cost is linear in the file whatever
    // its nesting.
    static Reading read(const QString &path);
    // A value as diagnostic lines show it: a long one is cut, with its length.
    static QString shown(const QString &value);
    static constexpr int shownCharacters = 200;

    // The leading run of dot-separated numbers; a suffix such as "-rc2" is ignored.
    static QVersionNumber version(const QString &text);
    // Its parts joined by dots ("05.1" gives "5.1"); empty for a text without a leading number.
    static QString normalised(const QString &text);
    // Exact text, case-sensitive.
    static bool sameChecksum(const QString &a, const QString &b) { return a == b; }
};
