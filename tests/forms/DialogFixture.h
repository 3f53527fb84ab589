#pragma once

// A form window with a dialog context, line fields and one screen array (model, sort proxy,
// one column delegate per column), the way the form parser and the screen handler set it up.

#include "Context.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "MyFilter.h"
#include "TableModel.h"
#include "TableView.h"

#include <QDomElement>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include <memory>

struct DialogFixture
{
    explicit DialogFixture(int state, int rows = 0, int columns = 0)
        : form(std::make_unique<FglForm>(QStringLiteral("w_test"), 0, 0))
        , context(std::make_unique<Context>())
    {
        form->setFormName(QStringLiteral("f_test"));
        auto *central = new QWidget(form.get());
        layout = new QVBoxLayout(central);
        form->setCentralWidget(central);
        form->setState(Fgl::State(state));
        form->setContext(context.get());
        context->state = state;
        if (columns > 0) {
            view = new TableView(central);
            model = new TableModel(rows, columns, view);
            proxy = new MyFilter(view);
            proxy->setSourceModel(model);
            view->setModel(proxy);
            for (int c = 0; c < columns; ++c)
                view->setItemDelegateForColumn(c, new LineEditDelegate(QDomElement(), view));
            layout->addWidget(view);
        }
    }

    ~DialogFixture()
    {
        form->setContext(nullptr);
    }

    LineEdit *addLineEdit(const QString &name, const QString &text = QString())
    {
        auto *edit = new LineEdit(form->centralWidget());
        edit->setObjectName(name);
        edit->colName = name;
        edit->setText(text);
        // As after the end of an earlier dialog: the program's value is there, untouched.
        edit->setProperty("touched", false);
        layout->addWidget(edit);
        return edit;
    }

    void setCell(int row, int column, const QString &text)
    {
        model->setData(model->index(row, column), text, Qt::EditRole);
    }

    void fillColumn(int column, int rows)
    {
        for (int r = 0; r < rows; ++r)
            setCell(r, column, QString::number(r));
    }

    // Ten rows "0".."9" in one column, attached to the context, then sorted in descending
    // order. The form's own filter refuses that sort, so its rows stay in program order. With
    // `reorder` the view shows the rows through a plain proxy that does sort (view row 2 then
    // holds source row 7), so a test sees whether positions are mapped back to program rows.
    void attachDescendingTable(int state, bool reorder)
    {
        fillColumn(0, 10);
        if (reorder) {
            auto *sorting = new QSortFilterProxyModel(view);
            sorting->setSourceModel(model);
            view->setModel(sorting);
            proxy = sorting;
        }
        context->addScreenRecord(view, state == Fgl::INPUTARRAY);
        proxy->sort(0, Qt::DescendingOrder);
    }

    void addHandler(int type, const QString &id, const QString &attribute = QString())
    {
        Fgl::Event handler;
        handler.type = type;
        handler.id = id;
        handler.attribute = attribute;
        form->addFormEvent(handler);
    }

    std::unique_ptr<FglForm> form;
    std::unique_ptr<Context> context;
    QVBoxLayout *layout = nullptr;
    TableView *view = nullptr;
    TableModel *model = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
};
