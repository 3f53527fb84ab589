/*
 * Checks how values are turned into display text by masks: numbers, numbers with a separate sign
 * flag, dates, and usingFunc, which picks the treatment by data type. The masks are read together
 * with settings in the shared map Fgl::env (DBMONEY, A4GL_NUMERIC, DBDATE), so a test inserts
 * these before it formats, and init and cleanup clear them. The later tests repeat calls while
 * settings or masks change, since the engine remembers both between calls and must not answer from
 * an outdated entry.
 */
#include "TestMain.h"

#include "Using.h"

class TestUsing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void numberMask_data();
    void numberMask();
    void signFlag_data();
    void signFlag();
    void dateMask_data();
    void dateMask();
    void usingFunc_data();
    void usingFunc();
    void environmentChange_data();
    void environmentChange();
    void manyMasks();
    void maskChangedBetweenCalls();
    void parenthesesWhileMasksAreDropped();
};

void TestUsing::init()
{
    // Only the settings are emptied here. Masks the engine has stored from earlier rows stay, so
    // no test may assume that it starts with an empty store.
    Fgl::env.clear();
}

void TestUsing::cleanup()
{
    Fgl::env.clear();
}

// Columns are the two settings, the mask, the value and the result. The mask is always written
// with a comma for thousands and a point for decimals; the settings decide which signs are
// printed. Text that is no number comes back unchanged, while a number that does not fit turns
// into stars.
void TestUsing::numberMask_data()
{
    QTest::addColumn<QString>("dbmoney");
    QTest::addColumn<QString>("numeric"); // A4GL_NUMERIC
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // The final character gives the decimal sign: here a point, in "EUR," a comma, which also
    // swaps the thousands sign.
    const QString usd = QStringLiteral("$.");
    QTest::newRow("thousands comma and two decimals") << usd << "" << "###,##&.&&" << "1234.5" << "1,234.50";
    // Positions left of the first digit stay blank, the comma among them, and leading blanks are
    // removed from the result.
    QTest::newRow("leading comma dropped for small value") << usd << "" << "###,##&.&&" << "12" << "12.00";
    QTest::newRow("minus takes a digit position") << usd << "" << "###,##&.&&" << "-12" << "-12.00";
    // Overflow fills the whole mask with stars, one for each position, so a cut number can never
    // pass for a real one.
    QTest::newRow("too many digits overflow") << usd << "" << "##" << "123" << "**";
    QTest::newRow("ampersand pads zeros") << usd << "" << "&&&&" << "12" << "0012";
    QTest::newRow("left alignment") << usd << "" << "<<<<" << "12" << "12";
    QTest::newRow("fraction cut not rounded") << usd << "" << "##.##" << "12.345" << "12.34";
    // The mask has four decimals, but only two remain: zeros at the end are removed down to the
    // second place. In the row giving 0.0015 the digits are significant and stay.
    QTest::newRow("trailing zeros down to two places") << usd << "" << "#.####" << "1.5" << "1.50";
    QTest::newRow("plus for positive value") << usd << "" << "+###" << "5" << "+  5";
    QTest::newRow("minus mask positive value") << usd << "" << "-##&" << "12" << "12";
    // Two signs appear: the first is the mask's own minus, switched on by the negative value, and
    // the second is the value's minus, which fills a # position.
    QTest::newRow("minus mask negative value") << usd << "" << "-##&" << "-12" << "--12";
    // Six positions, of which 12 takes the last two. The comma lies left of the digits and is
    // overwritten by the run, which gives four dollars.
    QTest::newRow("run of dollars across comma") << usd << "" << "$$,$$&" << "12" << "$$$$12";
    QTest::newRow("parentheses negative") << usd << "" << "(###.##)" << "-12.5" << "(-12.50)";
    // For a positive value the parentheses turn into blanks, and these are not trimmed, so
    // positive and negative amounts keep the same width.
    QTest::newRow("parentheses positive become blanks") << usd << "" << "(###.##)" << "12.5" << " 12.50 ";
    QTest::newRow("not a number unchanged") << usd << "" << "###" << "abc" << "abc";
    QTest::newRow("decimal comma money") << "EUR," << "" << "#,###.##" << "1234.5" << "1.234,50";

    QTest::newRow("mask without point drops fraction") << usd << "" << "####" << "12.99" << "12";
    QTest::newRow("exponent moves point right") << usd << "" << "####.##" << "1.5e3" << "1500.00";
    QTest::newRow("negative exponent inserts zeros") << usd << "" << "#.####" << "1.5e-3" << "0.0015";
    // The digits are moved by the exponent before they are fitted, so a short text can still
    // overflow a field of five.
    QTest::newRow("exponent beyond integer field") << usd << "" << "#####" << "1e40" << "*****";
    // Too large for a double, yet still a number: the result is an overflow and not the unchanged
    // text.
    QTest::newRow("exponent beyond double range") << usd << "" << "###" << "1e400" << "***";
    QTest::newRow("broken exponent unchanged") << usd << "" << "####.##" << "1.5ex" << "1.5ex";
    QTest::newRow("too many fraction digits after exponent") << usd << "" << "#.##" << "1e-70" << "****";
    // The digits 123 fill the last three integer positions, so the next one to the left is the
    // comma, and the minus replaces it.
    QTest::newRow("minus lands on comma") << usd << "" << "###,##&.&&" << "-123" << "-123.00";
    QTest::newRow("minus before comma group") << usd << "" << "###,##&.&&" << "-1234" << "-1,234.00";
    QTest::newRow("value thousands commas ignored") << usd << "" << "###,##&.&&" << "1,234.5" << "1,234.50";
    // A single dollar before the comma does not repeat. It moves up to the digits and takes the
    // comma's place, which leaves four characters from a mask of five.
    QTest::newRow("lone dollar moves right across comma") << usd << "" << "$,$$&" << "12" << "$$12";
    QTest::newRow("left alignment with comma") << usd << "" << "<<,<<&" << "12" << "12";
    QTest::newRow("star fill") << usd << "" << "***,**&" << "12" << "*****12";
    QTest::newRow("literal text kept") << usd << "" << "## %" << "12" << "12 %";
    QTest::newRow("zero") << usd << "" << "###,##&.&&" << "0" << "0.00";
    QTest::newRow("blanks around value") << usd << "" << "&&&&" << " 12 " << "0012";
    QTest::newRow("no dbmoney defaults to point") << "" << "" << "#,###.##" << "1234.5" << "1,234.50";
    // A4GL_NUMERIC governs how the value is read, DBMONEY how the result is written; the mask
    // keeps its point in either case.
    QTest::newRow("A4GL_NUMERIC comma reads decimal comma") << "EUR," << "," << "###.##" << "12,5" << "12,50";
    // A comma with no point in the value counts as the decimal sign, whereas in "1,234.5" above
    // the point settles that the comma only groups digits.
    QTest::newRow("lone comma read as decimal point") << usd << "" << "###.##" << "12,5" << "12.50";

    QTest::newRow("empty mask") << usd << "" << "" << "12" << "";
    QTest::newRow("empty value") << usd << "" << "###" << "" << "";
    // The mask has no position for a digit, so any number overflows it.
    QTest::newRow("mask of literals only") << usd << "" << "abc" << "1" << "***";
    // Number parsers commonly accept inf and nan, so these two rows make sure that they are
    // treated as text.
    QTest::newRow("infinity is no number") << usd << "" << "###" << "inf" << "inf";
    QTest::newRow("nan is no number") << usd << "" << "###" << "nan" << "nan";
    QTest::newRow("two points is no number") << usd << "" << "###.##" << "1.2.3" << "1.2.3";
    // The closing parenthesis comes before the opening one, so there is no pair to format in, and
    // the result is empty.
    QTest::newRow("parenthesis never closed") << usd << "" << ")##(" << "12" << "";
    QTest::newRow("parentheses with text value") << usd << "" << "(###)" << "abc" << "abc";
    // Only the inside overflows; the parentheses themselves are still written.
    QTest::newRow("parentheses overflow inside") << usd << "" << "(##)" << "-123" << "(**)";
    QTest::newRow("several open one close") << usd << "" << "((##)" << "-12" << "(-12)";
    // A fraction of 65 positions is beyond what the engine handles, so even the value 1 gives
    // stars, 67 for the 67 characters of the mask.
    QTest::newRow("fraction mask too long") << usd << "" << "#." + QString(65, '#') << "1"
                                            << QString(67, '*');
    // The limit is on the digits and not on the mask: 31 digits fail in a mask of 40 positions,
    // while 30 digits pass in the next row.
    QTest::newRow("more than thirty integer digits") << usd << "" << QString(40, '#')
                                                     << QString(31, '9') << QString(40, '*');
    QTest::newRow("thirty integer digits fit") << usd << "" << QString(40, '#')
                                               << QString(30, '9') << QString(30, '9');
}

