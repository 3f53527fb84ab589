/*
 * Checks reply ids and builds reply XML stamped with an envelope id. The two DOM-based builders
 * return an empty string when they have no root element to stamp, and no builder calls
 * isValidReplyId itself.
 */
#include "TriggeredReply.h"

namespace TriggeredReply {

bool isValidReplyId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        if (c.unicode() < 0x80) {
            if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                  || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
                return false;
        } else if (!c.isLetter() && c.category() != QChar::Number_DecimalDigit) {
            // Works per UTF-16 unit, so characters outside the BMP fail here: a surrogate half is
            // neither letter nor digit.
            return false;
        }
    }
    return true;
}

QString single(const QDomDocument &reply, int envelopeId)
{
    QString flat = reply.toString(1);
    flat.remove(QLatin1Char('\n'));
    if (flat.trimmed().isEmpty())
        return QString();
    QDomDocument again;
    if (!again.setContent(flat))
        return QString();
    again.documentElement().setAttribute(QStringLiteral("ENVELOPEID"), envelopeId);
    return again.toString(1);
}

QString batchLine(QDomDocument reply, int cnt, int maxCnt, int envelopeId)
{
    // QDomDocument copies share their nodes, so these attributes also appear in the caller's
    // document despite the by-value parameter.
    QDomElement first = reply.firstChildElement();
    if (first.isNull())
        return QString();
    first.setAttribute(QStringLiteral("CNT"), cnt);
    first.setAttribute(QStringLiteral("MAXCNT"), maxCnt);
    first.setAttribute(QStringLiteral("ENVELOPEID"), envelopeId);
    QString line = reply.toString(1);
    line.remove(QLatin1Char('\n'));
    return line;
}

QString messageBoxAnswer(const QString &answer, int envelopeId)
{
    // Escaping keeps a quote in the answer from ending the attribute: A"B becomes A&quot;B.
    return QStringLiteral("<TRIGGERED ID=\"%1\" ENVELOPEID=\"%2\"/>").arg(answer.toHtmlEscaped()).arg(envelopeId);
}

} // namespace TriggeredReply
