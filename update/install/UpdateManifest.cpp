#include "UpdateManifest.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QFile>

UpdateManifest::Reading UpdateManifest::read(const QString &path)
{
    Reading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return reading;
    reading.opened = true;

    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(&file, &message, &line, &column)) {
        reading.parseError = message;
        reading.errorLine = line;
        reading.errorColumn = column;
        return reading;
    }
    reading.parsed = true;

    const QDomElement root = doc.documentElement();
    reading.rootTag = root.tagName();
    QDomElement section;
    if (!root.firstChildElement(QStringLiteral("TESK_VERSION")).isNull()) {
        reading.form = Form::Flat;
        section = root;
    } else {
        section = doc.elementsByTagName(QStringLiteral("LINUX")).item(0).toElement();
        if (section.isNull())
            return reading;
        reading.form = Form::PlatformSection;
    }

    for (QDomNode node = section.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        Entry entry;
        if (!element.isNull()) {
            entry.key = element.tagName();
            entry.value = element.text();
        }
        reading.entries.append(entry);
        reading.table.insert(entry.key, entry.value);
    }
    return reading;
}

QVersionNumber UpdateManifest::version(const QString &text)
{
    return QVersionNumber::fromString(text);
}

QString UpdateManifest::normalised(const QString &text)
{
    return QVersionNumber::fromString(text).toString();
}
