/*
 * Loads libssh at run time and defines the libssh functions the program calls as forwarders of the
 * same names, so callers are written as if they were linked against it. The first forwarder called
 * creates the one SshLibrary through instance(), which loads the library and initialises it before
 * any other function is looked up. Each forwarder then keeps the address it got. If loading or
 * initialising fails, the program still runs: lookups give null and the forwarders return their
 * failure values.
 */
#include "SshLibrary.h"

#include "SshDiagnostics.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

SshLibrary::SshLibrary(const QString &name, int version)
    : m_library(name, version)
{
    // A failed load is not reported here; the loader's text is kept and instance() writes it out.
    m_loaded = m_library.load();
    if (!m_loaded)
        m_error = m_library.errorString();
}

// Gives null for a missing symbol and, once m_loaded is false, for every symbol. The caller must
// cast the result to the function's real type.
QFunctionPointer SshLibrary::resolve(const char *symbol)
{
    // Forwarders used for the first time on different threads look up their functions at the same
    // moment. The static in each guards only its own lookup, so the shared QLibrary needs this
    // lock.
    const QMutexLocker locker(&m_resolving);
    // The flag is tested first because QLibrary::resolve() would otherwise try to load the library
    // again by itself.
    return m_loaded ? m_library.resolve(symbol) : nullptr;
}

// Sets up the threading callbacks and libssh itself; to be called once, before any other libssh
// function. It uses resolve() directly: a forwarder would call instance(), which is still waiting
// for this method to return.
bool SshLibrary::initialise()
{
    const auto threads = reinterpret_cast<decltype(&::ssh_threads_get_pthread)>(resolve("ssh_threads_get_pthread"));
    const auto setThreads = reinterpret_cast<decltype(&::ssh_threads_set_callbacks)>(resolve("ssh_threads_set_callbacks"));
    const auto init = reinterpret_cast<decltype(&::ssh_init)>(resolve("ssh_init"));
    // Any of the three missing makes the whole library unusable.
    if (!threads || !setThreads || !init) {
        // If the load itself failed, the loader's error is already in m_error and says more, so it
        // is kept.
        if (m_loaded)
            m_error = QStringLiteral("%1 is not libssh: no ssh_init").arg(m_library.fileName());
        // The file may well be loaded, but clearing the flag makes each later resolve() return
        // null, so no function of an uninitialised library is called.
        m_loaded = false;
        return false;
    }
    // The callbacks must be in place before ssh_init(), which sets up the threading they serve.
    setThreads(threads());
    init();
    return true;
}

// Both statics are initialised once, on the first call, and C++ makes other threads wait until
// that is done. No caller therefore gets the object before initialise() has finished, whether it
// succeeded or not.
SshLibrary &SshLibrary::instance()
{
    // Name and major version go to QLibrary, which makes the platform's file name of them, such as
    // libssh.so.4 on Linux.
    static SshLibrary library(QStringLiteral("ssh"), 4);
    // Has to follow `library`, which the lambda uses. The value itself is not needed: the static
    // exists so that its initialiser runs exactly once.
    static const bool ready = [] {
        if (library.initialise())
            return true;
        // Written at most once per program run. SshDiagnostics::line() makes no libssh call;
        // errorText() would reach a forwarder and enter instance() again during this
        // initialisation.
        SshDiagnostics::line(QStringLiteral("SSH is not available: %1").arg(library.errorString()));
        return false;
    }();
    Q_UNUSED(ready);
    return library;
}

namespace {

// What ssh_get_error() answers without the library. It is a constant string, so callers get
// readable text instead of null and have nothing to free.
const char unavailableText[] = "libssh is not loaded";

} // namespace

