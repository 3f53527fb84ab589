/*
 * Keeps the members of one dialog in the order they were added and turns them into the values and
 * secret flags of a reply. addField and addScreenRecord fill m_fields and prepare each member;
 * addField reads state and WITHOUT_DEFAULTS at that moment, so both have to be set before the
 * fields come. Option changes and row changes pass through checkOptions, which pushes the stored
 * limits to the attached tables. collectScreenRecord walks the same list for values and for
 * secrets, so their positions match.
 */
#include "Context.h"

#include "FglDates.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "Trace.h"
#include "TableModel.h"
#include "TableView.h"
#include "TextHelpers.h"
#include "WidgetHelper.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

namespace {

// Row of an index in the model under the view's sort and filter model.
int contextSourceRow(const QModelIndex &index)
{
    // In a sorted or filtered view the row shown and the row of the data differ; an index of any
    // other model is taken as a data row already.
    if (const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model()))
        return proxy->mapToSource(index).row();
    return index.row();
}

QString objectText(const QObject *object)
{
    if (!object)
        return QStringLiteral("null");
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(object->metaObject()->className()),
                                         object->objectName());
}

} // namespace

Context::Context(QObject *parent)
    : QObject(parent)
{
    trace("Context", QStringLiteral("QObject *parent"));
}

Context::~Context()
{
    trace("~Context", QString());
}

void Context::trace(const char *function, const QString &arguments) const
{
    TESK::trace(QStringLiteral("Context"), QString::fromLatin1(function), arguments);
}

bool Context::contains(const QObject *object) const
{
    // A destroyed member's address may come back as a new object: only the list tells.
    if (!m_added.contains(object))
        return false;
    for (const QPointer<QObject> &entry : m_fields) {
        if (entry.data() == object)
            return true;
    }
    return false;
}

QList<QObject *> Context::fieldObjects() const
{
    QList<QObject *> result;
    result.reserve(m_fields.size());
    for (const QPointer<QObject> &entry : m_fields)
        result << entry.data();
    return result;
}

// Gives one entry per member, so positions match fieldObjects. A delegate is replaced by its
// parent, so a table with three listed column delegates appears three times.
QList<QWidget *> Context::fieldList() const
{
    trace("fieldList", QString());
    QList<QWidget *> result;
    result.reserve(m_fields.size());
    for (const QPointer<QObject> &entry : m_fields) {
        QObject *object = entry.data();
        if (qobject_cast<QStyledItemDelegate *>(object))
            object = object->parent();
        result << qobject_cast<QWidget *>(object);
    }
    return result;
}

// Finds only tables that are members themselves. A table known just through its column delegates
// is left out, so setOption and checkOptions do not reach it.
QList<QTableView *> Context::tables() const
{
    QList<QTableView *> result;
    for (const QPointer<QObject> &entry : m_fields) {
        if (auto *table = qobject_cast<QTableView *>(entry.data()))
            result << table;
    }
    return result;
}

// Enables the member, fills in its default text while WITHOUT_DEFAULTS is 0 or missing, and for
// CONSTRUCT lifts the limits of a line edit. A null or already listed object changes nothing.
void Context::addField(QObject *field)
{
    if (TESK::traceEnabled)
        trace("addField", objectText(field));
    // A column delegate is listed once like every other member: two entries would send its
    // value twice.
    if (!field || contains(field))
        return;
    m_fields.append(field);
    m_added.insert(field);

    // A delegate has no enabled state, so its table is enabled instead. A widget with a nonzero
    // noEntry mark keeps the state it had.
    if (auto *delegate = qobject_cast<QStyledItemDelegate *>(field)) {
        if (auto *table = qobject_cast<QWidget *>(delegate->parent()))
            table->setEnabled(true);
    } else if (auto *widget = qobject_cast<QWidget *>(field)) {
        const auto *line = qobject_cast<const LineEdit *>(widget);
        if ((line ? line->noEntryMark() : widget->property("noEntry")).toInt() == 0)
            widget->setEnabled(true);
    }

    if (option(QStringLiteral("WITHOUT_DEFAULTS")) == 0)
        WidgetHelper::setDefaultFieldText(field);

    // Query criteria ("> 100", "A*|B*") need neither the field's mask nor its type or length.
    if (state == Fgl::CONSTRUCT) {
        if (auto *edit = qobject_cast<QLineEdit *>(field)) {
            edit->setInputMask(QString());
            // The type switch limits the field to its display width for a moment; a longer
            // text must come through that unchanged and untouched.
            const QString text = edit->text();
            const QVariant touched = edit->property("touched");
            if (auto *lineEdit = qobject_cast<LineEdit *>(edit))
                lineEdit->setSqlType(QStringLiteral("CHAR"));
            // The limit is raised before the text is put back, or setText would cut it again.
            // 32767 is QLineEdit's own default limit.
            edit->setMaxLength(32767);
            if (edit->text() != text) {
                edit->setText(text);
                edit->setProperty("touched", touched);
            }
        }
    }
}

