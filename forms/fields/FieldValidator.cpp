/*
 * Tests the byte limit before the pattern, so text that is too long is refused even where the
 * pattern accepts it.
 */
#include "FieldValidator.h"

#include "LineEdit.h"

FieldValidator::FieldValidator(const QRegularExpression &expression, QObject *parent)
    : QRegularExpressionValidator(expression, parent)
{
}

QValidator::State FieldValidator::validate(QString &input, int &position) const
{
    if (!fieldTextFits(parent(), input))
        return Invalid;
    return QRegularExpressionValidator::validate(input, position);
}
