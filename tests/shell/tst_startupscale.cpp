/*
 * Checks the start-up scale at two levels: the choice as a function of four texts, and its effect
 * on the process. The rows of choice_data are passed straight to choose() without setting a
 * variable; the apply rows fill the environment, call apply() and read back QT_SCALE_FACTOR and
 * the application font. Environment and font scale belong to the whole process, so cleanup(),
 * which Qt Test runs after each row, has to undo them before the next row starts.
 */
#include "TestMain.h"

#include "DisplaySettings.h"
#include "StartupScale.h"

// The scale the client starts at: which factor is chosen, and that one below 1 reaches the
// fonts instead of QT_SCALE_FACTOR (Qt on X11 cuts such a window off and misplaces clicks).
class tst_StartupScale : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void choice_data();
    void choice();
    void applySetsTheEnvironmentAndTheFont_data();
    void applySetsTheEnvironmentAndTheFont();
};

// GDK_SCALE is not set by a test here, but one inherited from the desktop would change what the
// later apply rows see.
void tst_StartupScale::cleanup()
{
    TESK::setApplicationFontScale(1.0);
    qunsetenv("TESK_SCALE_FACTOR");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("GDK_SCALE");
}

void tst_StartupScale::choice_data()
{
    // The first four columns are the arguments of choose() in their order, with an empty value for
    // one that is not given; the last three are the expected result. A fontScale of 1.0 leaves the
    // fonts as they are.
    QTest::addColumn<QByteArray>("tesk");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("gdk");
    QTest::addColumn<QByteArray>("qt");
    QTest::addColumn<QByteArray>("qtScaleFactor");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<double>("fontScale");

    QTest::newRow("default: the smaller look in the fonts") << QByteArray() << QString() << QByteArray() << QByteArray()
                                                           << QByteArray() << true << 0.9;
    // Two sources disagree here: the variable's 1.5 wins over the setting's 0.8, which must not
    // reach the fonts either.
    QTest::newRow("TESK_SCALE_FACTOR 1.5 scales the windows") << QByteArray("1.5") << QString("0.8") << QByteArray()
                                                             << QByteArray() << QByteArray("1.5") << false << 1.0;
    // An explicit 1.0 is not below 1, so it is handed on as text and also keeps the 0.9 default
    // away.
    QTest::newRow("TESK_SCALE_FACTOR 1.0") << QByteArray("1.0") << QString() << QByteArray() << QByteArray()
                                          << QByteArray("1.0") << false << 1.0;
    QTest::newRow("TESK_SCALE_FACTOR below 1 goes to the fonts")
        << QByteArray("0.8") << QString() << QByteArray() << QByteArray() << QByteArray() << true << 0.8;
    QTest::newRow("the display setting below 1") << QByteArray() << QString("0.85") << QByteArray() << QByteArray()
                                                << QByteArray() << true << 0.85;
    QTest::newRow("the display setting 1.25") << QByteArray() << QString("1.25") << QByteArray() << QByteArray()
                                             << QByteArray("1.25") << false << 1.0;
    QTest::newRow("auto means the default") << QByteArray() << QString("auto") << QByteArray() << QByteArray()
                                           << QByteArray() << true << 0.9;
    // The comparison with "auto" is case-sensitive, and other text is passed on without a check
    // that it is a number.
    QTest::newRow("Auto is taken as it stands") << QByteArray() << QString("Auto") << QByteArray() << QByteArray()
                                               << QByteArray("Auto") << false << 1.0;
    QTest::newRow("GDK_SCALE set: nothing chosen") << QByteArray() << QString() << QByteArray("2") << QByteArray()
                                                  << QByteArray() << false << 1.0;
    // An empty qtScaleFactor together with cleared false means hands off: the 2 already in the
    // environment keeps working.
    QTest::newRow("the desktop's QT_SCALE_FACTOR 2 stays") << QByteArray() << QString() << QByteArray()
                                                          << QByteArray("2") << QByteArray() << false << 1.0;
    QTest::newRow("the desktop's QT_SCALE_FACTOR 0.75 goes to the fonts")
        << QByteArray() << QString() << QByteArray() << QByteArray("0.75") << QByteArray() << true << 0.75;
    // Taken as a font factor, 0 would leave no readable text.
    QTest::newRow("zero is no factor below 1") << QByteArray("0") << QString() << QByteArray() << QByteArray()
                                              << QByteArray("0") << false << 1.0;
}

void tst_StartupScale::choice()
{
    QFETCH(QByteArray, tesk);
    QFETCH(QString, setting);
    QFETCH(QByteArray, gdk);
    QFETCH(QByteArray, qt);
    QFETCH(QByteArray, qtScaleFactor);
    QFETCH(bool, cleared);
    QFETCH(double, fontScale);
    const StartupScale::Choice choice = StartupScale::choose(tesk, setting, gdk, qt);
    QCOMPARE(choice.qtScaleFactor, qtScaleFactor);
    QCOMPARE(choice.clearQtScaleFactor, cleared);
    QCOMPARE(choice.fontScale, fontScale);
}

void tst_StartupScale::applySetsTheEnvironmentAndTheFont_data()
{
    QTest::addColumn<QByteArray>("tesk");
    QTest::addColumn<QByteArray>("qt");
    QTest::addColumn<QByteArray>("qtAfter");
    QTest::addColumn<double>("pointSize");
    // The unscaled font has 10 points, as the 1.5 row shows; 0.9 makes that 9 and 0.8 makes it 8.
    QTest::newRow("default") << QByteArray() << QByteArray() << QByteArray() << 9.0;
    QTest::newRow("1.5") << QByteArray("1.5") << QByteArray() << QByteArray("1.5") << 10.0;
    QTest::newRow("a desktop's 0.8 is taken off") << QByteArray() << QByteArray("0.8") << QByteArray() << 8.0;
}

void tst_StartupScale::applySetsTheEnvironmentAndTheFont()
{
    QFETCH(QByteArray, tesk);
    QFETCH(QByteArray, qt);
    QFETCH(QByteArray, qtAfter);
    QFETCH(double, pointSize);
    if (!tesk.isEmpty())
        qputenv("TESK_SCALE_FACTOR", tesk);
    if (!qt.isEmpty())
        qputenv("QT_SCALE_FACTOR", qt);
    StartupScale::apply();
    // qgetenv gives an empty array for an unset variable, which is what the rows with an empty
    // qtAfter compare with.
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), qtAfter);
    QCOMPARE(TESK::applicationFont().pointSizeF(), pointSize);
}

TESK_TEST_MAIN(tst_StartupScale)
#include "tst_startupscale.moc"
