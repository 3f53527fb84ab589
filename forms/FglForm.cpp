#include "FglForm.h"

#include "ScreenHandler.h"
#include "StatusBar.h"

#include "AutocompleteManager.h"
#include "Button.h"
#include "ComboBox.h"
#include "Actions.h"
#include "ContextMenu.h"
#include "Dialog.h"
#include "Diagnostics.h"
#include "FatalDialog.h"
#include "FormField.h"
#include "FormLifecycleManager.h"
#include "HostingWindow.h"
#include "Label.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "MainFrame.h"
#include "ModuleContainer.h"
#include "RingMenuPulldown.h"
#include "Settings.h"
#include "StatusBar.h"
#include "TableView.h"
#include "TextEdit.h"
#include "ThemeColors.h"
#include "followTheme.h"
#include "VisibilitySettings.h"
#include "XmlParser.h"
#include "formOccupiedExtent.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLayout>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// Input engine.
#include "Action.h"
#include "ActionMenu.h"
#include "AutocompletePopup.h"
#include "ButtonEdit.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Context.h"
#include "DateEdit.h"
#include "Diagnostics.h"
#include "Edit.h"
#include "FglKeys.h"
#include "FglDates.h"
#include "FormLifecycleManager.h"
#include "Incidents.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "MainFrame.h"
#include "NotificationManager.h"
#include "RingMenu.h"
#include "StatusBar.h"
#include "TableModel.h"
#include "TableView.h"
#include "TextEdit.h"
#include "Using.h"
#include "Validation.h"
#include "WidgetHelper.h"

#include <QAbstractItemView>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTextCursor>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

// "s_rec[3].amount" is looked up as "s_rec.amount".
QString withoutSubscript(QString name)
{
    const int open = name.indexOf(QLatin1Char('['));
    if (open > 0) {
        const int close = name.indexOf(QLatin1Char(']'), open);
        name.remove(open, close < 0 ? name.size() - open : close - open + 1);
    }
    return name;
}

int noEntryOf(const QWidget *widget)
{
    return widget->property("noEntry").toInt();
}

// Whether the cursor can be put into the widget at all; while input is blocked its own focus
// policy waits in a property. A field that cannot take the focus would show the cursor in one
// field while the keys go to another.
bool takesFocus(const QWidget *widget)
{
    const QVariant saved = widget->property("teskSavedFocusPolicy");
    const int policy = saved.isValid() ? saved.toInt() : int(widget->focusPolicy());
    return policy != Qt::NoFocus;
}

// The value of a checked field as the 4GL program would get it. A plain QLineEdit (no field
// widget) is read as it stands.
QString checkedText(QLineEdit *field)
{
    return qobject_cast<LineEdit *>(field) ? WidgetHelper::fieldText(field) : field->text();
}

// A checked value goes back only when it changed, so an untouched text keeps its blanks.
void setCheckedText(QLineEdit *field, const QString &text)
{
    if (checkedText(field) == text)
        return;
    if (qobject_cast<LineEdit *>(field))
        WidgetHelper::setFieldText(field, text);
    else
        field->setText(text);
}

void showDateClearedToast()
{
    NotificationManager::instance()->showToast(QCoreApplication::translate("FglForm", "Invalid date format \u2014 field cleared"),
                                               NotificationManager::Error, 3000);
}

// The built-in events of the insert and delete keys.
Fgl::Event arrayKeyEvent(Fgl::EventType type, const QString &key)
{
    Fgl::Event event;
    event.type = type;
    event.id = QStringLiteral("-1");
    event.attribute = key;
    return event;
}

// The screen-array model behind a view's sort proxy, or null when the view has none.
struct ArrayModels
{
    QSortFilterProxyModel *proxy = nullptr;
    TableModel *model = nullptr;
};

ArrayModels arrayModels(const TableView *view)
{
    ArrayModels models;
    models.proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    if (models.proxy)
        models.model = qobject_cast<TableModel *>(models.proxy->sourceModel());
    return models;
}

QModelIndex toModel(const ArrayModels &models, const QModelIndex &index)
{
    if (index.isValid() && models.proxy && index.model() == models.proxy)
        return models.proxy->mapToSource(index);
    return index;
}

// Where the cursor of a screen array stands, in the table model's 0-based numbers.
struct ArrayPlace
{
    ArrayModels models;
    int row = -1;
    int column = -1;
    int rowCount = 0;
    int colCount = 0;
};

QPair<int, int> arrayCell(TableView *view, const ArrayModels &models);

// False for a table without a table model behind a sort proxy.
bool arrayPlace(TableView *view, ArrayPlace &place)
{
    place.models = arrayModels(view);
    if (!place.models.model)
        return false;
    std::tie(place.row, place.column) = arrayCell(view, place.models);
    place.rowCount = place.models.model->rowCount();
    place.colCount = place.models.model->columnCount();
    return true;
}

// Row and column (0-based, of the table model) of the table's event cell, else its current cell.
QPair<int, int> arrayCell(TableView *view, const ArrayModels &models)
{
    if (view->eventCell.isValid() && view->eventCell.row() != -1) {
        view->eventCellUsed = true;
        const QModelIndex cell = toModel(models, view->eventCell);
        return {cell.row(), cell.column()};
    }
    const QModelIndex current = toModel(models, view->currentIndex());
    return {current.row(), current.column()};
}

int currentModelColumn(TableView *view, const ArrayModels &models)
{
    return toModel(models, view->currentIndex()).column();
}

// The enabled screen-array tables among the widgets, in their order.
QList<TableView *> enabledTables(const QList<QWidget *> &widgets)
{
    QList<TableView *> tables;
    for (QWidget *widget : widgets) {
        auto *view = qobject_cast<TableView *>(widget);
        if (view && view->isEnabled())
            tables << view;
    }
    return tables;
}

bool isEnterableColumn(const TableView *view, int column)
{
    return !view->isColumnHidden(column) && !view->isReadOnlyColumn(column);
}

// The first column from `from` on that the cursor may enter; -1 when there is none.
int nextEnterableColumn(const TableView *view, int from)
{
    const int columns = view->model() ? view->model()->columnCount() : 0;
    for (int k = qMax(from, 0); k < columns; ++k) {
        if (isEnterableColumn(view, k))
            return k;
    }
    return -1;
}

} // namespace

FglForm::FglForm(QString name, int, int, QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    m_keyRepeatClock.start();
    rowChangeTimer = new QTimer(this);
    rowChangeTimer->setSingleShot(true);
    connect(rowChangeTimer, &QTimer::timeout, this, &FglForm::sendFieldChange);

    setAttribute(Qt::WA_KeyCompression);
    setWindowModality(Qt::NonModal);
    // Drags over disabled tables reach the form only when it takes drops itself.
    setAcceptDrops(true);

    if (!name.isEmpty())
        m_windowName = name;
    b_dummy = name == QLatin1String("dummy_brisel");

    buildFrame();

    m_stateStack.append(Fgl::State(0));
    m_eventStack.append(QList<Fgl::Event>());
    m_sendFieldValues = true;
    mIsSortAllowed = true;
    m_bufferTouched = false;
    m_lastCursor = 1;
    b_allowClose = false;
    m_dialog = nullptr;
    setCurrentWidget(nullptr);

    const QString startMenu = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("startMenuPosition"));
    setProperty("startMenuPosition",
                startMenu.isEmpty() || startMenu == QLatin1String("-1") ? QStringLiteral("tree") : startMenu);
    setProperty("windowType", QStringLiteral("normal"));
    setProperty("startMenuShortcut", QString());
    setProperty("ringMenuButtonSize", QString());
    setProperty("position", QString());
    setProperty("ringMenuPosition", QStringLiteral("right"));
    setProperty("sizable", QStringLiteral("yes"));
    setProperty("actionPanelPosition", QStringLiteral("right"));
    setProperty("toolBarPosition", QStringLiteral("top"));

    createStatusBar();

    connect(this, &FglForm::accepted, this, &FglForm::acceptTriggered);
    installEventFilter(this);
}

FglForm::~FglForm()
{
    m_destroying = true;
    MainFrame::teskdebug("FglForm", "~FglForm", "");
    if (FormLifecycleManager *lifecycle = FormLifecycleManager::instance())
        lifecycle->notifyFormDestroyed(this);
    if (ScreenHandler *handler = m_screenHandler.data()) {
        // The attached menus die with the form; their destroyed() must not reach the handler.
        for (QObject *child : children()) {
            if (qobject_cast<Dialog *>(child) || qobject_cast<RingMenuPulldown *>(child))
                QObject::disconnect(child, nullptr, handler, nullptr);
        }
    }
    delete m_actionDefaults.data();
}

