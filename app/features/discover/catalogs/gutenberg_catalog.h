#pragma once

#include "catalog_answers.h"
#include "catalog_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AppScope;
class HttpClient;

// One book of the public-domain catalogue as a search hit. Books are the same when their ebook numbers are.
struct CatalogBook {
    int id = 0;
    QString title;
    std::optional<QString> author;

    bool operator==(const CatalogBook &other) const { return id == other.id; }

    // Addresses on the catalogue's site (`origin` without a trailing slash). The page address is the source
    // address an imported book keeps, so the library finds the book by it.
    QString pageUrl(const QString &origin) const;
    QString plainEpubUrl(const QString &origin) const;
    QString thumbnailUrl(const QString &origin) const;
    QString coverUrl(const QString &origin) const;
};

struct CatalogPage {
    QList<CatalogBook> books;
    // One-based start of the next page as the feed announces it; none ends paging.
    std::optional<int> nextStart;
};

struct CatalogBookDetails {
    std::optional<QString> summary;
    std::optional<QString> title;
    std::optional<QString> author;
    QStringList languages;
    std::optional<qint64> downloads;
    std::optional<QString> epubUrl;
    std::optional<qint64> epubBytes;
    bool hasEpub = false;
    QStringList subjects;
};

// "Last, First" as "First Last"; any other name as written.
QString gutenbergDisplayAuthor(const QString &name);
// Both throw CatalogFormatError("not an OPDS feed") for a body that is not XML (or declares a document type).
CatalogPage parseGutenbergSearchFeed(const QString &body, bool languageFiltered);
CatalogBookDetails parseGutenbergBookFeed(const QString &body, const QString &origin);

// The public-domain catalogue through the site's OPDS feeds: search pages and what one book offers. Its own HTTP
// client (15 s to connect, 30 s to receive, its own User-Agent); answers remembered for ten minutes.
class GutenbergCatalog
{
public:
    // The largest feed read; the site's pages are a few dozen kilobytes.
    static constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;

    // `origin`: the site's https origin (tests pass a loopback one).
    GutenbergCatalog(QString origin, const Clock &clock);
    ~GutenbergCatalog();

    // The one catalogue of the application, on the configured origin and the application's clock.
    static GutenbergCatalog &instance();
    static std::unique_ptr<GutenbergCatalog> create(AppScope &scope);

    const QString &origin() const { return m_origin; }

    // `language`: a code, or empty for every language; `start`: one-based index of the first result.
    QCoro::Task<CatalogPage> search(QString language, QString query, int start = 1);
    QCoro::Task<CatalogBookDetails> details(int id);

    // The search expression the site is asked for (the trimmed query, then "l." and the language).
    static QString searchExpression(const QString &language, const QString &query);

private:
    QCoro::Task<CatalogPage> fetchSearch(QString expression, QString query, bool languageFiltered, int start);
    QCoro::Task<CatalogBookDetails> fetchDetails(int id);

    QString m_origin;
    std::unique_ptr<HttpClient> m_http;
    CatalogAnswers<CatalogPage> m_searches;
    CatalogAnswers<CatalogBookDetails> m_details;
};
