// SPDX-License-Identifier: MIT
#ifndef DORIX_QUICK1_COMPAT_MODULE_H
#define DORIX_QUICK1_COMPAT_MODULE_H

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace quick1
{

// The module the translation of a QtQuick 1 text imports ("dorix.quick1" 1.0): the elements
// QtQuick 2 no longer has under their QtQuick 1 meaning, and the functions the translated text
// calls. Registered once, before the first page loads.
void registerCompatModule();

// `Quick1` in that module.
class Quick1Functions : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The text of `Qt.createQmlObject`, translated when it imports QtQuick 1.
    Q_INVOKABLE QString translate(const QString &qml) const;
    // QtQuick 1's `Qt.isQtObject`, gone since Qt 5.
    Q_INVOKABLE bool isQtObject(const QJSValue &value) const;
    // A URL computed at run time, resolved against `base` (the directory of the file that
    // computed it) as QtQuick 1 did; empty, absolute and non-text values are left as they are.
    Q_INVOKABLE QVariant resolvedUrl(const QVariant &value, const QUrl &base) const;
    // What `Qt.include` of a page reports: the script itself is imported by the translation.
    Q_INVOKABLE QJSValue include(const QString &script, const QJSValue &callback = QJSValue());
};

} // namespace quick1

#endif
