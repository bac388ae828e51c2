// SPDX-License-Identifier: MIT
// The display-layer functions against the sandbox's attribute window and video layer, which are
// plain files there; the framebuffer stand-in plays the driver (line length, refusals, the
// geometry it grants, a video layer that ends early).

#include "device_files.h"
#include "trans.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <syslog.h>
#include <thread>

using namespace testdev;

namespace
{

// The same device paths trans.cpp opens. In the sandbox both are plain files, so the tests can
// read and rewrite them directly.
const QString windowPath = QStringLiteral("/dev/fb/2");
const QString videoPath = QStringLiteral("/dev/fb/3");

// 480 is the screen height that trans.cpp maps. 960 is the virtual height it requests, so a window
// file of line length x 960 keeps rows 480 to 959 as background that a correct call never touches.
// 614400 is one 640 x 480 frame at two bytes per pixel, which is 153600 writes of four bytes.
constexpr int mappedRows = 480;
constexpr int virtualRows = 960;
constexpr int frameBytes = 614400;

struct Rect {
    int firstRow, lastRow, firstColumn, lastColumn;
};
// Copies of the corner and centre rectangles in trans.cpp, in rows and byte columns, with
// inclusive bounds. They must change together with those, or the pattern tests fail.
const Rect corner{380, 459, 245, 309};
const Rect centre{170, 200, 100, 224};

// Stored as int in the test data columns; perform maps each value back to an entry point.
enum Call { FullVideo, Off, Video, Cmd0, Cmd1, Cmd2, Raw0x233Mode0, Raw0x233Mode2 };

// Runs the display-layer entry point chosen by a Call value and returns its result.
int perform(int call)
{
    switch (call) {
    case FullVideo:
        return trans_fullvideo();
    case Off:
        return trans_off();
    case Video:
        return trans_video();
    case Cmd0:
        return handle_trans_cmd(0);
    case Cmd1:
        return handle_trans_cmd(1);
    case Cmd2:
        return handle_trans_cmd(2);
    case Raw0x233Mode0:
        return setOsdTransparency(0x233, 0);
    case Raw0x233Mode2:
        return setOsdTransparency(0x233, 2);
    }
    // An unknown Call gives -2, which matches neither 0 nor -1, so a bad data row cannot pass as
    // success or as an expected failure.
    return -2;
}

// The window as a pattern leaves it: `fill` over the line length x 480 mapped bytes (-1: no
// fill), then `rectValue` over the rectangle's bytes that exist in a row.
QByteArray expectedWindow(QByteArray before, int lineLength, int fill, const Rect *rect,
                          int rectValue)
{
    if (fill >= 0)
        std::fill_n(before.data(), lineLength * mappedRows, static_cast<char>(fill));
    if (rect) {
        for (int row = rect->firstRow; row <= rect->lastRow; ++row) {
            for (int column = rect->firstColumn; column <= rect->lastColumn && column < lineLength;
                 ++column)
                before[row * lineLength + column] = static_cast<char>(rectValue);
        }
    }
    return before;
}

} // namespace

// Qt runs init before each test function, so each test starts with a fresh stub setting, an empty
// stub log and no pending syslog records.
class TransTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void patterns_data();
    void patterns();
    void centreRectangle_data();
    void centreRectangle();
    void otherModeConfiguresOnly_data();
    void otherModeConfiguresOnly();
    void failureWritesNothing_data();
    void failureWritesNothing();
    void missingWindow();
    void unknownTransNumberTouchesNoDevice_data();
    void unknownTransNumberTouchesNoDevice();
    void patternsNeverInterleave();

    void clearFb_data();
    void clearFb();
    void clearFbMissingDevice();

private:
    // A window file of the driver's full virtual size, filled with bytes no pattern writes.
    QByteArray prepareWindow(int lineLength, int size = -1);

    // Holds the stub's config and log files, and must outlive stub, whose environment variables
    // point into it.
    QTemporaryDir dir;
    std::unique_ptr<FbStub> stub;
    std::unique_ptr<SyslogCapture> syslogCapture;
};

