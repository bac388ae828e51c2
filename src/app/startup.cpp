// SPDX-License-Identifier: MIT
#include "startup.h"

#include "qml_config.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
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

void writeStatusFile()
{
    FILE *status = std::fopen(stfn, "ab+");
    if (!status)
        return;
    // Normally the file was removed at start; where the old one could not be, it must not end
    // up as the old text with "ok" after it. Should even that fail, "ok" still goes at its end.
    if (::ftruncate(::fileno(status), 0) != 0) {
    }
    std::fwrite("ok", 1, 2, status);
    std::fclose(status);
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
