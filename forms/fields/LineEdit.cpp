/*
 * Edits one line of text within a character limit and, in a UTF-8 database, a byte limit. Paste
 * keys, middle clicks and the paste slots share one path: a table editing with this field may take
 * the clipboard first, then pasteText cleans and cuts the text, and QLineEdit inserts it itself
 * where nothing had to change. Drops go through droppedText, which yields either text or the path
 * of a temporary copy. Text changes, typed or set by code, mark the field as touched. Focus
 * changes repolish the field, and an environment variable turns on a trace of focus and selection.
 */
#include "LineEdit.h"
#include "FormsLogging.h"

#include "Trace.h"
#include "NotificationManager.h"
#include "ProtocolHandler.h"
#include "TableView.h"
#include "TextHelpers.h"
#include "Using.h"
#include "Validation.h"
#include "WidgetHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

namespace {

// Read once, on the first call; a later change of the variable has no effect, and an empty value
// counts as off.
bool cursorTraceOn()
{
    static const bool on = !qEnvironmentVariableIsEmpty("TESK_CURSORTRACE");
    return on;
}

// A dropped file goes to the server under a plain ASCII name. Every drop gets a file of its
// own, created exclusively, so two drops never share (or delete) one copy.
QString copyDroppedFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    QTemporaryFile copy(QDir::tempPath() + QLatin1String("/XXXXXX")
                        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    // The copy must outlive this function, so the failure branch below has to remove it by hand.
    copy.setAutoRemove(false);
    QFile source(path);
    bool ok = copy.open() && source.open(QIODevice::ReadOnly);
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        // An empty chunk before the end of the file is a read error; counting it as failure also
        // keeps the loop from running forever.
        ok = !chunk.isEmpty() && copy.write(chunk) == chunk.size();
    }
    // Buffered data may fail only when it is written out, so the flush belongs to the success
    // test.
    ok = ok && copy.flush();
    if (!ok) {
        qCWarning(lcForms, "LineEdit: copy of dropped file FAILED '%s' - using the original path", qPrintable(path));
        if (!copy.fileName().isEmpty())
            copy.remove();
        // Getting its own path back tells the caller that there is no copy to delete.
        return path;
    }
    qCDebug(lcForms, "LineEdit: dropped file '%s' -> '%s'", qPrintable(path), qPrintable(copy.fileName()));
    return copy.fileName();
}

} // namespace

