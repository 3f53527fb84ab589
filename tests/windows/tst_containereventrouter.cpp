/*
 * Sends the same event with one container open and again with 151, and checks that the cost per
 * event stays the same. Cost is read in two ways: the router's running count of deliveries, and
 * how often the receiving widget is asked for its meta object. The containers live in one list
 * that init() starts, openContainers() extends and cleanup() empties. A second case presses Escape
 * in a focused line field and follows the key to the close request that FormLifecycleManager
 * emits.
 */
#include "TestMain.h"

#include "ContainerEventRouter.h"
#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "ModuleContainer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMoveEvent>
#include <QResizeEvent>

#include <memory>
#include <vector>

namespace {

// A window that counts how often something asks for its type: every application filter that
// looks at an event's receiver does, so the count shows how many filters an event passes
// that cost more than a call.
class TypeLooks : public QWidget
{
public:
    // A qobject_cast on the receiver ends in this virtual call, so a filter that casts is counted
    // without being changed. The answer is that of a plain QWidget.
    const QMetaObject *metaObject() const override
    {
        ++looks;
        return QWidget::metaObject();
    }
    // Mutable because metaObject() is const and still has to count.
    mutable int looks = 0;
};

// A container of its own name with one form window; the form's line field is returned.
QLineEdit *addForm(ModuleContainer *container)
{
    auto *form = new FglForm(QStringLiteral("Maske"), 0, 0);
    auto *line = new QLineEdit;
    form->setCentralWidget(line);
    container->addWindow(form, QStringLiteral("Maske"), nullptr);
    return line;
}

} // namespace

// The case that compares costs needs exactly one container at its start, which is why init() opens
// it and the test bodies add the rest.
class tst_ContainerEventRouter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eventCostDoesNotGrowWithOpenContainers_data();
    void eventCostDoesNotGrowWithOpenContainers();
    void escapeReachesOneContainerAmongMany();

private:
    void openContainers(int count);

    std::vector<std::unique_ptr<ModuleContainer>> m_containers;
};

void tst_ContainerEventRouter::init()
{
    openContainers(1);
}

void tst_ContainerEventRouter::cleanup()
{
    m_containers.clear();
}

void tst_ContainerEventRouter::openContainers(int count)
{
    for (int i = 0; i < count; ++i) {
        // The number in the name is the size of the list before the push: init() makes Lager0, and
        // a following openContainers(150) makes Lager1 to Lager150, so no two containers share a
        // name.
        m_containers.push_back(std::make_unique<ModuleContainer>(
            QStringLiteral("Lager%1").arg(m_containers.size()), QStringLiteral("01")));
        // The unique_ptr owns the container. If closing deleted it as well, cleanup() would delete
        // it a second time.
        m_containers.back()->setAttribute(Qt::WA_DeleteOnClose, false);
        // Each with a window of an ended program, as they stay open.
        m_containers.back()->addWindow(new QWidget, QStringLiteral("Editor"), nullptr);
    }
}

void tst_ContainerEventRouter::eventCostDoesNotGrowWithOpenContainers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::newRow("event of no container") << int(QEvent::User) << 0;
    QTest::newRow("move of a window") << int(QEvent::Move) << 0;
    QTest::newRow("resize of a window") << int(QEvent::Resize) << 0;
    QTest::newRow("key with Ctrl") << int(QEvent::KeyPress) << int(Qt::Key_A);
    QTest::newRow("application activated") << int(QEvent::ApplicationActivate) << 0;
    QTest::newRow("application deactivated") << int(QEvent::ApplicationDeactivate) << 0;
}

void tst_ContainerEventRouter::eventCostDoesNotGrowWithOpenContainers()
{
    QFETCH(int, type);
    QFETCH(int, key);
    TypeLooks window;
    // Builds a fresh event for each call, sends it synchronously and returns both counts as a
    // pair, so the two measurements can be compared as one value.
    const auto looksFor = [&] {
        std::unique_ptr<QEvent> event;
        switch (type) {
        case QEvent::Move:
            event = std::make_unique<QMoveEvent>(QPoint(10, 10), QPoint(0, 0));
            break;
        case QEvent::Resize:
            event = std::make_unique<QResizeEvent>(QSize(300, 200), QSize(200, 100));
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            event = std::make_unique<QKeyEvent>(QEvent::Type(type), key, Qt::ControlModifier);
            break;
        default:
            event = std::make_unique<QEvent>(QEvent::Type(type));
            break;
        }
        // Reset just before sending, so that looks from creating the window or from an earlier
        // round don't count.
        window.looks = 0;
        const quint64 deliveries = ContainerEventRouter::deliveries();
        // Activation events are sent to the application object, as Qt does it; the others go to
        // the counting window.
        const bool toApplication = type == QEvent::ApplicationActivate || type == QEvent::ApplicationDeactivate;
        QCoreApplication::sendEvent(toApplication ? static_cast<QObject *>(qApp) : &window, event.get());
        return qMakePair(window.looks, ContainerEventRouter::deliveries() - deliveries);
    };
    // The reference value is measured with the one container from init(), before the 150 others
    // exist.
    const auto alone = looksFor();
    openContainers(150);
    QCOMPARE(looksFor(), alone);
}

void tst_ContainerEventRouter::escapeReachesOneContainerAmongMany()
{
    QSignalSpy closeRequests(FormLifecycleManager::instance(), &FormLifecycleManager::formCloseRequested);
    // QVERIFY and QCOMPARE return from the lambda alone, not from the test. That is why the caller
    // checks currentTestFailed() after each call.
    const auto escapeIn = [&](ModuleContainer *container) {
        container->show();
        QVERIFY(QTest::qWaitForWindowExposed(container));
        container->activateWindow();
        QLineEdit *line = addForm(container);
        line->setFocus();
        QTRY_VERIFY(line->hasFocus());
        QCoreApplication::processEvents();
        // Showing and focusing may have caused events of their own; from here on the spy holds
        // what the key click brings.
        closeRequests.clear();
        const quint64 before = ContainerEventRouter::deliveries();
        QTest::keyClick(line, Qt::Key_Escape);
        // The check macros contain a plain return, so the lambda can't return a value. The count
        // is left on the container as a dynamic property for the comparison at the end.
        container->setProperty("escapeDeliveries", ContainerEventRouter::deliveries() - before);
        QTRY_COMPARE(closeRequests.count(), 1);
        QCOMPARE(closeRequests.first().at(0).value<FglForm *>()->centralWidget(), line);
        QCOMPARE(closeRequests.first().at(1).value<FormLifecycleManager::CloseReason>(),
                 FormLifecycleManager::UserRequestedEscape);
    };
    escapeIn(m_containers.front().get());
    if (QTest::currentTestFailed())
        return;
    openContainers(150);
    // The list now has 151 entries, so index 75 has 75 containers before it and 75 after it.
    ModuleContainer *among = m_containers.at(75).get();
    escapeIn(among);
    if (QTest::currentTestFailed())
        return;
    // The press and the release reach the one container with the focus, whatever else is open.
    QCOMPARE(among->property("escapeDeliveries"), m_containers.front()->property("escapeDeliveries"));
}

TESK_TEST_MAIN(tst_ContainerEventRouter)
#include "tst_containereventrouter.moc"
