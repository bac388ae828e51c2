// SPDX-License-Identifier: MIT
// The playback stream over the `file` PCM of the test's own ALSA configuration; the spy makes the
// PCM misbehave where a case needs it.

#include "alsa.h"
#include "alsa_home.h"
#include "pcm_spy.h"
#include "stdout_capture.h"
#include "wav_fixture.h"

#include <QTest>

#include <cerrno>

using pcm_spy::pass;

// Each case works on the stream's global settings and handle, so init puts them back to known
// values before every case and each case closes what it opens.
class AlsaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openConfiguresStream();
    void grantedTimesWrittenBack_data();
    void grantedTimesWrittenBack();
    void openFailureLeavesHandle();
    void rateMismatch();
    void write_data();
    void write();
    void waitPlayed_data();
    void waitPlayed();
    void waitPlayedGivesUp();

private:
    AlsaHome home_;
};

// Lets QFETCH carry the std::vector<long> columns of the data tables: injected write results,
// expected write sizes and scripted delays.
Q_DECLARE_METATYPE(std::vector<long>)

namespace
{

// Copies the fixture's first n samples into a std::vector, the type alsa_write reads from and
// capture() returns for comparison.
std::vector<int16_t> firstSamples(int n)
{
    const QVector<int16_t> values = wav::samples(n);
    return std::vector<int16_t>(values.begin(), values.end());
}

// Expected messages are built from ALSA's own text for the code, so they match the wording of the
// installed library.
QByteArray errorText(int err)
{
    return QByteArray(snd_strerror(err));
}

} // namespace

// HOME must point at the test configuration before any PCM is opened, so it is set once for the
// whole run.
void AlsaTest::initTestCase()
{
    QVERIFY(home_.setUp());
}

// The capture file is removed so that each case compares only the samples it wrote itself.
void AlsaTest::init()
{
    pcm_spy::reset();
    device = "ui";
    buffer_time = 500000;
    period_time = 20000;
    buffer_size = 0;
    period_size = 0;
    phandle = nullptr;
    home_.clearCapture();
}

// Puts back the PCM name that a case may have pointed at a missing device.
void AlsaTest::cleanup()
{
    device = "ui";
}

void AlsaTest::openConfiguresStream()
{
    StdoutCapture out;
    QCOMPARE(alsa_init(), 0);
    QCOMPARE(out.text(), QByteArray());

    // 500 ms and 20 ms at 8000 Hz give 8000 × 0.5 = 4000 frames of buffer and 8000 × 0.02 = 160
    // frames per period.
    QCOMPARE(buffer_time, 500000u);
    QCOMPARE(period_time, 20000u);
    QCOMPARE(buffer_size, snd_pcm_uframes_t(4000));
    QCOMPARE(period_size, snd_pcm_uframes_t(160));
    QCOMPARE(snd_pcm_state(phandle), SND_PCM_STATE_PREPARED);

    // Reads back what the PCM was given: interleaved 16-bit little-endian mono at 8000 Hz.
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    QCOMPARE(snd_pcm_hw_params_current(phandle, hw), 0);
    snd_pcm_access_t access;
    snd_pcm_format_t format;
    unsigned int channels = 0;
    unsigned int rate = 0;
    QCOMPARE(snd_pcm_hw_params_get_access(hw, &access), 0);
    QCOMPARE(access, SND_PCM_ACCESS_RW_INTERLEAVED);
    QCOMPARE(snd_pcm_hw_params_get_format(hw, &format), 0);
    QCOMPARE(format, SND_PCM_FORMAT_S16_LE);
    QCOMPARE(snd_pcm_hw_params_get_channels(hw, &channels), 0);
    QCOMPARE(channels, 1u);
    QCOMPARE(snd_pcm_hw_params_get_rate(hw, &rate, nullptr), 0);
    QCOMPARE(rate, 8000u);

    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    QCOMPARE(snd_pcm_sw_params_current(phandle, sw), 0);
    snd_pcm_uframes_t threshold = 0;
    snd_pcm_uframes_t availMin = 0;
    QCOMPARE(snd_pcm_sw_params_get_start_threshold(sw, &threshold), 0);
    // Playback starts once one period, 160 frames, is queued, and the stream counts as ready for
    // writing when a period is free.
    QCOMPARE(threshold, snd_pcm_uframes_t(160));
    QCOMPARE(snd_pcm_sw_params_get_avail_min(sw, &availMin), 0);
    QCOMPARE(availMin, snd_pcm_uframes_t(160));

    QCOMPARE(alsa_delete(), 0);
}

