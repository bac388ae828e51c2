// SPDX-License-Identifier: MIT
#include "addrmodel_base.h"

#include <QVariantMap>

namespace
{

// The roles of the device's model, by name; the numbers are the device's too.
enum Roles {
    // The following roles take 34, 35 and 36 in turn.
    NameRole = 33,
    PhoneRole,
    AddrRole,
    GroupRole,
};

} // namespace

AddrModelBase::AddrModelBase(QObject *parent) : QAbstractListModel(parent) {}

int AddrModelBase::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

QVariant AddrModelBase::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    // The role is turned into its name, which is then used as the key into the row's map. Role 34,
    // for example, reads the row's "phone" entry, and an unknown role returns an empty QVariant.
    const QByteArray name = roleNames().value(role);
    if (name.isEmpty())
        return QVariant();
    return rows.at(index.row()).toMap().value(QString::fromLatin1(name));
}

QHash<int, QByteArray> AddrModelBase::roleNames() const
{
    return {{NameRole, "name"}, {PhoneRole, "phone"}, {AddrRole, "addr"}, {GroupRole, "group"}};
}

void AddrModelBase::setStandInRows(const QVariantList &newRows)
{
    // A full reset tells views to drop every cached row, because the count and the contents can
    // both change at once.
    beginResetModel();
    rows = newRows;
    endResetModel();
}
