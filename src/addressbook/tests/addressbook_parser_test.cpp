// SPDX-License-Identifier: MIT
#include "addressbook_parser.h"
#include "syslog_capture.h"

#include <QtTest>

#include <syslog.h>

namespace
{

// Bytes past each buffer's width that must never change.
constexpr int Guard = 64;
// Every buffer starts filled with this byte, so a check can tell bytes the parser wrote from those
// it left alone.
constexpr char Untouched = '\xEE';

const QByteArray formatPrefix = "[dorix]  wrong addressbook format, length = ";

// The log line expected for a rejected line: prefix, field count, the raw line and one trailing
// space; formatMessage(1, "Reception\n") ends in "length = 1, content = Reception\n ".
QByteArray formatMessage(int count, const QByteArray &line)
{
    return formatPrefix + QByteArray::number(count) + ", content = " + line + ' ';
}

// Inclusive range: bytesFrom(0x80, 0xBF) is 64 bytes, each value once.
QByteArray bytesFrom(int first, int last)
{
    QByteArray bytes;
    for (int value = first; value <= last; ++value)
        bytes.append(char(value));
    return bytes;
}

// Each buffer is Guard bytes wider than its ADDR_*_SIZE width, so a write past the width lands in
// bytes the tests check instead of in other memory.
struct Buffers {
    QByteArray name = QByteArray(ADDR_NAME_SIZE + Guard, Untouched);
    QByteArray phone = QByteArray(ADDR_PHONE_SIZE + Guard, Untouched);
    QByteArray addr = QByteArray(ADDR_ADDR_SIZE + Guard, Untouched);
    QByteArray group = QByteArray(ADDR_GROUP_SIZE + Guard, Untouched);

    int parse(char *line)
    {
        // Returns 1 for an accepted line and 0 for a rejected one, as parse() checks.
        return read_address_details(line, name.data(), phone.data(), addr.data(), group.data());
    }
};

// The text held in a buffer of `width` bytes: it must end within the width.
QByteArray field(const QByteArray &buffer, int width)
{
    const int end = int(buffer.indexOf('\0'));
    // A missing NUL, or one at or past the width, gives a marker no expected value equals, so
    // QCOMPARE shows the unterminated field.
    if (end < 0 || end >= width)
        return QByteArray("<no NUL within the width>");
    return buffer.left(end);
}

bool untouchedFrom(const QByteArray &buffer, int from)
{
    for (int i = from; i < buffer.size(); ++i) {
        if (buffer.at(i) != Untouched)
            return false;
    }
    return true;
}

} // namespace

class AddressbookParserTest : public QObject
{
    Q_OBJECT

private:
    syslogcapture::Capture capture;

    void expectLog(const QList<QByteArray> &expected)
    {
        // A failed QCOMPARE here returns from this helper only, yet still marks the running test
        // failed.
        const QList<syslogcapture::Message> messages = capture.take();
        QList<QByteArray> texts;
        for (const syslogcapture::Message &message : messages) {
            // Not opened by the process: the default facility (user), at debug priority.
            QCOMPARE(message.priority, LOG_USER | LOG_DEBUG);
            texts.append(message.text);
        }
        QCOMPARE(texts, expected);
    }

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void nullLine();
    void groupIsFirstByte();
};

void AddressbookParserTest::initTestCase()
{
    const QString failure = capture.start();
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
    // Drops anything logged before the first test.
    capture.take();
}

