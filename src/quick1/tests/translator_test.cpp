// SPDX-License-Identifier: MIT
#include "translator.h"

#include <QtTest>

#include <random>

using quick1::ComponentFacts;
using quick1::Options;
using quick1::SourceKind;
using quick1::translate;

namespace
{

// A page's own components as the tests need them.
std::optional<ComponentFacts> components(const QString &type)
{
    // Button is based on Item, its clicked signal passes text, and its image property takes a URL;
    // the rows using Button rely on these facts.
    if (type == QLatin1String("Button")) {
        ComponentFacts facts;
        facts.baseType = QStringLiteral("Item");
        facts.signalParams.insert(QStringLiteral("clicked"), {QStringLiteral("text")});
        facts.urlProperties.insert(QStringLiteral("image"));
        return facts;
    }
    // BigButton declares nothing of its own, so its image URL and clicked signal can only be found
    // through its base type Button.
    if (type == QLatin1String("BigButton")) {
        ComponentFacts facts;
        facts.baseType = QStringLiteral("Button");
        return facts;
    }
    // Toggle is based on MouseArea, so its clicked handler gets MouseArea's mouse parameter.
    if (type == QLatin1String("Toggle")) {
        ComponentFacts facts;
        facts.baseType = QStringLiteral("MouseArea");
        return facts;
    }
    // Any other name is not one of the page's components.
    return std::nullopt;
}

// Options for the given Qt major version; only inner.js is said to declare a name, times3, which
// the include row needs to qualify.
Options qt(int major)
{
    Options options;
    options.qtMajor = major;
    options.lookup = components;
    options.scriptNames = [](const QString &script) {
        return script == QLatin1String("inner.js") ? QStringList{QStringLiteral("times3")} : QStringList();
    };
    return options;
}

} // namespace

class TranslatorTest : public QObject
{
    Q_OBJECT

private slots:
    void qml_data();
    void qml();
    void keepsEveryLine_data();
    void keepsEveryLine();
    void leavesQuick2TextAlone();
    void syntaxErrorIsLeftToQt();
    void javaScript_data();
    void javaScript();
    void mapsPlacesBack_data();
    void mapsPlacesBack();
    void namesWhatCannotRun();
    void reportsScripts();
    void detectsQuick1Imports_data();
    void detectsQuick1Imports();
    void detectsQuick1ImportsAsThePatternDid();
    void describesComponents();
    void namesWhatAScriptDeclares();
};

