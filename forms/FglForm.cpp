// The form window of one 4GL window: construction, field lookup, the form layout and field
// visibility.
#include "FglForm.h"
#include "FormsLogging.h"

#include "Actions.h"
#include "AutocompleteManager.h"
#include "Button.h"
#include "ComboBox.h"
#include "Context.h"
#include "Diagnostics.h"
#include "Dialog.h"
#include "DisplaySettings.h"
#include "FormField.h"
#include "FormLifecycleManager.h"
#include "formOccupiedExtent.h"
#include "HostingWindow.h"
#include "Label.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "Trace.h"
#include "ModuleContainer.h"
#include "RingMenu.h"
#include "RingMenuPulldown.h"
#include "runZeroTimers.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "SheetScrollArea.h"
#include "TableView.h"
#include "TextEdit.h"
#include "VisibilitySettings.h"
#include "XmlParser.h"

#include <QAction>
#include <QCloseEvent>
#include <QDomDocument>
#include <QDomNodeList>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QSizePolicy>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

// "s_rec[3].amount" is looked up as "s_rec.amount".
QString withoutSubscript(QString name)
{
    // Only the first bracket pair goes: "a[1].b[2]" becomes "a.b[2]". An unclosed "a[2" is cut to
    // "a", and a name that begins with a bracket comes back unchanged because open must be above
    // 0.
    const int open = name.indexOf(QLatin1Char('['));
    if (open > 0) {
        const int close = name.indexOf(QLatin1Char(']'), open);
        name.remove(open, close < 0 ? name.size() - open : close - open + 1);
    }
    return name;
}

} // namespace

FglForm::FglForm(QString name, int, int, QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    m_localMove.m_keyRepeatClock.start();
    // Starting the timer again while it runs begins the wait anew, so a burst of starts ends in
    // one sendFieldChange.
    m_input.rowChangeTimer = new QTimer(this);
    m_input.rowChangeTimer->setSingleShot(true);
    connect(m_input.rowChangeTimer, &QTimer::timeout, this, &FglForm::sendFieldChange);

    setAttribute(Qt::WA_KeyCompression);
    setWindowModality(Qt::NonModal);
    // Drags over disabled tables reach the form only when it takes drops itself.
    setAcceptDrops(true);

    if (!name.isEmpty())
        m_windowName = name;
    m_life.b_dummy = name == QLatin1String("dummy_brisel");

    // setFormLayout hangs the form into m_frame and m_mainRowLayout without testing them, so the
    // frame has to exist before a layout can arrive.
    buildFrame();

    m_input.m_sendFieldValues = true;
    m_input.m_bufferTouched = false;
    m_input.m_lastCursor = 1;
    m_life.b_allowClose = false;
    m_dialog.clear();
    setCurrentWidget(nullptr);

    const QString startMenu = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("startMenuPosition"));
    // A missing setting and "-1" both give "tree"; other text is taken as it stands.
    setProperty("startMenuPosition",
                startMenu.isEmpty() || startMenu == QLatin1String("-1") ? QStringLiteral("tree") : startMenu);
    setProperty("windowType", QStringLiteral("normal"));
    // startMenuShortcut, ringMenuButtonSize and position have no Q_PROPERTY in this class, so Qt
    // stores them as dynamic properties, while a name such as ringMenuPosition runs its declared
    // setter. A misspelt name would therefore create a new dynamic property without an error and
    // leave the member as it was.
    setProperty("startMenuShortcut", QString());
    setProperty("ringMenuButtonSize", QString());
    setProperty("position", QString());
    setProperty("ringMenuPosition", QStringLiteral("right"));
    setProperty("sizable", QStringLiteral("yes"));
    setProperty("actionPanelPosition", QStringLiteral("right"));
    setProperty("toolBarPosition", QStringLiteral("top"));

    createStatusBar();

    connect(this, &FglForm::accepted, this, &FglForm::acceptTriggered);
    // The form filters itself, so its own events pass through the same eventFilter as those of the
    // widgets wireFormWidgets hooks up.
    installEventFilter(this);
}

