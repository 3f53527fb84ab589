// What the fields of the current form are: which take part in a dialog (enabling), which
// fields and table columns are hidden, column headings, and the field and form attributes
// of "ui.form.setattributes".
#include "ScreenHandler.h"
#include "ScreenHandlerShared.h"

#include "BackgroundClient.h"
#include "ContainerManager.h"
#include "Context.h"
#include "DashboardScene.h"
#include "DashboardView.h"
#include "Diagnostics.h"
#include "FatalDialog.h"
#include "FglForm.h"
#include "FileTransfer.h"
#include "Label.h"
#include "LineEdit.h"
#include "LineEditDelegate.h"
#include "LogCategories.h"
#include "Trace.h"
#include "ModuleContainer.h"
#include "TableView.h"
#include "TextEdit.h"
#include "ThemeColors.h"
#include "followTheme.h"
#include "VisibilitySettings.h"
#include "WidgetHelper.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QMetaObject>
#include <QSplitter>

namespace {

// Adds the canonical form of a name to a key list. Empty names and repeats are skipped, which lets
// callers pass names that may be unset and guarantees that an empty key never matches anything.
void addKey(QStringList &keys, const QString &name)
{
    const QString key = canonicalFieldKey(name);
    if (!key.isEmpty() && !keys.contains(key))
        keys << key;
}

// The names a field widget answers to in setFieldsHidden.
QStringList widgetAliases(const QWidget *widget)
{
    // Starts with the object name, then adds the column name known to the concrete field class. A
    // widget of another class answers to its object name alone.
    QStringList aliases{widget->objectName().trimmed()};
    if (auto *line = qobject_cast<const LineEdit *>(widget))
        aliases << line->colName.trimmed();
    else if (auto *text = qobject_cast<const TextEdit *>(widget))
        aliases << text->colName.trimmed();
    else if (auto *label = qobject_cast<const Label *>(widget))
        aliases << label->name.trimmed() << label->colName.trimmed();
    // An empty QString compares equal to a null one, so this drops all unset names at once.
    aliases.removeAll(QString());
    return aliases;
}

// Lets log lines and dialogs name the form even when there is none; the fallback text then takes
// its place.
QString formNameOr(const FglForm *form, const char *fallback)
{
    return form ? form->formName() : QString::fromLatin1(fallback);
}

// Reads an attribute value as a number: " 1 " gives 1, while text that is not a number gives 0.
// Callers compare with 0, so such text counts as the attribute being switched off.
int numberOf(const QString &value)
{
    return value.trimmed().toInt();
}

// The user hid this field in the form's field choice.
bool userHidField(FglForm *form, const QString &colName)
{
    // The -1 is the answer when the user has made no choice. Only a value above 0 means hidden, so
    // neither -1 nor 0 hides the field.
    return VisibilitySettings::readFieldOverride(form, colName, -1) > 0;
}

// The picture of a "defaultimage" value: a file the server sent into the transfer directory,
// else the built-in picture of that name. Names leading out of the directory are refused.
QPixmap defaultImage(const QString &value)
{
    // Set by resolveInTransferDir when the name leads out of the transfer directory. It is checked
    // together with the ".." test before any file is opened.
    bool outside = false;
    const QString file = FileTransfer::resolveInTransferDir(value, &outside);
    // The test looks for two dots anywhere in the value, so a name like "logo..old.png" is refused
    // as well.
    if (outside || value.contains(QLatin1String(".."))) {
        qCWarning(lcScreen, ">>> defaultimage: refused '%s' (outside the transfer directory)", qPrintable(value));
        fflush(stderr);
        return QPixmap();
    }
    // Once a transferred file is found it decides the result. If Qt cannot read it, the pixmap is
    // null and the built-in picture is not tried.
    if (!file.isEmpty())
        return QPixmap(file);
    return QPixmap(QStringLiteral(":/pics/") + value);
}

// The branded placeholder that takes the place of an image on the company choice forms.
QWidget *brandedPlaceholder(QWidget *parent)
{
    // The box belongs to the given parent, and the labels and layout belong to the box, so the
    // whole placeholder goes away with that parent.
    auto *box = new QWidget(parent);
    followTheme(box, [box] {
        // The colour is looked up inside the callback, not captured beforehand, so each run uses
        // the colour valid at that moment.
        box->setStyleSheet(QStringLiteral("background-color: %1;").arg(ThemeColors::backgroundColor().name()));
    });
    auto *layout = new QVBoxLayout(box);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->setContentsMargins(20, 20, 20, 20);
    // This stretch and the one at the end share the spare height and hold the content in the
    // vertical middle.
    layout->addStretch();
    auto *number = new QLabel(QStringLiteral("12"), box);
    QFont font(QStringLiteral("Open Sans"), 120);
    font.setWeight(QFont::Weight(300));
    number->setFont(font);
    number->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ThemeColors::brandingGold().name()));
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    const QPixmap logo(QStringLiteral(":pics/BRISEL_11_logo-about.png"));
    // Without a loadable logo the placeholder shows only the number; scaling a null pixmap would
    // give nothing to display.
    if (!logo.isNull()) {
        auto *picture = new QLabel(box);
        picture->setPixmap(logo.scaledToHeight(50, Qt::SmoothTransformation));
        picture->setAlignment(Qt::AlignCenter);
        picture->setStyleSheet(QStringLiteral("background: transparent;"));
        layout->addWidget(picture);
    }
    layout->addStretch();
    return box;
}

