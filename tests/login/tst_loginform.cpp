/*
 * Drives the login window from the outside: stored settings go in, the form is filled in and
 * Connect is pressed, and the outcome is read from startup.log, the form's state and the stores.
 * Real servers on loopback play the far end, while the update check is replaced by a fake that
 * holds the login at its gate until the test answers. The fakes are registered in a shared list,
 * through which the tests find and answer them. Each test starts from emptied stores and a deleted
 * log, so settings must be written before the window is opened, and teardown releases open gates
 * and sessions before the window goes.
 */
#include "TestMain.h"

#include "ClientSocket.h"
#include "FakeRuntime.h"
#include "LoginForm.h"
#include "LoginPasswordStore.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "SecretService.h"
#include "Settings.h"
#include "SshServer.h"
#include "TSSH.h"
#include "WorkingDirectory.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QErrorMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_loginform {

namespace {

// The update check of a gate, answered by the test when it chooses.
class FakeUpdateCheck : public QObject
{
    Q_OBJECT

public:
    // The parameters share the members' names: in the initialisers the outer name is the member
    // and the inner one the parameter, so the move empties just the parameter.
    FakeUpdateCheck(bool interactive, QString source)
        : interactive(interactive)
        , source(std::move(source))
    {
    }

    // Both values are kept as the form passed them to the factory, so a test can check what kind
    // of check was requested and from which source.
    bool interactive;
    QString source;
    // Tells a check that was merely created from one that was started; waitForCheck() hands out a
    // check when this is set.
    bool searched = false;

    // True stands for "an update has been started", which ends the held session; false lets it go
    // on.
    void answer(bool updateStarted) { emit checkFinished(updateStarted); }

public slots:
    // Records the start and returns without a result, which leaves the form at its gate for as
    // long as the test wants to look at it.
    void searchForUpdate() { searched = true; }

signals:
    void checkFinished(bool updateStarted);
};

// Checks in the order of their creation. A deleted check turns into a null entry and keeps its
// place, so positions stay valid. The list is static because the factory lambda captures nothing.
QList<QPointer<FakeUpdateCheck>> s_checks;

QString startupLogPath()
{
    return TESK::getTemplateDir() + QStringLiteral("/startup.log");
}

// The "LOGIN " and "STARTUP " lines of startup.log without their time stamps, in order.
QStringList loginLines()
{
    // The file is opened and read anew at each call, so a caller can poll while the form keeps
    // writing. A log that does not exist yet gives an empty list, not an error.
    QFile file(startupLogPath());
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Whichever marker stands first begins the kept text. For "10:15 STARTUP checkForUpdate"
        // the first search gives -1 and the second 6, so the line is cut at 6; with "LOGIN " at 6
        // and "STARTUP " at 20 it stays at 6.
        int at = line.indexOf(QLatin1String("LOGIN "));
        const int startup = line.indexOf(QLatin1String("STARTUP "));
        if (at < 0 || (startup >= 0 && startup < at))
            at = startup;
        // Lines with neither marker are dropped, and so is the empty piece after the final
        // newline.
        if (at >= 0)
            lines.append(line.mid(at));
    }
    return lines;
}

// The whole line must match from its marker on, not just a part of it. qWaitFor() keeps the event
// loop running between the looks, which the form needs to make progress in this same thread.
bool waitForLine(const QString &line, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&] { return loginLines().contains(line); }, timeoutMs);
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, so a before-and-after comparison also works for
    // a settings file that does not exist.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under HOME whose content holds `text`.
QStringList filesHolding(const QByteArray &text)
{
    QStringList found;
    // Hidden has to be among the filters: it brings in dot files and also lets the walk descend
    // into dot directories, where settings usually lie under HOME. Symbolic links are left out.
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The comparison is on raw bytes, so the caller passes the text in the encoding it would
        // have on disk.
        if (readFile(path).contains(text))
            found.append(path);
    }
    return found;
}

} // namespace

// The login window in a main window, on its three roads against real peers on loopback: an
// OpenSSH server with the fake runtime, a proxy listener on 3490 and a WebSocket gateway, in a
// network namespace of this test; the saved password in a private Secret Service.
class tst_LoginForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, and init() and cleanup() around each test function,
    // and around each row where a function has data.
    void initTestCase();
    void init();
    void cleanup();

    void firstStart();
    void prefill_data();
    void prefill();
    void emptyPasswordIsRefusedLocally();
    void nothingToConnectToIsRefusedLocally_data();
    void nothingToConnectToIsRefusedLocally();
    void sshRoadWaitsAtTheGateThenStarts();
    void sshFailuresEndTheAttempt_data();
    void sshFailuresEndTheAttempt();
    void proxyRoadHoldsInputUntilTheGate_data();
    void proxyRoadHoldsInputUntilTheGate();
    void proxyWithoutListener();
    void webSocketRoadHoldsMessagesUntilTheGate_data();
    void webSocketRoadHoldsMessagesUntilTheGate();
    void webSocketGatewayRefuses();
    void savedPasswordLivesInTheSecretService();
    void legacyPasswordMovesIntoTheSecretService();

private:
    LoginForm *openWindow();
    // The count starts at one: waitForCheck(2) would wait for the second check since init().
    FakeUpdateCheck *waitForCheck(int count = 1);

    // Members are destroyed in reverse order, so the secret service outlives a window that is
    // still there at the end.
    SecretService m_secrets;
    std::unique_ptr<MainFrame> m_mainFrame;
    std::unique_ptr<SshServer> m_server;
};

