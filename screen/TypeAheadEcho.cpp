#include "TypeAheadEcho.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>

// Not in the anonymous namespace: TypeAheadEcho::Shown, a type of the program, holds one.
namespace typeaheadecho {

struct FieldState
{
    QString text;
    int cursor = 0;
    int anchor = 0;
    bool modified = false;
    QVariant touched;
};

} // namespace typeaheadecho

namespace {

using typeaheadecho::FieldState;

const char *const touchedProperty = "touched";

FieldState capture(const QWidget *field)
{
    FieldState state;
    state.touched = field->property(touchedProperty);
    if (auto *line = qobject_cast<const QLineEdit *>(field)) {
        state.text = line->text();
        state.cursor = line->cursorPosition();
        state.anchor = state.cursor;
        if (line->hasSelectedText()) {
            const int start = line->selectionStart();
            state.anchor = state.cursor == start ? line->selectionEnd() : start;
        }
        state.modified = line->isModified();
    } else if (auto *text = qobject_cast<const QTextEdit *>(field)) {
        state.text = text->toPlainText();
        state.cursor = text->textCursor().position();
        state.anchor = text->textCursor().anchor();
        state.modified = text->document()->isModified();
    }
    return state;
}

void restore(QWidget *field, const FieldState &state)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setText(state.text);
        // What keeps the typed text (an array's row, the form's touched flag) follows the
        // take-back as it followed the echo.
        emit line->textEdited(line->text());
        line->setSelection(state.anchor, state.cursor - state.anchor);
        line->setModified(state.modified);
    } else if (auto *text = qobject_cast<QTextEdit *>(field)) {
        text->setPlainText(state.text);
        QTextCursor cursor(text->document());
        cursor.setPosition(state.anchor);
        cursor.setPosition(state.cursor, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        text->document()->setModified(state.modified);
    }
    field->setProperty(touchedProperty, state.touched);
}

} // namespace

struct TypeAheadEcho::Shown
{
    std::unique_ptr<QKeyEvent> key;
    QPointer<QWidget> field;
    FieldState before;
    QString textAfter;
};

TypeAheadEcho::TypeAheadEcho() = default;
TypeAheadEcho::~TypeAheadEcho() = default;

bool TypeAheadEcho::isEmpty() const
{
    return m_shown.empty();
}

int TypeAheadEcho::size() const
{
    return int(m_shown.size());
}

void TypeAheadEcho::clear()
{
    m_shown.clear();
}

bool TypeAheadEcho::canShow(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(field))
        return !text->isReadOnly();
    return false;
}

void TypeAheadEcho::show(QWidget *field, std::unique_ptr<QKeyEvent> key, const std::function<void()> &send)
{
    Shown shown;
    shown.field = field;
    shown.before = capture(field);
    send();
    // A nested event loop in the key may have closed the field: the key was typed, nothing to take back.
    if (!shown.field)
        return;
    shown.textAfter = capture(field).text;
    shown.key = std::move(key);
    m_shown.push_back(std::move(shown));
}

std::vector<std::unique_ptr<QKeyEvent>> TypeAheadEcho::takeBack()
{
    std::vector<std::unique_ptr<QKeyEvent>> keys;
    // Newest first: each echo's text before is the text the one before it left.
    for (auto shown = m_shown.rbegin(); shown != m_shown.rend(); ++shown) {
        if (!shown->field)
            continue;
        // A field the program wrote meanwhile keeps its value; the key is typed into that.
        if (capture(shown->field).text == shown->textAfter)
            restore(shown->field, shown->before);
        keys.push_back(std::move(shown->key));
    }
    m_shown.clear();
    std::reverse(keys.begin(), keys.end());
    return keys;
}
