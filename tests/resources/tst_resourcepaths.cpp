// Every ":/" path the client's code names must be in its resources, and every built-in picture
// must load: a missing one fails silently at run time (an empty icon, no animation, no font).
#include "BuiltPaths.h"
#include "ResourceFont.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QMovie>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

namespace {

// Strings that look like resource paths but are not opened as one.
const QSet<QString> &notResourcePaths()
{
    // The TZ value that makes the C library read the system's zone file; the focus state of a
    // style-sheet selector.
    static const QSet<QString> paths{QStringLiteral(":/etc/localtime"), QStringLiteral(":focus")};
    return paths;
}

struct NamedPath {
    QString path; // as written, e.g. ":pics/x.png" or "qrc:/web/x.html"
    QString where; // file:line
};

// CTest names the source tree.
QString sourceDir()
{
    return builtPath("TESK_TEST_SOURCE_DIR");
}

// Folders of the source tree that hold the client's code (tests name unknown paths on purpose).
bool isCodeFolder(const QString &name)
{
    return !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1String("build"))
           && name != QLatin1String("tests") && name != QLatin1String("bench")
           && name != QLatin1String("node_modules");
}

QList<NamedPath> pathsNamedInCode()
{
    static const QRegularExpression literal(
        QStringLiteral(R"re("((?:qrc)?:/?[A-Za-z_][A-Za-z0-9_%./+-]*)")re"));
    QList<NamedPath> found;
    const QDir root(sourceDir());
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        if (!isCodeFolder(folder))
            continue;
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h"),
                                                 QStringLiteral("*.qml"), QStringLiteral("*.html"),
                                                 QStringLiteral("*.js")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.contains(QLatin1String("/node_modules/")))
                continue;
            QFile source(file);
            if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            int lineNumber = 0;
            while (!source.atEnd()) {
                const QString line = QString::fromUtf8(source.readLine());
                ++lineNumber;
                auto matches = literal.globalMatch(line);
                while (matches.hasNext()) {
                    const QString path = matches.next().captured(1);
                    if (notResourcePaths().contains(path))
                        continue;
                    found.append({path, QStringLiteral("%1:%2").arg(root.relativeFilePath(file)).arg(lineNumber)});
                }
            }
        }
    }
    return found;
}

// ":pics/x", ":/pics/x" and "qrc:/pics/x" all name the resource ":/pics/x".
QString resourcePath(const QString &named)
{
    QString path = named;
    if (path.startsWith(QLatin1String("qrc:")))
        path.remove(0, 3);
    if (!path.startsWith(QLatin1String(":/")))
        path.insert(1, QLatin1Char('/'));
    return path;
}

QStringList allResourceFiles(const QString &under)
{
    QStringList files;
    QDirIterator it(under, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Qt's own resources live under :/qt-project.org.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString &f) { return f.startsWith(QLatin1String(":/qt-project.org")); }),
                files.end());
    return files;
}

} // namespace

class tst_ResourcePaths : public QObject
{
    Q_OBJECT

private slots:
    void codeNamesResourcePaths();
    void namedPathExists_data();
    void namedPathExists();
    void builtInFileLoads_data();
    void builtInFileLoads();
};

// Guards the scan itself: a broken pattern would make every other case pass on nothing.
void tst_ResourcePaths::codeNamesResourcePaths()
{
    QVERIFY2(QDir(sourceDir()).exists(QStringLiteral("resources")), qPrintable(sourceDir()));
    const QList<NamedPath> named = pathsNamedInCode();
    QStringList paths;
    for (const NamedPath &n : named)
        paths.append(n.path);
    QVERIFY2(paths.contains(QStringLiteral(":pics/progressbar.gif")), qPrintable(paths.join(QLatin1Char(' '))));
    QVERIFY(paths.contains(QStringLiteral(":/font/OpenSans-Regular.ttf")));
    QVERIFY(!paths.contains(QStringLiteral(":/etc/localtime")));
}

void tst_ResourcePaths::namedPathExists_data()
{
    QTest::addColumn<QString>("named");
    QSet<QString> seen;
    for (const NamedPath &n : pathsNamedInCode()) {
        if (seen.contains(n.path))
            continue;
        seen.insert(n.path);
        QTest::newRow(qPrintable(n.where + QLatin1Char(' ') + n.path)) << n.path;
    }
}

// A fixed path must be a file; a path built from a name ("…/%1.svg") or a prefix ("…/") must be a
// folder with at least one file, since the code looks names up in it.
void tst_ResourcePaths::namedPathExists()
{
    QFETCH(QString, named);
    const QString path = resourcePath(named);
    const qsizetype placeholder = path.indexOf(QLatin1Char('%'));
    if (placeholder >= 0 || path.endsWith(QLatin1Char('/'))) {
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/'), placeholder >= 0 ? placeholder : -1));
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder + QLatin1String(" is no resource folder")));
        QVERIFY2(!QDir(folder).entryList(QDir::Files).isEmpty(), qPrintable(folder + QLatin1String(" is empty")));
    } else {
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + QLatin1String(" is in no .qrc file")));
    }
}

void tst_ResourcePaths::builtInFileLoads_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &file : allResourceFiles(QStringLiteral(":/")))
        QTest::newRow(qPrintable(file)) << file;
}

// A picture that does not load shows as nothing; a font that does not load falls back silently.
void tst_ResourcePaths::builtInFileLoads()
{
    QFETCH(QString, path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.size() > 0, "empty resource");
    if (suffix == QLatin1String("svg")) {
        QSvgRenderer renderer(path);
        QVERIFY2(renderer.isValid(), "not a valid SVG picture");
        QVERIFY(!renderer.defaultSize().isEmpty());
    } else if (suffix == QLatin1String("gif")) {
        QMovie movie(path);
        QVERIFY2(movie.isValid(), qPrintable(movie.lastErrorString()));
        QVERIFY2(movie.frameCount() > 1, "an animation needs more than one frame");
    } else if (suffix == QLatin1String("png")) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("png"));
        QVERIFY2(!reader.read().isNull(), qPrintable(reader.errorString()));
    } else if (suffix == QLatin1String("ttf")) {
        const int id = QFontDatabase::addApplicationFont(path);
        QVERIFY2(id >= 0, "not a font Qt can load");
        QVERIFY(!QFontDatabase::applicationFontFamilies(id).isEmpty());
        // The client registers its fonts where they lie in the program: the same families.
        const int inPlace = TESK::addResourceFont(path);
        QVERIFY2(inPlace >= 0, "not a font Qt can load in place");
        QCOMPARE(QFontDatabase::applicationFontFamilies(inPlace), QFontDatabase::applicationFontFamilies(id));
    }
}

TESK_TEST_MAIN(tst_ResourcePaths)
#include "tst_resourcepaths.moc"