void tst_LoginForm::initTestCase()
{
    // The keyring must be up before anything else here, since init() already removes the stored
    // password and fails without it. A failure at this point keeps the tests from running.
    QVERIFY2(m_secrets.start(), qPrintable(m_secrets.error()));
    // The keyring takes a moment after its name is on the bus.
    QVERIFY(QTest::qWaitFor([] { return LoginPasswordStore::write(QStringLiteral("probe")); }, 60000));
    // Takes the probe value out again; otherwise the first window would find it as a saved
    // password.
    QVERIFY(LoginPasswordStore::remove());
    // Installed once for the whole run. The form receives a fake for each check it asks for, and
    // the same pointer goes into the list before the form can start it.
    LoginForm::setUpdateCheckFactory([](bool interactive, const QString &source) {
        auto *check = new FakeUpdateCheck(interactive, source);
        s_checks.append(check);
        return check;
    });
}

void tst_LoginForm::init()
{
    // Without this an SSH agent of the surrounding session could offer its keys, and the password
    // would no longer decide the login.
    qunsetenv("SSH_AUTH_SOCK");
    QSettings().clear();
    // Writes the emptied store to disk at once, so that the tests that read the settings file
    // directly do not see leftovers of the previous test.
    QSettings().sync();
    // These keys live in the local ini file, which clearing the default store does not reach. The
    // row "sshport absent" and the first-start defaults depend on their removal.
    for (const char *key : {"sshport", "debugTESK", "rpgTemplates", "dgTemplates"})
        TESK::removeSettingsFromLocalIni(QString(), QString::fromLatin1(key));
    // The tests compare complete lists of log lines, so lines of an earlier test would break them.
    QFile::remove(startupLogPath());
    // Also drops the client's known hosts; a test with an SSH server therefore calls
    // trustHostKey() again after starting it.
    QDir(QDir::homePath() + QStringLiteral("/.ssh")).removeRecursively();
    QVERIFY(LoginPasswordStore::remove());
    s_checks.clear();
}

void tst_LoginForm::cleanup()
{
    // A test that failed early can leave a check unanswered and a session held at the gate.
    // Answering "update started" ends such a session instead of launching a program during
    // teardown.
    for (const QPointer<FakeUpdateCheck> &check : std::as_const(s_checks)) {
        if (check)
            check->answer(true);
    }
    // The window is missing when a test failed before openWindow(), because the verify macros
    // return from the test at once.
    if (m_mainFrame) {
        if (TSSH *session = m_mainFrame->loginForm()->currentSshSession()) {
            // The session object may be deleted while the wait below runs the event loop. The
            // guard then becomes null, and testing it first keeps isFinished() from being called
            // on a dead object.
            QPointer<TSSH> guard(session);
            session->cancelExecute();
            session->deleteThread();
            QTRY_VERIFY_WITH_TIMEOUT(!guard || session->isFinished(), 30000);
        }
    }
    // Sessions whose attempt ended still serve their shell until the server goes.
    m_server.reset();
    // currentSshSession() is already null once the program has been launched, though the TSSH
    // object lives on as a child of the form. This second pass finds those; without a window it
    // goes over an empty list.
    for (TSSH *session : m_mainFrame ? m_mainFrame->loginForm()->findChildren<TSSH *>() : QList<TSSH *>()) {
        QPointer<TSSH> guard(session);
        session->deleteThread();
        QTRY_VERIFY_WITH_TIMEOUT(!guard || session->isFinished(), 30000);
    }
    // Comes last because the sessions waited for above are children of this window's form.
    releaseMainFrame(m_mainFrame);
}

// Takes the defaults from the stores as they are at this moment, so settings belong before the
// call and typed values after it. The returned form belongs to the main window and dies with it.
LoginForm *tst_LoginForm::openWindow()
{
    m_mainFrame = std::make_unique<MainFrame>();
    m_mainFrame->show();
    // The window's shortcuts (Return, F12) reach it only while it is active.
    m_mainFrame->activateWindow();
    // A warning and not a failure: tests that call okPressed() directly do not need an active
    // window. The verify macros could not be used here anyway, as they return without a value.
    if (!QTest::qWaitForWindowActive(m_mainFrame.get()))
        qWarning("the main window did not become active");
    return m_mainFrame->loginForm();
}

FakeUpdateCheck *tst_LoginForm::waitForCheck(int count)
{
    // The order of the three conditions matters: the size protects the index, and the null test
    // protects the access to a check that has been deleted meanwhile.
    if (!QTest::qWaitFor([&] { return s_checks.size() >= count && s_checks.at(count - 1)
                                      && s_checks.at(count - 1)->searched; },
                         30000)) {
        // Null reports the timeout to the caller, whose QVERIFY(check) then fails the test at the
        // right place.
        return nullptr;
    }
    return s_checks.at(count - 1);
}

// Both stores are empty here, so these are the form's built-in defaults. Note that SSL and the two
// template boxes are ticked when nothing is stored.
void tst_LoginForm::firstStart()
{
    LoginForm *form = openWindow();
    QVERIFY(form->sshButton()->isChecked());
    QVERIFY(!form->proxyButton()->isChecked());
    QVERIFY(form->sslBox()->isChecked());
    QCOMPARE(form->applicationEdit()->text(), QStringLiteral("tesk5"));
    QCOMPARE(form->portEdit()->text(), QStringLiteral("22"));
    QVERIFY(form->userEdit()->text().isEmpty());
    QVERIFY(form->passwordEdit()->text().isEmpty());
    QVERIFY(form->serverEdit()->text().isEmpty());
    QVERIFY(!form->savePasswordBox()->isChecked());
    QVERIFY(form->repgenBox()->isChecked());
    QVERIFY(form->dokgenBox()->isChecked());
    QCOMPARE(form->passwordEdit()->echoMode(), QLineEdit::Password);
    // Connect on Return, Enter and F12; not on the port field.
    QCOMPARE(form->connectAction()->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_F12)}));
    // An action's shortcut works through the widgets it is added to, so the lists of actions show
    // in which fields the keys connect.
    QVERIFY(form->passwordEdit()->actions().contains(form->connectAction()));
    QVERIFY(!form->portEdit()->actions().contains(form->connectAction()));
    QCOMPARE(m_mainFrame->centralWidget(), form);
    // Typing starts in the user field.
    QCOMPARE(QApplication::focusWidget(), form->userEdit());
}

