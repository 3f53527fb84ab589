// What a remote shell on a terminal writes reaches the log as its text alone.
#include "TerminalTextFilter.h"
#include "TestMain.h"

// Rows pair the chunks a terminal might deliver with the plain text that has to come out of them.
class tst_TerminalText : public QObject
{
    Q_OBJECT

private slots:
    // In the last row the title is opened but not ended. Of its 600 x, 600 - 512 + 3 = 91 come
    // back: the 512 bytes given up are "]0;" and 509 x, and what follows is text again.
    void controlsAreStripped_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("bracketed paste off and on") << QByteArrayList{"\x1b[?2004l\r\nlogout\r\n\x1b[?2004h"}
                                                    << QByteArray("\nlogout\n");
        QTest::newRow("colours around a prompt")
            << QByteArrayList{"\x1b[01;32muser@host\x1b[00m:\x1b[01;34m~\x1b[00m$ "} << QByteArray("user@host:~$ ");
        QTest::newRow("window title, ended by a bell") << QByteArrayList{"\x1b]0;user@host: ~\x07$ "} << QByteArray("$ ");
        QTest::newRow("window title, ended by ST") << QByteArrayList{"\x1b]2;t\x1b\\ok"} << QByteArray("ok");
        QTest::newRow("charset choice and keypad mode") << QByteArrayList{"\x1b(B\x1b=a"} << QByteArray("a");
        // A sequence may be split at any read, so the filter has to remember an unfinished one
        // until the next chunk.
        QTest::newRow("a sequence cut between two reads") << QByteArrayList{"one\x1b[?20", "04ltwo"}
                                                          << QByteArray("onetwo");
        QTest::newRow("cut right after the escape") << QByteArrayList{"a\x1b", "[0mb"} << QByteArray("ab");
        // Line feed and tab are the controls that stay; bell, backspace and carriage return go.
        QTest::newRow("bell, backspace and carriage return") << QByteArrayList{"a\x07\x08\rb\tc"} << QByteArray("ab\tc");
        // The "e" is written as \x65 because a plain e is a hex digit and would be taken into the
        // \x9f escape before it.
        QTest::newRow("text beyond ASCII stays") << QByteArrayList{"Gr\xc3\xbc\xc3\x9f\x65 \x1b[1m!"}
                                                 << QByteArray("Gr\xc3\xbc\xc3\x9f\x65 !");
        QTest::newRow("the shell's own message") << QByteArrayList{"bash: nosuchprog: command not found\r\n"}
                                                 << QByteArray("bash: nosuchprog: command not found\n");
        // A sequence that never ends does not swallow the rest of the session's output.
        QTest::newRow("an endless title gives the text back")
            << QByteArrayList{"\x1b]0;" + QByteArray(600, 'x'), "after"}
            << QByteArray(600 - 512 + 3, 'x') + "after";
    }

    void controlsAreStripped()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArray, text);
        // One filter serves the whole row: a fresh one per chunk would lose the state that joins
        // cut sequences.
        TerminalTextFilter filter;
        QByteArray out;
        for (const QByteArray &chunk : chunks)
            out += filter.filter(chunk);
        QCOMPARE(out, text);
    }
};

TESK_TEST_MAIN(tst_TerminalText)
#include "tst_terminaltext.moc"
