// SPDX-License-Identifier: MIT
#include "qml_addrmodel.h"
#include "syslog_capture.h"

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <syslog.h>

namespace
{

// Builds the path from the CURRENT_SOURCE_DIR macro, so fixtures are found in the source tree
// whatever the working directory: fixture("gates.txt") gives that directory followed by
// "/data/gates.txt".
QString fixture(const char *name)
{
    return QStringLiteral(CURRENT_SOURCE_DIR "/data/") + QLatin1String(name);
}

// Lets a test hand data() an index of any row, as a view holding a stale index would.
class ProbedModel : public QmlAddrModel
{
public:
    // createIndex() is protected, so this exposes it; the row is not checked against rowCount(),
    // which lets tests reach data() with rows such as -1 or 3.
    QModelIndex indexAt(int row) const { return createIndex(row, 0); }
};

// One shown row as its four role strings; equality compares every field so whole lists of rows can
// go through QCOMPARE, and the toString() specialization below prints a row when they differ.
struct Row {
    QString name, phone, addr, group;
    bool operator==(const Row &other) const
    {
        return name == other.name && phone == other.phone && addr == other.addr &&
               group == other.group;
    }
};

} // namespace

namespace QTest
{
// The parameter is named as in QTest's own declaration of the template.
template <> char *toString(const Row &t)
{
    // QTest frees the returned string with delete[], so it must be a fresh heap copy; the UTF-8
    // byte array itself dies at the end of this statement.
    return qstrdup(
        QStringLiteral("(%1|%2|%3|%4)").arg(t.name, t.phone, t.addr, t.group).toUtf8().constData());
}
} // namespace QTest

namespace
{

// Reads every shown row through the public rowCount(), index() and data() with the four custom
// roles, so tests see exactly what a view would, not what the model keeps internally.
QList<Row> rows(const QmlAddrModel &model)
{
    QList<Row> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        result.append({model.data(index, QmlAddrModel::NameRole).toString(),
                       model.data(index, QmlAddrModel::PhoneRole).toString(),
                       model.data(index, QmlAddrModel::AddrRole).toString(),
                       model.data(index, QmlAddrModel::GroupRole).toString()});
    }
    return result;
}

// Reduces the shown rows to their names, for tests that only care which records a search kept and
// in what order.
QStringList names(const QmlAddrModel &model)
{
    QStringList result;
    for (const Row &row : rows(model))
        result.append(row.name);
    return result;
}

// The (first, last) rows of every announcement a spy saw.
QList<QPair<int, int>> ranges(const QSignalSpy &spy)
{
    QList<QPair<int, int>> result;
    for (const QList<QVariant> &arguments : spy) {
        // A valid parent would mean rows under another row; such an announcement becomes (-2, -2),
        // a pair no real range can equal, so the comparison fails and shows it.
        if (arguments.at(0).value<QModelIndex>().isValid())
            result.append({-2, -2}); // a list has no children
        else
            result.append({arguments.at(1).toInt(), arguments.at(2).toInt()});
    }
    return result;
}

// The expected trace when rows arrive one insertion each: singleRows(3) gives (0,0), (1,1), (2,2),
// and singleRows(0) gives an empty list.
QList<QPair<int, int>> singleRows(int count)
{
    QList<QPair<int, int>> result;
    for (int row = 0; row < count; ++row)
        result.append({row, row});
    return result;
}

// The three records gates.txt and gates_crlf.txt must yield, in file order; each group is the
// first character of the name, and the empty address stands for a line with only two fields.
const QList<Row> gates = {
    {"Main Gate", "100", "North entrance", "M"},
    {"Side Gate", "101", "", "S"},
    {"Garage", "102", "Basement", "G"},
};

} // namespace

// Every slot builds its own model; only the syslog capture is shared, and init() drains it so each
// test compares just the messages it caused.
class AddressbookModelTest : public QObject
{
    Q_OBJECT

private:
    syslogcapture::Capture capture;

