/*
 * Checks where a form's choices about hidden fields and table columns are stored in the settings
 * ini and which stored choice counts when they are read back. Each test gets a new form tied to a
 * new screen handler, may give that handler a company, database and module, and compares the
 * answers of VisibilitySettings with raw ini entries. Without that context choices live in the
 * form's own group; with it they go to a visibility group and the form's group serves as fallback.
 * The ini file and the MDI switch outlast a test, so cleanup puts both back.
 */
#include "TestMain.h"

#include "ContainerManager.h"
#include "FglForm.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Settings.h"
#include "VisibilitySettings.h"

#include <QScopedPointer>

namespace {

const QString formName = QStringLiteral("kunde_form");

// Reads the raw entry of one ini group, without the fallback between groups that
// VisibilitySettings applies. A missing key gives an empty string, so callers can test for
// "nothing stored" with isEmpty().
QString stored(const QString &group, const QString &key)
{
    return TESK::readSettingsGroupFromIni(group).value(key);
}

} // namespace

class tst_FieldsVisibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void groupNames_data();
    void groupNames();
    void noFormUsesTheTopLevel();
    void legacyChoiceCountsUntilTheVisibilityGroupHasOne();
    void columnChoices_data();
    void columnChoices();
    void storedValuesAsNumbers_data();
    void storedValuesAsNumbers();
    void formAwaitingItsContainerReadsAndStoresNoColumnChoice();
    void cachedGroupsFollowEveryChange();
    void heldGroupsAreCheckedOncePerBuild();

private:
    void giveContext(const QString &company, const QString &database, const QString &module);

    // Both objects are owned here, and the form only gets a pointer to the handler. That lets
    // groupNames() end the handler while the form lives on.
    QScopedPointer<FglForm> m_form;
    QScopedPointer<ScreenHandler> m_handler;
};

void tst_FieldsVisibility::init()
{
    m_form.reset(new FglForm(QStringLiteral("w_kunde"), 0, 0));
    // Tests that give no context write raw entries to the group called formName, so this name must
    // be what the form uses as its own settings group.
    m_form->setFormName(formName);
    m_handler.reset(new ScreenHandler);
    m_form->setScreenHandler(m_handler.data());
}

void tst_FieldsVisibility::cleanup()
{
    // The container manager is one instance for the whole process. Left on, MDI would make forms
    // with a module context in later tests wait for a container. Qt Test runs cleanup after a
    // failed check too, so the reset does not depend on the test reaching its end.
    ContainerManager::instance()->setMdiEnabled(false);
    // The form goes before the handler it was given a pointer to.
    m_form.reset();
    m_handler.reset();
    // Every data row starts without stored choices, which rows such as "no choice" need to get
    // their default. When a test stored nothing there may be no file, and the result of the
    // removal does not matter.
    QFile::remove(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"));
}

// All three parts are needed for a visibility group. Tests that skip this call, or leave a part
// blank, work on the form's own group instead.
void tst_FieldsVisibility::giveContext(const QString &company, const QString &database, const QString &module)
{
    m_handler->setFirmaAndDatabase(company, database);
    ScreenHandlerTestAccess(m_handler).setWindowModuleContext(module);
}

void tst_FieldsVisibility::groupNames_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("visibilityGroup"); // empty: none

    // The group is "visibility_", company, database and last word of the module joined by
    // underscores, then "--" and the form name. "a b c kunden" contributes just "kunden".
    QTest::newRow("four words") << "01" << "erp" << "a b c kunden" << formName
                                << "visibility_01_erp_kunden--kunde_form";
    // Runs of blanks count as one separator, so the module has the five words a, b, c, d and
    // lager, and the last one is taken. The blanks around the company are dropped as well.
    QTest::newRow("last of more words, blanks collapsed") << " 01 " << "erp" << "a  b c d  lager " << formName
                                                          << "visibility_01_erp_lager--kunde_form";
    // With fewer than four words the module gives no name, and so there is no visibility group at
    // all.
    QTest::newRow("three words") << "01" << "erp" << "a b kunden" << formName << "";
    // A database of blanks counts as none, the same as an empty company in the next row.
    QTest::newRow("no database") << "01" << " " << "a b c kunden" << formName << "";
    QTest::newRow("no company") << "" << "erp" << "a b c kunden" << formName << "";
    // Within the company a blank and a slash each turn into an underscore, "0 1/x" becoming
    // "0_1_x". The blank in the form name stays as it is.
    QTest::newRow("blank and slash in the company") << "0 1/x" << "erp" << "a b c kunden" << "kunde form"
                                                    << "visibility_0_1_x_erp_kunden--kunde form";
}

