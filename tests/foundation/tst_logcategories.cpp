/*
 * Each row sets some switches, applies the rules and compares the state of every listed category
 * with the row. Environment and filter rules belong to the whole process, so cleanup() takes both
 * back after each row.
 */
#include "TestMain.h"

#include "LogCategories.h"

#include <QLoggingCategory>

// The trace switches of the environment open the logging categories of the subsystems they
// trace, and nothing else; without a switch every category writes warnings only.
namespace {

// cleanup() unsets just these, so a switch used in a row has to be listed here.
const char *const switches[] = {"TESK_PROTOTRACE", "TESK_KEYTRACE", "TESK_CURSORTRACE", "TESK_FIELDTRACE",
                                "TESK_MENUTRACE"};

struct Named
{
    const char *name;
    // Qt's logging categories are declared as functions that return the category, hence a function
    // pointer.
    const QLoggingCategory &(*category)();
};

// The names are only the keys used in the rows' "open" lists.
const Named categories[] = {{"protocol", lcProtocol}, {"screen", lcScreen}, {"forms", lcForms},
                            {"shell", lcShell},       {"arrays", lcArrays}, {"menus", lcMenus},
                            {"windows", lcWindows},   {"foundation", lcFoundation}};

} // namespace

class tst_LogCategories : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        for (const char *name : switches)
            qunsetenv(name);
        // Empty rules bring back each category's default levels.
        QLoggingCategory::setFilterRules(QString());
    }

    void switchesOpenTheirCategories_data()
    {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QStringList>("open");
        QTest::newRow("no switch") << QStringList() << QStringList();
        QTest::newRow("protocol trace") << QStringList{"TESK_PROTOTRACE"} << QStringList{"protocol"};
        QTest::newRow("key trace") << QStringList{"TESK_KEYTRACE"} << QStringList{"screen", "forms", "shell", "arrays"};
        QTest::newRow("field trace") << QStringList{"TESK_FIELDTRACE"} << QStringList{"forms", "screen"};
        QTest::newRow("menu trace") << QStringList{"TESK_MENUTRACE"} << QStringList{"menus"};
        QTest::newRow("two switches") << QStringList{"TESK_MENUTRACE", "TESK_PROTOTRACE"}
                                      << QStringList{"menus", "protocol"};
    }

    void switchesOpenTheirCategories()
    {
        QFETCH(QStringList, set);
        QFETCH(QStringList, open);
        for (const QString &name : set)
            qputenv(name.toLatin1().constData(), "1");
        // An empty switch counts as not set.
        qputenv("TESK_CURSORTRACE", "");
        TESK::applyTraceLoggingRules();
        for (const Named &entry : categories) {
            const QLoggingCategory &category = entry.category();
            QCOMPARE(category.isDebugEnabled(), open.contains(QLatin1String(entry.name)));
            QVERIFY(category.isWarningEnabled());
        }
        // Counts the rules themselves, which also catches one for a category missing from the
        // table. The key trace must give four, the two switches together two.
        QCOMPARE(TESK::traceLoggingRules().count(QLatin1String(".debug=true")), open.size());
    }
};

TESK_TEST_MAIN_CORE(tst_LogCategories)
#include "tst_logcategories.moc"