void TestUsing::numberMask()
{
    QFETCH(QString, dbmoney);
    QFETCH(QString, numeric);
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Rows without a setting store an empty text here; a name that is missing altogether is
    // covered by environmentChange.
    Fgl::env.insert(QStringLiteral("DBMONEY"), dbmoney);
    Fgl::env.insert(QStringLiteral("A4GL_NUMERIC"), numeric);

    QCOMPARE(Fgl::fgl_using(mask, value), expected);
}

// The sign characters follow the flag, not the value; the value's own minus still takes a
// digit position.
void TestUsing::signFlag_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<QString>("expected");

    // The minus stays in the first position and the unused # after it becomes a blank, hence the
    // gap before 12.
    QTest::newRow("minus shown for flag") << "-###" << "12" << true << "- 12";
    QTest::newRow("plus turns minus for flag") << "+###" << "12" << true << "- 12";
    QTest::newRow("plus for no flag") << "+###" << "12" << false << "+ 12";
    QTest::newRow("hashes ignore the flag") << "####" << "12" << true << "12";
    QTest::newRow("parentheses kept for flag") << "(###)" << "12" << true << "(12)";
    // The flag says positive, so the parentheses are blanked even though the value brings its own
    // minus.
    QTest::newRow("parentheses blanked without flag") << "(###)" << "-12" << false << " -12 ";
}