FglForm::~FglForm()
{
    // Set before anything else, because steps still queued in the event loop and
    // applyVisibilityOverrides test it before they act. The child widgets die later, in the base
    // class destructor, when the members of this class are gone; what could call back into the
    // form is cut off before that.
    m_life.m_destroying = true;
    TESK::trace("FglForm", "~FglForm", "");
    if (FormLifecycleManager *lifecycle = FormLifecycleManager::instance())
        lifecycle->notifyFormDestroyed(this);
    if (ScreenHandler *handler = m_screenHandler.data()) {
        // The attached menus die with the form; their destroyed() must not reach the handler.
        for (QObject *child : children()) {
            if (qobject_cast<Dialog *>(child) || qobject_cast<RingMenuPulldown *>(child))
                QObject::disconnect(child, nullptr, handler, nullptr);
        }
    }
    // The menus a nested MENU set aside wait parentless for their turn to come back: the
    // form's children die with it, these would not.
    for (const QPointer<RingMenu> &ring : std::as_const(m_ringMenus)) {
        if (ring && ring->parent() == nullptr)
            ring->deleteLater();
    }
    // The pointer is guarded: defaults that their owner has already deleted read as null here, and
    // the delete does nothing.
    delete m_menus.m_actionDefaults.data();
    // Closing a shown form moves the focus out of its field, whose editingFinished and field
    // events would otherwise reach a form whose own part is gone.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

QStringList FglForm::currentCellReference() const
{
    const Fgl::State state = currentState();
    // The view is asked only when the cursor's widget is the table view itself. An array state
    // with the cursor in another widget gives the same empty reference as no array at all.
    if (state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY) {
        if (auto *view = qobject_cast<TableView *>(m_input.m_currentWidget.data()))
            return view->cellReference(view->currentIndex());
    }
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
    TESK::trace("FglForm", "findFieldIdByName", "QString fieldName");
    // Without preferWidgets the first link of that name answers, even one that belongs to a cell
    // delegate, so this method and findFieldByName can settle on different links for the same
    // plain name.
    const Fgl::Link *link = findLink(withoutSubscript(name), false);
    return link ? link->fieldIdRef : -1;
}

QObject *FglForm::findFieldByName(QString name) const
{
    TESK::trace("FglForm", "findFieldByName", "QString fieldName");
    // Called once per field of an INPUT: no copy of the form's field list per call.
    const Fgl::Link *link = findLink(withoutSubscript(name), true);
    if (!link)
        return nullptr;
    // The id is an index into m_fieldWidgets. Links and widgets are added by separate calls, hence
    // the range check; an id within range still gives null once its object is destroyed.
    if (link->fieldIdRef < 0 || link->fieldIdRef >= m_fields.m_fieldWidgets.size()) {
        qCWarning(lcForms, "Invalid fieldIdRef");
        return nullptr;
    }
    return m_fields.m_fieldWidgets.at(link->fieldIdRef).data();
}

// Takes a record name with or without subscript and star: "s_rec[3].*" first becomes "s_rec.*",
// then "s_rec", and gives one entry per link with a valid id, in the record's order. A name like
// "rec.col" is looked up whole as a record name. Entries of destroyed fields can be null, so a
// caller has to test each one.
QList<QObject *> FglForm::findFieldsByName(QString name) const
{
    TESK::trace("FglForm", "findFieldsByName", "QString fieldName");
    name = withoutSubscript(name);
    const int star = name.indexOf(QLatin1String(".*"));
    const QString record = star >= 0 ? name.left(star) : name;
    const QList<QObject *> snapshot = formFieldsSnapshot();
    QList<QObject *> result;
    for (const Fgl::Link &link : m_fields.m_screenRecords.value(record)) {
        if (link.fieldIdRef >= 0 && link.fieldIdRef < snapshot.size())
            result << snapshot.at(link.fieldIdRef);
    }
    return result;
}

QObject *FglForm::findFieldById(int id) const
{
    // findFieldIdByName returns -1 for an unknown name, so that value is answered quietly; other
    // ids out of range are logged.
    if (id == -1)
        return nullptr;
    if (!m_fields.m_fieldWidgets.isEmpty()) {
        if (id < 0 || id >= m_fields.m_fieldWidgets.size()) {
            qCWarning(lcForms, "Invalid FieldId");
            return nullptr;
        }
        return m_fields.m_fieldWidgets.at(id).data();
    }
    // A form without layout: the fields of the program's newest dialog.
    Context *context = m_screenHandler ? m_screenHandler->getCurrentContext() : nullptr;
    // Here the id is an index into the context's list instead of the form's. Without a screen
    // handler or context the list is empty, and the id ends in the warning and null.
    const QList<QWidget *> fields = context ? context->fieldList() : QList<QWidget *>();
    if (id < 0 || id >= fields.size()) {
        qCWarning(lcForms, "Invalid FieldId");
        return nullptr;
    }
    return fields.at(id);
}

void FglForm::addFglField(FormField *field)
{
    m_fields.m_fglFields.append(QPointer<FormField>(field));
}

void FglForm::addField(const QString &name, int id)
{
    // A field outside every screen record: found by its plain name.
    m_fieldIds.insert(name, id);
    // The link goes under the empty record name, where findLink reaches it by column. The index
    // has to be emptied with it, because the append can move the links its pointers lead to.
    m_fields.m_screenRecords[QString()].append(Fgl::Link{name, id});
    m_fields.m_linksByColumn.clear();
}

// Brings back the fields the user has hidden. Only an override above 0 means hidden; 0 and -1 are
// left alone. A name carried by several descriptors is handled once. Without a screen handler the
// -1 entries are still saved, and the fields on screen stay as they are.
void FglForm::resetFieldSettings()
{
    const VisibilitySettings::Overrides overrides = VisibilitySettings::loadOverrides(this);
    QHash<QString, QVariant> cleared;
    QStringList names;
    for (FormField *descriptor : std::as_const(m_fields.m_fglFields)) {
        if (!descriptor)
            continue;
        const QString name = descriptor->colName();
        if (names.contains(name) || overrides.fieldOverride(name, -1) <= 0)
            continue;
        VisibilitySettings::addFieldOverride(cleared, name, -1);
        names.append(name);
    }
    VisibilitySettings::saveOverrides(this, cleared);
    if (ScreenHandler *handler = screenHandler()) {
        for (const QString &name : std::as_const(names))
            handler->setFieldHidden(name, false);
    }
}

// ---- layout, geometry and chrome ----

namespace {

// A table's columns are the only descriptors of a form that belong to a table view.
bool hasTableColumns(const QDomDocument &document)
{
    // A Table element without child elements does not count: a document whose only Table is empty
    // gives false, and its form starts out in a scroll area.
    const QDomNodeList tables = document.elementsByTagName(QStringLiteral("Table"));
    for (int i = 0; i < tables.count(); ++i) {
        if (!tables.at(i).firstChildElement().isNull())
            return true;
    }
    return false;
}

} // namespace

// Replaces the layout of the form. The old field lists are emptied before the new ones are filled,
// because a position in m_fieldWidgets is the field id the links refer to. The signals are
// connected last, when the widget tree is complete and sits in its final place.
void FglForm::setFormLayout(QDomDocument const &document)
{
    TESK::trace("FglForm", "setFormLayout", "const QDomDocument& docLayout");
    applyPendingStyleSheet();
    retireCurrentLayout();

    // The form widget gets its place, parent and style sheets before the first field exists:
    // each of them set on the finished tree would polish every field of it again. Whether the
    // form scrolls depends on its tables, known for sure only once it is built; the document
    // tells beforehand, and a wrong guess is put right below.
    auto *parser = new XmlParser(this);
    m_fields.m_formWidget = parser->getFormWidget();
    const auto putIntoScrollArea = [this] {
        auto *scroll = new SheetScrollArea(m_frame);
        // Transparent, with the form widget in it, by the frame's rules.
        scroll->setObjectName(QStringLiteral("formScrollArea"));
        scroll->setWidgetResizable(true);
        scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        // Nothing scrolls sideways: content wider than the viewport is cut off until the form
        // grows, which refitToContentIfScrolling sees to for a hosted form.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setFrameShape(QFrame::NoFrame);
        m_chrome.m_mainRowLayout->addWidget(scroll);
        m_fields.m_formWidget->setObjectName(QStringLiteral("viewport"));
        m_fields.m_formWidget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
        scroll->setWidget(m_fields.m_formWidget);
        m_chrome.m_scrollArea = scroll;
    };
    const bool tableGuessed = hasTableColumns(document);
    if (tableGuessed)
        m_chrome.m_mainRowLayout->addWidget(m_fields.m_formWidget);
    else
        putIntoScrollArea();
    // The two holds enclose the parse and are released in reverse order. A return put between them
    // would leave both held.
    TESK::holdFieldSizeFactor();
    VisibilitySettings::holdOverrides();
    parser->parseForm(document);
    VisibilitySettings::releaseOverrides();
    TESK::releaseFieldSizeFactor();
    const QList<QObject *> fields = parser->getFieldList();
    // Appended in the parser's order with none left out, so that the index of each object stays
    // its field id.
    for (QObject *field : fields)
        m_fields.m_fieldWidgets.append(QPointer<QObject>(field));
    for (FormField *descriptor : parser->getFglFields())
        addFglField(descriptor);
    for (QWidget *widget : parser->getFieldListConst())
        addInputWidget(widget);

    for (FormField *descriptor : std::as_const(m_fields.m_fglFields)) {
        if (descriptor && qobject_cast<QTableView *>(descriptor->parent())) {
            m_fields.m_hasTable = true;
            break;
        }
    }
    if (m_fields.m_hasTable && !tableGuessed) {
        QScrollArea *scroll = m_chrome.m_scrollArea;
        m_chrome.m_scrollArea = nullptr;
        // The scroll area owns the form widget, so it has to hand it back before the delete, or
        // the whole new tree would go with it. The object name and size policy given by
        // putIntoScrollArea are taken back too.
        scroll->takeWidget();
        m_fields.m_formWidget->setObjectName(QString());
        m_fields.m_formWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_chrome.m_mainRowLayout->removeWidget(scroll);
        delete scroll;
        m_chrome.m_mainRowLayout->addWidget(m_fields.m_formWidget);
    } else if (!m_fields.m_hasTable && tableGuessed) {
        m_chrome.m_mainRowLayout->removeWidget(m_fields.m_formWidget);
        putIntoScrollArea();
    }
    wireFormWidgets();
}

void FglForm::restoreDeferredTableSettings()
{
    // The form comes here after each show; the flag keeps a later show from putting the stored
    // settings over what the user has changed in a table since. Without a form widget the flag
    // stays clear and the next show tries again.
    if (m_fields.m_tableSettingsRestored || !m_fields.m_formWidget)
        return;
    const QList<TableView *> tables = m_fields.m_formWidget->findChildren<TableView *>();
    for (TableView *table : tables)
        table->restorePersistentSettings();
    m_fields.m_tableSettingsRestored = true;
}

// For a caller that already has the tables. It shares its flag with the overload above, so
// whichever runs first turns the other into a no-op, and even an empty list sets it.
void FglForm::restoreDeferredTableSettings(const QList<TableView *> &tables)
{
    if (m_fields.m_tableSettingsRestored)
        return;
    for (TableView *table : tables) {
        if (table)
            table->restorePersistentSettings();
    }
    m_fields.m_tableSettingsRestored = true;
}

// Applies the stored choices in two passes: fields by name through the screen handler, then table
// columns directly on their view. A choice is -1 for none, 0 for show and above 0 for hide.
void FglForm::applyVisibilityOverrides()
{
    ScreenHandler *handler = screenHandler();
    if (m_life.m_destroying || !handler)
        return;
    const VisibilitySettings::Overrides overrides = VisibilitySettings::loadOverrides(this);
    const QSet<QLabel *> headers = tableColumnHeaderLabels();

    QList<std::pair<QString, bool>> records;
    QSet<QString> seen;
    for (const QPointer<QObject> &entry : std::as_const(m_fields.m_fieldWidgets)) {
        QObject *object = entry.data();
        if (!object)
            continue;
        QString name;
        if (auto *line = qobject_cast<LineEdit *>(object))
            name = line->colName;
        else if (auto *text = qobject_cast<TextEdit *>(object))
            name = text->colName;
        else
            name = object->objectName();
        name = name.trimmed();
        // Names are compared in lower case, so "Amount" and "amount" are one field, and the first
        // of them with a choice to apply decides for both.
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        const int choice = overrides.fieldOverride(name, -1);
        if (choice < 0)
            continue;
        // A stored "show" is not passed on for a label that heads a table column, while a stored
        // "hide" is. The column itself is settled in the second pass.
        if (choice == 0 && headers.contains(qobject_cast<QLabel *>(object)))
            continue;
        seen.insert(name.toLower());
        records.append({name.toLower(), choice > 0});
    }
    // Applied only after the walk, so nothing the handler does to the form can disturb the loop
    // over m_fieldWidgets.
    for (const auto &record : std::as_const(records))
        handler->setFieldHidden(record.first, record.second);

    QSet<QString> applied;
    for (const QPointer<QObject> &entry : std::as_const(m_fields.m_fieldWidgets)) {
        auto *delegate = qobject_cast<LineEditDelegate *>(entry.data());
        if (!delegate || delegate->column < 0)
            continue;
        auto *table = qobject_cast<TableView *>(delegate->parent());
        if (!table)
            continue;
        QString column;
        // A column goes by the object name of its header label, or by the table's own column name
        // when the label is missing or unnamed.
        if (QLabel *label = table->getColumnLabel(delegate->column))
            column = label->objectName().trimmed();
        if (column.isEmpty())
            column = table->getColumnName(delegate->column).trimmed();
        if (column.isEmpty())
            continue;
        // The table is part of the key: column "Qty" of table "orders" gives "orders|qty", so an
        // equal column name in a second table still gets its own choice.
        const QString key = table->accessibleName() + QLatin1Char('|') + column.toLower();
        if (applied.contains(key))
            continue;
        const int choice = overrides.tableColumnOverride(table->accessibleName(), column, -1);
        if (choice < 0)
            continue;
        table->setColumnHidden(delegate->column, choice > 0);
        applied.insert(key);
    }
}

// Enlarges a hosted form until its content fits. A new size can change the layout and with it the
// need, so each growth queues another pass. The counter lets passes 1 to 3 run and refuses a
// fourth, which ends the chain when the content keeps asking for more than its window gives.
void FglForm::refitToContentIfScrolling()
{
    if (!(m_window.mdiMode || m_window.m_tabHosted))
        return;
    const bool contentKnown = m_window.m_contentWidth >= 0 && m_window.m_contentHeight >= 0;
    if (!(contentKnown || m_window.m_hostingInserted) || !m_fields.m_formWidget || m_window.m_refitPass > 2)
        return;
    ++m_window.m_refitPass;
    QWidget *measured = m_chrome.m_scrollArea ? m_chrome.m_scrollArea->widget() : m_fields.m_formWidget.data();
    if (!measured || !measured->layout())
        return;
    // Inside a scroll area the widget can be larger than what is seen of it, so the viewport tells
    // how much room there is.
    const QSize have = m_chrome.m_scrollArea ? m_chrome.m_scrollArea->viewport()->size() : m_fields.m_formWidget->size();
    const QSize occupied = formOccupiedExtent(measured);
    const QSize hint = measured->sizeHint();
    const QSize minHint = measured->minimumSizeHint();
    auto needOf = [](int a, int b) {
        // Values below 1 count as 0, among them the -1 Qt gives for a missing size hint.
        const int x = a >= 1 ? a : 0;
        const int y = b >= 1 ? b : 0;
        return std::max(x, y);
    };
    const QSize need(needOf(hint.width(), occupied.width()), needOf(hint.height(), occupied.height()));
    QSize growth(0, 0);
    // Only a shortfall counts, so a form with room to spare is not shrunk. With a hint of 800 and
    // an occupied width of 860 the need is 860; a viewport of 820 lacks 40, and a form 900 wide
    // gets the target width 940.
    if (have.width() >= 0 && have.height() >= 0 && need.width() >= 0 && need.height() >= 0)
        growth = QSize(std::max(0, need.width() - have.width()), std::max(0, need.height() - have.height()));
    // The growth is added to the size of the whole form, so whatever surrounds the content keeps
    // its room.
    const QSize target = size() + growth;
    auto pair = [](const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    TESK::appendDiagnosticLog(
        QStringLiteral("settings.log"),
        QStringLiteral("FORM refit key=%1 pass=%2 have=%3 need=%4 occupied=%5 widget=%6 hint=%7 minHint=%8 form=%9 -> %10")
            .arg(settingsKey())
            .arg(m_window.m_refitPass)
            .arg(pair(have), pair(need), pair(occupied), pair(measured->size()), pair(hint), pair(minHint),
                 pair(size()), pair(target)));
    if (growth.isNull())
        return;
    QPointer<FglForm> self(this);
    // Queued before the resize because the branches below return early. It runs from the event
    // loop, after the new size was asked for, and measures again.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_life.m_destroying)
            self->refitToContentIfScrolling();
    });
    // The nearest container decides and is given the full target size. A hosting window gets only
    // the growth, since its own size differs from the form's. A form with neither is resized
    // itself, within the available area of its screen.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *container = qobject_cast<ModuleContainer *>(ancestor)) {
            container->refitWindowToContent(this, target);
            return;
        }
    }
    if (m_window.m_tabHosted) {
        if (HostingWindow *hosting = HostingWindow::hosting(this)) {
            hosting->growBy(growth);
            return;
        }
    }
    QSize capped = target;
    if (QScreen *shown = screen()) {
        const QRect available = shown->availableGeometry();
        capped = capped.boundedTo(available.size());
    }
    resize(capped);
}

