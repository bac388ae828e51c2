// SPDX-License-Identifier: MIT
// What translating pages written for QtQuick 1 costs: for each file given (QML or JavaScript),
// the time of one translation and the time per KB of source, over repeated runs. Prints a
// table; asserts nothing.
//
// Usage: quick1_translate_bench FILE... (e.g. tests/quick1/corpus/*.qml docs/examples/quick1/*.qml)

#include "translator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quick1_translate_bench FILE...\n");
        return 2;
    }
    std::printf("%-40s %8s %12s %12s\n", "file", "KB", "us/file", "us/KB");
    qint64 totalBytes = 0;
    double totalUs = 0;
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        const bool script = file.fileName().endsWith(QLatin1String(".js"));
        const quick1::SourceKind kind = script ? quick1::SourceKind::JavaScript : quick1::SourceKind::Qml;
        if (!script && !quick1::importsQuick1(text))
            continue;
        constexpr int runs = 200;
        std::vector<double> us;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const quick1::Translation t = quick1::translate(text, kind);
            us.push_back(double(timer.nsecsElapsed()) / 1000.0);
            if (!t.parsed)
                break;
        }
        std::sort(us.begin(), us.end());
        const double median = us[us.size() / 2];
        const double kb = double(bytes.size()) / 1024.0;
        std::printf("%-40s %8.1f %12.1f %12.1f\n", qPrintable(QFileInfo(file).fileName()), kb, median,
                    kb > 0 ? median / kb : 0.0);
        totalBytes += bytes.size();
        totalUs += median;
    }
    if (totalBytes > 0)
        std::printf("all: %.1f KB in %.1f us, %.1f us/KB\n", double(totalBytes) / 1024.0, totalUs,
                    totalUs / (double(totalBytes) / 1024.0));
    return 0;
}
