// Autocomplete on a real X server with a window manager: what typing sends on the field's own
// program's reply road, which answers a field shows, and how keys, focus and selection behave.
#include "TestMain.h"

#include "AutocompleteManager.h"
#include "AutocompletePopup.h"
#include "BackgroundClient.h"
#include "ScreenHandler.h"
#include "Screenshot.h"
#include "TypeText.h"
#include "WindowManagerWait.h"
#include "XDoTool.h"

#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <memory>

namespace {

// The PARAMS of each BACKGROUNDREQUEST line sent, with its ID under "ID".
QList<QJsonObject> requests(QSignalSpy &sent)
{
    QList<QJsonObject> out;
    // A line with another root element is skipped, so the first entry returned is the first
    // request, whatever else the handler sent before it.
    for (const QList<QVariant> &call : std::as_const(sent)) {
        QXmlStreamReader xml(call.value(0).toString());
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("BACKGROUNDREQUEST"))
            continue;
        QJsonObject params =
            QJsonDocument::fromJson(xml.attributes().value(QStringLiteral("PARAMS")).toString().toUtf8()).object();
        // Put in last, so the attribute of the line wins over a PARAMS member that is also called
        // "ID".
        params.insert(QStringLiteral("ID"), xml.attributes().value(QStringLiteral("ID")).toString());
        out << params;
    }
    return out;
}

// Builds the compact JSON of an autocomplete answer with numbered rows. Row 1 becomes id "K1",
// display "Müller 1" and secondary "10234" (10233 + 1). A count of 0 gives an empty array, not a
// missing one; another key lets a test rename the array.
QString answer(const QString &id, int count, const QString &key = QStringLiteral("results"))
{
    QJsonArray results;
    for (int i = 1; i <= count; ++i)
        results.append(QJsonObject{{"id", QStringLiteral("K%1").arg(i)},
                                   {"display", QStringLiteral("M\u00fcller %1").arg(i)},
                                   {"secondary", QString::number(10233 + i)}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {key, results}}).toJson(QJsonDocument::Compact));
}

} // namespace

// Tests the popups through the AutocompleteManager and BackgroundClient singletons, so each test
// gets a fresh window, handler and spy from init() and must leave nothing behind. The usual path
// is search() to get a request ID, then respond() with an answer for that ID. Focus and activation
// belong to the window manager and change with a delay, so checks on them poll.
class tst_Autocomplete : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typing_data();
    void typing();
    void answers_data();
    void answers();
    void enterPutsTheValueIntoTheField_data();
    void enterPutsTheValueIntoTheField();
    void keysInTheList();
    void typingGoesOnInTheField();
    void eachFieldTakesItsOwnAnswer();
    void lateAnswerAfterLeavingIsIgnored();
    void staysOnTheScreen_data();
    void staysOnTheScreen();
    void fieldsComeAndGo();

private:
    // Types into the field and returns the request that left for it.
    QJsonObject search(QLineEdit *field, const QString &text);
    // Answers the field's request with that many results; true once its list is the active window.
    bool shown(QLineEdit *field, const QString &id, int count);
    // Asks the manager anew each time, so the answer is for the field as it is registered now.
    AutocompletePopup *popupOf(QLineEdit *field) const { return AutocompleteManager::instance()->popup(field); }
    // Hands the data straight to the client, as if the program had answered. The call is direct:
    // what the popup does inside it can be checked on the next line, while showing and activating
    // a window still has to be waited for.
    void respond(const QString &data, const QString &status = QStringLiteral("ok"))
    {
        BackgroundClient::instance()->handleResponse(QStringLiteral("autocomplete"), status, data);
    }

    // Owns both line edits as their parent; the two QPointers below turn null when it is
    // destroyed.
    std::unique_ptr<QWidget> m_window;
    QPointer<QLineEdit> m_customer;
    QPointer<QLineEdit> m_article;
    std::unique_ptr<ScreenHandler> m_handler;
    // Declared after the handler it listens to, so member destruction takes the spy first.
    std::unique_ptr<QSignalSpy> m_sent;
};

