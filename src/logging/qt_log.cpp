// SPDX-License-Identifier: MIT
#include "qt_log.h"

#include <QByteArray>

#include <atomic>
#include <cstring>
#include <syslog.h>

namespace logging
{

namespace
{

std::atomic<MessageRewriter> installedRewriter{nullptr};
QtMessageHandler qtHandler = nullptr;

int priorityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LOG_ERR;
    }
    return LOG_ERR;
}

bool endsWith(const char *text, const char *suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// The pages' console (console.log and friends).
bool fromConsole(const QMessageLogContext &context)
{
    return context.category &&
           (std::strcmp(context.category, "qml") == 0 || std::strcmp(context.category, "js") == 0);
}

// The pages' console and the engine's errors about a page file.
bool fromQml(const QMessageLogContext &context)
{
    return fromConsole(context) ||
           (context.file && (endsWith(context.file, ".qml") || endsWith(context.file, ".js")));
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const MessageRewriter rewrite = installedRewriter.load();
    const QString text = rewrite ? rewrite(type, context, message) : message;
    // A page's console.log is its author's tracing, often one line per command: it stays on
    // standard error. What a page means to log it logs through plimSystem; its warnings and
    // errors, and the engine's, go to syslog. Before Qt's handler, which does not return from a
    // fatal message.
    if (!(type == QtDebugMsg && fromConsole(context)))
        syslog(priorityOf(type), "%s%s", fromQml(context) ? "[qml] " : "[dorix] ",
               text.toLocal8Bit().constData());
    if (qtHandler)
        qtHandler(type, context, text);
}

} // namespace

bool setMessageRewriter(MessageRewriter rewriter)
{
    MessageRewriter none = nullptr;
    return rewriter && installedRewriter.compare_exchange_strong(none, rewriter);
}

void installQtMessageHandler()
{
    if (qtHandler)
        return;
    // Qt returns its default handler when none was installed before.
    qtHandler = qInstallMessageHandler(handle);
}

} // namespace logging
