/*
 * Declares the shortcut page, whose list box and record array run in parallel: row n of the list
 * belongs to entry n of the array. updateListBox sets up both together, and the other methods rely
 * on that match.
 */
#pragma once

#include "ShortcutsQS.h"

#include <QHostInfo>
#include <QProcess>
#include <QString>
#include <QWidget>

class MainFrame;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QPushButton;

// A page listing the connection shortcuts of shortcuts.ini, with Connect, Add and Delete.
class ShortcutsTab : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxShortcuts = 30;
    static constexpr quint16 shortcutPort = 3490;

    ShortcutsTab(MainFrame *mainFrame, QWidget *parent = nullptr);

    QListWidget *list() const { return shortcutsListBox; }
    QMessageBox *errorBox() const { return m_error; }
    // No range check: the row must lie between 0 and maxShortcuts - 1, and only rows present in
    // the list have a current record.
    const ShortcutsQS &recordAt(int row) const { return m_records[row]; }
    QString addresses() const { return localAddresses; }

public slots:
    void requestApplication();
    void ipLookupResults(QHostInfo info);
    void editConfwin(QListWidgetItem *item);
    void addConfwin();
    void delConfwin();
    void updateListBox();
    void processError(QProcess::ProcessError error);
    void processFin(int exitCode, QProcess::ExitStatus status);
    void dispErrToSB();
    void dispStdOut();

public:
    void lookupForIP();
    bool readFile(const QString &path, int index);
    bool delFile(const QString &path);

private:
    void showStatus(const QString &text);

    ShortcutsQS m_scratch;
    // Entries past the last list row may still hold records from an earlier, longer list.
    ShortcutsQS m_records[maxShortcuts];
    QMessageBox *m_error = nullptr;
    QListWidget *shortcutsListBox = nullptr;
    // May be null; status messages are then skipped.
    MainFrame *m_mainFrame = nullptr;
    QProcess *m_process = nullptr;
    QString localAddresses;
};
