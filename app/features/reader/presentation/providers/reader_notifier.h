#pragma once

#include "core/database/query_watcher.h"
#include "core/database/tables/generated/highlights_table.h"
#include "core/network/needs_client_html.h"
#include "core/state/keyed_registry.h"
#include "features/auth/data/progress_flusher.h"
#include "features/byo/domain/client_fetch.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/reader/data/chapter_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <exception>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class CancelToken;
class ChapterService;
class HtmlFetcher;
class NeedsClientHtmlException;
class ProgressFlusher;
class QTimer;

// The chapter a reader shows.
struct ReaderChapterState {
    QString familyKey;
    int chapterIdx = 0;
    QString chapterTitle;
    QString content;
    bool fromCache = false;
    QList<HighlightLocal> highlights;
    int chapterCount = 0;
    double savedScrollPercent = 0;
    bool showRecap = false;
    std::optional<QString> bookTitle;
    std::optional<QString> coverUri;
    std::optional<int> pendingHighlightOffset;
    bool explicitNav = false;
    int scrollJumpSerial = 0;
};

// A stored chapter that can be shown without the network.
struct CachedChapter {
    QString content;
    bool fromCache = true;
    QList<HighlightLocal> highlights;
    QString title;
};

// The state of one open reader: a web novel (family key = novel key) or an imported book ("book:" + book key).
// It opens the first chapter (restoring the saved place), finds each chapter's body in the order of its
// sources, moves between chapters, saves the reading position and holds the open chapter's highlights.
//
// Overlapping chapter requests: the latest one wins; an earlier build that finishes later is dropped.
// Position writes go to the one database worker in call order.
class AppDatabase;

// Writes the reading place of a family key (a novel key, or "book:" and a book key) as the reader does, for
// whoever owns the place while the reader holds back (speech).
QCoro::Task<> writeReadingPlace(AppDatabase &db, QString familyKey, int chapterIdx, double fraction, bool touch = true);

class ReaderNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(int chapterIdx READ shownChapterIdx NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(int errorChapterIdx READ errorChapterIdx NOTIFY stateChanged)
    // The shown chapter for QML (empty or zero while none is shown).
    Q_PROPERTY(QString familyKey READ familyKey CONSTANT)
    Q_PROPERTY(bool isBook READ isBook CONSTANT)
    Q_PROPERTY(bool hasChapter READ hasChapter NOTIFY stateChanged)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY stateChanged)
    Q_PROPERTY(QString content READ content NOTIFY stateChanged)
    Q_PROPERTY(bool fromCache READ fromCache NOTIFY stateChanged)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY stateChanged)
    Q_PROPERTY(double savedScrollPercent READ savedScrollPercent NOTIFY stateChanged)
    Q_PROPERTY(bool showRecap READ showRecap NOTIFY stateChanged)
    Q_PROPERTY(QString bookTitle READ bookTitle NOTIFY stateChanged)
    Q_PROPERTY(QString coverUri READ coverUri NOTIFY stateChanged)
    // -1 when no highlight waits to be scrolled to.
    Q_PROPERTY(int pendingHighlightOffset READ pendingHighlightOffset NOTIFY stateChanged)
    Q_PROPERTY(bool explicitNav READ explicitNav NOTIFY stateChanged)
    Q_PROPERTY(int scrollJumpSerial READ scrollJumpSerial NOTIFY stateChanged)
    // Each highlight as {id, start, end, color, note}.
    Q_PROPERTY(QVariantList highlights READ highlightsList NOTIFY stateChanged)

