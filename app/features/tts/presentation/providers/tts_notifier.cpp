/*
 * Drives speech for one chapter at a time: it cuts paragraphs into utterances, hands them to the
 * engine, and keeps the media session, the audio session and the stored listening place in step
 * with what is spoken. State changes go through `setState`, which swaps the record, tells both
 * sessions when the status differs, and then signals. Much of the work is coroutines that can
 * outlive a stop or the controller itself, so after a wait they check an `OwnerGuard`, the status
 * or a generation counter before touching members. Stopping and pausing set the new status before
 * they stop the engine, because the interrupted utterance reads that status to decide whether it
 * can be resumed.
 */
#include "features/tts/presentation/providers/tts_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "features/tts/presentation/media_session.h"
#include "core/platform/clock.h"
#include "core/platform/within_limit.h"
#include "core/state/owner_guard.h"
#include "core/state/close_work.h"
#include "features/tts/domain/speech_text.h"
#include "features/tts/domain/word_timing.h"
#include "features/tts/presentation/providers/tts_notifier_shared.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
// The least time between a place written at once and the trailing write that follows it; places
// reached in between are not written one by one.
constexpr auto kProgressEvery = std::chrono::milliseconds(2000);
} // namespace

TtsNotifier::TtsNotifier(TtsNotifierDeps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    wireAudioHandlerCallbacks();
    // The stored settings reach the state shortly after the build.
    QMetaObject::invokeMethod(this, [this] { loadSettings(); }, Qt::QueuedConnection);
}

// The callbacks go to the host, which keeps them, so this works whether or not a media-session
// handler exists at this moment.
void TtsNotifier::wireAudioHandlerCallbacks()
{
    // The audio session and the host are process-wide and can hold these callbacks longer than the
    // controller lives. The `QPointer` turns null on destruction, and a late media key then does
    // nothing.
    const QPointer<TtsNotifier> self(this);
    // Each runs on its own; what it returns is not waited for.
    const auto run = [self](QCoro::Task<> (TtsNotifier::*operation)()) {
        // Dropping the returned task does not cancel it: a QCoro task starts when called and runs
        // on by itself.
        return [self, operation] {
            if (self) {
                auto running = (self.data()->*operation)();
                Q_UNUSED(running);
            }
        };
    };
    // This runs inside the constructor, where an escaping exception would abort the construction.
    // Speech can do without media controls, so a failure is logged and the rest goes on.
    try {
        TtsAudioSession::instance().bindInterruptions(
            [self] { return self && self->m_state.status == TtsStatus::playing; }, run(&TtsNotifier::pause),
            run(&TtsNotifier::resume));
        MediaCallbacks callbacks;
        callbacks.onPause = run(&TtsNotifier::pause);
        callbacks.onPlay = run(&TtsNotifier::resume);
        // A chapter move when the reader installed one, else a paragraph.
        callbacks.onSkipNext = run(&TtsNotifier::nextChapter);
        callbacks.onSkipPrevious = run(&TtsNotifier::prevChapter);
        callbacks.onStop = run(&TtsNotifier::stop);
        TtsAudioHandlerHost::setCallbacks(std::move(callbacks));
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("wiring media controls failed: ") + describe(e));
    }
}

// The order matters: the place is taken from `m_state` and its write started while the controller
// is still whole, and the engine is disposed last.
TtsNotifier::~TtsNotifier()
{
    cancelSleepTimers();
    handOverPlace();
    if (m_service)
        m_service->dispose();
}

void TtsNotifier::handOverPlace()
{
    // A trailing write still waiting belongs to an older generation and gives up when it wakes.
    ++m_progressGeneration;
    m_progressTimerRunning = false;
    // The place speech still owns (playing or preparing) is written as the controller goes, and only then is the
    // push held back for the server sent. Paused, stopped or at a chapter's end it owns none (a pause already
    // wrote its place): the reader's own later place is not written over with an older one.
    const std::optional<PlaceSnapshot> place = m_state.playingOrPreparing() ? placeSnapshot() : std::nullopt;
    if (place && m_deps.saveProgress) {
        auto writing = writePlace(*place);
        // The lambda captures nothing and takes the write and the flush as parameters, which are
        // kept in the coroutine's own frame. Captures would live in the temporary lambda and be
        // gone by the time the wait ends.
        CloseWork::hold(QStringLiteral("listening place"),
                        [](QCoro::Task<> write, std::function<void()> flush) -> QCoro::Task<> {
                            co_await write;
                            if (flush)
                                flush();
                        }(std::move(writing), m_deps.flushProgressPush));
    } else if (m_deps.flushProgressPush) {
        // There is no place to write, so nothing has to be waited for and earlier writes can be
        // pushed at once.
        m_deps.flushProgressPush();
    }
}

