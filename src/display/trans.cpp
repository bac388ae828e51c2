// SPDX-License-Identifier: MIT
#include "trans.h"

#include "print_log.h"
#include "unique_fd.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <syslog.h>
#include <unistd.h>

namespace
{

constexpr const char *attributeWindow = "/dev/fb/2";
constexpr const char *videoLayer = "/dev/fb/3";

// The window is driven at the screen's size with two 4-bit blending levels per byte; the
// virtual height of two screens is what the display controller expects of it.
constexpr unsigned screenWidth = 640;
constexpr unsigned screenHeight = 480;
constexpr unsigned virtualHeight = 960;
constexpr unsigned bitsPerPixel = 4;

// Inclusive bounds in rows and byte columns of the window.
struct Rect {
    unsigned firstRow;
    unsigned lastRow;
    unsigned firstColumn;
    unsigned lastColumn;
};
// Opaque user-interface corner over the video (pixel columns 490 to 619).
constexpr Rect corner{380, 459, 245, 309};
// Overlay box in the middle of the screen (pixel columns 200 to 449).
constexpr Rect centre{170, 200, 100, 224};

// Blending level 7 in both pixels of a byte: the OSD alone.
constexpr unsigned char osdOnly = 0x77;
// Level 0 in both pixels: the video alone.
constexpr unsigned char videoOnly = 0x00;

// One 640 x 480 frame at two bytes per pixel, written as pixel pairs.
constexpr int blackWrites = 153600;
// 0x10801080 little-endian: Cb 0x80, Y 0x10, Cr 0x80, Y 0x10.
constexpr unsigned char blackPair[4] = {0x80, 0x10, 0x80, 0x10};

// The main thread at start-up, the splash thread and the bridge thread all switch layers; one
// lock keeps each pattern whole in the window.
std::mutex layerLock;
// Every pattern request so far, counted under layerLock: a later switch can tell whether
// another one came in between.
unsigned long switchCount = 0;

// A shared read-write mapping of a device, unmapped when it goes out of scope.
class Mapping
{
public:
    Mapping(int fd, std::size_t length) : length_(length)
    {
        void *address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address != MAP_FAILED)
            data_ = static_cast<unsigned char *>(address);
    }
    ~Mapping()
    {
        if (data_)
            ::munmap(data_, length_);
    }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;

    unsigned char *data() const { return data_; }

private:
    unsigned char *data_ = nullptr;
    std::size_t length_;
};

// Rows of the rectangle lie inside the 480 mapped rows; a column at or past the line length
// does not exist in a row, so it is skipped rather than spilling into the next row.
void fillRect(unsigned char *window, unsigned lineLength, const Rect &rect, unsigned char value)
{
    for (unsigned column = rect.firstColumn; column <= rect.lastColumn && column < lineLength;
         ++column) {
        for (unsigned row = rect.firstRow; row <= rect.lastRow; ++row)
            window[static_cast<std::size_t>(row) * lineLength + column] = value;
    }
}

