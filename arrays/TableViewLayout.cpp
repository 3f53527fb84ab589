// Column layout kept per form and table in settings.ini (widths, order, hidden columns), the
// header menu, and the header's sort arrow, which asks the 4GL program to sort.
#include "TableView.h"

#include "ContextMenu.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "Label.h"
#include "Trace.h"
#include "Settings.h"
#include "TableModel.h"
#include "VisibilitySettings.h"

#include <QAction>
#include <QCryptographicHash>
#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// Keeps what the user changes on a table's header and brings it back later: widths, section order,
// hidden columns and the sort arrow. Header signals end in slots that collect or write values;
// restorePersistentSettings reads them back and then lets the slots save. Two shared flags decide
// whether a change counts as the user's: layoutSaveEnabled, set at the end of the restore, and
// applyingLayout, set while code moves or resizes sections. The signature built here from table
// name, column count and column names is stored with the header state, so a state saved for other
// columns can be recognised.
QString tableSchemaSignature(TableView *view, TableModel *model)
{
    QStringList parts;
    parts << (view ? view->accessibleName() : QString());
    const int columns = model ? model->columnCount() : 0;
    parts << QString::number(columns);
    for (int c = 0; c < columns; ++c) {
        QString name = c < model->columnNames.size() ? model->columnNames.at(c) : QString();
        // A column without a name in the model is known by its label's object name; with neither,
        // it adds an empty part, so its position still counts.
        if (name.isEmpty()) {
            const QObject *label = model->columnLabel(c);
            name = label ? label->objectName() : QString();
        }
        parts << name;
    }
    // A table t with the columns a and b hashes the text t|2|a|b. Any change to how this text is
    // built makes the stored signatures differ, and restorePersistentSettings then ignores the
    // states saved with them.
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

// Kept as one pair of strings because restoreSortOrder must disconnect exactly the connection that
// initLayoutPersistence made, and then make it again.
const char *const sortSignal = SIGNAL(sortIndicatorChanged(int,Qt::SortOrder));
const char *const sortSlot = SLOT(saveSortOrder(int,Qt::SortOrder));

// Short-lived helper that looks up form and model once and builds the settings keys of one table.
// It owns none of the three pointers. The view must exist; form and model may be null, so callers
// test them before use.
struct TableSettingsController
{
    explicit TableSettingsController(TableView *v)
        : view(v)
        , form(v->getForm())
        , model(v->tableModel())
    {
    }

    QString table() const { return view->accessibleName(); }
    QString tableKey(const QString &suffix) const { return table() + QLatin1Char('/') + suffix; }
    // For a table items and a column price the key is items/price/columnWidth. Widths are filed by
    // column name, not by index, so they still find their column when its index changes.
    QString columnWidthKey(const QString &column) const
    {
        return table() + QLatin1Char('/') + column + QLatin1String("/columnWidth");
    }
    QString settingsGroup() const { return form ? VisibilitySettings::settingsGroup(form, QString()) : QString(); }
    // Takes what follows the last double hyphen of the group: app--orders gives orders. A group
    // without that separator gives an empty name, which readers take as no second place to look.
    QString legacyFormName() const
    {
        const QString group = settingsGroup();
        const int at = group.lastIndexOf(QLatin1String("--"));
        return at < 0 ? QString() : group.mid(at + 2);
    }
    QString readString(const QString &key, const QString &defaultValue) const
    {
        return TESK::readSettingsFromIni(settingsGroup(), key, defaultValue);
    }
    // Returns the size of the state written, -1 without a model.
    int saveHeaderState(QHeaderView *header) const
    {
        if (!model)
            return -1;
        const QByteArray state = header->saveState();
        // State, column count and signature go out in one write, because the restore needs all
        // three to tell whether the state fits the current columns.
        QHash<QString, QVariant> values;
        values.insert(tableKey(QStringLiteral("state")), state);
        values.insert(tableKey(QStringLiteral("columnCount")), QString::number(model->columnCount()));
        values.insert(tableKey(QStringLiteral("schemaSignature")), tableSchemaSignature(view, model));
        TESK::writeSettingsToIni(settingsGroup(), values);
        return int(state.size());
    }

    TableView *view;
    FglForm *form;
    TableModel *model;
};

// Turns a missing label into an empty name, so callers need just one test for both a missing and
// an unnamed label.
QString labelName(const QLabel *label)
{
    return label ? label->objectName() : QString();
}

} // namespace

