/*
 * Runs the text, file, colour, cursor, window and mail helpers as Qt Test cases and compares their
 * results with fixed expectations. Table-driven cases come in pairs: the function ending in _data
 * fills rows, and its partner fetches one row at a time by column name. Several helpers depend on
 * state shared by the whole process, namely the database locale, the override cursor stack and an
 * environment variable. So init and cleanup reset that state around each row, and a test that
 * needs a setting makes it before it calls the helper.
 */
#include "TestMain.h"

#include "FileHelpers.h"
#include "MessageMail.h"
#include "TextHelpers.h"
#include "UiHelpers.h"

#include <QCursor>
#include <QMimeData>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// Qt Test finds the private slots through the meta object and runs them as tests, except init,
// cleanup and the slots ending in _data, which it calls itself at the proper moments. A new table
// must therefore be named exactly after its test plus _data.
class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void isUtf8Locale_data();
    void isUtf8Locale();
    void dbLocale();
    void sanitizeFieldText_data();
    void sanitizeFieldText();
    void asciiForLatin1_data();
    void asciiForLatin1();
    void sanitizedMimeData();
    void md5hashfromfile_data();
    void md5hashfromfile();
    void removeUmlauts();
    void removeUmlautsFailure();
    void getBriselColor_data();
    void getBriselColor();
    void cursors();
    void showNormalInPlace();
    void emailSenden();
    void emailSendenWithoutAddress();

private:
    // Made anew by init for each row, so files written for one row cannot be seen by the next.
    // Resetting the pointer deletes the directory with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextHelpers::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so no test works with an unusable
    // directory.
    QVERIFY(m_dir->isValid());
    TESK::setDBLocale(QString());
    // A leftover address would give emailSendenWithoutAddress a form URL to post to.
    qunsetenv("TESK_MESSAGE_FORM_URL");
}

void TestTextHelpers::cleanup()
{
    // Override cursors form a stack, and a test that fails halfway can leave more than one entry.
    // One restore takes off only the top entry, hence the loop.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    TESK::setDBLocale(QString());
    qunsetenv("TESK_MESSAGE_FORM_URL");
    m_dir.reset();
}

// The rows pin down which part of the name counts: the text after the last point, up to an @
// modifier. A name without a point passes as "utf8" but not as "UTF-8", and a hyphen is accepted
// only between UTF and 8.
void TestTextHelpers::isUtf8Locale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("lower case utf8") << "de_de.utf8" << true;
    QTest::newRow("upper case UTF8") << "en_US.UTF8" << true;
    QTest::newRow("modifier after code set") << "de_DE.utf8@euro" << true;
    QTest::newRow("numeric code set") << "en_us.57372" << true;
    QTest::newRow("code set alone") << "utf8" << true;
    QTest::newRow("hyphenated UTF-8") << "de_DE.UTF-8" << true;
    QTest::newRow("hyphenated lower case") << "de_DE.utf-8" << true;
    QTest::newRow("hyphen elsewhere") << "de_DE.ut-f8" << false;
    QTest::newRow("bare UTF-8 is the name before any locale") << "UTF-8" << false;
    QTest::newRow("latin-1") << "de_de.8859-1" << false;
    QTest::newRow("empty") << "" << false;
    // After the last point stands 8859-1, so the earlier utf8 has no effect.
    QTest::newRow("only last point counts") << "a.utf8.8859-1" << false;
    QTest::newRow("modifier only") << "de_DE@utf8" << false;
}

void TestTextHelpers::isUtf8Locale()
{
    QFETCH(QString, locale);
    QFETCH(bool, utf8);
    // The leading :: is needed because this slot has the same name as the tested function; without
    // it the call would resolve to the slot itself.
    QCOMPARE(::isUtf8Locale(locale), utf8);
}

void TestTextHelpers::dbLocale()
{
    // Relies on init having emptied the locale.
    QCOMPARE(TESK::getDBLocale(), QString());
    TESK::setDBLocale(QStringLiteral("de_de.utf8"));
    QCOMPARE(TESK::getDBLocale(), QStringLiteral("de_de.utf8"));
}