void tst_LoginForm::prefill_data()
{
    // Settings as "store:key=value" (store "local" for settings-local.ini, "default" for the
    // default settings store); the field and what it shows.
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // A stored port that is zero, negative or not a number is treated like an absent one and shows
    // 22; 2222 is taken as it is.
    QTest::newRow("sshport 0") << QStringList{"local:sshport=0"} << "port" << "22";
    QTest::newRow("sshport -5") << QStringList{"local:sshport=-5"} << "port" << "22";
    QTest::newRow("sshport abc") << QStringList{"local:sshport=abc"} << "port" << "22";
    QTest::newRow("sshport absent") << QStringList{} << "port" << "22";
    QTest::newRow("sshport 2222") << QStringList{"local:sshport=2222"} << "port" << "2222";
    // The stored method is matched with its case, so "SSH" matches nothing and the form falls back
    // to its default, which is also ssh.
    QTest::newRow("checked SSH in capitals is not a method") << QStringList{"default:checked=SSH"} << "method" << "ssh";
    QTest::newRow("checked proxy") << QStringList{"default:checked=proxy"} << "method" << "proxy";
    QTest::newRow("websocket without websocket_ssl: SSL ticked")
        << QStringList{"default:checked=websocket"} << "method+ssl" << "websocket 1";
    QTest::newRow("websocket with websocket_ssl false")
        << QStringList{"default:checked=websocket", "default:websocket_ssl=false"} << "method+ssl" << "websocket 0";
    // Of the stored values tried here 1 and -1 tick a template box, while 0, 2 and text clear it.
    // An absent value ticks it, as the first start shows.
    QTest::newRow("rpgTemplates 0") << QStringList{"local:rpgTemplates=0"} << "repgen" << "0";
    QTest::newRow("rpgTemplates 2") << QStringList{"local:rpgTemplates=2"} << "repgen" << "0";
    QTest::newRow("rpgTemplates text") << QStringList{"local:rpgTemplates=x"} << "repgen" << "0";
    QTest::newRow("rpgTemplates -1") << QStringList{"local:rpgTemplates=-1"} << "repgen" << "1";
    QTest::newRow("dgTemplates 1") << QStringList{"local:dgTemplates=1"} << "dokgen" << "1";
    QTest::newRow("empty stored server stays empty") << QStringList{"default:server="} << "server" << "";
    // Three fields are checked as one text joined by blanks. The application is stored under its
    // own key, application_tesk5, not under a plain "application".
    QTest::newRow("stored login") << QStringList{"default:server=db1", "default:user=anna", "default:application_tesk5=tesk9"}
                                  << "server+user+app" << "db1 anna tesk9";
    // The match is exact: "yes" in lower case ticks the box, "Yes" does not.
    QTest::newRow("save yes ticks Save Password") << QStringList{"default:save=yes"} << "save" << "1";
    QTest::newRow("save Yes does not") << QStringList{"default:save=Yes"} << "save" << "0";
    QTest::newRow("debugTESK 1") << QStringList{"local:debugTESK=1"} << "debug" << "1";
}

void tst_LoginForm::prefill()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    for (const QString &entry : settings) {
        // For "local:sshport=-5" this gives the store "local", the pair "sshport=-5", the key
        // "sshport" and the value "-5". The open-ended sections keep further colons or equals
        // signs in the value, and "server=" gives an empty value.
        const QString store = entry.section(QLatin1Char(':'), 0, 0);
        const QString pair = entry.section(QLatin1Char(':'), 1);
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (store == QLatin1String("local"))
            TESK::saveSettingsToLocalIni(QString(), key, value);
        else
            QSettings().setValue(key, value);
    }
    // The settings have to be in place before the window is built, as the form is filled while it
    // opens.
    QSettings().sync();
    LoginForm *form = openWindow();
    const auto tick = [](const QAbstractButton *box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // The three radio buttons exclude each other, so with neither SSH nor WebSocket checked the
    // answer is proxy.
    const QString method = form->sshButton()->isChecked()         ? QStringLiteral("ssh")
                           : form->webSocketButton()->isChecked() ? QStringLiteral("websocket")
                                                                  : QStringLiteral("proxy");
    // The texts for all fields are collected for every row, and the row's field name then picks
    // one.
    const QHash<QString, QString> shown{
        {QStringLiteral("port"), form->portEdit()->text()},
        {QStringLiteral("method"), method},
        {QStringLiteral("method+ssl"), method + QLatin1Char(' ') + tick(form->sslBox())},
        {QStringLiteral("repgen"), tick(form->repgenBox())},
        {QStringLiteral("dokgen"), tick(form->dokgenBox())},
        {QStringLiteral("server"), form->serverEdit()->text()},
        {QStringLiteral("server+user+app"), form->serverEdit()->text() + QLatin1Char(' ') + form->userEdit()->text()
                                                + QLatin1Char(' ') + form->applicationEdit()->text()},
        {QStringLiteral("save"), tick(form->savePasswordBox())},
        {QStringLiteral("debug"), tick(form->debugBox())},
    };
    // An unknown field name would yield an empty string below and so pass a row that expects one,
    // such as the empty stored server.
    QVERIFY(shown.contains(field));
    QCOMPARE(shown.value(field), expected);
}