void TestUsing::signFlag()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(bool, negative);
    QFETCH(QString, expected);
    Fgl::env.insert(QStringLiteral("DBMONEY"), QStringLiteral("$."));

    QCOMPARE(Fgl::fgl_using_string(mask, value, negative), expected);
}

// DBDATE tells how the value is read and the mask how it is written. Under DMY4/ the text
// 01/02/2024 is 1 February, a Thursday. Unlike numbers, a value that is no valid date gives empty
// text and is not passed through.
void TestUsing::dateMask_data()
{
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("day point month point year") << "DMY4/" << "dd.mm.yyyy" << "01/02/2024" << "01.02.2024";
    QTest::newRow("abbreviated month name") << "DMY4/" << "dd mmm yyyy" << "01/02/2024" << "01 Feb 2024";
    QTest::newRow("full month name") << "DMY4/" << "mmmm yy" << "01/02/2024" << "February 24";
    QTest::newRow("day name") << "DMY4/" << "ddd dd" << "01/02/2024" << "Thu 01";
    // With an empty mask the date is written in the DBDATE form, so this value comes back as it
    // went in.
    QTest::newRow("empty mask uses DBDATE") << "MDY4-" << "" << "02-01-2024" << "02-01-2024";
    QTest::newRow("quote written as it stands") << "DMY4/" << "dd'mm" << "01/02/2024" << "01'02";
    QTest::newRow("no date gives empty text") << "DMY4/" << "dd.mm.yyyy" << "31/04/2024" << "";
    QTest::newRow("text gives empty text") << "DMY4/" << "dd.mm.yyyy" << "soon" << "";
    // Without DBDATE the order of day and month is unknown, so even a well-formed value is
    // rejected.
    QTest::newRow("no DBDATE no date") << "" << "dd.mm.yyyy" << "01/02/2024" << "";
}

