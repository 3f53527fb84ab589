#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A program, file or folder of the build a test uses, from the test's environment, where
// tesk_tests (cmake/Tesk.cmake) puts it: compiled in, the absolute paths made every test's
// compile differ from one checkout to the next, so a fresh clone found none of them in the
// compiler cache. Run outside CTest, the path is empty and the test fails where it uses it.
inline QString builtPath(const char *name)
{
    const QString path = qEnvironmentVariable(name);
    if (path.isEmpty())
        qWarning("%s is not set: run the test through ctest, which sets it", name);
    return path;
}

// The client an end-to-end test starts: the test's own copy of tesk5.
inline QString builtClient()
{
    return builtPath("TESK5_PROGRAM");
}