// These definitions take the place of libssh's in the program. Each is hidden: a program that
// exports its symbols (as the tests do) would otherwise have libssh, whose calls to its own
// functions look in the program first, call them in turn. The headers declare them with default
// visibility, which the compiler keeps, so the assembler is told. Each call resolves its function
// once; without it, the failure value is what libssh gives for the call without a session.
#define TESK_SSH_FORWARD(type, name, failure, params, args)                                                  \
    asm(".hidden " #name);                                                                                   \
    type name params                                                                                         \
    {                                                                                                        \
        static const auto call = reinterpret_cast<decltype(&::name)>(SshLibrary::instance().resolve(#name)); \
        return call ? call args : failure;                                                                   \
    }
// The same for functions without a result: when the function is missing, the call does nothing.
// That suits the release functions, since the forwarders that would have created the objects
// returned null. Parameters and arguments are passed with their parentheses, so the commas inside
// them do not split the macro's arguments.
#define TESK_SSH_FORWARD_VOID(name, params, args)                                                            \
    asm(".hidden " #name);                                                                                   \
    void name params                                                                                         \
    {                                                                                                        \
        static const auto call = reinterpret_cast<decltype(&::name)>(SshLibrary::instance().resolve(#name)); \
        if (call)                                                                                            \
            call args;                                                                                       \
    }

extern "C" {

// Each row gives result type, name, failure value, parameters and arguments; this one becomes
// ssh_new(void), returning call() or null. The signature must match the libssh header, or the
// compiler rejects the definition. The failure value must lead callers into their error path: a
// null session stops ScpConnector::initialise(), SSH_AUTH_METHOD_UNKNOWN is 0 and so offers no
// password login, and ssh_channel_is_eof() answers 1 so that a loop reading to the end stops. A
// null address is kept like any other, so a missing function is not looked up again.
TESK_SSH_FORWARD(ssh_session, ssh_new, nullptr, (void), ())
TESK_SSH_FORWARD_VOID(ssh_free, (ssh_session session), (session))
TESK_SSH_FORWARD(int, ssh_options_set, SSH_ERROR, (ssh_session session, enum ssh_options_e type, const void *value),
                 (session, type, value))
TESK_SSH_FORWARD(int, ssh_connect, SSH_ERROR, (ssh_session session), (session))
TESK_SSH_FORWARD_VOID(ssh_disconnect, (ssh_session session), (session))
TESK_SSH_FORWARD(int, ssh_is_connected, 0, (ssh_session session), (session))
TESK_SSH_FORWARD_VOID(ssh_set_blocking, (ssh_session session, int blocking), (session, blocking))
TESK_SSH_FORWARD(socket_t, ssh_get_fd, SSH_INVALID_SOCKET, (ssh_session session), (session))
TESK_SSH_FORWARD(const char *, ssh_get_error, unavailableText, (void *error), (error))
TESK_SSH_FORWARD(int, ssh_send_ignore, SSH_ERROR, (ssh_session session, const char *data), (session, data))
TESK_SSH_FORWARD_VOID(ssh_string_free_char, (char *s), (s))

TESK_SSH_FORWARD(int, ssh_get_server_publickey, SSH_ERROR, (ssh_session session, ssh_key *key), (session, key))
TESK_SSH_FORWARD(int, ssh_get_publickey_hash, SSH_ERROR,
                 (const ssh_key key, enum ssh_publickey_hash_type type, unsigned char **hash, size_t *hlen),
                 (key, type, hash, hlen))
TESK_SSH_FORWARD(char *, ssh_get_fingerprint_hash, nullptr,
                 (enum ssh_publickey_hash_type type, unsigned char *hash, size_t len), (type, hash, len))
TESK_SSH_FORWARD_VOID(ssh_clean_pubkey_hash, (unsigned char **hash), (hash))
TESK_SSH_FORWARD(enum ssh_keytypes_e, ssh_key_type, SSH_KEYTYPE_UNKNOWN, (const ssh_key key), (key))
TESK_SSH_FORWARD(const char *, ssh_key_type_to_char, nullptr, (enum ssh_keytypes_e type), (type))
TESK_SSH_FORWARD_VOID(ssh_key_free, (ssh_key key), (key))
TESK_SSH_FORWARD(enum ssh_known_hosts_e, ssh_session_is_known_server, SSH_KNOWN_HOSTS_ERROR, (ssh_session session),
                 (session))
TESK_SSH_FORWARD(int, ssh_session_update_known_hosts, SSH_ERROR, (ssh_session session), (session))

TESK_SSH_FORWARD(int, ssh_userauth_none, SSH_AUTH_ERROR, (ssh_session session, const char *username),
                 (session, username))
TESK_SSH_FORWARD(int, ssh_userauth_list, SSH_AUTH_METHOD_UNKNOWN, (ssh_session session, const char *username),
                 (session, username))
TESK_SSH_FORWARD(int, ssh_userauth_password, SSH_AUTH_ERROR,
                 (ssh_session session, const char *username, const char *password), (session, username, password))
TESK_SSH_FORWARD(int, ssh_userauth_publickey_auto, SSH_AUTH_ERROR,
                 (ssh_session session, const char *username, const char *passphrase), (session, username, passphrase))
TESK_SSH_FORWARD(int, ssh_userauth_kbdint, SSH_AUTH_ERROR, (ssh_session session, const char *user, const char *submethods),
                 (session, user, submethods))
TESK_SSH_FORWARD(const char *, ssh_userauth_kbdint_getname, nullptr, (ssh_session session), (session))
TESK_SSH_FORWARD(const char *, ssh_userauth_kbdint_getinstruction, nullptr, (ssh_session session), (session))
TESK_SSH_FORWARD(int, ssh_userauth_kbdint_getnprompts, SSH_ERROR, (ssh_session session), (session))
TESK_SSH_FORWARD(const char *, ssh_userauth_kbdint_getprompt, nullptr, (ssh_session session, unsigned int i, char *echo),
                 (session, i, echo))
TESK_SSH_FORWARD(int, ssh_userauth_kbdint_setanswer, -1, (ssh_session session, unsigned int i, const char *answer),
                 (session, i, answer))

TESK_SSH_FORWARD(ssh_channel, ssh_channel_new, nullptr, (ssh_session session), (session))
TESK_SSH_FORWARD_VOID(ssh_channel_free, (ssh_channel channel), (channel))
TESK_SSH_FORWARD(int, ssh_channel_open_session, SSH_ERROR, (ssh_channel channel), (channel))
TESK_SSH_FORWARD(int, ssh_channel_open_forward, SSH_ERROR,
                 (ssh_channel channel, const char *remotehost, int remoteport, const char *sourcehost, int localport),
                 (channel, remotehost, remoteport, sourcehost, localport))
TESK_SSH_FORWARD(int, ssh_channel_listen_forward, SSH_ERROR,
                 (ssh_session session, const char *address, int port, int *bound_port),
                 (session, address, port, bound_port))
TESK_SSH_FORWARD(ssh_channel, ssh_channel_open_forward_port, nullptr,
                 (ssh_session session, int timeout_ms, int *destination_port, char **originator, int *originator_port),
                 (session, timeout_ms, destination_port, originator, originator_port))
TESK_SSH_FORWARD(int, ssh_channel_request_pty_size, SSH_ERROR, (ssh_channel channel, const char *term, int cols, int rows),
                 (channel, term, cols, rows))
TESK_SSH_FORWARD(int, ssh_channel_request_env, SSH_ERROR, (ssh_channel channel, const char *name, const char *value),
                 (channel, name, value))
TESK_SSH_FORWARD(int, ssh_channel_request_shell, SSH_ERROR, (ssh_channel channel), (channel))
TESK_SSH_FORWARD(int, ssh_channel_write, SSH_ERROR, (ssh_channel channel, const void *data, uint32_t len),
                 (channel, data, len))
TESK_SSH_FORWARD(int, ssh_channel_read_timeout, SSH_ERROR,
                 (ssh_channel channel, void *dest, uint32_t count, int is_stderr, int timeout_ms),
                 (channel, dest, count, is_stderr, timeout_ms))
TESK_SSH_FORWARD(int, ssh_channel_read_nonblocking, SSH_ERROR, (ssh_channel channel, void *dest, uint32_t count, int is_stderr),
                 (channel, dest, count, is_stderr))
TESK_SSH_FORWARD(int, ssh_channel_send_eof, SSH_ERROR, (ssh_channel channel), (channel))
TESK_SSH_FORWARD(int, ssh_channel_is_eof, 1, (ssh_channel channel), (channel))
TESK_SSH_FORWARD(int, ssh_channel_is_open, 0, (ssh_channel channel), (channel))
TESK_SSH_FORWARD(int, ssh_channel_close, SSH_ERROR, (ssh_channel channel), (channel))
TESK_SSH_FORWARD(int, ssh_set_channel_callbacks, SSH_ERROR, (ssh_channel channel, ssh_channel_callbacks cb),
                 (channel, cb))
TESK_SSH_FORWARD(int, ssh_remove_channel_callbacks, SSH_ERROR, (ssh_channel channel, ssh_channel_callbacks cb),
                 (channel, cb))

TESK_SSH_FORWARD(sftp_session, sftp_new, nullptr, (ssh_session session), (session))
TESK_SSH_FORWARD_VOID(sftp_free, (sftp_session sftp), (sftp))
TESK_SSH_FORWARD(int, sftp_init, SSH_ERROR, (sftp_session sftp), (sftp))
TESK_SSH_FORWARD(int, sftp_get_error, SSH_FX_FAILURE, (sftp_session sftp), (sftp))
TESK_SSH_FORWARD(sftp_file, sftp_open, nullptr, (sftp_session session, const char *file, int accesstype, mode_t mode),
                 (session, file, accesstype, mode))
TESK_SSH_FORWARD(int, sftp_close, SSH_ERROR, (sftp_file file), (file))
TESK_SSH_FORWARD(sftp_attributes, sftp_fstat, nullptr, (sftp_file file), (file))
TESK_SSH_FORWARD_VOID(sftp_attributes_free, (sftp_attributes file), (file))
TESK_SSH_FORWARD(int, sftp_seek64, -1, (sftp_file file, uint64_t new_offset), (file, new_offset))
TESK_SSH_FORWARD(ssize_t, sftp_read, -1, (sftp_file file, void *buf, size_t count), (file, buf, count))
TESK_SSH_FORWARD(ssize_t, sftp_write, -1, (sftp_file file, const void *buf, size_t count), (file, buf, count))
TESK_SSH_FORWARD(int, sftp_async_read_begin, SSH_ERROR, (sftp_file file, uint32_t len), (file, len))
TESK_SSH_FORWARD(int, sftp_async_read, SSH_ERROR, (sftp_file file, void *data, uint32_t len, uint32_t id),
                 (file, data, len, id))

} // extern "C"
