// SPDX-License-Identifier: MIT
// The translation walks the text with Qt's own QML/JavaScript parser and collects edits at the
// places the parser reports; the edits never add or remove a line break of a QML text.

#include "translator.h"

#include <private/qqmljsast_p.h>
#include <private/qqmljsastvisitor_p.h>
#include <private/qqmljsengine_p.h>
#include <private/qqmljslexer_p.h>
#include <private/qqmljsparser_p.h>

#include <QRegularExpression>

#include <algorithm>

namespace quick1
{

namespace
{

using namespace QQmlJS;
using namespace QQmlJS::AST;

// Turns a name or literal value handed out by the parser into a QString, so that it can be
// compared, stored as a hash key or joined with other text.
template <typename Text> QString str(const Text &text)
{
    return text.toString();
}

// Joins the linked segments of a dotted name with dots, so `QQ.Image` gives "QQ.Image". A null id
// gives an empty string, which callers read as "no type written".
QString qualifiedName(const UiQualifiedId *id)
{
    QString name;
    for (; id; id = id->next) {
        if (!name.isEmpty())
            name += QLatin1Char('.');
        name += str(id->name);
    }
    return name;
}

// Gives the token of the final segment, so that a dotted name's whole span runs from the first
// segment's offset to endOf this token. A null id gives a default SourceLocation.
SourceLocation lastOf(const UiQualifiedId *id)
{
    SourceLocation last;
    for (; id; id = id->next)
        last = id->identifierToken;
    return last;
}

// The offset one past the last character: a token at offset 10 with length 5 gives 15. It is
// converted to int because Edit stores int offsets.
int endOf(const SourceLocation &location)
{
    return static_cast<int>(location.offset + location.length);
}

// Signals of QtQuick 1.1's elements whose handlers are given parameters.
const QHash<QString, QHash<QString, QStringList>> &elementSignals()
{
    // Built once by the lambda on the first call. The outer key is the bare element type. The
    // inner key is the signal name, with its first letter lower-case as visit(UiScriptBinding)
    // derives it. The value is the list of parameter names the handler receives.
    static const QHash<QString, QHash<QString, QStringList>> table = [] {
        const QStringList mouse{QStringLiteral("mouse")};
        const QStringList pinch{QStringLiteral("pinch")};
        const QStringList link{QStringLiteral("link")};
        QHash<QString, QHash<QString, QStringList>> t;
        t.insert(QStringLiteral("MouseArea"), {{QStringLiteral("pressed"), mouse},
                                              {QStringLiteral("released"), mouse},
                                              {QStringLiteral("clicked"), mouse},
                                              {QStringLiteral("doubleClicked"), mouse},
                                              {QStringLiteral("pressAndHold"), mouse},
                                              {QStringLiteral("positionChanged"), mouse}});
        t.insert(QStringLiteral("PinchArea"), {{QStringLiteral("pinchStarted"), pinch},
                                              {QStringLiteral("pinchUpdated"), pinch},
                                              {QStringLiteral("pinchFinished"), pinch}});
        t.insert(QStringLiteral("Text"), {{QStringLiteral("linkActivated"), link}});
        t.insert(QStringLiteral("TextEdit"), {{QStringLiteral("linkActivated"), link}});
        t.insert(QStringLiteral("WorkerScript"),
                 {{QStringLiteral("message"), {QStringLiteral("messageObject")}}});
        return t;
    }();
    return table;
}

// Properties of QtQuick 1.1's elements that hold a URL: a relative one is resolved against the
// file in which it is written.
const QHash<QString, QSet<QString>> &elementUrlProperties()
{
    // Maps an element type to the names of its URL properties. urlPropertiesOf reads it first, and
    // describeComponent reads it when following an alias to one of these properties.
    static const QHash<QString, QSet<QString>> table = {
        {QStringLiteral("Image"), {QStringLiteral("source")}},
        {QStringLiteral("BorderImage"), {QStringLiteral("source")}},
        {QStringLiteral("AnimatedImage"), {QStringLiteral("source")}},
        {QStringLiteral("Loader"), {QStringLiteral("source")}},
        {QStringLiteral("FontLoader"), {QStringLiteral("source")}},
        {QStringLiteral("XmlListModel"), {QStringLiteral("source")}},
        {QStringLiteral("WorkerScript"), {QStringLiteral("source")}},
        {QStringLiteral("FolderListModel"), {QStringLiteral("folder")}},
    };
    return table;
}

// Modules of Qt 4 that have nothing to stand in for them here.
const QHash<QString, QString> &unavailableModules()
{
    // Maps a module URI to the wording used in the problem message. An import of one of these
    // modules is reported only; its text is left as written.
    static const QHash<QString, QString> table = {
        {QStringLiteral("Qt.labs.particles"), QStringLiteral("Qt 4's particle system")},
        {QStringLiteral("Qt.labs.shaders"), QStringLiteral("Qt 4's shader effects")},
        {QStringLiteral("Qt.labs.gestures"), QStringLiteral("Qt 4's gesture area")},
        {QStringLiteral("QtWebKit"), QStringLiteral("QtWebKit's web view")},
        {QStringLiteral("QtMultimediaKit"), QStringLiteral("Qt Mobility's multimedia")},
    };
    return table;
}

// One frame is pushed by enterObject for each object or object binding and popped by the matching
// endVisit, so frames.last() is always the innermost object whose bindings are being visited.
struct Frame {
    QString type;  // as written, the QtQuick qualifier taken off; empty for a grouped property
    // Identifies the object. declaredSignals and idInitializers use it as a key to find the
    // signals that this very object declares.
    UiObjectInitializer *initializer = nullptr;
};

// Walks the parse tree once and records every change as an Edit against offsets of the untouched
// source; nothing is applied during the walk. Because of this, the order in which the visits
// happen does not shift any offset, and run() can sort, filter and apply all the edits at the end.
class Translator : public Visitor
{
public:
    Translator(const QString &source, SourceKind kind, const Options &options)
        : source(source), kind(kind), options(options)
    {
    }

    Translation run();

