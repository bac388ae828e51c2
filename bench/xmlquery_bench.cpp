// SPDX-License-Identifier: MIT
// XmlListModel's XPath evaluation over generated RSS feeds (title, link, media thumbnail and a
// number per item): the time from the fetched bytes to the model's rows, which the thread pool
// spends once a feed has arrived. Prints a table; asserts nothing.
//
// Usage: xmlquery_bench [item counts...]   (default 100 1000 10000)

#include "xml_query.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Builds an RSS 2.0 document of `items` entries, each with a guid, title, link, CDATA description,
// media:thumbnail and rank, so the queries meet namespaced attributes and markup they must skip.
QByteArray makeFeed(int items)
{
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
                      "<channel><title>Building notices</title>\n";
    // Both %1 places take the index and %2 takes i % 97. Item 100, for example, gets guid
    // notice-100 and rank 3.
    for (int i = 0; i < items; ++i)
        feed += QStringLiteral("<item><guid>notice-%1</guid><title>Notice number %1 for the "
                               "residents of the building</title><link>http://example.org/n/%1"
                               "</link><description><![CDATA[<p>Text of notice %1, with some "
                               "words &amp; markup.</p>]]></description><media:thumbnail "
                               "url=\"http://example.org/t/%1.jpg\" width=\"80\"/><rank>%2"
                               "</rank></item>\n")
                    .arg(i)
                    .arg(i % 97)
                    .toUtf8();
    return feed + "</channel></rss>\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    // Every argument after the program name becomes one item count, measured in the order given.
    for (const QString &arg : app.arguments().mid(1))
        counts.append(arg.toInt());
    if (counts.isEmpty())
        counts = {100, 1000, 10000};

    // Binds the media prefix to the same URI as the feed's xmlns:media, so the thumbnail role's
    // query resolves.
    const QString ns = QStringLiteral("declare namespace media=\"http://search.yahoo.com/mrss/\";");
    const QStringList roles{"guid/string()", "title/string()", "link/string()",
                            "media:thumbnail/@url/string()", "rank/number()"};
    std::printf("%8s %10s %10s %10s %12s\n", "items", "bytes", "ms", "us/item", "MB/s");
    for (int count : counts) {
        const QByteArray feed = makeFeed(count);
        std::vector<double> times;
        int rows = 0;
        // Seven runs. After sorting, times[3] is the median, so a single slow run does not move
        // the printed figure.
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            const auto result = dorix::xmlquery::evaluate(feed, ns, "/rss/channel/item", roles);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Kept from the last run and compared with count below, to flag a query that missed
            // items.
            rows = int(result.rows.size());
        }
        std::sort(times.begin(), times.end());
        const double ms = times[times.size() / 2];
        // Bytes / 1e3 / ms gives MB/s: 1,000,000 bytes in 10 ms prints 100.0. us/item is 1000 × ms
        // / count.
        std::printf("%8d %10lld %10.2f %10.2f %12.1f%s\n", count, qlonglong(feed.size()), ms,
                    1000.0 * ms / count, double(feed.size()) / 1e3 / ms,
                    rows == count ? "" : "  (rows differ!)");
    }
    return 0;
}
