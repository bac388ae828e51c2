// SPDX-License-Identifier: MIT
#ifndef DORIX_PLIM_MODULE_H
#define DORIX_PLIM_MODULE_H

// The module "vond.plim" 1.0 as pages and their tools see it: the address-book model and the
// four services as singletons. The singletons are the very objects also published as the
// context properties plimConfig, plimSystem, plimMedia and plimSlideShow, so old and new pages
// share one state. The structs below declare the types: Qt 6 registers them from these
// declarations, and both builds describe them in the module's qmltypes for qmllint and qmlls.

// The registration code the build writes includes only this header: the types must be complete.
#include "qml_addrmodel.h"
#include "qml_config.h"
#include "qml_media.h"
#include "qml_slide.h"
#include "qml_system.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

struct PlimServices {
    QmlConfig *config = nullptr;
    QmlSystem *system = nullptr;
    QmlMedia *media = nullptr;
    QmlSlide *slideShow = nullptr;
};

// Registers the module's types with the QML engine; before the first page is loaded. The
// services stay owned by the caller and must outlive every engine that uses them.
void registerPlimModule(const PlimServices &services);

struct PlimConfigType {
    Q_GADGET
    QML_FOREIGN(QmlConfig)
    QML_NAMED_ELEMENT(PlimConfig)
    QML_SINGLETON

public:
    static QmlConfig *create(QQmlEngine *, QJSEngine *);
};

struct PlimSystemType {
    Q_GADGET
    QML_FOREIGN(QmlSystem)
    QML_NAMED_ELEMENT(PlimSystem)
    QML_SINGLETON

public:
    static QmlSystem *create(QQmlEngine *, QJSEngine *);
};

struct PlimMediaType {
    Q_GADGET
    QML_FOREIGN(QmlMedia)
    QML_NAMED_ELEMENT(PlimMedia)
    QML_SINGLETON

public:
    static QmlMedia *create(QQmlEngine *, QJSEngine *);
};

struct PlimSlideShowType {
    Q_GADGET
    QML_FOREIGN(QmlSlide)
    QML_NAMED_ELEMENT(PlimSlideShow)
    QML_SINGLETON

public:
    static QmlSlide *create(QQmlEngine *, QJSEngine *);
};

struct PlimAddrModelType {
    Q_GADGET
    QML_FOREIGN(QmlAddrModel)
    QML_NAMED_ELEMENT(PlimAddrModel)
};

// Qt ships no QML description of the model base class; without this the tools cannot resolve
// PlimAddrModel's base and flag every use of it.
struct PlimItemModelBase {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

#endif
