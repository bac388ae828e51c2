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
    // Qt 4's Qt::UserRole + 1 to + 4. Qt::UserRole is 256 today, no longer 32, so the numbers
    // are spelled out: they are the ones the pages and their views have always used.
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

    // The meta-object order below (signal, then the three slots) gives the indices the pages
    // rely on: CallRecv 0, updateAddress 1, getCurrentCount 2, loadFromFile 3.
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
