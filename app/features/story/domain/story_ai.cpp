/*
 * Turns the chapters a reader has reached into digests and recaps, without using text past the
 * horizon. Text passes through readableText, is hashed in load and matched with cached digests;
 * what is missing is made one by one in digestsFor or sent away by sendBatch. timeline shows what
 * exists and what is missing, and catchUp works from it, recent chapters first. A sent batch stays
 * recorded in the cache until collectBatch stores its results and clears the record. Recaps are
 * built from digests, not from chapter text.
 */
#include "features/story/domain/story_ai.h"

#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/ai/domain/bilingual.h"
#include "features/library/domain/translated_titles.h"
#include "features/story/domain/last_time.h"
#include "features/story/domain/story_digest.h"

#include <algorithm>

namespace {

constexpr int kRecentCount = 8;
constexpr int kStretchSize = 25;
constexpr int kOlderBatchMax = 100;

QList<int> sortedKeys(const QHash<int, QString> &map)
{
    QList<int> keys = map.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// What the workers of one pool share: the next item and the first failure.
struct PoolState {
    qsizetype next = 0;
    std::exception_ptr firstError;
};

// Takes items until none is left, stop answers true or another worker has failed. stop is asked
// only between items, so a job already running is finished. The shared state has no lock, so
// workers must take turns on one thread, switching at co_await.
QCoro::Task<> poolWorker(std::shared_ptr<PoolState> state, QList<int> items, std::function<bool()> stop,
                         std::function<QCoro::Task<>(int)> job)
{
    while (true) {
        if (state->next >= items.size() || state->firstError)
            co_return;
        if (stop && stop())
            co_return;
        const int item = items[state->next++];
        try {
            auto running = job(item);
            co_await running;
        } catch (...) {
            // Only the first failure is kept. It is not thrown here, so that pool can wait for the
            // other workers before passing it on.
            if (!state->firstError)
                state->firstError = std::current_exception();
        }
    }
}

} // namespace

// timeline stores stretches newest first, so walking them backwards lists the chapters in
// ascending order.
QList<int> StoryTimeline::olderMissing() const
{
    QList<int> out;
    for (auto it = stretches.crbegin(); it != stretches.crend(); ++it)
        out << it->missing;
    return out;
}

QList<StoryStretch> StoryTimeline::olderBatch() const
{
    QList<StoryStretch> taken;
    int total = 0;
    for (const StoryStretch &stretch : stretches) {
        if (stretch.idxs.isEmpty() || stretch.missing.isEmpty())
            continue;
        // The first stretch with gaps is taken whatever its size. Four stretches with 25 missing
        // chapters make exactly 100 and fit; a fifth ends the loop, even if a smaller one comes
        // after it.
        if (!taken.isEmpty() && total + stretch.missing.size() > kOlderBatchMax)
            break;
        total += int(stretch.missing.size());
        taken << stretch;
    }
    return taken;
}

QList<int> StoryTimeline::olderBatchMissing() const
{
    const QList<StoryStretch> batch = olderBatch();
    QList<int> out;
    for (auto it = batch.crbegin(); it != batch.crend(); ++it)
        out << it->missing;
    return out;
}

bool StoryTimeline::isEmpty() const
{
    return recent.isEmpty()
        && std::none_of(stretches.begin(), stretches.end(), [](const StoryStretch &s) { return !s.idxs.isEmpty(); });
}

// Splits chapters 0 to count - 1 into blocks counted from the start, newest first. 60 gives (50,
// 59), (25, 49) and (0, 24), so only the newest block can be short and full blocks keep their
// bounds as the count grows. 0 gives none.
QList<QPair<int, int>> storyStretchRanges(int count)
{
    QList<QPair<int, int>> ranges;
    for (int start = 0; start < count; start += kStretchSize)
        ranges.prepend({start, std::min(start + kStretchSize - 1, count - 1)});
    return ranges;
}

// The horizon is fixed here, so progress made later needs a new engine. The cache keeps a
// reference to the database, which must outlive this object.
StoryAi::StoryAi(AppDatabase &db, StoryAiParts parts, StoryHorizon horizon)
    : m_cache(db), m_parts(std::move(parts)), m_horizon(horizon)
{
}

QCoro::Task<QString> StoryAi::generate(AiTask task, QString prompt)
{
    auto asking = m_parts.generate(task, prompt);
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> StoryAi::chapterText(int idx)
{
    if (!m_parts.chapterText)
        co_return std::nullopt;
    auto reading = m_parts.chapterText(idx);
    std::optional<QString> text = co_await reading;
    // Every prompt of the story engine reads chapters through here; pictures are left out.
    if (text)
        text = withoutImageLines(*text);
    co_return text;
}

QCoro::Task<std::optional<QString>> StoryAi::chapterTitle(int idx)
{
    if (!m_parts.chapterTitle)
        co_return std::nullopt;
    auto reading = m_parts.chapterTitle(idx);
    std::optional<QString> title = co_await reading;
    if (title && title->trimmed().isEmpty())
        title.reset();
    co_return title;
}

// The gate that keeps unread text out of prompts. With the horizon at chapter 12, chapter 13 gives
// nothing, and an unfinished chapter 12 gives only its read part. Blank text counts as no text.
QCoro::Task<std::optional<QString>> StoryAi::readableText(int idx)
{
    if (idx < 0 || idx > m_horizon.chapterIdx)
        co_return std::nullopt;
    auto reading = chapterText(idx);
    std::optional<QString> text = co_await reading;
    if (!text)
        co_return std::nullopt;
    if (!m_horizon.isFinished(idx))
        text = m_horizon.readPartOf(*text);
    if (text->trimmed().isEmpty())
        co_return std::nullopt;
    co_return text;
}

int StoryAi::recentStart() const
{
    const int last = m_horizon.lastFinished();
    if (last < 0)
        return 0;
    // With chapter 20 finished last, the recent ones are 13 to 20, eight in all; with 3, the clamp
    // starts them at 0.
    return std::clamp(last - (kRecentCount - 1), 0, last);
}

QList<int> StoryAi::recentIdxs() const
{
    QList<int> out;
    const int last = m_horizon.lastFinished();
    for (int i = recentStart(); last >= 0 && i <= last; ++i)
        out << i;
    return out;
}

// Gathers readable text, its hash and any digest still matching that hash. Chapters without
// readable text are left out of all three maps, and repeated indexes are looked up once.
QCoro::Task<StoryAi::Loaded> StoryAi::load(QList<int> idxs)
{
    Loaded loaded;
    for (int idx : idxs) {
        auto reading = readableText(idx);
        const std::optional<QString> text = co_await reading;
        if (text)
            loaded.texts.insert(idx, *text);
    }
    if (loaded.texts.isEmpty())
        co_return loaded;
    QList<int> kept;
    for (int idx : idxs)
        if (loaded.texts.contains(idx) && !kept.contains(idx))
            kept << idx;
    // The hash covers just the text the reader may see. Once more of a half-read chapter is read,
    // its hash changes and the digest made from the shorter part no longer matches.
    for (int idx : kept)
        loaded.hashes.insert(idx, aiSourceHash(loaded.texts.value(idx)));
    auto fetching = m_cache.digests(m_parts.novelKey, kept, m_parts.lang, loaded.hashes);
    loaded.digests = co_await fetching;
    co_return loaded;
}

// Recent chapters are loaded and their digests checked against the text; older ones are judged
// only by whether a readable digest is stored, which spares loading every early chapter. Chapters
// not in available are left out of both.
QCoro::Task<StoryTimeline> StoryAi::timeline(QSet<int> available)
{
    QList<int> r;
    for (int idx : recentIdxs())
        if (available.contains(idx))
            r << idx;
    auto loading = load(r);
    const Loaded loaded = co_await loading;
    StoryTimeline t;
    t.horizon = m_horizon;
    t.recent = sortedKeys(loaded.texts);
    for (int idx : t.recent)
        if (!loaded.digests.contains(idx))
            t.missing << idx;
    const int start = recentStart();
    QHash<int, ChapterDigest> older;
    if (m_horizon.lastFinished() >= 0 && start > 0) {
        auto fetching = m_cache.digestsUpTo(m_parts.novelKey, m_parts.lang, start - 1);
        older = co_await fetching;
    }
    // recentStart is also the number of chapters before the recent ones, so the stretches end just
    // below them and no chapter appears in both groups.
    for (const auto &[from, to] : storyStretchRanges(start)) {
        StoryStretch stretch;
        for (int i = from; i <= to; ++i)
            if (available.contains(i) && m_horizon.isFinished(i))
                stretch.idxs << i;
        if (stretch.idxs.isEmpty())
            continue;
        for (int i : stretch.idxs)
            if (!older.contains(i))
                stretch.missing << i;
        t.stretches << stretch;
    }
    for (auto it = older.cbegin(); it != older.cend(); ++it)
        if (available.contains(it.key()) && m_horizon.isFinished(it.key()))
            t.digests.insert(it.key(), it.value());
    for (auto it = loaded.digests.cbegin(); it != loaded.digests.cend(); ++it)
        t.digests.insert(it.key(), it.value());
    auto pending = m_cache.pendingBatch(m_parts.novelKey, m_parts.lang);
    t.pending = co_await pending;
    co_return t;
}

QCoro::Task<QPair<QString, bool>> StoryAi::digestPrompt(int idx, QString text, bool skim)
{
    auto titling = chapterTitle(idx);
    const std::optional<QString> title = co_await titling;
    // When no excerpt can be made, the full text is used and the second value is false, so the
    // digest is not marked as skimmed although skim was asked for.
    const std::optional<QString> excerpt = skim ? storySkimExcerpt(text) : std::nullopt;
    co_return QPair<QString, bool>(chapterDigestPrompt(excerpt.value_or(text), title, m_parts.langLabel,
                                                       excerpt.has_value()),
                                   excerpt.has_value());
}

// Returns cached digests and makes the missing ones one after another. Chapters without readable
// text are absent from the result, so it may be shorter than the request. Progress is reported
// before each request and once at the end, but not at all when everything was cached.
QCoro::Task<DigestList> StoryAi::digestsFor(QList<int> idxs, bool skim, StoryProgress onProgress)
{
    auto loading = load(idxs);
    const Loaded loaded = co_await loading;
    if (loaded.texts.isEmpty())
        co_return DigestList();
    QHash<int, ChapterDigest> result = loaded.digests;
    QList<int> wanted;
    for (int idx : idxs)
        if (loaded.texts.contains(idx) && !loaded.digests.contains(idx) && !wanted.contains(idx))
            wanted << idx;
    const int n = int(wanted.size());
    for (int i = 0; i < n; ++i) {
        const int c = wanted[i];
        if (onProgress)
            onProgress(i, n);
        auto prompting = digestPrompt(c, loaded.texts.value(c), skim);
        const auto [prompt, skimmed] = co_await prompting;
        auto asking = generate(AiTask::digest, prompt);
        const QString reply = co_await asking;
        std::optional<ChapterDigest> digest = parseDigestReply(reply);
        if (!digest)
            throw StoryReplyUnreadable();
        if (skimmed)
            digest = digest->skimmed();
        // Each digest is stored as soon as it is made, so if a later chapter fails, a new call
        // starts from the gap and does not pay for the earlier ones again.
        auto storing = m_cache.putDigest(*digest, m_parts.novelKey, c, m_parts.lang, m_parts.model,
                                         loaded.hashes.value(c));
        co_await storing;
        result.insert(c, *digest);
    }
    if (n > 0 && onProgress)
        onProgress(n, n);
    // Hash order is arbitrary. Ascending order is needed because foldSourceHash depends on it and
    // lastTime takes the last pair as the newest chapter.
    QList<int> keys = result.keys();
    std::sort(keys.begin(), keys.end());
    DigestList out;
    for (int idx : keys)
        out.append({idx, result.value(idx)});
    co_return out;
}

QCoro::Task<> StoryAi::pool(QList<int> items, std::function<bool()> stop, std::function<QCoro::Task<>(int)> job)
{
    if (items.isEmpty())
        co_return;
    auto state = std::make_shared<PoolState>();
    // The early return for an empty list guarantees an upper bound of at least 1, which clamp
    // needs. There are never more workers than items.
    const int workers = std::clamp(concurrency(), 1, int(items.size()));
    std::vector<QCoro::Task<>> running;
    running.reserve(workers);
    // A QCoro task starts running when it is created, so all workers are under way before the
    // first one is awaited.
    for (int w = 0; w < workers; ++w)
        running.push_back(poolWorker(state, items, stop, job));
    // Every worker is awaited before the error is rethrown, so no failing job leaves others
    // running behind the caller's back.
    for (QCoro::Task<> &worker : running)
        co_await std::move(worker);
    if (state->firstError)
        std::rethrow_exception(state->firstError);
}

// Fills the gaps the timeline shows. Older chapters go to a hosted batch if one can be sent,
// otherwise they are made here after the recent ones. Both runs go from the newest chapter back,
// so stopping early leaves the most useful digests done.
QCoro::Task<> StoryAi::catchUp(QSet<int> available, bool older, StoryProgress progress, std::function<bool()> stop,
                               bool skim)
{
    const auto report = [progress](int done, int total) {
        if (progress)
            progress(done, total);
    };
    auto building = timeline(available);
    const StoryTimeline t = co_await building;
    report(0, 0);
    // While a batch is pending, older chapters are left alone, since making them now would repeat
    // work already sent.
    QList<int> olderIdxs = older && !t.pending ? t.olderBatchMissing() : QList<int>();
    if (!olderIdxs.isEmpty()) {
        auto sending = sendBatch(olderIdxs, skim);
        if (co_await sending)
            olderIdxs.clear();
    }
    auto done = std::make_shared<int>(0);
    const int total = int(t.missing.size() + olderIdxs.size());
    report(0, total);
    // Recent chapters are always digested in full; only the older run follows skim. The inner
    // lambda is no coroutine itself: it passes its captures as arguments to catchUpOne, whose
    // frame keeps its own copies.
    const auto jobWith = [this, done, total, report](bool skimmed) -> std::function<QCoro::Task<>(int)> {
        return [this, done, total, report, skimmed](int c) { return catchUpOne(c, skimmed, done, total, report); };
    };
    QList<int> recent = t.missing;
    std::reverse(recent.begin(), recent.end());
    auto recentRun = pool(recent, stop, jobWith(false));
    co_await recentRun;
    if (stop && stop())
        co_return;
    std::reverse(olderIdxs.begin(), olderIdxs.end());
    auto olderRun = pool(olderIdxs, stop, jobWith(skim));
    co_await olderRun;
}

// Counts a chapter only after its digest is stored. The counter is shared by the workers, so
// progress rises by one per finished chapter whatever order they finish in.
QCoro::Task<> StoryAi::catchUpOne(int c, bool skim, std::shared_ptr<int> done, int total, StoryProgress report)
{
    auto making = digestsFor({c}, skim);
    co_await making;
    ++*done;
    report(*done, total);
}

// Answers true only when a batch was accepted and recorded. On false, catchUp digests the same
// chapters itself.
QCoro::Task<bool> StoryAi::sendBatch(QList<int> chapters, bool skim)
{
    if (!m_parts.hosted || chapters.isEmpty() || !m_parts.submitBatch)
        co_return false;
    QList<QPair<QString, QString>> items;
    QHash<QString, QPair<int, QString>> remembered;
    bool anyExcerpt = false;
    for (int c : chapters) {
        // A half-read chapter is not sent, as its text would probably have changed by the time the
        // result arrives.
        if (!m_horizon.isFinished(c))
            continue;
        auto reading = readableText(c);
        const std::optional<QString> text = co_await reading;
        if (!text)
            continue;
        auto prompting = digestPrompt(c, *text, skim);
        const auto [prompt, skimmed] = co_await prompting;
        anyExcerpt = anyExcerpt || skimmed;
        const QString id = storyBatchItemId(c);
        items.append({id, prompt});
        // The hash is taken now and stored with the later result, so text that changes while the
        // batch runs does not pass as the text that was digested.
        remembered.insert(id, {c, aiSourceHash(*text)});
    }
    if (items.isEmpty())
        co_return false;
    auto submitting = m_parts.submitBatch(items);
    const std::optional<StoryBatchTicket> ticket = co_await submitting;
    if (!ticket)
        co_return false;
    StoryPendingBatch batch;
    batch.id = ticket->batchId;
    // Only the items the service accepted are recorded; the others stay missing and can go into a
    // later batch.
    for (const QString &id : ticket->accepted)
        if (remembered.contains(id))
            batch.items.insert(id, remembered.value(id));
    batch.submittedAt = AppScope::instance().clock().now();
    // One flag serves the whole batch: if a single chapter was sent as an excerpt, every digest
    // collected from it is marked as skimmed.
    batch.skim = skim && anyExcerpt;
    auto storing = m_cache.putPendingBatch(batch, m_parts.novelKey, m_parts.lang, m_parts.model);
    co_await storing;
    co_return true;
}

// Answers true once the batch is over and its record removed, and false when there is nothing to
// collect or it is still running. Unknown ids and unreadable replies are skipped without failing
// the rest.
QCoro::Task<bool> StoryAi::collectBatch()
{
    auto reading = m_cache.pendingBatch(m_parts.novelKey, m_parts.lang);
    const std::optional<StoryPendingBatch> pending = co_await reading;
    if (!pending || !m_parts.pollBatch)
        co_return false;
    auto polling = m_parts.pollBatch(pending->id);
    const StoryBatchPoll poll = co_await polling;
    if (!poll.ended && !poll.gone)
        co_return false;
    // A gone batch stores nothing, whatever it carried.
    const QHash<QString, QString> results = poll.ended ? poll.results : QHash<QString, QString>();
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        if (!pending->items.contains(it.key()))
            continue;
        std::optional<ChapterDigest> digest = parseDigestReply(it.value());
        if (!digest)
            continue;
        if (pending->skim)
            digest = digest->skimmed();
        const auto [idx, hash] = pending->items.value(it.key());
        auto storing = m_cache.putDigest(*digest, m_parts.novelKey, idx, m_parts.lang, m_parts.model, hash);
        co_await storing;
    }
    // Cleared only after the results are stored. If a write fails, the record remains and the
    // batch can be polled again.
    auto clearing = m_cache.clearPendingBatch(m_parts.novelKey, m_parts.lang);
    co_await clearing;
    co_return true;
}

// Looks up a finished recap without asking the model. It must build the same pairs in the same
// order as lastTime, or the hash would not match the stored one.
QCoro::Task<std::optional<QString>> StoryAi::cachedLastTime(QList<int> chapters)
{
    auto loading = load(chapters);
    const Loaded loaded = co_await loading;
    // One missing or stale digest is enough to give up, because a recap can only be found by the
    // complete set.
    if (loaded.texts.isEmpty() || loaded.digests.size() < loaded.texts.size())
        co_return std::nullopt;
    QList<int> keys = loaded.digests.keys();
    std::sort(keys.begin(), keys.end());
    DigestList pairs;
    for (int idx : keys)
        pairs.append({idx, loaded.digests.value(idx)});
    auto reading = m_cache.text(m_parts.novelKey, m_parts.lang, pairs.last().first, foldSourceHash(pairs));
    co_return co_await reading;
}

// Makes missing digests first, then reuses the recap stored for exactly these digests or asks for
// a new one. It is filed under the newest chapter of the set, and nothing is returned when no
// chapter has readable text.
QCoro::Task<std::optional<QString>> StoryAi::lastTime(QList<int> chapters, StoryProgress onProgress)
{
    auto making = digestsFor(chapters, false, onProgress);
    const DigestList pairs = co_await making;
    if (pairs.isEmpty())
        co_return std::nullopt;
    const QString hash = foldSourceHash(pairs);
    const int last = pairs.last().first;
    auto reading = m_cache.text(m_parts.novelKey, m_parts.lang, last, hash);
    if (std::optional<QString> stored = co_await reading)
        co_return stored;
    QList<QPair<int, ChapterDigest>> numbered;
    // Indexes count from zero, while the prompt names chapters from one: index 4 becomes Chapter
    // 5.
    for (const auto &[idx, digest] : pairs)
        numbered.append({idx + 1, digest});
    auto asking = generate(AiTask::recap, lastTimeRecapPrompt(numbered, m_parts.langLabel));
    const QString reply = (co_await asking).trimmed();
    // Checked before storing, so an empty reply raises an error and is not cached as a recap.
    if (reply.isEmpty())
        throw StoryReplyUnreadable();
    auto storing = m_cache.putText(m_parts.novelKey, StoryCache::kLastTime, m_parts.lang, last, m_parts.model, hash, reply);
    co_await storing;
    co_return reply;
}

// Asks the remote configuration on each call and keeps no copy, so a changed value takes effect at
// the next check, such as the one in StoryTranslationDigests::wanted.
bool storySoFarRemoteEnabled()
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("ai_story_companion_enabled"));
}
