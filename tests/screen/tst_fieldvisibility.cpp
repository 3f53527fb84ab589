/*
 * Checks which fields, screen records and table columns a ScreenHandler enables, hides or alters
 * on request, and what it reports for names it cannot find. Each test gets a new fixture from
 * init(), sends requests to its handler and inspects the widgets, the table view or the captured
 * stderr. Column requests are checked on the table view and on the column's delegate, since a
 * column has no widget of its own in the form. The last test uses a separate handler without a
 * form.
 */
#include "TestMain.h"

#include "ContainerManager.h"
#include "DashboardView.h"
#include "FieldsFixture.h"
#include "ModuleContainer.h"
#include "ScreenHandlerTestAccess.h"
#include "LineEdit.h"
#include "StderrCapture.h"
#include "TextEdit.h"
#include "VisibilitySettings.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <memory>

// Enabling fields and screen records, hiding fields and columns, headings and the form
// attributes of "ui.form.setattributes".
class tst_FieldVisibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { f.reset(); }

    void enablingFields();
    void enablingScreenRecords();
    void hidingByKeyAndByExactName();
    void lastRequestForAKeyWins();
    void unknownNamesAreReported();
    void tableColumnKeys();
    void columnLabelWithoutHeading();
    void lineFieldAttributes();
    void userChoiceWinsOverShow();
    void columnAttributes();
    void defaultImageStaysInTheTransferDirectory();
    void trainingIconAndContainers();
    void dashboardIsCreatedOnce();
    void nothingWithoutAForm();

private:
    // Rebuilt for each test, because hidden fields, attributes and dialog contexts would otherwise
    // leak into the next one.
    std::unique_ptr<FieldsFixture> f;
};

void tst_FieldVisibility::init()
{
    f = std::make_unique<FieldsFixture>();
}

void tst_FieldVisibility::enablingFields()
{
    // Opens the dialog that the enabled fields are added to. Its context is fetched once and must
    // keep showing the later additions.
    f->handler->setFormOpts(QStringLiteral("INPUT"), true, 0);
    Context *context = f->handler->getCurrentContext();
    f->handler->setFieldEnabled(QStringLiteral(" a "), true, false, -1);
    QCOMPARE(context->fieldList(), QList<QWidget *>{f->widget("a")});
    // The only field of the dialog is the form's current field.
    QCOMPARE(f->form->currentWidget(), f->widget("a"));
    // The record appends b, c and d behind a, which makes four entries with d at index 3.
    f->handler->setFieldEnabled(QStringLiteral("s_rec.*"), true, false, -1);
    QCOMPARE(context->fieldList().size(), 4);
    QCOMPARE(context->fieldList().at(3), f->widget("d"));
    // Disabled requests and unknown names add nothing.
    f->handler->setFieldEnabled(QStringLiteral("notes"), false, false, -1);
    QTest::ignoreMessage(QtWarningMsg, "No such Field nosuch");
    f->handler->setFieldEnabled(QStringLiteral("nosuch"), true, false, -1);
    QCOMPARE(context->fieldList().size(), 4);
}

// The table enters the dialog as one entry, not one per column. Enabling the record again must
// neither add it twice nor set the reset flag.
void tst_FieldVisibility::enablingScreenRecords()
{
    f->handler->setFormOpts(QStringLiteral("INPUTARRAY"), true, 0);
    TableView *table = f->table();
    // Cleared first, so that finding it true afterwards can only come from the call.
    table->setResetPosition(false);
    f->handler->setScreenRecordEnabled(QStringLiteral("s_arr.*"), true, true);
    QVERIFY(table->resetPosition());
    QCOMPARE(f->handler->getCurrentContext()->fieldList(), QList<QWidget *>{table});
    QCOMPARE(f->form->currentWidget(), table);
    // The second time the table is already in the dialog: the flag is not set again.
    table->setResetPosition(false);
    f->handler->setScreenRecordEnabled(QStringLiteral("s_arr.*"), true, true);
    QVERIFY(!table->resetPosition());
    QCOMPARE(f->handler->getCurrentContext()->fieldList().size(), 1);
}

