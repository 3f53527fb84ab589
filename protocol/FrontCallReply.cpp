#include "FrontCallReply.h"

#include <QDomDocument>

namespace {

QDomDocument buildReply(const QStringList &values)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("TRIGGERED"));
    root.setAttribute(QStringLiteral("ID"), FrontCallReply::replyId);
    doc.appendChild(root);
    QDomElement svs = doc.createElement(QStringLiteral("SVS"));
    root.appendChild(svs);
    for (const QString &value : values) {
        QDomElement sv = doc.createElement(QStringLiteral("SV"));
        // An empty text node keeps "<SV></SV>" rather than "<SV/>", as the runtime expects.
        sv.appendChild(doc.createTextNode(value));
        svs.appendChild(sv);
    }
    return doc;
}

} // namespace

QString FrontCallReply::indented(const QStringList &values)
{
    return buildReply(values).toString(1).trimmed();
}

QString FrontCallReply::oneLine(const QString &value)
{
    return buildReply(QStringList{value}).toString(-1).trimmed();
}
