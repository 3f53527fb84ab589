#pragma once

#include <QString>
#include <QThread>

// Opens a file of the temporary directory in its desktop program and waits, on its own
// thread, until the file's content changes (a macro workbook the user saves), at most about
// ten minutes.
class ExecuteFile : public QThread
{
public:
    explicit ExecuteFile(QObject *parent = nullptr);

    QString fileName; // relative to the temporary directory; the full path once running
    int status = 0;   // 404 when the file could not be opened
    QString hashSum;  // MD5 when the wait began

    // The wait: a pause for the program to open the file, then checks of its content.
    int settleMs = 5000;
    int pollMs = 500;
    int maxChecks = 1200;

    void setHashSum();

protected:
    void run() override;
};
