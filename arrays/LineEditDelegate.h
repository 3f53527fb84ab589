#pragma once

#include "FglTypes.h"

#include <QDomElement>
#include <QPointer>
#include <QStyledItemDelegate>

// The delegate of one screen-array column: builds its cell editors as real field widgets
// from the column's form element, wired to the form like form fields, and keeps a template
// field widget of the column that is never shown.
class LineEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    LineEditDelegate(QDomElement element, QObject *parent = nullptr);
    // An empty delegate: no element, no template, no form.
    explicit LineEditDelegate(QObject *parent = nullptr);
    ~LineEditDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void setForm(QWidget *form) { m_form = form; }
    QWidget *form() const { return m_form; }
    // The field widget built once from the column element (a ComboBox for combo columns).
    QWidget *templateWidget() const { return m_template; }
    QDomElement element() const { return m_element; }

    int column = -1;
    bool readOnly = false;
    QString columnColor;

public slots:
    void textChanged(QString text);

signals:
    void fieldEvent(Fgl::Event event, QWidget *widget);
    void nextfield();
    void prevfield();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QDomElement m_element;
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_template;
};
