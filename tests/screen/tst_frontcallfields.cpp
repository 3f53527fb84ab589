// Combo-box, progress and file-dialog front calls on a real form: the answers the program
// reads, and what the user sees.
#include "TestMain.h"

#include "ComboBox.h"
#include "FglForm.h"
#include "FileSizeLimit.h"
#include "FrontCallReply.h"
#include "LineEditDelegate.h"
#include "ModalDialogs.h"
#include "Progress.h"
#include "ScopedHome.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "StatusBar.h"
#include "TestFiles.h"

#include <QDomDocument>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>

#include <memory>

#include <unistd.h>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_frontcallfields {

namespace {

// Three kinds of field: a combo box, a line edit and a table column whose cells use a combo box.
// The column name "state" and the table name "t" come back as answers in comboBoxItems.
const char *const formXml = R"xml(<Form name="f" width="40" height="8"><VBox><Grid>
<FormField name="t.state" colName="state" sqlTabName="t" sqlType="CHAR(2)" fieldId="0" tabIndex="1">
 <ComboBox width="12" posX="0" posY="0" gridWidth="12"/></FormField>
<FormField name="t.name" colName="name" sqlTabName="t" sqlType="CHAR(10)" fieldId="1" tabIndex="2">
 <Edit width="10" posX="0" posY="1" gridWidth="10"/></FormField>
</Grid>
<Table tabName="s_rows" pageSize="3">
 <TableColumn name="r.kind" colName="kind" sqlTabName="r" sqlType="CHAR(2)" fieldId="2"><ComboBox width="5"/></TableColumn>
</Table></VBox></Form>)xml";

// The expected text comes from the same helper class the front calls have for their replies, so
// comparing with it does not pin the XML itself; itemTextIsEscaped spells that out once.
QString one(const QString &value)
{
    return FrontCallReply::oneLine(value);
}

// Both values are filled in by one arg call, so a percent sign in the status cannot be taken for a
// place marker. Nothing is escaped here: pass text without XML special characters.
QString two(const QString &status, const QString &text)
{
    return QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV>%1</SV><SV>%2</SV></SVS></TRIGGERED>").arg(status, text);
}

// Answers the next modal file dialog: selects `path` and accepts, or rejects for an empty path.
void answerFileDialog(const QString &path, QString *caption = nullptr, QString *filter = nullptr)
{
    // Has to be queued before the call that opens the dialog. That call blocks in the dialog's own
    // event loop, and it is this loop that runs the timer.
    QTimer::singleShot(0, [path, caption, filter]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // With no file dialog open the caption and filter stay as the caller set them, which is
        // how a test recognises that none appeared.
        if (!dialog)
            return;
        // Written when the timer fires, so the caller's strings must still exist then.
        if (caption)
            *caption = dialog->windowTitle();
        if (filter)
            *filter = dialog->selectedNameFilter();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Saving over an existing file asks first; the user says yes.
        QTimer::singleShot(0, []() {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        // The answer to the overwrite question is queued first, because accepting the dialog may
        // not return while that question is open.
        chooseFile(dialog, path);
    });
}

} // namespace

// Each test gets its own home, a handler whose current form is laid out from formXml, and a
// recorder of the answers. The tests call the handler as a program's front call would and compare
// the recorded fglFormResponse texts with the widgets' state.
class tst_FrontCallFields : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void comboBoxItems();
    void comboBoxQueriesOfOtherFields_data();
    void comboBoxQueriesOfOtherFields();
    void columnComboBoxIsFilledButNotQueried();
    void itemTextIsEscaped();

    void progressWindowText();
    void progressWindowCentredOnTheScreenForThePlaceholder();
    void progressCallsAfterCloseDoNothing();
    void secondProgressWindowReplacesTheFirst();
    void statusLineProgress();

    void callDialogs_data();
    void callDialogs();
    void saveFileCopiesOntoTheChosenPlace();
    void saveFileOfMissingSource();
    void saveFileLeadingOutsideIsRefused();
    void saveFileFailedCopyKeepsTheOldFile();
    void openFileCopiesIntoPrivateDirectory();

private:
    QStringList replies() const;
    int idOf(const char *className) const;

    std::unique_ptr<ScopedHome> m_home;
    // Owned by the test. It is null after a test has deleted the handler itself, which makes the
    // delete in cleanup do nothing.
    ScreenHandler *handler = nullptr;
    std::unique_ptr<QSignalSpy> m_replies;
};

