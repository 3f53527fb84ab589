#pragma once

#include "Context.h"
#include "Edit.h"
#include "FglForm.h"
#include "MyFilter.h"
#include "StatusBar.h"
#include "TableModel.h"
#include "TableView.h"

#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QVBoxLayout>

// A form window built by hand: a layout root with `count` line fields named f0, f1, ...
// (the object name is what the handlers match), all in one dialog context, shown.
class FormFixture
{
public:
    explicit FormFixture(int count = 0)
    {
        form = new FglForm(QStringLiteral("w_test"), 0, 0);
        form->setFormName(QStringLiteral("f_test"));
        form->setStatusBar(new StatusBar(form));
        root = new QWidget;
        root->setLayout(new QVBoxLayout);
        form->setCentralWidget(root);
        form->setFormWidget(root);
        context = new Context(form);
        form->setContext(context);
        // Done by the form's constructor; repeated here without doubling it.
        QObject::connect(form, &FglForm::accepted, form, &FglForm::acceptTriggered, Qt::UniqueConnection);
        for (int i = 0; i < count; ++i)
            fields << addField(new Edit, QStringLiteral("f%1").arg(i));
        form->show();
    }
    ~FormFixture() { delete form; }

    template <class T>
    T *addField(T *widget, const QString &name)
    {
        widget->setObjectName(name);
        root->layout()->addWidget(widget);
        form->addInputWidget(widget);
        form->addFieldWidget(widget);
        context->addField(widget);
        widget->installEventFilter(form);
        if (root->isVisible())
            widget->show();
        return widget;
    }

    // Every field gets a BEFORE FIELD handler "b<i>" and an AFTER FIELD handler "a<i>".
    // BEFORE and AFTER FIELD handlers for every field but the one named skipped.
    void registerFieldHandlers(const QString &skipped = QString())
    {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i)->objectName() == skipped)
                continue;
            form->addFormEvent(handler(Fgl::BEFORE_FIELD, QStringLiteral("b%1").arg(i), fields.at(i)->objectName()));
            form->addFormEvent(handler(Fgl::AFTER_FIELD, QStringLiteral("a%1").arg(i), fields.at(i)->objectName()));
        }
    }

    static Fgl::Event handler(int type, const QString &id, const QString &attribute)
    {
        Fgl::Event event;
        event.type = type;
        event.id = id;
        event.attribute = attribute;
        return event;
    }

    QStringList queuedIds() const
    {
        QStringList ids;
        for (const Fgl::Event &event : form->eventQueue())
            ids << event.id;
        return ids;
    }

    // Whether the status line shows the text.
    bool statusLineShows(const QString &text) const
    {
        QStatusBar *bar = form->statusBar();
        if (bar->currentMessage().contains(text))
            return true;
        for (QLabel *label : bar->findChildren<QLabel *>()) {
            if (label->text().contains(text))
                return true;
        }
        return false;
    }

    FglForm *form = nullptr;
    QWidget *root = nullptr;
    Context *context = nullptr;
    QList<Edit *> fields;
};

// A screen array of `rows` x `columns` cells behind a sort proxy, as the form layout builds it.
struct ArrayFixture
{
    ArrayFixture(FormFixture &f, int rows, int columns)
    {
        view = new TableView;
        view->setTableName(QStringLiteral("s_rec"));
        model = new TableModel(rows, columns, view);
        proxy = new MyFilter(view);
        proxy->setSourceModel(model);
        view->setModel(proxy);
        f.addField(view, QStringLiteral("s_rec"));
    }

    // Shows the rows through a plain proxy sorted by column 0 in descending order in place of
    // the form's filter, which refuses client sorts; a test then sees whether view rows are
    // mapped back to the program's rows.
    void showDescending()
    {
        auto *sorting = new QSortFilterProxyModel(view);
        sorting->setSourceModel(model);
        sorting->sort(0, Qt::DescendingOrder);
        view->setModel(sorting);
        proxy = sorting;
    }

    TableView *view;
    TableModel *model;
    QSortFilterProxyModel *proxy;
};
