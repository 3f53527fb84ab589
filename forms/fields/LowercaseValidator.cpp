/*
 * Lower-cases the input in place on each validation, then accepts it only if fieldTextFits agrees
 * for the parent; validate does not consult the regular expression.
 */
#include "LowercaseValidator.h"

#include "CaseShift.h"
#include "LineEdit.h"

LowercaseValidator::LowercaseValidator(const QRegularExpression &expression, QObject *parent)
    : QRegularExpressionValidator(expression, parent)
{
}

QValidator::State LowercaseValidator::validate(QString &input, int &position) const
{
    Q_UNUSED(position);
    fixup(input);
    return fieldTextFits(parent(), input) ? Acceptable : Invalid;
}

void LowercaseValidator::fixup(QString &input) const
{
    input = CaseShift::lower(input);
}