void TableView::initLayoutPersistence()
{
    m_layout.columnWidthTimer = new QTimer(this);
    // Each resize starts the wait again, so dragging a border, which sends many resize signals,
    // leads to one write 400 ms after the last of them.
    m_layout.columnWidthTimer->setSingleShot(true);
    m_layout.columnWidthTimer->setInterval(400);
    connect(m_layout.columnWidthTimer, &QTimer::timeout, this, &TableView::flushPendingColumnWidths);
    connect(horizontalHeader(), SIGNAL(sectionResized(int,int,int)), this, SLOT(updateSectionWidth(int,int,int)));
    connect(horizontalHeader(), SIGNAL(sectionMoved(int,int,int)), this, SLOT(saveNewSectionOrder(int,int,int)));
    connect(horizontalHeader(), sortSignal, this, sortSlot);
    // Mouse and context-menu events of the header arrive at its viewport.
    horizontalHeader()->viewport()->installEventFilter(this);
}

// Returns true only for the context menu event, which is answered here with the table's own menu.
// A mouse release is merely noticed and reported as not handled, so the header can still finish
// its drag or click.
bool TableView::headerEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // The end of a border drag writes at once instead of after the quiet time.
        if (!m_layout.pendingColumnWidths.isEmpty())
            flushPendingColumnWidths();
        return false;
    case QEvent::ContextMenu:
        showHeaderMenu();
        return true;
    default:
        return false;
    }
}

QString TableView::settingsGroupForLog() const
{
    FglForm *form = getForm();
    return form ? VisibilitySettings::settingsGroup(form, QString()) : QString();
}

// ---- sort arrow ----

