// SPDX-License-Identifier: MIT
#ifndef DORIX_STARTUP_H
#define DORIX_STARTUP_H

#include <QObject>
#include <QString>

class QmlConfig;
class QSocketNotifier;

// Start-up rules that depend on configuration alone.
namespace startup
{

// Read by the other processes of the terminal: "ok" while the interface is up.
constexpr const char *stfn = "/var/run/dorix.status";
constexpr const char *uiConfigPath = "/apps/curapp/user/ui.conf";
constexpr const char *userConfigPath = "/opt/vond/config/user.conf";
constexpr const char *welcomePage = "/apps/uiapp/welcome.qml";
constexpr const char *mainPage = "/apps/uiapp/main.qml";

// "ui.page.home" set to exactly "welcome" picks the welcome page, anything else the main page.
QString homePage(QmlConfig &config);

// The pointer stays visible only with "ui.ts.cursor" set to 1.
bool pointerCursorShown(QmlConfig &config);

void removeStatusFile();
// Two bytes "ok", no newline, written to a new file renamed into place; a status file that
// cannot be written costs one LOG_ERR line and nothing else.
void writeStatusFile();
// The same at another path, which only the tests choose; false when nothing could be written.
bool writeStatusFile(const char *path);

} // namespace startup

// Turns SIGTERM and SIGINT into a quit of the event loop, so that shutdown runs as it does on
// the device's init stopping the process; the handler resets itself, so a second signal ends
// the process at once.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void requested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};

#endif
