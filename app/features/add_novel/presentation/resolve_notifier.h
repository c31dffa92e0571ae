#pragma once

#include "core/database/query_watcher.h"
#include "core/network/http_types.h"
#include "features/add_novel/data/resolve_service.h"
#include "features/add_novel/domain/novel_preview.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppScope;
class AppDatabase;
class NeedsClientHtmlException;
struct ParseChapterListResponse;

struct ResolveIdle {
    bool operator==(const ResolveIdle &) const = default;
};
struct ResolveLoading {
    bool operator==(const ResolveLoading &) const = default;
};
struct ResolveNeedsHtml {
    bool operator==(const ResolveNeedsHtml &) const = default;
};
struct ResolveSuccess {
    NovelPreview preview;
    bool chaptersLoading = true;
    QList<ChapterHeading> chapters;
    bool isByoHtml = false;
    bool operator==(const ResolveSuccess &) const = default;
};
struct ResolveError {
    QString message;
    bool operator==(const ResolveError &) const = default;
};
using ResolveState = std::variant<ResolveIdle, ResolveLoading, ResolveNeedsHtml, ResolveSuccess, ResolveError>;

// Gives the HTML of a page as loaded where the user can pass a site check; fails with
// HtmlFetchCancelledException when the user cancels.
using ProvideHtml = std::function<QCoro::Task<QString>(QString url)>;

// A set of novel keys that publishes a new set on every change.
class NovelKeySet : public QObject
{
    Q_OBJECT
public:
    QSet<QString> keys() const { return m_keys; }
    bool contains(const QString &key) const { return m_keys.contains(key); }
    void markLoading(const QString &key);
    void markDone(const QString &key);

signals:
    void changed();

private:
    QSet<QString> m_keys;
};

// Novels whose chapter titles are being loaded after a resolve; the novel page's chapter sync skips them.
class ChaptersLoadingNovels : public NovelKeySet
{
    Q_OBJECT
public:
    static ChaptersLoadingNovels &instance();
    static std::unique_ptr<ChaptersLoadingNovels> create(AppScope &);
};

// Novels whose refused cover is being uploaded from the client.
class CoverUploadingNovels : public NovelKeySet
{
    Q_OBJECT
public:
    static CoverUploadingNovels &instance();
    static std::unique_ptr<CoverUploadingNovels> create(AppScope &);
};

// Chapter counts learnt while resolving, by novel key. Entries are only ever set, never removed.
class ResolvedChapterCounts : public QObject
{
    Q_OBJECT
public:
    static ResolvedChapterCounts &instance();
    static std::unique_ptr<ResolvedChapterCounts> create(AppScope &);
    QHash<QString, int> counts() const { return m_counts; }
    std::optional<int> countFor(const QString &key) const;
    void set(const QString &key, int count);

signals:
    void changed();

private:
    QHash<QString, int> m_counts;
};

struct NovelCoverState {
    QString coverUrl;
    std::optional<QString> cdnCoverUrl;
    bool operator==(const NovelCoverState &) const = default;
};
// The cover fields of a library novel, following every change of its row; none while there is no row.
std::unique_ptr<QueryWatcher<std::optional<NovelCoverState>>> watchNovelCover(AppDatabase &db, const QString &novelKey,
                                                                              QObject *parent = nullptr);

// The state machine behind the add-novel sheet: resolve an address (falling back to client-fetched HTML),
// load chapter titles and upload a refused cover in the background, and add the novel to the library.
class ResolveNotifier : public QObject
{
    Q_OBJECT
public:
    static ResolveNotifier &instance();
    static std::unique_ptr<ResolveNotifier> create(AppScope &);
    ResolveNotifier();
    ~ResolveNotifier() override;

    // The deployment's own domains: covers there (or on a subdomain) are never uploaded from the client.
    // The setting "own_cover_domains" (a string list) replaces the default.
    static QStringList ownCoverDomains();
    static constexpr const char *kOwnCoverDomainsKey = "own_cover_domains";

    const ResolveState &state() const { return m_state; }

    // Never fail: failures end in ResolveError. Only the newest of these may set the state.
    QCoro::Task<> resolve(QString url, ProvideHtml provideHtml);
    QCoro::Task<> resolveWithHtml(QString html, ProvideHtml provideHtml, std::optional<QString> prefetchedChapterListHtml,
                                  QString url);
    // Passes the failure of the library write on; the state then stays as it was.
    QCoro::Task<> addToLibrary(NovelPreview preview);
    ResolveState reset();
    QCoro::Task<> fetchCoverFromClientIfMissing(QString coverUrl, QString novelKey, QString pageUrl);

    static bool isHostileCoverUrl(const QString &coverUrl);
    // The short name of an HTTP failure's kind that the sheet shows ("connection timeout", ...).
    static QString failureKind(const std::exception &e);

    // Background steps, public so that their tests can run them to their end.
    QCoro::Task<> fetchChaptersInBackground(QString novelKey);
    QCoro::Task<bool> seedChaptersViaListApi(QString novelKey, NeedsClientHtmlException exception);
    QCoro::Task<bool> applyParsedChapterList(QString novelKey, ParseChapterListResponse response, bool markByo = false);
    QCoro::Task<> seedNovelUpdatesChapters(QString html, QString novelKey, QString pageUrl);
    QCoro::Task<> uploadHostileCover(QString novelKey, QString coverUrl, QString pageUrl);

    // How many background steps are still running.
    int backgroundTasks() const { return *m_running; }

signals:
    void stateChanged();

private:
    void setState(ResolveState state);
    // Sets the state only while `generation` is still the newest resolve.
    bool setStateFor(quint64 generation, ResolveState state);
    const ResolveSuccess *successFor(const QString &novelKey) const;
    QCoro::Task<> resolveVia(quint64 generation, QString url, ProvideHtml provideHtml);
    QCoro::Task<> resolveViaByoHtml(quint64 generation, NeedsClientHtmlException exception, ProvideHtml provideHtml);
    void onResolveSuccess(quint64 generation, const NovelPreview &preview, bool isByoHtml = false,
                          std::optional<QString> prefetchedChapterListHtml = std::nullopt,
                          std::optional<QString> sourceUrlOverride = std::nullopt);
    void track(QCoro::Task<> task);

    ResolveState m_state = ResolveIdle{};
    quint64 m_generation = 0;
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
    // Cancelled when the notifier goes: the background requests end with it.
    std::shared_ptr<CancelToken> m_stop = std::make_shared<CancelToken>();
};
