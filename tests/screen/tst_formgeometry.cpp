/*
 * Checks where a form window gets its size and place from, and what it writes back to the
 * settings. Most tests build a form around a widget of fixed size, restore or change the window,
 * and compare the result with the window itself, with the form's group in the ini file or with the
 * lines added to settings.log. The ini file and the list of hosting windows are shared by the
 * whole process, so they are emptied after every test. Saved values have to be in the ini file
 * before the form is restored, and a log reader has to exist before the save it watches.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "HostingWindow.h"
#include "Settings.h"
#include "../windows/LogTail.h"

#include <QStatusBar>
#include <QTest>

namespace {

// An empty hash means that nothing is stored under the name; placeholderIsNeverSaved relies on
// that.
QHash<QString, QString> group(const QString &name)
{
    return TESK::readSettingsGroupFromIni(name);
}

// Writes key by key in hash order, so the values must not depend on the order. A failed write
// leaves only this helper, since QVERIFY returns from the function it stands in; the calling test
// runs on but is reported as failed.
void save(const QString &name, const QHash<QString, QString> &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        QVERIFY(TESK::saveSettingsToIni(name, it.key(), it.value()));
}

// A form whose form widget has a fixed size, as the layout would leave it.
std::unique_ptr<FglForm> formWithContent(const QString &name, QSize content)
{
    auto form = std::make_unique<FglForm>(name, 0, 0);
    form->setFormName(name);
    auto *widget = new QWidget(form->formFrame());
    widget->setFixedSize(content);
    form->setFormWidget(widget);
    // A short delay lets a test wait for sizeRestored() to turn true instead of sleeping.
    form->setSaveEnableDelayMs(10);
    form->setAllowClose(true);
    return form;
}

} // namespace

class tst_FormGeometry : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void settingsKeyOfContainerAndLooseForm_data();
    void settingsKeyOfContainerAndLooseForm();
    void looseFormSizeFromContent_data();
    void looseFormSizeFromContent();
    void containerFormAtLeastTheMinimumSize();
    void savedSizeOfHundredOnlyCountsForTheRestore();
    void placeholderIsNeverSaved();
    void tabHostedFormSavesOnlyThePageSize();
    void visualMaximizeChangedByTheUserIsNotSavedMaximized();
    void sizeFromContentSurvivesTheFirstContextChange();

private:
    // Gives each data row of looseFormSizeFromContent its own form name, f_loose1 to f_loose4, and
    // so its own settings key.
    int m_serial = 0;
};

// Runs after each data row too, and after a failed test. The tab test never deletes its hosting
// window itself but leaves that to this loop.
void tst_FormGeometry::cleanup()
{
    TESK::clearSettingsIni();
    for (HostingWindow *host : HostingWindow::allWindows())
        delete host;
}

void tst_FormGeometry::settingsKeyOfContainerAndLooseForm_data()
{
    QTest::addColumn<bool>("inContainer");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("key");
    QTest::newRow("container: context with blanks as _, then --") << true << "erp 01 kunden" << "erp_01_kunden--f_cust";
    QTest::newRow("loose: the form name alone") << false << "erp 01 kunden" << "f_cust";
    // Without a context the "--" goes as well, so the key equals that of a loose form.
    QTest::newRow("container without context") << true << "" << "f_cust";
}

// The constructor's name "w" plays no part in the key; the name given to setFormName does.
void tst_FormGeometry::settingsKeyOfContainerAndLooseForm()
{
    QFETCH(bool, inContainer);
    QFETCH(QString, context);
    QFETCH(QString, key);
    FglForm form("w", 0, 0);
    form.setFormName("f_cust");
    form.setInContainer(inContainer);
    form.setContainerContextId(context);
    QCOMPARE(form.settingsKey(), key);
}

// The expected heights leave out the status line. From 200 to 257 the chrome takes 57 px. One side
// that is too small replaces both: 300 x 90 becomes 600 wide and 400 + 57 = 457 high, and with the
// colour bar 400 + 57 + 3 = 460.
void tst_FormGeometry::looseFormSizeFromContent_data()
{
    QTest::addColumn<QSize>("content");
    QTest::addColumn<bool>("colourBar");
    QTest::addColumn<QSize>("window");
    QTest::newRow("150 px wide opens 600 wide") << QSize(150, 300) << false << QSize(600, 457);
    QTest::newRow("90 px high gets 400 plus the chrome") << QSize(300, 90) << false << QSize(600, 457);
    QTest::newRow("colour bar adds 3 px") << QSize(300, 90) << true << QSize(600, 460);
    QTest::newRow("a usual form keeps its size") << QSize(300, 200) << false << QSize(300, 257);
}

void tst_FormGeometry::looseFormSizeFromContent()
{
    QFETCH(QSize, content);
    QFETCH(bool, colourBar);
    QFETCH(QSize, window);
    auto form = formWithContent(QStringLiteral("f_loose%1").arg(++m_serial), content);
    // Comes before the restore, because the bar's height is part of the size computed there.
    if (colourBar)
        form->colorBar()->show();
    form->restoreWindowSize();
    // The window's status line comes below the content and the chrome.
    const auto *status = form->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(status);
    // The status line's height depends on style and font, so it is asked for instead of written
    // into the table.
    QCOMPARE(form->size(), window + QSize(0, status->sizeHint().height()));
    QVERIFY(form->isVisible());
    QVERIFY2(!form->sizeRestored(), "saving starts only later");
    // Waiting runs the event loop, without which the delayed switch could not happen.
    QTRY_VERIFY_WITH_TIMEOUT(form->sizeRestored(), 2000);
    QVERIFY(form->snapAllowedAfter() > 0);
}

// Content of 50 x 50 is raised to 400 x 350, and contentWidth() reports the raised width, not the
// 50 of the widget.
void tst_FormGeometry::containerFormAtLeastTheMinimumSize()
{
    auto form = formWithContent(QStringLiteral("f_small"), QSize(50, 50));
    form->setInContainer(true);
    form->restoreWindowSize();
    QCOMPARE(form->size(), QSize(400, 350));
    QVERIFY(form->sizeFromContent());
    QCOMPARE(form->contentWidth(), 400);

    // On a screen smaller than the content the available area wins.
    auto big = formWithContent(QStringLiteral("f_big"), QSize(5000, 5000));
    big->setInContainer(true);
    big->restoreWindowSize();
    const QRect area = availableGeometryForForm(big.get());
    // Only an upper bound is checked, as the available area differs from screen to screen.
    QVERIFY(big->width() <= area.width());
    QVERIFY(big->height() <= area.height());
}

// A stored 100 x 100 is applied by restoreWindowSize but not by a later readSettingsLocal, which
// still applies the position. The resize to 300 x 300 in between makes the difference visible.
void tst_FormGeometry::savedSizeOfHundredOnlyCountsForTheRestore()
{
    save("f_saved", {{"width", "100"}, {"height", "100"}, {"posX", "10"}, {"posY", "20"}});
    auto form = formWithContent(QStringLiteral("f_saved"), QSize(300, 300));
    form->restoreWindowSize();
    QCOMPARE(form->size(), QSize(100, 100));
    form->resize(300, 300);
    form->readSettingsLocal();
    QCOMPARE(form->size(), QSize(300, 300));
    // The window system may move the window some time after the call, hence the repeated look.
    QTRY_COMPARE(form->pos(), QPoint(10, 20));
}

void tst_FormGeometry::placeholderIsNeverSaved()
{
    FglForm placeholder("dummy_brisel", 0, 0);
    placeholder.setFormName("dummy_brisel");
    // Gives the placeholder a real size, so an empty group is not down to a missing one.
    placeholder.resize(300, 300);
    LogTail log(QStringLiteral("settings.log"));
    placeholder.writeSettingsLocal();
    QVERIFY(group("dummy_brisel").isEmpty());
    QVERIFY2(log.contains(QStringLiteral("FORM save skipped key=%1 reason=dummy\n").arg(placeholder.settingsKey())),
             qPrintable(log.text()));
    // The skip line reads "FORM save skipped key=", which does not contain this text, so the two
    // checks do not get in each other's way.
    QVERIFY(!log.contains(QStringLiteral("FORM save key=")));
}

void tst_FormGeometry::tabHostedFormSavesOnlyThePageSize()
{
    auto *host = new HostingWindow(false);
    auto form = formWithContent(QStringLiteral("f_tab"), QSize(200, 200));
    host->addForm(form.get(), nullptr, true);
    QVERIFY(form->isTabHosted());
    host->resize(500, 400);
    host->show();
    // The page has a valid size only once the shown host is laid out, and that size is what gets
    // saved.
    QTRY_VERIFY(host->normalPageViewportSize().isValid());
    LogTail log(QStringLiteral("settings.log"));
    form->writeSettingsLocal();
    const QSize page = host->normalPageViewportSize();
    QVERIFY2(log.contains(QStringLiteral("FORM save key=%1 tab=1 size=%2x%3\n").arg(form->settingsKey()).arg(page.width()).arg(page.height())),
             qPrintable(log.text()));
    const QHash<QString, QString> saved = group("f_tab");
    // The width is that of the page inside the host, not the host's 500. A position is not stored,
    // since a tab has none of its own.
    QCOMPARE(saved.value("width"), QString::number(host->normalPageViewportSize().width()));
    QVERIFY(!saved.contains("posX"));
    QVERIFY(!saved.contains("posY"));
    form.release(); // the hosting window owns it now
}

void tst_FormGeometry::visualMaximizeChangedByTheUserIsNotSavedMaximized()
{
    auto form = formWithContent(QStringLiteral("f_max"), QSize(300, 200));
    form->show();
    form->applyVisualMaximize();
    QVERIFY(form->isVisualMaximized());
    LogTail log(QStringLiteral("settings.log"));
    form->writeSettingsLocal();
    QCOMPARE(group("f_max").value("windowIsMaximized"), QStringLiteral("1"));
    // Captures the maximized flag, the width and the height. The key is escaped so that its
    // characters match literally, and the position may be negative.
    const QRegularExpression line(QStringLiteral("FORM save key=%1 mdi=0 maximized=(\\d) pos=-?\\d+,-?\\d+ size=(\\d+)x(\\d+) "
                                                 "sizeOwner=user\n")
                                      .arg(QRegularExpression::escape(form->settingsKey())));
    QRegularExpressionMatch saved = line.match(log.text());
    QVERIFY2(saved.hasMatch(), qPrintable(log.text()));
    QCOMPARE(saved.captured(1), QStringLiteral("1"));
    QCOMPARE(QSize(saved.captured(2).toInt(), saved.captured(3).toInt()), form->size());

    // Taking 10 px off the right edge stands for the user's resize, which ends the maximized
    // state.
    form->setGeometry(form->geometry().adjusted(0, 0, -10, 0));
    // A fresh reader starts behind the first save; with the old one the match would find the first
    // line again.
    LogTail after(QStringLiteral("settings.log"));
    form->writeSettingsLocal();
    saved = line.match(after.text());
    QVERIFY2(saved.hasMatch(), qPrintable(after.text()));
    QCOMPARE(saved.captured(1), QStringLiteral("0"));
    QCOMPARE(QSize(saved.captured(2).toInt(), saved.captured(3).toInt()), form->size());
    QVERIFY(!form->isVisualMaximized());
    QCOMPARE(group("f_max").value("windowIsMaximized"), QStringLiteral("0"));
    QCOMPARE(group("f_max").value("width"), QString::number(form->width()));
}

// The first context, "a b", has 640 x 480 stored, yet the window keeps its 400 x 350 from the
// content. That change uses up the sizeFromContent() mark, so the second context, "c d", applies
// its stored 700 x 500.
void tst_FormGeometry::sizeFromContentSurvivesTheFirstContextChange()
{
    save("a_b--f_ctx", {{"width", "640"}, {"height", "480"}});
    save("c_d--f_ctx", {{"width", "700"}, {"height", "500"}});
    auto form = formWithContent(QStringLiteral("f_ctx"), QSize(50, 50));
    form->setInContainer(true);
    form->restoreWindowSize();
    const QSize content = form->size();
    form->setContainerContextId("a b");
    QCOMPARE(form->size(), content);
    QVERIFY(!form->sizeFromContent());
    form->setContainerContextId("c d");
    QCOMPARE(form->size(), QSize(700, 500));
}

TESK_TEST_MAIN(tst_FormGeometry)
#include "tst_formgeometry.moc"