// setFieldHidden() compares canonical keys, so "FORMONLY. A" reaches field a. setElementHidden()
// only trims blanks: " a " matches but the prefixed spelling does not. isHidden() reads the
// widget's own hide state, so these checks do not depend on the form being on screen.
void tst_FieldVisibility::hidingByKeyAndByExactName()
{
    f->handler->setElementHidden(QStringLiteral("FORMONLY. A"), true);
    QVERIFY(!f->widget("a")->isHidden());
    f->handler->setFieldHidden(QStringLiteral("FORMONLY. A"), true);
    QVERIFY(f->widget("a")->isHidden());
    f->handler->setElementHidden(QStringLiteral(" a "), false);
    QVERIFY(!f->widget("a")->isHidden());

    // "Qty" finds column 0 by key in spite of its capital, while setElementHidden() is given the
    // full name "s_arr.price" for column 1.
    f->handler->setFieldHidden(QStringLiteral("Qty"), true);
    QVERIFY(f->table()->isColumnHidden(0));
    f->handler->setElementHidden(QStringLiteral("s_arr.price"), true);
    QVERIFY(f->table()->isColumnHidden(1));
    f->handler->setElementHidden(QStringLiteral("s_arr.price"), false);
    QVERIFY(!f->table()->isColumnHidden(1));
}

// "b" and "formonly.B" share the key "b", so the later request to show it overrides the earlier
// one to hide it. Field c has a single request and is hidden.
void tst_FieldVisibility::lastRequestForAKeyWins()
{
    StderrCapture capture;
    f->handler->setFieldsHidden({{QStringLiteral("b"), true}, {QStringLiteral("formonly.B"), false},
                                 {QStringLiteral("c"), true}});
    QVERIFY(!f->widget("b")->isHidden());
    QVERIFY(f->widget("c")->isHidden());
    QVERIFY(!capture.text().contains(QStringLiteral("WARNING")));
}

// " Ghost " and "ghost" share a key and give a single warning, which quotes the first spelling
// without its blanks. A name made only of blanks is passed over without a warning.
void tst_FieldVisibility::unknownNamesAreReported()
{
    StderrCapture capture;
    f->handler->setFieldsHidden({{QStringLiteral(" Ghost "), true}, {QStringLiteral("ghost"), false},
                                 {QStringLiteral("   "), true}});
    const QStringList lines = capture.lines();
    QCOMPARE(lines.filter(QStringLiteral("WARNING")),
             QStringList{"DEBUG setFieldHidden: WARNING - widget not found for 'Ghost' (form='w_fields')"});
}

// A column can be addressed by several keys; the list must hold no duplicates and no empty entry.
// A null table or a negative column gives an empty result.
void tst_FieldVisibility::tableColumnKeys()
{
    auto *delegate = qobject_cast<LineEditDelegate *>(f->field("s_arr.qty"));
    QVERIFY(delegate);
    const QStringList keys = tableColumnAllKeys(f->table(), 0, delegate);
    QVERIFY2(keys.contains(QStringLiteral("qty")), qPrintable(keys.join(',')));
    // Works on a copy because removeDuplicates() changes the list; it returns the number removed,
    // so 0 means that all keys differ.
    QStringList unique = keys;
    QCOMPARE(unique.removeDuplicates(), 0);
    QVERIFY(!keys.contains(QString()));
    QCOMPARE(tableColumnVisibilityKey(f->table(), 0), QStringLiteral("qty"));
    QVERIFY(tableColumnAllKeys(nullptr, 0, delegate).isEmpty());
    QVERIFY(tableColumnAllKeys(f->table(), -1, delegate).isEmpty());
    QVERIFY(tableColumnVisibilityKey(f->table(), -1).isEmpty());
}

// Two failures are told apart: the column exists but has no label to write to, or no column has
// that name. The first message also gives the column index.
void tst_FieldVisibility::columnLabelWithoutHeading()
{
    StderrCapture capture;
    f->handler->setColumnLabel(QStringLiteral("qty"), QStringLiteral("Quantity"));
    f->handler->setColumnLabel(QStringLiteral("ghost"), QStringLiteral("Nothing"));
    const QString text = capture.text();
    QVERIFY(text.contains(QStringLiteral("DEBUG setColumnLabel: WARNING - TABLE column 'qty' col=0 has no Label widget")));
    QVERIFY(text.contains(QStringLiteral("DEBUG setColumnLabel: WARNING - no TABLE column found for 'ghost'")));
}

