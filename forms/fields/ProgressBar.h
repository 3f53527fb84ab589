#pragma once

#include <QProgressBar>

// The progress-bar field; its value is the bar's value.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);
};
