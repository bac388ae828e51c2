// SPDX-License-Identifier: MIT
// The font configuration the interface makes current resolves every request as fontconfig's own
// start does, with the package's configuration and with the system's, and without the template
// folder that fontconfig's own start reads besides.

#include "font_config.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace
{

struct PatternFree {
    void operator()(FcPattern *pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

struct ConfigFree {
    void operator()(FcConfig *config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigFree>;

// The font `request` ends at in `config`, with everything the renderer reads from it.
QByteArray resolved(FcConfig *config, const char *request)
{
    Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8 *>(request)));
    if (!pattern)
        return QByteArrayLiteral("unparsable");
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config, pattern.get(), &result));
    if (!match)
        return QByteArrayLiteral("no match");
    FcChar8 *text = FcNameUnparse(match.get());
    QByteArray out(reinterpret_cast<const char *>(text));
    FcStrFree(text);
    return out;
}

QStringList configFiles(FcConfig *config)
{
    QStringList files;
    FcConfigFileInfoIter iter;
    FcConfigFileInfoIterInit(config, &iter);
    do {
        FcChar8 *name = nullptr;
        FcChar8 *description = nullptr;
        FcBool enabled = FcFalse;
        if (FcConfigFileInfoIterGet(config, &iter, &name, &description, &enabled)) {
            files << QString::fromUtf8(reinterpret_cast<const char *>(name));
            FcStrFree(name);
            FcStrFree(description);
        }
    } while (FcConfigFileInfoIterNext(config, &iter));
    return files;
}

} // namespace

class FontConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void sameFonts_data();
    void sameFonts();
};

void FontConfigTest::sameFonts_data()
{
    QTest::addColumn<QByteArray>("configuration");
    QTest::newRow("the package's") << QByteArray(DORIX_SOURCE_DIR "/deploy/fonts.conf");
    QTest::newRow("the system's") << QByteArray();
}

void FontConfigTest::sameFonts()
{
    QFETCH(QByteArray, configuration);
    if (configuration.isEmpty())
        qunsetenv("FONTCONFIG_FILE");
    else
        qputenv("FONTCONFIG_FILE", configuration);

    QVERIFY(startup::loadFontConfiguration());
    FcConfig *ours = FcConfigGetCurrent();
    // What fontconfig's own start loads, as Qt's FcInit would have had it.
    const Config reference(FcInitLoadConfigAndFonts());
    QVERIFY(reference);
    QVERIFY(ours != reference.get());

    const char *requests[] = {"sans-serif", "serif", "monospace", "DejaVu Sans:bold",
                              "DejaVu Serif:italic", "Arial", "Helvetica:bold:italic",
                              "Times New Roman", "Courier New:bold", "sans-serif:pixelsize=6",
                              "sans-serif:pixelsize=20", "an unknown family"};
    for (const char *request : requests)
        QCOMPARE(resolved(ours, request), resolved(reference.get(), request));

    // The same files loaded, and not fontconfig's template folder, which its own start reads
    // only to describe it.
    const QStringList loaded = configFiles(ours);
    const QStringList all = configFiles(reference.get());
    QVERIFY(!loaded.isEmpty());
    for (const QString &file : loaded)
        QVERIFY2(all.contains(file), qPrintable(file));
    QVERIFY2(all.size() > loaded.size(), qPrintable(all.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(FontConfigTest)
#include "font_config_test.moc"
