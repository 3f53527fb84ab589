/*
 * Runs detectDarkLook() once per data row against a desktop whose settings the test controls: the
 * GTK_THEME variable, a kdeglobals file in the home directory and a fake gsettings script in a
 * temporary directory. init() saves the environment and makes that directory, look() sets up one
 * row and compares the answer as well as the log on standard error, and cleanup() puts the
 * environment back. The rows fix the expected order of the sources: GTK_THEME, KDE, gsettings,
 * then the palette.
 */
#include "TestMain.h"

#include "LookDetection.h"
#include "StderrCapture.h"
#include "UpdateFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The updater's light or dark look from the desktop's settings, with fake programs on PATH.
class TestLookDetection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void look_data();
    void look();

private:
    std::unique_ptr<QTemporaryDir> m_fakes;
    QByteArray m_path;
    // Null means the variable was not set at all; cleanup() then unsets it again instead of
    // setting it to an empty value.
    QByteArray m_gtkTheme;
};

void TestLookDetection::init()
{
    m_fakes = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fakes->isValid());
    m_path = qgetenv("PATH");
    m_gtkTheme = qgetenv("GTK_THEME");
    // A file left by a run that ended early would decide the rows that expect no KDE setting.
    QFile::remove(QDir::homePath() + QStringLiteral("/.config/kdeglobals"));
}

void TestLookDetection::cleanup()
{
    qputenv("PATH", m_path);
    if (m_gtkTheme.isNull())
        qunsetenv("GTK_THEME");
    else
        qputenv("GTK_THEME", m_gtkTheme);
    QFile::remove(QDir::homePath() + QStringLiteral("/.config/kdeglobals"));
    m_fakes.reset();
}

void TestLookDetection::look_data()
{
    QTest::addColumn<QString>("gtkTheme");   // empty: not set
    QTest::addColumn<QByteArray>("kdeglobals"); // empty: no file
    QTest::addColumn<QByteArray>("gsettings");  // the fake's script body; empty: no program
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("lines");

    const QByteArray preferDark = "echo \"'prefer-dark'\"";
    // Only the beginning of the line: the number after it depends on the palette, and look()
    // compares with startsWith().
    const QString palette = "[PATCHER] Palette window lightness: ";
    QTest::newRow("GTK_THEME dark, nothing else read")
        << "Adwaita:dark" << QByteArray("[General]\nColorScheme=Breeze\n") << preferDark << true
        << QStringList{"[PATCHER] Dark mode detected: yes"};
    QTest::newRow("KDE BreezeDark") << "" << QByteArray("[General]\nColorScheme=BreezeDark\n") << QByteArray() << true
                                    << QStringList{"[PATCHER] KDE ColorScheme: breezedark",
                                                   "[PATCHER] Dark mode detected: yes"};
    // gsettings would say dark here, so the expected "no" shows that a known KDE scheme ends the
    // search.
    QTest::newRow("KDE Breeze") << "" << QByteArray("ColorScheme = Breeze\n") << preferDark << false
                                << QStringList{"[PATCHER] KDE ColorScheme: breeze", "[PATCHER] Dark mode detected: no"};
    QTest::newRow("KDE Oxygen falls through to gsettings")
        << "" << QByteArray("ColorScheme=Oxygen\n") << preferDark << true
        << QStringList{"[PATCHER] KDE ColorScheme: oxygen", "[PATCHER] gsettings color-scheme: 'prefer-dark'",
                       "[PATCHER] Dark mode detected: yes"};
    QTest::newRow("gsettings default") << "" << QByteArray() << QByteArray("echo \"'default'\"") << false
                                       << QStringList{"[PATCHER] gsettings color-scheme: 'default'",
                                                      "[PATCHER] Dark mode detected: no"};
    // exec makes the sleep take the shell's place, so no child is left behind when the program is
    // ended. The full path is needed because PATH holds nothing but the fakes.
    QTest::newRow("gsettings that does not answer in time")
        << "" << QByteArray() << QByteArray("exec /bin/sleep 30") << false
        << QStringList{palette, "[PATCHER] Dark mode detected: no"};
    QTest::newRow("no gsettings") << "" << QByteArray() << QByteArray() << false
                                  << QStringList{palette, "[PATCHER] Dark mode detected: no"};
}

void TestLookDetection::look()
{
    QFETCH(QString, gtkTheme);
    QFETCH(QByteArray, kdeglobals);
    QFETCH(QByteArray, gsettings);
    QFETCH(bool, dark);
    QFETCH(QStringList, lines);

    if (gtkTheme.isEmpty())
        qunsetenv("GTK_THEME");
    else
        qputenv("GTK_THEME", gtkTheme.toUtf8());
    if (!kdeglobals.isEmpty())
        QVERIFY(UpdateFixture::writeFile(QDir::homePath() + QStringLiteral("/.config/kdeglobals"), kdeglobals));
    if (!gsettings.isEmpty()) {
        const QString program = m_fakes->filePath(QStringLiteral("gsettings"));
        QVERIFY(UpdateFixture::writeFile(program, "#!/bin/sh\n" + gsettings + "\n"));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Only the fakes: a real gsettings of this machine must not answer.
    qputenv("PATH", m_fakes->path().toLocal8Bit());

    StderrCapture capture;
    QCOMPARE(detectDarkLook(), dark);
    const QStringList printed = capture.lines().filter(QStringLiteral("[PATCHER]"));
    // One line too many means a source was read that should not have been. The equal sizes also
    // keep at(i) below in range.
    QCOMPARE(printed.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(printed.at(i).startsWith(lines.at(i)), qPrintable(printed.join('\n')));
}

TESK_TEST_MAIN(TestLookDetection)
#include "tst_lookdetection.moc"
