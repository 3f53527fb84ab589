#pragma once

#include "Context.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "MyFilter.h"
#include "TableModel.h"
#include "TableView.h"

#include <QDomDocument>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>
#include <memory>

// A screen array wired the way the form builder wires one: model, filter and view inside the
// layout widget of a real form with a real dialog context and one line-field delegate per
// column. The dialog's handlers are registered with the form, so every probe of the view is
// answered by the form's own handler matching.
inline QDomElement columnElement(const QString &colName, const QString &kind = QStringLiteral("Edit"),
                                 const QString &inner = QString())
{
    // Every document stays alive, so no element a test holds dangles.
    static QList<QDomDocument> documents;
    documents.append(QDomDocument());
    QDomDocument &document = documents.last();
    document.setContent(QStringLiteral("<FormField name=\"f_%1\" colName=\"%1\" sqlType=\"CHAR(10)\" fieldId=\"1\">"
                                       "<%2 width=\"10\">%3</%2></FormField>")
                            .arg(colName, kind, inner));
    return document.documentElement();
}

struct ArrayFixture
{
    explicit ArrayFixture(int rows = 5, const QStringList &columns = {QStringLiteral("a"), QStringLiteral("b")})
    {
        form = std::make_unique<FglForm>(QStringLiteral("w_test"), 0, 0);
        form->setContext(new Context(form.get()));
        model = new TableModel(rows, int(columns.size()), form.get());
        filter = new MyFilter(form.get());
        root = new QWidget;
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TableView(form.get());
        layout->addWidget(view);
        filter->setSourceModel(model);
        view->setModel(filter);
        model->setTableView(view);
        QObject::connect(view->selectionModel(), SIGNAL(currentChanged(QModelIndex,QModelIndex)), view,
                         SLOT(fieldChanged(QModelIndex,QModelIndex)));
        for (int c = 0; c < columns.size(); ++c) {
            view->setColumnName(c, columns.at(c));
            auto *delegate = new LineEditDelegate(columnElement(columns.at(c)), view);
            delegate->setObjectName(columns.at(c));
            delegate->setForm(form.get());
            delegate->column = c;
            view->setItemDelegateForColumn(c, delegate);
        }
        form->setCentralWidget(root);
        form->setFormWidget(root);
        form->resize(400, 300);
    }

    // What the dialog context does when it adds the array as its screen record.
    void startDialog(bool input, int maxArrSize, int arrCount)
    {
        form->setState(input ? Fgl::INPUTARRAY : Fgl::DISPLAYARRAY);
        view->setInputArray(input);
        view->setInputEnabled(input);
        view->setEnabled(true);
        context()->setOption(QStringLiteral("MAXARRSIZE"), maxArrSize);
        context()->setOption(QStringLiteral("ARRCOUNT"), arrCount);
        view->setMaxArrSize(maxArrSize);
        view->setArrCount(arrCount);
    }

    // A handler the 4GL program registered for the running dialog.
    void addHandler(int type, const QString &id, const QString &attribute = QString())
    {
        Fgl::Event handler;
        handler.type = type;
        handler.id = id;
        handler.attribute = attribute;
        form->addFormEvent(handler);
    }

    // Puts the cursor on a cell while the program is busy: no events, as at dialog start.
    void placeQuietly(int row, int column)
    {
        form->setWaitingForResponse(false);
        view->setCurrentIndex(filter->index(row, column));
        form->setWaitingForResponse(true);
    }

    LineEditDelegate *delegate(int column) const
    {
        return qobject_cast<LineEditDelegate *>(view->itemDelegateForColumn(column));
    }

    LineEdit *templateEdit(int column) const { return qobject_cast<LineEdit *>(delegate(column)->templateWidget()); }

    Context *context() const { return form->context(); }
    int option(const char *name) const { return context()->option(QLatin1String(name)); }

    std::unique_ptr<FglForm> form;
    TableModel *model = nullptr;
    MyFilter *filter = nullptr;
    QWidget *root = nullptr;
    TableView *view = nullptr;
};
