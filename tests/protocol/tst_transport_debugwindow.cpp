/*
 * Drives the debug window of a real main frame and checks its text search, its stored text and
 * what closing it sets off. init() builds a fresh frame for each test, turns debug mode on and
 * keeps a plain pointer to the window that appears. Text handed to debugOut() is stored and comes
 * back when the window is shown again, while text sent through the frame's debugText() to a hidden
 * window does not turn up later.
 */
#include "TestMain.h"

#include "ClientTcp.h"
#include "DebugWindow.h"
#include "MainFrame.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

class tst_DebugWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void search_data();
    void search();
    void notFoundLeavesTheSelection();
    void clearWhileLinesArrive();
    void hiddenFeedIsNotShownLater();
    void closeTellsTheMainWindow();

private:
    std::unique_ptr<MainFrame> m_mainFrame;
    // Not owned here. init() sets it anew for each test, as cleanup() destroys the frame it was
    // obtained through.
    DebugWindow *m_window = nullptr;
};

void tst_DebugWindow::init()
{
    m_mainFrame = std::make_unique<MainFrame>();
    QVERIFY(m_mainFrame->listenToPort(0));
    // Built and shown only when debug mode is turned on.
    QVERIFY(!m_mainFrame->clientTcp()->debugWindow());
    m_mainFrame->clientTcp()->setDebugModus(true, m_mainFrame.get());
    m_window = m_mainFrame->clientTcp()->debugWindow();
    QVERIFY(m_window);
    QVERIFY(m_window->isVisible());
}

void tst_DebugWindow::cleanup()
{
    m_mainFrame.reset();
}

void tst_DebugWindow::search_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("starts"); // selection start after each click

    // "abc" stands at 0, 7 and 11.
    QTest::newRow("forward wraps to the first") << "Forward" << QList<int>{0, 7, 11, 0};
    // Nothing lies before position 0, so the first click wraps to 11; the next two walk down to 7
    // and 0, and the fourth wraps again.
    QTest::newRow("backward from the top takes the last") << "Backward" << QList<int>{11, 7, 0, 11};
}

void tst_DebugWindow::search()
{
    QFETCH(QString, button);
    QFETCH(QList<int>, starts);

    // "abc xx" and its newline take 7 characters, "ABC" and its newline 4 more, hence the starts 7
    // and 11. The capitals check that the search ignores case.
    m_window->debugOut(QStringLiteral("abc xx\nABC\nabc"));
    m_window->hide();
    m_window->show(); // shows the stored text
    QCOMPARE(m_window->textView()->toPlainText(), QStringLiteral("abc xx\nABC\nabc"));
    // The expected starts are counted from the top of the text, so the cursor must stand there
    // before the first click.
    m_window->textView()->moveCursor(QTextCursor::Start);
    m_window->searchField()->setText(QStringLiteral("abc"));

    QPushButton *target = nullptr;
    for (QPushButton *candidate : m_window->findChildren<QPushButton *>()) {
        if (candidate->text() == button)
            target = candidate;
    }
    QVERIFY(target);
    for (int start : starts) {
        // Each search goes on from the selection the click before it left.
        target->click();
        QCOMPARE(m_window->textView()->textCursor().selectionStart(), start);
        QCOMPARE(m_window->textView()->textCursor().selectedText().toLower(), QStringLiteral("abc"));
    }
    // Enter in the search field searches backward.
    for (QPushButton *candidate : m_window->findChildren<QPushButton *>())
        QCOMPARE(candidate->isDefault(), candidate->text() == QLatin1String("Backward"));
}

void tst_DebugWindow::notFoundLeavesTheSelection()
{
    m_window->debugOut(QStringLiteral("one two three"));
    m_window->hide();
    m_window->show();
    QTextCursor cursor = m_window->textView()->textCursor();
    // Positions 4 to 7 select "two".
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    m_window->textView()->setTextCursor(cursor);
    m_window->searchField()->setText(QStringLiteral("four"));
    m_window->forwardsearch();
    m_window->backwardsearch();
    QCOMPARE(m_window->textView()->textCursor().selectionStart(), 4);
    QCOMPARE(m_window->textView()->textCursor().selectionEnd(), 7);
}

void tst_DebugWindow::clearWhileLinesArrive()
{
    m_mainFrame->debugText(QStringLiteral("<< first"));
    m_window->debugOut(QStringLiteral("stored"));
    m_window->clear();
    QVERIFY(m_window->storedText().isEmpty());
    m_mainFrame->debugText(QStringLiteral(">> next"));
    // An exact match, so "<< first" must have left the view as well as the store.
    QCOMPARE(m_window->textView()->toPlainText(), QStringLiteral(">> next"));
}

void tst_DebugWindow::hiddenFeedIsNotShownLater()
{
    m_window->debugOut(QStringLiteral("kept"));
    m_window->close();
    // Closing empties the view but not the store, which brings "kept" back below.
    QVERIFY(m_window->textView()->toPlainText().isEmpty());
    m_mainFrame->debugText(QStringLiteral("<< while hidden"));
    m_window->show();
    QCOMPARE(m_window->textView()->toPlainText(), QStringLiteral("kept"));
}

void tst_DebugWindow::closeTellsTheMainWindow()
{
    // A spy records only what is emitted after it is made, so both stand before close().
    QSignalSpy closed(m_window, &DebugWindow::debugClose);
    QSignalSpy passedOn(m_mainFrame.get(), &MainFrame::debugSignal);
    m_window->close();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(passedOn.size(), 1);
    QVERIFY(!m_window->isVisible());
}

TESK_TEST_MAIN(tst_DebugWindow)
#include "tst_transport_debugwindow.moc"
