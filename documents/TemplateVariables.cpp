/*
 * Finds '@' variables in a line by scanning backwards; takeVariables calls lastVariable until it
 * reports none.
 */
#include "TemplateVariables.h"

#include <QStringList>

namespace {

// ASCII letters alone count, so an umlaut ends a name.
bool isUpper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isVariableNameChar(QChar c)
{
    return isUpper(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

} // namespace

namespace TemplateVariables {

qsizetype lastVariable(QStringView text, qsizetype *length)
{
    // The shortest variable has three characters. In "x@AB1 @C" the "@C" is too short, so the
    // result is 1 with length 4.
    for (qsizetype at = text.size() - 3; at >= 0; --at) {
        if (text.at(at) != QLatin1Char('@') || !isUpper(text.at(at + 1)) || !isVariableNameChar(text.at(at + 2)))
            continue;
        qsizetype end = at + 3;
        while (end < text.size() && isVariableNameChar(text.at(end)))
            ++end;
        *length = end - at;
        return at;
    }
    return -1;
}

QStringList takeVariables(QString line)
{
    QStringList names;
    qsizetype length = 0;
    for (qsizetype at = lastVariable(line, &length); at >= 0; at = lastVariable(line, &length)) {
        names.append(line.mid(at + 1, length - 1));
        line.remove(at, length);
    }
    return names;
}

} // namespace TemplateVariables
