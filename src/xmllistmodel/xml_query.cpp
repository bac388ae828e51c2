// SPDX-License-Identifier: MIT
#include "xml_query.h"

#include <QHash>
#include <QRegularExpression>
#include <QVector>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorix::xmlquery
{
namespace
{

// Bound to the `xml` prefix before any user declaration is read, so a query can name attributes
// such as `@xml:lang` without declaring the prefix.
const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// ---- The document ---------------------------------------------------------------------------

struct Attribute {
    // The namespace URI the stream reader resolved for the attribute's prefix; this and `local`
    // are what NameTest compares, while `name` keeps the prefix as written.
    QString nsUri;
    QString name; // as written, for name()
    QString local;
    QString value;
};

// One entry of the flat node array; `parent` and `children` hold indices into Tree::nodes rather
// than pointers, so appending to the vector never invalidates a link.
struct Node {
    enum Kind : quint8 { Document, Element, Text };
    Kind kind = Document;
    // Only the document node, always at index 0, keeps -1; every element and text node points at a
    // real index.
    int parent = -1;
    QString nsUri;
    QString name; // qualified name as written
    QString local;
    QString text; // Text nodes only
    QVector<Attribute> attributes;
    QVector<int> children;
};

// Nodes are created in document order, so a node's index is its place in that order, and the
// tree needs no recursion to build or to walk.
struct Tree {
    // Index 0 is the document node created before parsing; the root element, when there is one, is
    // index 1.
    QVector<Node> nodes;
    QString error;
};

// Input is a QByteArray or a QString, both of which QXmlStreamReader accepts; on any error the
// partly built tree is returned with `error` set, and callers must ignore its nodes.
template <typename Input> Tree parseDocument(const Input &input)
{
    Tree tree;
    tree.nodes.append(Node{});
    // The stack of open elements as node indices; its last entry is the parent of whatever the
    // reader reports next, starting with the document node.
    QVector<int> open{0};
    QXmlStreamReader reader(input);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The depth check counts the document node, so with n open entries the new element
            // would sit at depth n.
            if (open.size() > kMaxDepth) {
                tree.error = QStringLiteral("the document nests elements deeper than %1 levels")
                                 .arg(kMaxDepth);
                return tree;
            }
            // Both elements and text nodes count toward the node limit, so the same check is
            // repeated where text nodes are created.
            if (tree.nodes.size() >= kMaxNodes) {
                tree.error = QStringLiteral("the document has more than %1 nodes").arg(kMaxNodes);
                return tree;
            }
            Node node;
            node.kind = Node::Element;
            node.parent = open.last();
            node.nsUri = reader.namespaceUri().toString();
            node.name = reader.qualifiedName().toString();
            node.local = reader.name().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            node.attributes.reserve(attributes.size());
            for (const QXmlStreamAttribute &a : attributes)
                node.attributes.append({a.namespaceUri().toString(), a.qualifiedName().toString(),
                                        a.name().toString(), a.value().toString()});
            const int index = int(tree.nodes.size());
            // The index is taken before the append, so it is the new node's own position; the
            // parent's child list therefore stays in document order.
            tree.nodes[open.last()].children.append(index);
            tree.nodes.append(std::move(node));
            open.append(index);
            break;
        }
        // The reader only reports balanced end tags before it stops with an error, so `open` never
        // loses the document node here.
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        // CDATA sections also arrive as Characters; comments and processing instructions fall to
        // the default case and are dropped.
        case QXmlStreamReader::Characters: {
            const int parent = open.last();
            if (parent == 0)
                break; // whitespace around the root element
            Node &p = tree.nodes[parent];
            // Adjacent text and CDATA sections are one text node, as XPath sees them.
            if (!p.children.isEmpty() && tree.nodes[p.children.last()].kind == Node::Text) {
                // Because a dropped comment leaves the last child unchanged, `a<!--c-->b` also
                // merges here into one text node `ab`.
                tree.nodes[p.children.last()].text += reader.text();
                break;
            }
            if (tree.nodes.size() >= kMaxNodes) {
                tree.error = QStringLiteral("the document has more than %1 nodes").arg(kMaxNodes);
                return tree;
            }
            Node text;
            text.kind = Node::Text;
            text.parent = parent;
            // Whitespace between elements becomes text nodes too, so it is part of a string value
            // and can be the first text() of an element.
            text.text = reader.text().toString();
            const int index = int(tree.nodes.size());
            p.children.append(index);
            tree.nodes.append(std::move(text));
            break;
        }
        // Start and end of document, DTDs, comments and processing instructions build no nodes.
        default:
            break;
        }
    }
    // A well-formed parse can still fail here: with fewer than two nodes only the document node
    // exists, so no element was read.
    if (reader.hasError())
        tree.error = QStringLiteral("XML error at line %1, column %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString());
    else if (tree.nodes.size() < 2)
        tree.error = QStringLiteral("the document has no root element");
    return tree;
}

