// SPDX-License-Identifier: MIT
// The translation of QtQuick 1 texts over arbitrary input. Page files come from the device's
// storage, and a broken or hostile one must not bring the process down. The first byte chooses
// QML or JavaScript and the Qt version; the rest is the text (UTF-8).
//
// Besides what the sanitizers catch:
// - a QML text that parses still parses once translated, and keeps its number of lines;
// - the translation grows the text by a bounded amount;
// - every place of the translation maps back into the original text.

#include "translator.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

void check(bool condition, int line)
{
    if (condition)
        return;
    std::fprintf(stderr, "quick1_fuzz: the check at line %d failed\n", line);
    std::abort();
}
#define check(condition) check((condition), __LINE__)

std::optional<quick1::ComponentFacts> someComponent(const QString &type)
{
    if (type != QLatin1String("Button"))
        return std::nullopt;
    quick1::ComponentFacts facts;
    facts.baseType = QStringLiteral("MouseArea");
    facts.signalParams.insert(QStringLiteral("picked"), {QStringLiteral("row")});
    facts.urlProperties.insert(QStringLiteral("image"));
    return facts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quick1::SourceKind kind =
        (data[0] & 1) ? quick1::SourceKind::JavaScript : quick1::SourceKind::Qml;
    quick1::Options options;
    options.qtMajor = (data[0] & 2) ? 5 : 6;
    options.lookup = someComponent;
    options.qt4Plugin = [](const QString &folder) {
        return folder == QLatin1String("old") ? QStringLiteral("libold.so") : QString();
    };
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), int(size - 1));

    (void)quick1::importsQuick1(text);
    (void)quick1::describeComponent(text);
    const quick1::Translation t = quick1::translate(text, kind, options);
    if (!t.parsed) {
        check(t.text == text);
        return 0;
    }
    // Each place of the text gains at most a few dozen characters.
    check(t.text.size() <= text.size() * 48 + 512);
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    if (kind == quick1::SourceKind::Qml) {
        check(t.text.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')));
        check(quick1::translate(t.text, kind, options).parsed);
    }
    const int changedLines = int(t.text.count(QLatin1Char('\n'))) + 1;
    for (int line = 1; line <= changedLines; line += 1 + changedLines / 64) {
        for (int column : {0, 1, 7, 40, 200}) {
            const quick1::Location at = t.map.original({line, column});
            check(at.line >= 1 && at.line <= lines);
            check(column == 0 ? at.column == 0 : at.column >= 1);
        }
    }
    return 0;
}
