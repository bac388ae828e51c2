// SPDX-License-Identifier: MIT
// XmlListModel as a page uses it: a QML file with its roles, loaded by a real engine, fed
// inline, from a file beside the page, and from a network address that refuses.

#include "xml_list_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

namespace
{

// Module name under which initTestCase registers XmlListModel and XmlRole at version 1.0, so the
// page compiled there can resolve both types.
const char kUri[] = "XmlTest";

// Warnings seen since the last init(); loads() expects none on success and exactly one on failure.
QStringList g_warnings;
// Handler that was in place before collectWarnings; every message is still passed on to it, so the
// test output is unchanged.
QtMessageHandler g_previousHandler = nullptr;

// Keeps only QtWarningMsg text, which is how fail() reports through qmlWarning, and forwards every
// message, whatever its type.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
    g_previousHandler(type, context, message);
}

// Builds an RSS document with one item per guid, whose title is "title " plus the guid and whose
// rank is the guid's length: {"a", "bb"} gives titles "title a" and "title bb" with ranks 1 and 2.
// Guids go in unescaped, so they must be plain text.
QString inlineFeed(const QStringList &guids)
{
    QString xml = QStringLiteral("<rss><channel>");
    for (const QString &guid : guids)
        xml += QStringLiteral("<item><guid>%1</guid><title>title %1</title><rank>%2</rank></item>")
                   .arg(guid)
                   .arg(guid.size());
    return xml + QStringLiteral("</channel></rss>");
}

// One role's values for all rows, as strings. An unknown role name gives key -1, which data()
// turns into a negative column and so an invalid QVariant: each row then reads as an empty string
// rather than failing.
QStringList column(const QAbstractItemModel &model, const QByteArray &role)
{
    const int roleNumber = model.roleNames().key(role, -1);
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.index(row, 0).data(roleNumber).toString());
    return values;
}

} // namespace

// Loads the page's model through a real QQmlEngine and checks statuses, rows, model signals and
// warnings as a QML page would see them.
class XmlListModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test function and each data row, so every check on g_warnings sees only the
    // warnings of its own row.
    void init() { g_warnings.clear(); }
    void loads_data();
    void loads();
    void keyRolesKeepRows_data();
    void keyRolesKeepRows();
    void reloadWithKeysChangesNothing();
    void changeDuringEvaluationWins();
    void destroyedDuringEvaluation();

private:
    // Creates the page's model with `properties` set before completion, as bindings would be,
    // and the status changes recorded from the first.
    XmlListModel *create(const QVariantMap &properties, std::unique_ptr<QSignalSpy> *statusSpy);

    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    QList<QObject *> m_created;
};

void XmlListModelTest::initTestCase()
{
    // Registered so that QSignalSpy can store statusChanged arguments and value<Status>() can read
    // them back.
    qRegisterMetaType<XmlListModel::Status>();
    registerXmlListModelTypes(kUri, 1, 0);
    m_component = std::make_unique<QQmlComponent>(
        &m_engine, QUrl::fromLocalFile(QStringLiteral(CURRENT_SOURCE_DIR "/data/feed_model.qml")));
    QVERIFY2(m_component->isReady(), qPrintable(m_component->errorString()));
    // Installed only after the component is ready, so warnings from compiling the page are not
    // counted.
    g_previousHandler = qInstallMessageHandler(collectWarnings);
}

// beginCreate leaves the model incomplete, so properties set here trigger no load: reload()
// returns early until componentComplete. The spy is attached before completeCreate, so it records
// the first Loading. Parenting to the test object keeps each model alive until the test object
// goes.
XmlListModel *XmlListModelTest::create(const QVariantMap &properties,
                                       std::unique_ptr<QSignalSpy> *statusSpy)
{
    QObject *object = m_component->beginCreate(m_engine.rootContext());
    auto *model = qobject_cast<XmlListModel *>(object);
    if (!model)
        return nullptr;
    object->setParent(this);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        object->setProperty(it.key().toUtf8(), it.value());
    *statusSpy = std::make_unique<QSignalSpy>(model, &XmlListModel::statusChanged);
    m_component->completeCreate();
    return model;
}