void tst_Autocomplete::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so a missing display
    // gives one clear message in place of a row of timeouts.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_Autocomplete::init()
{
    m_handler = std::make_unique<ScreenHandler>();
    // Both values come back as "firma" and "db" in the request that typing() compares.
    m_handler->setFirmaAndDatabase(QStringLiteral("01"), QStringLiteral("brisel"));
    // The spy exists before anything can be typed, so no line the handler sends is missed.
    m_sent = std::make_unique<QSignalSpy>(m_handler.get(), &ScreenHandler::fglFormResponse);
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("autocomplete"));
    auto *layout = new QVBoxLayout(m_window.get());
    m_customer = new QLineEdit(m_window.get());
    m_article = new QLineEdit(m_window.get());
    layout->addWidget(m_customer);
    layout->addWidget(m_article);
    // A place away from the top left corner; staysOnTheScreen() moves the window to the edges
    // instead.
    m_window->setGeometry(200, 200, 400, 120);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    // The window manager decides on activation and answers later, and a field has the focus only
    // in an active window. Hence the order: exposed, active, then focus.
    QTRY_VERIFY(m_window->isActiveWindow());
    m_customer->setFocus();
    QTRY_VERIFY(m_customer->hasFocus());
    // The two tables differ so that the request IDs do too: "autocomplete_customers_1" cannot be
    // taken for "autocomplete_articles_1".
    AutocompleteManager::instance()->enableAutocomplete(m_customer, QStringLiteral("customers"), m_handler.get());
    AutocompleteManager::instance()->enableAutocomplete(m_article, QStringLiteral("articles"), m_handler.get());
}

void tst_Autocomplete::cleanup()
{
    // The fields were registered with a pointer to the handler, so they go first; the spy follows,
    // and the handler it watches goes last.
    m_window.reset();
    QTRY_VERIFY(!AutocompleteManager::instance()->hasAutocomplete(m_customer.data()));
    m_sent.reset();
    m_handler.reset();
}

