// SPDX-License-Identifier: MIT
// The sending side is judged by a reader on the receiving end of each queue.
#include "wexo/wexo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <mqueue.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A receiver that owns its queue, as the phone process or the bridge does.
class Receiver
{
public:
    // Unlinks any queue left by an earlier run first, because mq_open with O_CREAT ignores the
    // attributes when the queue already exists. The default size of 64 matches WEXO_MAX_TEXT, and
    // O_NONBLOCK makes receive() return false rather than wait.
    explicit Receiver(const char *name, long maxMessages = 8, long messageSize = 64) : name(name)
    {
        mq_unlink(name);
        mq_attr attr{};
        attr.mq_maxmsg = maxMessages;
        attr.mq_msgsize = messageSize;
        mq = mq_open(name, O_RDONLY | O_CREAT | O_NONBLOCK, 0660, &attr);
    }
    ~Receiver()
    {
        if (mq != (mqd_t)-1)
            mq_close(mq);
        mq_unlink(name.c_str());
    }
    bool ok() const { return mq != (mqd_t)-1; }
    // Empty optional-like: returns false when nothing is queued.
    bool receive(std::string &text)
    {
        // mq_receive fails unless the buffer is at least the queue's message size; 8192 covers
        // every queue these tests create.
        char buf[8192];
        ssize_t n = mq_receive(mq, buf, sizeof buf, nullptr);
        if (n < 0)
            return false;
        text.assign(buf, size_t(n));
        return true;
    }
    // Counts what sits in the queue without taking it, so a test can show that a dropped send left
    // nothing behind.
    long pending() const
    {
        mq_attr attr{};
        mq_getattr(mq, &attr);
        return attr.mq_curmsgs;
    }

private:
    std::string name;
    mqd_t mq = (mqd_t)-1;
};

class WexoTest : public ::testing::Test
{
protected:
    // The ready flags are process-wide in the library, so one test's init would otherwise let
    // another test's sends through.
    void TearDown() override
    {
        for (int q : {0, 4, 5})
            wexo_cmd_delete_queue(q);
    }
};

TEST_F(WexoTest, QueueNamesAreFixed)
{
    EXPECT_STREQ(wexo_queue_name(0), "/VondPhoneCmdQ");
    EXPECT_STREQ(wexo_queue_name(4), "/DorixCmdQ");
    EXPECT_STREQ(wexo_queue_name(5), "/VondSnapshotQ");
    EXPECT_EQ(wexo_queue_name(1), nullptr);
    // Numbers between the fixed ones, such as 3, have no slot, so both init and send refuse them.
    EXPECT_EQ(wexo_cmd_init_queue(3), -1);
    EXPECT_EQ(wexo_cmd_send(3, "x"), -1);
}

TEST_F(WexoTest, TextArrivesAsOneMessageWithoutTerminator)
{
    Receiver phone("/VondPhoneCmdQ");
    ASSERT_TRUE(phone.ok());
    ASSERT_EQ(wexo_cmd_init_queue(0), 0);
    EXPECT_EQ(wexo_cmd_send(0, "spkvol 5"), 0);
    EXPECT_EQ(wexo_cmd_send(0, "call start"), 0);
    std::string text;
    ASSERT_TRUE(phone.receive(text));
    EXPECT_EQ(text, "spkvol 5");
    ASSERT_TRUE(phone.receive(text));
    EXPECT_EQ(text, "call start");
    EXPECT_FALSE(phone.receive(text));
}

TEST_F(WexoTest, SixtyFourBytesPassAndLongerTextsAreRefusedWhole)
{
    Receiver snap("/VondSnapshotQ");
    wexo_cmd_init_queue(5);
    // strnlen stops at 65 bytes, so 64 counts as within the limit and 65 is over it and refused
    // without cutting.
    const std::string exact(64, 'x');
    EXPECT_EQ(wexo_cmd_send(5, exact.c_str()), 0);
    EXPECT_EQ(wexo_cmd_send(5, std::string(65, 'y').c_str()), -1);
    std::string text;
    ASSERT_TRUE(snap.receive(text));
    EXPECT_EQ(text, exact);
    EXPECT_FALSE(snap.receive(text));
}

