#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

// Office documents made and read by LibreOffice itself, not by the code under test: flat
// .fods/.fodt texts of the tree become packages, finished documents become CSV or plain text.
// Every call uses the test program's own office profile, so programs running side by side
// never share one; the office suite is slow to start on a loaded machine, so the deadline is
// generous.
namespace OfficeFixture {

// The office program, empty when it is not installed.
QString program();

// One conversion run: every source into `outDir` as `format` ("ods", "odt", "csv", "txt",
// "pdf", or a full filter such as "csv:Text - txt - csv (StarCalc):44,34,76"). True when
// every expected output exists; otherwise false with a test warning.
bool convert(const QStringList &sources, const QString &format, const QString &outDir, int timeoutMs = 300000);

// The first sheet of a spreadsheet as UTF-8 CSV (comma, double quotes), or the text of a
// text document as UTF-8; empty when the conversion failed.
QString spreadsheetCsv(const QString &document);
QString documentText(const QString &document);

// Text of one entry of a package, read with Python's zipfile; empty when missing.
QByteArray packageEntry(const QString &package, const QString &entry);

// A file of the source tree (TESK_TEST_SOURCE_DIR + "/" + relative).
QString sourcePath(const QString &relative);

// A small package written by Python's zipfile: `body` inside office:spreadsheet ("ods") or
// office:text ("odt"), `automaticStyles` inside office:automatic-styles, and styles.xml and
// meta.xml as given (a minimal one when empty). Namespaces of office, table, text, style, fo,
// draw, xlink, svg, calcext, dc and meta are declared.
bool writePackage(const QString &path, const QString &kind, const QByteArray &body,
                  const QByteArray &automaticStyles = {}, const QByteArray &styles = {}, const QByteArray &meta = {});
// A spreadsheet row of text cells, one text:p each, and a table "T" around rows: body parts
// for writePackage.
QByteArray row(const QByteArrayList &cells);
QByteArray table(const QByteArray &rows);
// The namespace declarations writePackage uses, for hand-written XML parts.
QByteArray namespaces();

} // namespace OfficeFixture
