#include "UpdateManifest.h"

#include "WorkingDirectory.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// What one pass keeps of a node list: the entries and whether an element's text is open.
struct EntryList
{
    QList<UpdateManifest::Entry> entries;
    bool elementOpen = false; // the last entry is an element whose text is still read
    bool lastWasText = false; // adjacent text pieces make one node

    void addElement(const QString &name)
    {
        entries.append(UpdateManifest::Entry{name, QString()});
        elementOpen = true;
        lastWasText = false;
    }
    void addOtherNode(bool text)
    {
        if (!(text && lastWasText))
            entries.append(UpdateManifest::Entry());
        lastWasText = text;
    }
};

} // namespace

UpdateManifest::Reading UpdateManifest::read(const QString &path)
{
    Reading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return reading;
    reading.opened = true;

    // Read up to one byte past the bound: a file that is larger, grows meanwhile or is no
    // plain file at all is refused without taking more.
    const QByteArray bytes = file.size() > maxBytes ? QByteArray() : file.read(maxBytes + 1);
    if (file.size() > maxBytes || bytes.size() > maxBytes) {
        reading.parseError = QStringLiteral("the manifest is larger than %1 bytes").arg(maxBytes);
        return reading;
    }

    // One streaming pass, no tree: the entries of the document element's children and of the
    // first LINUX element's children are both kept, the form decides at the end. Whitespace
    // between elements is no node, as in a DOM tree.
    QXmlStreamReader xml(bytes);
    EntryList rootChildren;
    EntryList sectionChildren;
    bool hasVersionChild = false;
    int depth = 0;
    int sectionDepth = 0; // depth of the LINUX element; 0 before it was seen
    bool sectionClosed = false;
    auto inSection = [&] { return sectionDepth > 0 && !sectionClosed; };

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QString name = xml.qualifiedName().toString();
            if (depth == 1)
                reading.rootTag = name;
            if (depth == 2) {
                rootChildren.addElement(name);
                hasVersionChild = hasVersionChild || name == QLatin1String("TESK_VERSION");
            }
            if (inSection() && depth == sectionDepth + 1)
                sectionChildren.addElement(name);
            if (sectionDepth == 0 && name == QLatin1String("LINUX"))
                sectionDepth = depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth == 2)
                rootChildren.elementOpen = false;
            if (inSection() && depth == sectionDepth + 1)
                sectionChildren.elementOpen = false;
            if (inSection() && depth == sectionDepth)
                sectionClosed = true;
            --depth;
            break;
        case QXmlStreamReader::Characters: {
            if (xml.isWhitespace() && !xml.isCDATA())
                break;
            const QStringView text = xml.text();
            if (rootChildren.elementOpen)
                rootChildren.entries.last().value += text;
            else if (depth == 1)
                rootChildren.addOtherNode(true);
            if (inSection()) {
                if (sectionChildren.elementOpen)
                    sectionChildren.entries.last().value += text;
                else if (depth == sectionDepth)
                    sectionChildren.addOtherNode(true);
            }
            break;
        }
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (depth == 1)
                rootChildren.addOtherNode(false);
            if (inSection() && depth == sectionDepth)
                sectionChildren.addOtherNode(false);
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        reading.parseError = xml.errorString();
        reading.errorLine = int(xml.lineNumber());
        reading.errorColumn = int(xml.columnNumber());
        return reading;
    }
    reading.parsed = true;

    if (hasVersionChild) {
        reading.form = Form::Flat;
        reading.entries = rootChildren.entries;
    } else if (sectionDepth > 0) {
        reading.form = Form::PlatformSection;
        reading.entries = sectionChildren.entries;
    } else {
        return reading;
    }
    for (const Entry &entry : qAsConst(reading.entries))
        reading.table.insert(entry.key, entry.value);
    return reading;
}

QString UpdateManifest::shown(const QString &value)
{
    if (value.size() <= shownCharacters)
        return value;
    return value.left(shownCharacters) + QStringLiteral("... (%1 characters)").arg(value.size());
}

QVersionNumber UpdateManifest::version(const QString &text)
{
    return QVersionNumber::fromString(text);
}

QString UpdateManifest::normalised(const QString &text)
{
    return QVersionNumber::fromString(text).toString();
}
