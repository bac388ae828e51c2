// SPDX-License-Identifier: MIT
// The click sound end to end within the process: QmlMedia, its tone thread and the playback
// stream, over the `file` PCM of the test's own ALSA configuration. The spy records what reaches
// the PCM and can hold a write, so that a request can be made while a click is being written.

#include "alsa.h"
#include "alsa_home.h"
#include "pcm_spy.h"
#include "qml_media.h"
#include "stdout_capture.h"
#include "wav_fixture.h"

#include <QDir>
#include <QTest>
#include <QThread>

#include <memory>

using Event = pcm_spy::Event;

class QmlMediaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void click_data();
    void click();
    void requestBeforeFirstSoundIsDropped();
    void endingPlaysNoMoreClick();
    void requestsDuringClickGiveOneMore();
    void secondSoundReplacesFirst();
    void replacingDuringClickKeepsOldSound();
    void failedLoad_data();
    void failedLoad();
    void failedLoadKeepsEarlierSound();
    void streamThatCannotBeOpened();
    void streamThatCannotBeConfigured();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);

    AlsaHome home_;
    std::unique_ptr<QmlMedia> media_;
};

Q_DECLARE_METATYPE(std::vector<long>)

namespace
{

std::vector<int16_t> toStd(const QVector<int16_t> &values)
{
    return std::vector<int16_t>(values.begin(), values.end());
}

// What one click leaves in the capture: the sound, then one block of silence.
std::vector<int16_t> clickOf(const QVector<int16_t> &sound)
{
    std::vector<int16_t> samples = toStd(sound);
    samples.insert(samples.end(), 160, 0);
    return samples;
}

std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<long> blocksOf(int nsample)
{
    std::vector<long> blocks;
    for (int done = 0; done < nsample; done += 160)
        blocks.push_back(std::min(160, nsample - done));
    blocks.push_back(160);
    return blocks;
}

std::vector<long> operator+(std::vector<long> a, const std::vector<long> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int countOf(const std::vector<Event> &events, Event::Kind kind)
{
    int n = 0;
    for (const Event &event : events)
        n += event.kind == kind;
    return n;
}

// The stream is paused once when it opens and once after each click.
bool clicksDone(int clicks)
{
    return pcm_spy::waitFor([clicks](const std::vector<Event> &events) {
        return countOf(events, Event::Pause) >= clicks + 1;
    });
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Waits until the tone thread sleeps, waiting for the next request.
bool toneThreadIdle()
{
    for (int tries = 0; tries < 500; ++tries) {
        const QStringList tasks =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const QString dir = QStringLiteral("/proc/self/task/") + task;
            QFile comm(dir + QStringLiteral("/comm"));
            if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "tone")
                continue;
            QFile stat(dir + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const int end = line.lastIndexOf(')');
            if (end > 0 && line.mid(end + 2, 1) == "S")
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

QString kinds(const std::vector<Event> &events)
{
    QString text;
    for (const Event &event : events)
        text += QLatin1Char("WPRC"[event.kind]);
    return text;
}

} // namespace

QString QmlMediaTest::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(home_.path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

void QmlMediaTest::initTestCase()
{
    QVERIFY(home_.setUp());
}

void QmlMediaTest::init()
{
    pcm_spy::reset();
    home_.clearCapture();
    media_ = std::make_unique<QmlMedia>();
}

void QmlMediaTest::cleanup()
{
    pcm_spy::releaseWrites();
    media_.reset();
    device = "ui";
}

void QmlMediaTest::click_data()
{
    using namespace wav;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVector<int16_t>>("sound");
    QTest::addColumn<std::vector<long>>("blocks");

    const QVector<int16_t> s400 = samples(400);
    QTest::newRow("400 samples: two blocks and a short one")
        << plain(s400) << s400 << std::vector<long>{160, 160, 80, 160};
    QTest::newRow("one block") << plain(samples(160)) << samples(160)
                               << std::vector<long>{160, 160};
    QTest::newRow("one sample") << plain(samples(1)) << samples(1) << std::vector<long>{1, 160};
    QTest::newRow("321 samples") << plain(samples(321)) << samples(321)
                                 << std::vector<long>{160, 160, 1, 160};
    QTest::newRow("16 kHz file plays its samples as stored")
        << plain(s400, 16000) << s400 << std::vector<long>{160, 160, 80, 160};
    QTest::newRow("short data body plays what the file holds")
        << riff(fmt() + chunk("data", 1000, pcm(samples(150)))) << samples(150)
        << std::vector<long>{150, 160};
    QTest::newRow("2^30 declared, 10 samples held")
        << riff(fmt() + chunk("data", 1u << 30, pcm(samples(10)))) << samples(10)
        << std::vector<long>{10, 160};
}

void QmlMediaTest::click()
{
    QFETCH(QByteArray, file);
    QFETCH(QVector<int16_t>, sound);
    QFETCH(std::vector<long>, blocks);

    media_->setClickSound(writeFile(QStringLiteral("click.wav"), file));
    media_->playClickSound();
    QVERIFY(clicksDone(1));
    media_.reset();

    QCOMPARE(pcm_spy::writes(), blocks);
    // Opened and paused; one click between resume and pause; resumed and closed at the end.
    QCOMPARE(kinds(pcm_spy::events()), QStringLiteral("PR") +
                                           QString(int(blocks.size()), QLatin1Char('W')) +
                                           QStringLiteral("PRC"));
    QCOMPARE(home_.capture(), clickOf(sound));
}

void QmlMediaTest::requestBeforeFirstSoundIsDropped()
{
    media_->playClickSound();
    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(wav::samples(400))));
    media_.reset();

    QCOMPARE(kinds(pcm_spy::events()), QStringLiteral("PRC"));
    QCOMPARE(home_.capture(), std::vector<int16_t>());
}

void QmlMediaTest::endingPlaysNoMoreClick()
{
    const QVector<int16_t> sound = wav::samples(400);
    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(sound)));
    media_->playClickSound();
    QVERIFY(clicksDone(1));
    QVERIFY(toneThreadIdle());
    // The tone thread now waits for the next request; ending it must not play again.
    media_.reset();

    QCOMPARE(pcm_spy::writes(), blocksOf(400));
    QCOMPARE(home_.capture(), clickOf(sound));
}

void QmlMediaTest::requestsDuringClickGiveOneMore()
{
    const QVector<int16_t> sound = wav::samples(400);
    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(sound)));
    pcm_spy::holdWrites();
    media_->playClickSound();
    QVERIFY(pcm_spy::waitUntilHeld());
    media_->playClickSound();
    media_->playClickSound();
    media_->playClickSound();
    pcm_spy::releaseWrites();
    QVERIFY(clicksDone(2));
    media_.reset();

    QCOMPARE(pcm_spy::writes(), blocksOf(400) + blocksOf(400));
    QCOMPARE(home_.capture(), clickOf(sound) + clickOf(sound));
}

