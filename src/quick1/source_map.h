// SPDX-License-Identifier: MIT
#ifndef DORIX_QUICK1_SOURCE_MAP_H
#define DORIX_QUICK1_SOURCE_MAP_H

#include <QString>
#include <QVector>

namespace quick1
{

// One change of a text: `length` characters at `offset` of the original replaced by `text`.
struct Edit {
    int offset = 0;
    int length = 0;
    QString text;
};

struct Location {
    int line = 0;    // 1-based
    int column = 0;  // 1-based; 0 where the column is not known
};

// Leads from a place in a changed text back to the place of the original that it came from.
class SourceMap
{
public:
    SourceMap() = default;
    // `edits` sorted by offset, not overlapping; builds the changed text too.
    SourceMap(const QString &original, const QVector<Edit> &edits, QString *changed);

    bool isIdentity() const { return pieces.isEmpty(); }
    // A place inside inserted text maps to where the insertion was made.
    Location original(Location changed) const;

private:
    struct Piece {
        int changedOffset;
        int changedLength;
        int originalOffset;
        int originalLength;
    };
    static int offsetOf(const QVector<int> &lineStarts, Location where);
    static Location locationOf(const QVector<int> &lineStarts, int offset);

    QVector<Piece> pieces;
    QVector<int> originalLines;
    QVector<int> changedLines;
};

} // namespace quick1

#endif