void TestUsing::dateMask()
{
    QFETCH(QString, dbdate);
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    Fgl::env.insert(QStringLiteral("DBDATE"), dbdate);

    QCOMPARE(Fgl::fgl_using_date(mask, value), expected);
}

void TestUsing::usingFunc_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("dbmoney");
    QTest::addColumn<QString>("expected");

    // Runs over the enum by its integer values, so it relies on CHAR and INTERVAL bounding a range
    // without gaps. Mask and picture are filled in to show that neither produces output for an
    // empty value.
    for (int type = Fgl::CHAR; type <= Fgl::INTERVAL; ++type) {
        QTest::addRow("empty value, type %d", type) << type << "###.##" << "" << "##:##" << "$." << "";
    }
    // The picture has one place more than the value, and a zero fills it in front. The next row
    // has no picture and stays 9:30.
    QTest::newRow("char time gets leading zero") << int(Fgl::CHAR) << "" << "9:30" << "##:##" << "$." << "09:30";
    QTest::newRow("char time without picture") << int(Fgl::CHAR) << "" << "9:30" << "" << "$." << "9:30";
    QTest::newRow("char time trimmed") << int(Fgl::VARCHAR) << "" << " 9:30 " << "##:##" << "$." << "09:30";
    // Character and datetime values are not run through number masks, although 12 would be a valid
    // number.
    QTest::newRow("char ignores format") << int(Fgl::CHAR) << "###" << "12" << "" << "$." << "12";
    QTest::newRow("datetime ignores format") << int(Fgl::DATETIME) << "&&&&" << "12" << "" << "$." << "12";
    QTest::newRow("integer with format") << int(Fgl::INTEGER) << "&&&&" << "12" << "" << "$." << "0012";
    QTest::newRow("money with format") << int(Fgl::MONEY) << "$$,$$&.&&" << "1234.5" << "" << "$." << "$1,234.50";
    QTest::newRow("byte goes through the mask") << int(Fgl::BYTE) << "&&&" << "7" << "" << "$." << "007";
    // Without a mask the number keeps its digits and only the decimal sign is changed to that of
    // DBMONEY; an INTEGER value is not rounded.
    QTest::newRow("integer without format, decimal comma") << int(Fgl::INTEGER) << "" << "12.5" << "" << "EUR," << "12,5";
    QTest::newRow("decimal without format, no dbmoney") << int(Fgl::DECIMAL) << "" << "12.5" << "" << "" << "12.5";
    // The value is accepted with points and a two-digit year, then written with the separator and
    // the four-digit year that DBDATE asks for.
    QTest::newRow("date without format in DBDATE form") << int(Fgl::DATE) << "" << "1.2.24" << "" << "$." << "01/02/2024";
    QTest::newRow("date with format") << int(Fgl::DATE) << "dd mmm yyyy" << "01/02/2024" << "" << "$." << "01 Feb 2024";
    QTest::newRow("date that is none") << int(Fgl::DATE) << "" << "32/01/2024" << "" << "$." << "";
    QTest::newRow("blank format counts as none") << int(Fgl::DECIMAL) << "  " << "12.5" << "" << "EUR," << "12,5";
}

void TestUsing::usingFunc()
{
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QString, picture);
    QFETCH(QString, dbmoney);
    QFETCH(QString, expected);
    Fgl::env.insert(QStringLiteral("DBMONEY"), dbmoney);
    Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4/"));

    // The table carries the type as an int, so it is cast back to the enum for the call.
    QCOMPARE(Fgl::usingFunc(format, value, Fgl::DataType(type), picture), expected);
}