// Each row gives the Qt major version, a page and its whole expected translation; keepsEveryLine
// reuses the same rows.
void TranslatorTest::qml_data()
{
    QTest::addColumn<int>("qtMajor");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    // Only the version changes to 2.0; a qualifier stays.
    QTest::newRow("QtQuick 1.0") << 6 << "import QtQuick 1.0\nItem {}"
                                 << "import QtQuick 2.0\nItem {}";
    QTest::newRow("QtQuick 1.1 qualified") << 6 << "import QtQuick 1.1 as QQ\nQQ.Item {}"
                                           << "import QtQuick 2.0 as QQ\nQQ.Item {}";
    QTest::newRow("Qt 4.7") << 5 << "import Qt 4.7\nItem {}" << "import QtQuick 2.0\nItem {}";
    // The version on the second line is removed and 2.0 written on the first, leaving that line
    // empty so the line count holds.
    QTest::newRow("import over several lines") << 6 << "import QtQuick\n1.0\nItem {}"
                                               << "import QtQuick 2.0\n\nItem {}";
    // The folder list model import moves to 2.1.
    QTest::newRow("folder list model")
        << 6 << "import QtQuick 1.0\nimport Qt.labs.folderlistmodel 1.0\nItem {}"
        << "import QtQuick 2.0\nimport Qt.labs.folderlistmodel 2.1\nItem {}";

    // Relative URLs resolve against the file they are written in.
    QTest::newRow("image source") << 6 << "import QtQuick 1.0\nImage { source: \"quit.png\" }"
                                  << "import QtQuick 2.0\nImage { source: Qt.resolvedUrl(\"quit.png\") }";
    // Only relative, non-empty URLs without a scheme are wrapped in Qt.resolvedUrl.
    QTest::newRow("absolute, empty and schemed URLs stay")
        << 6
        << "import QtQuick 1.0\nItem { Image { source: \"/a.png\" } Image { source: \"\" } "
           "Loader { source: \"http://h/x.qml\" } }"
        << "import QtQuick 2.0\nItem { Image { source: \"/a.png\" } Image { source: \"\" } "
           "Loader { source: \"http://h/x.qml\" } }";
    // Both string branches of a conditional are wrapped.
    QTest::newRow("both branches of a choice")
        << 6 << "import QtQuick 1.0\nBorderImage { source: on ? \"a.png\" : \"b.png\" }"
        << "import QtQuick 2.0\nBorderImage { source: on ? Qt.resolvedUrl(\"a.png\") : "
           "Qt.resolvedUrl(\"b.png\") }";
    // A url property's text is wrapped, while the same text in a string property in the next row
    // is not.
    QTest::newRow("url property") << 6 << "import QtQuick 1.0\nItem { property url icon: \"i.png\" }"
                                  << "import QtQuick 2.0\nItem { property url icon: Qt.resolvedUrl(\"i.png\") }";
    QTest::newRow("string property stays")
        << 6 << "import QtQuick 1.0\nItem { property string icon: \"i.png\" }"
        << "import QtQuick 2.0\nItem { property string icon: \"i.png\" }";
    QTest::newRow("alias of a component") << 6 << "import QtQuick 1.0\nButton { image: \"ok.png\" }"
                                          << "import QtQuick 2.0\nButton { image: Qt.resolvedUrl(\"ok.png\") }";
    // The image property is found through BigButton's base type Button.
    QTest::newRow("alias through a derived component")
        << 6 << "import QtQuick 1.0\nBigButton { image: \"ok.png\" }"
        << "import QtQuick 2.0\nBigButton { image: Qt.resolvedUrl(\"ok.png\") }";

    // A URL known only at run time goes through Dorix1.Quick1.resolvedUrl with the page's own
    // folder; the added import joins the first line after a semicolon, so no line is added.
    QTest::newRow("URL computed at run time, Qt 6")
        << 6 << "import QtQuick 1.0\nButton { image: file }"
        << "import QtQuick 2.0; import dorix.quick1 1.0 as Dorix1\nButton { image: "
           "Dorix1.Quick1.resolvedUrl(file, Qt.resolvedUrl(\".\")) }";
    // With Qt 5 the same binding stays.
    QTest::newRow("URL computed at run time, Qt 5 stays") << 5 << "import QtQuick 1.0\nButton { image: file }"
                                                          << "import QtQuick 2.0\nButton { image: file }";
    // An animation given as a handler becomes a property, numbered from 0, and the handler starts
    // it.
    QTest::newRow("animation as a handler, Qt 6")
        << 6 << "import QtQuick 1.0\nItem { ListView.onAdd: NumberAnimation { } }"
        << "import QtQuick 2.0\nItem { ListView.onAdd: dorix1Handler0.start(); property QtObject dorix1Handler0: "
           "NumberAnimation { } }";
    // Qt.include in a page gets the script imported under a numbered qualifier, and times3,
    // reported by scriptNames for inner.js, is called through that qualifier.
    QTest::newRow("include from a page's function")
        << 6 << "import QtQuick 1.0\nItem { function f(n) { Qt.include(\"inner.js\"); return times3(n) } }"
        << "import QtQuick 2.0; import dorix.quick1 1.0 as Dorix1; import \"inner.js\" as Dorix1Include0\nItem { "
           "function f(n) { Dorix1.Quick1.include(\"inner.js\"); return Dorix1Include0.times3(n) } }";

    // Handler parameters are named where Qt 6 would warn on them.
    QTest::newRow("mouse expression, Qt 6")
        << 6 << "import QtQuick 1.0\nMouseArea { onClicked: console.log(mouse.x) }"
        << "import QtQuick 2.0\nMouseArea { onClicked: function(mouse) { console.log(mouse.x) } }";
    // A block becomes the function's body as it stands.
    QTest::newRow("mouse block, Qt 6")
        << 6 << "import QtQuick 1.0\nMouseArea { onPressed: { mouse.accepted = false } }"
        << "import QtQuick 2.0\nMouseArea { onPressed: function(mouse) { mouse.accepted = false } }";
    // Qt 5 leaves the handler as written.
    QTest::newRow("mouse, Qt 5 stays") << 5 << "import QtQuick 1.0\nMouseArea { onClicked: console.log(mouse.x) }"
                                       << "import QtQuick 2.0\nMouseArea { onClicked: console.log(mouse.x) }";
    // A handler that reads no parameter keeps its form.
    QTest::newRow("parameter not used stays")
        << 6 << "import QtQuick 1.0\nMouseArea { onClicked: go() }"
        << "import QtQuick 2.0\nMouseArea { onClicked: go() }";
    // Keys handlers name the event parameter.
    QTest::newRow("keys") << 6 << "import QtQuick 1.0\nItem { Keys.onPressed: event.accepted = true }"
                          << "import QtQuick 2.0\nItem { Keys.onPressed: function(event) { event.accepted = true } }";
    // The parameter name comes from a signal declared in the same object.
    QTest::newRow("signal declared beside the handler")
        << 6 << "import QtQuick 1.0\nItem { signal picked(int row); onPicked: use(row) }"
        << "import QtQuick 2.0\nItem { signal picked(int row); onPicked: function(row) { use(row) } }";
    // Button's clicked parameter comes from components().
    QTest::newRow("component's signal") << 6 << "import QtQuick 1.0\nButton { onClicked: say(text) }"
                                        << "import QtQuick 2.0\nButton { onClicked: function(text) { say(text) } }";
    // Toggle gets MouseArea's mouse parameter through its base type.
    QTest::newRow("component made of a MouseArea")
        << 6 << "import QtQuick 1.0\nToggle { onClicked: say(mouse.y) }"
        << "import QtQuick 2.0\nToggle { onClicked: function(mouse) { say(mouse.y) } }";
    // Inside Connections the handler becomes a named function even with Qt 5; target m is a
    // MouseArea, so onClicked takes mouse.
    QTest::newRow("connections with a known target")
        << 5 << "import QtQuick 1.0\nItem { MouseArea { id: m }\nConnections { target: m; onClicked: say(mouse.x) } }"
        << "import QtQuick 2.0\nItem { MouseArea { id: m }\nConnections { target: m; function onClicked(mouse) { say(mouse.x) } } }";
    // Reads through v, the id of a ListView, are renamed; other is unknown and its read stays.
    QTest::newRow("list view speeds read in script")
        << 6 << "import QtQuick 1.0\nItem { ListView { id: v; highlightMoveSpeed: 5 }\n"
                "property real s: v.highlightMoveSpeed + v.highlightResizeSpeed"
                " + other.highlightMoveSpeed }"
        << "import QtQuick 2.0\nItem { ListView { id: v; highlightMoveVelocity: 5 }\n"
           "property real s: v.highlightMoveVelocity + v.highlightResizeVelocity"
           " + other.highlightMoveSpeed }";
    // The target's own signal declaration supplies the parameter where.
    QTest::newRow("connections to a signal the target declares")
        << 6 << "import QtQuick 1.0\nItem { id: page; signal moved(string where)\n"
                "Connections { target: page; onMoved: say(where) } }"
        << "import QtQuick 2.0\nItem { id: page; signal moved(string where)\n"
           "Connections { target: page; function onMoved(where) { say(where) } } }";
    // With a target the page does not define, onDone becomes a function without parameters.
    QTest::newRow("connections with a block")
        << 6 << "import QtQuick 1.0\nConnections { target: other; onDone: { a() } }"
        << "import QtQuick 2.0\nConnections { target: other; function onDone() { a() } }";

    // The ListView speed properties become velocities.
    QTest::newRow("highlight speeds")
        << 6 << "import QtQuick 1.0\nListView { highlightMoveSpeed: 10; highlightResizeSpeed: 20 }"
        << "import QtQuick 2.0\nListView { highlightMoveVelocity: 10; highlightResizeVelocity: 20 }";
    // The same name declared on an Item is not renamed.
    QTest::newRow("highlight speed of another type stays")
        << 6 << "import QtQuick 1.0\nItem { property int highlightMoveSpeed: 1 }"
        << "import QtQuick 2.0\nItem { property int highlightMoveSpeed: 1 }";

    // Elements gone or changed, and globals of QtQuick 1.
    QTest::newRow("models") << 6
                            << "import QtQuick 1.0\nListView { model: VisualItemModel { Text { text: VisualItemModel.index } } }"
                            << "import QtQuick 2.0; import QtQml.Models 2.1 as Dorix1Models\nListView { model: "
                               "Dorix1Models.ObjectModel { Text { text: Dorix1Models.ObjectModel.index } } }";
    // FontLoader, its enum value included, is taken from the Dorix1 module.
    QTest::newRow("font loader") << 6
                                 << "import QtQuick 1.1\nFontLoader { name: \"Sans\"; property bool ok: status == FontLoader.Ready }"
                                 << "import QtQuick 2.0; import dorix.quick1 1.0 as Dorix1\nDorix1.FontLoader { name: \"Sans\"; "
                                    "property bool ok: status == Dorix1.FontLoader.Ready }";
    // XmlListModel and XmlRole move to Dorix1, and the model's source URL is wrapped as well.
    QTest::newRow("xml list model")
        << 6 << "import QtQuick 1.0\nXmlListModel { source: \"f.xml\"; XmlRole { name: \"t\" } }"
        << "import QtQuick 2.0; import dorix.quick1 1.0 as Dorix1\nDorix1.XmlListModel { source: "
           "Qt.resolvedUrl(\"f.xml\"); Dorix1.XmlRole { name: \"t\" } }";
    // With Qt 6 the validator becomes RegularExpressionValidator from a qualified QtQuick 2.15
    // import, and regExp becomes regularExpression.
    QTest::newRow("regexp validator, Qt 6")
        << 6 << "import QtQuick 1.0\nTextInput { validator: RegExpValidator { regExp: /[0-9]+/ } }"
        << "import QtQuick 2.0; import QtQuick 2.15 as Dorix1Quick\nTextInput { validator: "
           "Dorix1Quick.RegularExpressionValidator { regularExpression: /[0-9]+/ } }";
    // Qt 5 keeps RegExpValidator.
    QTest::newRow("regexp validator, Qt 5 stays")
        << 5 << "import QtQuick 1.0\nTextInput { validator: RegExpValidator { regExp: /[0-9]+/ } }"
        << "import QtQuick 2.0\nTextInput { validator: RegExpValidator { regExp: /[0-9]+/ } }";
    // A Binding with when gets restoreMode RestoreBinding from a QtQml 2.15 import.
    QTest::newRow("binding restores what it replaced")
        << 6 << "import QtQuick 1.0\nItem { Binding { target: a; property: \"x\"; value: 1; when: on } }"
        << "import QtQuick 2.0; import QtQml 2.15 as Dorix1Qml\nItem { Dorix1Qml.Binding { restoreMode: "
           "Dorix1Qml.Binding.RestoreBinding; target: a; property: \"x\"; value: 1; when: on } }";
    // Without when the Binding is left alone.
    QTest::newRow("binding without when stays")
        << 6 << "import QtQuick 1.0\nItem { Binding { target: a; property: \"x\"; value: 1 } }"
        << "import QtQuick 2.0\nItem { Binding { target: a; property: \"x\"; value: 1 } }";
    // openDatabaseSync is called through the LocalStorage module.
    QTest::newRow("offline storage")
        << 6 << "import QtQuick 1.0\nItem { Component.onCompleted: openDatabaseSync(\"d\", \"1\", \"\", 9) }"
        << "import QtQuick 2.0; import QtQuick.LocalStorage 2.0 as Dorix1Storage\nItem { Component.onCompleted: "
           "Dorix1Storage.LocalStorage.openDatabaseSync(\"d\", \"1\", \"\", 9) }";
    // Text handed to Qt.createQmlObject is first passed through Dorix1.Quick1.translate at run
    // time.
    QTest::newRow("created text") << 6
                                  << "import QtQuick 1.0\nItem { Component.onCompleted: Qt.createQmlObject(t, p) }"
                                  << "import QtQuick 2.0; import dorix.quick1 1.0 as Dorix1\nItem { "
                                     "Component.onCompleted: Qt.createQmlObject(Dorix1.Quick1.translate(t), p) }";
    // Qt.isQtObject is replaced by the Dorix1 version.
    QTest::newRow("isQtObject") << 6 << "import QtQuick 1.0\nItem { property bool q: Qt.isQtObject(x) }"
                                << "import QtQuick 2.0; import dorix.quick1 1.0 as Dorix1\nItem { property bool q: "
                                   "Dorix1.Quick1.isQtObject(x) }";
}