// Shows the picture of a "defaultimage" value in the label, or swaps the label for the branded
// placeholder when the window title belongs to a company choice form.
void showDefaultImage(FglForm *form, Label *label, const QString &value)
{
    const QString title = form->windowTitle().toLower();
    qCDebug(lcScreen) << "defaultimage attribute received, windowTitle:" << title;
    if (!title.contains(QLatin1String("firmendaten")) && !title.contains(QStringLiteral("w\u00e4hlen"))) {
        // Old content goes first, so a refused or unreadable value leaves the label empty and does
        // not keep showing the previous picture.
        label->clear();
        label->clearPdf();
        const QPixmap picture = defaultImage(value);
        if (!picture.isNull())
            label->setPixmap(picture);
        return;
    }
    QWidget *parent = label->parentWidget();
    QLayout *layout = parent ? parent->layout() : nullptr;
    // The position must be read before the label leaves the layout. It also guards repeated calls:
    // after the first swap the label is no longer in the layout, indexOf gives -1, and no second
    // placeholder is created.
    const int index = layout ? layout->indexOf(label) : -1;
    if (!layout || index < 0)
        return;
    QWidget *placeholder = brandedPlaceholder(parent);
    layout->removeWidget(label);
    // Removing a widget from a layout does not hide it, so without this the label would stay
    // visible at its old place.
    label->hide();
    // Only a box layout can insert at an index. Other layouts get the placeholder through
    // addWidget, where the old position is not kept.
    if (auto *box = qobject_cast<QBoxLayout *>(layout))
        box->insertWidget(index, placeholder);
    else
        layout->addWidget(placeholder);
}

} // namespace

// Collects the names a table column answers to, from its heading, from the table's own column name
// and from the delegate's template widget. The server may use any of them. The keys are canonical,
// so compare them only with the result of canonicalFieldKey. A null delegate just leaves out the
// editor names.
QStringList tableColumnAllKeys(TableView *table, int column, LineEditDelegate *delegate)
{
    QStringList keys;
    if (!table || column < 0)
        return keys;
    if (QLabel *heading = table->getColumnLabel(column)) {
        addKey(keys, heading->objectName());
        addKey(keys, heading->accessibleName());
        // The name and colName members exist only on the project's Label, so a plain QLabel
        // heading contributes just its object name and accessible name.
        if (auto *label = qobject_cast<Label *>(heading)) {
            addKey(keys, label->name);
            addKey(keys, label->colName);
        }
    }
    addKey(keys, table->getColumnName(column));
    QWidget *editor = delegate ? delegate->templateWidget() : nullptr;
    if (auto *line = qobject_cast<LineEdit *>(editor)) {
        addKey(keys, line->name);
        addKey(keys, line->colName);
    } else if (auto *text = qobject_cast<TextEdit *>(editor)) {
        addKey(keys, text->name);
        addKey(keys, text->colName);
    }
    return keys;
}

