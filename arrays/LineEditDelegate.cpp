#include "LineEditDelegate.h"

#include <QWidget>

LineEditDelegate::LineEditDelegate(QDomElement element, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_element(element.cloneNode(true).toElement())
{
}

LineEditDelegate::~LineEditDelegate()
{
    delete m_template.data();
}

QWidget *LineEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    return QStyledItemDelegate::createEditor(parent, option, index);
}