void TableView::saveSortOrder(int logicalIndex, Qt::SortOrder order)
{
    // Arrow changes made while the layout is being restored or reset are not the user's, and must
    // neither be stored nor sent to the program.
    if (!m_layout.layoutSaveEnabled || m_layout.applyingLayout)
        return;
    FglForm *form = getForm();
    if (form && form->isSortAllowed()) {
        std::fputs(">>> saveSortOrder: no ON KEY F29 in this dialog -> ignoring header sort\n", stderr);
        std::fflush(stderr);
        return;
    }
    if (!isEnabled() || !isVisible())
        return;
    const QString orderText = order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
    if (!form)
        return;

    const TableSettingsController settings(this);
    const QString group = settings.settingsGroup();
    QHash<QString, QVariant> values;
    // Direction and column are written as text in the form restoreSortOrder reads: ASC or DESC,
    // and a decimal logical index, which stays the same when the user moves the column.
    values.insert(QStringLiteral("sortIndicator"), orderText);
    values.insert(QStringLiteral("sortLogicalIndex"), QString::number(logicalIndex));
    values.insert(QStringLiteral("sortUpdatedAt"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    TESK::writeSettingsToIni(group, values);
    appendSettingsLog(QStringLiteral("TABLE sort-save group=%1 table=%2 logical=%3 order=%4")
                          .arg(group, accessibleName())
                          .arg(logicalIndex)
                          .arg(orderText));
    const QString legacy = settings.legacyFormName();
    std::fprintf(stderr, ">>> saveSortOrder: SAVES to group='%s' AND formName='%s' col=%d order=%s\n",
                 qPrintable(group), legacy.isEmpty() ? "N/A" : qPrintable(legacy), logicalIndex,
                 qPrintable(orderText));
    std::fflush(stderr);

    // The program sorts on the server in its ON KEY F29 handler and sends the rows again.
    Fgl::Event event;
    event.type = Fgl::ONKEY;
    event.attribute = QStringLiteral("3028");
    emit fieldEvent(event);
}

void TableView::restoreSortOrder()
{
    // Ends in one of three ways: the saved column exists and its arrow is set, there are no
    // columns yet and one later attempt is scheduled, or the saved value is dropped. Both exits
    // connect the sort signal again; a path that forgot this would make later header clicks go
    // unnoticed.
    QHeaderView *header = horizontalHeader();
    // Setting the arrow below is no click of the user.
    disconnect(header, sortSignal, this, sortSlot);

    int index = 0;
    QString indicator;
    const TableSettingsController settings(this);
    if (settings.form) {
        const QString legacy = settings.legacyFormName();
        // Looks in the form's group first and falls back to the group named by the form alone, so
        // settings filed under that shorter name are still found.
        auto read = [&](const QString &key) {
            QString text = settings.readString(key, QString());
            if (text.isEmpty() && !legacy.isEmpty())
                text = TESK::readSettingsFromIni(legacy, key);
            return text;
        };
        // Missing or unreadable text falls back to column 0. That alone sets no arrow, since the
        // direction must also read ASC or DESC.
        bool ok = false;
        index = read(QStringLiteral("sortLogicalIndex")).toInt(&ok, 10);
        if (!ok)
            index = 0;
        indicator = read(QStringLiteral("sortIndicator"));
    }

    const int count = header->count();
    const QString group = settingsGroupForLog();
    if (index >= 0 && index < count) {
        appendSettingsLog(QStringLiteral("SORT restore apply group=%1 table=%2 idx=%3 ind=%4 columns=%5")
                              .arg(group, accessibleName())
                              .arg(index)
                              .arg(indicator)
                              .arg(count));
    } else if (count == 0 && !indicator.isEmpty() && !m_layout.sortRestoreDeferred) {
        // The columns may only be there after this pass of the event loop; one retry.
        m_layout.sortRestoreDeferred = true;
        appendSettingsLog(QStringLiteral("SORT restore deferred group=%1 table=%2 idx=%3 ind=%4 (no columns yet)")
                              .arg(group, accessibleName())
                              .arg(index)
                              .arg(indicator));
        // The retry runs after restorePersistentSettings has unblocked the header's signals and
        // cleared applyingLayout, so on that pass only the disconnect above keeps the arrow from
        // being taken for a click.
        QPointer<TableView> guard(this);
        QTimer::singleShot(0, this, [guard] {
            if (guard)
                guard->restoreSortOrder();
        });
        connect(header, sortSignal, this, sortSlot);
        return;
    } else {
        appendSettingsLog(QStringLiteral("SORT restore dropped group=%1 table=%2 idx=%3 ind=%4 columns=%5")
                              .arg(group, accessibleName())
                              .arg(index)
                              .arg(indicator)
                              .arg(count));
        // With an empty direction neither comparison below matches, so the header keeps the arrow
        // it has.
        indicator.clear();
    }

    // Sorting is off while the arrow is set, so the view does not react to the indicator change;
    // it is asked for a sort once, when sorting is turned on again.
    setSortingEnabled(false);
    if (indicator == QLatin1String("ASC"))
        header->setSortIndicator(index, Qt::AscendingOrder);
    else if (indicator == QLatin1String("DESC"))
        header->setSortIndicator(index, Qt::DescendingOrder);
    // The filter refuses the sort this asks for: the rows stay in the program's order.
    setSortingEnabled(true);
    connect(header, sortSignal, this, sortSlot);
}

void TableView::resetSort()
{
    if (model())
        model()->sort(1, Qt::DescendingOrder);
}

// ---- widths and order ----

void TableView::updateSectionWidth(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    // The stretch column's width follows from the space the others leave, so it is no choice of
    // the user and is not stored.
    if (!m_layout.layoutSaveEnabled || m_layout.applyingLayout || logicalIndex == m_layout.stretchColumn || logicalIndex < 0 || !isEnabled())
        return;
    // Hiding a column resizes it to 0; that must not overwrite the width the user gave it.
    if (newSize <= 0)
        return;
    if (!getColumnLabel(logicalIndex))
        return;
    // Only the newest width per column is kept: sizes 90, 95 and 120 for column 2 within the quiet
    // time leave 120 to be written.
    m_layout.pendingColumnWidths.insert(logicalIndex, newSize);
    m_layout.columnWidthTimer->start();
}

// Reached from the timer and from the mouse release in headerEvent. Stopping the timer first
// prevents a second run for the same widths after a release.
void TableView::flushPendingColumnWidths()
{
    if (m_layout.columnWidthTimer)
        m_layout.columnWidthTimer->stop();
    if (m_layout.pendingColumnWidths.isEmpty())
        return;
    const TableSettingsController settings(this);
    if (settings.form && filterModel() && settings.model) {
        const QString group = settings.settingsGroup();
        QList<int> columns = m_layout.pendingColumnWidths.keys();
        // Sorted so that the log lists the widths in column order.
        std::sort(columns.begin(), columns.end());
        QHash<QString, QVariant> values;
        for (int column : std::as_const(columns)) {
            const QString name = labelName(getColumnLabel(column));
            // A label without a name would share one key with every other such column.
            if (name.isEmpty())
                continue;
            const int width = m_layout.pendingColumnWidths.value(column);
            values.insert(settings.columnWidthKey(name), QString::number(width));
            appendSettingsLog(QStringLiteral("TABLE width-save group=%1 table=%2 column=%3 logical=%4 width=%5")
                                  .arg(group, accessibleName(), name)
                                  .arg(column)
                                  .arg(width));
        }
        TESK::writeSettingsToIni(group, values);
    }
    // Cleared even when form or model was missing; such widths are dropped and not tried again.
    m_layout.pendingColumnWidths.clear();
}

// The arguments are not needed because the whole header state is stored, which holds the order of
// all sections at once.
void TableView::saveNewSectionOrder(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex);
    Q_UNUSED(oldVisualIndex);
    Q_UNUSED(newVisualIndex);
    const TableSettingsController settings(this);
    // Tables with input enabled do not store their order here; writeSettings holds to the same
    // rule when a column is shown or hidden.
    if (!m_layout.layoutSaveEnabled || m_layout.applyingLayout || !settings.form || !settings.model || settings.model->isInputEnabled())
        return;
    const int bytes = settings.saveHeaderState(horizontalHeader());
    appendSettingsLog(QStringLiteral("TABLE state-save group=%1 table=%2 bytes=%3")
                          .arg(settings.settingsGroup(), accessibleName())
                          .arg(bytes));
}

// ---- stretch column ----

void TableView::stretchWidestColumn()
{
    const QHeaderView *header = horizontalHeader();
    // Starting at 0 with a strict comparison means that columns without a default width are never
    // chosen, and that on a tie the leftmost wins: 80, 120, 120 picks the second column.
    int widest = 0;
    int chosen = -1;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // The choice rests on the default widths, not the current ones, so a column the user has
        // dragged wide does not become the stretch column.
        const auto found = m_layout.columnDefaults.constFind(logical);
        if (found == m_layout.columnDefaults.constEnd() || found->hidden)
            continue;
        if (found->width > widest) {
            widest = found->width;
            chosen = logical;
        }
    }
    // Without a candidate the earlier choice stays, and applyStretchColumn checks it against the
    // present number of sections.
    if (chosen >= 0)
        m_layout.stretchColumn = chosen;
    applyStretchColumn();
}

