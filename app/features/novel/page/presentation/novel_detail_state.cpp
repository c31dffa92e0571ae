/*
 * Backs the novel page with the live data of one novel. Watchers deliver the row and the reading
 * position, and the getters derive their texts from these on each read. The warm-up, the reset of
 * the new-chapter badge, the translation and the first quick links wait until pageShown finds a
 * row. Coroutines may outlive the page, so those that come back to it go through a QPointer or the
 * shared alive flag, and quick-link answers also carry a generation number. Actions hand their
 * work to services, and results that the page must react to come back as signals.
 */
#include "features/novel/page/presentation/novel_detail_state.h"

#include "core/state/started_task.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/sql_value.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/router/route_table.h"
#include "features/byo/data/byo_keep_alive.h"
#include "features/byo/domain/client_fetch.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/downloads/data/epub_export_notifier.h"
#include "features/library/data/library_service.h"
#include "features/library/domain/reading_status.h"
#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/library/presentation/providers/library_notifier.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "features/novel/chapters/data/novel_update_checker.h"
#include "features/novel/meta/presentation/novel_cover_controller.h"
#include "features/novel/meta/presentation/novel_metadata_translation.h"
#include "features/novel/page/data/novel_warm_up.h"
#include "features/novel/page/domain/novel_page_rules.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reading.h"
#include "features/settings/hub/share_app_service.h"
#include "shared/utils/content_variant.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"
#include "shared/utils/text_utils.h"
#include "l10n/localizations.h"

#include <QTimer>

#include <utility>

namespace {
const QString kTag = QStringLiteral("NovelDetail");
} // namespace

// Null services stand for the shared ones, which are looked up at the point of use and not here.
NovelDetailState::NovelDetailState(QObject *parent) : NovelDetailState(nullptr, nullptr, nullptr, nullptr, parent) {}

NovelDetailState::NovelDetailState(AppDatabase *db, ChapterListingService *listing, NovelUpdateChecker *checker,
                                   ByoWebviewKeepAlive *keepAlive, QObject *parent)
    : QObject(parent), m_db(db), m_listing(listing), m_checker(checker), m_keepAlive(keepAlive)
{
    // The status word is made when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &NovelDetailState::rowChanged);
    connect(&LibraryShelfPreferences::instance(), &LibraryShelfPreferences::changed, this,
            &NovelDetailState::showRibbonsChanged);
}

// The flag goes false first, so a warm-up callback that still runs stops before it reads a member.
// The web view hold is given back here because no later row can trigger its release.
NovelDetailState::~NovelDetailState()
{
    *m_alive = false;
    releaseKeepAlive();
}

AppDatabase &NovelDetailState::db() const
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

// The translation object for the new key is put in place before watch(), since
// syncMetadataTranslation does nothing while the object's key and m_key differ. Quick links are
// reloaded only for a page already shown; otherwise pageShown loads them.
void NovelDetailState::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit novelKeyChanged();
    m_translation = key.isEmpty() ? nullptr : NovelMetadataTranslations::instance().acquire(key);
    emit translationChanged();
    watch();
    if (m_shown)
        loadQuickLinks();
}

// The old watchers are dropped before new ones are made, so a late update for the former key
// cannot arrive as a row of the new one. An empty key leaves nothing watched.
void NovelDetailState::watch()
{
    m_rowWatcher.reset();
    m_progress.reset();
    if (m_key.isEmpty())
        return;
    auto watcher = db().watchNovelByKey(m_key);
    // Taken before the move into m_rowWatcher. The lambda may keep the raw pointer because only
    // this watcher's own signal runs it.
    auto *typed = watcher.get();
    connect(typed, &QueryWatcherBase::updated, this, [this, typed] { onRow(typed->value()); });
    // The row already held is kept, but phase() reports the error until onRow clears it with the
    // next result.
    connect(typed, &QueryWatcherBase::failed, this, [this](const QString &error) {
        m_error = error;
        emit rowChanged();
    });
    m_rowWatcher = std::move(watcher);
    m_progress = std::make_unique<ReadingProgressWatch>(m_key, &db());
    connect(m_progress.get(), &ReadingProgressWatch::changed, this, [this] {
        m_lastReadIndex = m_progress->chapterIdx();
        emit positionChanged();
    });
}