// The body of setOsdTransparency; the caller holds layerLock.
int writePattern(int value, int mode)
{
    UniqueFd fd(::open(attributeWindow, O_RDWR | O_CLOEXEC));
    if (!fd.valid()) {
        logging::printAndLog(stderr, LOG_ERR,
                             "Encodedecode Error: Failed to open attribute window %s\n",
                             attributeWindow);
        return -1;
    }

    fb_fix_screeninfo fix{};
    if (::ioctl(fd.get(), FBIOGET_FSCREENINFO, &fix) < 0) {
        const int error = errno;
        logging::printAndLog(stderr, LOG_ERR,
                             "Encodedecode Error: Failed FBIOGET_FSCREENINFO on %s (%s)\n",
                             attributeWindow, std::strerror(error));
        return -1;
    }

    fb_var_screeninfo var{};
    if (::ioctl(fd.get(), FBIOGET_VSCREENINFO, &var) < 0) {
        logging::printAndLog(stderr, LOG_ERR,
                             "Encodedecode Error: Error reading variable information.\n");
        return -1;
    }

    // Only the size and depth are ours to set; the virtual width and the offsets stay as the
    // driver has them.
    var.xres = screenWidth;
    var.yres = screenHeight;
    var.yres_virtual = virtualHeight;
    var.bits_per_pixel = bitsPerPixel;
    if (::ioctl(fd.get(), FBIOPUT_VSCREENINFO, &var) < 0) {
        logging::printAndLog(stderr, LOG_ERR,
                             "Encodedecode Error: Failed ioctl FBIOPUT_VSCREENINFO on %s\n",
                             attributeWindow);
        return -1;
    }
    // The driver leaves the geometry it actually took in the structure.
    if (var.xres != screenWidth || var.yres != screenHeight || var.bits_per_pixel != bitsPerPixel) {
        logging::printAndLog(
            stderr, LOG_ERR,
            "Encodedecode Error: Failed to get the requested screen size: %dx%d at %d "
            "bpp\n",
            static_cast<int>(screenWidth), static_cast<int>(screenHeight),
            static_cast<int>(bitsPerPixel));
        return -1;
    }

    // The rows are addressed with the line length read before the reconfiguration. A window
    // that would reach past the memory the driver reports is refused as a failed mapping: a
    // driver refuses such a mapping itself, and a shorter backing file would fault on access.
    const std::uint64_t lineLength = fix.line_length;
    const std::uint64_t length = lineLength * screenHeight;
    if (length == 0 || length > fix.smem_len) {
        logging::printAndLog(stderr, LOG_ERR, "Encodedecode Error: Failed mmap on %s\n",
                             attributeWindow);
        return -1;
    }
    Mapping window(fd.get(), static_cast<std::size_t>(length));
    if (!window.data()) {
        logging::printAndLog(stderr, LOG_ERR, "Encodedecode Error: Failed mmap on %s\n",
                             attributeWindow);
        return -1;
    }

    const unsigned char fill = static_cast<unsigned char>(value);
    switch (mode) {
    case 0:
        std::memset(window.data(), fill, static_cast<std::size_t>(length));
        break;
    case 2:
        std::memset(window.data(), fill, static_cast<std::size_t>(length));
        fillRect(window.data(), fix.line_length, corner, osdOnly);
        break;
    case 3:
        fillRect(window.data(), fix.line_length, centre, osdOnly);
        break;
    case 4:
        fillRect(window.data(), fix.line_length, centre, videoOnly);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

int setOsdTransparency(int value, int mode)
{
    std::lock_guard<std::mutex> guard(layerLock);
    ++switchCount;
    return writePattern(value, mode);
}

unsigned long layerSwitchCount()
{
    std::lock_guard<std::mutex> guard(layerLock);
    return switchCount;
}

int trans_off_unless_switched_since(unsigned long seen)
{
    std::lock_guard<std::mutex> guard(layerLock);
    if (switchCount != seen)
        return 1;
    ++switchCount;
    return writePattern(osdOnly, 0);
}

int trans_fullvideo()
{
    return setOsdTransparency(videoOnly, 0);
}

int trans_off()
{
    return setOsdTransparency(osdOnly, 0);
}

int trans_video()
{
    return setOsdTransparency(videoOnly, 2);
}

int handle_trans_cmd(int n)
{
    switch (n) {
    case 0:
        return trans_video();
    case 1:
        return trans_off();
    case 2:
        return setOsdTransparency(0x55, 2);
    default:
        return -1;
    }
}

void clear_fb()
{
    std::lock_guard<std::mutex> guard(layerLock);

    UniqueFd fd(::open(videoLayer, O_RDWR | O_CLOEXEC));
    if (!fd.valid()) {
        syslog(LOG_ERR, "[bridge] Framebuffer open failed");
        return;
    }
    // Short writes still count: the frame is a stream of pixel pairs from the start of the
    // device, and a device that takes less simply ends the frame early.
    for (int i = 0; i < blackWrites; ++i) {
        ssize_t written;
        do {
            written = ::write(fd.get(), blackPair, sizeof blackPair);
        } while (written < 0 && errno == EINTR);
        if (written < 0) {
            syslog(LOG_ERR, "[bridge] clearing framebuffer, write done or error");
            return;
        }
    }
}