    // Drains the capture and returns the message texts; a message not at user facility and debug
    // priority adds a "wrong priority N" entry before its text, so the caller's single list
    // comparison fails and shows the number.
    QList<QByteArray> logged()
    {
        QList<QByteArray> texts;
        for (const syslogcapture::Message &message : capture.take()) {
            if (message.priority != (LOG_USER | LOG_DEBUG))
                texts.append("wrong priority " + QByteArray::number(message.priority));
            texts.append(message.text);
        }
        return texts;
    }

private slots:
    void initTestCase();
    void init();
    void newModelIsEmpty();
    void metaObjectAsThePagesSeeIt();
    void callRecvReachesHandlers();
    void loadShowsEveryRecordAtOnce();
    void search_data();
    void search();
    void emptyTextShowsAllInOneInsertion();
    void emptyBookAnnouncesNothing();
    void loadAfterSearchAppendsRegardless();
    void sameFileTwice();
    void filesInOrder();
    void dataOutsideRowsAndRoles();
    void missingFile();
    void emptyFile();
    void readErrorEndsLikeEndOfFile();
    void crlfGivesSameRecords();
    void rejectedLinesAreSkipped();
    void latin1RoundTripAndCaseFolding();
    void longLinesAreReadInPieces();
    void isSearchFound_data();
    void isSearchFound();
};

void AddressbookModelTest::initTestCase()
{
    // start() returns an empty string on success and a reason otherwise; failing here stops the
    // whole test case, since every log comparison depends on the capture.
    const QString failure = capture.start();
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
}

void AddressbookModelTest::init()
{
    // Discards messages left by an earlier test, for instance one that failed before calling
    // logged().
    capture.take();
}

void AddressbookModelTest::newModelIsEmpty()
{
    QmlAddrModel model;
    // The tester listens to the model's signals and checks that rowCount(), index() and parent()
    // stay consistent with them; in QtTest mode a violation fails the current test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.getCurrentCount(), 0);
    // With no argument this is QObject::parent(): a model built without a parent object has none.
    QCOMPARE(model.parent(), nullptr);
}

void AddressbookModelTest::metaObjectAsThePagesSeeIt()
{
    QmlAddrModel model;
    const QMetaObject *meta = model.metaObject();
    struct Expected {
        QMetaMethod::MethodType type;
        QByteArray signature;
        QList<QByteArray> parameters;
        int returnType;
    };
    // Own methods in meta-object order: the signal, then the three slots. Parameter names are
    // compared too, as they are part of what the meta-object exposes to callers that go by name.
    const QList<Expected> expected = {
        {QMetaMethod::Signal, "CallRecv(QVariant)", {"data"}, QMetaType::Void},
        {QMetaMethod::Slot, "updateAddress(QString)", {"letter"}, QMetaType::Void},
        {QMetaMethod::Slot, "getCurrentCount()", {}, QMetaType::Int},
        {QMetaMethod::Slot, "loadFromFile(QString)", {"input_name"}, QMetaType::Bool},
    };
    // Exactly four own methods, so adding or removing any signal, slot or invokable method fails
    // this test.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodType(), expected.at(i).type);
        QCOMPARE(method.methodSignature(), expected.at(i).signature);
        QCOMPARE(method.parameterNames(), expected.at(i).parameters);
        QCOMPARE(method.returnType(), expected.at(i).returnType);
        QCOMPARE(method.access(), QMetaMethod::Public);
    }
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 0);
    QCOMPARE(meta->enumeratorCount() - meta->enumeratorOffset(), 0);

    const QHash<int, QByteArray> roles = model.roleNames();
    // The role numbers are pinned as literals because tests and callers use them directly;
    // dataOutsideRowsAndRoles checks that 32 and 37 give nothing.
    QCOMPARE(roles.size(), 4);
    QCOMPARE(roles.value(33), QByteArray("name"));
    QCOMPARE(roles.value(34), QByteArray("phone"));
    QCOMPARE(roles.value(35), QByteArray("addr"));
    QCOMPARE(roles.value(36), QByteArray("group"));
}