void tst_FrontCallFields::init()
{
    ScreenHandler::setRecording(false);
    // The home is set up before the handler and taken down after it, so the handler never runs
    // outside it.
    m_home = std::make_unique<ScopedHome>();
    handler = new ScreenHandler;
    // The number returns as ENVELOPEID="31" in the answer that callDialogs expects.
    ScreenHandlerTestAccess(handler).setEnvelopeId(31);
    handler->createWindow("Orders", "main", 0, 0, 10, 40, "w_orders", "1");
    QDomDocument doc;
    QVERIFY(doc.setContent(QByteArray(formXml)));
    handler->currForm()->setFormLayout(doc);
    // Created last, so that nothing sent while the window is being set up counts as an answer.
    m_replies = std::make_unique<QSignalSpy>(handler, &ScreenHandler::fglFormResponse);
}

// Takes things down in the reverse order of init.
void tst_FrontCallFields::cleanup()
{
    m_replies.reset();
    delete handler;
    handler = nullptr;
    m_home.reset();
}

// Gives all answers since init in the order they were sent. The list is not emptied by reading, so
// a test with several steps compares the whole list or its last entry.
QStringList tst_FrontCallFields::replies() const
{
    QStringList got;
    for (const QList<QVariant> &args : std::as_const(*m_replies))
        got << args.at(0).toString();
    return got;
}

// Tries the ids 0 to 19 and returns the first field of the class or of a class derived from it, or
// -1. The table column is found as a LineEditDelegate, not as the combo box inside it, so
// "ComboBox" leads to the line field.
int tst_FrontCallFields::idOf(const char *className) const
{
    for (int id = 0; id < 20; ++id) {
        QObject *field = handler->currForm()->findFieldById(id);
        if (field && field->inherits(className))
            return id;
    }
    return -1;
}

void tst_FrontCallFields::comboBoxItems()
{
    const int id = idOf("ComboBox");
    QVERIFY(id >= 0);
    auto *combo = qobject_cast<ComboBox *>(handler->currForm()->findFieldById(id));
    // Starts from an empty list, so the positions below are known.
    combo->clear();

    handler->addComboBoxItem(id, "1", "Ja");
    handler->addComboBoxItem(id, "2", "Nein");
    handler->addComboBoxItem(id, "3", "Ja");
    handler->getItemNameComboBox(id, 1);
    // Answers 0: the index of a text counts from 0, while the name and text queries count their
    // items from 1. That is why position 0 gives an empty name below, as does position 4 of three
    // items.
    handler->getIndexOfComboBox(id, "Ja");
    handler->getIndexOfComboBox(id, "1"); // names are not searched
    handler->getIndexOfComboBox(id, "ja"); // case counts
    handler->getItemCountComboBox(id);
    handler->getItemNameComboBox(id, 0);
    handler->getItemNameComboBox(id, 4);
    handler->removeComboBoxItem(id, "Ja"); // only the first of two
    // After the removal the list is Nein (2), Ja (3), so position 2 now has the name 3.
    handler->getItemNameComboBox(id, 2);
    handler->getItemCountComboBox(id);
    handler->getColumnNameComboBox(id);
    handler->getTableNameComboBox(id);
    // The display text of an item, counted from 1; none beyond the list.
    handler->getItemTextComboBox(id, 1);
    handler->getItemTextComboBox(id, 3);
    // Thirteen answers for thirteen queries: adding and removing items send none.
    QCOMPARE(replies(), (QStringList{one("1"), one("0"), one("-1"), one("-1"), one("3"), one(""), one(""),
                                     one("3"), one("2"), one("state"), one("t"), one("Nein"), one("")}));

    // Typed text is not an item of the list, so this shows that clearing empties the edit line
    // too.
    combo->setEditable(true);
    combo->setEditText("typed");
    handler->clearComboBox(id);
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentText(), QString());
}

void tst_FrontCallFields::comboBoxQueriesOfOtherFields_data()
{
    QTest::addColumn<QString>("field"); // "edit", "unknown", "none", "noform"
    QTest::newRow("a line field is no combo box") << "edit";
    QTest::newRow("an id beyond the form") << "unknown";
    QTest::newRow("id -1") << "none";
    QTest::newRow("no current form") << "noform";
}

