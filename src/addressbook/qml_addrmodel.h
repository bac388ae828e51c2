// SPDX-License-Identifier: MIT
#ifndef DORIX_QML_ADDRMODEL_H
#define DORIX_QML_ADDRMODEL_H

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "entry.h"

// The address book as the pages show and search it: every record loaded, and the rows shown,
// which a search rebuilds from them in file order. Instances are created by the QML engine.
class QmlAddrModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The role numbers pages and their views have always used; spelled out, not derived from
    // Qt::UserRole, whose value is not theirs.
    enum Roles {
        NameRole = 33,
        PhoneRole,
        AddrRole,
        GroupRole,
    };

    explicit QmlAddrModel(QObject *parent = nullptr);
    ~QmlAddrModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void CallRecv(QVariant data);

public slots:
    void updateAddress(QString letter);
    int getCurrentCount();
    bool loadFromFile(const QString &input_name);

public:
    bool isSearchFound(QString name, QString text);
    void resetAddressbook();
    void addEntry(const Entry &entry, bool show);
    void addEntryToModel(const Entry &entry);

private:
    QList<Entry> shownEntries;
    QList<Entry> allEntries;
    int currentCount;
};

#endif
