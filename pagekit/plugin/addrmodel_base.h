// SPDX-License-Identifier: MIT
#ifndef PAGEKIT_ADDRMODEL_BASE_H
#define PAGEKIT_ADDRMODEL_BASE_H

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QVariant>
#include <QVariantList>

// The base of the address-book stand-in (PlimAddrModel.qml): the list model the views show, and
// the model's signal CallRecv, which QML cannot declare because its name begins with a capital
// letter. The QML stand-in decides the rows and hands them over whole.
class AddrModelBase : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit AddrModelBase(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces every row; each row is a map with the keys name, phone, addr and group.
    Q_INVOKABLE void setStandInRows(const QVariantList &rows);

signals:
    void CallRecv(QVariant data);

private:
    QVariantList rows;
};

#endif
