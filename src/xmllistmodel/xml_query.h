// SPDX-License-Identifier: MIT
#ifndef DORIX_XML_QUERY_H
#define DORIX_XML_QUERY_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// The XPath that XmlListModel pages use, evaluated over a document held in memory. A page's
// feed comes from the network, so the document, the queries and the declarations are all
// untrusted: nesting, node count and the size of the results are bounded, and whatever falls
// outside the subset below is refused with a message, never guessed at.
//
// Model query: an absolute location path, `/a/b`, `//b`, `/a//b`, each step a name test
// (`name`, `prefix:name`, `*`, `prefix:*`) with any number of predicates: `[3]`, `[last()]`,
// `[@attr]`, `[@attr="x"]`, `[@attr!="x"]`, `[child]`, `[child="x"]`, `[child!="x"]`.
// Role query: a relative path of such steps (also `.` and `..`), optionally ending in an
// attribute (`@attr`), `text()`, `string()`, `number()`, `name()` or `local-name()`. A role
// without a match is the empty string, as it was for QtQuick 1; `number()` gives a double.
namespace dorix::xmlquery
{

// Limits on what one evaluation may hold. The document's size is the caller's to bound.
constexpr int kMaxDepth = 256;
constexpr int kMaxNodes = 1 << 18;
constexpr qsizetype kMaxResultChars = 16 << 20;
constexpr int kMaxQueryLength = 4096;

struct QueryResult {
    QString error;            // empty when the evaluation succeeded
    QList<QVariantList> rows; // one value per role query, in the order given
    bool ok() const { return error.isEmpty(); }
};

// The message evaluate() would refuse these queries with, whatever the document; empty when
// they are within the subset. Lets a model report a page's mistake before fetching anything.
QString checkQueries(const QString &namespaceDeclarations, const QString &query,
                     const QStringList &roleQueries);

// Evaluates `query` over the document and each role query over every node it selects.
// The byte form is a document as fetched (its encoding declared in it); the string form is
// text already decoded, as a page writes it in the `xml` property.
QueryResult evaluate(const QByteArray &document, const QString &namespaceDeclarations,
                     const QString &query, const QStringList &roleQueries);
QueryResult evaluate(const QString &document, const QString &namespaceDeclarations,
                     const QString &query, const QStringList &roleQueries);

} // namespace dorix::xmlquery

#endif
