#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

// One page of a catalogue search as the views see it: the items (maps), their identities, the next page.
struct CatalogSearchPage {
    QVariantList items;
    QStringList ids;
    std::optional<int> next;
};

// `page` appended to `shown`, leaving out items already shown or earlier in the same page.
CatalogSearchPage appendNewItems(CatalogSearchPage shown, const CatalogSearchPage &page);

// One search of a free catalogue (a language, "" for all, and the submitted query): its first page, further pages
// on request, and its failures. A new language or query starts a fresh search; answers of an old one are dropped.
// A failed further page is asked again only by loadMore from its retry button.
class CatalogSearchModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY keyChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY keyChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "failed", "ready"
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool loadMoreFailed READ loadMoreFailed NOTIFY changed)
public:
    ~CatalogSearchModel() override;

    QString language() const { return m_language; }
    void setLanguage(const QString &language);
    QString query() const { return m_query; }
    // Kept trimmed.
    void setQuery(const QString &query);
    QString status() const { return m_status; }
    QVariantList items() const;
    bool hasMore() const { return m_shown.next.has_value(); }
    bool loadingMore() const { return m_loadingMore; }
    bool loadMoreFailed() const { return m_loadMoreFailed; }

    // Starts the search again from its first page.
    Q_INVOKABLE void retry();
    // Fetches the next page when there is one and none is on its way.
    Q_INVOKABLE void loadMore();

signals:
    void keyChanged();
    void changed();

protected:
    // `tag`: the log lines' tag. The first search starts once QML has set the key.
    CatalogSearchModel(QString tag, QObject *parent);
    // The page that starts at `start` (the first page is 1).
    virtual QCoro::Task<CatalogSearchPage> fetchPage(QString language, QString query, int start) = 0;
    // A fetched item as shown: the words a catalogue adds to its facts are made here, in the language of the
    // moment, never kept in the fetched page.
    virtual QVariantMap worded(QVariantMap item) const { return item; }

private:
    void start();
    static QCoro::Task<> runFirst(CatalogSearchModel *self, std::shared_ptr<int> current, int generation);
    static QCoro::Task<> runMore(CatalogSearchModel *self, std::shared_ptr<int> current, int generation, int start);

    QString m_tag;
    QString m_language;
    QString m_query;
    QString m_status = QStringLiteral("loading");
    CatalogSearchPage m_shown;
    bool m_loadingMore = false;
    bool m_loadMoreFailed = false;
    bool m_started = false;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