// The text is typed on top of what the field holds, so "l" after "Mül" searches for "Müll". The
// field must already have the focus: this waits for it but does not set it. Any failure returns an
// empty object, whose "ID" reads as an empty string.
QJsonObject tst_Autocomplete::search(QLineEdit *field, const QString &text)
{
    // Lines from earlier steps would otherwise be taken for this search's request at the end.
    m_sent->clear();
    // Leaving the field drops the search, so typing starts once the window manager is done with
    // the window: an activation asked while the list of the step before had the focus takes
    // the focus away and back after the window was active again. The window manager answers
    // in order, so once it answered one more activation, the focus it moves has reached us.
    QWidget *window = field->window();
    if (!waitForActiveWindow(window))
        return {};
    // Asks for the activation from outside the program. With --sync, xdotool returns only after
    // the window is active, which gives the ordering described above.
    QProcess activate;
    activate.start(QStringLiteral("xdotool"),
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    if (!activate.waitForFinished(kWindowManagerMs) || activate.exitCode() != 0)
        return {};
    QCursor::pos(); // a round trip to the X server: every focus event sent before it is read
    // Delivers the focus events that the round trip has just brought in, before the focus is
    // looked at.
    QCoreApplication::processEvents();
    // Both conditions are checked again, as the events just handled may have taken the focus away
    // for a moment.
    if (!QTest::qWaitFor([field] { return field->window()->isActiveWindow() && field->hasFocus(); }, kWindowManagerMs))
        return {};
    // Started after the focus has settled, so its count in the warning covers just the moves
    // during typing and the wait: the likely reason for a dropped search.
    QSignalSpy focusMoves(qApp, &QApplication::focusChanged);
    typeText(field, text);
    // The request leaves after the popup's delay, not with the keystroke, so it has to be waited
    // for.
    if (!QTest::qWaitFor([this] { return !m_sent->isEmpty(); }, kWindowManagerMs)) {
        qWarning() << "no request; the focus moved" << focusMoves.size() << "times, the field"
                   << (field->hasFocus() ? "has" : "lost") << "it";
        return {};
    }
    // If something other than a request was sent, value(0) yields an empty object and does not
    // fail.
    return requests(*m_sent).value(0);
}

bool tst_Autocomplete::shown(QLineEdit *field, const QString &id, int count)
{
    respond(answer(id, count));
    AutocompletePopup *popup = popupOf(field);
    // Visible and active are separate steps, the second up to the window manager. The loop polls
    // for both at once for up to five seconds.
    QDeadlineTimer deadline(5000);
    while (!(popup->isVisible() && popup->isActiveWindow()) && !deadline.hasExpired())
        QTest::qWait(10);
    // Looked at once more because the loop also ends when the time is up.
    return popup->isVisible() && popup->isActiveWindow();
}

void tst_Autocomplete::typing_data()
{
    // The rows place the limit at two characters, counted after trimming: "M" (1) asks nothing, "
    // Mü " asks for "Mü" (2), three blanks shrink to 0 and ask nothing.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("searched"); // empty: nothing is asked

    QTest::newRow("one character asks nothing") << "M" << "";
    // Three keystrokes in a row restart the delay, so a single request carries the whole text.
    QTest::newRow("three letters at once: one request with all") << "M\u00fcl" << "M\u00fcl";
    QTest::newRow("blanks around are trimmed") << " M\u00fc " << "M\u00fc";
    QTest::newRow("blanks alone are too short") << "   " << "";
}

void tst_Autocomplete::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, searched);

    // Typed directly and not through search(), which would wait in vain for a request in the rows
    // that ask nothing. init() has already given the field the focus.
    typeText(m_customer, typed);
    AutocompletePopup *popup = popupOf(m_customer);
    if (searched.isEmpty()) {
        // No request can follow once the delay is not running.
        QTRY_VERIFY(!popup->debounceTimer()->isActive());
        // Runs whatever the end of the delay has queued, so that a request sent late would still
        // be counted.
        QCoreApplication::processEvents();
        QCOMPARE(m_sent->size(), 0);
        return;
    }
    // wait() notices just the signals emitted from here on; the delay after the last keystroke
    // keeps the request from leaving before that.
    QVERIFY(m_sent->wait(5000));
    QVERIFY(!popup->debounceTimer()->isActive());
    // One line for the whole text, with the stopped timer above showing that no second one is on
    // its way.
    QCOMPARE(m_sent->size(), 1);
    const QJsonObject request = requests(*m_sent).value(0);
    const QString id = request.value(QStringLiteral("ID")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^autocomplete_customers_\\d+$")).match(id).hasMatch(), qPrintable(id));
    // Compares the whole object, so an added or missing parameter fails as well as a wrong value.
    // "search" holds the trimmed text.
    QCOMPARE(request, (QJsonObject{{"ID", id},
                                   {"table", "customers"},
                                   {"search", searched},
                                   {"limit", 10},
                                   {"firma", "01"},
                                   {"db", "brisel"}}));
    // The popup remembers the ID it waits for; an answer is matched against it.
    QCOMPARE(popup->pendingRequestId(), id);
    // Sending has also made the field's own handler the one the client works with.
    QCOMPARE(BackgroundClient::instance()->screenHandler(), m_handler.get());
}

void tst_Autocomplete::answers_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("rows"); // 0: the list stays hidden

    QTest::newRow("one result") << 1 << "results" << "ok" << 1;
    // The cap is the list's own: ten rows, the same number as the request's "limit", even when the
    // answer brings 25.
    QTest::newRow("25 results show the first 10") << 25 << "results" << "ok" << 10;
    QTest::newRow("items in place of results") << 2 << "items" << "ok" << 2;
    QTest::newRow("no results") << 0 << "results" << "ok" << 0;
    QTest::newRow("another key is no result") << 3 << "rows" << "ok" << 0;
    // The data holds three good results, so it is the status alone that keeps the list hidden.
    QTest::newRow("a failed request") << 3 << "results" << "error" << 0;
}

