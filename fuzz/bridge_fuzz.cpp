// The command bridge's interpretation of one message over arbitrary bytes of any length (the
// queue delivers at most 64; the interpretation must hold for whatever length it is handed).
// The bytes are handed over in a block of exactly their size, without a terminator, so that a
// byte read past the message is seen.
//
// Everything the interpretation reaches is the product's own: the display-layer functions
// (which find no "/dev/fb/2" here and fail as they do on a device without it) and the reload of
// the user-interface configuration, here on a temporary file. Each message is interpreted in
// the four combinations of video and hang-up mode that differ.
//
// The signal is received twice, as the process does it (queued into the main thread's event
// loop, drained after each input) and directly on emission. Checked besides the sanitizers:
// - one message gives at most one text, the same in every mode;
// - the text is one of the fixed ones, or for "qml" the bytes from the fifth on as Latin-1;
// - a message that begins with none of the command words gives nothing;
// - the queued receiver gets the same texts in the same order;
// - the configuration still reads after any reload.

#include "bridge.h"
#include "qml_config.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

// The interpretation is private to the bridge, reached in the product only from its thread's
// receive. An explicit instantiation may name a private member (access is not checked there), so
// the template below hands out a pointer to it without any change to the class.
using InterpretMember = void (Bridge::*)(const char *, std::size_t);
InterpretMember interpretMember();
template <InterpretMember member> struct InterpretAccess {
    friend InterpretMember interpretMember() { return member; }
};
template struct InterpretAccess<&Bridge::interpret>;

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const char *const configText = "probe = 1\n";

// The configuration file the bridge reloads: created at start, removed at exit.
class TempConfig
{
public:
    TempConfig()
    {
        const char *dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/dorix-bridge-fuzz-XXXXXX";
        const int fd = ::mkstemp(&name[0]);
        if (fd < 0)
            return;
        const size_t length = std::strlen(configText);
        const bool written = ::write(fd, configText, length) == ssize_t(length);
        ::close(fd);
        if (written)
            path_ = name;
        else
            ::unlink(name.c_str());
    }
    ~TempConfig()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempConfig(const TempConfig &) = delete;
    TempConfig &operator=(const TempConfig &) = delete;

    bool valid() const { return !path_.empty(); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Collects the texts of the bridge's signal.
class Page : public QObject
{
public:
    QStringList texts;
    void handleSignal(const QVariant &data)
    {
        check(data.userType() == QMetaType::QString);
        texts << data.toString();
    }
};

// Left to the end of the process: Qt's own globals may be gone by the time exit handlers run.
struct State {
    explicit State(int &argc, char **argv) : app(argc, argv) {}

    QCoreApplication app;
    std::unique_ptr<QmlConfig> uiConfig;
    Bridge bridge;
    Page direct;
    Page queued;
};

State *state = nullptr;
TempConfig *config = nullptr;

const char *const fixedTexts[] = {"call start", "call stop", "call connect", "video start",
                                  "video stop"};

bool startsWith(const char *bytes, size_t size, const char *word)
{
    const size_t n = std::strlen(word);
    return size >= n && std::memcmp(bytes, word, n) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The layer functions write straight into the display when the device is there.
    if (::access("/dev/fb/2", F_OK) == 0 || ::access("/dev/fb/3", F_OK) == 0) {
        std::fprintf(stderr, "bridge_fuzz: a display device is present; not run here\n");
        std::exit(1);
    }
    config = new TempConfig;
    // Removes the file when libFuzzer ends the process with exit().
    std::atexit([] { delete config; });
    if (!config->valid()) {
        std::fprintf(stderr, "bridge_fuzz: cannot create a temporary file\n");
        std::exit(1);
    }
    state = new State(*argc, *argv);
    state->uiConfig.reset(new QmlConfig(config->path()));
    uicf = state->uiConfig.get();

    Page *direct = &state->direct;
    Page *queued = &state->queued;
    QObject::connect(
        &state->bridge, &Bridge::QmlSignal, direct,
        [direct](const QVariant &data) { direct->handleSignal(data); }, Qt::DirectConnection);
    QObject::connect(
        &state->bridge, &Bridge::QmlSignal, queued,
        [queued](const QVariant &data) { queued->handleSignal(data); }, Qt::QueuedConnection);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<char[]> message(new char[size > 0 ? size : 1]);
    std::memcpy(message.get(), data, size);
    const char *const bytes = message.get();

    QStringList &texts = state->direct.texts;
    texts.clear();
    state->queued.texts.clear();
    QStringList first;
    for (int videoMode = 0; videoMode < 2; ++videoMode) {
        for (int hangupMode = 0; hangupMode < 2; ++hangupMode) {
            state->bridge.setVideoMode(videoMode);
            state->bridge.setHangupMode(hangupMode);
            const int before = texts.size();
            (state->bridge.*interpretMember())(bytes, size);
            const QStringList now = texts.mid(before);
            check(now.size() <= 1);
            if (videoMode == 0 && hangupMode == 0)
                first = now;
            else
                check(now == first);
        }
    }
    check(std::memcmp(bytes, data, size) == 0);

    if (!first.isEmpty()) {
        const QString &text = first.front();
        if (startsWith(bytes, size, "qml")) {
            check(text ==
                  QString::fromLatin1(bytes + (size > 4 ? 4 : size), int(size > 4 ? size - 4 : 0)));
        } else {
            bool fixed = false;
            for (const char *known : fixedTexts)
                fixed = fixed || text == QLatin1String(known);
            check(fixed);
        }
    }
    if (!startsWith(bytes, size, "call") && !startsWith(bytes, size, "media") &&
        !startsWith(bytes, size, "qml"))
        check(first.isEmpty());

    QCoreApplication::sendPostedEvents();
    check(state->queued.texts == texts);

    check(uicf->getStr("probe") == QLatin1String("1"));
    return 0;
}
