// SPDX-License-Identifier: MIT
#include "qml_config.h"

#include <cstring>

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool isSeparator(char c)
{
    return isBlank(c) || c == '=' || c == ':';
}

} // namespace

QmlConfig::QmlConfig(const char *path) : QObject(nullptr), path(path)
{
    // Kept whole, whatever its length: a cut path would name another file.
    file.reset(std::fopen(this->path.constData(), "re"));
}

QmlConfig::~QmlConfig() = default;

void QmlConfig::reload()
{
    std::lock_guard<std::mutex> guard(lock);
    file.reset();
    file.reset(std::fopen(path.constData(), "re"));
}

QString QmlConfig::getStr(const char *key)
{
    std::lock_guard<std::mutex> guard(lock);
    return lookup(key);
}

// Keys are 8-bit text; values are decoded as UTF-8 below.
QString QmlConfig::getStr(QString param)
{
    const QByteArray key = param.toLatin1();
    return getStr(key.constData());
}

int QmlConfig::getInt(const char *key)
{
    return getStr(key).toInt(nullptr, 10);
}

int QmlConfig::getInt(const QString &key)
{
    return getStr(key).toInt(nullptr, 10);
}

QString QmlConfig::lookup(const char *key)
{
    if (!file)
        return QString();
    // Drop what stdio still holds of the last pass: glibc would otherwise serve the rewind from
    // its buffer and miss an edit made in place since.
    std::fflush(file.get());
    std::rewind(file.get());
    while (std::fgets(line, LineBufferSize, file.get())) {
        char *p = line;
        while (isBlank(*p))
            ++p;
        if (*p == '\n' || *p == '\0' || *p == '#')
            continue;

        char *keyEnd = p;
        while (isKeyChar(*keyEnd))
            ++keyEnd;
        if (keyEnd == p || *keyEnd == '\n' || *keyEnd == '\0')
            continue;
        // The byte that ends the key is consumed, whatever it is.
        *keyEnd = '\0';

        char *value = keyEnd + 1;
        while (isSeparator(*value))
            ++value;
        char *end = value + std::strlen(value);
        if (end > value && end[-1] == '\n')
            --end;
        while (end > value && isBlank(end[-1]))
            --end;
        *end = '\0';

        if (std::strcmp(p, key) == 0)
            return QString::fromUtf8(value);
    }
    return QString();
}
