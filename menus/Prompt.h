#pragma once

#include <QDialog>
#include <QString>

// The window of a 4GL PROMPT; it answers the program itself through sendDirect.
class Prompt : public QDialog
{
    Q_OBJECT

public:
    Prompt(QString text, int charMode, int fieldAttribute, QWidget *parent, Qt::WindowFlags flags);

signals:
    // The complete TRIGGERED reply text (ACCEPT with the value, or INTERRUPT).
    void sendDirect(QString reply);
};
