// The reader's place: moving between chapters (with the credit and the read mark of the chapter left), the
// position saved as the reader scrolls, and the place another device reached.
#include "features/reader/presentation/providers/reader_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/domain/account_state.h"
#include "features/books/seams/book_reader_links.h"
#include "features/cultivation/seams/cultivation_tracker.h"
#include "features/novel/seams/reader_chapter_marks.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/reader/presentation/providers/reader_notifier_support.h"
#include "features/settings/seams/reading_habits.h"
#include "shared/utils/text_utils.h"

#include <QTimer>
#include <cmath>

// Saves a place from the family key alone, with no reader open. The prefix "book:" is five
// characters long, so "book:42" is written as the book "42", while a key without the prefix goes
// through whole as a novel.
QCoro::Task<> writeReadingPlace(AppDatabase &db, QString familyKey, int chapterIdx, double fraction, bool touch)
{
    const bool isBook = familyKey.startsWith(QLatin1String("book:"));
    auto write = writeProgressRow(db, isBook, isBook ? familyKey.mid(5) : familyKey, chapterIdx, fraction, touch);
    co_await write;
}

// ---- Navigation ----

void ReaderNotifier::autoMarkRead(int idx)
{
    // A negative index stands for no chapter and leaves the marks alone.
    if (idx >= 0)
        ReaderChapterMarks::instance().markReadFromReader(idx, m_familyKey);
}

QCoro::Task<> ReaderNotifier::goToChapter(int idx, std::optional<double> scrollPercent, std::optional<int> pendingHighlightOffset,
                                          bool jump)
{
    log(QStringLiteral("goToChapter() idx=%1 scrollPercent=%2 pendingHighlightOffset=%3")
            .arg(QString::number(idx), scrollPercent ? QString::number(*scrollPercent) : QStringLiteral("null"),
                 pendingHighlightOffset ? QString::number(*pendingHighlightOffset) : QStringLiteral("null")));
    // Opened again where the reader already is (picked from the contents, say), it is the same reading of it.
    const bool entering = !m_state || m_state->chapterIdx != idx;
    // What happens to the chapter left depends on the direction. From 4 to 5, chapter 4 is
    // credited and marked read. From 4 to 9 with jump set, or from 4 back to 3, neither happens
    // here. From 4 to 4, the tracker is not touched at all.
    if (m_state) {
        const int old = m_state->chapterIdx;
        if (old < idx && !jump) {
            const int words = estimateWordCount(m_state->content);
            // remove() is true when saveProgress already counted this chapter at its end, so the
            // completion is not reported twice. It also clears the entry, which lets a later
            // reading count again.
            if (!m_finishedAtEnd.remove(old)) {
                // Asked before the insert below, which would otherwise make every completion look
                // like a repeat.
                const bool firstTime = !m_ratedChapters.contains(old);
                m_ratedChapters.insert(old);
                RateAppService::instance().onChapterCompleted(firstTime, m_state->familyKey, words);
            }
            CultivationTracker::instance().commitChapter(old, m_familyKey, words);
            autoMarkRead(old);
        } else if (old != idx) {
            CultivationTracker::instance().take();
        }
    }
    // Entered again from another chapter, it counts again once its end is reached.
    if (entering)
        m_finishedAtEnd.remove(idx);
    AnalyticsService::instance().logReaderChapterChange(m_familyKey, idx);
    // A position given by the caller wins. Failing that, the last one remembered for the chapter
    // is used, and failing both it opens at 0. A chapter scrolled to 0.4 and reopened without a
    // position starts at 0.4.
    if (!scrollPercent && m_scrollByChapter.contains(idx))
        scrollPercent = m_scrollByChapter.value(idx);
    m_seamlessAdvance = false;
    // Each navigation takes the next number and hands it to its build, so a build with a lower
    // number belongs to an earlier request.
    const quint64 serial = ++m_buildSerial;
    // A QCoro task starts running when it is created, so the build is under way while the place is
    // recorded below. It is awaited last, so saving the place does not wait for the chapter to
    // load.
    auto build = runBuild(serial, idx, false, scrollPercent, pendingHighlightOffset, true);
    const double opening = scrollPercent.value_or(0);
    m_scrollByChapter.insert(idx, opening);
    // While speech owns the place, neither the pending pair nor the stored row may follow the page
    // being looked at.
    if (!TtsProgressOwner::owns(m_familyKey)) {
        m_pendingIdx = idx;
        m_pendingPct = opening;
        startLogged(writeProgressToDb(idx, opening), QStringLiteral("progress write failed: "));
    }
    if (m_flusher)
        m_flusher->onEnterChapter(idx);
    co_await build;
}

