#pragma once

#include "FglTypes.h"

#include <QString>
#include <QTextEdit>

// The multi-line widget of a 4GL field.
class TextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget *parent = nullptr);

    QString name;
    QString colName;
    QString sqlType;
    bool noEntry = false;
    bool autoNext = false;
    bool wantTabs = false;
    bool wantReturns = false;

    void setNoEntry(bool noEntry);
    void setWantReturns(bool wantReturns);
    bool isFull() const;

public slots:
    void copyText();

signals:
    void fieldEvent(Fgl::Event event);
};