void AddressbookModelTest::callRecvReachesHandlers()
{
    QmlAddrModel model;
    QSignalSpy spy(&model, SIGNAL(CallRecv(QVariant)));
    // As a page calls it: through the meta-object, by name.
    QVERIFY(QMetaObject::invokeMethod(&model, "CallRecv",
                                      Q_ARG(QVariant, QVariant(QStringLiteral("ring")))));
    // Invoking a signal through the meta-object emits it, so the spy sees it once, carrying the
    // string it was given.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QVariant>().toString(), QStringLiteral("ring"));
    // Nothing the model does emits it.
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    model.updateAddress(QStringLiteral("g"));
    model.updateAddress(QString());
    // Still one: neither loading nor two searches, one of them showing every record, emitted the
    // signal.
    QCOMPARE(spy.count(), 1);
}

void AddressbookModelTest::loadShowsEveryRecordAtOnce()
{
    QmlAddrModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    QCOMPARE(rows(model), gates);
    // Each record is announced as an insertion of its own, in file order, and nothing is removed.
    QCOMPARE(ranges(inserted), singleRows(3));
    QCOMPARE(removed.count(), 0);
    // A list: rows have no children.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    // Only a search sets the count.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.getCurrentCount(), 0);
    // An empty text shows every record and sets the count to the number shown, 3 here, ending with
    // the same three rows.
    model.updateAddress(QString());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.getCurrentCount(), 3);
    QCOMPARE(rows(model), gates);
    // A well-formed file logs nothing.
    QCOMPARE(logged(), QList<QByteArray>());
}

void AddressbookModelTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // These rows fix the match rule: the text must be a case-insensitive prefix of one
    // space-separated word of the name. "ga" hits "Gate" twice and "Garage"; "ain" sits inside
    // "Main"; "main gate" spans two words; phone numbers are never searched.
    const QStringList all = {"Main Gate", "Side Gate", "Garage"};
    QTest::newRow("ga") << "ga" << all;
    QTest::newRow("GATE") << "GATE" << QStringList{"Main Gate", "Side Gate"};
    QTest::newRow("word inside") << "ain" << QStringList();
    QTest::newRow("g") << "g" << all;
    QTest::newRow("m") << "m" << QStringList{"Main Gate"};
    QTest::newRow("with a space") << "main gate" << QStringList();
    QTest::newRow("one space") << " " << QStringList();
    QTest::newRow("phone number") << "100" << QStringList();
    QTest::newRow("longer than any word") << "garages" << QStringList();
    QTest::newRow("whole word") << "garage" << QStringList{"Garage"};
}

void AddressbookModelTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    QmlAddrModel model;
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies are attached after loading, so they record only the search's announcements.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.updateAddress(text);
    QCOMPARE(names(model), expected);
    // The count equals the number of matches, e.g. 2 for "GATE".
    QCOMPARE(model.getCurrentCount(), int(expected.size()));
    // The shown rows go in one removal; every match comes back as a row of its own.
    QCOMPARE(ranges(removed), (QList<QPair<int, int>>{{0, 2}}));
    QCOMPARE(ranges(inserted), singleRows(int(expected.size())));

    // A second search starts from every record again, not from the rows shown.
    inserted.clear();
    removed.clear();
    model.updateAddress(QStringLiteral("side"));
    QCOMPARE(names(model), QStringList{"Side Gate"});
    QList<QPair<int, int>> removedAgain;
    // Only a non-empty first result has rows to remove: after "ga" the second search removes (0,
    // 2), after "ain" no removal is announced at all.
    if (!expected.isEmpty())
        removedAgain.append({0, int(expected.size()) - 1});
    QCOMPARE(ranges(removed), removedAgain);
    QCOMPARE(ranges(inserted), singleRows(1));
}