// Every row must be seen as QtQuick 1 and parse, and the whole text must match.
void TranslatorTest::qml()
{
    QFETCH(int, qtMajor);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    const quick1::Translation t = translate(source, SourceKind::Qml, qt(qtMajor));
    QVERIFY(t.quick1);
    QVERIFY(t.parsed);
    QCOMPARE(t.text, expected);
}

// Runs every qml row again, comparing only line counts.
void TranslatorTest::keepsEveryLine_data()
{
    qml_data();
}

// What Qt reports names lines of the translation; they must be the author's lines.
void TranslatorTest::keepsEveryLine()
{
    QFETCH(int, qtMajor);
    QFETCH(QString, source);
    const quick1::Translation t = translate(source, SourceKind::Qml, qt(qtMajor));
    // Added imports share the first line, so the counts match in every row.
    QCOMPARE(t.text.count(QLatin1Char('\n')), source.count(QLatin1Char('\n')));
}

void TranslatorTest::leavesQuick2TextAlone()
{
    // The page holds a bare mouse and a relative image source, both changed in a QtQuick 1 page;
    // here quick1 is false and the text is returned unchanged.
    const QString page = QStringLiteral("import QtQuick 2.0\nMouseArea { onClicked: console.log(mouse.x); "
                                        "Image { source: \"a.png\" } }");
    const quick1::Translation t = translate(page, SourceKind::Qml, qt(6));
    QVERIFY(!t.quick1);
    QCOMPARE(t.text, page);
}

