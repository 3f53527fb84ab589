#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopClient.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_logsecrets_e2e {

// A default run of the client (no trace switch) keeps what the user types and copies out of its
// standard error and its log files: a password typed into a hidden field, text the program puts
// on the clipboard, text the user copies there and the value of a front call.
namespace {

constexpr int programId = 4711;
using Reply = DesktopClient::Reply;

const QString password = QStringLiteral("Geheim-7319");
const QString programClip = QStringLiteral("Programm-51");
const QString userClip = QStringLiteral("Kopie-42");
const QString frontCallText = QStringLiteral("Lohnlauf-8812");

QByteArray form()
{
    QByteArray grid;
    QByteArray links;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray y = QByteArray::number(i - 1);
        grid += "<Label text=\"Field " + n + "\" posX=\"0\" posY=\"" + y + "\" gridWidth=\"8\"/>"
                "<FormField name=\"formonly.f" + n + "\" colName=\"f" + n + "\" sqlTabName=\"formonly\" "
                "sqlType=\"CHAR(20)\" fieldId=\"" + QByteArray::number(i - 1) + "\"><Edit width=\"20\" posX=\"10\" "
                "posY=\"" + y + "\" gridWidth=\"20\"/></FormField>";
        links += "<Link colName=\"f" + n + "\" fieldIdRef=\"" + QByteArray::number(i - 1) + "\"/>";
    }
    return "<PROGRAMSTARTUP PROGRAMNAME=\"./secrets\"/><OPENWINDOWWITHFORM WINDOW=\"w_secrets\" SOURCE=\"f_secrets\" "
           "ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" W=\"50\"><FORM name=\"f_secrets\" width=\"40\" height=\"4\"><VBox><Grid>"
           + grid + "</Grid></VBox><RecordView tabName=\"formonly\">" + links + "</RecordView></FORM></OPENWINDOWWITHFORM>";
}

// An INPUT of field n in context n, after the INPUT before it ended; 131072 is the attribute that
// hides what is typed.
QByteArray input(int field, int attribute = 0)
{
    const QByteArray n = QByteArray::number(field);
    const QByteArray previous = field > 1 ? "<FREE TYPE=\"INPUT\" CONTEXT=\"" + QByteArray::number(field - 1) + "\"/>" : "";
    return previous + "<INPUT CONTEXT=\"" + n + "\" WRAP=\"0\" ATTRIBUTE=\"" + QByteArray::number(attribute)
           + "\"><FIELDLIST><FIELD NAME=\"f" + n + "\"/></FIELDLIST></INPUT><WAITFOREVENT/>";
}

// Standard error and every file below the client's home that looks like a log.
QString everythingLogged(DesktopClient &client)
{
    QString text = client.output();
    QDirIterator files(client.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        const QString name = QFileInfo(file).fileName();
        if (!name.contains(QLatin1String(".log")) && !name.endsWith(QLatin1String(".txt")))
            continue;
        if (file.open(QIODevice::ReadOnly))
            text += QLatin1Char('\n') + QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

class tst_LogSecretsE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
    }

    void typedAndCopiedTextStaysOutOfTheLog()
    {
        DesktopClient client{builtClient()};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys()) {
            if (name.startsWith(QLatin1String("TESK_")) && name.endsWith(QLatin1String("TRACE")))
                environment.remove(name);
        }
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        QVERIFY(client.start(environment));
        int envelope = 1;
        const auto next = [&client] { return DesktopClient::parseReply(client.runtime().readReply(15000)); };

        client.runtime().sendEnvelope(envelope++, programId, form());
        client.runtime().sendEnvelope(envelope++, programId, input(1, 131072));
        QVERIFY(client.activateWindow(QStringLiteral("w_secrets")));
        QVERIFY(DesktopClient::type(password));
        QVERIFY(DesktopClient::key(QStringLiteral("Tab")));
        Reply reply = next();
        QCOMPARE(reply.id, QStringLiteral("ACCEPT"));
        QCOMPARE(reply.values.value(0), password);

        // The program puts text on the clipboard; pasting it shows it got there.
        client.runtime().sendEnvelope(envelope++, programId,
                                      "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.setclipboard\" EXPECT=\"0\"><VS><V>"
                                          + programClip.toUtf8() + "</V></VS></FRONTCALL>");
        client.runtime().sendEnvelope(envelope++, programId, input(2));
        QVERIFY(DesktopClient::key(QStringLiteral("ctrl+v")));
        QVERIFY(DesktopClient::key(QStringLiteral("Tab")));
        reply = next();
        QCOMPARE(reply.id, QStringLiteral("ACCEPT"));
        QCOMPARE(reply.values.value(0), programClip);

        // A front call's value: the text of the status bar's progress.
        client.runtime().sendEnvelope(envelope++, programId,
                                      "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.progress_start\" EXPECT=\"0\"><VS><V>"
                                          + frontCallText.toUtf8() + "</V></VS></FRONTCALL>");

        // The user copies what they typed and pastes it behind it.
        client.runtime().sendEnvelope(envelope++, programId, input(3));
        // Typed at once, while the program still answers the accept: it belongs to field 3.
        QVERIFY(DesktopClient::type(userClip));
        QVERIFY(DesktopClient::key(QStringLiteral("shift+Home")));
        QVERIFY(DesktopClient::key(QStringLiteral("ctrl+c")));
        QVERIFY(DesktopClient::key(QStringLiteral("End")));
        QVERIFY(DesktopClient::key(QStringLiteral("ctrl+v")));
        QVERIFY(DesktopClient::key(QStringLiteral("Tab")));
        reply = next();
        QCOMPARE(reply.id, QStringLiteral("ACCEPT"));
        QCOMPARE(reply.values.value(0), userClip + userClip);

        client.stop();
        const QString logged = everythingLogged(client);
        QVERIFY2(logged.contains(QLatin1String("TESK5")), "the client's log was not found");
        for (const QString &secret : {password, programClip, userClip, frontCallText})
            QVERIFY2(!logged.contains(secret), qPrintable(secret + QStringLiteral(" is in the log")));
    }
};

TESK_TEST_MAIN(tst_LogSecretsE2e)
} // namespace tst_logsecrets_e2e

#include "tst_logsecrets_e2e.moc"
