// SPDX-License-Identifier: MIT
#include "qml_addrmodel.h"

#include "addressbook_parser.h"
#include "unique_fd.h"

#include <QStringView>

#include <cstdio>
#include <memory>
#include <syslog.h>
#include <utility>

QmlAddrModel::QmlAddrModel(QObject *parent) : QAbstractListModel(parent), currentCount(0) {}

QmlAddrModel::~QmlAddrModel() = default;

QHash<int, QByteArray> QmlAddrModel::roleNames() const
{
    return {
        {NameRole, QByteArrayLiteral("name")},
        {PhoneRole, QByteArrayLiteral("phone")},
        {AddrRole, QByteArrayLiteral("addr")},
        {GroupRole, QByteArrayLiteral("group")},
    };
}

// The rows hang off the root only: a row has no children of its own, so a valid parent counts 0
// (a view that walks the tree would otherwise find every row again below each row).
int QmlAddrModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shownEntries.size());
}

QVariant QmlAddrModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= shownEntries.size())
        return QVariant();
    const Entry &entry = shownEntries.at(row);
    switch (role) {
    case NameRole:
        return entry.name();
    case PhoneRole:
        return entry.phone();
    case AddrRole:
        return entry.addr();
    case GroupRole:
        return entry.group();
    default:
        return QVariant();
    }
}

void QmlAddrModel::addEntryToModel(const Entry &entry)
{
    const int row = rowCount(QModelIndex());
    beginInsertRows(QModelIndex(), row, row);
    shownEntries.append(entry);
    endInsertRows();
}

void QmlAddrModel::addEntry(const Entry &entry, bool show)
{
    allEntries.append(entry);
    if (show)
        addEntryToModel(entry);
}

// Empty ranges (rows 0 to -1) are not announced: Qt's views and checks take such a range as a
// fault, and skipping it leaves the views with the same rows.
void QmlAddrModel::resetAddressbook()
{
    if (!shownEntries.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        shownEntries.clear();
        endRemoveRows();
    }
    if (!allEntries.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(allEntries.size()) - 1);
        shownEntries = allEntries;
        endInsertRows();
    }
}

void QmlAddrModel::updateAddress(QString letter)
{
    if (letter.isEmpty()) {
        resetAddressbook();
        currentCount = rowCount();
        return;
    }

    if (!shownEntries.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        shownEntries.clear();
        endRemoveRows();
    }
    // Every match is its own single-row insertion at the end, in file order.
    for (const Entry &entry : std::as_const(allEntries)) {
        if (isSearchFound(entry.name(), letter))
            addEntryToModel(entry);
    }
    currentCount = rowCount();
}

// True when a word of `name` starts with `text`, ignoring case. Words are the runs between
// spaces (U+0020 only; a TAB is part of a word), so a text holding a space never matches. The
// words are looked at in place rather than split out: this runs for every record on every
// keystroke.
bool QmlAddrModel::isSearchFound(QString name, QString text)
{
    const QChar *chars = name.constData();
    const qsizetype length = name.size();
    const QChar space(QLatin1Char(' '));
    qsizetype pos = 0;
    while (pos < length) {
        while (pos < length && chars[pos] == space)
            ++pos;
        const qsizetype start = pos;
        while (pos < length && chars[pos] != space)
            ++pos;
        if (pos > start &&
            QStringView(chars + start, pos - start).startsWith(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int QmlAddrModel::getCurrentCount()
{
    return currentCount;
}

// Appends the records of the file: what the model holds stays, and records loaded while a
// search is in force are shown whether they match or not.
bool QmlAddrModel::loadFromFile(const QString &input_name)
{
    // File names are 8-bit text, as everything the process reads: Latin-1 both ways.
    const QByteArray path = input_name.toLatin1();
    const UniqueFile file(std::fopen(path.constData(), "r"));
    if (!file) {
        syslog(LOG_DEBUG, "[dorix] Dorix: cannot open addressbook file");
        return false;
    }

    char line[ADDR_LINE_SIZE];
    char name[ADDR_NAME_SIZE];
    char phone[ADDR_PHONE_SIZE];
    char addr[ADDR_ADDR_SIZE];
    char group[ADDR_GROUP_SIZE];
    // End of file and a read error both end the reading; what was read stays.
    while (std::fgets(line, ADDR_LINE_SIZE, file.get())) {
        if (!read_address_details(line, name, phone, addr, group))
            continue;
        addEntry(Entry(QString::fromLatin1(name), QString::fromLatin1(phone),
                       QString::fromLatin1(addr), QString::fromLatin1(group)),
                 true);
    }
    return true;
}
