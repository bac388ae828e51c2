// SPDX-License-Identifier: MIT
#ifndef DORIX_UNIQUE_FD_H
#define DORIX_UNIQUE_FD_H

#include <cstdio>
#include <memory>
#include <mqueue.h>
#include <unistd.h>

// Owns one handle and releases it when it goes out of scope, so that no return path of the
// device code leaves a device, a queue or a file open.
template <typename Handle, Handle invalid, int (*release)(Handle)> class UniqueHandle
{
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;

    Handle get() const { return handle_; }
    bool valid() const { return handle_ != invalid; }
    // Releases the handle held, if any, and takes `other`.
    void reset(Handle other = invalid)
    {
        if (handle_ != invalid)
            release(handle_);
        handle_ = other;
    }

private:
    Handle handle_ = invalid;
};

// A file descriptor; -1 means "not open".
using UniqueFd = UniqueHandle<int, -1, ::close>;
// A message-queue descriptor; (mqd_t)-1 means "not open".
using UniqueMq = UniqueHandle<mqd_t, mqd_t(-1), ::mq_close>;

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
// A stdio stream.
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

#endif
