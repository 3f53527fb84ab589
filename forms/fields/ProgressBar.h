#pragma once

#include <QProgressBar>

// The progress-bar field.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);
};
