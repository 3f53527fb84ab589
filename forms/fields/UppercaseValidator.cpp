/*
 * Upper-cases the input in place on each validation, then accepts it only if fieldTextFits agrees
 * for the parent; validate does not consult the regular expression.
 */
#include "UppercaseValidator.h"

#include "CaseShift.h"
#include "LineEdit.h"

UppercaseValidator::UppercaseValidator(const QRegularExpression &expression, QObject *parent)
    : QRegularExpressionValidator(expression, parent)
{
}

QValidator::State UppercaseValidator::validate(QString &input, int &position) const
{
    Q_UNUSED(position);
    fixup(input);
    return fieldTextFits(parent(), input) ? Acceptable : Invalid;
}

void UppercaseValidator::fixup(QString &input) const
{
    input = CaseShift::upper(input);
}
