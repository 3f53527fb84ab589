/*
 * Turns table rows into one script call that gives a chart page its categories, series and
 * presets. Columns are recognised by the endings of their names, and those without a known ending
 * become value series. A rebuild resolves the columns, collects the usable rows once, reads each
 * value column over exactly those rows, and pushes the resulting JSON. When nothing can be drawn
 * the call is empty and nothing is pushed.
 */
#include "KpiGraphWidget.h"

#include "TableView.h"
#include "ViewSupport.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Converting a double outside the int range is undefined in C++, so large values are clamped
// first. Otherwise the fraction is dropped: 3.9 gives 3 and -3.9 gives -3.
int truncated(double value)
{
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(std::trunc(value));
}

// "yyyy-MM-dd" of a date text in one of the formats 4GL programs send; empty when none fits.
QString toIsoDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDate date = QDate::fromString(trimmed, Qt::ISODate);
    static const char *const formats[] = {"dd.MM.yyyy", "MM/dd/yyyy", "dd/MM/yyyy", "yyyy/MM/dd", "dd-MM-yyyy"};
    // The first format that fits wins, so the order settles ambiguous texts. "03/04/2024" is read
    // as 4 March, while "25/04/2024" fails as month first and becomes 25 April.
    for (const char *format : formats) {
        if (date.isValid())
            break;
        date = QDate::fromString(trimmed, QLatin1String(format));
    }
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// "7 Tage, 30 Tage,,Alle" gives the presets 7 and 30.
QJsonArray presetsOf(const QString &text)
{
    QJsonArray presets;
    const QStringList parts = text.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        qsizetype digits = 0;
        // Only leading digits count. "7 Tage" gives 7 with the whole text as label; "Alle" leaves
        // an empty text, toInt fails and the part is dropped, as are zero and numbers too large
        // for an int.
        while (digits < part.size() && part.at(digits) >= QLatin1Char('0') && part.at(digits) <= QLatin1Char('9'))
            ++digits;
        bool ok = false;
        const int n = part.left(digits).toInt(&ok);
        if (ok && n > 0)
            presets.append(QJsonObject{{QStringLiteral("label"), part}, {QStringLiteral("n"), n}});
    }
    return presets;
}