void tst_LoginForm::emptyPasswordIsRefusedLocally()
{
    QSettings().setValue(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    QSettings().setValue(QStringLiteral("user"), QStringLiteral("u"));
    QSettings().sync();
    const QString storePath = QSettings().fileName();
    // The bytes of the settings file before the attempt; an equal file afterwards shows that the
    // refused login stored nothing. The sync above makes sure that the test's own values are
    // already in it.
    const QByteArray before = readFile(storePath);
    LoginForm *form = openWindow();

    QTest::keyClick(form->passwordEdit(), Qt::Key_Return);
    // Compared right after the key press, without waiting: the refusal happens inside the Connect
    // handler. The attempt is logged before it is checked, hence two lines.
    QCOMPARE(loginLines(), (QStringList{QStringLiteral("LOGIN attempt user=u server=127.0.0.1 port=22 app=tesk5 method=ssh"),
                                        QStringLiteral("LOGIN rejected locally: empty password")}));
    QCOMPARE(m_mainFrame->statusBar()->currentMessage(), QStringLiteral("Insert a Password!"));
    QVERIFY(!form->isLoginInProgress());
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(readFile(storePath), before);
    QVERIFY(TESK::readSettingsFromIni(QString(), QStringLiteral("sshport")).isEmpty());
}

void tst_LoginForm::nothingToConnectToIsRefusedLocally_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty server") << "" << "22" << "LOGIN rejected locally: empty server" << "Insert a Server!";
    // Blanks count as no server, with the same line and message as an empty field.
    QTest::newRow("blank server") << "   " << "22" << "LOGIN rejected locally: empty server" << "Insert a Server!";
    QTest::newRow("an address typed as the port")
        << "127.0.0.1" << "127.0.0.1" << "LOGIN rejected locally: port is not a number"
        << "The port must be a number from 1 to 65535!";
    // 70000 lies above 65535, the largest TCP port, and the row below tries zero, just under the
    // smallest allowed one. Both are digits, yet they get the same log line as text does.
    QTest::newRow("port beyond the range") << "127.0.0.1" << "70000" << "LOGIN rejected locally: port is not a number"
                                           << "The port must be a number from 1 to 65535!";
    QTest::newRow("port zero") << "127.0.0.1" << "0" << "LOGIN rejected locally: port is not a number"
                               << "The port must be a number from 1 to 65535!";
}

void tst_LoginForm::nothingToConnectToIsRefusedLocally()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, line);
    QFETCH(QString, message);
    QSettings().setValue(QStringLiteral("user"), QStringLiteral("u"));
    QSettings().sync();
    const QString storePath = QSettings().fileName();
    const QByteArray before = readFile(storePath);
    LoginForm *form = openWindow();
    form->serverEdit()->setText(server);
    form->portEdit()->setText(port);
    // A password is present, so the refusal can come from the server or the port alone.
    form->passwordEdit()->setText(QStringLiteral("secret"));

    QTest::keyClick(form->passwordEdit(), Qt::Key_Return);
    const QStringList lines = loginLines();
    // value() gives an empty string for index -1, so an empty log fails the comparison instead of
    // reading outside the list.
    QCOMPARE(lines.value(int(lines.size()) - 1), line);
    QCOMPARE(m_mainFrame->statusBar()->currentMessage(), message);
    // No attempt: nothing started, nothing stored, the form ready for the next try.
    QVERIFY(!form->isLoginInProgress());
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(readFile(storePath), before);
    QVERIFY(TESK::readSettingsFromIni(QString(), QStringLiteral("sshport")).isEmpty());
}

