#include "qml_addrmodel.h"

// Placeholder until the address book lands.
QmlAddrModel::QmlAddrModel(QObject *parent) : QAbstractListModel(parent) {}
int QmlAddrModel::rowCount(const QModelIndex &) const { return int(shownEntries.size()); }
QVariant QmlAddrModel::data(const QModelIndex &, int) const { return QVariant(); }
QHash<int, QByteArray> QmlAddrModel::roleNames() const { return {}; }
void QmlAddrModel::updateAddress(QString) {}
int QmlAddrModel::getCurrentCount() { return currentCount; }
bool QmlAddrModel::loadFromFile(const QString &) { return false; }
bool QmlAddrModel::isSearchFound(QString, QString) { return false; }
void QmlAddrModel::resetAddressbook() {}
void QmlAddrModel::addEntry(const Entry &, bool) {}
void QmlAddrModel::addEntryToModel(const Entry &) {}