QStringList FglForm::currentCellReference() const
{
    const Fgl::State state = currentState();
    if (state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY) {
        if (auto *view = qobject_cast<TableView *>(m_currentWidget.data()))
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
    MainFrame::teskdebug("FglForm", "findFieldIdByName", "QString fieldName");
    const Fgl::Link *link = findLink(withoutSubscript(name), false, nullptr);
    return link ? link->fieldIdRef : -1;
}

QObject *FglForm::findFieldByName(QString name) const
{
    MainFrame::teskdebug("FglForm", "findFieldByName", "QString fieldName");
    const QList<QObject *> snapshot = formFieldsSnapshot();
    const Fgl::Link *link = findLink(withoutSubscript(name), true, &snapshot);
    if (!link)
        return nullptr;
    if (link->fieldIdRef < 0 || link->fieldIdRef >= snapshot.size()) {
        qWarning("Invalid fieldIdRef");
        return nullptr;
    }
    return snapshot.at(link->fieldIdRef);
}

QList<QObject *> FglForm::findFieldsByName(QString name) const
{
    MainFrame::teskdebug("FglForm", "findFieldsByName", "QString fieldName");
    name = withoutSubscript(name);
    const int star = name.indexOf(QLatin1String(".*"));
    const QString record = star >= 0 ? name.left(star) : name;
    const QList<QObject *> snapshot = formFieldsSnapshot();
    QList<QObject *> result;
    for (const Fgl::Link &link : m_screenRecords.value(record)) {
        if (link.fieldIdRef >= 0 && link.fieldIdRef < snapshot.size())
            result << snapshot.at(link.fieldIdRef);
    }
    return result;
}

QObject *FglForm::findFieldById(int id) const
{
    if (id == -1)
        return nullptr;
    if (!m_fieldWidgets.isEmpty()) {
        if (id < 0 || id >= m_fieldWidgets.size()) {
            qWarning("Invalid FieldId");
            return nullptr;
        }
        return m_fieldWidgets.at(id).data();
    }
    // A form without layout: the fields of the program's newest dialog.
    Context *context = m_screenHandler ? m_screenHandler->getCurrentContext() : nullptr;
    const QList<QWidget *> fields = context ? context->fieldList() : QList<QWidget *>();
    if (id < 0 || id >= fields.size()) {
        qWarning("Invalid FieldId");
        return nullptr;
    }
    return fields.at(id);
}

void FglForm::addField(const QString &name, int id)
{
    // A field outside every screen record: found by its plain name.
    m_fieldIds.insert(name, id);
    m_screenRecords[QString()].append(Fgl::Link{name, id});
}

void FglForm::checkState()
{
    MainFrame::teskdebug("FglForm", "checkState", "");
    ++m_stateChecks;
    const Fgl::State state = currentState();
    if (m_dialog || m_ringMenuPulldown) {
        checkActions();
        return;
    }
    setActionMenuEnabled(m_actionPanelPosition != QLatin1String("none") && state != Fgl::MENU);
    if (m_ringMenuPosition == QLatin1String("none")) {
        setMenuEnabled(false);
        return;
    }
    setMenuEnabled(state == Fgl::MENU);
    setActionMenuEnabled(state != Fgl::MENU);
}


void FglForm::setFormName(const QString &name)
{
    m_formName = name;
    setObjectName(name);
}

// ---- input engine ----

bool FglForm::screenRecord() const
{
    const Fgl::State state = currentState();
    return state == Fgl::DISPLAYARRAY || state == Fgl::INPUTARRAY;
}

Fgl::Event FglForm::getFormEvent(Fgl::Event event, QWidget *widget)
{
    if (m_eventStack.isEmpty() || event.type < 0 || event.type > Fgl::ARRAY_ACTION)
        return event;
    const bool fieldKind = event.type == Fgl::BEFORE_FIELD || event.type == Fgl::AFTER_FIELD;
    const bool nameKind = event.type == Fgl::MENUACTION || event.type == Fgl::ON_ACTION
                          || event.type == Fgl::ONKEY || event.type == Fgl::ARRAY_ACTION;
    const QString lowerAttribute = event.attribute.toLower();
    for (const Fgl::Event &handler : m_eventStack.last()) {
        bool match = false;
        if (fieldKind) {
            if (handler.type != event.type)
                continue;
            match = widget ? (handler.attribute == widget->objectName()
                              || handler.attribute == widget->accessibleName())
                           : handler.attribute == event.attribute;
        } else if (nameKind) {
            if (handler.id.isEmpty() || handler.id == QLatin1String("-1"))
                continue;
            // A key name ("Help") and its code ("2008") are one name on either side.
            const QString lowerHandler = handler.attribute.toLower();
            match = lowerAttribute == lowerHandler || lowerAttribute == Fgl::keyToString(handler.attribute).toLower()
                    || Fgl::stringToKey(lowerAttribute) == Fgl::stringToKey(lowerHandler);
        } else {
            match = handler.type == event.type;
        }
        if (match) {
            Fgl::Event result = handler;
            if (!event.inField.isEmpty())
                result.inField = event.inField;
            return result;
        }
    }
    return event;
}

void FglForm::addFormEvent(Fgl::Event event)
{
    MainFrame::teskdebug("FglForm", "addFormEvent", "Fgl");
    if (event.attribute == QLatin1String("3028")) {
        // ON KEY F29 is the program's own sort key: the arrays leave sorting to it.
        std::fputs(">>> addFormEvent: ON KEY F29 (3028) registered \u2014 mIsSortAllowed = false\n", stderr);
        std::fflush(stderr);
        mIsSortAllowed = false;
    }
    if (m_eventStack.isEmpty())
        m_eventStack.append(QList<Fgl::Event>());
    QList<Fgl::Event> &handlers = m_eventStack.last();
    for (Fgl::Event &handler : handlers) {
        if (handler.type == event.type && handler.attribute == event.attribute) {
            handler = event;
            return;
        }
    }
    m_registeredEvents.append(event);
    handlers.append(event);
}

void FglForm::queueInitialActivationEvents(const QList<Fgl::Event> &events)
{
    if (!events.isEmpty())
        addToQueue(events);
}

void FglForm::setCurrentWidget(QWidget *widget)
{
    if (widget != m_autoPopupCombo.data())
        m_autoPopupCombo.clear();
    m_currentWidget = widget;
    if (m_context)
        m_context->setLastFocusWidget(widget);
    if (widget && m_formWidget)
        raiseTabPagesFor(widget->objectName());
}

void FglForm::setFocusOnWidget(QWidget *widget, Qt::FocusReason reason)
{
    Q_UNUSED(reason);
    if (!widget)
        return;
    auto *lineEdit = qobject_cast<QLineEdit *>(widget);
    if (lineEdit && focusWidget() == widget && lineEdit->isReadOnly())
        return;
    if (mdiMode) {
        if (QApplication::focusWidget() != widget)
            widget->setFocus(Qt::OtherFocusReason);
    } else {
        clearFieldFocus();
        QMetaObject::invokeMethod(widget, "setFocus", Qt::QueuedConnection);
    }
    if (lineEdit)
        QMetaObject::invokeMethod(widget, "markup", Qt::QueuedConnection);
    // Posted after the focus and the marking, so it clears once both are done.
    m_focusPending = true;
    QMetaObject::invokeMethod(this, [this] { m_focusPending = false; }, Qt::QueuedConnection);
    auto *combo = qobject_cast<ComboBox *>(widget);
    if (combo && currentState() == Fgl::INPUT && combo != m_autoPopupCombo.data()
        && combo->currentText().trimmed().isEmpty()) {
        QPointer<QWidget> guarded(combo);
        QTimer::singleShot(0, this, [this, guarded] { openAutoPopup(guarded); });
    }
}

void FglForm::setUserInputEnabled(bool enabled)
{
    static const char *const savedPolicy = "teskSavedFocusPolicy";
    if (!enabled) {
        const QList<QWidget *> fields = m_context ? m_context->fieldList() : QList<QWidget *>();
        for (QWidget *field : fields) {
            if (!field)
                continue;
            if (!field->property(savedPolicy).isValid())
                field->setProperty(savedPolicy, int(field->focusPolicy()));
            field->setFocusPolicy(Qt::NoFocus);
            if (!m_inputBlockedWidgets.contains(field))
                m_inputBlockedWidgets.append(field);
        }
        if (QWidget *panel = m_actionMenu)
            panel->setFocusPolicy(Qt::NoFocus);
    } else {
        for (const QPointer<QWidget> &field : std::as_const(m_inputBlockedWidgets)) {
            if (!field)
                continue;
            const QVariant saved = field->property(savedPolicy);
            if (saved.isValid()) {
                field->setFocusPolicy(Qt::FocusPolicy(saved.toInt()));
                field->setProperty(savedPolicy, QVariant());
            }
        }
        m_inputBlockedWidgets.clear();
        if (QWidget *panel = m_actionMenu)
            panel->setFocusPolicy(Qt::StrongFocus);
    }
    if (RingMenu *ring = menu()) {
        ring->setEnabled(enabled);
        ring->setFocus();
    }
}

QList<QWidget *> FglForm::getConstrainList() const
{
    const QList<QWidget *> fields = m_context ? m_context->fieldList() : QList<QWidget *>();
    QList<QWidget *> result;
    for (QWidget *widget : m_inputWidgets) {
        if (!widget || widget->isHidden() || !widget->isEnabled() || !widget->isVisible())
            continue;
        if (qobject_cast<Edit *>(widget) || qobject_cast<DateEdit *>(widget) || qobject_cast<ButtonEdit *>(widget)) {
            if (!static_cast<LineEdit *>(widget)->noEntry)
                result << widget;
        } else if (auto *text = qobject_cast<TextEdit *>(widget)) {
            if (!text->noEntry)
                result << widget;
        } else if (qobject_cast<ComboBox *>(widget) || qobject_cast<CheckBox *>(widget)) {
            if (fields.contains(widget) && noEntryOf(widget) == 0)
                result << widget;
        }
    }
    return result;
}

void FglForm::editcopy()
{
    MainFrame::teskdebug("FglForm", "editcopy", "");
    QWidget *focus = QApplication::focusWidget();
    if (focus && WidgetHelper::isFieldWidget(focus))
        WidgetHelper::copy(focus);
}

void FglForm::replayNextClick()
{
    QPointer<QWidget> pending = m_pendingClick;
    m_pendingClick.clear();
    if (!pending)
        return;
    if (auto *box = qobject_cast<QCheckBox *>(pending.data())) {
        if (box == m_currentWidget.data())
            box->click();
        return;
    }
    QWidget *owner = pending->parentWidget();
    if (!owner || owner != m_currentWidget.data())
        return;
    if (auto *buttonEdit = qobject_cast<ButtonEdit *>(owner))
        buttonEdit->buttonClicked();
    else if (auto *dateEdit = qobject_cast<DateEdit *>(owner))
        dateEdit->buttonClicked();
}


void FglForm::showStatusProgress(QString text)
{
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->showProgress(text);
}

void FglForm::hideStatusProgress()
{
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->hideProgress();
}

// ---- actions, menus and tool bar ----


















void FglForm::addDialogActions(QMenu *menu)
{
    if (!menu || !m_actionMenu || !m_actionMenu->layout())
        return;
    // Buttons that end or leave the dialog are no menu entries.
    static const QStringList leavingNames = {QStringLiteral("accept"), QStringLiteral("cancel"),
                                             QStringLiteral("interrupt"), QStringLiteral("ende"),
                                             QStringLiteral("abbruch")};
    static const QStringList leavingKeys = {QStringLiteral("f12"), QStringLiteral("escape"), QStringLiteral("esc")};
    auto leaves = [](const QPushButton *button) {
        for (QAction *candidate : button->actions()) {
            auto *action = qobject_cast<Action *>(candidate);
            if (!action)
                continue;
            if (leavingNames.contains(action->name().trimmed().toLower()))
                return true;
            for (const QString &key : {action->acceleratorName(), action->acceleratorName2(),
                                       action->acceleratorName3(), action->acceleratorName4()}) {
                if (leavingKeys.contains(key.trimmed().toLower()))
                    return true;
            }
        }
        return false;
    };

    QList<QPair<QAction *, QPointer<QPushButton>>> entries;
    QLayout *layout = m_actionMenu->layout();
    for (int i = 0; i < layout->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
        if (!button || !button->isVisible() || leaves(button))
            continue;
        QAction *entry = menu->addAction(button->text());
        connect(entry, &QAction::triggered, button, &QPushButton::click);
        entries.append({entry, QPointer<QPushButton>(button)});
    }
    if (entries.isEmpty())
        return;
    menu->addSeparator();
    // The program may arm the form while the menu is open.
    auto refresh = [this, entries] {
        for (const auto &entry : entries)
            entry.first->setEnabled(b_getch_swin && entry.second && entry.second->isEnabled());
    };
    refresh();
    auto *timer = new QTimer(menu);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, menu, refresh);
    connect(menu, &QMenu::aboutToShow, timer, qOverload<>(&QTimer::start));
    connect(menu, &QMenu::aboutToHide, timer, &QTimer::stop);
}



QMenu *FglForm::createMenuHideShowFields(QObject *parent)
{
    Q_UNUSED(parent);
    auto *menu = new ContextMenu(QStringLiteral("Show/Hide Fields"));
    const QSet<QLabel *> headers = tableColumnHeaderLabels();
    for (FormField *descriptor : std::as_const(m_fglFields)) {
        if (!descriptor)
            continue;
        auto *label = qobject_cast<Label *>(findFieldByName(descriptor->colName()));
        if (!label || label->hidden || label->nohidemenu || headers.contains(label))
            continue;
        const int saved = VisibilitySettings::readFieldOverride(this, descriptor->colName(), -1);
        if (!label->text().isEmpty()) {
            QAction *entry = menu->addAction(label->text());
            entry->setObjectName(descriptor->colName());
            entry->setCheckable(true);
            entry->setChecked(!(saved > 0 || (saved < 0 && label->noshow)));
        } else {
            menu->addAction(descriptor->colName());
        }
    }
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(QStringLiteral("Show Default Fields"));
    connect(reset, &QAction::triggered, this, &FglForm::resetFieldSettings);
    connect(menu, &QMenu::triggered, this, &FglForm::saveFieldSettings);
    return menu;
}