void XmlListModelTest::loads_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<int>("finalStatus");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("error");

    // Empty properties keep the page's own source, a file beside feed_model.qml with three items.
    QTest::newRow("source beside the page")
        << QVariantMap{} << int(XmlListModel::Ready)
        << QStringList{"Lift maintenance", "Parcel room open", "Water off on Tuesday"} << QString();
    // load() takes the inline xml before the source, so the two inline titles replace the file's
    // three.
    QTest::newRow("inline xml over source")
        << QVariantMap{{"xml", inlineFeed({"a", "bb"})}} << int(XmlListModel::Ready)
        << QStringList{"title a", "title bb"} << QString();
    QTest::newRow("source with a predicate")
        << QVariantMap{{"query", "/rss/channel/item[media:thumbnail][2]"}}
        << int(XmlListModel::Ready) << QStringList{"Parcel room open"} << QString();
    // A relative source is resolved against the page's context; opening the missing file fails
    // with a message naming its URL.
    QTest::newRow("missing file") << QVariantMap{{"source", QUrl("absent.xml")}}
                                  << int(XmlListModel::Error) << QStringList{} << "absent.xml";
    // The fetch is expected to be refused; replyFinished passes the reply's error string to
    // fail(), which this row checks for "refused".
    QTest::newRow("network refused") << QVariantMap{{"source", QUrl("http://127.0.0.1:9/feed.xml")}}
                                     << int(XmlListModel::Error) << QStringList{} << "refused";
    QTest::newRow("query outside the subset")
        << QVariantMap{{"query", "/rss/channel/item[position() < 3]"}} << int(XmlListModel::Error)
        << QStringList{} << "/rss/channel/item[position() < 3]";
    // checkQueries runs in load() before any network request, so the error names the query, not a
    // refused connection.
    QTest::newRow("query outside the subset, refused before any fetch")
        << QVariantMap{{"source", QUrl("http://127.0.0.1:9/feed.xml")},
                       {"query", "/rss/channel/item[position() < 3]"}}
        << int(XmlListModel::Error) << QStringList{} << "/rss/channel/item[position() < 3]";
    // Clearing namespaceDeclarations leaves a role query's media prefix undeclared; checkQueries
    // refuses it although the inline document is well-formed.
    QTest::newRow("role query outside the subset")
        << QVariantMap{{"xml", inlineFeed({"a"})},
                       {"query", "/rss/channel/item"},
                       {"namespaceDeclarations", ""}}
        << int(XmlListModel::Error) << QStringList{} << "prefix 'media' is not declared";
    // The item is never closed, so evaluation on the pool fails and apply() hands its error to
    // fail().
    QTest::newRow("malformed document") << QVariantMap{{"xml", "<rss><channel><item></channel>"}}
                                        << int(XmlListModel::Error) << QStringList{} << "XML error";
}

void XmlListModelTest::loads()
{
    QFETCH(QVariantMap, properties);
    QFETCH(int, finalStatus);
    QFETCH(QStringList, titles);
    QFETCH(QString, error);

    std::unique_ptr<QSignalSpy> statusSpy;
    XmlListModel *model = create(properties, &statusSpy);
    QVERIFY(model);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy countSpy(model, &XmlListModel::countChanged);

    // Nothing is read while the page is being built; the load follows from the event loop.
    QCOMPARE(model->status(), XmlListModel::Loading);
    // reload() queues the load at completeCreate, so waiting on the spy lets the event loop run it
    // and deliver the pool's result. Two changes are recorded: Loading, set during completion,
    // then the final status.
    QVERIFY(statusSpy->wait(5000));
    QCOMPARE(statusSpy->size(), 2);
    QCOMPARE(statusSpy->at(0).at(0).value<XmlListModel::Status>(), XmlListModel::Loading);
    QCOMPARE(int(statusSpy->at(1).at(0).value<XmlListModel::Status>()), finalStatus);

    QCOMPARE(model->count(), int(titles.size()));
    QCOMPARE(column(*model, "title"), titles);
    // countChanged fires only when the count differs from before: once for a feed with rows, never
    // for an error, where clearRows finds nothing to clear.
    QCOMPARE(countSpy.size(), titles.isEmpty() ? 0 : 1);
    if (finalStatus == XmlListModel::Ready) {
        QVERIFY(model->errorString().isEmpty());
        // An inline feed gets progress 1.0 in reload(), a file in evaluateDocument.
        QCOMPARE(model->progress(), 1.0);
        // get() hands the page an object of the roles; number roles are JavaScript numbers.
        QCOMPARE(model->property("firstTitle").toString(), titles.first());
        QCOMPARE(model->property("rankType").toString(), QStringLiteral("number"));
        QVERIFY(model->property("ready").toBool());
        const QVariantMap first = model->get(0).toMap();
        QCOMPARE(first.value("title").toString(), titles.first());
        QVERIFY(!model->get(titles.size()).isValid());
        QVERIFY(g_warnings.isEmpty());
    } else {
        // fail() stores the message and also emits it through qmlWarning, which prefixes the
        // page's file and line, so the same text appears in both places.
        QVERIFY2(model->errorString().contains(error), qPrintable(model->errorString()));
        // One warning, naming what failed, at the page's line.
        QCOMPARE(g_warnings.size(), 1);
        QVERIFY2(g_warnings.first().contains(error), qPrintable(g_warnings.first()));
        QVERIFY2(g_warnings.first().contains("feed_model.qml"), qPrintable(g_warnings.first()));
    }
}

// Runs keyRolesKeepRows once with the page's keyed property true and once false.
void XmlListModelTest::keyRolesKeepRows_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::newRow("keyed") << true;
    QTest::newRow("not keyed") << false;
}

