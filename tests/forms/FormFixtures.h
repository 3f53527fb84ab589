#pragma once

#include <QDomDocument>
#include <QFile>
#include <QString>

// A fixture form of tests/forms/fixtures/ as text; empty when it cannot be read.
inline QString fixture(const QString &name)
{
    QFile file(qEnvironmentVariable("TESK_TEST_SOURCE_DIR") + QStringLiteral("/tests/forms/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

inline QDomDocument document(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    return doc;
}
