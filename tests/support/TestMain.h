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

// For tests of embedded web pages, which share the client's OpenGL contexts as it does.
#define TESK_WEBENGINE_TEST_MAIN(TestObject)                                              \
    int main(int argc, char *argv[])                                                      \
    {                                                                                     \
        TestEnvironment testEnvironment;                                                  \
        setClientApplicationNames();                                                      \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                       \
        QApplication app(argc, argv);                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                          \
        TestObject tc;                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&tc, argc, argv);                                             \
    }