// The syslog socket is bound here, before any test makes the first syslog() call, so the C library
// connects to this capture. A missing device file stops the whole run.
void TransTest::initTestCase()
{
    QVERIFY(dir.isValid());
    stub = std::make_unique<FbStub>(dir.path());
    syslogCapture = std::make_unique<SyslogCapture>();
    QVERIFY2(syslogCapture->valid(), "cannot bind /dev/log in the sandbox");
    QVERIFY2(QFile::exists(windowPath), "the sandbox provides no /dev/fb/2");
    QVERIFY2(QFile::exists(videoPath), "the sandbox provides no /dev/fb/3");
}

void TransTest::init()
{
    QVERIFY(stub->set(QString()));
    stub->clearLog();
    // Drains records left by earlier tests, so each test counts only its own.
    syslogCapture->take();
}

QByteArray TransTest::prepareWindow(int lineLength, int size)
{
    // The default size is line length x 960, the driver's full virtual window. An empty result
    // means the write failed, which every caller checks.
    QByteArray data = background(size < 0 ? lineLength * virtualRows : size);
    if (!writeFile(windowPath, data))
        return QByteArray();
    return data;
}

void TransTest::patterns_data()
{
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("fill");
    QTest::addColumn<bool>("withCorner");

    // Columns are the line length the stub reports, the call, the byte expected over the 480
    // mapped rows, and whether the corner then reads 0x77. Modes 0 and 2 use only the low byte of
    // the value, so 0x233 fills with 0x33.
    QTest::newRow("trans_fullvideo") << 336 << int(FullVideo) << 0x00 << false;
    QTest::newRow("trans_off") << 336 << int(Off) << 0x77 << false;
    QTest::newRow("trans_video") << 336 << int(Video) << 0x00 << true;
    QTest::newRow("handle_trans_cmd 0") << 336 << int(Cmd0) << 0x00 << true;
    QTest::newRow("handle_trans_cmd 1") << 336 << int(Cmd1) << 0x77 << false;
    QTest::newRow("handle_trans_cmd 2") << 336 << int(Cmd2) << 0x55 << true;
    QTest::newRow("mode 0 takes the low byte") << 336 << int(Raw0x233Mode0) << 0x33 << false;
    QTest::newRow("mode 2 takes the low byte") << 336 << int(Raw0x233Mode2) << 0x33 << true;
    QTest::newRow("trans_video, line 320") << 320 << int(Video) << 0x00 << true;
    QTest::newRow("trans_off, line 320") << 320 << int(Off) << 0x77 << false;
    // A line shorter than the corner's last column: the missing columns are skipped, nothing
    // spills into the next row or past the mapping.
    QTest::newRow("handle_trans_cmd 2, line 300") << 300 << int(Cmd2) << 0x55 << true;
}

void TransTest::patterns()
{
    QFETCH(int, lineLength);
    QFETCH(int, call);
    QFETCH(int, fill);
    QFETCH(bool, withCorner);

    QVERIFY(stub->set(QStringLiteral("line_length = %1\n").arg(lineLength)));
    const QByteArray before = prepareWindow(lineLength);
    QVERIFY(!before.isEmpty());

    int result = -2;
    // Standard error is captured to prove that a successful call prints nothing. result stays -2
    // if the call never ran.
    const QByteArray errors = captureStderr([&] { result = perform(call); });
    QCOMPARE(result, 0);
    QCOMPARE(errors, QByteArray());

    // The corner is always expected as 0x77, whatever the fill. For example, handle_trans_cmd 2
    // fills with 0x55 and then writes 0x77 into the corner.
    const QByteArray want =
        expectedWindow(before, lineLength, fill, withCorner ? &corner : nullptr, 0x77);
    const QString difference = firstDifference(readFile(windowPath), want, lineLength);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TransTest::centreRectangle_data()
{
    QTest::addColumn<int>("lineLength");
    QTest::newRow("line 336") << 336;
    QTest::newRow("line 320") << 320;
}

void TransTest::centreRectangle()
{
    QFETCH(int, lineLength);
    QVERIFY(stub->set(QStringLiteral("line_length = %1\n").arg(lineLength)));
    const QByteArray before = prepareWindow(lineLength);
    QVERIFY(!before.isEmpty());

    // Modes 3 and 4 ignore the value 0x12 and write only the centre rectangle. Both are compared
    // against the untouched background, with mode 4 overwriting mode 3's 0x77 with 0x00.
    QCOMPARE(setOsdTransparency(0x12, 3), 0);
    QString difference = firstDifference(
        readFile(windowPath), expectedWindow(before, lineLength, -1, &centre, 0x77), lineLength);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("mode 3: ") + difference));

    QCOMPARE(setOsdTransparency(0x12, 4), 0);
    difference = firstDifference(readFile(windowPath),
                                 expectedWindow(before, lineLength, -1, &centre, 0x00), lineLength);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("mode 4: ") + difference));
}