void FglForm::saveFieldSettings(QAction *action)
{
    if (!action)
        return;
    // An unchecked entry means hide. The entry's object name is the column name of the caption it
    // stands for.
    const bool hide = !action->isChecked();
    const QString entryName = action->objectName();
    int start = 0;
    for (FormField *descriptor : std::as_const(m_fields.m_fglFields)) {
        if (descriptor && descriptor->colName() == entryName) {
            start = descriptor->tabIndex();
            break;
        }
    }
    ScreenHandler *handler = screenHandler();
    if (auto *label = qobject_cast<Label *>(findFieldByName(entryName))) {
        VisibilitySettings::saveFieldOverride(this, label->objectName(), hide ? 1 : 0);
        if (handler)
            handler->setFieldHidden(label->objectName(), hide);
    }
    // The fields after a caption follow it in the tab order up to the next caption, whose
    // column name carries "txx_".
    for (qsizetype i = 0; i < m_fields.m_fglFields.size(); ++i) {
        // The walk starts at the descriptor whose tab index is one above the caption's, so a
        // caption at 4 leads to the field at 5. From there it follows the order of the list, not
        // the tab index, and the return at the next caption leaves the whole method.
        if (!m_fields.m_fglFields.at(i) || m_fields.m_fglFields.at(i)->tabIndex() != start + 1)
            continue;
        for (qsizetype j = i; j < m_fields.m_fglFields.size(); ++j) {
            FormField *follower = m_fields.m_fglFields.at(j);
            if (!follower)
                continue;
            const QString name = follower->colName();
            if (name.contains(QLatin1String("txx_")))
                return;
            VisibilitySettings::saveFieldOverride(this, name, hide ? 1 : 0);
            if (handler)
                handler->setFieldHidden(name, hide);
        }
    }
}

