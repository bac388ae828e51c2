// SPDX-License-Identifier: MIT
// Runs inside the device sandbox: the slide show reads the device's own slide directory, which
// the sandbox maps to a scratch directory that this test fills.

#include "qml_slide.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QThread>

#include <syslog.h>
#include <unistd.h>

namespace
{

const QString slideDirPath = QStringLiteral("/apps/uiapp/user/slides");
const QString noImagesMessage = QStringLiteral("[qml_slide] No Slideshow images found");

QString slidePath(const QString &name)
{
    return slideDirPath + QLatin1Char('/') + name;
}

// Entries of a slide directory: "name" a regular file, "name/" a subdirectory,
// "name->target" a symbolic link.
bool makeSlideDir(const QStringList &entries)
{
    QDir dir(slideDirPath);
    if (dir.exists() && !dir.removeRecursively())
        return false;
    if (!QDir().mkpath(slideDirPath))
        return false;
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!dir.mkdir(entry.chopped(1)))
                return false;
        } else if (entry.contains(QLatin1String("->"))) {
            const QStringList parts = entry.split(QStringLiteral("->"));
            if (!QFile::link(parts.at(1), slidePath(parts.at(0))))
                return false;
        } else {
            QFile file(slidePath(entry));
            if (!file.open(QIODevice::WriteOnly) || file.write("img") != 3)
                return false;
        }
    }
    return true;
}

bool removeSlideDir()
{
    QDir dir(slideDirPath);
    return !dir.exists() || dir.removeRecursively();
}

// Messages that reached the sandbox's syslog capture, in order of arrival.
QStringList capturedSyslog(int level)
{
    QStringList messages;
    QFile file(QString::fromLocal8Bit(qgetenv("SIM_SYSLOG_FILE")));
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    // Lines are "<PRI>\t<raw datagram>", the datagram "<PRI>timestamp ident: message".
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        bool ok = false;
        const int pri = line.left(tab).toInt(&ok);
        if (!ok || (pri & 7) != level)
            continue;
        const int colon = line.indexOf(": ", tab);
        if (colon >= 0)
            messages.append(QString::fromLatin1(line.mid(colon + 2)));
    }
    return messages;
}

// Every datagram sent before a marker has been captured once the marker has: the capture reads
// one socket in order.
QStringList syslogUntilMarker()
{
    static int serial = 0;
    const QString marker =
        QStringLiteral("qml_slide_test marker %1 %2").arg(getpid()).arg(++serial);
    syslog(LOG_DEBUG, "%s", marker.toLatin1().constData());
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QStringList messages = capturedSyslog(LOG_DEBUG);
        const int at = messages.indexOf(marker);
        if (at >= 0)
            return messages.mid(0, at);
        QThread::msleep(10);
    }
    return QStringList(QStringLiteral("<marker never captured>"));
}

int countOf(const QStringList &messages, const QString &message)
{
    return static_cast<int>(messages.count(message));
}

// Walks a slide show with a script of 'n' (next), 'p' (prev), 's' (start), 'e' (end) and
// records what each getter returned.
QStringList walk(QmlSlide &slides, const QString &script)
{
    QStringList got;
    for (const QChar op : script) {
        switch (op.toLatin1()) {
        case 'n':
            got.append(slides.getNextSlide());
            break;
        case 'p':
            got.append(slides.getPrevSlide());
            break;
        case 's':
            slides.startSlideShow();
            break;
        case 'e':
            slides.endSlideShow();
            break;
        default:
            break;
        }
    }
    return got;
}

QStringList repeated(int count, const QString &text)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(text);
    return result;
}

QStringList paths(const QStringList &names)
{
    QStringList result;
    for (const QString &name : names)
        result.append(slidePath(name));
    return result;
}

} // namespace

class QmlSlideTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void listing_data();
    void listing();
    void listedOnce();
    void walking_data();
    void walking();
    void noImages_data();
    void noImages();
    void startPosition();
};

void QmlSlideTest::initTestCase()
{
    // Outside the sandbox this test would write into the machine's own /apps.
    if (qEnvironmentVariableIsEmpty("SIM_SYSLOG_FILE"))
        QFAIL("run inside the device sandbox (dorix-sim exec)");
}

void QmlSlideTest::cleanup()
{
    QVERIFY(makeSlideDir({}));
}

