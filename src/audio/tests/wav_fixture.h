// SPDX-License-Identifier: MIT
#ifndef DORIX_AUDIO_TESTS_WAV_FIXTURE_H
#define DORIX_AUDIO_TESTS_WAV_FIXTURE_H

// Small WAV files built in the tests, chunk by chunk, so that each one shows one case.

#include <QByteArray>
#include <QVector>

#include <cstdint>

namespace wav
{

inline QByteArray le16(uint16_t value)
{
    QByteArray bytes;
    bytes.append(char(value & 0xff));
    bytes.append(char(value >> 8));
    return bytes;
}

inline QByteArray le32(uint32_t value)
{
    return le16(uint16_t(value & 0xffff)) + le16(uint16_t(value >> 16));
}

// A chunk whose header declares `declared` bytes, whatever the body holds.
inline QByteArray chunk(const char *id, uint32_t declared, const QByteArray &body)
{
    return QByteArray(id, 4) + le32(declared) + body;
}

inline QByteArray chunk(const char *id, const QByteArray &body)
{
    return chunk(id, uint32_t(body.size()), body);
}

inline QByteArray fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t align = uint16_t(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

inline QByteArray fmt(uint32_t rate = 8000, uint16_t tag = 1, uint16_t channels = 1,
                      uint16_t bits = 16)
{
    return chunk("fmt ", fmtBody(tag, channels, rate, bits));
}

// "RIFF" with the form type `form`; its declared length is right but is never looked at.
inline QByteArray riff(const QByteArray &inner, const char *form = "WAVE")
{
    return chunk("RIFF", uint32_t(4 + inner.size()), QByteArray(form, 4) + inner);
}

// n distinct samples, none of them zero, so that silence and sound cannot be mistaken.
inline QVector<int16_t> samples(int n, int seed = 1)
{
    QVector<int16_t> values;
    for (int i = 0; i < n; ++i)
        values.append(int16_t(((i * 37 + seed * 1000) % 30000 + 1) * (i % 2 ? -1 : 1)));
    return values;
}

inline QByteArray pcm(const QVector<int16_t> &values)
{
    QByteArray bytes;
    for (int16_t value : values)
        bytes += le16(uint16_t(value));
    return bytes;
}

inline QByteArray data(const QVector<int16_t> &values)
{
    return chunk("data", pcm(values));
}

// The usual file: RIFF/WAVE, "fmt " at 8 kHz, "data".
inline QByteArray plain(const QVector<int16_t> &values, uint32_t rate = 8000)
{
    return riff(fmt(rate) + data(values));
}

} // namespace wav

#endif