void tst_LoginForm::sshRoadWaitsAtTheGateThenStarts()
{
    m_server = std::make_unique<SshServer>();
    SshServer::Options options;
    // The test leaves the port field alone, which shows 22, so the server has to listen there.
    options.port = 22;
    QVERIFY2(m_server->start(options), qPrintable(m_server->error()));
    QVERIFY(m_server->trustHostKey());
    QVERIFY(QDir().mkpath(m_server->serverDirectory()));
    // The file that the client fetches before the gate. It lists no versions, but it has to exist
    // for the "update fetch ok=1" line counted below, and closing it puts the content on disk
    // before the login starts.
    QFile description(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"));
    QVERIFY(description.open(QIODevice::WriteOnly));
    description.write("<?xml version=\"1.0\"?>\r\n<VERSIONS/>\r\n");
    description.close();

    LoginForm *form = openWindow();
    const QString user = SshServer::user();
    form->userEdit()->setText(user);
    form->passwordEdit()->setText(SshServer::password());
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    QTest::keyClick(form->passwordEdit(), Qt::Key_F12);
    // True as soon as the key press returns, while the connection itself is still being made.
    QVERIFY(form->isLoginInProgress());
    QCOMPARE(form->cursor().shape(), Qt::WaitCursor);
    // Another Connect while the attempt runs: one line, nothing else.
    form->okPressed();

    FakeUpdateCheck *check = waitForCheck();
    QVERIFY(check);
    QVERIFY(!check->interactive);
    // The source names the host and the description file that was placed on the server above.
    QCOMPARE(check->source, QStringLiteral("sftp:127.0.0.1:tesk5update_linux.xml"));
    QVERIFY(form->isWaitingForSshLaunch());
    // Until the login is complete the field keeps the password for a retry.
    QCOMPARE(form->passwordEdit()->text(), SshServer::password());
    // The gate lies between the login and the launch: the session is authenticated, but the server
    // has not started a program yet.
    QVERIFY(m_server->runtimeStarts().isEmpty());

    // No update, so the session goes on and launches the program.
    check->answer(false);
    QVERIFY(waitForLine(QStringLiteral("LOGIN ssh command executed cmd=tesk5")));
    QVERIFY(!form->isLoginInProgress());
    // With the command executed the form lets go of the session as its current one, though the
    // TSSH object still serves the running program until the end of this test.
    QVERIFY(!form->currentSshSession());
    // The completed login's password left the field for the session's later steps.
    QVERIFY(form->passwordEdit()->text().isEmpty());
    QCOMPARE(form->loginPassword(), SshServer::password());
    // The main window goes to the tray while the program runs (minimised without one).
    QTRY_VERIFY(!m_mainFrame->isVisible() || m_mainFrame->isMinimized());

    QStringList lines = loginLines();
    // This line ends in text that varies, so it is taken out of the ordered comparison and counted
    // separately below, where exactly one is expected.
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("LOGIN ssh update fetch ok=1 ")); });
    // The help chat's forward checks its page as soon as it listens, at a moment of its own; the
    // fixture has no chat service, so that check adds a refused line at any point (tst_sshsession
    // tests that road).
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("LOGIN ssh help chat: ")); });
    // The order is the contract here: authenticated, ready to launch, check, answer, and only then
    // environment and command. The ignored second Connect shows up between the start and the
    // connection.
    QCOMPARE(lines, (QStringList{
                        QStringLiteral("LOGIN attempt user=%1 server=127.0.0.1 port=22 app=tesk5 method=ssh").arg(user),
                        QStringLiteral("LOGIN ssh start user=%1 server=127.0.0.1 port=22 app=tesk5").arg(user),
                        QStringLiteral("LOGIN ignored duplicate attempt while already in progress"),
                        QStringLiteral("LOGIN ssh connected server=127.0.0.1"),
                        QStringLiteral("LOGIN ssh authenticated user=%1").arg(user),
                        QStringLiteral("LOGIN ssh ready to launch cmd=tesk5"),
                        QStringLiteral("STARTUP checkForUpdate user=%1 server=127.0.0.1 interactive=0 reason=ssh_prelaunch")
                            .arg(user),
                        QStringLiteral("LOGIN update check finished reason=ssh_prelaunch updateAvailable=0 waitingForSsh=1"),
                        QStringLiteral("LOGIN ssh launch continuing after update check"),
                        QStringLiteral("LOGIN ssh environment set"),
                        QStringLiteral("LOGIN ssh command executed cmd=tesk5"),
                    }));
    QCOMPARE(loginLines().filter(QStringLiteral("LOGIN ssh update fetch ok=1 ")).size(), 1);

    // The login is recorded, its password nowhere in clear.
    QSettings store;
    QCOMPARE(store.value(QStringLiteral("server")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(store.value(QStringLiteral("user")).toString(), user);
    QCOMPARE(store.value(QStringLiteral("port")).toInt(), 22);
    QCOMPARE(store.value(QStringLiteral("checked")).toString(), QStringLiteral("ssh"));
    QCOMPARE(store.value(QStringLiteral("save")).toString(), QStringLiteral("no"));
    // Save Password was not ticked, so "save" is "no" and no password is stored either.
    QVERIFY(store.value(QStringLiteral("password")).toString().isEmpty());
    // The port is recorded twice, in the default store and in the local ini, from which the port
    // field is filled at the next start.
    QCOMPARE(TESK::readSettingsFromIni(QString(), QStringLiteral("sshport")), QStringLiteral("22"));
    QVERIFY(!readFile(startupLogPath()).contains(SshServer::password().toUtf8()));

    // The runtime ends; so does the session.
    const quint16 bridge = m_server->waitForRuntimePort();
    // Zero means that no runtime reported a port, and there would be nothing to connect to.
    QVERIFY(bridge);
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(bridge));
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
    // Closing the runtime's connection is what ends the session; the form then has no TSSH child
    // left.
    runtime.disconnectFromClient();
    QTRY_VERIFY_WITH_TIMEOUT(form->findChildren<TSSH *>().isEmpty(), 30000);
}

void tst_LoginForm::sshFailuresEndTheAttempt_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("forwarding");
    QTest::addColumn<QString>("errorLine");

    // An empty password in a row stands for the server's right one, so just this row fails at
    // authentication. The other two log in and fail later.
    QTest::newRow("wrong password") << "wrong" << "tesk5" << true
                                    << "LOGIN error=Die Kombination aus Username und Passwort existiert nicht. Fehlercode : 1";
    QTest::newRow("program not on the server") << QString() << "nosuchprog" << true
                                               << "LOGIN error=Script : nosuchprog nicht gefunden!";
    QTest::newRow("reverse forward refused") << QString() << "tesk5" << false
                                             << "LOGIN error=Portforwarding konnte nicht auf dem Server initialisiert werden";
}

