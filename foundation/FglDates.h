#pragma once

#include "FglTypes.h"

#include <QChar>
#include <QDate>
#include <QString>

// Dates under DBDATE, money under DBMONEY and the value text under A4GL_NUMERIC, all
// read from Fgl::env. Nothing here keeps state or reports errors: unreadable text gives
// the invalid date or empty text.
namespace Fgl {

// Separator of a DBDATE value: its last character when that is "/", ".", "-" or "0",
// else "/".
QChar getDBDateSeperator(QString dbdate);

// QDate format pattern of a DBDATE value ("DMY4/" gives "dd/MM/yyyy").
QString dbDateToFormat(QString dbdate);

// Whether a typed date has the shape of a date under the current DBDATE.
bool hasValidDateDigits(QString const &text);

// The date a typed or displayed text means under the current DBDATE; invalid for no date.
QDate getDate(QString text);

// A typed date rewritten in the current DBDATE form, keeping a two-digit year the user
// typed; empty for no date.
QString dateInDbdateForm(QString const &text);

// Decimal separator a DBMONEY value names (its last "." or ","); a null QChar when it
// names none.
QChar dbMoneyDecimalSeparator(const QString &dbmoney);

// Every "." replaced by the DBMONEY decimal separator; unchanged when DBMONEY names none.
QString fgl_convert_money(QString text);

// Value text sent to the 4GL program for the text shown in a field of the given type;
// format is the field's USING format, empty when it has none.
QString tesk_to_fgl(QString format, QString text, Fgl::DataType type);

} // namespace Fgl