void FglForm::resetFieldSettings()
{
    const VisibilitySettings::Overrides overrides = VisibilitySettings::loadOverrides(this);
    QHash<QString, QVariant> cleared;
    QStringList names;
    for (FormField *descriptor : std::as_const(m_fglFields)) {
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

void FglForm::sendOnAction(const QString &name)
{
    if (name.isEmpty())
        return;
    Fgl::Event event;
    event.type = Fgl::ON_ACTION;
    event.attribute = name;
    fieldEvent(event, nullptr);
}

// ---- layout, geometry and chrome ----

void FglForm::setFormLayout(QDomDocument const &document)
{
    MainFrame::teskdebug("FglForm", "setFormLayout", "const QDomDocument& docLayout");
    retireCurrentLayout();

    auto *parser = new XmlParser(this);
    parser->parseForm(document.cloneNode(true).toDocument());
    m_formWidget = parser->getFormWidget();
    const QList<QObject *> fields = parser->getFieldList();
    for (QObject *field : fields)
        m_fieldWidgets.append(QPointer<QObject>(field));
    m_fglFields.append(parser->getFglFields());
    m_inputWidgets.append(parser->getFieldListConst());

    for (FormField *descriptor : std::as_const(m_fglFields)) {
        if (descriptor && qobject_cast<QTableView *>(descriptor->parent())) {
            m_hasTable = true;
            break;
        }
    }
    if (m_hasTable) {
        m_mainRowLayout->addWidget(m_formWidget);
    } else {
        m_formWidget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
        auto *scroll = new QScrollArea(this);
        scroll->setWidget(m_formWidget);
        scroll->setWidgetResizable(true);
        scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background-color: transparent; }"));
        m_scrollArea = scroll;
        m_mainRowLayout->addWidget(scroll);
        m_formWidget->setObjectName(QStringLiteral("viewport"));
        m_formWidget->setStyleSheet(QStringLiteral("#viewport { background-color: transparent; }"));
    }
    wireFormWidgets();
}

void FglForm::createStatusBar()
{
    MainFrame::teskdebug("FglForm", "createStatusBar", "");
    auto *bar = new StatusBar(this);
    setStatusBar(bar);
    m_helpButton = new QToolButton(bar);
    m_helpButton->setText(QStringLiteral("?"));
    QFont bold = m_helpButton->font();
    bold.setWeight(QFont::Bold);
    m_helpButton->setFont(bold);
    m_helpButton->setFixedWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("?")) + 8);
    m_helpButton->setToolTip(tr("Hilfe (F1)"));
    m_helpButton->setAutoRaise(true);
    m_helpButton->setFocusPolicy(Qt::NoFocus);
    m_helpButton->hide();
    bar->addPermanentWidget(m_helpButton);
    connect(m_helpButton, &QToolButton::clicked, this, [this] {
        if (QAction *action = enabledActionForShortcut(QKeySequence(Qt::Key_F1)))
            action->activate(QAction::Trigger);
    });
}

QTableView *FglForm::disabledTableAt(const QPoint &position) const
{
    for (QWidget *widget = childAt(position); widget && widget != this; widget = widget->parentWidget()) {
        if (auto *table = qobject_cast<TableView *>(widget))
            return table->isEnabled() ? nullptr : table;
    }
    return nullptr;
}