QString twoDigits(int value)
{
    // Pads to a width of two: 7 becomes "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

KpiGraphWidget::KpiGraphWidget(TableView *view, const QString &kind, QWidget *parent)
    : ScriptedPane(view, QStringLiteral("KpiGraphWidget"), QSize(360, 220), WebPane::NeverFocused,
                   QUrl(QStringLiteral("qrc:/web/tesk_chart.html")),
                   ">>> KpiGraph: tesk_chart.html failed to load\n", parent)
    , m_chartKind(kind.isEmpty() ? QStringLiteral("graph") : kind)
{
}

void KpiGraphWidget::resolveColumns()
{
    QStringList names;
    // Without new names the columns found earlier stay in force, so calling this repeatedly is
    // harmless.
    if (!takeColumnNames(&names))
        return;
    m_valueColumns.clear();
    for (int c = 0; c < names.size(); ++c) {
        const QString &name = names.at(c);
        if (name.endsWith(QLatin1String("datum")))
            m_dateColumn = c;
        else if (name.endsWith(QLatin1String("jahr")))
            m_yearColumn = c;
        else if (name.endsWith(QLatin1String("monat")))
            m_monthColumn = c;
        else if (name.endsWith(QLatin1String("presets")))
            m_presetsColumn = c;
        else if (name.endsWith(QLatin1String("label1")))
            m_label1Column = c;
        else if (name.endsWith(QLatin1String("label2")))
            m_label2Column = c;
        else if (name.endsWith(QLatin1String("label")))
            m_labelColumn = c;
        else
            m_valueColumns << c;
    }
    fprintf(stderr, ">>> Chart(%s): datum=%d jahr=%d monat=%d values=%d label=%d/%d/%d presets=%d\n",
            qPrintable(m_chartKind), m_dateColumn, m_yearColumn, m_monthColumn, int(m_valueColumns.size()),
            m_labelColumn, m_label1Column, m_label2Column, m_presetsColumn);
}

// Builds the call text, or an empty string when there are no value columns, no usable rows or no
// series left.
QString KpiGraphWidget::buildSeriesCall()
{
    resolveColumns();
    const QAbstractItemModel *model = itemModel();
    if (!model || m_valueColumns.isEmpty() || model->rowCount() == 0)
        return QString();
    auto cell = [model](int row, int column) { return ViewSupport::cellText(model, row, column); };

    // One pass over the rows picks the used ones and keeps their categories.
    QList<int> used;
    QJsonArray cats;
    QString axis = QStringLiteral("cat");
    bool allDates = true;
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        // A date column takes precedence over year and month.
        if (m_dateColumn >= 0) {
            const QString text = cell(r, m_dateColumn).trimmed();
            if (text.isEmpty())
                continue;
            const QString iso = toIsoDate(text);
            // One unreadable date is enough to turn the whole axis into plain categories. Its raw
            // text is kept as the category, so the row is not lost.
            allDates = allDates && !iso.isEmpty();
            cats.append(iso.isEmpty() ? text : iso);
        } else {
            const int year = truncated(ViewSupport::parseNumber(cell(r, m_yearColumn)));
            const int month = truncated(ViewSupport::parseNumber(cell(r, m_monthColumn)));
            // Rows with neither year nor month are treated as blank and skipped.
            if (year == 0 && month == 0)
                continue;
            // Month 3 of 2024 becomes "03/24".
            cats.append(QStringLiteral("%1/%2").arg(twoDigits(month), twoDigits(year % 100)));
        }
        // Grows together with cats, so the n-th value of each series belongs to the n-th category.
        used << r;
    }
    if (used.isEmpty())
        return QString();
    if (m_dateColumn >= 0 && allDates)
        axis = QStringLiteral("day");
    // Series names and presets are read from the first used row alone.
    const int reference = used.first();

    const bool graph = m_chartKind == QLatin1String("graph");
    QJsonArray series;
    for (qsizetype i = 0; i < m_valueColumns.size(); ++i) {
        const int column = m_valueColumns.at(i);
        // Tied to the column position, so when the bar series is left out the next column remains
        // a line.
        const bool bar = graph && i == 0;
        QJsonArray data;
        bool allZero = true;
        for (int r : used) {
            const double value = ViewSupport::parseNumber(cell(r, column));
            allZero = allZero && value == 0.0;
            data.append(value);
        }
        // Bars that are zero throughout are dropped, but lines of zeros are kept.
        if (bar && allZero)
            continue;
        QString name;
        if (!graph)
            name = cell(reference, m_labelColumn).trimmed();
        else if (bar)
            name = m_label1Column >= 0 ? cell(reference, m_label1Column).trimmed() : QStringLiteral("Umsatz");
        else
            name = m_label2Column >= 0 ? cell(reference, m_label2Column).trimmed() : QStringLiteral("Rohertrag");
        series.append(QJsonObject{{QStringLiteral("name"), name},
                                  {QStringLiteral("role"), bar ? QStringLiteral("bar") : QStringLiteral("line")},
                                  {QStringLiteral("data"), data}});
    }
    if (series.isEmpty())
        return QString();

    const QJsonArray presets = m_presetsColumn >= 0 ? presetsOf(cell(reference, m_presetsColumn)) : QJsonArray();
    const QJsonObject payload{{QStringLiteral("axis"), axis},
                              {QStringLiteral("cats"), cats},
                              {QStringLiteral("series"), series},
                              {QStringLiteral("presets"), presets}};
    // The compact JSON is placed straight into the call as a script object, so the page has no
    // text to parse.
    return QStringLiteral("setSeries(%1)").arg(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
}

void KpiGraphWidget::rebuildFromModel()
{
    resolveColumns();
    if (m_valueColumns.isEmpty())
        return;
    const QString call = buildSeriesCall();
    // Nothing is pushed for an empty call, so this rebuild does not replace what was sent before.
    if (call.isEmpty())
        return;
    push(call);
}
