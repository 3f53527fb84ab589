#pragma once

#include <QColor>
#include <QMutex>
#include <QString>

class QMimeData;

// True when a database locale name (for example "de_DE.utf8@euro", "de_DE.UTF-8") names the UTF-8
// code set.
bool isUtf8Locale(const QString &locale);

// Replaces every character above Latin-1 by its nearest ASCII text ("..." for the ellipsis,
// "EUR" for the euro sign, "?" for anything without one).
QString asciiForLatin1(const QString &text);

namespace TESK {

// The database locale of the most recent 4GL program start-up; one value for the process.
extern QString m_dblocale;
extern QMutex s_dbLocaleMutex;

void setDBLocale(QString locale);
QString getDBLocale();

// Cleans text typed, pasted or dropped into a field before it goes to the 4GL program.
QString sanitizeFieldText(const QString &text, bool latin1Fallback, bool lineBreaksAsNewline);

// New mime data holding only the cleaned text of source (caller owns it), or null.
QMimeData *sanitizedMimeData(const QMimeData *source);

// Pastel colour of a 4GL colour name; transparent for any other name.
QColor getBriselColor(QString name);

} // namespace TESK
