#pragma once

#include "FglTypes.h"

#include <QString>
#include <QTextEdit>

class QTextCursor;

// The multi-line widget of a 4GL field: keeps the text within the declared length of its
// character column (in UTF-8 bytes in a UTF-8 database) and lets the form decide what Tab
// and Return do.
class TextEdit : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString style READ styleText WRITE setStyleText)

public:
    explicit TextEdit(QWidget *parent = nullptr);
    ~TextEdit() override;

    QString sqlType;
    QString sqlTabName;
    QString name;
    QString colName;
    bool stretched = false;
    QString stretchMode;
    bool noEntry = false;
    bool autoNext = false;
    QString shift;
    bool wantTabs = false;
    bool wantReturns = true;
    QString defaultValue;
    int programValueSize = 0;

    // The value of the property "style" (a member named style would hide QWidget::style()).
    QString styleText() const { return m_style; }
    void setStyleText(const QString &text) { m_style = text; }

    void setStretching(QString mode);
    void setWantTabs(bool wt);
    void setWantReturns(bool wr);
    void setNoEntry(bool ro);
    void setSqlType(QString sqlType);
    // Declared length of the column; 0 when the type declares none (then no length limit).
    int getLengthBySqlType() const;
    // UTF-8 bytes the field may hold; 0 for no byte limit.
    int byteLimit() const;
    bool isFull() const;
    int getIndex(const QTextCursor &cursor) const;
    int getCursorPosition() const;
    void logCursorState(const char *event);

public slots:
    void copyText();
    void checkLength();

signals:
    void returnPressed();
    void fieldEvent(QString text);
    void fieldEvent(Fgl::Event event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    QString m_style;
    // Characters the last change added; a cut takes back no more than that, so an edit never
    // costs text that was there before it (a program value longer than the column, say).
    int m_lastAdded = 0;

    void repolish();
    // The longest prefix of text that fits in place of the selection, by length and by bytes.
    QString fitInsertion(const QString &text) const;
};
