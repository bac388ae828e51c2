// SPDX-License-Identifier: MIT
#include "syslog_capture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace syslogcapture
{

namespace
{

const char logPath[] = "/dev/log";
// Sent by take() itself: once the reader has seen it, every earlier message has been read.
const QByteArray mark = QByteArrayLiteral("\x01syslog-capture-mark\x01");

QString failure(const char *what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeText(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t length = ssize_t(std::strlen(text));
    const bool ok = ::write(fd, text, size_t(length)) == length;
    ::close(fd);
    return ok;
}

// Without the right to make a mount namespace, a user namespace grants it (as its root).
bool enterNamespaces()
{
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    char map[64];
    std::snprintf(map, sizeof map, "0 %u 1\n", unsigned(uid));
    if (!writeText("/proc/self/uid_map", map))
        return false;
    writeText("/proc/self/setgroups", "deny\n");
    std::snprintf(map, sizeof map, "0 %u 1\n", unsigned(gid));
    return writeText("/proc/self/gid_map", map);
}

QString isolation = QStringLiteral("the private /dev was never set up");

QString makePrivateDev();

} // namespace

QString isolateDevDirectory()
{
    isolation = makePrivateDev();
    return isolation;
}

namespace
{

QString makePrivateDev()
{
    if (!enterNamespaces())
        return failure("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure("making / private");

    // The host's /dev stays reachable under a temporary name while the new one is filled.
    char keep[] = "/tmp/syslog-capture-dev-XXXXXX";
    if (!::mkdtemp(keep))
        return failure("mkdtemp");
    QString result;
    if (::mount("/dev", keep, nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        result = failure("keeping /dev");
        ::rmdir(keep);
        return result;
    }
    if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0) {
        result = failure("mounting /dev");
    } else {
        for (const char *node : {"null", "zero", "full", "random", "urandom", "tty"}) {
            const QByteArray from = QByteArray(keep) + '/' + node;
            const QByteArray to = QByteArray("/dev/") + node;
            const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            ::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr);
        }
    }
    ::umount2(keep, MNT_DETACH);
    ::rmdir(keep);
    return result;
}

} // namespace

Capture::~Capture()
{
    if (fd < 0)
        return;
    // Wakes the reader for the last time: after a shutdown its recv() returns 0.
    ::shutdown(fd, SHUT_RDWR);
    reader.join();
    ::close(fd);
    ::unlink(logPath);
    closelog();
}

QString Capture::start()
{
    if (!isolation.isEmpty())
        return QStringLiteral("no private /dev: ") + isolation;
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failure("socket");
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, logPath, sizeof address.sun_path - 1);
    ::unlink(logPath);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        QString result = failure("binding /dev/log");
        ::close(fd);
        fd = -1;
        return result;
    }
    // syslog() may have given up on an earlier, absent /dev/log: make it connect afresh.
    closelog();
    reader = std::thread([this] { receive(); });
    return QString();
}

// The queue of a datagram socket is short (net.unix.max_dgram_qlen, 10 by default) and syslog()
// blocks when it is full, so a thread empties it all the time.
void Capture::receive()
{
    QByteArray buffer(65536, '\0');
    for (;;) {
        const ssize_t length = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
        if (length < 0 && errno == EINTR)
            continue;
        std::unique_lock<std::mutex> guard(lock);
        if (length <= 0) {
            markSeen = true;
            marked.notify_all();
            return;
        }
        const QByteArray datagram = buffer.left(int(length));
        if (datagram == mark) {
            markSeen = true;
            marked.notify_all();
        } else {
            received.append(datagram);
        }
    }
}

QList<Message> Capture::take()
{
    QList<Message> messages;
    if (fd < 0)
        return messages;

    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, logPath, sizeof address.sun_path - 1);
    ::sendto(sender, mark.constData(), size_t(mark.size()), 0,
             reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(sender);

    QList<QByteArray> raw;
    {
        std::unique_lock<std::mutex> guard(lock);
        marked.wait_for(guard, std::chrono::seconds(10), [this] { return markSeen; });
        markSeen = false;
        raw.swap(received);
    }

    // glibc sends "<PRI>Mmm dd hh:mm:ss ident: message".
    for (const QByteArray &datagram : raw) {
        Message message;
        const int close = int(datagram.indexOf('>'));
        if (datagram.startsWith('<') && close > 1)
            message.priority = datagram.mid(1, close - 1).toInt();
        const int stamp = close + 1 + 16; // "Mmm dd hh:mm:ss "
        const int colon = int(datagram.indexOf(": ", stamp));
        message.text = colon >= 0 ? datagram.mid(colon + 2) : datagram;
        messages.append(message);
    }
    return messages;
}

} // namespace syslogcapture