void AddressbookModelTest::emptyTextShowsAllInOneInsertion()
{
    QmlAddrModel model;
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    // Narrowed to "Main Gate", so one row is shown when the spies start.
    model.updateAddress(QStringLiteral("m"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.updateAddress(QStringLiteral(""));
    QCOMPARE(rows(model), gates);
    QCOMPARE(model.getCurrentCount(), 3);
    // The single shown row goes in one removal and all three records come back in one insertion,
    // not row by row as a search adds them.
    QCOMPARE(ranges(removed), (QList<QPair<int, int>>{{0, 0}}));
    QCOMPARE(ranges(inserted), (QList<QPair<int, int>>{{0, 2}}));

    // From no rows shown: nothing to remove, so no removal is announced.
    model.updateAddress(QStringLiteral("zzz"));
    // No record matches "zzz", leaving zero rows to start from.
    QCOMPARE(model.rowCount(), 0);
    inserted.clear();
    removed.clear();
    model.updateAddress(QString());
    QCOMPARE(rows(model), gates);
    // With nothing shown there is no removal, though the insertion is the same single range.
    QCOMPARE(removed.count(), 0);
    QCOMPARE(ranges(inserted), (QList<QPair<int, int>>{{0, 2}}));
}

void AddressbookModelTest::emptyBookAnnouncesNothing()
{
    QmlAddrModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aboutToInsert(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy aboutToRemove(&model, &QAbstractItemModel::rowsAboutToBeRemoved);

    // On an empty book, showing all, searching and resetting must announce nothing, because the
    // only range they could name is rows 0 to -1.
    model.updateAddress(QString());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.getCurrentCount(), 0);
    model.updateAddress(QStringLiteral("a"));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.getCurrentCount(), 0);
    model.resetAddressbook();
    QCOMPARE(model.rowCount(), 0);
    // Rows 0 to -1 are never announced.
    QCOMPARE(aboutToInsert.count(), 0);
    QCOMPARE(aboutToRemove.count(), 0);
}

void AddressbookModelTest::loadAfterSearchAppendsRegardless()
{
    QmlAddrModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    model.updateAddress(QStringLiteral("m"));
    // One row, "Main Gate", is shown and counted.
    QCOMPARE(model.getCurrentCount(), 1);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.loadFromFile(fixture("more.txt")));
    // Neither new record matches "m"; both are shown anyway, behind the match.
    QCOMPARE(names(model), (QStringList{"Main Gate", "Reception", "zoo keeper"}));
    // The loaded records are appended behind the shown row, one insertion each, and the count
    // stays at the last search's 1 although three rows are shown.
    QCOMPARE(ranges(inserted), (QList<QPair<int, int>>{{1, 1}, {2, 2}}));
    QCOMPARE(model.getCurrentCount(), 1);

    // The new records take part in the next search.
    model.updateAddress(QStringLiteral("K"));
    // "K" matches the second word "keeper" of "zoo keeper", whatever its case.
    QCOMPARE(names(model), QStringList{"zoo keeper"});
    QCOMPARE(model.getCurrentCount(), 1);
}

void AddressbookModelTest::sameFileTwice()
{
    QmlAddrModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    model.updateAddress(QString());
    // Loading a file twice keeps both copies; no duplicate is dropped, so six rows.
    QCOMPARE(rows(model), gates + gates);
    QCOMPARE(model.getCurrentCount(), 6);
    model.updateAddress(QStringLiteral("side"));
    // Both copies match and both are shown.
    QCOMPARE(names(model), (QStringList{"Side Gate", "Side Gate"}));
}

void AddressbookModelTest::filesInOrder()
{
    QmlAddrModel model;
    QVERIFY(model.loadFromFile(fixture("more.txt")));
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    // Records keep the order in which their files were loaded.
    QCOMPARE(names(model),
             (QStringList{"Reception", "zoo keeper", "Main Gate", "Side Gate", "Garage"}));
    model.updateAddress(QStringLiteral("g"));
    // "g" drops Reception and zoo keeper and keeps the other three in load order.
    QCOMPARE(names(model), (QStringList{"Main Gate", "Side Gate", "Garage"}));
}

