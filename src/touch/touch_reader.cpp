// SPDX-License-Identifier: MIT
#include "touch_reader.h"

#include "touch_paths.h"

#include <tslib.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace touch
{
namespace
{

// tslib reports why a configuration failed through this hook only; the last message becomes
// the cause in the interface's log line instead of a stray line on standard error.
char tslibMessage[256];

int keepTslibMessage(const char *format, va_list args)
{
    const int length = std::vsnprintf(tslibMessage, sizeof tslibMessage, format, args);
    std::size_t end = std::strlen(tslibMessage);
    while (end > 0 && (tslibMessage[end - 1] == '\n' || tslibMessage[end - 1] == '\r'))
        tslibMessage[--end] = '\0';
    return length;
}

// The controller is a tty: it must not become the controlling terminal of a process started
// without one (a hang-up of the line would then send SIGHUP).
int openController(const char *path, int flags, void *)
{
    int fd = ::open(path, flags | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && (flags & O_ACCMODE) == O_RDWR)
        fd = ::open(path, (flags & ~O_ACCMODE) | O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return fd;
}

bool hungUp(int fd)
{
    pollfd entry = {fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Bytes waiting on the device, or -1 where it cannot tell.
int pendingBytes(int fd)
{
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

int64_t monotonicUs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Reads taken in one wake before the reader looks at its socket again.
constexpr int samplesPerWake = 64;
// Bytes arriving between two reads could make one read look as if it took nothing; several in
// a row cannot.
constexpr int stalledReadsLimit = 3;
// Bytes a driver may take off the line without giving a sample. A controller sends a packet of
// a few bytes per sample; a driver that swallows more than this is taking noise, or has been
// put out of step by it and may stay so (touchkit can), and a new reader starts afresh.
constexpr int bytesWithoutSample = 64;
// No read of a non-blocking line takes this long: a module that does is stuck (waiting in a
// blocking read, looping), and SIGALRM's default action ends the reader for a new one.
constexpr unsigned stuckSeconds = 2;

bool send(const ReaderRecord &record, const char *text = nullptr)
{
    char message[sizeof record + readerTextLimit];
    std::memcpy(message, &record, sizeof record);
    std::size_t length = sizeof record;
    if (text) {
        const std::size_t size = ::strnlen(text, readerTextLimit);
        std::memcpy(message + length, text, size);
        length += size;
    }
    return ::send(readerChannel, message, length, MSG_NOSIGNAL) == ssize_t(length);
}

bool sendFailure(ReaderRecord::Kind kind, int error, const char *text = nullptr)
{
    ReaderRecord record;
    record.kind = kind;
    record.error = error;
    return send(record, text);
}

enum class Outcome { Reading, Ended };

int swallowed = 0;

Outcome readSamples(tsdev *ts)
{
    int stalled = 0;
    const int fd = ts_fd(ts);
    for (int taken = 0; taken < samplesPerWake; ++taken) {
        const int before = pendingBytes(fd);
        ts_sample sample = {};
        errno = 0;
        ::alarm(stuckSeconds);
        const int result = ts_read(ts, &sample, 1);
        ::alarm(0);
        // Modules answer either -1 with errno or the negated error itself; filters in front of
        // them may turn a failure into 0 with errno set.
        const int error = result < -1 ? -result : errno;
        const int after = pendingBytes(fd);
        if (result == 1) {
            stalled = 0;
            swallowed = 0;
            ReaderRecord record;
            record.kind = ReaderRecord::Sample;
            record.x = sample.x;
            record.y = sample.y;
            record.pressure = sample.pressure;
            // tslib stamps samples with the wall clock, which steps; the interface needs a time
            // that only goes forward.
            record.timeUs = monotonicUs();
            if (!send(record))
                return Outcome::Ended;
            continue;
        }
        if (before > 0 && after >= 0 && after < before) {
            swallowed += before - after;
            if (swallowed > bytesWithoutSample) {
                sendFailure(ReaderRecord::Stuck, swallowed);
                return Outcome::Ended;
            }
        }
        if (result < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
            return Outcome::Reading;
        // A read of 0 bytes (errno left 0) or EIO is the line going away.
        if (hungUp(fd) || (result < 0 && (error == 0 || error == EIO))) {
            sendFailure(ReaderRecord::HungUp, 0);
            return Outcome::Ended;
        }
        if (result < 0) {
            sendFailure(ReaderRecord::ReadFailed, error);
            return Outcome::Ended;
        }
        // Nothing yet: half a packet, or a filter holding samples back. But a driver that
        // cannot read this kind of line (Debian's default ts.conf names the evdev one) takes
        // nothing off it, and its bytes would wake the reader for ever: bytes that stay put
        // over several reads in a row end touch.
        if (after <= 0)
            return Outcome::Reading;
        if (before > 0 && after >= before) {
            if (++stalled >= stalledReadsLimit) {
                sendFailure(ReaderRecord::ReadFailed, error);
                return Outcome::Ended;
            }
        } else {
            stalled = 0;
        }
    }
    return Outcome::Reading;
}

struct TsClose {
    void operator()(tsdev *device) const { ts_close(device); }
};

} // namespace

int runReader(int argc, char **argv)
{
    // Only the interface starts the reader, with its pid and the socket on readerChannel; a
    // start by hand is refused before the device is opened.
    char *end = nullptr;
    const long parent = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
    int type = 0;
    socklen_t size = sizeof type;
    if (argc != 3 || *end != '\0' || parent != long(::getppid()) ||
        ::getsockopt(readerChannel, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
        type != SOCK_SEQPACKET) {
        std::fprintf(stderr, "%s: the interface's touch reader, started by the interface only\n",
                     argv[0]);
        return 2;
    }
    ::prctl(PR_SET_NAME, "dorix-touch");

    ts_error_fn = keepTslibMessage;
    ts_open_restricted = openController;
    errno = 0;
    std::unique_ptr<tsdev, TsClose> ts(ts_open(devicePath(), 1));
    if (!ts) {
        sendFailure(ReaderRecord::OpenFailed, errno);
        return 0;
    }
    tslibMessage[0] = '\0';
    errno = 0;
    ::alarm(stuckSeconds);
    const int configured = ts_config(ts.get());
    ::alarm(0);
    if (configured != 0) {
        const int error = errno;
        sendFailure(ReaderRecord::ConfigFailed, error,
                    tslibMessage[0] != '\0' ? tslibMessage : std::strerror(error));
        return 0;
    }
    // Drivers set the line up at their first read, and touchkit flushes what is queued as it does
    // so: reading once now keeps the first touch from being thrown away, and a driver that
    // cannot read this device at all is found at start rather than at the first touch.
    if (readSamples(ts.get()) == Outcome::Ended)
        return 0;
    ReaderRecord ready;
    ready.kind = ReaderRecord::Ready;
    if (!send(ready))
        return 0;

    for (;;) {
        pollfd entries[2] = {{ts_fd(ts.get()), POLLIN, 0}, {readerChannel, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // The interface closed its end (it never writes to it): it has gone.
        if (entries[1].revents != 0)
            return 0;
        if (entries[0].revents != 0 && readSamples(ts.get()) == Outcome::Ended)
            return 0;
    }
}

} // namespace touch
