// SPDX-License-Identifier: MIT
#include "touch_config.h"

#include "touch_paths.h"

#include <QList>

namespace touch
{

namespace
{

// tslib splits its lines on blanks and tabs and drops empty tokens.
QList<QByteArray> tokens(const QByteArray &line)
{
    // Splits on blanks first, then each part on tabs, keeping the order and dropping empty tokens,
    // so "a \t b" gives two tokens.
    QList<QByteArray> result;
    for (const QByteArray &part : line.split(' ')) {
        for (const QByteArray &token : part.split('\t')) {
            if (!token.isEmpty())
                result.append(token);
        }
    }
    return result;
}

bool isInteger(const QByteArray &token)
{
    // toInt parses base 10 with an optional sign and fails on anything else or on a value beyond
    // int, so "x" and "1.5" are refused.
    bool ok = false;
    token.toInt(&ok);
    return ok;
}

// tslib reads a line into 512 bytes and gives up on a longer one.
constexpr int longestConfigLine = 510;

} // namespace

Paths pathsFromEnvironment()
{
    return {devicePath(), configPath(), calibrationPath()};
}

QString configProblem(const QByteArray &text)
{
    bool rawModule = false;
    int number = 0;
    // Lines count from 1; the first problem found is returned, and one module_raw line anywhere is
    // enough for the final check.
    for (QByteArray line : text.split('\n')) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        // This is checked before tokenising, so even a comment line longer than 510 bytes is
        // refused.
        if (line.size() > longestConfigLine)
            return QStringLiteral("line %1 is too long").arg(number);
        const QList<QByteArray> words = tokens(line);
        if (words.isEmpty() || words.first().startsWith('#'))
            continue;
        const QByteArray keyword = words.first().toLower();
        if (keyword != "module" && keyword != "module_raw")
            return QStringLiteral("line %1: unknown keyword \"%2\"")
                .arg(number)
                .arg(QString::fromLatin1(words.first()));
        if (words.size() < 2)
            return QStringLiteral("line %1: no module named").arg(number);
        // The keyword is already lower case here, so MODULE_RAW counts as well.
        rawModule = rawModule || keyword == "module_raw";
    }
    if (!rawModule)
        return QStringLiteral("no module_raw line names the controller's driver");
    return {};
}

bool configUsesCalibration(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        // Unlike configProblem, lines are trimmed and their length is not checked; the module name
        // has to be exactly "linear" in lower case.
        const QList<QByteArray> words = tokens(line.trimmed());
        if (words.size() >= 2 && words.at(0).toLower() == "module" && words.at(1) == "linear")
            return true;
    }
    return false;
}

bool calibrationValid(const QByteArray &text)
{
    // simplified() turns newlines and runs of blanks into single spaces, so the values may be
    // spread over several lines.
    const QList<QByteArray> words = tokens(text.simplified());
    if (words.size() < 7 || words.size() > 10)
        return false;
    for (const QByteArray &word : words) {
        if (!isInteger(word))
            return false;
    }
    // Reached only with 7 to 10 integers; index 6 is the divisor a6, and 0 is refused.
    return words.at(6).toInt() != 0;
}

} // namespace touch