// The locale selects the rule set. With a UTF-8 locale, characters outside an accepted range are
// dropped and the fallback flag has no effect; with another locale the flag decides whether
// characters beyond Latin-1 are replaced or kept. The last group covers line breaks and invisible
// characters.
void TestTextHelpers::sanitizeFieldText_data()
{
    QTest::addColumn<QString>("dblocale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("latin1Fallback");
    QTest::addColumn<bool>("lineBreaksAsNewline");
    QTest::addColumn<QString>("expected");

    const QString utf8 = QStringLiteral("de_DE.utf8");
    const QString latin1 = QStringLiteral("de_DE.8859-1");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, a surrogate pair

    QTest::newRow("empty") << utf8 << "" << true << true << "";
    // The emoji takes two QChars, and both must go: "a", the pair and "b" come out as "ab", with
    // no half left over.
    QTest::newRow("utf8 drops emoji pair") << utf8 << "a" + emoji + "b" << true << true << "ab";
    QTest::newRow("utf8 keeps umlaut and euro") << utf8 << QString::fromUtf8("\xC3\xA4 \xE2\x82\xAC") << true
                                                << true << QString::fromUtf8("\xC3\xA4 \xE2\x82\xAC");
    QTest::newRow("utf8 drops private use") << utf8 << QString::fromUtf8("a\xEE\x80\x80") << true << true << "a";
    QTest::newRow("utf8 drops non-character") << utf8 << QString::fromUtf8("a\xEF\xB7\x90") << true << true << "a";
    // This row and the next mark the limit from both sides: U+20B9 is dropped as too new, while
    // U+20AF from the same currency block stays.
    QTest::newRow("utf8 drops rupee (Unicode 6)") << utf8 << QString::fromUtf8("1\xE2\x82\xB9") << true << true << "1";
    QTest::newRow("utf8 keeps Unicode 3.0") << utf8 << QString::fromUtf8("\xE2\x82\xAF") << false << true
                                            << QString::fromUtf8("\xE2\x82\xAF"); // U+20AF drachma, 3.0
    QTest::newRow("utf8 drops unassigned") << utf8 << QString(QChar(0x0378)) << false << true << "";
    QTest::newRow("utf8 ignores fallback") << utf8 << QString::fromUtf8("\xE2\x80\x9Cx\xE2\x80\x9D") << true
                                           << true << QString::fromUtf8("\xE2\x80\x9Cx\xE2\x80\x9D");

    QTest::newRow("latin1 curly quotes straight") << latin1 << QString::fromUtf8("\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x98y\xE2\x80\x99")
                                                  << true << true << "\"x\" 'y'";
    QTest::newRow("latin1 ellipsis") << latin1 << QString::fromUtf8("a\xE2\x80\xA6") << true << true << "a...";
    QTest::newRow("latin1 euro") << latin1 << QString::fromUtf8("5 \xE2\x82\xAC") << true << true << "5 EUR";
    QTest::newRow("latin1 chinese") << latin1 << QString::fromUtf8("\xE4\xB8\xAD") << true << true << "?";
    // The pair counts as one character, so one question mark appears and not two.
    QTest::newRow("latin1 emoji one question mark") << latin1 << "a" + emoji << true << true << "a?";
    QTest::newRow("latin1 keeps umlaut") << latin1 << QString::fromUtf8("\xC3\xA4") << true << true
                                         << QString::fromUtf8("\xC3\xA4");
    QTest::newRow("latin1 fallback off keeps all") << latin1 << QString::fromUtf8("\xE2\x80\x9C\xE2\x80\xA6\xE2\x82\xAC\xE4\xB8\xAD")
                                                   << false << true
                                                   << QString::fromUtf8("\xE2\x80\x9C\xE2\x80\xA6\xE2\x82\xAC\xE4\xB8\xAD");
    // An empty locale takes the Latin-1 path, so the euro sign is spelled out.
    QTest::newRow("no locale is not utf8") << "" << QString::fromUtf8("\xE2\x82\xAC") << true << true << "EUR";

    // The last flag chooses what a vertical tab turns into. Form feed, U+2028 and U+2029 follow
    // the same rule, as the row with the separators shows for the blank.
    QTest::newRow("vertical tab as newline") << latin1 << "a\vb" << false << true << "a\nb";
    QTest::newRow("vertical tab as blank") << latin1 << "a\vb" << false << false << "a b";
    // The literals are split because a hex escape takes in all hex digits that follow: "\xA8c"
    // would be read as one escape, not as a byte and the letter c.
    QTest::newRow("form feed and separators") << latin1 << QString::fromUtf8("a\fb\xE2\x80\xA8" "c\xE2\x80\xA9" "d")
                                              << false << false << "a b c d";
    QTest::newRow("zero-width space dropped, newline") << latin1 << QString::fromUtf8("a\xE2\x80\x8B" "b") << false
                                                       << true << "ab";
    QTest::newRow("zero-width space dropped, blank") << latin1 << QString::fromUtf8("a\xE2\x80\x8B" "b") << false
                                                     << false << "ab";
    QTest::newRow("tab and line ends kept") << latin1 << "a\tb\r\nc" << false << true << "a\tb\r\nc";
    // U+0085, a next-line control in Unicode, is dropped here like the other controls and does not
    // become a newline, although the flag is on.
    QTest::newRow("control characters dropped") << latin1 << QString::fromUtf8("a\x01" "b\x7F" "c\xC2\x85" "d\x1B")
                                                << false << true << "abcd";
    QTest::newRow("direction marks and BOM dropped") << latin1 << QString::fromUtf8("\xEF\xBB\xBF" "a\xE2\x80\x8E" "b\xE2\x80\x8F")
                                                     << false << true << "ab";
    QTest::newRow("replacement character dropped") << latin1 << QString::fromUtf8("a\xEF\xBF\xBD") << false << true << "a";
    // Built from UTF-16 because UTF-8 has no valid form for half a pair; fromUtf8 would yield
    // replacement characters and so test something else.
    QTest::newRow("lone high surrogate dropped") << latin1 << QString::fromUtf16(u"a\xD83D" "b") << false << true << "ab";
    QTest::newRow("lone low surrogate dropped") << latin1 << QString::fromUtf16(u"a\xDE00" "b") << false << true << "ab";
    QTest::newRow("pair kept without fallback") << latin1 << emoji << false << true << emoji;
}

void TestTextHelpers::sanitizeFieldText()
{
    QFETCH(QString, dblocale);
    QFETCH(QString, text);
    QFETCH(bool, latin1Fallback);
    QFETCH(bool, lineBreaksAsNewline);
    QFETCH(QString, expected);
    // The helper takes no locale argument, so the setting must be in place before the call.
    TESK::setDBLocale(dblocale);

    QCOMPARE(TESK::sanitizeFieldText(text, latin1Fallback, lineBreaksAsNewline), expected);
}

void TestTextHelpers::asciiForLatin1_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The last character, U+00FF, is the highest one left alone; the final row starts with U+0100,
    // the first one past it.
    QTest::newRow("below 256 unchanged") << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xC2\xA0\xC3\xBF")
                                         << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xC2\xA0\xC3\xBF");
    // Five different spaces become five blanks: each is replaced singly and a run is not
    // collapsed.
    QTest::newRow("spaces") << QString::fromUtf16(u"a\x2002\x200A\x202F\x205F\x3000" "b") << "a     b";
    QTest::newRow("hyphens, dashes, minus") << QString::fromUtf16(u"\x2010\x2013\x2015\x2212") << "----";
    QTest::newRow("single quotes and primes") << QString::fromUtf16(u"\x2018\x201B\x2032\x2035") << "''''";
    QTest::newRow("double quotes and primes") << QString::fromUtf16(u"\x201C\x201F\x2033\x2036") << "\"\"\"\"";
    QTest::newRow("bullets") << QString::fromUtf16(u"\x2022\x2023\x2043\x2219\x25CF\x25E6") << "******";
    // One character may grow into several, so the result can be longer than the input, as with EUR
    // and (TM) below.
    QTest::newRow("ellipsis") << QString::fromUtf16(u"\x2026") << "...";
    QTest::newRow("angle quotes") << QString::fromUtf16(u"\x2039x\x203A") << "<x>";
    QTest::newRow("euro") << QString::fromUtf16(u"\x20AC") << "EUR";
    QTest::newRow("trade mark") << QString::fromUtf16(u"\x2122") << "(TM)";
    QTest::newRow("pair is one character") << QString::fromUtf8("\xF0\x9F\x98\x80") << "?";
    // Half a pair still counts as a character and gives its own question mark; the x after it is
    // not swallowed.
    QTest::newRow("lone surrogate") << QString::fromUtf16(u"\xD83Dx") << "?x";
    QTest::newRow("other character") << QString::fromUtf16(u"\x0100\x4E2D") << "??";
}

