/*
 * Turns the rows of a result array into one setOlap(...) script for the page and turns the page's
 * title changes back into form fields and actions. A rebuild finds the columns, reads the slice
 * from form fields and the s_olap_meta array, then builds the JSON and pushes it through
 * ScriptedPane. The slice members set there are shared state: the payload carries them, and a
 * later drill-up takes its dimension from them. In the other direction, a title with the right
 * prefix is split into command and query, fields are filled, and then the action is sent.
 */
#include "OlapWidget.h"

#include "FglForm.h"
#include "TableView.h"
#include "ViewSupport.h"
#include "WidgetHelper.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace {

// "Zeit.Monat" is dimension Zeit, level Monat; without a "." all of it is the dimension.
void splitAxis(const QString &text, QString *dim, QString *level)
{
    // Only the first dot splits, so "Zeit.Monat.Tag" gives the level "Monat.Tag". Without a dot
    // the level is empty.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    *dim = (dot < 0 ? text : text.left(dot)).trimmed();
    *level = dot < 0 ? QString() : text.mid(dot + 1).trimmed();
}

} // namespace

OlapWidget::OlapWidget(TableView *view, QWidget *parent)
    : ScriptedPane(view, QStringLiteral("OlapWidget"), QSize(420, 260),
                   WebPane::NeverFocused | WebPane::ConsoleToStderr, QUrl(QStringLiteral("qrc:/web/tesk_olap.html")),
                   ">>> Olap: tesk_olap.html failed to load\n", parent)
{
    // The pane is null where there is no web engine; then no title can arrive and the widget sends
    // no actions.
    if (WebPane *page = pane())
        connect(page, &WebPane::titleChanged, this, &OlapWidget::onTitleChanged);
}

// Walks up the parents on each call instead of keeping a pointer, so it follows a reparented
// widget. Null while no ancestor is an FglForm; callers must check.
FglForm *OlapWidget::form() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *found = qobject_cast<FglForm *>(w))
            return found;
    }
    return nullptr;
}

// A missing form or field reads as empty text, which resolveSlice treats like an axis or total
// that is not set.
QString OlapWidget::fieldText(const QString &name) const
{
    FglForm *f = form();
    QObject *field = f ? f->findFieldByName(name) : nullptr;
    return field ? WidgetHelper::fieldText(field) : QString();
}

// Does nothing when the form or the field is missing.
void OlapWidget::setField(const QString &name, const QString &value)
{
    FglForm *f = form();
    if (QObject *field = f ? f->findFieldByName(name) : nullptr)
        WidgetHelper::setFieldText(field, value);
}

// Matches by the end of the lower-cased name, so a prefix on the column name does not matter.
// takeColumnNames succeeds once, so the indexes found then stay for the widget's life; a column
// not found stays -1.
void OlapWidget::resolveColumns()
{
    QStringList names;
    if (!takeColumnNames(&names))
        return;
    for (int c = 0; c < names.size(); ++c) {
        const QString &name = names.at(c);
        if (name.endsWith(QLatin1String("dim1")))
            m_dim1Column = c;
        else if (name.endsWith(QLatin1String("dim2")))
            m_dim2Column = c;
        else if (name.endsWith(QLatin1String("wert1")))
            m_wert1Column = c;
    }
    fprintf(stderr, ">>> Olap columns: dim1=%d dim2=%d wert1=%d (of %d)\n", m_dim1Column, m_dim2Column,
            m_wert1Column, int(names.size()));
}

void OlapWidget::resolveSlice()
{
    splitAxis(fieldText(QStringLiteral("os_akt_zeilen")), &m_rowDim, &m_rowLevel);
    splitAxis(fieldText(QStringLiteral("os_akt_spalten")), &m_colDim, &m_colLevel);
    m_grandTotal = fieldText(QStringLiteral("os_total1")).trimmed();
    // Starting values for a slice that the meta array does not describe: rows can be drilled,
    // columns only if a column dimension is set, and neither axis goes up. They are reset on each
    // rebuild so that nothing is left from the slice before.
    m_drillRow = true;
    m_drillCol = !m_colDim.isEmpty();
    m_upRow = false;
    m_upCol = false;

    FglForm *f = form();
    auto *meta = f ? f->findChild<TableView *>(QStringLiteral("s_olap_meta")) : nullptr;
    QAbstractItemModel *model = meta ? ViewSupport::arrayModel(meta->model()) : nullptr;
    // Without the meta array the field texts and the starting values above stand as they are.
    if (!model)
        return;
    int artColumn = -1;
    int nameColumn = -1;
    int levelsColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString name = meta->getColumnName(c).toLower();
        if (name.endsWith(QLatin1String("art")))
            artColumn = c;
        else if (name.endsWith(QLatin1String("name")))
            nameColumn = c;
        else if (name.endsWith(QLatin1String("ebenen")))
            levelsColumn = c;
    }
    QStringList dimensions;
    // Places the current level in its dimension's list, ordered from coarse to fine. With Jahr,
    // Quartal, Monat: Jahr is position 0, so drill but no up; Quartal allows both; Monat is last,
    // so up but no drill. An unknown or empty level leaves the flags untouched.
    auto position = [](const QStringList &levels, const QString &level, bool *drill, bool *up) {
        const qsizetype p = levels.indexOf(level);
        if (p < 0)
            return;
        *drill = p != levels.size() - 1;
        *up = p > 0;
    };
    for (int r = 0; r < model->rowCount(); ++r) {
        // Only rows marked "D" describe dimensions. If the column is missing, cellText gives empty
        // text and each row is skipped.
        if (ViewSupport::cellText(model, r, artColumn).trimmed() != QLatin1String("D"))
            continue;
        const QString name = ViewSupport::cellText(model, r, nameColumn).trimmed();
        QStringList levels;
        // "Jahr > Quartal > Monat" becomes three trimmed names; the trimming matters because the
        // level is compared exactly.
        for (const QString &level :
             ViewSupport::cellText(model, r, levelsColumn).trimmed().split(QLatin1Char('>'), Qt::SkipEmptyParts))
            levels << level.trimmed();
        if (dimensions.size() < 2)
            dimensions << name;
        if (name == m_rowDim)
            position(levels, m_rowLevel, &m_drillRow, &m_upRow);
        else if (name == m_colDim)
            position(levels, m_colLevel, &m_drillCol, &m_upCol);
    }
    if (m_rowDim.isEmpty())
        m_rowDim = dimensions.value(0);
    if (m_colDim.isEmpty())
        m_colDim = dimensions.value(1);
    if (m_colDim.isEmpty())
        m_drillCol = false;
}

