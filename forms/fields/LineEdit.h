#pragma once

#include "FglTypes.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QValidator>
#include <QVariant>

class QKeyEvent;

// The single-line widget of a 4GL field: its 4GL description, its byte limit in a UTF-8
// database, cleaned paste and drop, and type-over. It sends nothing to the 4GL program itself;
// the form connects its signals and filters its keys.
class LineEdit : public QLineEdit
{
    Q_OBJECT
    // Style sheets read this property by name on the widget and each of its ancestors, twice
    // for every widget they style; found here, the search ends before QWidget's sixty.
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)
    // The marks the form and the dialogs set and read by name on every field: declared here, a
    // write is found at once and sends no event; as dynamic properties each write searched all
    // the class's properties first and notified the field. They hold any value and start
    // invalid, as the dynamic ones did.
    Q_PROPERTY(QVariant touched READ touchedMark WRITE setTouchedMark)
    Q_PROPERTY(QVariant noEntry READ noEntryMark WRITE setNoEntryMark)
    Q_PROPERTY(QVariant fieldId READ fieldIdMark WRITE setFieldIdMark)
    Q_PROPERTY(QVariant autocomplete READ autocompleteMark WRITE setAutocompleteMark)
    // The marks a style sheet keeps on every widget it styles (the sizes its rules forced, the
    // font it replaced), read and written by name as it polishes: declared, each is found at
    // once; as dynamic properties every read searched all of the class's properties in vain.
    Q_PROPERTY(QVariant _q_stylesheet_minw MEMBER m_sheetMinWidth)
    Q_PROPERTY(QVariant _q_stylesheet_minh MEMBER m_sheetMinHeight)
    Q_PROPERTY(QVariant _q_stylesheet_maxw MEMBER m_sheetMaxWidth)
    Q_PROPERTY(QVariant _q_stylesheet_maxh MEMBER m_sheetMaxHeight)
    Q_PROPERTY(QVariant _q_styleSheetWidgetFont MEMBER m_sheetWidgetFont)

public:
    explicit LineEdit(QWidget *parent = nullptr);

    QString tabName;
    // 4GL field name and column name (the column name is also the object name).
    QString name;
    QString colName;
    int displayWidth = 0;   // in characters
    bool scroll = false;    // the field may hold more than its width
    int lastPaintedSelectionStart = -2;
    bool lastPaintedFocus = false;
    QString sqlType;
    bool noEntry = false;
    bool autoNext = false;
    QString shift;          // "up", "down" or empty
    QPointer<QValidator> fieldValidator; // the validator setValidator installed (a child)
    QString defaultValue;
    QString picture;
    QString format;
    Fgl::DataType dataType = Fgl::CHAR;
    QString prevSqlType;
    int declaredByteLength = 0;
    // UTF-8 size of the last value the 4GL program wrote; widens the byte limit so that a
    // program value is never counted as too long.
    int programValueSize = 0;

    void setNoEntry(bool ro);
    void setSqlType(QString sqlType);
    void resetDataType();
    // UTF-8 bytes the field may hold; 0 for no byte limit.
    int byteLimit() const;
    bool fullAfterNextKey(bool overwrite) const;
    void typeOver(QKeyEvent *event);
    // The clipboard text as it may be inserted: cleaned and cut to the byte budget.
    QString pasteText(QClipboard::Mode mode) const;
    bool pasteIntoArray(QClipboard::Mode mode);
    void check();
    void logFieldState(const char *label);

    // The marks as a read by name gets them, stored as given, of whatever type, as a dynamic
    // property is; the form reads them on every field of a dialog.
    QVariant touchedMark() const { return m_touchedMark; }
    QVariant noEntryMark() const { return m_noEntryMark; }
    QVariant autocompleteMark() const { return m_autocompleteMark; }

    // QLineEdit's own measures, less the room of its side widgets (action icons, the clear
    // button): it asks the style sheet for that room four times a measure, also when there are
    // none. A field without any measures as QLineEdit does with no side widgets.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void isTouched();
    void checkNext(const QString &text);
    void markup();
    void copyText();
    void paste(QClipboard::Mode mode);
    void paste();

signals:
    void widgetOpen();
    void nextField();
    void fieldEvent(Fgl::Event event);
    void error(const QString &text);
    void dropSuccess();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QVariant m_touchedMark;
    QVariant m_noEntryMark;
    QVariant m_fieldIdMark;
    QVariant m_autocompleteMark;
    QVariant m_sheetMinWidth;
    QVariant m_sheetMinHeight;
    QVariant m_sheetMaxWidth;
    QVariant m_sheetMaxHeight;
    QVariant m_sheetWidgetFont;

    void setTouchedMark(const QVariant &value) { m_touchedMark = value; }
    void setNoEntryMark(const QVariant &value) { m_noEntryMark = value; }
    QVariant fieldIdMark() const { return m_fieldIdMark; }
    void setFieldIdMark(const QVariant &value) { m_fieldIdMark = value; }
    void setAutocompleteMark(const QVariant &value) { m_autocompleteMark = value; }

    void repolish();
    // Side widgets are children of the field; so are its buttons, but no other widget.
    bool hasChildWidgets() const;
    // The text a drop puts into the field; empty when the drop is refused.
    bool droppedText(const QMimeData *data, QString *text);
};

// Byte size of the text in UTF-8, counted as fitBytes counts it.
int utf8Size(const QString &text);

// False only for a LineEdit with a byte limit that the text exceeds.
bool fieldTextFits(const QObject *object, const QString &text);
