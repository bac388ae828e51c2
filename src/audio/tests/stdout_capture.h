// SPDX-License-Identifier: MIT
#ifndef DORIX_AUDIO_TESTS_STDOUT_CAPTURE_H
#define DORIX_AUDIO_TESTS_STDOUT_CAPTURE_H

// Collects what the code under test prints on stdout (descriptor 1) between construction and
// text(). The test's own output is held back meanwhile, so use it around the calls only.

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        if (!file_.open())
            return;
        saved_ = ::dup(STDOUT_FILENO);
        if (saved_ >= 0)
            ::dup2(file_.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QByteArray text()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    QTemporaryFile file_;
    int saved_ = -1;
};

#endif
