#pragma once

#include <QRegularExpressionValidator>

// Turns what is typed into lower case; refuses only text beyond the parent's byte limit.
class LowercaseValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    LowercaseValidator(const QRegularExpression &expression, QObject *parent);

    State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;
};
