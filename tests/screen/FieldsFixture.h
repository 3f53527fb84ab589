/*
 * Builds a ready window with a known form for the screen tests and gives short ways to read its
 * fields and cells. The constructor creates the handler, opens the window and lays out the form
 * XML; a test then starts an INPUT or a DISPLAY ARRAY and drives the handler as the protocol
 * would. The dialog has to be started before calls that need a context. Two free functions read
 * and delete the incident files of one kind, which lie in a directory that outlives the fixture,
 * so a test that counts them has to remove old ones first.
 */
#pragma once

#include "Context.h"
#include "FglForm.h"
#include "Incidents.h"
#include "LineEditDelegate.h"
#include "ScreenHandler.h"
#include "TableModel.h"
#include "TableView.h"
#include "WidgetHelper.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTest>

// A program with one window laid out from form XML: a plain field "a", a record "s_rec" of
// the three fields b, c, d, a text field "notes", a grid label "Name:" on line 0, and a
// screen array "s_arr" of the columns qty, price and item with five rows; the record "s_rev"
// lists item and qty in that order.
inline const char *fieldsFormXml()
{
    // The fieldIdRef numbers tie the records to the fieldId of the fields and columns above, so
    // both must change together. s_rev refers to 7 and then 5, which are item and qty, table
    // columns 2 and 0. The constructor decodes the text as Latin-1, so it should stay plain ASCII.
    return R"xml(<Form name="f_fields" width="60" height="12"><VBox>
  <Grid>
    <Label text="Name:" posX="0" posY="0" gridWidth="5"/>
    <FormField name="formonly.a" colName="a" sqlTabName="formonly" sqlType="CHAR(10)" fieldId="0">
      <Edit width="10" posX="6" posY="0" gridWidth="10"/></FormField>
    <FormField name="s_rec.b" colName="b" sqlTabName="s_rec" sqlType="CHAR(10)" fieldId="1">
      <Edit width="10" posX="6" posY="1" gridWidth="10"/></FormField>
    <FormField name="s_rec.c" colName="c" sqlTabName="s_rec" sqlType="CHAR(10)" fieldId="2">
      <Edit width="10" posX="6" posY="2" gridWidth="10"/></FormField>
    <FormField name="s_rec.d" colName="d" sqlTabName="s_rec" sqlType="CHAR(10)" fieldId="3">
      <Edit width="10" posX="6" posY="3" gridWidth="10"/></FormField>
    <FormField name="formonly.notes" colName="notes" sqlTabName="formonly" sqlType="CHAR(40)" fieldId="4">
      <TextEdit width="20" height="2" posX="6" posY="4" gridWidth="20"/></FormField>
  </Grid>
  <Table tabName="s_arr" pageSize="5">
    <TableColumn name="s_arr.qty" colName="qty" sqlTabName="s_arr" sqlType="CHAR(10)" fieldId="5"><Edit width="5"/></TableColumn>
    <TableColumn name="s_arr.price" colName="price" sqlTabName="s_arr" sqlType="CHAR(10)" fieldId="6"><Edit width="8"/></TableColumn>
    <TableColumn name="s_arr.item" colName="item" sqlTabName="s_arr" sqlType="CHAR(10)" fieldId="7"><Edit width="10"/></TableColumn>
  </Table>
</VBox>
<RecordView tabName="formonly"><Link colName="a" fieldIdRef="0"/><Link colName="notes" fieldIdRef="4"/></RecordView>
<RecordView tabName="s_rec"><Link colName="b" fieldIdRef="1"/><Link colName="c" fieldIdRef="2"/><Link colName="d" fieldIdRef="3"/></RecordView>
<RecordView tabName="s_arr"><Link colName="qty" fieldIdRef="5"/><Link colName="price" fieldIdRef="6"/><Link colName="item" fieldIdRef="7"/></RecordView>
<RecordView tabName="s_rev"><Link colName="item" fieldIdRef="7"/><Link colName="qty" fieldIdRef="5"/></RecordView>
</Form>)xml";
}

// Owns the handler through a plain pointer and deletes it in the destructor, so a fixture must not
// be copied.
struct FieldsFixture
{
    FieldsFixture()
    {
        // A static call made before the handler exists, so that its construction already runs with
        // the setting.
        ScreenHandler::setRecording(false);
        handler = new ScreenHandler;
        // The window name w_fields, not the form name f_fields from the XML, is what the incident
        // texts show as the form.
        handler->createWindow(QStringLiteral("Fields"), QString(), 0, 0, 0, 0, QStringLiteral("w_fields"),
                              QStringLiteral("1"));
        // There is a current form only once the window has been created.
        form = handler->currForm();
        QDomDocument document;
        document.setContent(QString::fromLatin1(fieldsFormXml()));
        form->setFormLayout(document);
        form->resize(600, 400);
    }
    ~FieldsFixture() { delete handler; }

    QObject *field(const QString &name) const { return form->findFieldByName(name); }
    QWidget *widget(const QString &name) const { return qobject_cast<QWidget *>(field(name)); }
    QString text(const QString &name) const { return WidgetHelper::fieldText(field(name)); }
    // The table is reached as the parent of its qty column, so this works only with a form that
    // has s_arr.qty.
    TableView *table() const { return qobject_cast<TableView *>(field(QStringLiteral("s_arr.qty"))->parent()); }
    TableModel *model() const { return table()->tableModel(); }
    // Reads the source model and not the filter in front of it, so rows count from 0 in model
    // order whatever the view shows. Columns are 0 qty, 1 price, 2 item.
    QString cell(int row, int column) const { return model()->storedText(row, column); }

    // An INPUT of the given fields (names as the protocol sends them).
    void startInput(const QStringList &names, const QString &type = QStringLiteral("INPUT"))
    {
        // The dialog is opened first, then the fields are enabled in the order given.
        handler->setFormOpts(type, true, 0);
        for (const QString &name : names)
            handler->setFieldEnabled(name, true, false, -1);
    }
    // A DISPLAY ARRAY of s_arr with `rows` rows.
    void startDisplayArray(int rows)
    {
        // The options go to the current context, so the dialog must be opened before them.
        // MAXARRSIZE is the limit and ARRCOUNT the number of rows in use; with both equal,
        // startDisplayArray(4) gives a model of four rows in place of the five from the form.
        handler->setFormOpts(QStringLiteral("DISPLAYARRAY"), true, 0);
        handler->setScreenRecordEnabled(QStringLiteral("s_arr.*"), true, false);
        handler->getCurrentContext()->setOption(QStringLiteral("MAXARRSIZE"), rows);
        handler->getCurrentContext()->setOption(QStringLiteral("ARRCOUNT"), rows);
    }

    // Deleted by the destructor; the form below is borrowed from it and must not be used after
    // that.
    ScreenHandler *handler = nullptr;
    FglForm *form = nullptr;
};

// Incident files of one kind, oldest first.
inline QStringList incidentTexts(const QString &kind)
{
    // QDir::Name sorts by file name and not by time, so "oldest first" rests on names that sort in
    // the order of writing. A file that cannot be opened is left out and so lowers the count.
    const QDir dir(TESK::pendingIncidentDir());
    QStringList texts;
    for (const QString &name : dir.entryList({kind + QStringLiteral("_*.log")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

// Other kinds of incident stay in the directory, since the pattern starts with the kind and an
// underscore.
inline void removeIncidents(const QString &kind)
{
    const QDir dir(TESK::pendingIncidentDir());
    for (const QString &name : dir.entryList({kind + QStringLiteral("_*.log")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}
