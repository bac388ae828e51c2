// SPDX-License-Identifier: MIT
#include "page_sources.h"

#include "translator.h"
#include "unique_fd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <private/qabstractfileengine_p.h>

#include <atomic>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quick1
{

namespace
{

// Page files are small; a larger file is left to Qt as it is.
constexpr qint64 maxSourceBytes = qint64(4) * 1024 * 1024;

// Identity and version of a file: a cached entry counts as unchanged only while device, inode,
// size and nanosecond mtime all match, so an edited or replaced file misses the cache.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileKey &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
    }
};

bool statFile(const QString &path, FileKey *key)
{
    struct stat st {};
    // stat follows symlinks; directories, devices and other non-regular files are refused.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *key = {st.st_dev, st.st_ino, st.st_size,
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

// Read with the C library, not QFile: Qt asks the handler while it opens files, and a QFile here
// would ask it again.
bool readFile(const QString &path, QByteArray *bytes)
{
    // O_CLOEXEC keeps the descriptor out of child processes, and UniqueFd closes it on every
    // return below.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    // Cleared so that a reused buffer holds only this file.
    bytes->clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // Fails once the total would pass 4 MiB, leaving bytes partly filled; every caller then
        // treats the file as unreadable.
        if (bytes->size() + n > maxSourceBytes)
            return false;
        bytes->append(buffer, static_cast<int>(n));
    }
}

// Read once and counted in every translated file's time, so replacing the program makes each
// translation look newer. Returns 0 if /proc/self/exe cannot be stat'ed.
qint64 programMtimeNs()
{
    static const qint64 mtime = [] {
        struct stat st {};
        if (::stat("/proc/self/exe", &st) != 0)
            return qint64(0);
        return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }();
    return mtime;
}

// The live PageSources, read by mapAndForward on whichever thread logs.
std::atomic<PageSources *> current{nullptr};

// The plugin a folder's qmldir names, when the library was linked against Qt 4's libraries.
QString qt4PluginIn(const QString &folder)
{
    QByteArray qmldir;
    // Each "plugin name [path]" line names lib<name>.so in path (relative to the folder) or in the
    // folder itself. For example, "plugin foo ../lib" in /a/b checks /a/b/../lib/libfoo.so.
    if (!readFile(folder + QStringLiteral("/qmldir"), &qmldir))
        return {};
    for (const QByteArray &line : qmldir.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || words.at(0) != "plugin")
            continue;
        const QString dir = words.size() > 2 ? QDir(folder).absoluteFilePath(QString::fromUtf8(words.at(2)))
                                             : folder;
        const QString library = dir + QStringLiteral("/lib") + QString::fromUtf8(words.at(1))
                                + QStringLiteral(".so");
        QByteArray bytes;
        if (!readFile(library, &bytes))
            continue;
        // The dynamic section names the libraries it needs.
        if (bytes.contains("libQtDeclarative.so.4") || bytes.contains("libQtCore.so.4"))
            return QStringLiteral("lib") + QString::fromUtf8(words.at(1)) + QStringLiteral(".so");
    }
    return {};
}

} // namespace

// One translated file as Qt reads it.
struct ServedFile {
    FileKey key;
    // Set only for a file that was read, imported or named as QtQuick 1, and parsed; otherwise the
    // entry records that Qt reads the file from disk itself.
    bool quick1 = false;
    QByteArray bytes;
    SourceMap map;
    QDateTime modified;  // the newest of the file, the components it used and this program
    QStringList problems;
};