void AlsaTest::grantedTimesWrittenBack_data()
{
    QTest::addColumn<unsigned int>("askedBuffer");
    QTest::addColumn<unsigned int>("askedPeriod");

    // One frame is 125 us: a buffer time between frames is granted as whole frames.
    QTest::newRow("odd buffer and period times") << 123456u << 20001u;
    // 100003 us is 800.024 frames and 10007 us is 80.056 frames, neither a whole number, so the
    // PCM cannot grant them exactly.
    QTest::newRow("short buffer, short period") << 100003u << 10007u;
}

void AlsaTest::grantedTimesWrittenBack()
{
    QFETCH(unsigned int, askedBuffer);
    QFETCH(unsigned int, askedPeriod);

    buffer_time = askedBuffer;
    period_time = askedPeriod;
    QCOMPARE(alsa_init(), 0);

    // What the stream was given is what the variables hold now.
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    QCOMPARE(snd_pcm_hw_params_current(phandle, hw), 0);
    unsigned int grantedBuffer = 0;
    unsigned int grantedPeriod = 0;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    QCOMPARE(snd_pcm_hw_params_get_buffer_time(hw, &grantedBuffer, nullptr), 0);
    QCOMPARE(snd_pcm_hw_params_get_period_time(hw, &grantedPeriod, nullptr), 0);
    QCOMPARE(snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames), 0);
    QCOMPARE(snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr), 0);
    QCOMPARE(alsa_delete(), 0);

    // Only the buffer time is sure to differ; the comparisons show that alsa_init wrote the
    // granted times and sizes back into the globals.
    QVERIFY(grantedBuffer != askedBuffer);
    QCOMPARE(buffer_time, grantedBuffer);
    QCOMPARE(period_time, grantedPeriod);
    QCOMPARE(buffer_size, bufferFrames);
    QCOMPARE(period_size, periodFrames);

    // The next open asks for what was granted, and gets it.
    QCOMPARE(alsa_init(), 0);
    QCOMPARE(alsa_delete(), 0);
    // Asking again for what was granted changes nothing, so the written-back values are stable
    // from one open to the next.
    QCOMPARE(buffer_time, grantedBuffer);
    QCOMPARE(period_time, grantedPeriod);
    QCOMPARE(buffer_size, bufferFrames);
    QCOMPARE(period_size, periodFrames);
}

void AlsaTest::openFailureLeavesHandle()
{
    // phandle gets the address of a local int, a non-null value that the failed open must leave as
    // it is.
    int marker = 0;
    auto *const before = reinterpret_cast<snd_pcm_t *>(&marker);
    phandle = before;
    // An unknown PCM name, for which the open fails with -ENOENT as the expected message shows.
    device = "dorix_test_no_such_pcm";

    StdoutCapture out;
    QCOMPARE(alsa_init(), -1);
    QCOMPARE(out.text(), "Playback open error: " + errorText(-ENOENT) + "\n");
    QCOMPARE(phandle, before);
    // The local int ends with this function, so its address is cleared from the global before
    // returning.
    phandle = nullptr;
}

void AlsaTest::rateMismatch()
{
    // The spy reports 8001 Hz as granted, one off the 8000 Hz asked; the expected output shows
    // both rates, then the -EINVAL failure.
    pcm_spy::setGrantedRate(8001);
    StdoutCapture out;
    QCOMPARE(alsa_init(), -1);
    QCOMPARE(out.text(), "Rate doesn't match (requested 8000Hz, get 8001Hz)\n"
                         "Setting of p_hwparams failed: " +
                             errorText(-EINVAL) + "\n");
    // The stream stays open for the caller to close.
    QVERIFY(phandle != nullptr);
    QCOMPARE(alsa_delete(), 0);
}

void AlsaTest::write_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<std::vector<long>>("results");
    QTest::addColumn<long>("limit");
    QTest::addColumn<int>("expected");
    QTest::addColumn<std::vector<long>>("calls");
    QTest::addColumn<int>("reached");
    QTest::addColumn<QByteArray>("message");

    using V = std::vector<long>;
    QTest::newRow("zero frames") << 0 << V{} << 0L << 0 << V{} << 0 << QByteArray();
    // A negative count is returned as it is, without any write.
    QTest::newRow("negative count") << -3 << V{} << 0L << -3 << V{} << 0 << QByteArray();
    QTest::newRow("one period") << 160 << V{} << 0L << 160 << V{160} << 160 << QByteArray();
    QTest::newRow("400 frames") << 400 << V{} << 0L << 400 << V{400} << 400 << QByteArray();
    // With at most 150 frames per call: 400 asked, 150 go; 250 asked, 150 go; 100 asked, all go.
    // The list holds the sizes asked, not those written.
    QTest::newRow("partial writes go on from there")
        << 400 << V{} << 150L << 400 << V{400, 250, 100} << 400 << QByteArray();
    // The injected -EPIPE or -ESTRPIPE is recovered without a message, and the whole 400 frames
    // are asked again.
    QTest::newRow("underrun recovered silently")
        << 400 << V{-EPIPE} << 0L << 400 << V{400, 400} << 400 << QByteArray();
    QTest::newRow("suspend recovered silently")
        << 400 << V{-ESTRPIPE} << 0L << 400 << V{400, 400} << 400 << QByteArray();
    // A call that writes 0 frames is not an error; the same 400 frames are asked again.
    QTest::newRow("nothing written, retried")
        << 400 << V{0} << 0L << 400 << V{400, 400} << 400 << QByteArray();
    // -EIO cannot be recovered: alsa_write prints the error, returns -1, and nothing reaches the
    // capture.
    QTest::newRow("error that recovery cannot repair")
        << 400 << V{-EIO} << 0L << -1 << V{400} << 0
        << "alsa write recover error: " + errorText(-EIO) + "\n";
    // The first call passes, but the limit lets only 160 frames through; the second, for the
    // remaining 240, fails, so the capture holds the first 160 samples.
    QTest::newRow("error after the first part")
        << 400 << V{pass, -EIO} << 160L << -1 << V{400, 240} << 160
        << "alsa write recover error: " + errorText(-EIO) + "\n";
}

