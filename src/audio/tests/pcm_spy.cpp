// SPDX-License-Identifier: MIT
#include "pcm_spy.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// The linker's --wrap option fixes these names: __wrap_X receives the calls of X, and __real_X is
// the library's X. They cannot be named otherwise.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
// The library's own functions, reached through these names once the spy has recorded or changed a
// call.
snd_pcm_sframes_t __real_snd_pcm_writei(snd_pcm_t *pcm, const void *buffer, snd_pcm_uframes_t size);
int __real_snd_pcm_pause(snd_pcm_t *pcm, int enable);
int __real_snd_pcm_close(snd_pcm_t *pcm);
int __real_snd_pcm_hw_params_set_rate_near(snd_pcm_t *pcm, snd_pcm_hw_params_t *params,
                                           unsigned int *val, int *dir);
int __real_snd_pcm_delay(snd_pcm_t *pcm, snd_pcm_sframes_t *delayp);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace pcm_spy
{
namespace
{

// Guards every spy variable below; a wrapped call can run on another thread while the test reads
// or sets them.
std::mutex mutex;
// Notified on each change a waiter may wait for: a new event, a held write, a release or a reset.
std::condition_variable changed;
std::vector<Event> recorded;
// The front entry is used up by the next write call; when empty, each write reaches the PCM.
std::deque<long> writeResults;
long writeLimit = 0;
unsigned int grantedRate = 0;
std::deque<long> delays;
// Counts each snd_pcm_delay call, scripted or not, since the last scriptDelays or reset.
int delayCalls = 0;
// holding asks writes to stop; held tells the test that a write is now waiting.
bool holding = false;
bool held = false;

void record(Event event)
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(event);
    changed.notify_all();
}

} // namespace

void reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
    writeResults.clear();
    writeLimit = 0;
    grantedRate = 0;
    delays.clear();
    delayCalls = 0;
    holding = false;
    changed.notify_all();
}

std::vector<Event> events()
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

std::vector<long> writes()
{
    // Works on a copy taken under the lock, so events can keep arriving while it filters.
    std::vector<long> frames;
    for (const Event &event : events()) {
        if (event.kind == Event::Write)
            frames.push_back(event.frames);
    }
    return frames;
}

int count(Event::Kind kind)
{
    int n = 0;
    for (const Event &event : events())
        n += event.kind == kind;
    return n;
}

void injectWriteResults(const std::vector<long> &results)
{
    std::lock_guard<std::mutex> lock(mutex);
    writeResults.assign(results.begin(), results.end());
}

void setWriteLimit(long frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    writeLimit = frames;
}

void setGrantedRate(unsigned int rate)
{
    std::lock_guard<std::mutex> lock(mutex);
    grantedRate = rate;
}

void scriptDelays(const std::vector<long> &script)
{
    // Also zeroes the query count, so delayQueries counts only the calls made after the script was
    // set.
    std::lock_guard<std::mutex> lock(mutex);
    delays.assign(script.begin(), script.end());
    delayCalls = 0;
}

int delayQueries()
{
    std::lock_guard<std::mutex> lock(mutex);
    return delayCalls;
}

void holdWrites()
{
    std::lock_guard<std::mutex> lock(mutex);
    holding = true;
}

void releaseWrites()
{
    std::lock_guard<std::mutex> lock(mutex);
    holding = false;
    changed.notify_all();
}

bool waitUntilHeld(int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for with a predicate returns the predicate's last value, so false means the time ran
    // out with no write held.
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return held; });
}

bool waitFor(const std::function<bool(const std::vector<Event> &)> &done, int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    // done runs with the mutex held, so it must not call events() or any other spy function that
    // locks it.
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(recorded); });
}

} // namespace pcm_spy

using namespace pcm_spy;

// The --wrap names again.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" snd_pcm_sframes_t __wrap_snd_pcm_writei(snd_pcm_t *pcm, const void *buffer,
                                                   snd_pcm_uframes_t size)
{
    long result = pass;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The write waits before it is recorded or passed on, so the test can act while a write is
        // in progress.
        if (holding) {
            held = true;
            changed.notify_all();
            changed.wait(lock, [] { return !holding; });
            held = false;
        }
        // Records the size asked, before the limit cuts it.
        recorded.push_back({Event::Write, long(size), pcm == nullptr});
        changed.notify_all();
        if (!writeResults.empty()) {
            result = writeResults.front();
            writeResults.pop_front();
        }
        // Only the frames handed to the PCM are cut; the real write then returns the shorter count
        // it wrote.
        if (writeLimit > 0 && size > snd_pcm_uframes_t(writeLimit))
            size = snd_pcm_uframes_t(writeLimit);
    }
    // An injected result is returned instead of writing; the lock is already released, so the real
    // write runs without it.
    if (result != pass)
        return result;
    return __real_snd_pcm_writei(pcm, buffer, size);
}

extern "C" int __wrap_snd_pcm_pause(snd_pcm_t *pcm, int enable)
{
    // Recorded as Pause for a non-zero enable and as Resume for zero; a null handle gets -EBADFD
    // without reaching the library.
    record({enable ? Event::Pause : Event::Resume, 0, pcm == nullptr});
    if (!pcm)
        return -EBADFD;
    return __real_snd_pcm_pause(pcm, enable);
}

extern "C" int __wrap_snd_pcm_close(snd_pcm_t *pcm)
{
    record({Event::Close, 0, pcm == nullptr});
    if (!pcm)
        return -EBADFD;
    return __real_snd_pcm_close(pcm);
}

extern "C" int __wrap_snd_pcm_hw_params_set_rate_near(snd_pcm_t *pcm, snd_pcm_hw_params_t *params,
                                                      unsigned int *val, int *dir)
{
    // The real call runs first, so the parameters hold the PCM's own rate; only the value reported
    // back is changed, and only on success.
    const int err = __real_snd_pcm_hw_params_set_rate_near(pcm, params, val, dir);
    std::lock_guard<std::mutex> lock(mutex);
    if (err == 0 && grantedRate != 0)
        *val = grantedRate;
    return err;
}

extern "C" int __wrap_snd_pcm_delay(snd_pcm_t *pcm, snd_pcm_sframes_t *delayp)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted before the script is consulted, so calls answered by the PCM count too.
        ++delayCalls;
        if (!delays.empty()) {
            *delayp = delays.front();
            delays.pop_front();
            return 0;
        }
    }
    return __real_snd_pcm_delay(pcm, delayp);
}
// NOLINTEND(bugprone-reserved-identifier)