    bool visit(UiImport *node) override;
    bool visit(UiObjectDefinition *node) override;
    void endVisit(UiObjectDefinition *node) override;
    bool visit(UiObjectBinding *node) override;
    void endVisit(UiObjectBinding *node) override;
    bool visit(UiScriptBinding *node) override;
    bool visit(UiPublicMember *node) override;
    bool visit(CallExpression *node) override;
    bool visit(FieldMemberExpression *node) override;
    bool visit(IdentifierExpression *node) override;
    // A too-deep tree sets this flag, and run() then returns before the edits are applied or
    // parsed is set.
    void throwRecursionDepthError() override { tooDeep = true; }
    void collectIncludes(Node *root);

private:
    void replace(const SourceLocation &at, const QString &text) { replace(at.offset, at.length, text); }
    // Offsets always refer to the original source, never to the text as it would look after
    // earlier edits. Overlaps between edits are settled in run().
    void replace(quint32 offset, quint32 length, const QString &text)
    {
        edits.append({static_cast<int>(offset), static_cast<int>(length), text});
    }
    // An insertion is a zero-length replacement. The sort in run() places it before a replacement
    // that starts at the same offset.
    void insert(quint32 offset, const QString &text) { replace(offset, 0, text); }

    QString bareType(const QString &written) const;
    QString renamedType(const QString &bare) const;
    // Notes the import a renamed type's qualifier needs.
    void needImportOf(const QString &renamed);
    void renameType(UiQualifiedId *typeId);
    void enterObject(UiQualifiedId *typeId, UiObjectInitializer *initializer);
    QSet<QString> urlPropertiesOf(const QString &type, int depth = 0) const;
    std::optional<QStringList> signalParams(const QString &type, const QString &signal,
                                            UiObjectInitializer *initializer, int depth = 0) const;
    void translateHandler(UiScriptBinding *node, const QString &signal);
    void wrapAsFunction(Statement *statement, const QStringList &params);
    void translateConnectionsHandler(UiScriptBinding *node, const QString &signal);
    void wrapUrl(ExpressionNode *expression);
    bool mentions(Node *node, const QStringList &names) const;

    // These are held by reference, so a Translator must not outlive the source or the options
    // passed to it. translate() keeps both alive for the single run() call.
    const QString &source;
    SourceKind kind;
    const Options &options;

    QVector<Edit> edits;
    QVector<Frame> frames;
    // Script files that the text refers to, from `.import` lines, from imports of .js files and
    // from Qt.include calls with a literal argument.
    QStringList scripts;
    // Messages of the form "line:column: ...", returned with the result even when the text is left
    // as it is.
    QStringList problems;
    bool tooDeep = false;

    QString quickQualifier;  // `import QtQuick 1.0 as QQ`
    // Set only by a QtQuick 1 or Qt 4.7 import, or forced on for a script. Most translations check
    // it, so a text without such an import gets no edits.
    bool quick1Import = false;
    quint32 importsEnd = 0;  // where the added imports go: after the QtQuick 1 import
    // Each flag turns on when an edit writes its qualifier. Once on, a flag never turns off. run()
    // turns each flag that is on into one added import.
    bool needCompat = false;
    bool needModels = false;
    bool needStorage = false;
    bool needQuick215 = false;
    bool needQml215 = false;

