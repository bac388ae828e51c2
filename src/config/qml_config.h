// SPDX-License-Identifier: MIT
#ifndef DORIX_QML_CONFIG_H
#define DORIX_QML_CONFIG_H

#include "unique_fd.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <mutex>

#include <cstdio>
#include <memory>

// Read-only view on one key/value file, asked one key at a time. The file stays open and is
// read again from its first line on every lookup, so an in-place edit is seen at once; a file
// replaced under the same path is seen after reload().
//
// Lookups and reload() may run on different threads (the command bridge reloads while pages
// read): both take the object's lock, so a reload never closes the file under a lookup.
class QmlConfig : public QObject
{
    Q_OBJECT

public:
    explicit QmlConfig(const char *path);
    ~QmlConfig() override;

    QString getStr(const char *key);
    int getInt(const char *key);
    int getInt(const QString &key);
    void reload();

public slots:
    QString getStr(QString param);

private:
    // 290 bytes of a line and the terminator: a longer line is read in further pieces.
    static constexpr int LineBufferSize = 291;

    QString lookup(const char *key);

    char line[LineBufferSize] = {};
    QByteArray path;
    UniqueFile file;
    std::mutex lock;
};

#endif
