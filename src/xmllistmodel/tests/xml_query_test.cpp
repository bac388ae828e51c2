// SPDX-License-Identifier: MIT
// The XPath subset over small feeds: what each query selects, and what it refuses.

#include "xml_query.h"

#include <QtTest>

#include <cmath>

using dorix::xmlquery::evaluate;

// Table-driven checks of dorix::xmlquery::evaluate: selects compares every row and cell by type
// and value, and refuses checks that a failure gives no rows and an error containing a given
// fragment.
class XmlQueryTest : public QObject
{
    Q_OBJECT

private slots:
    void selects_data();
    void selects();
    void refuses_data();
    void refuses();
    void bytesFollowDeclaredEncoding();
};

namespace
{

// Binds the media prefix used in kRss and in its role queries; without it a prefixed step is
// refused.
const QString kMedia = QStringLiteral("declare namespace media=\"http://search.yahoo.com/mrss/\";");
// Makes unprefixed names match in the Atom namespace, where all of kAtom's elements live.
const QString kAtomDefault =
    QStringLiteral("declare default element namespace 'http://www.w3.org/2005/Atom';");

// Three items: the first two have a thumbnail and a rank, the second's rank padded with spaces and
// followed by a category; the third has kind="ad", no thumbnail and a rank that is not a number.
const QString kRss = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/">
  <channel>
    <title>Door news</title>
    <item><title>First</title><media:thumbnail url="http://a/1.jpg"/><rank>3</rank></item>
    <item><title>Second</title><media:thumbnail url="http://a/2.jpg"/><rank> 4.5 </rank>
      <category>x</category></item>
    <item kind="ad"><title>Third</title><rank>n/a</rank></item>
  </channel>
</rss>)");

// The two entries list their links by rel in opposite orders, so a predicate, not position, must
// pick the alternate one.
const QString kAtom = QStringLiteral(R"(<feed xmlns="http://www.w3.org/2005/Atom">
  <title>F</title>
  <entry><title>E1</title><link rel="alternate" href="http://e/1"/>
    <link rel="self" href="http://e/1.atom"/></entry>
  <entry><title type="html">E2</title><link rel="self" href="http://e/2.atom"/>
    <link rel="alternate" href="http://e/2"/></entry>
</feed>)");

using Rows = QList<QVariantList>;

// Equal values of equal type, NaN included: a number role must give a number, not its text.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Type first: "3" as a string and 3.0 as a double are different results.
    if (a.userType() != b.userType())
        return false;
    // NaN is unequal to itself under ==, so two NaN doubles are matched here explicitly.
    if (a.userType() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    return a == b;
}

// Renders each cell as type(value), cells joined by spaces and rows by " | ", for the failure
// message: a row First, 3 reads QString(First) double(3).
QString show(const Rows &rows)
{
    QStringList out;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells.append(
                QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString()));
        out.append(cells.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | "));
}

// Wraps a double so that the expected cell's type is Double: QVariant(3) would be an int and fail
// sameValue against a number() result.
QVariant num(double d)
{
    return QVariant(d);
}

} // namespace

