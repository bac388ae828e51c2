// SPDX-License-Identifier: MIT
#ifndef DORIX_AUDIO_TESTS_ALSA_HOME_H
#define DORIX_AUDIO_TESTS_ALSA_HOME_H

// Gives the test process its own ALSA configuration: HOME points to a temporary directory whose
// .asoundrc defines the PCM "ui" as a `file` PCM over "null", so that every sample handed to it
// ends up in capture() once the stream is closed. Set up before the first PCM is opened.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

class AlsaHome
{
public:
    bool setUp()
    {
        if (!dir_.isValid())
            return false;
        QFile rc(dir_.filePath(QStringLiteral(".asoundrc")));
        if (!rc.open(QIODevice::WriteOnly))
            return false;
        const QByteArray text = "pcm.ui {\n"
                                "    type file\n"
                                "    slave.pcm \"null\"\n"
                                "    file \"" +
                                QFile::encodeName(capturePath()) +
                                "\"\n"
                                "    format \"raw\"\n"
                                "}\n";
        if (rc.write(text) != text.size())
            return false;
        rc.close();
        ::unsetenv("ALSA_CONFIG_PATH");
        ::unsetenv("XDG_CONFIG_HOME");
        return ::setenv("HOME", QFile::encodeName(dir_.path()).constData(), 1) == 0;
    }

    QString capturePath() const { return dir_.filePath(QStringLiteral("ui.raw")); }
    void clearCapture() const { QFile::remove(capturePath()); }

    // The samples that reached the file, as 16-bit little-endian values.
    std::vector<int16_t> capture() const
    {
        QFile file(capturePath());
        std::vector<int16_t> samples;
        if (!file.open(QIODevice::ReadOnly))
            return samples;
        const QByteArray bytes = file.readAll();
        for (int i = 0; i + 1 < bytes.size(); i += 2)
            samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        return samples;
    }

    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

#endif
