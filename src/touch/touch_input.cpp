// SPDX-License-Identifier: MIT
#include "touch_input.h"

#include "touch_reader.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
// Qt's input plugins hand their events in here; it is how QGuiApplication learns of presses
// (double-clicks, mouseButtons()) as it does for a mouse.
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

namespace
{

void logError(const QString &text)
{
    syslog(LOG_ERR, "[touch] %s", text.toLocal8Bit().constData());
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Pauses before a new reader after one died. While readers die now and then (a burst of noise
// on the line), the next starts after a short pause, so that touch is back well within two
// seconds. Once more than deathsAllowed have died in the last deathWindowMs (noise going on, a
// module that cannot work), each pause is twice the one before, up to a second: a reader then
// costs little and the log gets about one line a second.
// A reader that had read samples met noise on a line that worked: bursts in between touches,
// each of which costs a reader or two. Its successor starts after the short pause unless even
// burstDeathsAllowed have died lately, and the doubling for the readers that die after it starts
// from there; otherwise a second reader ending on the same burst would wait a second as well.
constexpr int firstPauseMs = 100;
constexpr int longestPauseMs = 1000;
constexpr qint64 deathWindowMs = 10000;
constexpr std::size_t deathsAllowed = 50;
constexpr std::size_t burstDeathsAllowed = 2 * deathsAllowed;
// How long open() waits for the reader's first answer, so that a bad set-up is logged at start
// as it always was.
constexpr int firstAnswerMs = 3000;

// Closes every descriptor from `first` on, in a child between fork and exec: only system calls.
void closeFrom(int first, long limit)
{
    // A kernel older than 5.9 has no close_range: then one by one.
    if (::close_range(unsigned(first), UINT_MAX, 0) == 0)
        return;
    for (long fd = first; fd < limit; ++fd)
        ::close(int(fd));
}

QByteArray ownProgram()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? QByteArray(path, int(length)) : QByteArray();
}

// The reader program beside the interface's binary (a build tree, an image that keeps both in
// one folder), else where the package installs it relative to the binary (libexec); empty where
// there is none (a test's binary, an image that left it out), and the interface's own binary
// reads instead.
QByteArray readerProgram(const QByteArray &own)
{
    const int slash = own.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    const QByteArray folder = own.left(slash + 1);
    for (const char *relative : {"dorix-touch", DORIX_READER_FROM_BINDIR}) {
        QByteArray candidate = folder + relative;
        if (::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return QByteArray();
}

QString deathText(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("was ended by signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    if (WIFEXITED(status))
        return QStringLiteral("exited with status %1").arg(WEXITSTATUS(status));
    return QStringLiteral("ended");
}

} // namespace

TouchInput::TouchInput(QWindow *target, QObject *parent)
    : QObject(parent), window(target), paths(touch::pathsFromEnvironment()), program(ownProgram()),
      readerPath(readerProgram(program))
{
    restartTimer.setSingleShot(true);
    connect(&restartTimer, &QTimer::timeout, this, &TouchInput::start);
}

TouchInput::~TouchInput()
{
    endReader();
}

bool TouchInput::open()
{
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

    off = false;
    pauseMs = firstPauseMs;
    start();
    // The first answer is awaited here, so that a device or configuration tslib refuses is
    // logged at start, before the interface reports itself ready.
    QElapsedTimer waited;
    waited.start();
    while (channel.valid() && !answered && waited.elapsed() < firstAnswerMs) {
        pollfd entry = {channel.get(), POLLIN, 0};
        const int left = int(firstAnswerMs - waited.elapsed());
        if (::poll(&entry, 1, std::max(left, 0)) > 0)
            readRecords();
    }
    return active();
}

void TouchInput::start()
{
    if (off || channel.valid())
        return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        drop(QStringLiteral("cannot start the touch reader: %1; touch is off")
                 .arg(errorText(errno)));
        return;
    }
    channel.reset(pair[0]);
    UniqueFd theirs(pair[1]);
    const pid_t interface = ::getpid();
    QByteArray pidText = QByteArray::number(qint64(interface));
    QByteArray name = readerPath.isEmpty() ? program : readerPath;
    const char *path = readerPath.isEmpty() ? "/proc/self/exe" : readerPath.constData();
    // Made before fork: nothing may allocate between fork and exec.
    // cppcheck-suppress variableScope
    char *arguments[] = {name.data(), const_cast<char *>(touch::readerArgument), pidText.data(),
                         nullptr};
    const long limit = ::sysconf(_SC_OPEN_MAX);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here to exec (but see below): the interface has threads. The
        // reader dies with the interface however it ends, SIGKILL included, and a reader whose
        // interface ended before this line goes at once.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != interface)
            ::_exit(0);
        // The socket becomes the reader's descriptor 3; every other descriptor of the interface
        // beyond the standard three is closed, whatever its close-on-exec flag says.
        if (theirs.get() == touch::readerChannel)
            ::fcntl(touch::readerChannel, F_SETFD, 0);
        else if (::dup2(theirs.get(), touch::readerChannel) < 0)
            ::_exit(127);
        closeFrom(touch::readerChannel + 1, limit);
        // The interface blocks its shutdown signals for its own handling; the reader takes the
        // defaults, SIGALRM's included.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        for (int signal : {SIGALRM, SIGPIPE, SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &fallback, nullptr);
        // The reader program; without one, the running binary itself, even where an upgrade has
        // replaced the file meanwhile.
        ::execv(path, arguments);
        // Under a user-mode emulator (the ARM builds' runs on a build machine) the binaries run
        // but cannot be started by another: this copy of the interface reads instead. The C library
        // leaves its allocator usable in a child of fork, and the reader needs no other thread.
        ::_exit(touch::runReader(3, arguments));
    }
    if (child < 0) {
        channel.reset();
        drop(QStringLiteral("cannot start the touch reader: %1; touch is off")
                 .arg(errorText(errno)));
        return;
    }
    reader = child;

    answered = false;
    readerSampled = false;
    notifier = new QSocketNotifier(channel.get(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TouchInput::readRecords);
}

void TouchInput::readRecords()
{
    // Room for the longest message, so that none is cut.
    char message[sizeof(touch::ReaderRecord) + touch::readerTextLimit + 1];
    while (channel.valid()) {
        const ssize_t size = ::recv(channel.get(), message, sizeof message, MSG_DONTWAIT);
        if (size > 0) {
            handle(message, int(size));
            continue;
        }
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (size < 0 && errno == EINTR)
            continue;
        // End of the stream: the reader has gone without saying why.
        readerDied();
        return;
    }
}

void TouchInput::handle(const char *message, int size)
{
    touch::ReaderRecord record;
    if (size < int(sizeof record))
        return;
    std::memcpy(&record, message, sizeof record);
    const QString device = QString::fromLocal8Bit(paths.device);
    const QString text = QString::fromLocal8Bit(message + sizeof record, size - int(sizeof record));
    switch (record.kind) {
    case touch::ReaderRecord::Sample: {
        sampled = true;
        readerSampled = true;
        const auto step = tracker.feed(
            {QPoint(record.x, record.y), record.pressure, qint64(record.timeUs / 1000)});
        if (step)
            deliver(*step);
        return;
    }
    case touch::ReaderRecord::Ready:
        answered = true;
        return;
    case touch::ReaderRecord::OpenFailed:
        // A line that hung up while a new reader was being started refuses the open: that is
        // the hang-up, and is told as one.
        if (restarted && record.error == EIO) {
            drop(QStringLiteral("touch device %1 hung up; touch is off").arg(device));
            return;
        }
        drop(QStringLiteral("cannot open touch device %1: %2; touch is off")
                 .arg(device, errorText(record.error)));
        return;
    case touch::ReaderRecord::ConfigFailed:
        drop(QStringLiteral("touch configuration %1 cannot be loaded: %2; touch is off")
                 .arg(QString::fromLocal8Bit(paths.config), text));
        return;
    case touch::ReaderRecord::HungUp:
        drop(QStringLiteral("touch device %1 hung up; touch is off").arg(device));
        return;
    case touch::ReaderRecord::ReadFailed: {
        const QString cause = record.error != 0
                                  ? errorText(record.error)
                                  : QStringLiteral("the driver takes nothing off the line");
        const QString failed =
            QStringLiteral("reading touch device %1 failed: %2").arg(device, cause);
        // A driver that takes nothing off the line or whose requests the device refuses, and
        // has never read a sample from it, is the wrong one for this line (Debian's evdev
        // configuration): a set-up fault. Anything else is the driver failing on what came down
        // the line (noise overruns touchkit's buffer), and a new reader starts afresh.
        const bool wrongDriver = record.error == 0 || record.error == ENOTTY ||
                                 record.error == ENODEV || record.error == ENXIO ||
                                 record.error == EINVAL || record.error == ENOSYS;
        if (sampled || !wrongDriver)
            restartLater(failed);
        else
            drop(failed + QStringLiteral("; touch is off"));
        return;
    }
    case touch::ReaderRecord::Stuck:
        restartLater(QStringLiteral("touch reader %1 took %2 bytes off %3 without a sample")
                         .arg(reader)
                         .arg(record.error)
                         .arg(device));
        return;
    default:
        return;
    }
}

void TouchInput::readerDied()
{
    const pid_t pid = reader;
    const int status = endReader();
    restartLater(QStringLiteral("touch reader %1 %2").arg(pid).arg(deathText(status)));
}

void TouchInput::restartLater(const QString &what)
{
    endReader();
    answered = true;
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    while (!deaths.empty() && now - deaths.front() > deathWindowMs)
        deaths.pop_front();
    deaths.push_back(now);
    const std::size_t allowed = readerSampled ? burstDeathsAllowed : deathsAllowed;
    pauseMs = deaths.size() <= allowed ? firstPauseMs : std::min(pauseMs * 2, longestPauseMs);
    logError(QStringLiteral("%1; starting a new reader in %2 ms").arg(what).arg(pauseMs));
    if (const auto release = tracker.lift())
        deliver(*release);
    restarted = true;
    restartTimer.start(pauseMs);
}

void TouchInput::drop(const QString &why)
{
    logError(why);
    off = true;
    answered = true;
    endReader();
    if (const auto release = tracker.lift())
        deliver(*release);
}

int TouchInput::endReader()
{
    delete notifier;
    notifier = nullptr;
    channel.reset();
    int status = 0;
    if (reader > 0) {
        // Killed first: the wait then never blocks the interface, and no zombie is left.
        ::kill(reader, SIGKILL);
        while (::waitpid(reader, &status, 0) < 0 && errno == EINTR) {
        }
    }
    reader = -1;
    return status;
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
    const QPointF global(step.position);
    const QPointF local(target->mapFromGlobal(step.position));
    // Delivered before this returns, as a sent event was: a page sees a tap in the wake that
    // read it. The time is milliseconds of a monotonic clock since the first touch; in the
    // platform's `ulong` it wraps only after 49 days of touching.
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        target, static_cast<ulong>(step.timeMs), local, global, buttons, button, type);
}
