#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Sends the process's standard error into a file for as long as it lives (or until
// restore()), so that the diagnostic lines the code under test writes can be checked; the
// lines of the client's logging categories ("tesk.*") are among them, as in the client.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Puts standard error back; later writes are no longer captured.
    void restore();

    // Everything written so far.
    QString text();

    // Stops capturing and returns what was written, one entry a line.
    QStringList lines();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