// The engines keep what they read of the environment until it changes: each change must show in
// the very next value. "NAME=value" sets, "NAME" removes, "*" clears.
void TestUsing::environmentChange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("expectedBefore");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("expectedAfter");

    QTest::newRow("DBMONEY decimal comma in a mask")
        << int(Fgl::DECIMAL) << "###,##&.&&" << "1234.5" << QStringList{"DBMONEY=$."} << "1,234.50"
        << QStringList{"DBMONEY=EUR,"} << "1.234,50";
    QTest::newRow("DBMONEY decimal comma without a mask")
        << int(Fgl::MONEY) << "" << "12.5" << QStringList{"DBMONEY=$."} << "12.5" << QStringList{"DBMONEY=EUR,"}
        << "12,5";
    QTest::newRow("DBMONEY removed") << int(Fgl::DECIMAL) << "##&.&&" << "12.5" << QStringList{"DBMONEY=EUR,"}
                                     << "12,50" << QStringList{"DBMONEY"} << "12.50";
    QTest::newRow("environment cleared") << int(Fgl::INTEGER) << "" << "12.5" << QStringList{"DBMONEY=EUR,"}
                                         << "12,5" << QStringList{"*"} << "12.5";
    QTest::newRow("DBDATE separator for a date without mask")
        << int(Fgl::DATE) << "" << "1.2.24" << QStringList{"DBDATE=DMY4/"} << "01/02/2024"
        << QStringList{"DBDATE=DMY4-"} << "01-02-2024";
    // Read month first, 13 is no month, so the result turns empty. An order remembered from the
    // first call would still show the old date.
    QTest::newRow("DBDATE order for a date without mask")
        << int(Fgl::DATE) << "" << "13/02/2024" << QStringList{"DBDATE=DMY4/"} << "13/02/2024"
        << QStringList{"DBDATE=MDY4/"} << "";
}

void TestUsing::environmentChange()
{
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QStringList, before);
    QFETCH(QString, expectedBefore);
    QFETCH(QStringList, change);
    QFETCH(QString, expectedAfter);
    const auto apply = [](const QStringList &settings) {
        for (const QString &setting : settings) {
            const qsizetype equals = setting.indexOf(QLatin1Char('='));
            // Must be tested before the missing equals sign, since "*" has none either and would
            // otherwise only remove an entry of that name.
            if (setting == QLatin1String("*"))
                Fgl::env.clear();
            else if (equals < 0)
                Fgl::env.remove(setting);
            else
                Fgl::env.insert(setting.left(equals), setting.mid(equals + 1));
        }
    };

    apply(before);
    QCOMPARE(Fgl::usingFunc(format, value, Fgl::DataType(type), QString()), expectedBefore);
    // The second call has the remembered settings at hand and must give the same text as the
    // first, which had to read them.
    QCOMPARE(Fgl::usingFunc(format, value, Fgl::DataType(type), QString()), expectedBefore);
    apply(change);
    // Nothing tells the engine about the change, so it has to notice by itself on this call.
    QCOMPARE(Fgl::usingFunc(format, value, Fgl::DataType(type), QString()), expectedAfter);
}

// More distinct masks than the engine keeps taken apart: each still formats as its own.
void TestUsing::manyMasks()
{
    Fgl::env.insert(QStringLiteral("DBMONEY"), QStringLiteral("$."));
    // The first round brings 200 plain and 200 parenthesised masks. The second asks for them
    // again, when some may have been dropped and must be taken apart anew.
    for (int round = 0; round < 2; ++round) {
        for (int width = 1; width <= 200; ++width) {
            const QString mask(width, QLatin1Char('&'));
            // A mask of three ampersands gives 007, so the length of the result shows whether the
            // right mask was used.
            QCOMPARE(Fgl::usingFunc(mask, QStringLiteral("7"), Fgl::INTEGER, QString()),
                     QString(width - 1, QLatin1Char('0')) + QLatin1Char('7'));
            QCOMPARE(Fgl::usingFunc(QStringLiteral("(") + mask + QStringLiteral(")"), QStringLiteral("7"),
                                    Fgl::INTEGER, QString()),
                     QStringLiteral(" ") + QString(width - 1, QLatin1Char('0')) + QStringLiteral("7 "));
        }
    }
}