public:
    enum class Status { loading, data, error };
    Q_ENUM(Status)

    // `db` and `service` null: the application's.
    ReaderNotifier(QString familyKey, int initialIdx, AppDatabase *db = nullptr, ChapterService *service = nullptr,
                   QObject *parent = nullptr);
    ~ReaderNotifier() override;

    QString familyKey() const { return m_familyKey; }
    bool isBook() const { return m_isBook; }
    QString key() const { return m_key; }

    Status status() const { return m_status; }
    const std::optional<ReaderChapterState> &state() const { return m_state; }
    std::exception_ptr error() const { return m_error; }
    QString errorMessage() const { return m_errorMessage; }
    // The chapter whose build failed (-1 without an error).
    int errorChapterIdx() const { return m_errorIdx; }
    int shownChapterIdx() const { return m_state ? m_state->chapterIdx : -1; }
    // Completes when the current build has ended (data or error).
    QCoro::Task<> settled();

    // Navigation.
    QCoro::Task<> goToChapter(int idx, std::optional<double> scrollPercent = std::nullopt,
                              std::optional<int> pendingHighlightOffset = std::nullopt, bool jump = false);
    QCoro::Task<> jumpToHighlight(int idx, int offset, bool jump = false);
    void setActiveChapter(int idx, QString content, bool fromCache, QList<HighlightLocal> highlights, QString title);
    bool takeSeamlessAdvance();
    QCoro::Task<std::optional<CachedChapter>> peekCachedChapter(int idx);
    void noteChapterListened(int idx);
    void clearParseFailureCache();
    // Rebuilds the reader from its first chapter request.
    void invalidate();
    // After a failed load: forgets the pinned extraction failures and asks again for what failed (a move, a
    // reload or the opening), so the reader stays on the chapter that failed.
    void retryFailedLoad();

    // Position.
    // A place at or past this share of a chapter has its end in view.
    static constexpr double kChapterEndFraction = 0.999;
    void saveProgress(int idx, double fraction);
    QCoro::Task<> flushProgress();
    QCoro::Task<> writeProgressToDb(int idx, double fraction);
    QCoro::Task<std::optional<RemoteReadingPosition>> checkRemoteProgress();
    QCoro::Task<> goToRemotePosition(RemoteReadingPosition position);
    void jumpToScrollPercent(double fraction);

    // Highlights.
    QCoro::Task<QList<HighlightLocal>> loadHighlights(int idx);
    QCoro::Task<> addHighlight(int idx, int start, int end, QString color, std::optional<QString> note = std::nullopt);
    QCoro::Task<> updateHighlight(qint64 id, std::optional<QString> color, std::optional<QString> note);
    QCoro::Task<> removeHighlight(qint64 id);
    QCoro::Task<> refreshCurrentHighlights();
    void clearPendingHighlight();

    // Chapter text.
    QCoro::Task<QList<QPair<QString, QVariant>>> chapterReportContext(int idx);
    QCoro::Task<> reloadChapterFromServer(int idx);
    // Prefetches the two chapters after `idx` (the continuous reader, after appending).
    QCoro::Task<> prefetchFrom(int idx);
    // Chapter indexes whose prefetch is running.
    QSet<int> prefetchesInFlight() const { return m_prefetching; }
    // The recipe hint the current recipe manifest has for a page's host (tried without "www." first, then as
    // given); none when the manifest is missing or unusable. Does not refresh the manifest.
    static std::optional<RecipeHint> recipeHintFor(const QString &url);

    // QML face of the shown chapter.
    bool hasChapter() const { return m_state.has_value(); }
    QString chapterTitle() const;
    QString content() const;
    bool fromCache() const;
    int chapterCount() const;
    double savedScrollPercent() const;
    bool showRecap() const;
    QString bookTitle() const;
    QString coverUri() const;
    int pendingHighlightOffset() const;
    bool explicitNav() const;
    int scrollJumpSerial() const;
    QVariantList highlightsList() const;

    // From QML: the operations are started and not awaited; a failure is logged.
    Q_INVOKABLE void openChapter(int idx);
    Q_INVOKABLE void openChapterAt(int idx, double scrollPercent);
    Q_INVOKABLE void openHighlight(int idx, int offset);
    Q_INVOKABLE void recordProgress(int idx, double fraction) { saveProgress(idx, fraction); }
    Q_INVOKABLE void flush();
    Q_INVOKABLE void jumpToPercent(double fraction) { jumpToScrollPercent(fraction); }
    Q_INVOKABLE void retry() { retryFailedLoad(); }
    Q_INVOKABLE void prefetchAfter(int idx);
    Q_INVOKABLE void highlight(int idx, int start, int end, const QString &color);
    Q_INVOKABLE void recolorHighlight(qint64 id, const QString &color);
    Q_INVOKABLE void annotateHighlight(qint64 id, const QString &note);
    Q_INVOKABLE void deleteHighlight(qint64 id);
    Q_INVOKABLE void pendingHighlightShown() { clearPendingHighlight(); }
    Q_INVOKABLE void reloadChapter(int idx);

signals:
    void stateChanged();

