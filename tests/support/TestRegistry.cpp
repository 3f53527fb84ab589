#include "TestRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <limits.h>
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
std::string programName(const char *argv0)
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return baseName(argv0);
    path[length] = '\0';
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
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
    if (found)
        return found(argc, argv);
    std::fprintf(stderr, "TestRegistry: no test of this program is named by %s; it holds:\n", program.c_str());
    for (const auto &entry : tests())
        std::fprintf(stderr, "  %s\n", entry.first.c_str());
    return 1;
}
