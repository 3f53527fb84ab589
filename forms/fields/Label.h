#pragma once

#include "FglTypes.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>

class QMouseEvent;
class PdfPane;

// The label field: a text label, an image (picture, animation or PDF document named by the
// field value, with a double-click action) or the logo panel; also the header label of a
// table column.
class Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor headerColor READ headerColor WRITE setHeaderColor NOTIFY headerColorChanged)

public:
    explicit Label(QWidget *parent = nullptr);
    Label(const QString &text, QWidget *parent = nullptr);
    ~Label() override;

    QString sqlTabName;
    QString name;
    QString colName;
    bool isImage = false;
    QString currentValue = QLatin1String("");
    // Text label: the form's width in characters; image: its pixel width. Table headers are
    // matched to columns by it.
    int fieldWidth = 0;
    bool autoScale = false;
    int boxWidth = 0;
    int boxHeight = 0;
    bool followWidth = false;
    QPixmap sourcePixmap;
    QString action;
    PdfPane *pdfPane = nullptr; // goes with its view, a child
    bool hidden = false;
    bool noshow = false;
    bool nohidemenu = false;

    // Shows a field value the 4GL program wrote: a text, a picture, an animated picture or,
    // on an image, a PDF document. Files are looked up as built-in pictures, then as named,
    // then in the temporary directory.
    void showFieldValue(const QString &fieldValue);

    QSize imageBox() const;
    void showScaledImage(const QPixmap &pixmap);
    void showPdf(const QString &path);
    void clearPdf();

    QColor headerColor() const { return m_headerColor; }
    void setHeaderColor(const QColor &color);

    bool sendAction(QMouseEvent *event);

    QSize sizeHint() const override;

signals:
    void fieldEvent(Fgl::Event event);
    void headerColorChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor m_headerColor;
};
