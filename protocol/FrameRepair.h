#pragma once

#include <QByteArrayView>
#include <QString>

class ScreenHandler;

// Repairs of protocol frames before parsing: the runtime puts field contents into the XML as
// they are, so a frame may carry bare ampersands, control characters and references to them.
// All functions are pure except reportXmlControlChars, which writes each incident once.

// Every '&' that does not begin one of the five XML entities or a numeric reference becomes
// "&amp;". Returns the input itself when it has no '&'.
QString sanitizeUnescapedAmp(const QString &frame);

// Characters and numeric character references that XML 1.0 forbids become one blank each.
// `count` and `firstPos` may be null; firstPos is -1 when nothing was replaced.
QString sanitizeXmlControlChars(const QString &text, int *count, qint64 *firstPos);

// Length of the forbidden numeric character reference starting at `start` ("&" to ";"), or 0.
qint64 forbiddenCharRefLength(const QString &text, qint64 start);

// True when the UTF-8 frame holds anything the two repairs above would change: a bare '&', a
// forbidden character or a reference to one.
bool frameNeedsRepair(QByteArrayView utf8);

// Printable excerpt around a position with control characters escaped.
QString xmlFrameExcerpt(const QString &frame, qint64 pos, qint64 before, qint64 after);

struct XmlFramePlace
{
    QString command; // command element, plus " NAME" when it has one
    QString field;
    int row = 0;     // SUBSCRIPT of the enclosing ROW inside a VS value
    int value = 0;   // 1-based child of VS holding the position
};

// Where in the frame a character position lies (command, field, row, value).
XmlFramePlace xmlFramePlace(const QString &frame, qint64 pos);

// Writes the "xmlctrlchars" incident once per program, command, field and company/database.
// `repaired` and `sanitized` are the frame before and after sanitizeXmlControlChars.
void reportXmlControlChars(ScreenHandler *handler, const QString &repaired, const QString &sanitized,
                           qint64 firstPos, int count);
