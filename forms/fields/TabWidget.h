#pragma once

#include <QTabWidget>

// The tab folder of a form.
class TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit TabWidget(QWidget *parent = nullptr);
};
