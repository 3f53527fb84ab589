#include "FglForm.h"

#include <QRegularExpression>

FglForm::FglForm(QWidget *parent)
    : QWidget(parent)
{
}

QStringList FglForm::currentCellReference() const
{
    if (m_currentCell.size() == 3)
        return m_currentCell;
    return {QString(), QStringLiteral("0"), QString()};
}

void FglForm::setCurrentCellReference(const QStringList &reference)
{
    m_currentCell = reference;
}

QStringList FglForm::lastTableDrop() const
{
    return m_lastTableDrop;
}

void FglForm::setLastTableDrop(const QStringList &drop)
{
    m_lastTableDrop = drop;
}

QStringList FglForm::lastGanttDrop() const
{
    return m_lastGanttDrop;
}

void FglForm::setLastGanttDrop(const QStringList &drop)
{
    m_lastGanttDrop = drop;
}

int FglForm::findFieldIdByName(QString name) const
{
    static const QRegularExpression subscript(QStringLiteral("\\[[^\\]]*\\]"));
    name.remove(subscript);
    return m_fieldIds.value(name, -1);
}

void FglForm::addField(const QString &name, int id)
{
    m_fieldIds.insert(name, id);
}

void FglForm::checkState()
{
    ++m_stateChecks;
}

void FglForm::checkActions()
{
    ++m_actionChecks;
}

void FglForm::setFormName(const QString &name)
{
    m_formName = name;
    setObjectName(name);
}
