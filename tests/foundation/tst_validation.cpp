/*
 * Checks which typed texts Fgl::isValidForType accepts for each data type. Every row carries a
 * type, a text, a format, the values of DBMONEY and DBDATE, and the expected answer; the test
 * function puts the two settings into Fgl::env and compares the result. That environment is shared
 * by the whole process, so it is emptied before and after each row and no setting reaches the next
 * one.
 */
#include "TestMain.h"

#include "Validation.h"

class TestValidation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void isValidForType_data();
    void isValidForType();
};

void TestValidation::init()
{
    // Qt Test calls this before each data row, not once per test function, so a row sees only the
    // settings it inserts itself.
    Fgl::env.clear();
}

void TestValidation::cleanup()
{
    Fgl::env.clear();
}

void TestValidation::isValidForType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("dbmoney");
    QTest::addColumn<QString>("dbdate");
    QTest::addColumn<bool>("valid");

    // With "$." the point is the decimal separator and "1,234.56" is valid; with "EUR," the comma
    // takes that part and "1.234,56" is valid.
    const QString usd = QStringLiteral("$.");
    const QString eur = QStringLiteral("EUR,");
    const QString dmy = QStringLiteral("DMY4/");

    // Empty text is valid for every type, a date without DBDATE included. The loop counts through
    // the enumeration's values, so a type placed outside CHAR to INTERVAL would not be covered.
    for (int type = Fgl::CHAR; type <= Fgl::INTERVAL; ++type)
        QTest::addRow("empty text, type %d", type) << type << "" << "" << usd << "" << true;

    // Kept as int because the column is declared int: QTest insists that a value streamed into a
    // row has its column's type.
    const int smallint = Fgl::SMALLINT;
    QTest::newRow("smallint max") << smallint << "32767" << "" << usd << dmy << true;
    QTest::newRow("smallint above max") << smallint << "32768" << "" << usd << dmy << false;
    QTest::newRow("smallint min") << smallint << "-32768" << "" << usd << dmy << true;
    QTest::newRow("smallint below min") << smallint << "-32769" << "" << usd << dmy << false;
    // Blanks inside a SMALLINT are dropped, so this reads as 1000. INTEGER and SERIAL refuse the
    // same text below.
    QTest::newRow("smallint blanks removed") << smallint << "1 000" << "" << usd << dmy << true;
    QTest::newRow("smallint operator") << smallint << ">=10" << "" << usd << dmy << true;
    QTest::newRow("smallint operator anywhere") << smallint << "10<" << "" << usd << dmy << true;
    // Operators with no number beside them still pass for SMALLINT.
    QTest::newRow("smallint only operators") << smallint << "<>" << "" << usd << dmy << true;
    // The bounds of a range are held to 32 bits, not 16: 99999 passes here although 32768 alone
    // fails, and 2147483648 is one above the 32-bit maximum.
    QTest::newRow("smallint range held to 32 bits") << smallint << "1:99999" << "" << usd << dmy << true;
    QTest::newRow("smallint range beyond 32 bits") << smallint << "1:2147483648" << "" << usd << dmy << false;
    // A bound of 0 makes the range invalid, just as an empty or non-numeric part does in a list.
    QTest::newRow("smallint range with zero") << smallint << "0:10" << "" << usd << dmy << false;
    QTest::newRow("smallint list empty part") << smallint << "5|" << "" << usd << dmy << false;
    QTest::newRow("smallint list letters") << smallint << "a|b" << "" << usd << dmy << false;
    QTest::newRow("smallint list") << smallint << "1|2|3" << "" << usd << dmy << true;
    QTest::newRow("smallint letters") << smallint << "12a" << "" << usd << dmy << false;
    QTest::newRow("smallint decimal") << smallint << "1.5" << "" << usd << dmy << false;

    // INTEGER and SERIAL share one set of rules, stricter than SMALLINT's: an operator must stand
    // before the number, and blanks inside are refused.
    for (int type : {int(Fgl::INTEGER), int(Fgl::SERIAL)}) {
        const char *name = type == Fgl::INTEGER ? "integer" : "serial";
        QTest::addRow("%s leading operator", name) << type << "<=100" << "" << usd << dmy << true;
        QTest::addRow("%s trailing operator", name) << type << "100<" << "" << usd << dmy << false;
        QTest::addRow("%s greater than", name) << type << ">5" << "" << usd << dmy << true;
        QTest::addRow("%s not-equal", name) << type << "<>5" << "" << usd << dmy << true;
        QTest::addRow("%s operator after number", name) << type << "5>" << "" << usd << dmy << false;
        QTest::addRow("%s blank inside", name) << type << "1 000" << "" << usd << dmy << false;
        QTest::addRow("%s above 32 bits", name) << type << "2147483648" << "" << usd << dmy << false;
        QTest::addRow("%s 32-bit max", name) << type << "2147483647" << "" << usd << dmy << true;
        QTest::addRow("%s 32-bit min", name) << type << "-2147483648" << "" << usd << dmy << true;
        QTest::addRow("%s list", name) << type << "10|20|30" << "" << usd << dmy << true;
        QTest::addRow("%s list with zero", name) << type << "0|1" << "" << usd << dmy << false;
        QTest::addRow("%s range", name) << type << "1:500000" << "" << usd << dmy << true;
        QTest::addRow("%s range open end", name) << type << "1:" << "" << usd << dmy << false;
        QTest::addRow("%s letters", name) << type << "abc" << "" << usd << dmy << false;
    }

    const int decimal = Fgl::DECIMAL;
    QTest::newRow("decimal thousands comma") << decimal << "1,234.56" << "" << usd << dmy << true;
    QTest::newRow("decimal two points") << decimal << "12.3.4" << "" << usd << dmy << false;
    QTest::newRow("decimal no query operators") << decimal << ">5" << "" << usd << dmy << false;
    QTest::newRow("decimal comma money") << decimal << "1.234,56" << "" << eur << dmy << true;
    // Only validity is compared, so this row passes whatever number the text is read as.
    QTest::newRow("decimal without dbmoney loses point") << decimal << "12.50" << "" << "" << dmy << true;
    // No digit is left beside the separators, so there is no number. Blanks alone, in the next
    // row, count like empty text.
    QTest::newRow("decimal lone separator") << decimal << ".," << "" << eur << dmy << false;
    QTest::newRow("decimal blank") << decimal << "   " << "" << usd << dmy << true;
    QTest::newRow("decimal blanks around") << decimal << " 12.5 " << "" << usd << dmy << true;
    QTest::newRow("decimal exponent") << decimal << "1.5e3" << "" << usd << dmy << true;
    QTest::newRow("decimal letters") << decimal << "12abc" << "" << usd << dmy << false;
    QTest::newRow("decimal infinity") << decimal << "inf" << "" << usd << dmy << false;
    QTest::newRow("decimal nan") << decimal << "nan" << "" << usd << dmy << false;
    for (int type : {int(Fgl::FLOAT), int(Fgl::SMALLFLOAT), int(Fgl::MONEY)}) {
        QTest::addRow("number type %d negative", type) << type << "-12.5" << "" << usd << dmy << true;
        QTest::addRow("number type %d range", type) << type << "1:5" << "" << usd << dmy << false;
    }

    const int date = Fgl::DATE;
    // 2024 is a leap year and 2023 is not, so the same day and month give opposite answers.
    QTest::newRow("date leap day") << date << "29/02/2024" << "" << usd << dmy << true;
    QTest::newRow("date no leap day") << date << "29/02/2023" << "" << usd << dmy << false;
    QTest::newRow("date compact") << date << "010224" << "" << usd << dmy << true;
    QTest::newRow("date blanks around") << date << " 01/02/2024 " << "" << usd << dmy << true;
    // Dates take neither ranges nor lists, unlike the whole-number types.
    QTest::newRow("date range") << date << "01/01/2024:31/01/2024" << "" << usd << dmy << false;
    QTest::newRow("date list") << date << "01/01/2024|02/01/2024" << "" << usd << dmy << false;
    QTest::newRow("date month 13") << date << "01/13/2024" << "" << usd << dmy << false;
    QTest::newRow("date text") << date << "today" << "" << usd << dmy << false;
    // The same text is valid under "DMY4/"; without DBDATE there is no order to read day and month
    // by.
    QTest::newRow("date without DBDATE") << date << "01/02/2024" << "" << usd << "" << false;
    // The separators of the format need not match those typed: slashes pass although the format
    // has points.
    QTest::newRow("date with format") << date << "01/02/2024" << "dd.mm.yyyy" << usd << dmy << true;
    QTest::newRow("date with month-name format") << date << "01/02/2024" << "dd mmm yyyy" << usd << dmy << true;
    QTest::newRow("date with format, no date") << date << "31/04/2024" << "dd.mm.yyyy" << usd << dmy << false;
    QTest::newRow("date with format, range") << date << "01/01/2024:02/01/2024" << "dd.mm.yyyy" << usd << dmy << false;

    // These types take any text: operators, separators and a format that fits nothing make no
    // difference.
    for (int type : {int(Fgl::CHAR), int(Fgl::NULL_TYPE), int(Fgl::DATETIME), int(Fgl::BYTE),
                     int(Fgl::TEXT), int(Fgl::VARCHAR), int(Fgl::INTERVAL)}) {
        QTest::addRow("any text, type %d", type) << type << "<>|:x 12.3.4" << "###" << usd << dmy << true;
    }
}

void TestValidation::isValidForType()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, dbmoney);
    QFETCH(QString, dbdate);
    QFETCH(bool, valid);
    // Inserted even when empty, so such a row tests a setting that is present but blank, not one
    // that is absent.
    Fgl::env.insert(QStringLiteral("DBMONEY"), dbmoney);
    Fgl::env.insert(QStringLiteral("DBDATE"), dbdate);

    QCOMPARE(Fgl::isValidForType(Fgl::DataType(type), text, format), valid);
}

TESK_TEST_MAIN_CORE(TestValidation)
#include "tst_validation.moc"
