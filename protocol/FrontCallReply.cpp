#include "FrontCallReply.h"

namespace {

// Character data as a DOM text node writes it: every front call's answer was built as a DOM and
// written through a text stream, a good part of a short call's work on the session thread.
void appendText(QString &out, const QString &value)
{
    const qsizetype size = value.size();
    const QChar *chars = value.constData();
    qsizetype from = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        QLatin1String reference;
        if (c == u'<')
            reference = QLatin1String("&lt;");
        else if (c == u'&')
            reference = QLatin1String("&amp;");
        else if (c == u'>' && i >= 2 && chars[i - 1] == u']' && chars[i - 2] == u']')
            reference = QLatin1String("&gt;");
        else if (c == u'\r')
            reference = QLatin1String("&#xd;");
        else
            continue;
        out.append(chars + from, i - from);
        out.append(reference);
        from = i + 1;
    }
    out.append(chars + from, size - from);
}

QString build(const QStringList &values, bool indent)
{
    qsizetype length = 64;
    for (const QString &value : values)
        length += value.size() + 16;
    QString out;
    out.reserve(length);
    out.append(QLatin1String("<TRIGGERED ID=\""));
    out.append(QString::number(FrontCallReply::replyId));
    out.append(indent ? QLatin1String("\">\n <SVS") : QLatin1String("\"><SVS"));
    if (values.isEmpty()) {
        out.append(indent ? QLatin1String("/>\n</TRIGGERED>") : QLatin1String("/></TRIGGERED>"));
        return out;
    }
    out.append(indent ? QLatin1String(">\n") : QLatin1String(">"));
    for (const QString &value : values) {
        // An empty value keeps "<SV></SV>" rather than "<SV/>", as the runtime expects.
        out.append(indent ? QLatin1String("  <SV>") : QLatin1String("<SV>"));
        appendText(out, value);
        out.append(indent ? QLatin1String("</SV>\n") : QLatin1String("</SV>"));
    }
    out.append(indent ? QLatin1String(" </SVS>\n</TRIGGERED>") : QLatin1String("</SVS></TRIGGERED>"));
    return out;
}

} // namespace

QString FrontCallReply::indented(const QStringList &values)
{
    return build(values, true);
}

QString FrontCallReply::oneLine(const QString &value)
{
    return build(QStringList{value}, false);
}
