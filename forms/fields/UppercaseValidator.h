#pragma once

#include <QRegularExpressionValidator>

// Turns what is typed into upper case; refuses only text beyond the parent's byte limit.
class UppercaseValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    UppercaseValidator(const QRegularExpression &expression, QObject *parent);

    State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;
};