QCoro::Task<> TtsNotifier::whenSettingsLoaded()
{
    auto wait = m_settingsRead.wait();
    co_await wait;
}

void TtsNotifier::setState(TtsState next)
{
    // An equal record stops here, so callers may set a state without checking for a change first.
    if (next == m_state)
        return;
    // `m_state` is replaced before anything is told of it, so `publishStatus` and the slots of
    // `stateChanged` read the new record.
    const TtsState previous = std::exchange(m_state, std::move(next));
    if (previous.status != m_state.status) {
        // A failure notice lasts while speech rests paused on it.
        if (m_state.status != TtsStatus::paused)
            setSpeechFailure(std::nullopt);
        publishStatus(previous.status);
    }
    // Comes after the sessions were updated, and also for changes that leave the status alone,
    // such as a new cover.
    emit stateChanged(previous, m_state);
}

void TtsNotifier::publishStatus(TtsStatus previous)
{
    const TtsStatus now = m_state.status;
    const bool active = now == TtsStatus::preparing || now == TtsStatus::playing;
    // Preparing to playing counts as one active stretch and claims nothing anew, while paused to
    // playing claims again.
    const bool wasActive = previous == TtsStatus::preparing || previous == TtsStatus::playing;
    // A chapter start passes through the reset record: nothing to tell the media session or the audio session
    // yet. The claim is still held, and is let go if that start ends without speaking.
    if (now == TtsStatus::idle && m_keepAudioSession) {
        // Remembers that the claim outlived its status. A stop that finds the state already idle
        // changes no status and would not get here, so `stopInternal` looks at this flag instead.
        m_audioHeldThroughReset = m_audioHeldThroughReset || previous != TtsStatus::idle;
        return;
    }
    if (now == TtsStatus::idle) {
        releaseAudioSession();
        return;
    }
    // The status accounts for the claim again from here on: the next ordinary change to idle
    // releases it.
    m_audioHeldThroughReset = false;
    // The audio session is wanted from a start or a resume until speech stops; a pause keeps it.
    if (active && !wasActive)
        TtsAudioSession::instance().activate();
    if (TtsAudioHandler *handler = TtsAudioHandlerHost::handler()) {
        switch (now) {
        case TtsStatus::preparing: handler->notifyPreparing(); break;
        case TtsStatus::playing: handler->notifyPlaying(); break;
        case TtsStatus::paused: handler->notifyPaused(); break;
        case TtsStatus::idle: break;
        }
    }
}

void TtsNotifier::releaseAudioSession()
{
    // Cleared here so that `stopInternal`, which tests the flag right after its `setState`, does
    // not release a second time.
    m_audioHeldThroughReset = false;
    TtsAudioSession::instance().deactivate();
    if (TtsAudioHandler *handler = TtsAudioHandlerHost::handler())
        handler->notifyIdle();
}

QString ttsMediaChapterTitle(const QString &chapterTitle, int chapterIdx)
{
    // The index counts from zero: an untitled chapter with index 0 is shown as "Chapter 1".
    return chapterTitle.isEmpty() ? QStringLiteral("Chapter %1").arg(chapterIdx + 1) : chapterTitle;
}

TtsNowReading ttsNowReadingOf(const TtsState &state)
{
    constexpr qsizetype kSnippetLength = 140;
    // A paragraph index outside the list gives an empty snippet, not a failure.
    QString snippet = state.paragraphIdx >= 0 && state.paragraphIdx < state.paragraphs.size()
                          ? state.paragraphs.at(state.paragraphIdx)
                          : QString();
    // Longer text is cut to 140 characters, loses its trailing spaces and gets an ellipsis. If the
    // 140th character is a space, 139 characters and the ellipsis remain; a text of exactly 140 is
    // left whole.
    if (snippet.size() > kSnippetLength) {
        snippet.truncate(kSnippetLength);
        while (!snippet.isEmpty() && snippet.back().isSpace())
            snippet.chop(1);
        snippet += QChar(0x2026);
    }
    return {ttsMediaChapterTitle(state.chapterTitle, state.chapterIdx), state.novelTitle, snippet};
}

