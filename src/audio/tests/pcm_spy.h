// SPDX-License-Identifier: MIT
#ifndef DORIX_AUDIO_TESTS_PCM_SPY_H
#define DORIX_AUDIO_TESTS_PCM_SPY_H

// A test aid linked with -Wl,--wrap around a few ALSA calls: it records what the code under test
// hands to the PCM, can hold a write until the test lets it go, and can make the PCM misbehave.
// The calls themselves still reach the real PCM unless an error is injected.

#include <functional>
#include <vector>

namespace pcm_spy
{

struct Event {
    enum Kind { Write, Pause, Resume, Close };
    Kind kind;
    long frames;  // Write: frames handed over
    bool nullPcm; // the call was made on a null handle
};

// Forgets the events and every setting below.
void reset();
std::vector<Event> events();
// The frame counts of the writes, in order.
std::vector<long> writes();
int count(Event::Kind kind);

// Results of the next writes, one per call, instead of writing; `pass` lets that call write.
constexpr long pass = -1000000;
void injectWriteResults(const std::vector<long> &results);
// At most this many frames go to the PCM per write call; 0 for all.
void setWriteLimit(long frames);
// Makes snd_pcm_hw_params_set_rate_near grant this rate; 0 for what the PCM grants.
void setGrantedRate(unsigned int rate);
// Results of the next snd_pcm_delay calls (the delay reported); none left: the PCM's own.
void scriptDelays(const std::vector<long> &script);
int delayQueries();

// While held, a write waits before it reaches the PCM.
void holdWrites();
void releaseWrites();
// Waits until a write is being held; false after `ms` milliseconds.
bool waitUntilHeld(int ms = 5000);
// Waits until `done` holds for the events; false after `ms` milliseconds.
bool waitFor(const std::function<bool(const std::vector<Event> &)> &done, int ms = 5000);

} // namespace pcm_spy

#endif
