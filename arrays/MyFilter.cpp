/*
 * Passes a source model through to a view and keeps the view from reordering it. sort() refuses
 * real columns with a line on stderr, and headers come straight from the source. lessThan compares
 * two cells by the data type that the TableModel reports for the column, using the text helpers
 * here for amounts and dates.
 */
#include "MyFilter.h"

#include "FglTypes.h"
#include "TableModel.h"

#include <cstdio>

MyFilter::MyFilter(QObject *owner)
    : QSortFilterProxyModel(owner)
    , m_owner(owner)
{
}

MyFilter::~MyFilter() = default;

QVariant MyFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return QVariant();
    // The section is handed on unmapped, which relies on the proxy keeping the source's order.
    return sourceModel()->headerData(section, orientation, role);
}

void MyFilter::sort(int column, Qt::SortOrder order)
{
    // A negative column means "unsorted" to the base class and restores the source order, so it is
    // let through.
    if (column < 0) {
        QSortFilterProxyModel::sort(column, order);
        return;
    }
    std::fprintf(stderr,
                 ">>> MyFilter::sort col=%d \u2014 BLOCKED (client reorder desyncs the 4GL order; "
                 "sort is server-side via F29)\n",
                 column);
    std::fflush(stderr);
}

int intFromChar(QChar c)
{
    return c.unicode() - QChar(QLatin1Char('0')).unicode();
}

// "24.12.2023" gives day 24, month 12, year 2023. The separators at positions 2 and 5 are not
// read, so any character may stand there.
QDate dateFromString(const QString &text)
{
    if (text.size() < 10)
        return QDate();
    const int day = intFromChar(text.at(0)) * 10 + intFromChar(text.at(1));
    const int month = intFromChar(text.at(3)) * 10 + intFromChar(text.at(4));
    const int year = intFromChar(text.at(6)) * 1000 + intFromChar(text.at(7)) * 100
        + intFromChar(text.at(8)) * 10 + intFromChar(text.at(9));
    return QDate(year, month, day);
}

namespace {

// Whichever of "." and "," stands later in DBMONEY is the decimal sign, the other one groups
// digits. With "," the text "1.234,50" becomes "1234.50"; with neither, "." counts as grouping.
float moneyNumber(QString text)
{
    const QString dbmoney = Fgl::env.value(QStringLiteral("DBMONEY"));
    const qsizetype d = dbmoney.lastIndexOf(QLatin1Char('.'));
    const qsizetype k = dbmoney.lastIndexOf(QLatin1Char(','));
    const QChar grouping = k < d ? QLatin1Char(',') : QLatin1Char('.');
    text.remove(grouping);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text.toFloat();
}

} // namespace

bool MyFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const auto *model = qobject_cast<const TableModel *>(sourceModel());
    const int type = model ? model->columnDataType(left.column()) : -1;
    // -1 means that no column type is known; such columns compare as the base class does.
    if (type < 0 || type > 17)
        return QSortFilterProxyModel::lessThan(left, right);
    const QVariant l = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant r = sourceModel()->data(right, Qt::DisplayRole);
    switch (type) {
    case 0: case 11: case 12: case 13: case 15:
        return l.toString().toLower() < r.toString().toLower();
    case 1: case 2: case 6: case 16: case 17:
        return l.toInt() < r.toInt();
    case 3: case 4: case 5: case 8:
        return moneyNumber(l.toString()) < moneyNumber(r.toString());
    case 7: case 10: {
        const QString a = l.toString();
        const QString b = r.toString();
        if (a.isEmpty())
            return true;
        if (b.isEmpty())
            return false;
        return dateFromString(a) < dateFromString(b);
    }
    default:
        return QSortFilterProxyModel::lessThan(left, right);
    }
}