namespace
{

class MemoryFileEngine : public QAbstractFileEngine
{
public:
    // Holding the shared file keeps its bytes alive while Qt reads, even if serve replaces the
    // cached entry meanwhile.
    MemoryFileEngine(const QString &name, std::shared_ptr<const ServedFile> file)
        : name(name), file(std::move(file))
    {
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    bool open(QIODevice::OpenMode mode, std::optional<QFile::Permissions>) override
#else
    bool open(QIODevice::OpenMode mode) override
#endif
    {
        // Any writing mode is refused. Each open restarts reading at offset 0.
        if (mode & (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate)) {
            setError(QFile::OpenError, QStringLiteral("a translated page file is read-only"));
            return false;
        }
        position = 0;
        return true;
    }
    bool close() override { return true; }
    qint64 size() const override { return file->bytes.size(); }
    qint64 pos() const override { return position; }
    bool seek(qint64 to) override
    {
        // Seeking to size() (end of file) is allowed; seeking past it is not.
        if (to < 0 || to > size())
            return false;
        position = to;
        return true;
    }
    bool isSequential() const override { return false; }
    bool caseSensitive() const override { return true; }
    bool isRelativePath() const override { return false; }
    qint64 read(char *data, qint64 maxlen) override
    {
        // Returns 0 at end of file, never a negative count.
        const qint64 n = qMin(maxlen, size() - position);
        if (n <= 0)
            return 0;
        memcpy(data, file->bytes.constData() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    FileFlags fileFlags(FileFlags type) const override
    {
        // Reports an existing file readable by everyone, masked to the flags Qt asked about.
        const FileFlags flags = ExistsFlag | FileType | ReadOwnerPerm | ReadUserPerm
                                | ReadGroupPerm | ReadOtherPerm;
        return flags & type;
    }
    QString fileName(FileName kind) const override
    {
        // For /p/main.qml: BaseName is main.qml and PathName is /p. For /main.qml, slash is 0, so
        // the path is "/".
        const int slash = static_cast<int>(name.lastIndexOf(QLatin1Char('/')));
        switch (kind) {
        case BaseName:
            return name.mid(slash + 1);
        case PathName:
        case AbsolutePathName:
        case CanonicalPathName:
            return slash > 0 ? name.left(slash) : QStringLiteral("/");
        case AbsoluteName:
        case CanonicalName:
        case DefaultName:
            return name;
        default:
            return {};  // the link target and bundle: a page file is neither
        }
    }
    void setFileName(const QString &newName) override { name = newName; }
    // Every file time Qt asks for is the newest of the page, its components, its scripts and the
    // program.
    QDateTime fileTime(FileTime) const override { return file->modified; }
    uint ownerId(FileOwner) const override { return 0; }

private:
    QString name;
    std::shared_ptr<const ServedFile> file;
    qint64 position = 0;
};

} // namespace

class SourceServer : public QAbstractFileEngineHandler
{
public:
    // Qt's QML import directory, cleaned and given a trailing slash, so the prefix test cannot
    // match a sibling folder whose name only starts the same.
    SourceServer()
        : qtModules(QDir::cleanPath(
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
              QLibraryInfo::path(QLibraryInfo::QmlImportsPath)
#else
              QLibraryInfo::location(QLibraryInfo::Qml2ImportsPath)
#endif
              ) + QLatin1Char('/'))
    {
    }

    // Qt calls this for the files it opens, and nullptr leaves a file to Qt's usual engine. Only
    // absolute .qml and .js paths outside Qt's modules that end up translated are served from
    // memory.
    QAbstractFileEngine *create(const QString &fileName) const override
    {
        const bool qml = fileName.endsWith(QLatin1String(".qml"));
        if ((!qml && !fileName.endsWith(QLatin1String(".js"))) || !fileName.startsWith(QLatin1Char('/')))
            return nullptr;
        const QString path = QDir::cleanPath(fileName);
        if (path.startsWith(qtModules))
            return nullptr;
        std::shared_ptr<const ServedFile> file = serve(path, qml);
        if (!file || !file->quick1)
            return nullptr;
        // Keeps the name Qt asked for, not the cleaned path, so Qt's messages name the file as Qt
        // knows it.
        return new MemoryFileEngine(fileName, file);
    }

    std::shared_ptr<const ServedFile> find(const QString &path) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Lookups clean the path the same way create does before serve stores it.
        return files.value(QDir::cleanPath(path));
    }

    QStringList problems() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList all;
        // Each problem gets its file as a prefix: "/p/main.qml" and "3:5: text" give
        // "/p/main.qml:3:5: text". Sorting makes the order independent of the hash.
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            for (const QString &problem : it.value()->problems)
                all.append(it.key() + QLatin1Char(':') + problem);
        }
        all.sort();
        return all;
    }

private:
    std::shared_ptr<const ServedFile> serve(const QString &path, bool qml) const
    {
        FileKey key;
        // stat happens before the lock is taken; a missing or non-regular file is never cached.
        if (!statFile(path, &key))
            return nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        const auto known = files.constFind(path);
        // A cached entry is reused only while its FileKey matches; otherwise the file is looked at
        // again.
        if (known != files.constEnd() && (*known)->key == key)
            return *known;
        auto file = std::make_shared<ServedFile>();
        file->key = key;
        QByteArray bytes;
        // A .js file is translated only once a translated page has named it. Until then it is
        // cached as plain, with quick1 false.
        if (!qml && !quick1Scripts.contains(path)) {
            files.insert(path, file);
            return file;
        }
        // An unreadable or oversized file is cached as plain, so Qt reads it itself.
        if (!readFile(path, &bytes)) {
            files.insert(path, file);
            return file;
        }
        const QString text = QString::fromUtf8(bytes);
        // QML without a QtQuick 1 import is cached as plain.
        if (qml && !importsQuick1(text)) {
            files.insert(path, file);
            return file;
        }
        // Starts at the later of the page and the program; the lookups below raise it for each
        // component and script they read.
        qint64 newest = std::max(key.mtimeNs, programMtimeNs());
        const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')));
        Options options;
        if (qml) {
            // The lookup and scriptNames hold the address of the local newest, so they are valid
            // only during the translate call below.
            options.lookup = componentLookup(dir, text, &newest);
            // A folder named by the page is resolved against the page's folder before its qmldir
            // is read.
            options.qt4Plugin = [dir](const QString &folder) {
                return qt4PluginIn(QDir::cleanPath(QDir(dir).absoluteFilePath(folder)));
            };
            // Each script read raises newest, so editing an imported script makes the page newer.
            options.scriptNames = [dir, &newest](const QString &script) {
                const QString file = QDir::cleanPath(QDir(dir).absoluteFilePath(script));
                QByteArray bytes;
                FileKey key;
                if (!statFile(file, &key) || !readFile(file, &bytes))
                    return QStringList();
                newest = std::max(newest, key.mtimeNs);
                return scriptTopNames(QString::fromUtf8(bytes));
            };
        }
        const Translation translation =
            translate(text, qml ? SourceKind::Qml : SourceKind::JavaScript, options);
        if (!translation.parsed) {
            // Qt reads the file as it is and reports the error at the author's place.
            files.insert(path, file);
            return file;
        }
        file->quick1 = true;
        file->bytes = translation.text.toUtf8();
        file->map = translation.map;
        file->problems = translation.problems;
        // Nanoseconds to milliseconds: 12000000005 ns gives 12000 ms.
        file->modified = QDateTime::fromMSecsSinceEpoch(newest / 1000000);
        for (const QString &script : translation.scripts) {
            // Scripts without a scheme are resolved against the page's folder; those with one,
            // such as qrc:, are skipped.
            if (QUrl(script).isRelative() || script.startsWith(QLatin1Char('/'))) {
                const QString resolved = QDir::cleanPath(QDir(dir).absoluteFilePath(script));
                quick1Scripts.insert(resolved);
                files.remove(resolved);  // an earlier look at it took it for a plain script
            }
        }
        // The translate call above runs with the mutex still held, so the component cache and
        // quick1Scripts change only under it.
        files.insert(path, file);
        return file;
    }

