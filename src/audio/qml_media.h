// SPDX-License-Identifier: MIT
#ifndef DORIX_QML_MEDIA_H
#define DORIX_QML_MEDIA_H

#include "device_access.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The pages' sound service: a click sound played by the tone thread, and the speaker volume.
// One instance per process; the click sound's state is process-wide. Without device access
// every call is accepted and does nothing: no tone thread, no sound, no mixer, no message.
class QmlMedia : public QObject
{
    Q_OBJECT

public:
    explicit QmlMedia(DeviceAccess access = DeviceAccess::Real);
    // Ends the tone thread (without one more click) and waits for it, so that the stream is
    // closed when the object is gone.
    ~QmlMedia() override;

    // Walks the chunks of a WAV file up to "data": 0 with the data length in `length` and the
    // file at the first sample, or -1.
    int wave_parse_header(FILE *file, int *length);
    // Checks the body of a "fmt " chunk of `length` bytes: 0 when it is PCM at 8000 or 16000 Hz
    // and the file stands after the chunk, otherwise non-zero.
    int parse_format(FILE *file, unsigned long length);

public slots:
    void setClickSound(QString filename);
    void playClickSound();
    void setSpeakerVolume(QString level);

private:
    const DeviceAccess access;
};

// The longest click sound taken: 10 s at 8 kHz. A click lasts a few tens of milliseconds; the
// bound keeps a wrong file from taking the process's memory.
constexpr std::size_t max_click_samples = 80000;

// Reads the sound of a "data" chunk of `length` bytes from the file's position into `out`:
// at most as many 16-bit samples as the file still holds. Returns 0, or -1 with `out` empty
// when the sound would be longer than max_click_samples; no more than that is ever held.
int read_samples(FILE *file, int length, std::vector<int16_t> *out);

// The body of the tone thread; the argument is not used.
void *tone_run(void *);

#endif
