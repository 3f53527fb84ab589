#include "ShortcutPasswordStore.h"
#include "FreedMemoryScrub.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

const QString ShortcutPasswordStore::serviceName = QStringLiteral("TESK5 connection shortcuts");

namespace {

QString s_lastError;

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

// A job and the store's library copy the password they write or read, also in threads of their
// own, where nothing else can wipe it: what is freed while the job lives, the job's own copy at
// its deletion included, is wiped.
bool ShortcutPasswordStore::write(const QString &recordPath, const QString &password)
{
    const FreedMemoryScrub scrub;
    QKeychain::WritePasswordJob job(serviceName);
    job.setKey(recordPath);
    job.setTextData(password);
    return runJob(job);
}

QString ShortcutPasswordStore::read(const QString &recordPath, bool *ok)
{
    const FreedMemoryScrub scrub;
    QKeychain::ReadPasswordJob job(serviceName);
    job.setKey(recordPath);
    const bool done = runJob(job);
    const bool absent = job.error() == QKeychain::EntryNotFound;
    if (ok)
        *ok = done || absent;
    return done ? job.textData() : QString();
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