    // The page's own components: files in its folder and in the folders it imports.
    ComponentLookup componentLookup(const QString &dir, const QString &text, qint64 *newest) const
    {
        // Looks for `import "folder" [as Q]` within the first 16384 characters; .js imports are
        // scripts, not folders.
        static const QRegularExpression folderImport(
            QStringLiteral("import\\s+\"([^\"]+)\"(?:\\s+as\\s+([A-Za-z_][A-Za-z0-9_]*))?"));
        QHash<QString, QStringList> folders;  // qualifier -> folders
        // Unqualified names are looked up in the page's own folder first, then in unqualified
        // imported folders in import order.
        folders[QString()].append(dir);
        for (auto it = folderImport.globalMatch(text.left(16384)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(1).endsWith(QLatin1String(".js")))
                folders[m.captured(2)].append(QDir::cleanPath(QDir(dir).absoluteFilePath(m.captured(1))));
        }
        // The folders are captured by value. Reading and filling components relies on serve
        // holding the mutex while translate calls the lookup.
        return [this, folders, newest](const QString &typeName) -> std::optional<ComponentFacts> {
            // "Ui.Button" gives qualifier Ui and name Button; for "Button", dot is -1, so the
            // qualifier is empty and mid(0) is the whole name.
            const int dot = static_cast<int>(typeName.lastIndexOf(QLatin1Char('.')));
            const QString qualifier = dot < 0 ? QString() : typeName.left(dot);
            const QString name = typeName.mid(dot + 1);
            for (const QString &folder : folders.value(qualifier)) {
                const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".qml");
                FileKey key;
                if (!statFile(file, &key))
                    continue;
                *newest = std::max(*newest, key.mtimeNs);
                auto cached = components.constFind(file);
                // A component is described again only when its FileKey has changed.
                if (cached != components.constEnd() && cached->first == key)
                    return cached->second;
                QByteArray bytes;
                std::optional<ComponentFacts> facts;
                if (readFile(file, &bytes))
                    facts = describeComponent(QString::fromUtf8(bytes));
                if (!facts)
                    facts = ComponentFacts{};  // it exists: its name is the page's own
                components.insert(file, {key, facts});
                return facts;
            }
            // Returns nullopt when no folder for the qualifier holds name.qml.
            return std::nullopt;
        };
    }

    // Qt asks from its QML loader thread and from the GUI thread. A standard mutex, which
    // ThreadSanitizer sees (Qt's locks are not instrumented).
    mutable std::mutex mutex;
    // Maps a cleaned path to its served file, plain entries included, so an unchanged file is not
    // read again.
    mutable QHash<QString, std::shared_ptr<const ServedFile>> files;
    // Scripts named by translated pages; only these .js files are translated.
    mutable QSet<QString> quick1Scripts;
    // Maps a component file to its key and facts, shared across pages while the key matches.
    mutable QHash<QString, std::pair<FileKey, std::optional<ComponentFacts>>> components;
    const QString qtModules;
};

