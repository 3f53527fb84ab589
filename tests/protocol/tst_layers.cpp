#include "TestMain.h"

#include "BuiltPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

// The protocol engine and the updater's check sit below the windows: the engine reaches the
// main window only through ISessionHost and the desktop services only through IDesktopServices,
// the update check the login window only through UpdateCheckHost. An include or a library of a
// higher folder brings the cycle back.
class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void protocolLinksNoDesktopLibrary();
    void includesStayBelow_data();
    void includesStayBelow();

private:
    static QString sourceDir();
    // Header file names of a folder and its subfolders, except `except` (a library of its own).
    static QSet<QString> headersOf(const QString &folder, const QStringList &except = {});
};

QString TestLayers::sourceDir()
{
    return qEnvironmentVariable("TESK_TEST_SOURCE_DIR");
}

QSet<QString> TestLayers::headersOf(const QString &folder, const QStringList &except)
{
    QSet<QString> names;
    const QString root = sourceDir() + QLatin1Char('/') + folder;
    QDirIterator it(root, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(sourceDir()).relativeFilePath(path);
        bool skipped = false;
        for (const QString &sub : except)
            skipped = skipped || relative.startsWith(sub + QLatin1Char('/'));
        if (!skipped)
            names.insert(it.fileName());
    }
    return names;
}

void TestLayers::protocolLinksNoDesktopLibrary()
{
    // The libraries tesk_protocol links, as CMake has them (written at configure time).
    QFile file(builtPath("PROTOCOL_LINKS_FILE"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QStringList links;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            links << QString::fromUtf8(line.trimmed());
    }
    QVERIFY2(links.contains(QLatin1String("tesk_foundation")), qPrintable(links.join(QLatin1Char(' '))));
    QVERIFY2(links.contains(QLatin1String("tesk_screen")), qPrintable(links.join(QLatin1Char(' '))));
    for (const char *higher : {"tesk_shell", "tesk_forms", "tesk_assist", "tesk_dashboard", "tesk_documents",
                               "tesk_editors", "tesk_login", "tesk_style", "tesk_update"})
        QVERIFY2(!links.contains(QLatin1String(higher)), higher);
}

void TestLayers::includesStayBelow_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("higher");
    QTest::addColumn<QStringList>("allowed"); // folders whose headers it may include
    QTest::addColumn<QString>("knownInclude"); // shows that the scan reads the folder's includes

    QTest::newRow("protocol reaches no desktop service")
        << "protocol"
        << QStringList{"shell", "forms", "assist", "dashboard", "documents", "editors", "login", "style", "update"}
        << QStringList{"protocol", "foundation", "screen"} << "ScreenHandler.h";
    // login/sftp is the SFTP library the updater shares, not the login window.
    QTest::newRow("the update check reaches no window")
        << "update" << QStringList{"login", "forms", "menus", "shell"} << QStringList{"update", "foundation", "login/sftp"}
        << "ScpConnector.h";
}

void TestLayers::includesStayBelow()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, higher);
    QFETCH(QStringList, allowed);
    QFETCH(QString, knownInclude);

    QVERIFY2(QFileInfo(sourceDir() + QLatin1Char('/') + folder).isDir(), qPrintable(sourceDir()));
    QSet<QString> own;
    for (const QString &below : allowed)
        own += headersOf(below);
    QSet<QString> forbidden;
    for (const QString &above : higher)
        forbidden += headersOf(above, {QStringLiteral("login/sftp")});
    QVERIFY(!forbidden.isEmpty());

    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"),
                                            QRegularExpression::MultilineOption);
    QStringList offenders;
    bool sawKnown = false;
    QDirIterator it(sourceDir() + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile source(path);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(source.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString name = QFileInfo(match.next().captured(1)).fileName();
            sawKnown = sawKnown || name == knownInclude;
            if (forbidden.contains(name) && !own.contains(name))
                offenders << QDir(sourceDir()).relativeFilePath(path) + QStringLiteral(": ") + name;
        }
    }
    QVERIFY2(sawKnown, qPrintable(knownInclude));
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
}

TESK_TEST_MAIN_CORE(TestLayers)

#include "tst_layers.moc"
