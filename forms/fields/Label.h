#pragma once

#include "FglTypes.h"

#include <QColor>
#include <QLabel>

// The label field (also the header label of a table column).
class Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor headerColor READ headerColor WRITE setHeaderColor NOTIFY headerColorChanged)

public:
    explicit Label(QWidget *parent = nullptr);

    QString name;
    QString action;
    bool hidden = false;
    bool noshow = false;
    bool nohidemenu = false;
    // Image labels: the image box and whether the picture follows the label's width.
    bool isImage = false;
    bool autoScale = false;
    int boxWidth = 0;
    int boxHeight = 0;
    bool followWidth = false;

    QColor headerColor() const { return m_headerColor; }
    void setHeaderColor(const QColor &color);
    void clearPdf();

signals:
    void fieldEvent(Fgl::Event event);
    void headerColorChanged();

private:
    QColor m_headerColor;
};