// Counts UTF-16 units without converting: "aé€" gives 1 + 2 + 3 = 6. A surrogate pair is one
// character of 4 bytes and uses two units, hence the extra step; a lone surrogate counts 3, the
// size of the replacement character.
int utf8Size(const QString &text)
{
    int bytes = 0;
    const int count = text.size();
    for (int i = 0; i < count; ++i) {
        const ushort unit = text.at(i).unicode();
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

bool fieldTextFits(const QObject *object, const QString &text)
{
    const auto *edit = qobject_cast<const LineEdit *>(object);
    if (!edit)
        return true;
    const int limit = edit->byteLimit();
    return limit <= 0 || utf8Size(text) <= limit;
}

LineEdit::LineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    m_touchedMark = false;
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAcceptDrops(true);
    // textChanged also fires for setText, so a value set by code marks the field too unless the
    // mark is reset afterwards.
    connect(this, &QLineEdit::textChanged, this, &LineEdit::isTouched);
}

void LineEdit::setNoEntry(bool ro)
{
    TESK::trace("LineEdit", "setNoEntry", "bool ro");
    setFocusPolicy(ro ? Qt::NoFocus : Qt::StrongFocus);
    setReadOnly(ro);
    // This is the member only; the property of the same name has its own storage in m_noEntryMark
    // and is not changed here.
    noEntry = ro;
}

void LineEdit::setSqlType(QString type)
{
    TESK::trace("LineEdit", "setSqlType", "QString sqlType");
    dataType = Fgl::decodeDataType(type);
    switch (dataType) {
    case Fgl::SMALLINT:
    case Fgl::INTEGER:
    case Fgl::FLOAT:
    case Fgl::SMALLFLOAT:
    case Fgl::DECIMAL:
        setAlignment(Qt::AlignRight);
        break;
    default:
        setAlignment(Qt::AlignLeft | Qt::AlignJustify);
        break;
    }
    // Only one earlier type is remembered, for resetDataType. Both fields are set before
    // setValidator, which is handed nothing but this field.
    prevSqlType = sqlType;
    sqlType = type;
    WidgetHelper::setValidator(this);
}

void LineEdit::resetDataType()
{
    if (prevSqlType.isEmpty())
        return;
    // setSqlType overwrites prevSqlType with the type being left, so the old one is copied first.
    // Clearing it afterwards makes a second reset do nothing instead of switching back.
    const QString previous = prevSqlType;
    setSqlType(previous);
    prevSqlType.clear();
}

int LineEdit::byteLimit() const
{
    if (declaredByteLength <= 0 || echoMode() == QLineEdit::Password
        || !isUtf8Locale(TESK::getDBLocale()))
        return 0;
    // With 10 declared bytes and a program value of 12, the limit is 12.
    return qMax(declaredByteLength, programValueSize);
}

// Predicts, before the key is handled, whether it will fill the field. When inserting with
// maxLength 5, four characters give true. With a limit of 10 bytes, 9 give true, as the key is
// counted as one byte. When overwriting, the cursor decides: before the last character the field
// is full only if it already holds its limit in bytes, and further left there is still text to
// type over.
bool LineEdit::fullAfterNextKey(bool overwrite) const
{
    const int limit = byteLimit();
    const int c = cursorPosition();
    const QString current = text();
    const int n = current.size();
    const int m = maxLength();
    if (overwrite && c < n) {
        if (c + 1 >= m)
            return true;
        if (c + 1 == n && limit > 0)
            return utf8Size(current) >= limit;
        return false;
    }
    if (n + 1 >= m)
        return true;
    if (limit > 0)
        return utf8Size(current) + 1 >= limit;
    return false;
}

void LineEdit::typeOver(QKeyEvent *event)
{
    const int position = cursorPosition();
    const QString before = text();
    if (hasSelectedText()) {
        LineEdit::keyPressEvent(event);
        return;
    }
    // Marks the character right of the cursor so that the key replaces it. At the end of the text
    // nothing gets marked and the key simply inserts.
    cursorForward(true, 1);
    const bool marked = hasSelectedText();
    LineEdit::keyPressEvent(event);
    // A refused key leaves the marked character selected; drop the mark.
    if (marked && hasSelectedText() && text() == before)
        setCursorPosition(position);
}

QString LineEdit::pasteText(QClipboard::Mode mode) const
{
    const QString clean = TESK::sanitizeFieldText(QGuiApplication::clipboard()->text(mode), false, false);
    const int limit = byteLimit();
    if (limit == 0)
        return clean;
    // Selected text will be replaced, so its bytes are free again: limit 10, 8 bytes in the field
    // and 3 of them selected leave 10 - 8 + 3 = 5.
    const int budget = limit - utf8Size(text()) + utf8Size(selectedText());
    // Returns here because fitBytes is also called with 0 for a field without a limit, in
    // droppedText.
    if (budget <= 0)
        return QString();
    return WidgetHelper::fitBytes(clean, budget);
}

bool LineEdit::pasteIntoArray(QClipboard::Mode mode)
{
    if (isReadOnly() || !parentWidget())
        return false;
    // A cell editor is a child of the table's viewport, so the table is two levels up. Any other
    // field, or an editor that is not the current one, gets false and pastes normally.
    auto *table = qobject_cast<TableView *>(parentWidget()->parentWidget());
    if (!table || table->currentEditor() != this)
        return false;
    return table->startPaste(QGuiApplication::clipboard()->text(mode));
}

void LineEdit::paste(QClipboard::Mode mode)
{
    if (isReadOnly() || pasteIntoArray(mode))
        return;
    const QString raw = QGuiApplication::clipboard()->text(mode);
    const QString fitted = pasteText(mode);
    // QLineEdit::paste reads only the ordinary clipboard, so the mouse selection goes through
    // insert even when unchanged.
    if (mode == QClipboard::Clipboard && fitted == raw) {
        QLineEdit::paste();
        return;
    }
    // If cleaning left nothing, the paste replaces the selection with nothing. If the text was
    // only too long in bytes, the selection stays.
    if (!fitted.isEmpty())
        insert(fitted);
    else if (hasSelectedText() && TESK::sanitizeFieldText(raw, false, false).isEmpty())
        insert(QString());
}

// QLineEdit::paste is not virtual: a call through a QLineEdit pointer does not come here.
void LineEdit::paste()
{
    paste(QClipboard::Clipboard);
}

void LineEdit::copyText()
{
    if (!hasSelectedText())
        selectAll();
    copy();
}

// Selects from the start to the end, which leaves the cursor behind the last character.
void LineEdit::markup()
{
    if (noEntry || !hasFocus())
        return;
    setCursorPosition(0);
    if (!text().isEmpty())
        end(true);
}

// Sets the mark rather than asking for it.
void LineEdit::isTouched()
{
    setProperty("touched", true);
}

// Signals only while the given text differs from the shown one: with maxLength 3, "ABC" given
// while the field holds "AB" moves on, but given again once it is shown does not.
void LineEdit::checkNext(const QString &given)
{
    if (given.size() >= maxLength() && hasFocus() && text() != given)
        emit nextField();
}

// Replaces the text by its formatted form. For an invalid value the error goes out before the
// field is cleared, so a directly connected receiver can still read the text.
void LineEdit::check()
{
    TESK::trace("LineEdit", "check", "");
    const QString current = text();
    if (Fgl::isValidForType(dataType, current, format)) {
        setText(Fgl::usingFunc(format, current, dataType, picture));
    } else {
        emit error(QStringLiteral("ERROR in Character conversion"));
        clear();
    }
}

void LineEdit::logFieldState(const char *label)
{
    if (!cursorTraceOn())
        return;
    std::fprintf(stderr, "CURSORTRACE %-9s field='%s' focus=%d marked=%d sel=[%d,%d] text='%s'\n", label,
                 name.toUtf8().constData(), hasFocus() ? 1 : 0, hasSelectedText() ? 1 : 0, selectionStart(),
                 selectionEnd(), text().left(40).toUtf8().constData());
    std::fflush(stderr);
}

bool LineEdit::hasChildWidgets() const
{
    for (const QObject *child : children()) {
        if (child->isWidgetType())
            return true;
    }
    return false;
}

// QLineEdit keeps a margin of one pixel above and below its text and two on either side.
QSize LineEdit::sizeHint() const
{
    if (hasChildWidgets())
        return QLineEdit::sizeHint();
    // A style sheet may change the font, so it has to be applied before the metrics are read.
    ensurePolished();
    const QFontMetrics metrics(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QMargins text = textMargins();
    const QMargins contents = contentsMargins();
    const int height = qMax(metrics.height(), qMax(14, iconSize - 2)) + 2 + text.top() + text.bottom()
        + contents.top() + contents.bottom();
    // Room for 17 letters x: at 8 pixels each that is 136 + 4 = 140, before margins and the frame
    // the style adds.
    const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 4 + text.left() + text.right()
        + contents.left() + contents.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize LineEdit::minimumSizeHint() const
{
    if (hasChildWidgets())
        return QLineEdit::minimumSizeHint();
    ensurePolished();
    const QFontMetrics metrics(font());
    const QMargins text = textMargins();
    const QMargins contents = contentsMargins();
    const int height = metrics.height() + qMax(2, metrics.leading()) + text.top() + text.bottom()
        + contents.top() + contents.bottom();
    // The minimum leaves room for one character, the widest of the font.
    const int width = metrics.maxWidth() + 4 + text.left() + text.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

// Makes the style apply itself afresh, so that style sheet rules depending on the field's state or
// properties are evaluated again.
void LineEdit::repolish()
{
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void LineEdit::keyPressEvent(QKeyEvent *event)
{
    if (!event->matches(QKeySequence::Paste)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Ctrl+Shift+Insert pastes the mouse selection where the platform has one. The keypad flag is
    // masked out so that the keypad's Insert counts too.
    const bool selection = QGuiApplication::clipboard()->supportsSelection() && event->key() == Qt::Key_Insert
        && (event->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier);
    const QClipboard::Mode mode = selection ? QClipboard::Selection : QClipboard::Clipboard;
    if (pasteIntoArray(mode)) {
        event->accept();
        return;
    }
    // Text that needs no cleaning or cutting is left to QLineEdit's own key handling.
    if (pasteText(mode) == QGuiApplication::clipboard()->text(mode)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    paste(mode);
    event->accept();
}

void LineEdit::mousePressEvent(QMouseEvent *event)
{
    // Focus comes before the press, so the click decides the cursor position last, after whatever
    // focus handling has marked.
    setFocus(Qt::MouseFocusReason);
    repolish();
    QLineEdit::mousePressEvent(event);
}

void LineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        if (pasteIntoArray(QClipboard::Selection))
            return;
        if (!isReadOnly() && pasteText(QClipboard::Selection) != clipboard->text(QClipboard::Selection)) {
            // insert would replace selected text, whereas a middle click only adds. Without a
            // selection, pasteText also grants no bytes for text that stays.
            deselect();
            paste(QClipboard::Selection);
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}

void LineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    repolish();
    logFieldState("focusIn");
}

void LineEdit::focusOutEvent(QFocusEvent *event)
{
    logFieldState("out-pre");
    QLineEdit::focusOutEvent(event);
    // A popup such as the context menu takes the focus only for a while, and its copy or cut needs
    // the selection.
    if (event->reason() != Qt::PopupFocusReason)
        deselect();
    repolish();
    logFieldState("focusOut");
}

void LineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!cursorTraceOn())
        return;
    const int start = selectionStart();
    const bool focused = hasFocus();
    // Logs changes only, as each blink of the cursor paints too. The start value -2 differs from
    // the -1 of an empty selection, so the first paint is always logged.
    if (start == lastPaintedSelectionStart && focused == lastPaintedFocus)
        return;
    lastPaintedSelectionStart = start;
    lastPaintedFocus = focused;
    std::fprintf(stderr, "CURSORTRACE paint     field='%s' focus=%d marked=%d sel=[%d,%d] text='%s'\n",
                 name.toUtf8().constData(), focused ? 1 : 0, hasSelectedText() ? 1 : 0, start, selectionEnd(),
                 text().left(24).toUtf8().constData());
    std::fflush(stderr);
}

void LineEdit::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepts any drag; what can be used is decided in dropEvent.
    event->acceptProposedAction();
}

// Writes to text only when it returns true. Of several dropped files only the first is taken.
bool LineEdit::droppedText(const QMimeData *data, QString *text)
{
    const bool latin1 = echoMode() != QLineEdit::Password;
    if (!data->hasUrls()) {
        *text = WidgetHelper::fitBytes(TESK::sanitizeFieldText(data->text(), latin1, false), byteLimit());
        return true;
    }
    const QString path = data->urls().constFirst().toLocalFile().remove(QLatin1String("file://")).trimmed();
    const QString fileName = QFileInfo(path).fileName();
    // Copied before the length is checked, because the path of the copy is what the field has to
    // hold.
    const QString copy = copyDroppedFile(path);
    const QString clean = TESK::sanitizeFieldText(copy, latin1, false);
    // A cut path names another file (or none): refuse the drop instead.
    if (WidgetHelper::fitBytes(clean, byteLimit()) != clean || clean.size() > maxLength()) {
        // When copying failed, copy is the user's own file and must not be deleted.
        if (copy != path)
            QFile::remove(copy);
        qCWarning(lcForms, "LineEdit: drop on '%s' refused, path '%s' longer than the field", qPrintable(colName),
                  qPrintable(clean));
        NotificationManager::instance()->showToast(
            QStringLiteral("The file path is too long for this field; the file was not taken."),
            NotificationManager::Warning, 4000);
        return false;
    }
    // The copy has a random name, so the original one is recorded under the copy's path.
    ProtocolHandler::setOriginalBasename(copy, fileName);
    *text = clean;
    return true;
}

void LineEdit::dropEvent(QDropEvent *event)
{
    // The source is null for a drag from another application. Otherwise the nearest table above it
    // is used, and the unique connection keeps repeated drops from calling dragSuccess more than
    // once each.
    for (QObject *source = event->source(); source; source = source->parent()) {
        if (auto *table = qobject_cast<TableView *>(source)) {
            if (qobject_cast<QMainWindow *>(table->form()))
                connect(this, SIGNAL(dropSuccess()), table->form(), SLOT(dragSuccess()), Qt::UniqueConnection);
            break;
        }
    }
    const QMimeData *data = event->mimeData();
    if (!data || (!data->hasUrls() && !data->hasText()))
        return;
    QString dropped;
    if (!droppedText(data, &dropped))
        return;
    // The drop replaces the whole text, and dropSuccess is emitted only once the new text is in
    // place.
    setText(dropped);
    event->acceptProposedAction();
    emit dropSuccess();
}
