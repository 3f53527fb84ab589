// The client's own code writes its diagnostics through its folders' logging categories (off by
// default for debug lines) and nothing to standard output, which belongs to the few lines a
// user asked for. A plain qDebug() stays on in every release build; a printf() lands between the
// output of whatever started the client.
#include "TestMain.h"

#include "BuiltPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

enum class Kind { None, PlainLogging, StandardOutput };

// Lines that write to standard output on purpose, each with why.
const QSet<QString> &allowedStandardOutput()
{
    static const QSet<QString> lines{
        // The keyboard-interactive SSH exchange shows the server's name and instruction on the
        // terminal that answers the prompts.
        QStringLiteral("login/TSSH.cpp|std::printf(\"%s\\n\", name.toLocal8Bit().constData());"),
        QStringLiteral("login/TSSH.cpp|std::printf(\"%s\\n\", instruction.toLocal8Bit().constData());"),
        QStringLiteral("login/TSSH.cpp|std::fflush(stdout);"),
        // "tesk5 --verify" prints its summary for the person who ran it.
        QStringLiteral("update/install/InstallVerifier.cpp|std::printf(\"Verify installation: ERROR - %s\\n\", "
                       "result.error.toLocal8Bit().constData());"),
        QStringLiteral("update/install/InstallVerifier.cpp|std::printf(\"Verify installation: FAILED - %d missing, "
                       "%d modified (out of %d checked)\\n\","),
        QStringLiteral("update/install/InstallVerifier.cpp|std::printf(\"  missing:    %s\\n\", "
                       "path.toLocal8Bit().constData());"),
        QStringLiteral("update/install/InstallVerifier.cpp|std::printf(\"  mismatched: %s\\n\", "
                       "entry.toLocal8Bit().constData());"),
        QStringLiteral("update/install/InstallVerifier.cpp|std::printf(\"Verify installation: OK (%d files)\\n\", "
                       "int(result.filesChecked));"),
        QStringLiteral("update/install/InstallVerifier.cpp|std::fflush(stdout);"),
    };
    return lines;
}

// The line without its comment and with its string and character literals emptied, so that
// a name inside a text or a comment is not taken for a call. Keeps the state of a block
// comment across lines.
QString codeOf(const QString &line, bool *inBlockComment)
{
    QString code;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
        if (*inBlockComment) {
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                *inBlockComment = false;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('/'))
            break;
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            *inBlockComment = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            code += c;
            for (++i; i < line.size() && line.at(i) != c; ++i) {
                if (line.at(i) == QLatin1Char('\\'))
                    ++i;
            }
            code += c;
            continue;
        }
        code += c;
    }
    return code;
}

Kind kindOf(const QString &code)
{
    static const QRegularExpression plainLogging(QStringLiteral(R"((?<![\w:.])q(Debug|Info|Warning|Critical)\s*\()"));
    static const QRegularExpression standardOutput(QStringLiteral(
        R"((?<![\w.])(std::)?v?printf\s*\(|(?<![\w.])(std::)?puts\s*\(|\bstdout\b|std::cout\b|\bSTDOUT_FILENO\b)"));
    if (plainLogging.match(code).hasMatch())
        return Kind::PlainLogging;
    if (standardOutput.match(code).hasMatch())
        return Kind::StandardOutput;
    return Kind::None;
}

// CTest names the source tree.
QString sourceDir()
{
    return builtPath("TESK_TEST_SOURCE_DIR");
}

// The client's and the updater's code: every folder but the tests, benchmarks, the fuzzer and
// what the build or the web tools bring along.
bool isProductFolder(const QString &name)
{
    static const QSet<QString> others{QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("fuzz"),
                                      QStringLiteral("cmake"), QStringLiteral("scripts"),
                                      QStringLiteral("node_modules")};
    return !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1String("build")) && !others.contains(name);
}

struct Finding
{
    Kind kind;
    QString place; // folder/file:line
    QString allowKey; // folder/file|trimmed line
};

QList<Finding> scanProductCode(int *filesScanned)
{
    QList<Finding> found;
    const QDir root(sourceDir());
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!isProductFolder(folder))
            continue;
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("/node_modules/")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            ++*filesScanned;
            const QString relative = root.relativeFilePath(path);
            bool inBlockComment = false;
            int number = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++number;
                const Kind kind = kindOf(codeOf(line, &inBlockComment));
                if (kind != Kind::None)
                    found.append({kind, QStringLiteral("%1:%2: %3").arg(relative).arg(number).arg(line.trimmed()),
                                  relative + QLatin1Char('|') + line.trimmed()});
            }
        }
    }
    return found;
}

} // namespace