void AlsaTest::write()
{
    QFETCH(int, frames);
    QFETCH(std::vector<long>, results);
    QFETCH(long, limit);
    QFETCH(int, expected);
    QFETCH(std::vector<long>, calls);
    QFETCH(int, reached);
    QFETCH(QByteArray, message);

    const std::vector<int16_t> sound = firstSamples(400);
    // The injected results and the limit are set after the open, right before the write under
    // test.
    QCOMPARE(alsa_init(), 0);
    pcm_spy::injectWriteResults(results);
    pcm_spy::setWriteLimit(limit);
    StdoutCapture out;
    const int result = alsa_write(sound.data(), frames);
    const QByteArray text = out.text();
    // The file PCM writes the capture only when the stream is closed, so stdout is read first,
    // then the stream is closed, then the capture is read.
    QCOMPARE(alsa_delete(), 0);

    QCOMPARE(result, expected);
    QCOMPARE(text, message);
    QCOMPARE(pcm_spy::writes(), calls);
    const std::vector<int16_t> written(sound.begin(), sound.begin() + reached);
    QCOMPARE(home_.capture(), written);
}

void AlsaTest::waitPlayed_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<std::vector<long>>("delays");
    QTest::addColumn<int>("queries");

    using V = std::vector<long>;
    // Delays of 560, 300 and 150 frames: the first two are above the 160 frames of silence, so the
    // wait asks three times and stops at 150.
    QTest::newRow("waits until only the silence is left") << true << V{560, 300, 150} << 3;
    QTest::newRow("already played") << true << V{100} << 1;
    // A delay equal to the silence already counts as played, after one query.
    QTest::newRow("exactly the silence left") << true << V{160} << 1;
    // Without a write the stream is not running, and the wait returns without asking for the
    // delay.
    QTest::newRow("stream not running") << false << V{560} << 0;
}

void AlsaTest::waitPlayed()
{
    QFETCH(bool, running);
    QFETCH(std::vector<long>, delays);
    QFETCH(int, queries);

    const std::vector<int16_t> sound = firstSamples(400);
    QCOMPARE(alsa_init(), 0);
    if (running) {
        // 400 frames pass the 160-frame start threshold, so the stream is running when the wait
        // begins.
        QCOMPARE(alsa_write(sound.data(), 400), 400);
        QCOMPARE(snd_pcm_state(phandle), SND_PCM_STATE_RUNNING);
    }
    pcm_spy::scriptDelays(delays);
    QCOMPARE(alsa_wait_played(160), 0);
    QCOMPARE(pcm_spy::delayQueries(), queries);
    QCOMPARE(alsa_delete(), 0);
}

void AlsaTest::waitPlayedGivesUp()
{
    // A device whose delay never drops must not keep the tone thread forever.
    buffer_time = 100000;
    const std::vector<int16_t> sound = firstSamples(400);
    QCOMPARE(alsa_init(), 0);
    QCOMPARE(alsa_write(sound.data(), 400), 400);
    // 100 ms at 8000 Hz is an 800-frame buffer; each delay reports it full, and the script is too
    // long to run out, so only a limit inside alsa_wait_played can end the wait.
    pcm_spy::scriptDelays(std::vector<long>(100000, 800));
    QCOMPARE(alsa_wait_played(160), 0);
    // Two or more queries show that it waited; fewer than the script's length show that it gave
    // up.
    QVERIFY(pcm_spy::delayQueries() >= 2);
    QVERIFY(pcm_spy::delayQueries() < 100000);
    QCOMPARE(alsa_delete(), 0);
}

QTEST_GUILESS_MAIN(AlsaTest)
#include "alsa_test.moc"