// Gives the one name under which the user's choice for a column is looked up: the heading's object
// name, or the table's column name if there is no heading or its name is blank. Unlike
// tableColumnAllKeys it only trims and does not make the name canonical, so the two kinds of key
// must not be mixed.
QString tableColumnVisibilityKey(TableView *table, int column)
{
    if (!table || column < 0)
        return QString();
    QLabel *heading = table->getColumnLabel(column);
    const QString labelName = heading ? heading->objectName().trimmed() : QString();
    return labelName.isEmpty() ? table->getColumnName(column).trimmed() : labelName;
}

// Adds a field, or all fields matching a pattern such as "kunde.*", to the current dialog context
// and applies its display attributes. With enable false the fields are still looked up, but
// nothing about them changes.
void ScreenHandler::setFieldEnabled(QString fieldName, bool enable, bool focus, int attr)
{
    Q_UNUSED(focus)
    TESK::trace("ScreenHandler", "setFieldEnabled", "QString fieldName, bool enable, bool focus, int attr");
    fieldName = fieldName.trimmed();
    FglForm *form = m_window.p_fglform.data();
    Context *context = getCurrentContext();
    // The dialog needs a current form and a context; without either, the call ends without a
    // message.
    if (getCurrForm() < 0 || !form || !context)
        return;
    const auto enableField = [enable, attr, context](QObject *field) {
        if (!enable)
            return;
        // Joins the context for any kind of object, while the display attributes need a real
        // widget. A table column's delegate therefore takes part without getting them.
        context->addField(field);
        if (auto *widget = qobject_cast<QWidget *>(field))
            WidgetHelper::setDisplayAttributes(attr, widget);
    };
    // Without ".*" exactly one field is looked up, and a missing one only causes a warning. With
    // it, each match is enabled in the order findFieldsByName returns them.
    if (!fieldName.contains(QLatin1String(".*"))) {
        QObject *field = form->findFieldByName(fieldName);
        if (!field)
            qCWarning(lcScreen, "No such Field %s", qPrintable(fieldName));
        else
            enableField(field);
    } else {
        for (QObject *field : form->findFieldsByName(fieldName)) {
            if (!field) {
                TESK::fatalWithDialog(QStringLiteral("Field not found"),
                                      QStringLiteral("Form: %1\nField: %2\n\nfindFieldsByName matched a NULL entry. "
                                                     "Likely cause: the form XML or the 4GL references a field that "
                                                     "was not created on the current form.")
                                          .arg(formNameOr(form, "?"), fieldName),
                                      form);
                // Fields handled before the null entry stay in the context; the rest are not
                // added.
                return;
            }
            enableField(field);
        }
    }
    // Applies while the context holds exactly one field, so the first field of a dialog becomes
    // the current widget. Once "kunde.*" has added three fields the count is 3, and the current
    // widget stays as it is.
    if (context->fieldCount() == 1 && form->context() && !form->context()->fieldList().isEmpty())
        form->setCurrentWidget(form->context()->fieldList().first());
}