void FglForm::forwardTableDrag(QDropEvent *event)
{
    const QPoint position = event->position().toPoint();
    auto *table = qobject_cast<TableView *>(disabledTableAt(position));
    if (m_dragTable) {
        if (table != m_dragTable)
            leaveDragTable();
        if (!table) {
            event->ignore();
            return;
        }
    } else {
        if (!table) {
            event->ignore();
            return;
        }
        leaveDragTable();
    }

    const QPointF mapped = table->viewport()->mapFrom(this, position);
    if (event->type() == QEvent::Drop) {
        QDropEvent drop(mapped, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
        table->forwardedDragEvent(&drop);
        m_dragTable = nullptr;
        event->setDropAction(drop.dropAction());
        event->setAccepted(drop.isAccepted());
        return;
    }
    if (table != m_dragTable) {
        QDragEnterEvent enter(mapped.toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                              event->modifiers());
        enter.ignore();
        table->forwardedDragEvent(&enter);
        if (!enter.isAccepted()) {
            event->ignore();
            return;
        }
        m_dragTable = table;
        if (event->type() == QEvent::DragEnter) {
            event->setDropAction(enter.dropAction());
            event->accept();
            return;
        }
    }
    QDragMoveEvent move(mapped.toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                        event->modifiers());
    move.ignore();
    table->forwardedDragEvent(&move);
    event->setDropAction(move.dropAction());
    event->setAccepted(move.isAccepted());
}

void FglForm::leaveDragTable()
{
    if (m_dragTable) {
        QDragLeaveEvent leave;
        m_dragTable->forwardedDragEvent(&leave);
    }
    m_dragTable = nullptr;
}

void FglForm::restoreDeferredTableSettings()
{
    if (m_tableSettingsRestored || !m_formWidget)
        return;
    const QList<TableView *> tables = m_formWidget->findChildren<TableView *>();
    for (TableView *table : tables)
        table->restorePersistentSettings();
    m_tableSettingsRestored = true;
}

void FglForm::restoreDeferredTableSettings(const QList<TableView *> &tables)
{
    if (m_tableSettingsRestored)
        return;
    for (TableView *table : tables) {
        if (table)
            table->restorePersistentSettings();
    }
    m_tableSettingsRestored = true;
}

void FglForm::applyVisibilityOverrides()
{
    ScreenHandler *handler = screenHandler();
    if (m_destroying || !handler)
        return;
    const VisibilitySettings::Overrides overrides = VisibilitySettings::loadOverrides(this);
    const QSet<QLabel *> headers = tableColumnHeaderLabels();

    QList<std::pair<QString, bool>> records;
    QSet<QString> seen;
    for (const QPointer<QObject> &entry : std::as_const(m_fieldWidgets)) {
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
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        const int choice = overrides.fieldOverride(name, -1);
        if (choice < 0)
            continue;
        if (choice == 0 && headers.contains(qobject_cast<QLabel *>(object)))
            continue;
        seen.insert(name.toLower());
        records.append({name.toLower(), choice > 0});
    }
    for (const auto &record : std::as_const(records))
        handler->setFieldHidden(record.first, record.second);

    QSet<QString> applied;
    for (const QPointer<QObject> &entry : std::as_const(m_fieldWidgets)) {
        auto *delegate = qobject_cast<LineEditDelegate *>(entry.data());
        if (!delegate || delegate->column < 0)
            continue;
        auto *table = qobject_cast<TableView *>(delegate->parent());
        if (!table)
            continue;
        QString column;
        if (QLabel *label = table->getColumnLabel(delegate->column))
            column = label->objectName().trimmed();
        if (column.isEmpty())
            column = table->getColumnName(delegate->column).trimmed();
        if (column.isEmpty())
            continue;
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

void FglForm::refitToContentIfScrolling()
{
    if (!(mdiMode || m_tabHosted))
        return;
    const bool contentKnown = m_contentWidth >= 0 && m_contentHeight >= 0;
    if (!(contentKnown || m_hostingInserted) || !m_formWidget || m_refitPass > 2)
        return;
    ++m_refitPass;
    QWidget *measured = m_scrollArea ? m_scrollArea->widget() : m_formWidget.data();
    if (!measured || !measured->layout())
        return;
    const QSize have = m_scrollArea ? m_scrollArea->viewport()->size() : m_formWidget->size();
    const QSize occupied = formOccupiedExtent(measured);
    const QSize hint = measured->sizeHint();
    const QSize minHint = measured->minimumSizeHint();
    auto needOf = [](int a, int b) {
        const int x = a >= 1 ? a : 0;
        const int y = b >= 1 ? b : 0;
        return std::max(x, y);
    };
    const QSize need(needOf(hint.width(), occupied.width()), needOf(hint.height(), occupied.height()));
    QSize growth(0, 0);
    if (have.width() >= 0 && have.height() >= 0 && need.width() >= 0 && need.height() >= 0)
        growth = QSize(std::max(0, need.width() - have.width()), std::max(0, need.height() - have.height()));
    const QSize target = size() + growth;
    auto pair = [](const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    TESK::appendDiagnosticLog(
        QStringLiteral("settings.log"),
        QStringLiteral("FORM refit key=%1 pass=%2 have=%3 need=%4 occupied=%5 widget=%6 hint=%7 minHint=%8 form=%9 -> %10")
            .arg(settingsKey())
            .arg(m_refitPass)
            .arg(pair(have), pair(need), pair(occupied), pair(measured->size()), pair(hint), pair(minHint),
                 pair(size()), pair(target)));
    if (growth.isNull())
        return;
    QPointer<FglForm> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_destroying)
            self->refitToContentIfScrolling();
    });
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *container = qobject_cast<ModuleContainer *>(ancestor)) {
            container->refitWindowToContent(this, target);
            return;
        }
    }
    if (m_tabHosted) {
        if (auto *hosting = qobject_cast<HostingWindow *>(window())) {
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





ScreenHandler *FglForm::screenHandler() const
{
    return m_screenHandler.data();
}

void FglForm::setScreenHandler(ScreenHandler *handler)
{
    m_screenHandler = handler;
}

// ---- hard copy ----





void FglForm::printScreenshot()
{
    printHardCopy(this);
}



// ---- slots ----

void FglForm::fieldEvent(Fgl::Event event, QWidget *widget)
{
    MainFrame::teskdebug("FglForm", "fieldEvent", "Fgl");
    const Fgl::Event handler = getFormEvent(event, widget);
    const bool isAccept = event.attribute == QLatin1String("accept");
    if (handler.id != event.id) {
        if (isAccept) {
            commitCellEditor();
            if (!b_getch_swin) {
                // Kept for the next input wait, which sends it.
                m_eventQueue.append(handler);
                return;
            }
        }
        if (addToQueue(handler))
            return;
    }
    if (isAccept)
        accept();
    else if (event.attribute == QLatin1String("cancel"))
        FormLifecycleManager::instance()->requestClose(this, FormLifecycleManager::UserRequestedMenuButton,
                                                       "FglForm::fieldEvent/cancel");
}

bool FglForm::addToQueue(Fgl::Event event)
{
    MainFrame::teskdebug("FglForm", "addToQueue", "Fgl::Event id");
    if (m_heldEvents) {
        m_heldEvents->append(event);
        return true;
    }
    if (!b_getch_swin && event.id != QLatin1String("ACCEPT") && event.id != QLatin1String("INTERRUPT"))
        return false;
    m_eventQueue.append(event);
    if (m_eventQueue.size() == 1 && b_getch_swin)
        emit processResponse();
    return true;
}

void FglForm::addToQueue(QList<Fgl::Event> events)
{
    m_eventQueue.append(events);
    if (m_eventQueue.size() == events.size() && b_getch_swin)
        emit processResponse();
}


void FglForm::acceptTriggered()
{
    MainFrame::teskdebug("FglForm", "acceptTriggered", "");
    Fgl::Event event;
    event.id = QStringLiteral("ACCEPT");
    addToQueue(event);
}

void FglForm::sendFieldChange()
{
    if (rowChangeSent)
        return;
    if (auto *view = qobject_cast<TableView *>(m_currentWidget.data())) {
        view->deferredRowChange = false;
        const Fgl::State state = currentState();
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
        QAbstractItemModel *source = proxy ? proxy->sourceModel() : view->model();
        if (state == Fgl::DISPLAYARRAY && source) {
            // The table reports model rows; a client-side sort must not shift the reported row.
            const QModelIndex viewIndex = view->currentIndex();
            const QModelIndex current = proxy && viewIndex.isValid() ? proxy->mapToSource(viewIndex) : viewIndex;
            const int row = current.isValid() ? current.row() : viewIndex.row();
            const int column = current.isValid() ? current.column() : viewIndex.column();
            if (row > 0)
                view->fieldChanged(source->index(row, column), source->index(row - 1, column));
            else
                view->fieldChanged(source->index(0, 0), source->index(0, 0));
        } else {
            view->fieldChanged(QModelIndex(), QModelIndex());
        }
    }
    rowChangeSent = true;
    rowChangeTimer->stop();
}

void FglForm::sendMenuCommand(QString exec)
{
    MainFrame::teskdebug("FglForm", "sendMenuCommand", "QString cmd");
    m_menuCommandSent = true;
    // Written by the XML writer, so a quote or "<" in the command cannot break the reply.
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeEmptyElement(QStringLiteral("TRIGGERED"));
    writer.writeAttribute(QStringLiteral("ID"), QStringLiteral("EXEC"));
    writer.writeAttribute(QStringLiteral("PROGRAMNAME"), exec);
    writer.writeEndDocument();
    // The writer ends the document with a line break; the reply is the element alone.
    emit sendDirect(text.trimmed());
}

void FglForm::checkField()
{
    MainFrame::teskdebug("FglForm", "checkField", "");
    auto *field = qobject_cast<QLineEdit *>(sender());
    if (!field)
        return;
    auto *lineEdit = qobject_cast<LineEdit *>(field);
    auto *dateEdit = qobject_cast<DateEdit *>(field);
    const Fgl::DataType type = lineEdit ? lineEdit->dataType : Fgl::CHAR;
    const QString format = lineEdit ? lineEdit->format : QString();
    const Fgl::State state = currentState();

    if (state != Fgl::State(0) && state != Fgl::CONSTRUCT) {
        QString text = checkedText(field);
        // A blank field holds no value, so there is nothing to refuse.
        if (text.trimmed().isEmpty() || Fgl::isValidForType(type, text, format)) {
            if (dateEdit && format.isEmpty() && !text.trimmed().isEmpty()) {
                const QString converted = Fgl::dateInDbdateForm(text);
                if (!converted.isEmpty())
                    text = converted;
            }
            setCheckedText(field, text);
        } else {
            setCheckedText(field, QString());
            if (dateEdit)
                showDateClearedToast();
            else
                error(QStringLiteral("ERROR in Character conversion"));
        }
    }
    if (state == Fgl::INPUT) {
        const QString text = checkedText(field);
        if (text.contains(QLatin1Char('\n')))
            setCheckedText(field, QString(text).remove(QLatin1Char('\n')));
    }
    const QString query = state == Fgl::CONSTRUCT ? checkedText(field) : QString();
    if (state == Fgl::CONSTRUCT && !query.isEmpty())
        checkConstructQuery(field, query);
    else if (state == Fgl::CONSTRUCT && m_refusedQueryFields.contains(field))
        updateQueryAcceptBlock(field, false); // an emptied field no longer blocks Accept
}

void FglForm::nextfield(bool change)
{
    MainFrame::teskdebug("FglForm", "nextfield", "bool change");
    if (!m_context)
        return;
    if (screenRecord()) {
        nextArrayField(change);
        return;
    }
    const QList<QWidget *> fields = m_context->fieldList();
    if (m_context->option(QStringLiteral("WRAP")) == 0 && !fields.isEmpty() && m_currentWidget
        && fields.last() == m_currentWidget.data()) {
        // Leaving the last field without WRAP ends the input.
        const Fgl::State state = currentState();
        if (!m_localMoveMode && (state == Fgl::INPUT || state == Fgl::CONSTRUCT))
            accept();
        return;
    }
    const QList<QWidget *> list = navigationList();
    const int n = list.size();
    if (n == 0) {
        if (m_currentWidget)
            setCurrentField(m_currentWidget->objectName(), change);
        return;
    }
    QWidget *target = nullptr;
    const int i = m_currentWidget ? list.indexOf(m_currentWidget.data()) : -1;
    if (i >= 0 && i < n - 1) {
        QWidget *next = list.at(i + 1);
        if (next && next->isEnabled() && !next->isHidden() && noEntryOf(next) != 1 && takesFocus(next))
            target = next;
        for (int k = i + 1; !target && k < n; ++k) {
            QWidget *w = list.at(k);
            if (w && w->isEnabled() && w->isVisible() && noEntryOf(w) == 0 && takesFocus(w))
                target = w;
        }
    }
    if (!target && n == 1)
        target = m_currentWidget.data();
    for (int k = 0; !target && k <= n - 2; ++k) {
        QWidget *w = list.at(k);
        if (w && w->isEnabled() && !w->isHidden() && takesFocus(w))
            target = w;
    }
    if (target)
        setCurrentField(target->objectName(), change);
}

void FglForm::prevfield(bool change)
{
    MainFrame::teskdebug("FglForm", "prevfield", "");
    if (!m_context)
        return;
    if (screenRecord()) {
        prevArrayField(change);
        return;
    }
    const QList<QWidget *> list = navigationList();
    const int n = list.size();
    if (n == 0)
        return;
    QWidget *target = nullptr;
    const int i = m_currentWidget ? list.indexOf(m_currentWidget.data()) : -1;
    for (int k = i - 1; i >= 0 && !target && k >= 0; --k) {
        QWidget *w = list.at(k);
        if (w && w->isEnabled() && w->isVisible() && takesFocus(w))
            target = w;
    }
    for (int k = n - 1; !target && k >= 1; --k) {
        QWidget *w = list.at(k);
        if (w && w->isEnabled() && w->isVisible() && noEntryOf(w) == 0 && takesFocus(w))
            target = w;
    }
    if (target)
        jumpToField(target, change);
}

void FglForm::error(const QString &text)
{
    if (auto *bar = qobject_cast<StatusBar *>(statusBar()))
        bar->displayError(text);
}

void FglForm::setMessageWithIcon(const QString &text, const QString &icon)
{
    QStatusBar *bar = statusBar();
    for (QLabel *earlier : {m_messageLabel.data(), m_messageIconLabel.data()}) {
        if (earlier) {
            bar->removeWidget(earlier);
            delete earlier;
        }
    }
    m_messageLabel = new QLabel(text, bar);
    m_messageLabel->setMaximumSize(m_messageLabel->sizeHint());
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_messageIconLabel = new QLabel(bar);
    m_messageIconLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *movie = new QMovie(icon, QByteArray(), m_messageIconLabel);
    m_messageIconLabel->setMovie(movie);
    movie->start();
    bar->addWidget(m_messageLabel, 1);
    bar->addWidget(m_messageIconLabel, 1);
}

void FglForm::closeMessageWithIcon()
{
    if (m_messageLabel)
        m_messageLabel->clear();
    if (m_messageIconLabel)
        m_messageIconLabel->clear();
}

bool FglForm::isWaitingForServer() const
{
    return m_messageLabel && m_messageLabel->text().contains(QLatin1String("Waiting"), Qt::CaseInsensitive);
}

void FglForm::setBufferTouched()
{
    m_bufferTouched = true;
}

void FglForm::setLastCursor(int oldPosition, int newPosition)
{
    MainFrame::teskdebug("FglForm", "setLastCursor", "int i_old, int i_new");
    Q_UNUSED(oldPosition);
    m_lastCursor = newPosition + 1;
}

void FglForm::setLastCursor()
{
    MainFrame::teskdebug("FglForm", "setLastCursor", "");
    if (auto *text = qobject_cast<TextEdit *>(sender()))
        m_lastCursor = text->textCursor().position() + 1;
}

void FglForm::dragSuccess()
{
    sendOnAction(QStringLiteral("drag"));
}

void FglForm::insert()
{
    MainFrame::teskdebug("FglForm", "insert", "");
    const ArrayKeyEvents held(this);
    if (hasRegisteredKey(QStringLiteral("2014"))) {
        fieldEvent(arrayKeyEvent(Fgl::BEFORE_INSERT, QString()), nullptr);
        fieldEvent(arrayKeyEvent(Fgl::ARRAY_ACTION, QStringLiteral("2014")), nullptr);
    } else {
        for (TableView *view : enabledTables(formElements()))
            view->insertRow();
    }
    fieldEvent(arrayKeyEvent(Fgl::AFTER_INSERT, QString()), nullptr);
}

void FglForm::remove()
{
    MainFrame::teskdebug("FglForm", "remove", "");
    const ArrayKeyEvents held(this);
    fieldEvent(arrayKeyEvent(Fgl::BEFORE_DELETE, QString()), nullptr);
    if (hasRegisteredKey(QStringLiteral("2015"))) {
        fieldEvent(arrayKeyEvent(Fgl::ARRAY_ACTION, QStringLiteral("2015")), nullptr);
        fieldEvent(arrayKeyEvent(Fgl::AFTER_DELETE, QString()), nullptr);
        return;
    }
    for (TableView *view : enabledTables(formElements()))
        view->deleteRow();
}

// The insert and delete keys raise several events in a row, the table's among them. The first
// reply disarms the form, and the filtered queue would drop the rest: on an armed form they are
// held and queued together, so the next input waits send them in order.
FglForm::ArrayKeyEvents::ArrayKeyEvents(FglForm *form)
    : m_form(form)
{
    if (m_form->b_getch_swin && !m_form->m_heldEvents)
        m_form->m_heldEvents.emplace();
    else
        m_form = nullptr;
}

FglForm::ArrayKeyEvents::~ArrayKeyEvents()
{
    if (!m_form)
        return;
    const QList<Fgl::Event> events = *m_form->m_heldEvents;
    m_form->m_heldEvents.reset();
    if (!events.isEmpty())
        m_form->addToQueue(events);
}

void FglForm::saveFieldSettings(QAction *action)
{
    if (!action)
        return;
    const bool hide = !action->isChecked();
    const QString entryName = action->objectName();
    int start = 0;
    for (FormField *descriptor : std::as_const(m_fglFields)) {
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
    for (qsizetype i = 0; i < m_fglFields.size(); ++i) {
        if (!m_fglFields.at(i) || m_fglFields.at(i)->tabIndex() != start + 1)
            continue;
        for (qsizetype j = i; j < m_fglFields.size(); ++j) {
            FormField *follower = m_fglFields.at(j);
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

// ---- events ----

bool FglForm::eventFilter(QObject *watched, QEvent *event)
{
    return filterInputEvent(watched, event) || QMainWindow::eventFilter(watched, event);
}

void FglForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // The 4GL program decides whether Escape closes the window.
        FormLifecycleManager::instance()->requestClose(this, FormLifecycleManager::UserRequestedEscape,
                                                       "FglForm::keyPressEvent/ESC");
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void FglForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (m_destroying)
            return;
        restoreDeferredTableSettings();
        applyVisibilityOverrides();
        refitToContentIfScrolling();
        FormLifecycleManager::instance()->notifyFormShown(this);
    });
}

void FglForm::resizeEvent(QResizeEvent *event)
{
    m_lastWindowPos = pos();
    scheduleOnScreenCheck();
    if (m_header)
        m_header->resize(width(), headerHeight);
    if (!m_tabHosted && m_sizeRestored)
        scheduleGeometrySave();
    QMainWindow::resizeEvent(event);
}

void FglForm::closeEvent(QCloseEvent *event)
{
    fprintf(stderr, "%s FglForm::closeEvent() for %s mdiMode=%d b_allowClose=%d\n", TESK::logStamp(),
            qPrintable(m_formName), mdiMode ? 1 : 0, b_allowClose ? 1 : 0);
    fflush(stderr);
    if (!b_dummy)
        writeSettingsLocal();
    if (b_allowClose
        || FormLifecycleManager::instance()->requestClose(this, FormLifecycleManager::UserRequestedXButton,
                                                          "FglForm::closeEvent")) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
}

void FglForm::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    QWidget *child = childAt(event->pos());
    if (child && child != this) {
        // Line fields, text fields and tables bring their own menus.
        for (QWidget *widget = child; widget && widget != this; widget = widget->parentWidget()) {
            if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
                || qobject_cast<QTableView *>(widget))
                return;
        }
    }
    QMenu menu(this);
    QMenu *fields = createMenuHideShowFields(this);
    if (fields) {
        menu.addMenu(fields);
        menu.addSeparator();
    }
    menu.addAction(QCoreApplication::translate("QMainWindow", "&Save Hard Copy"), this, &FglForm::saveScreenshot);
    menu.addAction(QCoreApplication::translate("QMainWindow", "&Print Hard Copy"), this, &FglForm::printScreenshot);
    menu.addAction(QCoreApplication::translate("QMainWindow", "Copy Hard Copy to Clip&board"), this,
                   &FglForm::copyScreenshot);
    addHelpActions(&menu, nullptr);
    menu.exec(event->globalPos());
    delete fields;
}


// ---- form window frame, form layout and field visibility ----

namespace {

// An SVG drawn into a transparent pixmap of the given height, keeping its proportions.
QPixmap renderSvg(const QString &path, int height)
{
    if (!QFile::exists(path))
        return QPixmap();
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QPixmap();
    const QSize natural = renderer.defaultSize();
    if (natural.height() <= 0)
        return QPixmap();
    const int width = qRound(double(natural.width()) * height / natural.height());
    QPixmap pixmap(std::max(1, width), height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

} // namespace

void FglForm::buildFrame()
{
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("fglFormFrame"));
    m_colorBar = new QWidget(m_frame);
    m_colorBar->setFixedHeight(3);
    m_colorBar->setAutoFillBackground(true);
    m_colorBar->hide();
    m_frameLayout = new QVBoxLayout(m_frame);
    m_frameLayout->setSpacing(2);
    m_frameLayout->setContentsMargins(0, headerHeight, 0, 0);
    m_mainRowLayout = new QHBoxLayout;
    setAccessibleName(QStringLiteral("FGLFORM"));
    setObjectName(QStringLiteral("FGLFORM"));
    m_frameLayout->addLayout(m_mainRowLayout);
    m_frameLayout->addWidget(m_colorBar);

    m_header = new QWidget(m_frame);
    m_header->setFixedHeight(headerHeight);
    m_header->setStyleSheet(QStringLiteral("background-color: %1;").arg(ThemeColors::brandingGold().name()));
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    m_headerPicture = new QLabel(m_header);
    m_headerPicture->setStyleSheet(QStringLiteral("background: transparent;"));
    m_headerPicture->setPixmap(renderSvg(QStringLiteral(":pics/svg/brisel_erp_header.svg"), 25));
    m_logoLabel = new QLabel(m_header);
    m_logoLabel->setFixedHeight(43);
    m_logoLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    headerLayout->addWidget(m_headerPicture);
    headerLayout->addStretch();
    headerLayout->addWidget(m_logoLabel);
    m_header->move(0, 0);
    m_header->raise();

    const QColor gold = ThemeColors::brandingGold();
    m_brandingWidget = new QWidget(m_frame);
    m_brandingWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *brandingLayout = new QVBoxLayout(m_brandingWidget);
    brandingLayout->setAlignment(Qt::AlignCenter);
    brandingLayout->setSpacing(10);
    auto *number = new QLabel(QStringLiteral("12"), m_brandingWidget);
    QFont numberFont(QStringLiteral("Open Sans"), 140);
    numberFont.setWeight(QFont::Light);
    number->setFont(numberFont);
    number->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(gold.name()));
    number->setAlignment(Qt::AlignCenter);
    auto *about = new QLabel(m_brandingWidget);
    const QPixmap aboutPicture(QStringLiteral(":pics/BRISEL_11_logo-about.png"));
    if (!aboutPicture.isNull()) {
        about->setPixmap(aboutPicture.scaledToHeight(50, Qt::SmoothTransformation));
    } else {
        QFont aboutFont(QStringLiteral("Open Sans"), 24);
        aboutFont.setWeight(QFont::Bold);
        about->setFont(aboutFont);
        about->setText(QStringLiteral("BRISEL ERP"));
        about->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(gold.name()));
    }
    about->setAlignment(Qt::AlignCenter);
    auto *version = new QLabel(m_brandingWidget);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    brandingLayout->addStretch();
    brandingLayout->addWidget(number);
    brandingLayout->addWidget(about);
    brandingLayout->addWidget(version);
    brandingLayout->addStretch();
    m_mainRowLayout->insertWidget(0, m_brandingWidget, 1);
    m_brandingWidget->hide();

    followTheme(this, [this, version] {
        m_frame->setStyleSheet(QStringLiteral("#fglFormFrame { background-color: %1; }")
                                   .arg(ThemeColors::backgroundColor().name()));
        m_logoLabel->setPixmap(renderSvg(ThemeColors::isDarkMode() ? QStringLiteral(":pics/svg/brisel_logo_dark.svg")
                                                                   : QStringLiteral(":pics/svg/brisel_logo_light.svg"),
                                         43));
        version->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(ThemeColors::textColorDisabled().name()));
    });

    setCentralWidget(m_frame);
}

