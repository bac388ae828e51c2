// SPDX-License-Identifier: MIT
#include "xml_list_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlFile>
#include <QQmlInfo>
#include <QThreadPool>
#include <QVector>

#include <functional>
#include <iterator>
#include <QtQml>

void XmlRole::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void XmlRole::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

void XmlRole::setIsKey(bool isKey)
{
    if (isKey == m_isKey)
        return;
    m_isKey = isKey;
    emit isKeyChanged();
}

XmlListModel::XmlListModel(QObject *parent)
    : QAbstractListModel(parent), m_delivery(std::make_shared<Delivery>())
{
    m_delivery->model = this;
}

XmlListModel::~XmlListModel()
{
    {
        std::lock_guard<std::mutex> lock(m_delivery->mutex);
        m_delivery->model = nullptr;
    }
    abortFetch();
}

int XmlListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant XmlListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const QVariantList &row = m_rows.at(index.row());
    const int column = role - Qt::UserRole;
    return column >= 0 && column < row.size() ? row.at(column) : QVariant();
}

// From the role objects rather than the rows, so that a view set up before the first load
// already knows the names; a change of roles reloads and so resets the model.
QHash<int, QByteArray> XmlListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + i, m_roles.at(i)->name().toUtf8());
    return names;
}

// What the rows come from: every change reloads.
template <typename T>
void XmlListModel::assign(T *field, const T &value, void (XmlListModel::*changed)())
{
    if (*field == value)
        return;
    *field = value;
    emit(this->*changed)();
    reload();
}

void XmlListModel::setSource(const QUrl &source)
{
    assign(&m_source, source, &XmlListModel::sourceChanged);
}

void XmlListModel::setXml(const QString &xml)
{
    assign(&m_xml, xml, &XmlListModel::xmlChanged);
}

void XmlListModel::setQuery(const QString &query)
{
    assign(&m_query, query, &XmlListModel::queryChanged);
}

void XmlListModel::setNamespaceDeclarations(const QString &declarations)
{
    assign(&m_namespaceDeclarations, declarations, &XmlListModel::namespaceDeclarationsChanged);
}

QQmlListProperty<XmlRole> XmlListModel::roleObjects()
{
    return QQmlListProperty<XmlRole>(this, nullptr, &XmlListModel::appendRole,
                                     &XmlListModel::roleCount, &XmlListModel::roleAt,
                                     &XmlListModel::clearRoles);
}

void XmlListModel::appendRole(QQmlListProperty<XmlRole> *list, XmlRole *role)
{
    auto *model = static_cast<XmlListModel *>(list->object);
    if (!role)
        return;
    model->m_roles.append(role);
    connect(role, &XmlRole::nameChanged, model, &XmlListModel::reload);
    connect(role, &XmlRole::queryChanged, model, &XmlListModel::reload);
    connect(role, &XmlRole::isKeyChanged, model, &XmlListModel::reload);
    model->reload();
}

XmlRole *XmlListModel::roleAt(QQmlListProperty<XmlRole> *list, ListSize index)
{
    return static_cast<XmlListModel *>(list->object)->m_roles.value(index);
}

XmlListModel::ListSize XmlListModel::roleCount(QQmlListProperty<XmlRole> *list)
{
    return ListSize(static_cast<XmlListModel *>(list->object)->m_roles.size());
}

void XmlListModel::clearRoles(QQmlListProperty<XmlRole> *list)
{
    auto *model = static_cast<XmlListModel *>(list->object);
    for (XmlRole *role : qAsConst(model->m_roles))
        role->disconnect(model);
    model->m_roles.clear();
    model->reload();
}

QVariant XmlListModel::get(int index) const
{
    if (index < 0 || index >= count())
        return QVariant();
    QVariantMap object;
    const QVariantList &row = m_rows.at(index);
    for (int i = 0; i < m_rowRoles.size() && i < row.size(); ++i)
        object.insert(m_rowRoles.at(i).name, row.at(i));
    return object;
}

void XmlListModel::componentComplete()
{
    m_complete = true;
    reload();
}

// Every change of what the rows come from lands here; the load itself runs from the event
// loop, so that a page setting several properties at once costs one load, and the page sees
// Loading before Ready or Error, as it did with QtQuick 1, where a worker thread did the work.
void XmlListModel::reload()
{
    if (!m_complete)
        return;
    ++m_generation;
    abortFetch();
    if (m_xml.isEmpty() && m_source.isEmpty()) {
        m_loadQueued = false;
        clearRows();
        m_errorString.clear();
        setProgress(0.0);
        setStatus(Null);
        return;
    }
    setProgress(m_xml.isEmpty() ? 0.0 : 1.0);
    setStatus(Loading);
    if (m_loadQueued)
        return;
    m_loadQueued = true;
    QMetaObject::invokeMethod(this, "load", Qt::QueuedConnection);
}

