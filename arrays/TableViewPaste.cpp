// Paste of a clipboard block into an input array: one cell at a time, each typed into the
// cell's editor and followed by the ordinary cursor move, so the 4GL program sees every value
// through its field and row events and may refuse or redirect it.
#include "TableView.h"

#include "Dialog.h"
#include "FglDates.h"
#include "FglForm.h"
#include "LineEdit.h"
#include "NotificationManager.h"
#include "Prompt.h"
#include "ScreenHandler.h"
#include "TableModel.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

// Watches all input while a paste runs: any real key or click of the user ends it.
class PasteStop : public QObject
{
public:
    // The view is the parent, so a filter still installed when the view goes away is deleted along
    // with it.
    explicit PasteStop(TableView *owner)
        : QObject(owner)
        , view(owner)
    {
    }
    ~PasteStop() override
    {
        // The application object may already be gone at shutdown. After abortPaste has removed the
        // filter, removing it again does nothing.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override;

    TableView *view;

private:
    // Input into the program's own MENU dialog, PROMPT or another current window goes on.
    bool exempt(QWidget *widget) const;
};

namespace {

const int errorToastMs = 6000;
const int warningToastMs = 4000;

QString stopped()
{
    return QCoreApplication::translate("TableView", "Einfügen abgebrochen");
}

void showPasteError(const QString &text)
{
    NotificationManager::instance()->showError(text, errorToastMs);
}

// Climbs from the widget through its parents, the widget itself included. A null widget or a null
// area gives false.
bool inside(const QWidget *widget, const QWidget *area)
{
    for (const QWidget *w = widget; w && area; w = w->parentWidget()) {
        if (w == area)
            return true;
    }
    return false;
}

// Types whose value the program may write back in another spelling, so continuePaste compares them
// by number and not only by text.
bool isNumericType(int type)
{
    switch (type) {
    case Fgl::SMALLINT:
    case Fgl::INTEGER:
    case Fgl::FLOAT:
    case Fgl::SMALLFLOAT:
    case Fgl::DECIMAL:
    case Fgl::SERIAL:
    case Fgl::MONEY:
        return true;
    default:
        return false;
    }
}

// 12,50 and 12.5 and 0012.500 give the same form: sign, significant digits, "e", exponent.
QString comparisonForm(const LineEdit *editor, const QString &text)
{
    const QString value = Fgl::tesk_to_fgl(editor->format, text.trimmed(), editor->dataType).trimmed();
    // Accepts one decimal comma or point and no grouping, so 1.234,50 does not match and is
    // compared as plain text.
    static const QRegularExpression number(
        QStringLiteral("^([+-]?)(\\d*)(?:[.,](\\d+))?(?:[eE]([+-]?\\d+))?$"));
    const QRegularExpressionMatch match = number.match(value);
    // The pattern also matches an empty text or a lone sign. Without a digit there is no number,
    // so the text itself is returned.
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return value;
    const QString whole = match.captured(2);
    QString digits = whole + match.captured(3);
    int leading = 0;
    while (leading < digits.size() && digits.at(leading) == QLatin1Char('0'))
        ++leading;
    digits = digits.mid(leading);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    // Zero has no significant digit; every way of writing it is the same value.
    if (digits.isEmpty())
        return QStringLiteral("0");
    // Places the decimal point in front of the first significant digit. 0012.500 has 4 whole
    // digits and 2 leading zeros, giving 125e2; 1.25e1 has 1 whole digit and exponent 1, giving
    // 125e2 as well.
    const int exponent = int(whole.size()) + match.captured(4).toInt() - leading;
    return (match.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString()) + digits
           + QLatin1Char('e') + QString::number(exponent);
}

} // namespace

// Reduces a heading to lower-case letters and digits so that spacing and punctuation do not
// matter: Art.-Nr. becomes artnr. Letters beyond ASCII are kept, so Größe becomes größe.
QString pasteColumnName(const QString &name)
{
    QString key;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool asciiAlnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (asciiAlnum || (u > 127 && c.isLetterOrNumber()))
            key += c.toLower();
    }
    return key;
}

bool PasteStop::exempt(QWidget *widget) const
{
    FglForm *form = view->getForm();
    ScreenHandler *handler = form ? form->screenHandler() : nullptr;
    if (!form || !handler || !widget)
        return false;
    // The program can open these while it handles a pasted value. Answering them is part of the
    // run, and continuePaste waits until they are gone.
    if (form->dialog() && inside(widget, form->dialog()))
        return true;
    if (handler->prompt() && inside(widget, handler->prompt()))
        return true;
    FglForm *current = handler->currForm();
    return current && current != form && inside(widget, current);
}