void XmlQueryTest::selects_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<Rows>("expected");

    // number() trims " 4.5 " to 4.5 and gives NaN for "n/a"; the third item's missing thumbnail
    // gives an empty string.
    QTest::newRow("rss with media namespace")
        << kRss << kMedia << "/rss/channel/item"
        << QStringList{"title/string()", "media:thumbnail/@url/string()", "rank/number()"}
        << Rows{{"First", "http://a/1.jpg", num(3)},
                {"Second", "http://a/2.jpg", num(4.5)},
                {"Third", "", num(std::nan(""))}};
    // kAtom's elements are in its default namespace, so unqualified names match nothing; the
    // result is empty, not an error.
    QTest::newRow("atom without its namespace declared matches nothing")
        << kAtom << ""
        << "/feed/entry" << QStringList{"title/string()"} << Rows{};
    QTest::newRow("atom with default element namespace")
        << kAtom << kAtomDefault << "/feed/entry"
        << QStringList{"title/string()", "link[@rel=\"alternate\"]/@href/string()",
                       "title/@type/string()"}
        << Rows{{"E1", "http://e/1", ""}, {"E2", "http://e/2", "html"}};
    QTest::newRow("position") << kRss << ""
                              << "/rss/channel/item[2]" << QStringList{"title/string()"}
                              << Rows{{"Second"}};
    QTest::newRow("last()") << kRss << ""
                            << "/rss/channel/item[last()]" << QStringList{"title/string()"}
                            << Rows{{"Third"}};
    // There are only three items, so [4] selects nothing, without error.
    QTest::newRow("position out of range")
        << kRss << ""
        << "/rss/channel/item[4]" << QStringList{"title/string()"} << Rows{};
    QTest::newRow("attribute equals")
        << kRss << ""
        << "/rss/channel/item[@kind='ad']" << QStringList{"title/string()"} << Rows{{"Third"}};
    // Only the third item has kind, and it equals "ad"; items without the attribute do not satisfy
    // != either, so no row is left.
    QTest::newRow("attribute differs only where it exists")
        << kRss << ""
        << "/rss/channel/item[@kind!=\"ad\"]" << QStringList{"title/string()"} << Rows{};
    QTest::newRow("child equals") << kRss << ""
                                  << "/rss/channel/item[title=\"First\"]"
                                  << QStringList{"rank/number()"} << Rows{{num(3)}};
    QTest::newRow("child exists") << kRss << ""
                                  << "/rss/channel/item[category]" << QStringList{"title/string()"}
                                  << Rows{{"Second"}};
    // Predicates filter in turn: [rank] keeps all three items, then [2] picks the second of those.
    QTest::newRow("predicates in turn")
        << kRss << ""
        << "/rss/channel/item[rank][2]" << QStringList{"title/string()"} << Rows{{"Second"}};
    // The channel's title comes first, then each item's, in document order.
    QTest::newRow("descendants in document order")
        << kRss << ""
        << "/rss//title" << QStringList{"string()"}
        << Rows{{"Door news"}, {"First"}, {"Second"}, {"Third"}};
    // A role that is a bare attribute gives its value as a string.
    QTest::newRow("descendant with prefix, bare attribute")
        << kRss << kMedia << "//media:thumbnail" << QStringList{"@url"}
        << Rows{{"http://a/1.jpg"}, {"http://a/2.jpg"}};
    // [1] counts among each parent's i children, so each g gives its first: a and c.
    QTest::newRow("position counts per parent below //")
        << "<r><g><i>a</i><i>b</i></g><g><i>c</i></g></r>"
        << ""
        << "//i[1]" << QStringList{"."} << Rows{{"a"}, {"c"}};
    // Each role is relative to the row's node: '.' and text() give its text, ../@id reaches the
    // parent list.
    QTest::newRow("name(), '.', text(), attribute, parent")
        << "<list id=\"L\"><a>1</a><b x=\"y\">two</b></list>"
        << ""
        << "/list/*" << QStringList{"name()", ".", "text()", "@x/string()", "../@id/string()"}
        << Rows{{"a", "1", "1", "", "L"}, {"b", "two", "two", "y", "L"}};
    // name() keeps the prefix as written in the document; local-name() drops it.
    QTest::newRow("prefixed name() and local-name()")
        << kRss << kMedia << "/rss/channel/item[1]/media:*" << QStringList{"name()", "local-name()"}
        << Rows{{"media:thumbnail", "thumbnail"}};
    // A role matching nothing gives an empty string, number() included; sameValue's type check
    // makes that a string, not NaN.
    QTest::newRow("missing nodes are empty strings, numbers too")
        << kRss << ""
        << "/rss/channel/item[3]"
        << QStringList{"nothing/string()", "nothing/number()", "@nothing/string()", "text()"}
        << Rows{{"", "", "", ""}};
    // An exponent, a leading dot and INF are read; a comma decimal and hex give NaN.
    QTest::newRow("number() forms") << "<n><v>1e3</v><v>-.5</v><v>INF</v><v>1,5</v><v>0x10</v></n>"
                                    << ""
                                    << "/n/v" << QStringList{"number()"}
                                    << Rows{{num(1000)},
                                            {num(-0.5)},
                                            {num(std::numeric_limits<double>::infinity())},
                                            {num(std::nan(""))},
                                            {num(std::nan(""))}};
    // string() joins all descendant text, CDATA kept literally and &amp; decoded; text() gives
    // only the first text child, "Hello ".
    QTest::newRow("mixed content, CDATA and entities")
        << "<p>Hello <b>big</b> <![CDATA[a<b]]> &amp; world</p>"
        << ""
        << "/p" << QStringList{"string()", "text()", "b/string()"}
        << Rows{{"Hello big a<b & world", "Hello ", "big"}};
    // With several matches a role takes the first.
    QTest::newRow("the first of several matches")
        << "<b><book><author>A</author><author>B</author></book></b>"
        << ""
        << "/b/book" << QStringList{"author/string()"} << Rows{{"A"}};
}

void XmlQueryTest::selects()
{
    QFETCH(QString, xml);
    QFETCH(QString, ns);
    QFETCH(QString, query);
    QFETCH(QStringList, roles);
    QFETCH(Rows, expected);

    const auto result = evaluate(xml, ns, query, roles);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Row count and each row's length must agree as well as every cell, so a missing or extra cell
    // fails too.
    bool same = result.rows.size() == expected.size();
    for (int i = 0; same && i < expected.size(); ++i) {
        same = result.rows.at(i).size() == expected.at(i).size();
        for (int j = 0; same && j < expected.at(i).size(); ++j)
            same = sameValue(result.rows.at(i).at(j), expected.at(i).at(j));
    }
    QVERIFY2(
        same,
        qPrintable(QStringLiteral("got %1, expected %2").arg(show(result.rows), show(expected))));
}

