// SPDX-License-Identifier: MIT
#include "pointer_tracker.h"
#include "touch_config.h"

#include <QTest>

#include <vector>

// Registered so that the sample and step vectors can be data columns in tracker_data.
Q_DECLARE_METATYPE(std::vector<touch::Sample>)
Q_DECLARE_METATYPE(std::vector<touch::PointerStep>)

namespace
{

using touch::PointerStep;
using touch::Sample;

// Gives text such as "press 10,20 @1" for a failing QCOMPARE; kinds is indexed by the enum, whose
// order is Press, Move, Release.
char *stepText(const PointerStep &step)
{
    static const char *const kinds[] = {"press", "move", "release"};
    return QTest::toString(QStringLiteral("%1 %2,%3 @%4")
                               .arg(QLatin1String(kinds[step.kind]))
                               .arg(step.position.x())
                               .arg(step.position.y())
                               .arg(step.timeMs));
}

} // namespace

namespace touch
{
// QCOMPARE finds this overload by argument-dependent lookup in PointerStep's namespace, so it has
// to live in touch; QTest frees the string it returns.
char *toString(const PointerStep &step)
{
    return stepText(step);
}
} // namespace touch

class TouchRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void configProblem_data();
    void configProblem();
    void usesCalibration_data();
    void usesCalibration();
    void calibration_data();
    void calibration();
    void tracker_data();
    void tracker();
    void liftEndsAPress();
    void pathsFollowTslibVariables();
};

void TouchRulesTest::configProblem_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");

    QTest::newRow("serial controller")
        << QByteArray("module_raw touchkit\nmodule linear\n") << QString();
    QTest::newRow("debian default")
        << QByteArray("# comment\nmodule_raw input\nmodule pthres pmin=1\n"
                      "module dejitter delta=100\nmodule linear\n")
        << QString();
    // Tabs and blanks both split words, the trailing carriage return is chopped, the blank-only
    // line is skipped and the keyword is compared in lower case.
    QTest::newRow("tabs, blanks, CRLF, upper case")
        << QByteArray("\tMODULE_RAW\t touchkit\r\n   \r\nModule  linear\r\n") << QString();
    // Splitting empty text gives one empty line, which is skipped, so the only finding is the
    // missing module_raw line.
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("no module_raw line names the controller's driver");
    QTest::newRow("filters only") << QByteArray("module linear\n")
                                  << QStringLiteral(
                                         "no module_raw line names the controller's driver");
    // tslib formats its message for this line with an argument it does not pass, and crashes.
    QTest::newRow("unknown keyword") << QByteArray("module_raw touchkit\nmodul linear\n")
                                     << QStringLiteral("line 2: unknown keyword \"modul\"");
    // A keyword with no module name is refused on the line it stands on, counting from 1.
    QTest::newRow("keyword alone")
        << QByteArray("module_raw\n") << QStringLiteral("line 1: no module named");
    // The line is "module_raw touchkit " plus 500 bytes, 520 in all, which is over the 510
    // allowed.
    QTest::newRow("long line") << QByteArray("module_raw touchkit " + QByteArray(500, 'x'))
                               << QStringLiteral("line 1 is too long");
}

void TouchRulesTest::configProblem()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    QCOMPARE(touch::configProblem(text), problem);
}

void TouchRulesTest::usesCalibration_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("uses");

    QTest::newRow("linear") << QByteArray("module_raw touchkit\nmodule linear\n") << true;
    // The line is trimmed and split on tabs as well, so leading blanks, a tab and trailing options
    // still count.
    QTest::newRow("linear with options")
        << QByteArray("module_raw touchkit\n module\tlinear rot=1") << true;
    QTest::newRow("no linear") << QByteArray("module_raw touchkit\nmodule dejitter\n") << false;
    // The first word is "#module", which is not the keyword module.
    QTest::newRow("commented out") << QByteArray("module_raw touchkit\n#module linear\n") << false;
    // Only a module line counts; linear as the name of module_raw's driver does not.
    QTest::newRow("another module's name") << QByteArray("module_raw linear\n") << false;
}

void TouchRulesTest::usesCalibration()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, uses);
    QCOMPARE(touch::configUsesCalibration(text), uses);
}

void TouchRulesTest::calibration_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");

    // Ten values: the seven coefficients, then the width, the height and the rotation.
    QTest::newRow("ts_calibrate's output")
        << QByteArray("25600 0 0 0 15360 0 65536 800 480 0\n") << true;
    QTest::newRow("seven values") << QByteArray("65536 0 0 0 65536 0 65536") << true;
    QTest::newRow("negative, flipped axis")
        << QByteArray("-25600 0 52428800 0 15360 0 65536") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("three values") << QByteArray("1 2 3") << false;
    QTest::newRow("words") << QByteArray("garbage") << false;
    // tslib divides by the seventh value.
    QTest::newRow("divisor 0") << QByteArray("0 0 0 0 0 0 0") << false;
    // A single word that is not an integer fails the whole file.
    QTest::newRow("not a number inside") << QByteArray("65536 0 0 x 65536 0 65536") << false;
    // Eleven words, one more than the ten allowed.
    QTest::newRow("too many values") << QByteArray("1 0 0 0 1 0 1 800 480 0 9") << false;
}

