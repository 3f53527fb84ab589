#pragma once

#include "FglForm.h"
#include "TableModel.h"
#include "TableView.h"
#include "WidgetHelper.h"

#include <QDomDocument>
#include <QStringList>

#include <memory>

// Header only: tesk_testsupport does not link the forms; the tests that use this do.
// A form built by the real form builder from form XML: screen arrays (name and 4GL column
// names) and plain fields, filled the way the screen handler fills them.
struct ArrayForm
{
    struct Table
    {
        QString name;
        QStringList columns;
    };

    explicit ArrayForm(const QList<Table> &tables, const QStringList &fields = {})
        : form(std::make_unique<FglForm>(QStringLiteral("w_test"), 0, 0))
    {
        QDomDocument document;
        document.setContent(formXml(tables, fields));
        form->setFormLayout(document);
        form->resize(800, 600);
    }

    // The form XML of those arrays and fields (all CHAR(40), fields in the record "formonly").
    static QString formXml(const QList<Table> &tables, const QStringList &fields = {})
    {
        QString xml = QStringLiteral("<Form name=\"f_test\" width=\"80\" height=\"20\"><VBox>");
        int id = 0;
        QString records;
        if (!fields.isEmpty()) {
            xml += QStringLiteral("<Grid>");
            records += QStringLiteral("<RecordView tabName=\"formonly\">");
            for (int i = 0; i < fields.size(); ++i) {
                xml += QStringLiteral("<FormField name=\"formonly.%1\" colName=\"%1\" sqlTabName=\"formonly\" "
                                      "sqlType=\"CHAR(40)\" fieldId=\"%2\"><Edit width=\"20\" posX=\"0\" "
                                      "posY=\"%3\" gridWidth=\"20\"/></FormField>")
                           .arg(fields.at(i))
                           .arg(id)
                           .arg(i);
                records += QStringLiteral("<Link colName=\"%1\" fieldIdRef=\"%2\"/>").arg(fields.at(i)).arg(id);
                ++id;
            }
            xml += QStringLiteral("</Grid>");
            records += QStringLiteral("</RecordView>");
        }
        for (const Table &table : tables) {
            xml += QStringLiteral("<Table tabName=\"%1\" pageSize=\"5\">").arg(table.name);
            records += QStringLiteral("<RecordView tabName=\"%1\">").arg(table.name);
            for (const QString &column : table.columns) {
                xml += QStringLiteral("<TableColumn name=\"%1.%2\" colName=\"%2\" sqlType=\"CHAR(40)\" "
                                      "fieldId=\"%3\"><Edit width=\"10\"/></TableColumn>")
                           .arg(table.name, column)
                           .arg(id);
                records += QStringLiteral("<Link colName=\"%1\" fieldIdRef=\"%2\"/>").arg(column).arg(id);
                ++id;
            }
            xml += QStringLiteral("</Table>");
            records += QStringLiteral("</RecordView>");
        }
        return xml + QStringLiteral("</VBox>") + records + QStringLiteral("</Form>");
    }

    TableView *table(const QString &name) const { return form->findChild<TableView *>(name); }

    // Replaces the array's rows, one list of cell texts per row.
    void fill(const QString &name, const QList<QStringList> &rows) const
    {
        TableView *view = table(name);
        view->setArrCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                view->setText(rows.at(r).at(c), r, c);
    }

    void setField(const QString &name, const QString &value) const
    {
        WidgetHelper::setFieldText(form->findFieldByName(name), value);
    }
    QString field(const QString &name) const { return WidgetHelper::fieldText(form->findFieldByName(name)); }

    std::unique_ptr<FglForm> form;
};
