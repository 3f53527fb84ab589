#pragma once

#include <QWidget>

// A plain container widget between a styled window and its fields. A style sheet reads the
// "styleSheet" property by name on every widget it styles and on each of that widget's
// ancestors; declared first here, the search ends at once instead of after QWidget's sixty.
// A style sheet paints the background of a QWidget itself, not of a subclass: a pane that has
// a background rule sets Qt::WA_StyledBackground, as a QWidget under that rule gets it.
class SheetPane : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)

public:
    explicit SheetPane(QWidget *parent = nullptr);
};