void NovelDetailState::setRowForTests(std::optional<NovelLocal> row)
{
    onRow(std::move(row));
}

void NovelDetailState::setReadingIndexForTests(std::optional<int> index)
{
    m_lastReadIndex = index;
    emit positionChanged();
}

// Takes each result of the row watcher. An empty result still counts as loaded, which is how
// phase() tells a missing novel from one still loading.
void NovelDetailState::onRow(std::optional<NovelLocal> row)
{
    const std::optional<NovelLocal> before = m_row;
    m_loaded = true;
    m_error.clear();
    m_row = std::move(row);
    if (m_row && !m_created) {
        // Creation: decided once, from the first row the page shows.
        m_created = true;
        // Remembered now because clearNewBadge later sets the stored count to 0, and the row that
        // follows no longer tells that there were new chapters.
        m_hadNewChapters = m_row->newChapterCount > 0;
        followKeepAlive();
    } else if (m_row) {
        followKeepAlive();
        if (m_shown) {
            clearNewBadge();
            // Deferred to the event loop, so it runs after the two signals below. With `this` as
            // context the call is dropped if the page is destroyed first. `before` is the copy
            // taken ahead of the move, so old and new texts can be compared.
            if (!before || NovelPage::translationSourceChanged(*before, *m_row))
                QTimer::singleShot(0, this, [this] { syncMetadataTranslation(); });
        }
    }
    emit rowChanged();
    // The capsule subtitle depends on the row's chapter count and author as well as on the index,
    // so a new row also announces the position.
    emit positionChanged();
}

// Can run for each new row: m_release doubles as the sign that a hold exists, so one page never
// takes a second hold and never releases one it does not have.
void NovelDetailState::followKeepAlive()
{
    const bool needed = m_row && NovelPage::needsByoKeepAlive(*m_row);
    if (needed && !m_release) {
        ByoWebviewKeepAlive &keepAlive = m_keepAlive ? *m_keepAlive : ByoWebviewKeepAlive::instance();
        // The object's address in hexadecimal makes the name unique among living pages, so two
        // pages on the same novel hold the web view separately.
        m_release = keepAlive.acquire(QStringLiteral("novel-page-%1").arg(quintptr(this), 0, 16));
    } else if (!needed && m_release) {
        releaseKeepAlive();
    }
}

void NovelDetailState::releaseKeepAlive()
{
    // Moving alone does not promise an empty m_release, so it is cleared explicitly. That happens
    // before the call, so a nested call finds nothing to release and the hold is given back once.
    if (auto release = std::move(m_release)) {
        m_release = nullptr;
        release();
    }
}

// Takes effect once, and only when a row is there. A call before the first row changes nothing, so
// it has to be repeated after the row has arrived.
void NovelDetailState::pageShown()
{
    if (m_shown || !m_row)
        return;
    m_shown = true;
    startWarmUp();
    clearNewBadge();
    syncMetadataTranslation();
    loadQuickLinks();
}

QString NovelDetailState::commentBadge() const
{
    return NovelPage::commentBadgeText(m_comments.count, m_comments.more);
}

bool NovelDetailState::alternatesHighlighted() const
{
    return NovelPage::alternatesBadgeHighlighted(m_alternates, chapterCount());
}