// With a key role, a reload that finds rows again keeps them: a view's delegates and any
// persistent index survive, and only the rows gone and the rows new are signalled.
void XmlListModelTest::keyRolesKeepRows()
{
    QFETCH(bool, keyed);

    std::unique_ptr<QSignalSpy> statusSpy;
    XmlListModel *model =
        create({{"keyed", keyed}, {"xml", inlineFeed({"a", "b", "c", "d"})}}, &statusSpy);
    QVERIFY(model);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QVERIFY(statusSpy->wait(5000));
    QCOMPARE(model->status(), XmlListModel::Ready);
    QCOMPARE(column(*model, "guid"), (QStringList{"a", "b", "c", "d"}));

    // Row 2 holds guid "c"; the persistent index shows whether that row survived the reload.
    const QPersistentModelIndex c = model->index(2, 0);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    statusSpy->clear();
    // Worked merge: old keys a,b,c,d, new b,c,e,d,f. The kept old rows b,c,d match the new rows
    // b,c,d in the same order, so there is no reset. Removing a gives rowsRemoved(0,0); the rows
    // are then b,c,d, and e is inserted at 2 and f at 4.
    model->setXml(inlineFeed({"b", "c", "e", "d", "f"}));
    QVERIFY(statusSpy->wait(5000));
    QCOMPARE(model->status(), XmlListModel::Ready);
    QCOMPARE(column(*model, "guid"), (QStringList{"b", "c", "e", "d", "f"}));

    if (keyed) {
        QCOMPARE(reset.size(), 0);
        QCOMPARE(removed.size(), 1); // a
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 0);
        QCOMPARE(inserted.size(), 2); // e, then f
        QCOMPARE(inserted.at(0).at(1).toInt(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 4);
        QVERIFY(c.isValid());
        // Row 1 once a is removed; the inserts at 2 and 4 both land after it.
        QCOMPARE(c.row(), 1);
        QCOMPARE(c.data(model->roleNames().key("guid")).toString(), QStringLiteral("c"));
    } else {
        // Without key roles apply() replaces all rows with a reset, which invalidates every
        // persistent index.
        QCOMPARE(reset.size(), 1);
        QVERIFY(!c.isValid());
    }
}

void XmlListModelTest::reloadWithKeysChangesNothing()
{
    std::unique_ptr<QSignalSpy> statusSpy;
    XmlListModel *model = create({}, &statusSpy);
    QVERIFY(model);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QVERIFY(statusSpy->wait(5000));
    QCOMPARE(model->count(), 3);

    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    statusSpy->clear();
    model->reload();
    // reload() sets Loading at once and only queues the load, so the status is checked before the
    // event loop runs.
    QCOMPARE(model->status(), XmlListModel::Loading);
    QVERIFY(statusSpy->wait(5000));
    QCOMPARE(model->status(), XmlListModel::Ready);
    QCOMPARE(model->count(), 3);
    // The same document gives the same keyed rows in the same order, so mergeKeyedRows keeps every
    // row and, with all rows equal, emits no removal, insert or dataChanged; a reset would mean
    // the rows had been replaced.
    QCOMPARE(removed.size() + inserted.size() + reset.size() + changed.size(), 0);
}

// Documents are evaluated on the thread pool; one overtaken by a change must never land, even
// when it finishes after the change's own.
void XmlListModelTest::changeDuringEvaluationWins()
{
    // 5000 items make the first evaluation take far longer than the second.
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many.append(QString::number(i));
    std::unique_ptr<QSignalSpy> statusSpy;
    XmlListModel *model = create({{"xml", inlineFeed(many)}}, &statusSpy);
    QVERIFY(model);
    // Runs the queued load, which hands the large document to the pool; then the change's
    // load, whose small document is done long before the large one.
    QCoreApplication::sendPostedEvents(model, QEvent::MetaCall);
    // setXml bumps the model's generation, so the large job's result carries an old generation and
    // customEvent drops it, whichever result arrives first.
    model->setXml(inlineFeed({"x", "y"}));
    QCoreApplication::sendPostedEvents(model, QEvent::MetaCall);
    // Both jobs must finish first, so that the stale result is among the events delivered next.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::sendPostedEvents(model, QEvent::MetaCall); // every result, in turn
    QCOMPARE(model->status(), XmlListModel::Ready);
    QCOMPARE(column(*model, "guid"), (QStringList{"x", "y"}));
}

// A page that goes away while its feed is being evaluated: the result finds no model, and the
// models that remain still get theirs.
void XmlListModelTest::destroyedDuringEvaluation()
{
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many.append(QString::number(i));
    std::unique_ptr<QSignalSpy> goneSpy;
    std::unique_ptr<QSignalSpy> keptSpy;
    XmlListModel *gone = create({{"xml", inlineFeed(many)}}, &goneSpy);
    XmlListModel *kept = create({{"xml", inlineFeed({"k"})}}, &keptSpy);
    QVERIFY(gone && kept);
    QCoreApplication::sendPostedEvents(gone, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(kept, QEvent::MetaCall);
    // The destructor clears the shared delivery's model under its mutex, so the large job, once
    // finished, finds no model and posts nothing.
    delete gone;
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    // Delivers everything still posted, kept's result included; nothing can reach the deleted
    // model.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(kept->status(), XmlListModel::Ready);
    QCOMPARE(column(*kept, "guid"), QStringList{"k"});
}

// QTEST_MAIN creates the application object that the QML engine and the event loop need.
QTEST_MAIN(XmlListModelTest)
#include "xml_list_model_test.moc"
