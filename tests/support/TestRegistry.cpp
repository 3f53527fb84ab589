#include "TestRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Filled while the program's objects are initialised, before main: a function's own static
// exists by then whatever the order of the objects.
std::map<std::string, TestRegistry::Main> &tests()
{
    static std::map<std::string, TestRegistry::Main> registered;
    return registered;
}

std::string baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// The path the program was started by, hard link or copy: the kernel keeps it, whatever
// argv[0] says.
std::string programPath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    return path;
}

std::string programName(const char *argv0)
{
    const std::string path = programPath();
    if (path.empty())
        return baseName(argv0);
    return path.substr(path.rfind('/') + 1);
}

// The test's CTest name, <folder>/<test>, from its program path <test>/bin/<folder>_<name>
// (cmake/Tesk.cmake): <test> differs from <name> where a test runs again in another environment.
std::string testName(const std::string &program)
{
    const std::string path = programPath();
    const std::string::size_type bin = path.rfind("/bin/");
    const std::string::size_type folderEnd = program.find("_tst_");
    if (bin == std::string::npos || bin == 0 || folderEnd == std::string::npos)
        return program;
    const std::string::size_type test = path.rfind('/', bin - 1);
    return program.substr(0, folderEnd) + '/' + path.substr(test + 1, bin - test - 1);
}

// A skipped function passes for CTest, so scripts/test names a folder (TESK_TEST_OUTPUT_DIR)
// where each test writes its results once more, and lists the skips from there. Only a run
// without arguments, as CTest starts a test, and not the test's own child processes.
std::vector<char *> withOutputFile(int argc, char *argv[], const std::string &program)
{
    std::vector<char *> arguments(argv, argv + argc);
    const char *folder = std::getenv("TESK_TEST_OUTPUT_DIR");
    const std::string root = folder ? folder : "";
    ::unsetenv("TESK_TEST_OUTPUT_DIR");
    if (argc == 1 && !root.empty()) {
        const std::string name = testName(program);
        const std::string::size_type slash = name.find('/');
        if (slash != std::string::npos)
            ::mkdir((root + '/' + name.substr(0, slash)).c_str(), 0700);
        static std::string file, console = "-,txt", option = "-o";
        file = root + '/' + name + ".txt,txt";
        arguments.insert(arguments.end(), {option.data(), file.data(), option.data(), console.data()});
    }
    arguments.push_back(nullptr);
    return arguments;
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

bool TestRegistry::add(const char *file, Main main)
{
    const std::string name = baseName(file);
    if (!tests().emplace(name, main).second) {
        std::fprintf(stderr, "TestRegistry: two tests named %s in one program\n", name.c_str());
        std::abort();
    }
    return true;
}

int TestRegistry::run(int argc, char *argv[])
{
    const std::string program = programName(argc > 0 ? argv[0] : "");
    Main found = nullptr;
    for (const auto &[name, main] : tests()) {
        if (program == name || endsWith(program, "_" + name)) {
            if (found) {
                std::fprintf(stderr, "TestRegistry: the program name %s matches two tests\n", program.c_str());
                return 1;
            }
            found = main;
        }
    }
    if (found) {
        // Kept for the whole run: the application object holds on to its arguments.
        static std::vector<char *> arguments = withOutputFile(argc, argv, program);
        return found(static_cast<int>(arguments.size()) - 1, arguments.data());
    }
    std::fprintf(stderr, "TestRegistry: no test of this program is named by %s; it holds:\n", program.c_str());
    for (const auto &entry : tests())
        std::fprintf(stderr, "  %s\n", entry.first.c_str());
    return 1;
}
