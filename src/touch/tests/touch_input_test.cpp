// SPDX-License-Identifier: MIT
#include "pty_controller.h"
#include "touch_input.h"
#include "touch_reader.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <vector>

namespace
{

// One mouse event as the window got it: its type, its window-local position, the buttons held
// after it, and Qt's timestamp, which comes from the PointerStep's timeMs.
struct Seen {
    QEvent::Type type;
    QPoint position;
    Qt::MouseButtons buttons;
    ulong timestamp;
};

// The page's window as far as touch is concerned: it records the mouse events it is sent.
class RecordingWindow : public QWindow
{
public:
    // Every recorded event in arrival order; tests index it directly, so an extra or missing event
    // shifts every later comparison.
    std::vector<Seen> seen;

protected:
    void mousePressEvent(QMouseEvent *event) override { record(event); }
    void mouseMoveEvent(QMouseEvent *event) override { record(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { record(event); }

private:
    // Positions are taken window-local; because init() puts the window at (0, 0), they equal the
    // screen coordinates the calibration yields.
    void record(QMouseEvent *event)
    {
        // QGuiApplication moves the pointer to a press's place first, with no button down, as
        // for a mouse: that is no step of the finger.
        if (event->type() == QEvent::MouseMove && event->buttons() == Qt::NoButton)
            return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const QPoint position = event->position().toPoint();
#else
        const QPoint position = event->localPos().toPoint();
#endif
        seen.push_back({event->type(), position, event->buttons(), event->timestamp()});
    }
};

// A touchkit raw driver with the linear filter; since linear is named, open() reads and checks the
// calibration file before starting a reader.
const QByteArray serialConfig = "module_raw touchkit\nmodule linear\n";
// Raw 0..2047 onto 800 x 480.
const QByteArray screenCalibration = "25600 0 0 0 15360 0 65536 800 480 0\n";

} // namespace

// Each test writes tslib's files into one temporary folder, points tslib's variables at them and
// builds a TouchInput on the window, while the pty plays the serial controller.
class TouchInputTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tapLandsAtCalibratedPoint_data();
    void tapLandsAtCalibratedPoint();
    void dragMovesWithRisingTimes();
    void garbageAndCutPacketsAreSkipped();
    void hangUpDropsTouchAndLiftsTheFinger();
    void driverThatCannotReadTheLineEndsTouch_data();
    void driverThatCannotReadTheLineEndsTouch();
    void missingCalibrationPassesRawCoordinates();
    void refusedSetUps_data();
    void refusedSetUps();

private:
    // False when a file cannot be written; the caller's check then ends the test, which would
    // otherwise go on with the files of the test before.
    [[nodiscard]] bool configure(const QByteArray &config, const QByteArray *calibration,
                                 const QByteArray &device);
    // Processes events for up to 5 s until at least count events are recorded; the tests then
    // compare the exact size, so a surplus event delivered by then fails them.
    bool waitForEvents(std::size_t count);

    QTemporaryDir dir;
    std::unique_ptr<RecordingWindow> window;
    std::unique_ptr<PtyController> controller;
};

void TouchInputTest::init()
{
    // A fresh full-screen window per test; checking that it sits at (0, 0) makes window-local and
    // global positions equal, so expected points can be written in screen terms.
    window = std::make_unique<RecordingWindow>();
    window->showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->position(), QPoint(0, 0));
    // A fresh pty per test, so a hang-up in one test never reaches the next.
    controller = std::make_unique<PtyController>();
    QVERIFY(controller->valid());
}

void TouchInputTest::cleanup()
{
    // Each test's TouchInput is a local of the test function, so it has already ended its reader
    // before this runs.
    controller.reset();
    window.reset();
}

bool TouchInputTest::configure(const QByteArray &config, const QByteArray *calibration,
                               const QByteArray &device)
{
    const QString configPath = dir.filePath(QStringLiteral("ts.conf"));
    const QString calibrationPath = dir.filePath(QStringLiteral("pointercal"));
    // Both files are removed first, so a null calibration really leaves no pointercal from an
    // earlier test or row.
    QFile::remove(configPath);
    QFile::remove(calibrationPath);
    QFile configFile(configPath);
    if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config) != config.size() ||
        !configFile.flush())
        return false;
    configFile.close();
    if (calibration) {
        QFile calibrationFile(calibrationPath);
        if (!calibrationFile.open(QIODevice::WriteOnly) ||
            calibrationFile.write(*calibration) != calibration->size() || !calibrationFile.flush())
            return false;
    }
    // TouchInput reads these variables in its constructor, so configure() has to run before the
    // TouchInput is built; the reader it forks and execs inherits them as well.
    qputenv("TSLIB_TSDEVICE", device);
    qputenv("TSLIB_CONFFILE", QFile::encodeName(configPath));
    qputenv("TSLIB_CALIBFILE", QFile::encodeName(calibrationPath));
    return true;
}