void tst_LoginForm::sshFailuresEndTheAttempt()
{
    QFETCH(QString, password);
    QFETCH(QString, command);
    QFETCH(bool, forwarding);
    QFETCH(QString, errorLine);
    m_server = std::make_unique<SshServer>();
    SshServer::Options options;
    options.port = 22;
    // With forwarding off, the server refuses the reverse tunnel although the login itself is
    // correct.
    options.remoteForwarding = forwarding;
    QVERIFY2(m_server->start(options), qPrintable(m_server->error()));
    QVERIFY(m_server->trustHostKey());

    LoginForm *form = openWindow();
    form->userEdit()->setText(SshServer::user());
    form->passwordEdit()->setText(password.isEmpty() ? SshServer::password() : password);
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    form->applicationEdit()->setText(command);
    form->okPressed();
    // A program start waits for the gate first.
    QVERIFY(QTest::qWaitFor([&] {
        // The condition also acts: as soon as a check has been started it is answered with "no
        // update", so that a launch can go on and fail. A row that fails before the gate has no
        // check, and the list stays empty.
        if (!s_checks.isEmpty() && s_checks.first() && s_checks.first()->searched)
            s_checks.first()->answer(false);
        return loginLines().contains(errorLine);
    }, 60000));
    // The error line can be in the log a moment before the form has finished its attempt, so this
    // one is waited for.
    QTRY_VERIFY(!form->isLoginInProgress());
    QVERIFY(!form->isWaitingForSshLaunch());
    QVERIFY(form->errorBox()->isVisible());
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    // A failed login leaves the typed password for the retry.
    QCOMPARE(form->passwordEdit()->text(), password.isEmpty() ? SshServer::password() : password);

    // Connect works again at once.
    form->errorBox()->close();
    // Taken before the second Connect, so that mid() below returns just the lines written since.
    const int before = loginLines().size();
    // With an empty password the second attempt is refused locally and opens no new connection,
    // but its first log line still shows that Connect was accepted.
    form->passwordEdit()->clear();
    form->okPressed();
    // The failed attempt's help-chat forward may still report its own end meanwhile.
    QStringList fresh = loginLines().mid(before);
    fresh.erase(std::remove_if(fresh.begin(), fresh.end(),
                               [](const QString &line) { return line.startsWith(QLatin1String("LOGIN ssh help chat:")); }),
                fresh.end());
    // Keeps first() from being called on an empty list.
    QVERIFY(!fresh.isEmpty());
    // An "ignored duplicate" line here would mean that the failed attempt is still regarded as
    // running.
    QCOMPARE(fresh.first(),
             QStringLiteral("LOGIN attempt user=%1 server=127.0.0.1 port=22 app=%2 method=ssh").arg(SshServer::user(), command));
}

void tst_LoginForm::proxyRoadHoldsInputUntilTheGate_data()
{
    QTest::addColumn<bool>("updateStarted");
    QTest::newRow("no update: the held question is answered once") << false;
    QTest::newRow("update started: the connection is closed unanswered") << true;
}

void tst_LoginForm::proxyRoadHoldsInputUntilTheGate()
{
    QFETCH(bool, updateStarted);
    QTcpServer proxy;
    // The proxy road connects to a fixed port and not to the one in the port field, so the
    // listener has to be there before Connect.
    QVERIFY2(proxy.listen(QHostAddress::LocalHost, LoginForm::proxyPort), qPrintable(proxy.errorString()));
    QSettings().setValue(QStringLiteral("checked"), QStringLiteral("proxy"));
    LoginForm *form = openWindow();
    form->userEdit()->setText(QStringLiteral("u"));
    form->passwordEdit()->setText(QStringLiteral("p"));
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    form->applicationEdit()->setText(QStringLiteral("tesk5"));
    form->okPressed();
    // Accepted already while Connect ran its event loops, or still to come.
    QVERIFY(proxy.hasPendingConnections() || proxy.waitForNewConnection(10000));
    // The socket is also a child of the server. Being declared later, it is destroyed first and
    // leaves its parent, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> runtime(proxy.nextPendingConnection());
    // Unlike on the SSH road the login counts as finished once connected; what still holds the
    // session is the queued check and the held socket.
    QVERIFY(!form->isLoginInProgress());
    QVERIFY(form->isStartupUpdateCheckQueued());
    QVERIFY(form->currentProxySocket());
    QVERIFY(form->currentProxySocket()->isHeld());

    // Input while the check runs is collected, not answered; Connect stays refused.
    runtime->write("USER?\n");
    runtime->flush();
    FakeUpdateCheck *check = waitForCheck();
    QVERIFY(check);
    // Silence for 300 ms stands for "not answered". The question was sent before the check began
    // to be waited for, so the form had its chance to read it.
    QVERIFY(!runtime->waitForReadyRead(300));
    form->okPressed();

    check->answer(updateStarted);
    if (updateStarted) {
        // The state is asked first because waitForDisconnected() returns false on a socket that is
        // already closed.
        QVERIFY(runtime->state() == QAbstractSocket::UnconnectedState || runtime->waitForDisconnected(10000));
        QVERIFY(runtime->readAll().isEmpty());
    } else {
        QByteArray answered;
        // Both ends live in this thread: qWaitFor() runs the event loop in which the form reads
        // and answers, and the short wait inside collects the bytes that arrive.
        QVERIFY2(QTest::qWaitFor([&] {
                     runtime->waitForReadyRead(10);
                     answered += runtime->readAll();
                     return !answered.isEmpty();
                 }, 10000),
                 qPrintable(loginLines().join(QLatin1Char('\n'))));
        // A further silent spell shows that the held question was not answered twice, once from
        // the collected input and once as new input.
        QVERIFY(!runtime->waitForReadyRead(300));
        answered += runtime->readAll();
        QCOMPARE(answered, QByteArray("u"));
    }
    QVERIFY(!form->isStartupUpdateCheckQueued());
    // In both cases the form has given up the socket as its pending one: closed after an update,
    // handed on to the session otherwise.
    QVERIFY(!form->currentProxySocket());
    QCOMPARE(loginLines(), (QStringList{
                               QStringLiteral("LOGIN attempt user=u server=127.0.0.1 port=22 app=tesk5 method=proxy"),
                               QStringLiteral("LOGIN proxy start user=u server=127.0.0.1 port=3490 app=tesk5"),
                               QStringLiteral("LOGIN proxy connected server=127.0.0.1"),
                               QStringLiteral("LOGIN queue startup update check reason=proxy_connected user=u server=127.0.0.1"),
                               QStringLiteral("STARTUP checkForUpdate user=u server=127.0.0.1 interactive=0 reason=proxy_connected"),
                               QStringLiteral("LOGIN ignored duplicate attempt while already in progress"),
                               QStringLiteral("LOGIN update check finished reason=proxy_connected updateAvailable=%1 waitingForSsh=0")
                                   .arg(updateStarted ? 1 : 0),
                               updateStarted ? QStringLiteral("LOGIN proxy session canceled due to available update")
                                             : QStringLiteral("LOGIN proxy session continuing after update check"),
                           }));
}