void TranslatorTest::syntaxErrorIsLeftToQt()
{
    // The page does not parse, so parsed is false and the text comes back unchanged.
    const QString page = QStringLiteral("import QtQuick 1.0\nItem { width: }");
    const quick1::Translation t = translate(page, SourceKind::Qml, qt(6));
    QVERIFY(!t.parsed);
    QCOMPARE(t.text, page);
}

void TranslatorTest::javaScript_data()
{
    // Each row is a script and its expected translation, always with Qt 6.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    // Imports in scripts are .import lines put above the first line, so here the lines do shift by
    // one.
    QTest::newRow("library with storage")
        << ".pragma library\nfunction db() { return openDatabaseSync(\"d\", \"1\", \"\", 9) }\n"
        << ".import QtQuick.LocalStorage 2.0 as Dorix1Storage\n.pragma library\nfunction db() { return "
           "Dorix1Storage.LocalStorage.openDatabaseSync(\"d\", \"1\", \"\", 9) }\n";
    // Only a free call is rewritten; a call through an object stays.
    QTest::newRow("member of the same name stays")
        << "function f(o) { return o.openDatabaseSync() }\n"
        << "function f(o) { return o.openDatabaseSync() }\n";
    // The QtQuick 1 text inside the string is left as it is, for Dorix1.Quick1.translate to handle
    // at run time.
    QTest::newRow("created text")
        << "function make(p) { return Qt.createQmlObject('import QtQuick 1.0; Item {}', p) }"
        << ".import dorix.quick1 1.0 as Dorix1\nfunction make(p) { return "
           "Qt.createQmlObject(Dorix1.Quick1.translate('import QtQuick 1.0; Item {}'), p) }";
}