void tst_Autocomplete::answers()
{
    QFETCH(int, count);
    QFETCH(QString, key);
    QFETCH(QString, status);
    QFETCH(int, rows);

    // A real search has to come first: an answer is taken only for the ID the popup waits for.
    const QString id = search(m_customer, QStringLiteral("M\u00fcl")).value(QStringLiteral("ID")).toString();
    QVERIFY(!id.isEmpty());
    AutocompletePopup *popup = popupOf(m_customer);
    respond(answer(id, count, key), status);
    // Every row ends the wait, also the empty and the failed answer, so a second answer with this
    // ID would find nobody waiting.
    QVERIFY(popup->pendingRequestId().isEmpty());
    if (rows == 0) {
        QVERIFY(!popup->isVisible());
        return;
    }
    QTRY_VERIFY(popup->isVisible());
    // The list takes the keyboard once the window manager made it active.
    QTRY_VERIFY(popup->isActiveWindow());
    QCOMPARE(popup->list()->count(), rows);
    // The row text is the display text with the secondary text in brackets: 10233 + 1 for the
    // first row.
    QCOMPARE(popup->list()->item(0)->text(), QStringLiteral("M\u00fcller 1 (10234)"));
    // The first row is chosen at once, so Return works without an arrow key before it.
    QCOMPARE(popup->list()->currentRow(), 0);
    // Just under the field, at least as wide.
    QCOMPARE(popup->pos(), m_customer->mapToGlobal(QPoint(0, m_customer->height())));
    QVERIFY(popup->width() >= m_customer->width());
    saveScreenshot(popup, QStringLiteral("autocomplete-list"));
}

void tst_Autocomplete::enterPutsTheValueIntoTheField_data()
{
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("row");

    // The secondary text goes into the field when there is one, here a customer number; otherwise
    // the display text does, and the row is shown without brackets.
    QTest::newRow("the secondary text goes in") << "10234" << "10234" << "M\u00fcller GmbH (10234)";
    QTest::newRow("without one the display text") << "" << "M\u00fcller GmbH" << "M\u00fcller GmbH";
}

