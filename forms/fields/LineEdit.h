#pragma once

#include "FglTypes.h"

#include <QClipboard>
#include <QLineEdit>
#include <QString>

class QKeyEvent;

// The single-line widget of a 4GL field.
class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget *parent = nullptr);

    // 4GL field name and column name (the column name is also the object name).
    QString name;
    QString colName;
    QString tabName;
    Fgl::DataType dataType = Fgl::CHAR;
    QString sqlType;
    QString prevSqlType;
    QString format;
    QString picture;
    bool noEntry = false;
    bool autoNext = false;
    int additionalByteLimit = 0;

    void setNoEntry(bool noEntry);
    void setSqlType(QString sqlType);
    int byteLimit() const;
    bool fullAfterNextKey(bool overwrite) const;
    void typeOver(QKeyEvent *event);
    bool pasteIntoArray(QClipboard::Mode mode);

public slots:
    void markup();
    void copyText();

signals:
    void fieldEvent(Fgl::Event event);
    void nextField();
    void error(const QString &text);
    void dropSuccess();
};

