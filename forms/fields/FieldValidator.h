#pragma once

#include <QRegularExpressionValidator>

// Refuses text beyond the parent line field's byte limit, otherwise checks the pattern.
class FieldValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    FieldValidator(const QRegularExpression &expression, QObject *parent);

    State validate(QString &input, int &position) const override;
};