void AddressbookModelTest::dataOutsideRowsAndRoles()
{
    ProbedModel model;
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    // Role 36 of row 2 is the group of "Garage".
    QCOMPARE(model.data(model.indexAt(2), 36), QVariant(QStringLiteral("G")));
    // Out-of-range rows, an invalid index and roles outside 33 to 36, DisplayRole included, all
    // give an invalid QVariant rather than a value.
    QVERIFY(!model.data(model.indexAt(3), 33).isValid());
    QVERIFY(!model.data(model.indexAt(-1), 33).isValid());
    QVERIFY(!model.data(QModelIndex(), 33).isValid());
    QVERIFY(!model.data(model.indexAt(0), 32).isValid());
    QVERIFY(!model.data(model.indexAt(0), 37).isValid());
    QVERIFY(!model.data(model.indexAt(0), Qt::DisplayRole).isValid());
    // Every value is a string.
    for (int role = 33; role <= 36; ++role)
        QCOMPARE(model.data(model.indexAt(1), role).userType(), int(QMetaType::QString));
    // A row shown before a search narrowed the list is out of range afterwards.
    model.updateAddress(QStringLiteral("main"));
    // After "main" one row is shown, so row 1 is out of range although three records are stored:
    // data() checks rows against what is shown.
    QVERIFY(!model.data(model.indexAt(1), 33).isValid());
    QCOMPARE(model.data(model.indexAt(0), 35), QVariant(QStringLiteral("North entrance")));
}

void AddressbookModelTest::missingFile()
{
    QmlAddrModel model;
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // A file that cannot be opened makes loadFromFile() return false, logs one line, announces
    // nothing and leaves the rows already shown.
    QVERIFY(!model.loadFromFile(fixture("no-such-file.txt")));
    QCOMPARE(logged(), QList<QByteArray>{"[dorix] Dorix: cannot open addressbook file"});
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(rows(model), gates);
}

void AddressbookModelTest::emptyFile()
{
    QmlAddrModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // An empty file is a success with nothing to add and nothing to log.
    QVERIFY(model.loadFromFile(fixture("empty.txt")));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(logged(), QList<QByteArray>());
}

void AddressbookModelTest::readErrorEndsLikeEndOfFile()
{
    // A directory opens for reading but every read fails: that is the end, and not a failure.
    QmlAddrModel model;
    QVERIFY(model.loadFromFile(fixture("gates.txt")));
    QVERIFY(model.loadFromFile(QStringLiteral(CURRENT_SOURCE_DIR "/data")));
    // The earlier rows stay as they were and nothing is logged.
    QCOMPARE(rows(model), gates);
    QCOMPARE(logged(), QList<QByteArray>());
}

void AddressbookModelTest::crlfGivesSameRecords()
{
    QmlAddrModel model;
    QVERIFY(model.loadFromFile(fixture("gates_crlf.txt")));
    // CR LF line ends yield the same records as gates.txt, with no stray CR in any field.
    QCOMPARE(rows(model), gates);
    QCOMPARE(logged(), QList<QByteArray>());
}

void AddressbookModelTest::rejectedLinesAreSkipped()
{
    QmlAddrModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.loadFromFile(fixture("mixed.txt")));
    // Only three lines become records; a name starting with "#" is an ordinary record whose group
    // is "#".
    QCOMPARE(rows(model), (QList<Row>{{"Valid One", "1", "", "V"},
                                      {"#hash", "2", "", "#"},
                                      {"Tabbed", "3", "Addr", "T"}}));
    // One message per rejected line, in file order, each with the number of fields found and the
    // raw line including its line end: an empty line and a whitespace-only line count 0, a lone
    // name counts 1.
    QCOMPARE(logged(), (QList<QByteArray>{
                           "[dorix]  wrong addressbook format, length = 0, content = \n ",
                           "[dorix]  wrong addressbook format, length = 0, content =    \n ",
                           "[dorix]  wrong addressbook format, length = 1, content = Lonely\n ",
                       }));
}

