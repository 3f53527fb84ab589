/*
 * Builds, fills and reads back the cell editors of a table column and paints its cells.
 * createEditor makes a real field widget from the stored form element, registers it with the view
 * and wires it to the form, so setForm has to come first for the form's part of the wiring. While
 * the user types, textChanged writes each edit straight into the model; setModelData writes the
 * final value on commit. The event filter keeps the editor open through most focus changes and
 * takes over a few keys.
 */
#include "LineEditDelegate.h"

#include "ButtonEdit.h"
#include "ComboBox.h"
#include "DateEdit.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "ProtocolTrace.h"
#include "TableModel.h"
#include "TableView.h"
#include "ThemeColors.h"
#include "Using.h"
#include "WidgetHelper.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

// String connections as the form's field wiring uses them; a signal or slot the objects do
// not have is left out instead of warning on every editor.
void connectIfPresent(QObject *sender, const char *signal, QObject *receiver, const char *slot)
{
    if (!sender || !receiver)
        return;
    // SIGNAL() and SLOT() put one code character before the signature; the meta-object lookup
    // needs the text without it, while connect() below needs it kept.
    const QByteArray signalSignature = QMetaObject::normalizedSignature(signal + 1);
    const QByteArray slotSignature = QMetaObject::normalizedSignature(slot + 1);
    if (sender->metaObject()->indexOfSignal(signalSignature) < 0)
        return;
    if (receiver->metaObject()->indexOfMethod(slotSignature) < 0)
        return;
    QObject::connect(sender, signal, receiver, slot);
}

// The byte limit of a line editor; 0 means the field sets none.
QString cutToLimit(const LineEdit *edit, const QString &text)
{
    // Only a positive limit cuts; with 0 the text comes back unchanged.
    const int limit = edit->byteLimit();
    return limit > 0 ? WidgetHelper::fitBytes(text, limit) : text;
}

TableView *viewOf(QObject *object)
{
    return object ? qobject_cast<TableView *>(object) : nullptr;
}

} // namespace

