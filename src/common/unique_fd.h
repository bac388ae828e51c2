#ifndef DORIX_UNIQUE_FD_H
#define DORIX_UNIQUE_FD_H

#include <unistd.h>

// Owns one file descriptor and closes it when it goes out of scope, so that no return path
// of the device code leaves a device open. -1 means "not open".
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor held, if any, and takes `other`.
    void reset(int other = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other;
    }

private:
    int fd_ = -1;
};

#endif