void tst_LoginForm::proxyWithoutListener()
{
    QSettings().setValue(QStringLiteral("checked"), QStringLiteral("proxy"));
    LoginForm *form = openWindow();
    form->userEdit()->setText(QStringLiteral("u"));
    form->passwordEdit()->setText(QStringLiteral("p"));
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    form->okPressed();
    // The attempt and start lines are skipped. No wait is needed, since the connection attempt
    // fails before okPressed() returns.
    QCOMPARE(loginLines().mid(2), (QStringList{QStringLiteral("LOGIN proxy connect failed server=127.0.0.1"),
                                               QStringLiteral("LOGIN error=Could not connect to Host")}));
    QVERIFY(form->errorBox()->isVisible());
    QVERIFY(!form->isLoginInProgress());
    QVERIFY(!form->currentProxySocket());
    // The check belongs to a connected session, so a failed connection must not ask for one.
    QVERIFY(s_checks.isEmpty());
}

void tst_LoginForm::webSocketRoadHoldsMessagesUntilTheGate_data()
{
    QTest::addColumn<bool>("updateStarted");
    QTest::newRow("no update: held messages processed") << false;
    QTest::newRow("update started: none processed, socket closed") << true;
}

void tst_LoginForm::webSocketRoadHoldsMessagesUntilTheGate()
{
    QFETCH(bool, updateStarted);
    QWebSocketServer gateway(QStringLiteral("gateway"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system pick a free port, which is then typed into the port field below.
    QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));
    QSettings().setValue(QStringLiteral("checked"), QStringLiteral("websocket"));
    // The gateway speaks plain WebSocket, while the form would use SSL if this setting were
    // absent.
    QSettings().setValue(QStringLiteral("websocket_ssl"), false);
    LoginForm *form = openWindow();
    // The protocol replies go out through the runtime listener.
    QVERIFY(m_mainFrame->listenToPort(1350));
    form->userEdit()->setText(QStringLiteral("u"));
    form->passwordEdit()->setText(QStringLiteral("p"));
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    form->portEdit()->setText(QString::number(gateway.serverPort()));
    form->okPressed();
    // The handshake needs the event loop, because client and gateway run in the same thread; the
    // wait lets it complete.
    QVERIFY(gateway.hasPendingConnections() || QTest::qWaitFor([&] { return gateway.hasPendingConnections(); }, 10000));
    std::unique_ptr<QWebSocket> peer(gateway.nextPendingConnection());
    QStringList received;
    connect(peer.get(), &QWebSocket::textMessageReceived, this, [&](const QString &text) { received.append(text); });
    QTRY_COMPARE(received.size(), 1);
    // Compared as a JSON object, so the order of the keys in the message plays no part.
    QCOMPARE(QJsonDocument::fromJson(received.first().toUtf8()).object(),
             (QJsonObject{{"username", "u"}, {"password", "p"}, {"application", "tesk5"}}));

    // Both messages are sent back to back, so the question reaches the form when authentication
    // has closed the gate and the check is still open.
    peer->sendTextMessage(QStringLiteral("{\"type\":\"auth_success\"}"));
    peer->sendTextMessage(QStringLiteral("PROTOCOL?"));
    FakeUpdateCheck *check = waitForCheck();
    QVERIFY(check);
    QTRY_COMPARE(form->heldWebSocketMessages(), QStringList{QStringLiteral("PROTOCOL?")});
    // Accepted by the gateway: the field is emptied, the session keeps the password.
    QVERIFY(form->passwordEdit()->text().isEmpty());
    QCOMPARE(form->loginPassword(), QStringLiteral("p"));
    // The wait is expected to time out: within 300 ms the gateway gets nothing beyond the login
    // message.
    QVERIFY(!QTest::qWaitFor([&] { return received.size() > 1; }, 300));
    QVERIFY(!form->isLoginInProgress());

    // The spy has to be connected before the answer, which may close the socket at once.
    QSignalSpy closed(peer.get(), &QWebSocket::disconnected);
    check->answer(updateStarted);
    // The held list is emptied within the answer itself, on both outcomes; whether its messages
    // were processed shows in what the gateway receives next.
    QVERIFY(form->heldWebSocketMessages().isEmpty());
    QVERIFY(!form->isWebSocketGateClosed());
    if (updateStarted) {
        QVERIFY(closed.wait(10000));
        // Still just the login message: the held question was dropped, not answered before
        // closing.
        QCOMPARE(received.size(), 1);
    } else {
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(1), QStringLiteral("UIVERSION 1.0"));
    }
    const QStringList lines = loginLines();
    // The end of the log shows how the gate was decided; the lines before it are looked up singly
    // below, without regard to their order.
    QCOMPARE(lines.mid(lines.size() - 2),
             (QStringList{QStringLiteral("LOGIN update check finished reason=websocket_authenticated updateAvailable=%1 "
                                         "waitingForSsh=0")
                              .arg(updateStarted ? 1 : 0),
                          updateStarted ? QStringLiteral("LOGIN websocket session canceled due to available update")
                                        : QStringLiteral("LOGIN websocket session continuing after update check")}));
    QVERIFY(lines.contains(QStringLiteral("LOGIN websocket start user=u server=127.0.0.1 port=%1 app=tesk5 ssl=0")
                               .arg(gateway.serverPort())));
    QVERIFY(lines.contains(QStringLiteral("LOGIN websocket authenticated user=u app=tesk5")));
}

