// SPDX-License-Identifier: MIT
#include "source_map.h"

#include <algorithm>

namespace quick1
{

namespace
{

// Returns the offset where each line starts, the first always 0; "a\nb\n" gives {0, 2, 4}, the
// last being the empty line after the final newline.
QVector<int> lineStarts(const QString &text)
{
    QVector<int> starts{0};
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            starts.append(i + 1);
    }
    return starts;
}

} // namespace

SourceMap::SourceMap(const QString &original, const QVector<Edit> &edits, QString *changed)
{
    QString out;
    out.reserve(original.size() + 256);
    int copied = 0;
    for (const Edit &edit : edits) {
        // Copies the untouched text up to the edit; with edits sorted and apart, as the header
        // asks, copied never passes edit.offset.
        out += QStringView(original).mid(copied, edit.offset - copied);
        pieces.append({static_cast<int>(out.size()), static_cast<int>(edit.text.size()), edit.offset,
                       edit.length});
        out += edit.text;
        copied = edit.offset + edit.length;
    }
    out += QStringView(original).mid(copied);
    // Line tables are only read by original(), which returns early when there are no pieces.
    if (!pieces.isEmpty()) {
        originalLines = lineStarts(original);
        changedLines = lineStarts(out);
    }
    *changed = out;
}

int SourceMap::offsetOf(const QVector<int> &starts, Location where)
{
    // An out-of-range line is clamped to the first or last line, and a column of 0 or less counts
    // as the line's start.
    const int line = std::clamp(where.line, 1, static_cast<int>(starts.size()));
    return starts.at(line - 1) + std::max(where.column, 1) - 1;
}

Location SourceMap::locationOf(const QVector<int> &starts, int offset)
{
    const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    const int line = static_cast<int>(next - starts.begin());
    return {line, offset - starts.at(line - 1) + 1};
}

Location SourceMap::original(Location changed) const
{
    if (pieces.isEmpty() || changed.line < 1)
        return changed;
    const int offset = offsetOf(changedLines, changed);
    int delta = 0;
    for (const Piece &piece : pieces) {
        if (offset < piece.changedOffset)
            break;
        if (offset < piece.changedOffset + piece.changedLength) {
            const Location at = locationOf(originalLines, piece.originalOffset);
            return {at.line, changed.column > 0 ? at.column : 0};
        }
        // The offsets of a passed piece already count every earlier edit, so its end alone gives
        // the whole shift so far.
        delta = piece.originalOffset + piece.originalLength - piece.changedOffset -
                piece.changedLength;
    }
    const Location at = locationOf(originalLines, offset + delta);
    return {at.line, changed.column > 0 ? at.column : 0};
}

} // namespace quick1
