#pragma once

#include <QString>
#include <QStringList>

// The answer to a front call: TRIGGERED with ID "-123", one SVS, one SV per value.
// The dispatcher and the desktop adapter send the indented form; screen-handler services
// and editor windows that answer a front call themselves send the one-line form.
// Values are written as XML character data, so "<" and "&" arrive as entity references.
class FrontCallReply
{
public:
    // Every element on its own line, one blank of indentation per level, no trailing line
    // feed. An empty list gives an empty SVS element.
    static QString indented(const QStringList &values);

    // The same element with exactly one SV, without any white space between the tags.
    static QString oneLine(const QString &value);

    // The reply ID shared by every front-call answer.
    static constexpr int replyId = -123;
};