// Each load takes a new generation number, and an answer is kept only while its number is still
// the current one. If key A loads as 1 and key B as 2, a late answer for A compares 1 with 2 and
// is dropped. The two requests are independent: one can fail without touching the other's chip.
void NovelDetailState::loadQuickLinks()
{
    // A failure or a later key leaves the chips as they are: no badge, no other sources.
    const int generation = ++m_quickLinksGeneration;
    // Cleared and announced before any request, so the chips of the former key do not linger. For
    // an empty key or a local novel this is the final state.
    m_comments = {};
    m_alternates.clear();
    emit quickLinksChanged();
    if (m_key.isEmpty() || NovelPage::isLocal(m_key))
        return;
    NovelQuickLinkSources &sources = NovelQuickLinkSources::instance();
    // The lambda captures nothing on purpose: the closure is destroyed at the end of this
    // statement, while parameters are moved into the coroutine frame and last across co_await. A
    // captured value would be gone when the coroutine resumes.
    [](QPointer<NovelDetailState> self, int generation, QCoro::Task<NovelCommentCount> task) -> QCoro::Task<> {
        try {
            const NovelCommentCount count = co_await task;
            if (self && self->m_quickLinksGeneration == generation) {
                self->m_comments = count;
                emit self->quickLinksChanged();
            }
        } catch (...) {
            logLine(kTag, QStringLiteral("comment count failed — ") + describeException(std::current_exception()));
        }
    }(QPointer<NovelDetailState>(this), generation, sources.commentCount(m_key));
    [](QPointer<NovelDetailState> self, int generation, QCoro::Task<QList<NovelAlternate>> task) -> QCoro::Task<> {
        try {
            QList<NovelAlternate> alternates = co_await task;
            if (self && self->m_quickLinksGeneration == generation) {
                self->m_alternates = std::move(alternates);
                emit self->quickLinksChanged();
            }
        } catch (...) {
            logLine(kTag, QStringLiteral("alternates failed — ") + describeException(std::current_exception()));
        }
    }(QPointer<NovelDetailState>(this), generation, sources.alternates(m_key));
}

void NovelDetailState::openAlternateSources()
{
    if (!m_row)
        return;
    NovelQuickLinkSources::instance().showAlternateSourcesSheet(this, chapterCount(), lastReadIndexOrMinus(),
                                                                sourceNameFromUrl(m_row->sourceUrl), m_row->title,
                                                                m_key);
}

// The flag is set before the task starts and is not cleared here, so further calls return at once.
void NovelDetailState::startWarmUp()
{
    if (m_warmUpStarted || !m_row)
        return;
    m_warmUpStarted = true;
    ChapterListingService &listing = m_listing ? *m_listing : ChapterListingService::instance();
    NovelUpdateChecker &checker = m_checker ? *m_checker : NovelUpdateChecker::instance();
    // A weak pointer, so the callbacks do not prolong the flag's life. They must test it before
    // they use `this`; expired and false both mean that the page is gone.
    const std::weak_ptr<bool> alive = m_alive;
    NovelWarmUpPage page;
    page.shown = [alive] { return !alive.expired() && *alive.lock(); };
    // With the page gone this gives no row, and the warm-up falls back to the one it was started
    // with.
    page.currentRow = [this, alive]() -> std::optional<NovelLocal> {
        if (alive.expired() || !*alive.lock())
            return std::nullopt;
        return m_row;
    };
    page.reloadChapters = [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // The chapter sync is restarted before the signal, so whoever reacts to chaptersReloaded
        // meets the restarted one. m_key is read at this moment, not when the warm-up began.
        ChapterSyncService::instance().restart(m_key);
        emit chaptersReloaded();
    };
    // The row is passed by value: the warm-up works on its own copy while m_row goes on changing.
    auto task = warmUpNovelPage(*m_row, listing, checker, std::move(page));
    Q_UNUSED(task);
}

// Writes to the database only and leaves m_row alone; the watcher brings the new count. That row
// has 0 new chapters, so the next call returns at the first test and the write does not repeat
// itself.
void NovelDetailState::clearNewBadge()
{
    if (!m_row || m_row->newChapterCount <= 0)
        return;
    // Not tied to the page: the write finishes even when the page has closed.
    auto write = db().execute(QStringLiteral("UPDATE novels SET new_chapter_count = 0 WHERE novel_key = ?"),
                              {sqlText(m_key)});
    Q_UNUSED(write);
}

