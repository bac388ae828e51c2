// SPDX-License-Identifier: MIT
// The playback stream of the click sound. Messages go to stdout, as the rest of the audio code's,
// and to syslog.

#include "alsa.h"

#include "print_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <syslog.h>

// Set by alsa_init only after snd_pcm_open succeeds; the other functions use it without a null
// check, so they belong after a successful alsa_init.
snd_pcm_t *phandle = nullptr;
const char *device = "ui";
// Microseconds, 500000 being half a second; alsa_wait_played derives its deadline from whatever
// value the last init left here.
unsigned int buffer_time = 500000;
// 20000 microseconds at 8000 Hz is 160 frames per period, the block size the click code writes.
unsigned int period_time = 20000;
snd_pcm_uframes_t buffer_size = 0;
snd_pcm_uframes_t period_size = 0;

namespace
{

const snd_pcm_access_t access_type = SND_PCM_ACCESS_RW_INTERLEAVED;
const snd_pcm_format_t sample_format = SND_PCM_FORMAT_S16_LE;
const unsigned int channels = 1;
// rate also turns the queued frame count into a sleep time in alsa_wait_played.
const unsigned int rate = 8000;

// Each step narrows the device's configuration space in a fixed order: access, format, channels,
// rate, then buffer and period time. Only snd_pcm_hw_params installs the result; the first failure
// is logged and its negative ALSA code returned, so buffer_size or period_size may already be
// updated when a later step fails.
int set_hwparams(snd_pcm_hw_params_t *params)
{
    int err = snd_pcm_hw_params_any(phandle, params);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR,
                             "Broken configuration for playback: no configurations available: %s\n",
                             snd_strerror(err));
        return err;
    }
    err = snd_pcm_hw_params_set_access(phandle, params, access_type);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Access type not available for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    err = snd_pcm_hw_params_set_format(phandle, params, sample_format);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Sample format not available for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    err = snd_pcm_hw_params_set_channels(phandle, params, channels);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR,
                             "Channels count (%i) not available for playbacks: %s\n", int(channels),
                             snd_strerror(err));
        return err;
    }
    unsigned int granted_rate = rate;
    err = snd_pcm_hw_params_set_rate_near(phandle, params, &granted_rate, nullptr);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Rate %iHz not available for playback: %s\n",
                             int(rate), snd_strerror(err));
        return err;
    }
    // A nearby rate is not accepted: the samples are fixed at 8000 Hz, so any other granted rate
    // ends the setup with -EINVAL.
    if (granted_rate != rate) {
        logging::printAndLog(stdout, LOG_ERR, "Rate doesn't match (requested %iHz, get %iHz)\n",
                             int(rate), int(granted_rate));
        return -EINVAL;
    }
    // dir receives which side of the request the granted value fell on, and is reused for the
    // period calls.
    int dir = 0;
    err = snd_pcm_hw_params_set_buffer_time_near(phandle, params, &buffer_time, &dir);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Unable to set buffer time %i for playback: %s\n",
                             int(buffer_time), snd_strerror(err));
        return err;
    }
    snd_pcm_uframes_t size = 0;
    err = snd_pcm_hw_params_get_buffer_size(params, &size);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Unable to get buffer size for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    buffer_size = size;
    // Asked for after the buffer time, so the period is chosen within the buffer already granted.
    err = snd_pcm_hw_params_set_period_time_near(phandle, params, &period_time, &dir);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Unable to set period time %i for playback: %s\n",
                             int(period_time), snd_strerror(err));
        return err;
    }
    err = snd_pcm_hw_params_get_period_size(params, &size, &dir);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Unable to get period size for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    period_size = size;
    err = snd_pcm_hw_params(phandle, params);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Unable to set hw params for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    return 0;
}

// Starts from the stream's current software parameters, which exist only once set_hwparams has
// installed hardware ones, so it runs second.
int set_swparams(snd_pcm_sw_params_t *params)
{
    int err = snd_pcm_sw_params_current(phandle, params);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR,
                             "Unable to determine current swparams for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    // Playback starts as soon as one period is queued.
    err = snd_pcm_sw_params_set_start_threshold(phandle, params, period_size);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR,
                             "Unable to set start threshold mode for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    // A blocked write goes on as soon as one period of room is free.
    err = snd_pcm_sw_params_set_avail_min(phandle, params, period_size);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Unable to set avail min for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    // No transfer alignment is set: current alsa-lib ignores it and marks the call deprecated.
    err = snd_pcm_sw_params(phandle, params);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Unable to set sw params for playback: %s\n",
                             snd_strerror(err));
        return err;
    }
    return 0;
}