void TransTest::otherModeConfiguresOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("1") << 1;
    QTest::newRow("5") << 5;
    QTest::newRow("-1") << -1;
}

// Modes 1, 5 and -1 reach writePattern's default case: the window is reconfigured, but its bytes
// are left as they were.
void TransTest::otherModeConfiguresOnly()
{
    QFETCH(int, mode);
    // A driver that starts at another size, depth, virtual width and offset: only the size,
    // depth and virtual height are changed.
    QVERIFY(stub->set(QStringLiteral("line_length = 336\nvar = 800x600x8\n"
                                     "virtual = 800x1200\noffset = 4x8\n")));
    const QByteArray before = prepareWindow(336);
    QVERIFY(!before.isEmpty());

    int result = -2;
    const QByteArray errors = captureStderr([&] { result = setOsdTransparency(0x77, mode); });
    QCOMPARE(result, 0);
    QCOMPARE(errors, QByteArray());
    QVERIFY(readFile(windowPath) == before);

    const QStringList puts = stub->log().filter(QStringLiteral("FBIOPUT_VSCREENINFO"));
    // The expected request has xres, yres, yres_virtual and depth set to 640, 480, 960 and 4. The
    // virtual width 800 and offset 4x8 are kept from the driver's state.
    QCOMPARE(puts, QStringList() << QStringLiteral(
                       "FBIOPUT_VSCREENINFO /dev/fb/2 ok xres=640 yres=480 xres_virtual=800 "
                       "yres_virtual=960 xoffset=4 yoffset=8 bits_per_pixel=4"));
}

void TransTest::failureWritesNothing_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("windowSize");
    QTest::addColumn<QByteArray>("message");

    // All three granted-geometry rows share one message, because writePattern reports the
    // requested size, not the size the driver granted.
    const QByteArray sizeMessage =
        "Encodedecode Error: Failed to get the requested screen size: 640x480 at 4 bpp\n";
    QTest::newRow("FBIOGET_FSCREENINFO refused")
        << QStringLiteral("refuse = FBIOGET_FSCREENINFO\n") << -1
        << QByteArray("Encodedecode Error: Failed FBIOGET_FSCREENINFO on /dev/fb/2 "
                      "(Invalid argument)\n");
    QTest::newRow("FBIOGET_VSCREENINFO refused")
        << QStringLiteral("refuse = FBIOGET_VSCREENINFO\n") << -1
        << QByteArray("Encodedecode Error: Error reading variable information.\n");
    QTest::newRow("FBIOPUT_VSCREENINFO refused")
        << QStringLiteral("refuse = FBIOPUT_VSCREENINFO\n") << -1
        << QByteArray("Encodedecode Error: Failed ioctl FBIOPUT_VSCREENINFO on /dev/fb/2\n");
    QTest::newRow("other width granted")
        << QStringLiteral("grant = 800x480\n") << -1 << sizeMessage;
    QTest::newRow("other height granted")
        << QStringLiteral("grant = 640x400\n") << -1 << sizeMessage;
    QTest::newRow("other depth granted")
        << QStringLiteral("grant = 640x480x8\n") << -1 << sizeMessage;
    // A line length of 0 makes the mapping length 0, which is refused before mmap is called.
    QTest::newRow("line length 0") << QStringLiteral("line_length = 0\n") << 336 * virtualRows
                                   << QByteArray("Encodedecode Error: Failed mmap on /dev/fb/2\n");
    // The driver has less memory than 480 lines: the mapping is refused instead of faulting.
    QTest::newRow("window memory too small")
        << QStringLiteral("line_length = 336\n") << 336 * mappedRows - 1
        << QByteArray("Encodedecode Error: Failed mmap on /dev/fb/2\n");
}

