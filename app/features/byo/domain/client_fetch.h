#pragma once

#include <QCoro/QCoroTask>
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
