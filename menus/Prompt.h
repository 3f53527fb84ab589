#pragma once

#include <QDialog>
#include <QString>

class LineEdit;
class QHBoxLayout;

// The window of a 4GL PROMPT: a question and one input line. It answers the program itself,
// once, with a complete TRIGGERED reply (ACCEPT with the text, or INTERRUPT).
class Prompt : public QDialog
{
    Q_OBJECT

public:
    Prompt(QString text, int charMode, int fieldAttribute, QWidget *parent, Qt::WindowFlags flags);
    // Default construction for the meta-type system.
    Prompt(QWidget *parent, Qt::WindowFlags flags);
    ~Prompt() override;

    // The answer holds a value the user typed unseen (a password line).
    bool isSecret() const;

signals:
    void sendDirect(QString reply);

public slots:
    void promptLineEditTextChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QHBoxLayout *layout = nullptr;
    LineEdit *edit = nullptr;
    bool accepted = false;
    bool charMode = false;
};