void TransTest::failureWritesNothing()
{
    QFETCH(QString, settings);
    QFETCH(int, windowSize);
    QFETCH(QByteArray, message);

    QVERIFY(stub->set(settings));
    const QByteArray before = prepareWindow(336, windowSize);
    QVERIFY(!before.isEmpty());

    // A full-window pattern and one with a rectangle: either would show any byte written.
    int result = -2;
    // trans_off fills the whole window, while mode 3 writes only the centre rectangle. Both must
    // return -1 with the same message and leave the file byte for byte as prepared.
    QCOMPARE(captureStderr([&] { result = trans_off(); }), message);
    QCOMPARE(result, -1);
    QCOMPARE(captureStderr([&] { result = setOsdTransparency(0x12, 3); }), message);
    QCOMPARE(result, -1);
    QVERIFY(readFile(windowPath) == before);
    // The same lines reach the log, where an image without a console keeps them.
    const QList<SyslogRecord> records = syslogCapture->take();
    // Two failing calls give two records. priority & 7 keeps the level out of facility*8+level,
    // and each message lacks the trailing newline that standard error had.
    QCOMPARE(records.size(), 2);
    for (const SyslogRecord &record : records) {
        QCOMPARE(record.priority & 7, LOG_ERR);
        QCOMPARE(record.message, QString::fromLatin1(message.chopped(1)));
    }
}

void TransTest::missingWindow()
{
    const QString aside = windowPath + QStringLiteral(".aside");
    // The window is restored before any check, because a failing QCOMPARE returns at once and
    // would leave later tests without /dev/fb/2.
    QVERIFY(QFile::rename(windowPath, aside));
    int result = -2;
    const QByteArray errors = captureStderr([&] { result = trans_video(); });
    QVERIFY(QFile::rename(aside, windowPath));
    QCOMPARE(result, -1);
    QCOMPARE(errors, QByteArray("Encodedecode Error: Failed to open attribute window /dev/fb/2\n"));
    QVERIFY(stub->log().isEmpty());
}

void TransTest::unknownTransNumberTouchesNoDevice_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("3") << 3;
    QTest::newRow("-1") << -1;
    QTest::newRow("256") << 256;
}

void TransTest::unknownTransNumberTouchesNoDevice()
{
    QFETCH(int, number);
    const QByteArray before = prepareWindow(320);
    QVERIFY(!before.isEmpty());

    // Starts at 0, not -1, so a -1 can only come from handle_trans_cmd.
    int result = 0;
    const QByteArray errors = captureStderr([&] { result = handle_trans_cmd(number); });
    QCOMPARE(result, -1);
    QCOMPARE(errors, QByteArray());
    QVERIFY(readFile(windowPath) == before);
    // init cleared the log, so an empty log means the unknown number made no ioctl.
    QCOMPARE(stub->log(), QStringList());
}

// Two threads switching the whole window at once, as the splash thread and the bridge may:
// after every round the window holds one of the two patterns whole, never a mix of both.
void TransTest::patternsNeverInterleave()
{
    // A long line makes each fill long enough for two unserialised fills to overlap.
    constexpr int lineLength = 4096;
    QVERIFY(stub->set(QStringLiteral("line_length = %1\n").arg(lineLength)));
    // The window file is exactly the mapped 4096 x 480 = 1966080 bytes. A whole-window fill
    // therefore covers the whole file, which must then equal one pattern exactly.
    constexpr int mappedBytes = lineLength * mappedRows;
    QVERIFY(!prepareWindow(lineLength, mappedBytes).isEmpty());
    const QByteArray allVideo(mappedBytes, '\x00');
    const QByteArray allOsd(mappedBytes, '\x77');

    for (int round = 0; round < 150; ++round) {
        std::atomic<int> ready{0};
        // Each racer announces itself and spins until both have, so the two fills start as close
        // together as possible. Return values are ignored; only the final window is checked.
        auto racer = [&ready](int (*call)()) {
            ++ready;
            while (ready.load() < 2) {
            }
            call();
        };
        std::thread first(racer, &trans_fullvideo);
        std::thread second(racer, &trans_off);
        first.join();
        second.join();
        // Read after both threads have joined. A mix of 0x00 and 0x77 would mean the two fills
        // overlapped.
        const QByteArray window = readFile(windowPath);
        QVERIFY2(window == allVideo || window == allOsd,
                 qPrintable(QStringLiteral("round %1: mixed window").arg(round)));
    }
}

