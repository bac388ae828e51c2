// SPDX-License-Identifier: MIT
#include "compat_module.h"
#include "page_sources.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{

// Creates missing parent folders first, so names such as "content/Quit.qml" can be written.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Through the C library, so that the test's own writes do not go through the handler.
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(f);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fclose(f);
}

// A failed open yields a marker text, so a comparison shows it instead of an empty result.
QByteArray readThroughQt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open>");
    return file.readAll();
}

} // namespace

class PageSourcesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test function.
    void initTestCase() { quick1::registerCompatModule(); }
    void init();
    void servesQuick1FilesTranslated();
    void leavesOtherFilesAlone();
    void translatesScriptsReachedFromQuick1Only();
    void seesAnEditedPage();
    void loadsAPageWithItsComponents();
    void mapsMessagesToTheAuthorsPlace_data();
    void mapsMessagesToTheAuthorsPlace();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<quick1::PageSources> sources;
    QString path(const char *name) const { return dir->filePath(QLatin1String(name)); }
};

// Runs before each test: the previous PageSources goes before its folder does, and every test
// starts with an empty folder and a fresh PageSources.
void PageSourcesTest::init()
{
    sources.reset();
    dir = std::make_unique<QTemporaryDir>();
    sources = std::make_unique<quick1::PageSources>();
}

void PageSourcesTest::servesQuick1FilesTranslated()
{
    const QByteArray page = "import QtQuick 1.0\nImage { source: \"a.png\" }\n";
    write(path("main.qml"), page);
    QCOMPARE(readThroughQt(path("main.qml")),
             QByteArray("import QtQuick 2.0\nImage { source: Qt.resolvedUrl(\"a.png\") }\n"));
    // The size Qt reports follows the translated text, not the bytes on disk.
    QCOMPARE(QFileInfo(path("main.qml")).size(), readThroughQt(path("main.qml")).size());
    QVERIFY(sources->translated(path("main.qml")));
    // The file itself is never written.
    FILE *f = std::fopen(QFile::encodeName(path("main.qml")).constData(), "rb");
    // The buffer is larger than the page, so one read returns all of it.
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    QCOMPARE(QByteArray(buffer, static_cast<int>(n)), page);
    QFile writer(path("main.qml"));
    // Opening the translated file for writing through Qt is refused.
    QVERIFY(!writer.open(QIODevice::WriteOnly));
}

void PageSourcesTest::leavesOtherFilesAlone()
{
    const QByteArray page = "import QtQuick 2.0\nImage { source: \"a.png\" }\n";
    write(path("two.qml"), page);
    write(path("notes.txt"), "import QtQuick 1.0\n");
    // A QtQuick 2 page, and a file that is not a page even though it holds a QtQuick 1 import,
    // come back unchanged.
    QCOMPARE(readThroughQt(path("two.qml")), page);
    QCOMPARE(readThroughQt(path("notes.txt")), QByteArray("import QtQuick 1.0\n"));
    QVERIFY(!sources->translated(path("two.qml")));
}

void PageSourcesTest::translatesScriptsReachedFromQuick1Only()
{
    const QByteArray script = "function db() { return openDatabaseSync(\"d\", \"1\", \"\", 1) }\n";
    write(path("q1.js"), script);
    write(path("q2.js"), script);
    write(path("main.qml"), "import QtQuick 1.0\nimport \"q1.js\" as Logic\nItem {}\n");
    write(path("two.qml"), "import QtQuick 2.0\nimport \"q2.js\" as Logic\nItem {}\n");
    // A script looked at before the page that reaches it is translated once the page is read.
    QCOMPARE(readThroughQt(path("q1.js")), script);
    // Reading main.qml reaches q1.js; two.qml imports QtQuick 2, so q2.js stays as written.
    readThroughQt(path("main.qml"));
    readThroughQt(path("two.qml"));
    QVERIFY(readThroughQt(path("q1.js")).contains("Dorix1Storage.LocalStorage.openDatabaseSync"));
    QCOMPARE(readThroughQt(path("q2.js")), script);
}

void PageSourcesTest::seesAnEditedPage()
{
    write(path("main.qml"), "import QtQuick 1.0\nItem {}\n");
    QCOMPARE(readThroughQt(path("main.qml")), QByteArray("import QtQuick 2.0\nItem {}\n"));
    // Each rewrite is seen at the next read, and the last, a QtQuick 2 page, is served as written.
    write(path("main.qml"), "import QtQuick 1.1\nRectangle {}\n");
    QCOMPARE(readThroughQt(path("main.qml")), QByteArray("import QtQuick 2.0\nRectangle {}\n"));
    write(path("main.qml"), "import QtQuick 2.0\nText {}\n");
    QCOMPARE(readThroughQt(path("main.qml")), QByteArray("import QtQuick 2.0\nText {}\n"));
}

// The relative URLs of QtQuick 1: a component's own image resolves beside the component, and a
// URL handed to a component's alias resolves beside the file that wrote it.
void PageSourcesTest::loadsAPageWithItsComponents()
{
    write(path("content/Quit.qml"), "import QtQuick 1.0\nImage { source: \"quit.png\" }\n");
    write(path("content/Button.qml"),
          "import QtQuick 1.0\nItem {\n signal clicked(string text)\n property alias image: img.source\n"
          " property alias quit: q\n Image { id: img }\n Quit { id: q }\n}\n");
    write(path("main.qml"), "import QtQuick 1.0\nimport \"content\"\nButton { image: \"pics/ok.png\" }\n");
    // The engine loads the page and its components from the folder, and so sees their translated
    // texts.
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl::fromLocalFile(path("main.qml")));
    std::unique_ptr<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));
    // The URL written in main.qml resolves beside main.qml, while Quit's own image resolves inside
    // content.
    QCOMPARE(page->property("image").toUrl(), QUrl::fromLocalFile(path("pics/ok.png")));
    auto *quit = page->property("quit").value<QObject *>();
    QVERIFY(quit);
    QCOMPARE(quit->property("source").toUrl(), QUrl::fromLocalFile(path("content/quit.png")));
}

void PageSourcesTest::mapsMessagesToTheAuthorsPlace_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Inserting Qt.resolvedUrl( and ), 16 characters, before width moves the author's column 26 to
    // 42; mapping takes it back.
    QTest::newRow("line and column") << "file://%1:2:42: Unable to assign" << "file://%1:2:26: Unable to assign";
    QTest::newRow("path without scheme") << "%1:2:42: x" << "%1:2:26: x";
    // A line without a column, and a place in a file that was not translated, are left as they
    // are.
    QTest::newRow("line only") << "at %1:2 here" << "at %1:2 here";
    QTest::newRow("other file") << "file:///elsewhere/x.qml:2:42: y" << "file:///elsewhere/x.qml:2:42: y";
}

void PageSourcesTest::mapsMessagesToTheAuthorsPlace()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    write(path("main.qml"), "import QtQuick 1.0\nImage { source: \"q.png\"; width: nope }\n");
    // Reading the page first lets the sources translate it and keep its map for mapMessage.
    readThroughQt(path("main.qml"));
    const QString file = path("main.qml");
    QCOMPARE(sources->mapMessage(QString(message).replace(QLatin1String("%1"), file)),
             QString(expected).replace(QLatin1String("%1"), file));
}

// Creates the application object, then runs every test function.
QTEST_MAIN(PageSourcesTest)
#include "page_sources_test.moc"
