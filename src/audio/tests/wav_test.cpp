// SPDX-License-Identifier: MIT
// The chunk walk and the sample reader over small WAV files, each read from a regular file and
// from a memory stream (which has no size to bound the read by).

#include "qml_media.h"
#include "wav_fixture.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <memory>

// Each name_data() slot fills a table of rows, and Qt Test runs the slot of the same name without
// _data once per row, fetching the values by column name.
class WavTest : public QObject
{
    Q_OBJECT

private slots:
    void walk_data();
    void walk();
    void bound_data();
    void bound();
    void files_data();
    void files();
    void parseFormat_data();
    void parseFormat();
};

namespace
{

// Deleter for unique_ptr, so every stream opened here is closed with fclose when the scope ends,
// including when a failed QCOMPARE returns early.
struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Every walk case runs over both kinds of stream, and Memory has no file size behind it.
enum class Source { RegularFile, Memory };

// Opens `bytes` as a stream of the given kind; `keep` holds what the stream needs meanwhile.
FilePtr openBytes(Source source, QByteArray &bytes, QTemporaryFile &keep)
{
    // fmemopen reads straight from the buffer of bytes. That is why bytes is taken by non-const
    // reference, and why the caller keeps its own copy alive for as long as the stream lives.
    if (source == Source::Memory) {
        // An empty array opens /dev/null instead of a zero-size memory stream, which gives a
        // stream that is at its end from the first read.
        if (bytes.isEmpty())
            return FilePtr(std::fopen("/dev/null", "rb"));
        return FilePtr(fmemopen(bytes.data(), size_t(bytes.size()), "rb"));
    }
    // The bytes are written into the temporary file and flushed before a second stdio handle opens
    // it by name. keep must outlive the returned stream. A failed open, a short write or a failed
    // flush gives nullptr, and the callers report it with the source name.
    if (!keep.open() || keep.write(bytes) != bytes.size() || !keep.flush())
        return nullptr;
    // encodeName gives the path in the local 8-bit encoding that fopen takes.
    return FilePtr(std::fopen(QFile::encodeName(keep.fileName()).constData(), "rb"));
}

// Converts what read_samples fills into a QVector, so it can be compared with the fixture's
// samples.
QVector<int16_t> toVector(const std::vector<int16_t> &values)
{
    QVector<int16_t> vector;
    for (int16_t value : values)
        vector.append(value);
    return vector;
}

// Used as the QVERIFY2 message, so that a failure names the kind of stream.
const char *sourceName(Source source)
{
    return source == Source::Memory ? "memory stream" : "regular file";
}

} // namespace