// Another chapter, or none loaded yet, needs a full navigation that carries the offset into the
// build. In the chapter already shown, republishing the state with the new offset is enough and
// nothing is loaded again.
QCoro::Task<> ReaderNotifier::jumpToHighlight(int idx, int offset, bool jump)
{
    if (!m_state || m_state->chapterIdx != idx) {
        auto go = goToChapter(idx, std::nullopt, offset, jump);
        co_await go;
        co_return;
    }
    ReaderChapterState next = *m_state;
    next.pendingHighlightOffset = offset;
    setData(next);
}

// Makes a chapter current when its content is already in hand, so no build runs, unlike
// goToChapter. Without a state, or for the chapter already current, it does nothing.
void ReaderNotifier::setActiveChapter(int idx, QString content, bool fromCache, QList<HighlightLocal> highlights, QString title)
{
    if (!m_state || m_state->chapterIdx == idx)
        return;
    const int old = m_state->chapterIdx;
    if (old < idx) {
        const int words = estimateWordCount(m_state->content);
        // Scrolling to and fro over a chapter boundary must not count twice: 3 to 4, back to 3 and
        // on to 4 reports chapter 3 as completed once. Membership in this set also stops
        // saveProgress from counting the chapter's end.
        if (!m_seamlessCredited.contains(old)) {
            m_seamlessCredited.insert(old);
            if (!m_finishedAtEnd.remove(old)) {
                const bool firstTime = !m_ratedChapters.contains(old);
                m_ratedChapters.insert(old);
                RateAppService::instance().onChapterCompleted(firstTime, m_state->familyKey, words);
            }
        }
        CultivationTracker::instance().commitChapter(old, m_familyKey, words);
        autoMarkRead(old);
    } else {
        CultivationTracker::instance().take();
    }
    m_seamlessAdvance = true;
    ReaderChapterState next = *m_state;
    next.chapterIdx = idx;
    next.chapterTitle = title;
    next.content = content;
    next.highlights = highlights;
    next.fromCache = fromCache;
    // The new state is a copy of the old one, so the fields tied to the previous chapter's opening
    // are cleared, or its position, recap and highlight would carry over.
    next.savedScrollPercent = 0;
    next.showRecap = false;
    next.pendingHighlightOffset.reset();
    setData(next);
    if (m_flusher)
        m_flusher->onEnterChapter(idx);
    m_pendingIdx = idx;
    m_pendingPct = 0;
    // The check for speech owning the place is made inside writeProgressToDb.
    startLogged(writeProgressToDb(idx, 0), QStringLiteral("progress write failed: "));
    AnalyticsService::instance().logReaderChapterChange(m_familyKey, idx);
}

// Reads and clears the flag in one step, so one seamless advance is reported to one caller. A
// second call gets false until setActiveChapter runs again.
bool ReaderNotifier::takeSeamlessAdvance()
{
    return std::exchange(m_seamlessAdvance, false);
}

void ReaderNotifier::noteChapterListened(int idx)
{
    // Heard to its end: credited as listened (a chapter already credited by reading is not credited again).
    if (m_state && m_state->chapterIdx == idx)
        CultivationTracker::instance().commitChapter(idx, m_familyKey, estimateWordCount(m_state->content), true);
    // Reading and listening share this set: a chapter already counted by either is not reported as
    // listened.
    if (m_ratedChapters.contains(idx))
        return;
    m_ratedChapters.insert(idx);
    RateAppService::instance().onChapterListened();
}

// ---- Position ----

void ReaderNotifier::saveProgress(int idx, double fraction)
{
    // Remembered even while speech owns the place, because goToChapter uses it to reopen the
    // chapter where it was left.
    m_scrollByChapter.insert(idx, fraction);
    // Its end in view: the chapter is read, whether or not the reader goes on to the next one (a book's last
    // chapter, or the chapter read before closing, counted nothing before).
    if (fraction >= kChapterEndFraction && m_state && m_state->chapterIdx == idx && !m_state->content.isEmpty()
        && !m_finishedAtEnd.contains(idx) && !m_seamlessCredited.contains(idx)) {
        // Entered before the credit is given, so further scrolling at the end of the chapter
        // counts nothing more. goToChapter takes the entry out when the chapter is left forwards
        // or entered again.
        m_finishedAtEnd.insert(idx);
        const int words = estimateWordCount(m_state->content);
        const bool firstTime = !m_ratedChapters.contains(idx);
        m_ratedChapters.insert(idx);
        RateAppService::instance().onChapterCompleted(firstTime, m_state->familyKey, words);
        CultivationTracker::instance().commitChapter(idx, m_familyKey, words);
    }
    if (TtsProgressOwner::owns(m_familyKey))
        return;
    // With a flusher, saving is left to it entirely. The pending pair and the one-second window
    // below serve readers without one.
    if (m_flusher) {
        m_flusher->onScroll(idx, fraction);
        return;
    }
    m_pendingIdx = idx;
    m_pendingPct = fraction;
    // With calls at 0.10, 0.12 and 0.15 inside one second, 0.10 is written at once, 0.12 is only
    // held, and 0.15 is written when the window closes.
    if (m_bookSaveTimer && m_bookSaveTimer->isActive())
        return;
    startLogged(writeProgressToDb(idx, fraction), QStringLiteral("progress write failed: "));
    // A one-second window: later calls only update the pending pair, written when the window closes.
    [](ReaderNotifier *self) -> QCoro::Task<> {
        // The reader may be destroyed during the wait, so after it only the guard is used, not the
        // raw pointer. The lambda takes the reader as a parameter because captures would die with
        // the temporary lambda, while parameters live in the coroutine.
        const OwnerGuard owner(self);
        if (!self->m_bookSaveTimer) {
            self->m_bookSaveTimer = new QTimer(self);
            self->m_bookSaveTimer->setSingleShot(true);
        }
        self->m_bookSaveTimer->start(1000000); // marks the window open; the application clock closes it
        // Ends with the reader too (the pending position is then written by its hand-over).
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(1), self);
        co_await wait;
        if (!owner)
            co_return;
        // Closes the window before the last write, so the next scroll is written at once and opens
        // a new one.
        owner->m_bookSaveTimer->stop();
        if (owner->m_pendingIdx && owner->m_pendingPct)
            startLogged(owner->writeProgressToDb(*owner->m_pendingIdx, *owner->m_pendingPct), QStringLiteral("progress write failed: "));
    }(this);
}

