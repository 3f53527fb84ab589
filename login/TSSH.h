#pragma once

#include "SecretText.h"
#include "TerminalTextFilter.h"

#include <QAtomicInt>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <functional>

#include <libssh/libssh.h>

class HilfeChatForward;
class SSHTunnel;

// One SSH login to the 4GL server, in a thread of its own: connects, checks the server's key
// against the user's known hosts, authenticates, opens the reverse forward the 4GL runtime
// connects back through, fetches the update description, waits at the launch gate for the
// update check, then starts the 4GL program in a remote shell and watches it until the session
// ends. The one libssh session is shared with the tunnel threads and the help-chat forward
// under sessionMutex; its users keep a copy of that shared pointer, so the mutex outlives this
// object.
class TSSH : public QThread
{
    Q_OBJECT

public:
    TSSH(QString host, QString user, QString password, QString executeCommand, QObject *parent = nullptr);
    ~TSSH() override;

    QString host() const { return m_host; }
    void setHost(QString host) { m_host = std::move(host); }
    QString user() const { return m_user; }
    void setUser(QString user) { m_user = std::move(user); }
    QString password() const { return m_password; }
    void setPassword(QString password)
    {
        SecretText::wipe(m_password);
        m_password = std::move(password);
    }
    QString executeCommand() const { return executeCommandText; }
    void setExecuteCommand(QString command) { executeCommandText = std::move(command); }

    // The steps of run(), in the order it calls them.
    void loadSettings();
    int connectToHost();
    bool checkHostKey();
    int auth();
    int auth_password();
    int auth_interactive();
    int auth_pubkey();
    void fetchUpdateXml();
    int execute(int forwardPort);
    // Detaches every user of the session; the caller holds the session mutex.
    void stopSessionUsers(bool exitThreads);

    // The launch gate, decided by the update check after readyToLaunch (GUI thread).
    void allowExecute();
    void cancelExecute();

    // "sftp:<host>:<file>" once the update description was fetched, else empty. Written before
    // readyToLaunch.
    QString updateSource() const { return m_updateSource; }
    bool isPasswordAuthenticated() const { return passwordAuthenticated; }
    bool isDemoAccount() const { return demoAccount; }
    int sshPort() const { return port; }

    // The object on the GUI thread that answers the host-key question and keyboard-interactive
    // prompts (the slots in LoginSlots::promptSlots); without one a new key is declined and a
    // prompt goes unanswered.
    void setPromptTarget(QObject *target) { promptTarget = target; }

    // Keep-alive interval in seconds from the setting's text ("-1": absent); 0 means off.
    static int keepAliveSeconds(const QString &setting);
    // The monotonic clock of the shell loop in milliseconds; tests drive it.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    int keepAlivesSent() const { return m_keepAlivesSent.loadRelaxed(); }
    int shellPasses() const { return m_shellPasses.loadRelaxed(); }
    // The tunnels started for this session that have not ended yet, in start order.
    QList<SSHTunnel *> tunnelList() const;

    static constexpr int maxStartLineBytes = 999;

public slots:
    void requestNewThread();
    void deleteThread();

signals:
    void authsuccess();
    void connection_established();
    void readyToLaunch(QString command);
    void command_executed(QString command);
    void enviorment_set();
    void fail();
    void authfailed(int code, QString text);
    void connectionfailed(int code, QString text);
    void commandnotfound(int code, QString command);
    void error(QString text);

protected:
    void run() override;

private slots:
    void tunnelFinished();

private:
    void tearDownSession();
    void restoreCursor();
    bool askHostKey(const QString &keyType, const QString &fingerprint);
    void reportHostKey(const QString &keyType, const QString &fingerprint, const QString &problem);
    // The answer of the prompt object; false when there is none.
    bool askPrompt(const QString &name, const QString &instruction, const QString &prompt, bool echo,
                   QByteArray *answer);
    qint64 now() const;

    QSharedPointer<QMutex> sessionMutex;
    ssh_session session = nullptr; // guarded by sessionMutex once other threads use it
    QString m_host;
    QString m_user;
    QString m_password;
    QString executeCommandText;
    QList<SSHTunnel *> tunnels; // guarded by sessionMutex
    HilfeChatForward *helpChatForward = nullptr;
    TerminalTextFilter shellEcho; // the shell loop's only
    int tunnelCounter = 0;
    QAtomicInt stopRequested;
    QMutex launchGateMutex;
    QWaitCondition launchGateCondition;
    bool launchPending = false;   // guarded by launchGateMutex
    bool launchAllowed = false;   // guarded by launchGateMutex
    bool launchCancelled = false; // guarded by launchGateMutex
    bool demoAccount = false;
    int port = 22;
    bool passwordAuthenticated = false;
    QString m_updateSource;

    QPointer<QObject> promptTarget;
    QString hostKeyRefusal; // the text of connectionfailed when checkHostKey refused
    Clock m_clock;
    QAtomicInt m_keepAlivesSent;
    QAtomicInt m_shellPasses;
};
