// SPDX-License-Identifier: MIT
// The compiled part of the page test kit's module "vond.plim": only what QML cannot declare.

#include "addrmodel_base.h"

#include <QQmlExtensionPlugin>
#include <QtQml>

class PlimStandInsPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
    void registerTypes(const char *uri) override
    {
        qmlRegisterType<AddrModelBase>(uri, 1, 0, "PlimAddrModelBase");
    }
};

#include "plugin.moc"
