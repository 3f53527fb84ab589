/*
 * Checks how Fgl reads and writes dates and amounts as the entries DBDATE, DBMONEY and
 * A4GL_NUMERIC in Fgl::env prescribe. Each test takes a table row, puts the settings of that row
 * into the shared map, calls one function and compares the result. The date functions build on
 * each other in strictness: one looks at the shape of the text alone, the next demands a real
 * calendar date, and the last writes that date back in DBDATE order. Since the map is shared by
 * the whole process, it is emptied before and after each run.
 */
#include "TestMain.h"

#include "FglDates.h"

// The first two functions under test receive the DBDATE text as an argument. The others take their
// settings from Fgl::env, so their tests must call setEnv() before the function under test.
class TestFglDates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void getDBDateSeperator_data();
    void getDBDateSeperator();
    void dbDateToFormat_data();
    void dbDateToFormat();
    void hasValidDateDigits_data();
    void hasValidDateDigits();
    void getDate_data();
    void getDate();
    void dateInDbdateForm_data();
    void dateInDbdateForm();
    void fgl_convert_money_data();
    void fgl_convert_money();
    void tesk_to_fgl_data();
    void tesk_to_fgl();
};

namespace {

// A null value removes the entry, while an empty but non-null one would be inserted. The tables
// use QString(), which is null, so their rows named "empty" run without the entry.
void setEnv(const char *name, const QString &value)
{
    if (value.isNull())
        Fgl::env.remove(QString::fromLatin1(name));
    else
        Fgl::env.insert(QString::fromLatin1(name), value);
}

// The year a two-digit year means in a compact date: the current century's.
int centuryYear(int twoDigits)
{
    // Integer division drops the last two digits: 2031 / 100 * 100 is 2000, and adding 24 gives
    // 2024. Computing the year keeps the rows right after a change of century.
    return QDate::currentDate().year() / 100 * 100 + twoDigits;
}

} // namespace

void TestFglDates::init()
{
    // Without this, a row that leaves an entry out would still see the one set by an earlier row.
    Fgl::env.clear();
}

void TestFglDates::cleanup()
{
    Fgl::env.clear();
}

// The last character decides. A slash, point or hyphen is returned as it is, and '0' stands for no
// separator. Whatever else comes last, such as the 4 of "DMY4", gives a slash, as does an empty
// text.
void TestFglDates::getDBDateSeperator_data()
{
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<QChar>("separator");

    QTest::newRow("DMY4/") << QStringLiteral("DMY4/") << QChar('/');
    QTest::newRow("DMY4.") << QStringLiteral("DMY4.") << QChar('.');
    QTest::newRow("MDY4-") << QStringLiteral("MDY4-") << QChar('-');
    // The '0' is returned as a character, so a caller has to check for it before putting the
    // result between the parts of a date.
    QTest::newRow("DMY40 has none") << QStringLiteral("DMY40") << QChar('0');
    QTest::newRow("DMY4 without separator character") << QStringLiteral("DMY4") << QChar('/');
    QTest::newRow("other last character") << QStringLiteral("DMY4x") << QChar('/');
    QTest::newRow("empty") << QString() << QChar('/');
}

void TestFglDates::getDBDateSeperator()
{
    QFETCH(QString, dbdate);
    QFETCH(QChar, separator);
    QCOMPARE(Fgl::getDBDateSeperator(dbdate), separator);
}

