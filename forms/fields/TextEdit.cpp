/*
 * Limits a multi-line edit by characters and, in a UTF-8 database, by bytes. Pasted text is
 * trimmed beforehand by fitInsertion; whatever else changes the text reaches checkLength through
 * textChanged, which cuts the excess just before the cursor. Both take their limits from sqlType
 * and programValueSize. Focus changes and mouse presses repolish the widget and can log the cursor
 * state.
 */
#include "TextEdit.h"

#include "DisplaySettings.h"
#include "LineEdit.h"
#include "Trace.h"
#include "TextHelpers.h"
#include "WidgetHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>

#include <cstdio>
#include <memory>

namespace {

// UTF-8 size of one UTF-16 unit. Half a surrogate pair would count as 3, so the caller must treat
// a pair as 4 bytes itself.
int unitBytes(ushort unit)
{
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

} // namespace

TextEdit::TextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setProperty("touched", false);
    setWantTabs(false);
    setWantReturns(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setCursorWidth(TESK::textCursorWidth());
    // The document emits contentsChange before the edit emits textChanged, so m_lastAdded is up to
    // date when checkLength runs.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int, int added) { m_lastAdded = added; });
    connect(this, SIGNAL(textChanged()), this, SLOT(checkLength()));
    viewport()->installEventFilter(this);
    setEnabled(false);
}

TextEdit::~TextEdit() = default;

void TextEdit::setStretching(QString mode)
{
    stretchMode = mode;
    stretched = mode != QLatin1String("none");
}

void TextEdit::setWantTabs(bool wt)
{
    TESK::trace("TextEdit", "setWantTabs", "bool wt");
    setTabChangesFocus(!wt);
    wantTabs = wt;
}

void TextEdit::setWantReturns(bool wr)
{
    TESK::trace("TextEdit", "setWantReturns", "bool wr");
    wantReturns = wr;
}

void TextEdit::setNoEntry(bool ro)
{
    TESK::trace("TextEdit", "setNoEntry", "bool ro");
    setFocusPolicy(ro ? Qt::NoFocus : Qt::StrongFocus);
    setReadOnly(ro);
    noEntry = ro;
}

void TextEdit::setSqlType(QString type)
{
    TESK::trace("TextEdit", "setSqlType", "QString sqlType");
    sqlType = type;
    // Runs after sqlType is stored, because the helper receives only the widget.
    WidgetHelper::setValidator(this);
}

int TextEdit::getLengthBySqlType() const
{
    return WidgetHelper::getLengthBySqlType(sqlType);
}

int TextEdit::byteLimit() const
{
    const int n = getLengthBySqlType();
    if (n <= 0 || !isUtf8Locale(TESK::getDBLocale()))
        return 0;
    // A longer program value raises the limit: with a declared length of 10 and a programValueSize
    // of 14, 14 bytes are allowed.
    return qMax(n, programValueSize);
}

bool TextEdit::isFull() const
{
    const int n = getLengthBySqlType();
    if (n <= 0)
        return false;
    const QString text = toPlainText();
    if (text.size() >= n)
        return true;
    // Bytes can run out first: five two-byte letters fill a limit of 10 bytes at only 5
    // characters.
    const int limit = byteLimit();
    return limit > 0 && utf8Size(text) >= limit;
}

void TextEdit::checkLength()
{
    const int n = getLengthBySqlType();
    if (n <= 0)
        return;
    const int limit = byteLimit();
    const QString text = toPlainText();
    int length = text.size();
    int bytes = limit > 0 ? utf8Size(text) : 0;
    // Without a byte limit both bytes and limit are 0, so only the character count decides.
    if (length <= n && bytes <= limit)
        return;
    // Take the excess from before the cursor in one edit: a character-by-character removal
    // re-entered this check once per character, which froze the field on a long paste.
    const int end = textCursor().position();
    // The cut stops where the last change began. With a length of 5 and 4 characters pasted to
    // give 7, end is 7 and floor is 3; start moves back to 5 and characters 5 and 6 go.
    const int floor = qMax(0, end - m_lastAdded);
    int start = end;
    while (start > floor && (length > n || bytes > limit)) {
        int step = 1;
        int size = unitBytes(text.at(start - 1).unicode());
        // A surrogate pair goes as a whole, two units and 4 bytes, so that no half of it stays in
        // the text.
        if (start - 2 >= floor && text.at(start - 1).isLowSurrogate() && text.at(start - 2).isHighSurrogate()) {
            step = 2;
            size = 4;
        }
        start -= step;
        length -= step;
        bytes -= size;
    }
    // With the cursor at 0 or nothing added there is nothing to take back, and text over the limit
    // stays.
    if (start == end)
        return;
    QTextCursor cursor = textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // The removal emits textChanged again, so this slot re-enters with the shortened text.
    cursor.removeSelectedText();
}

QString TextEdit::fitInsertion(const QString &text) const
{
    QString fitted = text;
    QString selected = textCursor().selectedText();
    // selectedText separates paragraphs with U+2029, 3 bytes in UTF-8, where toPlainText has a
    // one-byte newline. Unreplaced, each break would make the budget 2 bytes too large.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const int limit = byteLimit();
    if (limit > 0) {
        // The selection will be replaced, so its bytes count as free: a limit of 20, 18 bytes of
        // text and 5 selected leave 7.
        const int budget = limit - utf8Size(toPlainText()) + utf8Size(selected);
        fitted = budget > 0 ? WidgetHelper::fitBytes(fitted, budget) : QString();
    }
    const int n = getLengthBySqlType();
    if (n > 0) {
        const int room = qMax(0, n - toPlainText().size() + selected.size());
        if (fitted.size() > room) {
            // Never leave half a surrogate pair behind.
            int keep = room;
            if (keep > 0 && fitted.at(keep - 1).isHighSurrogate())
                --keep;
            fitted.truncate(keep);
        }
    }
    return fitted;
}

void TextEdit::insertFromMimeData(const QMimeData *source)
{
    std::unique_ptr<QMimeData> clean(TESK::sanitizedMimeData(source));
    // Fitting first keeps the start of the pasted text and spares checkLength the cut. If the
    // sanitizer returns null, the source goes to the base class as it is.
    if (clean && getLengthBySqlType() > 0)
        clean->setText(fitInsertion(clean->text()));
    QTextEdit::insertFromMimeData(clean ? clean.get() : source);
}

void TextEdit::copyText()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        copy();
        return;
    }
    // Without a selection the whole text is copied.
    QGuiApplication::clipboard()->setText(toPlainText());
}