QString OlapWidget::buildOlapCall()
{
    const QAbstractItemModel *model = itemModel();
    // The row member and the value are required. The second dimension may be missing: its index -1
    // makes cellText return empty text, which gives a table with a single unnamed column.
    if (!model || m_dim1Column < 0 || m_wert1Column < 0)
        return QString();
    QJsonArray rows;
    const int count = model->rowCount();
    for (int r = 0; r < count; ++r) {
        const QString row = ViewSupport::cellText(model, r, m_dim1Column).trimmed();
        const QString column = ViewSupport::cellText(model, r, m_dim2Column).trimmed();
        const QString value = ViewSupport::cellText(model, r, m_wert1Column).trimmed();
        // Skips rows that are blank in all three cells; otherwise they would reach the page as a
        // nameless member with value 0.
        if (row.isEmpty() && column.isEmpty() && value.isEmpty())
            continue;
        // The value goes out as a number, not as text: "1234.5" and "1.234,50" become 1234.5 and
        // 1234.5, an empty value 0.
        rows.append(QJsonObject{{QStringLiteral("r"), row},
                                {QStringLiteral("c"), column},
                                {QStringLiteral("v"), ViewSupport::parseNumber(value)}});
    }
    if (rows.isEmpty())
        return QString();
    QJsonObject payload{{QStringLiteral("rows"), rows},
                        {QStringLiteral("rowDim"), m_rowDim},
                        {QStringLiteral("rowLevel"), m_rowLevel},
                        {QStringLiteral("colDim"), m_colDim},
                        {QStringLiteral("colLevel"), m_colLevel},
                        {QStringLiteral("drillRow"), m_drillRow},
                        {QStringLiteral("drillCol"), m_drillCol},
                        {QStringLiteral("upRow"), m_upRow},
                        {QStringLiteral("upCol"), m_upCol},
                        {QStringLiteral("view"), QStringLiteral("cross")}};
    // An empty total is left out, since parseNumber would turn it into 0 and the page could not
    // tell it from a real total of zero.
    if (!m_grandTotal.isEmpty())
        payload.insert(QStringLiteral("grand"), ViewSupport::parseNumber(m_grandTotal));
    // JSON is passed directly as the script's argument. A "%1" inside the data is harmless,
    // because a single arg() replaces markers only in the template.
    return QStringLiteral("setOlap(%1)").arg(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
}

void OlapWidget::rebuildFromModel()
{
    // The order matters: buildOlapCall reads the column indexes and the slice members that the two
    // calls before it set.
    resolveColumns();
    resolveSlice();
    const QString call = buildOlapCall();
    // Nothing is pushed for an empty result, so the script pushed last stays the current one.
    if (call.isEmpty())
        return;
    push(call);
}

void OlapWidget::onTitleChanged(const QString &title)
{
    static const QString prefix = QStringLiteral("teskolap:");
    if (!title.startsWith(prefix) || !form())
        return;
    const QString rest = title.mid(prefix.size());
    qsizetype end = rest.size();
    // The command ends at the first "?" or "&". "teskolap:drill?dim=Zeit&level=Monat" gives the
    // command "drill" and two parameters; after a leading "&" the query stays empty.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i) == QLatin1Char('?') || rest.at(i) == QLatin1Char('&')) {
            end = i;
            break;
        }
    }
    const QString command = rest.left(end);
    const QUrlQuery query(end < rest.size() && rest.at(end) == QLatin1Char('?') ? rest.mid(end + 1) : QString());
    if (command == QLatin1String("drill")) {
        // The three fields are filled before the action is sent, so that they already hold the
        // clicked member when olap_drill goes out.
        setField(QStringLiteral("od_dim"), query.queryItemValue(QStringLiteral("dim"), QUrl::FullyDecoded));
        setField(QStringLiteral("od_ebene"), query.queryItemValue(QStringLiteral("level"), QUrl::FullyDecoded));
        setField(QStringLiteral("od_member"), query.queryItemValue(QStringLiteral("member"), QUrl::FullyDecoded));
        if (FglForm *f = form())
            f->sendOnAction(QStringLiteral("olap_drill"));
    } else if (command == QLatin1String("drillup")) {
        // The page names only the axis; the dimension comes from the last rebuild. A value other
        // than "row" means the column axis.
        const bool row = query.queryItemValue(QStringLiteral("axis")) == QLatin1String("row");
        setField(QStringLiteral("od_dim"), row ? m_rowDim : m_colDim);
        if (FglForm *f = form())
            f->sendOnAction(QStringLiteral("olap_drillup"));
    } else if (command == QLatin1String("reset")) {
        if (FglForm *f = form())
            f->sendOnAction(QStringLiteral("olap_reset"));
    }
}