void NovelDetailState::syncMetadataTranslation()
{
    // The key comparison keeps one novel's texts from being sent to the translation object of
    // another.
    if (!m_row || !m_translation || m_translation->novelKey() != m_key)
        return;
    const NovelPage::TranslationSource source = NovelPage::translationSource(*m_row);
    auto task = m_translation->ensureNovelText(source.title, source.synopsis);
    Q_UNUSED(task);
}

// The order decides: an error wins even over a row that is held, then comes loading, and only a
// finished read without a row is "missing".
QString NovelDetailState::phase() const
{
    if (!m_error.isEmpty())
        return QStringLiteral("error");
    if (!m_loaded)
        return QStringLiteral("loading");
    return m_row ? QStringLiteral("shown") : QStringLiteral("missing");
}

QString NovelDetailState::displayTitle() const
{
    return m_row ? NovelDisplay::displayTitle(*m_row) : QString();
}

QString NovelDetailState::displayAuthor() const
{
    return m_row ? NovelDisplay::displayAuthor(*m_row) : QString();
}

QString NovelDetailState::displaySynopsis() const
{
    return m_row ? NovelDisplay::displaySynopsis(*m_row) : QString();
}

QString NovelDetailState::displayStatus() const
{
    return m_row ? NovelDisplay::displayStatus(*m_row) : QString();
}

// Chosen by the tone and not by the raw status, so the word and the chip's colour rest on one
// decision.
QString NovelDetailState::statusWord() const
{
    const QString tone = NovelPage::statusTone(displayStatus());
    if (tone == QLatin1String("complete"))
        return L10n::libraryStatusComplete();
    if (tone == QLatin1String("hiatus"))
        return L10n::libraryStatusHiatus();
    return L10n::libraryStatusOngoing();
}

QString NovelDetailState::statusTone() const
{
    return NovelPage::statusTone(displayStatus());
}

QStringList NovelDetailState::tags() const
{
    return m_row ? NovelPage::heroTags(*m_row) : QStringList();
}

QString NovelDetailState::customCoverPath() const
{
    return NovelCoverController::resolveCustomCoverFile(customCoverFile());
}

bool NovelDetailState::showRibbons() const
{
    return LibraryShelfPreferences::instance().showRibbons();
}

bool NovelDetailState::isLocal() const
{
    return NovelPage::isLocal(m_key);
}

QStringList NovelDetailState::offeredVariants() const
{
    return m_row ? NovelPage::offeredVariants(*m_row) : QStringList();
}

// Without a row or a stored variant an empty text goes through the same conversion, so there is
// always a token, and switchVariant can compare against it.
QString NovelDetailState::currentVariant() const
{
    return contentVariantToken(contentVariantFromStored(m_row ? m_row->contentVariant.value_or(QString()) : QString()));
}

bool NovelDetailState::aiUnavailable() const
{
    return m_row && NovelPage::aiUnavailable(*m_row);
}

QString NovelDetailState::variantNoteKey() const
{
    return m_row ? NovelPage::variantNoteKey(*m_row) : QString();
}

QString NovelDetailState::primaryLabel() const
{
    return NovelPage::primaryActionLabel(m_lastReadIndex);
}

int NovelDetailState::primaryChapter() const
{
    return NovelPage::primaryChapterIndex(m_lastReadIndex);
}

QString NovelDetailState::capsuleSubtitle() const
{
    return m_row ? NovelPage::capsuleSubtitle(*m_row, m_lastReadIndex) : QString();
}

bool NovelDetailState::showsStoryButton() const
{
    return NovelPage::showsStoryButton(m_lastReadIndex);
}

bool NovelDetailState::twoPanes(double paneWidth, double windowWidth, double windowHeight)
{
    return NovelPage::twoPanes(paneWidth, windowWidth, windowHeight);
}

double NovelDetailState::leftPaneWidth(double paneWidth)
{
    return NovelPage::leftPaneWidth(paneWidth);
}