// The table joins m_fields early because setOption finds the tables to update through that list.
// Selecting or editing the first cell comes last, when the signals are connected and the line
// options are cleared.
void Context::addScreenRecord(QWidget *screenRec, bool input)
{
    if (TESK::traceEnabled)
        trace("addScreenRecord", QStringLiteral("%1, %2").arg(objectText(screenRec)).arg(input));
    if (!screenRec || contains(screenRec))
        return;
    m_fields.append(screenRec);
    m_added.insert(screenRec);

    auto *table = qobject_cast<QTableView *>(screenRec);
    if (!table)
        return;
    auto *view = qobject_cast<TableView *>(table);
    if (view)
        view->setInputArray(input);
    // The connections belong to the selection model the table has now. Qt gives a view a new one
    // with each setModel, so the model must be in place before the table is added.
    if (QItemSelectionModel *selection = table->selectionModel()) {
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                &Context::screenRecordRowChanged, Qt::UniqueConnection);
        connect(selection, &QItemSelectionModel::currentColumnChanged, this,
                &Context::screenRecordColumnChanged, Qt::UniqueConnection);
    }
    if (view)
        view->setInputEnabled(input);
    if (!input)
        table->horizontalHeader()->setSectionsMovable(true);
    table->setEnabled(true);

    // Each of these calls also runs checkOptions, which hands the new table any limits stored
    // before it came. Clearing the options after selectRow would overwrite the line numbers that
    // screenRecordRowChanged may set there.
    setOption(QStringLiteral("ARRLINE"), 0);
    setOption(QStringLiteral("SCRLINE"), 0);

    // Only a table that is the dialog's first member gets its starting row or cell here; one added
    // behind other members gets none.
    if (m_fields.size() != 1)
        return;
    if (!input) {
        table->selectRow(0);
        return;
    }
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(table->model());
    auto *model = proxy ? qobject_cast<TableModel *>(proxy->sourceModel()) : nullptr;
    // Without a proxy the model is null as well, so proxy can be used without a check from here
    // on.
    if (!model)
        return;
    // Picks the first column that is visible and not read-only. With column 0 hidden and column 1
    // read-only it is 2, passed to setCurrentField as 3; if no column qualifies, it stays 0.
    int column = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        const bool readOnly = view && view->isReadOnlyColumn(c);
        if (!readOnly && !table->isColumnHidden(c)) {
            column = c;
            break;
        }
    }
    if (view)
        view->setCurrentField(1, column + 1, true);
    // The search ran on source columns, but the table edits cells of its proxy, so the index is
    // mapped. An array without rows gives an invalid index and no editor opens.
    const QModelIndex cell = proxy->mapFromSource(model->index(0, column));
    if (cell.isValid() && cell.flags().testFlag(Qt::ItemIsEditable))
        table->edit(cell);
}

QWidget *Context::lastFocusWidget() const
{
    return m_lastFocusWidget.data();
}

void Context::setLastFocusWidget(QWidget *widget)
{
    m_lastFocusWidget = widget;
}

// The lookup inserts a missing name, so hasOption is true after the first read. For a name
// checkOptions handles, the stored 0 is then passed on to the tables too.
int Context::option(const QString &name) const
{
    return m_options[name];
}

// The value is stored before checkOptions runs, so the tables get the new one. Setting ARRCOUNT
// marks arrCountChanged even when the number is the same, but only with a table attached.
void Context::setOption(QString name, int value)
{
    trace("setOption", QStringLiteral("%1, %2").arg(name).arg(value));
    m_options.insert(name, value);
    checkOptions();
    const bool arrCount = name == QLatin1String("ARRCOUNT");
    const bool maxArrSize = name == QLatin1String("MAXARRSIZE");
    if (!arrCount && !maxArrSize)
        return;
    for (QTableView *table : tables()) {
        auto *view = qobject_cast<TableView *>(table);
        if (arrCount) {
            arrCountChanged = true;
            if (view)
                view->setArrCount(value);
        } else if (view) {
            view->setMaxArrSize(value);
        }
    }
}

void Context::checkOptions()
{
    trace("checkOptions", QString());
    const QList<QTableView *> attached = tables();
    if (attached.isEmpty())
        return;
    // The row limit reaches a table before its row count, so the count is never clipped by
    // an older limit.
    const auto apply = [&](const QString &name) {
        // An option nobody has set or read leaves the tables' own setting alone; constFind, unlike
        // option(), does not create the entry.
        const auto found = m_options.constFind(name);
        if (found == m_options.constEnd())
            return;
        for (QTableView *table : attached) {
            auto *view = qobject_cast<TableView *>(table);
            if (!view)
                continue;
            if (name == QLatin1String("MAXARRSIZE"))
                view->setMaxArrSize(found.value());
            else if (name == QLatin1String("NONEWLINES"))
                view->setNoNewLines(found.value() != 0);
            else
                view->setArrCount(found.value());
        }
    };
    apply(QStringLiteral("MAXARRSIZE"));
    apply(QStringLiteral("NONEWLINES"));
    apply(QStringLiteral("ARRCOUNT"));
}

