// SPDX-License-Identifier: MIT
#ifndef DORIX_XML_LIST_MODEL_H
#define DORIX_XML_LIST_MODEL_H

#include <QAbstractListModel>
#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <mutex>

#include "xml_query.h"

class QIODevice;
class QNetworkReply;

// One column of an XmlListModel: a name for the views and a relative query (see xml_query.h).
class XmlRole : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool isKey READ isKey WRITE setIsKey NOTIFY isKeyChanged)

public:
    explicit XmlRole(QObject *parent = nullptr) : QObject(parent) {}

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool isKey() const { return m_isKey; }
    void setIsKey(bool isKey);

signals:
    void nameChanged();
    void queryChanged();
    void isKeyChanged();

private:
    QString m_name;
    QString m_query;
    bool m_isKey = false;
};

// QtQuick 1's XmlListModel: rows from an XPath query over an XML document given inline (`xml`)
// or fetched from `source`. Local files are read at once; anything else goes through the
// engine's network access manager, so the page's thread never waits for the network.
class XmlListModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString xml READ xml WRITE setXml NOTIFY xmlChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString namespaceDeclarations READ namespaceDeclarations WRITE
                   setNamespaceDeclarations NOTIFY namespaceDeclarationsChanged)
    Q_PROPERTY(QQmlListProperty<XmlRole> roles READ roleObjects)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_CLASSINFO("DefaultProperty", "roles")

public:
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    // A fetched document larger than this is refused rather than held.
    static constexpr qint64 kMaxDocumentBytes = 8 << 20;

    explicit XmlListModel(QObject *parent = nullptr);
    ~XmlListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Status status() const { return m_status; }
    qreal progress() const { return m_progress; }
    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QString xml() const { return m_xml; }
    void setXml(const QString &xml);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString namespaceDeclarations() const { return m_namespaceDeclarations; }
    void setNamespaceDeclarations(const QString &declarations);
    QQmlListProperty<XmlRole> roleObjects();
    int count() const { return int(m_rows.size()); }

    Q_INVOKABLE QString errorString() const { return m_errorString; }
    // The row's roles as a JavaScript object; undefined for a row that does not exist.
    Q_INVOKABLE QVariant get(int index) const;
    Q_INVOKABLE void reload();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void statusChanged(XmlListModel::Status);
    void progressChanged(qreal progress);
    void countChanged();
    void sourceChanged();
    void xmlChanged();
    void queryChanged();
    void namespaceDeclarationsChanged();

private:
    struct RoleSpec {
        QString name;
        QString query;
        bool isKey = false;
        bool operator==(const RoleSpec &o) const
        {
            return name == o.name && query == o.query && isKey == o.isKey;
        }
    };

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    using ListSize = qsizetype;
#else
    using ListSize = int;
#endif
    static void appendRole(QQmlListProperty<XmlRole> *list, XmlRole *role);
    static XmlRole *roleAt(QQmlListProperty<XmlRole> *list, ListSize index);
    static ListSize roleCount(QQmlListProperty<XmlRole> *list);
    static void clearRoles(QQmlListProperty<XmlRole> *list);

    // Invoked by name, queued: the pointer-to-member form allocates a slot object that clang's
    // analyzer cannot follow.
    Q_INVOKABLE void load();
    void abortFetch();
    void replyFinished();
    void evaluateDocument(QIODevice *device, const QUrl &url);
    template <typename Document> void evaluateInBackground(const Document &document);
    void apply(const dorix::xmlquery::QueryResult &result);
    void customEvent(QEvent *event) override;

    // The rows of one evaluation, on their way from the thread pool to the model's thread.
    struct ResultEvent : QEvent {
        ResultEvent(quint64 generation, dorix::xmlquery::QueryResult result)
            : QEvent(eventType()), generation(generation), result(std::move(result))
        {
        }
        static QEvent::Type eventType()
        {
            static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
            return type;
        }
        quint64 generation;
        dorix::xmlquery::QueryResult result;
    };
    QStringList roleQueries() const;
    template <typename T> void assign(T *field, const T &value, void (XmlListModel::*changed)());
    void fail(const QString &message);
    void failTooLarge(const QUrl &url);
    void clearRows();
    void replaceRows(const QList<QVariantList> &rows);
    bool mergeKeyedRows(const QList<QVariantList> &rows);
    void setStatus(Status status);
    void setProgress(qreal progress);

    QList<XmlRole *> m_roles;
    QList<RoleSpec> m_loadingRoles; // the roles of the load under way
    QList<RoleSpec> m_rowRoles;     // the roles the rows were made with
    QList<QVariantList> m_rows;
    QUrl m_source;
    QString m_xml;
    QString m_query;
    QString m_namespaceDeclarations;
    QString m_errorString;
    Status m_status = Null;
    qreal m_progress = 0.0;
    bool m_complete = false;
    bool m_loadQueued = false;
    QPointer<QNetworkReply> m_reply;
    // Counts the changes of what the rows come from; an evaluation started before the last
    // one is stale.
    quint64 m_generation = 0;
    // How an evaluation on the thread pool finds this model, unless it has been destroyed.
    struct Delivery {
        // A standard mutex, which ThreadSanitizer sees (Qt's locks are not instrumented).
        std::mutex mutex;
        XmlListModel *model = nullptr;
    };
    std::shared_ptr<Delivery> m_delivery;
};

// Registers XmlListModel and XmlRole under `uri`.
void registerXmlListModelTypes(const char *uri, int versionMajor, int versionMinor);

#endif