void FglForm::wireFormWidgets()
{
    if (!m_formWidget)
        return;
    const QList<QWidget *> elements = m_formWidget->findChildren<QWidget *>();
    for (QWidget *widget : elements) {
        widget->installEventFilter(this);
        if (auto *line = qobject_cast<LineEdit *>(widget)) {
            connect(line, SIGNAL(fieldEvent(Fgl::Event)), this, SLOT(fieldEvent(Fgl::Event)));
            connect(line, SIGNAL(nextField()), this, SLOT(nextfield()));
            connect(line, SIGNAL(error(QString)), this, SLOT(error(QString)));
            connect(line, SIGNAL(textEdited(QString)), this, SLOT(setBufferTouched()));
            connect(line, SIGNAL(editingFinished()), this, SLOT(checkField()));
            connect(line, SIGNAL(cursorPositionChanged(int,int)), this, SLOT(setLastCursor(int,int)));
            const QString source = line->property("autocomplete").toString();
            if (!source.isEmpty() && screenHandler())
                AutocompleteManager::instance()->enableAutocomplete(line, source, screenHandler());
        }
        if (qobject_cast<Button *>(widget)) {
            connect(widget, SIGNAL(fieldEvent(Fgl::Event)), this, SLOT(fieldEvent(Fgl::Event)));
            widget->installEventFilter(this);
        }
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

void FglForm::retireCurrentLayout()
{
    if (!m_formWidget && !m_scrollArea)
        return;
    MainFrame::teskdebug(QStringLiteral("FglForm"), QStringLiteral("retireCurrentLayout"),
                         QStringLiteral("fields=%1 fgl=%2 recordView=%3")
                             .arg(m_fieldWidgets.size())
                             .arg(m_fglFields.size())
                             .arg(m_screenRecords.size()));
    m_fieldWidgets.clear();
    m_fglFields.clear();
    m_inputWidgets.clear();
    m_screenRecords.clear();
    // The links point into the field list of the form they came with; kept across a new form
    // they would resolve a field name to another form's field.
    m_currentWidget = nullptr;
    m_hasTable = false;
    if (m_scrollArea) {
        m_mainRowLayout->removeWidget(m_scrollArea);
        m_scrollArea->hide();
        m_scrollArea->deleteLater();
        m_scrollArea = nullptr;
    } else if (m_formWidget) {
        m_mainRowLayout->removeWidget(m_formWidget);
        m_formWidget->hide();
        m_formWidget->deleteLater();
    }
    m_formWidget = nullptr;
}

QSet<QLabel *> FglForm::tableColumnHeaderLabels() const
{
    QSet<QLabel *> labels;
    for (const QPointer<QObject> &entry : m_fieldWidgets) {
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
    return m_scrollArea.data();
}

TableView *FglForm::dragTable() const
{
    return m_dragTable.data();
}

void FglForm::dragEnterEvent(QDragEnterEvent *event)
{
    forwardTableDrag(event);
}

void FglForm::dragMoveEvent(QDragMoveEvent *event)
{
    forwardTableDrag(event);
}

void FglForm::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    leaveDragTable();
}

void FglForm::dropEvent(QDropEvent *event)
{
    forwardTableDrag(event);
}

// ---- input engine: dialog states, event queue, field moves, checks, keys ----

void FglForm::setState(Fgl::State state)
{
    m_stateStack.append(state);
    m_eventStack.append(QList<Fgl::Event>());
    mIsSortAllowed = true;
    releaseQueryAcceptBlock();
}

void FglForm::revertState(Fgl::State state)
{
    // The bottom entry (no dialog) stays, so the stack is never empty.
    for (int i = m_stateStack.size() - 1; i >= 1; --i) {
        if (m_stateStack.at(i) != state)
            continue;
        m_stateStack.removeAt(i);
        if (i < m_eventStack.size())
            m_eventStack.removeAt(i);
        releaseQueryAcceptBlock();
        return;
    }
}

Fgl::State FglForm::currentState() const
{
    return m_stateStack.isEmpty() ? Fgl::State(0) : m_stateStack.last();
}

QList<Fgl::Event> FglForm::findContextEvents(Fgl::EventType type, const QString &attribute) const
{
    QList<Fgl::Event> found;
    if (m_eventStack.isEmpty())
        return found;
    for (const Fgl::Event &handler : m_eventStack.last()) {
        if (handler.type == type && handler.attribute == attribute)
            found << handler;
    }
    return found;
}

QList<Fgl::Event> FglForm::getInputEvents(int from, int to, bool backwards, bool firstBefore, bool lastAfter)
{
    QList<Fgl::Event> result;
    if (!m_context || (!backwards && from > to) || (backwards && from < to))
        return result;
    // The field list is read anew at each step: a handler may not outlive its widget.
    auto fieldAt = [this](int i) -> QWidget * {
        const QList<QWidget *> fields = m_context->fieldList();
        return i >= 0 && i < fields.size() ? fields.at(i) : nullptr;
    };
    auto take = [this, &result](Fgl::EventType kind, QWidget *field) {
        if (!field)
            return;
        const QList<Fgl::Event> handlers = findContextEvents(kind, field->objectName());
        if (!handlers.isEmpty())
            result << handlers.first();
    };
    const int step = backwards ? -1 : 1;
    for (int i = from; backwards ? i >= to : i <= to; i += step) {
        if (i != from || firstBefore)
            take(Fgl::BEFORE_FIELD, fieldAt(i));
        if (i == to && !lastAfter)
            break;
        QWidget *field = fieldAt(i);
        // Going back, only the field being left is left.
        if (!backwards || (field && m_currentWidget && field->objectName() == m_currentWidget->objectName()))
            take(Fgl::AFTER_FIELD, field);
    }
    return result;
}

void FglForm::setBufferNotTouched()
{
    m_bufferTouched = false;
}

bool FglForm::getConstrained() const
{
    return m_fieldOrderOption;
}

void FglForm::queueResolvedEvent(const Fgl::Event &event, QWidget *widget)
{
    const Fgl::Event handler = getFormEvent(event, widget);
    if (handler.id != event.id)
        addToQueue(QList<Fgl::Event>{handler});
}

void FglForm::cancelTriggered()
{
    MainFrame::teskdebug("FglForm", "cancelTriggered", "");
    if (currentState() == Fgl::DISPLAYARRAY) {
        Fgl::Event afterInput;
        afterInput.type = Fgl::AFTER_INPUT;
        queueResolvedEvent(afterInput, nullptr);
    }
    Fgl::Event event;
    event.id = QStringLiteral("INTERRUPT");
    addToQueue(event);
}

void FglForm::accept()
{
    MainFrame::teskdebug("FglForm", "accept", "");
    clearCurrentFocus();
    emit accepted();
}

void FglForm::clearCurrentFocus()
{
    MainFrame::teskdebug("FglForm", "clearCurrentFocus", "");
    const Fgl::State state = currentState();
    if ((state == Fgl::INPUT || state == Fgl::CONSTRUCT) && m_currentWidget) {
        Fgl::Event afterField;
        afterField.type = Fgl::AFTER_FIELD;
        afterField.attribute = m_currentWidget->objectName();
        queueResolvedEvent(afterField, m_currentWidget.data());
        clearFieldFocus();
    }
    if ((state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY) && qobject_cast<TableView *>(m_currentWidget.data())) {
        if (auto *editor = qobject_cast<QWidget *>(commitCellEditor())) {
            Fgl::Event afterField;
            afterField.type = Fgl::AFTER_FIELD;
            afterField.attribute = editor->objectName();
            queueResolvedEvent(afterField, editor);
        }
        Fgl::Event afterRow;
        afterRow.type = Fgl::AFTER_ROW;
        queueResolvedEvent(afterRow, nullptr);
    }
    if (state != Fgl::INPUTARRAY && state != Fgl::INPUT) {
        Fgl::Event afterInput;
        afterInput.type = Fgl::AFTER_INPUT;
        queueResolvedEvent(afterInput, nullptr);
    }
}

void FglForm::interrupt()
{
    MainFrame::teskdebug("FglForm", "interrupt", "");
}

void FglForm::sendactivateinputevent()
{
    sendOnAction(QStringLiteral("activateinput"));
}

void FglForm::dropSuccess()
{
    sendOnAction(QStringLiteral("drop"));
}

void FglForm::exitMenu()
{
    Fgl::Event event;
    event.type = Fgl::MENUACTION;
    event.attribute = QStringLiteral("fgl_exit_menu");
    fieldEvent(event, nullptr);
}

void FglForm::buttonClicked(QString id)
{
    MainFrame::teskdebug("FglForm", "buttonClicked", "QString id");
    TESK::fatalWithDialog(
        QStringLiteral("Deprecated buttonClicked slot called"),
        QStringLiteral("Form:      %1\nButton id: %2\n\nFglForm::buttonClicked() was removed in favour of the "
                       "event-driven action menu, but a signal is still connected to it. The connection should be "
                       "redirected to actionTriggered() or fieldEvent().")
            .arg(m_formName, id),
        this);
}

bool FglForm::hasRegisteredKey(const QString &code) const
{
    for (const Fgl::Event &handler : m_registeredEvents) {
        if (handler.attribute == code)
            return true;
    }
    return false;
}

// ---- field moves ----

QList<QWidget *> FglForm::formElements() const
{
    MainFrame::teskdebug("FglForm", "formElements", "");
    return m_formWidget ? m_formWidget->findChildren<QWidget *>() : QList<QWidget *>();
}

QList<QObject *> FglForm::formFieldsSnapshot() const
{
    QList<QObject *> snapshot;
    snapshot.reserve(m_fieldWidgets.size());
    for (const QPointer<QObject> &field : m_fieldWidgets)
        snapshot << field.data();
    return snapshot;
}

const Fgl::Link *FglForm::findLink(const QString &name, bool preferWidgets, const QList<QObject *> *snapshot) const
{
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const auto record = m_screenRecords.constFind(name.left(dot));
        if (record == m_screenRecords.constEnd())
            return nullptr;
        const QString column = name.mid(dot + 1);
        for (const Fgl::Link &link : record.value()) {
            if (link.colName == column)
                return &link;
        }
        return nullptr;
    }
    // A cell delegate answers only when no field widget of that name exists.
    const Fgl::Link *delegateMatch = nullptr;
    for (auto record = m_screenRecords.constBegin(); record != m_screenRecords.constEnd(); ++record) {
        for (const Fgl::Link &link : record.value()) {
            if (link.colName != name)
                continue;
            if (!preferWidgets)
                return &link;
            QObject *object = snapshot && link.fieldIdRef >= 0 && link.fieldIdRef < snapshot->size()
                                  ? snapshot->at(link.fieldIdRef)
                                  : nullptr;
            if (!qobject_cast<LineEditDelegate *>(object))
                return &link;
            if (!delegateMatch)
                delegateMatch = &link;
        }
    }
    return delegateMatch;
}

QList<QWidget *> FglForm::navigationList() const
{
    if (m_fieldOrderOption)
        return getConstrainList();
    return m_context ? m_context->fieldList() : QList<QWidget *>();
}

void FglForm::raiseTabPagesFor(const QString &name)
{
    if (!m_formWidget || name.isEmpty())
        return;
    for (QTabWidget *tabs : m_formWidget->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget *page = tabs->widget(i);
            if (page && (page->objectName() == name || page->findChild<QWidget *>(name))) {
                if (tabs->currentIndex() != i)
                    tabs->setCurrentIndex(i);
                break;
            }
        }
    }
}