void FglForm::showEvent(QShowEvent *event)
{
    // Shown on its own: the header band is built now, before the window maps.
    if (!m_window.m_tabHosted && !m_window.mdiMode)
        headerWidget();
    // The scroll area learns the form's height from layouts posted by the show; settled now,
    // its scroll bar is not drawn again once the form is painted.
    if (m_chrome.m_scrollArea && m_fields.m_formWidget && m_fields.m_formWidget->layout()) {
        m_fields.m_formWidget->layout()->activate();
        QCoreApplication::sendPostedEvents(m_chrome.m_scrollArea->viewport(), QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(m_chrome.m_scrollArea, QEvent::LayoutRequest);
    }
    // A screen array laid out by the show redraws its resized columns from a zero timer, which
    // fired after the form's first paint and painted the array a second time.
    if (m_fields.m_hasTable && m_fields.m_formWidget) {
        for (QTableView *table : m_fields.m_formWidget->findChildren<QTableView *>())
            runZeroTimers(table);
    }
    QMainWindow::showEvent(event);
    // The order counts. Table settings come first, so the overrides have the last word on hidden
    // columns; the refit then measures the content with its final set of fields, and the lifecycle
    // manager hears of the form last. With the form as the timer's context, nothing runs once it
    // is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (m_life.m_destroying)
            return;
        restoreDeferredTableSettings();
        applyVisibilityOverrides();
        refitToContentIfScrolling();
        FormLifecycleManager::instance()->notifyFormShown(this);
    });
}