bool PasteStop::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    // The paste's own inserts and moves are no user input.
    if (!event->spontaneous() || view->pasteStop() != this)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Modifier keys alone do not end the paste, as they are often still held or pressed again
        // around the shortcut that started it.
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return false;
        default:
            break;
        }
        // A shortcut held down a little too long repeats itself; that is no new decision of the
        // user.
        if (key->isAutoRepeat())
            return false;
        // Escape ends the paste wherever the focus is and is swallowed, so the program does not
        // also receive it as a key.
        if (key->key() == Qt::Key_Escape) {
            view->abortPaste(stopped());
            return true;
        }
        // Other keys are passed on after the abort and still do their usual work.
        if (!exempt(QApplication::focusWidget()))
            view->abortPaste(stopped());
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Looks up the widget under the pointer, because the watched object of an application-wide
        // filter need not be the widget that was clicked.
        if (!exempt(QApplication::widgetAt(mouse->globalPosition().toPoint())))
            view->abortPaste(stopped());
    }
    return false;
}

// Splits text into rows at line breaks and into cells at tabs. Inside quotes both are ordinary
// characters and a doubled quote stands for one, so a quoted x""y yields x"y. A quote that is
// never closed takes in the rest of the text.
QList<QStringList> TableView::clipboardCells(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A quote opens a quoted cell only at its start, so a value such as 5" keeps its
            // quote.
            if (cell.isEmpty())
                quoted = true;
            else
                cell += c;
        } else if (c == QLatin1Char('\t')) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // A carriage return followed by a line feed counts as one line break; otherwise every
            // row would be followed by an empty one.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row << cell;
            rows << row;
            cell.clear();
            row.clear();
        } else {
            cell += c;
        }
    }
    // Picks up a last line that does not end in a line break.
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows << row;
    }
    // Drops empty rows at the end only. Those in between stay, because removing them would shift
    // the rows below to other lines of the array.
    while (!rows.isEmpty()) {
        const QStringList &last = rows.last();
        if (std::any_of(last.begin(), last.end(), [](const QString &s) { return !s.isEmpty(); }))
            break;
        rows.removeLast();
    }
    return rows;
}

QString TableView::pasteCellLabel(const QModelIndex &cell) const
{
    const QLabel *label = getColumnLabel(cell.column());
    const QString heading = label ? label->text().trimmed() : QString();
    return tr("Zeile %1, Spalte %2")
        .arg(cell.row() + 1)
        .arg(heading.isEmpty() ? QString::number(cell.column() + 1) : heading);
}

