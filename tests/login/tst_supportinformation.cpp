/*
 * Checks the support report from its making to its saving, and the start of a second program. A
 * fake qtdiag script supplies the diagnostic text, and a handler set up beforehand answers the
 * save dialog that collect() opens. The tests then compare the saved target, the work file and the
 * notices on screen. Handlers must be registered before the call that opens their dialog, because
 * a modal dialog holds up the test until it is answered.
 */
#include "TestMain.h"

#include "Dialog.h"
#include "FakePrograms.h"
#include "FileSizeLimit.h"
#include "ModalDialogs.h"
#include "SupportInformation.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

// The support report with a fake diagnostic tool, and the start of the previous generation.
class tst_SupportInformation : public QObject
{
    Q_OBJECT

private slots:
    void reportOfTheTool_data();
    void reportOfTheTool();
    void existingTargetIsReplaced();
    void cancelKeepsEverything();
    void unwritableTargetWarns();
    void previousGenerationStarts();
    void previousGenerationMissingWarns();

private:
    // Runs collect() and answers the save dialog with `target` (empty: cancel).
    void collectInto(const QString &target);

    // Kept as a member so that notices shown by collect() still exist when the test looks for
    // them; the next collectInto() deletes them with their parent.
    std::unique_ptr<QWidget> m_parent;
};

namespace {

bool warningShown(const QString &start)
{
    return dialogShowing<Dialog>(start, true);
}

QByteArray head()
{
    // The version 5.0 is fixed here and must change with the report, while the Qt version is the
    // one loaded at run time.
    return "=== TESK Support Information ===\nTESK Version: 5.0\nQt Version: " + QByteArray(qVersion()) + "\n";
}

} // namespace

void tst_SupportInformation::collectInto(const QString &target)
{
    whenModalOpens<QFileDialog>([target](QFileDialog *dialog) {
        if (target.isEmpty()) {
            dialog->reject();
            return;
        }
        chooseFile(dialog, target);
    });
    // The login window outlives the call; its notices are its children.
    m_parent.reset(new QWidget);
    SupportInformation::collect(m_parent.get());
}

void tst_SupportInformation::reportOfTheTool_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QByteArray>("tail");

    // A failing tool keeps its output: DIAG stays, then an empty line and the exit code follow.
    // With exit code 0 no such note is added.
    QTest::newRow("exit 3")
        << QByteArray("printf 'DIAG\\n'\nexit 3\n") << QByteArray("=== Qt Diagnostics ===\nDIAG\n\n(qtdiag exited with code 3)\n");
    QTest::newRow("exit 0") << QByteArray("printf 'DIAG\\n'\n") << QByteArray("=== Qt Diagnostics ===\nDIAG\n");
    // An empty script means that no qtdiag is installed at all, and the report then ends with the
    // bare heading.
    QTest::newRow("no tool") << QByteArray() << QByteArray("=== Qt Diagnostics ===\n");
}

void tst_SupportInformation::reportOfTheTool()
{
    QFETCH(QByteArray, tool);
    QFETCH(QByteArray, tail);

    FakePrograms programs;
    // Without this, a qtdiag installed on the machine could answer in the row that has no tool.
    programs.isolatePath();
    if (!tool.isEmpty())
        programs.add(QStringLiteral("qtdiag"), tool);
    const QString target = tempPath(QStringLiteral("support.log"));
    // A file left from an earlier row would make the save dialog ask about replacing it, and
    // nothing here answers that question.
    QFile::remove(target);
    collectInto(target);

    const QByteArray saved = readBytes(target);
    QVERIFY2(saved.startsWith(head()), saved.constData());
    // The match reaches to the end of the file, so it also proves that nothing follows the tool's
    // part.
    QVERIFY2(saved.endsWith("\n\n" + tail), saved.constData());
    QVERIFY(saved.contains("\nOS: " + QSysInfo::prettyProductName().toUtf8() + "\nArchitecture: "
                           + QSysInfo::currentCpuArchitecture().toUtf8() + "\n\n"));
    // The work file is the user's own, not in the shared temporary directory.
    const QFileInfo work(SupportInformation::workFilePath());
    QCOMPARE(readBytes(work.filePath()), saved);
    // The mask picks three bits of the work file's directory, and an empty result means that group
    // and others cannot list it and others cannot enter it.
    QCOMPARE(QFile::permissions(work.path()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());
}

void tst_SupportInformation::existingTargetIsReplaced()
{
    FakePrograms programs;
    programs.add(QStringLiteral("qtdiag"), "echo NEW\n");
    const QString target = tempPath(QStringLiteral("replaced.log"));
    writeBytes(target, "OLD\n");
    // The dialog asks before it replaces a file.
    whenModalOpens<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, 20000);
    collectInto(target);
    const QByteArray saved = readBytes(target);
    // Start, end and the absence of OLD together show that the report took the file's place and
    // was not appended to it.
    QVERIFY(saved.startsWith(head()));
    QVERIFY(saved.endsWith("NEW\n"));
    QVERIFY(!saved.contains("OLD"));
}

void tst_SupportInformation::cancelKeepsEverything()
{
    FakePrograms programs;
    programs.add(QStringLiteral("qtdiag"), "echo CANCELLED\n");
    const QString target = tempPath(QStringLiteral("kept.log"));
    writeBytes(target, "KEEP\n");
    // An empty target makes the handler reject the save dialog.
    collectInto(QString());
    QCOMPARE(readBytes(target), QByteArray("KEEP\n"));
    // The report is complete in the work file even though the user cancelled, so it is written
    // independently of the chosen target.
    QVERIFY(readBytes(SupportInformation::workFilePath()).endsWith("CANCELLED\n"));
}

void tst_SupportInformation::unwritableTargetWarns()
{
    FakePrograms programs;
    programs.add(QStringLiteral("qtdiag"), "echo X\n");
    const QString target = tempPath(QStringLiteral("full-disk.log"));
    QFile::remove(target);
    {
        // A full disk: no file of this process grows past a few bytes.
        FileSizeLimit limit(16);
        // The first heading line alone has 32 characters, so a limit of 16 bytes stops the report
        // early. The limit ends with this block, before the checks run.
        collectInto(target);
    }
    // A failed save must not leave a cut-off file that looks like a report.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(warningShown(QStringLiteral("The support information could not be saved")));
}

void tst_SupportInformation::previousGenerationStarts()
{
    FakePrograms programs;
    const QString marker = tempPath(QStringLiteral("tesk3.args"));
    // The fake program writes its arguments one per line, so the marker shows exactly what it was
    // started with.
    const QString program =
        programs.add(QStringLiteral("TESK"), "printf '%s\\n' \"$@\" > '" + marker.toUtf8() + "'\n");
    QWidget parent;
    QVERIFY(SupportInformation::startTesk3(program, &parent));
    // The program runs as its own process, so the marker is polled. A second argument would add a
    // line and fail the comparison.
    QTRY_COMPARE(readBytes(marker), QByteArray("-squish\n"));
    QVERIFY(!warningShown(QStringLiteral("TESK3")));
}

void tst_SupportInformation::previousGenerationMissingWarns()
{
    QWidget parent;
    // The directory "nothing" is not created here, so the start fails, which must give both a
    // false result and a warning.
    QVERIFY(!SupportInformation::startTesk3(tempPath(QStringLiteral("nothing/TESK")), &parent));
    QVERIFY(warningShown(QStringLiteral("TESK3 could not be started.")));
    QCOMPARE(SupportInformation::tesk3ProgramPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/TESK"));
}

TESK_TEST_MAIN(tst_SupportInformation)
#include "tst_supportinformation.moc"
