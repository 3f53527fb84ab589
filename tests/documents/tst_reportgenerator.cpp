#include "TestMain.h"

#include "ReportGenerator.h"

#include <QDir>
#include <QFile>

class tst_ReportGenerator : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void copiesStayInsideTheWorkDirectory();
    void unreadableTemplateAborts_data();
    void unreadableTemplateAborts();

private:
    static void write(const QString &path, const QByteArray &content);
};

void tst_ReportGenerator::write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void tst_ReportGenerator::cleanup()
{
    QDir(QDir::tempPath() + "/repgen_" + QString::number(QCoreApplication::applicationPid()))
        .removeRecursively();
}

void tst_ReportGenerator::copiesStayInsideTheWorkDirectory()
{
    QDir temp(QDir::tempPath());
    QVERIFY(temp.mkpath("sub"));
    write(temp.filePath("sub/t.ods"), "PK\x03\x04template");
    write(temp.filePath("data.sed"), "data");

    // A name reaching out of the work directory only names the copy by its file name.
    ReportGenerator generator("sub/t.ods", "../" + temp.dirName() + "/data.sed", "out.ods");
    const QDir work(generator.workingDir());
    QCOMPARE(work.path(),
             QDir::tempPath() + "/repgen_" + QString::number(QCoreApplication::applicationPid()));
    QVERIFY(work.exists("t.ods"));
    QVERIFY(work.exists("data.sed"));
    QCOMPARE(work.entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2);
    QVERIFY(!QFile::exists(QDir::tempPath() + "/../data.sed"));
}

void tst_ReportGenerator::unreadableTemplateAborts_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no template file
    QTest::newRow("template missing") << QByteArray();
    QTest::newRow("template not an archive") << QByteArray("plain text");
}

void tst_ReportGenerator::unreadableTemplateAborts()
{
    QFETCH(QByteArray, content);
    QFile::remove(QDir::temp().filePath("t.ods"));
    if (!content.isEmpty())
        write(QDir::temp().filePath("t.ods"), content);
    ReportGenerator generator("t.ods", "d.sed", "out.ods");
    QTest::ignoreMessage(QtDebugMsg, "Failed to extract Template. ABORT!");
    generator.start();
}

TESK_TEST_MAIN_CORE(tst_ReportGenerator)
#include "tst_reportgenerator.moc"
