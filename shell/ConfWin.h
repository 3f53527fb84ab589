#pragma once

#include "ShortcutsQS.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QMessageBox;

// Adds or edits one connection shortcut: its record file, its group in shortcuts.ini and its
// password in the desktop's credential store.
class ConfWin : public QDialog
{
    Q_OBJECT

public:
    explicit ConfWin(QWidget *parent = nullptr);
    ConfWin(const QString &fileName, QWidget *parent = nullptr);

    const ShortcutsQS &record() const { return m_record; }
    bool isModified() const { return modified; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *serverEdit() const { return m_server; }
    QLineEdit *applicationEdit() const { return m_application; }
    QMessageBox *errorBox() const { return m_error; }

public slots:
    void changedUsername(const QString &text);
    void changedPassword(const QString &text);
    void changedServer(const QString &text);
    void changedHost(const QString &text);
    void changedApplication(const QString &text);
    void changedProtocol(const QString &text);
    void saveEdits();

public:
    // False when the file could not be written (the user is told).
    bool writeFile(const QString &path);
    bool readEditFile(const QString &path);

private:
    void buildForm();

    ShortcutsQS m_record;
    bool modified = true;
    QString m_fileName;
    QMessageBox *m_error = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_application = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_protocol = nullptr;
};
