#pragma once

#include <QScrollArea>

// A scroll area between a styled window and its fields, whose "styleSheet" property a style
// sheet finds at once (see SheetPane).
class SheetScrollArea : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)

public:
    explicit SheetScrollArea(QWidget *parent = nullptr);
};
