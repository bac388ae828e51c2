// SPDX-License-Identifier: MIT
#include "splash_screen.h"

#include "trans.h"
#include "unique_fd.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Path of the frame file to copy; the digit after "splash" selects the frame.
char fn[64] = "/opt/zabu/data/splash1.yuv";
// Nonzero while the animation is to go on; cleared by the main thread.
std::atomic<int> running{1};
// Number of the frame last selected, 1 to 3.
int seq = 1;

constexpr const char *splashDevice = "/dev/fb3";
constexpr std::size_t copyBufferSize = 10240;
constexpr int frameCount = 3;
constexpr std::size_t frameDigit = sizeof "/opt/zabu/data/splash" - 1;

} // namespace

SplashScreen::SplashScreen() : QThread(nullptr) {}

SplashScreen::~SplashScreen()
{
    stop();
    quit();
    wait();
}

int SplashScreen::init()
{
    return load();
}

int SplashScreen::load()
{
    UniqueFd frame(::open(fn, O_RDONLY | O_CLOEXEC));
    if (!frame.valid())
        return -1;
    UniqueFd device(::open(splashDevice, O_WRONLY | O_CLOEXEC));
    if (!device.valid())
        return -1;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[copyBufferSize]);
    if (!buffer)
        return -1;

    // A failing or short write is not noticed: whatever the device takes is shown, and the
    // file is still read to its end.
    for (;;) {
        const ssize_t got = ::read(frame.get(), buffer.get(), copyBufferSize);
        if (got <= 0)
            break;
        const ssize_t written = ::write(device.get(), buffer.get(), static_cast<std::size_t>(got));
        (void)written;
    }
    return 0;
}

void SplashScreen::stop()
{
    running = 0;
}

void SplashScreen::run()
{
    // The thread starts right after start-up has switched to full video. Any switch after that
    // (the bridge acting on a call's video, even before stop()) is newer than the interface
    // switch this thread makes at its end, which must then not undo it.
    const unsigned long switchesAtStart = layerSwitchCount();
    while (running) {
        QThread::sleep(1);
        if (++seq > frameCount)
            seq = 1;
        fn[frameDigit] = static_cast<char>('0' + seq);
        load();
    }
    // The last frame stays one second more; meanwhile the interface has been drawn on the OSD.
    QThread::sleep(1);
    trans_off_unless_switched_since(switchesAtStart);
    exec();
}
