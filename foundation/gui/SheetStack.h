#pragma once

#include <QStackedWidget>

// A stack of pages between a styled window and its fields, whose "styleSheet" property a style
// sheet finds at once (see SheetPane).
class SheetStack : public QStackedWidget
{
    Q_OBJECT
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)

public:
    explicit SheetStack(QWidget *parent = nullptr);
};
