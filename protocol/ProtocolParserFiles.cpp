// File commands of the stream entry and the parser's text codecs.
#include "ProtocolParser.h"
#include "ProtocolLogging.h"

#include "IProtocolCallbacks.h"

#include <QDebug>

// Returns the XML text of a file that may arrive plain or as base64; despite the name, it decodes.
// "PGEvPg==" becomes "<a/>", while "<a/>" comes back unchanged.
QString ProtocolParser::encodeXmlFile(const QString &text)
{
    // The character '<' is not in the base64 alphabet, so its presence marks plain markup.
    if (text.contains(QLatin1String("<?xml")) || text.contains(QLatin1Char('<')))
        return text;
    const QByteArray decoded = QByteArray::fromBase64(text.toLatin1());
    // Nothing decodable, including empty input, hands back the original text.
    if (decoded.isEmpty())
        return text;
    return QString::fromUtf8(decoded);
}

// Decodes without the plain-text check of encodeXmlFile, so callers must know the text is base64
// of UTF-8.
QString ProtocolParser::decodeFileContent(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

// Reverse of decodeFileContent. Base64 is pure ASCII, so the Latin-1 step loses nothing; "é"
// becomes "w6k=".
QString ProtocolParser::encodeFileContent(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Maps each pair of hex digits to one character with that code, 0 to 255, not to UTF-8 bytes.
// "4142" gives "AB".
QString ProtocolParser::hexToString(const QString &text)
{
    QString result;
    // The bound leaves out an unpaired last digit.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        bool ok = false;
        const uint code = text.mid(i, 2).toUInt(&ok, 16);
        if (ok)
            result.append(QChar(code));
    }
    return result;
}

// Reports the file as received, then passes known types on to their loader by file extension. The
// match is case-sensitive.
void ProtocolParser::handleFile(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString name = element.attribute(QStringLiteral("NAME"));
    const QString baseName = element.attribute(QStringLiteral("BASENAME"));
    const QString content = element.text();
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: FILE -" << name;
    // This callback gets the content as sent; the loaders below get it after encodeXmlFile.
    m_callbacks->onFileReceived(name, content, baseName);
    if (name.endsWith(QLatin1String(".4tb")))
        m_callbacks->onToolbarLoaded(encodeXmlFile(content));
    else if (name.endsWith(QLatin1String(".4ad")))
        m_callbacks->onActionsLoaded(encodeXmlFile(content));
    else if (name.endsWith(QLatin1String(".4st")))
        m_callbacks->onStylesLoaded(encodeXmlFile(content));
    else if (name.endsWith(QLatin1String(".4cf")))
        m_callbacks->onColorsLoaded(encodeXmlFile(content));
    else if (name.endsWith(QLatin1String(".4sm")))
        m_callbacks->onStartMenuLoaded(encodeXmlFile(content));
}

// Asks the callbacks for the file and replies at once. Both values go into one arg call, so a "%1"
// inside the content is not taken for a placeholder.
void ProtocolParser::handleRequestFile(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString id = element.attribute(QStringLiteral("FILEID"));
    if (protocolTraceOn())
        qCDebug(lcProtocol).noquote() << "ProtocolParser: REQUESTFILE -" << id;
    const QPair<bool, QString> answer = m_callbacks->onFileRequested(id);
    // A false first member means no reply is sent at all.
    if (!answer.first)
        return;
    // The id comes from the server; escaped so it cannot break the reply element.
    m_callbacks->sendResponse(QStringLiteral("<FILE ID=\"%1\">%2</FILE>")
                                  .arg(id.toHtmlEscaped(), answer.second.toHtmlEscaped()));
}

// Feeds the same loaders as handleFile but does not report the file through onFileReceived. A name
// with no matching extension has no effect.
void ProtocolParser::handleSetApplicationLauncherXml(const QDomElement &element)
{
    if (!m_callbacks)
        return;
    const QString name = element.attribute(QStringLiteral("NAME"));
    const QString content = encodeXmlFile(element.text());
    if (name.endsWith(QLatin1String(".4tb")))
        m_callbacks->onToolbarLoaded(content);
    else if (name.endsWith(QLatin1String(".4ad")))
        m_callbacks->onActionsLoaded(content);
    else if (name.endsWith(QLatin1String(".4st")))
        m_callbacks->onStylesLoaded(content);
    else if (name.endsWith(QLatin1String(".4sm")))
        m_callbacks->onStartMenuLoaded(content);
}
