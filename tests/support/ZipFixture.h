#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// ZIP archives written and read by Python's zipfile module, not by the code under test:
// hostile entry names, raw name bytes, stored or deflated entries.
struct ZipFixtureEntry
{
    QByteArray name; // raw bytes as they stand in the archive
    QByteArray data;
    bool stored = false;
};

struct ZipFixtureInfo
{
    QByteArray name; // raw bytes of the entry name
    int method = -1; // 0 stored, 8 deflated
    qint64 headerOffset = -1;
    QByteArray data;
};

// Writes an archive with these entries in this order; false (with a test warning) on failure.
bool writeZipFixture(const QString &path, const QList<ZipFixtureEntry> &entries);
// The entries of an archive in their stored order; empty when it cannot be read.
QList<ZipFixtureInfo> readZipFixture(const QString &path, bool *ok = nullptr);
// The python3 program used, empty when there is none.
QString zipFixturePython();
