#pragma once

#include "core/network/needs_client_html.h"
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
class HttpClient;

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
    explicit HtmlFetchCancelledException(const QString &reason = QStringLiteral("user_cancelled"))
        : std::runtime_error(reason.toStdString()), m_reason(reason)
    {
    }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// A page (or a request made from it) gave no answer within its time limit.
class HtmlFetchTimeoutException : public std::runtime_error
{
public:
    explicit HtmlFetchTimeoutException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A site check stood in front of the page asked for. `kind`: "interactive", "block" or "autoStuck".
class CloudflareChallengeException : public std::runtime_error
{
public:
    CloudflareChallengeException(const QString &url, const QString &kind)
        : std::runtime_error(QStringLiteral("challenge (%1) at %2").arg(kind, url).toStdString()), url(url), kind(kind)
    {
    }
    QString url;
    QString kind;
};

// The site's chapter-list request made from inside its page failed.
class ListApiException : public std::runtime_error
{
public:
    explicit ListApiException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The NovelUpdates chapter-list request made from inside its series page failed (no post id, an HTTP error, an
// answer that is no chapter list, or no answer in time).
class NovelUpdatesChapterListException : public std::runtime_error
{
public:
    explicit NovelUpdatesChapterListException(const QString &message)
        : std::runtime_error(message.toStdString()), message(message)
    {
    }
    QString message;
};

// Why a wtr-lab chapter page showed no chapter text: a chapter without the asked translation, a page that
// wants a signed-in reader, a site check, or nothing recognisable.
enum class WtrLabGate { chapterLocked, notLoggedIn, turnstile, unknown };
QString toString(WtrLabGate gate);

class WtrLabNotRenderedException : public std::runtime_error
{
public:
    explicit WtrLabNotRenderedException(WtrLabGate gate)
        : std::runtime_error(QStringLiteral("wtr-lab chapter not rendered (gate=%1)").arg(toString(gate)).toStdString()), gate(gate)
    {
    }
    WtrLabGate gate;
};

// A page reached by following a link: where it ended and its HTML.
struct FetchedPage {
    QString finalUrl;
    QString html;
};

// A page fetched while waiting for a selector: whether the element appeared with text, and the page's HTML.
struct WaitedPage {
    bool found = false;
    QString html;
};

// The service's answer to a posted chapter-list page or list-API response.
struct ParseChapterListResponse {
    int pageNum = 0;
    int received = 0;
    int assembled = 0;
    bool isComplete = false;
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

// The answer of a request made from inside a loaded page.
struct WebViewRawResponse {
    int status = 0;                      // 0 when the page gave none
    QString finalUrl;                    // the requested address when the page gave none
    QByteArray body;
    std::optional<QString> contentType;
};

// A request made from inside a page failed there, or its answer did not arrive whole.
class WebViewRawFetchException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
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
    // Cancels fetches in flight and parks the hidden browser (nothing while there is none).
    virtual void shutdown() {}
    // The bytes of an image loaded with the cookies the site gave the embedded browser.
    virtual QCoro::Task<QByteArray> fetchImageBytes(QString url);
    // Loads `pageUrl` hidden and performs the site's chapter-list request from inside it; the response text.
    virtual QCoro::Task<QString> fetchListApiHidden(QString pageUrl, QString listApiUrl, QString method,
                                                    QMap<QString, QString> headers, QJsonObject body);
    // Loads `pageUrl` hidden (one page at a time), then requests `url` from inside it with the site's
    // credentials: the method, the optional body and the headers (minus those the browser owns: origin,
    // referer, user-agent, content-length, host, connection, cookie, accept-encoding). A redirect that leaves
    // `pageUrl`'s host (or a subdomain of it) is refused. HtmlFetchTimeoutException when the page or the answer
    // takes too long, WebViewRawFetchException when the request fails in the page.
    virtual QCoro::Task<WebViewRawResponse> fetchRawFromPageContext(std::optional<QString> body,
                                                                    QList<QPair<QString, QString>> headers, QString method,
                                                                    QString pageUrl, QString url);
    // Loads the page in the visible full-window dialog, where the user can pass a site check, and gives its
    // HTML. HtmlFetchCancelledException "user_cancelled" when the user cancels, "no_navigator" when no
    // window can show the dialog (always, without the embedded browser).
    virtual QCoro::Task<QString> fetchVisible(QString url);
    // The list-API request of fetchListApiHidden, made from the page shown in the visible dialog.
    virtual QCoro::Task<QString> fetchVisibleListApi(QString pageUrl, QString listApiUrl, QString method,
                                                     QMap<QString, QString> headers, QJsonObject body);
    // Hidden fetch that waits (at most 20 s, checking every 300 ms) for `selector` to hold text.
    virtual QCoro::Task<WaitedPage> fetchHiddenWaitFor(QString selector, QString url);
    // The chapter list of a NovelUpdates series page, requested from inside the page (hidden, or in the
    // visible dialog). NovelUpdatesChapterListException when the request fails.
    virtual QCoro::Task<QString> fetchNovelUpdatesChapterListHidden(QString url);
    virtual QCoro::Task<QString> fetchVisibleNovelUpdatesChapterList(QString url);
    // The external chapter page a NovelUpdates chapter link leads to (hidden, or in the visible dialog, which
    // fails with HtmlFetchCancelledException "no_extnu_capture" when nothing was captured).
    virtual QCoro::Task<FetchedPage> fetchExtnuChapterHidden(QString url);
    virtual QCoro::Task<FetchedPage> fetchVisibleExtnuChapter(QString url);
    // The rendered chapter of a wtr-lab page. The gates notLoggedIn and chapterLocked fail at once with
    // WtrLabNotRenderedException; other gates, site checks and time-outs go to the visible dialog when
    // `allowVisible`, else fail.
    virtual QCoro::Task<QString> fetchWtrLabRenderedHtml(QString url, bool allowVisible = true);
    // Shows the wtr-lab sign-in page in the visible dialog; true once signed in, false when cancelled or no
    // window can show it.
    virtual QCoro::Task<bool> openWtrLabLogin();
    // Asks the user whether to sign in to wtr-lab and, when agreed, shows the sign-in page as openWtrLabLogin
    // does; false when declined.
    virtual QCoro::Task<bool> promptAndOpenWtrLabLogin();
};

// Posting fetched pages to the service for extraction. Pages are capped at kMaxHtmlChars, cover bytes at
// kMaxCoverBytes; novel keys are percent-encoded into the paths.
class ByoHtmlService
{
public:
    static constexpr qsizetype kMaxHtmlChars = 10485760;
    static constexpr qsizetype kMaxCoverBytes = 8388608;
    // Pages longer than this in UTF-8 go gzip-packed when that is smaller.
    static constexpr qsizetype kPackAboveBytes = 4095;

    // `api` null: the shared client of DioClient.
    explicit ByoHtmlService(HttpClient *api = nullptr) : m_api(api) {}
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

    static ParseBodyResponse readParseBody(const QJsonValue &answer);
    static ParseChapterListResponse readChapterList(const QJsonValue &answer);
    // Whether the bytes start like an image this program shows (JPEG, PNG, GIF, WebP, AVIF, BMP).
    static bool looksLikeImage(const QByteArray &bytes);
    static QByteArray gzip(const QByteArray &data);

private:
    HttpClient &api();
    HttpClient *m_api = nullptr;
};

struct ClientRecipe;
struct RecipeBodyResult;

// One recipe run: the body, or the failure's reason and detail.
struct RecipeRunOutcome {
    QString host;
    int version = 0;
    std::optional<QString> text;
    std::optional<QString> title;
    std::optional<QString> nextUrl;
    std::optional<QString> prevUrl;
    std::optional<QString> failureReason;
    QString failureDetail;
    // {"version", "reason"} of a failed run, none for a success.
    std::optional<QJsonObject> failurePayload() const;
};

// The last recipe run, for the debug screen.
struct RecipeLastRun {
    QString host;
    int version = 0;
    qint64 atMs = 0;
    qint64 durationMs = 0;
    QString url;
    std::optional<QString> failureReason;
    int textLength = 0;
};

// Site recipes run on the client: the verified recipe for a chapter page, the run that cuts the page, and the
// per-chapter memory of fallbacks and forced failures (the chapter reload leaves one for the next extraction).
class RecipeChapterResolver
{
public:
    virtual ~RecipeChapterResolver() = default;
    static RecipeChapterResolver &instance();
    static std::unique_ptr<RecipeChapterResolver> create(AppScope &);
    // Whether recipe-first loading is on (remote configuration "recipe_first_enabled", default true).
    virtual bool recipeFirst() const;
    // The verified recipe for a chapter page, or none (fell back earlier, or no usable recipe). A refused recipe's
    // RecipeFailure propagates; other failures are logged and give none.
    QCoro::Task<std::optional<ClientRecipe>> recipeFor(RecipeHint hint, int idx, QString novelKey);
    // Cuts a page with a recipe. Texts shorter than the manifest's minimum fail "too_short"; with `waitedOk`
    // false, "too_short" and "container_missing" become "wait_for_timeout". With `report` the outcome also goes
    // to analytics ("recipe_ok" / "recipe_fallback").
    RecipeRunOutcome run(const ClientRecipe &recipe, const QString &html, const QString &url, bool waitedOk = true,
                         bool report = true);
    // The same, with the parse and the selection on the recipe worker (which holds its own copy of the page), so
    // the calling thread's event loop keeps turning; the outcome is logged and reported on the calling thread.
    QCoro::Task<RecipeRunOutcome> runOffThread(ClientRecipe recipe, QString html, QString url, bool waitedOk = true,
                                               bool report = true);
    std::optional<RecipeLastRun> lastRun() const { return m_lastRun; }
    void markFallback(const QString &novelKey, int idx);
    bool fellBack(const QString &novelKey, int idx) const;
    void forceFailure(const QString &novelKey, int idx, int version);
    std::optional<QJsonObject> consumeForcedFailure(const QString &novelKey, int idx);

private:
    void record(const ClientRecipe &recipe, const QString &url, const RecipeRunOutcome &outcome, qint64 ms, bool report);
    static QString chapterKey(const QString &novelKey, int idx);
    QHash<QString, bool> m_fallbacks;
    QHash<QString, QJsonObject> m_forced;
    std::optional<RecipeLastRun> m_lastRun;
};

// The developer override of recipe-first loading ("recipe_debug_recipe_first_override"), else the remote
// configuration flag "recipe_first_enabled".
namespace RecipeDebugSettings {
inline constexpr const char *kOverrideKey = "recipe_debug_recipe_first_override";
bool recipeFirst();
// The stored override, none when the remote flag decides.
std::optional<bool> storedOverride();
// Stores the override; none removes it, so that the remote flag decides again.
void setOverride(std::optional<bool> value);
// The remote configuration flag alone.
bool remoteFlag();
} // namespace RecipeDebugSettings