void QmlMediaTest::secondSoundReplacesFirst()
{
    const QVector<int16_t> first = wav::samples(400, 1);
    const QVector<int16_t> second = wav::samples(200, 2);
    const int threadsBefore = threadCount();

    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(first)));
    QCOMPARE(threadCount(), threadsBefore + 1);
    media_->playClickSound();
    QVERIFY(clicksDone(1));

    // Returns at once although no request is pending, and starts no second thread.
    media_->setClickSound(writeFile(QStringLiteral("b.wav"), wav::plain(second)));
    QCOMPARE(threadCount(), threadsBefore + 1);
    media_->playClickSound();
    QVERIFY(clicksDone(2));
    media_.reset();
    // pthread_join returns once the thread has given up its id, a moment before the kernel
    // takes it out of /proc/self/task: wait for that, a thread left running still fails.
    QTRY_COMPARE(threadCount(), threadsBefore);

    QCOMPARE(pcm_spy::count(Event::Close), 1);
    QCOMPARE(home_.capture(), clickOf(first) + clickOf(second));
}

void QmlMediaTest::replacingDuringClickKeepsOldSound()
{
    const QVector<int16_t> first = wav::samples(400, 1);
    const QVector<int16_t> second = wav::samples(200, 2);
    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(first)));
    pcm_spy::holdWrites();
    media_->playClickSound();
    QVERIFY(pcm_spy::waitUntilHeld());

    // The click being written keeps the samples it started with, whole.
    media_->setClickSound(writeFile(QStringLiteral("b.wav"), wav::plain(second)));
    pcm_spy::releaseWrites();
    QVERIFY(clicksDone(1));
    media_->playClickSound();
    QVERIFY(clicksDone(2));
    media_.reset();

    QCOMPARE(pcm_spy::writes(), blocksOf(400) + blocksOf(200));
    QCOMPARE(home_.capture(), clickOf(first) + clickOf(second));
}

