// Line and multi-line fields on a real X server: the primary selection pasted with the middle
// button and with Ctrl+Shift+Insert is cleaned and cut like any paste, and a selection leaves
// with the focus.
#include "LineEdit.h"
#include "TestMain.h"
#include "TextEdit.h"
#include "TextHelpers.h"
#include "WindowManagerWait.h"

#include <QClipboard>
#include <QVBoxLayout>

// Puts text into the primary selection, pastes it into a CHAR(5) line field and compares what
// remains; a second test moves the focus away and checks that the selection is gone. Both start
// from the window built in init(), which must be active with the focus in the line field.
class TestEditSelection : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TESK::setDBLocale(QStringLiteral("de_DE.utf8"));
        m_window = new QWidget;
        auto *layout = new QVBoxLayout(m_window);
        m_edit = new LineEdit(m_window);
        m_edit->displayWidth = 10;
        m_edit->setSqlType(QStringLiteral("CHAR(5)"));
        m_other = new TextEdit(m_window);
        // Tab passes over disabled widgets, so the second field must be enabled to receive the
        // focus.
        m_other->setEnabled(true);
        layout->addWidget(m_edit);
        layout->addWidget(m_other);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window, kWindowManagerMs));
        m_edit->setFocus();
        // The focus may arrive only after events are processed, so it is awaited.
        QTRY_VERIFY(m_edit->hasFocus());
    }
    void cleanup()
    {
        delete m_window;
        TESK::setDBLocale(QString());
    }

    void selectionPasteIsCleanedAndCut_data()
    {
        QTest::addColumn<bool>("middleButton");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("after");
        // Three letters and the umlaut make 5 bytes, so e and f are cut.
        QTest::newRow("middle button, cut to the bytes") << true << "abcäef" << "abcä";
        QTest::newRow("middle button, control characters") << true << QStringLiteral("a\x01" "b") << "ab";
        // The third umlaut would raise 4 bytes to 6.
        QTest::newRow("ctrl+shift+insert, cut to the bytes") << false << "äöüß" << "äö";
    }
    void selectionPasteIsCleanedAndCut()
    {
        QFETCH(bool, middleButton);
        QFETCH(QString, selection);
        QFETCH(QString, after);
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            QSKIP("no primary selection on this platform");
        clipboard->setText(selection, QClipboard::Selection);
        // Pasting too early could insert an older selection.
        QTRY_COMPARE(clipboard->text(QClipboard::Selection), selection);
        if (middleButton) {
            QTest::mousePress(m_edit, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
            // QLineEdit pastes the selection on release, so a press alone is not enough.
            QTest::mouseRelease(m_edit, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
        } else {
            QTest::keyClick(m_edit, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
        }
        QCOMPARE(m_edit->text(), after);
    }

    void selectionLeavesWithTheFocus()
    {
        m_edit->setText(QStringLiteral("abc"));
        m_edit->selectAll();
        // The window handles Tab by moving on from its focused child, in creation order.
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_VERIFY(m_other->hasFocus());
        QVERIFY(!m_edit->hasSelectedText());
    }

private:
    // Owns both fields below; init() sets all three pointers anew for each row.
    QWidget *m_window = nullptr;
    LineEdit *m_edit = nullptr;
    TextEdit *m_other = nullptr;
};

TESK_TEST_MAIN(TestEditSelection)
#include "tst_editselection.moc"
