// SPDX-License-Identifier: MIT
#include "wexo/wexo.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mqueue.h>

namespace
{

struct QueueSlot {
    int number;
    const char *name;
    std::atomic<bool> ready{false};
};

QueueSlot slots[] = {
    {0, "/VondPhoneCmdQ", {}},
    {4, "/DorixCmdQ", {}},
    {5, "/VondSnapshotQ", {}},
};

QueueSlot *slotFor(int queue)
{
    for (auto &slot : slots) {
        if (slot.number == queue)
            return &slot;
    }
    return nullptr;
}

// Owns one send descriptor for the length of one send.
class SendHandle
{
public:
    explicit SendHandle(const char *name) : mq(mq_open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~SendHandle()
    {
        if (mq != (mqd_t)-1)
            mq_close(mq);
    }
    SendHandle(const SendHandle &) = delete;
    SendHandle &operator=(const SendHandle &) = delete;
    bool isOpen() const { return mq != (mqd_t)-1; }
    mqd_t get() const { return mq; }

private:
    mqd_t mq;
};

} // namespace

extern "C" {

const char *wexo_queue_name(int queue)
{
    const QueueSlot *slot = slotFor(queue);
    return slot ? slot->name : nullptr;
}

int wexo_cmd_init_queue(int queue)
{
    QueueSlot *slot = slotFor(queue);
    if (!slot)
        return -1;
    slot->ready.store(true);
    return 0;
}

int wexo_cmd_send(int queue, const char *text)
{
    QueueSlot *slot = slotFor(queue);
    if (!slot || !slot->ready.load() || !text)
        return -1;
    const size_t length = strnlen(text, WEXO_MAX_TEXT + 1);
    if (length > WEXO_MAX_TEXT)
        return -1;
    // Opened per send, not kept: a receiver that restarts recreates its queue, and a kept
    // descriptor would go on filling the unlinked old one.
    SendHandle handle(slot->name);
    if (!handle.isOpen())
        return -1;
    int rc;
    do {
        rc = mq_send(handle.get(), text, length, 0);
    } while (rc == -1 && errno == EINTR);
    return rc == 0 ? 0 : -1;
}

int wexo_cmd_delete_queue(int queue)
{
    QueueSlot *slot = slotFor(queue);
    if (!slot)
        return -1;
    slot->ready.store(false);
    return 0;
}

} // extern "C"