void tst_LoginForm::webSocketGatewayRefuses()
{
    QWebSocketServer gateway(QStringLiteral("gateway"), QWebSocketServer::NonSecureMode);
    QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));
    connect(&gateway, &QWebSocketServer::newConnection, this, [&] {
        QWebSocket *peer = gateway.nextPendingConnection();
        // The peer is the context object, so the connection ends with it. It is captured by value
        // because the outer local is gone by the time a message arrives.
        connect(peer, &QWebSocket::textMessageReceived, peer, [peer](const QString &) {
            peer->sendTextMessage(QStringLiteral("{\"type\":\"error\",\"message\":\"denied\"}"));
        });
    });
    QSettings().setValue(QStringLiteral("checked"), QStringLiteral("websocket"));
    QSettings().setValue(QStringLiteral("websocket_ssl"), false);
    LoginForm *form = openWindow();
    form->userEdit()->setText(QStringLiteral("u"));
    form->passwordEdit()->setText(QStringLiteral("p"));
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    form->portEdit()->setText(QString::number(gateway.serverPort()));
    form->okPressed();
    QVERIFY(waitForLine(QStringLiteral("LOGIN websocket auth failed user=u reason=denied")));
    QVERIFY(!form->isLoginInProgress());
    QVERIFY(form->errorBox()->isVisible());
    // The gateway refused before authentication, and the check is asked for after it.
    QVERIFY(s_checks.isEmpty());
    const int before = loginLines().size();
    form->okPressed();
    // The index "before" is that of the first line written by the second Connect, which must be a
    // new attempt and not an ignored one.
    QVERIFY(loginLines().at(before).startsWith(QLatin1String("LOGIN attempt user=u ")));
}

void tst_LoginForm::savedPasswordLivesInTheSecretService()
{
    // Nothing listens on the proxy port in this test, so the connection fails quickly; the login
    // data are stored all the same.
    QSettings().setValue(QStringLiteral("checked"), QStringLiteral("proxy"));
    LoginForm *form = openWindow();
    const QString secret = QStringLiteral("Geheim-4711");
    form->userEdit()->setText(QStringLiteral("u"));
    form->passwordEdit()->setText(secret);
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    form->savePasswordBox()->setChecked(true);
    form->okPressed();
    QSettings().sync();
    QCOMPARE(QSettings().value(QStringLiteral("save")).toString(), QStringLiteral("yes"));
    // The settings hold the choice to save, but not the password itself.
    QVERIFY(QSettings().value(QStringLiteral("password")).toString().isEmpty());
    QCOMPARE(LoginPasswordStore::read(), secret);
    // Looks through the files under HOME, and so also finds a copy in a log or a settings file
    // that the two checks above would miss.
    QCOMPARE(filesHolding(secret.toUtf8()), QStringList());

    // The next start fills the field from the store.
    releaseMainFrame(m_mainFrame);
    // The old form went with its window, so the pointer has to be taken anew.
    form = openWindow();
    QCOMPARE(form->passwordEdit()->text(), secret);
    QVERIFY(form->savePasswordBox()->isChecked());

    // Unticked: the entry goes.
    form->savePasswordBox()->setChecked(false);
    // Removal happens on Connect, not when the box is unticked.
    form->okPressed();
    QCOMPARE(QSettings().value(QStringLiteral("save")).toString(), QStringLiteral("no"));
    // Starts as false and has to be set by read(), so that an empty result alone does not pass as
    // a removed entry.
    bool asked = false;
    QVERIFY(LoginPasswordStore::read(&asked).isEmpty());
    QVERIFY(asked);
}

void tst_LoginForm::legacyPasswordMovesIntoTheSecretService()
{
    QSettings().setValue(QStringLiteral("password"), QStringLiteral("alt-klartext"));
    QSettings().setValue(QStringLiteral("save"), QStringLiteral("yes"));
    // Puts the clear text on disk first; without it the search at the end would prove nothing
    // about its removal from the settings file.
    QSettings().sync();
    LoginForm *form = openWindow();
    // Opening the window is enough for the move, with no login needed: the field shows the old
    // password, the secret service holds it, and no file under HOME contains it any more.
    QCOMPARE(form->passwordEdit()->text(), QStringLiteral("alt-klartext"));
    QCOMPARE(LoginPasswordStore::read(), QStringLiteral("alt-klartext"));
    QCOMPARE(filesHolding("alt-klartext"), QStringList());
}

TESK_TEST_MAIN_PRIVATE_NETWORK(tst_LoginForm)

} // namespace tst_loginform

#include "tst_loginform.moc"
