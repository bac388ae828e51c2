// SPDX-License-Identifier: MIT
#ifndef DORIX_ENTRY_H
#define DORIX_ENTRY_H

#include <QString>

// One address-book record. It never changes once built; copies share their strings.
class Entry
{
public:
    Entry(const QString &name, const QString &phone, const QString &addr, const QString &group)
        : m_name(name), m_phone(phone), m_addr(addr), m_group(group)
    {
    }

    QString name() const { return m_name; }
    QString phone() const { return m_phone; }
    QString addr() const { return m_addr; }
    QString group() const { return m_group; }

private:
    QString m_name;
    QString m_phone;
    QString m_addr;
    QString m_group;
};

#endif
