// SPDX-License-Identifier: MIT
#include "compat_module.h"

#include "translator.h"
#include "xml_list_model.h"

#include <QQmlEngine>
#include <QUrl>
#include <QtQml>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this file-level helper; the static
// library's resources must be registered this way before the qrc: URLs below resolve.
static void initCompatResources()
{
    // The module's QML files live in this static library's resources.
    Q_INIT_RESOURCE(quick1);
}

namespace quick1
{

QString Quick1Functions::translate(const QString &qml) const
{
    // Text without a QtQuick 1 import reaches createQmlObject untouched.
    if (!importsQuick1(qml))
        return qml;
    const Translation translation = quick1::translate(qml, SourceKind::Qml);
    // If the text fails to parse, the original is returned, and Qt then reports its own error
    // against it.
    return translation.parsed ? translation.text : qml;
}

bool Quick1Functions::isQtObject(const QJSValue &value) const
{
    return value.isQObject();
}

QVariant Quick1Functions::resolvedUrl(const QVariant &value, const QUrl &base) const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const bool text = value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QUrl;
#else
    const bool text = value.type() == QVariant::String || value.type() == QVariant::Url;
#endif
    if (!text)
        return value;
    const QUrl url(value.toString());
    if (url.isEmpty() || !url.isRelative())
        return value;
    return base.resolved(url);
}

QJSValue Quick1Functions::include(const QString &script, const QJSValue &callback)
{
    Q_UNUSED(script);
    // qjsEngine finds the engine that owns this singleton; without one, no result object can be
    // built.
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue result = engine->newObject();
    result.setProperty(QStringLiteral("OK"), 0);
    result.setProperty(QStringLiteral("LOADING"), 1);
    result.setProperty(QStringLiteral("NETWORK_ERROR"), 2);
    result.setProperty(QStringLiteral("EXCEPTION"), 3);
    // Status is always OK (0), and the callback runs at once with this same object.
    result.setProperty(QStringLiteral("status"), 0);
    if (callback.isCallable())
        QJSValue(callback).call({result});
    return result;
}

void registerCompatModule()
{
    // Guards against registering the types and resources a second time.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    initCompatResources();
    const char *uri = compatModule;
    // The callback makes a new Quick1Functions for each engine that asks for the singleton.
    qmlRegisterSingletonType<Quick1Functions>(uri, 1, 0, "Quick1",
                                              [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                  return new Quick1Functions;
                                              });
    qmlRegisterType(QUrl(QStringLiteral("qrc:/dorix/quick1/FontLoader.qml")), uri, 1, 0,
                    "FontLoader");
    qmlRegisterType(QUrl(QStringLiteral("qrc:/dorix/quick1/LayoutItem.qml")), uri, 1, 0,
                    "LayoutItem");
    // QtQuick 1's XmlListModel took XPath; Qt 6's takes element names only.
    registerXmlListModelTypes(uri, 1, 0);
}

} // namespace quick1