// Brings the table behind a screen record into the dialog. The names resolve to columns, and
// columnTable leads from each column to its table; fields outside a table are skipped.
void ScreenHandler::setScreenRecordEnabled(QString fieldName, bool enable, bool input)
{
    Q_UNUSED(enable)
    TESK::trace("ScreenHandler", "setScreenRecordEnabled", "QString fieldName, bool enable, bool input");
    FglForm *form = m_window.p_fglform.data();
    Context *context = getCurrentContext();
    if (!form || !context)
        return;
    TableView *last = nullptr;
    for (QObject *field : form->findFieldsByName(fieldName)) {
        TableView *table = columnTable(field);
        if (!table)
            continue;
        last = table;
        // Display only: the first table found is registered, set back to its start position and
        // given the focus, and the loop ends, since further columns need no registration of their
        // own.
        if (!input) {
            context->addScreenRecord(table, false);
            table->resetDisplayArrayPosition();
            table->setFocus(Qt::OtherFocusReason);
            break;
        }
        const QList<QWidget *> fields = context->fieldList();
        // For input the loop visits each column, so the same table turns up repeatedly. The reset
        // is requested only while the table is not yet in the context's field list.
        if (fields.isEmpty() || !fields.contains(table))
            table->setResetPosition(true);
        context->addScreenRecord(table, true);
    }
    // As with single fields, the table becomes the current widget only when it is the sole entry
    // of the context.
    if (last && context->fieldCount() == 1)
        form->setCurrentWidget(last);
}

// Hides or shows the one object that findFieldByName returns. It does not search other names of a
// field as setFieldsHidden does, and an unknown name has no effect.
void ScreenHandler::setElementHidden(QString name, bool hidden)
{
    TESK::trace("ScreenHandler", "setElementHidden", "QString fieldName, bool hidden");
    name = name.trimmed();
    if (getCurrForm() < 0 || !m_window.p_fglform)
        return;
    QObject *field = m_window.p_fglform->findFieldByName(name);
    int column = -1;
    // For a column object the table's column is switched, because the object found is a delegate
    // and not something visible in itself.
    if (TableView *table = columnTable(field, &column)) {
        if (column >= 0)
            hidden ? table->hideColumn(column) : table->showColumn(column);
    } else if (auto *widget = qobject_cast<QWidget *>(field)) {
        widget->setHidden(hidden);
    }
}

void ScreenHandler::setFieldHidden(QString fieldName, bool hidden)
{
    TESK::trace("ScreenHandler", "setFieldHidden", "QString fieldName, bool hidden");
    fieldName = fieldName.trimmed();
    if (TESK::fieldTraceEnabled()) {
        fprintf(stderr, "DEBUG setFieldHidden: field='%s' hidden=%d form='%s'\n", qPrintable(fieldName), int(hidden),
                qPrintable(formNameOr(m_window.p_fglform, "NULL")));
        fflush(stderr);
    }
    // Passes a list of one entry, so single and grouped requests follow the same matching rules
    // and give the same warnings.
    setFieldsHidden({{fieldName, hidden}});
}

