// SPDX-License-Identifier: MIT
// The floor under the interface's start-up and frame figures: Qt's QQuickView showing one page,
// with nothing of the interface around it (no splash, services, command queue or touch reader).
// It does what the interface does up to its status file, in the same order: the font
// configuration, the application, the page, full screen, then "ok" in the status file; after
// that it only runs the event loop. bench/device_budget.py starts it in place of the interface
// on the same emulated device, so that the difference between the two is what the interface
// itself adds.
//
//   bare_view PAGE

#include "font_config.h"
#include "startup.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_view PAGE\n");
        return 2;
    }
    startup::loadFontConfiguration();
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    view.showFullScreen();
    startup::writeStatusFile();
    return app.exec();
}