void TtsNotifier::pushNowReading()
{
    if (m_state.status == TtsStatus::idle)
        return;
    if (TtsAudioHandler *handler = TtsAudioHandlerHost::handler()) {
        const TtsNowReading line = ttsNowReadingOf(m_state);
        // What the session displays is secondary to speech, so a failure here is swallowed and
        // reading goes on.
        try {
            handler->updateNowReading(line.title, line.album, line.snippet);
        } catch (const std::exception &) {
        }
    }
}

void TtsNotifier::updateMediaItem(const QString &novelTitle, const QString &chapterTitle, int chapterIdx,
                                  const QString &coverUrl)
{
    if (TtsAudioHandler *handler = TtsAudioHandlerHost::handler()) {
        try {
            handler->setMediaItem(coverUrl, novelTitle, ttsMediaChapterTitle(chapterTitle, chapterIdx));
        } catch (const std::exception &) {
        }
    }
}

void TtsNotifier::updateNowPlayingMetadata(const QString &coverUrl, const QString &novelTitle)
{
    // Equal values return before the media session is touched, so repeated calls cost nothing
    // there.
    if (coverUrl == m_state.coverUrl && novelTitle == m_state.novelTitle)
        return;
    TtsState next = m_state;
    next.coverUrl = coverUrl;
    next.novelTitle = novelTitle;
    setState(std::move(next));
    // While idle the new cover and title are kept in the state for the next start, but the session
    // has no speech to describe.
    if (m_state.status == TtsStatus::idle)
        return;
    updateMediaItem(m_state.novelTitle, m_state.chapterTitle, m_state.chapterIdx, m_state.coverUrl);
    pushNowReading();
}

ReaderPrefs TtsNotifier::prefs() const
{
    return m_deps.readerPrefs ? m_deps.readerPrefs() : ReaderPrefs{};
}

QString TtsNotifier::applySpeechRules(const QString &text) const
{
    // Without a supplier the novel's rules are an empty function, and the reader's own filter
    // rules are still passed on.
    const auto rules = m_deps.textRulesFor ? m_deps.textRulesFor(m_state.novelKey) : std::function<QString(const QString &)>();
    // The `::` picks the free function; without it the name would find this member.
    return ::applySpeechRules(text, rules, prefs().ttsFilterRules);
}

