#pragma once

#include "PrivateNetwork.h"
#include "TestEnvironment.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

#include <unistd.h>

// The one body of every test main: the test class's initMain() if it has one (as QTEST_MAIN
// calls it), `before` may leave early, then a throw-away HOME and TMPDIR,
// the client's application names set before any settings access, the application object and
// the test. Registered for the folder's program (TestRegistry.h), which runs it as main.
#define TESK_TEST_MAIN_WITH(TestObject, Application, before, afterApplication)           \
    TESK_TEST_MAIN_FUNCTION(TestObject)                                                   \
    {                                                                                     \
        QTest::Internal::callInitMain<TestObject>();                                      \
        before TestEnvironment testEnvironment;                                           \
        setClientApplicationNames();                                                      \
        Application app(argc, argv);                                                      \
        afterApplication TestObject tc;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&tc, argc, argv);                                             \
    }

#define TESK_USE_96_DPI app.setAttribute(Qt::AA_Use96Dpi, true);

// Like QTEST_MAIN / QTEST_GUILESS_MAIN, but with a throw-away HOME and TMPDIR and the
// client's application names set before any settings access.
#define TESK_TEST_MAIN(TestObject) TESK_TEST_MAIN_WITH(TestObject, QApplication, , TESK_USE_96_DPI)

#define TESK_TEST_MAIN_CORE(TestObject) TESK_TEST_MAIN_WITH(TestObject, QCoreApplication, , )

// For tests of embedded web pages, which share the client's OpenGL contexts as it does.
#define TESK_WEBENGINE_TEST_MAIN(TestObject)                                              \
    TESK_TEST_MAIN_WITH(TestObject, QApplication,                                         \
                        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);, TESK_USE_96_DPI)

// A test program that needs root (a network namespace of its own, an SSH server with a login
// account of its own) tells any other user why and ends with this code, which CTest counts as
// a skip (tesk_tests sets it): a Qt Test program never returns more than 127.
#define TESK_SKIPPED_EXIT_CODE 200
#define TESK_REQUIRE_ROOT(why)                                                            \
    if (::geteuid() != 0) {                                                               \
        fprintf(stderr, "SKIP: needs root: %s\n", why);                                   \
        return TESK_SKIPPED_EXIT_CODE;                                                    \
    }

#define TESK_TEST_MAIN_ROOT(TestObject, why)                                              \
    TESK_TEST_MAIN_WITH(TestObject, QApplication, TESK_REQUIRE_ROOT(why), TESK_USE_96_DPI)

// A network namespace of the test's own (see PrivateNetwork.h), for tests that need fixed ports
// such as an SSH server on 22.
#define TESK_ENTER_PRIVATE_NETWORK                                                        \
    TESK_REQUIRE_ROOT("a network namespace of its own, for an SSH server on port 22")     \
    {                                                                                     \
        QString networkError;                                                             \
        if (!enterPrivateNetwork(&networkError)) {                                        \
            fprintf(stderr, "%s\n", qPrintable(networkError));                            \
            return 1;                                                                     \
        }                                                                                 \
    }

#define TESK_TEST_MAIN_PRIVATE_NETWORK(TestObject)                                        \
    TESK_TEST_MAIN_WITH(TestObject, QApplication, TESK_ENTER_PRIVATE_NETWORK, TESK_USE_96_DPI)

#define TESK_TEST_MAIN_CORE_PRIVATE_NETWORK(TestObject)                                   \
    TESK_TEST_MAIN_WITH(TestObject, QCoreApplication, TESK_ENTER_PRIVATE_NETWORK, )