void FglForm::resizeEvent(QResizeEvent *event)
{
    // A change back to the size of the first show, after another size was placed, is taken for the
    // window manager's late answer. Shown at 400x300 and placed at 900x700, a resize from 900x700
    // to 400x300 asks for the placement again.
    if (m_window.m_sizePlaced.isValid() && event->size() == m_window.m_sizeShown && event->oldSize() != event->size())
        askPlacementAgain();
    m_window.m_lastWindowPos = pos();
    scheduleOnScreenCheck();
    if (m_header)
        m_header->resize(width(), headerHeight);
    // Saving waits until the stored size has been restored; the sizes a window passes through
    // before that would otherwise replace it.
    if (!m_window.m_tabHosted && m_window.m_sizeRestored)
        scheduleGeometrySave();
    QMainWindow::resizeEvent(event);
}

void FglForm::closeEvent(QCloseEvent *event)
{
    fprintf(stderr, "%s FglForm::closeEvent() for %s mdiMode=%d b_allowClose=%d\n", TESK::logStamp(),
            qPrintable(m_formName), m_window.mdiMode ? 1 : 0, m_life.b_allowClose ? 1 : 0);
    fflush(stderr);
    // Written before the answer to the close is known, so the settings are kept even when the
    // window stays open.
    if (!m_life.b_dummy)
        writeSettingsLocal();
    // A form already cleared for closing is not asked about again. Otherwise the lifecycle manager
    // decides, and its refusal ends in ignore(), which keeps the window open.
    if (m_life.b_allowClose
        || FormLifecycleManager::instance()->requestClose(this, FormLifecycleManager::UserRequestedXButton,
                                                          "FglForm::closeEvent")) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
}