QStringList XmlListModel::roleQueries() const
{
    QStringList queries;
    for (const RoleSpec &role : m_loadingRoles)
        queries.append(role.query);
    return queries;
}

void XmlListModel::load()
{
    if (!m_loadQueued)
        return; // overtaken by a change that needs no load
    m_loadQueued = false;
    m_loadingRoles.clear();
    for (const XmlRole *role : qAsConst(m_roles))
        m_loadingRoles.append({role->name(), role->query(), role->isKey()});

    const QString refused =
        dorix::xmlquery::checkQueries(m_namespaceDeclarations, m_query, roleQueries());
    if (!refused.isEmpty()) {
        fail(refused);
        return;
    }
    // QtQuick 1 gave the inline document precedence over the source.
    if (!m_xml.isEmpty()) {
        evaluateInBackground(m_xml);
        return;
    }
    QUrl url = m_source;
    if (QQmlContext *context = qmlContext(this))
        url = context->resolvedUrl(url);
    const QString local = QQmlFile::urlToLocalFileOrQrc(url);
    if (!local.isEmpty()) {
        QFile file(local);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot open %1: %2").arg(url.toString(), file.errorString()));
            return;
        }
        evaluateDocument(&file, url);
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    if (url.isRelative() || !engine || !engine->networkAccessManager()) {
        fail(QStringLiteral("cannot fetch %1").arg(url.toString()));
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/xml,*/*");
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's default; Qt 5 would report a feed that moved as an empty document.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
#endif
    m_reply = engine->networkAccessManager()->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            [this, url](qint64 received, qint64 total) {
                if (received > kMaxDocumentBytes) {
                    abortFetch();
                    failTooLarge(url);
                    return;
                }
                if (total > 0)
                    setProgress(qreal(received) / qreal(total));
            });
    connect(m_reply, &QNetworkReply::finished, this, &XmlListModel::replyFinished);
}

void XmlListModel::abortFetch()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Aborting emits finished at once; this model has stopped listening by then.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void XmlListModel::replyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("cannot fetch %1: %2")
                 .arg(reply->url().toString(), reply->errorString()));
        return;
    }
    evaluateDocument(reply, reply->url());
}

void XmlListModel::evaluateDocument(QIODevice *device, const QUrl &url)
{
    const QByteArray document = device->read(kMaxDocumentBytes + 1);
    if (document.size() > kMaxDocumentBytes) {
        failTooLarge(url);
        return;
    }
    setProgress(1.0);
    evaluateInBackground(document);
}

// A feed of some hundred kilobytes takes a visible while to parse on the device, so that is
// done on the thread pool, as QtQuick 1 did; only the rows come back to this thread. A result
// that a later change has overtaken is dropped.
// Qt's thread pool orders the hand-over of a job with locks taken inside Qt, which is not built
// with ThreadSanitizer: in such a build the job states that order itself, so that what the job
// reads of what this thread wrote is still checked.
// The job reads nothing of its own before it has taken over, so the order is stated on one
// address of the process's.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
static char handOverPoint;
#define DORIX_HAND_OVER() __tsan_release(&handOverPoint)
#define DORIX_TAKE_OVER() __tsan_acquire(&handOverPoint)
#else
#define DORIX_HAND_OVER()
#define DORIX_TAKE_OVER()
#endif

template <typename Document> void XmlListModel::evaluateInBackground(const Document &document)
{
    const quint64 generation = m_generation;
    const std::shared_ptr<Delivery> delivery = m_delivery;
    const QString declarations = m_namespaceDeclarations;
    const QString rowQuery = m_query;
    const QStringList roles = roleQueries();
    std::function<void()> job = [=] {
        DORIX_TAKE_OVER();
        auto result = dorix::xmlquery::evaluate(document, declarations, rowQuery, roles);
        // Held while posting, so that the model cannot be destroyed between the check and
        // the post; once it is gone, nothing is posted.
        std::lock_guard<std::mutex> lock(delivery->mutex);
        if (!delivery->model)
            return;
        // The event loop owns the event from here on.
        QCoreApplication::postEvent(delivery->model, new ResultEvent(generation, std::move(result)));
    };
    DORIX_HAND_OVER();
    QThreadPool::globalInstance()->start(std::move(job));
}

void XmlListModel::customEvent(QEvent *event)
{
    if (event->type() != ResultEvent::eventType()) {
        QAbstractListModel::customEvent(event);
        return;
    }
    // The job built the event while holding the delivery lock; taking it here orders what the
    // job wrote before what this thread reads in a way ThreadSanitizer sees, since the event
    // queue's own locks are inside Qt. It is never held for long: only around one post.
    { std::lock_guard<std::mutex> lock(m_delivery->mutex); }
    const auto *result = static_cast<ResultEvent *>(event);
    if (result->generation == m_generation)
        apply(result->result);
}

void XmlListModel::failTooLarge(const QUrl &url)
{
    fail(QStringLiteral("%1 is larger than %2 bytes").arg(url.toString()).arg(kMaxDocumentBytes));
}

void XmlListModel::apply(const dorix::xmlquery::QueryResult &result)
{
    if (!result.ok()) {
        fail(result.error);
        return;
    }
    const int before = count();
    bool keyed = false;
    for (const RoleSpec &role : qAsConst(m_loadingRoles))
        keyed = keyed || role.isKey;
    if (!keyed || m_loadingRoles != m_rowRoles || !mergeKeyedRows(result.rows))
        replaceRows(result.rows);
    m_rowRoles = m_loadingRoles;
    m_errorString.clear();
    if (count() != before)
        emit countChanged();
    setStatus(Ready);
}

void XmlListModel::fail(const QString &message)
{
    clearRows();
    m_errorString = message;
    qmlWarning(this).noquote() << message;
    setStatus(Error);
}

void XmlListModel::clearRows()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
    emit countChanged();
}

void XmlListModel::replaceRows(const QList<QVariantList> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// QtQuick 1's key roles: a reload keeps the rows whose key values it finds again, removes the
// rest and inserts the new ones, so that a view of a feed refreshed in place does not rebuild
// every delegate. Returns false, changing nothing, when the kept rows came back in another
// order; the caller then replaces all rows.
bool XmlListModel::mergeKeyedRows(const QList<QVariantList> &rows)
{
    QVector<int> keyColumns;
    for (int i = 0; i < m_rowRoles.size(); ++i)
        if (m_rowRoles.at(i).isKey)
            keyColumns.append(i);
    const auto keyOf = [&keyColumns](const QVariantList &row) {
        QString key;
        for (int column : keyColumns) {
            const QString value = row.value(column).toString();
            key += QString::number(value.size()) + QLatin1Char(':') + value;
        }
        return key;
    };

    QHash<QString, int> unclaimed;
    for (const QVariantList &row : rows)
        ++unclaimed[keyOf(row)];
    QVector<bool> keepOld(m_rows.size(), false);
    QStringList keptKeys;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString key = keyOf(m_rows.at(i));
        int &left = unclaimed[key];
        if (left > 0) {
            --left;
            keepOld[i] = true;
            keptKeys.append(key);
        }
    }
    QHash<QString, int> kept;
    for (const QString &key : qAsConst(keptKeys))
        ++kept[key];
    QVector<bool> matchedNew(rows.size(), false);
    QStringList matchedKeys;
    for (int j = 0; j < rows.size(); ++j) {
        const QString key = keyOf(rows.at(j));
        int &left = kept[key];
        if (left > 0) {
            --left;
            matchedNew[j] = true;
            matchedKeys.append(key);
        }
    }
    if (matchedKeys != keptKeys)
        return false;

    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (keepOld.at(i)) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !keepOld.at(i))
            --i;
        const int first = i + 1;  // the run of rows not kept is first..last
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(std::next(m_rows.begin(), first), std::next(m_rows.begin(), last + 1));
        endRemoveRows();
    }
    for (int j = 0; j < rows.size();) {
        if (matchedNew.at(j)) {
            ++j;
            continue;
        }
        const int first = j;
        while (j < rows.size() && !matchedNew.at(j))
            ++j;
        beginInsertRows(QModelIndex(), first, j - 1);
        for (int k = first; k < j; ++k)
            m_rows.insert(k, rows.at(k));
        endInsertRows();
    }
    for (int j = 0; j < rows.size(); ++j) {
        if (matchedNew.at(j) && m_rows.at(j) != rows.at(j)) {
            m_rows[j] = rows.at(j);
            emit dataChanged(index(j), index(j));
        }
    }
    return true;
}

void XmlListModel::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void XmlListModel::setProgress(qreal progress)
{
    if (qFuzzyCompare(progress + 1.0, m_progress + 1.0))
        return;
    m_progress = progress;
    emit progressChanged(progress);
}

void registerXmlListModelTypes(const char *uri, int versionMajor, int versionMinor)
{
    qmlRegisterType<XmlListModel>(uri, versionMajor, versionMinor, "XmlListModel");
    qmlRegisterType<XmlRole>(uri, versionMajor, versionMinor, "XmlRole");
}