void FglForm::clearFieldFocus()
{
    if (m_currentWidget)
        m_currentWidget->clearFocus();
}

void FglForm::jumpToField(QWidget *target, bool sendEvents)
{
    if (!target || !target->isEnabled())
        return;
    if (m_localMoveMode && m_currentWidget) {
        // Typed-ahead keys: the way is recorded and sent as one batch afterwards.
        if (m_localMovePath.isEmpty())
            m_localMovePath.append(m_currentWidget.data());
        int at = -1;
        for (int i = 0; i < m_localMovePath.size(); ++i) {
            if (m_localMovePath.at(i) == target) {
                at = i;
                break;
            }
        }
        if (at >= 0) {
            while (m_localMovePath.size() > at + 1)
                m_localMovePath.removeLast();
        } else {
            m_localMovePath.append(target);
        }
        if (TESK::keyTraceEnabled()) {
            std::fprintf(stderr, "KEYTRACE LOCALMOVE -> '%s' path=%d getch=%d\n", qPrintable(target->objectName()),
                         int(m_localMovePath.size()), int(b_getch_swin));
            std::fflush(stderr);
        }
        clearFieldFocus();
        setCurrentWidget(target);
        setFocusOnWidget(target, Qt::OtherFocusReason);
        return;
    }
    if (m_currentWidget)
        clearFieldFocus();
    const QList<QWidget *> fields = m_context ? m_context->fieldList() : QList<QWidget *>();
    const int n = m_currentWidget ? int(fields.indexOf(m_currentWidget.data())) : -1;
    const int t = int(fields.indexOf(target));
    const int count = int(fields.size());
    if (n == -1 || t == -1 || !sendEvents) {
        queueInitialActivationEvents(findContextEvents(Fgl::BEFORE_FIELD, target->objectName()));
        setCurrentWidget(target);
        return;
    }
    const bool wrap = m_context->option(QStringLiteral("WRAP")) != 0;
    QList<Fgl::Event> walk;
    if (t > n) {
        if (0.5 * count > t - n || !wrap)
            walk = getInputEvents(n, t, false, false, false);
        else
            walk = getInputEvents(n, 0, true, false, true) + getInputEvents(count - 1, t, true, true, false);
    } else {
        if (0.5 * count >= n - t || !wrap)
            walk = getInputEvents(n, t, true, false, true);
        else
            walk = getInputEvents(n, count - 1, false, false, true) + getInputEvents(0, t, false, true, false);
    }
    setCurrentWidget(target);
    if (!walk.isEmpty()) {
        QStringList ids;
        for (const Fgl::Event &handler : walk)
            ids << handler.id;
        Fgl::Event batch;
        batch.id = ids.join(QLatin1Char(','));
        addToQueue(batch);
        return;
    }
    setFocusOnWidget(m_currentWidget.data(), Qt::OtherFocusReason);
    replayNextClick();
}

void FglForm::setCurrentField(QString fieldName, bool sendEvents)
{
    MainFrame::teskdebug("FglForm", "setCurrentField", "QString fieldName, bool sendEvents");
    if (fieldName.isEmpty() || !m_context)
        return;
    if (screenRecord()) {
        for (TableView *view : enabledTables(m_context->fieldList())) {
            const ArrayModels models = arrayModels(view);
            const int row = arrayCell(view, models).first;
            const int columns = view->model() ? view->model()->columnCount() : 0;
            int column = -1;
            for (int c = 0; c < columns && column < 0; ++c) {
                if (view->getColumnName(c) == fieldName)
                    column = c;
            }
            if (column < 0) {
                qDebug().noquote() << QStringLiteral("NO FIELD FOUND: ") + fieldName;
                return;
            }
            // The table takes 1-based rows; no current cell yet means the first row.
            if (currentState() == Fgl::INPUTARRAY)
                view->setCurrentField(qMax(row, 0) + 1, column + 1, sendEvents);
        }
        return;
    }
    if (m_currentWidget)
        clearFieldFocus();
    QWidget *target = nullptr;
    if (m_currentWidget && m_currentWidget->objectName() == fieldName) {
        target = m_currentWidget.data();
    } else {
        for (QWidget *widget : m_context->fieldList()) {
            if (widget && widget->objectName() == fieldName) {
                target = widget;
                break;
            }
        }
    }
    if (!target) {
        qDebug().noquote() << QStringLiteral("NO FIELD FOUND: ") + fieldName;
        return;
    }
    raiseTabPagesFor(target->objectName());
    jumpToField(target, sendEvents);
}

bool FglForm::nextArrayField(bool change)
{
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(m_context->fieldList())) {
        ArrayPlace place;
        if (!arrayPlace(view, place))
            continue;
        const ArrayModels &models = place.models;
        const int row = place.row, column = place.column, rowCount = place.rowCount, colCount = place.colCount;
        if (row + 1 >= view->enterableRows()) {
            const int next = nextEnterableColumn(view, column + 1);
            if (next >= 0) {
                view->setCurrentField(row + 1, next + 1, change);
                return true;
            }
            if (view->inputArray && !view->pasting && rowCount < view->maxArrSize) {
                models.model->insertRows(rowCount, 1);
                const int first = nextEnterableColumn(view, 0);
                if (TESK::keyTraceEnabled()) {
                    std::fprintf(stderr, "ARRAY-GROW: end of array -> appended row %d (rowCount=%d max=%d), cursor to col %d\n",
                                 rowCount, models.model->rowCount(), view->maxArrSize, first);
                    std::fflush(stderr);
                }
                if (first >= 0) {
                    view->setCurrentField(rowCount + 1, first + 1, change);
                    return true;
                }
            }
            if (TESK::keyTraceEnabled()) {
                const QModelIndex current = view->currentIndex();
                std::fprintf(stderr,
                             "NEXTFIELD-DROP: end of array - row=%d rowCount=%d enterable=%d curCol=%d arrCount=%d "
                             "max=%d inputArray=%d eventfield=(%d,%d)\n",
                             row, rowCount, view->enterableRows(), current.column(), view->arrCount, view->maxArrSize,
                             int(view->inputArray), view->eventCell.row(), view->eventCell.column());
                std::fflush(stderr);
            }
            if (view->inputArray) {
                error(tr("Ende der Liste"));
                if (!view->pasting && !view->deadEndReported) {
                    view->deadEndReported = true;
                    reportArrayDeadEnd(view, row, column, rowCount, colCount);
                }
            }
            return true;
        }
        if (!inInputArray) {
            if (row < rowCount)
                view->setCurrentField(row + 2, qMax(currentModelColumn(view, models) + 1, 1), change);
            continue;
        }
        const int startRow = qMax(row, 0);
        for (int r = startRow; r < rowCount; ++r) {
            const int k = nextEnterableColumn(view, r == row ? column + 1 : 0);
            if (k >= 0) {
                view->setCurrentField(r + 1, k + 1, r == row ? change : true);
                return true;
            }
        }
        if (row >= rowCount) {
            // A row the model does not hold yet: the next column of that same row.
            const int k = nextEnterableColumn(view, column + 1);
            if (k >= 0) {
                view->setCurrentField(row + 1, k + 1, change);
                return true;
            }
            continue;
        }
        // Nothing enterable ahead: the cursor stays where it is.
        return true;
    }
    return false;
}

void FglForm::reportArrayDeadEnd(TableView *view, int row, int column, int rowCount, int colCount)
{
    Q_UNUSED(column);
    TESK::writeIncident(
        QStringLiteral("arraydeadend"),
        QStringLiteral("TESK5 ARRAY DEAD END\nform      : %1\ntable     : %2\nrow       : %3 of rowCount %4 (max %5, "
                       "arrCount %6)\ncolumn    : %7 of %8\neventfield: %9,%10\neffect    : TAB/ENTER cannot leave "
                       "the last row - the user is trapped in the line until the module is reopened.")
            .arg(m_formName, view->tableName)
            .arg(row)
            .arg(rowCount)
            .arg(view->maxArrSize)
            .arg(view->arrCount)
            .arg(view->currentIndex().column())
            .arg(colCount)
            .arg(view->eventCell.row())
            .arg(view->eventCell.column()));
}

void FglForm::prevArrayField(bool change)
{
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(m_context->fieldList())) {
        ArrayPlace place;
        if (!arrayPlace(view, place))
            continue;
        const ArrayModels &models = place.models;
        const int row = place.row, column = place.column, rowCount = place.rowCount, colCount = place.colCount;
        if (!inInputArray) {
            if (row >= 0 && row < rowCount)
                view->setCurrentField(row + 1, qMax(currentModelColumn(view, models) + 1, 1), change);
            continue;
        }
        const int prevColumn = column - 1;
        if (row == 0 && prevColumn == -1) {
            view->setCurrentField(1, 1, true);
            return;
        }
        for (int r = row; r >= 0; --r) {
            for (int k = (r == row ? prevColumn : colCount - 1); k >= 0; --k) {
                if (isEnterableColumn(view, k)) {
                    view->setCurrentField(r + 1, k + 1, true);
                    return;
                }
            }
        }
        // Nothing enterable before the current cell: the cursor stays where it is.
        return;
    }
}

void FglForm::flushLocalFieldMove()
{
    const QList<QPointer<QWidget>> path = m_localMovePath;
    m_localMovePath.clear();
    if (TESK::keyTraceEnabled()) {
        const QString last = !path.isEmpty() && path.last() ? path.last()->objectName() : QString();
        const QString current = m_currentWidget ? m_currentWidget->objectName() : QString();
        std::fprintf(stderr, "KEYTRACE LOCALFLUSH path=%d last='%s' current='%s' getch=%d\n", int(path.size()),
                     qPrintable(last), qPrintable(current), int(b_getch_swin));
        std::fflush(stderr);
    }
    if (path.size() < 2 || !m_context || path.last().data() != m_currentWidget.data())
        return;
    QStringList ids;
    for (int i = 0; i + 1 < path.size(); ++i) {
        if (!path.at(i) || !path.at(i + 1))
            return;
        const QList<Fgl::Event> after = findContextEvents(Fgl::AFTER_FIELD, path.at(i)->objectName());
        if (!after.isEmpty())
            ids << after.first().id;
        const QList<Fgl::Event> before = findContextEvents(Fgl::BEFORE_FIELD, path.at(i + 1)->objectName());
        if (!before.isEmpty())
            ids << before.first().id;
    }
    if (ids.isEmpty())
        return;
    const QString joined = ids.join(QLatin1Char(','));
    if (TESK::keyTraceEnabled()) {
        std::fprintf(stderr, "KEYTRACE LOCALFLUSH send ids=%s\n", qPrintable(joined));
        std::fflush(stderr);
    }
    Fgl::Event batch;
    batch.id = joined;
    addToQueue(batch);
}