// Columns are the file's bytes, the expected return of wave_parse_header (0 or -1), the data
// length in bytes it should report, and the samples read_samples should then give.
void WavTest::walk_data()
{
    using namespace wav;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("length");
    QTest::addColumn<QVector<int16_t>>("sound");

    const QVector<int16_t> s400 = samples(400);
    const QVector<int16_t> none;

    // 400 two-byte samples give the 800-byte length.
    QTest::newRow("plain 8 kHz") << plain(s400) << 0 << 800 << s400;
    QTest::newRow("16 kHz") << plain(s400, 16000) << 0 << 800 << s400;
    // The header declares 2 channels of 8 bits, yet the row expects the data to come back as 400
    // 16-bit values. Only the tag and the rate decide refusal in these rows.
    QTest::newRow("stereo 8-bit taken as it is")
        << riff(fmt(8000, 1, 2, 8) + data(s400)) << 0 << 800 << s400;
    QTest::newRow("extra chunk between fmt and data")
        << riff(fmt() + chunk("LIST", QByteArray(26, 'x')) + data(s400)) << 0 << 800 << s400;
    // Either reading gives an identifier here ("data", or "ata " from the length's low byte):
    // the one without the pad byte is kept, as it always was.
    QTest::newRow("odd extra chunk without pad byte")
        << riff(fmt() + chunk("junk", "abc") + data(s400)) << 0 << 800 << s400;
    // RIFF pads an odd-length chunk body with one byte, and writers differ on this, so the rows
    // run with and without the pad.
    const QByteArray pad(1, '\0');
    QTest::newRow("odd extra chunk with pad byte")
        << riff(fmt() + chunk("junk", "abc") + pad + data(s400)) << 0 << 800 << s400;
    QTest::newRow("odd LIST chunk with pad byte, then another chunk")
        << riff(fmt() + chunk("LIST", "INFOabcde") + pad + chunk("fact", le32(400)) + data(s400))
        << 0 << 800 << s400;
    QTest::newRow("odd chunk with pad byte before fmt")
        << riff(chunk("junk", "a") + pad + fmt() + data(s400)) << 0 << 800 << s400;
    QTest::newRow("odd fmt with pad byte")
        << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16) + "x") + pad + data(s400)) << 0 << 800
        << s400;
    QTest::newRow("odd fmt without pad byte")
        << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16) + "x") + data(s400)) << 0 << 800 << s400;
    // After skipping the padded chunk the walk reaches the end without a "data" chunk, so the
    // parse is refused.
    QTest::newRow("odd chunk, pad byte, then the end")
        << riff(fmt() + chunk("junk", "abc") + pad) << -1 << 0 << none;
    // Bare chunks without a RIFF header are accepted, even with data placed before fmt.
    QTest::newRow("data first, no RIFF") << data(s400) + fmt() << 0 << 800 << s400;
    QTest::newRow("fmt then data, no RIFF") << fmt() + data(s400) << 0 << 800 << s400;
    QTest::newRow("fmt with extension bytes")
        << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16) + le16(0)) + data(s400)) << 0 << 800 << s400;
    // The chunk declares 14 bytes but 16 are consumed, so the data chunk is still found right
    // after them. The "fewer than 16 declared" row of parseFormat checks the same thing through
    // ftell.
    QTest::newRow("fmt declaring 14 bytes is read as 16")
        << riff(chunk("fmt ", 14, fmtBody(1, 1, 8000, 16)) + data(s400)) << 0 << 800 << s400;
    // The reported length is 801, but only 400 samples come back, because the trailing odd byte is
    // not a sample.
    QTest::newRow("odd data length drops the last byte")
        << riff(fmt() + chunk("data", pcm(s400) + "\x7f")) << 0 << 801 << s400;
    QTest::newRow("empty data") << riff(fmt() + data(none)) << 0 << 0 << none;

    // Declared lengths beyond what the file holds: the sound is what the file has.
    const QVector<int16_t> s150 = samples(150, 2);
    // 1000 bytes are declared and 300 are held. The length reported is the declared 1000, and the
    // read yields the 150 samples present.
    QTest::newRow("short data body")
        << riff(fmt() + chunk("data", 1000, pcm(s150))) << 0 << 1000 << s150;
    QTest::newRow("short data body, odd byte left")
        << riff(fmt() + chunk("data", 1000, pcm(s150) + "\x01")) << 0 << 1000 << s150;
    const QVector<int16_t> s10 = samples(10, 3);
    // 2^30 and 2^31 - 1 still fit the int length. 0x80000000 and above would not, and the next
    // rows expect them to be refused.
    QTest::newRow("2^30 declared, 10 samples held")
        << riff(fmt() + chunk("data", 1u << 30, pcm(s10))) << 0 << (1 << 30) << s10;
    QTest::newRow("2^31 - 1 declared")
        << riff(fmt() + chunk("data", 0x7fffffffu, pcm(s10))) << 0 << 0x7fffffff << s10;
    QTest::newRow("2^31 declared is refused")
        << riff(fmt() + chunk("data", 0x80000000u, pcm(s10))) << -1 << 0 << none;
    QTest::newRow("2^32 - 1 declared is refused")
        << riff(fmt() + chunk("data", 0xffffffffu, pcm(s10))) << -1 << 0 << none;

    QTest::newRow("non-PCM tag") << riff(fmt(8000, 3) + data(s400)) << -1 << 0 << none;
    QTest::newRow("extensible tag") << riff(fmt(8000, 0xfffe) + data(s400)) << -1 << 0 << none;
    QTest::newRow("44.1 kHz") << plain(s400, 44100) << -1 << 0 << none;
    QTest::newRow("11025 Hz") << plain(s400, 11025) << -1 << 0 << none;
    QTest::newRow("RIFF not WAVE") << riff(fmt() + data(s400), "AVI ") << -1 << 0 << none;
    // Ten bytes: "RIFF", a declared length of 4, and only two bytes of the form type.
    QTest::newRow("RIFF form type cut short")
        << QByteArray("RIFF\x04\0\0\0WA", 10) << -1 << 0 << none;
    QTest::newRow("empty file") << QByteArray() << -1 << 0 << none;
    QTest::newRow("no data chunk") << riff(fmt()) << -1 << 0 << none;
    QTest::newRow("fmt body cut short")
        << riff(chunk("fmt ", 16, fmtBody(1, 1, 8000, 16).left(10))) << -1 << 0 << none;
    // Skipping a chunk that declares 0xfffffff0 bytes would run past the end of the file, so the
    // row expects refusal.
    QTest::newRow("chunk longer than the file")
        << riff(fmt() + chunk("junk", 0xfffffff0u, QByteArray())) << -1 << 0 << none;
    // A chunk header cut short by the end of the file ends the walk.
    const QByteArray header = chunk("data", 800, QByteArray());
    // Cuts of 1, 4 and 7 bytes end the file inside the identifier, right after it, and inside the
    // length field.
    for (int cut : {1, 4, 7})
        QTest::addRow("chunk header of %d bytes", cut)
            << riff(fmt()) + header.left(cut) << -1 << 0 << none;
}

