#pragma once

#include <QLabel>
#include <QSize>
#include <QSizePolicy>
#include <QString>
#include <QVariant>

// A text of the form that is no field (a Label element of the form XML), with its row and
// column, which DISPLAY AT looks up by name as "fieldId" and "posX". The properties are declared,
// not dynamic: a dynamic one searched all of QLabel's and QWidget's properties at every write
// and notified the label, for each of a form's labels. So is the style sheet's "styleSheet",
// which it reads on every label it styles.
class StaticLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)
    Q_PROPERTY(QVariant fieldId READ fieldIdMark WRITE setFieldIdMark)
    Q_PROPERTY(QVariant posX READ posXMark WRITE setPosXMark)
    // Declared for the same reason: the marks the style sheet keeps on the label as it polishes.
    Q_PROPERTY(QVariant _q_stylesheet_minw MEMBER m_sheetMinWidth)
    Q_PROPERTY(QVariant _q_stylesheet_minh MEMBER m_sheetMinHeight)
    Q_PROPERTY(QVariant _q_stylesheet_maxw MEMBER m_sheetMaxWidth)
    Q_PROPERTY(QVariant _q_stylesheet_maxh MEMBER m_sheetMaxHeight)
    Q_PROPERTY(QVariant _q_styleSheetWidgetFont MEMBER m_sheetWidgetFont)

public:
    explicit StaticLabel(const QString &text, QWidget *parent = nullptr);

    // QLabel lays its text out three times for these two (at its natural width, at the widest and
    // at none), each a full layout and shaping of the text. A plain text on one line, aligned left,
    // measures the same at any width: such a label lays it out once, for both. Any other label
    // measures as QLabel does.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    bool measuresOnce() const;
    QSize measuredSize() const;

    // Stored as given, of whatever type, as a dynamic property is.
    QVariant fieldIdMark() const { return m_fieldIdMark; }
    void setFieldIdMark(const QVariant &value) { m_fieldIdMark = value; }
    QVariant posXMark() const { return m_posXMark; }
    void setPosXMark(const QVariant &value) { m_posXMark = value; }

    QVariant m_fieldIdMark;
    QVariant m_posXMark;
    QVariant m_sheetMinWidth;
    QVariant m_sheetMinHeight;
    QVariant m_sheetMaxWidth;
    QVariant m_sheetMaxHeight;
    QVariant m_sheetWidgetFont;

    // The last measure, kept as long as QLabel keeps its own: until the text, its alignment,
    // indent, margin, format or the size policy change, or a font or contents margins change
    // is announced. Like QLabel's, it keeps the minimum size it was taken with.
    struct Measure
    {
        bool valid = false;
        QString text;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = -1;
        Qt::TextFormat format = Qt::AutoText;
        QSizePolicy policy;
        QSize size;
    };
    mutable Measure m_measure;
};