// Applies many hide and show requests in one pass over the form's fields. Both sides are reduced
// to canonical keys, each field is compared with all requests, and a request may hit several
// fields. Requests that hit nothing are reported at the end.
void ScreenHandler::setFieldsHidden(const QList<std::pair<QString, bool>> &fields)
{
    if (fields.isEmpty())
        return;
    const bool trace = TESK::fieldTraceEnabled();
    FglForm *form = m_window.p_fglform.data();
    if (getCurrForm() < 0 || !form) {
        if (trace) {
            fprintf(stderr, "DEBUG setFieldHidden: ERROR - no current form (i_Frm=%d)\n", getCurrForm());
            fflush(stderr);
        }
        return;
    }
    struct Request
    {
        QString key;
        bool hidden;
    };
    QList<Request> requests;
    // Remembers the first spelling the server used for each key, for the messages only; matching
    // works on the canonical key.
    QHash<QString, QString> requestedName;
    for (const auto &field : fields) {
        const QString key = canonicalFieldKey(field.first);
        // A name without a canonical key could match no field, so it is dropped here and causes no
        // warning later.
        if (key.isEmpty())
            continue;
        requests.append({key, field.second});
        if (!requestedName.contains(key))
            requestedName.insert(key, field.first.trimmed());
    }
    QSet<QString> applied;
    for (const QPointer<QObject> &entry : std::as_const(form->fieldWidgets())) {
        QObject *object = entry.data();
        // The list holds guarded pointers, which turn null when a field has been deleted.
        if (!object)
            continue;
        int column = -1;
        if (TableView *table = columnTable(object, &column)) {
            // The cast relies on columnTable returning a table only for column delegates, so it
            // must stay inside this branch.
            const QStringList keys = tableColumnAllKeys(table, column, static_cast<LineEditDelegate *>(object));
            // The loop goes through all requests without stopping at a hit, so the last one wins:
            // "preis" hidden followed by "preis" shown leaves the column visible.
            for (const Request &request : std::as_const(requests)) {
                if (!keys.contains(request.key))
                    continue;
                table->setColumnHidden(column, request.hidden);
                applied.insert(request.key);
                if (trace)
                    fprintf(stderr, "DEBUG setFieldHidden: TABLE col=%d (%s) hidden=%d\n", column,
                            qPrintable(tableColumnVisibilityKey(table, column)), int(request.hidden));
            }
            // A column delegate is finished here and must not reach the widget part below.
            continue;
        }
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget)
            continue;
        const QStringList aliases = widgetAliases(widget);
        // The aliases go through the same conversion as the requested names; comparing them raw
        // would miss names that differ only in spelling. The raw aliases are kept for the trace
        // line.
        QStringList keys;
        for (const QString &alias : aliases)
            addKey(keys, alias);
        for (const Request &request : std::as_const(requests)) {
            if (!keys.contains(request.key))
                continue;
            widget->setHidden(request.hidden);
            applied.insert(request.key);
            if (trace)
                fprintf(stderr, "DEBUG setFieldHidden: applying to widget '%s' (requested '%s') hidden=%d class=%s (aliases=%s)\n",
                        qPrintable(request.key), qPrintable(requestedName.value(request.key)), int(request.hidden),
                        widget->metaObject()->className(), qPrintable(aliases.join(QLatin1Char(','))));
        }
    }
    // Ensures one warning per key, even if the same missing field was requested several times.
    // These warnings appear whether or not field tracing is on.
    QSet<QString> warned;
    for (const Request &request : std::as_const(requests)) {
        if (applied.contains(request.key) || warned.contains(request.key))
            continue;
        warned.insert(request.key);
        fprintf(stderr, "DEBUG setFieldHidden: WARNING - widget not found for '%s' (form='%s')\n",
                qPrintable(requestedName.value(request.key)), qPrintable(form->formName()));
    }
    fflush(stderr);
}

// Sets the heading text of each table column that answers to the name. Fields outside a table are
// not touched.
void ScreenHandler::setColumnLabel(QString field, QString label)
{
    TESK::trace("ScreenHandler", "setColumnLabel", "QString fieldName, QString label");
    field = field.trimmed();
    FglForm *form = m_window.p_fglform.data();
    fprintf(stderr, "DEBUG setColumnLabel: field='%s' label='%s' form='%s'\n", qPrintable(field), qPrintable(label),
            qPrintable(formNameOr(form, "NULL")));
    if (!form) {
        fprintf(stderr, "DEBUG setColumnLabel: ERROR - no current form\n");
        fflush(stderr);
        return;
    }
    // A blank field name gives an empty key. Column key lists hold no empty entries, so such a
    // call changes nothing and ends in the warning below.
    const QString key = canonicalFieldKey(field);
    bool changed = false;
    for (const QPointer<QObject> &entry : std::as_const(form->fieldWidgets())) {
        int column = -1;
        TableView *table = columnTable(entry.data(), &column);
        if (!table || !tableColumnAllKeys(table, column, static_cast<LineEditDelegate *>(entry.data())).contains(key))
            continue;
        const QString name = tableColumnVisibilityKey(table, column);
        if (QLabel *heading = table->getColumnLabel(column)) {
            // There is no early exit after a hit, so if the same name occurs in two tables, both
            // headings change.
            heading->setText(label);
            changed = true;
            fprintf(stderr, "DEBUG setColumnLabel: applied to TABLE column '%s' col=%d\n", qPrintable(name), column);
        } else {
            fprintf(stderr, "DEBUG setColumnLabel: WARNING - TABLE column '%s' col=%d has no Label widget\n",
                    qPrintable(name), column);
        }
    }
    // Also reached when a column matched but had no heading widget, since only a heading actually
    // changed sets the flag.
    if (!changed)
        fprintf(stderr, "DEBUG setColumnLabel: WARNING - no TABLE column found for '%s'\n", qPrintable(field));
    fflush(stderr);
}