// Called again after a restore because a saved header state brings its own resize modes, which
// would replace the stretch mode set before.
void TableView::applyStretchColumn()
{
    if (m_layout.stretchColumn >= 0 && m_layout.stretchColumn < horizontalHeader()->count())
        horizontalHeader()->setSectionResizeMode(m_layout.stretchColumn, QHeaderView::Stretch);
}

// ---- restore ----

void TableView::restorePersistentSettings()
{
    TESK::trace("TableView", "restorePersistentSettings", "");
    // Runs to its end once per view. A second pass would put the stored layout over what the user
    // has changed since.
    if (m_layout.layoutRestored)
        return;
    const TableSettingsController settings(this);
    // Leaves without setting layoutRestored, so a later call can still do the restore once form
    // and models are there.
    if (!settings.form || !model() || !filterModel() || !settings.model)
        return;

    QHeaderView *header = horizontalHeader();
    m_layout.applyingLayout = true;
    // The resizes and moves below would otherwise reach the saving slots and other listeners of
    // the header as if the user had made them.
    header->blockSignals(true);

    const int columns = settings.model->columnCount();
    const QString signature = tableSchemaSignature(this, settings.model);
    const QString savedCount = settings.readString(settings.tableKey(QStringLiteral("columnCount")), QString());
    const QString savedSignature =
        settings.readString(settings.tableKey(QStringLiteral("schemaSignature")), QString());
    const QByteArray state = TESK::readSettingsFromIni1(settings.settingsGroup(), settings.tableKey(QStringLiteral("state")));

    bool apply = false;
    // Count and signature must both be present to be compared. If only one is stored, the state is
    // treated like one that has neither.
    if (!savedCount.isEmpty() && !savedSignature.isEmpty()) {
        bool ok = false;
        int count = savedCount.toInt(&ok);
        if (!ok)
            count = 0;
        // Both must match: with 5 columns saved and 6 present the state is ignored, and so it is
        // with 6 and 6 if one column has another name.
        if (!state.isEmpty() && count == columns && savedSignature == signature) {
            apply = true;
        } else if (!state.isEmpty()) {
            // Saved for other columns: applying it would put widths and order on the wrong ones.
            appendSettingsLog(
                QStringLiteral("TABLE state-ignored group=%1 table=%2 savedColumns=%3 actualColumns=%4 savedSig=%5 actualSig=%6")
                    .arg(settings.settingsGroup(), accessibleName(), savedCount)
                    .arg(columns)
                    .arg(savedSignature, signature));
        }
    } else {
        // Saved by an older version, which stored no count and no signature.
        apply = !state.isEmpty();
    }

    if (apply) {
        // restoreState also sets which sections are hidden, so the form's own hiding is noted
        // first and put back for columns the user has made no choice about.
        QList<bool> hiddenBefore;
        for (int i = 0; i < header->count(); ++i)
            hiddenBefore << header->isSectionHidden(i);
        header->restoreState(state);
        const VisibilitySettings::Overrides overrides = VisibilitySettings::loadOverrides(settings.form);
        for (int i = 0; i < hiddenBefore.size() && i < header->count(); ++i) {
            const QString name = labelName(getColumnLabel(i));
            if (name.isEmpty())
                continue;
            // Without a choice of the user the form's own hiding holds.
            if (overrides.tableColumnOverride(accessibleName(), name, -1) < 0)
                setColumnHidden(i, hiddenBefore.at(i));
        }
    }

    // Comes after the header state so that a width stored for a single column wins over the one
    // inside the state. This also works when the state was ignored, since these keys go by column
    // name.
    for (int c = 0; c < columns; ++c) {
        const QString name = labelName(getColumnLabel(c));
        if (name.isEmpty())
            continue;
        bool ok = false;
        const int width = settings.readString(settings.columnWidthKey(name), QString()).toInt(&ok);
        // Skips missing and unreadable values as well as the 0 that resetSettings writes to cancel
        // a stored width.
        if (ok && width > 0)
            header->resizeSection(c, width);
    }

    // Follows the widths because a stretched section takes its size from what the other sections
    // leave.
    applyStretchColumn();
    if (!settings.model->isInputEnabled())
        restoreSortOrder();

    header->blockSignals(false);
    // Set at the very end, so no saving slot can write a half-restored layout over the stored one.
    m_layout.layoutRestored = true;
    m_layout.layoutSaveEnabled = true;
    m_layout.applyingLayout = false;
}

