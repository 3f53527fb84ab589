#pragma once

#include <QString>

// Letter case of UPSHIFT and DOWNSHIFT fields. A character whose other case is longer (ß gives
// "SS") stays as it is: the text keeps its length, so the cursor and the field's byte limit
// stay where the user typed.
namespace CaseShift {

QString upper(const QString &text);
QString lower(const QString &text);

} // namespace CaseShift
