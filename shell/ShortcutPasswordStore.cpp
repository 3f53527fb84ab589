#include "ShortcutPasswordStore.h"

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

bool ShortcutPasswordStore::write(const QString &recordPath, const QString &password)
{
    QKeychain::WritePasswordJob job(serviceName);
    job.setKey(recordPath);
    job.setTextData(password);
    return runJob(job);
}

QString ShortcutPasswordStore::read(const QString &recordPath, bool *ok)
{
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
