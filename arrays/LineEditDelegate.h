#pragma once

#include <QDomElement>
#include <QPointer>
#include <QStyledItemDelegate>

// The delegate of one screen-array column: builds its cell editors from the column's form
// element and keeps a template field widget of it.
class LineEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    LineEditDelegate(QDomElement element, QObject *parent = nullptr);
    ~LineEditDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

    void setForm(QWidget *form) { m_form = form; }
    QWidget *form() const { return m_form; }
    // The field widget built once from the column element (a ComboBox for combo columns).
    QWidget *templateWidget() const { return m_template; }
    QDomElement element() const { return m_element; }

    int column = -1;
    bool readOnly = false;
    QString columnColor;

private:
    QDomElement m_element;
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_template;
};