void AddressbookParserTest::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("phone");
    QTest::addColumn<QByteArray>("addr");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<int>("fieldCount"); // for the format message of a rejected line

    auto accept = [](const char *tag, const QByteArray &line, const QByteArray &name,
                     const QByteArray &phone, const QByteArray &addr, const QByteArray &group) {
        // Accepted rows carry -1 as the count, which parse() never reads for them.
        QTest::newRow(tag) << line << true << name << phone << addr << group << -1;
    };
    auto reject = [](const char *tag, const QByteArray &line, int count) {
        QTest::newRow(tag) << line << false << QByteArray() << QByteArray() << QByteArray()
                           << QByteArray() << count;
    };

    // The count is the number of non-empty fields: whitespace alone gives 0, and a name with a
    // trailing TAB still gives 1.
    reject("empty", "", 0);
    reject("line end only", "\n", 0);
    reject("whitespace only", " \t \r\n", 0);
    reject("TABs only", "\t\t\t\n", 0);
    reject("name only", "Reception\n", 1);
    reject("name and TAB", "Reception\t\n", 1);
    // Percent signs must reach the log as plain text.
    reject("percent signs are text", "100%s%n%d\n", 1);

    accept("two fields", "Reception\t100\n", "Reception", "100", "", "R");
    accept("no line end", "Reception\t100", "Reception", "100", "", "R");
    // Runs of TABs count as one split, while a field of one space, as in the next row, is not
    // empty and keeps its place.
    accept("double TAB", "Reception\t\t100\n", "Reception", "100", "", "R");
    accept("space field keeps its place", "Reception\t \t100\n", "Reception", " ", "100", "R");
    accept("three fields", "Reception\t100\tMain Street 1\n", "Reception", "100", "Main Street 1",
           "R");
    accept("fourth and later ignored", "Alpha\tBeta\tGamma\tDelta\tEpsilon\n", "Alpha", "Beta",
           "Gamma", "A");
    accept("leading TAB", "\tReception\t100\n", "Reception", "100", "", "R");
    // Whitespace is trimmed at the ends of the line only, so the space before the TAB stays in the
    // name and the one after it in the phone.
    accept("inner spaces stay", "  Front Desk \t 100 \n", "Front Desk ", " 100", "", "F");
    accept("CR LF", "Reception\t100\tHall\r\n", "Reception", "100", "Hall", "R");
    accept("hash is a record", "#1\t2\n", "#1", "2", "", "#");
    accept("group keeps small letter", "reception\t100\n", "reception", "100", "", "r");
    accept("Latin-1 group", "\xC4rger\t5\n", "\xC4rger", "5", "", "\xC4");
    accept("bytes 0x80 to 0xFF", bytesFrom(0x80, 0xBF) + '\t' + bytesFrom(0xC0, 0xFF) + '\n',
           bytesFrom(0x80, 0xBF), bytesFrom(0xC0, 0xFF), "", "\x80");
    // At the line's ends 0xA0, VT and FF count as whitespace and are trimmed, while 0x85 is kept.
    accept("no-break space trimmed at the ends", "\xA0Name\t1\xA0\n", "Name", "1", "", "N");
    accept("no-break space inside kept", QByteArray("A\xA0") + "B\t1\n", QByteArray("A\xA0") + "B",
           "1", "", "A");
    accept("0x85 at the end kept", "Name\t1\x85\n", "Name", "1\x85", "", "N");
    accept("VT FF trimmed", "\x0b\x0cName\t1\x0b\n", "Name", "1", "", "N");
    accept("TAB inside the split only", "Name\t1\t\tAddr\n", "Name", "1", "Addr", "N");

    // Longer fields are cut to their buffers.
    accept("name 99 bytes whole", QByteArray(99, 'n') + "\t1\n", QByteArray(99, 'n'), "1", "", "n");
    accept("name 100 bytes cut", QByteArray(100, 'n') + "\t1\n", QByteArray(99, 'n'), "1", "", "n");
    accept("name 900 bytes cut", QByteArray(900, 'n') + "\t1\n", QByteArray(99, 'n'), "1", "", "n");
    accept("phone 100 bytes cut", "N\t" + QByteArray(100, '7') + '\n', "N", QByteArray(99, '7'), "",
           "N");
    accept("addr 249 bytes whole", "N\t1\t" + QByteArray(249, 'a') + '\n', "N", "1",
           QByteArray(249, 'a'), "N");
    accept("addr 250 bytes cut", "N\t1\t" + QByteArray(250, 'a') + '\n', "N", "1",
           QByteArray(249, 'a'), "N");
    // No line end, 998 bytes in all, with every field over its width.
    accept("every field too long",
           QByteArray(300, 'n') + '\t' + QByteArray(300, 'p') + '\t' + QByteArray(396, 'a'),
           QByteArray(99, 'n'), QByteArray(99, 'p'), QByteArray(249, 'a'), "n");
    accept("high bytes cut exactly", QByteArray(120, '\xE9') + "\t1\n", QByteArray(99, '\xE9'), "1",
           "", "\xE9");
}

void AddressbookParserTest::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);

    QByteArray copy = line; // the parser takes a mutable line; it must not change it
    Buffers buffers;
    const int result = buffers.parse(copy.data());
    QCOMPARE(copy, line);

    // Whatever the line, nothing past a buffer's width is ever written.
    QVERIFY(untouchedFrom(buffers.name, ADDR_NAME_SIZE));
    QVERIFY(untouchedFrom(buffers.phone, ADDR_PHONE_SIZE));
    QVERIFY(untouchedFrom(buffers.addr, ADDR_ADDR_SIZE));
    QVERIFY(untouchedFrom(buffers.group, ADDR_GROUP_SIZE));

    if (!accepted) {
        QFETCH(int, fieldCount);
        QCOMPARE(result, 0);
        // A rejected line leaves every buffer as it was.
        QVERIFY(untouchedFrom(buffers.name, 0));
        QVERIFY(untouchedFrom(buffers.phone, 0));
        QVERIFY(untouchedFrom(buffers.addr, 0));
        QVERIFY(untouchedFrom(buffers.group, 0));
        // The raw line, with its line end, in the message.
        expectLog({formatMessage(fieldCount, line)});
        return;
    }

    QFETCH(QByteArray, name);
    QFETCH(QByteArray, phone);
    QFETCH(QByteArray, addr);
    QFETCH(QByteArray, group);
    // Each field must be NUL-terminated within its width and hold exactly the expected text.
    QCOMPARE(result, 1);
    QCOMPARE(field(buffers.name, ADDR_NAME_SIZE), name);
    QCOMPARE(field(buffers.phone, ADDR_PHONE_SIZE), phone);
    QCOMPARE(field(buffers.addr, ADDR_ADDR_SIZE), addr);
    QCOMPARE(field(buffers.group, ADDR_GROUP_SIZE), group);
    expectLog({});
}

void AddressbookParserTest::nullLine()
{
    Buffers buffers;
    // A null line is rejected with 0, leaves every buffer untouched and logs its own message.
    QCOMPARE(buffers.parse(nullptr), 0);
    QVERIFY(untouchedFrom(buffers.name, 0));
    QVERIFY(untouchedFrom(buffers.phone, 0));
    QVERIFY(untouchedFrom(buffers.addr, 0));
    QVERIFY(untouchedFrom(buffers.group, 0));
    expectLog({"[dorix]  read_address_details() called with NULL, read problem ?"});
}

void AddressbookParserTest::groupIsFirstByte()
{
    char name[] = "\xFFzed";
    QByteArray group(ADDR_GROUP_SIZE + Guard, Untouched);
    get_group_name(name, group.data());
    // The explicit length keeps the NUL in the expected bytes: the group is the byte 0xFF
    // unchanged, then a terminator.
    QCOMPARE(group.left(2), QByteArray("\xFF\0", 2));
    QVERIFY(untouchedFrom(group, ADDR_GROUP_SIZE));
}

SYSLOG_CAPTURE_TEST_MAIN(AddressbookParserTest)
#include "addressbook_parser_test.moc"
