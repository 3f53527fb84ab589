/*
 * Drives the soffice program to convert documents, and assembles small OpenDocument packages from
 * pieces of XML. A conversion runs from spreadsheetCsv() or documentText() through convertedText()
 * into convert(), which starts one process and then looks for the files it should have left. In
 * the other direction row() and table() build body XML, and writePackage() wraps it into the parts
 * of a package and hands them to writeZipFixture(). The conversions share one profile directory,
 * made on first use and kept for the rest of the process.
 */
#include "OfficeFixture.h"

#include "ZipFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The function-local static is created by the first conversion and removed with its contents when
// the program exits, so the suite sets up its profile once per test program.
QTemporaryDir &profile()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/office-profile-XXXXXX"));
    return dir;
}

// A file that cannot be opened gives a null string, which isEmpty() does not tell apart from an
// empty file.
QString readUtf8(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString convertedText(const QString &document, const QString &filter, const QString &suffix)
{
    // This directory is deleted on return, so the text must be in memory by then. Being new, it
    // cannot hold output of an earlier conversion.
    QTemporaryDir out;
    if (!out.isValid() || !OfficeFixture::convert({document}, filter, out.path()))
        return QString();
    return readUtf8(out.filePath(QFileInfo(document).completeBaseName() + QLatin1Char('.') + suffix));
}

} // namespace

namespace OfficeFixture {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool convert(const QStringList &sources, const QString &format, const QString &outDir, int timeoutMs)
{
    const QString office = program();
    if (office.isEmpty() || !profile().isValid()) {
        qWarning("office fixture: soffice is not installed");
        return false;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // svp is LibreOffice's backend without a display, so no desktop session is needed.
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    // A platform plugin chosen for the Qt test itself must not reach the office process through
    // the inherited environment.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    // Joins standard error to standard output, so that readAll() in the warnings below brings
    // both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // LibreOffice takes the profile location as a URL, not as a plain path, hence fromLocalFile().
    QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile().path()).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir};
    arguments += sources;
    process.start(office, arguments);
    // The waits have separate limits: 60 seconds to start, then timeoutMs to finish. If either
    // fails, the process is killed and gets 10 seconds to end before its output is put into the
    // warning.
    if (!process.waitForStarted(60000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        qWarning("office fixture: soffice did not finish: %s", process.readAll().constData());
        return false;
    }
    // Just the part before the first colon names the extension: "csv:Text - txt - csv
    // (StarCalc):44,34,76" gives "csv", and a plain "ods" stays "ods".
    const QString suffix = format.section(QLatin1Char(':'), 0, 0);
    bool all = true;
    // The exit code is not consulted; the result rests on one expected file per source.
    // completeBaseName() drops the last extension alone, so report.v2.fods converted to ods is
    // looked for as report.v2.ods. Sources need distinct base names and outDir should hold no
    // older results, since any file of the expected name counts. The loop goes on after a miss, so
    // that each missing file gets its warning.
    for (const QString &source : sources) {
        const QString expected = outDir + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QLatin1Char('.') + suffix;
        if (!QFileInfo::exists(expected)) {
            qWarning("office fixture: %s was not converted to %s: %s", qPrintable(source), qPrintable(suffix),
                     process.readAll().constData());
            all = false;
        }
    }
    return all;
}

QString spreadsheetCsv(const QString &document)
{
    // 44 and 34 are the character codes of the comma and the double quote; 76 selects UTF-8, which
    // readUtf8() relies on.
    return convertedText(document, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("csv"));
}

QString documentText(const QString &document)
{
    return convertedText(document, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"));
}

QByteArray packageEntry(const QString &package, const QString &entry)
{
    // Names are compared as UTF-8 bytes, case included, and the first match wins. A missing entry
    // and one without content both give an empty array.
    for (const ZipFixtureInfo &info : readZipFixture(package)) {
        if (info.name == entry.toUtf8())
            return info.data;
    }
    return QByteArray();
}

QString sourcePath(const QString &relative)
{
    return qEnvironmentVariable("TESK_TEST_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// Cell text goes into the XML unescaped: the caller can pass inline markup, but has to write & and
// < as entities.
QByteArray row(const QByteArrayList &cells)
{
    QByteArray text = "<table:table-row>";
    for (const QByteArray &cell : cells)
        text += "<table:table-cell office:value-type=\"string\"><text:p>" + cell + "</text:p></table:table-cell>";
    return text + "</table:table-row>";
}

QByteArray table(const QByteArray &rows)
{
    return "<table:table table:name=\"T\">" + rows + "</table:table>";
}

QByteArray namespaces()
{
    return "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"";
}

bool writePackage(const QString &path, const QString &kind, const QByteArray &body, const QByteArray &automaticStyles,
                  const QByteArray &styles, const QByteArray &meta)
{
    const QByteArray ns = namespaces();
    // Any kind other than "ods" gives a text document. The body element and the media type are
    // chosen by the same test and have to agree.
    const QByteArray office = kind == QLatin1String("ods") ? "office:spreadsheet" : "office:text";
    const QByteArray mime = kind == QLatin1String("ods") ? "application/vnd.oasis.opendocument.spreadsheet"
                                                         : "application/vnd.oasis.opendocument.text";
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray content = declaration + "<office:document-content " + ns + " office:version=\"1.3\">"
                               + "<office:automatic-styles>" + automaticStyles + "</office:automatic-styles>"
                               + "<office:body><" + office + ">" + body + "</" + office + "></office:body>"
                               + "</office:document-content>";
    // A given styles part replaces the whole of styles.xml, so it needs its own XML declaration,
    // root element and namespaces; the same holds for meta below. By contrast, body and
    // automaticStyles are fragments set into content.xml.
    const QByteArray stylesXml = !styles.isEmpty() ? styles
                                                   : declaration + "<office:document-styles " + ns
                                                         + " office:version=\"1.3\"><office:styles/></office:document-styles>";
    const QByteArray metaXml = !meta.isEmpty() ? meta
                                               : declaration + "<office:document-meta " + ns
                                                     + " office:version=\"1.3\"><office:meta/></office:document-meta>";
    const QByteArray manifest =
        declaration
        + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">\n"
          " <manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" + mime + "\"/>\n"
          " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
          " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
          " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n"
          "</manifest:manifest>\n";
    // OpenDocument wants mimetype as the first entry of the package, so keep it at the head of
    // this list. Its text is the same media type that the manifest gives for "/".
    return writeZipFixture(path, {{"mimetype", mime, true},
                                  {"content.xml", content},
                                  {"styles.xml", stylesXml},
                                  {"meta.xml", metaXml},
                                  {"META-INF/manifest.xml", manifest}});
}

} // namespace OfficeFixture
