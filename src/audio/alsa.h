// SPDX-License-Identifier: MIT
#ifndef DORIX_ALSA_H
#define DORIX_ALSA_H

// The one playback stream of the process: PCM "ui", 8 kHz mono S16_LE in 20 ms periods.
// Plain functions without locks; only the tone thread uses them.

#include <alsa/asoundlib.h>

// The header keeps to C, as its declarations do.
#include <stdint.h> // NOLINT(modernize-deprecated-headers)

#ifdef __cplusplus
extern "C" {
#endif

extern snd_pcm_t *phandle;
extern const char *device;
// Asked for by alsa_init; it writes the granted durations back, so that a later open asks for them.
extern unsigned int buffer_time;
extern unsigned int period_time;
// Granted by the last alsa_init, in frames.
extern snd_pcm_uframes_t buffer_size;
extern snd_pcm_uframes_t period_size;

// Opens `device` for playback and configures it. 0, or -1 after a message on stdout. A failed
// open leaves phandle as it was; a later failure leaves the stream open for alsa_delete.
int alsa_init(void);
// Writes `frames` frames from `samples`, blocking until all are queued. Returns `frames`; -1 when
// a write error outlives snd_pcm_recover; a count of 0 or less is returned as it is.
int alsa_write(const int16_t *samples, int frames);
// Waits until no more than `frames` frames are still queued, so that a pause after it does not
// hold back sound that was written but not yet heard. Gives up after twice the buffer time, or
// when the stream is not running. 0, or the negative ALSA error of the delay query.
int alsa_wait_played(int frames);
int alsa_pause(void);
int alsa_resume(void);
// Closes the stream; phandle is left as it is.
int alsa_delete(void);

#ifdef __cplusplus
}
#endif

#endif
