#include "ShortcutPasswordStore.h"
#include "FreedMemoryScrub.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

const QString ShortcutPasswordStore::serviceName = QStringLiteral("TESK5 connection shortcuts");

namespace {

QString s_lastError;

// A job keeps a copy of the password it wrote or read that nothing else can wipe: it is
// deleted with the heap overwriting what it frees.
void release(QKeychain::Job *job)
{
    const FreedMemoryScrub scrub;
    delete job;
}

bool runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    s_lastError = job.error() == QKeychain::NoError ? QString() : job.errorString();
    return job.error() == QKeychain::NoError;
}

} // namespace

bool ShortcutPasswordStore::write(const QString &recordPath, const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName);
    job->setKey(recordPath);
    job->setTextData(password);
    const bool done = runJob(*job);
    release(job);
    return done;
}

QString ShortcutPasswordStore::read(const QString &recordPath, bool *ok)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName);
    job->setKey(recordPath);
    const bool done = runJob(*job);
    const bool absent = job->error() == QKeychain::EntryNotFound;
    if (ok)
        *ok = done || absent;
    const QString password = done ? job->textData() : QString();
    release(job);
    return password;
}

bool ShortcutPasswordStore::remove(const QString &recordPath)
{
    QKeychain::DeletePasswordJob job(serviceName);
    job.setKey(recordPath);
    return runJob(job) || job.error() == QKeychain::EntryNotFound;
}

QString ShortcutPasswordStore::lastError()
{
    return s_lastError;
}
