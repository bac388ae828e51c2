// SPDX-License-Identifier: MIT
// The page check: the page loaded as the process loads it, with everything around it left
// out. No splash, display layers, touch input, command bridge, queues or status file; the
// services are the real classes without device access, so a page's calls meet the real
// signatures and change nothing.

#include "page_check.h"

#include "compat_module.h"
#include "device_access.h"
#include "page_sources.h"
#include "plim_module.h"
#include "qml_config.h"
#include "qml_media.h"
#include "qml_slide.h"
#include "qml_system.h"
#include "startup.h"

#include <QByteArray>
#include <QEventLoop>
#include <QGuiApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace
{

// A frame that does not come within this time means the page cannot be shown; on a working
// machine the first frame of a page takes milliseconds.
constexpr int frameTimeoutMs = 30000;

void report(const QString &file, const QString &text)
{
    std::fprintf(stderr, "dorix: %s: %s\n", file.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
}

} // namespace

int runPageCheck(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dorix --check-page FILE\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);

    // The check runs beside the interface of the device, or on a machine without a display:
    // the offscreen platform draws into memory only, so no framebuffer or input device is
    // opened, and the software renderer needs no GPU. Set here, for this mode alone.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    // Qt sees only the program name: the check's own arguments are not Qt options.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    quick1::registerCompatModule();
    quick1::PageSources quick1Sources;
    quick1::installMessageMapping();
    // The services outlive the view that uses them.
    QmlConfig config(startup::uiConfigPath);
    QmlSystem system(DeviceAccess::None);
    QmlMedia sounds(DeviceAccess::None);
    QmlSlide slides;
    QQuickView view;

    int problems = 0;
    // Run-time errors of the page (a misspelt method, a TypeError in a handler) reach the
    // engine's warnings, which it also prints with file and line.
    QObject::connect(view.engine(), &QQmlEngine::warnings,
                     [&problems](const QList<QQmlError> &warnings) {
                         problems += static_cast<int>(warnings.size());
                     });

    QQmlContext *context = view.rootContext();
    context->setContextProperty(QStringLiteral("plimConfig"), &config);
    context->setContextProperty(QStringLiteral("plimSystem"), &system);
    context->setContextProperty(QStringLiteral("plimMedia"), &sounds);
    context->setContextProperty(QStringLiteral("plimSlideShow"), &slides);
    registerPlimModule({&config, &system, &sounds, &slides});

    // Creating the page runs its bindings and Component.onCompleted handlers; Qt prints the
    // errors of a page that cannot be created.
    if (quick1::isQuick1Page(file))
        quick1::allowQuick1Behaviour();
    view.setSource(QUrl::fromLocalFile(file));
    // What a page written for QtQuick 1 uses that cannot run here, one line each.
    for (const QString &problem : quick1Sources.problems()) {
        std::fprintf(stderr, "dorix: %s\n", problem.toLocal8Bit().constData());
        ++problems;
    }
    QObject *root = view.rootObject();
    if (view.status() != QQuickView::Ready || !root) {
        // Qt has printed every error it found (a missing module twice over). Its compiler stops
        // at the first error in a file, so a page may hold more than these: qmllint lists them.
        QStringList errors;
        for (const QQmlError &error : view.errors()) {
            if (!errors.contains(error.toString()))
                errors.append(error.toString());
        }
        report(file, QStringLiteral("the page cannot be loaded: %1 error(s)").arg(errors.size()));
        return 1;
    }
    if (root->metaObject()->indexOfMethod("handleSignal(QVariant)") < 0) {
        report(file, QStringLiteral("the page's root object has no function handleSignal(data)"));
        ++problems;
    }

    // What the page queued while it was created (Qt.callLater, queued connections, a Loader
    // given a source in a handler) runs on the event loop before the first frame, and the frame
    // makes the views create their delegates. So the check waits for the first frame, then for
    // one more turn of the event loop for what the frame queued. The page's timers belong to
    // its life on the device, not to its loading, and are not waited for.
    QEventLoop loop;
    bool drawn = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&drawn, &loop] {
        drawn = true;
        loop.quit();
    });
    QTimer frameTimeout;
    frameTimeout.setSingleShot(true);
    QObject::connect(&frameTimeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    view.show();
    frameTimeout.start(frameTimeoutMs);
    loop.exec();
    if (!drawn) {
        report(file, QStringLiteral("the page drew no frame"));
        ++problems;
    }
    // One more turn of the event loop: the timer fires once what is queued now has run.
    frameTimeout.start(0);
    loop.exec();

    if (problems > 0) {
        report(file, QStringLiteral("page check failed: %1 problem(s)").arg(problems));
        return 1;
    }
    return 0;
}