// Works through the attributes from general to specific: form-wide ones first, then those of line
// edits, text edits, menu options, the dashboard, labels and finally table columns. A handled
// attribute returns at once. One that the target's class does not handle falls through to the
// later tests, so the order of the blocks matters.
void ScreenHandler::setAttributes(QString field, QString attribute, QString value)
{
    TESK::trace("ScreenHandler", "setAttributes", "QString field, QString attribute, QString value");
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    const QString name = attribute.toLower();

    // The logo and window icon concern the whole form, so they are handled before the field name
    // is looked up.
    if (name == QLatin1String("logo")) {
        form->setLogo(value);
        return;
    }
    if (name == QLatin1String("setwindowicon")) {
        if (value == QLatin1String("TRAINING"))
            form->setWindowIcon(QIcon(QStringLiteral(":pics/tesk_training_icon.png")));
        else if (value == QLatin1String("ECHT"))
            form->setWindowIcon(QIcon(QStringLiteral(":pics/tesk_icon.png")));
        // Any value other than "TRAINING" switches training mode off, even one that leaves the
        // window icon alone.
        const bool training = value == QLatin1String("TRAINING");
        for (Container *container : ContainerManager::instance()->allModules()) {
            auto *module = qobject_cast<ModuleContainer *>(container);
            // With no company set, all modules are switched. With company "7", only modules whose
            // companyId is "7" follow, and those of other companies keep their mode.
            if (module && (m_context.qs_companyId.isEmpty() || module->companyId() == m_context.qs_companyId))
                module->setTrainingMode(training);
        }
        return;
    }

    QObject *target = form->findFieldByName(field.toLower());
    if (auto *line = qobject_cast<LineEdit *>(target)) {
        if (name == QLatin1String("picture")) {
            line->picture = value;
            line->setInputMask(value);
            return;
        }
        if (name == QLatin1String("hidden")) {
            // Program and user can each hide the field. A value of 0 therefore does not bring back
            // a field the user has hidden.
            line->setHidden(numberOf(value) != 0 || userHidField(form, line->colName));
            return;
        }
        if (name == QLatin1String("noshow")) {
            // Unlike "hidden", this yields to any choice of the user: with a stored 0 or 1 the
            // attribute is ignored, and only -1, no choice, lets the program decide.
            if (VisibilitySettings::readFieldOverride(form, line->colName, -1) == -1) {
                const bool hide = numberOf(value) != 0;
                line->setHidden(hide);
                // Keeps the reason on the widget, so that other code can tell "noshow" from an
                // ordinary hidden state.
                line->setProperty("noshow", hide);
            }
            return;
        }
        if (name == QLatin1String("noentry")) {
            const bool noEntry = numberOf(value) != 0;
            // The value is inverted: "1" forbids entry and so disables the field, "0" enables it
            // again.
            line->setEnabled(!noEntry);
            line->setNoEntry(noEntry);
            return;
        }
    }
    if (auto *text = qobject_cast<TextEdit *>(target)) {
        if (name == QLatin1String("hidden")) {
            text->setHidden(numberOf(value) != 0 || userHidField(form, text->colName));
            return;
        }
        if (name == QLatin1String("noentry")) {
            // A text edit is only disabled or enabled; it gets no separate no-entry mark as the
            // line edit does.
            text->setEnabled(numberOf(value) == 0);
            return;
        }
    }
    // Here the field argument carries menu option names, not a form field: "Drucken|Export" with
    // "Y" hides both options and "N" shows them. Other values change nothing. The attribute is
    // compared in its original case.
    if (attribute == QLatin1String("HIDEOPTION")) {
        if (form->menu()) {
            for (const QString &option : field.split(QLatin1Char('|'))) {
                if (value == QLatin1String("N"))
                    showOption(option);
                else if (value == QLatin1String("Y"))
                    hideOption(option);
            }
        }
        return;
    }
    if (name == QLatin1String("dashboard")) {
        // Placed after the field blocks because it needs no target; the field name plays no part
        // in it.
        showDashboard(value);
        return;
    }
    if (auto *label = qobject_cast<Label *>(target)) {
        if (name == QLatin1String("defaultimage")) {
            showDefaultImage(form, label, value);
            return;
        }
        if (name == QLatin1String("hidden")) {
            label->setHidden(numberOf(value) != 0 || userHidField(form, label->colName));
            return;
        }
        if (name == QLatin1String("noshow")) {
            // Follows the same rule as for line edits, but the label remembers the state in its
            // own noshow member.
            if (VisibilitySettings::readFieldOverride(form, label->colName, -1) == -1) {
                label->noshow = numberOf(value) != 0;
                label->setHidden(label->noshow);
            }
            return;
        }
    }
    // Reached by table columns, whose field objects are delegates and match none of the widget
    // classes above. The first column that matches and knows the attribute takes it and ends the
    // search.
    for (const QPointer<QObject> &entry : std::as_const(form->fieldWidgets())) {
        QObject *object = entry.data();
        int column = -1;
        TableView *table = columnTable(object, &column);
        // Looks for the field name as part of the object name, in the case it was sent: "preis"
        // finds a column object named "artikel.preis".
        if (!table || !object->objectName().contains(field))
            continue;
        auto *delegate = static_cast<LineEditDelegate *>(object);
        if (name == QLatin1String("noentry")) {
            delegate->readOnly = numberOf(value) != 0;
            return;
        }
        if (name == QLatin1String("hidden")) {
            // Column choices are stored per table and column, so this lookup needs the table's
            // accessible name and the key from tableColumnVisibilityKey. As with fields, a value
            // above 0 keeps the column hidden.
            const bool userHid = VisibilitySettings::readTableColumnOverride(
                                     form, table->accessibleName(), tableColumnVisibilityKey(table, column), -1)
                                 > 0;
            table->setColumnHidden(column, numberOf(value) != 0 || userHid);
            return;
        }
        if (name == QLatin1String("setcolor")) {
            delegate->columnColor = value.toLower();
            // Assigning the delegate's colour does not repaint anything, so the visible cells are
            // asked to redraw.
            table->viewport()->update();
            return;
        }
    }
}