// Field and attribute names are matched without regard to case. For "noentry", "1" and "2" switch
// it on, while "x", which is no number, switches it off and enables the field again.
void tst_FieldVisibility::lineFieldAttributes()
{
    auto *a = qobject_cast<LineEdit *>(f->widget("a"));
    QVERIFY(a);
    f->handler->setAttributes(QStringLiteral("A"), QStringLiteral("NoEntry"), QStringLiteral("1"));
    QVERIFY(!a->isEnabled());
    QVERIFY(a->noEntry);
    f->handler->setAttributes(QStringLiteral("a"), QStringLiteral("noentry"), QStringLiteral("x"));
    QVERIFY(a->isEnabled());
    QVERIFY(!a->noEntry);
    // The picture is kept on the field and also installed as the input mask, where each 9 stands
    // for a required digit.
    f->handler->setAttributes(QStringLiteral("a"), QStringLiteral("picture"), QStringLiteral("999"));
    QCOMPARE(a->picture, QStringLiteral("999"));
    QCOMPARE(a->inputMask(), QStringLiteral("999"));
    f->handler->setAttributes(QStringLiteral("a"), QStringLiteral("hidden"), QStringLiteral("1"));
    QVERIFY(a->isHidden());
    f->handler->setAttributes(QStringLiteral("a"), QStringLiteral("hidden"), QStringLiteral("0"));
    QVERIFY(!a->isHidden());
    auto *notes = qobject_cast<TextEdit *>(f->widget("notes"));
    f->handler->setAttributes(QStringLiteral("notes"), QStringLiteral("noentry"), QStringLiteral("2"));
    QVERIFY(!notes->isEnabled());
    // Unknown attributes are ignored.
    f->handler->setAttributes(QStringLiteral("a"), QStringLiteral("sparkle"), QStringLiteral("1"));
    QVERIFY(!a->isHidden());
}

void tst_FieldVisibility::userChoiceWinsOverShow()
{
    // A dialog of its own: its saved choices apply at once.
    QVERIFY(!VisibilitySettings::awaitsContainer(f->form));
    // The value 1 is a saved choice to hide: the request to show the field that follows must leave
    // it hidden.
    VisibilitySettings::saveFieldOverride(f->form, QStringLiteral("a"), 1);
    f->handler->setAttributes(QStringLiteral("a"), QStringLiteral("hidden"), QStringLiteral("0"));
    QVERIFY(f->widget("a")->isHidden());
    // With a saved choice, noshow changes nothing.
    f->widget("a")->show();
    f->handler->setAttributes(QStringLiteral("a"), QStringLiteral("noshow"), QStringLiteral("1"));
    QVERIFY(!f->widget("a")->isHidden());
    f->handler->setAttributes(QStringLiteral("b"), QStringLiteral("noshow"), QStringLiteral("1"));
    QVERIFY(f->widget("b")->isHidden());
}

// The plain column name is enough to reach s_arr.price. The colour is stored in lower case, and
// noentry must reach both the delegate and the table view.
void tst_FieldVisibility::columnAttributes()
{
    auto *price = qobject_cast<LineEditDelegate *>(f->field("s_arr.price"));
    f->handler->setAttributes(QStringLiteral("price"), QStringLiteral("setcolor"), QStringLiteral("RED"));
    QCOMPARE(price->columnColor, QStringLiteral("red"));
    f->handler->setAttributes(QStringLiteral("price"), QStringLiteral("noentry"), QStringLiteral("1"));
    QVERIFY(price->readOnly);
    QVERIFY(f->table()->isReadOnlyColumn(1));
    f->handler->setAttributes(QStringLiteral("price"), QStringLiteral("hidden"), QStringLiteral("1"));
    QVERIFY(f->table()->isColumnHidden(1));
    f->handler->setAttributes(QStringLiteral("price"), QStringLiteral("hidden"), QStringLiteral("0"));
    QVERIFY(!f->table()->isColumnHidden(1));
}

