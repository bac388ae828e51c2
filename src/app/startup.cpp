// SPDX-License-Identifier: MIT
#include "startup.h"

#include "qml_config.h"
#include "unique_fd.h"
#include "write_all.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

namespace startup
{

QString homePage(QmlConfig &config)
{
    return config.getStr("ui.page.home") == QLatin1String("welcome")
               ? QString::fromLatin1(welcomePage)
               : QString::fromLatin1(mainPage);
}

bool pointerCursorShown(QmlConfig &config)
{
    return config.getInt("ui.ts.cursor") == 1;
}

void removeStatusFile()
{
    ::unlink(stfn);
}

namespace
{

// The file's new content appears in one step: a reader sees the old file, no file or "ok",
// never an empty or half-written one. Only one interface runs (instance lock), so the name of
// the new file is fixed and cannot clash.
bool replaceStatusFile(const char *path, const std::string &next)
{
    UniqueFd fd(::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid())
        return false;
    const bool written = writeAll(fd.get(), "ok", 2);
    fd.reset();
    if (written && ::rename(next.c_str(), path) == 0)
        return true;
    ::unlink(next.c_str());
    return false;
}

// Where the directory takes no new file: the old file is rewritten where it is. It must not
// end up as the old text with "ok" after it.
bool rewriteStatusFile(const char *path)
{
    UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.valid())
        return false;
    return ::ftruncate(fd.get(), 0) == 0 && writeAll(fd.get(), "ok", 2);
}

} // namespace

bool writeStatusFile(const char *path)
{
    const std::string next = std::string(path) + ".new";
    if (replaceStatusFile(path, next) || rewriteStatusFile(path))
        return true;
    const int error = errno;
    syslog(LOG_ERR, "[dorix] cannot write the status file %s: %s", path, std::strerror(error));
    return false;
}

void writeStatusFile()
{
    writeStatusFile(stfn);
}

} // namespace startup

namespace
{

// Written by the signal handler, read by the notifier on the GUI thread.
int signalPipe[2] = {-1, -1};

void onShutdownSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    delete notifier;
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void ShutdownSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        emit requested(byte);
}