class tst_LogSources : public QObject
{
    Q_OBJECT

private slots:
    void recognisesTheLinesItKeepsOut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        const int none = int(Kind::None);
        const int plain = int(Kind::PlainLogging);
        const int out = int(Kind::StandardOutput);
        QTest::newRow("plain debug stream") << "    qDebug() << \"row:\" << row;" << plain;
        QTest::newRow("plain warning with a format") << "qWarning(\"No such Field %s\", name);" << plain;
        QTest::newRow("plain info and critical") << "if (x) qInfo() << a; else qCritical() << b;" << plain;
        QTest::newRow("category debug") << "qCDebug(lcForms) << \"row:\" << row;" << none;
        QTest::newRow("category warning with a format") << "qCWarning(lcScreen, \"No such Field %s\", n);" << none;
        QTest::newRow("the name inside a text") << "const char *marks[] = {\" qFatal(\", \"qDebug()\"};" << none;
        QTest::newRow("the name in a comment") << "x = 1; // qDebug() showed the row here" << none;
        QTest::newRow("printf") << "std::printf(\"%s\\n\", text);" << out;
        QTest::newRow("printf without std") << "printf(\"done\\n\");" << out;
        QTest::newRow("standard output stream") << "std::cout << text << std::endl;" << out;
        QTest::newRow("fprintf to stdout") << "fprintf(stdout, \"%d\\n\", n);" << out;
        QTest::newRow("QTextStream on stdout") << "QTextStream(stdout) << text;" << out;
        QTest::newRow("write to the output descriptor") << "::write(STDOUT_FILENO, data, size);" << out;
        QTest::newRow("puts") << "puts(text);" << out;
        QTest::newRow("fprintf to stderr") << "fprintf(stderr, \"%s\\n\", line);" << none;
        QTest::newRow("snprintf into a buffer") << "std::snprintf(buf, sizeof buf, \"%02d\", n);" << none;
        QTest::newRow("fputs to stderr") << "std::fputs(text.constData(), stderr);" << none;
    }

    void recognisesTheLinesItKeepsOut()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        bool inBlockComment = false;
        QCOMPARE(int(kindOf(codeOf(line, &inBlockComment))), kind);
    }

    void blockCommentsAreNoCode()
    {
        bool inBlockComment = false;
        QCOMPARE(kindOf(codeOf(QStringLiteral("a = 1; /* qDebug() << a;"), &inBlockComment)), Kind::None);
        QVERIFY(inBlockComment);
        QCOMPARE(kindOf(codeOf(QStringLiteral("   printf(\"%d\", a); */ qDebug() << b;"), &inBlockComment)),
                 Kind::PlainLogging);
        QVERIFY(!inBlockComment);
    }

    void productCodeLogsThroughCategoriesAndKeepsStandardOutputClear()
    {
        int files = 0;
        const QList<Finding> found = scanProductCode(&files);
        // A wrong source directory would pass with nothing scanned.
        QVERIFY2(files > 500, qPrintable(QStringLiteral("%1 files scanned in %2").arg(files).arg(sourceDir())));

        QStringList plain;
        QStringList output;
        QSet<QString> allowedSeen;
        for (const Finding &finding : found) {
            if (finding.kind == Kind::PlainLogging)
                plain << finding.place;
            else if (allowedStandardOutput().contains(finding.allowKey))
                allowedSeen << finding.allowKey;
            else
                output << finding.place;
        }
        QVERIFY2(plain.isEmpty(), qPrintable(QStringLiteral("plain qDebug/qInfo/qWarning/qCritical, use the "
                                                            "folder's category:\n")
                                             + plain.join(QLatin1Char('\n'))));
        QVERIFY2(output.isEmpty(),
                 qPrintable(QStringLiteral("writes to standard output:\n") + output.join(QLatin1Char('\n'))));
        // An allowance whose line is gone would let the next one in unseen.
        QStringList stale;
        for (const QString &allowed : allowedStandardOutput()) {
            if (!allowedSeen.contains(allowed))
                stale << allowed;
        }
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("allowed lines not found:\n") + stale.join(QLatin1Char('\n'))));
    }
};

TESK_TEST_MAIN_CORE(tst_LogSources)
#include "tst_logsources.moc"