// Returns false when the text is no block or the table is not in array input. True means the text
// has been dealt with, which includes a block refused with a message. All checks on size and
// columns come before the first cell is typed, so a refused block changes nothing.
bool TableView::startPaste(const QString &text)
{
    if (text.isEmpty()
        || (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))))
        return false;
    const QList<QStringList> rows = clipboardCells(text);
    if (rows.isEmpty() || (rows.size() == 1 && rows.first().size() == 1 && rows.first().first() == text))
        return false;
    FglForm *form = getForm();
    const QModelIndex current = currentIndex();
    if (!form || !m_array.inputArray || form->currentState() != Fgl::INPUTARRAY || !current.isValid())
        return false;
    // A second paste during a running one is dropped, since it would replace the rows and position
    // the first still works with.
    if (m_paste.pasteStop)
        return true;

    int width = 0;
    for (const QStringList &row : rows)
        width = qMax(width, int(row.size()));
    const QHeaderView *header = horizontalHeader();
    const int sections = header->count();
    // Kept in visual order, since a copied block follows the columns as they appear on screen.
    QStringList headerKeys;
    for (int visual = 0; visual < sections; ++visual)
        headerKeys << pasteColumnName(model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString());

    // A first row whose cells name the array's columns is a heading, not data.
    const QStringList &first = rows.first();
    QList<QList<int>> candidates(width);
    int named = 0;
    int matched = 0;
    for (int c = 0; c < width; ++c) {
        const QString key = pasteColumnName(first.value(c));
        if (key.isEmpty())
            continue;
        ++named;
        for (int p = 0; p < sections; ++p) {
            if (headerKeys.at(p) == key)
                candidates[c] << p;
        }
        // A shortened heading counts if it begins exactly one column name: men finds menge, but
        // not when mengeneinheit is there too. Single characters are too weak for this.
        if (candidates[c].isEmpty() && key.size() > 1) {
            QList<int> prefixed;
            for (int p = 0; p < sections; ++p) {
                if (headerKeys.at(p).startsWith(key))
                    prefixed << p;
            }
            if (prefixed.size() == 1)
                candidates[c] = prefixed;
        }
        if (!candidates[c].isEmpty())
            ++matched;
    }
    // One chance match among several filled cells is not enough, or a data row containing a
    // column's name would be lost as a heading.
    const bool heading = matched > 1 || (matched == 1 && named == 1);

    QList<QStringList> dataRows;
    QList<int> targets;
    QStringList notPasted;
    if (heading) {
        // The map sorts by visual position, so cells are pasted from left to right even if the
        // clipboard has its columns in another order.
        QMap<int, int> assigned; // visual position -> clipboard column
        for (int c = 0; c < width; ++c) {
            bool placed = false;
            for (int p : std::as_const(candidates[c])) {
                const int logical = header->logicalIndex(p);
                // A position already taken is passed over, so two clipboard columns with the same
                // heading go to two matching table columns if there are that many.
                if (assigned.contains(p) || isColumnHidden(logical) || isReadOnlyColumn(logical))
                    continue;
                assigned.insert(p, c);
                placed = true;
                break;
            }
            if (!placed) {
                const QString name = first.value(c).trimmed();
                notPasted << (name.isEmpty() ? tr("Spalte %1").arg(c + 1) : name);
            }
        }
        if (assigned.isEmpty()) {
            showPasteError(tr("Einfügen nicht möglich: keine Spalte der Kopfzeile ist eine Eingabespalte"));
            return true;
        }
        if (rows.size() == 1) {
            showPasteError(tr("Einfügen nicht möglich: nur eine Kopfzeile in der Zwischenablage"));
            return true;
        }
        for (auto it = assigned.constBegin(); it != assigned.constEnd(); ++it)
            targets << header->logicalIndex(it.key());
        for (int r = 1; r < rows.size(); ++r) {
            QStringList cells;
            for (auto it = assigned.constBegin(); it != assigned.constEnd(); ++it)
                cells << rows.at(r).value(it.value());
            dataRows << cells;
        }
    } else {
        // Without a heading the block fills the visible input columns from the cursor to the
        // right.
        for (int visual = header->visualIndex(current.column()); visual >= 0 && visual < sections; ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!isColumnHidden(logical) && !isReadOnlyColumn(logical))
                targets << logical;
        }
        if (targets.size() < width) {
            showPasteError(tr("Einfügen nicht möglich: %1 Spalten in der Zwischenablage, ab hier nur %2 Eingabespalten")
                               .arg(width)
                               .arg(targets.size()));
            return true;
        }
        dataRows = rows;
    }

    // Rows count from 0: starting at index 3 with 5 rows needs 8 lines, so a list limited to 7
    // refuses the block.
    if (current.row() + dataRows.size() > m_array.maxArrSize) {
        showPasteError(tr("Einfügen nicht möglich: %1 Zeilen ab Zeile %2, die Liste fasst nur %3 Zeilen")
                           .arg(dataRows.size())
                           .arg(current.row() + 1)
                           .arg(m_array.maxArrSize));
        return true;
    }
    if (!notPasted.isEmpty()) {
        NotificationManager::instance()->showToast(
            tr("Nicht eingefügt, keine passende Eingabespalte: %1").arg(notPasted.join(QStringLiteral(", "))),
            NotificationManager::Warning, warningToastMs);
    }

    m_paste.pasteRows = dataRows;
    m_paste.pasteColumns = targets;
    m_paste.pasteStartRow = current.row();
    m_paste.pasteRowIndex = 0;
    m_paste.pasteColumnIndex = 0;
    // A set pasteStop is the sign that a paste is running, and the other paste methods test it. It
    // is in place before the first move, so input by the user counts from here on.
    m_paste.pasteStop = new PasteStop(this);
    qApp->installEventFilter(m_paste.pasteStop);
    startPasteChain(current, model()->index(current.row(), targets.first()));
    return true;
}

void TableView::startPasteChain(const QModelIndex &remembered, const QModelIndex &first)
{
    // Persistent indexes follow their rows if the model changes before the timer fires.
    const QPersistentModelIndex from(remembered);
    const QPersistentModelIndex to(first);
    QPointer<TableView> guard(this);
    QTimer::singleShot(0, this, [guard, from, to] {
        if (!guard)
            return;
        // Moves only if the cursor still stands where the paste began. If it has gone elsewhere,
        // continuePaste judges the new position.
        if (guard->pasteStop() && guard->currentIndex() == from && from != to) {
            guard->setCurrentIndex(to);
            FglForm *form = guard->getForm();
            // The move went to the program; its next input wait goes on.
            if (!form || !form->isWaitingForResponse())
                return;
        }
        guard->continuePaste();
    });
}