// An empty list means there is nothing to speak in the paragraph. Callers rely on that for any
// index, including ones past the end of the chapter.
QList<TtsNotifier::Utterance> TtsNotifier::utterancesFor(int i) const
{
    // The first `m_titleEchoLength` paragraphs are passed over: with a length of 2, paragraphs 0
    // and 1 yield nothing and 2 is the first spoken.
    if (i < 0 || i >= m_state.paragraphs.size() || i < m_titleEchoLength)
        return {};
    const QString &line = m_state.paragraphs[i];
    if (isSpeechImageLine(line))
        return {};
    // Without a plan, or without segments for this paragraph, the whole line becomes one utterance
    // with no voice chosen.
    const QList<VoicedSegment> *segments = m_voicePlan ? m_voicePlan->segmentsFor(i) : nullptr;
    if (!segments) {
        const QString text = applySpeechRules(line);
        if (text.trimmed().isEmpty())
            return {};
        return {Utterance{text, std::nullopt}};
    }
    QList<Utterance> out;
    for (const VoicedSegment &segment : *segments) {
        // Segment bounds are forced into the line. On a line of 50 characters, 40 to 60 becomes 40
        // to 50, and 60 to 70 becomes the empty range at 50, which the letter check below drops.
        const int from = std::clamp(segment.start, 0, int(line.size()));
        const int to = std::clamp(segment.end, from, int(line.size()));
        const QString text = applySpeechRules(line.mid(from, to - from)).trimmed();
        // A run of bare punctuation, such as a lone closing quote, has nothing to pronounce and is
        // left out.
        if (!std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        // Runs in one voice are spoken as one utterance.
        if (!out.isEmpty() && out.last().voice == segment.voice) {
            Utterance &last = out.last();
            last.text += u' ' + text;
            // A merged utterance keeps the first non-negative id: runs with -1, 7 and 9 end up
            // with 7. The speaker stays that of the first run.
            if (last.qid < 0)
                last.qid = segment.qid;
            continue;
        }
        out.append(Utterance{text, segment.voice, segment.speakerId, segment.qid});
    }
    return out;
}

QCoro::Task<> TtsNotifier::refreshVoicePlan()
{
    const OwnerGuard self(this);
    // A later refresh or a stop raises the counter again. If this call holds 5 and the member
    // reads 6 after the wait, its answer is discarded.
    const int generation = ++m_planGeneration;
    VoicePlanSource *source = m_deps.voicePlans ? m_deps.voicePlans->source() : nullptr;
    TtsService *engine = m_service.get();
    if (!engine || m_state.paragraphs.isEmpty() || !source) {
        // Planning needs an engine, paragraphs and a source. Lacking one, the old plan is dropped,
        // so it cannot be applied to other text.
        m_voicePlan.reset();
        publishVoicePlan();
        co_return;
    }
    std::shared_ptr<const ChapterVoicePlan> plan;
    try {
        auto planning = source->planFor(m_state.chapterIdx, isSpeechImageLine, m_state.language, m_state.novelKey,
                                        m_state.paragraphs, engine);
        // Speech waits for the plan, so the wait is bounded. With no answer in time `plan` stays
        // null and the chapter is read without assigned voices.
        auto raced = withinLimit(m_deps.clock, std::chrono::milliseconds(2000), std::move(planning));
        const std::optional<std::shared_ptr<const ChapterVoicePlan>> answer = co_await raced;
        if (answer)
            plan = *answer;
    } catch (const std::exception &e) {
        if (self)
            logLine(kNotifierTag, QStringLiteral("voice plan failed: ") + describe(e) + QLatin1Char('\n')
                                      + thrownStackTrace(std::current_exception()));
    }
    // A plan for a chapter or engine that has since changed is dropped.
    if (!self || generation != m_planGeneration || m_service.get() != engine)
        co_return;
    // Reached after a timeout or an exception too: the null plan then replaces the previous one.
    m_voicePlan = std::move(plan);
    publishVoicePlan();
}

QCoro::Task<> TtsNotifier::refreshVoices()
{
    if (m_state.status == TtsStatus::idle || m_state.paragraphs.isEmpty())
        co_return;
    auto planning = refreshVoicePlan();
    co_await planning;
}

void TtsNotifier::publishVoicePlan()
{
    if (m_deps.voicePlans)
        m_deps.voicePlans->setCurrentPlan(m_voicePlan);
}

void TtsNotifier::setSpeaker(const std::optional<QString> &speakerId, int qid, bool inDialogue)
{
    if (!m_deps.voicePlans)
        return;
    // Names and portraits come from the plan, so without one, or without a speaker, the shown
    // speaker is cleared.
    if (!speakerId || !m_voicePlan) {
        m_deps.voicePlans->setSpeaker(std::nullopt);
        return;
    }
    // A speaker without a portrait gets no value at all, which stays distinct from an empty
    // string.
    const auto portrait = m_voicePlan->portraits.constFind(*speakerId);
    m_deps.voicePlans->setSpeaker(TtsSpeaker{*speakerId, m_voicePlan->names.value(*speakerId), qid,
                                             portrait == m_voicePlan->portraits.cend() ? std::nullopt
                                                                                        : std::optional<QString>(*portrait),
                                             inDialogue});
}

// Gives true when the utterances were spoken to the end with speech still playing, and false when
// it was cut short or the controller is gone. The list is taken by value, so references into it
// hold across the waits.
QCoro::Task<bool> TtsNotifier::speakUtterances(int i, QList<Utterance> utterances)
{
    const OwnerGuard self(this);
    int from = 0;
    // The resume point is used up even when it does not match, so an old one cannot surface later.
    // If paragraph 7 was cut in utterance 2, speaking restarts at 2; the size check covers a new
    // plan that splits the paragraph into fewer parts.
    if (const std::optional<ResumePoint> point = std::exchange(m_resumePoint, std::nullopt);
        point && point->chapterIdx == m_state.chapterIdx && point->paragraphIdx == i && point->utterance < utterances.size())
        from = point->utterance;
    // Each offset is the number of words before that utterance: with 4, 3 and 5 words they are 0,
    // 4 and 7. All utterances are counted, also those skipped by a resume, so word positions still
    // refer to the whole paragraph.
    QList<int> offsets;
    m_paragraphWords.clear();
    for (const Utterance &u : utterances) {
        offsets << int(m_paragraphWords.size());
        for (const WordToken &w : tokenizeWords(u.text))
            m_paragraphWords << w.text;
    }
    // Judged over the whole paragraph, so a narrator's run between spoken lines carries the flag
    // as well.
    const bool inDialogue = std::any_of(utterances.cbegin(), utterances.cend(),
                                        [](const Utterance &u) { return u.speaker != QLatin1String("narrator"); });
    // Writes members, so after a wait it may be called only once `self` has been checked.
    auto clearWords = [&] {
        m_paragraphWords.clear();
        m_utteranceWordOffset = 0;
    };
    for (int k = from; k < utterances.size(); ++k) {
        const Utterance &u = utterances[k];
        m_speakingText = u.text;
        m_utteranceWordOffset = offsets[k];
        setSpeaker(u.speaker, u.qid, inDialogue);
        // Read afresh each round, since the engine can be replaced during a wait.
        TtsService *service = m_service.get();
        // Called before the prefetches and awaited after them, so the texts that follow are
        // requested without waiting for this one to end.
        auto speaking = service->speakAndWait(u.text, u.voice);
        for (int j = k + 1; j < utterances.size(); ++j)
            service->prefetch(utterances[j].text, utterances[j].voice);
        // Looks two paragraphs ahead, so at paragraph 7 it covers 8 and 9. Past the chapter's end
        // `utterancesFor` returns an empty list.
        for (int p = i + 1; p <= i + 2; ++p)
            for (const Utterance &next : utterancesFor(p))
                service->prefetch(next.text, next.voice);
        const bool spoken = co_await speaking;
        if (!self)
            co_return false;
        if (!spoken) {
            // After a stop the status is idle and no point is kept. Otherwise utterance `k` is
            // noted and will be spoken again from its beginning.
            if (m_state.status == TtsStatus::paused || m_state.status == TtsStatus::playing)
                m_resumePoint = ResumePoint{m_state.chapterIdx, i, k};
            clearWords();
            co_return false;
        }
        if (m_state.status != TtsStatus::playing) {
            clearWords();
            co_return false;
        }
        // A change of speaker takes a breath; one speaker's runs follow each other at once.
        if (k + 1 < utterances.size() && utterances[k + 1].speaker != u.speaker) {
            auto breath = m_deps.clock->delay(paced(std::chrono::milliseconds(120)), this);
            co_await breath;
            if (!self)
                co_return false;
            // Speech may have been paused or the engine let go during the breath, and the next
            // round dereferences `m_service`.
            if (m_state.status != TtsStatus::playing || !m_service) {
                clearWords();
                co_return false;
            }
        }
    }
    clearWords();
    co_return true;
}

std::chrono::milliseconds TtsNotifier::paced(std::chrono::milliseconds d) const
{
    // A speed of zero or less counts as 1.0, which avoids a division by zero. The 120 ms breath
    // becomes 80 ms at speed 1.5 and 240 ms at 0.5.
    const double speed = m_state.speed > 0 ? m_state.speed : 1.0;
    return std::chrono::milliseconds(std::llround(double(d.count()) / speed));
}

// ---- stopping, pausing, resuming ----

QCoro::Task<> TtsNotifier::stopInternal(bool keepSleepTimer, bool keepAudioSession)
{
    const OwnerGuard self(this);
    if (!keepSleepTimer)
        cancelSleepTimers();
    m_abortedParagraph = -1;
    m_lastTouchedChapter.clear();
    clearWord();
    m_titleEchoLength = 0;
    // Starts from an empty record, so the chapter, its paragraphs and the position fall away
    // unless copied below; voice settings, title and cover carry over. Sleep fields are copied
    // only when the timers were left running.
    TtsState next;
    next.speed = m_state.speed;
    next.pitch = m_state.pitch;
    next.voiceName = m_state.voiceName;
    next.language = m_state.language;
    next.autoLanguage = m_state.autoLanguage;
    next.novelTitle = m_state.novelTitle;
    next.coverUrl = m_state.coverUrl;
    if (keepSleepTimer) {
        next.sleepTimerEnd = m_state.sleepTimerEnd;
        next.sleepTimerRemaining = m_state.sleepTimerRemaining;
        next.sleepChaptersLeft = m_state.sleepChaptersLeft;
    }
    // Passes the argument on to `publishStatus`, which `setState` calls before it returns; cleared
    // right after, so later changes to idle release as usual.
    m_keepAudioSession = keepAudioSession;
    setState(std::move(next));
    m_keepAudioSession = false;
    // A stop while a chapter start still holds the claim from before its reset (nothing changes status then).
    if (!keepAudioSession && m_audioHeldThroughReset)
        releaseAudioSession();
    // A voice plan still being made for the stopped chapter is dropped when it arrives.
    ++m_planGeneration;
    ++m_stopGeneration;
    m_voicePlan.reset();
    m_resumePoint.reset();
    setSpeaker(std::nullopt, -1, false);
    publishVoicePlan();
    if (m_deps.flushProgressPush)
        m_deps.flushProgressPush();
    if (m_service) {
        // Comes last: when the cut utterance returns, the state is already idle and
        // `speakUtterances` sets no new resume point.
        auto stopping = m_service->stop();
        co_await stopping;
    }
}

QCoro::Task<> TtsNotifier::stop()
{
    const OwnerGuard self(this);
    auto task = stopInternal(false);
    co_await task;
    // Needs nothing of the controller, so it runs even if that was destroyed during the wait; the
    // signal below does not.
    AnalyticsService::instance().logTtsStop();
    if (self)
        emit stopped();
}

QCoro::Task<> TtsNotifier::pause()
{
    if (!m_state.playingOrPreparing())
        co_return;
    // The status changes before the engine stops. The interrupted `speakUtterances` then sees
    // paused and keeps the utterance to resume from.
    TtsState next = m_state;
    next.status = TtsStatus::paused;
    setState(std::move(next));
    clearWord();
    // Not awaited, so a slow write does not hold up silencing the engine.
    settleProgress();
    if (m_service) {
        auto stopping = m_service->stop();
        co_await stopping;
    }
}

// Handles three cases: paused speech goes on, a playing state whose loop has ended gets a new
// loop, and an idle state with a pending chapter advance takes it up.
QCoro::Task<> TtsNotifier::resume()
{
    const OwnerGuard self(this);
    if (m_state.status == TtsStatus::paused) {
        // The loop that was paused may still be on its way out; starting another before it has
        // left would have two loops speaking.
        auto exit = waitForPlayLoopExit();
        co_await exit;
        if (!self || m_state.status != TtsStatus::paused)
            co_return;
        // The engine was let go during the pause. It is bound first, then given its settings, then
        // the plan is made, since planning without an engine would clear the plan.
        if (!m_service) {
            auto bind = ensureService(m_state.language);
            co_await bind;
            if (!self)
                co_return;
            auto apply = applyEngineSettings();
            co_await apply;
            if (!self || m_state.status != TtsStatus::paused)
                co_return;
            auto planning = refreshVoicePlan();
            co_await planning;
            if (!self || m_state.status != TtsStatus::paused)
                co_return;
        }
        // Copied after the waits, so changes made to the state meanwhile are kept.
        TtsState next = m_state;
        next.status = TtsStatus::playing;
        setState(std::move(next));
        runPlayLoop();
        co_return;
    }
    if (m_state.status == TtsStatus::playing && !m_loopRunning) {
        auto exit = waitForPlayLoopExit();
        co_await exit;
        if (!self)
            co_return;
        // Checked again because another resume may have started the loop during the wait.
        if (m_state.status == TtsStatus::playing && !m_loopRunning) {
            logLine(kNotifierTag, QStringLiteral("resume: restarting a dead play loop"));
            runPlayLoop();
        }
        co_return;
    }
    if (m_state.status == TtsStatus::idle && m_state.pendingAutoAdvanceFrom >= 0) {
        auto advance = resumePendingAutoAdvance();
        co_await advance;
    }
}

void TtsNotifier::setChapterNavigators(Navigator onNext, Navigator onPrev)
{
    m_onNext = std::move(onNext);
    m_onPrev = std::move(onPrev);
    const bool hasPrev = bool(m_onPrev), hasNext = bool(m_onNext);
    // Compares presence, not the functions: exchanging one navigator for another takes effect
    // above without a state change.
    if (hasPrev == m_state.hasPrevChapter && hasNext == m_state.hasNextChapter)
        return;
    TtsState next = m_state;
    next.hasPrevChapter = hasPrev;
    next.hasNextChapter = hasNext;
    setState(std::move(next));
}

void TtsNotifier::setWordFollower(bool on)
{
    if (on == m_wordFollower)
        return;
    m_wordFollower = on;
    applyWordEventsWanted();
}

void TtsNotifier::setPageFollower(bool on)
{
    if (on == m_pageFollower)
        return;
    m_pageFollower = on;
    applyWordEventsWanted();
}

bool TtsNotifier::wordEventsWanted() const
{
    // One reason is enough: turning the page follower off leaves the events on while word
    // highlighting is set.
    return m_wordFollower || m_pageFollower || prefs().ttsWordHighlight;
}

void TtsNotifier::applyWordEventsWanted()
{
    if (m_service && m_service->kind() != TtsService::Kind::noVoice)
        m_service->setWordEventsEnabled(wordEventsWanted());
}

// ---- listening progress ----

std::optional<TtsNotifier::PlaceSnapshot> TtsNotifier::placeSnapshot() const
{
    // Without a novel, paragraphs or a chapter there is no place to store. The result is a copy,
    // so a write under way is unaffected by later state changes.
    if (m_state.novelKey.isEmpty() || m_state.paragraphs.isEmpty() || m_state.chapterIdx < 0)
        return std::nullopt;
    return PlaceSnapshot{m_state.novelKey, m_state.chapterIdx, m_state.paragraphIdx, int(m_state.paragraphs.size())};
}

// Calls `saveProgress` without testing it, so callers must. `trailingProgress` relies on the test
// in `persistProgress`, which starts it.
QCoro::Task<> TtsNotifier::writePlace(PlaceSnapshot place)
{
    // The chapter counts as touched once a write that moved its last-read time went through: after a failed
    // one the next place of the chapter moves it.
    const OwnerGuard self(this);
    const QString chapter = place.key + QLatin1Char(':') + QString::number(place.chapterIdx);
    // True for the first place of a chapter and false for the ones after it, until the chapter
    // changes or a stop clears the memory.
    const bool touch = chapter != m_lastTouchedChapter;
    auto writing = m_deps.saveProgress(place.key, place.chapterIdx, place.paragraphIdx, place.paragraphCount, touch);
    const bool written = co_await writing;
    if (self && written && touch)
        m_lastTouchedChapter = chapter;
}

// Writes the first place at once and gathers the rest. With calls at 0, 500 and 1500 ms, the first
// writes, the other two return, and the timer writes the place it finds at 2000 ms.
void TtsNotifier::persistProgress()
{
    const std::optional<PlaceSnapshot> place = placeSnapshot();
    if (!m_deps.saveProgress || !place)
        return;
    if (m_progressTimerRunning)
        return; // the running timer writes the place of its end
    writePlace(*place);
    m_progressTimerRunning = true;
    trailingProgress(++m_progressGeneration);
}

QCoro::Task<> TtsNotifier::settleProgress()
{
    // The trailing write would only repeat this one.
    ++m_progressGeneration;
    // The waiting timer no longer counts, so the next `persistProgress` must write at once and
    // start its own.
    m_progressTimerRunning = false;
    // Nothing of the controller is touched after the write: it may be gone by then.
    const std::function<void()> flush = m_deps.flushProgressPush;
    if (const std::optional<PlaceSnapshot> place = placeSnapshot(); place && m_deps.saveProgress) {
        auto writing = writePlace(*place);
        co_await writing;
    }
    // Runs after the write, so the push can include this place.
    if (flush)
        flush();
}

QCoro::Task<> TtsNotifier::trailingProgress(int generation)
{
    const OwnerGuard self(this);
    auto wait = m_deps.clock->delay(kProgressEvery, this);
    co_await wait;
    // An outdated timer leaves before the next line; otherwise it would clear the running flag of
    // a newer one.
    if (!self || generation != m_progressGeneration)
        co_return;
    // Cleared even when there is no place to write, or later places would go on waiting for a
    // timer that has ended.
    m_progressTimerRunning = false;
    // After a stop the state holds no place: nothing is written.
    if (const std::optional<PlaceSnapshot> place = placeSnapshot())
        writePlace(*place);
}

