#pragma once

#include <QtTest/QTest>

// The tests of a folder are compiled into one program, which each test's own program path
// names by a hard link (cmake/Tesk.cmake, tesk_tests). Each test registers its main body here
// under the name of its source file; the program's main runs the one its file name names.
class TestRegistry
{
public:
    using Main = int (*)(int argc, char *argv[]);

    // `file` is the test's __FILE__: tests/windows/tst_windowtables.cpp registers
    // "tst_windowtables".
    static bool add(const char *file, Main main);
    // The test whose name ends the program's file name (windows_tst_windowtables), run with
    // the program's arguments; a name that matches none fails with the list of those it holds.
    static int run(int argc, char *argv[]);
};

// The test's main body as a registered function: a unity batch holds several tests, so the
// names carry the test class.
#define TESK_TEST_MAIN_FUNCTION(TestObject)                                               \
    static int teskTestMain_##TestObject(int argc, char *argv[]);                         \
    [[maybe_unused]] static const bool teskTestRegistered_##TestObject =                  \
        TestRegistry::add(__FILE__, &teskTestMain_##TestObject);                          \
    static int teskTestMain_##TestObject(int argc, char *argv[])

// QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN, as Qt Test defines them, but
// registered instead of defining main. Comes after Qt Test in the tests' precompiled header.
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                               \
    TESK_TEST_MAIN_FUNCTION(TestObject)                                                   \
    {                                                                                     \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                           \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                \
        __VA_ARGS__                                                                       \
        TestObject tc;                                                                    \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&tc, argc, argv);                                             \
    }