void AddressbookModelTest::latin1RoundTripAndCaseFolding()
{
    QmlAddrModel model;
    QVERIFY(model.loadFromFile(fixture("latin1.txt")));
    // Characters above 0x7F must come through as the code points shown, and the group is the first
    // character even then.
    QCOMPARE(rows(model), (QList<Row>{
                              {QString(QChar(0xC4)) + "rger Amt", "300", "", QString(QChar(0xC4))},
                              {QString(QChar(0xF6)) + "ffentlich", "301",
                               "Stra" + QString(QChar(0xDF)) + "e 5", QString(QChar(0xF6))},
                          }));
    // Small a-umlaut finds the capital, small o-umlaut the small one, by the second word too.
    model.updateAddress(QString(QChar(0xE4)));
    QCOMPARE(model.rowCount(), 1);
    // The one hit has the capital A-umlaut as its group, so the small letter matched across case.
    QCOMPARE(model.data(model.index(0, 0), 36).toString(), QString(QChar(0xC4)));
    // Capital O-umlaut followed by "FF" finds the name starting with the small letter.
    model.updateAddress(QString(QChar(0xD6)) + "FF");
    QCOMPARE(names(model), QStringList{QString(QChar(0xF6)) + "ffentlich"});
    model.updateAddress(QStringLiteral("amt"));
    // "amt" is matched by the name's second word.
    QCOMPARE(model.rowCount(), 1);
}

void AddressbookModelTest::longLinesAreReadInPieces()
{
    QmlAddrModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.loadFromFile(fixture("long_lines.txt")));
    // A 1,500-byte line is read as 999 bytes and then the rest, each piece a line of its own;
    // fields too long for their buffers are cut.
    QCOMPARE(rows(model), (QList<Row>{
                              {"Piece One", QString(99, QLatin1Char('1')), "", "P"},
                              {"Piece Two", "222", QString(249, QLatin1Char('A')), "P"},
                              {"Line Three", QString(99, QLatin1Char('3')), "", "L"},
                              {"Last", "9", "", "L"},
                          }));
    // Only "tail" is rejected: a piece of an over-long line that holds no TAB, hence one field.
    QCOMPARE(logged(),
             QList<QByteArray>{"[dorix]  wrong addressbook format, length = 1, content = tail\n "});
}

void AddressbookModelTest::isSearchFound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");

    // Only a plain space separates words: TAB and no-break space (0xA0) stay inside a word, and
    // the text must fit within one word, so "main g", and "mai" against "Ma", fail.
    QTest::newRow("first word") << "Main Gate"
                                << "mai" << true;
    QTest::newRow("second word") << "Main Gate"
                                 << "gat" << true;
    QTest::newRow("inside a word") << "Main Gate"
                                   << "ate" << false;
    QTest::newRow("runs of spaces") << "  Main   Gate  "
                                    << "gate" << true;
    QTest::newRow("only spaces") << "   "
                                 << "a" << false;
    QTest::newRow("empty name") << ""
                                << "a" << false;
    QTest::newRow("TAB is no separator") << "Main\tGate"
                                         << "gate" << false;
    QTest::newRow("TAB kept in the word") << "Main\tGate"
                                          << "main\tg" << true;
    QTest::newRow("text past the word") << "Main Gate"
                                        << "main g" << false;
    QTest::newRow("text longer than word") << "Ma"
                                           << "mai" << false;
    QTest::newRow("whole name as word") << "Garage"
                                        << "GARAGE" << true;
    QTest::newRow("no-break space is no separator") << QString("Main") + QChar(0xA0) + "Gate"
                                                    << "gate" << false;
}

void AddressbookModelTest::isSearchFound()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QmlAddrModel model;
    // Called on a fresh model with no records; these rows rely only on the two strings passed.
    QCOMPARE(model.isSearchFound(name, text), found);
}

SYSLOG_CAPTURE_TEST_MAIN(AddressbookModelTest)
#include "addressbook_model_test.moc"