TEST_F(WexoTest, SendBeforeInitOrAfterDeleteIsDropped)
{
    Receiver phone("/VondPhoneCmdQ");
    // The receiver exists here, so a -1 can only come from the missing init, and later from the
    // delete.
    EXPECT_EQ(wexo_cmd_send(0, "early"), -1);
    wexo_cmd_init_queue(0);
    wexo_cmd_delete_queue(0);
    EXPECT_EQ(wexo_cmd_send(0, "late"), -1);
    EXPECT_EQ(phone.pending(), 0);
    EXPECT_EQ(wexo_cmd_send(0, nullptr), -1);
}

TEST_F(WexoTest, NoReceiverReturnsAtOnceAndDoesNotCreateTheQueue)
{
    // Starts with no queue at all; send opens without O_CREAT, so it fails and the probe confirms
    // nothing was created.
    mq_unlink("/VondSnapshotQ");
    wexo_cmd_init_queue(5);
    EXPECT_EQ(wexo_cmd_send(5, "snapshot pres"), -1);
    mqd_t probe = mq_open("/VondSnapshotQ", O_RDONLY);
    EXPECT_EQ(probe, (mqd_t)-1);
    if (probe != (mqd_t)-1)
        mq_close(probe);
}

TEST_F(WexoTest, FullQueueReturnsAtOnce)
{
    // With room for two messages, the third mq_send on a non-blocking descriptor fails with EAGAIN
    // instead of waiting.
    Receiver phone("/VondPhoneCmdQ", 2);
    wexo_cmd_init_queue(0);
    EXPECT_EQ(wexo_cmd_send(0, "one"), 0);
    EXPECT_EQ(wexo_cmd_send(0, "two"), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wexo_cmd_send(0, "three"), -1);
    // Blocking would mean waiting for a reader that never comes; a second is ample margin.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(phone.pending(), 2);
}

TEST_F(WexoTest, ReceiverThatRecreatesItsQueueGetsLaterMessages)
{
    wexo_cmd_init_queue(0);
    {
        Receiver first("/VondPhoneCmdQ");
        // This message goes into the first queue, which the destructor then unlinks, so only
        // "after" can reach the second queue.
        EXPECT_EQ(wexo_cmd_send(0, "before"), 0);
    }
    Receiver second("/VondPhoneCmdQ");
    EXPECT_EQ(wexo_cmd_send(0, "after"), 0);
    std::string text;
    ASSERT_TRUE(second.receive(text));
    EXPECT_EQ(text, "after");
}

TEST_F(WexoTest, TooSmallReceiverMessageSizeDropsTheText)
{
    // The queue takes 8-byte messages: "spkvol 10" is 9 bytes and fails with EMSGSIZE, while
    // "spkvol1" is 7 bytes and fits.
    Receiver small("/VondPhoneCmdQ", 4, 8);
    wexo_cmd_init_queue(0);
    EXPECT_EQ(wexo_cmd_send(0, "spkvol 10"), -1);
    EXPECT_EQ(wexo_cmd_send(0, "spkvol1"), 0);
}

TEST_F(WexoTest, SendsFromTwoThreadsAllArrive)
{
    Receiver cmd("/DorixCmdQ", 10);
    wexo_cmd_init_queue(4);
    std::vector<std::string> got;
    auto sender = [](char tag) {
        // Each sender yields and retries while the 10-slot queue is full, so all 200 of its
        // messages are eventually queued.
        for (int i = 0; i < 200; ++i) {
            const std::string text = std::string(1, tag) + std::to_string(i);
            while (wexo_cmd_send(4, text.c_str()) != 0)
                std::this_thread::yield();
        }
    };
    std::thread a(sender, 'a'), b(sender, 'b');
    std::string text;
    // receive() does not block, so this loop spins until all 400 messages have been read.
    while (got.size() < 400) {
        if (cmd.receive(text))
            got.push_back(text);
    }
    a.join();
    b.join();
    // Only the order within each sender is checked; how the two threads interleave is not fixed.
    int nextA = 0, nextB = 0;
    for (const auto &t : got) {
        int &next = t[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(t.substr(1), std::to_string(next));
        ++next;
    }
    EXPECT_EQ(nextA, 200);
    EXPECT_EQ(nextB, 200);
}

} // namespace
