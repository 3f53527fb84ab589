#pragma once

#include "TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

// Like QTEST_MAIN / QTEST_GUILESS_MAIN, but with a throw-away HOME and TMPDIR and the
// client's application names set before any settings access.
#define TESK_TEST_MAIN(TestObject)                                                        \
    int main(int argc, char *argv[])                                                      \
    {                                                                                     \
        TestEnvironment testEnvironment;                                                  \
        setClientApplicationNames();                                                      \
        QApplication app(argc, argv);                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                          \
        TestObject tc;                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&tc, argc, argv);                                             \
    }

#define TESK_TEST_MAIN_CORE(TestObject)                                                   \
    int main(int argc, char *argv[])                                                      \
    {                                                                                     \
        TestEnvironment testEnvironment;                                                  \
        setClientApplicationNames();                                                      \
        QCoreApplication app(argc, argv);                                                 \
        TestObject tc;                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&tc, argc, argv);                                             \
    }

// For tests of embedded web pages: the engine's own sandbox cannot start for root (as in CI
// containers) and there is no GPU; the pages are the client's own.
#define TESK_WEBENGINE_TEST_MAIN(TestObject)                                              \
    int main(int argc, char *argv[])                                                      \
    {                                                                                     \
        TestEnvironment testEnvironment;                                                  \
        setClientApplicationNames();                                                      \
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                      \
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                       \
        QApplication app(argc, argv);                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                          \
        TestObject tc;                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&tc, argc, argv);                                             \
    }