// Each letter becomes one part and the separator goes between them: "Y4MD." gives yyyy, MM and dd
// joined by points. The digit after Y sets the length of the year, and a final 0 joins the parts
// directly, so "DMY40" gives ddMMyyyy.
void TestFglDates::dbDateToFormat_data()
{
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("DMY4/") << QStringLiteral("DMY4/") << QStringLiteral("dd/MM/yyyy");
    QTest::newRow("MDY2-") << QStringLiteral("MDY2-") << QStringLiteral("MM-dd-yy");
    QTest::newRow("Y4MD.") << QStringLiteral("Y4MD.") << QStringLiteral("yyyy.MM.dd");
    QTest::newRow("DMY40") << QStringLiteral("DMY40") << QStringLiteral("ddMMyyyy");
    QTest::newRow("DMY4 without separator character") << QStringLiteral("DMY4")
                                                      << QStringLiteral("dd/MM/yyyy");
    // A Y followed by another letter instead of a digit counts as a four-digit year.
    QTest::newRow("Y without digit inside") << QStringLiteral("YMD-") << QStringLiteral("yyyy-MM-dd");
    // Here Y is followed by the separator itself, and no year is written. The separator after the
    // month remains, so the pattern ends in a slash.
    QTest::newRow("Y last writes no year") << QStringLiteral("DMY/") << QStringLiteral("dd/MM/");
    QTest::newRow("Y2 first") << QStringLiteral("Y2DM.") << QStringLiteral("yy.dd.MM");
    QTest::newRow("separator alone") << QStringLiteral("/") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestFglDates::dbDateToFormat()
{
    QFETCH(QString, dbdate);
    QFETCH(QString, pattern);
    QCOMPARE(Fgl::dbDateToFormat(dbdate), pattern);
}

// This check concerns the shape only: three parts of digits, or six or eight digits without a
// separator. The year must have two or four digits, and DBDATE tells which part it is. The
// separator in the text need not be the one in DBDATE, so "1.2.24" passes with "DMY4/".
void TestFglDates::hasValidDateDigits_data()
{
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    const QString dmy = QStringLiteral("DMY4/");
    QTest::newRow("01/02/2024") << dmy << QStringLiteral("01/02/2024") << true;
    QTest::newRow("1.2.24") << dmy << QStringLiteral("1.2.24") << true;
    QTest::newRow("1-2-2024") << dmy << QStringLiteral("1-2-2024") << true;
    QTest::newRow("blanks around") << dmy << QStringLiteral(" 01/02/2024 ") << true;
    QTest::newRow("three-digit year") << dmy << QStringLiteral("01/02/024") << false;
    QTest::newRow("one-digit year") << dmy << QStringLiteral("1.2.4") << false;
    QTest::newRow("five-digit year") << dmy << QStringLiteral("01/02/20245") << false;
    // Neither the length nor the value of the day is checked here; rejecting impossible days is
    // left to getDate().
    QTest::newRow("four-digit day is a shape") << dmy << QStringLiteral("0001/02/2024") << true;
    QTest::newRow("empty part") << dmy << QStringLiteral("01//2024") << false;
    QTest::newRow("four parts") << dmy << QStringLiteral("1/2/3/4") << false;
    QTest::newRow("two parts") << dmy << QStringLiteral("01/2024") << false;
    QTest::newRow("letter in a part") << dmy << QStringLiteral("0a/02/2024") << false;
    // Splitting at the point gives "01" and "02/2024", which are two parts instead of three.
    QTest::newRow("point decides before slash") << dmy << QStringLiteral("01.02/2024") << false;
    // These are the Arabic-Indic digits for 01/02/2024. They count as digits here, but getDate()
    // gives no date for the same text, so passing this check does not promise a date.
    QTest::newRow("Unicode digits") << dmy << QStringLiteral(u"\u0660\u0661/\u0660\u0662/\u0662\u0660\u0662\u0664")
                                    << true;
    QTest::newRow("six digits compact") << dmy << QStringLiteral("010224") << true;
    QTest::newRow("eight digits compact") << dmy << QStringLiteral("01022024") << true;
    // Without a separator the digits are counted and the letters between them are passed over. Six
    // digits are enough here, yet getDate() refuses this text.
    QTest::newRow("six digits among letters") << dmy << QStringLiteral("1a2b3c4d5e6f") << true;
    QTest::newRow("seven digits") << dmy << QStringLiteral("0102202") << false;
    QTest::newRow("empty text") << dmy << QString() << false;
    QTest::newRow("Y4MD- year first") << QStringLiteral("Y4MD-") << QStringLiteral("2024-02-01") << true;
    // With this DBDATE the first part is the year, so 24 is accepted and the one-digit day at the
    // end is no obstacle. Under "DMY4/" a last part of one digit would fail.
    QTest::newRow("Y4MD- two-digit year first") << QStringLiteral("Y4MD-") << QStringLiteral("24-2-1") << true;
    QTest::newRow("Y4MD- three-digit year first") << QStringLiteral("Y4MD-") << QStringLiteral("024-2-1")
                                                  << false;
    // Without DBDATE no part is known to be the year, so the two-or-four-digit rule cannot apply
    // and the single 3 passes.
    QTest::newRow("no DBDATE: no year rule") << QString() << QStringLiteral("1/2/3") << true;
}

void TestFglDates::hasValidDateDigits()
{
    QFETCH(QString, dbdate);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    setEnv("DBDATE", dbdate);
    QCOMPARE(Fgl::hasValidDateDigits(text), valid);
}

// DBDATE decides which part is the day, the month and the year; the same "01/02/2024" is 1
// February with "DMY4/" and 2 January with "MDY4/". QDate() is the invalid date and stands for
// every refusal.
void TestFglDates::getDate_data()
{
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    const QString dmy = QStringLiteral("DMY4/");
    const QDate feb1(2024, 2, 1);
    QTest::newRow("01/02/2024") << dmy << QStringLiteral("01/02/2024") << feb1;
    // With separators and a Y4 setting, a two-digit year gets the fixed prefix 20, so 24 becomes
    // 2024 whatever the current year is.
    QTest::newRow("1.2.24 takes 20") << dmy << QStringLiteral("1.2.24") << feb1;
    QTest::newRow("1-2-2024") << dmy << QStringLiteral("1-2-2024") << feb1;
    QTest::newRow("blanks around") << dmy << QStringLiteral("  01/02/2024 ") << feb1;
    // The compact form takes the century from today's date instead of a fixed 20, hence the
    // computed year. The two forms would part ways in another century.
    QTest::newRow("010224 in the current century") << dmy << QStringLiteral("010224")
                                                   << QDate(centuryYear(24), 2, 1);
    QTest::newRow("01022024") << dmy << QStringLiteral("01022024") << feb1;
    QTest::newRow("29/02/2024 leap day") << dmy << QStringLiteral("29/02/2024") << QDate(2024, 2, 29);
    // The day must not roll over into 1 March; a date that is not in the calendar gives an invalid
    // result.
    QTest::newRow("29/02/2023 no leap day") << dmy << QStringLiteral("29/02/2023") << QDate();
    QTest::newRow("31/04/2024") << dmy << QStringLiteral("31/04/2024") << QDate();
    QTest::newRow("day 0") << dmy << QStringLiteral("00/02/2024") << QDate();
    QTest::newRow("month 13") << dmy << QStringLiteral("01/13/2024") << QDate();
    QTest::newRow("three-digit day") << dmy << QStringLiteral("001/02/2024") << QDate();
    QTest::newRow("range of a query") << dmy << QStringLiteral("01/02/2024:05/02/2024") << QDate();
    QTest::newRow("list of a query") << dmy << QStringLiteral("01/02/2024|05/02/2024") << QDate();
    QTest::newRow("1/2/3/4") << dmy << QStringLiteral("1/2/3/4") << QDate();
    QTest::newRow("six digits among letters") << dmy << QStringLiteral("1a2b3c4d5e6f") << QDate();
    // Blanks at the ends are dropped, but those between the digits keep this from being read as
    // the compact 01022024.
    QTest::newRow("eight characters with blanks") << dmy << QStringLiteral("01 02 2024") << QDate();
    QTest::newRow("Unicode digits read as no number") << dmy
        << QStringLiteral(u"\u0660\u0661/\u0660\u0662/\u0662\u0660\u0662\u0664") << QDate();
    QTest::newRow("text") << dmy << QStringLiteral("tomorrow") << QDate();
    QTest::newRow("empty text") << dmy << QString() << QDate();
    QTest::newRow("MDY4/ month first") << QStringLiteral("MDY4/") << QStringLiteral("01/02/2024")
                                       << QDate(2024, 1, 2);
    QTest::newRow("Y4MD- year first") << QStringLiteral("Y4MD-") << QStringLiteral("2024-02-01") << feb1;
    QTest::newRow("Y4MD- compact yyyymmdd") << QStringLiteral("Y4MD-") << QStringLiteral("20240201") << feb1;
    QTest::newRow("Y4MD- compact yymmdd") << QStringLiteral("Y4MD-") << QStringLiteral("240201")
                                          << QDate(centuryYear(24), 2, 1);
    // Compact text is cut in DBDATE order, with the year taking four places of eight or two of
    // six. "01202402" splits into 01, 2024 and 02, and "012402" into 01, 24 and 02; both mean 1
    // February.
    QTest::newRow("DY4M. compact ddyyyymm") << QStringLiteral("DY4M.") << QStringLiteral("01202402") << feb1;
    QTest::newRow("DY4M. compact ddyymm") << QStringLiteral("DY4M.") << QStringLiteral("012402")
                                          << QDate(centuryYear(24), 2, 1);
    // With Y2 a two-digit year is taken literally: the result is the year 24, not 2024. Callers
    // that calculate with the date have to expect this; a year typed with four digits is kept as
    // it is.
    QTest::newRow("DMY2/ keeps year 24") << QStringLiteral("DMY2/") << QStringLiteral("01/02/24")
                                         << QDate(24, 2, 1);
    QTest::newRow("DMY2/ four-digit year") << QStringLiteral("DMY2/") << QStringLiteral("01/02/2024") << feb1;
    QTest::newRow("DMY40 compact") << QStringLiteral("DMY40") << QStringLiteral("01022024") << feb1;
    // Without a DBDATE that names day, month and year there is no order to read by, so even a
    // well-formed text gives no date.
    QTest::newRow("DBDATE empty") << QString() << QStringLiteral("01/02/2024") << QDate();
    QTest::newRow("DBDATE without year") << QStringLiteral("DDM/") << QStringLiteral("01/02/03") << QDate();
    QTest::newRow("DBDATE with two letters") << QStringLiteral("DM/") << QStringLiteral("01/02/03") << QDate();
}

void TestFglDates::getDate()
{
    QFETCH(QString, dbdate);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    setEnv("DBDATE", dbdate);
    QCOMPARE(Fgl::getDate(text), date);
}

// The text must be a real date, and is then rewritten with padded parts and the separator of
// DBDATE. The year keeps the number of digits that were typed: "1.2.24" becomes "01/02/24"
// although DBDATE asks for four.
void TestFglDates::dateInDbdateForm_data()
{
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("form");

    const QString dmy = QStringLiteral("DMY4/");
    QTest::newRow("1.2.24 keeps two digits") << dmy << QStringLiteral("1.2.24") << QStringLiteral("01/02/24");
    QTest::newRow("1.2.2024") << dmy << QStringLiteral("1.2.2024") << QStringLiteral("01/02/2024");
    QTest::newRow("010224 keeps two digits") << dmy << QStringLiteral("010224") << QStringLiteral("01/02/24");
    QTest::newRow("01022024") << dmy << QStringLiteral("01022024") << QStringLiteral("01/02/2024");
    QTest::newRow("blanks around") << dmy << QStringLiteral(" 1-2-2024 ") << QStringLiteral("01/02/2024");
    // The shape is fine, but there is no 32 January, so the result is empty rather than a
    // reformatted wrong date.
    QTest::newRow("32.1.2024") << dmy << QStringLiteral("32.1.2024") << QString();
    QTest::newRow("no date") << dmy << QStringLiteral("abc") << QString();
    QTest::newRow("empty text") << dmy << QString() << QString();
    // The parts are read in DBDATE order, not guessed from the slash: 2 is the month and 1 the
    // day, which gives "02-01-2024".
    QTest::newRow("MDY4- month first") << QStringLiteral("MDY4-") << QStringLiteral("2/1/2024")
                                       << QStringLiteral("02-01-2024");
    QTest::newRow("Y4MD- two-digit year first") << QStringLiteral("Y4MD-") << QStringLiteral("24-2-1")
                                                << QStringLiteral("24-02-01");
    QTest::newRow("DMY40 without separator") << QStringLiteral("DMY40") << QStringLiteral("1.2.2024")
                                             << QStringLiteral("01022024");
    QTest::newRow("DBDATE empty") << QString() << QStringLiteral("01/02/2024") << QString();
}

void TestFglDates::dateInDbdateForm()
{
    QFETCH(QString, dbdate);
    QFETCH(QString, text);
    QFETCH(QString, form);
    setEnv("DBDATE", dbdate);
    // QCOMPARE treats a null and an empty QString as equal, so these rows do not settle which of
    // the two is returned.
    QCOMPARE(Fgl::dateInDbdateForm(text), form);
}

// The decimal separator is the last point or comma in DBMONEY, and it may stand before or after
// the currency. If it is a comma, the points of the text become commas; otherwise the text stays
// as it is.
void TestFglDates::fgl_convert_money_data()
{
    QTest::addColumn<QString>("dbmoney");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("converted");

    QTest::newRow("EUR, decimal comma") << QStringLiteral("EUR,") << QStringLiteral("12.50")
                                        << QStringLiteral("12,50");
    // Every point is replaced, not just the decimal one, so the function expects an amount without
    // thousands separators.
    QTest::newRow("EUR, every point") << QStringLiteral("EUR,") << QStringLiteral("1.234.5")
                                      << QStringLiteral("1,234,5");
    QTest::newRow("$. decimal point") << QStringLiteral("$.") << QStringLiteral("12.50")
                                      << QStringLiteral("12.50");
    // DBMONEY holds both a point and a comma here. The comma comes later and wins, so "12.50"
    // becomes "12,50".
    QTest::newRow("last separator counts") << QStringLiteral(".EUR,") << QStringLiteral("12.50")
                                           << QStringLiteral("12,50");
    QTest::newRow("currency suffix") << QStringLiteral(",EUR") << QStringLiteral("12.50")
                                     << QStringLiteral("12,50");
    QTest::newRow("DBMONEY without separator") << QStringLiteral("EUR") << QStringLiteral("12.50")
                                               << QStringLiteral("12.50");
    QTest::newRow("DBMONEY empty") << QString() << QStringLiteral("12.50") << QStringLiteral("12.50");
    QTest::newRow("not a number") << QStringLiteral("EUR,") << QStringLiteral("abc") << QStringLiteral("abc");
}

void TestFglDates::fgl_convert_money()
{
    QFETCH(QString, dbmoney);
    QFETCH(QString, text);
    QFETCH(QString, converted);
    setEnv("DBMONEY", dbmoney);
    QCOMPARE(Fgl::fgl_convert_money(text), converted);
}

// With a format, the thousands separators are removed first, then the decimal separator is
// replaced. For "1.234,56" and comma money this gives "1234,56" and then "1234.56". If
// A4GL_NUMERIC is a comma, the decimal point becomes a comma again.
void TestFglDates::tesk_to_fgl_data()
{
    QTest::addColumn<QString>("dbmoney");
    QTest::addColumn<QString>("numeric");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // The type travels as an int so that the enum needs no meta-type declaration; tesk_to_fgl()
    // casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");

    const QString fmt = QStringLiteral("###,##&.&&");
    const QString comma = QStringLiteral("EUR,");
    const QString point = QStringLiteral("$.");
    QTest::newRow("DECIMAL, comma money, format, numeric point")
        << comma << QStringLiteral(".") << fmt << QStringLiteral("1.234,56") << int(Fgl::DECIMAL)
        << QStringLiteral("1234.56");
    // Without a format the points are not taken for thousands separators and stay. The comma still
    // becomes a point, which gives "1.234.56".
    QTest::newRow("DECIMAL, comma money, no format keeps thousands")
        << comma << QStringLiteral(".") << QString() << QStringLiteral("1.234,56") << int(Fgl::DECIMAL)
        << QStringLiteral("1.234.56");
    QTest::newRow("DECIMAL, comma money, numeric comma")
        << comma << QStringLiteral(",") << fmt << QStringLiteral("1.234,56") << int(Fgl::DECIMAL)
        << QStringLiteral("1234,56");
    QTest::newRow("DECIMAL, point money, format")
        << point << QString() << fmt << QStringLiteral("1,234.56") << int(Fgl::DECIMAL)
        << QStringLiteral("1234.56");
    // The commas have to go before the decimal point is turned into one. In the other order
    // "1,234.56" would become "1,234,56" and then lose its decimals' separator too.
    QTest::newRow("DECIMAL, point money, numeric comma")
        << point << QStringLiteral(",") << fmt << QStringLiteral("1,234.56") << int(Fgl::DECIMAL)
        << QStringLiteral("1234,56");
    QTest::newRow("numeric with blanks around")
        << point << QStringLiteral(" , ") << fmt << QStringLiteral("1,234.56") << int(Fgl::DECIMAL)
        << QStringLiteral("1234,56");
    // A value other than point or comma is ignored instead of being written into the number.
    QTest::newRow("numeric of another value changes nothing")
        << point << QStringLiteral("x") << QString() << QStringLiteral("1,5") << int(Fgl::DECIMAL)
        << QStringLiteral("1,5");
    QTest::newRow("DBMONEY empty counts as point")
        << QString() << QString() << fmt << QStringLiteral("1,234.56") << int(Fgl::MONEY)
        << QStringLiteral("1234.56");
    // The comma stays because no format says that it groups thousands; compare the SMALLINT row,
    // where the format lets it go.
    QTest::newRow("INTEGER without format")
        << point << QString() << QString() << QStringLiteral("1,234") << int(Fgl::INTEGER)
        << QStringLiteral("1,234");
    QTest::newRow("SMALLINT with format") << point << QString() << fmt << QStringLiteral("1,234")
                                          << int(Fgl::SMALLINT) << QStringLiteral("1234");
    QTest::newRow("FLOAT comma money") << comma << QString() << QString() << QStringLiteral("3,5")
                                       << int(Fgl::FLOAT) << QStringLiteral("3.5");
    QTest::newRow("SMALLFLOAT comma money") << comma << QString() << QString() << QStringLiteral("3,5")
                                            << int(Fgl::SMALLFLOAT) << QStringLiteral("3.5");
    // The point is a thousands separator under comma money, so the value is one thousand and not
    // 1.0.
    QTest::newRow("SERIAL with format") << comma << QString() << fmt << QStringLiteral("1.000")
                                        << int(Fgl::SERIAL) << QStringLiteral("1000");
    QTest::newRow("BYTE is converted") << comma << QString() << QString() << QStringLiteral("3,5")
                                       << int(Fgl::BYTE) << QStringLiteral("3.5");
    // Text of type CHAR is treated as a number when a format is present. Without one it is
    // returned untouched, as the next row shows.
    QTest::newRow("CHAR with format") << point << QString() << fmt << QStringLiteral("1,234.5")
                                      << int(Fgl::CHAR) << QStringLiteral("1234.5");
    QTest::newRow("CHAR without format unchanged") << comma << QString() << QString()
                                                   << QStringLiteral("1.234,5") << int(Fgl::CHAR)
                                                   << QStringLiteral("1.234,5");
    // The settings of this and the following rows would alter a number, which shows that the type
    // alone protects the text. Treated as a number, "01.02.2024" would lose its points and become
    // "01022024".
    QTest::newRow("DATE unchanged") << comma << QStringLiteral(".") << fmt << QStringLiteral("01.02.2024")
                                    << int(Fgl::DATE) << QStringLiteral("01.02.2024");
    QTest::newRow("DATETIME unchanged") << comma << QStringLiteral(".") << fmt
                                        << QStringLiteral("2024-02-01 10:00") << int(Fgl::DATETIME)
                                        << QStringLiteral("2024-02-01 10:00");
    QTest::newRow("INTERVAL unchanged") << comma << QStringLiteral(".") << fmt << QStringLiteral("1,5")
                                        << int(Fgl::INTERVAL) << QStringLiteral("1,5");
    QTest::newRow("VARCHAR unchanged") << comma << QStringLiteral(".") << fmt << QStringLiteral("1,5")
                                       << int(Fgl::VARCHAR) << QStringLiteral("1,5");
    QTest::newRow("TEXT unchanged") << comma << QStringLiteral(".") << fmt << QStringLiteral("1,5")
                                    << int(Fgl::TEXT) << QStringLiteral("1,5");
    QTest::newRow("NULL unchanged") << comma << QStringLiteral(".") << fmt << QStringLiteral("1,5")
                                    << int(Fgl::NULL_TYPE) << QStringLiteral("1,5");
    QTest::newRow("empty text") << comma << QStringLiteral(".") << fmt << QString() << int(Fgl::DECIMAL)
                                << QString();
    // The conversion works on characters and does not check for a number: the point is removed as
    // a thousands separator, then the comma becomes a point, so "a.b,c" turns into "ab.c".
    QTest::newRow("not a number keeps its letters") << comma << QString() << fmt << QStringLiteral("a.b,c")
                                                    << int(Fgl::DECIMAL) << QStringLiteral("ab.c");
}

void TestFglDates::tesk_to_fgl()
{
    QFETCH(QString, dbmoney);
    QFETCH(QString, numeric);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, value);
    // Both entries are set for each row, and a null value removes the entry, so a row without
    // A4GL_NUMERIC tests the behaviour when it is missing.
    setEnv("DBMONEY", dbmoney);
    setEnv("A4GL_NUMERIC", numeric);
    QCOMPARE(Fgl::tesk_to_fgl(format, text, Fgl::DataType(type)), value);
}

// Nothing here needs fonts or screens, unlike the display settings tests. The moc include has to
// follow the class because Q_OBJECT is used in a source file.
TESK_TEST_MAIN_CORE(TestFglDates)
#include "tst_fgldates.moc"