// The element is copied deeply because QDomElement is a shared handle: later changes to the form's
// own tree do not reach the editors built from it.
LineEditDelegate::LineEditDelegate(QDomElement element, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_element(element.cloneNode(true).toElement())
{
    // The template has no parent widget, so the destructor has to delete it. readOnly is taken
    // from it only when it is a LineEdit; other kinds leave it false.
    m_template = WidgetHelper::createFormWidget(m_element, nullptr);
    if (auto *edit = qobject_cast<LineEdit *>(m_template.data())) {
        readOnly = edit->noEntry;
        edit->setDragEnabled(true);
    }
}

LineEditDelegate::LineEditDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

LineEditDelegate::~LineEditDelegate()
{
    delete m_template.data();
}

QWidget *LineEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    Q_UNUSED(option);
    QWidget *editor = WidgetHelper::createFormWidget(m_element, parent);
    if (!editor)
        return nullptr;

    // Item views create their editors inside the viewport, so the view is the parent's parent.
    // With any other nesting the editor is still built, but no view learns of it.
    if (TableView *view = viewOf(parent ? parent->parentWidget() : nullptr)) {
        view->setCurrentEditor(editor, index);
        if (TESK::keyTraceEnabled()) {
            ProtocolTrace::record('E', QStringLiteral("editor col=%1 colName=%2 name=%3 ro=%4 cls=%5")
                                           .arg(index.column())
                                           .arg(view->getColumnName(index.column()), objectName())
                                           .arg(readOnly ? 1 : 0)
                                           .arg(QString::fromLatin1(editor->metaObject()->className())));
        }
        if (auto *combo = qobject_cast<ComboBox *>(editor)) {
            combo->setStyleSheet(QStringLiteral(" QComboBox::drop-down { padding-right: 1px; } "));
            // The editor shares the item model of the template combo box, so entries put into the
            // template show up in each new editor without being copied.
            const auto *columnDelegate = qobject_cast<LineEditDelegate *>(view->itemDelegateForColumn(index.column()));
            if (const auto *items = columnDelegate ? qobject_cast<ComboBox *>(columnDelegate->templateWidget()) : nullptr)
                combo->setModel(items->model());
        }
    }

    // Without a filled background the cell painted underneath would show through the editor.
    editor->setAutoFillBackground(true);
    editor->setEnabled(true);
    // A cell editor has no top and bottom border.
    editor->setStyleSheet(QStringLiteral("%0 { border-top-width: 0; border-top-style: none; "
                                         "border-bottom-width: 0; border-bottom-style: none; }")
                              .arg(QString::fromLatin1(editor->metaObject()->className()))
                          + QLatin1Char(' ') + editor->styleSheet());

    // Without a form the editor still edits its cell, but none of the field wiring below is made.
    QWidget *form = m_form.data();
    if (form)
        editor->installEventFilter(form);
    // textEdited comes from user input, not from setText(), so textChanged can correct the text
    // without calling itself again. An editor that lacks the signal stays unconnected.
    connectIfPresent(editor, SIGNAL(textEdited(QString)), const_cast<LineEditDelegate *>(this),
                     SLOT(textChanged(QString)));
    if (form) {
        QObject *button = nullptr;
        if (auto *buttonEdit = qobject_cast<ButtonEdit *>(editor))
            button = buttonEdit->getButtonObj();
        else if (auto *dateEdit = qobject_cast<DateEdit *>(editor))
            button = dateEdit->getButtonObj();
        // The button is an object of its own; a filter on the editor would not see its events.
        if (button)
            button->installEventFilter(form);
        connectIfPresent(editor, SIGNAL(fieldEvent(Fgl::Event)), form, SLOT(fieldEvent(Fgl::Event)));
        connectIfPresent(const_cast<LineEditDelegate *>(this), SIGNAL(nextfield()), form, SLOT(nextfield()));
        connectIfPresent(const_cast<LineEditDelegate *>(this), SIGNAL(prevfield()), form, SLOT(prevfield()));
        connectIfPresent(editor, SIGNAL(textEdited(QString)), form, SLOT(setBufferTouched()));
        connectIfPresent(editor, SIGNAL(editingFinished()), form, SLOT(checkField()));
        connectIfPresent(editor, SIGNAL(cursorPositionChanged(int,int)), form, SLOT(setLastCursor(int,int)));
    }
    return editor;
}

void LineEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<LineEdit *>(editor);
    if (!edit)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    // A longer value from the program is shown in full, not cut to the field's limit.
    edit->programValueSize = qMax(edit->programValueSize, int(text.toUtf8().size()));
    WidgetHelper::setTextUncut(edit, text);
    // The text can still differ when the editor's maximum length cut it. That length counts
    // characters, unlike the UTF-8 byte count above: with a maximum of 10 and a text of 14
    // characters it is raised to 14 and the text is set again. It is never lowered here.
    if (edit->text() != text) {
        if (edit->maxLength() < text.size())
            edit->setMaxLength(int(text.size()));
        edit->setText(text);
    }
}

void LineEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Only a value the editor actually holds is written back: other editor kinds keep their
    // own value handling and never wipe the cell.
    QString value;
    if (auto *edit = qobject_cast<LineEdit *>(editor)) {
        value = cutToLimit(edit, edit->text());
        // An empty editor text is replaced by what fieldText returns, and for the five types
        // listed it also passes through usingFunc with the field's format and picture.
        if (value.isEmpty()) {
            value = WidgetHelper::fieldText(edit);
            switch (edit->dataType) {
            case Fgl::CHAR:
            case Fgl::SMALLINT:
            case Fgl::INTEGER:
            case Fgl::DATE:
            case Fgl::DATETIME:
                value = Fgl::usingFunc(edit->format, value, edit->dataType, edit->picture);
                break;
            default:
                break;
            }
        }
    } else if (auto *combo = qobject_cast<ComboBox *>(editor)) {
        // A fixed list with nothing selected has no value to give, so the cell keeps its old one.
        if (combo->currentIndex() < 0 && !combo->isEditable())
            return;
        value = combo->currentText();
    } else {
        return;
    }
    model->setData(index, value, Qt::EditRole);
}

void LineEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    Q_UNUSED(index);
    // The editor takes the whole cell, including the part where an icon would be drawn.
    editor->setGeometry(option.rect);
}

QSize LineEditDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    // An invalid size for every index: the cell content gives the view nothing to size rows or
    // columns by.
    return QSize(-1, -1);
}

void LineEditDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A row or cell colour of the program wins over the column colour.
    if (!columnColor.isEmpty() && index.data(Qt::DisplayRole).isValid()
        && !index.data(Qt::BackgroundRole).isValid()) {
        // The fill has to come before the base painting, which draws the text on top of it. A
        // fully transparent colour is skipped.
        const QColor colour = ThemeColors::serverBackgroundColor(columnColor);
        if (colour.isValid() && colour.alpha() > 0) {
            painter->save();
            painter->fillRect(option.rect, colour);
            painter->restore();
        }
    }
    // The option is const, so the palette change goes into a copy. Selected text is drawn with
    // HighlightedText and not with the model's foreground role, hence the extra lookup by colour
    // name.
    QStyleOptionViewItem copy(option);
    const QString foreground = index.data(TableModel::ForegroundNameRole).toString();
    if ((option.state & QStyle::State_Selected) && !foreground.isEmpty()) {
        // Coloured text stays readable on the selection colour.
        const QColor mark = ThemeColors::serverMarkForeground(foreground);
        if (mark.isValid())
            copy.palette.setColor(QPalette::All, QPalette::HighlightedText, mark);
    }
    QStyledItemDelegate::paint(painter, copy, index);
}

bool LineEditDelegate::eventFilter(QObject *object, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // The base class would commit and move to the previous cell by itself. Here the view
        // announces prevfield instead, which needs the delegate's parent to be that view.
        if (key->key() == Qt::Key_Backtab) {
            event->ignore();
            if (TableView *view = viewOf(parent()))
                emit view->prevfield();
            return true;
        }
        if (key->key() == Qt::Key_Left) {
            // Left never leaves the cell.
            if (auto *edit = qobject_cast<LineEdit *>(object)) {
                // The cursor is moved by hand and the key consumed, so at position 0 it does
                // nothing instead of reaching the view.
                edit->cursorBackward(false);
                return true;
            }
        }
        break;
    }
    case QEvent::FocusOut:
        // On a focus loss the base class commits and closes the editor. Reasons not listed here,
        // such as Backtab, still end that way.
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::OtherFocusReason:
        case Qt::PopupFocusReason:
        case Qt::TabFocusReason:
        case Qt::MouseFocusReason:
            // The editor is not committed and closed by these focus losses.
            event->ignore();
            return true;
        default:
            break;
        }
        break;
    case QEvent::ShortcutOverride:
        // A line editor would claim its editing keys here. Consumed without being accepted, the
        // event leaves a matching shortcut free to act.
        event->ignore();
        return true;
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// Acts only during INPUTARRAY and only when the form's current widget is a view with an open
// LineEdit; in other cases the edit stays in the editor until it is committed.
void LineEditDelegate::textChanged(QString text)
{
    auto *form = qobject_cast<FglForm *>(m_form.data());
    if (!form || form->currentState() != Fgl::INPUTARRAY)
        return;
    TableView *view = viewOf(form->currentWidget());
    if (!view || !view->currentEditor())
        return;
    auto *edit = qobject_cast<LineEdit *>(view->currentEditor());
    if (!edit)
        return;
    // The cursor is read first because both the model write and setText() can move it.
    const int cursor = edit->cursorPosition();
    text = cutToLimit(edit, text);
    view->model()->setData(view->currentIndex(), text, Qt::EditRole);
    // The model trims what it stores and its change signal can refresh the editor, so a space just
    // typed at the end may be gone by now; setting the text again brings it back.
    if (edit->text() != text)
        edit->setText(text);
    // After a cut the old position may lie past the end: with the cursor at 6 and 5 characters
    // left it goes to 5.
    edit->setCursorPosition(qMin(cursor, int(text.size())));
}