void FglForm::openAutoPopup(QPointer<QWidget> guarded)
{
    auto *combo = qobject_cast<ComboBox *>(guarded.data());
    if (!combo || combo != m_currentWidget.data() || currentState() != Fgl::INPUT || combo == m_autoPopupCombo.data()
        || !combo->isEnabled() || !combo->isVisible() || combo->count() < 1 || !combo->window()->isActiveWindow())
        return;
    for (QWidget *parent = combo->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parent)) {
            if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() != sub)
                return;
            break;
        }
    }
    m_autoPopupCombo = combo;
    combo->showPopup();
}

QObject *FglForm::commitCellEditor()
{
    if (!screenRecord())
        return nullptr;
    auto *view = qobject_cast<TableView *>(m_currentWidget.data());
    if (!view || !view->openEditor)
        return nullptr;
    QPointer<QWidget> editor = view->openEditor;
    const QModelIndex viewIndex = view->currentIndex();
    if (auto *line = qobject_cast<LineEdit *>(editor.data())) {
        // The view's row is a sorted row; the text belongs to the model row behind it.
        const ArrayModels models = arrayModels(view);
        if (models.model) {
            const QModelIndex cell = toModel(models, viewIndex);
            if (cell.isValid())
                models.model->setData(cell, line->text(), Qt::EditRole);
        } else if (view->model() && viewIndex.isValid()) {
            view->model()->setData(viewIndex, line->text(), Qt::EditRole);
        }
    }
    if (view->isPersistentEditorOpen(viewIndex))
        view->closePersistentEditor(viewIndex);
    else if (view->indexWidget(viewIndex) != editor.data())
        QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, editor.data()),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    return editor.data();
}

// ---- field checks ----

void FglForm::releaseQueryAcceptBlock()
{
    if (m_refusedQueryFields.isEmpty())
        return;
    m_refusedQueryFields.clear();
    connect(this, &FglForm::accepted, this, &FglForm::acceptTriggered, Qt::UniqueConnection);
}

void FglForm::updateQueryAcceptBlock(QLineEdit *field, bool refused)
{
    m_refusedQueryFields.removeAll(QPointer<QLineEdit>());
    m_refusedQueryFields.removeAll(QPointer<QLineEdit>(field));
    if (refused) {
        m_refusedQueryFields.append(field);
        // Both kinds of connection: by member pointer and by slot name.
        disconnect(this, &FglForm::accepted, this, &FglForm::acceptTriggered);
        disconnect(this, nullptr, this, SLOT(acceptTriggered()));
    } else if (m_refusedQueryFields.isEmpty()) {
        connect(this, &FglForm::accepted, this, &FglForm::acceptTriggered, Qt::UniqueConnection);
    }
}

void FglForm::checkConstructQuery(QLineEdit *field, QString text)
{
    auto *lineEdit = qobject_cast<LineEdit *>(field);
    const QString previousType = lineEdit ? lineEdit->prevSqlType : QString();
    const QString format = lineEdit ? lineEdit->format : QString();
    const QString picture = lineEdit ? lineEdit->picture : QString();
    const QString conversionError = QStringLiteral("ERROR in Character conversion");

    if (text.contains(QLatin1Char('\n'))) {
        text.remove(QLatin1Char('\n'));
        setCheckedText(field, text);
    }
    if (previousType.contains(QLatin1String("DECIMAL"))) {
        QString value = text;
        for (const QChar op : {u'>', u'<', u'=', u'|', u':', u','})
            value.remove(op);
        if (Fgl::isValidForType(Fgl::DECIMAL, value, format)) {
            setCheckedText(field, text);
        } else {
            error(conversionError);
            setCheckedText(field, QString());
        }
    }
    if (previousType == QLatin1String("INTEGER") || previousType == QLatin1String("SMALLINT")) {
        const Fgl::DataType type = previousType == QLatin1String("INTEGER") ? Fgl::INTEGER : Fgl::SMALLINT;
        if (Fgl::isValidForType(type, text, format)) {
            setCheckedText(field, text);
            updateQueryAcceptBlock(field, false);
        } else {
            // The text stays for the user to correct; accepting waits until it is valid.
            error(conversionError);
            // Back into the field without a BEFORE FIELD: for the program it was never left.
            clearFieldFocus();
            setCurrentWidget(field);
            setFocusOnWidget(field, Qt::OtherFocusReason);
            updateQueryAcceptBlock(field, true);
        }
    }
    if (previousType == QLatin1String("SERIAL")) {
        if (Fgl::isValidForType(Fgl::SERIAL, text, format)) {
            setCheckedText(field, text);
        } else {
            error(conversionError);
            setCheckedText(field, QString());
        }
    }
    if (!qobject_cast<DateEdit *>(field))
        return;
    text = checkedText(field);
    QString query = text;
    query.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('='));
    query = query.trimmed();
    if (query.isEmpty())
        return;
    QChar separator;
    if (query.contains(QLatin1Char(':')))
        separator = QLatin1Char(':');
    else if (query.contains(QLatin1Char('|')))
        separator = QLatin1Char('|');
    const QStringList parts = separator.isNull() ? QStringList{query} : query.split(separator);
    for (const QString &part : parts) {
        if (Fgl::usingFunc(format, part.trimmed(), Fgl::DATE, picture).isEmpty()) {
            setCheckedText(field, QString());
            showDateClearedToast();
            return;
        }
    }
    if (!format.isEmpty())
        return;
    QStringList converted;
    for (QString part : separator.isNull() ? QStringList{text} : text.split(separator)) {
        part = part.trimmed();
        int prefix = 0;
        while (prefix < part.size() && QStringLiteral("<>=").contains(part.at(prefix)))
            ++prefix;
        const QString date = Fgl::dateInDbdateForm(part.mid(prefix));
        if (date.isEmpty())
            return;
        converted << part.left(prefix) + date;
    }
    const QString result = separator.isNull() ? converted.join(QString()) : converted.join(separator);
    if (result != text)
        setCheckedText(field, result);
}

// ---- key handling and navigation slots ----

bool FglForm::focusNextPrevChild(bool next)
{
    MainFrame::teskdebug("FglForm", "focusNextPrevChild", next ? "true" : "false");
    return false;
}

void FglForm::firstrow()
{
    MainFrame::teskdebug("FglForm", "firstrow", "");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(formElements())) {
        if (!view->model())
            continue;
        const int c = currentModelColumn(view, arrayModels(view));
        if (inInputArray)
            view->setCurrentField(1, c + 1, true);
        else if (view->model()->rowCount() > 0)
            view->setCurrentField(1, qMax(c + 1, 1), true);
    }
}

void FglForm::lastrow()
{
    MainFrame::teskdebug("FglForm", "lastrow", "");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(formElements())) {
        const int c = currentModelColumn(view, arrayModels(view));
        const int rows = view->enterableRows();
        if (inInputArray)
            view->setCurrentField(rows, c + 1, true);
        else if (rows > 0)
            view->setCurrentField(rows, qMax(c + 1, 1), true);
    }
}

void FglForm::nextrow(bool change)
{
    MainFrame::teskdebug("FglForm", "nextrow", change ? "true" : "false");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(formElements())) {
        if (!view->model())
            continue;
        const QModelIndex current = toModel(arrayModels(view), view->currentIndex());
        const int r = current.row(), c = current.column();
        if (inInputArray) {
            if (r + 1 < view->enterableRows())
                view->setCurrentField(r + 2, c + 1, change);
        } else if (r + 1 < view->model()->rowCount()) {
            view->setCurrentField(r + 2, qMax(c + 1, 1), change);
        }
    }
}

void FglForm::prevrow(bool change)
{
    MainFrame::teskdebug("FglForm", "prevrow", change ? "true" : "false");
    const bool inInputArray = currentState() == Fgl::INPUTARRAY;
    for (TableView *view : enabledTables(formElements())) {
        if (!view->model())
            continue;
        const QModelIndex current = toModel(arrayModels(view), view->currentIndex());
        const int r = current.row(), c = current.column();
        const int firstEnterable = nextEnterableColumn(view, 0);
        int t = r;
        int k = c;
        if (r > 0) {
            t = r - 1;
            if (view->isColumnHidden(c))
                k = qMax(firstEnterable, 0);
        } else {
            k = firstEnterable >= 0 ? firstEnterable : qMax(c, 0);
        }
        const int rowCount = view->model()->rowCount();
        if (inInputArray) {
            if (t < rowCount)
                view->setCurrentField(t + 1, k + 1, change);
        } else if (t <= rowCount) {
            view->setCurrentField(t + 1, qMax(k, 0) + 1, change);
        }
    }
}

void FglForm::nexttab()
{
    MainFrame::teskdebug("FglForm", "nexttab", "");
    if (!m_formWidget)
        return;
    for (QTabWidget *tabs : m_formWidget->findChildren<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tabs->isEnabled() && tabs->currentIndex() < tabs->count() - 1)
            tabs->setCurrentIndex(tabs->currentIndex() + 1);
    }
}

void FglForm::prevtab()
{
    MainFrame::teskdebug("FglForm", "prevtab", "");
    if (!m_formWidget)
        return;
    for (QTabWidget *tabs : m_formWidget->findChildren<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tabs->isEnabled() && tabs->currentIndex() > 0)
            tabs->setCurrentIndex(tabs->currentIndex() - 1);
    }
}

void FglForm::nextpage()
{
}

void FglForm::prevpage()
{
}

void FglForm::editcut()
{
    MainFrame::teskdebug("FglForm", "editcut", "");
}

void FglForm::editpaste()
{
    MainFrame::teskdebug("FglForm", "editpaste", "");
}

void FglForm::disableForm()
{
    setEnabled(false);
}

bool FglForm::isLastDialogField(QWidget *widget) const
{
    const QList<QWidget *> fields = m_context ? m_context->fieldList() : QList<QWidget *>();
    if (fields.isEmpty() || !fields.last())
        return false;
    return fields.last()->objectName().contains(widget->objectName());
}

namespace {

TableView *tableOf(QObject *watched)
{
    if (auto *view = qobject_cast<TableView *>(watched))
        return view;
    return watched ? qobject_cast<TableView *>(watched->parent()) : nullptr;
}

TextEdit *textEditOf(QObject *watched)
{
    if (auto *text = qobject_cast<TextEdit *>(watched))
        return text;
    return watched ? qobject_cast<TextEdit *>(watched->parent()) : nullptr;
}

bool isComboList(QObject *object)
{
    return object && object->inherits("QComboBoxListView");
}

void runFieldButton(QWidget *field)
{
    if (auto *buttonEdit = qobject_cast<ButtonEdit *>(field))
        buttonEdit->buttonClicked();
    else if (auto *dateEdit = qobject_cast<DateEdit *>(field))
        dateEdit->buttonClicked();
}

} // namespace