void TranslatorTest::javaScript()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    const quick1::Translation t = translate(source, SourceKind::JavaScript, qt(6));
    QVERIFY(t.parsed);
    QCOMPARE(t.text, expected);
}

void TranslatorTest::mapsPlacesBack_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("originalLine");
    QTest::addColumn<int>("originalColumn");
    const QString page = QStringLiteral("import QtQuick 1.0\nImage { source: \"q.png\"; width: nope }\n");
    // "width" sits at column 42 of the translation, 26 of the original.
    QTest::newRow("after an insertion") << page << 2 << 42 << 2 << 26;
    // Column 1 comes before every edit on the line and stays.
    QTest::newRow("before any edit") << page << 2 << 1 << 2 << 1;
    // Column 20 falls inside the inserted Qt.resolvedUrl(, so it maps to the quote at column 17
    // where the insertion was made.
    QTest::newRow("inside inserted text") << page << 2 << 20 << 2 << 17;
    // A column of 0, not known, stays 0.
    QTest::newRow("line only") << page << 2 << 0 << 2 << 0;
    // The .import line pushes the body down one line, and the Dorix1Storage.LocalStorage. prefix,
    // 27 characters, moves the ( from column 26 to 53.
    const QString script = QStringLiteral("function f() {\n  return openDatabaseSync(1)\n}\n");
    // The call's "(" after the longer name, one line down for the import.
    QTest::newRow("script line after an added import") << script << 3 << 53 << 2 << 26;
}

