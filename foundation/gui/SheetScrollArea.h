#pragma once

#include <QScrollArea>

// A scroll area between a styled window and its fields. A style sheet reads the "styleSheet"
// property by name on every widget it styles and on each of that widget's ancestors; declared
// first here, the search ends at once instead of after QWidget's sixty. (Plain QWidget
// containers stay plain: a style sheet paints the background of a QWidget itself, not of a
// subclass.)
class SheetScrollArea : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)

public:
    explicit SheetScrollArea(QWidget *parent = nullptr);
};
