#pragma once

#include <QByteArray>

#include <initializer_list>

// Every slot and signal the login code reaches by name (queued calls across its threads, SIGNAL()
// and SLOT() connections, blocking questions to the GUI thread), as normalized signatures with
// the class that must declare them. tst_loginslots checks each entry against that class.
namespace LoginSlots {

struct Entry
{
    const char *target;    // class name as in its meta-object
    const char *signature; // QMetaObject::normalizedSignature form
};

// SSH session thread and its tunnels
inline constexpr char tunnelSendData[] = "sendData(QString)";
inline constexpr char tunnelBound[] = "bound()";
inline constexpr char tunnelUnBound[] = "unBound()";
inline constexpr char sessionRequestNewThread[] = "requestNewThread()";
inline constexpr char sessionDeleteThread[] = "deleteThread()";
inline constexpr char mainWindowClose[] = "close()";

// Questions of the session thread, answered on the GUI thread by its prompt object
inline constexpr char confirmHostKey[] = "confirmHostKey(QString,QString,QString)";
inline constexpr char reportHostKeyProblem[] = "reportHostKeyProblem(QString,QString,QString,QString)";
inline constexpr char answerPrompt[] = "answerPrompt(QString,QString,QString,bool)";

// The login window's connections by name: SSH session reports, gateway reports, the main
// window's slots, the update check's end.
struct Link
{
    const char *signal;
    const char *slot;
};

inline constexpr Link sessionReports[] = {
    {"connection_established()", "m_c_established()"},
    {"authsuccess()", "m_c_success()"},
    {"readyToLaunch(QString)", "m_c_readyToLaunch(QString)"},
    {"enviorment_set()", "m_c_envset()"},
    {"command_executed(QString)", "m_c_executed(QString)"},
    {"connectionfailed(int,QString)", "connectionfailed(int,QString)"},
    {"authfailed(int,QString)", "authfailed(int,QString)"},
    {"commandnotfound(int,QString)", "commandfailed(int,QString)"},
    {"error(QString)", "error(QString)"},
    {"fail()", "sessionFailed()"},
};

inline constexpr Link gatewayReports[] = {
    {"connected()", "ws_connected()"},
    {"authenticated()", "ws_authenticated()"},
    {"authenticationFailed(QString)", "ws_authFailed(QString)"},
    {"connectionError(QString)", "ws_connectionError(QString)"},
    {"messageReceived(QString)", "ws_messageReceived(QString)"},
};

inline constexpr char mainWindowEnableDebug[] = "enableDebugModus()";
inline constexpr char mainWindowCloseAction[] = "closeAction()";
inline constexpr char updateCheckFinished[] = "checkFinished(bool)";
inline constexpr char updateCheckSearch[] = "searchForUpdate()";

inline constexpr std::initializer_list<Entry> all = {
    {"SSHTunnel", tunnelSendData},
    {"SSHTunnel", tunnelBound},
    {"SSHTunnel", tunnelUnBound},
    {"TSSH", sessionRequestNewThread},
    {"TSSH", sessionDeleteThread},
    {"MainFrame", mainWindowClose},
    {"MainFrame", mainWindowEnableDebug},
    {"MainFrame", mainWindowCloseAction},
    {"DownloadManager", updateCheckFinished},
};

// The prompt object's slots; any class may carry them (the login window's, a test's).
inline constexpr std::initializer_list<const char *> promptSlots = {
    confirmHostKey,
    reportHostKeyProblem,
    answerPrompt,
};

// The texts SIGNAL() and SLOT() would make of a signature.
inline QByteArray signalText(const char *signature)
{
    return QByteArray("2") + signature;
}

inline QByteArray slotText(const char *signature)
{
    return QByteArray("1") + signature;
}

// The bare name, for QMetaObject::invokeMethod.
inline QByteArray methodName(const char *signature)
{
    const QByteArray text(signature);
    return text.left(text.indexOf('('));
}

} // namespace LoginSlots