// Each row must fail; message is a fragment that result.error has to contain.
void XmlQueryTest::refuses_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QString>("message");

    const QStringList title{"title/string()"};
    QTest::newRow("unclosed element") << "<rss><channel></rss>"
                                      << ""
                                      << "/rss" << title << "XML error at line 1";
    QTest::newRow("truncated document") << "<rss><channel>"
                                        << ""
                                        << "/rss" << title << "XML error";
    QTest::newRow("empty document") << ""
                                    << ""
                                    << "/rss" << title << "XML error";
    QTest::newRow("not XML") << "{\"json\": true}"
                             << ""
                             << "/rss" << title << "XML error";
    // 300 nested elements exceed the depth limit of 256 although the document is well-formed.
    QTest::newRow("nesting too deep")
        << QString("<a>").repeated(300) + QString("</a>").repeated(300) << ""
        << "//a" << title << "deeper than 256";
    // The row query must start with '/', while role queries must be relative, as the next row
    // shows.
    QTest::newRow("relative model query")
        << kRss << ""
        << "rss/channel/item" << title
        << "\"rss/channel/item\": the model's query must start with '/'";
    QTest::newRow("absolute role query")
        << kRss << ""
        << "/rss/channel/item" << QStringList{"/rss/title/string()"} << "must be relative";
    QTest::newRow("function outside the subset")
        << kRss << ""
        << "/rss/channel/item" << QStringList{"concat(title, 'x')"}
        << "\"concat(title, 'x')\": the function concat() is outside the supported subset";
    QTest::newRow("function after a step")
        << kRss << ""
        << "/rss/channel/item" << QStringList{"title/upper-case()"} << "upper-case() is outside";
    QTest::newRow("position() predicate")
        << kRss << ""
        << "/rss/channel/item[position() < 3]" << title << "position() is outside";
    QTest::newRow("comparison predicate")
        << kRss << ""
        << "/rss/channel/item[rank > 3]" << title << "predicate is outside";
    // Explicit axes are refused, even child::, which a bare step already means.
    QTest::newRow("axis") << kRss << ""
                          << "/rss/child::channel" << title << "axis 'child::' is outside";
    QTest::newRow("union") << kRss << ""
                           << "/rss/channel/item" << QStringList{"title | link"}
                           << "unexpected '|'";
    QTest::newRow("undeclared prefix")
        << kRss << ""
        << "/rss/channel/item" << QStringList{"media:thumbnail/@url/string()"}
        << "prefix 'media' is not declared";
    // A declaration without a namespace URI is refused as a whole.
    QTest::newRow("bad namespace declaration")
        << kRss << "declare namespace media;"
        << "/rss" << title << "invalid namespaceDeclarations";
    QTest::newRow("empty role query") << kRss << ""
                                      << "/rss" << QStringList{" "} << "empty query";
    // text() cannot follow an attribute step, since an attribute has no child nodes.
    QTest::newRow("text() after an attribute")
        << kRss << ""
        << "/rss" << QStringList{"@version/text()"} << "an attribute can only";
    // Both the query and the document are broken and the query is reported, so queries are checked
    // before parsing.
    QTest::newRow("query error before document error")
        << "<broken"
        << ""
        << "/rss[" << title << "unsupported query \"/rss[\"";
}

void XmlQueryTest::refuses()
{
    QFETCH(QString, xml);
    QFETCH(QString, ns);
    QFETCH(QString, query);
    QFETCH(QStringList, roles);
    QFETCH(QString, message);

    const auto result = evaluate(xml, ns, query, roles);
    QVERIFY(!result.ok());
    // A failure leaves rows empty, so a caller that keeps them need not clear them.
    QVERIFY(result.rows.isEmpty());
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
}

// A fetched feed is bytes; its own declaration says how to read them.
void XmlQueryTest::bytesFollowDeclaredEncoding()
{
    // Byte 0xE9 is é in ISO-8859-1; the expected value is the same character built from its UTF-8
    // bytes. This uses the QByteArray form of evaluate.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><t>caf\xe9</t>";
    const auto result = evaluate(latin1, QString(), "/t", {"string()"});
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.rows.value(0).value(0).toString(), QString::fromUtf8("caf\xc3\xa9"));
}

// QTEST_APPLESS_MAIN runs these tests without creating an application object.
QTEST_APPLESS_MAIN(XmlQueryTest)
#include "xml_query_test.moc"