void tst_FrontCallFields::comboBoxQueriesOfOtherFields()
{
    QFETCH(QString, field);
    // Looked up before the window is closed, because idOf needs a current form. The id 99 lies
    // beyond the form's 0 to 2. For "noform" the id is 0, so the missing form and not an odd id is
    // what is tested.
    int id = field == "edit" ? idOf("QLineEdit") : field == "unknown" ? 99 : field == "none" ? -1 : 0;
    if (field == "noform")
        handler->closeWindow("Orders");
    // An expected message covers one warning and fails the test if it never comes, so it is set
    // again before the second call.
    if (field == "unknown")
        QTest::ignoreMessage(QtWarningMsg, "Invalid FieldId");
    handler->addComboBoxItem(id, "1", "Ja");
    if (field == "unknown")
        QTest::ignoreMessage(QtWarningMsg, "Invalid FieldId");
    handler->getItemCountComboBox(id);
    handler->getIndexOfComboBox(id, "Ja");
    handler->getItemNameComboBox(id, 1);
    handler->getColumnNameComboBox(id);
    handler->fornameComboBox("nosuch");
    const QStringList got = replies();
    // Six calls, five answers: only addComboBoxItem is silent. Queries for a number or an index
    // answer -1 and those for a text an empty value, so each query gets its answer even without a
    // combo box.
    QCOMPARE(got.size(), 5);
    QCOMPARE(got.at(0), one("-1"));
    QCOMPARE(got.at(1), one("-1"));
    QCOMPARE(got.at(2), one(""));
    QCOMPARE(got.at(3), one(""));
    QCOMPARE(got.at(4), one("-1"));
}

// Adding, removing and clearing reach the combo box inside the column's delegate, but a query
// answers -1 as for a field that is no combo box.
void tst_FrontCallFields::columnComboBoxIsFilledButNotQueried()
{
    const int id = idOf("LineEditDelegate");
    QVERIFY(id >= 0);
    auto *delegate = qobject_cast<LineEditDelegate *>(handler->currForm()->findFieldById(id));
    auto *combo = qobject_cast<ComboBox *>(delegate->templateWidget());
    QVERIFY(combo);
    combo->clear();
    handler->addComboBoxItem(id, "O", "Open");
    handler->addComboBoxItem(id, "C", "Closed");
    QCOMPARE(combo->count(), 2);
    // The item's name is kept as its data, and the text is what the user sees.
    QCOMPARE(combo->itemData(1).toString(), QStringLiteral("C"));
    handler->removeComboBoxItem(id, "Open");
    QCOMPARE(combo->itemText(0), QStringLiteral("Closed"));
    handler->getItemCountComboBox(id);
    QCOMPARE(replies(), QStringList{one("-1")});
    handler->clearComboBox(id);
    QCOMPARE(combo->count(), 0);
}

void tst_FrontCallFields::itemTextIsEscaped()
{
    const int id = idOf("ComboBox");
    handler->addComboBoxItem(id, "a<b&c", "x");
    auto *combo = qobject_cast<ComboBox *>(handler->currForm()->findFieldById(id));
    // Positions count from 1, so count() is the position of the item just added, whatever the list
    // held before.
    handler->getItemNameComboBox(id, combo->count());
    // Written out in full to pin the XML of an answer: < and & in a name arrive as entities.
    QCOMPARE(replies(), QStringList{"<TRIGGERED ID=\"-123\"><SVS><SV>a&lt;b&amp;c</SV></SVS></TRIGGERED>"});
}