void FglForm::wireFormWidgets()
{
    if (!m_fields.m_formWidget)
        return;
    const QList<QWidget *> elements = m_fields.m_formWidget->findChildren<QWidget *>();
    for (QWidget *widget : elements) {
        // The form sees the events of every widget below the form widget before the widget does.
        // Qt keeps a filter once per object, so installing it again for buttons and text fields
        // does not make it run twice.
        widget->installEventFilter(this);
        if (auto *line = qobject_cast<LineEdit *>(widget)) {
            // Typed connections: a form wires every line field, and names are looked up per call.
            connect(line, &LineEdit::fieldEvent, this, [this](const Fgl::Event &event) { fieldEvent(event); });
            // The lambda passes nothing on, so nextfield runs with its default, change = true.
            connect(line, &LineEdit::nextField, this, [this] { nextfield(); });
            connect(line, &LineEdit::error, this, &FglForm::error);
            connect(line, &QLineEdit::textEdited, this, &FglForm::setBufferTouched);
            connect(line, &QLineEdit::editingFinished, this, &FglForm::checkField);
            connect(line, &QLineEdit::cursorPositionChanged, this, qOverload<int, int>(&FglForm::setLastCursor));
            const QString source = line->autocompleteMark().toString();
            // The screen handler is needed at this moment: a field wired before the form has one
            // gets no autocompletion here.
            if (!source.isEmpty() && screenHandler())
                AutocompleteManager::instance()->enableAutocomplete(line, source, screenHandler());
        }
        if (qobject_cast<Button *>(widget)) {
            connect(widget, SIGNAL(fieldEvent(Fgl::Event)), this, SLOT(fieldEvent(Fgl::Event)));
            widget->installEventFilter(this);
        }
        // A label without an action has no event to send and stays unconnected. The unique
        // connection keeps a label that is wired again from delivering its event twice.
        if (auto *label = qobject_cast<Label *>(widget); label && !label->action.isEmpty())
            connect(label, SIGNAL(fieldEvent(Fgl::Event)), this, SLOT(fieldEvent(Fgl::Event)), Qt::UniqueConnection);
        if (qobject_cast<TextEdit *>(widget)) {
            connect(widget, SIGNAL(cursorPositionChanged()), this, SLOT(setLastCursor()));
            widget->installEventFilter(this);
        }
        if (qobject_cast<ComboBox *>(widget))
            connect(widget, SIGNAL(currentIndexChanged(int)), this, SLOT(setBufferTouched()));
        if (qobject_cast<TableView *>(widget)) {
            connect(widget, SIGNAL(fieldEvent(Fgl::Event)), this, SLOT(fieldEvent(Fgl::Event)));
            connect(widget, SIGNAL(addToQueue(Fgl::Event)), this, SLOT(addToQueue(Fgl::Event)));
            // The row slot is the input engine's; until it exists the signal stays unconnected.
            if (metaObject()->indexOfSlot("setScreenRecordArrLine(int)") >= 0)
                connect(widget, SIGNAL(setArrLineSignal(int)), this, SLOT(setScreenRecordArrLine(int)));
            connect(widget, SIGNAL(accepted()), this, SLOT(acceptTriggered()));
            connect(widget, SIGNAL(error(QString)), this, SLOT(error(QString)));
            connect(widget, SIGNAL(nextfield()), this, SLOT(nextfield()));
            connect(widget, SIGNAL(prevfield()), this, SLOT(prevfield()));
        }
    }
}

