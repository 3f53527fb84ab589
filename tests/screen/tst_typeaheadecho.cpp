/*
 * Plays one scenario per data row against TypeAheadEcho, for a single-line LineEdit or a
 * multi-line QTextEdit. A row sets up text and a selection, lets the echo deliver the typed keys
 * to the field, may then overwrite or destroy the field, and finally calls takeBack(). That call
 * both returns the keys and restores the field, so the field's final state is checked only after
 * it.
 */
#include "TestMain.h"

#include "LineEdit.h"
#include "TypeAheadEcho.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

// Keys shown in a field while the program is busy are taken back for typing again: the field
// returns to what it showed before them, unless the program has written it or closed it since.
class tst_TypeAheadEcho : public QObject
{
    Q_OBJECT

private slots:
    void takenBackForTypingAgain_data();
    void takenBackForTypingAgain();
};

void tst_TypeAheadEcho::takenBackForTypingAgain_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    // Empty means that the program writes nothing before the keys are taken back.
    QTest::addColumn<QString>("programValue");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("keysBack");

    QTest::newRow("marked field gets its text and marking back")
        << false << "Meier" << 0 << 5 << "Bern" << QString() << false << "Meier" << "Bern";
    QTest::newRow("marking from the end back to the start")
        << false << "Meier" << 5 << 1 << "x" << QString() << false << "Meier" << "x";
    QTest::newRow("multi-line field gets its text and cursor back")
        << true << "ab\ncd" << 2 << 2 << "xy" << QString() << false << "ab\ncd" << "xy";
    QTest::newRow("a value the program wrote meanwhile stays, the keys go onto it")
        << false << "Meier" << 5 << 5 << "B" << "Zürich" << false << "Zürich" << "B";
    QTest::newRow("a closed field gives nothing back to type twice")
        << false << "Meier" << 5 << 5 << "B" << QString() << true << QString() << QString();
}

void tst_TypeAheadEcho::takenBackForTypingAgain()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, programValue);
    QFETCH(bool, closed);
    QFETCH(QString, textAfter);
    QFETCH(QString, keysBack);

    std::unique_ptr<QWidget> field;
    if (multiLine) {
        auto *edit = new QTextEdit;
        field.reset(edit);
        edit->setPlainText(text);
        QTextCursor place(edit->document());
        place.setPosition(anchor);
        place.setPosition(cursor, QTextCursor::KeepAnchor);
        edit->setTextCursor(place);
    } else {
        auto *edit = new LineEdit;
        field.reset(edit);
        edit->setText(text);
        // The length may be negative: anchor 5 and cursor 1 give -4, which selects backwards and
        // leaves the cursor at 1. Equal values select nothing and just place the cursor.
        edit->setSelection(anchor, cursor - anchor);
        edit->setProperty("touched", false);
    }
    QVERIFY(TypeAheadEcho::canShow(field.get()));

    TypeAheadEcho echo;
    for (const QChar letter : typed) {
        // Works for the letters A to Z only: 'x' gives Key_A + 23, which is Key_X. The case
        // survives only in the event's text.
        auto key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A + letter.toUpper().unicode() - 'A',
                                               Qt::NoModifier, QString(letter));
        // Fetched before the move empties key, so that the lambda can send the same event the echo
        // takes over.
        QKeyEvent *sent = key.get();
        echo.show(field.get(), std::move(key), [&] { QCoreApplication::sendEvent(field.get(), sent); });
    }
    QCOMPARE(echo.size(), typed.size());
    if (auto *line = qobject_cast<LineEdit *>(field.get())) {
        // Typing replaces a selection, so the whole text differs by row: "Meier" marked from 5
        // back to 1 becomes "Mx" after "x".
        QVERIFY(line->text().endsWith(typed));
        QCOMPARE(line->property("touched").toBool(), true);
        if (!programValue.isEmpty())
            line->setText(programValue);
    }
    // The echo still holds the keys at this point, so takeBack() has to cope with a field that no
    // longer exists.
    if (closed)
        field.reset();

    QString back;
    for (const std::unique_ptr<QKeyEvent> &key : echo.takeBack())
        back += key->text();
    QCOMPARE(back, keysBack);
    QVERIFY(echo.isEmpty());
    if (!field)
        return;

    if (auto *line = qobject_cast<LineEdit *>(field.get())) {
        QCOMPARE(line->text(), textAfter);
        if (programValue.isEmpty()) {
            QCOMPARE(line->cursorPosition(), cursor);
            QCOMPARE(line->hasSelectedText(), anchor != cursor);
            // Restoring covers the state around the text too: the property set to false during
            // setup became true through typing and must be false again.
            QCOMPARE(line->property("touched").toBool(), false);
            QCOMPARE(line->isModified(), false);
        }
    } else {
        auto *edit = static_cast<QTextEdit *>(field.get());
        QCOMPARE(edit->toPlainText(), textAfter);
        QCOMPARE(edit->textCursor().anchor(), anchor);
        QCOMPARE(edit->textCursor().position(), cursor);
    }
}

TESK_TEST_MAIN(tst_TypeAheadEcho)
#include "tst_typeaheadecho.moc"