void tst_FrontCallFields::progressWindowText()
{
    // The argument 1 asks for an answer; progressWindowCentredOnTheScreenForThePlaceholder passes
    // 0 and gets none.
    handler->createProgressWindow(1);
    QCOMPARE(replies(), QStringList{one("0")});
    QCOMPARE(handler->isProgressWindowOpen(), 1);
    Progress *progress = handler->progressWindow();
    QVERIFY(progress);
    QVERIFY(!progress->isVisible());
    QVERIFY(!progress->parentWidget());

    // The first argument differs from the 1 of the creation, yet the calls reach the one window
    // there is.
    handler->setProgressTitle(7, "Import");
    handler->setProgressText(7, "Reading orders", 40);
    auto *bar = progress->findChild<QProgressBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->value(), 40);
    // Asks for isHidden() and not isVisible(), as the window is not shown yet and no child of it
    // could be visible.
    QVERIFY(!bar->isHidden());
    // A value of 0 hides the bar and leaves the text alone in the window.
    handler->setProgressText(7, "Sorting", 0);
    QVERIFY(bar->isHidden());
    const QList<QLabel *> labels = progress->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "Sorting"; }));
    QCOMPARE(progress->windowTitle(), QStringLiteral("Import"));

    // The form is shown first, so that its place on the screen is settled before the progress
    // window is centred on it.
    handler->currForm()->show();
    handler->setProgressVisible(7, true);
    QVERIFY(progress->isVisible());
    const QPoint centre = handler->currForm()->mapToGlobal(handler->currForm()->rect().center());
    const QSize hint = progress->sizeHint();
    // Takes off half of the size less one, the way QRect::center() rounds: a hint 200 wide gives
    // (200 - 1) / 2 = 99, one 201 wide gives 100.
    QCOMPARE(progress->pos(), centre - QPoint((hint.width() - 1) / 2, (hint.height() - 1) / 2));
    handler->setProgressVisible(7, false);
    QVERIFY(!progress->isVisible());
}

// A placeholder is no window to centre on, so the middle of the primary screen takes the form's
// place.
void tst_FrontCallFields::progressWindowCentredOnTheScreenForThePlaceholder()
{
    handler->currForm()->setDummy(true);
    handler->createProgressWindow(0);
    QVERIFY(replies().isEmpty());
    handler->setProgressVisible(0, true);
    const QSize hint = handler->progressWindow()->sizeHint();
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    QCOMPARE(handler->progressWindow()->pos(), centre - QPoint((hint.width() - 1) / 2, (hint.height() - 1) / 2));
}

void tst_FrontCallFields::progressCallsAfterCloseDoNothing()
{
    handler->createProgressWindow(1);
    // The QPointer turns null when the window is deleted. It is checked right after the close
    // without an event loop in between, so closing must delete at once.
    QPointer<Progress> progress = handler->progressWindow();
    handler->setProgressVisible(1, true);
    handler->closeProgressWindow(1);
    QVERIFY(!progress);
    QCOMPARE(handler->isProgressWindowOpen(), 0);
    // Calls that arrive after the close must neither crash nor bring a window back.
    handler->setProgressTitle(1, "late");
    handler->setProgressText(1, "late", 10);
    handler->setProgressVisible(1, true);
    handler->closeProgressWindow(1);
    QVERIFY(!handler->progressWindow());
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Progress *>(top) || !top->isVisible());
}

void tst_FrontCallFields::secondProgressWindowReplacesTheFirst()
{
    handler->createProgressWindow(1);
    QPointer<Progress> first = handler->progressWindow();
    handler->setProgressVisible(1, true);
    handler->createProgressWindow(1);
    QVERIFY(!first); // not left on screen out of reach
    QVERIFY(handler->progressWindow());
    QCOMPARE(replies(), (QStringList{one("0"), one("0")}));

    // The window goes with its handler.
    QPointer<Progress> second = handler->progressWindow();
    delete handler;
    // Keeps cleanup from deleting the handler a second time.
    handler = nullptr;
    // The window may be deleted later than its handler, through the event loop, so the check
    // waits.
    QTRY_VERIFY(!second);
}

void tst_FrontCallFields::statusLineProgress()
{
    auto *bar = qobject_cast<StatusBar *>(handler->currForm()->statusBar());
    QVERIFY(bar);
    handler->showStatusProgress("Loading");
    QVERIFY(bar->isProgressVisible());
    handler->updateStatusProgress(55, "Half");
    QCOMPARE(bar->progressBar()->value(), 55);
    handler->hideStatusProgress();
    QVERIFY(!bar->isProgressVisible());

    // The bar belongs to the form that was current when the call came.
    FglForm *first = handler->currForm();
    handler->showStatusProgress("Loading");
    handler->createWindow("Other", "main", 0, 0, 10, 40, "w_other", "2");
    // Works on the form that is current now, w_other, so the first form's bar stays visible.
    handler->hideStatusProgress();
    QVERIFY(bar->isProgressVisible());
    QCOMPARE(first->statusBar(), bar);
    // The status line calls send no answer at all, unlike the creation of a progress window.
    QVERIFY(replies().isEmpty());
}