// QAbstractFileEngineHandler registers itself with Qt on construction, so serving starts here and
// stops when server is destroyed.
PageSources::PageSources() : server(std::make_unique<SourceServer>())
{
    // A newer instance replaces an older one as the current instance.
    current.store(this);
}

PageSources::~PageSources()
{
    PageSources *self = this;
    // Clears current only if it is still this instance, so destroying an older instance leaves a
    // newer one in place.
    current.compare_exchange_strong(self, nullptr);
}

PageSources *PageSources::instance()
{
    return current.load();
}

bool PageSources::translated(const QString &path) const
{
    const std::shared_ptr<const ServedFile> file = server->find(path);
    return file && file->quick1;
}

// A file that is unknown or was not translated keeps the location unchanged.
Location PageSources::original(const QString &path, Location changed) const
{
    const std::shared_ptr<const ServedFile> file = server->find(path);
    if (!file || !file->quick1)
        return changed;
    return file->map.original(changed);
}

QString PageSources::mapMessage(const QString &message) const
{
    static const QRegularExpression place(
        QStringLiteral("((?:file://)?(/[^\\s:\"']+\\.(?:qml|js))):(\\d+)(?::(\\d+))?"));
    QString out;
    qsizetype copied = 0;
    for (auto it = place.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString path = m.captured(2);
        // A missing column counts as 0 for the lookup and is not written back.
        const Location changed{m.captured(3).toInt(), m.captured(4).isEmpty() ? 0 : m.captured(4).toInt()};
        const Location at = original(path, changed);
        out += message.mid(copied, m.capturedStart(0) - copied);
        out += m.captured(1) + QLatin1Char(':') + QString::number(at.line);
        if (!m.captured(4).isEmpty())
            out += QLatin1Char(':') + QString::number(at.column);
        copied = m.capturedEnd(0);
    }
    // With no match, the message is returned as it was.
    if (copied == 0)
        return message;
    out += message.mid(copied);
    return out;
}

QStringList PageSources::problems() const
{
    return server->problems();
}

bool isQuick1Page(const QString &path)
{
    QByteArray bytes;
    // Reads the file with the C library, up to 4 MiB.
    return readFile(path, &bytes) && importsQuick1(QString::fromUtf8(bytes));
}

void allowQuick1Behaviour()
{
    // Sets the variable in the process environment.
    qputenv("QML_XHR_ALLOW_FILE_READ", "1");
}

namespace
{

QtMessageHandler previousHandler = nullptr;

// Maps places through the current PageSources, if there is one, then hands the message on to the
// handler installed before.
void mapAndForward(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const PageSources *sources = PageSources::instance();
    const QString mapped = sources ? sources->mapMessage(message) : message;
    if (previousHandler)
        previousHandler(type, context, mapped);
}

} // namespace

void installMessageMapping()
{
    // Installing at most once keeps mapAndForward from becoming its own previous handler, which
    // would recurse forever.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previousHandler = qInstallMessageHandler(mapAndForward);
}

} // namespace quick1
