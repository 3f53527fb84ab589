#pragma once

#include <QFrame>
#include <QString>

// The progress window of the progress front calls.
class Progress : public QFrame
{
    Q_OBJECT

public:
    explicit Progress(QWidget *parent = nullptr);

    void setTitle(QString title);
    void setText1(QString text);
    void setText1(int value, QString text);
    void showNativeProgressbar();
    void showImageProgressbar();
};