int TextEdit::getIndex(const QTextCursor &cursor) const
{
    // Counts from the start of the cursor's paragraph: in "ab", newline, "cde", document position
    // 5 gives 5 - 3 = 2.
    return cursor.position() - cursor.block().position();
}

int TextEdit::getCursorPosition() const
{
    return getIndex(textCursor());
}

void TextEdit::logCursorState(const char *event)
{
    // The environment is read once, at the first call; later changes have no effect.
    static const bool enabled = !qEnvironmentVariableIsEmpty("TESK_CURSORTRACE");
    if (!enabled)
        return;
    const QTextCursor cursor = textCursor();
    const bool selection = cursor.hasSelection();
    const QPalette &colours = palette();
    std::fprintf(stderr,
                 "CURSORTRACE %-10s field='%s' focus=%d readOnly=%d enabled=%d cursorPos=%d selection=[%d,%d] "
                 "blink=%d text=%s base=%s highlight=%s\n",
                 event, name.toUtf8().constData(), hasFocus() ? 1 : 0, isReadOnly() ? 1 : 0, isEnabled() ? 1 : 0,
                 cursor.position(), selection ? cursor.selectionStart() : -1,
                 selection ? cursor.selectionEnd() : -1, QApplication::cursorFlashTime(),
                 qPrintable(colours.color(QPalette::Text).name()), qPrintable(colours.color(QPalette::Base).name()),
                 qPrintable(colours.color(QPalette::Highlight).name()));
    std::fflush(stderr);
}

void TextEdit::repolish()
{
    // Polishing anew makes the style evaluate its rules against the widget's current state.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

bool TextEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A disabled display-only field still scrolls with the wheel.
    if (watched == viewport() && event->type() == QEvent::Wheel && !isEnabled()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = verticalScrollBar();
        const QPoint pixels = wheel->pixelDelta();
        if (!pixels.isNull())
            bar->setValue(bar->value() - pixels.y());
        else
            bar->setValue(bar->value()
                          - (wheel->angleDelta().y() * QApplication::wheelScrollLines() * bar->singleStep()) / 120);
        return true;
    }
    return QTextEdit::eventFilter(watched, event);
}

void TextEdit::mousePressEvent(QMouseEvent *event)
{
    QTextEdit::mousePressEvent(event);
    repolish();
    logCursorState("mousePress");
}

void TextEdit::keyPressEvent(QKeyEvent *event)
{
    TESK::trace("TextEdit", "keyPressEvent", "QKeyEvent *ev");
    QTextEdit::keyPressEvent(event);
}

void TextEdit::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    repolish();
    logCursorState("focusIn");
}

void TextEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A popup such as the context menu takes the focus only for a while, so the selection is kept
    // for its actions.
    if (event->reason() != Qt::PopupFocusReason) {
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection()) {
            cursor.clearSelection();
            // textCursor returns a copy, so the cleared selection shows only once the cursor is
            // set back.
            setTextCursor(cursor);
        }
    }
    repolish();
    logCursorState("focusOut");
}
