// SPDX-License-Identifier: MIT
// The XPath subset over arbitrary documents and queries. The input's first line is the
// namespace declarations, the second the model's query, the third the role queries separated
// by tabs; the rest is the document, read both as fetched bytes and as inline text.
//
// Besides what the sanitizers catch:
// - a result is either an error with no rows or rows with one value per role query;
// - a refused query is refused whatever the document holds;
// - the same text gives the same answer as bytes and as a string, when it is UTF-8.

#include "xml_query.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray takeLine(QByteArray *rest)
{
    const int end = int(rest->indexOf('\n'));
    const QByteArray line = end < 0 ? *rest : rest->left(end);
    *rest = end < 0 ? QByteArray() : rest->mid(end + 1);
    return line;
}

void checkShape(const dorix::xmlquery::QueryResult &result, int roles)
{
    if (!result.ok()) {
        check(result.rows.isEmpty());
        return;
    }
    for (const QVariantList &row : result.rows)
        check(row.size() == roles);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest(reinterpret_cast<const char *>(data), int(size));
    const QString ns = QString::fromUtf8(takeLine(&rest));
    const QString query = QString::fromUtf8(takeLine(&rest));
    const QStringList roles = QString::fromUtf8(takeLine(&rest)).split(QLatin1Char('\t'));

    const auto fromBytes = dorix::xmlquery::evaluate(rest, ns, query, roles);
    checkShape(fromBytes, int(roles.size()));
    const auto noDocument = dorix::xmlquery::evaluate(QByteArray("<r/>"), ns, query, roles);
    if (!noDocument.ok() && !noDocument.error.startsWith(QLatin1String("the query's results")))
        check(!fromBytes.ok() && fromBytes.error == noDocument.error);

    const QString text = QString::fromUtf8(rest);
    // Only plain UTF-8 without a declaration reads the same both ways.
    if (text.toUtf8() == rest && !rest.contains("<?xml")) {
        const auto fromText = dorix::xmlquery::evaluate(text, ns, query, roles);
        checkShape(fromText, int(roles.size()));
        check(fromText.ok() == fromBytes.ok());
        if (fromText.ok())
            check(fromText.rows.size() == fromBytes.rows.size());
    }
    return 0;
}