// CLOCK_MONOTONIC is not moved by wall-clock changes; e.g. 3 s and 250000000 ns give 3250000 µs.
long long monotonic_us()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

int alsa_init(void)
{
    snd_pcm_hw_params_t *hwparams = nullptr;
    snd_pcm_sw_params_t *swparams = nullptr;
    // The alloca variants put the parameter blocks on this function's stack; they are released on
    // return, so neither outlives alsa_init.
    snd_pcm_hw_params_alloca(&hwparams);
    snd_pcm_sw_params_alloca(&swparams);

    // Opened into a local, so that a failed open leaves phandle as it was.
    snd_pcm_t *handle = nullptr;
    int err = snd_pcm_open(&handle, device, SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Playback open error: %s\n", snd_strerror(err));
        return -1;
    }
    // Stored before the parameter calls, which reach the stream only through phandle.
    phandle = handle;

    err = set_hwparams(hwparams);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Setting of p_hwparams failed: %s\n",
                             snd_strerror(err));
        return -1;
    }
    err = set_swparams(swparams);
    if (err < 0) {
        logging::printAndLog(stdout, LOG_ERR, "Setting of p_swparams failed: %s\n",
                             snd_strerror(err));
        return -1;
    }
    return 0;
}

// snd_pcm_writei may queue fewer frames than asked; the loop moves position past what was taken
// and writes the rest, e.g. 400 frames taken as 240 then 160.
int alsa_write(const int16_t *samples, int frames)
{
    if (frames <= 0)
        return frames;
    const int16_t *position = samples;
    snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(frames);
    while (left > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(phandle, position, left);
        if (written > 0) {
            snd_pcm_uframes_t done = static_cast<snd_pcm_uframes_t>(written);
            if (done > left)
                done = left;
            position += done;
            left -= done;
            continue;
        }
        // Underruns and suspends are repaired silently; the write goes on from where it was.
        const int err = snd_pcm_recover(phandle, static_cast<int>(written), 1);
        if (err < 0) {
            logging::printAndLog(stdout, LOG_ERR, "alsa write recover error: %s\n",
                                 snd_strerror(err));
            return -1;
        }
    }
    return frames;
}

int alsa_wait_played(int frames)
{
    // With the default buffer_time of 500000 µs, the wait ends at most one second after the call.
    const long long deadline = monotonic_us() + 2LL * buffer_time;
    for (;;) {
        // Outside the running state nothing is being played out, so waiting would not drain the
        // queue.
        if (snd_pcm_state(phandle) != SND_PCM_STATE_RUNNING)
            return 0;
        snd_pcm_sframes_t delay = 0;
        const int err = snd_pcm_delay(phandle, &delay);
        if (err < 0)
            return err;
        if (delay <= frames)
            return 0;
        const long long now = monotonic_us();
        if (now >= deadline)
            return 0;
        // Sleeps about as long as the excess takes to play: 480 queued frames against 160 leave
        // 320, which is 40000 µs at 8000 Hz, cut to the time left before the deadline.
        long long wait = (static_cast<long long>(delay) - frames) * 1000000 / rate;
        if (wait > deadline - now)
            wait = deadline - now;
        // Split into seconds and nanoseconds: 40000 µs becomes 0 s and 40000000 ns.
        const timespec pause{static_cast<time_t>(wait / 1000000),
                             static_cast<long>(wait % 1000000) * 1000};
        // State and delay are checked again after each sleep, so an early wake only costs another
        // round.
        nanosleep(&pause, nullptr);
    }
}

int alsa_pause(void)
{
    // 1 pauses and 0 resumes; ALSA's result is returned unchanged, negative when the device cannot
    // pause.
    return snd_pcm_pause(phandle, 1);
}

int alsa_resume(void)
{
    return snd_pcm_pause(phandle, 0);
}

int alsa_delete(void)
{
    return snd_pcm_close(phandle);
}