// An empty map stands for a divider and keeps its place in the order. Without a translation object
// the translation entry is simply unchecked.
QVariantList NovelDetailState::menuEntries() const
{
    QVariantList out;
    if (!m_row)
        return out;
    for (const NovelPage::MenuEntry &e : NovelPage::actionMenuEntries(*m_row, m_translation && m_translation->optedIn())) {
        if (e.id.isEmpty()) {
            out << QVariantMap();
            continue;
        }
        out << QVariantMap{{QStringLiteral("id"), e.id},
                           {QStringLiteral("labelKey"), e.labelKey},
                           {QStringLiteral("icon"), e.icon},
                           {QStringLiteral("checked"), e.checked},
                           {QStringLiteral("destructive"), e.destructive}};
    }
    return out;
}

QString NovelDetailState::openableSourceUrl(const QString &address)
{
    return NovelPage::openableSourceUrl(address).value_or(QString());
}

bool NovelDetailState::share() const
{
    if (!m_row)
        return false;
    ShareAppService::shareNovel(displayTitle(), displayAuthor(), m_row->sourceUrl);
    return true;
}

bool NovelDetailState::copyTitle() const
{
    return m_row && copyTitleToClipboard(displayTitle());
}

void NovelDetailState::selectVariant(const QString &token)
{
    auto task = switchVariant(token);
    Q_UNUSED(task);
}

// An unknown token, or the one already in use, ends here with nothing written.
QCoro::Task<> NovelDetailState::switchVariant(QString token)
{
    const std::optional<ContentVariant> variant = tryParseContentVariant(token);
    if (!variant || token == currentVariant())
        co_return;
    // Taken before the first co_await, because the page may change its key or be destroyed during
    // the waits; from here on the coroutine uses only these locals and its parameter.
    const QString key = m_key;
    AppDatabase &database = db();
    try {
        // The steps build on each other: the choice is stored, then the fallback marks of the
        // chapters are cleared, then the listing is invalidated. A failing step skips the later
        // ones, so the listing is invalidated only when both writes succeeded.
        auto remember = ChapterService::instance().setNovelVariant(key, *variant);
        co_await remember;
        auto clear = database.execute(
            QStringLiteral("UPDATE chapters SET variant_fallback_from = NULL WHERE novel_key = ?"), {sqlText(key)});
        co_await clear;
        ChapterListingService::instance().invalidate(key);
    } catch (...) {
        logLine(kTag, QStringLiteral("variant switch failed — ") + describeException(std::current_exception()));
    }
}

void NovelDetailState::openWtrLabLogin() const
{
    // Whether the sign-in went through is not needed here: the next AI chapter fetch finds the session.
    auto opening = HtmlFetcher::instance().openWtrLabLogin();
    Q_UNUSED(opening);
}

void NovelDetailState::setReadingStatus(const QString &status)
{
    if (!m_row || status == readingStatus())
        return;
    // An empty text means clearing the status and is passed on as no id at all.
    const std::optional<ReadingStatus> picked =
        ReadingStatuses::fromId(status.isEmpty() ? std::nullopt : std::optional<QString>(status));
    auto task = LibraryService::instance().setReadingStatus({m_key}, picked);
    // The title is read when the call is made, so the message names the novel that was acted on
    // even if the page shows another one by the time the write finishes.
    [](QPointer<NovelDetailState> self, QCoro::Task<QHash<QString, std::optional<QString>>> task, QString title,
       std::optional<ReadingStatus> picked) -> QCoro::Task<> {
        QHash<QString, std::optional<QString>> undo;
        try {
            undo = co_await task;
        } catch (...) {
            logLine(kTag, QStringLiteral("could not set the status — ") + describeException(std::current_exception()));
            co_return;
        }
        // The status is already changed at this point; without the page only the undo and the
        // message are lost.
        if (!self)
            co_return;
        // Stored before the signal, so a handler that undoes at once finds it. A later change
        // overwrites it, which leaves only the latest one to undo.
        self->m_statusUndo = undo;
        emit self->statusChanged(picked ? L10n::readingStatusMarked(QVariant(title), LibraryRules::statusLabel(ReadingStatuses::id(*picked)))
                                        : L10n::readingStatusCleared(QVariant(title)));
    }(QPointer<NovelDetailState>(this), std::move(task), displayTitle(), picked);
}