// A plain file name is looked up in the directory where the test saves its image. A path that
// climbs out of it is refused with a message, and the picture shown before is removed.
void tst_FieldVisibility::defaultImageStaysInTheTransferDirectory()
{
    // A label field to show the image in.
    QDomDocument document;
    document.setContent(QStringLiteral(
        "<Form name=\"f_img\"><Grid><FormField name=\"formonly.photo\" colName=\"photo\" fieldId=\"0\">"
        "<Image pixelWidth=\"16\" pixelHeight=\"16\" posX=\"0\" posY=\"0\" gridWidth=\"4\"/></FormField></Grid>"
        "<RecordView tabName=\"formonly\"><Link colName=\"photo\" fieldIdRef=\"0\"/></RecordView></Form>"));
    f->form->setFormLayout(document);
    // Fetched only after setFormLayout(), as the field comes from the layout just loaded.
    auto *photo = qobject_cast<QLabel *>(f->widget("photo"));
    QVERIFY(photo);

    QImage image(4, 4, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before saving.
    image.fill(Qt::red);
    const QString inside = QDir(QDir::tempPath()).filePath(QStringLiteral("tst_default.png"));
    QVERIFY(image.save(inside));
    f->handler->setAttributes(QStringLiteral("photo"), QStringLiteral("defaultimage"), QStringLiteral("tst_default.png"));
    QVERIFY(!photo->pixmap().isNull());

    // Starts here so that the text searched for "refused" comes from the second request alone.
    StderrCapture capture;
    f->handler->setAttributes(QStringLiteral("photo"), QStringLiteral("defaultimage"),
                              QStringLiteral("../../etc/tst_default.png"));
    // The label held a picture a moment ago, so an empty pixmap shows that the refused request
    // cleared it.
    QVERIFY(photo->pixmap().isNull());
    QVERIFY(capture.text().contains(QStringLiteral("refused")));
    QFile::remove(inside);
}

// Both modules share a context and differ only in the company id. The handler's window belongs to
// company 100, so "TRAINING" may switch only that module, and "ECHT" switches it back.
void tst_FieldVisibility::trainingIconAndContainers()
{
    ContainerManager *manager = ContainerManager::instance();
    ModuleContainer *own = manager->getOrCreateModule(QStringLiteral("tst_ctx"), QStringLiteral("100"), 0);
    ModuleContainer *other = manager->getOrCreateModule(QStringLiteral("tst_ctx"), QStringLiteral("200"), 0);
    QVERIFY(own && other);
    ScreenHandlerTestAccess(f->handler).setWindowCompanyId(QStringLiteral("100"));
    // The field name is empty because this attribute concerns the window and not a field.
    f->handler->setAttributes(QString(), QStringLiteral("SetWindowIcon"), QStringLiteral("TRAINING"));
    QVERIFY(own->isTrainingMode());
    QVERIFY(!other->isTrainingMode());
    f->handler->setAttributes(QString(), QStringLiteral("setwindowicon"), QStringLiteral("ECHT"));
    QVERIFY(!own->isTrainingMode());
}

// The value is split at "|": "01" and "db1" turn up as firma and db in the log, the third part is
// the context type and the fourth the context value. With only two parts the type is MASTER.
void tst_FieldVisibility::dashboardIsCreatedOnce()
{
    StderrCapture capture;
    f->handler->setAttributes(QString(), QStringLiteral("dashboard"), QStringLiteral("01|db1"));
    DashboardView *first = f->handler->dashboard();
    QVERIFY(first);
    QCOMPARE(first->contextType(), QStringLiteral("MASTER"));
    QVERIFY(f->form->isAncestorOf(first));
    f->handler->setAttributes(QString(), QStringLiteral("dashboard"), QStringLiteral("01|db1|MASTER|42"));
    // The second request must reuse the view and only update it, so the pointer stays the same and
    // the form holds exactly one dashboard.
    QCOMPARE(f->handler->dashboard(), first);
    QCOMPARE(first->property("contextValue").toString(), QStringLiteral("42"));
    QCOMPARE(f->form->findChildren<DashboardView *>().size(), 1);
    QVERIFY(capture.text().contains(QStringLiteral("DEBUG dashboard: requesting background fill (firma=01 db=db1)")));
}

// Without a form the calls must return without touching a widget. setColumnLabel() also reports
// the missing form on stderr, so the capture has to exist before it runs.
void tst_FieldVisibility::nothingWithoutAForm()
{
    ScreenHandler bare;
    StderrCapture capture;
    bare.setFieldEnabled(QStringLiteral("a"), true, false, -1);
    bare.setScreenRecordEnabled(QStringLiteral("s_arr.*"), true, true);
    bare.setElementHidden(QStringLiteral("a"), true);
    bare.setFieldHidden(QStringLiteral("a"), true);
    bare.setAttributes(QStringLiteral("a"), QStringLiteral("hidden"), QStringLiteral("1"));
    bare.setColumnLabel(QStringLiteral("a"), QStringLiteral("x"));
    QVERIFY(capture.text().contains(QStringLiteral("DEBUG setColumnLabel: ERROR - no current form")));
}

TESK_TEST_MAIN(tst_FieldVisibility)
#include "tst_fieldvisibility.moc"
