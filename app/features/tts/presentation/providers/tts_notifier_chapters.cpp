// The speech controller's chapters: moving to the next or previous one, rolling under to the previous, the
// automatic move at a chapter's end; and the sleep timer.
#include "features/tts/presentation/providers/tts_notifier.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/platform/within_limit.h"
#include "core/state/owner_guard.h"
#include "features/tts/domain/speech_text.h"
#include "features/tts/presentation/providers/tts_notifier_shared.h"

#include <algorithm>

namespace {
const QString kAdvanceTag = QStringLiteral("AutoAdvance");
// Pause between having the next chapter's text and starting it. It passes through paced() before
// use, so the real wait can differ from 1200 ms.
constexpr auto kAdvanceGap = std::chrono::milliseconds(1200);
constexpr auto kReaderLoaderLimit = std::chrono::milliseconds(8000);
} // namespace

// ---- chapters: navigation, roll-under, the automatic move ----

QCoro::Task<> TtsNotifier::nextChapter()
{
    if (m_onNext) {
        auto go = m_onNext();
        co_await go;
        co_return;
    }
    auto skip = skipParagraphs(1);
    co_await skip;
}

QCoro::Task<> TtsNotifier::prevChapter()
{
    if (m_onPrev) {
        auto go = m_onPrev();
        co_await go;
        co_return;
    }
    auto skip = skipParagraphs(-1);
    co_await skip;
}

