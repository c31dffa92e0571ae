#pragma once

#include "catalog_answers.h"
#include "catalog_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class AppScope;
class HttpClient;

using CatalogDuration = std::chrono::milliseconds;

// One recorded audiobook of the archive as a search hit; items are the same when their identifiers are.
struct AudiobookCatalogItem {
    QString identifier;
    QString title;
    std::optional<QString> author;
    std::optional<CatalogDuration> duration;

    bool operator==(const AudiobookCatalogItem &other) const { return identifier == other.identifier; }

    // The item's page on the archive (`origin` without a trailing slash): the source address an imported
    // audiobook keeps, by which the library finds it.
    QString pageUrl(const QString &origin) const;
    QString thumbnailUrl(const QString &origin) const;
    // The item a stored page address names, or none for another site's address or an empty identifier.
    static std::optional<AudiobookCatalogItem> fromPageUrl(const std::optional<QString> &url, const QString &origin,
                                                           const QString &title, const std::optional<QString> &author);
};

struct AudiobookCatalogPage {
    QList<AudiobookCatalogItem> items;
    std::optional<int> nextPage;
};

struct AudiobookCatalogPart {
    QString url;
    QString title;
    std::optional<CatalogDuration> duration;
    std::optional<qint64> size;
};

struct AudiobookCatalogDetails {
    QList<AudiobookCatalogPart> parts;
    std::optional<QString> description;
    std::optional<QString> language;
    std::optional<QString> coverUrl;

    // None without parts or when any part lacks its length (or size).
    std::optional<CatalogDuration> duration() const;
    std::optional<qint64> bytes() const;
};

// The catalogue's language codes, in the order the screen offers them, with the archive's values for each.
const QList<QPair<QString, QStringList>> &librivoxLanguages();

QString librivoxSearchQuery(const QString &query, const QString &language);
// Both throw CatalogFormatError with one of "not a search response", "no response", "not an item record",
// "no such item".
AudiobookCatalogPage parseLibrivoxSearch(const QString &body, int page);
AudiobookCatalogDetails parseLibrivoxItem(const QString &body, const QString &identifier, const QString &origin);
// Seconds as a decimal number, or "m:s" / "h:m:s" ("." read as ":"); none for anything else.
std::optional<CatalogDuration> parseArchiveDuration(const std::optional<QString> &text);
// A description's HTML as plain text, without the recordings' boilerplate lines.
std::optional<QString> librivoxPlainDescription(const std::optional<QString> &html);

// Recorded audiobooks through the archive's search and metadata endpoints: search pages and one item's files.
// Its own HTTP client (15 s to connect, 30 s to receive, its own User-Agent); answers remembered ten minutes.
class LibrivoxCatalog
{
public:
    static constexpr int kRows = 30;
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

    LibrivoxCatalog(QString origin, const Clock &clock);
    ~LibrivoxCatalog();

    static LibrivoxCatalog &instance();
    static std::unique_ptr<LibrivoxCatalog> create(AppScope &scope);

    const QString &origin() const { return m_origin; }

    QCoro::Task<AudiobookCatalogPage> search(QString language, QString query, int page = 1);
    QCoro::Task<AudiobookCatalogDetails> details(QString identifier);

private:
    QCoro::Task<AudiobookCatalogPage> fetchSearch(QString expression, int page);
    QCoro::Task<AudiobookCatalogDetails> fetchDetails(QString identifier);

    QString m_origin;
    std::unique_ptr<HttpClient> m_http;
    CatalogAnswers<AudiobookCatalogPage> m_searches;
    CatalogAnswers<AudiobookCatalogDetails> m_details;
};
