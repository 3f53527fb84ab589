#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The small font options window of the login window's menu: shows the application font,
// lets the user pick another one or go back to the default, and stores the choice for the
// next start.
class OptionsTab : public QWidget
{
    Q_OBJECT

public:
    explicit OptionsTab(QWidget *parent = nullptr);

    QString fontText() const;
    QPushButton *selectButton() const { return m_select; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *closeButton() const { return m_close; }

    // The style sheet of a button picture set: "blau", "gruen" or "rot".
    static QString buttonStyle(const QString &colour);

signals:
    void showMessage(QString text);

public slots:
    void fontdialog();
    void writeSettings();
    void reset();

private:
    QLineEdit *fontLine = nullptr;
    QString fontDescription;
    QStringList fontParts;
    QString displayText;
    QPushButton *m_select = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};