void TestTextHelpers::asciiForLatin1()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::asciiForLatin1(text), expected);
}

void TestTextHelpers::sanitizedMimeData()
{
    TESK::setDBLocale(QStringLiteral("de_DE.8859-1"));
    QMimeData source;
    source.setText(QString::fromUtf8("a\vb\xE2\x80\x8B\xE2\x82\xAC"));
    source.setHtml(QStringLiteral("<b>a</b>"));
    // The caller owns the returned object, so the unique_ptr takes charge of deleting it.
    std::unique_ptr<QMimeData> clean(TESK::sanitizedMimeData(&source));
    QVERIFY(clean);
    // Line breaks become newlines, no Latin-1 fallback, and nothing but the text survives.
    QCOMPARE(clean->text(), QString::fromUtf8("a\nb\xE2\x82\xAC"));
    QCOMPARE(clean->formats(), QStringList{QStringLiteral("text/plain")});

    // Without any text there is nothing to hand on, and the result is null instead of an empty
    // object. A null source gives the same.
    QMimeData htmlOnly;
    htmlOnly.setHtml(QStringLiteral("<b>a</b>"));
    QVERIFY(!TESK::sanitizedMimeData(&htmlOnly));
    QVERIFY(!TESK::sanitizedMimeData(nullptr));
}

