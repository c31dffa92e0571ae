#pragma once

#include "features/add_novel/domain/novel_preview.h"
#include "features/downloads/data/chapter_listing_service.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class AppScope;

// Client-side page fetching is not part of this build yet: a chapter that needs it fails with this error.
class ClientFetchUnavailableError : public std::runtime_error
{
public:
    ClientFetchUnavailableError() : std::runtime_error("client fetching not available") {}
};

// The user closed the visible page dialog (or no window could show it) before the page was handed over.
class HtmlFetchCancelledException : public std::runtime_error
{
public:
    HtmlFetchCancelledException() : std::runtime_error("user_cancelled") {}
};

// The service's answer to a posted chapter-list page or list-API response.
struct ParseChapterListResponse {
    int received = 0;
    int assembled = 0;
    std::optional<int> chapterCount;
    std::optional<QList<ChapterListingEntry>> chapters;
};

// The service's answer to a posted chapter page.
struct ParseBodyResponse {
    QString content;
    QString chapterUrl;
    std::optional<QString> title;
    std::optional<QString> nextUrl;
    std::optional<QString> prevUrl;
    bool cached = false;
    std::optional<QString> variant;
};

// Fetching pages on the client (embedded browser, plain HTTP). The client-fetch area fills it; until then
// no host has warm cookies and every fetch fails with ClientFetchUnavailableError.
class HtmlFetcher
{
public:
    virtual ~HtmlFetcher() = default;
    static HtmlFetcher &instance();
    static std::unique_ptr<HtmlFetcher> create(AppScope &);
    virtual bool hasWarmCookiesFor(const QString &url) const;
    virtual QCoro::Task<QString> fetchHidden(QString url, bool renderable = false);
    // Plain HTTP of a page; none when nothing usable came (never fails).
    virtual QCoro::Task<std::optional<QString>> snoop(QString url);
    // The bytes of an image loaded with the cookies the site gave the embedded browser.
    virtual QCoro::Task<QByteArray> fetchImageBytes(QString url);
    // Loads `pageUrl` hidden and performs the site's chapter-list request from inside it; the response text.
    virtual QCoro::Task<QString> fetchListApiHidden(QString pageUrl, QString listApiUrl, QString method,
                                                    QMap<QString, QString> headers, QJsonObject body);
};

// Posting fetched pages to the service for extraction. Filled by the client-fetch area.
class ByoHtmlService
{
public:
    virtual ~ByoHtmlService() = default;
    static ByoHtmlService &instance();
    static std::unique_ptr<ByoHtmlService> create(AppScope &);
    virtual QCoro::Task<ParseBodyResponse> parseBody(int chapterNumber, QString chapterUrl, QString html,
                                                     QString novelKey, QString sourceUrl,
                                                     std::optional<QJsonObject> recipeFailure);
    // The chapter entries ("chapters" of the answer) of a posted chapter-list page.
    virtual QCoro::Task<QJsonArray> parseChapterList(QString html, QString novelKey, int pageNum, QString sourceUrl);
    // The whole answer to a posted chapter-list page (counts and entries).
    virtual QCoro::Task<ParseChapterListResponse> parseChapterListResponse(QString html, QString novelKey, int pageNum,
                                                                           QString sourceUrl);
    // The novel described by a posted novel page.
    virtual QCoro::Task<NovelPreview> parseMeta(QString html, QString sourceUrl);
    // Sends cover bytes for the novel; the new cover address, or none. Never fails.
    virtual QCoro::Task<std::optional<QString>> uploadCover(QString novelKey, QByteArray bytes);
};

// Site recipes run on the client. Until the client-fetch area fills it, no recipe is ever offered; the
// per-chapter memory of fallbacks and forced failures is kept here already (the chapter reload uses it).
class RecipeChapterResolver
{
public:
    virtual ~RecipeChapterResolver() = default;
    static RecipeChapterResolver &instance();
    static std::unique_ptr<RecipeChapterResolver> create(AppScope &);
    // Whether recipe-first loading is on (remote configuration "recipe_first_enabled", default true).
    virtual bool recipeFirst() const;
    // Whether a recipe exists for the chapter page (none in this build).
    virtual bool hasRecipeFor(const QString &url, const QString &novelKey, int idx) const;
    void markFallback(const QString &novelKey, int idx);
    bool fellBack(const QString &novelKey, int idx) const;
    void forceFailure(const QString &novelKey, int idx, int version);
    std::optional<QJsonObject> consumeForcedFailure(const QString &novelKey, int idx);

private:
    static QString chapterKey(const QString &novelKey, int idx);
    QHash<QString, bool> m_fallbacks;
    QHash<QString, QJsonObject> m_forced;
};
