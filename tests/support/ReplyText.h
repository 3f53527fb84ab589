#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What a fake 4GL runtime sends and reads back: the ROWS of an array command, and the ID and
// values of a TRIGGERED reply.
inline QByteArray arrayRows(const QList<QStringList> &rows)
{
    QByteArray text = "<ROWS>";
    for (int r = 0; r < rows.size(); ++r) {
        text += "<ROW SUBSCRIPT=\"" + QByteArray::number(r + 1) + "\"><VS>";
        for (const QString &v : rows.at(r))
            text += "<V>" + v.toHtmlEscaped().toUtf8() + "</V>";
        text += "</VS></ROW>";
    }
    return text + "</ROWS>";
}

// The ID of a TRIGGERED reply, or the whole text when it is none.
inline QString replyId(const QByteArray &reply)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<TRIGGERED ID=\"([^\"]*)\"")).match(QString::fromUtf8(reply));
    return match.hasMatch() ? match.captured(1) : QString::fromUtf8(reply);
}

// The SV values of a reply in order; an empty element counts as an empty value.
inline QStringList replyValues(const QByteArray &reply)
{
    QStringList out;
    static const QRegularExpression value(QStringLiteral("<SV>(.*?)</SV>|<SV/>"));
    for (auto it = value.globalMatch(QString::fromUtf8(reply)); it.hasNext();)
        out << it.next().captured(1);
    return out;
}