void TranslatorTest::mapsPlacesBack()
{
    QFETCH(QString, source);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, originalLine);
    QFETCH(int, originalColumn);
    // Only the page rows start with import, so the kind follows from the first word.
    const SourceKind kind =
        source.startsWith(QLatin1String("import")) ? SourceKind::Qml : SourceKind::JavaScript;
    const quick1::Translation t = translate(source, kind, qt(6));
    QVERIFY(t.parsed);
    const quick1::Location at = t.map.original({line, column});
    QCOMPARE(at.line, originalLine);
    QCOMPARE(at.column, originalColumn);
}

void TranslatorTest::namesWhatCannotRun()
{
    const quick1::Translation t =
        translate(QStringLiteral("import QtQuick 1.0\nimport Qt.labs.particles 1.0\nItem {}"),
                  SourceKind::Qml, qt(6));
    QCOMPARE(t.problems.size(), 1);
    QVERIFY2(t.problems.first().startsWith(QLatin1String("2:1: module \"Qt.labs.particles\"")),
             qPrintable(t.problems.first()));
}

// Both an imported script and one passed to Qt.include are listed, in the order they appear.
void TranslatorTest::reportsScripts()
{
    const quick1::Translation t = translate(
        QStringLiteral("import QtQuick 1.0\nimport \"logic.js\" as Logic\nItem { Component.onCompleted: "
                       "Qt.include(\"more.js\") }"),
        SourceKind::Qml, qt(6));
    QCOMPARE(t.scripts, (QStringList{QStringLiteral("logic.js"), QStringLiteral("more.js")}));
}

void TranslatorTest::detectsQuick1Imports_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("quick1");
    QTest::newRow("1.0") << "import QtQuick 1.0\nItem {}" << true;
    QTest::newRow("after a comment") << "/* licence\n import QtQuick 2.0 */\n// x\nimport QtQuick 1.1\nItem {}" << true;
    QTest::newRow("Qt 4.7") << "import Qt 4.7\nItem {}" << true;
    QTest::newRow("2.0") << "import QtQuick 2.0\nItem {}" << false;
    QTest::newRow("commented out") << "// import QtQuick 1.0\nimport QtQuick 2.15\nItem {}" << false;
    // The version must be 1, a dot and digits, or exactly 4.7, and end at a word boundary.
    QTest::newRow("10.0 is no 1.x") << "import QtQuick 10.0\nItem {}" << false;
    QTest::newRow("1.1x is no 1.x") << "import QtQuick 1.1x\nItem {}" << false;
    QTest::newRow("4.75 is no 4.7") << "import Qt 4.75\nItem {}" << false;
    QTest::newRow("tabs, a qualifier") << "import\tQtQuick\t1.1 as Q\nQ.Item {}" << true;
    // An import may follow a semicolon, or a comment closed before it on its line.
    QTest::newRow("after a statement") << "Item {}; import QtQuick 1.0" << true;
    QTest::newRow("after a comment on its line") << "/* x */ import QtQuick 1.0\nItem {}" << true;
    // An unclosed comment runs to the end of the text, hiding the import.
    QTest::newRow("inside an unclosed comment") << "/* import QtQuick 1.0\nItem {}" << false;
    QTest::newRow("not a word of its own") << "importQtQuick 1.0\nItem {}" << false;
    // Other text before import on the same line hides it.
    QTest::newRow("not at a line's start") << "x import QtQuick 1.0\nItem {}" << false;
}

void TranslatorTest::detectsQuick1Imports()
{
    QFETCH(QString, source);
    QFETCH(bool, quick1);
    QCOMPARE(quick1::importsQuick1(source), quick1);
}