void tst_FrontCallFields::callDialogs_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("pick"); // file name in the test directory, empty: cancel
    QTest::addColumn<QString>("shownCaption");
    QTest::addColumn<QString>("shownFilter");
    QTest::addColumn<bool>("dialog");

    QTest::newRow("openfile with the default caption and filter")
        << "openfile" << "" << "notes.txt" << "Open File" << "Texts (*.txt)" << true;
    QTest::newRow("openfile cancelled, own caption") << "openfile" << "Pick one" << "" << "Pick one" << "Texts (*.txt)" << true;
    QTest::newRow("savefile") << "savefile" << "" << "new.txt" << "Save File" << "Texts (*.txt)" << true;
    // An empty filter means that the filter is not compared, since a choice of directories has
    // none to check.
    QTest::newRow("opendir") << "opendir" << "" << "" << "Open Directory" << "" << true;
    QTest::newRow("other function opens nothing") << "delete" << "" << "" << "" << "" << false;
}

void tst_FrontCallFields::callDialogs()
{
    QFETCH(QString, function);
    QFETCH(QString, caption);
    QFETCH(QString, pick);
    QFETCH(QString, shownCaption);
    QFETCH(QString, shownFilter);
    QFETCH(bool, dialog);
    QTemporaryDir dir;
    writeBytes(dir.filePath("notes.txt"), "n");
    // Set so that the end of the test can show that the answer also ends the wait.
    handler->currForm()->setWaitingForResponse(true);

    // Stays in place when no dialog opens, which the row "delete" expects.
    QString seenCaption = "<none>";
    QString seenFilter;
    answerFileDialog(pick.isEmpty() ? QString() : dir.filePath(pick), &seenCaption, &seenFilter);
    handler->fileBrowser(function, dir.path(), "Texts", "*.txt", caption);
    if (dialog) {
        QCOMPARE(seenCaption, shownCaption);
        if (!shownFilter.isEmpty())
            QCOMPARE(seenFilter, shownFilter);
    } else {
        QCOMPARE(seenCaption, QStringLiteral("<none>"));
        // Lets the queued answer run out while the strings it points to still exist; without a
        // dialog no event loop has run so far.
        QTest::qWait(0);
    }
    const QString path = pick.isEmpty() ? QString() : dir.filePath(pick);
    // An answer goes out in each case, with an empty path after a cancel and for an unknown
    // function. It has the form of a returned event with the envelope's id, not that of a front
    // call.
    QCOMPARE(replies(), QStringList{QStringLiteral("<TRIGGERED ID=\"RETURN\" ENVELOPEID=\"31\">\n <SVS>\n  <SV>%1</SV>\n"
                                                   " </SVS>\n</TRIGGERED>").arg(path)});
    QVERIFY(!handler->currForm()->isWaitingForResponse());
    QCOMPARE(handler->lastDisarm(), QStringLiteral("sendBeforeEvents"));
}

void tst_FrontCallFields::saveFileCopiesOntoTheChosenPlace()
{
    // The process id keeps runs at the same time apart in the shared temporary directory, where
    // the bare name is looked up.
    const QString name = QStringLiteral("tst_frontcall_%1.tar.gz").arg(QCoreApplication::applicationPid());
    const QString source = QDir::temp().filePath(name);
    writeBytes(source, "new content");
    QTemporaryDir dir;
    const QString target = dir.filePath("report.tar.gz");
    writeBytes(target, "old");

    QString filter;
    answerFileDialog(target, nullptr, &filter);
    handler->getFileBrowser("savefile", name);
    QCOMPARE(replies(), QStringList{two("0", "")});
    QCOMPARE(readBytes(target), QByteArray("new content"));
    // The filter takes the whole double ending, .tar.gz and not just .gz.
    QVERIFY2(filter.endsWith(QLatin1String("(*.tar.gz)")), qPrintable(filter));
    // No temporary or backup file may stay beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.tar.gz"});
    QFile::remove(source);

    // Cancelled.
    writeBytes(source, "x");
    answerFileDialog(QString());
    handler->getFileBrowser("savefile", name);
    // The earlier answer is still in the list, so only the last one is compared.
    QCOMPARE(replies().last(), two("2", "Save was aborted."));
    QFile::remove(source);
}