// An empty novelKey means the novel in the state. No key, a negative index, a missing source and a
// std::exception all come back as nullopt, so callers handle one kind of failure. Awaiting inside
// the try is what lets a failure during the load be caught too.
QCoro::Task<std::optional<TtsChapterText>> TtsNotifier::fetchChapter(int chapterIdx, QString novelKey)
{
    if (novelKey.isEmpty())
        novelKey = m_state.novelKey;
    if (novelKey.isEmpty() || chapterIdx < 0)
        co_return std::nullopt;
    // The loader's answer is final here: if it returns nullopt, directFetch is not tried.
    // resolveAutoAdvanceChapter is the path that falls through from one to the other.
    try {
        // The reader's loader answers for the novel speech holds; another novel's chapter comes by its own key.
        if (chapterLoader && novelKey == m_state.novelKey) {
            auto load = chapterLoader(chapterIdx);
            co_return co_await load;
        }
        if (m_deps.directFetch) {
            auto fetch = m_deps.directFetch(novelKey, chapterIdx);
            co_return co_await fetch;
        }
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

// Returns false when nothing precedes the chapter or its text cannot be had. With a navigator,
// true only says that the navigator ran to its end.
QCoro::Task<bool> TtsNotifier::rollUnderToPrevChapter()
{
    const OwnerGuard self(this);
    const int prev = m_state.chapterIdx - 1;
    if (prev < 0)
        co_return false;
    if (m_onPrev) {
        // Recorded before the navigator is called, so a chapter start made during that call
        // already finds them. Going back from chapter 5 leaves target 4, from 5 and paragraph -1.
        m_rollUnderTarget = prev;
        m_rollUnderFrom = m_state.chapterIdx;
        m_rollUnderParagraph = -1;
        auto go = m_onPrev();
        co_await go;
        co_return true;
    }
    auto fetch = fetchChapter(prev);
    const std::optional<TtsChapterText> chapter = co_await fetch;
    if (!self || !chapter)
        co_return false;
    const QStringList paragraphs = splitSpeechParagraphs(chapter->content);
    if (paragraphs.isEmpty())
        co_return false;
    // Starts at the last paragraph, so going backwards continues in reading order: a previous
    // chapter of 12 paragraphs starts at index 11. The empty check above keeps this index from
    // becoming -1.
    StartArgs args{prev, chapter->content, chapter->title, m_state.coverUrl, m_state.novelKey, m_state.novelTitle,
                   int(paragraphs.size()) - 1};
    auto start = startChapter(std::move(args));
    co_await start;
    co_return true;
}

// There is no upper bound check on the index: past the last chapter, the failed fetch or a text
// without paragraphs gives the false.
QCoro::Task<bool> TtsNotifier::rollOverToNextChapter()
{
    const OwnerGuard self(this);
    const int next = m_state.chapterIdx + 1;
    if (m_onNext) {
        auto go = m_onNext();
        co_await go;
        co_return true;
    }
    auto fetch = fetchChapter(next);
    const std::optional<TtsChapterText> chapter = co_await fetch;
    if (!self || !chapter || splitSpeechParagraphs(chapter->content).isEmpty())
        co_return false;
    StartArgs args{next, chapter->content, chapter->title, m_state.coverUrl, m_state.novelKey, m_state.novelTitle, 0};
    auto start = startChapter(std::move(args));
    co_await start;
    co_return true;
}

QCoro::Task<> TtsNotifier::resumePendingAutoAdvance()
{
    // Chapter 0 is a valid origin, so only a negative value means that no move is pending. Speech
    // in any status but idle leaves the pending move alone.
    if (m_state.status != TtsStatus::idle || m_state.pendingAutoAdvanceFrom < 0)
        co_return;
    logLine(kNotifierTag, QStringLiteral("resumePendingAutoAdvance from=%1").arg(m_state.pendingAutoAdvanceFrom));
    auto advance = maybeAutoAdvanceChapter(m_state.pendingAutoAdvanceFrom);
    co_await advance;
}

// Runs from idle through preparing to startChapter. Every await can let the user stop, start
// something else or close the controller, so novel and status are checked again after the waits.
// m_autoAdvancing keeps a second call out for the whole run, including the start itself.
QCoro::Task<> TtsNotifier::maybeAutoAdvanceChapter(int from)
{
    const OwnerGuard self(this);
    if (m_autoAdvancing)
        co_return;
    const QString key = m_state.novelKey;
    if (!prefs().ttsAutoAdvance || key.isEmpty() || m_state.status != TtsStatus::idle || m_state.chapterIdx != from)
        co_return;
    m_autoAdvancing = true;
    // Shared exit for a move given up. Status returns to idle only if it is still preparing; a
    // stop or a chapter started meanwhile has set its own status, which must not be overwritten.
    auto cleanUp = [&] {
        if (!self)
            return;
        m_autoAdvancing = false;
        if (m_state.status == TtsStatus::preparing) {
            TtsState idle = m_state;
            idle.status = TtsStatus::idle;
            setState(std::move(idle));
        }
    };
    const int next = from + 1;
    TtsState preparing = m_state;
    preparing.status = TtsStatus::preparing;
    setState(std::move(preparing));
    std::optional<TtsChapterText> chapter;
    try {
        // Past the last known chapter the move stays pending: a later retry looks again (the count may grow).
        if (m_deps.chapterCount) {
            auto counting = m_deps.chapterCount(key);
            const std::optional<int> count = co_await counting;
            if (!self)
                co_return;
            // Indices start at 0: after chapter 9 of 10, next is 10 and the move ends here. An
            // unknown count is taken as 0, which ends it too.
            if (next >= count.value_or(0) || m_state.novelKey != key || m_state.status != TtsStatus::preparing) {
                cleanUp();
                co_return;
            }
        }
        auto resolving = resolveAutoAdvanceChapter(key, next);
        chapter = co_await resolving;
    } catch (...) {
        // Without this reset, an exception would leave m_autoAdvancing set and every later
        // automatic move would return at once.
        cleanUp();
        throw;
    }
    if (!self)
        co_return;
    if (!chapter || m_state.novelKey != key || (m_state.chapterIdx == next && m_state.status != TtsStatus::idle)) {
        cleanUp();
        co_return;
    }
    auto gap = m_deps.clock->delay(paced(kAdvanceGap), this);
    co_await gap;
    if (!self)
        co_return;
    // The gap is long enough for a stop or another novel to come in, so the check is repeated just
    // before the start.
    if (m_state.novelKey != key || m_state.status != TtsStatus::preparing) {
        cleanUp();
        co_return;
    }
    StartArgs args{next, chapter->content, chapter->title, m_state.coverUrl, key, m_state.novelTitle, 0};
    auto start = startChapter(std::move(args));
    co_await start;
    if (self)
        m_autoAdvancing = false;
}

// Tries the reader's loader once, then up to three direct fetches. With every limit used up this
// takes 8 + 15 + 2 + 15 + 4 + 15 = 59 seconds.
QCoro::Task<std::optional<TtsChapterText>> TtsNotifier::resolveAutoAdvanceChapter(QString key, int next)
{
    const OwnerGuard self(this);
    Clock &clock = *m_deps.clock;
    if (chapterLoader) {
        try {
            auto load = chapterLoader(next);
            auto raced = withinLimit(&clock, kReaderLoaderLimit, std::move(load));
            const std::optional<std::optional<TtsChapterText>> answer = co_await raced;
            if (!self)
                co_return std::nullopt;
            // The outer optional is empty on a timeout, the inner one when the loader has no
            // chapter. Either way the direct fetch gets its turn.
            if (answer && *answer)
                co_return **answer;
            logLine(kAdvanceTag, answer ? QStringLiteral("reader loader declined \u2014 trying a direct fetch")
                                        : QStringLiteral("reader loader timed out \u2014 trying a direct fetch"));
        } catch (const std::exception &e) {
            if (!self)
                co_return std::nullopt;
            logLine(kAdvanceTag, QStringLiteral("reader loader failed: ") + describe(e));
        }
    }
    if (!m_deps.directFetch)
        co_return std::nullopt;
    const std::chrono::milliseconds waits[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(2000),
                                               std::chrono::milliseconds(4000)};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) {
            // Attempt 2 waits 2000 ms and attempt 3 waits 4000 ms; the first goes at once. A
            // status other than preparing after the wait ends the retries, so a stop is not
            // followed by more fetches.
            auto pause = clock.delay(waits[attempt - 1], this);
            co_await pause;
            if (!self || m_state.status != TtsStatus::preparing || m_state.novelKey != key)
                co_return std::nullopt;
        }
        try {
            auto fetch = m_deps.directFetch(key, next);
            auto raced = withinLimit(&clock, std::chrono::milliseconds(15000), std::move(fetch));
            const std::optional<std::optional<TtsChapterText>> answer = co_await raced;
            if (!self)
                co_return std::nullopt;
            // An answer without a chapter is returned as it is. Only a timeout or an exception
            // leads to another attempt.
            if (answer)
                co_return *answer;
            logLine(kAdvanceTag, QStringLiteral("fetch attempt %1/3 failed: timed out").arg(attempt));
        } catch (const std::exception &e) {
            if (!self)
                co_return std::nullopt;
            logLine(kAdvanceTag, QStringLiteral("fetch attempt %1/3 failed: ").arg(attempt) + describe(e));
        }
    }
    co_return std::nullopt;
}