// The check reads the text by hand; it once was this pattern, whose answers pages rely on. Texts
// made from imports by small random edits (the same texts at every run) get the same answers.
void TranslatorTest::detectsQuick1ImportsAsThePatternDid()
{
    // Start of text, a newline or a semicolon, optional white space, import, then QtQuick 1.x or
    // Qt 4.7 ending at a word boundary.
    const QRegularExpression import(
        QStringLiteral("(?:^|[\\n;])\\s*import\\s+(?:QtQuick\\s+1\\.\\d+|Qt\\s+4\\.7)\\b"));
    const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/|//[^\\n]*"),
                                      QRegularExpression::DotMatchesEverythingOption);
    const QStringList bases = {
        QStringLiteral("import QtQuick 1.0\nItem {}"),
        QStringLiteral("import Qt 4.7\n"),
        QStringLiteral("/* c */ import QtQuick 1.1;"),
        QStringLiteral("// x\nimport QtQuick 1.12 as Q\n"),
        QStringLiteral(".pragma library\n  import Qt  4.7;"),
        QStringLiteral("import QtQuick 2.0\n"),
    };
    const QStringList pieces = {
        QStringLiteral("import"), QStringLiteral("QtQuick"), QStringLiteral("Qt"),
        QStringLiteral(" "),      QStringLiteral("\t"),      QStringLiteral("\n"),
        QStringLiteral(";"),      QStringLiteral("1."),      QStringLiteral("0"),
        QStringLiteral("4.7"),    QStringLiteral("a"),       QStringLiteral("_"),
        QStringLiteral("/*"),     QStringLiteral("*/"),      QStringLiteral("//"),
        QStringLiteral("/"),      QStringLiteral("*"),       QStringLiteral("."),
        QStringLiteral("\u00e9"),
    };
    // A fixed seed gives the same 20000 texts at every run.
    std::mt19937 random(7);
    // below(n) is a number from 0 to n - 1.
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    int yes = 0;
    const int texts = 20000;
    for (int n = 0; n < texts; ++n) {
        QString text = bases[below(bases.size())];
        // Zero to three edits per text, each inserting a piece anywhere, the end included, or
        // removing one to three characters.
        for (int edits = below(4); edits > 0; --edits) {
            const int at = below(int(text.size()) + 1);
            if (below(2))
                text.insert(at, pieces[below(pieces.size())]);
            else
                text.remove(at, 1 + below(3));
        }
        // The pattern only sees the first 8192 characters, with comments taken out.
        QString head = text.left(8192);
        head.remove(comments);
        const bool expected = import.match(head).hasMatch();
        yes += expected ? 1 : 0;
        // A failure prints the expected answer and the text.
        QVERIFY2(quick1::importsQuick1(text) == expected,
                 qPrintable(QStringLiteral("%1 for: %2").arg(expected).arg(text)));
    }
    // Both answers come up often enough for the comparison to mean something.
    QVERIFY(yes > texts / 5 && yes < texts * 4 / 5);
}

void TranslatorTest::namesWhatAScriptDeclares()
{
    // Top-level var names and function names count, in order; a var inside a function or an if
    // block does not.
    QCOMPARE(quick1::scriptTopNames(QStringLiteral(".pragma library\nvar a = 1, b;\nfunction f() { var "
                                                   "inner = 2 }\nif (a) { var c = 3 }\n")),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("f")}));
}

void TranslatorTest::describesComponents()
{
    // Facts come from the component's own text: its root type as base, signal parameters in order,
    // and URL properties.
    const std::optional<ComponentFacts> facts = quick1::describeComponent(QStringLiteral(
        "import QtQuick 1.0\nRectangle {\n  signal clicked(string text, int n)\n  property alias image: "
        "img.source\n  property alias label: txt.text\n  property url icon\n  Image { id: img }\n  Text "
        "{ id: txt }\n}"));
    QVERIFY(facts);
    QCOMPARE(facts->baseType, QStringLiteral("Rectangle"));
    QCOMPARE(facts->signalParams.value(QStringLiteral("clicked")),
             (QStringList{QStringLiteral("text"), QStringLiteral("n")}));
    // The alias to an Image's source and the declared url property count as URLs; the alias to a
    // Text's text does not.
    QCOMPARE(facts->urlProperties, (QSet<QString>{QStringLiteral("image"), QStringLiteral("icon")}));
}

// The tests run without an application object.
QTEST_APPLESS_MAIN(TranslatorTest)
#include "translator_test.moc"
