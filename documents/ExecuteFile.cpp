/*
 * Opens a file, takes its MD5 once the program has settled and polls until the sum differs or the
 * checks run out: 1200 checks of 500 ms are 600 seconds.
 */
#include "ExecuteFile.h"

#include "FileHelpers.h"
#include "FileOpener.h"

#include <QDir>
#include <QFileInfo>

ExecuteFile::ExecuteFile(QObject *parent)
    : QThread(parent)
{
}

void ExecuteFile::setHashSum()
{
    hashSum = TESK::md5hashfromfile(fileName);
}

void ExecuteFile::run()
{
    status = 0;
    fileName = QDir::tempPath() + QLatin1Char('/') + fileName;
    if (!FileOpener::openLocalFileWithDesktop(QFileInfo(fileName).absoluteFilePath()))
        status = 404;
    QThread::msleep(settleMs);
    // Taken after the pause, so changes made while the program opens the file do not end the wait.
    setHashSum();
    for (int check = 0; check < maxChecks; ++check) {
        if (TESK::md5hashfromfile(fileName) != hashSum)
            break;
        QThread::msleep(pollMs);
    }
}