    // Signals declared in the text itself, by the object that declares them, and the types of
    // the objects that carry an id.
    QHash<UiObjectInitializer *, QHash<QString, QStringList>> declaredSignals;
    // Filled while the walk runs, when an `id:` binding is visited. A lookup therefore sees only
    // the ids whose binding came earlier in the walk.
    QHash<QString, QString> idTypes;
    QHash<QString, UiObjectInitializer *> idInitializers;
    // Qt.include in a QML text: each script as imported, and the names it declares.
    QStringList includes;
    // Filled by collectIncludes before the main walk. The qualifier is the include prefix followed
    // by the script's index in `includes`.
    QHash<QString, QString> includedNames;  // name -> qualifier
    // Counts the animation handlers moved into properties, so that each generated property name is
    // unique within one text.
    int handlerObjects = 0;
};

// Wraps a Latin-1 qualifier constant as a QString so it can be joined with other text.
QString compat(const char *qualifier)
{
    return QString::fromLatin1(qualifier);
}

// Strips the qualifier of the QtQuick 1 import. With `as QQ`, "QQ.Rectangle" becomes "Rectangle".
// Names under any other qualifier, and every name when there is no qualifier, are returned as
// written.
QString Translator::bareType(const QString &written) const
{
    if (!quickQualifier.isEmpty() && written.startsWith(quickQualifier + QLatin1Char('.')))
        return written.mid(quickQualifier.size() + 1);
    return written;
}

// The QtQuick 1 elements that Qt 5 and 6 no longer have under their name, or have with another
// meaning, and what stands in for each.
QString Translator::renamedType(const QString &bare) const
{
    // A component found through lookup takes precedence over the built-in element of the same
    // name, so it is never renamed. The result is the full replacement, qualifier included, for
    // example the models qualifier + ".ObjectModel" for "VisualItemModel". An empty result means
    // "keep the name".
    if (options.lookup && options.lookup(bare))
        return {};  // the page's own component of that name
    // These keep their names but must come from the compat module, so only the qualifier is added
    // in front of them.
    static const QHash<QString, QString> compatTypes = {
        {QStringLiteral("FontLoader"), QStringLiteral("FontLoader")},
        {QStringLiteral("LayoutItem"), QStringLiteral("LayoutItem")},
        {QStringLiteral("XmlListModel"), QStringLiteral("XmlListModel")},
        {QStringLiteral("XmlRole"), QStringLiteral("XmlRole")},
    };
    static const QHash<QString, QString> modelTypes = {
        {QStringLiteral("VisualItemModel"), QStringLiteral("ObjectModel")},
        {QStringLiteral("VisualDataModel"), QStringLiteral("DelegateModel")},
    };
    if (compatTypes.contains(bare))
        return compat(compatQualifier) + QLatin1Char('.') + compatTypes.value(bare);
    if (modelTypes.contains(bare))
        return compat(modelsQualifier) + QLatin1Char('.') + modelTypes.value(bare);
    // Qt 6 has only the QRegularExpression-based validator.
    if (options.qtMajor >= 6 && bare == QLatin1String("RegExpValidator"))
        return compat(quickQualifierName) + QStringLiteral(".RegularExpressionValidator");
    return {};
}

// Sets the flag for whichever qualifier the renamed type starts with, so run() adds that module's
// import.
void Translator::needImportOf(const QString &renamed)
{
    needCompat = needCompat || renamed.startsWith(QLatin1String(compatQualifier) + QLatin1Char('.'));
    needModels = needModels || renamed.startsWith(QLatin1String(modelsQualifier));
    needQuick215 = needQuick215 || renamed.startsWith(QLatin1String(quickQualifierName));
}

void Translator::renameType(UiQualifiedId *typeId)
{
    // A name that is still dotted once the QtQuick qualifier is taken off, such as
    // `Other.XmlListModel`, belongs to another module and is left alone.
    if (!quick1Import || !typeId)
        return;
    const QString written = qualifiedName(typeId);
    const QString bare = bareType(written);
    if (bare.contains(QLatin1Char('.')))
        return;
    const QString renamed = renamedType(bare);
    if (renamed.isEmpty())
        return;
    needImportOf(renamed);
    // The span from the first segment to the end of the last one is replaced, so `QQ.XmlListModel`
    // loses its QQ qualifier and gains the compat one.
    const SourceLocation first = typeId->identifierToken;
    const SourceLocation last = lastOf(typeId);
    replace(first.offset, endOf(last) - first.offset, renamed);
}

bool Translator::visit(UiImport *node)
{
    // An import of a file or folder has no URI. The qt4Plugin callback is asked only about
    // folders, never about .js files, and a non-empty answer names the plugin for the message.
    // Every branch returns false, since nothing inside an import needs a visit.
    if (!node->importUri) {
        // A file or folder import: its files are translated as they load, but a C++ plugin
        // built for Qt 4 cannot be.
        const QString folder = str(node->fileName);
        const QString plugin = options.qt4Plugin && !folder.endsWith(QLatin1String(".js"))
                                   ? options.qt4Plugin(folder)
                                   : QString();
        if (!plugin.isEmpty()) {
            problems.append(QStringLiteral("%1:%2: \"%3\" holds the C++ plugin %4, built for Qt 4, "
                                           "which cannot run here")
                                .arg(node->importToken.startLine)
                                .arg(node->importToken.startColumn)
                                .arg(folder, plugin));
        }
        return false;
    }
    const QString uri = qualifiedName(node->importUri);
    QString version;
    if (node->version) {
        const SourceLocation first = node->version->firstSourceLocation();
        const SourceLocation last = node->version->lastSourceLocation();
        // The version is copied as written from the source between its first and last token, so
        // that "1.1" or "4.7" compares exactly.
        version = source.mid(first.offset, endOf(last) - first.offset);
    }
    const bool quick1 = (uri == QLatin1String("QtQuick") && version.startsWith(QLatin1String("1.")))
                        || (uri == QLatin1String("Qt") && version == QLatin1String("4.7"));
    // A versionless import ends at its last URI segment.
    const SourceLocation uriStart = node->importUri->identifierToken;
    const SourceLocation versionEnd =
        node->version ? node->version->lastSourceLocation() : lastOf(node->importUri);
    // Only the URI and version are replaced, so `import QtQuick 1.1 as QQ` becomes `import QtQuick
    // 2.0 as QQ`. importsEnd is set to the end of "QQ", or of the version when there is no
    // qualifier. The imports added there start with "; ", so they stay on the same line.
    if (quick1) {
        quick1Import = true;
        quickQualifier = str(node->importId);
        replace(uriStart.offset, endOf(versionEnd) - uriStart.offset, QStringLiteral("QtQuick 2.0"));
        const SourceLocation end = node->importIdToken.isValid() ? node->importIdToken : versionEnd;
        importsEnd = static_cast<quint32>(endOf(end));
        return false;
    }
    // A version that starts with "1." can only come from a non-null node->version, so
    // dereferencing it here is sound.
    if (uri == QLatin1String("Qt.labs.folderlistmodel") && version.startsWith(QLatin1String("1."))) {
        // The same element, numbered 2 since Qt 5.
        const SourceLocation first = node->version->firstSourceLocation();
        replace(first.offset, endOf(node->version->lastSourceLocation()) - first.offset,
                QStringLiteral("2.1"));
        return false;
    }
    // Only a problem is recorded, with the module's wording from the table; the import text is
    // kept.
    const auto unavailable = unavailableModules().constFind(uri);
    if (unavailable != unavailableModules().constEnd()) {
        problems.append(QStringLiteral("%1:%2: module \"%3\" (%4) was part of Qt 4 and cannot run here")
                            .arg(node->importToken.startLine)
                            .arg(node->importToken.startColumn)
                            .arg(uri, *unavailable));
    }
    return false;
}

void Translator::enterObject(UiQualifiedId *typeId, UiObjectInitializer *initializer)
{
    const QString written = qualifiedName(typeId);
    // A grouped property has a lower-case last segment. For `font`, lastIndexOf gives -1, so the
    // letter checked is at index 0 ('f'). For "QQ.Rectangle", the dot is at 2 and the letter
    // checked is 'R', so the name is a type.
    const bool grouped = !written.isEmpty() && written.at(written.lastIndexOf(QLatin1Char('.')) + 1).isLower();
    Frame frame;
    frame.type = grouped ? QString() : bareType(written);
    frame.initializer = initializer;
    // The frame is pushed before any early return, because endVisit always pops one frame.
    frames.append(frame);
    if (!grouped)
        renameType(typeId);
    if (!quick1Import || !initializer)
        return;
    // A QtQuick 1 Binding restores the binding it replaced once `when` turns false; Qt 5.15 warns
    // unless the mode is said, and Qt 6 restores plain values too.
    if (frame.type == QLatin1String("Binding")) {
        bool hasWhen = false;
        for (UiObjectMemberList *m = initializer->members; m; m = m->next) {
            if (auto *binding = cast<UiScriptBinding *>(m->member))
                hasWhen = hasWhen || qualifiedName(binding->qualifiedId) == QLatin1String("when");
        }
        if (hasWhen) {
            // The mode came with QtQml 2.14's Binding.
            needQml215 = true;
            const QString binding = compat(qmlQualifierName) + QStringLiteral(".Binding");
            replace(typeId->identifierToken.offset,
                    endOf(lastOf(typeId)) - typeId->identifierToken.offset, binding);
            insert(endOf(initializer->lbraceToken),
                   QStringLiteral(" restoreMode: %1.RestoreBinding;").arg(binding));
        }
    }
    // Signals are recorded when the object is entered, before its children are visited, so a
    // handler written above the signal's declaration still finds the parameter names. A signal
    // with no parameters maps to an empty list.
    for (UiObjectMemberList *m = initializer->members; m; m = m->next) {
        if (auto *member = cast<UiPublicMember *>(m->member)) {
            if (member->type == UiPublicMember::Signal) {
                QStringList params;
                for (UiParameterList *p = member->parameters; p; p = p->next)
                    params.append(str(p->name));
                declaredSignals[initializer].insert(str(member->name), params);
            }
        }
    }
}

bool Translator::visit(UiObjectDefinition *node)
{
    enterObject(node->qualifiedTypeNameId, node->initializer);
    // Returning true lets the walk continue into the object's members; endVisit then pops the
    // frame.
    return true;
}

void Translator::endVisit(UiObjectDefinition *)
{
    frames.removeLast();
}

bool Translator::visit(UiObjectBinding *node)
{
    // An animation given as a signal handler runs when the signal comes; Qt 6 warns on the form,
    // so the object becomes a property of its own that the handler starts.
    static const QRegularExpression handler(QStringLiteral("(^|\\.)on[A-Z][A-Za-z0-9_]*$"));
    const QString type = bareType(qualifiedName(node->qualifiedTypeNameId));
    // The pattern also accepts dotted handlers such as `Keys.onPressed`. For `onClicked:
    // NumberAnimation {…}`, the colon is followed by ` <name>.start(); property QtObject <name>:`,
    // so the handler starts the animation, which now lives in a property of its own. When QtQuick
    // was imported under a qualifier, QtObject has to carry that qualifier to be found.
    if (quick1Import && options.qtMajor >= 6 && handler.match(qualifiedName(node->qualifiedId)).hasMatch()
        && (type.endsWith(QLatin1String("Animation")) || type.endsWith(QLatin1String("Action")))) {
        const QString name = QStringLiteral("dorix1Handler%1").arg(handlerObjects++);
        const QString object = quickQualifier.isEmpty() ? QStringLiteral("QtObject")
                                                        : quickQualifier + QStringLiteral(".QtObject");
        insert(endOf(node->colonToken),
               QStringLiteral(" %1.start(); property %2 %1:").arg(name, object));
    }
    enterObject(node->qualifiedTypeNameId, node->initializer);
    return true;
}

void Translator::endVisit(UiObjectBinding *)
{
    frames.removeLast();
}

// The built-in table comes first and is final. Otherwise the component's own URL properties are
// joined with those of its base type. If a component MyImage based on Image declares `url thumb`,
// the result is {"thumb", "source"}. The depth limit of 16 stops base types that name each other
// in a cycle.
QSet<QString> Translator::urlPropertiesOf(const QString &type, int depth) const
{
    if (type.isEmpty() || depth > 16)
        return {};
    const auto known = elementUrlProperties().constFind(type);
    if (known != elementUrlProperties().constEnd())
        return *known;
    if (!options.lookup)
        return {};
    const std::optional<ComponentFacts> facts = options.lookup(type);
    if (!facts)
        return {};
    QSet<QString> urls = facts->urlProperties;
    urls.unite(urlPropertiesOf(facts->baseType, depth + 1));
    return urls;
}

std::optional<QStringList> Translator::signalParams(const QString &type, const QString &signal,
                                                    UiObjectInitializer *initializer,
                                                    int depth) const
{
    // Signals declared on this very object come first. Recursion passes nullptr, because a base
    // type's declarations are not in this text.
    if (initializer) {
        const auto declared = declaredSignals.constFind(initializer);
        if (declared != declaredSignals.constEnd() && declared->contains(signal))
            return declared->value(signal);
    }
    if (type.isEmpty() || depth > 16)
        return std::nullopt;
    // For a built-in element the table is final: a signal it does not list gives nullopt, and
    // lookup is not asked.
    const auto element = elementSignals().constFind(type);
    if (element != elementSignals().constEnd())
        return element->contains(signal) ? std::optional<QStringList>(element->value(signal))
                                         : std::nullopt;
    if (!options.lookup)
        return std::nullopt;
    const std::optional<ComponentFacts> facts = options.lookup(type);
    if (!facts)
        return std::nullopt;
    // An empty list means "known, with no parameters", while nullopt means "unknown".
    // translateHandler skips both.
    if (facts->signalParams.contains(signal))
        return facts->signalParams.value(signal);
    return signalParams(facts->baseType, signal, nullptr, depth + 1);
}

namespace
{

// Answers whether any identifier in a subtree is one of the given names. It returns false because
// an identifier has no children.
class Mentions : public Visitor
{
public:
    explicit Mentions(const QStringList &names) : names(names) {}
    bool visit(IdentifierExpression *node) override
    {
        found = found || names.contains(str(node->name));
        return false;
    }
    // A subtree too deep to walk counts as mentioning the names, so its handler gets wrapped
    // rather than left as it is.
    void throwRecursionDepthError() override { found = true; }
    const QStringList &names;
    bool found = false;
};

} // namespace

bool Translator::mentions(Node *node, const QStringList &names) const
{
    Mentions m(names);
    node->accept(&m);
    return m.found;
}

// Qt 6 warns on every use of a parameter that a handler was given without naming it; a function
// names them, with the same meaning.
void Translator::translateHandler(UiScriptBinding *node, const QString &signal)
{
    // Applies only to Qt 6. The handler belongs to the innermost frame's object. On a MouseArea,
    // `onClicked: console.log("x")` is left alone, because "mouse" is not used. `onClicked:
    // go(mouse.x)` is wrapped.
    if (options.qtMajor < 6 || !node->statement)
        return;
    const Frame &frame = frames.last();
    std::optional<QStringList> params = signalParams(frame.type, signal, frame.initializer);
    if (!params || params->isEmpty() || !mentions(node->statement, *params))
        return;
    wrapAsFunction(node->statement, *params);
}

void Translator::wrapAsFunction(Statement *statement, const QStringList &params)
{
    // A block only gains the head: `{ a(mouse) }` becomes `function(mouse) { a(mouse) }`. A single
    // statement is also put in braces: `go(mouse.x)` becomes `function(mouse) { go(mouse.x) }`.
    // Both insertions stay on the statement's own lines.
    const QString head = QStringLiteral("function(%1) ").arg(params.join(QLatin1String(", ")));
    if (cast<Block *>(statement)) {
        insert(statement->firstSourceLocation().offset, head);
    } else {
        insert(statement->firstSourceLocation().offset, head + QStringLiteral("{ "));
        insert(endOf(statement->lastSourceLocation()), QStringLiteral(" }"));
    }
}

// Handlers of a Connections element written as bindings are deprecated in Qt 5.15 and 6, with a
// warning each; the function form means the same.
void Translator::translateConnectionsHandler(UiScriptBinding *node, const QString &signal)
{
    // Parameter names are known only when `target:` is a plain id whose object was seen. The last
    // such `target:` binding decides them. Otherwise the function is declared without parameters.
    if (!node->statement)
        return;
    QStringList params;
    for (UiObjectMemberList *m = frames.last().initializer ? frames.last().initializer->members
                                                           : nullptr;
         m; m = m->next) {
        auto *binding = cast<UiScriptBinding *>(m->member);
        if (!binding || qualifiedName(binding->qualifiedId) != QLatin1String("target"))
            continue;
        auto *statement = cast<ExpressionStatement *>(binding->statement);
        auto *id = statement ? cast<IdentifierExpression *>(statement->expression) : nullptr;
        if (id && idTypes.contains(str(id->name))) {
            // The target's own signals first: those its object declares in this file.
            if (std::optional<QStringList> p = signalParams(idTypes.value(str(id->name)), signal,
                                                            idInitializers.value(str(id->name))))
                params = *p;
        }
    }
    const QString name = qualifiedName(node->qualifiedId);
    const quint32 start = node->qualifiedId->identifierToken.offset;
    // The span from the handler's name through its colon becomes the function head. With `target:
    // area` (a MouseArea), `onClicked: doIt()` becomes `function onClicked(mouse) { doIt() }`.
    replace(start, endOf(node->colonToken) - start,
            QStringLiteral("function %1(%2)").arg(name, params.join(QLatin1String(", "))));
    if (!cast<Block *>(node->statement)) {
        insert(node->statement->firstSourceLocation().offset, QStringLiteral("{ "));
        insert(endOf(node->statement->lastSourceLocation()), QStringLiteral(" }"));
    }
}

void Translator::wrapUrl(ExpressionNode *expression)
{
    auto *literal = cast<StringLiteral *>(expression);
    if (!literal) {
        if (auto *conditional = cast<ConditionalExpression *>(expression)) {
            wrapUrl(conditional->ok);
            wrapUrl(conditional->ko);
        } else if (options.qtMajor >= 6) {
            // A text computed at run time (a model's role, a property) resolves against this
            // file too; Qt 6 would resolve it where the property's object was declared.
            needCompat = true;
            // The value becomes the compat Quick1.resolvedUrl(value, Qt.resolvedUrl(".")), whose
            // second argument is the URL of this file's folder. Before Qt 6, a computed value is
            // left as written.
            insert(expression->firstSourceLocation().offset,
                   compat(compatQualifier) + QStringLiteral(".Quick1.resolvedUrl("));
            insert(endOf(expression->lastSourceLocation()), QStringLiteral(", Qt.resolvedUrl(\".\"))"));
        }
        return;
    }
    const QString value = str(literal->value);
    // Only a relative reference depends on where it is resolved; an empty one means "none".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // The empty string, a path starting with '/', and any text that starts with a scheme are kept
    // as written. "qrc:/a.png" and "C:/a.png" both match the scheme pattern. "images/a.png"
    // becomes Qt.resolvedUrl("images/a.png").
    if (value.isEmpty() || value.startsWith(QLatin1Char('/')) || scheme.match(value).hasMatch())
        return;
    insert(literal->literalToken.offset, QStringLiteral("Qt.resolvedUrl("));
    insert(endOf(literal->literalToken), QStringLiteral(")"));
}

bool Translator::visit(UiScriptBinding *node)
{
    // A binding outside every object has no frame to take a type from, so nothing is translated
    // there.
    if (!quick1Import || frames.isEmpty())
        return true;
    const Frame &frame = frames.last();
    const QString name = qualifiedName(node->qualifiedId);
    // Records the type and object behind each id, for Connections targets and ListView member
    // renames. Nothing else applies to an id binding.
    if (name == QLatin1String("id")) {
        auto *statement = cast<ExpressionStatement *>(node->statement);
        if (auto *id = statement ? cast<IdentifierExpression *>(statement->expression) : nullptr) {
            idTypes.insert(str(id->name), frame.type);
            idInitializers.insert(str(id->name), frame.initializer);
        }
        return true;
    }
    if (frame.type == QLatin1String("ListView")) {
        // Renamed in QtQuick 2, same meaning.
        if (name == QLatin1String("highlightMoveSpeed"))
            replace(node->qualifiedId->identifierToken, QStringLiteral("highlightMoveVelocity"));
        else if (name == QLatin1String("highlightResizeSpeed"))
            replace(node->qualifiedId->identifierToken, QStringLiteral("highlightResizeVelocity"));
    }
    // On Qt 6, renamedType has already turned the element into a RegularExpressionValidator, so
    // its property is renamed to match.
    if (options.qtMajor >= 6 && frame.type == QLatin1String("RegExpValidator")
        && name == QLatin1String("regExp"))
        replace(node->qualifiedId->identifierToken, QStringLiteral("regularExpression"));

    static const QRegularExpression handler(QStringLiteral("^on([A-Z][A-Za-z0-9_]*)$"));
    const QRegularExpressionMatch match = handler.match(name);
    if (match.hasMatch()) {
        // "onClicked" captures "Clicked", and its first letter is lowered to "clicked". A dotted
        // name such as `Keys.onPressed` fails the anchored pattern and reaches the Keys check
        // below.
        QString signal = match.captured(1);
        signal[0] = signal.at(0).toLower();
        if (frame.type == QLatin1String("Connections"))
            translateConnectionsHandler(node, signal);
        else
            translateHandler(node, signal);
        // Returning true lets the statement's own expressions be visited as well, for example
        // calls to Qt.include or openDatabaseSync.
        return true;
    }
    if (options.qtMajor >= 6 && name.startsWith(QLatin1String("Keys.on")) && node->statement
        && mentions(node->statement, {QStringLiteral("event")})) {
        // Every handler of the Keys attached object is given the key event.
        wrapAsFunction(node->statement, {QStringLiteral("event")});
        return true;
    }
    // Only a plain expression is looked at. Grouped properties have an empty type and so have no
    // URL properties.
    if (auto *statement = cast<ExpressionStatement *>(node->statement)) {
        if (urlPropertiesOf(frame.type).contains(name))
            wrapUrl(statement->expression);
    }
    return true;
}

bool Translator::visit(UiPublicMember *node)
{
    // Only properties are handled: a `url` property's initial value is resolved like an element's
    // URL, and a property typed with a renamed element is renamed. `alias` names no type, and
    // signals return early.
    if (!quick1Import || node->type != UiPublicMember::Property)
        return true;
    const QString type = qualifiedName(node->memberType);
    if (type == QLatin1String("url")) {
        if (auto *statement = cast<ExpressionStatement *>(node->statement))
            wrapUrl(statement->expression);
    } else if (!type.isEmpty() && type != QLatin1String("alias")) {
        renameType(node->memberType);
    }
    return true;
}

bool Translator::visit(CallExpression *node)
{
    if (!quick1Import)
        return true;
    // A plain call is checked only for openDatabaseSync. `openDatabaseSync(…)` becomes the storage
    // qualifier's LocalStorage.openDatabaseSync(…).
    if (auto *id = cast<IdentifierExpression *>(node->base)) {
        // A global of QtQuick 1; Qt 5 and 6 have it in a module of its own.
        if (id->name == QLatin1String("openDatabaseSync")) {
            needStorage = true;
            replace(id->identifierToken,
                    compat(storageQualifier) + QStringLiteral(".LocalStorage.openDatabaseSync"));
        }
        return true;
    }
    // Everything below handles `Qt.<member>(…)` calls only.
    auto *member = cast<FieldMemberExpression *>(node->base);
    auto *qt = member ? cast<IdentifierExpression *>(member->base) : nullptr;
    if (!qt || qt->name != QLatin1String("Qt"))
        return true;
    // The first argument of the call becomes the compat Quick1.translate(text). The rest of the
    // call stays unchanged.
    if (member->name == QLatin1String("createQmlObject") && node->arguments
        && node->arguments->expression) {
        // The text may import QtQuick 1 itself: it is translated as it is created.
        needCompat = true;
        ExpressionNode *text = node->arguments->expression;
        insert(text->firstSourceLocation().offset,
               compat(compatQualifier) + QStringLiteral(".Quick1.translate("));
        insert(endOf(text->lastSourceLocation()), QStringLiteral(")"));
    } else if (member->name == QLatin1String("isQtObject")) {
        needCompat = true;
        // The whole `Qt.isQtObject` span, from "Qt" to the end of the member name, is replaced,
        // and the arguments stay unchanged.
        replace(member->base->firstSourceLocation().offset,
                endOf(member->identifierToken) - member->base->firstSourceLocation().offset,
                compat(compatQualifier) + QStringLiteral(".Quick1.isQtObject"));
    } else if (member->name == QLatin1String("include") && node->arguments) {
        if (auto *file = cast<StringLiteral *>(node->arguments->expression)) {
            // Only a literal file name is recorded. In a script, the call itself stays as
            // Qt.include.
            scripts.append(str(file->value));
            if (kind == SourceKind::Qml) {
                // QtQuick 1 ran an include from a page's function in the page's scope; the
                // script is imported instead, and the call reports what Qt.include would.
                needCompat = true;
                replace(member->base->firstSourceLocation().offset,
                        endOf(member->identifierToken) - member->base->firstSourceLocation().offset,
                        compat(compatQualifier) + QStringLiteral(".Quick1.include"));
            }
        }
    }
    return true;
}

bool Translator::visit(IdentifierExpression *node)
{
    // A name declared at the top of an included script gets its import's qualifier: `helper()`
    // becomes `<include>0.helper()`. The map is filled only for QML texts, by collectIncludes.
    const auto qualifier = includedNames.constFind(str(node->name));
    if (qualifier != includedNames.constEnd())
        insert(node->identifierToken.offset, *qualifier + QLatin1Char('.'));
    return true;
}

void Translator::collectIncludes(Node *root)
{
    // A pass before the main walk, so that every included name is known even where it is used
    // above the include call. Each file is kept once, in first-seen order. The index given here is
    // the same one run() uses when it writes the matching import.
    struct Finder : Visitor {
        QStringList found;
        bool visit(CallExpression *node) override
        {
            auto *member = cast<FieldMemberExpression *>(node->base);
            auto *qt = member ? cast<IdentifierExpression *>(member->base) : nullptr;
            if (qt && qt->name == QLatin1String("Qt") && member->name == QLatin1String("include")
                && node->arguments) {
                if (auto *file = cast<StringLiteral *>(node->arguments->expression)) {
                    if (!found.contains(str(file->value)))
                        found.append(str(file->value));
                }
            }
            return true;
        }
        // Depth errors are ignored here; the main walk reports them through tooDeep.
        void throwRecursionDepthError() override {}
    } finder;
    root->accept(&finder);
    for (const QString &script : finder.found) {
        const QString qualifier = compat(includeQualifier) + QString::number(includes.size());
        includes.append(script);
        // scriptNames gives the script's top-level names. A name declared by two scripts maps to
        // the later one, since insert replaces.
        const QStringList names = options.scriptNames ? options.scriptNames(script) : QStringList();
        for (const QString &name : names)
            includedNames.insert(name, qualifier);
    }
}

bool Translator::visit(FieldMemberExpression *node)
{
    // Enumerations of a renamed element: `XmlListModel.Ready`, `FontLoader.Error`.
    if (!quick1Import)
        return true;
    // Only `name.member` with a plain identifier on the left is handled.
    auto *base = cast<IdentifierExpression *>(node->base);
    if (!base)
        return true;
    const QString name = str(base->name);
    // A lower-case name is treated as an id. Only a ListView id gets its member renamed; any other
    // lower-case name ends here.
    if (!name.isEmpty() && name.at(0).isLower()
        && idTypes.value(name) == QLatin1String("ListView")) {
        // `list.highlightMoveSpeed` read or written in script: the renamed property.
        const QString member = str(node->name);
        if (member == QLatin1String("highlightMoveSpeed"))
            replace(node->identifierToken, QStringLiteral("highlightMoveVelocity"));
        else if (member == QLatin1String("highlightResizeSpeed"))
            replace(node->identifierToken, QStringLiteral("highlightResizeVelocity"));
        return true;
    }
    if (name.isEmpty() || !name.at(0).isUpper())
        return true;
    // An upper-case name is treated as an element type: `XmlListModel.Ready` becomes
    // `<compat>.XmlListModel.Ready`.
    const QString renamed = renamedType(name);
    if (renamed.isEmpty())
        return true;
    needImportOf(renamed);
    replace(base->identifierToken, renamed);
    return true;
}

// Blanks the directives of a JavaScript file (".pragma library", ".import ..."), which are no
// JavaScript, keeping every offset; returns where the code starts.
int blankDirectives(QString &code, QStringList *scripts)
{
    int pos = 0;
    int codeStart = 0;
    while (pos < code.size()) {
        int end = code.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = code.size();
        const QString line = code.mid(pos, end - pos).trimmed();
        if (line.startsWith(QLatin1Char('.'))) {
            static const QRegularExpression import(
                QStringLiteral("^\\.import\\s+\"([^\"]*)\""));
            // Only a quoted file is collected: `.import "util.js" as U` gives "util.js", while a
            // module directive is blanked but not collected.
            const QRegularExpressionMatch m = import.match(line);
            if (m.hasMatch() && scripts)
                scripts->append(m.captured(1));
            // Spaces replace the characters and the newline stays, so parser locations still match
            // the original text.
            for (int i = pos; i < end; ++i)
                code[i] = QLatin1Char(' ');
            codeStart = end + 1;
        } else if (!line.isEmpty() && !line.startsWith(QLatin1String("//"))) {
            break;
        }
        pos = end + 1;
    }
    return std::min(codeStart, static_cast<int>(code.size()));
}

Translation Translator::run()
{
    Translation result;
    result.text = source;
    Engine engine;
    Lexer lexer(&engine);
    Parser parser(&engine);
    // The parser reads this copy, with directives blanked, while edits and the returned text use
    // the original source. Blanking keeps both at the same offsets.
    QString code = source;
    if (kind == SourceKind::JavaScript) {
        blankDirectives(code, &scripts);
        lexer.setCode(code, 1, false);
        // A parse failure returns only the unchanged text, before parsed is set.
        if (!parser.parseProgram())
            return result;
        quick1Import = true;  // a script is translated for the QtQuick 1 text that reaches it
        result.quick1 = true;
        if (Node *root = parser.rootNode())
            root->accept(this);
    } else {
        lexer.setCode(code, 1, true);
        if (!parser.parse())
            return result;
        UiProgram *program = parser.ast();
        // The headers are visited first, so quick1Import and quickQualifier are set before any
        // object is visited.
        for (UiHeaderItemList *h = program->headers; h; h = h->next)
            h->headerItem->accept(this);
        result.quick1 = quick1Import;
        // A text without a QtQuick 1 import is returned unchanged, with only its problems. Edits
        // already made by header visits are not applied.
        if (!quick1Import) {
            result.parsed = true;
            result.problems = problems;
            return result;
        }
        for (UiHeaderItemList *h = program->headers; h; h = h->next) {
            if (auto *import = cast<UiImport *>(h->headerItem)) {
                if (!import->importUri) {
                    const QString file = str(import->fileName);
                    if (file.endsWith(QLatin1String(".js")))
                        scripts.append(file);
                }
            }
        }
        // collectIncludes must come before the walk, because visit(IdentifierExpression) reads
        // includedNames.
        if (program->members) {
            collectIncludes(program->members);
            program->members->accept(this);
        }
    }
    if (tooDeep)
        return result;

    // Added QML imports are joined with "; " and inserted after the QtQuick import on its own
    // line, for example `import QtQuick 2.0; import QtQml.Models 2.1 as …`, so no line break is
    // added.
    if (kind == SourceKind::Qml) {
        QString imports;
        if (needCompat)
            imports += QStringLiteral("; import %1 1.0 as %2").arg(QLatin1String(compatModule),
                                                                   QLatin1String(compatQualifier));
        if (needModels)
            imports += QStringLiteral("; import QtQml.Models 2.1 as %1").arg(QLatin1String(modelsQualifier));
        if (needStorage)
            imports += QStringLiteral("; import QtQuick.LocalStorage 2.0 as %1")
                           .arg(QLatin1String(storageQualifier));
        if (needQuick215)
            imports += QStringLiteral("; import QtQuick 2.15 as %1").arg(QLatin1String(quickQualifierName));
        if (needQml215)
            imports += QStringLiteral("; import QtQml 2.15 as %1").arg(QLatin1String(qmlQualifierName));
        for (int i = 0; i < includes.size(); ++i) {
            QString file = includes.at(i);
            // Backslashes and quotes are escaped so the file name stays a valid QML string
            // literal.
            file.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
            imports += QStringLiteral("; import \"%1\" as %2%3").arg(file, QLatin1String(includeQualifier)).arg(i);
        }
        if (!imports.isEmpty())
            insert(importsEnd, imports);
    } else {
        // In a script, directives must stand at the start, each on its own line, so these are
        // inserted at offset 0.
        QString imports;
        if (needCompat)
            imports += QStringLiteral(".import %1 1.0 as %2\n").arg(QLatin1String(compatModule),
                                                                    QLatin1String(compatQualifier));
        if (needStorage)
            imports += QStringLiteral(".import QtQuick.LocalStorage 2.0 as %1\n")
                           .arg(QLatin1String(storageQualifier));
        if (!imports.isEmpty())
            insert(0, imports);
    }

    // Insertions at one place keep the order they were made in, before a replacement there; an
    // edit that overlaps an earlier one is dropped rather than corrupt the text.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        // With stable_sort, edits are ordered by offset. At the same offset, insertions come
        // before a replacement and keep the order in which they were made.
        if (a.offset != b.offset)
            return a.offset < b.offset;
        return a.length == 0 && b.length != 0;
    });
    QVector<Edit> kept;
    int reached = 0;
    for (Edit edit : edits) {
        // An edit starting inside a piece already replaced is dropped. An edit starting exactly
        // where a replacement ends is kept, as is a second insertion at the same place. An edit
        // reaching past the source is also dropped.
        if (edit.offset < reached || edit.offset + edit.length > source.size())
            continue;
        // A replaced piece written over several lines leaves its line breaks in place, so that
        // every line keeps its number.
        const qsizetype breaks = QStringView(source).mid(edit.offset, edit.length).count(QLatin1Char('\n'));
        // A replaced span that held 2 line breaks, replaced with text that holds none, gets "\n\n"
        // appended.
        if (breaks > edit.text.count(QLatin1Char('\n')))
            edit.text += QString(breaks - edit.text.count(QLatin1Char('\n')), QLatin1Char('\n'));
        kept.append(edit);
        reached = edit.offset + edit.length;
    }
    result.map = SourceMap(source, kept, &result.text);
    result.parsed = true;
    result.scripts = scripts;
    result.problems = problems;
    return result;
}

} // namespace

