/*
 * Translates a range of a novel's downloaded chapters in the background, one novel at a time but
 * several chapters at once. Starting a novel queues it, a single pump loop takes the queue in
 * order, and each novel gets a Run that its workers share while they take chapters and send them
 * chunk by chunk. The number of workers grows with successes and shrinks when the provider pushes
 * back. Cancelling leaves a mark that the workers look for between steps. Coroutines may resume
 * after the object is gone, so an OwnerGuard tells them whether members may still be used.
 */
#include "features/ai/presentation/bulk_translate.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/data/title_translator.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/ai/domain/chunk_plan.h"
#include "features/ai/domain/chunk_translate.h"
#include "features/ai/domain/translation_digest.h"
#include "features/ai/presentation/ai_translation.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {
const QString kBulkTag = QStringLiteral("BulkTranslate");

// The novel's text mode as its settings row stores it (translate without a row).
QCoro::Task<AiTextMode> storedTextMode(QString novelKey)
{
    auto job = [novelKey](SqlConnection &c) { return readNovelAiSettings(c, novelKey).textMode; };
    auto reading = DatabaseService::instance().db().run(std::move(job));
    co_return co_await reading;
}
} // namespace

QString bulkTranslateStatusName(BulkTranslateStatus status)
{
    switch (status) {
    case BulkTranslateStatus::queued: return QStringLiteral("queued");
    case BulkTranslateStatus::running: return QStringLiteral("running");
    case BulkTranslateStatus::done: return QStringLiteral("done");
    case BulkTranslateStatus::failed: return QStringLiteral("failed");
    case BulkTranslateStatus::cancelled: return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enumeration. With no default in the switch, the compiler
    // can warn about a status added later.
    return QStringLiteral("queued");
}

// Failed chapters count as dealt with: 5 done and 1 failed of 8 give 0.75. A total of 0 gives no
// value instead of a division by zero.
std::optional<double> BulkTranslateProgress::fraction() const
{
    if (total == 0)
        return std::nullopt;
    return std::clamp(double(done + failed) / double(total), 0.0, 1.0);
}

// Takes the downloaded chapters, drops those already translated into lang and sorts the rest. Both
// bounds are inclusive, and a missing one is open: with 7, 3, 5 and 4 downloaded, 4 translated and
// fromIdx 4, the result is 5, 7.
QCoro::Task<QList<int>> pendingTranslationIndexes(QString novelKey, QString lang, std::optional<int> fromIdx,
                                                  std::optional<int> toIdx)
{
    DownloadedChapterSource source;
    auto listing = source.downloadedIndexes(novelKey);
    QList<int> downloaded = co_await listing;
    if (downloaded.isEmpty())
        co_return downloaded;
    auto reading = AiCacheService::instance().translatedChapterIndexes(novelKey, lang);
    const QSet<int> translated = co_await reading;
    std::sort(downloaded.begin(), downloaded.end());
    QList<int> out;
    for (int idx : std::as_const(downloaded))
        if (!translated.contains(idx) && (!fromIdx || idx >= *fromIdx) && (!toIdx || idx <= *toIdx))
            out << idx;
    co_return out;
}

// ---- one novel's run ----

struct BulkTranslate::Run {
    QString novelKey;
    QString lang;
    AiConfig config;
    AiService *service = nullptr;
    QList<std::chrono::milliseconds> backoff;
    // In ascending order and fixed for the run; workers take positions in it through next.
    QList<int> pending;
    // Goes past the end of pending once the chapters run out, as each worker that finds nothing
    // left still advances it.
    int next = 0;
    BulkTranslateProgress progress;
    // Workers started and not yet ended, including one that is about to leave.
    int active = 0;
    // How many workers may run at the moment. Lowering it interrupts nobody: the surplus leaves
    // between chapters.
    int limit = kStartWorkers;
    // Counted over all workers in the order their chapters end, not in chapter order.
    int failStreak = 0;
    // Successes since the limit last grew or the provider last pushed back; a skipped chapter does
    // not reset them.
    int wins = 0;
    // While false, the first worker runs alone and runNovel holds the others back.
    bool warm = false;
    // Set when the run gives up by itself. A cancellation is kept in m_cancelled instead, and
    // stopped() looks at both.
    bool stopped = false;
    // The first error that ended the run. Its presence makes the final status failed.
    std::optional<AiException> error;
    // Ends the run's pauses when destroyed (by `cancel`, or with the owner as its child).
    QPointer<QObject> wake;
    // The pointer is null if cancel or the owner has already destroyed the object, and deleting
    // null does nothing.
    ~Run() { delete wake.data(); }
};

BulkTranslate::BulkTranslate(Deps deps) : m_deps(std::move(deps)) {}

BulkTranslate::~BulkTranslate() = default;

BulkTranslate &BulkTranslate::instance()
{
    return AppScope::instance().get<BulkTranslate>();
}

std::unique_ptr<BulkTranslate> BulkTranslate::create(AppScope &)
{
    return std::make_unique<BulkTranslate>(scopeDeps());
}

BulkTranslate::Deps BulkTranslate::scopeDeps()
{
    // The settings are functions rather than values, so each is read when a run asks for it and
    // not when this object is made.
    Deps d;
    d.targetLang = [] { return ReaderPrefsNotifier::instance().state().translateTargetLang; };
    d.textMode = storedTextMode;
    d.config = []() -> QCoro::Task<AiConfig> {
        auto loading = AiServices::instance().keys().ensureLoaded();
        const std::optional<QString> key = co_await loading;
        co_return buildAiConfig(key, ReaderPrefsNotifier::instance().state());
    };
    d.service = []() -> AiService & { return AiServices::instance().service(); };
    d.backoff = {10s, 45s, 120s};
    // With the glossary on, the terms the first chapter brings are stored before other chapters are asked for.
    d.glossaryEnabled = [](QString novelKey) -> QCoro::Task<bool> {
        auto asking = ChunkGlossarySource::instance().enabledFor(novelKey);
        const bool on = co_await asking;
        co_return on;
    };
    return d;
}

// Hands out a copy; a change to it shows only once it is passed to put.
std::optional<BulkTranslateProgress> BulkTranslate::progressOf(const QString &novelKey) const
{
    for (const BulkTranslateProgress &p : m_progress)
        if (p.novelKey == novelKey)
            return p;
    return std::nullopt;
}

// Keeps one entry per novel. A known novel is replaced in place, so the list keeps its order and a
// new run takes over the entry of a finished one.
void BulkTranslate::put(BulkTranslateProgress entry)
{
    for (BulkTranslateProgress &p : m_progress)
        if (p.novelKey == entry.novelKey) {
            p = std::move(entry);
            emit progressChanged();
            return;
        }
    m_progress << std::move(entry);
    emit progressChanged();
}

void BulkTranslate::remove(const QString &novelKey)
{
    const auto before = m_progress.size();
    m_progress.removeIf([&](const BulkTranslateProgress &p) { return p.novelKey == novelKey; });
    if (m_progress.size() != before)
        emit progressChanged();
}

// Polished text goes under the fixed name "polish" instead of a language, which keeps it apart
// from a translation of the same chapter. The same value serves for the pending list, the claim
// and the cache.
QCoro::Task<QString> BulkTranslate::bulkBodyLang(QString novelKey)
{
    auto reading = m_deps.textMode(novelKey);
    const AiTextMode mode = co_await reading;
    co_return mode == AiTextMode::polish ? QStringLiteral("polish") : m_deps.targetLang();
}

QCoro::Task<int> BulkTranslate::start(QString novelKey, int fromIdx, int toIdx)
{
    const OwnerGuard self(this);
    // A novel already waiting or running is not queued twice. The caller gets the total of the
    // existing run, and the new range is ignored.
    if (const auto existing = progressOf(novelKey);
        existing && (existing->status == BulkTranslateStatus::queued || existing->status == BulkTranslateStatus::running))
        co_return existing->total;
    auto langing = bulkBodyLang(novelKey);
    const QString lang = co_await langing;
    auto listing = pendingTranslationIndexes(novelKey, lang, fromIdx, toIdx);
    const QList<int> pending = co_await listing;
    if (!self)
        co_return 0;
    // With nothing left to translate, an entry from an earlier run is taken away too.
    if (pending.isEmpty()) {
        remove(novelKey);
        co_return 0;
    }
    // Cancelling a queued novel leaves its mark behind. Unless it is cleared before queueing, pump
    // would skip the new request.
    m_cancelled.remove(novelKey);
    BulkTranslateProgress entry;
    entry.novelKey = novelKey;
    entry.fromIdx = fromIdx;
    entry.toIdx = toIdx;
    entry.lang = lang;
    entry.total = int(pending.size());
    put(entry);
    m_queue << novelKey;
    // Runs up to its first wait and is not awaited here. If a pump is already going, this call
    // returns at once and that loop comes to the new entry in its turn.
    pump();
    co_return int(pending.size());
}

// Goes through the same language choice and listing as start, but queues nothing and leaves the
// progress alone.
QCoro::Task<QList<int>> BulkTranslate::previewPending(QString novelKey, int fromIdx, int toIdx)
{
    auto langing = bulkBodyLang(novelKey);
    const QString lang = co_await langing;
    auto listing = pendingTranslationIndexes(novelKey, lang, fromIdx, toIdx);
    co_return co_await listing;
}

void BulkTranslate::cancel(const QString &novelKey)
{
    const auto entry = progressOf(novelKey);
    if (!entry || (entry->status != BulkTranslateStatus::queued && entry->status != BulkTranslateStatus::running))
        return;
    // For a running novel this mark is the actual request to stop; its status stays running until
    // runNovel has seen the workers out.
    m_cancelled.insert(novelKey);
    m_queue.removeAll(novelKey);
    // No run will ever report on a novel that was still queued, so its final status is written
    // here.
    if (entry->status == BulkTranslateStatus::queued) {
        BulkTranslateProgress next = *entry;
        next.status = BulkTranslateStatus::cancelled;
        put(next);
    }
    // A worker waiting out a push-back must not hold the stop back until its pause is over.
    if (QPointer<QObject> wake = m_stopWakes.take(novelKey))
        wake->deleteLater();
}

QCoro::Task<> BulkTranslate::pump()
{
    const OwnerGuard self(this);
    // Only one loop may take from the queue; a second would run two novels side by side.
    if (m_pumping)
        co_return;
    m_pumping = true;
    while (self && !m_queue.isEmpty()) {
        const QString key = m_queue.takeFirst();
        // The mark is used up along with the queue entry, so it cannot affect a later request.
        if (m_cancelled.remove(key))
            continue;
        try {
            auto running = runNovel(key);
            co_await running;
        } catch (const std::exception &e) {
            // Storage failed under the run: it ends failed, the queue goes on.
            logLine(kBulkTag, key + QStringLiteral(" stopped: ") + QString::fromUtf8(e.what()));
            if (!self)
                co_return;
            // The entry is read again, because the run may have changed it since it was queued.
            if (auto entry = progressOf(key)) {
                entry->status = BulkTranslateStatus::failed;
                entry->error = AiException(AiErrorKind::unknown);
                entry->currentChapter.reset();
                put(*entry);
            }
        }
    }
    if (self)
        m_pumping = false;
}

bool BulkTranslate::stopped(const Run &run) const
{
    return run.stopped || m_cancelled.contains(run.novelKey);
}

void BulkTranslate::artifactsChanged(const QString &novelKey)
{
    if (onArtifactsChanged)
        onArtifactsChanged(novelKey);
}

// Lists the chapters, reads the configuration, translates the titles, then runs the workers and
// writes the final status. The order matters: workers need the service, the wake object and the
// pending list in place.
QCoro::Task<> BulkTranslate::runNovel(QString novelKey)
{
    const OwnerGuard self(this);
    auto entry = progressOf(novelKey);
    if (!entry)
        co_return;
    entry->status = BulkTranslateStatus::running;
    put(*entry);
    // Listed anew because the novel may have waited behind others. Chapters translated in the
    // meantime drop out, and the total is corrected to match. The language stays the one chosen at
    // start.
    auto listing = pendingTranslationIndexes(novelKey, entry->lang, entry->fromIdx, entry->toIdx);
    const QList<int> pending = co_await listing;
    if (!self)
        co_return;
    entry->total = int(pending.size());
    put(*entry);

    auto run = std::make_shared<Run>();
    run->novelKey = novelKey;
    run->lang = entry->lang;
    // Without a usable configuration no chapter can be asked for, so the run fails before any
    // worker starts.
    try {
        auto configuring = m_deps.config();
        run->config = co_await configuring;
    } catch (const AiException &e) {
        if (!self)
            co_return;
        entry->status = BulkTranslateStatus::failed;
        entry->error = e;
        put(*entry);
        co_return;
    }
    if (!self)
        co_return;
    run->service = &m_deps.service();
    run->backoff = m_deps.backoff;
    // A child of this object, so pauses also end when the owner is destroyed.
    run->wake = new QObject(this);
    m_stopWakes.insert(novelKey, run->wake);
    run->pending = pending;
    run->progress = *entry;

    // Polishing keeps the language, so titles are only translated for a real target language.
    if (run->lang != QLatin1String("polish") && !pending.isEmpty() && !m_cancelled.contains(novelKey)) {
        DownloadedChapterSource source;
        auto reading = source.chapterTitles(novelKey, pending);
        const QMap<int, QString> stored = co_await reading;
        QHash<int, QString> titles;
        // Blank titles are left out; if none remain, no request is made.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            if (!it.value().trimmed().isEmpty())
                titles.insert(it.key(), it.value());
        if (!self)
            co_return;
        if (!titles.isEmpty()) {
            QPointer<BulkTranslate> guard(this);
            // May be called after the owner is gone, hence the guarded pointer. A missing owner
            // counts as cancelled.
            const AiCancelled cancelled = [guard, novelKey] { return !guard || guard->m_cancelled.contains(novelKey); };
            auto translating = TitleTranslator::ensureTitles(run->config, cancelled, run->lang, novelKey, run->service,
                                                             titles);
            const QHash<int, QString> done = co_await translating;
            if (!self)
                co_return;
            if (!done.isEmpty())
                artifactsChanged(novelKey);
        }
    }

    // With one chapter or none there is nobody to hold back.
    if (pending.size() < 2) {
        run->warm = true;
    } else {
        bool glossary = false;
        try {
            auto asking = m_deps.glossaryEnabled(novelKey);
            glossary = co_await asking;
        } catch (...) {
            glossary = false;
        }
        if (!self)
            co_return;
        run->warm = !glossary;
    }
    startWorker(run);
    // Ends when the first chapter has any result or the worker has left. The state is checked
    // before each wait, since the worker may have finished without ever suspending.
    while (self && !run->warm && run->active > 0) {
        auto warming = nextSignalOrGone(this, &BulkTranslate::workersChanged);
        co_await warming;
    }
    if (!self)
        co_return;
    // Counts from 1 because one worker has already been started. Any beyond the limit, or with no
    // chapter left, leaves at its first check.
    for (int i = 1; i < run->limit; ++i)
        startWorker(run);
    // The run may only be closed when the last worker has left, as each still writes to the shared
    // progress.
    while (self && run->active > 0) {
        auto ending = nextSignalOrGone(this, &BulkTranslate::workersChanged);
        co_await ending;
    }
    if (!self)
        co_return;
    m_stopWakes.remove(novelKey);
    BulkTranslateProgress last = run->progress;
    last.currentChapter.reset();
    // An error outranks a cancellation. The mark is removed only when there is no error; otherwise
    // it stays until the next start clears it.
    if (!run->error && m_cancelled.remove(novelKey)) {
        last.status = BulkTranslateStatus::cancelled;
    } else if (!run->error) {
        last.status = BulkTranslateStatus::done;
    } else {
        last.status = BulkTranslateStatus::failed;
        last.error = run->error;
    }
    put(last);
}

void BulkTranslate::startWorker(const std::shared_ptr<Run> &run)
{
    // Counted before the worker runs, because it compares active, itself included, with the limit
    // straight away and may even end within this call.
    ++run->active;
    worker(run);
}

// Takes chapters until none are left, the run stops or there are too many workers. The shared
// pointer is passed by value, so the Run lives as long as its last worker.
QCoro::Task<> BulkTranslate::worker(std::shared_ptr<Run> run)
{
    const OwnerGuard self(this);
    while (!run->stopped) {
        // This is how a lowered limit takes effect. With 4 active and the limit cut to 2, the
        // first two workers to get here leave (4, then 3 active), and the next sees 2 against 2
        // and stays.
        if (m_cancelled.contains(run->novelKey) || run->limit < run->active)
            break;
        // Read and advanced with no wait in between, so two workers never get the same chapter.
        const int position = run->next++;
        if (position >= run->pending.size())
            break;
        const int idx = run->pending.at(position);
        // Shared by all workers, so it names the chapter begun last, not each one in progress.
        run->progress.currentChapter = idx;
        put(run->progress);
        ChapterResult result;
        try {
            auto translating = translateChapter(run, idx);
            result = co_await translating;
        } catch (const std::exception &e) {
            logLine(kBulkTag, QStringLiteral("unexpected chapter failure: ") + QString::fromUtf8(e.what()));
            result = {Outcome::skipped, std::nullopt};
        }
        if (!self)
            co_return;
        // Any result opens the way, a failure included; otherwise a bad first chapter would leave
        // the run with a single worker.
        if (!run->warm) {
            run->warm = true;
            emit workersChanged();
        }
        switch (result.outcome) {
        case Outcome::fatal:
            // Keeps the first error when several workers fail in turn.
            if (!run->error)
                run->error = result.error;
            run->stopped = true;
            break;
        case Outcome::skipped:
            ++run->failStreak;
            ++run->progress.failed;
            break;
        case Outcome::translated:
        case Outcome::alreadyDone:
            run->failStreak = 0;
            ++run->progress.done;
            // Successes are only counted below the maximum. Each full set raises the limit by one.
            if (run->limit < kMaxWorkers && ++run->wins >= kWinsToGrow) {
                run->wins = 0;
                ++run->limit;
                // After a cut, surplus workers may still be busy: with the limit raised from 2 to
                // 3 while 4 are active, nobody new is started.
                if (run->active < run->limit)
                    startWorker(run);
            }
            break;
        }
        put(run->progress);
        // So many failures in a row suggest that the rest would fare no better, so the run ends
        // failed instead of trying every chapter.
        if (run->failStreak >= kFailStreakLimit) {
            logLine(kBulkTag, run->novelKey + QStringLiteral(" stopping after ") + QString::number(run->failStreak)
                                  + QStringLiteral(" consecutive chapter failures"));
            if (!run->error)
                run->error = AiException(AiErrorKind::unknown);
            run->stopped = true;
        }
    }
    if (!self)
        co_return;
    --run->active;
    // Also covers a worker that left before its first chapter, for instance on a cancellation, so
    // that runNovel does not wait for it.
    run->warm = true;
    emit workersChanged();
}

QCoro::Task<BulkTranslate::ChapterResult> BulkTranslate::translateChapter(std::shared_ptr<Run> run, int idx)
{
    const OwnerGuard self(this);
    TranslationInFlight &claims = TranslationInFlight::instance();
    // A chapter somebody else is translating into the same language is left to them and counted as
    // done.
    if (!claims.tryClaim(run->novelKey, idx, run->lang))
        co_return ChapterResult{Outcome::alreadyDone, std::nullopt};
    // The claim goes on every way out.
    struct Release {
        QString key;
        int idx;
        QString lang;
        ~Release()
        {
            // Looked up anew, because the coroutine may end when the scope no longer has the
            // claims.
            if (TranslationInFlight *c = AppScope::instance().find<TranslationInFlight>())
                c->release(key, idx, lang);
        }
    } release{run->novelKey, idx, run->lang};

    // Checked after claiming, because the chapter may have been translated since the pending list
    // was made.
    auto cached = AiCacheService::instance().getTranslation(run->novelKey, idx, run->lang);
    const std::optional<QString> existing = co_await cached;
    if (existing)
        co_return ChapterResult{Outcome::alreadyDone, std::nullopt};
    DownloadedChapterSource source;
    auto reading = source.readChapter(run->novelKey, idx);
    const std::optional<QString> text = co_await reading;
    if (!text || text->trimmed().isEmpty())
        co_return ChapterResult{Outcome::skipped, std::nullopt};
    const QStringList chunks = chunkParagraphs(*text);
    if (chunks.isEmpty())
        co_return ChapterResult{Outcome::skipped, std::nullopt};
    auto opening = ChunkGlossarySource::instance().open(run->novelKey, run->lang, idx);
    const std::shared_ptr<ChunkGlossary> glossary = co_await opening;
    auto instructing = aiInstructionsFor(run->novelKey);
    const QString instructions = co_await instructing;
    auto asking = TranslationDigests::instance().wanted(run->novelKey, run->lang, m_deps.targetLang());
    const bool digests = co_await asking;
    if (!self)
        co_return ChapterResult{Outcome::skipped, std::nullopt};
    QStringList texts;
    QList<QList<ChapterDigest>> perChunk;
    for (const QString &chunk : chunks) {
        // Every chunk gets its list, even an empty one, so positions match the chunks.
        perChunk << QList<ChapterDigest>();
        std::function<void(const ChapterDigest &)> onDigest;
        if (digests) {
            // Captures the position and not the inner list, because adding the next chunk's list
            // can move the earlier ones in memory.
            const qsizetype at = perChunk.size() - 1;
            onDigest = [&perChunk, at](const ChapterDigest &d) { perChunk[at] << d; };
        }
        auto one = translateChunk(run, chunk, instructions, glossary, std::move(onDigest));
        ChunkResult result = co_await one;
        if (!self)
            co_return ChapterResult{Outcome::skipped, std::nullopt};
        if (!result.text)
            co_return ChapterResult{result.fatal ? Outcome::fatal : Outcome::skipped, result.error};
        texts << *result.text;
        // A stop between chunks gives up the chapter with nothing stored, so a later run finds it
        // still pending.
        if (stopped(*run))
            co_return ChapterResult{Outcome::skipped, std::nullopt};
    }
    // Stored only once all chunks have succeeded, so a cached translation is a whole chapter.
    auto storing = AiCacheService::instance().putTranslation(run->novelKey, idx, run->lang, run->config.model,
                                                              joinChunks(texts));
    co_await storing;
    if (digests) {
        auto saving = TranslationDigests::instance().save(run->novelKey, idx, run->lang, run->config.model, perChunk);
        co_await saving;
    }
    if (self)
        artifactsChanged(run->novelKey);
    co_return ChapterResult{Outcome::translated, std::nullopt};
}

// Returns the text, or no text with fatal telling whether the whole run must end or only this
// chapter is skipped.
QCoro::Task<BulkTranslate::ChunkResult> BulkTranslate::translateChunk(std::shared_ptr<Run> run, QString chunk,
                                                                      QString instructions,
                                                                      std::shared_ptr<ChunkGlossary> glossary,
                                                                      std::function<void(const ChapterDigest &)> onDigest)
{
    const OwnerGuard self(this);
    for (int attempt = 0;; ++attempt) {
        ChunkRequestContext context;
        context.service = run->service;
        context.config = run->config;
        context.glossary = glossary;
        context.instructions = instructions;
        context.lang = run->lang;
        // A failed attempt's digests are dropped: only the accepted reply's reach the chapter.
        auto heard = std::make_shared<QList<ChapterDigest>>();
        if (onDigest)
            context.digestSink = [heard](const ChapterDigest &d) { *heard << d; };
        // Carries the failure out of the handler, since C++ does not allow co_await inside a catch
        // block and the retry has to wait.
        std::optional<AiException> failure;
        try {
            auto translating = translateChunkWithSplitRetry(chunk, context);
            const QString text = co_await translating;
            if (onDigest)
                for (const ChapterDigest &d : std::as_const(*heard))
                    onDigest(d);
            co_return ChunkResult{text, false, std::nullopt};
        } catch (const AiException &e) {
            failure = e;
        } catch (const std::exception &e) {
            logLine(kBulkTag, QStringLiteral("unexpected chunk failure: ") + QString::fromUtf8(e.what()));
            co_return ChunkResult{std::nullopt, false, std::nullopt};
        }
        // Key, model and service problems would meet every chapter, so they end the run.
        // Push-backs and network trouble are worth another try. Anything else is taken as this
        // chunk's own and costs only its chapter.
        switch (failure->kind()) {
        case AiErrorKind::noKey:
        case AiErrorKind::noModel:
        case AiErrorKind::invalidKey:
        case AiErrorKind::hostedUnavailable:
            co_return ChunkResult{std::nullopt, true, failure};
        case AiErrorKind::rateLimited:
        case AiErrorKind::overloaded:
        case AiErrorKind::network:
            break;
        default:
            logLine(kBulkTag, QStringLiteral("skipping chunk: ") + aiErrorKindName(failure->kind()));
            co_return ChunkResult{std::nullopt, false, failure};
        }
        // The provider pushes back: fewer workers, and the chunk is tried again after a pause, three times at most.
        if (!self)
            co_return ChunkResult{std::nullopt, false, std::nullopt};
        // Halves, rounding up: 5 becomes 3, then 2, then 1. Each worker that is pushed back halves
        // it again, so two at once take 4 down to 1.
        if (run->limit > 1)
            run->limit = (run->limit + 1) / 2;
        run->wins = 0;
        // The third failed attempt ends the whole run, not just this chapter.
        if (attempt >= 2)
            co_return ChunkResult{std::nullopt, true, failure};
        // Both are checked because cancel destroys the wake object only later, from the event
        // loop, while its mark is set at once.
        if (stopped(*run) || !run->wake)
            co_return ChunkResult{std::nullopt, false, std::nullopt};
        // The attempt picks the pause, and the last entry serves any attempts beyond the list.
        // With the scope's values the first failure waits 10 s and the second 45 s.
        const std::chrono::milliseconds wait =
            run->backoff.isEmpty() ? std::chrono::milliseconds(0)
                                   : run->backoff.at(std::min<qsizetype>(attempt, run->backoff.size() - 1));
        logLine(kBulkTag, aiErrorKindName(failure->kind()) + QStringLiteral(" — concurrency ") + QString::number(run->limit)
                              + QStringLiteral(", retrying in ") + QString::number(wait.count() / 1000)
                              + QStringLiteral("s"));
        auto waiting = AppScope::instance().clock().delay(wait, run->wake.data());
        co_await waiting;
        // The pause may have run its course or been cut short by a cancellation; only this check
        // tells which.
        if (!self || stopped(*run))
            co_return ChunkResult{std::nullopt, false, std::nullopt};
    }
}