bool FglForm::filterInputEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const Fgl::State state = currentState();
    const bool dialogWithFields = state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::INPUTARRAY
                                  || state == Fgl::DISPLAYARRAY;

    if (type == QEvent::Resize && qobject_cast<QMdiSubWindow *>(watched)
        && QApplication::mouseButtons() != Qt::NoButton)
        m_userResized = true;

    if (type == QEvent::MouseButtonRelease) {
        if (TableView *view = tableOf(watched)) {
            // A read-only cell never becomes current by a click.
            const QModelIndex clicked = view->getMouseModelIndex();
            if (clicked.isValid() && view->isReadOnlyColumn(clicked.column())) {
                const QModelIndex current = view->currentIndex();
                if (state == Fgl::INPUTARRAY && clicked.row() != current.row()) {
                    const int k = nextEnterableColumn(view, 0);
                    if (k >= 0)
                        view->setCurrentField(toModel(arrayModels(view), clicked).row() + 1, k + 1, true);
                } else if (view->selectionModel()) {
                    view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
                }
            }
        }
    }

    auto *key = (type == QEvent::KeyPress || type == QEvent::KeyRelease) ? static_cast<QKeyEvent *>(event) : nullptr;
    if (type == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (qobject_cast<LineEdit *>(widget) || qobject_cast<TextEdit *>(widget)) && !widget->hasFocus())
            widget->setFocus(Qt::OtherFocusReason);
        if (state == Fgl::DISPLAYARRAY) {
            const bool onTable = qobject_cast<TableView *>(m_currentWidget.data());
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                // A held arrow key delays the row report until the rows stop moving.
                const bool repeat = m_arrayKeyClock.isValid() && m_arrayKeyClock.elapsed() <= 200
                                    && key->key() == m_lastArrayKey;
                if (repeat) {
                    if (onTable)
                        rowChangeTimer->start(500);
                } else if (onTable) {
                    rowChangeSent = false;
                }
                m_arrayKeyClock.start();
            }
            m_lastArrayKey = key->key();
        }
    }
    if (key && key->key() == Qt::Key_F9) {
        if (auto *date = qobject_cast<DateEdit *>(m_currentWidget.data()))
            date->buttonClicked();
        if (type == QEvent::KeyRelease)
            return false;
    }

    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_comboListPressed = isComboList(watched->parent());
        if (type == QEvent::MouseButtonDblClick)
            return false;
        if (dialogWithFields) {
            auto *line = qobject_cast<LineEdit *>(watched);
            TextEdit *text = textEditOf(watched);
            if (line && (!line->isEnabled() || line->isReadOnly()))
                sendactivateinputevent();
            else if (text && (!text->isEnabled() || text->isReadOnly()))
                sendactivateinputevent();
            else if (tableOf(watched) && state != Fgl::INPUTARRAY)
                sendactivateinputevent();
        }
        return false;
    }

    if (type == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            return showInputContextMenu(watched, mouse);
        if (mouse->button() == Qt::LeftButton)
            return filterMouseRelease(watched, mouse);
        return false;
    }

    if (type != QEvent::KeyPress)
        return false;

    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<AutocompletePopup *>(top) && top->isVisible()) {
                QCoreApplication::sendEvent(top, key);
                // Whatever the pop-up did with it, the key must not climb on to the form.
                key->accept();
                return true;
            }
        }
        break;
    default:
        break;
    }
    // Type-ahead is buffered by the application's key filter; the form does not see it, except
    // the echo of buffered text that the screen handler shows while the program is busy.
    if (!b_getch_swin && !m_echoingTypeAhead)
        return true;
    return filterKeyPress(watched, key);
}

bool FglForm::isEnterable(const QWidget *widget) const
{
    return widget && !widget->isHidden() && widget->isEnabled() && noEntryOf(widget) == 0 && takesFocus(widget);
}

bool FglForm::keyMovesOn(const QObject *watched, const QKeyEvent *event) const
{
    const int key = event->key();
    if (!((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)))
        return false;
    if (auto *line = qobject_cast<const LineEdit *>(watched); line && line->autoNext) {
        if (line->maxLength() == 1 && line->text().size() == 1)
            return true;
        auto *bar = qobject_cast<StatusBar *>(statusBar());
        return line->fullAfterNextKey(bar && bar->isOverwriteMode()) && !line->hasSelectedText();
    }
    if (auto *multi = qobject_cast<const TextEdit *>(watched); multi && multi->autoNext)
        return multi->isFull() && !multi->textCursor().hasSelection();
    return false;
}

bool FglForm::filterMouseRelease(QObject *watched, QMouseEvent *event)
{
    event->setAccepted(false);
    const Fgl::State state = currentState();
    auto *widget = qobject_cast<QWidget *>(watched);
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        if (!m_context)
            return false;
        QWidget *owner = button->parentWidget();
        if (owner && m_context->fieldList().contains(owner) && (state == Fgl::INPUT || state == Fgl::CONSTRUCT)) {
            // A button of another field runs only once the cursor got into that field.
            if (owner == m_currentWidget.data()) {
                runFieldButton(owner);
            } else {
                m_pendingClick = button;
                jumpToField(owner, true);
            }
        }
        auto *view = qobject_cast<TableView *>(m_currentWidget.data());
        if (state == Fgl::INPUTARRAY && view && view->openEditor && owner == view->openEditor.data())
            runFieldButton(owner);
    }
    if (state == Fgl::INPUT || state == Fgl::CONSTRUCT) {
        if (m_comboListPressed && isComboList(watched->parent())) {
            QPointer<QWidget> list = qobject_cast<QWidget *>(watched->parent());
            QTimer::singleShot(0, this, [this, list] {
                if (!list || list->window()->isVisible())
                    return;
                const Fgl::State now = currentState();
                if (now != Fgl::INPUT && now != Fgl::CONSTRUCT)
                    return;
                for (QObject *object = list; object; object = object->parent()) {
                    if (auto *combo = qobject_cast<QComboBox *>(object)) {
                        if (combo == m_currentWidget.data())
                            nextfield(true);
                        return;
                    }
                }
            });
        }
        if (!m_context)
            return false;
        const QList<QWidget *> fields = m_context->fieldList();
        auto *combo = qobject_cast<ComboBox *>(watched->parent());
        if (combo && fields.contains(combo) && combo != m_currentWidget.data()) {
            jumpToField(combo, true);
            return true;
        }
        if (widget && widget == m_currentWidget.data())
            return !qobject_cast<QCheckBox *>(widget);
        if (widget && fields.contains(widget)) {
            auto *box = qobject_cast<QCheckBox *>(widget);
            if (box && box->isDown()) {
                m_pendingClick = box;
                box->setDown(false);
            }
            jumpToField(widget, true);
            return true;
        }
        return false;
    }
    if (state == Fgl::DISPLAYARRAY || state == Fgl::INPUTARRAY)
        return false;
    auto *line = qobject_cast<LineEdit *>(watched);
    TextEdit *text = textEditOf(watched);
    if ((line && !line->isEnabled()) || (text && !text->isEnabled()) || tableOf(watched))
        sendactivateinputevent();
    return false;
}

bool FglForm::showInputContextMenu(QObject *watched, QMouseEvent *event)
{
    const Fgl::State state = currentState();
    const bool dialogWithFields = state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::INPUTARRAY
                                  || state == Fgl::DISPLAYARRAY;
    auto *tableParent = watched->parent() ? qobject_cast<TableView *>(watched->parent()) : nullptr;
    auto *line = qobject_cast<LineEdit *>(watched);
    auto *text = watched->parent() ? qobject_cast<TextEdit *>(watched->parent()) : nullptr;
    if (!text)
        text = qobject_cast<TextEdit *>(watched);
    QWidget *field = line ? static_cast<QWidget *>(line) : static_cast<QWidget *>(text);

    auto *menu = new QMenu(this);
    // Gone once closed, whether by a chosen entry or a click elsewhere.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    auto addHardCopyEntries = [this, menu] {
        menu->addAction(tr("&Save Hard Copy"), this, &FglForm::saveScreenshot);
        menu->addAction(tr("&Print Hard Copy"), this, &FglForm::printScreenshot);
        menu->addAction(tr("Copy Hard Copy to Clip&board"), this, &FglForm::copyScreenshot);
    };
    // The form's field choice as a submenu, handed over to the menu that shows it.
    auto addFieldChoice = [this, menu] {
        if (QMenu *fields = createMenuHideShowFields(menu)) {
            fields->setParent(menu, fields->windowFlags());
            menu->addMenu(fields);
            menu->addSeparator();
        }
    };
    if (tableParent) {
        if (state == Fgl::DISPLAYARRAY && tableParent == m_currentWidget.data())
            addDialogActions(menu);
        addTableMenuEntries(menu, tableParent, event->position().toPoint());
    } else if (dialogWithFields && field) {
        if (line) {
            menu->addAction(tr("Copy"), line, &LineEdit::copyText);
            if (line->isEnabled())
                menu->addAction(tr("Paste"), line, &QLineEdit::paste);
        } else {
            menu->addAction(tr("Copy"), text, &TextEdit::copyText);
            if (text->isEnabled())
                menu->addAction(tr("Paste"), text, &QTextEdit::paste);
        }
        menu->addSeparator();
        addFieldChoice();
        addHardCopyEntries();
        addHelpActions(menu, field);
    } else if (!dialogWithFields && field && !field->isEnabled()) {
        if (line)
            menu->addAction(tr("&Copy"), line, &LineEdit::copyText);
        else
            menu->addAction(tr("&Copy"), text, &TextEdit::copyText);
        menu->addSeparator();
        addFieldChoice();
        addHardCopyEntries();
        addHelpActions(menu, field);
    } else {
        delete menu;
        return false;
    }
    menu->popup(QCursor::pos());
    return true;
}

bool FglForm::filterKeyPress(QObject *watched, QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString text = event->text();
    auto *bar = qobject_cast<StatusBar *>(statusBar());
    const bool overwrite = bar && bar->isOverwriteMode();
    const Fgl::State state = currentState();
    auto *line = qobject_cast<LineEdit *>(watched);
    auto *multi = qobject_cast<TextEdit *>(watched);
    auto *combo = qobject_cast<ComboBox *>(watched);
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl+Tab and Alt+Tab belong to the window management (sub-window cycling), not to the field.
    const bool plainTab = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    if (key == Qt::Key_Backtab && plainTab) {
        prevfield(true);
        return true;
    }
    if (key == Qt::Key_Tab && plainTab) {
        if (multi && multi->wantTabs)
            return false;
        nextfield(true);
        return true;
    }
    if (isReturn && (isComboList(watched) || isComboList(watched->parent())))
        nextfield(true);
    // The key reaches the field first; the cursor moves on after it.
    if (keyMovesOn(watched, event))
        QMetaObject::invokeMethod(this, "nextfield", Qt::QueuedConnection);
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const bool up = key == Qt::Key_Up;
        if (multi) {
            if (isLastDialogField(multi))
                return false;
            up ? prevfield(true) : nextfield(true);
            return true;
        }
        if (!combo) {
            if (state == Fgl::INPUT || state == Fgl::CONSTRUCT)
                up ? prevfield(true) : nextfield(true);
            else if (state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY)
                up ? prevrow(true) : nextrow(true);
            return true;
        }
    }
    if (isReturn) {
        if (multi) {
            if (modifiers & Qt::ShiftModifier || multi->wantReturns)
                return false;
            nextfield(true);
            return true;
        }
        auto *table = qobject_cast<TableView *>(watched);
        if (!table)
            table = watched->findChild<TableView *>();
        const ArrayModels models = table ? arrayModels(table) : ArrayModels();
        if (table && !(models.model && models.model->isInputEnabled())) {
            emit accepted();
            return true;
        }
        if (combo) {
            nextfield(true);
            event->ignore();
            return true;
        }
    }
    if (key == Qt::Key_Insert
        && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (bar)
            bar->toggleOverwriteMode();
        return true;
    }
    if (overwrite && !text.isEmpty() && text.at(0).isPrint()
        && (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::ControlModifier && key != Qt::Key_Delete) {
        if (line) {
            line->typeOver(event);
            return true;
        }
        if (multi)
            multi->setOverwriteMode(true);
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        if (auto *view = qobject_cast<TableView *>(m_currentWidget.data())) {
            if (!view->hasFocus())
                view->setFocus(Qt::OtherFocusReason);
            const int row = key == Qt::Key_Home ? 0 : view->enterableRows() - 1;
            if (view->model() && view->selectionModel())
                view->selectionModel()->setCurrentIndex(view->model()->index(row, view->currentIndex().column()),
                                                        QItemSelectionModel::NoUpdate);
            return true;
        }
    }
    if (!overwrite && multi)
        multi->setOverwriteMode(false);
    return false;
}