// Creates the dashboard on the current form, or refreshes the one that exists. The value has up to
// four parts separated by "|": "7|lager|KUNDE|4711" means company 7, database lager, context type
// KUNDE and context value 4711.
void ScreenHandler::showDashboard(const QString &value)
{
    FglForm *form = m_window.p_fglform.data();
    fprintf(stderr, "DEBUG dashboard: setAttributes dashboard called, form=%s\n", qPrintable(formNameOr(form, "NULL")));
    const QStringList parts = value.split(QLatin1Char('|'));
    QString company;
    QString database;
    // Company and database are taken only as a pair; a value of just "7" leaves both empty.
    if (parts.size() >= 2) {
        company = parts.at(0);
        database = parts.at(1);
    }
    // The default applies only when the third part is missing. "7|lager|" has three parts and
    // gives an empty type, which is treated like MASTER further down.
    const QString contextType = parts.size() >= 3 ? parts.at(2) : QStringLiteral("MASTER");
    const QString contextValue = parts.value(3);

    // An existing dashboard keeps its company, database and context type. Only the context value
    // changes, and only if a fourth part was sent; otherwise the view is just redrawn. This comes
    // before the form check, so a refresh works without a current form.
    if (m_window.mDashboard) {
        if (parts.size() >= 4)
            m_window.mDashboard->setProperty("contextValue", contextValue);
        qCDebug(lcScreen) << "ScreenHandler: Dashboard already exists, items in scene:"
                 << (m_window.mDashboard->scene() ? m_window.mDashboard->scene()->items().size() : 0);
        m_window.mDashboard->viewport()->update();
        if (m_window.mDashboard->scene())
            m_window.mDashboard->scene()->update();
        fflush(stderr);
        return;
    }
    if (!form)
        return;
    auto *view = new DashboardView(company, database, contextType);
    // Set before the view is placed and any items are flushed, so code that reads the property
    // during those steps finds it filled.
    view->setProperty("contextValue", contextValue);
    m_window.mDashboard = view;
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addSpacing(18);
    layout->addWidget(view);
    layout->setAlignment(Qt::AlignBottom);
    // Fixes the view to the scene's present extent, if the view has a scene at all.
    if (view->scene())
        view->setSceneRect(view->scene()->sceneRect());
    view->setContentsMargins(0, 35, 0, 0);
    // findChild searches all levels below the form widget, so a nested splitter is found too. It
    // is preferred over the main layout.
    QSplitter *splitter = form->formWidget() ? form->formWidget()->findChild<QSplitter *>() : nullptr;
    auto *mainLayout = form->formWidget() ? qobject_cast<QBoxLayout *>(form->formWidget()->layout()) : nullptr;
    if (splitter) {
        splitter->addWidget(box);
        fprintf(stderr, "DEBUG dashboard: added to splitter\n");
    } else if (mainLayout) {
        // In a plain layout the other widgets could squeeze the dashboard flat, so box and view
        // get minimum heights. The splitter branch sets none.
        box->setMinimumHeight(150);
        view->setMinimumHeight(130);
        mainLayout->addWidget(box);
        fprintf(stderr, "DEBUG dashboard: added to main layout (bottom of form)\n");
    } else {
        // The box has no parent so far. Giving it to the form ensures that it is deleted with the
        // form, and hiding it keeps it from floating over the fields.
        box->setParent(form);
        box->hide();
        fprintf(stderr, "DEBUG dashboard: ERROR - no splitter and no main layout!\n");
    }
    // The slot is called by name, so its presence is checked first. The direct call finishes
    // before the background request below is built.
    if (metaObject()->indexOfMethod("flushPendingDashboardItems()") >= 0)
        QMetaObject::invokeMethod(this, "flushPendingDashboardItems", Qt::DirectConnection);
    // Only the master dashboard, or one with an empty type, asks for the initial fill. A type such
    // as "KUNDE" ends here without a request.
    if (contextType.isEmpty() || contextType == QLatin1String("MASTER")) {
        QJsonObject params;
        params.insert(QStringLiteral("firma"), company);
        params.insert(QStringLiteral("db"), database);
        // The time in milliseconds goes into the request id, so requests made at different moments
        // can be told apart.
        const QString request = BackgroundClient::requestElement(
            QStringLiteral("dashboard_init"), QStringLiteral("init_%1").arg(QDateTime::currentMSecsSinceEpoch()), params);
        fprintf(stderr, "DEBUG dashboard: requesting background fill (firma=%s db=%s)\n", qPrintable(company),
                qPrintable(database));
        // Queued, so sending starts only after control has returned to the event loop and the view
        // is in place. Qt copies the string for the queued call, so the local variable may go out
        // of scope.
        if (metaObject()->indexOfMethod("sendBackgroundRequest(QString)") >= 0)
            QMetaObject::invokeMethod(this, "sendBackgroundRequest", Qt::QueuedConnection, Q_ARG(QString, request));
        else
            qCDebug(lcScreen) << "dashboard: no background channel yet, request not sent";
    }
    fflush(stderr);
}
