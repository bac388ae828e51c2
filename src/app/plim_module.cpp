// SPDX-License-Identifier: MIT
#include "plim_module.h"

#include <QQmlEngine>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// Written by the build from the QML_* declarations in plim_module.h.
void qml_register_types_vond_plim();
#endif

namespace
{

PlimServices published;

// The singletons are handed out without a parent, which would otherwise make them the engine's,
// deleted with it while main() still owns them.
template <typename Service> Service *keptByCaller(Service *service)
{
    if (service)
        QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

} // namespace

QmlConfig *PlimConfigType::create(QQmlEngine *, QJSEngine *)
{
    return keptByCaller(published.config);
}

QmlSystem *PlimSystemType::create(QQmlEngine *, QJSEngine *)
{
    return keptByCaller(published.system);
}

QmlMedia *PlimMediaType::create(QQmlEngine *, QJSEngine *)
{
    return keptByCaller(published.media);
}

QmlSlide *PlimSlideShowType::create(QQmlEngine *, QJSEngine *)
{
    return keptByCaller(published.slideShow);
}

void registerPlimModule(const PlimServices &services)
{
    published = services;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    qml_register_types_vond_plim();
#else
    const char uri[] = "vond.plim";
    // Qt 5 cannot make a foreign singleton through create(): the instances are registered as
    // they are, which leaves them the caller's as well.
    qmlRegisterType<QmlAddrModel>(uri, 1, 0, "PlimAddrModel");
    qmlRegisterSingletonInstance(uri, 1, 0, "PlimConfig", services.config);
    qmlRegisterSingletonInstance(uri, 1, 0, "PlimSystem", services.system);
    qmlRegisterSingletonInstance(uri, 1, 0, "PlimMedia", services.media);
    qmlRegisterSingletonInstance(uri, 1, 0, "PlimSlideShow", services.slideShow);
#endif
}
