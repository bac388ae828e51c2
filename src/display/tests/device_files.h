// SPDX-License-Identifier: MIT
#ifndef DORIX_APP_TESTS_DEVICE_FILES_H
#define DORIX_APP_TESTS_DEVICE_FILES_H

// Aids for the display tests, which run inside the device sandbox: there the framebuffers are
// plain files, and the framebuffer stand-in (fbstub) answers the driver's ioctls on them.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testdev
{

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Rewrites the file in place (same inode), so that a file bound into the sandbox stays bound.
inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

// Bytes that none of the display patterns writes (0x80 to 0xbc, changing along the file), so
// that any byte a call touches shows.
inline QByteArray background(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(0x80 | (i % 61));
    return data;
}

// Where two images of the attribute window first differ, by row and byte column; empty when
// they are equal.
inline QString firstDifference(const QByteArray &got, const QByteArray &want, int lineLength)
{
    if (got.size() != want.size())
        return QStringLiteral("size %1, expected %2").arg(got.size()).arg(want.size());
    for (int i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            return QStringLiteral("offset %1 (row %2, byte column %3): 0x%4, expected 0x%5")
                .arg(i)
                .arg(lineLength > 0 ? i / lineLength : 0)
                .arg(lineLength > 0 ? i % lineLength : i)
                .arg(static_cast<unsigned char>(got[i]), 2, 16, QLatin1Char('0'))
                .arg(static_cast<unsigned char>(want[i]), 2, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

// Standard error of this process, caught in a file for the length of one call.
inline QByteArray captureStderr(const std::function<void()> &call)
{
    std::fflush(stderr);
    char path[] = "/tmp/display-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0)
        return QByteArrayLiteral("<no capture file>");
    ::unlink(path);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QByteArray text;
    ::lseek(file, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<int>(got));
    ::close(file);
    return text;
}

// The framebuffer stand-in reads its settings from the file named by FBSTUB_CONFIG at every
// call and logs every ioctl and refused write to the file named by FBSTUB_LOG; this points both
// into a directory of the test's own.
class FbStub
{
public:
    explicit FbStub(const QString &directory)
        : config_(directory + QStringLiteral("/fbstub.conf")),
          log_(directory + QStringLiteral("/fbstub.log"))
    {
        qputenv("FBSTUB_CONFIG", QFile::encodeName(config_));
        qputenv("FBSTUB_LOG", QFile::encodeName(log_));
    }

    // The stand-in keeps the geometry of the last FBIOPUT_VSCREENINFO until its settings text
    // changes; a serial number in a comment makes every setting a fresh driver state.
    bool set(const QString &settings)
    {
        ++serial_;
        const QString text = QStringLiteral("# setting %1\n").arg(serial_) + settings;
        return writeFile(config_, text.toLatin1());
    }
    void clearLog() { QFile::remove(log_); }
    QStringList log() const
    {
        const QString text = QString::fromLatin1(readFile(log_));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString config_;
    QString log_;
    int serial_ = 0;
};

// One syslog record: priority (facility * 8 + level) and the message after "ident: ".
struct SyslogRecord {
    int priority;
    QString message;
};

// Takes the sandbox's "/dev/log" for this process, so that the records of syslog() calls made
// here can be read back. Bound before the first syslog() call, so the C library connects to it.
class SyslogCapture
{
public:
    SyslogCapture()
    {
        ::unlink("/dev/log");
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SyslogCapture()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SyslogCapture(const SyslogCapture &) = delete;
    SyslogCapture &operator=(const SyslogCapture &) = delete;

    bool valid() const { return fd_ >= 0; }

    // Everything received since the last call. syslog() sends before it returns, so the
    // records of a finished call are all here.
    QList<SyslogRecord> take()
    {
        QList<SyslogRecord> records;
        char buffer[2048];
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got < 0)
                break;
            const QString text = QString::fromLatin1(buffer, static_cast<int>(got));
            SyslogRecord record{-1, text};
            if (text.startsWith(QLatin1Char('<'))) {
                const int close = text.indexOf(QLatin1Char('>'));
                record.priority = text.mid(1, close - 1).toInt();
                const int separator = text.indexOf(QLatin1String(": "), close);
                if (separator >= 0)
                    record.message = text.mid(separator + 2);
            }
            records.append(record);
        }
        return records;
    }

private:
    int fd_ = -1;
};

} // namespace testdev

#endif