void TransTest::clearFb_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("initialSize");
    QTest::addColumn<int>("blackBytes");
    QTest::addColumn<QString>("refusedWrite");

    QTest::newRow("whole frame over a larger layer")
        << QString() << 700000 << frameBytes << QString();
    QTest::newRow("whole frame into an empty file") << QString() << 0 << frameBytes << QString();
    // A layer that ends early: the first write past its end fails and is the last one made.
    QTest::newRow("layer ends on a pixel pair")
        << QStringLiteral("fb3_size = 1000\n") << 4000 << 1000
        << QStringLiteral("write /dev/fb/3 ENOSPC offset=1000 count=4");
    QTest::newRow("layer ends inside a pixel pair")
        << QStringLiteral("fb3_size = 1002\n") << 4000 << 1002
        << QStringLiteral("write /dev/fb/3 ENOSPC offset=1002 count=4");
    // Nothing fits: the first write fails, and the 4000 prepared bytes stay as they were.
    QTest::newRow("layer of no size") << QStringLiteral("fb3_size = 0\n") << 4000 << 0
                                      << QStringLiteral("write /dev/fb/3 ENOSPC offset=0 count=4");
}

void TransTest::clearFb()
{
    QFETCH(QString, settings);
    QFETCH(int, initialSize);
    QFETCH(int, blackBytes);
    QFETCH(QString, refusedWrite);

    // The stand-in limits every writer of the layer, this test's own writes too.
    const QByteArray before = background(initialSize);
    // The background is written before the settings, so the size limit does not cut the test's own
    // write short.
    QVERIFY(writeFile(videoPath, before));
    QVERIFY(stub->set(settings));

    clear_fb();

    QByteArray want = before;
    // A file shorter than the frame grows to its length. Bytes past the written frame, such as
    // those after 614400 of 700000, keep their background.
    if (want.size() < blackBytes)
        want.resize(blackBytes);
    static const char pair[4] = {'\x80', '\x10', '\x80', '\x10'};
    // Black is the byte cycle 0x80, 0x10, 0x80, 0x10 from offset 0. For 1002 bytes, bytes 1000 and
    // 1001 read 0x80 and 0x10.
    for (int i = 0; i < blackBytes; ++i)
        want[i] = pair[i % 4];
    // A line length of 0 makes firstDifference report plain offsets, since the layer has no rows
    // here.
    const QString difference = firstDifference(readFile(videoPath), want, 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    const QStringList refused = stub->log().filter(QStringLiteral("write /dev/fb/3"));
    const QList<SyslogRecord> records = syslogCapture->take();
    // A complete frame logs nothing; an early end logs exactly one error record.
    if (refusedWrite.isEmpty()) {
        QCOMPARE(refused, QStringList());
        QCOMPARE(records.size(), 0);
    } else {
        QCOMPARE(refused, QStringList() << refusedWrite);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].priority & 7, LOG_ERR);
        QCOMPARE(records[0].message,
                 QStringLiteral("[bridge] clearing framebuffer, write done or error"));
    }
}

void TransTest::clearFbMissingDevice()
{
    const QString aside = videoPath + QStringLiteral(".aside");
    // Moved aside so the open fails, and restored before the checks for the same reason as in
    // missingWindow.
    QVERIFY(QFile::rename(videoPath, aside));
    clear_fb();
    // Checked before cleanup: clear_fb must not create the device file when it is missing.
    const bool created = QFile::exists(videoPath);
    QFile::remove(videoPath);
    QVERIFY(QFile::rename(aside, videoPath));
    QVERIFY(!created);

    const QList<SyslogRecord> records = syslogCapture->take();
    // One error record is expected. clear_fb reports only through syslog, so standard error is not
    // read here.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].priority & 7, LOG_ERR);
    QCOMPARE(records[0].message, QStringLiteral("[bridge] Framebuffer open failed"));
}

QTEST_GUILESS_MAIN(TransTest)
#include "trans_test.moc"
