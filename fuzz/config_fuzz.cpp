// SPDX-License-Identifier: MIT
// The configuration lookup over arbitrary files and keys. The input's first line (up to the
// first newline) is the key asked for, the rest is the file. The file is one temporary file of
// this process, rewritten in place for every input.
//
// Besides what the sanitizers catch:
// - an instance that has held the file open since start-up sees each rewrite without reload(),
//   and gives the same answer as an instance opened on the new contents, before and after its
//   reload();
// - both lookups (8-bit key and page-callable QString key) agree, and getInt is the value's
//   base-10 number;
// - a key that is empty or holds a byte keys cannot have is never found;
// - a value is one line piece with its separators and trailing blanks gone.

#include "qml_config.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The process's one file: created at start, rewritten for every input, removed at exit.
class TempFile
{
public:
    TempFile()
    {
        const char *dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/dorix-config-fuzz-XXXXXX";
        fd_ = ::mkstemp(&name[0]);
        if (fd_ >= 0)
            path_ = name;
    }
    ~TempFile()
    {
        if (fd_ < 0)
            return;
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool valid() const { return fd_ >= 0; }
    const char *path() const { return path_.c_str(); }

    // In place: the same file, so that a handle held open on it reads the new contents. Cut to
    // length after writing, not to zero before: ext4 flushes a file truncated to zero on close,
    // which would make each input wait for the disk.
    bool rewrite(const uint8_t *data, size_t size)
    {
        size_t written = 0;
        while (written < size) {
            const ssize_t n = ::pwrite(fd_, data + written, size - written, off_t(written));
            if (n <= 0)
                return false;
            written += size_t(n);
        }
        return ::ftruncate(fd_, off_t(size)) == 0;
    }

private:
    int fd_ = -1;
    std::string path_;
};

bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The longest line piece the lookup reads; a value is part of one.
constexpr int linePiece = 290;

TempFile *file = nullptr;
// Opened on the empty file at start-up and never reopened except by its own reload(). Left to
// the end of the process.
QmlConfig *kept = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    file = new TempFile;
    // Removes the file when libFuzzer ends the process with exit().
    std::atexit([] { delete file; });
    if (!file->valid()) {
        std::fprintf(stderr, "config_fuzz: cannot create a temporary file\n");
        std::exit(1);
    }
    kept = new QmlConfig(file->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const void *newline = std::memchr(data, '\n', size);
    const size_t keyLength = newline ? size_t(static_cast<const uint8_t *>(newline) - data) : size;
    // As a C string the key ends at its first NUL, like any key handed in.
    const QByteArray key(reinterpret_cast<const char *>(data), int(keyLength));
    const char *const keyText = key.constData();
    const size_t contentOffset = newline ? keyLength + 1 : size;
    if (!file->rewrite(data + contentOffset, size - contentOffset))
        std::abort();

    QmlConfig fresh(file->path());
    const QString value = fresh.getStr(keyText);

    const size_t keyTextLength = std::strlen(keyText);
    bool keyPossible = keyTextLength > 0;
    for (size_t i = 0; i < keyTextLength; ++i)
        keyPossible = keyPossible && isKeyChar(keyText[i]);
    if (!keyPossible)
        check(value.isEmpty());

    if (!value.isEmpty()) {
        // Decoding gives at most one character per byte of the piece.
        check(value.size() <= linePiece);
        check(!value.contains(QLatin1Char('\n')) && !value.contains(QChar(0)));
        const QChar first = value.front();
        check(!isBlank(first) && first != QLatin1Char('=') && first != QLatin1Char(':'));
        check(!isBlank(value.back()));
    }

    check(fresh.getStr(QString::fromLatin1(key)) == value);
    check(fresh.getInt(keyText) == value.toInt(nullptr, 10));
    check(fresh.getInt(QString::fromLatin1(key)) == value.toInt(nullptr, 10));
    // A lookup leaves nothing behind that changes the next one.
    check(fresh.getStr(keyText) == value);

    check(kept->getStr(keyText) == value);
    kept->reload();
    check(kept->getStr(keyText) == value);
    return 0;
}
