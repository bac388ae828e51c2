// SPDX-License-Identifier: MIT
// How quickly a click starts: the time from playClickSound() on the calling (GUI) thread to the
// first block of the sound handed to the PCM, and what the call itself costs that thread.
//
// The PCM "ui" is a `file` PCM over "null" in an ALSA configuration of the bench's own (HOME with
// an .asoundrc in a temporary directory). The moment of the hand-over is taken in a wrapper
// around snd_pcm_writei (linked with -Wl,--wrap), so the product carries no hook for it; the end of
// a click is seen in a wrapper around snd_pcm_pause.
//
//   click_bench [plays]     (default 2000)

#include "qml_media.h"

#include <alsa/asoundlib.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
snd_pcm_sframes_t __real_snd_pcm_writei(snd_pcm_t *pcm, const void *buffer, snd_pcm_uframes_t size);
int __real_snd_pcm_pause(snd_pcm_t *pcm, int enable);
}

namespace
{

using Clock = std::chrono::steady_clock;

std::mutex mutex;
std::condition_variable changed;
bool armed = false;           // a play request is being timed
Clock::time_point firstWrite; // when its first block reached the PCM
bool written = false;
int pauses = 0; // pauses asked for so far (one at the open, one per click)

QByteArray le16(uint16_t v)
{
    return QByteArray(1, char(v & 0xff)) + QByteArray(1, char(v >> 8));
}

QByteArray le32(uint32_t v)
{
    return le16(uint16_t(v & 0xffff)) + le16(uint16_t(v >> 16));
}

// A 400-sample (50 ms) click at 8 kHz.
QByteArray clickWav()
{
    QByteArray pcm;
    for (int i = 0; i < 400; ++i)
        pcm += le16(uint16_t((i * 731) & 0x7fff));
    const QByteArray fmt = le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    const QByteArray inner =
        QByteArray("WAVE") + "fmt " + le32(16) + fmt + "data" + le32(uint32_t(pcm.size())) + pcm;
    return QByteArray("RIFF") + le32(uint32_t(inner.size())) + inner;
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    double sum = 0;
    for (double v : values)
        sum += v;
    std::printf("%-44s n=%zu  p50=%9.2f us  p99=%9.2f us  max=%9.2f us  mean=%9.2f us\n", what,
                values.size(), at(0.5), at(0.99), values.back(), sum / double(values.size()));
}

} // namespace

extern "C" snd_pcm_sframes_t __wrap_snd_pcm_writei(snd_pcm_t *pcm, const void *buffer,
                                                   snd_pcm_uframes_t size)
{
    {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        if (armed && !written) {
            firstWrite = now;
            written = true;
        }
    }
    return __real_snd_pcm_writei(pcm, buffer, size);
}

extern "C" int __wrap_snd_pcm_pause(snd_pcm_t *pcm, int enable)
{
    const int result = __real_snd_pcm_pause(pcm, enable);
    if (enable) {
        std::lock_guard<std::mutex> lock(mutex);
        ++pauses;
        changed.notify_all();
    }
    return result;
}

int main(int argc, char **argv)
{
    const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    QTemporaryDir home;
    QFile rc(home.filePath(QStringLiteral(".asoundrc")));
    QFile wav(home.filePath(QStringLiteral("click.wav")));
    if (!home.isValid() || !rc.open(QIODevice::WriteOnly) || !wav.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "click_bench: cannot set up %s\n", qPrintable(home.path()));
        return 1;
    }
    rc.write("pcm.ui {\n    type file\n    slave.pcm \"null\"\n    file \"" +
             QFile::encodeName(home.filePath(QStringLiteral("ui.raw"))) +
             "\"\n    format \"raw\"\n}\n");
    rc.close();
    wav.write(clickWav());
    wav.close();
    ::unsetenv("ALSA_CONFIG_PATH");
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);

    std::vector<double> callCost;
    std::vector<double> firstBlock;
    {
        QmlMedia media;
        media.setClickSound(wav.fileName());
        {
            // The tone thread has opened the stream once it has paused it.
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(10), [] { return pauses >= 1; })) {
                std::fprintf(stderr, "click_bench: the stream did not open\n");
                return 1;
            }
        }
        for (int i = 0; i < plays; ++i) {
            // Clicks follow touches, far apart: the tone thread is back waiting by then.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            int pausesBefore = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                armed = true;
                written = false;
                pausesBefore = pauses;
            }
            const Clock::time_point start = Clock::now();
            media.playClickSound();
            const Clock::time_point returned = Clock::now();

            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return pauses > pausesBefore; }) ||
                !written) {
                std::fprintf(stderr, "click_bench: click %d did not play\n", i);
                return 1;
            }
            armed = false;
            callCost.push_back(micros(returned - start));
            firstBlock.push_back(micros(firstWrite - start));
        }
    }

    std::printf("click_bench: %d clicks of 400 samples, PCM \"ui\" = file over null\n", plays);
    report("playClickSound() on the calling thread", callCost);
    report("playClickSound() to first block at the PCM", firstBlock);
    return 0;
}
