#include "TestMain.h"

#include "HostingFixture.h"

#include <QDomDocument>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_hostingpark {

// A new window's form is built inside the hosting window that will show it, unseen and without
// a tab until its program waits for input; whatever happens to it meanwhile, it is neither lost
// with that window nor leaves the window behind.
namespace {

const char *const formXml = "<FORM name='f' width='20' height='2'><Grid>"
                            "<Label text='A' posX='0' posY='0' gridWidth='5'/>"
                            "<FormField name='formonly.a' colName='a' sqlTabName='formonly' sqlType='CHAR(5)' "
                            "fieldId='0' tabIndex='1'><Edit posX='6' posY='0' gridWidth='5' width='5'/></FormField>"
                            "</Grid></FORM>";

// The form laid out as OPENWINDOWWITHFORM lays it out.
void layOut(ScreenHandler *handler, FglForm *form)
{
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(formXml)));
    handler->handleAubitFormDocument(form->windowName(), document);
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    QHash<QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return QObject::eventFilter(watched, event);
    }
};

// Counts how often the widget it watches is given its style again.
class StyleChanges : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class tst_HostingPark : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formIsBuiltInTheWindowThatShowsIt();
    void newWindowPaintsEachFieldOnce();
    void waitingFormMeetsItsEnd_data();
    void waitingFormMeetsItsEnd();

private:
    std::unique_ptr<HostingFixture> m_fixture;
};

void tst_HostingPark::init()
{
    m_fixture = std::make_unique<HostingFixture>();
}

void tst_HostingPark::cleanup()
{
    for (HostingWindow *window : HostingWindow::allWindows())
        delete window;
    m_fixture.reset();
    settle();
}

void tst_HostingPark::formIsBuiltInTheWindowThatShowsIt()
{
    ScreenHandler *program = m_fixture->program(4711);
    FglForm *form = m_fixture->form(program, QStringLiteral("f"));
    layOut(program, form);
    QVERIFY(!form->fieldWidgets().isEmpty());

    HostingWindow *waiting = HostingWindow::parkedHost(form);
    QVERIFY(waiting);
    QVERIFY(!HostingWindow::hosting(form));
    QVERIFY(!waiting->isVisible());
    QVERIFY(!form->isVisible());

    routeToHostingWindow(form, program);
    QCOMPARE(HostingWindow::hosting(form), waiting);
    QVERIFY(!HostingWindow::parkedHost(form));
    QCOMPARE(HostingWindow::allWindows().size(), 1);
    QCOMPARE(waiting->tabBar()->count(), 1);
    QVERIFY(form->isVisible());
    auto *field = qobject_cast<QLineEdit *>(form->fieldWidgets().value(0).data());
    QVERIFY(field);
    QVERIFY(field->isVisible());

    // The program's next window joins the one on screen as a tab, as it always did; it is built
    // in that window unseen, and joining it styles none of its fields again.
    FglForm *second = m_fixture->form(program, QStringLiteral("g"));
    layOut(program, second);
    QCOMPARE(HostingWindow::parkedHost(second), waiting);
    QVERIFY(!HostingWindow::hosting(second));
    QVERIFY(!second->isVisible());
    QCOMPARE(waiting->tabBar()->count(), 1);
    auto *secondField = qobject_cast<QLineEdit *>(second->fieldWidgets().value(0).data());
    QVERIFY(secondField);
    StyleChanges restyled;
    secondField->installEventFilter(&restyled);
    routeToHostingWindow(second, program);
    QCOMPARE(HostingWindow::hosting(second), waiting);
    QVERIFY(!HostingWindow::parkedHost(second));
    QCOMPARE(waiting->tabBar()->count(), 2);
    QCOMPARE(HostingWindow::allWindows().size(), 1);
    QVERIFY(secondField->isVisible());
    QCOMPARE(restyled.count, 0);
}

// A new window is painted as a whole once: its fields are not painted again one by one after
// it (each such paint walks all the field's siblings, a large form's fields one after the other).
void tst_HostingPark::newWindowPaintsEachFieldOnce()
{
    ScreenHandler *program = m_fixture->program(4711);
    FglForm *form = m_fixture->form(program, QStringLiteral("f"));
    layOut(program, form);
    PaintCounter counter;
    QList<QWidget *> fields;
    for (const QPointer<QObject> &entry : form->fieldWidgets()) {
        if (auto *widget = qobject_cast<QWidget *>(entry.data())) {
            widget->installEventFilter(&counter);
            fields.append(widget);
        }
    }
    QVERIFY(!fields.isEmpty());

    // Shown from a queued call, as the program's wait for input shows it: what the showing
    // posts waits for the event loop's next round, after the window's first paint.
    QMetaObject::invokeMethod(program, [form, program] { routeToHostingWindow(form, program); }, Qt::QueuedConnection);
    QTRY_VERIFY(counter.paints.value(fields.constFirst()) > 0);
    // What the showing left posted: another paint of a field would come from it.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents();
    for (QWidget *field : std::as_const(fields))
        QCOMPARE(counter.paints.value(field), 1);
}

void tst_HostingPark::waitingFormMeetsItsEnd_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("formLives");

    QTest::newRow("closed before it was shown: its window goes along") << "close" << false;
    QTest::newRow("its window deleted first: the form is a window of its own") << "window" << true;
    QTest::newRow("a menu dialog stands for it: the form is a window of its own") << "dialog" << true;
}

void tst_HostingPark::waitingFormMeetsItsEnd()
{
    QFETCH(QString, event);
    QFETCH(bool, formLives);

    ScreenHandler *program = m_fixture->program(4711);
    FglForm *form = m_fixture->form(program, QStringLiteral("f"));
    const Qt::WindowFlags flags = form->windowFlags();
    layOut(program, form);
    QPointer<HostingWindow> waiting = HostingWindow::parkedHost(form);
    QVERIFY(waiting);

    QPointer<FglForm> kept(form);
    if (event == QLatin1String("close"))
        delete form;
    else if (event == QLatin1String("window"))
        delete waiting.data();
    else
        program->createMenu(QStringLiteral("Choose"), QString(), QStringLiteral("dialog"), QString());
    settle();

    QCOMPARE(!kept.isNull(), formLives);
    QVERIFY(waiting.isNull());
    QVERIFY(HostingWindow::allWindows().isEmpty());
    if (kept) {
        QVERIFY(kept->isWindow());
        QCOMPARE(kept->windowFlags(), flags);
        QVERIFY(!kept->fieldWidgets().isEmpty());
    }
}

TESK_TEST_MAIN(tst_HostingPark)
} // namespace tst_hostingpark

#include "tst_hostingpark.moc"