void tst_Autocomplete::enterPutsTheValueIntoTheField()
{
    QFETCH(QString, secondary);
    QFETCH(QString, entered);
    QFETCH(QString, row);

    const QString id = search(m_customer, QStringLiteral("M\u00fcl")).value(QStringLiteral("ID")).toString();
    AutocompletePopup *popup = popupOf(m_customer);
    // An id that is no JSON string reads as empty.
    const QJsonObject data{{"id", id},
                           {"results", QJsonArray{QJsonObject{{"id", 7}, {"display", "M\u00fcller GmbH"}, {"secondary", secondary}}}}};
    respond(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
    QTRY_VERIFY(popup->isVisible() && popup->isActiveWindow());
    QCOMPARE(popup->list()->item(0)->text(), row);

    // The spies start after the list is up, so they record what Return does and not what the
    // search before it did.
    QSignalSpy finished(m_customer.data(), &QLineEdit::editingFinished);
    QSignalSpy selected(popup, &AutocompletePopup::itemSelected);
    // Drops the request of the search, so that the zero at the end means nothing was sent since.
    m_sent->clear();
    // A real key through the X server reaches whichever window has the focus. This proves that the
    // list holds the keyboard, which a synthetic event sent to the list would not.
    QVERIFY(XDoTool::key(QStringLiteral("Return")));
    QTRY_COMPARE(m_customer->text(), entered);
    QVERIFY(!popup->isVisible());
    QCOMPARE(selected.size(), 1);
    // "At least one" because QLineEdit also emits editingFinished when it loses the focus, which
    // moves between the list and the field here.
    QVERIFY(finished.size() >= 1);
    QCOMPARE(m_customer->property("autocomplete_selected_id").toString(), QString());
    // The display text is kept beside the field even when the field itself got the secondary text.
    QCOMPARE(m_customer->property("autocomplete_selected_display").toString(), QStringLiteral("M\u00fcller GmbH"));
    // The focus comes back through the window manager, so it can lag behind the text.
    QTRY_VERIFY(m_customer->hasFocus());
    // Putting the value in is no typing: nothing more is asked.
    QVERIFY(!popup->debounceTimer()->isActive());
    QCOMPARE(m_sent->size(), 0);
}

void tst_Autocomplete::keysInTheList()
{
    const QString id = search(m_customer, QStringLiteral("M\u00fcl")).value(QStringLiteral("ID")).toString();
    AutocompletePopup *popup = popupOf(m_customer);
    QVERIFY(shown(m_customer, id, 2));
    // No wrap at either end, from the field or from the list.
    QTest::keyClick(m_customer, Qt::Key_Up);
    QCOMPARE(popup->list()->currentRow(), 0);
    // Down sent to the field goes from row 0 to 1; the second, sent to the list, stays on 1, the
    // last of two rows. Both widgets steer the same current row.
    QTest::keyClick(m_customer, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->list()->currentRow(), 1);
    QTest::keyClick(popup, Qt::Key_Up);
    QCOMPARE(popup->list()->currentRow(), 0);

    // Return without a current row is the field's.
    popup->list()->setCurrentRow(-1);
    QSignalSpy returned(m_customer.data(), &QLineEdit::returnPressed);
    QTest::keyClick(m_customer, Qt::Key_Return);
    QCOMPARE(returned.size(), 1);
    QVERIFY(popup->isVisible());

    // Clearing the whole field keeps the list; one character hides it.
    QTest::keyClick(m_customer, Qt::Key_A, Qt::ControlModifier);
    // Backspace on the selected text empties the field in one edit, so no single character is left
    // on the way, which would hide the list.
    QTest::keyClick(m_customer, Qt::Key_Backspace);
    QCOMPARE(m_customer->text(), QString());
    QVERIFY(popup->isVisible());
    typeText(m_customer, QStringLiteral("x"));
    QVERIFY(!popup->isVisible());

    // Escape closes it and stays in the field.
    m_window->activateWindow();
    m_customer->setFocus();
    QTRY_VERIFY(m_customer->hasFocus());
    // "x" is still in the field, so typing "yz" makes "xyz". search() waits for the focus but does
    // not ask for it, hence the setFocus() before.
    const QString again = search(m_customer, QStringLiteral("yz")).value(QStringLiteral("ID")).toString();
    QVERIFY(shown(m_customer, again, 2));
    QVERIFY(XDoTool::key(QStringLiteral("Escape")));
    QTRY_VERIFY(!popup->isVisible());
    QTRY_VERIFY(m_customer->hasFocus());
    QCOMPARE(m_customer->text(), QStringLiteral("xyz"));
}

void tst_Autocomplete::typingGoesOnInTheField()
{
    const QString id = search(m_customer, QStringLiteral("M\u00fcl")).value(QStringLiteral("ID")).toString();
    AutocompletePopup *popup = popupOf(m_customer);
    QVERIFY(shown(m_customer, id, 3));
    // Forgets the request for "Mül", so that the first one found below is the one the new letter
    // caused.
    m_sent->clear();
    // A key the list gets (it has the focus after showing) is typed into the field.
    QTest::keyClick(popup, Qt::Key_L, Qt::NoModifier);
    QCOMPARE(m_customer->text(), QStringLiteral("M\u00fcll"));
    // The rows belonged to the old text, so the list goes until the answer for the new one comes.
    QVERIFY(!popup->isVisible());
    QVERIFY(QTest::qWaitFor([this] { return !m_sent->isEmpty(); }, kWindowManagerMs));
    // The search is for the whole text of the field, not for the letter that was passed on.
    QCOMPARE(requests(*m_sent).value(0).value(QStringLiteral("search")).toString(), QStringLiteral("M\u00fcll"));
}

void tst_Autocomplete::eachFieldTakesItsOwnAnswer()
{
    // Two searches are open one after the other, each popup with its own pending ID. The first
    // answer then arrives when its field has been left.
    const QString customerId = search(m_customer, QStringLiteral("M\u00fcl")).value(QStringLiteral("ID")).toString();
    m_article->setFocus();
    QTRY_VERIFY(m_article->hasFocus());
    const QString articleId = search(m_article, QStringLiteral("Schr")).value(QStringLiteral("ID")).toString();
    QVERIFY(articleId.startsWith(QLatin1String("autocomplete_articles_")));
    AutocompletePopup *customers = popupOf(m_customer);
    AutocompletePopup *articles = popupOf(m_article);
    // Leaving the customer field dropped its wait: the answer for it shows nothing.
    QVERIFY(customers->pendingRequestId().isEmpty());
    respond(answer(customerId, 2));
    QVERIFY(!customers->isVisible() && !articles->isVisible());
    // The customers' late answer did not use up the wait of the article field.
    QCOMPARE(articles->pendingRequestId(), articleId);
    respond(answer(articleId, 4));
    QTRY_VERIFY(articles->isVisible());
    QCOMPARE(articles->list()->count(), 4);
    QVERIFY(!customers->isVisible());
}

void tst_Autocomplete::lateAnswerAfterLeavingIsIgnored()
{
    const QString id = search(m_customer, QStringLiteral("M\u00fcl")).value(QStringLiteral("ID")).toString();
    AutocompletePopup *popup = popupOf(m_customer);
    m_article->setFocus();
    QTRY_VERIFY(m_article->hasFocus());
    respond(answer(id, 2));
    QVERIFY(!popup->isVisible());
    // The late answer was not even filled in behind the hidden list.
    QCOMPARE(popup->list()->count(), 0);

    // An answer while the field has the focus and the list is hidden is shown.
    m_customer->setFocus();
    QTRY_VERIFY(m_customer->hasFocus());
    // One letter is enough here, as it joins the "Mül" still in the field.
    const QString next = search(m_customer, QStringLiteral("l")).value(QStringLiteral("ID")).toString();
    respond(answer(next, 2));
    QTRY_VERIFY(popup->isVisible());
}

void tst_Autocomplete::staysOnTheScreen_data()
{
    QTest::addColumn<bool>("nearBottom");
    QTest::newRow("near the bottom it opens above the field") << true;
    QTest::newRow("near the right edge it moves left") << false;
}

void tst_Autocomplete::staysOnTheScreen()
{
    QFETCH(bool, nearBottom);
    // The available area leaves out panels and docks where the desktop reports them, so the
    // expected edges are those of the usable part of the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Near the bottom, 150 down to 30 pixels above the edge, there is no room for five rows below
    // the field. At the right, a window 200 wide starts 220 before the edge.
    m_window->setGeometry(nearBottom ? QRect(200, area.bottom() - 150, 400, 120)
                                     : QRect(area.right() - 220, 200, 200, 120));
    // The window manager moves the window later and may shift it by its frame, so the bounds are
    // wider than the request: with a right edge of 1023 the window asks for x 803 and anything
    // above 773 will do.
    QTRY_VERIFY(nearBottom ? m_customer->mapToGlobal(QPoint(0, 0)).y() > area.bottom() - 200
                           : m_customer->mapToGlobal(QPoint(0, 0)).x() > area.right() - 250);
    const QString id = search(m_customer, QStringLiteral("M\u00fcl")).value(QStringLiteral("ID")).toString();
    AutocompletePopup *popup = popupOf(m_customer);
    QVERIFY(shown(m_customer, id, 5));
    const QPoint fieldTop = m_customer->mapToGlobal(QPoint(0, 0));
    if (nearBottom) {
        // The list ends where the field begins: its top is its own height above the field's.
        QCOMPARE(popup->y(), fieldTop.y() - popup->sizeHint().height());
    } else {
        // QRect::right() is the last column inside the area. With 1023 there, a list 300 wide
        // stands at x 723 and covers columns 723 to 1022.
        QCOMPARE(popup->x() + popup->width(), area.right());
        QVERIFY(popup->x() < fieldTop.x());
    }
}

void tst_Autocomplete::fieldsComeAndGo()
{
    AutocompleteManager *manager = AutocompleteManager::instance();
    QPointer<AutocompletePopup> popup = manager->popup(m_customer);
    QVERIFY(popup);
    // A field that is already registered keeps its popup and its table; the second call changes
    // neither.
    manager->enableAutocomplete(m_customer, QStringLiteral("other"), m_handler.get());
    QCOMPARE(manager->popup(m_customer), popup.data());
    QCOMPARE(popup->table(), QStringLiteral("customers"));

    // Qt Test fails the function if this warning does not come, so the line also checks that an
    // empty table is refused with a message.
    QTest::ignoreMessage(QtWarningMsg, "AutocompleteManager: Invalid parameters for enableAutocomplete");
    manager->enableAutocomplete(m_customer, QString(), m_handler.get());

    // A field that goes takes its list with it.
    QLineEdit *field = m_article.data();
    QPointer<AutocompletePopup> articles = manager->popup(field);
    // The window drops a deleted child by itself, so cleanup() will not delete the field a second
    // time.
    delete field;
    QVERIFY(!manager->hasAutocomplete(field));
    // The popup may go a little later than its field, through the event loop.
    QTRY_VERIFY(articles.isNull());
    QVERIFY(popup);
}

TESK_TEST_MAIN(tst_Autocomplete)
#include "tst_autocomplete.moc"
