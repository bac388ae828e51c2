// SPDX-License-Identifier: MIT
#include "touch_input.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QWindow>

#include <tslib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <syslog.h>
#include <unistd.h>

namespace
{

// tslib reports why a configuration failed through this hook only; the last message becomes
// the cause in the process's own log line instead of a stray line on standard error.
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
// without one (a hang-up of the line would then send SIGHUP), nor stay open in the shell
// commands that pages run.
int openController(const char *path, int flags, void *)
{
    int fd = ::open(path, flags | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && (flags & O_ACCMODE) == O_RDWR)
        fd = ::open(path, (flags & ~O_ACCMODE) | O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return fd;
}

void logError(const QString &text)
{
    syslog(LOG_ERR, "[touch] %s", text.toLocal8Bit().constData());
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

// Reads taken in one wake before the event loop gets a turn again; the notifier fires again
// for whatever is left.
constexpr int samplesPerWake = 64;
// Bytes arriving between two reads could make one read look as if it took nothing; several in
// a row cannot.
constexpr int stalledReadsLimit = 3;

} // namespace

void TouchInput::TsClose::operator()(tsdev *device) const
{
    ts_close(device);
}

TouchInput::TouchInput(QWindow *target, QObject *parent)
    : QObject(parent), window(target), paths(touch::pathsFromEnvironment())
{
}

TouchInput::~TouchInput() = default;

bool TouchInput::open()
{
    const QString device = QString::fromLocal8Bit(paths.device);
    const QString config = QString::fromLocal8Bit(paths.config);
    const QString calibration = QString::fromLocal8Bit(paths.calibration);

    QFile configFile(config);
    if (!configFile.open(QIODevice::ReadOnly)) {
        logError(QStringLiteral("cannot read touch configuration %1: %2; touch is off")
                     .arg(config, configFile.errorString()));
        return false;
    }
    const QByteArray configText = configFile.readAll();
    const QString problem = touch::configProblem(configText);
    if (!problem.isEmpty()) {
        logError(QStringLiteral("touch configuration %1 cannot be loaded: %2; touch is off")
                     .arg(config, problem));
        return false;
    }

    if (touch::configUsesCalibration(configText)) {
        QFile calibrationFile(calibration);
        if (!calibrationFile.open(QIODevice::ReadOnly)) {
            // tslib's linear filter passes raw coordinates through without its file: a screen
            // that answers in the wrong place is better than none, and ts_calibrate needs it.
            logError(QStringLiteral("cannot read calibration %1: %2; touch is uncalibrated")
                         .arg(calibration, calibrationFile.errorString()));
        } else if (!touch::calibrationValid(calibrationFile.readAll())) {
            logError(QStringLiteral("calibration %1 is malformed; touch is off").arg(calibration));
            return false;
        }
    }

    ts_error_fn = keepTslibMessage;
    ts_open_restricted = openController;
    errno = 0;
    ts.reset(ts_open(paths.device.constData(), 1));
    if (!ts) {
        logError(QStringLiteral("cannot open touch device %1: %2; touch is off")
                     .arg(device, errorText(errno)));
        return false;
    }
    tslibMessage[0] = '\0';
    errno = 0;
    if (ts_config(ts.get()) != 0) {
        const QString cause =
            tslibMessage[0] != '\0' ? QString::fromLocal8Bit(tslibMessage) : errorText(errno);
        ts.reset();
        logError(QStringLiteral("touch configuration %1 cannot be loaded: %2; touch is off")
                     .arg(config, cause));
        return false;
    }

    notifier = new QSocketNotifier(ts_fd(ts.get()), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TouchInput::readSamples);
    // Drivers set the line up at their first read, and touchkit flushes what is queued as it does
    // so: reading once now keeps the first touch from being thrown away, and a driver that
    // cannot read this device at all is found at start rather than at the first touch.
    readSamples();
    return active();
}

void TouchInput::readSamples()
{
    int stalled = 0;
    for (int taken = 0; taken < samplesPerWake && ts; ++taken) {
        const int fd = ts_fd(ts.get());
        const int before = pendingBytes(fd);
        ts_sample sample = {};
        errno = 0;
        const int result = ts_read(ts.get(), &sample, 1);
        // Modules answer either -1 with errno or the negated error itself; filters in front of
        // them may turn a failure into 0 with errno set.
        const int error = result < -1 ? -result : errno;
        if (result == 1) {
            stalled = 0;
            const qint64 timeMs =
                qint64(sample.tv.tv_sec) * 1000 + qint64(sample.tv.tv_usec) / 1000;
            const auto step = tracker.feed({QPoint(sample.x, sample.y), sample.pressure, timeMs});
            if (step)
                deliver(*step);
            continue;
        }
        if (result < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
            return;
        // A read of 0 bytes (errno left 0) or EIO is the line going away.
        if (hungUp(fd) || (result < 0 && (error == 0 || error == EIO))) {
            drop(QStringLiteral("touch device %1 hung up; touch is off")
                     .arg(QString::fromLocal8Bit(paths.device)));
            return;
        }
        if (result < 0) {
            drop(readFailure(error));
            return;
        }
        // Nothing yet: half a packet, or a filter holding samples back. But a driver that
        // cannot read this kind of line (Debian's default ts.conf names the evdev one) takes
        // nothing off it, and its bytes would wake the notifier for ever: bytes that stay put
        // over several reads in a row end touch. Where the device cannot tell its pending bytes,
        // the notifier is left to wake again.
        const int after = pendingBytes(fd);
        if (after <= 0)
            return;
        if (before > 0 && after >= before) {
            if (++stalled >= stalledReadsLimit) {
                drop(readFailure(error));
                return;
            }
        } else {
            stalled = 0;
        }
    }
}

QString TouchInput::readFailure(int error) const
{
    const QString cause =
        error != 0 ? errorText(error) : QStringLiteral("the driver takes nothing off the line");
    return QStringLiteral("reading touch device %1 failed: %2; touch is off")
        .arg(QString::fromLocal8Bit(paths.device), cause);
}

void TouchInput::deliver(const touch::PointerStep &step)
{
    QWindow *target = window.data();
    if (!target)
        return;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::LeftButton;
    if (step.kind == touch::PointerStep::Press) {
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
    } else if (step.kind == touch::PointerStep::Release) {
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        buttons = Qt::NoButton;
    }
    const QPointF local = target->mapFromGlobal(step.position);
    QMouseEvent event(type, local, local, QPointF(step.position), button, buttons, Qt::NoModifier);
    event.setTimestamp(static_cast<ulong>(step.timeMs));
    QCoreApplication::sendEvent(target, &event);
}

void TouchInput::drop(const QString &why)
{
    logError(why);
    delete notifier;
    notifier = nullptr;
    ts.reset();
    if (const auto release = tracker.lift())
        deliver(*release);
}
