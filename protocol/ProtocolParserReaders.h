#pragma once

// Attribute readers shared by the parser's command files; not for use outside the parser.
#include "ProtocolParser.h"

#include <QDomElement>
#include <QString>
#include <QStringList>

namespace ProtocolParserReaders {

inline QString attr(const QDomElement &element, const QStringList &names, const QString &fallback = QString())
{
    return ProtocolParser::attributeOr(element, names, fallback);
}

inline int intAttr(const QDomElement &element, const QStringList &names,
                   const QString &fallback = QStringLiteral("0"))
{
    return ProtocolParser::toInt(ProtocolParser::attributeOr(element, names, fallback));
}

} // namespace ProtocolParserReaders
