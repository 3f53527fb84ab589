#include "LoginPasswordStore.h"

#include "FreedMemoryScrub.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

#include <qt6keychain/keychain.h>

namespace {

const QString entryKey = QStringLiteral("password");
QString s_lastError;

struct Outcome
{
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Every credential store of the desktop answers on the session bus. Without a bus to reach, a
// job waits for an automatic start of one that does not come, and holds the password it was
// given until then: no job is made.
bool storeUnreachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return false;
    s_lastError = QStringLiteral("no credential store (no session bus)");
    return true;
}

// Runs the job with a deadline; a job that outlives it deletes itself when it ends. The job and
// the store's library copy the password (also in threads of their own): what they free meanwhile
// is wiped, until the job is gone.
Outcome runJob(QKeychain::Job *job, bool readsText)
{
    auto scrub = std::make_unique<FreedMemoryScrub>();
    Outcome outcome;
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    // Deleted here once answered: it holds a copy of the password it wrote or read.
    job->setAutoDelete(false);
    job->setKey(entryKey);
    QObject::connect(job, &QKeychain::Job::finished, job, [&outcome, guard, readsText](QKeychain::Job *done) {
        if (!guard)
            return;
        outcome.answered = true;
        outcome.error = done->error();
        outcome.text = done->error() == QKeychain::NoError ? QString() : done->errorString();
        if (readsText && done->error() == QKeychain::NoError)
            outcome.text = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
        guard->quit();
    });
    QTimer::singleShot(LoginPasswordStore::timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (outcome.answered) {
        delete job;
        scrub.reset();
    } else {
        // Still running: it deletes itself when it ends, and the scrub ends with it.
        FreedMemoryScrub *lasting = scrub.release();
        QObject::connect(job, &QObject::destroyed, [lasting] { delete lasting; });
        job->setAutoDelete(true);
    }
    if (!outcome.answered)
        s_lastError = QStringLiteral("no answer from the credential store");
    else if (outcome.error != QKeychain::NoError)
        s_lastError = outcome.text;
    else
        s_lastError.clear();
    return outcome;
}

} // namespace

QString LoginPasswordStore::serviceName()
{
    return QCoreApplication::applicationName();
}

bool LoginPasswordStore::write(const QString &password)
{
    if (storeUnreachable())
        return false;
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setTextData(password);
    const Outcome outcome = runJob(job, false);
    return outcome.answered && outcome.error == QKeychain::NoError;
}

QString LoginPasswordStore::read(bool *ok)
{
    if (storeUnreachable()) {
        if (ok)
            *ok = false;
        return QString();
    }
    const Outcome outcome = runJob(new QKeychain::ReadPasswordJob(serviceName()), true);
    const bool found = outcome.answered && outcome.error == QKeychain::NoError;
    if (ok)
        *ok = found || (outcome.answered && outcome.error == QKeychain::EntryNotFound);
    return found ? outcome.text : QString();
}

bool LoginPasswordStore::remove()
{
    if (storeUnreachable())
        return false;
    const Outcome outcome = runJob(new QKeychain::DeletePasswordJob(serviceName()), false);
    return outcome.answered && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound);
}

QString LoginPasswordStore::lastError()
{
    return s_lastError;
}
