// SPDX-License-Identifier: MIT
#include "qml_system.h"

#include "blocking_call.h"
#include "phone_queue.h"
#include "unique_fd.h"
#include "write_all.h"

#include <QByteArray>
#include <QNetworkInterface>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

// Texts cross the process boundary as 8-bit text, ISO 8859-1 both ways.

namespace
{

const char backlightPath[] = "/sys/devices/platform/davinci_pwm0.0/backlight_duty";
const char phoneMainPidPath[] = "/var/run/vond-main.pid";
const char callStatusPath[] = "/var/run/call.status";
const char loopbackText[] = "127.0.0.1";
const int backlightMin = 0;
const int backlightMax = 10;
const int callStatusMax = 100;

void logAt(int priority, const QString &msg)
{
    // The page's text is an argument, never the format: "%n" in it stays text.
    syslog(priority, "[qml] %s", msg.toLatin1().constData());
}

} // namespace

QString chooseIpAddr(const QList<QHostAddress> &addresses)
{
    QString loopback = QString::fromLatin1(loopbackText);
    for (const QHostAddress &address : addresses) {
        QString text = address.toString();
        if (text != loopback)
            return text;
    }
    return loopback;
}

QmlSystem::QmlSystem(DeviceAccess access) : QObject(nullptr), access(access) {}

void QmlSystem::sendPhoneMsg(QString msg)
{
    if (access == DeviceAccess::None)
        return;
    {
        // Only whether the phone process left its pid file matters, not what it holds.
        // O_NONBLOCK keeps the GUI thread from hanging should the path ever be a FIFO.
        const UniqueFd presence(::open(phoneMainPidPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!presence.valid()) {
            wexo_cmd_send(INTERFACE_QUEUE, "qml call error");
            return;
        }
    }
    wexo_cmd_send(PHONE_QUEUE, msg.toLatin1().constData());
}

void QmlSystem::setDisplay(QString mode)
{
    if (access == DeviceAccess::None)
        return;
    if (mode == QLatin1String("video"))
        wexo_cmd_send(INTERFACE_QUEUE, "trans 0");
    else if (mode == QLatin1String("ui"))
        wexo_cmd_send(INTERFACE_QUEUE, "trans 1");
}

void QmlSystem::loge(QString msg)
{
    if (access == DeviceAccess::None)
        return;
    logAt(LOG_ERR, msg);
}

void QmlSystem::logi(QString msg)
{
    if (access == DeviceAccess::None)
        return;
    logAt(LOG_INFO, msg);
}

void QmlSystem::logd(QString msg)
{
    if (access == DeviceAccess::None)
        return;
    logAt(LOG_DEBUG, msg);
}

void QmlSystem::exec(QString msg)
{
    if (access == DeviceAccess::None)
        return;
    // The page waits for its command by design, however long it takes; meanwhile the GUI thread
    // is not stuck, and the watchdog is told so.
    const QByteArray command = msg.toLatin1();
    const watchdog::BlockingCall waiting(command.toStdString());
    // Running the page's shell line is what this call is for; its exit status is not used.
    const int status = std::system(command.constData());
    (void)status;
}

QString QmlSystem::getIpAddr()
{
    return chooseIpAddr(QNetworkInterface::allAddresses());
}

QString QmlSystem::getCallStatus()
{
    const UniqueFd file(::open(callStatusPath, O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return QString();

    char buffer[callStatusMax];
    ssize_t got;
    do {
        got = ::read(file.get(), buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return QString();
    // The phone process may leave a NUL behind its text; the text ends there.
    const size_t length = ::strnlen(buffer, static_cast<size_t>(got));
    return QString::fromLatin1(buffer, static_cast<int>(length));
}

void QmlSystem::setBrightness(int level)
{
    if (access == DeviceAccess::None)
        return;
    if (level < backlightMin || level > backlightMax)
        return;
    // A sysfs attribute is never created by its writer: without the driver nothing happens.
    const UniqueFd file(::open(backlightPath, O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.valid())
        return;
    const QByteArray text = QByteArray::number(level);
    writeAll(file.get(), text.constData(), static_cast<size_t>(text.size()));
}