void tst_FrontCallFields::saveFileOfMissingSource()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("kept.txt");
    writeBytes(target, "kept");
    // Asked twice, with a user who would cancel and one who would choose an existing file: the
    // missing source decides both times, with 404 and not the 2 of a cancelled save.
    answerFileDialog(QString());
    handler->getFileBrowser("savefile", "tst_frontcall_missing.ods");
    answerFileDialog(target);
    handler->getFileBrowser("savefile", "tst_frontcall_missing.ods");
    QCOMPARE(replies(), (QStringList{two("404", "File not found on the Client."),
                                     two("404", "File not found on the Client.")}));
    QCOMPARE(readBytes(target), QByteArray("kept"));
}

// The file exists, but a name with ".." gets the same answer as a missing file, and no dialog
// opens.
void tst_FrontCallFields::saveFileLeadingOutsideIsRefused()
{
    // A file beside the temporary directory, reachable only through "..".
    const QString outsideName = QStringLiteral("tst_frontcall_outside_%1").arg(QCoreApplication::applicationPid());
    // The test needs to be able to write to the directory above the temporary one.
    QDir parent(QDir::tempPath());
    QVERIFY(parent.cdUp());
    writeBytes(parent.filePath(outsideName), "secret");
    QTemporaryDir dir;
    const QString target = dir.filePath("copy.txt");
    QString caption = "<none>";
    answerFileDialog(target, &caption);
    handler->getFileBrowser("savefile", "../" + outsideName);
    // Runs the queued answer while caption still exists, before the check that no dialog was
    // there.
    QTest::qWait(1);
    // Removed before the comparisons, since a failed one returns at once and would leave the file
    // behind.
    QFile::remove(parent.filePath(outsideName));
    QCOMPARE(replies(), QStringList{two("404", "File not found on the Client.")});
    QCOMPARE(caption, QStringLiteral("<none>"));
    QVERIFY(!QFile::exists(target));
}

void tst_FrontCallFields::saveFileFailedCopyKeepsTheOldFile()
{
    const QString name = QStringLiteral("tst_frontcall_fail_%1.txt").arg(QCoreApplication::applicationPid());
    const QString source = QDir::temp().filePath(name);
    // 65536 bytes, far above the limit of 1024 set below, so the copy cannot be completed.
    writeBytes(source, QByteArray(64 * 1024, 'n'));
    QTemporaryDir dir;
    const QString target = dir.filePath("old.txt");
    writeBytes(target, "old");

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to copy file: "));
    answerFileDialog(target);
    {
        // A full disk: the copy's writes fail, whoever runs the test (root too).
        const FileSizeLimit fullDisk(1024);
        handler->getFileBrowser("savefile", name);
    }
    QFile::remove(source);
    QCOMPARE(replies().size(), 1);
    // Just a success is ruled out; which error status comes is left open.
    QVERIFY2(!replies().first().contains("<SV>0</SV>"), qPrintable(replies().first()));
    // The target may be replaced only by a complete copy, and a partial one must not stay beside
    // it.
    QCOMPARE(readBytes(target), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.txt")});
}

void tst_FrontCallFields::openFileCopiesIntoPrivateDirectory()
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QString::fromUtf8("Bestellübersicht.ods"));
    writeBytes(chosen, "document");
    answerFileDialog(chosen);
    handler->getFileBrowser("openfile", QString());
    QCOMPARE(replies().size(), 1);
    // The copy is named with five digits and keeps the chosen file's ending, so the umlaut in the
    // name does not reach the program. The first capture is the full path.
    const QRegularExpression shape("^<TRIGGERED ID=\"-123\"><SVS><SV>0</SV><SV>(.*/(\\d{5})\\.ods)</SV></SVS></TRIGGERED>$");
    const QRegularExpressionMatch match = shape.match(replies().first());
    QVERIFY2(match.hasMatch(), qPrintable(replies().first()));
    const QString copy = match.captured(1);
    QVERIFY(!copy.startsWith(QDir::tempPath() + "/"));
    QCOMPARE(readBytes(copy), QByteArray("document"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Neither the directory nor the copy gives any right to group or others; the mask leaves the
    // owner's rights out of the comparison.
    QCOMPARE(QFileInfo(QFileInfo(copy).path()).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(copy).permissions() & others, QFileDevice::Permissions());

    answerFileDialog(QString());
    handler->getFileBrowser("openfile", QString());
    // A cancelled openfile answers status 0 with an empty path, where a cancelled savefile answers
    // 2. The program has to look at the path.
    QCOMPARE(replies().last(), two("0", ""));
}

TESK_TEST_MAIN(tst_FrontCallFields)
} // namespace tst_frontcallfields

#include "tst_frontcallfields.moc"