void tst_FieldsVisibility::groupNames()
{
    QFETCH(QString, company);
    QFETCH(QString, database);
    QFETCH(QString, module);
    QFETCH(QString, form);
    QFETCH(QString, visibilityGroup);
    m_form->setFormName(form);
    giveContext(company, database, module);
    QCOMPARE(VisibilitySettings::visibilityGroup(m_form.data()), visibilityGroup);
    // QCOMPARE treats a null and an empty string as equal, so the check above cannot tell them
    // apart. Callers get a null string when there is no group, and this line holds that down.
    QCOMPARE(VisibilitySettings::visibilityGroup(m_form.data()).isNull(), visibilityGroup.isEmpty());
    // Saving needs a target even without a visibility group; it then falls back to the form's
    // settings key.
    const QString saveGroup = visibilityGroup.isEmpty() ? m_form->settingsKey() : visibilityGroup;
    QCOMPARE(VisibilitySettings::saveGroup(m_form.data()), saveGroup);

    VisibilitySettings::saveFieldOverride(m_form.data(), QStringLiteral("name"), 1);
    // The raw look into the ini proves which group was written. The read after it would also
    // succeed if both saving and reading used the same wrong group.
    QCOMPARE(stored(saveGroup, QStringLiteral("name/hideColumn")), QStringLiteral("1"));
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);

    m_handler.reset(); // the program has ended
    // The context was given before, yet the answer must be null now, because the form can no
    // longer ask its handler.
    QVERIFY(VisibilitySettings::visibilityGroup(m_form.data()).isNull());
}

void tst_FieldsVisibility::noFormUsesTheTopLevel()
{
    // Without a form, settingsGroup() hands back the caller's fallback and saveGroup() is empty.
    // Saving and reading still agree with each other, and a name never stored gives the caller's
    // default of -1.
    QCOMPARE(VisibilitySettings::settingsGroup(nullptr, QStringLiteral("fallback")), QStringLiteral("fallback"));
    QCOMPARE(VisibilitySettings::saveGroup(nullptr), QString());
    QVERIFY(!VisibilitySettings::awaitsContainer(nullptr));
    VisibilitySettings::saveFieldOverride(nullptr, QStringLiteral("name"), 1);
    QCOMPARE(VisibilitySettings::readFieldOverride(nullptr, QStringLiteral("name"), -1), 1);
    QCOMPARE(VisibilitySettings::readFieldOverride(nullptr, QStringLiteral("other"), -1), -1);
}

void tst_FieldsVisibility::legacyChoiceCountsUntilTheVisibilityGroupHasOne()
{
    giveContext(QStringLiteral("01"), QStringLiteral("erp"), QStringLiteral("a b c kunden"));
    // Goes straight into the form's own group although a visibility group exists. The read below
    // finds it only through the fallback.
    QVERIFY(TESK::saveSettingsToIni(formName, QStringLiteral("name/hideColumn"), QStringLiteral("1")));
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);

    // An empty entry in the visibility group does not hide the legacy one.
    const QString group = VisibilitySettings::visibilityGroup(m_form.data());
    QVERIFY(TESK::saveSettingsToIni(group, QStringLiteral("name/hideColumn"), QString()));
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);

    // The save goes to the visibility group alone. From here the 0 there beats the 1 in the form's
    // group, which stays untouched.
    VisibilitySettings::saveFieldOverride(m_form.data(), QStringLiteral("name"), 0);
    QCOMPARE(stored(group, QStringLiteral("name/hideColumn")), QStringLiteral("0"));
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 0);
    QCOMPARE(stored(formName, QStringLiteral("name/hideColumn")), QStringLiteral("1"));

    // The loaded set follows the same precedence: value() answers 0 from the visibility group,
    // while legacyValues still shows the 1 of the form's group. A key found in neither gives a
    // null string.
    const VisibilitySettings::Overrides overrides = VisibilitySettings::loadOverrides(m_form.data());
    QCOMPARE(overrides.value(QStringLiteral("name/hideColumn")), QStringLiteral("0"));
    QVERIFY(overrides.value(QStringLiteral("missing/hideColumn")).isNull());
    QCOMPARE(overrides.legacyValues.value(QStringLiteral("name/hideColumn")), QStringLiteral("1"));
}

void tst_FieldsVisibility::columnChoices_data()
{
    QTest::addColumn<QString>("plain");     // value under "column/hideColumn", empty none
    QTest::addColumn<QString>("qualified"); // value under "table/column/hideColumn", empty none
    QTest::addColumn<int>("expected");

    QTest::newRow("plain column key for every table") << "1" << "" << 1;
    QTest::newRow("table-qualified wins") << "1" << "0" << 0;
    QTest::newRow("table-qualified alone") << "" << "1" << 1;
    QTest::newRow("no choice") << "" << "" << -1;
}

