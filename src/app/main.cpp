// SPDX-License-Identifier: MIT
// The user-interface process of the terminal: brings the pages up behind the splash, relays the
// phone process's commands to them and takes everything down again when told to stop.

#include "bridge.h"
#include "command_line.h"
#include "compat_module.h"
#include "font_config.h"
#include "page_check.h"
#include "page_sources.h"
#include "phone_queue.h"
#include "plim_module.h"
#include "qml_addrmodel.h"
#include "qml_config.h"
#include "qml_media.h"
#include "qml_slide.h"
#include "qml_system.h"
#include "qt_log.h"
#include "service_notify.h"
#include "splash_screen.h"
#include "startup.h"
#include "touch_input.h"
#include "touch_reader.h"
#include "trans.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QUrl>
#include <QtQml>

#include <cstdio>
#include <cstring>
#include <optional>
#include <syslog.h>
#include <unistd.h>

namespace
{

const int startQueues[] = {INTERFACE_QUEUE, PHONE_QUEUE, SNAPSHOT_QUEUE};

// The services the pages use, created in this order once the view exists. They are declared
// before the view so that they outlive every page: the view goes first, and the tone thread
// closes its stream with nothing left behind.
struct PageServices {
    QmlConfig config{startup::uiConfigPath};
    QmlMedia media;
    QmlSystem system;
    QmlSlide slideShow;

    // Before the page is loaded, so that its bindings can use them when it is created.
    void publish(QQmlContext *context)
    {
        context->setContextProperty(QStringLiteral("plimConfig"), &config);
        context->setContextProperty(QStringLiteral("plimMedia"), &media);
        context->setContextProperty(QStringLiteral("plimSystem"), &system);
        context->setContextProperty(QStringLiteral("plimSlideShow"), &slideShow);
        registerPlimModule({&config, &system, &media, &slideShow});
    }
};

} // namespace

// Every object lives in this scope and is declared where it comes up, so that at the end the
// page and its view go before the services they use, and the application before the splash.
int main(int argc, char *argv[])
{
    // The touch controller's reader, started by the interface itself (touch_reader.h).
    if (argc > 1 && std::strcmp(argv[1], touch::readerArgument) == 0)
        return touch::runReader(argc, argv);
    // A page author's or installer's check of a page file; the device is left alone.
    if (argc > 1 && std::strcmp(argv[1], "--check-page") == 0)
        return runPageCheck(argc, argv);
    // --help, --version, a mistyped option or a second start: answered before the device is
    // touched, so that a running interface keeps its screen, status file and queues.
    const int early = startup::handleCommandLine(argc, argv);
    if (early >= 0)
        return early;
    logging::installQtMessageHandler();

    // Splash first: frame 1 on the video layer, the whole screen switched to video.
    SplashScreen splash;
    splash.init();
    trans_fullvideo();
    splash.start(QThread::InheritPriority);

    startup::removeStatusFile();
    startup::loadFontConfiguration();

    // The platform (linuxfb on the device) is the environment's choice, as Qt's own options are.
    QGuiApplication app(argc, argv);
    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::requested, &app, &QCoreApplication::quit);

    // Pages written for QtQuick 1 are read translated; it outlives the view that reads them.
    quick1::registerCompatModule();
    quick1::PageSources quick1Sources;
    // What Qt says of a translated page names the author's places, on every channel.
    logging::setMessageRewriter([](QtMsgType, const QMessageLogContext &, const QString &message) {
        const quick1::PageSources *sources = quick1::PageSources::instance();
        return sources ? sources->mapMessage(message) : message;
    });

    std::optional<PageServices> services;
    QQuickView view;
    services.emplace();
    services->publish(view.rootContext());

    const QString home = startup::homePage(services->config);
    if (quick1::isQuick1Page(home))
        quick1::allowQuick1Behaviour();
    view.setSource(QUrl::fromLocalFile(home));
    QObject *root = view.rootObject();
    if (!root) {
        syslog(LOG_ERR, "[dorix] the page %s did not load", home.toLocal8Bit().constData());
        qDebug("dorix: QML error!");
        std::fflush(stdout);
        ::_exit(0);
    }

    Bridge bridge(&services->config);
    if (!QObject::connect(&bridge, SIGNAL(QmlSignal(QVariant)), root,
                          SLOT(handleSignal(QVariant))))
        syslog(LOG_ERR,
               "[dorix] the page %s has no function handleSignal(data): it receives no "
               "commands",
               home.toLocal8Bit().constData());

    if (!startup::pointerCursorShown(services->config))
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    // show() would put the window back to the platform's default state: full screen is asked
    // for as the window is shown.
    view.showFullScreen();
    // The touch controller is read on the event loop, so it can only start once the application
    // and the page's window exist; it stays off, with one log line, where the device lacks it.
    TouchInput touch(&view);
    touch.open();
    // A finger wanders more than a mouse: a tap that moves less than this still clicks.
    QGuiApplication::styleHints()->setStartDragDistance(4);

    for (int queue : startQueues)
        wexo_cmd_init_queue(queue);

    bridge.init();
    bridge.setHangupMode(services->config.getInt(QStringLiteral("ui.call.hangup")));
    {
        QmlConfig userConfig(startup::userConfigPath);
        bridge.setVideoMode(userConfig.getInt(QStringLiteral("video.call.mode")));
    }
    bridge.start(QThread::InheritPriority);
    splash.stop();
    ServiceNotifier serviceManager;
    startup::writeStatusFile();
    serviceManager.ready();

    QGuiApplication::exec();
    // From here on the interface is going away; "ok" must not outlive it.
    startup::removeStatusFile();
    serviceManager.stopping();

    // The bridge's thread uses the queues and the configuration: it ends before either goes.
    bridge.stop();
    bridge.quit();
    bridge.wait();
    bridge.release();
    for (int queue : startQueues)
        wexo_cmd_delete_queue(queue);
    // The splash thread idles in its event loop; it ends while the application still exists.
    splash.quit();
    splash.wait();
    return 0;
}
