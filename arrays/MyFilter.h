#pragma once

#include <QDate>
#include <QPointer>
#include <QSortFilterProxyModel>

// The proxy between a screen array's TableModel and its view. The 4GL program owns the row
// order, so every column sort is refused and view rows stay model rows. The owner is the
// form window (passed as its QObject, so this file needs no widget header).
class MyFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // The owner also parents the filter, so the filter goes with its form.
    explicit MyFilter(QObject *owner = nullptr);
    ~MyFilter() override;

    QObject *owner() const { return m_owner.data(); }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QPointer<QObject> m_owner;
};

// The digit value of a character: its code minus that of "0".
int intFromChar(QChar c);
// A date laid out as dd?mm?yyyy; an invalid date for a text shorter than 10 characters.
QDate dateFromString(const QString &text);