void tst_FieldsVisibility::columnChoices()
{
    QFETCH(QString, plain);
    QFETCH(QString, qualified);
    QFETCH(int, expected);
    QHash<QString, QVariant> values;
    // An empty column in the row means that the entry does not exist, so it is left out instead of
    // being written as an empty value.
    if (!plain.isEmpty())
        values.insert(QStringLiteral("preis/hideColumn"), plain);
    if (!qualified.isEmpty())
        values.insert(QStringLiteral("s_artikel/preis/hideColumn"), qualified);
    if (!values.isEmpty())
        QVERIFY(TESK::writeSettingsToIni(formName, values));
    // The table's own key is asked first, then the plain column key, then the default. In the row
    // "table-qualified wins" s_artikel gets 0 from its own key, while s_lager below gets 1 from
    // the plain one.
    QCOMPARE(VisibilitySettings::readTableColumnOverride(m_form.data(), QStringLiteral("s_artikel"),
                                                         QStringLiteral("preis"), -1),
             expected);
    // Another table sees only the plain key.
    QCOMPARE(VisibilitySettings::readTableColumnOverride(m_form.data(), QStringLiteral("s_lager"),
                                                         QStringLiteral("preis"), -1),
             plain.isEmpty() ? -1 : plain.toInt());

    // One save writes both keys. The choice made for s_artikel therefore also reaches other tables
    // with a column "menge", unless they have a qualified entry of their own.
    VisibilitySettings::saveTableColumnOverride(m_form.data(), QStringLiteral("s_artikel"), QStringLiteral("menge"), 1);
    QCOMPARE(stored(formName, QStringLiteral("s_artikel/menge/hideColumn")), QStringLiteral("1"));
    QCOMPARE(stored(formName, QStringLiteral("menge/hideColumn")), QStringLiteral("1"));
}

void tst_FieldsVisibility::storedValuesAsNumbers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("hidden") << "1" << 1;
    // A stored -1 comes back as a value of its own. It is not replaced by the default the caller
    // passes.
    QTest::newRow("reset") << "-1" << -1;
    QTest::newRow("no integer counts as shown") << "ja" << 0;
    // The largest 32-bit integer is 2147483647, so 99999999999 does not convert and ends at 0,
    // like text that is no number.
    QTest::newRow("beyond 32 bits counts as shown") << "99999999999" << 0;
}

void tst_FieldsVisibility::storedValuesAsNumbers()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    QVERIFY(TESK::saveSettingsToIni(formName, QStringLiteral("name/hideColumn"), value));
    // The default -7 appears in no data row. A result taken from the default instead of the stored
    // entry would therefore be noticed, even in the row that expects -1.
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -7), expected);
    // The preloaded set has to turn text into numbers by the same rules as the single read above.
    QCOMPARE(VisibilitySettings::loadOverrides(m_form.data()).fieldOverride(QStringLiteral("name"), -7), expected);
}

void tst_FieldsVisibility::formAwaitingItsContainerReadsAndStoresNoColumnChoice()
{
    giveContext(QStringLiteral("01"), QStringLiteral("erp"), QStringLiteral("a b c kunden"));
    const QString group = VisibilitySettings::saveGroup(m_form.data());
    QVERIFY(TESK::saveSettingsToIni(group, QStringLiteral("name/hideColumn"), QStringLiteral("1")));
    // As long as MDI is off, a form outside a container is not waiting for one.
    QVERIFY(!VisibilitySettings::awaitsContainer(m_form.data()));

    ContainerManager::instance()->setMdiEnabled(true);
    QVERIFY(VisibilitySettings::awaitsContainer(m_form.data()));
    // The stored 1 is still in the ini, but a waiting form gets the caller's default. Column
    // choices saved in this state are dropped without an entry.
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), -1);
    VisibilitySettings::saveTableColumnOverride(m_form.data(), QStringLiteral("s_a"), QStringLiteral("x"), 1);
    QVERIFY(stored(group, QStringLiteral("x/hideColumn")).isEmpty());
    // Saving a field choice is not held back by the wait; only the column choice above was.
    VisibilitySettings::saveFieldOverride(m_form.data(), QStringLiteral("ort"), 1);
    QCOMPARE(stored(group, QStringLiteral("ort/hideColumn")), QStringLiteral("1"));

    // Each of three things ends the wait by itself: being in a container, being hosted in a tab,
    // or having no module context. Every one is undone before the next is tried, so that the
    // checks stay independent.
    m_form->setInContainer(true);
    QVERIFY(!VisibilitySettings::awaitsContainer(m_form.data()));
    // The entry stored before the wait counts again once the form has its container.
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);
    m_form->setInContainer(false);
    m_form->setTabHosted(true);
    QVERIFY(!VisibilitySettings::awaitsContainer(m_form.data()));
    m_form->setTabHosted(false);
    ScreenHandlerTestAccess(m_handler).setWindowModuleContext(QString());
    QVERIFY(!VisibilitySettings::awaitsContainer(m_form.data()));
}

