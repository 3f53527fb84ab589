#include "FglForm.h"

#include "ScreenHandler.h"

#include "AutocompleteManager.h"
#include "Button.h"
#include "ComboBox.h"
#include "ContextMenu.h"
#include "Diagnostics.h"
#include "FormField.h"
#include "FormLifecycleManager.h"
#include "HostingWindow.h"
#include "Label.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "MainFrame.h"
#include "ModuleContainer.h"
#include "Settings.h"
#include "StatusBar.h"
#include "TableView.h"
#include "TextEdit.h"
#include "ThemeColors.h"
#include "VisibilitySettings.h"
#include "XmlParser.h"
#include "formOccupiedExtent.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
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

#include <algorithm>
#include <cstdio>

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
    int linked = -1;
    if (linkedFieldId(name, &linked))
        return linked;
    static const QRegularExpression subscript(QStringLiteral("\\[[^\\]]*\\]"));
    name.remove(subscript);
    return m_fieldIds.value(name, -1);
}

QObject *FglForm::findFieldByName(QString name) const
{
    int id = -1;
    if (!linkedFieldId(name, &id))
        return nullptr;
    // A negative reference is as invalid as one beyond the end of the list.
    if (id < 0 || id >= m_fieldWidgets.size()) {
        qWarning("Invalid fieldIdRef");
        return nullptr;
    }
    QObject *entry = m_fieldWidgets.at(id).data();
    if (qobject_cast<LineEditDelegate *>(entry)) {
        for (const QPointer<QObject> &other : m_fieldWidgets) {
            if (other && !qobject_cast<LineEditDelegate *>(other.data())
                && other->property("fieldId").toInt() == id)
                return other.data();
        }
    }
    return entry;
}

QList<QObject *> FglForm::findFieldsByName(QString name) const
{
    static const QRegularExpression subscript(QStringLiteral("\\[[^\\]]*\\]"));
    name.remove(subscript);
    const qsizetype star = name.indexOf(QLatin1String(".*"));
    const QString table = star >= 0 ? name.left(star) : name;
    QList<QObject *> fields;
    for (const Fgl::Link &link : recordViewLinks.value(table)) {
        if (link.fieldIdRef >= 0 && link.fieldIdRef < m_fieldWidgets.size())
            fields.append(m_fieldWidgets.at(link.fieldIdRef).data());
    }
    return fields;
}

