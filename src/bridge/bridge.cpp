// SPDX-License-Identifier: MIT
#include "bridge.h"

#include "phone_queue.h"
#include "presence.h"
#include "qml_config.h"
#include "trans.h"
#include "unique_fd.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mqueue.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr const char *sensorPath = "/dev/flexio/input";
constexpr const char *msgMaxPath = "/proc/sys/fs/mqueue/msg_max";

// Commands are interpreted over at most this many bytes, the phone process's longest text.
constexpr std::size_t cmdSize = WEXO_MAX_TEXT;
constexpr long cmdQueueDepth = 20;
constexpr std::size_t ioSize = 16;
constexpr int pollTimeoutMs = 1000;

// Cleared by stop() alone; read by the bridge thread before every poll.
std::atomic<int> running{1};
// QThread::wait() orders the loop's last use of the descriptors before release() through Qt's
// own lock; this one states the same order in a form that thread checkers can follow.
std::mutex loopEnded;
// Entry 0 the command queue, entry 1 the presence sensor; -1 is skipped by poll.
struct pollfd pfds[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
// The message being interpreted and its terminator.
char cmdbuf[cmdSize + 1];
char iobuf[ioSize];

UniqueMq cmdQueue;
// The presence sensor.
UniqueFd sensor;
// Receives whole messages of the queue's own size: a queue left behind with larger messages
// would otherwise fail every receive while poll keeps reporting it readable.
std::unique_ptr<char[]> rxbuf;
std::size_t rxsize = 0;

long systemQueueDepth()
{
    FILE *file = std::fopen(msgMaxPath, "re");
    if (!file)
        return -1;
    long value = -1;
    if (std::fscanf(file, "%ld", &value) != 1)
        value = -1;
    std::fclose(file);
    return value;
}

// Opens or creates the command queue. Without CAP_SYS_RESOURCE a queue may not hold more
// messages than fs.mqueue.msg_max allows (10 by default), and creating the full depth fails
// with EINVAL; a shallower queue still carries every command, so take the deepest one granted.
mqd_t openCmdQueue()
{
    const int flags = O_RDWR | O_CREAT | O_NONBLOCK;
    mq_attr attr{};
    attr.mq_maxmsg = cmdQueueDepth;
    attr.mq_msgsize = long(cmdSize);
    mqd_t mq = mq_open(interfaceQueueName, flags, 0770, &attr);
    if (mq != (mqd_t)-1 || errno != EINVAL)
        return mq;

    const long limit = systemQueueDepth();
    long depth = (limit > 0 && limit < cmdQueueDepth) ? limit : cmdQueueDepth - 1;
    for (; depth > 0; --depth) {
        attr.mq_maxmsg = depth;
        mq = mq_open(interfaceQueueName, flags, 0770, &attr);
        if (mq != (mqd_t)-1) {
            syslog(LOG_INFO, "[bridge] cmd queue created with %ld messages, the system limit",
                   depth);
            return mq;
        }
        if (errno != EINVAL)
            return mq;
    }
    return (mqd_t)-1;
}

// One whole message into rxbuf; the byte count, or -1.
ssize_t receiveMessage()
{
    ssize_t n;
    do {
        n = mq_receive(pfds[0].fd, rxbuf.get(), rxsize, nullptr);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Leftovers from before the start are dropped unread and unlogged.
void drainCmdQueue()
{
    while (running.load()) {
        const int ready = poll(pfds, 2, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(pfds[0].revents & POLLIN))
            return;
        if (receiveMessage() < 0 && errno != EAGAIN)
            return;
    }
}

// A sensor that has hung up or failed would report itself ready on every poll; it is given up
// rather than spinning the thread, and the commands go on.
void dropSensor()
{
    syslog(LOG_ERR, "[bridge] presence sensor device lost");
    sensor.reset();
    pfds[1].fd = -1;
}

QVariant text(const char *s)
{
    return QVariant(QString::fromLatin1(s));
}

} // namespace

Bridge::Bridge(QmlConfig *config, LayerSwitcher switcher)
    : QThread(nullptr), config(config), switchLayers(std::move(switcher))
{
}

void Bridge::switchDisplayLayers(LayerSwitch layers)
{
    switch (layers) {
    case LayerSwitch::FullVideo:
        trans_fullvideo();
        break;
    case LayerSwitch::Video:
        trans_video();
        break;
    case LayerSwitch::Off:
        trans_off();
        break;
    case LayerSwitch::None:
        break;
    }
}

int Bridge::init()
{
    // One bridge per process; a later one (after an earlier was stopped) runs again.
    running.store(1);
    pfds[0].fd = -1;
    pfds[1].fd = -1;

    rxbuf.reset();
    rxsize = 0;
    cmdQueue.reset(openCmdQueue());
    mq_attr attr{};
    if (cmdQueue.get() != (mqd_t)-1 && mq_getattr(cmdQueue.get(), &attr) == 0 &&
        attr.mq_msgsize > 0) {
        rxsize = std::max(std::size_t(attr.mq_msgsize), cmdSize);
        rxbuf.reset(new (std::nothrow) char[rxsize]);
    }
    if (cmdQueue.get() == (mqd_t)-1 || !rxbuf) {
        syslog(LOG_ERR, "[bridge] cannot init cmd queue");
        release();
        return -1;
    }
    pfds[0].fd = cmdQueue.get();
    pfds[0].events = POLLIN;
    drainCmdQueue();

    // Opened without waiting, so that the read below cannot hold up start-up on the GUI
    // thread; the loop reads in blocking mode once poll has reported data. Close-on-exec keeps
    // the device out of the shell commands the pages run.
    sensor.reset(::open(sensorPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (sensor.get() < 0) {
        // Commands still flow without presence events.
        syslog(LOG_ERR, "[bridge] cannot open presence sensor device");
        return 0;
    }
    pfds[1].fd = sensor.get();
    pfds[1].events = POLLIN;
    const ssize_t stale = ::read(sensor.get(), iobuf, ioSize);
    (void)stale;
    const int fl = fcntl(sensor.get(), F_GETFL);
    if (fl >= 0)
        fcntl(sensor.get(), F_SETFL, fl & ~O_NONBLOCK);
    return 0;
}

void Bridge::setVideoMode(int mode)
{
    videoMode = mode;
}

void Bridge::setHangupMode(int mode)
{
    hangupMode = mode;
}

void Bridge::stop()
{
    running.store(0);
    wexo_cmd_send(INTERFACE_QUEUE, "quit");
}

void Bridge::release()
{
    std::lock_guard<std::mutex> handOver(loopEnded);
    sensor.reset();
    pfds[1].fd = -1;
    cmdQueue.reset();
    pfds[0].fd = -1;
}

void Bridge::run()
{
    while (running.load()) {
        if (poll(pfds, 2, pollTimeoutMs) <= 0)
            continue;
        if (pfds[0].revents & POLLIN)
            processCmd();
        if (pfds[1].revents & POLLIN)
            processIO();
        else if (pfds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            dropSensor();
    }
    loopEnded.lock();
    loopEnded.unlock();
    // Nothing lives on this thread, but the loop is there for whoever posts to it; a quit()
    // made before it is entered makes exec() return at once (Qt 5.15 and 6 keep the request).
    exec();
}

void Bridge::processCmd()
{
    const ssize_t n = receiveMessage();
    if (n <= 0)
        return;
    const std::size_t length = std::min(std::size_t(n), cmdSize);
    std::memset(cmdbuf, 0, sizeof cmdbuf);
    std::memcpy(cmdbuf, rxbuf.get(), length);
    cmdbuf[length] = '\0';
    syslog(LOG_DEBUG, "[bridge] recv cmd: <%s>", cmdbuf);
    // The text ends at its first NUL, as the log line shows it.
    apply(interpretCommand(cmdbuf, strnlen(cmdbuf, length), videoMode, hangupMode));
}

void Bridge::apply(const CommandAction &action)
{
    if (action.reloadConfig && config)
        config->reload();
    if (action.pageText)
        emit QmlSignal(QVariant(*action.pageText));
    if (action.layers != LayerSwitch::None && switchLayers)
        switchLayers(action.layers);
}

void Bridge::processIO()
{
    const ssize_t n = ::read(pfds[1].fd, iobuf, ioSize);
    // A blocking read that yields nothing is the device's end of file: poll goes on reporting
    // it readable, and the thread would spin on it for good.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        dropSensor();
        return;
    }
    if (n <= 0)
        return;
    PresenceReport reports[ioSize / 2];
    const std::size_t count = readPresenceRecords(iobuf, std::size_t(n), reports);
    for (std::size_t i = 0; i < count; ++i) {
        if (reports[i] == PresenceReport::Ended) {
            emit QmlSignal(text("pres stop"));
        } else {
            emit QmlSignal(text("pres start"));
            wexo_cmd_send(SNAPSHOT_QUEUE, "snapshot pres");
        }
    }
}