// One step of the paste: on the expected cell it types the value and moves on; elsewhere it
// decides whether the program's answer can be accepted. It can be called at any time, because it
// returns at once when no paste runs or the form is not ready for input.
void TableView::continuePaste()
{
    if (!m_paste.pasteStop)
        return;
    FglForm *form = getForm();
    // Returning here keeps the paste pending, with its position unchanged for the next call.
    if (!form || !form->isWaitingForResponse() || form->dialog())
        return;
    if (ScreenHandler *handler = form->screenHandler(); handler && handler->prompt())
        return;
    if (form->currentState() != Fgl::INPUTARRAY) {
        abortPaste(pasteEndedEarlyMessage());
        return;
    }

    QPointer<TableView> guard(this);
    // Continues through the event loop instead of calling itself, so long blocks do not nest and
    // the user's keys can get in between cells.
    auto goOn = [guard] {
        QTimer::singleShot(0, guard, [guard] {
            if (guard)
                guard->continuePaste();
        });
    };

    // Goes round again only after a jump ahead in the row was accepted; the other paths return.
    for (;;) {
        const QModelIndex target = model()->index(m_paste.pasteStartRow + m_paste.pasteRowIndex, m_paste.pasteColumns.value(m_paste.pasteColumnIndex));
        const QString label = pasteCellLabel(target);
        const QModelIndex current = currentIndex();
        // Refers into pasteRows, which abortPaste clears, so it must not be used after that call.
        const QStringList &row = m_paste.pasteRows.at(m_paste.pasteRowIndex);

        if (current == target) {
            auto *editor = qobject_cast<LineEdit *>(m_editor.currentEditor.data());
            // The open editor must belong to the target cell, or the value would land in another
            // field.
            if (!editor || m_editor.editorIndex != QPersistentModelIndex(target) || editor->isReadOnly()) {
                abortPaste(tr("Einfügen abgebrochen: %1 nimmt keinen Text an").arg(label));
                return;
            }
            QString value = TESK::sanitizeFieldText(row.value(m_paste.pasteColumnIndex), false, false);
            // The pair is replaced first so that one line break becomes one space and not two.
            value.replace(QLatin1String("\r\n"), QLatin1String(" "));
            value.replace(QLatin1Char('\r'), QLatin1Char(' '));
            value.replace(QLatin1Char('\n'), QLatin1Char(' '));
            value.replace(QLatin1Char('\t'), QLatin1Char(' '));
            if (editor->dataType == Fgl::DATE) {
                const QString digits = value.trimmed();
                static const QRegularExpression onlyDigits(QStringLiteral("^\\d+$"));
                // A date typed as bare digits needs 6 or 8 of them: 010224 goes on, 0102 stops the
                // paste. Text with separators is left to the editor.
                if (onlyDigits.match(digits).hasMatch() && digits.size() != 6 && digits.size() != 8) {
                    abortPaste(tr("Einfügen abgebrochen: \"%1\" ist kein Datum für %2").arg(value, label));
                    return;
                }
            }
            // A mask adds its own characters to the text, so neither the length nor the text read
            // back can be compared with the value.
            const bool masked = !editor->inputMask().isEmpty();
            if (!masked && editor->maxLength() < value.size()) {
                abortPaste(tr("Einfügen abgebrochen: \"%1\" passt nicht in %2").arg(value, label));
                return;
            }
            editor->selectAll();
            editor->insert(value);
            // Reads the text back to notice characters the editor did not take. Case is ignored,
            // since a field may change it.
            if (!masked && editor->text().compare(value, Qt::CaseInsensitive) != 0) {
                abortPaste(tr("Einfügen abgebrochen: \"%1\" passt nicht in %2").arg(value, label));
                return;
            }
            m_paste.pasteLastCell = target;
            m_paste.pasteLastValue = value;
            m_paste.pasteRetried = false;
            // The position advances before the cursor moves, so the program's answer is measured
            // against the next cell. A row shorter than the column list ends with its own last
            // cell.
            if (++m_paste.pasteColumnIndex >= row.size()) {
                m_paste.pasteColumnIndex = 0;
                ++m_paste.pasteRowIndex;
            }
            if (m_paste.pasteRowIndex >= m_paste.pasteRows.size()) {
                abortPaste(QString());
                return;
            }
            const int nextRow = m_paste.pasteStartRow + m_paste.pasteRowIndex;
            // The next row may not exist yet and is appended, so that the cursor has a cell to go
            // to.
            if (TableModel *source = tableModel(); source && nextRow >= source->rowCount())
                source->insertRows(source->rowCount(), 1);
            const QModelIndex next = model()->index(nextRow, m_paste.pasteColumns.value(m_paste.pasteColumnIndex));
            if (!next.isValid()) {
                abortPaste(tr("Einfügen abgebrochen nach %1").arg(label));
                return;
            }
            setCurrentIndex(next);
            // If the form is still waiting for input, the move was not sent to the program and no
            // answer will come, so the next step is scheduled here.
            if (form->isWaitingForResponse())
                goOn();
            return;
        }

        // The program has answered the last move.
        bool kept = false;
        if (auto *editor = qobject_cast<LineEdit *>(m_editor.currentEditor.data());
            editor && m_editor.editorIndex == QPersistentModelIndex(current)) {
            // Tells whether the pasted value is still in the field. If the program changed it, the
            // cursor staying there is read as a refusal.
            kept = editor->text().trimmed().compare(m_paste.pasteLastValue.trimmed(), Qt::CaseInsensitive) == 0;
            const bool numeric = isNumericType(editor->dataType)
                                 || (editor->dataType == Fgl::CHAR && !editor->format.isEmpty());
            if (!kept && numeric)
                kept = comparisonForm(editor, editor->text()) == comparisonForm(editor, m_paste.pasteLastValue);
        }
        // The second attempt is made once per cell; the flag is reset when the next value is
        // typed. Without it a program that holds the cursor would keep the paste going round
        // forever.
        if (!m_paste.pasteRetried && m_paste.pasteLastCell.isValid() && QPersistentModelIndex(current) == m_paste.pasteLastCell && kept) {
            // Kept on the pasted cell once: move on again.
            m_paste.pasteRetried = true;
            setCurrentIndex(target);
            if (form->isWaitingForResponse())
                goOn();
            return;
        }
        // Looks for the cursor's column further right in the same row. Another row, or a column to
        // the left, leaves -1 and ends the paste.
        int j = -1;
        if (current.row() == target.row()) {
            for (int i = m_paste.pasteColumnIndex + 1; i < m_paste.pasteColumns.size(); ++i) {
                if (m_paste.pasteColumns.at(i) == current.column()) {
                    j = i;
                    break;
                }
            }
        }
        // A jump beyond the cells this row has leaves nothing to type there, so it ends the paste
        // as well.
        if (j < 0 || j >= row.size()) {
            abortPaste(tr("Einfügen abgebrochen vor %1: das Programm hat den Cursor versetzt").arg(label));
            return;
        }
        // The program jumped ahead in the row: fine while it skipped only empty cells.
        for (int i = m_paste.pasteColumnIndex; i < j; ++i) {
            const QString skipped = row.value(i).trimmed();
            if (!skipped.isEmpty()) {
                abortPaste(tr("Einfügen abgebrochen: das Programm hat %1 übersprungen, \"%2\" ist nicht eingefügt")
                               .arg(pasteCellLabel(model()->index(target.row(), m_paste.pasteColumns.at(i))), skipped));
                return;
            }
        }
        // The target is now the cell the cursor stands on, so the next pass types into it.
        m_paste.pasteColumnIndex = j;
    }
}

// Names the last cell that was filled, or gives the general text if there was none. Without a
// running paste it is empty.
QString TableView::pasteEndedEarlyMessage() const
{
    if (!m_paste.pasteStop)
        return QString();
    // The user must not take an interrupted paste for a complete one.
    return m_paste.pasteLastCell.isValid() ? tr("Einfügen abgebrochen nach %1").arg(pasteCellLabel(m_paste.pasteLastCell))
                                   : stopped();
}

// The single end of every paste, finished or broken off; an empty message means it went through.
// Calling it again does nothing, so no second message appears.
void TableView::abortPaste(const QString &message)
{
    if (!m_paste.pasteStop)
        return;
    qApp->removeEventFilter(m_paste.pasteStop);
    // The call can come from this object's own eventFilter, so it must outlive the return to it.
    m_paste.pasteStop->deleteLater();
    m_paste.pasteStop = nullptr;
    m_paste.pasteRows.clear();
    m_paste.pasteColumns.clear();
    m_paste.pasteLastCell = QPersistentModelIndex();
    m_paste.pasteLastValue.clear();
    m_paste.pasteRetried = false;
    if (!message.isEmpty())
        showPasteError(message);
}
