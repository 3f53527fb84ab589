/*
 * Checks that tests run with a home other than /root and temporary files under /tmp.
 */
#include "TestMain.h"
class TestPlaceholder : public QObject { Q_OBJECT private slots: void home() { QVERIFY(QDir::homePath() != QStringLiteral("/root")); QVERIFY(QDir::tempPath().endsWith("/tmp")); } };
TESK_TEST_MAIN_CORE(TestPlaceholder)
#include "tst_placeholder.moc"