void TestTextHelpers::md5hashfromfile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty file") << "empty.txt" << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << "abc.txt" << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    // The content is long enough to need several reads in a chunked implementation; the expected
    // value comes from hashing all 100000 bytes at once.
    QTest::newRow("binary, larger than a buffer") << "big.bin" << QByteArray(100000, '\0')
                                                  << QString::fromLatin1(QCryptographicHash::hash(
                                                         QByteArray(100000, '\0'), QCryptographicHash::Md5).toHex());
    // The empty name tells the test to create no file. Failure is reported as the text "-1", which
    // can't be mistaken for a hash of 32 hex digits.
    QTest::newRow("missing file") << "" << QByteArray() << "-1";
}

void TestTextHelpers::md5hashfromfile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QString path = m_dir->filePath(QStringLiteral("missing.txt"));
    if (!name.isEmpty()) {
        path = m_dir->filePath(name);
        // The file object ends with this block, which flushes and closes it. Hashing while it was
        // still open could miss buffered bytes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QCOMPARE(TESK::md5hashfromfile(path), expected);
}

void TestTextHelpers::removeUmlauts()
{
    const QString original = m_dir->filePath(QString::fromUtf8("Bericht M\xC3\xBCller.odt"));
    {
        // The inner scope closes the file, so that its content is on disk before it is copied.
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("report");
    }
    const QString copy = TESK::removeUmlauts(original);
    QVERIFY(copy != original);
    QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // The copy gets a number from 10000 to 99999 as its name and keeps the suffix, so nothing of
    // the original name with its umlaut remains.
    QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]{4}\\.odt$")).match(QFileInfo(copy).fileName()).hasMatch(),
             qPrintable(copy));
    QFile copied(copy);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("report"));
    QVERIFY(QFile::exists(original));
    // The copy lies in the system's temporary directory, outside m_dir, so cleanup would not
    // delete it.
    QVERIFY(QFile::remove(copy));
}

void TestTextHelpers::removeUmlautsFailure()
{
    const QString missing = m_dir->filePath(QString::fromUtf8("fehlt \xC3\xA4.txt"));
    // When the copy cannot be made, the caller gets its own path back and must compare the two to
    // notice.
    QCOMPARE(TESK::removeUmlauts(missing), missing);
}