// The concatenated text below a node, walked with an explicit stack.
QString stringValue(const Tree &tree, int index)
{
    // Text nodes are their own string value; for elements only text descendants contribute, never
    // attribute values.
    const Node &node = tree.nodes[index];
    if (node.kind == Node::Text)
        return node.text;
    QString out;
    QVector<int> stack;
    // Children are pushed in reverse so that popping from the end visits them in document order;
    // for `<a>x<b>y</b>z</a>` the result is `xyz`.
    for (auto it = node.children.crbegin(); it != node.children.crend(); ++it)
        stack.append(*it);
    while (!stack.isEmpty()) {
        const Node &n = tree.nodes[stack.takeLast()];
        if (n.kind == Node::Text) {
            out += n.text;
            // Stops once the text passes the limit, so a huge document yields a string at most one
            // text node longer than kMaxResultChars, which the caller's own count then rejects.
            if (out.size() > kMaxResultChars)
                break;
            continue;
        }
        for (auto it = n.children.crbegin(); it != n.children.crend(); ++it)
            stack.append(*it);
    }
    return out;
}

// ---- The queries ----------------------------------------------------------------------------

struct NameTest {
    // `*` sets both flags; `p:*` sets only anyName and keeps `nsUri`, so it matches any local name
    // in that one namespace.
    bool anyName = false;
    bool anyNamespace = false;
    QString nsUri;
    QString local;

    // Namespaces match by resolved URI, not prefix, so `a:item` in the query finds `b:item` in the
    // document when both prefixes map to the same URI.
    bool matchesElement(const Node &n) const
    {
        return n.kind == Node::Element && (anyNamespace || n.nsUri == nsUri) &&
               (anyName || n.local == local);
    }
    // Unlike elements, an attribute has no kind to check, since only Node::attributes entries are
    // passed here.
    bool matchesAttribute(const Attribute &a) const
    {
        return (anyNamespace || a.nsUri == nsUri) && (anyName || a.local == local);
    }
};

// Position and Last use only `position`; AttributeTest and ChildTest use `name`, `compare`,
// `negate` and `literal`.
struct Predicate {
    enum Kind { Position, Last, AttributeTest, ChildTest };
    Kind kind = Position;
    int position = 0;
    NameTest name;
    bool compare = false; // with a literal; otherwise a test of existence
    // Set by `!=`; the test then holds when some matching attribute or child has a value different
    // from the literal.
    bool negate = false;
    QString literal;
};

struct Step {
    // Descendant stands for a step written after `//`; Self and Parent come from `.` and `..` and
    // carry no name test or predicates.
    enum Axis { Child, Descendant, Self, Parent };
    Axis axis = Child;
    NameTest name;
    QVector<Predicate> predicates;
};

struct Path {
    QVector<Step> steps;
    // When set, the path ends by picking an attribute of the nodes the steps reach; `attribute`
    // names it.
    bool hasAttribute = false; // ends in @name
    NameTest attribute;
    // The closing function, if any; None returns the string value of the first node, as String
    // does.
    enum Terminal { None, String, Number, Text, Name, LocalName };
    Terminal terminal = None;
};

// `defaultElement` is applied to unprefixed element names only; `prefixes` maps each declared
// prefix to its URI.
struct Namespaces {
    QString defaultElement;
    QHash<QString, QString> prefixes;
};

