// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#ifndef DORIX_VERSION
#define DORIX_VERSION "unknown"
#endif

namespace startup
{

namespace
{

struct QtOption {
    const char *name;
    bool takesValue; // as the next argument or after '='
};

// The options QGuiApplication and its platform plugins read from the command line (Qt 5.15 and
// Qt 6), with those of QApplication that an integrator may still pass out of habit (-style):
// Qt ignores what it does not know, so they are harmless, and refusing them would break start
// lines that worked before.
const QtOption qtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowtitle", true},
    {"qwindowicon", true},     {"geometry", true},
    {"title", true},           {"icon", true},
    {"display", true},         {"name", true},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"qmljsdebugger", true},
    {"visual", true},          {"reverse", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},           {"widgetcount", false},
    {"testability", false},
};

// Qt takes its options with one dash or two.
const char *optionName(const char *arg)
{
    return arg[1] == '-' ? arg + 2 : arg + 1;
}

// The Qt option `arg` names, or nullptr; `joined` says whether its value came after '='.
const QtOption *qtOption(const char *arg, bool *joined)
{
    const char *name = optionName(arg);
    const char *equals = std::strchr(name, '=');
    const size_t length = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
    for (const QtOption &option : qtOptions) {
        if (std::strlen(option.name) == length && std::strncmp(option.name, name, length) == 0) {
            if (equals && !option.takesValue)
                return nullptr;
            *joined = equals != nullptr;
            return &option;
        }
    }
    return nullptr;
}

bool isOption(const char *arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

void usage(FILE *stream, const char *program)
{
    std::fprintf(stream,
                 "usage: %s [Qt options]\n"
                 "       %s --check-page PAGE...\n"
                 "       %s --help | --version\n"
                 "Runs the terminal's touch-screen interface (see dorix(8)); Qt's own options,\n"
                 "such as -platform NAME or -qmljsdebugger=..., are passed to Qt.\n",
                 program, program, program);
}

// Scans the arguments; `refused` receives the first one neither dorix nor Qt takes.
Invocation scan(int argc, char *const argv[], const char **refused)
{
    *refused = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!isOption(arg))
            continue;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return Invocation::Help;
        if (std::strcmp(arg, "--version") == 0)
            return Invocation::Version;
        bool joined = false;
        const QtOption *option = qtOption(arg, &joined);
        if (!option) {
            *refused = arg;
            return Invocation::Refused;
        }
        if (option->takesValue && !joined)
            ++i;
    }
    return Invocation::Run;
}

} // namespace

Invocation parseArguments(int argc, char *const argv[], const char **refused)
{
    const char *first = nullptr;
    const Invocation invocation = scan(argc, argv, &first);
    if (refused)
        *refused = first;
    return invocation;
}

int answer(Invocation invocation, const char *program, const char *rejected)
{
    switch (invocation) {
    case Invocation::Help:
        usage(stdout, program);
        return 0;
    case Invocation::Version:
        std::printf("dorix %s\n", DORIX_VERSION);
        return 0;
    case Invocation::Refused:
        std::fprintf(stderr, "%s: unknown option '%s'\n", program, rejected ? rejected : "");
        usage(stderr, program);
        return 2;
    case Invocation::Run:
        break;
    }
    return 0;
}

bool takeInstanceLock(const char *path)
{
    // Kept open, never closed: the lock lasts exactly as long as the process. Not inherited by
    // the pages' commands, so a command left running cannot keep a restart out.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        syslog(LOG_ERR, "[dorix] cannot open the instance lock %s: %s; starting unchecked", path,
               std::strerror(error));
        return true;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) {
        syslog(LOG_ERR, "[dorix] cannot lock %s: %s; starting unchecked", path,
               std::strerror(error));
        return true;
    }
    std::fprintf(stderr, "dorix: another instance is running (%s is locked); not starting\n", path);
    syslog(LOG_ERR, "[dorix] another instance is running (%s is locked); not starting", path);
    return false;
}

int handleCommandLine(int argc, char *const argv[])
{
    const char *program = argc > 0 && argv[0] ? argv[0] : "dorix";
    const char *refused = nullptr;
    const Invocation invocation = parseArguments(argc, argv, &refused);
    if (invocation != Invocation::Run)
        return answer(invocation, program, refused);
    if (!takeInstanceLock())
        return 1;
    return -1;
}

} // namespace startup