void WavTest::walk()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    QFETCH(int, length);
    QFETCH(QVector<int16_t>, sound);

    // Each pass takes a fresh copy of the bytes, since the memory stream reads from that buffer.
    for (Source source : {Source::RegularFile, Source::Memory}) {
        QByteArray bytes = file;
        QTemporaryFile keep;
        FilePtr stream = openBytes(source, bytes, keep);
        QVERIFY2(stream, sourceName(source));

        QmlMedia service;
        // -7 matches no expected length, so a parse that returns 0 without writing the length
        // still fails the compare.
        int got = -7;
        QCOMPARE(service.wave_parse_header(stream.get(), &got), result);
        if (result != 0)
            continue;
        QCOMPARE(got, length);
        std::vector<int16_t> read;
        QCOMPARE(read_samples(stream.get(), got, &read), 0);
        QCOMPARE(toVector(read), sound);
    }
}

// Rows sit around max_click_samples, the longest sound read_samples accepts.
void WavTest::bound_data()
{
    using namespace wav;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("samples");

    const int most = int(max_click_samples);
    QTest::newRow("longest sound") << plain(samples(most)) << qint64(0) << 0 << most;
    QTest::newRow("one sample more") << plain(samples(most + 1)) << qint64(0) << -1 << 0;
    // The data length is 2 * most + 1, which rounds down to most samples and so stays within the
    // bound.
    QTest::newRow("one byte more: the odd byte is no sample")
        << riff(fmt() + chunk("data", pcm(samples(most)) + "\x01")) << qint64(0) << 0 << most;
    QTest::newRow("declared far longer, bound held")
        << riff(fmt() + chunk("data", 1u << 30, pcm(samples(most)))) << qint64(0) << 0 << most;
    // A file that really holds the 2 GiB it declares, without taking the disk: sparse.
    const QByteArray header = riff(fmt() + chunk("data", 0x7fffffffu, QByteArray()));
    // header size + 0x7fffffff is the size the temporary file is resized to, so the file really
    // holds every declared byte as zeros the disk need not store.
    QTest::newRow("2 GiB held") << header << qint64(header.size()) + 0x7fffffff << -1 << 0;
}

// A sound longer than the bound is refused whole, before it is read: neither a regular file nor
// a stream gets it into memory.
void WavTest::bound()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, sparseSize);
    QFETCH(int, result);
    QFETCH(int, samples);

    for (Source source : {Source::RegularFile, Source::Memory}) {
        // A memory stream cannot be grown like the file, so sparse rows run on the regular file
        // only.
        if (sparseSize > 0 && source == Source::Memory)
            continue;
        QByteArray bytes = file;
        QTemporaryFile keep;
        FilePtr stream = openBytes(source, bytes, keep);
        QVERIFY2(stream, sourceName(source));
        // The file is grown after fopen but before anything is read through the stream.
        if (sparseSize > 0)
            QVERIFY(keep.resize(sparseSize));

        QmlMedia service;
        int length = -1;
        // Every bound row expects the header to parse, so any refusal comes from read_samples.
        QCOMPARE(service.wave_parse_header(stream.get(), &length), 0);
        // read starts with three 7s, so the size check shows both that the content is replaced
        // rather than appended to and that a refusal leaves read empty.
        std::vector<int16_t> read(3, 7);
        QCOMPARE(read_samples(stream.get(), length, &read), result);
        QCOMPARE(int(read.size()), samples);
        // Matches plain(samples(most)), which uses the default seed 1.
        if (samples > 0)
            QCOMPARE(toVector(read), wav::samples(samples));
    }
}