// Takes the old layout out while its widgets still exist: they are hidden at once but deleted from
// the event loop, as one of them may still be handling an event. The guarded pointers would not be
// null until then, so the lists and the current widget are cleared by hand.
void FglForm::retireCurrentLayout()
{
    if (!m_fields.m_formWidget && !m_chrome.m_scrollArea)
        return;
    TESK::trace(QStringLiteral("FglForm"), QStringLiteral("retireCurrentLayout"),
                         QStringLiteral("fields=%1 fgl=%2 recordView=%3")
                             .arg(m_fields.m_fieldWidgets.size())
                             .arg(m_fields.m_fglFields.size())
                             .arg(m_fields.m_screenRecords.size()));
    m_fields.m_fieldWidgets.clear();
    m_fields.m_fglFields.clear();
    m_fields.m_inputWidgets.clear();
    m_fields.m_screenRecords.clear();
    m_fields.m_linksByColumn.clear();
    // The links point into the field list of the form they came with; kept across a new form
    // they would resolve a field name to another form's field.
    m_input.m_currentWidget = nullptr;
    m_fields.m_hasTable = false;
    // The scroll area owns the form widget and takes it along; the form widget is removed on its
    // own only when it sits directly in the main row.
    if (m_chrome.m_scrollArea) {
        m_chrome.m_mainRowLayout->removeWidget(m_chrome.m_scrollArea);
        m_chrome.m_scrollArea->hide();
        m_chrome.m_scrollArea->deleteLater();
        m_chrome.m_scrollArea = nullptr;
    } else if (m_fields.m_formWidget) {
        m_chrome.m_mainRowLayout->removeWidget(m_fields.m_formWidget);
        m_fields.m_formWidget->hide();
        m_fields.m_formWidget->deleteLater();
    }
    m_fields.m_formWidget = nullptr;
}