QObject *FglForm::findFieldById(int id) const
{
    Q_UNUSED(id);
    return nullptr;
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

// ---- input engine ----

bool FglForm::screenRecord() const
{
    if (m_stateStack.isEmpty())
        return false;
    const Fgl::State state = m_stateStack.last();
    return state == Fgl::State(4) || state == Fgl::State(5);
}

Fgl::Event FglForm::getFormEvent(Fgl::Event event, QWidget *widget)
{
    Q_UNUSED(widget);
    return event;
}

void FglForm::addFormEvent(Fgl::Event event)
{
    Q_UNUSED(event);
}

void FglForm::queueInitialActivationEvents(const QList<Fgl::Event> &events)
{
    Q_UNUSED(events);
}

void FglForm::setCurrentWidget(QWidget *widget)
{
    m_currentWidget = widget;
}

void FglForm::setFocusOnWidget(QWidget *widget, Qt::FocusReason reason)
{
    Q_UNUSED(widget);
    Q_UNUSED(reason);
}

void FglForm::setUserInputEnabled(bool enabled)
{
    Q_UNUSED(enabled);
}

QList<QWidget *> FglForm::getConstrainList() const
{
    return {};
}

void FglForm::editcopy()
{
}

void FglForm::replayNextClick()
{
}

// ---- actions, menus and tool bar ----

QAction *FglForm::enabledActionForShortcut(const QKeySequence &sequence) const
{
    Q_UNUSED(sequence);
    return nullptr;
}

void FglForm::addFormAction(QAction *action)
{
    Q_UNUSED(action);
}

void FglForm::checkShortcuts()
{
}

void FglForm::checkToolBar()
{
}

void FglForm::setActions(QDomDocument document)
{
    Q_UNUSED(document);
}

void FglForm::setToolBar(QDomDocument document)
{
    Q_UNUSED(document);
}

RingMenu *FglForm::menu() const
{
    return m_ringMenus.isEmpty() ? nullptr : m_ringMenus.last();
}

void FglForm::setMenu(RingMenu *menu)
{
    Q_UNUSED(menu);
}

void FglForm::removeMenu()
{
}

void FglForm::setMenuEnabled(bool enable)
{
    Q_UNUSED(enable);
}

void FglForm::setDialog(Dialog *dialog)
{
    m_dialog = dialog;
}

void FglForm::setRingMenuPulldown(RingMenuPulldown *pulldown)
{
    m_ringMenuPulldown = pulldown;
}

void FglForm::setPulldown(Pulldown *pulldown)
{
    m_pulldown = pulldown;
}

void FglForm::setActionMenu(ActionMenu *menu)
{
    Q_UNUSED(menu);
}

void FglForm::setActionMenuEnabled(bool enable)
{
    Q_UNUSED(enable);
}

void FglForm::applyActionMenuMinimumHeight()
{
}

void FglForm::createContextMenu(QPoint const &position)
{
    Q_UNUSED(position);
}

void FglForm::addHelpActions(QMenu *menu, QWidget *widget)
{
    Q_UNUSED(menu);
    Q_UNUSED(widget);
}

void FglForm::addTableMenuEntries(QMenu *menu, TableView *view, const QPoint &position)
{
    Q_UNUSED(menu);
    Q_UNUSED(view);
    Q_UNUSED(position);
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
    Q_UNUSED(name);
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

void FglForm::applyVisualMaximize()
{
}

void FglForm::restoreWindowSize()
{
}

QString FglForm::settingsKey() const
{
    return m_formName;
}

void FglForm::setContainerContextId(const QString &contextId)
{
    m_containerContextId = contextId;
}

void FglForm::setTabHosted(bool hosted)
{
    m_tabHosted = hosted;
}

void FglForm::setInContainer(bool on)
{
    mdiMode = on;
}

void FglForm::setHeaderLogo(QString path)
{
    Q_UNUSED(path);
}

void FglForm::setLogo(QString path)
{
    customerLogoPath = path;
}

void FglForm::showBranding(bool show, const QString &version)
{
    Q_UNUSED(show);
    Q_UNUSED(version);
}

void FglForm::showColorBar(QString colour)
{
    Q_UNUSED(colour);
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

QPixmap FglForm::hardCopy(QWidget *widget)
{
    Q_UNUSED(widget);
    return QPixmap();
}

void FglForm::printHardCopy(QWidget *widget)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(600);
    QPrintDialog dialog(&printer, widget);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QPixmap picture = hardCopy(widget);
    if (picture.isNull())
        return;
    QPainter painter(&printer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize scaled = picture.size().scaled(painter.viewport().size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, 0), scaled), picture);
}

void FglForm::saveHardCopy(QWidget *widget)
{
    Q_UNUSED(widget);
}

void FglForm::copyHardCopy(QWidget *widget)
{
    Q_UNUSED(widget);
}

void FglForm::printScreenshot()
{
    printHardCopy(this);
}

void FglForm::saveScreenshot()
{
}

void FglForm::copyScreenshot()
{
}

// ---- slots ----

void FglForm::fieldEvent(Fgl::Event event, QWidget *widget)
{
    Q_UNUSED(event);
    Q_UNUSED(widget);
}

void FglForm::addToQueue(Fgl::Event event)
{
    Q_UNUSED(event);
}

void FglForm::addToQueue(QList<Fgl::Event> events)
{
    Q_UNUSED(events);
}

void FglForm::actionTriggered()
{
}

void FglForm::acceptTriggered()
{
}

void FglForm::sendFieldChange()
{
}

void FglForm::sendMenuCommand(QString exec)
{
    Q_UNUSED(exec);
}

void FglForm::checkField()
{
}

void FglForm::nextfield()
{
}

void FglForm::prevfield()
{
}

void FglForm::error(const QString &text)
{
    Q_UNUSED(text);
}

void FglForm::setBufferTouched()
{
    m_bufferTouched = true;
}

void FglForm::setLastCursor(int oldPosition, int newPosition)
{
    Q_UNUSED(oldPosition);
    m_lastCursor = newPosition + 1;
}

void FglForm::setLastCursor()
{
}

void FglForm::dragSuccess()
{
}

void FglForm::insert()
{
}

void FglForm::remove()
{
}

void FglForm::onActionMenuChanged()
{
}

void FglForm::onRingMenuChanged()
{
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

void FglForm::writeSettingsLocal()
{
}

// ---- events ----

bool FglForm::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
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
    if (m_header)
        m_header->resize(width(), headerHeight);
    if (!m_tabHosted && m_sizeRestored) {
        if (!m_settingsSaveTimer) {
            m_settingsSaveTimer = new QTimer(this);
            m_settingsSaveTimer->setSingleShot(true);
            m_settingsSaveTimer->setInterval(1000);
            connect(m_settingsSaveTimer, &QTimer::timeout, this, &FglForm::writeSettingsLocal);
        }
        // A burst of resizes saves once, a second after its first resize.
        if (!m_settingsSaveTimer->isActive())
            m_settingsSaveTimer->start();
    }
    QMainWindow::resizeEvent(event);
}

void FglForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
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
    m_frame->setStyleSheet(QStringLiteral("#fglFormFrame { background-color: %1; }")
                               .arg(ThemeColors::backgroundColor().name()));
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
    m_logoLabel->setPixmap(renderSvg(ThemeColors::isDarkMode() ? QStringLiteral(":pics/svg/brisel_logo_dark.svg")
                                                               : QStringLiteral(":pics/svg/brisel_logo_light.svg"),
                                     43));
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
    version->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                               .arg(ThemeColors::textColorDisabled().name()));
    version->setAlignment(Qt::AlignCenter);
    brandingLayout->addStretch();
    brandingLayout->addWidget(number);
    brandingLayout->addWidget(about);
    brandingLayout->addWidget(version);
    brandingLayout->addStretch();
    m_mainRowLayout->insertWidget(0, m_brandingWidget, 1);
    m_brandingWidget->hide();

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
    recordViewLinks.clear();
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

bool FglForm::linkedFieldId(QString name, int *id) const
{
    static const QRegularExpression subscript(QStringLiteral("\\[[^\\]]*\\]"));
    name.remove(subscript);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString column = name.mid(dot + 1);
        for (const Fgl::Link &link : recordViewLinks.value(name.left(dot))) {
            if (link.colName == column) {
                *id = link.fieldIdRef;
                return true;
            }
        }
        return false;
    }
    for (auto it = recordViewLinks.cbegin(); it != recordViewLinks.cend(); ++it) {
        for (const Fgl::Link &link : it.value()) {
            if (link.colName == name) {
                *id = link.fieldIdRef;
                return true;
            }
        }
    }
    return false;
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