bool TouchInputTest::waitForEvents(std::size_t count)
{
    return QTest::qWaitFor([&] { return window->seen.size() >= count; }, 5000);
}

void TouchInputTest::tapLandsAtCalibratedPoint_data()
{
    QTest::addColumn<QByteArray>("calibration");
    QTest::addColumn<QPoint>("raw");
    QTest::addColumn<QPoint>("screen");

    // Through tslib's linear formula x' = (a2 + a0 x + a1 y) / a6: 1024 * 25600 / 65536 = 400 and
    // 512 * 15360 / 65536 = 120.
    QTest::newRow("scaled") << screenCalibration << QPoint(1024, 512) << QPoint(400, 120);
    // The third and sixth values shift the point: 300 + 6553600 / 65536 = 400 and 250 - 3276800 /
    // 65536 = 200.
    QTest::newRow("offset") << QByteArray("65536 0 6553600 0 65536 -3276800 65536")
                            << QPoint(300, 250) << QPoint(400, 200);
    // x' = 800 - x * 800 / 2048: a controller mounted the other way round.
    QTest::newRow("flipped x") << QByteArray("-25600 0 52428800 0 15360 0 65536")
                               << QPoint(512, 1024) << QPoint(600, 240);
}

void TouchInputTest::tapLandsAtCalibratedPoint()
{
    QFETCH(QByteArray, calibration);
    QFETCH(QPoint, raw);
    QFETCH(QPoint, screen);
    QVERIFY(configure(serialConfig, &calibration, controller->path));
    TouchInput touch(window.get());
    QVERIFY(touch.open());

    // A touched and an untouched packet at the same raw place, sent in one write; the tracker
    // turns them into exactly one press and one release.
    QVERIFY(controller->send(PtyController::packet(true, raw.x(), raw.y()) +
                             PtyController::packet(false, raw.x(), raw.y())));
    QVERIFY(waitForEvents(2));
    QCOMPARE(window->seen.size(), std::size_t(2));
    QCOMPARE(window->seen[0].type, QEvent::MouseButtonPress);
    QCOMPARE(window->seen[0].position, screen);
    // buttons holds the state after the event: left is held after the press, and nothing after the
    // release.
    QCOMPARE(window->seen[0].buttons, Qt::MouseButtons(Qt::LeftButton));
    QCOMPARE(window->seen[1].type, QEvent::MouseButtonRelease);
    QCOMPARE(window->seen[1].position, screen);
    QCOMPARE(window->seen[1].buttons, Qt::MouseButtons(Qt::NoButton));
}

void TouchInputTest::dragMovesWithRisingTimes()
{
    QVERIFY(configure(serialConfig, &screenCalibration, controller->path));
    TouchInput touch(window.get());
    QVERIFY(touch.open());

    QByteArray stroke;
    // Five touched packets with raw y falling by 128 each, giving screen y 240, 210, 180, 150 and
    // 120; every place differs, so each one after the first becomes a move.
    for (int step = 0; step <= 4; ++step)
        stroke += PtyController::packet(true, 1024, 1024 - step * 128);
    stroke += PtyController::packet(false, 1024, 512);
    QVERIFY(controller->send(stroke));
    QVERIFY(waitForEvents(6));

    const std::vector<QEvent::Type> types = {QEvent::MouseButtonPress, QEvent::MouseMove,
                                             QEvent::MouseMove,        QEvent::MouseMove,
                                             QEvent::MouseMove,        QEvent::MouseButtonRelease};
    QCOMPARE(window->seen.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        QCOMPARE(window->seen[i].type, types[i]);
        QCOMPARE(window->seen[i].position.x(), 400);
        // Timestamps may repeat from one event to the next but never go back, and none is 0,
        // because PointerTracker's times start at 1.
        if (i > 0)
            QVERIFY(window->seen[i].timestamp >= window->seen[i - 1].timestamp);
        QVERIFY(window->seen[i].timestamp > 0);
    }
    QCOMPARE(window->seen[0].position.y(), 240);
    QCOMPARE(window->seen[4].position.y(), 120);
    // The finger lifts where it was last seen.
    QCOMPARE(window->seen[5].position.y(), 120);
}

void TouchInputTest::garbageAndCutPacketsAreSkipped()
{
    QVERIFY(configure(serialConfig, &screenCalibration, controller->path));
    TouchInput touch(window.get());
    QVERIFY(touch.open());

    // Only the first three bytes of a packet, with whole packets following at once; neither they
    // nor the bytes before them may produce an event.
    const QByteArray cut = PtyController::packet(true, 2000, 2000).left(3);
    QVERIFY(controller->send(QByteArray("\x13\x7f\x01garbage", 10) + cut +
                             PtyController::packet(true, 1024, 512) +
                             PtyController::packet(false, 1024, 512)));
    QVERIFY(waitForEvents(2));
    QCOMPARE(window->seen.size(), std::size_t(2));
    QCOMPARE(window->seen[0].type, QEvent::MouseButtonPress);
    QCOMPARE(window->seen[0].position, QPoint(400, 120));
    QCOMPARE(window->seen[1].type, QEvent::MouseButtonRelease);
    // Bad bytes do not turn touch off: it is still active afterwards.
    QVERIFY(touch.active());
}