// ---- header menu ----

void TableView::showHeaderMenu()
{
    TableModel *source = tableModel();
    FglForm *form = getForm();
    auto *menu = new ContextMenu(QString());
    m_layout.resetWidthsAction = new QAction(tr("Reset column widths"), menu);
    m_layout.resetLayoutAction = new QAction(tr("Reset table layout"), menu);

    m_layout.headerMenuLabels.clear();
    const int names = source ? int(source->columnNames.size()) : 0;
    // Appends an entry for every column, even without a label, so that a position in this list
    // equals the logical column that writeSettings hides or shows.
    for (int c = 0; c < names; ++c)
        m_layout.headerMenuLabels.append(getColumnLabel(c));

    const QString group = settingsGroupForLog();
    for (int c = 0; c < m_layout.headerMenuLabels.size(); ++c) {
        QLabel *label = m_layout.headerMenuLabels.at(c).data();
        if (!label || !form || source->columnNames.at(c).isEmpty())
            continue;
        if (const auto *formLabel = qobject_cast<Label *>(label); formLabel && formLabel->hidden)
            continue;
        QAction *entry = menu->addAction(label->text());
        // The object name is the link back from the clicked entry to its column. The reset actions
        // have none, so writeSettings changes no column for them although the menu's signal
        // reports them too.
        entry->setObjectName(label->objectName());
        entry->setCheckable(true);
        entry->setChecked(!isColumnHidden(c));
        appendSettingsLog(QStringLiteral("TABLE menu-restore group=%1 table=%2 column=%3 hidden=%4")
                              .arg(group, accessibleName(), label->objectName())
                              .arg(isColumnHidden(c) ? 1 : 0));
    }
    connect(menu, SIGNAL(triggered(QAction*)), this, SLOT(writeSettings(QAction*)));

    menu->addSeparator();
    menu->addAction(m_layout.resetWidthsAction);
    connect(m_layout.resetWidthsAction, SIGNAL(triggered()), this, SLOT(resetSettings()));
    menu->addSeparator();
    menu->addAction(m_layout.resetLayoutAction);
    QPointer<ContextMenu> guard(menu);
    connect(m_layout.resetLayoutAction, &QAction::triggered, this, [this, guard] {
        resetLayout();
        if (guard)
            guard->close();
    });
    // The menu is built anew each time and removes itself. deleteLater waits for the event loop,
    // so the action that closed the menu can still run.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(QCursor::pos());
}