namespace
{

bool isAsciiSpace(char16_t c)
{
    // Space, or one of tab, line feed, vertical tab, form feed and carriage return (9 to 13).
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isWordCharacter(char16_t c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// Comments out, strings not looked into: a "//" inside a string ends the text's line there.
QString withoutComments(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'/' && i + 1 < text.size()) {
            if (text[i + 1] == u'/') {
                while (i < text.size() && text[i] != u'\n')
                    ++i;
                continue;
            }
            if (text[i + 1] == u'*') {
                const qsizetype end = text.indexOf(u"*/", i + 2);
                if (end >= 0) {
                    i = end + 2;
                    continue;
                }
            }
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

class Cursor
{
public:
    // A small forward scanner over the text. `spaces` and `digits` always advance past what they
    // match, and `word` advances only when it matches.
    Cursor(QStringView text, qsizetype at) : text(text), at(at) {}

    // At least one white space when `required`.
    bool spaces(bool required)
    {
        const qsizetype from = at;
        while (at < text.size() && isAsciiSpace(text[at].unicode()))
            ++at;
        return !required || at > from;
    }
    bool word(QStringView expected)
    {
        if (!text.mid(at).startsWith(expected))
            return false;
        at += expected.size();
        return true;
    }
    bool digits()
    {
        const qsizetype from = at;
        while (at < text.size() && isAsciiDigit(text[at].unicode()))
            ++at;
        return at > from;
    }
    // A word ends here: the text does, or a character that no word has.
    bool wordEnds() const { return at == text.size() || !isWordCharacter(text[at].unicode()); }
    qsizetype position() const { return at; }

private:
    QStringView text;
    qsizetype at;
};

// "import QtQuick 1.<digits>" or "import Qt 4.7" from `at`, after white space.
bool quick1ImportAt(QStringView text, qsizetype at)
{
    // "import QtQuick 1.1" and "import Qt 4.7" match. "import QtQuick 2.0", "import QtQuickFoo"
    // and "import Qt 4.71" do not: the last fails wordEnds on '1'.
    Cursor c(text, at);
    c.spaces(false);
    if (!c.word(u"import") || !c.spaces(true))
        return false;
    const qsizetype module = c.position();
    if (c.word(u"QtQuick") && c.spaces(true) && c.word(u"1.") && c.digits() && c.wordEnds())
        return true;
    // A fresh cursor restarts at the module name, because the QtQuick attempt may have advanced
    // past it.
    Cursor qt(text, module);
    return qt.word(u"Qt") && qt.spaces(true) && qt.word(u"4.7") && qt.wordEnds();
}

} // namespace

bool importsQuick1(const QString &qml)
{
    // Comments, blank lines and pragmas may come before the imports; an import starts the text,
    // a line or a statement. Read by hand: every page file the interface loads is looked at
    // here, and compiling and running regular expressions cost more than the rest of that look.
    const QString text = withoutComments(QStringView(qml).left(8192));
    const QStringView head(text);
    if (quick1ImportAt(head, 0))
        return true;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if ((head[i] == u'\n' || head[i] == u';') && quick1ImportAt(head, i + 1))
            return true;
    }
    return false;
}

Translation translate(const QString &source, SourceKind kind, const Options &options)
{
    // Each call runs one fresh Translator, so no state is carried from one text to the next.
    Translator translator(source, kind, options);
    return translator.run();
}

QStringList scriptTopNames(const QString &script)
{
    // Directives are blanked so that the parser accepts the script. A script that fails to parse
    // gives an empty list.
    QString code = script;
    blankDirectives(code, nullptr);
    Engine engine;
    Lexer lexer(&engine);
    lexer.setCode(code, 1, false);
    Parser parser(&engine);
    if (!parser.parseProgram())
        return {};
    auto *program = cast<Program *>(parser.rootNode());
    QStringList names;
    // Only statements at the top of the script are read: function declarations, and `var` names
    // bound to a plain identifier. Destructuring targets and names declared inside nested blocks
    // are not collected.
    for (StatementList *s = program ? program->statements : nullptr; s; s = s->next) {
        if (auto *function = cast<FunctionDeclaration *>(s->statement)) {
            names.append(str(function->name));
        } else if (auto *variables = cast<VariableStatement *>(s->statement)) {
            for (VariableDeclarationList *d = variables->declarations; d; d = d->next) {
                if (d->declaration && d->declaration->bindingTarget == nullptr)
                    names.append(str(d->declaration->bindingIdentifier));
            }
        }
    }
    return names;
}

std::optional<ComponentFacts> describeComponent(const QString &qml)
{
    Engine engine;
    Lexer lexer(&engine);
    lexer.setCode(qml, 1, true);
    Parser parser(&engine);
    if (!parser.parse() || !parser.ast()->members)
        return std::nullopt;
    // Only a text whose first member is an object with a body is described. Its type, as written
    // with any qualifier, becomes the base type.
    auto *root = cast<UiObjectDefinition *>(parser.ast()->members->member);
    if (!root || !root->initializer)
        return std::nullopt;
    ComponentFacts facts;
    facts.baseType = qualifiedName(root->qualifiedTypeNameId);
    // The ids of the file's objects, for its aliases.
    QHash<QString, QString> ids;
    // Maps each id to the type of the object that carries it, using a stack of types pushed and
    // popped with the objects. visit(UiScriptBinding) returns false, so expressions are never
    // walked.
    struct IdCollector : Visitor {
        QHash<QString, QString> *ids = nullptr;
        QStringList types;
        bool visit(UiObjectDefinition *node) override
        {
            types.append(qualifiedName(node->qualifiedTypeNameId));
            return true;
        }
        void endVisit(UiObjectDefinition *) override { types.removeLast(); }
        bool visit(UiObjectBinding *node) override
        {
            types.append(qualifiedName(node->qualifiedTypeNameId));
            return true;
        }
        void endVisit(UiObjectBinding *) override { types.removeLast(); }
        bool visit(UiScriptBinding *node) override
        {
            if (types.isEmpty() || qualifiedName(node->qualifiedId) != QLatin1String("id"))
                return false;
            auto *statement = cast<ExpressionStatement *>(node->statement);
            if (auto *id = statement ? cast<IdentifierExpression *>(statement->expression) : nullptr)
                ids->insert(str(id->name), types.last());
            return false;
        }
        void throwRecursionDepthError() override {}
    } collector;
    collector.ids = &ids;
    root->accept(&collector);

    // Only the root's own members are read: its signals with their parameter names, its `url`
    // properties, and aliases that point at an element's URL property.
    for (UiObjectMemberList *m = root->initializer->members; m; m = m->next) {
        auto *member = cast<UiPublicMember *>(m->member);
        if (!member)
            continue;
        if (member->type == UiPublicMember::Signal) {
            QStringList params;
            for (UiParameterList *p = member->parameters; p; p = p->next)
                params.append(str(p->name));
            facts.signalParams.insert(str(member->name), params);
            continue;
        }
        const QString type = qualifiedName(member->memberType);
        if (type == QLatin1String("url")) {
            facts.urlProperties.insert(str(member->name));
        } else if (type == QLatin1String("alias")) {
            // `property alias image: img.source`, with img an element whose source is a URL.
            auto *statement = cast<ExpressionStatement *>(member->statement);
            auto *field = statement ? cast<FieldMemberExpression *>(statement->expression) : nullptr;
            auto *id = field ? cast<IdentifierExpression *>(field->base) : nullptr;
            // For `property alias image: img.source` with img an Image, "image" becomes a URL
            // property. An unknown id gives an empty type, and so an empty set.
            if (id && elementUrlProperties().value(ids.value(str(id->name))).contains(str(field->name)))
                facts.urlProperties.insert(str(member->name));
        }
    }
    return facts;
}

} // namespace quick1
