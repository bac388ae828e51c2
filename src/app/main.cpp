// SPDX-License-Identifier: MIT
// The user-interface process of the terminal: brings the pages up behind the splash, relays the
// phone process's commands to them and takes everything down again when told to stop.

#include "bridge.h"
#include "command_line.h"
#include "compat_module.h"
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
#include <memory>
#include <syslog.h>
#include <unistd.h>

namespace
{

const int startQueues[] = {INTERFACE_QUEUE, PHONE_QUEUE, SNAPSHOT_QUEUE};

} // namespace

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
    auto splash = std::make_unique<SplashScreen>();
    splash->init();
    trans_fullvideo();
    splash->start(QThread::InheritPriority);

    startup::removeStatusFile();

    // The platform (linuxfb on the device) is the environment's choice, as Qt's own options are.
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::requested, app.get(),
                     &QCoreApplication::quit);

    // Pages written for QtQuick 1 are read translated; it outlives the view that reads them.
    quick1::registerCompatModule();
    quick1::PageSources quick1Sources;
    // What Qt says of a translated page names the author's places, on every channel.
    logging::setMessageRewriter([](QtMsgType, const QMessageLogContext &, const QString &message) {
        const quick1::PageSources *sources = quick1::PageSources::instance();
        return sources ? sources->mapMessage(message) : message;
    });

    auto view = std::make_unique<QQuickView>();
    QQmlContext *context = view->rootContext();

    uicf = new QmlConfig(startup::uiConfigPath);
    context->setContextProperty(QStringLiteral("plimConfig"), uicf);
    media = new QmlMedia();
    context->setContextProperty(QStringLiteral("plimMedia"), media);
    auto *system = new QmlSystem();
    context->setContextProperty(QStringLiteral("plimSystem"), system);
    auto *slides = new QmlSlide();
    context->setContextProperty(QStringLiteral("plimSlideShow"), slides);
    registerPlimModule({uicf, system, media, slides});

    auto home = std::make_unique<QString>(startup::homePage(*uicf));
    if (quick1::isQuick1Page(*home))
        quick1::allowQuick1Behaviour();
    view->setSource(QUrl::fromLocalFile(*home));
    QObject *root = view->rootObject();
    if (!root) {
        syslog(LOG_ERR, "[dorix] the page %s did not load", home->toLocal8Bit().constData());
        qDebug("dorix: QML error!");
        std::fflush(stdout);
        ::_exit(0);
    }

    auto bridge = std::make_unique<Bridge>();
    if (!QObject::connect(bridge.get(), SIGNAL(QmlSignal(QVariant)), root,
                          SLOT(handleSignal(QVariant))))
        syslog(LOG_ERR,
               "[dorix] the page %s has no function handleSignal(data): it receives no "
               "commands",
               home->toLocal8Bit().constData());

    if (!startup::pointerCursorShown(*uicf))
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    // show() would put the window back to the platform's default state: full screen is asked
    // for as the window is shown.
    view->showFullScreen();
    // The touch controller is read on the event loop, so it can only start once the application
    // and the page's window exist; it stays off, with one log line, where the device lacks it.
    auto touch = std::make_unique<TouchInput>(view.get());
    touch->open();
    // A finger wanders more than a mouse: a tap that moves less than this still clicks.
    QGuiApplication::styleHints()->setStartDragDistance(4);

    for (int queue : startQueues)
        wexo_cmd_init_queue(queue);

    bridge->init();
    bridge->setHangupMode(uicf->getInt(QStringLiteral("ui.call.hangup")));
    {
        QmlConfig userConfig(startup::userConfigPath);
        bridge->setVideoMode(userConfig.getInt(QStringLiteral("video.call.mode")));
    }
    bridge->start(QThread::InheritPriority);
    splash->stop();
    ServiceNotifier serviceManager;
    startup::writeStatusFile();
    serviceManager.ready();

    const int status = app->exec();
    (void)status;
    // From here on the interface is going away; "ok" must not outlive it.
    startup::removeStatusFile();
    serviceManager.stopping();

    bridge->stop();
    bridge->quit();
    bridge->wait();
    bridge->release();
    for (int queue : startQueues)
        wexo_cmd_delete_queue(queue);
    // The splash thread idles in its event loop; it ends while the application still exists.
    splash->quit();
    splash->wait();

    bridge.reset();
    home.reset();
    touch.reset();
    view.reset();
    // The services outlive every page; they go once the view that used them has gone, so that
    // the tone thread closes its stream and nothing is left behind.
    delete slides;
    delete system;
    delete media;
    media = nullptr;
    app.reset();
    splash.reset();
    delete uicf;
    uicf = nullptr;
    return 0;
}
