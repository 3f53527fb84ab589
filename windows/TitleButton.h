#pragma once

#include <QColor>
#include <QToolButton>

// A button of a program window's title row, drawn without a style sheet: its glyph alone, on
// its shade while the mouse is over it, as the row's sheet drew it. Under a sheet each button of
// every window had its rules parsed and matched.
class TitleButton : public QToolButton
{
    Q_OBJECT

public:
    TitleButton(const QColor &hover, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_hover;
};
