// SPDX-License-Identifier: MIT
#ifndef DORIX_QT_LOG_H
#define DORIX_QT_LOG_H

#include <QString>
#include <QtGlobal>

namespace logging
{

// Changes a message of Qt's before it is written anywhere (e.g. to point a QML error at the
// line of the page the author wrote rather than of a file generated from it). Returns the text
// to write.
using MessageRewriter = QString (*)(QtMsgType type, const QMessageLogContext &context,
                                    const QString &message);

// Sets the rewriter; only the first call takes effect (false for any later one), so that a
// component cannot silently replace another's.
bool setMessageRewriter(MessageRewriter rewriter);

// Every message of Qt's keeps going where Qt's handler writes it (standard error), and all but
// the pages' console.log lines also reach syslog: "[qml] " for the QML engine's warnings and
// errors and the pages' console warnings, "[dorix] " for the rest (such as the process's own
// qDebug lines), at the priority matching its type. Call once, early in main().
void installQtMessageHandler();

} // namespace logging

#endif