void TestTextHelpers::getBriselColor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("yellow") << "yellow" << QColor(255, 236, 139);
    QTest::newRow("beige") << "beige" << QColor(250, 250, 210);
    QTest::newRow("red") << "red" << QColor(255, 12, 128);
    QTest::newRow("green") << "green" << QColor(148, 189, 94);
    QTest::newRow("orange") << "orange" << QColor(255, 204, 153);
    QTest::newRow("cyan") << "cyan" << QColor(224, 255, 255);
    // Names are matched with their case, and an unmatched name yields full transparency, not an
    // invalid colour.
    QTest::newRow("capital Y is another name") << "Yellow" << QColor(Qt::transparent);
    QTest::newRow("transparent") << "transparent" << QColor(Qt::transparent);
    QTest::newRow("unknown") << "blue" << QColor(Qt::transparent);
    QTest::newRow("empty") << "" << QColor(Qt::transparent);
}

void TestTextHelpers::getBriselColor()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    const QColor result = TESK::getBriselColor(name);
    QCOMPARE(result, colour);
    QCOMPARE(result.alpha(), colour.alpha());
}

void TestTextHelpers::cursors()
{
    TESK::waitCursor();
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    TESK::waitCursor();
    // One arrowCursor undoes two waitCursor calls, so callers need not balance them.
    TESK::arrowCursor();
    QVERIFY(!QGuiApplication::overrideCursor());

    // Someone else's override cursor is left as it is, and a spare arrowCursor is harmless.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    TESK::waitCursor();
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Unlike waitCursor, arrowCursor does not ask whose cursor is set: the cross cursor is taken
    // off too.
    TESK::arrowCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
    TESK::arrowCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestTextHelpers::showNormalInPlace()
{
    QWidget window;
    window.showMaximized();
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    TESK::showNormalInPlace(&window);
    // The window state is a set of flags, so both bits are tested by mask; comparing with a single
    // value would trip over an added active flag.
    QVERIFY(!(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)));
    QVERIFY(window.isVisible());

    window.showMinimized();
    TESK::showNormalInPlace(&window);
    QVERIFY(!(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)));

    // Passes if the call returns: a null window must be tolerated.
    TESK::showNormalInPlace(nullptr);
}

void TestTextHelpers::emailSenden()
{
    QTcpServer server;
    // No port is given, so the system picks a free one, which goes into the URL below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    qputenv("TESK_MESSAGE_FORM_URL",
            QStringLiteral("http://127.0.0.1:%1/form.php").arg(server.serverPort()).toLatin1());

    TESK::emailSenden(QString::fromUtf8("Style fehlt: m\xC3\xBC.4st"), QStringLiteral("a&b=c+d\n100%"));

    // Server and sender share this thread, so the wait must keep the event loop running. It also
    // means emailSenden has to return without waiting for a reply.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
    QTcpSocket *socket = server.nextPendingConnection();
    QVERIFY(socket);
    // Form encoding of both fields: a blank becomes +, the umlaut its two UTF-8 bytes, and the &,
    // =, + and % of the message are escaped so that they cannot be taken for separators. The body
    // starts with an &.
    const QByteArray expectedBody =
        "&subject=Style+fehlt%3A+m%C3%BC.4st&message=a%26b%3Dc%2Bd%0A100%25";
    QByteArray request;
    // TCP may deliver the request in pieces, so each try appends what has arrived and the wait
    // ends once the body is complete.
    QTRY_VERIFY_WITH_TIMEOUT((request += socket->readAll()).endsWith(expectedBody), 10000);
    QVERIFY2(request.startsWith("POST /form.php HTTP/1.1\r\n"), request.constData());
    // Header names ignore case, so the request is lowered for this comparison.
    QVERIFY2(request.toLower().contains("\r\ncontent-type: application/x-www-form-urlencoded\r\n"),
             request.constData());
    QVERIFY2(request.contains("\r\nContent-Length: " + QByteArray::number(expectedBody.size()) + "\r\n"),
             request.constData());
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
}

void TestTextHelpers::emailSendenWithoutAddress()
{
    // The test needs to find no address at all: init has removed the variable, but a settings file
    // beside the program is beyond its control.
    if (QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/intake.ini")))
        QSKIP("an intake.ini is installed beside the test program");
    QCOMPARE(TESK::messageFormUrl(), QString());
    TESK::emailSenden(QStringLiteral("subject"), QStringLiteral("message")); // only a diagnostic line
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
TESK_TEST_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
