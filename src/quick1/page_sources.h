// SPDX-License-Identifier: MIT
#ifndef DORIX_QUICK1_PAGE_SOURCES_H
#define DORIX_QUICK1_PAGE_SOURCES_H

#include "source_map.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace quick1
{

class SourceServer;

// While it exists, every QML file that imports QtQuick 1, and every JavaScript file such a file
// reaches, is read by Qt translated, under the file's own path: relative URLs, the folder's other
// components and what Qt reports all keep naming the author's files. Nothing is written; the
// translations live in memory, keyed by the file's identity and modification time, so an edited
// page is seen at its next load. Files of Qt's own modules are never looked at.
class PageSources
{
public:
    PageSources();
    ~PageSources();
    PageSources(const PageSources &) = delete;
    PageSources &operator=(const PageSources &) = delete;

    // The message with every place in a translated file ("file:///p/main.qml:12:30") turned
    // into the place of the author's text it came from.
    QString mapMessage(const QString &message) const;
    Location original(const QString &path, Location changed) const;
    // What cannot run in the files translated so far, as "file:line:column: text".
    QStringList problems() const;
    // Whether a file was served translated.
    bool translated(const QString &path) const;

    // The one instance, while it exists; messages are mapped through it.
    static PageSources *instance();

private:
    std::unique_ptr<SourceServer> server;
};

// Whether the page file imports QtQuick 1; a file that cannot be read does not.
bool isQuick1Page(const QString &path);

// What QtQuick 1 allowed a page, set up for a process whose page imports it: XMLHttpRequest
// reads local files (Qt 6 refuses and Qt 5.15 warns unless told otherwise).
void allowQuick1Behaviour();

// Qt's messages (QML warnings and errors) name the author's places in translated files; the
// handler installed before is called with the mapped message.
void installMessageMapping();

} // namespace quick1

#endif