void tst_FieldsVisibility::cachedGroupsFollowEveryChange()
{
    // This read comes before any write on purpose: if the absence of an entry were kept in the
    // cache, the reads below would still answer -1.
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), -1);

    // Written here, at once visible.
    VisibilitySettings::saveFieldOverride(m_form.data(), QStringLiteral("name"), 1);
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);
    QHash<QString, QVariant> values;
    // Only collects the choice in the hash. Nothing reaches the ini until saveOverrides() writes
    // the whole batch.
    VisibilitySettings::addFieldOverride(values, QStringLiteral("name"), 0);
    VisibilitySettings::saveOverrides(m_form.data(), values);
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 0);

    // Written past this class (the server's copy merged in, the settings layer), a value of
    // the same length right away: still seen.
    for (const QString &value : {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}) {
        // Swapping "1" and "0" leaves the file size the same, and quick writes may share one time
        // stamp. Neither size nor time alone would reveal such a change.
        QVERIFY(TESK::saveSettingsToIni(formName, QStringLiteral("name/hideColumn"), value));
        QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), value.toInt());
    }

    // A change of the group names (the form placed in its module) reads the new groups.
    giveContext(QStringLiteral("01"), QStringLiteral("erp"), QStringLiteral("a b c kunden"));
    // The new visibility group is still empty, so the 1 that the last round of the loop left in
    // the form's group counts. The 0 written next to the new group then takes over.
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);
    QVERIFY(TESK::saveSettingsToIni(VisibilitySettings::visibilityGroup(m_form.data()),
                                    QStringLiteral("name/hideColumn"), QStringLiteral("0")));
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 0);
}

void tst_FieldsVisibility::heldGroupsAreCheckedOncePerBuild()
{
    // This form has no screen handler, so its choices can only come from its own group, which
    // holds nothing.
    FglForm other(QStringLiteral("w_lager"), 0, 0);
    other.setFormName(QStringLiteral("lager_form"));
    QVERIFY(TESK::saveSettingsToIni(formName, QStringLiteral("name/hideColumn"), QStringLiteral("1")));

    // Between hold and release the groups are checked once and then reused, so everything built in
    // that time sees the same choices.
    VisibilitySettings::holdOverrides();
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);
    // Each form its own groups, also within one hold.
    QCOMPARE(VisibilitySettings::readFieldOverride(&other, QStringLiteral("name"), -1), -1);
    // A choice written here during the build counts at once.
    VisibilitySettings::saveFieldOverride(m_form.data(), QStringLiteral("name"), 0);
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 0);
    // Written past this class: the build goes on with what it checked.
    QVERIFY(TESK::saveSettingsToIni(formName, QStringLiteral("name/hideColumn"), QStringLiteral("1")));
    // Holds nest. The release right after this one ends just the inner hold, so the next read
    // still answers 0 although the ini already says 1.
    VisibilitySettings::holdOverrides();
    VisibilitySettings::releaseOverrides();
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 0);
    VisibilitySettings::releaseOverrides();

    // After the build, and in the next one, the file is checked again.
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);
    QVERIFY(TESK::saveSettingsToIni(formName, QStringLiteral("name/hideColumn"), QStringLiteral("0")));
    VisibilitySettings::holdOverrides();
    // A new hold must not start with the groups of the previous one: the ini was changed from 1 to
    // 0 in between.
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 0);
    VisibilitySettings::releaseOverrides();
    VisibilitySettings::releaseOverrides(); // one release too many holds nothing
    // If the surplus release had upset the count, this direct write could go unnoticed or a later
    // hold could fail to take effect. The read below must see it at once.
    QVERIFY(TESK::saveSettingsToIni(formName, QStringLiteral("name/hideColumn"), QStringLiteral("1")));
    QCOMPARE(VisibilitySettings::readFieldOverride(m_form.data(), QStringLiteral("name"), -1), 1);
}

TESK_TEST_MAIN(tst_FieldsVisibility)
#include "tst_fieldsvisibility.moc"
