#pragma once

#include "FglTypes.h"

#include <QString>

namespace Fgl {

// Text to show for value in a field of the given type with USING format and PICTURE
// picture (either may be empty): numbers through the mask engine, dates through a date
// mask, everything else unchanged.
QString usingFunc(const QString &format, const QString &value, Fgl::DataType type, const QString &picture);

// The number engine, negative when the value reads as a number below 0.
QString fgl_using(QString mask, QString value);

// The number engine proper; negative chooses what the sign characters show.
QString fgl_using_string(QString mask, QString value, bool negative);

// A date written with a USING date mask (dd, mm, mmm, mmmm, yy, yyyy ...); empty text
// when the value is no date under DBDATE.
QString fgl_using_date(QString mask, QString value);

// The QDate pattern of a USING date mask: "mmmm", "mmm" and "mm" become "MMMM", "MMM" and
// "MM"; quotes are escaped so that they are written as they stand.
QString usingDatePattern(QString mask);

} // namespace Fgl