private:
    AppDatabase &db();
    ChapterService &service();
    void start();
    // The shown state takes the stored chapter (or section) count whenever the store's changes.
    void followStoredCount();
    // The "reader_open" event, with the novel's source host when it has one; started without waiting.
    void logReaderOpen();
    void setLoading();
    void setData(ReaderChapterState state);
    void setError(std::exception_ptr error, int idx);
    QCoro::Task<> runBuild(quint64 serial, int idx, bool restoreScroll, std::optional<double> overrideScroll,
                           std::optional<int> pendingHighlight, bool explicitNav);
    QCoro::Task<ReaderChapterState> buildState(int idx, bool restoreScroll, std::optional<double> overrideScroll,
                                               std::optional<int> pendingHighlight, bool explicitNav);
    QCoro::Task<ReaderChapterState> buildBookState(int idx, bool restoreScroll, std::optional<double> overrideScroll,
                                                   std::optional<int> pendingHighlight, bool explicitNav);
    QCoro::Task<ChapterResult> resolveChapterContent(int idx);
    QCoro::Task<ChapterResult> resolveViaByoHtml(NeedsClientHtmlException exception, int idx, ContentVariant variant);
    // The chapter page fetched on the client (NovelUpdates link, wtr-lab, recipe or plain page) and cut by the
    // recipe or the service.
    QCoro::Task<ChapterResult> extractClientPage(HtmlFetcher &fetcher, NeedsClientHtmlException exception, int idx,
                                                 ContentVariant variant);
    // The chapter through the recipe of its page's host, before the CDN and the service; none when no recipe
    // gives a body (never fails).
    QCoro::Task<std::optional<ChapterResult>> tryRecipeFirst(int idx, ContentVariant variant);
    QCoro::Task<ContentVariant> variantForRead(int idx);
    QCoro::Task<ChapterResult> fallBackToDefaultVariant(int idx, ContentVariant variant);
    QCoro::Task<std::optional<QPair<QString, QString>>> readCachedBody(int idx);
    // A stored chapter's (or book section's) text and title, never fetched; none when not stored.
    QCoro::Task<std::optional<QPair<QString, QString>>> readStoredBody(int idx);
    QCoro::Task<QList<HighlightLocal>> liveHighlights(int idx);
    QCoro::Task<> refreshHighlights(int idx);
    void creditChapterLeft(int oldIdx, bool countSeamless);
    void autoMarkRead(int idx);
    void handOffPrefetch(int idx);
    QCoro::Task<> prefetchAdjacent(int idx);
    // What the novels row says about where the novel's pages come from.
    struct NovelSource {
        QString sourceUrl;
        bool isByoHtml = false;
    };
    QCoro::Task<> prefetchOne(int j, ContentVariant variant, NovelSource source);
    QCoro::Task<> prefetchChapter(int j, ContentVariant variant, NovelSource source);
    QCoro::Task<bool> prefetchFromCdn(int j, ChapterListingEntry entry, QString cdnUrl, ContentVariant variant);
    QCoro::Task<> prefetchFromSource(int j, ChapterListingEntry entry, bool isByoHtml, QString novelSourceUrl, QString url,
                                     ContentVariant variant);
    // The recipe run on a page the hidden browser already rendered; true when the chapter was stored.
    QCoro::Task<bool> persistViaRecipe(int j, ChapterListingEntry entry, QString html, QString url, ContentVariant variant);
    // The page fetched for the host's recipe in the background; true ends the chapter's prefetch (stored or not),
    // false (no recipe) lets the other sources try.
    QCoro::Task<bool> recipePrefetch(int j, ChapterListingEntry entry, QString url, RecipeHint hint, ContentVariant variant);
    // Discovers the chapter listing from the client-fetched list page and seeds the listing cache; one discovery
    // at a time per reader, shared by every caller. True when the cache now holds chapters.
    QCoro::Task<bool> ensureListingCacheSeededFromByo(NeedsClientHtmlException exception, ContentVariant variant);
    void backfillNovelByoFields(QString sourceUrl);

    QString m_familyKey;
    bool m_isBook = false;
    QString m_key;
    int m_initialIdx = 0;
    AppDatabase *m_db = nullptr;
    ChapterService *m_service = nullptr;

    Status m_status = Status::loading;
    std::optional<ReaderChapterState> m_state;
    std::exception_ptr m_error;
    QString m_errorMessage;
    int m_errorIdx = -1;
    // The chapter the running build opens, once it is known (a book's stored place is read first).
    int m_buildingIdx = -1;
    // The request of the last build that failed, for a retry to repeat.
    struct BuildRequest {
        int idx = 0;
        bool restoreScroll = false;
        std::optional<double> overrideScroll;
        std::optional<int> pendingHighlight;
        bool explicitNav = false;
    };
    std::optional<BuildRequest> m_failedBuild;
    quint64 m_buildSerial = 0;

    QHash<int, double> m_scrollByChapter;
    QSet<int> m_ratedChapters;
    QSet<int> m_seamlessCredited;
    // Chapters counted as finished when their end came into view, since they were last entered: leaving one
    // forwards then adds nothing more to the day's chapters and words.
    QSet<int> m_finishedAtEnd;
    bool m_seamlessAdvance = false;
    bool m_marksReanchored = false;
    std::unique_ptr<ProgressFlusher> m_flusher;
    // The novel's chapter count (a book's section count) as stored: the reader can open before it is stored
    // (the welcome novel while it is being seeded, a book still coming down), and a refresh changes it.
    std::unique_ptr<QueryWatcher<std::optional<qint64>>> m_storedCount;
    std::optional<int> m_pendingIdx;
    std::optional<double> m_pendingPct;
    QTimer *m_bookSaveTimer = nullptr;
    QSet<int> m_prefetching;
    struct PendingDiscovery {
        bool done = false;
        bool seeded = false;
    };
    std::shared_ptr<PendingDiscovery> m_discovery;
    std::shared_ptr<CancelToken> m_prefetchCancel;
};

// One reader per (family key, initial chapter index) while something holds it.
class ReaderNotifiers
{
public:
    using Key = QPair<QString, int>;
    static ReaderNotifiers &instance();
    static std::unique_ptr<ReaderNotifiers> create(AppScope &);
    ReaderNotifiers();
    std::shared_ptr<ReaderNotifier> acquire(const QString &familyKey, int initialIdx);
    std::shared_ptr<ReaderNotifier> peek(const QString &familyKey, int initialIdx) const;

private:
    KeyedRegistry<Key, ReaderNotifier> m_registry;
};
