// SPDX-License-Identifier: MIT
// The click sound and the speaker volume. A play request from the GUI thread only raises the play
// signal; the tone thread keeps the stream open and paused and plays one click per signal taken.

#include "qml_media.h"

#include "alsa.h"
#include "blocking_call.h"
#include "phone_queue.h"
#include "print_log.h"
#include "unique_fd.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <syslog.h>

namespace
{

// 20 ms at 8 kHz: one period of the stream.
constexpr int block_samples = 160;

// A signal that is either raised or lowered: raising it again changes nothing, so requests
// made before the tone thread takes it give one click.
struct PlaySignal {
    std::mutex mutex;
    std::condition_variable cond;
    bool raised = true;
};

PlaySignal tone_playing;
// 1 while the tone thread is to go on. Written under tone_playing.mutex, so that the thread
// cannot miss the wake-up of the destructor.
std::atomic<int> tone_running{0};

// The loaded sound. The tone thread takes its own reference for a click, so that a new sound
// replaces the old one without waiting and the old samples live until that click is written.
std::mutex tone_lock;
int tone_nsample = 0;
std::shared_ptr<const std::vector<int16_t>> tone_buffer;

const std::array<int16_t, block_samples> tone_silence{};

pthread_t thr_tone;
bool tone_started = false;

using FilePtr = UniqueFile;

uint16_t le16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Moves forward by `count` bytes. A count that a seek offset cannot hold (a 32-bit long) is
// refused rather than turned into a step backwards, which could walk the same chunks forever.
int skip(FILE *file, unsigned long count)
{
    if (count > static_cast<unsigned long>(LONG_MAX))
        return -1;
    return std::fseek(file, static_cast<long>(count), SEEK_CUR);
}

bool chunk_id(const unsigned char *id)
{
    if (id[0] == ' ')
        return false;
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;
    }
    return true;
}

// RIFF puts a pad byte after a chunk of odd length, yet click sounds stored on devices were also
// written without one, the next header following at once. Both are read: the pad byte is skipped
// only where the header read after it has a chunk identifier and the one read without it has none.
int skip_pad(FILE *file)
{
    unsigned char next[5];
    const size_t got = std::fread(next, 1, sizeof next, file);
    if (std::fseek(file, -static_cast<long>(got), SEEK_CUR) != 0)
        return -1;
    const bool direct = got >= 4 && chunk_id(next);
    const bool padded = got == sizeof next && chunk_id(next + 1);
    if (padded && !direct)
        return std::fseek(file, 1, SEEK_CUR);
    return 0;
}

void print_line(const char *text)
{
    logging::printAndLog(stdout, LOG_ERR, "%s\n", text);
    std::fflush(stdout);
}

void play_click()
{
    std::shared_ptr<const std::vector<int16_t>> sound;
    int nsample = 0;
    {
        std::lock_guard<std::mutex> lock(tone_lock);
        sound = tone_buffer;
        nsample = tone_nsample;
    }
    // Nothing loaded: the request is taken and the stream stays paused.
    if (!sound || nsample <= 0)
        return;
    alsa_resume();
    const int16_t *samples = sound->data();
    for (int done = 0; done < nsample; done += block_samples)
        alsa_write(samples + done, std::min(block_samples, nsample - done));
    alsa_write(tone_silence.data(), block_samples);
    // Pausing at once would hold the click back in the ring buffer until the next one.
    alsa_wait_played(block_samples);
    alsa_pause();
}

bool start_tone_thread()
{
    {
        std::lock_guard<std::mutex> lock(tone_playing.mutex);
        tone_playing.raised = false;
        tone_running = 1;
    }
    if (pthread_create(&thr_tone, nullptr, tone_run, nullptr) != 0) {
        tone_running = 0;
        return false;
    }
    pthread_setname_np(thr_tone, "tone");
    return true;
}

} // namespace

void *tone_run(void *)
{
    // The stream exists only if the open succeeds; a failed open leaves phandle alone.
    phandle = nullptr;
    alsa_init();
    const bool stream_open = phandle != nullptr;
    if (stream_open)
        alsa_pause();

    for (;;) {
        bool play = false;
        {
            std::unique_lock<std::mutex> lock(tone_playing.mutex);
            tone_playing.cond.wait(lock, [] { return tone_playing.raised || tone_running == 0; });
            play = tone_playing.raised;
            tone_playing.raised = false;
        }
        // A request made before the end is still played; the end alone plays nothing.
        if (play && stream_open)
            play_click();
        if (tone_running == 0)
            break;
    }

    if (stream_open) {
        alsa_resume();
        alsa_delete();
        phandle = nullptr;
    }
    return nullptr;
}