// Colons are excluded from both sets, so a prefixed name is read as two ncName calls around the
// ':'.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// A hand-written scanner over one query; nothing in the subset nests, so it needs no recursion.
class Parser
{
public:
    // Both arguments are kept by reference, so the text and the namespace table must outlive the
    // parser, as they do inside compile().
    Parser(const QString &text, const Namespaces &ns) : m_text(text), m_ns(ns) {}

    QString error() const { return m_error; }

    // Reads zero or more `declare namespace p = "uri";` and `declare default element namespace
    // "uri";` clauses; an empty string succeeds with only the `xml` prefix bound.
    bool parseNamespaceDeclarations(Namespaces *out)
    {
        // Inserted first, so a later `declare namespace xml = ...` replaces it.
        out->prefixes.insert(QStringLiteral("xml"), kXmlNamespace);
        for (;;) {
            skipSpace();
            if (atEnd())
                return true;
            // keyword() requires a word boundary, so `declarenamespace` is refused here instead of
            // being read as two words.
            if (!keyword("declare"))
                return fail(QStringLiteral("expected 'declare'"));
            skipSpace();
            if (keyword("default")) {
                skipSpace();
                if (!keyword("element"))
                    return fail(QStringLiteral("expected 'element'"));
                skipSpace();
                if (!keyword("namespace"))
                    return fail(QStringLiteral("expected 'namespace'"));
                skipSpace();
                if (!literal(&out->defaultElement))
                    return false;
            } else if (keyword("namespace")) {
                skipSpace();
                const QString prefix = ncName();
                if (prefix.isEmpty())
                    return fail(QStringLiteral("expected a prefix"));
                skipSpace();
                if (!consume(QLatin1Char('=')))
                    return fail(QStringLiteral("expected '='"));
                skipSpace();
                QString uri;
                if (!literal(&uri))
                    return false;
                // A prefix declared twice keeps the later URI, since insert replaces the earlier
                // entry.
                out->prefixes.insert(prefix, uri);
            } else {
                return fail(QStringLiteral("expected 'namespace' or 'default element namespace'"));
            }
            skipSpace();
            // The last declaration's semicolon is often left out; nothing else may follow.
            if (!consume(QLatin1Char(';')) && !atEnd())
                return fail(QStringLiteral("expected ';'"));
        }
    }