void TableView::writeSettings(QAction *action)
{
    if (!action)
        return;
    const TableSettingsController settings(this);
    if (settings.form && !action->objectName().isEmpty()) {
        for (int c = 0; c < m_layout.headerMenuLabels.size(); ++c) {
            // Guarded: the program may replace the form's labels while the menu is open.
            QLabel *label = m_layout.headerMenuLabels.at(c).data();
            if (!label || label->objectName() != action->objectName())
                continue;
            // A ticked entry means a visible column. The stored choice is 1 for hidden and 0 for
            // shown; -1 stands for no choice.
            const bool hidden = !action->isChecked();
            VisibilitySettings::saveTableColumnOverride(settings.form, accessibleName(), label->objectName(),
                                                        hidden ? 1 : 0);
            setColumnHidden(c, hidden);
            appendSettingsLog(QStringLiteral("TABLE visibility-save group=%1 table=%2 column=%3 hidden=%4")
                                  .arg(settings.settingsGroup(), accessibleName(), label->objectName())
                                  .arg(hidden ? 1 : 0));
            break;
        }
    }
    // Written after the column was hidden or shown, so the state already contains the change.
    if (settings.form && settings.model && !settings.model->isInputEnabled()) {
        const int bytes = settings.saveHeaderState(horizontalHeader());
        appendSettingsLog(QStringLiteral("TABLE state-save group=%1 table=%2 bytes=%3")
                              .arg(settings.settingsGroup(), accessibleName())
                              .arg(bytes));
    }
}

