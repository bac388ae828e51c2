// SPDX-License-Identifier: MIT
#ifndef DORIX_QUICK1_TRANSLATOR_H
#define DORIX_QUICK1_TRANSLATOR_H

#include "source_map.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Pages written for QtQuick 1 (`import QtQuick 1.x`, `import Qt 4.7`) are turned into QtQuick 2
// text that means the same, at load time, line for line: only text within a line changes (a
// JavaScript file may gain import lines at its top), so that what Qt reports about the result
// maps back to the author's file through the source map.
namespace quick1
{

enum class SourceKind { Qml, JavaScript };

// What a page's own component (a .qml file beside the page or in a folder it imports) offers the
// text that uses it.
struct ComponentFacts {
    QString baseType;                          // the type its root object is made of
    QHash<QString, QStringList> signalParams;  // its declared signals and their parameter names
    QSet<QString> urlProperties;               // `property url` and aliases of a URL property
};

// Finds a component by the type name used in a text ("Button", "Content.Button"); nothing for
// the types of modules.
using ComponentLookup = std::function<std::optional<ComponentFacts>(const QString &typeName)>;

// Names the C++ plugin built for Qt 4 that a folder import would load, if it has one.
using Qt4PluginCheck = std::function<QString(const QString &folder)>;

// The names a script declares at its top (functions and variables), by its URL as written.
using ScriptNames = std::function<QStringList(const QString &script)>;

struct Options {
    int qtMajor = QT_VERSION_MAJOR;
    ComponentLookup lookup;
    Qt4PluginCheck qt4Plugin;
    ScriptNames scriptNames;
};

struct Translation {
    bool quick1 = false;  // a QML text importing QtQuick 1, or any JavaScript given to translate
    bool parsed = false;  // false: left as it was; Qt reports the syntax error itself
    QString text;
    SourceMap map;
    QStringList scripts;   // JavaScript files the text imports or includes, as written
    QStringList problems;  // what cannot run here, one line each
};

// Whether a QML text imports QtQuick 1.x or Qt 4.7; reads only the imports at the top.
bool importsQuick1(const QString &qml);

Translation translate(const QString &source, SourceKind kind, const Options &options = {});

// The names a JavaScript text declares at its top.
QStringList scriptTopNames(const QString &script);

// The facts of a component file that pages using it need; nothing for a file that does not parse.
std::optional<ComponentFacts> describeComponent(const QString &qml);

// Names of the modules and qualifiers the translation adds; a page cannot clash with them unless
// it uses names of this form itself.
constexpr const char *compatModule = "dorix.quick1";
constexpr const char *compatQualifier = "Dorix1";
constexpr const char *modelsQualifier = "Dorix1Models";
constexpr const char *storageQualifier = "Dorix1Storage";
// QtQuick and QtQml as of 5.15, for the few types and properties they added that the
// translation uses.
constexpr const char *quickQualifierName = "Dorix1Quick";
constexpr const char *qmlQualifierName = "Dorix1Qml";
// Scripts a QML text brings in with Qt.include, numbered: "Dorix1Include0", ...
constexpr const char *includeQualifier = "Dorix1Include";

} // namespace quick1

#endif