// The engine knows a mask again by its data: a mask edited between two values, in place or in
// a buffer it does not own, formats as it reads now.
void TestUsing::maskChangedBetweenCalls()
{
    Fgl::env.insert(QStringLiteral("DBMONEY"), QStringLiteral("$."));
    QString mask(4, QLatin1Char('&'));
    QCOMPARE(Fgl::usingFunc(mask, QStringLiteral("7"), Fgl::INTEGER, QString()), QStringLiteral("0007"));
    // The first position no longer forces a zero, so the result shrinks from 0007 to 007. A
    // remembered form of the old mask would still give four digits.
    mask[0] = QLatin1Char('#');
    QCOMPARE(Fgl::usingFunc(mask, QStringLiteral("7"), Fgl::INTEGER, QString()), QStringLiteral("007"));
    mask.chop(1);
    QCOMPARE(Fgl::usingFunc(mask, QStringLiteral("7"), Fgl::INTEGER, QString()), QStringLiteral("07"));

    QChar raw[] = {QLatin1Char('&'), QLatin1Char('&'), QLatin1Char('&')};
    // fromRawData does not copy, so rawMask reads straight from the array, which must outlive it.
    const QString rawMask = QString::fromRawData(raw, 3);
    QCOMPARE(Fgl::usingFunc(rawMask, QStringLiteral("7"), Fgl::INTEGER, QString()), QStringLiteral("007"));
    // The write bypasses QString: address and length of rawMask stay the same, and only a
    // comparison of the characters can reveal the change.
    raw[0] = QLatin1Char('#');
    QCOMPARE(Fgl::usingFunc(rawMask, QStringLiteral("7"), Fgl::INTEGER, QString()), QStringLiteral("07"));
}

// Each parenthesised mask brings a new digits' mask, so that, whatever the engine kept before,
// its store of masks fills up while a parenthesised value is being formatted.
void TestUsing::parenthesesWhileMasksAreDropped()
{
    Fgl::env.insert(QStringLiteral("DBMONEY"), QStringLiteral("$."));
    // Both passes use the same widths. The extra mask formatted at the start of the second shifts
    // the count in the store by one, so that it can fill up at the other of the two masks used in
    // a step.
    for (int offset = 0; offset < 2; ++offset) {
        if (offset == 1)
            QCOMPARE(Fgl::usingFunc(QStringLiteral("-&"), QStringLiteral("7"), Fgl::INTEGER, QString()),
                     QStringLiteral("7"));
        for (int width = 1; width <= 150; ++width) {
            const QString digits(width, QLatin1Char('&'));
            // The number at the end is literal text that makes the whole mask differ between the
            // passes. For width 2 in the first pass the mask is $(&&)0 and 7 becomes "$ 07 0": the
            // dollar and the 0 are kept, and the parentheses turn into blanks.
            const QString mask = QStringLiteral("$(") + digits + QStringLiteral(")") + QString::number(offset);
            QCOMPARE(Fgl::usingFunc(mask, QStringLiteral("7"), Fgl::INTEGER, QString()),
                     QStringLiteral("$ ") + QString(width - 1, QLatin1Char('0')) + QStringLiteral("7 ")
                         + QString::number(offset));
        }
    }
}

// The moc output included after this line supplies the meta object through which the test slots
// are found.
TESK_TEST_MAIN_CORE(TestUsing)
#include "tst_using.moc"