void TableView::resetSettings()
{
    // Widths still waiting would be written after the reset and bring the old sizes back.
    m_layout.columnWidthTimer->stop();
    m_layout.pendingColumnWidths.clear();
    const TableSettingsController settings(this);
    if (!settings.form || !filterModel() || !settings.model)
        return;
    const QString group = settings.settingsGroup();
    const QHash<QString, QString> stored = TESK::readSettingsGroupFromIni(group);
    // The former value is put back instead of plain false, so that a reset during another layout
    // change does not end the protection of that change too early.
    const bool wasApplying = m_layout.applyingLayout;
    m_layout.applyingLayout = true;

    QHeaderView *header = horizontalHeader();
    QHash<QString, QVariant> cleared;
    for (int i = 0; i < header->count(); ++i) {
        const int width = m_layout.columnDefaults.value(i).width;
        if (width > 0)
            header->resizeSection(i, width);
        const QString name = labelName(getColumnLabel(i));
        // A stored width is overwritten with 0 rather than removed, and the restore takes only
        // widths above 0. Columns with no stored width get no new key.
        if (getColumnLabel(i) && stored.contains(settings.columnWidthKey(name)))
            cleared.insert(settings.columnWidthKey(name), QStringLiteral("0"));
    }
    m_layout.applyingLayout = wasApplying;
    TESK::writeSettingsToIni(group, cleared);
    // The header state holds widths as well. Left as it was, it would restore the sizes that were
    // just reset; if none was stored, none is created.
    if (stored.contains(settings.tableKey(QStringLiteral("state"))))
        settings.saveHeaderState(header);
    appendSettingsLog(QStringLiteral("TABLE width-reset group=%1 table=%2 stored=%3")
                          .arg(group, accessibleName())
                          .arg(cleared.size()));
}

void TableView::resetLayout()
{
    const TableSettingsController settings(this);
    if (!settings.form || !filterModel() || !settings.model)
        return;
    const VisibilitySettings::Overrides overrides = VisibilitySettings::loadOverrides(settings.form);
    const bool wasApplying = m_layout.applyingLayout;
    m_layout.applyingLayout = true;

    QHeaderView *header = horizontalHeader();
    QHash<QString, QVariant> cleared;
    for (int i = 0; i < header->count(); ++i) {
        // Goes through the columns in ascending order, so positions left of i are already settled.
        // From the order 2, 0, 1 the first step gives 0, 2, 1 and the second 0, 1, 2.
        header->moveSection(header->visualIndex(i), i);
        const QString name = labelName(getColumnLabel(i));
        if (name.isEmpty())
            continue;
        const bool defaultHidden = m_layout.columnDefaults.value(i).hidden;
        const int choice = overrides.tableColumnOverride(accessibleName(), name, -1);
        if (choice < 0)
            continue;
        VisibilitySettings::addTableColumnOverride(cleared, accessibleName(), name, -1);
        // Touches only columns whose chosen state differs from the default: a choice of 1 on a
        // column shown by default makes it visible again.
        if ((choice > 0) != defaultHidden)
            setColumnHidden(i, defaultHidden);
    }
    m_layout.applyingLayout = wasApplying;
    VisibilitySettings::saveOverrides(settings.form, cleared);
    // Must come after the moves and the visibility changes, because it rewrites a stored header
    // state from the header as it is then.
    resetSettings();
    appendSettingsLog(QStringLiteral("TABLE layout-reset group=%1 table=%2").arg(settings.settingsGroup(), accessibleName()));
}