void TouchRulesTest::calibration()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(touch::calibrationValid(text), valid);
}

void TouchRulesTest::tracker_data()
{
    QTest::addColumn<std::vector<Sample>>("samples");
    QTest::addColumn<std::vector<PointerStep>>("steps");

    // Times count from the first sample, plus 1: 5000 gives 1 and 5040 gives 5040 - 5000 + 1 = 41.
    QTest::newRow("tap") << std::vector<Sample>{{{10, 20}, 200, 5000}, {{10, 20}, 0, 5040}}
                         << std::vector<PointerStep>{{PointerStep::Press, {10, 20}, 1},
                                                     {PointerStep::Release, {10, 20}, 41}};
    // The second sample repeats the place and gives no step, yet its time still counts; the lift
    // reports 0,0, but the release is placed at the last place, 10,40.
    QTest::newRow("drag, repeated place skipped")
        << std::vector<Sample>{{{10, 20}, 200, 0},
                               {{10, 20}, 200, 10},
                               {{10, 30}, 200, 20},
                               {{10, 40}, 200, 30},
                               {{0, 0}, 0, 40}}
        << std::vector<PointerStep>{{PointerStep::Press, {10, 20}, 1},
                                    {PointerStep::Move, {10, 30}, 21},
                                    {PointerStep::Move, {10, 40}, 31},
                                    {PointerStep::Release, {10, 40}, 41}};
    // Pressure 0 while no finger is down yields nothing, not even a release.
    QTest::newRow("lift without a touch is nothing")
        << std::vector<Sample>{{{5, 5}, 0, 0}, {{5, 5}, 0, 1}} << std::vector<PointerStep>{};
    // The second time gives 500 - 1000 + 1 = -499, below the last time 1, so that move keeps 1;
    // the third gives 1100 - 1000 + 1 = 101.
    QTest::newRow("clock set back while down")
        << std::vector<Sample>{{{1, 1}, 200, 1000}, {{2, 2}, 200, 500}, {{3, 3}, 200, 1100}}
        << std::vector<PointerStep>{{PointerStep::Press, {1, 1}, 1},
                                    {PointerStep::Move, {2, 2}, 1},
                                    {PointerStep::Move, {3, 3}, 101}};
}

void TouchRulesTest::tracker()
{
    QFETCH(std::vector<Sample>, samples);
    QFETCH(std::vector<PointerStep>, steps);
    touch::PointerTracker pointer;
    std::vector<PointerStep> seen;
    for (const Sample &sample : samples) {
        if (const auto step = pointer.feed(sample))
            seen.push_back(*step);
    }
    // Sizes are compared first, so the element loop never reads past the end of seen.
    QCOMPARE(seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
        QCOMPARE(seen[i], steps[i]);
}

void TouchRulesTest::liftEndsAPress()
{
    touch::PointerTracker pointer;
    QVERIFY(!pointer.lift());
    pointer.feed({{7, 8}, 200, 0});
    pointer.feed({{9, 8}, 200, 30});
    const auto release = pointer.lift();
    QVERIFY(release);
    // The release is placed where the finger was last fed and stamped with the last step time, 30
    // - 0 + 1 = 31.
    QCOMPARE(*release, (PointerStep{PointerStep::Release, {9, 8}, 31}));
    QVERIFY(!pointer.pressed());
    // A second lift finds the finger already up and yields nothing.
    QVERIFY(!pointer.lift());
}

void TouchRulesTest::pathsFollowTslibVariables()
{
    // With tslib's variables unset, the built-in paths come back.
    qunsetenv("TSLIB_TSDEVICE");
    qunsetenv("TSLIB_CONFFILE");
    qunsetenv("TSLIB_CALIBFILE");
    touch::Paths paths = touch::pathsFromEnvironment();
    QCOMPARE(paths.device, QByteArray("/dev/ttyS1"));
    QCOMPARE(paths.config, QByteArray("/etc/ts.conf"));
    QCOMPARE(paths.calibration, QByteArray("/etc/pointercal"));

    // Once set, the variables take over on the next call.
    qputenv("TSLIB_TSDEVICE", "/dev/ttyS2");
    qputenv("TSLIB_CONFFILE", "/tmp/ts.conf");
    qputenv("TSLIB_CALIBFILE", "/tmp/pointercal");
    paths = touch::pathsFromEnvironment();
    QCOMPARE(paths.device, QByteArray("/dev/ttyS2"));
    QCOMPARE(paths.config, QByteArray("/tmp/ts.conf"));
    QCOMPARE(paths.calibration, QByteArray("/tmp/pointercal"));
}

QTEST_APPLESS_MAIN(TouchRulesTest)
#include "touch_rules_test.moc"
