/*
 * Checks the by-name calls of the protocol sources against the InvokedSlots table from both sides.
 * One pair of functions turns each table entry into a row and asks the target class's meta object
 * for that signature. The other pair scans the source text for names used in by-name calls and
 * looks each one up in the table. Together they link a call in the sources to a real method: the
 * scan proves the name is listed, the table check proves the listed signature exists. The scan
 * needs the source directory from the environment.
 */
#include "TestMain.h"

#include "ClientSocket.h"
#include "ClientTcp.h"
#include "DebugWindow.h"
#include "InvokedSlots.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "SSHTunnel.h"
#include "ScreenHandler.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>

// Every slot the protocol engine reaches by name must exist with the argument types it is
// called with; a mismatch would only show as a run-time warning and a lost command.
class tst_SlotContract : public QObject
{
    Q_OBJECT

private slots:
    void tableEntryExists_data();
    void tableEntryExists();
    void invokedNamesAreInTable_data();
    void invokedNamesAreInTable();

private:
    static const QMetaObject *metaObjectOf(const QByteArray &className);
    static QSet<QByteArray> tableNames();
};

const QMetaObject *tst_SlotContract::metaObjectOf(const QByteArray &className)
{
    // The keys must equal the target strings in InvokedSlots. A class missing here gives nullptr,
    // which tableEntryExists() reports as a failure, so a new target class needs a line in this
    // map as well.
    static const QHash<QByteArray, const QMetaObject *> targets = {
        {"ScreenHandler", &ScreenHandler::staticMetaObject},
        {"MainFrame", &MainFrame::staticMetaObject},
        {"ProtocolHandler", &ProtocolHandler::staticMetaObject},
        {"SSHTunnel", &SSHTunnel::staticMetaObject},
        {"DebugWindow", &DebugWindow::staticMetaObject},
        {"ClientSocket", &ClientSocket::staticMetaObject},
        {"ClientTcp", &ClientTcp::staticMetaObject},
    };
    return targets.value(className, nullptr);
}

QSet<QByteArray> tst_SlotContract::tableNames()
{
    QSet<QByteArray> names;
    for (const auto &group : InvokedSlots::allGroups) {
        for (const InvokedSlots::Slot &slot : group) {
            const QByteArray signature(slot.signature);
            // Cut at the parenthesis, so "name(int)" is stored as "name" and overloads fall
            // together into one element. The source scan yields bare names too, which makes the
            // two comparable.
            names.insert(signature.left(signature.indexOf('(')));
        }
    }
    return names;
}

void tst_SlotContract::tableEntryExists_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("signature");

    // Indexed in step with allGroups: the order must match, and a further group there needs a
    // further name here, or the index runs past the array.
    static const char *const groupNames[] = {"session", "parser", "legacy"};
    int group = 0;
    for (const auto &entries : InvokedSlots::allGroups) {
        for (const InvokedSlots::Slot &slot : entries) {
            QTest::addRow("%s %s::%s", groupNames[group], slot.target, slot.signature)
                << QByteArray(slot.target) << QByteArray(slot.signature);
        }
        ++group;
    }
}

void tst_SlotContract::tableEntryExists()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, signature);

    const QMetaObject *meta = metaObjectOf(target);
    QVERIFY2(meta, "unknown target class: add it to metaObjectOf()");
    // indexOfMethod() compares text and expects the normalized form. An entry written as "f( const
    // QString & )" would not be found although "f(QString)" exists, so the spelling is checked
    // first to give a clearer failure.
    QCOMPARE(QMetaObject::normalizedSignature(signature.constData()), signature);
    const int index = meta->indexOfMethod(signature.constData());
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 has no %2").arg(QString::fromLatin1(target),
                                                                       QString::fromLatin1(signature))));
    const QMetaMethod method = meta->method(index);
    // indexOfMethod() finds signals as well, so a signal with the listed signature would pass the
    // check above.
    QVERIFY2(method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method,
             "reachable by name only as a slot or invokable");
}

void tst_SlotContract::invokedNamesAreInTable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("name");

    const QString sourceDir = qEnvironmentVariable("TESK_TEST_SOURCE_DIR");
    // CTest sets it (cmake/Tesk.cmake); without the sources the contract would go unchecked.
    QVERIFY2(!sourceDir.isEmpty(), "TESK_TEST_SOURCE_DIR is not set");
    const QDir protocol(sourceDir + QStringLiteral("/protocol"));
    // invokeMethod(target, "name", ...), HandlerCall::post/run(handler, "name", ...), SLOT(name(...)).
    const QRegularExpression invoked(
        QStringLiteral("(?:invokeMethod|HandlerCall::(?:post|run))\\(\\s*[^,;]+,\\s*\"([A-Za-z_][A-Za-z0-9_]*)\""));
    // Captures the name up to its own parenthesis: SLOT(name(int)) gives "name", as tableNames()
    // stores it.
    const QRegularExpression bySignature(QStringLiteral("SLOT\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\("));
    bool any = false;
    for (const QString &fileName : protocol.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files)) {
        QFile file(protocol.filePath(fileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // One set per file and shared by both patterns: a name used five times in a file makes one
        // row, while the same name in two files makes two, each tagged with its file.
        QSet<QString> seen;
        for (const QRegularExpression *pattern : {&invoked, &bySignature}) {
            auto it = pattern->globalMatch(text);
            while (it.hasNext()) {
                const QString name = it.next().captured(1);
                if (seen.contains(name))
                    continue;
                seen.insert(name);
                any = true;
                QTest::addRow("%s %s", qPrintable(fileName), qPrintable(name)) << fileName << name.toLatin1();
            }
        }
    }
    // If neither pattern matches anywhere, no name would be compared at all; a changed call style
    // or a wrong directory has to fail here.
    QVERIFY(any);
}

void tst_SlotContract::invokedNamesAreInTable()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, name);
    // The name alone is compared, since the scan does not see argument types. Those are covered by
    // tableEntryExists().
    QVERIFY2(tableNames().contains(name),
             qPrintable(QStringLiteral("%1 invokes \"%2\", which protocol/InvokedSlots.h does not list")
                            .arg(file, QString::fromLatin1(name))));
}

TESK_TEST_MAIN(tst_SlotContract)
#include "tst_slotcontract.moc"