void QmlMediaTest::failedLoad_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no such file
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("missing file") << QByteArray() << QByteArray("cannot open file <%1>\n");
    QTest::newRow("not a WAV file")
        << QByteArray("hello, world\n") << QByteArray("cannot parse header\n");
    QTest::newRow("44.1 kHz") << wav::plain(wav::samples(400), 44100)
                              << QByteArray("cannot parse header\n");
}

void QmlMediaTest::failedLoad()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, message);

    const QString path = file.isEmpty() ? home_.path(QStringLiteral("missing.wav"))
                                        : writeFile(QStringLiteral("bad.wav"), file);
    const int threadsBefore = threadCount();
    StdoutCapture out;
    media_->setClickSound(path);
    const QByteArray text = out.text();
    QCOMPARE(text, message.replace("%1", path.toLatin1()));
    // The tone thread runs all the same, and a request plays nothing.
    QCOMPARE(threadCount(), threadsBefore + 1);
    media_->playClickSound();
    media_.reset();

    QCOMPARE(kinds(pcm_spy::events()), QStringLiteral("PRC"));
    QCOMPARE(home_.capture(), std::vector<int16_t>());
}

void QmlMediaTest::failedLoadKeepsEarlierSound()
{
    const QVector<int16_t> sound = wav::samples(300);
    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(sound)));
    media_->setClickSound(writeFile(QStringLiteral("bad.wav"), "RIFF\x04\0\0\0AVI "));
    media_->playClickSound();
    QVERIFY(clicksDone(1));
    media_.reset();

    QCOMPARE(home_.capture(), clickOf(sound));
}

void QmlMediaTest::streamThatCannotBeOpened()
{
    device = "dorix_test_no_such_pcm";
    StdoutCapture out;
    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(wav::samples(400))));
    media_->playClickSound();
    media_.reset();
    const QByteArray text = out.text();

    // Requests are taken without effect: nothing is paused, written or closed.
    QCOMPARE(kinds(pcm_spy::events()), QString());
    QVERIFY2(text.startsWith("Playback open error: "), text.constData());
    QCOMPARE(text.count('\n'), 1);
}

void QmlMediaTest::streamThatCannotBeConfigured()
{
    // The stream is open but not set up: the click fails in its writes, and the stream is
    // still closed at the end.
    pcm_spy::setGrantedRate(8001);
    StdoutCapture out;
    media_->setClickSound(writeFile(QStringLiteral("a.wav"), wav::plain(wav::samples(200))));
    media_->playClickSound();
    QVERIFY(clicksDone(1));
    media_.reset();
    const QByteArray text = out.text();

    QVERIFY2(text.startsWith("Rate doesn't match (requested 8000Hz, get 8001Hz)\n"
                             "Setting of p_hwparams failed: "),
             text.constData());
    QCOMPARE(text.count("alsa write recover error: "), 3);
    QCOMPARE(pcm_spy::count(Event::Close), 1);
}

QTEST_GUILESS_MAIN(QmlMediaTest)
#include "qml_media_test.moc"