QSet<QLabel *> FglForm::tableColumnHeaderLabels() const
{
    QSet<QLabel *> labels;
    for (const QPointer<QObject> &entry : m_fields.m_fieldWidgets) {
        // The headers are found through the cell delegates, which know their column and have the
        // table view as parent. Missing labels are left out, so the set holds no null and the
        // lookup of a failed cast in applyVisibilityOverrides finds nothing.
        auto *delegate = qobject_cast<LineEditDelegate *>(entry.data());
        if (!delegate)
            continue;
        if (auto *table = qobject_cast<TableView *>(delegate->parent())) {
            if (QLabel *label = table->getColumnLabel(delegate->column))
                labels.insert(label);
        }
    }
    return labels;
}

QScrollArea *FglForm::scrollArea() const
{
    return m_chrome.m_scrollArea.data();
}

// Expects the subscript to be gone already. "s_rec.amount" is split at the first dot and sought in
// that record alone; a plain "amount" is sought across all records. The returned pointer leads
// into m_screenRecords and holds only until a record changes, so it must be used at once and not
// stored.
const Fgl::Link *FglForm::findLink(const QString &name, bool preferWidgets) const
{
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const auto record = m_fields.m_screenRecords.constFind(name.left(dot));
        if (record == m_fields.m_screenRecords.constEnd())
            return nullptr;
        const QString column = name.mid(dot + 1);
        for (const Fgl::Link &link : record.value()) {
            if (link.colName == column)
                return &link;
        }
        return nullptr;
    }
    // The records are walked in hash order, so for a column name that several records share it is
    // not fixed which one comes first; "record.column" names one exactly.
    if (m_fields.m_linksByColumn.isEmpty()) {
        for (auto record = m_fields.m_screenRecords.constBegin(); record != m_fields.m_screenRecords.constEnd();
             ++record) {
            for (const Fgl::Link &link : record.value())
                m_fields.m_linksByColumn[link.colName].append(&link);
        }
    }
    // A cell delegate answers only when no field widget of that name exists.
    const Fgl::Link *delegateMatch = nullptr;
    const auto named = m_fields.m_linksByColumn.constFind(name);
    if (named == m_fields.m_linksByColumn.constEnd())
        return nullptr;
    // With preferWidgets the first link to a cell delegate is only remembered while the walk goes
    // on, so a line field later in the list wins over it. A link with a bad id or a destroyed
    // object does not count as a delegate and is returned, and findFieldByName then gives null.
    for (const Fgl::Link *link : named.value()) {
        if (!preferWidgets)
            return link;
        const QList<QPointer<QObject>> &fields = m_fields.m_fieldWidgets;
        QObject *object = link->fieldIdRef >= 0 && link->fieldIdRef < fields.size()
                              ? fields.at(link->fieldIdRef).data()
                              : nullptr;
        if (!qobject_cast<LineEditDelegate *>(object))
            return link;
        if (!delegateMatch)
            delegateMatch = link;
    }
    return delegateMatch;
}