// Files written by a real WAV writer (sox), and the same sound with an odd comment chunk with and
// without its pad byte (src/audio/tests/wav/make.sh).
void WavTest::files_data()
{
    // The name is relative to CURRENT_SOURCE_DIR/wav, and the length is the data chunk's size in
    // bytes.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("length");
    // 160 bytes are 80 samples, 10 ms at 8 kHz. The 320 bytes at 16 kHz are also 10 ms.
    QTest::newRow("sox, 8 kHz") << "sox_8k.wav" << 160;
    QTest::newRow("sox, 16 kHz") << "sox_16k.wav" << 320;
    QTest::newRow("odd LIST chunk, padded") << "list_padded.wav" << 160;
    QTest::newRow("odd LIST chunk, unpadded") << "list_unpadded.wav" << 160;
}

void WavTest::files()
{
    QFETCH(QString, name);
    QFETCH(int, length);

    // CURRENT_SOURCE_DIR must be a string literal from the build, since it is joined to "/wav/" by
    // literal concatenation.
    const QString path = QString::fromUtf8(CURRENT_SOURCE_DIR "/wav/") + name;
    FilePtr stream(std::fopen(QFile::encodeName(path).constData(), "rb"));
    QVERIFY2(stream, qPrintable(path));
    QmlMedia service;
    int got = -7;
    QCOMPARE(service.wave_parse_header(stream.get(), &got), 0);
    QCOMPARE(got, length);
    std::vector<int16_t> read;
    QCOMPARE(read_samples(stream.get(), got, &read), 0);
    // Two bytes per sample.
    QCOMPARE(int(read.size()), length / 2);

    // The samples are those of the file sox wrote, wherever the chunks put them.
    if (name.startsWith(QLatin1String("list_"))) {
        QFile plain(QString::fromUtf8(CURRENT_SOURCE_DIR "/wav/sox_8k.wav"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray bytes = plain.readAll();
        // The first "data" in the file is taken, and adding 8 skips the identifier and the 4-byte
        // length to reach the body.
        const QByteArray body = bytes.mid(bytes.indexOf("data") + 8);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(read.data()), int(read.size() * 2)),
                 body);
    }
}

// parse_format starts at the first byte of an fmt body and is given its declared length. position
// is where ftell must stand afterwards on success.
void WavTest::parseFormat_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qulonglong>("length");
    QTest::addColumn<int>("result");
    QTest::addColumn<long>("position");

    const QByteArray pcm8k = wav::fmtBody(1, 1, 8000, 16);
    QTest::newRow("8 kHz PCM") << pcm8k << 16ull << 0 << 16L;
    QTest::newRow("16 kHz PCM") << wav::fmtBody(1, 1, 16000, 16) << 16ull << 0 << 16L;
    // The body is declared as 20 bytes, 16 of format plus 4 of extension, and the extension is
    // skipped to leave the stream at 20.
    QTest::newRow("extension skipped") << pcm8k + "abcd" << 20ull << 0 << 20L;
    // Declaring 12 bytes still consumes the full 16-byte format.
    QTest::newRow("fewer than 16 declared") << pcm8k << 12ull << 0 << 16L;
    // 15 of the 16 bytes are present, so reading the format fails.
    QTest::newRow("body cut short") << pcm8k.left(15) << 16ull << -1 << -1L;
    QTest::newRow("22050 Hz") << wav::fmtBody(1, 1, 22050, 16) << 16ull << -1 << -1L;
    QTest::newRow("A-law") << wav::fmtBody(6, 1, 8000, 8) << 16ull << -1 << -1L;
    QTest::newRow("tag 0") << wav::fmtBody(0, 1, 8000, 16) << 16ull << -1 << -1L;
}

void WavTest::parseFormat()
{
    QFETCH(QByteArray, body);
    QFETCH(qulonglong, length);
    QFETCH(int, result);
    QFETCH(long, position);

    QTemporaryFile keep;
    FilePtr stream = openBytes(Source::RegularFile, body, keep);
    QVERIFY(stream);
    QmlMedia service;
    // The qulonglong column is narrowed to the unsigned long that parse_format takes.
    const int got = service.parse_format(stream.get(), static_cast<unsigned long>(length));
    if (result == 0) {
        QCOMPARE(got, 0);
        QCOMPARE(std::ftell(stream.get()), position);
    } else {
        // Only a nonzero result is required, not any particular value.
        QVERIFY(got != 0);
    }
}

// The main this expands to runs without a GUI application. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(WavTest)
#include "wav_test.moc"