int read_samples(FILE *file, int length, std::vector<int16_t> *out)
{
    std::vector<int16_t> samples;
    out->clear();
    if (length <= 0)
        return 0;
    size_t wanted = static_cast<size_t>(length) / 2;

    struct stat info = {};
    const int fd = fileno(file);
    const off_t position = ftello(file);
    if (fd >= 0 && position >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // A regular file tells what it holds: a longer declared length gets no more samples than
        // that, and whatever a short read still leaves out plays as silence.
        const off_t left = info.st_size > position ? info.st_size - position : 0;
        if (static_cast<uint64_t>(left / 2) < wanted)
            wanted = static_cast<size_t>(left / 2);
        if (wanted > max_click_samples)
            return -1;
        samples.resize(wanted);
        size_t got = 0;
        while (got < wanted) {
            const size_t n = std::fread(samples.data() + got, 2, wanted - got, file);
            if (n == 0)
                break;
            got += n;
        }
    } else {
        // A stream of unknown size grows with what actually arrives, one sample past the bound
        // at most, which tells a sound that is too long.
        constexpr size_t step = 32768;
        wanted = std::min(wanted, max_click_samples + 1);
        size_t got = 0;
        while (got < wanted) {
            const size_t ask = std::min(step, wanted - got);
            samples.resize(got + ask);
            const size_t n = std::fread(samples.data() + got, 2, ask, file);
            got += n;
            if (n < ask)
                break;
        }
        samples.resize(got);
        if (got > max_click_samples)
            return -1;
    }
    for (int16_t &sample : samples)
        sample = qFromLittleEndian(sample);
    *out = std::move(samples);
    return 0;
}

QmlMedia::QmlMedia(DeviceAccess access) : QObject(nullptr), access(access) {}

QmlMedia::~QmlMedia()
{
    if (tone_started) {
        {
            std::lock_guard<std::mutex> lock(tone_playing.mutex);
            tone_running = 0;
        }
        tone_playing.cond.notify_one();
        pthread_join(thr_tone, nullptr);
        tone_started = false;
    }
    // The thread that played them is gone.
    std::lock_guard<std::mutex> lock(tone_lock);
    tone_buffer.reset();
    tone_nsample = 0;
}

int QmlMedia::parse_format(FILE *file, unsigned long length)
{
    unsigned char format[16];
    if (std::fread(format, 1, sizeof format, file) != sizeof format)
        return -1;
    const uint16_t tag = le16(format);
    const uint32_t rate = le32(format + 4);
    if (rate != 16000 && rate != 8000)
        return -1;
    if (tag != 1)
        return -1;
    if (length > sizeof format)
        return skip(file, length - sizeof format);
    return 0;
}

int QmlMedia::wave_parse_header(FILE *file, int *length)
{
    for (;;) {
        unsigned char header[8];
        // Nothing left, or a header cut short by the end of the file.
        if (std::fread(header, 1, sizeof header, file) != sizeof header)
            return -1;
        const uint32_t size = le32(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            if (size > static_cast<uint32_t>(INT_MAX))
                return -1;
            *length = static_cast<int>(size);
            return 0;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (parse_format(file, size) != 0 || ((size & 1) != 0 && skip_pad(file) != 0))
                return -1;
        } else if (std::memcmp(header, "RIFF", 4) == 0) {
            // The form type follows; the sub-chunks are walked as a flat sequence.
            unsigned char form[4];
            if (std::fread(form, 1, sizeof form, file) != sizeof form ||
                std::memcmp(form, "WAVE", 4) != 0)
                return -1;
        } else if (skip(file, size) != 0 || ((size & 1) != 0 && skip_pad(file) != 0)) {
            return -1;
        }
    }
}

void QmlMedia::setClickSound(QString filename)
{
    if (access == DeviceAccess::None)
        return;
    // One tone thread for the process: a later call only replaces the sound.
    if (!tone_started)
        tone_started = start_tone_thread();

    const QByteArray name = filename.toLatin1();
    FilePtr file(std::fopen(name.constData(), "rb"));
    if (!file) {
        logging::printAndLog(stdout, LOG_ERR, "cannot open file <%s>\n", name.constData());
        std::fflush(stdout);
        return;
    }
    int length = 0;
    if (wave_parse_header(file.get(), &length) != 0) {
        print_line("cannot parse header");
        return;
    }
    std::vector<int16_t> samples;
    if (read_samples(file.get(), length, &samples) != 0) {
        logging::printAndLog(stdout, LOG_ERR, "sound too long <%s>: more than %u samples\n",
                             name.constData(), static_cast<unsigned>(max_click_samples));
        std::fflush(stdout);
        return;
    }
    file.reset();
    auto sound = std::make_shared<const std::vector<int16_t>>(std::move(samples));

    std::lock_guard<std::mutex> lock(tone_lock);
    tone_nsample = static_cast<int>(sound->size());
    tone_buffer = std::move(sound);
}

void QmlMedia::playClickSound()
{
    if (access == DeviceAccess::None)
        return;
    {
        std::lock_guard<std::mutex> lock(tone_playing.mutex);
        if (tone_playing.raised)
            return;
        tone_playing.raised = true;
    }
    tone_playing.cond.notify_one();
}

void QmlMedia::setSpeakerVolume(QString level)
{
    if (access == DeviceAccess::None)
        return;
    static const int mixer_values[] = {0, 54, 63, 76, 90, 107, 127, 152, 180, 214, 255};

    bool ok = false;
    const int volume = level.toInt(&ok, 10);
    if (!ok) {
        print_line("Wrong input params for setSpeakerVolume");
        return;
    }
    if (volume < 0 || volume > 10) {
        print_line("Out of bounds input params for setSpeakerVolume");
        return;
    }
    // The command line holds only a number from the table.
    char command[32];
    std::snprintf(command, sizeof command, "amixer set uivol %d", mixer_values[volume]);
    int status = 0;
    {
        // A slow mixer is waited for, not taken for a hung interface.
        const watchdog::BlockingCall waiting(command);
        status = std::system(command);
    }
    (void)status;

    char text[16];
    std::snprintf(text, sizeof text, "spkvol %d", volume);
    wexo_cmd_send(PHONE_QUEUE, text);
}
