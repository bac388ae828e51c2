// SPDX-License-Identifier: MIT
// Address-book speed: loading a file and one search keystroke, on the model alone and with a
// ListView attached, beside the stock peer (a QStandardItemModel filtered by a
// QSortFilterProxyModel with the same word-prefix rule). Prints a table; asserts nothing.
//
// Usage: addressbook_bench [record counts...]   (default 1000 10000 100000)
// Runs on the offscreen platform with the software scene graph unless the environment says
// otherwise.

#include "addressbook_parser.h"
#include "qml_addrmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{

const char *const firstNames[] = {
    "Anna",    "Bernd", "Carla", "Dieter", "Eva",    "Frank", "Greta",  "Hans",  "Ida",    "Jonas",
    "Karin",   "Lukas", "Maria", "Markus", "Martin", "Nina",  "Otto",   "Paula", "Quirin", "Rita",
    "Stefan",  "Tanja", "Uwe",   "Vera",   "Walter", "Xaver", "Yvonne", "Zoe",   "Mia",    "Max",
    "Lena",    "Leon",  "Sofia", "Felix",  "Emma",   "Paul",  "Hanna",  "Ben",   "Lea",    "Finn",
    "Marlene", "Elias", "Clara", "Noah",   "Ella",   "Tim",   "Lina",   "Jan",   "Amelie", "Tom"};
const char *const lastNames[] = {
    "Meyer",    "Schulz",  "Wagner",  "Becker",  "Hoffmann",  "Koch",  "Richter", "Klein",
    "Wolf",     "Neumann", "Marx",    "Braun",   "Zimmer",    "Kraus", "Martens", "Lange",
    "Schmitt",  "Werner",  "Krause",  "Lehmann", "Maier",     "Huber", "Kaiser",  "Fuchs",
    "Peters",   "Scholz",  "Moeller", "Weiss",   "Jung",      "Hahn",  "Vogel",   "Roth",
    "Frank",    "Berger",  "Winter",  "Sommer",  "Marquardt", "Busch", "Haas",    "Graf",
    "Albrecht", "Seidel",  "Engel",   "Horn",    "Ludwig",    "Otto",  "Pohl",    "Sauer",
    "Arnold",   "Mertens"};

// Deterministic: the same records on every run.
QByteArray makeBook(int count)
{
    // Reserves an estimated 48 bytes per record. The generator is a linear congruential one: the
    // unsigned multiply wraps modulo 2^32, and each draw keeps bits 16–30, giving 0..32767.
    QByteArray book;
    book.reserve(count * 48);
    quint32 state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    for (int i = 0; i < count; ++i) {
        // Each record takes two draws, first name then last name, each reduced modulo its table's
        // 50 entries.
        const int first = int(next() % (sizeof firstNames / sizeof *firstNames));
        const int last = int(next() % (sizeof lastNames / sizeof *lastNames));
        book += firstNames[first];
        book += ' ';
        book += lastNames[last];
        book += '\t';
        // The phone is 1000 plus the record's index, so it is unique per record; record 0 gets
        // "1000".
        book += QByteArray::number(1000 + i);
        // Records whose index is a multiple of 3 end after the phone with no address field. The
        // others get one, e.g. record 13 gets "\tFloor 1, Room 13" (13 % 12 = 1, 13 % 400 = 13).
        if (i % 3 != 0) {
            book += "\tFloor ";
            book += QByteArray::number(i % 12);
            book += ", Room ";
            book += QByteArray::number(i % 400);
        }
        book += '\n';
    }
    return book;
}