// Keeps SCRLINE, ARRLINE and ARRCOUNT in step with the table whose current row moved. The stored
// limits are applied first, in every state, so arrCount() is up to date when it is compared below.
void Context::screenRecordRowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    trace("screenRecordRowChanged",
          QStringLiteral("%1/%2, %3/%4").arg(current.row()).arg(current.column()).arg(previous.row()).arg(previous.column()));
    checkOptions();
    if (state != Fgl::DISPLAYARRAY && state != Fgl::INPUTARRAY)
        return;
    if (!current.isValid())
        return;
    for (QTableView *table : tables()) {
        if (table->model() != current.model())
            continue;
        const QModelIndex index = table->currentIndex();
        // Both numbers count from 1. If sorting shows data row 4 at the top, selecting it gives
        // SCRLINE 1 and ARRLINE 5.
        setOption(QStringLiteral("SCRLINE"), index.row() + 1);
        setOption(QStringLiteral("ARRLINE"), contextSourceRow(index) + 1);
        auto *view = qobject_cast<TableView *>(table);
        // Moving onto a row behind the last counted one makes the array longer: with an arrCount
        // of 3, reaching row index 3 sets ARRCOUNT to 4.
        if (state == Fgl::INPUTARRAY && view && current.row() >= view->arrCount())
            setOption(QStringLiteral("ARRCOUNT"), current.row() + 1);
    }
}

void Context::screenRecordColumnChanged(const QModelIndex &current, const QModelIndex &previous)
{
    trace("screenRecordColumnChanged",
          QStringLiteral("%1/%2, %3/%4").arg(current.row()).arg(current.column()).arg(previous.row()).arg(previous.column()));
}

// Replays the cell the first table recorded last as if the row had just changed, then clears it so
// that it is not replayed again. The other tables are not asked.
void Context::refreshInputArrayAttributes()
{
    if (state != Fgl::DISPLAYARRAY && state != Fgl::INPUTARRAY)
        return;
    const QList<QTableView *> attached = tables();
    auto *view = attached.isEmpty() ? nullptr : qobject_cast<TableView *>(attached.first());
    if (!view)
        return;
    const QModelIndex cell = view->lastRecordedCell();
    screenRecordRowChanged(cell, cell);
    view->clearLastRecordedCell();
}

// Every echo mode but Normal counts as secret. Null and objects that are no QLineEdit give false,
// so callers may pass a field that is gone.
bool Context::isSecretField(const QObject *field)
{
    const auto *edit = qobject_cast<const QLineEdit *>(field);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

// Either output may be null. Whatever is skipped must be skipped for both, since the flags are
// matched to the values by position: one field and a table with three delegate columns give four
// entries in each.
void Context::collectScreenRecord(int row, QStringList *values, QList<bool> *secret) const
{
    for (const QPointer<QObject> &entry : m_fields) {
        QObject *object = entry.data();
        auto *table = qobject_cast<QTableView *>(object);
        if (!table) {
            // A field that is gone still holds its place: the values are matched by position.
            if (values)
                *values << (object ? WidgetHelper::fieldText(object) : QString());
            if (secret)
                *secret << isSecretField(object);
            continue;
        }
        const QAbstractItemModel *model = table->model();
        if (!model)
            continue;
        const int columns = model->columnCount();
        for (int column = 0; column < columns; ++column) {
            // A column without a delegate of its own adds neither a value nor a flag.
            auto *delegate = qobject_cast<QStyledItemDelegate *>(table->itemDelegateForColumn(column));
            if (!delegate)
                continue;
            const auto *columnDelegate = qobject_cast<LineEditDelegate *>(delegate);
            const QWidget *templateWidget = columnDelegate ? columnDelegate->templateWidget() : nullptr;
            if (secret)
                *secret << isSecretField(templateWidget);
            if (!values)
                continue;
            // The row is looked up in the table's own model, so it counts rows as sorted on the
            // screen, not as stored in the data.
            const QString cellText = model->index(row, column).data(TableModel::ValueRole).toString();
            // A column whose template is no LineEdit is converted as CHAR with an empty type name.
            QString sqlType;
            Fgl::DataType dataType = Fgl::CHAR;
            if (const auto *edit = qobject_cast<const LineEdit *>(templateWidget)) {
                sqlType = edit->sqlType;
                dataType = edit->dataType;
            }
            *values << TESK::sanitizeFieldText(Fgl::tesk_to_fgl(sqlType, cellText, dataType), true, false);
        }
    }
}

QStringList Context::getScreenRecordValues(int row) const
{
    trace("getScreenRecordValues", QString::number(row));
    QStringList values;
    collectScreenRecord(row, &values, nullptr);
    return values;
}

QList<bool> Context::screenRecordSecrets() const
{
    QList<bool> secret;
    // The row does not matter here, because cells are read only when values are wanted.
    collectScreenRecord(0, nullptr, &secret);
    return secret;
}

// Works only as a slot: sender() is null in a direct call, and then, as with any sender but a push
// button, the remembered widget stays.
void Context::focusChanged()
{
    trace("focusChanged", QString());
    if (auto *button = qobject_cast<QPushButton *>(sender()))
        setLastFocusWidget(button);
}