QCoro::Task<> ReaderNotifier::flushProgress()
{
    if (TtsProgressOwner::owns(m_familyKey)) {
        log(QStringLiteral("flushProgress skipped — TTS owns ") + m_familyKey);
        co_return;
    }
    if (m_flusher) {
        auto flush = m_flusher->flushNow();
        co_await flush;
        co_return;
    }
    if (m_pendingIdx && m_pendingPct) {
        auto write = writeProgressToDb(*m_pendingIdx, *m_pendingPct);
        co_await write;
    }
    // Comes after the local write, so the newest place is already stored when the sync starts.
    auto sync = BookSyncScheduler::instance().flush();
    co_await sync;
}

QCoro::Task<> ReaderNotifier::writeProgressToDb(int idx, double fraction)
{
    // Checked at the moment of writing as well as by callers, since speech may take the place over
    // while a delayed write waits for its window to close.
    if (TtsProgressOwner::owns(m_familyKey)) {
        log(QStringLiteral("progress write skipped (idx=%1 pct=%2) — TTS owns %3").arg(QString::number(idx), QString::number(fraction), m_familyKey));
        co_return;
    }
    auto write = writeProgressRow(db(), m_isBook, m_key, idx, fraction);
    co_await write;
}

// Being signed out, speech owning the place and a failed look-up all give nullopt, so a caller
// cannot tell them apart.
QCoro::Task<std::optional<RemoteReadingPosition>> ReaderNotifier::checkRemoteProgress()
{
    // Speech that owns the place is not interrupted.
    if (!AccountStateSource::instance().current().signedIn() || TtsProgressOwner::owns(m_familyKey))
        co_return std::nullopt;
    // A failed look-up is no newer place: the local one stays and the next check asks again.
    const QString key = m_key;
    try {
        if (m_isBook) {
            auto pulling = BookSync::instance().pullProgressIfNewer(key);
            co_return co_await pulling;
        }
        auto pulling = ProgressSyncService::instance().pullIfNewer(key);
        co_return co_await pulling;
    } catch (...) {
        logRaw(QStringLiteral("[ReaderNotifier] remote progress check failed: ") + describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<> ReaderNotifier::goToRemotePosition(RemoteReadingPosition position)
{
    if (!m_state || m_state->chapterIdx != position.index) {
        // Passed as a jump, so the chapter left behind is not credited as read just because
        // another device is further on.
        auto go = goToChapter(position.index, position.fraction, std::nullopt, true);
        co_await go;
    } else {
        m_scrollByChapter.insert(position.index, position.fraction);
        jumpToScrollPercent(position.fraction);
    }
    // Runs after goToChapter has told the flusher about the chapter at its opening position, so
    // the remote place is the last one the flusher is given.
    if (m_flusher)
        m_flusher->seedSaved(position.index, position.fraction, true);
}

void ReaderNotifier::jumpToScrollPercent(double fraction)
{
    if (!m_state)
        return;
    ReaderChapterState next = *m_state;
    // The finite check comes first because std::clamp lets NaN through. So 1.3 becomes 1.0, -0.2
    // becomes 0.0, and NaN or infinity becomes 0.0.
    next.savedScrollPercent = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Makes the state differ even when the fraction is unchanged, so a second jump to the same
    // spot can still be noticed.
    next.scrollJumpSerial += 1;
    setData(next);
}