void QmlSlideTest::listing_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("case ignored") << QStringList{"c.png", "B.png", "a.png"}
                                  << QStringList{"a.png", "B.png", "c.png"};
    QTest::newRow("upper before lower in ascii") << QStringList{"b.jpg", "A.jpg", "Z.jpg", "y.jpg"}
                                                 << QStringList{"A.jpg", "b.jpg", "y.jpg", "Z.jpg"};
    QTest::newRow("any name, not only images")
        << QStringList{"notes.txt", "Photo1"} << QStringList{"notes.txt", "Photo1"};
    QTest::newRow("subdirectory, link and dotfile left out")
        << QStringList{"a.png",         "album/",      "b.png",
                       "c.png->a.png",  ".hidden.png", "dangling.png->missing.png",
                       "dirlink->album"}
        << QStringList{"a.png", "b.png"};
}

void QmlSlideTest::listing()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    QVERIFY(makeSlideDir(entries));

    QmlSlide slides;
    // Twice round: the walk wraps to the first image and meets nothing else on the way.
    QCOMPARE(walk(slides, QString(expected.size() * 2, QLatin1Char('n'))),
             paths(expected + expected));
}

void QmlSlideTest::listedOnce()
{
    QVERIFY(makeSlideDir({"b.png"}));
    QmlSlide slides;
    QVERIFY(makeSlideDir({"a.png", "b.png", "c.png"}));
    QCOMPARE(walk(slides, QStringLiteral("nnp")), paths({"b.png", "b.png", "b.png"}));
}

void QmlSlideTest::walking_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    const QStringList three{"a.png", "b.png", "c.png"};
    QTest::newRow("next wraps to first")
        << three << "nnnn" << QStringList{"a.png", "b.png", "c.png", "a.png"};
    QTest::newRow("first prev is last") << three << "p" << QStringList{"c.png"};
    QTest::newRow("prev wraps to last") << three << "npp" << QStringList{"a.png", "c.png", "b.png"};
    QTest::newRow("back and forth")
        << three << "nnpn" << QStringList{"a.png", "b.png", "a.png", "b.png"};
    QTest::newRow("end starts over")
        << three << "nnenepe" << QStringList{"a.png", "b.png", "a.png", "c.png"};
    QTest::newRow("end of never started show") << three << "en" << QStringList{"a.png"};
    QTest::newRow("one image") << QStringList{"only.png"} << "nnpppnsnp"
                               << repeated(8, QStringLiteral("only.png"));
}

void QmlSlideTest::walking()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QVERIFY(makeSlideDir(entries));

    QmlSlide slides;
    QCOMPARE(walk(slides, script), paths(expected));
}

void QmlSlideTest::noImages_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("empty directory") << true << QStringList();
    QTest::newRow("missing directory") << false << QStringList();
    QTest::newRow("nothing but excluded entries")
        << true << QStringList{"album/", ".hidden.png", "link.png->album"};
}

void QmlSlideTest::noImages()
{
    QFETCH(bool, present);
    QFETCH(QStringList, entries);
    QVERIFY(present ? makeSlideDir(entries) : removeSlideDir());

    const int before = countOf(syslogUntilMarker(), noImagesMessage);
    QmlSlide slides;
    QCOMPARE(walk(slides, QStringLiteral("snpsnpesn")), repeated(5, QString()));
    QCOMPARE(countOf(syslogUntilMarker(), noImagesMessage) - before, 3);
}

// A show opens at any image and from there goes once round the list in its order; how the
// start is drawn is the generator's business.
void QmlSlideTest::startPosition()
{
    const QStringList names{"a.png", "b.png", "c.png", "d.png", "e.png"};
    const QStringList listed = paths(names);
    constexpr int count = 5;
    QCOMPARE(int(names.size()), count);
    QVERIFY(makeSlideDir(names));
    QmlSlide slides;

    QSet<QString> starts;
    for (int show = 0; show < 200; ++show) {
        slides.startSlideShow();
        QStringList round;
        for (int i = 0; i <= count; ++i)
            round << slides.getNextSlide();
        const int first = static_cast<int>(listed.indexOf(round.first()));
        QVERIFY2(first >= 0, qPrintable(round.first()));
        for (int i = 0; i <= count; ++i)
            QCOMPARE(round.at(i), listed.at((first + i) % count));
        starts.insert(round.first());

        // Stepping back from a fresh start stays in the list too.
        slides.startSlideShow();
        const QString before = slides.getPrevSlide();
        QVERIFY2(listed.contains(before), qPrintable(before));
    }
    // Every image can open a show: 200 fair draws miss one of five with a chance below 1e-18.
    QCOMPARE(starts.size(), count);
}

QTEST_GUILESS_MAIN(QmlSlideTest)
#include "qml_slide_test.moc"