void NovelDetailState::undoReadingStatus()
{
    // Taking the texts out empties the member, so a second undo finds nothing and does no second
    // restore.
    QHash<QString, std::optional<QString>> undo = std::exchange(m_statusUndo, {});
    if (undo.isEmpty())
        return;
    // The texts the rows held before the change go back as they were, through the one restoring road.
    auto task = LibraryService::instance().restoreReadingStatuses(std::move(undo), ReadingStatusShelf::novels);
    [](QCoro::Task<QHash<QString, std::optional<QString>>> task) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            logLine(kTag, QStringLiteral("could not undo the status — ") + describeException(std::current_exception()));
        }
    }(std::move(task));
}

void NovelDetailState::markAllRead()
{
    // The menu shows nothing itself: a failing catch-up reaches the report of uncaught errors, as any menu
    // action's failure does.
    startUncaughtTask(LibraryNotifier::markAllReadWith(LibraryService::instance(), m_key));
}

void NovelDetailState::removeWithUndo()
{
    if (m_key.isEmpty())
        return;
    // The application's pending removals and notice host: the batch and its Undo outlive this page.
    removeNovelsWithUndo(PendingNovelRemovals::instance(), &AppNotices::instance(), {m_key}, displayTitle());
    emit closeRequested();
}

void NovelDetailState::setMetadataTranslation(bool on)
{
    auto switching = switchMetadataTranslation(on);
    Q_UNUSED(switching);
}

QCoro::Task<> NovelDetailState::switchMetadataTranslation(bool on)
{
    // The local shared pointer keeps the translation alive through both waits, even if the page
    // closes or setNovelKey puts another object in the member.
    const std::shared_ptr<NovelMetadataTranslation> translation = m_translation;
    if (!translation)
        co_return;
    const QPointer<NovelDetailState> self(this);
    auto storing = translation->setOptedIn(on);
    // The choice is stored before the provider is checked, so it stays switched on even when the
    // AI cannot run. The page is tested again after each wait, since it may close during either.
    co_await storing;
    if (!on || !self)
        co_return;
    // Only a provider that cannot run at all sends the user to the AI settings; switching off needs nothing.
    auto checking = translation->aiCanRun();
    const bool canRun = co_await checking;
    if (self && !canRun)
        emit self->aiSettingsNeeded();
}

void NovelDetailState::requestEpubExport()
{
    if (!m_row)
        return;
    // Collected before the read starts, so the export sheet gets the title and chapter count of
    // the moment it was requested.
    QVariantMap novel{{QStringLiteral("novelKey"), m_key},
                      {QStringLiteral("title"), displayTitle()},
                      {QStringLiteral("chapterCount"), chapterCount()}};
    [](QPointer<NovelDetailState> self, QCoro::Task<QVariantMap> read) -> QCoro::Task<> {
        QVariantMap args;
        try {
            args = co_await read;
        } catch (...) {
            logLine(kTag, QStringLiteral("could not read the downloaded chapters — ") + describeException(std::current_exception()));
            co_return;
        }
        // The signal comes only after a successful read with the page still there; a failed read
        // is logged and no sheet is announced.
        if (self)
            emit self->epubExportReady(args);
    }(QPointer<NovelDetailState>(this), EpubExportNotifier::sheetArgs(db(), std::move(novel)));
}

// A negative index is raised to 0, so -1 opens the first chapter. No upper limit is applied here.
void NovelDetailState::openReader(int chapterIdx) const
{
    AppRouter::instance().push(QStringLiteral("/novel/") + locationSegment(m_key) + QStringLiteral("/reader/")
                               + QString::number(std::max(0, chapterIdx)));
}

void NovelDetailState::openComments() const
{
    AppRouter::instance().push(QStringLiteral("/novel/") + locationSegment(m_key) + QStringLiteral("/comments"));
}