// The stock peer's filter, with the model's word rule word for word (runs between U+0020
// spaces, case-insensitive prefix, looked at in place), so that only the machinery differs.
bool wordStartsWith(const QString &name, const QString &text)
{
    // Scans the string in place, so no word list is built per row. Example: "Anna Marx" with "mar"
    // skips "Anna", then accepts "Marx". A name made only of spaces gives false.
    const QChar *chars = name.constData();
    const qsizetype length = name.size();
    const QChar space(QLatin1Char(' '));
    qsizetype pos = 0;
    while (pos < length) {
        while (pos < length && chars[pos] == space)
            ++pos;
        const qsizetype start = pos;
        while (pos < length && chars[pos] != space)
            ++pos;
        // pos > start drops the empty run that trailing spaces leave at the end.
        if (pos > start &&
            QStringView(chars + start, pos - start).startsWith(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

class WordPrefixFilter : public QSortFilterProxyModel
{
public:
    // invalidateFilter makes the proxy ask filterAcceptsRow again for every source row, so this
    // call carries the whole cost of a keystroke on the peer side.
    void setText(const QString &text)
    {
        this->text = text;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        // Empty text accepts every row, so the third keystroke brings back the full list.
        if (text.isEmpty())
            return true;
        const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
        // Role 33 is where loadPeer stores the name; only column 0 exists.
        return wordStartsWith(sourceModel()->data(index, 33).toString(), text);
    }

private:
    QString text;
};

// Stock items with the model's role names, set before any view asks for them.
class PeerItems : public QStandardItemModel
{
public:
    // The role numbers match the setData calls in loadPeer. The names let the page's delegate bind
    // name, phone and group.
    PeerItems() { setItemRoleNames({{33, "name"}, {34, "phone"}, {35, "addr"}, {36, "group"}}); }
};

// The same reading as the model's, into stock items.
std::unique_ptr<PeerItems> loadPeer(const QString &path, PeerItems *into)
{
    // With a null target, a new model is made, filled and returned. With a target, rows are
    // appended to it and the returned pointer stays empty. If the open fails, the function returns
    // with no rows added.
    std::unique_ptr<PeerItems> owned;
    if (!into) {
        owned = std::make_unique<PeerItems>();
        into = owned.get();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return owned;
    // Buffers are sized by the parser's constants. readLine stores at most ADDR_LINE_SIZE - 1
    // bytes, and lines the parser rejects are skipped.
    char line[ADDR_LINE_SIZE];
    char name[ADDR_NAME_SIZE];
    char phone[ADDR_PHONE_SIZE];
    char addr[ADDR_ADDR_SIZE];
    char group[ADDR_GROUP_SIZE];
    while (file.readLine(line, ADDR_LINE_SIZE) > 0) {
        if (!read_address_details(line, name, phone, addr, group))
            continue;
        auto *item = new QStandardItem;
        item->setData(QString::fromLatin1(name), 33);
        item->setData(QString::fromLatin1(phone), 34);
        item->setData(QString::fromLatin1(addr), 35);
        item->setData(QString::fromLatin1(group), 36);
        into->appendRow(item);
    }
    return owned;
}

const char listPage[] = R"(
import QtQuick 2.0
ListView {
    id: list
    width: 480; height: 272
    model: addressModel
    delegate: Item {
        width: list.width; height: 24
        Text { text: name + "  " + phone; font.pixelSize: 14 }
        Text { x: 300; text: group; font.pixelSize: 14 }
    }
}
)";

// A window with the page's list, showing `model`.
class ListWindow
{
public:
    ListWindow(QAbstractItemModel *model, const QString &pagePath)
    {
        // The property is set before setSource so the page's model binding finds addressModel when
        // it loads.
        view.rootContext()->setContextProperty(QStringLiteral("addressModel"), model);
        view.setSource(QUrl::fromLocalFile(pagePath));
        // The lambda captures this, so the count lives in this object for as long as the view
        // emits.
        QObject::connect(&view, &QQuickWindow::frameSwapped, [this] { ++frames; });
        view.show();
        // Waiting for the first frame here keeps window creation and the initial render out of the
        // timed sections.
        waitFrame();
    }

    // Runs the event loop until the window has drawn a frame past this call: the list has laid
    // itself out, made its delegates and rendered. Returns false on a time-out.
    bool waitFrame()
    {
        const int seen = frames;
        // update() asks for a frame even when the model did not change, so the loop also ends for
        // a keystroke that leaves the rows as they were.
        view.update();
        QElapsedTimer timer;
        timer.start();
        while (frames == seen) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (timer.elapsed() > 10000)
                return false;
        }
        return true;
    }

private:
    QQuickView view;
    int frames = 0;
};

double msSince(const QElapsedTimer &timer)
{
    // Converts nanoseconds to milliseconds, e.g. 1,500,000 ns gives 1.5.
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Stats {
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    // Sorts a copy, so samples keep their order. With an even count this takes the upper middle: 4
    // samples give index 2. No samples gives 0.
    double median() const
    {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted.at(sorted.size() / 2);
    }
    double max() const
    {
        return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
    }
};

// Each round narrows to "m", then to "mar", then clears. The clear restores every record, so the
// next round starts from the full list again.
const QString keystrokes[] = {QStringLiteral("m"), QStringLiteral("mar"), QString()};

const char *keyLabel(int i)
{
    // Indexed in parallel with keystrokes.
    static const char *const labels[] = {"'m'", "'mar'", "''"};
    return labels[i];
}

// One round of the three keystrokes per repeat, from every record shown; each one timed with
// what `settle` does after it (nothing, or waiting for the view's frame).
void timeKeystrokes(const std::function<void(const QString &)> &type,
                    const std::function<void()> &settle, int repeats, Stats (&stats)[3])
{
    for (int round = 0; round < repeats; ++round) {
        for (int k = 0; k < 3; ++k) {
            QElapsedTimer timer;
            // The timer spans both the change and the settle, so with a view it includes layout
            // and the rendered frame.
            timer.start();
            type(keystrokes[k]);
            settle();
            stats[k].add(msSince(timer));
        }
    }
}

void printRow(const char *what, int count, const char *side, const char *key, const Stats &stats,
              int rows)
{
    // The columns line up with the header printed in main.
    std::printf("%-10s %7d  %-24s %-6s %9.2f %9.2f %7d\n", what, count, side, key, stats.median(),
                stats.max(), rows);
    std::fflush(stdout);
}

void run(int count, const QString &dir, const QString &pagePath)
{
    const QString path = dir + QStringLiteral("/book-%1.txt").arg(count);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(makeBook(count));
    }
    // Larger books get fewer repeats: 100000 records take 3 keystroke rounds, 10000 take 9, 1000
    // take 25.
    const int repeats = count >= 100000 ? 3 : count >= 10000 ? 9 : 25;
    const int loadRepeats = count >= 100000 ? 3 : 9;
    auto noSettle = [] {};

    // Load.
    {
        Stats alone, withView, peer, peerView;
        for (int r = 0; r < loadRepeats; ++r) {
            // A fresh model per repeat means each load starts from empty.
            QmlAddrModel model;
            QElapsedTimer timer;
            timer.start();
            model.loadFromFile(path);
            alone.add(msSince(timer));
        }
        for (int r = 0; r < loadRepeats; ++r) {
            QmlAddrModel model;
            // The window is shown before the timer starts, so only the load and the frame it
            // causes are timed.
            ListWindow window(&model, pagePath);
            QElapsedTimer timer;
            timer.start();
            model.loadFromFile(path);
            window.waitFrame();
            withView.add(msSince(timer));
        }
        for (int r = 0; r < loadRepeats; ++r) {
            QElapsedTimer timer;
            timer.start();
            // The returned model is destroyed at the end of the loop body, after the sample is
            // taken, so teardown stays out of the figure.
            auto items = loadPeer(path, nullptr);
            peer.add(msSince(timer));
        }
        for (int r = 0; r < loadRepeats; ++r) {
            // Declaration order makes window and filter destruct before the items they show.
            PeerItems items;
            WordPrefixFilter filter;
            filter.setSourceModel(&items);
            ListWindow window(&filter, pagePath);
            QElapsedTimer timer;
            timer.start();
            loadPeer(path, &items);
            window.waitFrame();
            peerView.add(msSince(timer));
        }
        // The rows column for loads prints the generated record count, not a counted result.
        printRow("load", count, "QmlAddrModel", "-", alone, count);
        printRow("load", count, "QmlAddrModel+ListView", "-", withView, count);
        printRow("load", count, "peer", "-", peer, count);
        printRow("load", count, "peer+ListView", "-", peerView, count);
    }

    // Keystrokes on the model alone, then with the list.
    QmlAddrModel model;
    // One untimed load serves both the model-alone and with-list keystroke phases.
    model.loadFromFile(path);
    int rows[3] = {};
    {
        Stats stats[3];
        timeKeystrokes(
            [&](const QString &text) {
                model.updateAddress(text);
                // Row counts are recorded per keystroke by matching its text. Later rounds
                // overwrite earlier ones with the same value.
                for (int k = 0; k < 3; ++k) {
                    if (keystrokes[k] == text)
                        rows[k] = model.rowCount();
                }
            },
            noSettle, repeats, stats);
        for (int k = 0; k < 3; ++k)
            printRow("keystroke", count, "QmlAddrModel", keyLabel(k), stats[k], rows[k]);
    }
    {
        // This phase reuses rows from the model-alone phase, since it replays the same keystrokes
        // on the same data.
        ListWindow window(&model, pagePath);
        Stats stats[3];
        timeKeystrokes([&](const QString &text) { model.updateAddress(text); },
                       [&] { window.waitFrame(); }, repeats, stats);
        for (int k = 0; k < 3; ++k)
            printRow("keystroke", count, "QmlAddrModel+ListView", keyLabel(k), stats[k], rows[k]);
    }

    PeerItems items;
    // Filled before the filter is attached, so the peer's load cost is not part of any keystroke
    // figure.
    loadPeer(path, &items);
    WordPrefixFilter filter;
    filter.setSourceModel(&items);
    int peerRows[3] = {};
    {
        Stats stats[3];
        timeKeystrokes(
            [&](const QString &text) {
                filter.setText(text);
                for (int k = 0; k < 3; ++k) {
                    if (keystrokes[k] == text)
                        peerRows[k] = filter.rowCount();
                }
            },
            noSettle, repeats, stats);
        for (int k = 0; k < 3; ++k)
            printRow("keystroke", count, "peer", keyLabel(k), stats[k], peerRows[k]);
    }
    {
        ListWindow window(&filter, pagePath);
        Stats stats[3];
        timeKeystrokes([&](const QString &text) { filter.setText(text); },
                       [&] { window.waitFrame(); }, repeats, stats);
        for (int k = 0; k < 3; ++k)
            printRow("keystroke", count, "peer+ListView", keyLabel(k), stats[k], peerRows[k]);
    }
    // Compares the two implementations' row counts for each keystroke, since both are meant to
    // apply the same word rule.
    for (int k = 0; k < 3; ++k) {
        if (rows[k] != peerRows[k])
            std::printf("MISMATCH: %s gives %d rows in the model, %d in the peer\n", keyLabel(k),
                        rows[k], peerRows[k]);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QGuiApplication exists so the platform plugin and scene-graph backend are chosen
    // from them. Values already in the environment win.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // A window's update request waits 5 ms on a timer by default: idle time, not work, so it is
    // left out of the figures.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");

    QGuiApplication app(argc, argv);
    QList<int> counts;
    // Each argument goes through toInt, so one that is not a number runs with 0 records.
    for (int i = 1; i < argc; ++i)
        counts.append(QByteArray(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {1000, 10000, 100000};

    // The page and every book file live in this directory and are removed when it goes out of
    // scope at the end of main.
    QTemporaryDir dir;
    const QString pagePath = dir.filePath(QStringLiteral("list.qml"));
    {
        QFile page(pagePath);
        if (!page.open(QIODevice::WriteOnly))
            qFatal("cannot write the page");
        page.write(listPage);
    }

    std::printf("Qt %s, platform %s, scene graph %s; times in ms (median, max)\n", qVersion(),
                qPrintable(QGuiApplication::platformName()),
                qgetenv("QT_QUICK_BACKEND").constData());
    std::printf("%-10s %7s  %-24s %-6s %9s %9s %7s\n", "what", "records", "model", "text", "median",
                "max", "rows");
    // Counts run in the order given, each writing its own book file.
    for (int count : counts)
        run(count, dir.path(), pagePath);
    return 0;
}
