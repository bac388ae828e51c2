// SPDX-License-Identifier: MIT
#include "addressbook_parser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <syslog.h>

namespace
{

// The file is Latin-1: every byte value comes back out unchanged.

// Whitespace at the ends of a line: bytes 9 to 13, the space and the no-break space 0xA0, as the
// address books were always trimmed. Today's QString::trimmed() would also take 0x85, a printable
// character (an ellipsis) in many 8-bit address books, so the set is spelled out here.
bool isLineSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x20 || (u >= 0x09 && u <= 0x0d) || u == 0xa0;
}

QString trimmedLine(const QString &text)
{
    int begin = 0;
    int end = int(text.size());
    while (begin < end && isLineSpace(text.at(begin)))
        ++begin;
    while (end > begin && isLineSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Copies one field with its NUL, cut to the buffer's width when the file holds more: Latin-1 is
// one byte per character, so the cut never splits a character.
void copyField(const QString &field, char *dest, int size)
{
    const QByteArray bytes = field.toLatin1();
    const int length = std::min(int(bytes.size()), size - 1);
    std::memcpy(dest, bytes.constData(), size_t(length));
    dest[length] = '\0';
}

} // namespace

void get_group_name(const char *name, char *group)
{
    group[0] = name[0];
    group[1] = '\0';
}

int read_address_details(char *line, char *name, char *phone, char *addr, char *group)
{
    if (!line) {
        syslog(LOG_DEBUG, "[dorix]  read_address_details() called with NULL, read problem ?");
        return 0;
    }

    const QString text = trimmedLine(QString::fromLatin1(line));
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    const QStringList fields = text.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
#else
    const QStringList fields = text.split(QLatin1Char('\t'), QString::SkipEmptyParts);
#endif
    const int count = int(fields.size());
    if (count < 2) {
        syslog(LOG_DEBUG, "[dorix]  wrong addressbook format, length = %d, content = %s ", count,
               line);
        return 0;
    }

    copyField(fields.at(0), name, ADDR_NAME_SIZE);
    copyField(fields.at(1), phone, ADDR_PHONE_SIZE);
    if (count >= 3)
        copyField(fields.at(2), addr, ADDR_ADDR_SIZE);
    else
        addr[0] = '\0';
    get_group_name(name, group);
    return 1;
}
