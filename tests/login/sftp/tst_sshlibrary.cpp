// libssh is loaded at the first SSH use. A library that is missing or is not libssh leaves SSH
// unavailable with a reason, and the libssh functions the program defines stay its own.
#include "TestMain.h"

#include "SshLibrary.h"

#include <libssh/libssh.h>

#include <dlfcn.h>

class tst_SshLibrary : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnlyLibssh_data();
    void loadsOnlyLibssh();
    void programFunctionsAreNotExported();
};

void tst_SshLibrary::loadsOnlyLibssh_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("initialised");
    QTest::addColumn<QString>("reason");
    QTest::newRow("libssh itself") << "ssh" << 4 << true << true << "";
    QTest::newRow("no such library") << "tesk-no-such-ssh" << 4 << false << false << "tesk-no-such-ssh";
    QTest::newRow("a library that is not libssh") << "z" << 1 << true << false << "is not libssh";
}

void tst_SshLibrary::loadsOnlyLibssh()
{
    QFETCH(QString, name);
    QFETCH(int, version);
    QFETCH(bool, loaded);
    QFETCH(bool, initialised);
    QFETCH(QString, reason);
    SshLibrary library(name, version);
    QCOMPARE(library.isLoaded(), loaded);
    QCOMPARE(library.initialise(), initialised);
    QCOMPARE(library.isLoaded(), initialised);
    if (reason.isEmpty())
        QCOMPARE(library.errorString(), QString());
    else
        QVERIFY2(library.errorString().contains(reason), qPrintable(library.errorString()));
    QCOMPARE(library.resolve("ssh_new") != nullptr, initialised);
}

// libssh calls its own functions through the global symbols first: if the program exported its
// forwarders, libssh would call back into them.
void tst_SshLibrary::programFunctionsAreNotExported()
{
    if (!dlsym(RTLD_DEFAULT, "_ZN10SshLibrary8instanceEv"))
        QSKIP("this program exports none of its symbols");
    QVERIFY2(SshLibrary::instance().isLoaded(), qPrintable(SshLibrary::instance().errorString()));
    ssh_session session = ssh_new();
    QVERIFY(session);
    ssh_free(session);
    QVERIFY(!dlsym(RTLD_DEFAULT, "ssh_new"));
    QVERIFY(!dlsym(RTLD_DEFAULT, "sftp_read"));
}

TESK_TEST_MAIN_CORE(tst_SshLibrary)
#include "tst_sshlibrary.moc"