    // `absolute` selects the model query's grammar, which must start with `/` and may not use `.`,
    // `..`, `@` or closing functions; role queries are relative and may use all of these.
    bool parsePath(bool absolute, Path *path)
    {
        if (m_text.size() > kMaxQueryLength)
            return fail(QStringLiteral("longer than %1 characters").arg(kMaxQueryLength));
        skipSpace();
        Step::Axis axis = Step::Child;
        // `//item` makes the first step Descendant, so it finds item elements at any depth below
        // the document node.
        if (absolute) {
            if (!consume(QLatin1Char('/')))
                return fail(QStringLiteral("the model's query must start with '/'"));
            if (consume(QLatin1Char('/')))
                axis = Step::Descendant;
        } else if (peek() == QLatin1Char('/')) {
            return fail(QStringLiteral("a role's query must be relative, not start with '/'"));
        }
        for (;;) {
            skipSpace();
            // Terminals are tried at the start of each step, so `a/b/string()` reads two steps and
            // then the String terminal, which must end the query.
            if (!absolute && parseTerminal(path)) {
                if (axis == Step::Descendant)
                    return fail(QStringLiteral("'//' must be followed by a name"));
                break;
            }
            // The attribute ends the path: `a/@id` walks to the a children and then picks their id
            // attribute, and nothing but one closing function may follow.
            if (!absolute && consume(QLatin1Char('@'))) {
                if (axis == Step::Descendant)
                    return fail(QStringLiteral("'//@' is outside the supported subset"));
                if (!nameTest(&path->attribute, false))
                    return false;
                path->hasAttribute = true;
                skipSpace();
                // After an attribute only string(), number(), name() or local-name() are accepted;
                // text() is refused because an attribute has no child text nodes.
                if (consume(QLatin1Char('/'))) {
                    skipSpace();
                    if (!parseTerminal(path) || path->terminal == Path::Text)
                        return fail(QStringLiteral("an attribute can only be followed by "
                                                   "string(), number(), name() or "
                                                   "local-name()"));
                }
                break;
            }
            Step step;
            step.axis = axis;
            // Only role queries may use `.` and `..`; in the model query a leading `.` falls
            // through to nameTest and is reported as an unexpected character.
            const bool dot = !absolute && peek() == QLatin1Char('.');
            if (dot && axis == Step::Descendant)
                return fail(QStringLiteral("'//.' is outside the supported subset"));
            // `..` is checked before `.`, or the second dot would be left as an unexpected
            // character.
            if (dot && m_text.mid(m_pos, 2) == QLatin1String("..")) {
                m_pos += 2;
                step.axis = Step::Parent;
            } else if (dot) {
                ++m_pos;
                step.axis = Step::Self;
            } else if (!nameTest(&step.name, true)) {
                return false;
            }
            skipSpace();
            // Several predicates on one step apply in order, as in `item[@type="a"][2]`, the
            // second item whose type is "a".
            while (consume(QLatin1Char('['))) {
                if (step.axis == Step::Self || step.axis == Step::Parent)
                    return fail(QStringLiteral("a predicate on '.' or '..' is outside the "
                                               "supported subset"));
                Predicate predicate;
                if (!parsePredicate(&predicate))
                    return false;
                step.predicates.append(predicate);
                skipSpace();
            }
            path->steps.append(step);
            // Trailing spaces were skipped above, so `a/b ` ends here; a trailing `/` instead
            // loops back and fails in nameTest because the query ends where a name was expected.
            if (atEnd())
                break;
            if (!consume(QLatin1Char('/')))
                return fail(QStringLiteral("unexpected '%1' at position %2")
                                .arg(m_text.at(m_pos))
                                .arg(m_pos + 1));
            // After one `/`, a second makes the next step Descendant, so `a//b` finds b at any
            // depth under each a.
            axis = consume(QLatin1Char('/')) ? Step::Descendant : Step::Child;
        }
        skipSpace();
        // Reached only when a terminal or an attribute ended the path, which leaves anything after
        // it unparsed; for example `a/@id x` fails here.
        if (!atEnd())
            return fail(QStringLiteral("unexpected '%1' at position %2")
                            .arg(m_text.at(m_pos))
                            .arg(m_pos + 1));
        return true;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Returns a null QChar past the end, so peek() and lookahead compare safely without checks for
    // the end.
    QChar charAt(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : QChar(); }
    QChar peek() const { return charAt(m_pos); }

    // Keeps only the first message, the innermost failure, since callers return false up the chain
    // and may call fail() again with a broader one.
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }

    void skipSpace()
    {
        while (!atEnd() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool consume(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    // Matches the word only when the next character cannot continue a name, so `default` does not
    // match the start of `defaults`.
    bool keyword(const char *word)
    {
        const QLatin1String w(word);
        if (m_text.mid(m_pos, w.size()) != w || isNameChar(charAt(m_pos + w.size())))
            return false;
        m_pos += int(w.size());
        return true;
    }

    // Returns an empty string without moving when no name starts here, which every caller treats
    // as a failure.
    QString ncName()
    {
        const int start = m_pos;
        if (atEnd() || !isNameStart(m_text.at(m_pos)))
            return QString();
        while (!atEnd() && isNameChar(m_text.at(m_pos)))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // No escapes: the string runs to the next matching quote, so a single quote may appear inside
    // a double-quoted literal but a double quote may not.
    bool literal(QString *out)
    {
        const QChar quote = peek();
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return fail(QStringLiteral("expected a quoted string"));
        // Searched from after the opening quote, so `""` gives `end == m_pos + 1` and an empty
        // value.
        const int end = int(m_text.indexOf(quote, m_pos + 1));
        if (end < 0)
            return fail(QStringLiteral("unterminated string"));
        *out = m_text.mid(m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
        return true;
    }

    // `name`, `prefix:name`, `*` or `prefix:*`. Unprefixed element names are in the default
    // element namespace; unprefixed attribute names are in none, as in XPath.
    bool nameTest(NameTest *test, bool element)
    {
        QString first;
        // A bare `*` ignores the default element namespace and matches elements of any namespace.
        if (consume(QLatin1Char('*'))) {
            test->anyName = test->anyNamespace = true;
            return true;
        }
        first = ncName();
        if (first.isEmpty())
            return fail(atEnd() ? QStringLiteral("the query ends where a name was expected")
                                : QStringLiteral("unexpected '%1' at position %2")
                                      .arg(m_text.at(m_pos))
                                      .arg(m_pos + 1));
        // A name followed by `(` is a function call other than the terminals, which were tried
        // before, for example `count(`.
        if (peek() == QLatin1Char('(')) {
            return fail(
                QStringLiteral("the function %1() is outside the supported subset").arg(first));
        }
        // One colon separates a prefix from a name; two colons would be an axis such as `child::`,
        // refused below.
        if (peek() == QLatin1Char(':') && charAt(m_pos + 1) != QLatin1Char(':')) {
            ++m_pos;
            const auto ns = m_ns.prefixes.constFind(first);
            if (ns == m_ns.prefixes.constEnd())
                return fail(QStringLiteral("the namespace prefix '%1' is not declared").arg(first));
            test->nsUri = ns.value();
            if (consume(QLatin1Char('*'))) {
                test->anyName = true;
                return true;
            }
            test->local = ncName();
            if (test->local.isEmpty())
                return fail(QStringLiteral("expected a name after '%1:'").arg(first));
            return true;
        }
        if (peek() == QLatin1Char(':'))
            return fail(
                QStringLiteral("the axis '%1::' is outside the supported subset").arg(first));
        test->local = first;
        // Attributes skip this, so an unprefixed attribute keeps its `nsUri` unset even when a
        // default element namespace is declared.
        if (element)
            test->nsUri = m_ns.defaultElement;
        return true;
    }

    // Tried at the start of a step: a closing function, which must end the query.
    bool parseTerminal(Path *path)
    {
        // Matching is literal text including `()`, so an element named `text` is still reachable
        // as a step, and `text ()` with a space is not a terminal.
        static const struct {
            const char *name;
            Path::Terminal terminal;
        } functions[] = {{"string", Path::String},
                         {"number", Path::Number},
                         {"text", Path::Text},
                         {"name", Path::Name},
                         {"local-name", Path::LocalName}};
        for (const auto &f : functions) {
            const QString call = QLatin1String(f.name) + QLatin1String("()");
            // `local-name()` does not begin with `name()`, so the order of the table cannot make
            // one function shadow another.
            if (m_text.mid(m_pos, call.size()) == call) {
                m_pos += int(call.size());
                path->terminal = f.terminal;
                return true;
            }
        }
        return false;
    }

    // Called after `[`; reads one of `n`, `last()`, `@a`, `@a="x"`, `@a!="x"`, `c`, `c="x"` or
    // `c!="x"` and then requires `]`.
    bool parsePredicate(Predicate *predicate)
    {
        skipSpace();
        // Digits only; toInt fails on a number too large for int, and that failure is reported
        // with the same message as 0.
        if (peek().isDigit()) {
            const int start = m_pos;
            while (!atEnd() && m_text.at(m_pos).isDigit())
                ++m_pos;
            bool ok = false;
            predicate->kind = Predicate::Position;
            predicate->position = m_text.mid(start, m_pos - start).toInt(&ok);
            if (!ok || predicate->position < 1)
                return fail(QStringLiteral("a position predicate must be a whole number from 1"));
        } else if (m_text.mid(m_pos, 6) == QLatin1String("last()")) {
            m_pos += 6;
            predicate->kind = Predicate::Last;
        } else {
            // Without `@` the test names a child element, whose name gets the default element
            // namespace like a step's.
            const bool attribute = consume(QLatin1Char('@'));
            predicate->kind = attribute ? Predicate::AttributeTest : Predicate::ChildTest;
            if (!nameTest(&predicate->name, !attribute))
                return false;
            skipSpace();
            // A lone `!` is refused; the `=` after it is consumed by the comparison below.
            if (consume(QLatin1Char('!'))) {
                predicate->negate = true;
                if (peek() != QLatin1Char('='))
                    return fail(QStringLiteral("expected '=' after '!'"));
            }
            // Without `=` the predicate only tests that a matching attribute or child exists.
            if (consume(QLatin1Char('='))) {
                predicate->compare = true;
                skipSpace();
                if (!literal(&predicate->literal))
                    return false;
            }
        }
        skipSpace();
        // Anything else before the bracket closes, such as `and`, a function or a number
        // comparison, ends up here.
        if (!consume(QLatin1Char(']')))
            return fail(QStringLiteral("this predicate is outside the supported subset (only "
                                       "[n], [last()], [@a], [@a=\"x\"], [c], [c=\"x\"])"));
        return true;
    }

    // A reference to the caller's string; the parser never copies the query text.
    const QString &m_text;
    const Namespaces &m_ns;
    int m_pos = 0;
    QString m_error;
};

// ---- Evaluation -----------------------------------------------------------------------------

bool predicateHolds(const Tree &tree, int index, const Predicate &p)
{
    const Node &node = tree.nodes[index];
    bool holds = false;
    // Holds when any matching attribute passes; with `!=`, `[@a!="x"]` is true for `a="y"` and
    // false when the element has no attribute a.
    if (p.kind == Predicate::AttributeTest) {
        for (const Attribute &a : node.attributes) {
            if (p.name.matchesAttribute(a) && (!p.compare || (a.value == p.literal) != p.negate)) {
                holds = true;
                break;
            }
        }
    } else {
        // Compares the child's full string value, so `[title="A"]` matches `<title>A</title>` but
        // not `<title>A<b>B</b></title>`, whose value is `AB`.
        for (int child : node.children) {
            if (p.name.matchesElement(tree.nodes[child]) &&
                (!p.compare || (stringValue(tree, child) == p.literal) != p.negate)) {
                holds = true;
                break;
            }
        }
    }
    return holds;
}

// Filters one context's candidates, in document order, through the step's predicates; a
// position counts among what the previous predicate left, as XPath has it.
void applyPredicates(const Tree &tree, const Step &step, QVector<int> *candidates)
{
    // Called once per parent's candidate list, so `item[1]` keeps the first item of every parent,
    // not only the first in the document.
    for (const Predicate &p : step.predicates) {
        if (p.kind == Predicate::Position || p.kind == Predicate::Last) {
            // last() is the current candidate count, so `[last()]` on three candidates keeps the
            // third; a position beyond the list, such as `[5]` on three, leaves none.
            const qsizetype at = p.kind == Predicate::Last ? candidates->size() : p.position;
            if (at >= 1 && at <= candidates->size()) {
                const int keep = candidates->at(at - 1);
                *candidates = {keep};
            } else {
                candidates->clear();
            }
            continue;
        }
        // Name and value tests only filter, keeping the order the later position predicates count
        // in.
        candidates->erase(std::remove_if(candidates->begin(), candidates->end(),
                                         [&](int n) { return !predicateHolds(tree, n, p); }),
                          candidates->end());
    }
}

// Gathers one parent's element children that pass the name test and then that parent's predicates,
// appending them to `out` in document order.
void appendMatchingChildren(const Tree &tree, int parent, const Step &step, QVector<int> *out)
{
    QVector<int> candidates;
    for (int child : tree.nodes[parent].children)
        if (step.name.matchesElement(tree.nodes[child]))
            candidates.append(child);
    applyPredicates(tree, step, &candidates);
    *out += candidates;
}

// Maps each context node through the step; the result is sorted and free of duplicates whatever
// order the contexts came in.
QVector<int> applyStep(const Tree &tree, const QVector<int> &context, const Step &step)
{
    QVector<int> out;
    for (int c : context) {
        switch (step.axis) {
        case Step::Self:
            out.append(c);
            break;
        case Step::Parent:
            // Index 0 is the document node, so `..` from the root element yields nothing rather
            // than the document.
            if (tree.nodes[c].parent > 0)
                out.append(tree.nodes[c].parent);
            break;
        case Step::Child:
            appendMatchingChildren(tree, c, step, &out);
            break;
        case Step::Descendant: {
            // `//x` is the x children of the context and of every element below it.
            QVector<int> stack{c};
            // Each popped node contributes its own filtered children; only element children are
            // pushed, since text nodes have no children.
            while (!stack.isEmpty()) {
                const int n = stack.takeLast();
                appendMatchingChildren(tree, n, step, &out);
                for (int child : tree.nodes[n].children)
                    if (tree.nodes[child].kind == Node::Element)
                        stack.append(child);
            }
            break;
        }
        }
    }
    // Indices are document order; one node reached from two contexts counts once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Runs every step from one context; an empty set ends early because later steps could only keep it
// empty.
QVector<int> select(const Tree &tree, int context, const Path &path)
{
    // For the model query the context is the document node 0; for role queries it is one item
    // selected by the model query.
    QVector<int> nodes{context};
    for (const Step &step : path.steps) {
        nodes = applyStep(tree, nodes, step);
        if (nodes.isEmpty())
            break;
    }
    return nodes;
}

// xs:double's lexical form, which number() accepted; anything else is NaN.
double toNumber(const QString &text)
{
    // Built once and reused; it matches forms such as `12`, `-3.5`, `.5`, `1.` and `2e10`, but not
    // `0x10` or `1,5`, which give NaN.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (t == QLatin1String("INF") || t == QLatin1String("+INF"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-INF"))
        return -std::numeric_limits<double>::infinity();
    if (!number.match(t).hasMatch())
        return std::numeric_limits<double>::quiet_NaN();
    return t.toDouble();
}

// Returns a QString, or a double for number(); with no match it returns an empty QString even for
// number() rather than NaN.
QVariant roleValue(const Tree &tree, int context, const Path &path)
{
    const QVector<int> nodes = select(tree, context, path);
    // The first match in document order; no match is the empty string.
    QString name;
    QString local;
    QString value;
    bool found = false;
    // Steps pick elements first; the first element in document order that carries a matching
    // attribute gives the value.
    if (path.hasAttribute) {
        for (int n : nodes) {
            for (const Attribute &a : tree.nodes[n].attributes) {
                if (path.attribute.matchesAttribute(a)) {
                    name = a.name;
                    local = a.local;
                    value = a.value;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    } else if (path.terminal == Path::Text) {
        // text() takes the first direct text child of the first node that has one, not the full
        // string value: `<a>x<b>y</b></a>` gives `x`.
        for (int n : nodes) {
            for (int child : tree.nodes[n].children) {
                if (tree.nodes[child].kind == Node::Text) {
                    value = tree.nodes[child].text;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    } else if (!nodes.isEmpty()) {
        // Without an attribute or text(), the first selected node decides; with `.` that is the
        // context item itself.
        const Node &n = tree.nodes[nodes.first()];
        found = true;
        name = n.name;
        local = n.local;
        // name() and local-name() skip the string value, which could mean walking a large subtree
        // for nothing.
        if (path.terminal != Path::Name && path.terminal != Path::LocalName)
            value = stringValue(tree, nodes.first());
    }
    // No match at all, including a path whose steps found no node, gives the empty string for
    // every terminal.
    if (!found)
        return QString();
    // The Text and String terminals and None all fall to the default case and return the string
    // unchanged.
    switch (path.terminal) {
    case Path::Number:
        return toNumber(value);
    case Path::Name:
        return name;
    case Path::LocalName:
        return local;
    default:
        return value;
    }
}

// On a non-empty error the other fields are partial and must not be used.
struct CompiledQueries {
    QString error;
    Path model;
    QVector<Path> roles;
};

// Fails at the first bad part, in the order declarations, model query, role queries, so the error
// names only that part.
CompiledQueries compile(const QString &namespaceDeclarations, const QString &query,
                        const QStringList &roleQueries)
{
    CompiledQueries out;
    Namespaces ns;
    // Parses into the same Namespaces that this parser holds by reference; that is harmless
    // because declaration parsing never reads prefixes through m_ns.
    Parser declarations(namespaceDeclarations, ns);
    if (!declarations.parseNamespaceDeclarations(&ns)) {
        out.error = QStringLiteral("invalid namespaceDeclarations \"%1\": %2")
                        .arg(namespaceDeclarations, declarations.error());
        return out;
    }
    Parser modelParser(query, ns);
    // Every later parser gets `ns` filled by the declarations, so prefixes resolve the same way in
    // the model and the role queries.
    if (!modelParser.parsePath(true, &out.model)) {
        out.error = QStringLiteral("unsupported query \"%1\": %2").arg(query, modelParser.error());
        return out;
    }
    for (const QString &roleQuery : roleQueries) {
        Path path;
        Parser parser(roleQuery, ns);
        // A blank role query is reported on its own; parsePath would otherwise fail with a less
        // telling message about a missing name.
        if (roleQuery.trimmed().isEmpty()) {
            out.error = QStringLiteral("a role has an empty query");
            return out;
        }
        if (!parser.parsePath(false, &path)) {
            out.error =
                QStringLiteral("unsupported role query \"%1\": %2").arg(roleQuery, parser.error());
            return out;
        }
        out.roles.append(path);
    }
    return out;
}

// The template lets one body serve both the byte and the string overloads below, since
// parseDocument accepts either input.
template <typename Input>
QueryResult evaluateImpl(const Input &document, const QString &namespaceDeclarations,
                         const QString &query, const QStringList &roleQueries)
{
    QueryResult result;
    // The queries are checked before the document is read, so that a page's mistake is
    // reported the same whatever the feed holds.
    const CompiledQueries compiled = compile(namespaceDeclarations, query, roleQueries);
    if (!compiled.error.isEmpty()) {
        result.error = compiled.error;
        return result;
    }
    const Path &modelPath = compiled.model;
    const QVector<Path> &rolePaths = compiled.roles;

    // Parsed only after the queries compiled, so a bad query never costs a read of a large
    // document.
    const Tree tree = parseDocument(document);
    if (!tree.error.isEmpty()) {
        result.error = tree.error;
        return result;
    }
    // Counts the characters of string results over all rows; numbers add nothing, so the limit
    // bounds the text the model will hold.
    qsizetype chars = 0;
    for (int item : select(tree, 0, modelPath)) {
        QVariantList row;
        row.reserve(rolePaths.size());
        for (const Path &path : rolePaths) {
            QVariant value = roleValue(tree, item, path);
            // userType is checked instead of converting every value, so a double from number() is
            // not turned into text just to be counted.
            if (value.userType() == QMetaType::QString)
                chars += value.toString().size();
            // Crossing the limit throws away the rows built so far; a result carries either rows
            // or an error, never a truncated list.
            if (chars > kMaxResultChars) {
                result.error =
                    QStringLiteral("the query's results exceed %1 characters").arg(kMaxResultChars);
                result.rows.clear();
                return result;
            }
            row.append(std::move(value));
        }
        result.rows.append(std::move(row));
    }
    return result;
}

} // namespace

// Compiles the queries without a document and returns the first error, or an empty string when all
// of them are accepted.
QString checkQueries(const QString &namespaceDeclarations, const QString &query,
                     const QStringList &roleQueries)
{
    return compile(namespaceDeclarations, query, roleQueries).error;
}

// Raw bytes let QXmlStreamReader take the encoding from the document's XML declaration.
QueryResult evaluate(const QByteArray &document, const QString &namespaceDeclarations,
                     const QString &query, const QStringList &roleQueries)
{
    return evaluateImpl(document, namespaceDeclarations, query, roleQueries);
}

// For text that is already decoded, such as an inline document held as a QString.
QueryResult evaluate(const QString &document, const QString &namespaceDeclarations,
                     const QString &query, const QStringList &roleQueries)
{
    return evaluateImpl(document, namespaceDeclarations, query, roleQueries);
}

} // namespace dorix::xmlquery