// ---- sleep ----

QCoro::Task<> TtsNotifier::setSleepTimer(std::optional<std::chrono::milliseconds> duration)
{
    // Raising the generation makes a ticker already running end at its next wake-up. The timed and
    // the chapter-counted sleep exclude each other, so setting one clears the other.
    cancelSleepTimers();
    TtsState next = m_state;
    next.sleepChaptersLeft = 0;
    if (!duration) {
        next.sleepTimerEnd.reset();
        next.sleepTimerRemaining.reset();
        setState(std::move(next));
        co_return;
    }
    const QDateTime end = m_deps.clock->now().addMSecs(duration->count());
    next.sleepTimerEnd = end;
    next.sleepTimerRemaining = *duration;
    setState(std::move(next));
    armSleepTimers(end);
}

QCoro::Task<> TtsNotifier::setSleepAfterChapters(int count)
{
    cancelSleepTimers();
    TtsState next = m_state;
    next.sleepTimerEnd.reset();
    next.sleepTimerRemaining.reset();
    // A negative count is stored as 0, the same value setSleepTimer writes to clear the chapter
    // count.
    next.sleepChaptersLeft = std::max(count, 0);
    setState(std::move(next));
    co_return;
}

void TtsNotifier::armSleepTimers(QDateTime end)
{
    runSleepTicker(m_sleepGeneration, end);
}

QCoro::Task<> TtsNotifier::runSleepTicker(int generation, QDateTime end)
{
    const OwnerGuard self(this);
    while (true) {
        // The time left is taken from the clock on each round instead of being counted down, so
        // late ticks do not add up. With 2500 ms left the waits are 1000, 1000 and 500 ms. A
        // duration of zero or less skips the loop and stops speech straight away.
        const qint64 left = m_deps.clock->now().msecsTo(end);
        if (left <= 0)
            break;
        auto tick = m_deps.clock->delay(std::chrono::milliseconds(std::min<qint64>(left, 1000)), this);
        co_await tick;
        // The guard comes first because m_sleepGeneration belongs to the controller, which may be
        // gone after the wait.
        if (!self || generation != m_sleepGeneration)
            co_return;
        TtsState next = m_state;
        next.sleepTimerRemaining = std::chrono::milliseconds(std::max<qint64>(m_deps.clock->now().msecsTo(end), 0));
        setState(std::move(next));
    }
    if (generation == m_sleepGeneration)
        fireSleepStop();
}

QCoro::Task<> TtsNotifier::fireSleepStop()
{
    const OwnerGuard self(this);
    // Speech is stopped before the hook runs. A std::exception from the hook is only logged, as
    // the ticker does not await this task and could not handle it.
    auto stopping = stop();
    co_await stopping;
    if (!self || !sleepTimerHook)
        co_return;
    try {
        auto hook = sleepTimerHook();
        co_await hook;
    } catch (const std::exception &e) {
        if (self)
            logLine(kNotifierTag, QStringLiteral("sleep-timer hook failed: ") + describe(e));
    }
}