void TouchInputTest::hangUpDropsTouchAndLiftsTheFinger()
{
    QVERIFY(configure(serialConfig, &screenCalibration, controller->path));
    TouchInput touch(window.get());
    QVERIFY(touch.open());
    QVERIFY(controller->send(PtyController::packet(true, 1024, 512)));
    QVERIFY(waitForEvents(1));

    // Closing the master hangs up the slave the reader holds; the press already delivered then has
    // to be closed by a release at its last place.
    controller->hangUp();
    QTRY_VERIFY(!touch.active());
    QCOMPARE(window->seen.size(), std::size_t(2));
    QCOMPARE(window->seen[1].type, QEvent::MouseButtonRelease);
    QCOMPARE(window->seen[1].position, QPoint(400, 120));
}

void TouchInputTest::driverThatCannotReadTheLineEndsTouch_data()
{
    QTest::addColumn<QByteArray>("config");
    // Debian's default ts.conf names the evdev driver, which cannot read a serial line: alone it
    // fails every read, behind filters every read comes back empty and the bytes stay unread.
    QTest::newRow("evdev driver alone") << QByteArray("module_raw input\nmodule linear\n");
    QTest::newRow("evdev driver behind filters")
        << QByteArray("module_raw input\nmodule pthres pmin=1\nmodule dejitter delta=100\n"
                      "module linear\n");
}

void TouchInputTest::driverThatCannotReadTheLineEndsTouch()
{
    QFETCH(QByteArray, config);
    QVERIFY(configure(config, &screenCalibration, controller->path));
    TouchInput touch(window.get());
    // The result of open() is not asserted; the test only checks that touch ends once a packet has
    // been sent and that no event reaches the window.
    touch.open();
    QVERIFY(controller->send(PtyController::packet(true, 1024, 512)));
    QTRY_VERIFY(!touch.active());
    QVERIFY(window->seen.empty());
}

void TouchInputTest::missingCalibrationPassesRawCoordinates()
{
    // With no calibration, configure() leaves no pointercal: open() logs that touch is
    // uncalibrated but still starts, and raw points pass through unchanged, 300,200 staying
    // 300,200.
    QVERIFY(configure(serialConfig, nullptr, controller->path));
    TouchInput touch(window.get());
    QVERIFY(touch.open());
    QVERIFY(controller->send(PtyController::packet(true, 300, 200) +
                             PtyController::packet(false, 300, 200)));
    QVERIFY(waitForEvents(2));
    QCOMPARE(window->seen[0].position, QPoint(300, 200));
}

void TouchInputTest::refusedSetUps_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("calibration");
    QTest::addColumn<bool>("deviceThere");

    // Names a file inside the empty temporary folder, which does not exist, so opening the device
    // fails.
    QTest::newRow("no device") << serialConfig << screenCalibration << false;
    // This text passes configProblem and names no linear filter, so the refusal can only come from
    // the reader's answer during open()'s wait.
    QTest::newRow("unknown raw module")
        << QByteArray("module_raw nosuchdriver\n") << screenCalibration << true;
    QTest::newRow("no raw module") << QByteArray("module linear\n") << screenCalibration << true;
    // Each of these would crash tslib itself.
    QTest::newRow("unknown keyword")
        << QByteArray("module_raw touchkit\nbogus linear\n") << screenCalibration << true;
    // calibrationValid refuses these before any reader starts, so open() returns false at once.
    QTest::newRow("calibration dividing by 0")
        << serialConfig << QByteArray("0 0 0 0 0 0 0") << true;
    QTest::newRow("calibration cut short") << serialConfig << QByteArray("1 2 3") << true;
}

void TouchInputTest::refusedSetUps()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, calibration);
    QFETCH(bool, deviceThere);
    QVERIFY(configure(config, &calibration,
                      deviceThere ? controller->path : QFile::encodeName(dir.filePath("ttyS9"))));
    TouchInput touch(window.get());
    QVERIFY(!touch.open());
    QVERIFY(!touch.active());
}

// The reader is this binary started again, as the interface's reader is the interface's binary.
int main(int argc, char *argv[])
{
    // When TouchInput finds no reader program, it execs /proc/self/exe with touch::readerArgument,
    // which lands here and runs the reader instead of the tests.
    if (argc > 1 && std::strcmp(argv[1], touch::readerArgument) == 0)
        return touch::runReader(argc, argv);
    QGuiApplication app(argc, argv);
    TouchInputTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "touch_input_test.moc"
