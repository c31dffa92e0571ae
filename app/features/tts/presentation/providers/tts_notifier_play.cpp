// The speech controller's playback: starting a chapter, the play loop with its narrator and cues, and moving
// within the chapter.
#include "features/tts/presentation/providers/tts_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/platform/within_limit.h"
#include "core/state/owner_guard.h"
#include "features/tts/domain/speech_text.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/presentation/media_session.h"
#include "features/tts/presentation/providers/tts_notifier_shared.h"
#include "shared/utils/text_utils.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

namespace {
constexpr auto kTitleGap = std::chrono::milliseconds(500);
// A skip within this many milliseconds of an automatic advance still counts from the paragraph
// that just ended; skipParagraphs shows the effect.
constexpr auto kSkipWindowMs = 350;
// How long speech waits for a paragraph a free engine is still translating.
constexpr auto kNarratorWait = std::chrono::milliseconds(10000);

// A narrator's wait as a task with a value (what the time limit races).
QCoro::Task<bool> narratorWaitEnded(std::function<QCoro::Task<>()> wait)
{
    // The function is a by-value parameter, so it lives in this coroutine's frame for as long as
    // its task runs. The true returned at the end is what separates a finished wait from the empty
    // result of a timeout.
    auto waiting = wait();
    co_await waiting;
    co_return true;
}

// One turn of the event loop, whatever the clock says.
QCoro::Task<> nextTurn()
{
    // The queued call runs once the event loop gets to it, behind events already posted. The
    // lambda completes a copy, which works because copies of a completer share one result.
    TtsCompleter<bool> turn;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [turn]() mutable { turn.complete(true); }, Qt::QueuedConnection);
    auto wait = turn.wait();
    co_await wait;
}
} // namespace

// ---- starting a chapter and the play loop ----

QCoro::Task<> TtsNotifier::startChapter(StartArgs args)
{
    const OwnerGuard self(this);
    // Read before the reset below, since the roll-under test further down needs the chapter that
    // was open when this start was asked for.
    const int previousChapter = m_state.chapterIdx;
    if (!TtsAudioHandlerHost::handler()) {
        auto ensuring = TtsAudioHandlerHost::ensure();
        co_await ensuring;
        if (!self)
            co_return;
    }
    wireAudioHandlerCallbacks();
    auto reset = stopInternal(true, true);
    co_await reset;
    if (!self)
        co_return;
    // A stop, or another chapter's start, while this one still gets ready wins over it.
    const int generation = m_stopGeneration;
    // The generation was read after this method's own reset, so that reset does not count as a
    // newer stop. The guard is tested first, which keeps m_stopGeneration from being read once the
    // notifier is gone.
    const auto superseded = [&self, this, generation] { return !self || m_stopGeneration != generation; };
    const QStringList paragraphs = splitSpeechParagraphs(args.text);
    if (paragraphs.isEmpty()) {
        // The reset above kept the audio claim and the media session as they were; nothing will be spoken, so
        // both are let go now, as on any other stop.
        releaseAudioSession();
        co_return;
    }
    // Counts the leading paragraphs that merely repeat the title. The loop passes over them, and
    // the first prefetch begins behind them.
    m_titleEchoLength = chapterTitleEchoLength(args.chapterTitle, paragraphs);
    int start = args.startParagraphIdx;
    // Skipping back from chapter 7 into chapter 6 leaves a place for this start: from 7, target 6,
    // and -1 for the last paragraph, which is 39 in a chapter of 40. It is used only if both
    // chapters match, and cleared either way so that no later start picks it up.
    if (m_rollUnderParagraph) {
        if (args.chapterIdx == m_rollUnderTarget && previousChapter == m_rollUnderFrom)
            start = *m_rollUnderParagraph == -1 ? int(paragraphs.size()) - 1 : *m_rollUnderParagraph;
        m_rollUnderParagraph.reset();
        m_rollUnderTarget = -1;
        m_rollUnderFrom = -1;
    }
    // An empty title or cover falls back on what the state holds, so a caller may leave them out
    // when going on within the same novel.
    const QString novelTitle = args.novelTitle.isEmpty() ? m_state.novelTitle : args.novelTitle;
    const QString coverUrl = args.coverUrl.isEmpty() ? m_state.coverUrl : args.coverUrl;
    auto resolving = resolveLanguage(args.text);
    const QString language = co_await resolving;
    if (superseded())
        co_return;
    // The novel's glossary fixes and term rules apply from the first text spoken, not once they have loaded.
    if (m_deps.textRulesLoaded && !args.novelKey.isEmpty()) {
        try {
            auto following = m_deps.textRulesLoaded(args.novelKey);
            co_await following;
        } catch (const std::exception &e) {
            if (self)
                logLine(kNotifierTag, QStringLiteral("term rules load failed for ") + args.novelKey + QStringLiteral(": ") + describe(e));
        }
        if (superseded())
            co_return;
    }

    // The state is built anew, so anything not copied falls back to its default, such as a pending
    // auto-advance from the chapter before. Speech settings and the sleep timer are copied because
    // they must carry on across chapters.
    TtsState next;
    next.status = TtsStatus::preparing;
    next.chapterIdx = args.chapterIdx;
    next.novelKey = args.novelKey;
    next.chapterTitle = args.chapterTitle;
    next.novelTitle = novelTitle;
    next.coverUrl = coverUrl;
    next.paragraphs = paragraphs;
    // A start beyond the end is pulled back: 50 in a chapter of 40 paragraphs gives 39. The upper
    // limit cannot be negative, as an empty chapter returned earlier.
    next.paragraphIdx = std::clamp(start, 0, int(paragraphs.size()) - 1);
    next.speed = m_state.speed;
    next.pitch = m_state.pitch;
    next.voiceName = m_state.voiceName;
    next.autoLanguage = m_state.autoLanguage;
    next.sleepTimerEnd = m_state.sleepTimerEnd;
    next.sleepTimerRemaining = m_state.sleepTimerRemaining;
    next.sleepChaptersLeft = m_state.sleepChaptersLeft;
    next.language = language;
    setState(std::move(next));
    updateMediaItem(novelTitle, args.chapterTitle, args.chapterIdx, coverUrl);

    // The engine is bound after the state is set, because applyEngineSettings reads the language
    // from the state.
    auto bind = ensureService(language);
    co_await bind;
    if (!self)
        co_return;
    auto apply = applyEngineSettings();
    co_await apply;
    if (!self)
        co_return;
    m_resumePoint.reset();
    auto planning = refreshVoicePlan();
    co_await planning;
    if (!self)
        co_return;

    // The title is read only when the chapter starts at its very first paragraph and the
    // preference asks for it. A start further in goes straight to the text.
    QString title = args.chapterTitle;
    if (start != 0 || !prefs().ttsReadChapterTitle)
        title.clear();
    // The same rules are applied as in the play loop, so the text prepared here is the text that
    // is asked for there.
    const QString spokenTitle = applySpeechRules(title).trimmed();
    // Prepares the first thing that will be heard: the title, or else the first paragraph after
    // its repeats. With two repeats and a start at 0 that is paragraph 2. A failure is only
    // logged, as the loop asks for the speech again anyway.
    try {
        if (m_service) {
            if (!spokenTitle.isEmpty()) {
                auto first = m_service->prefetch(spokenTitle);
                co_await first;
            } else {
                const QList<Utterance> utterances = utterancesFor(std::max(m_state.paragraphIdx, m_titleEchoLength));
                if (!utterances.isEmpty()) {
                    auto first = m_service->prefetch(utterances.first().text, utterances.first().voice);
                    co_await first;
                }
            }
        }
    } catch (const std::exception &e) {
        if (self)
            logLine(kNotifierTag, QStringLiteral("prefetch failed: ") + describe(e) + QLatin1Char('\n')
                                      + thrownStackTrace(std::current_exception()));
    }
    // A pause or stop during the preparations has changed the status, and it must not be
    // overwritten with playing.
    if (!self || m_state.status != TtsStatus::preparing)
        co_return;
    TtsState playing = m_state;
    playing.status = TtsStatus::playing;
    setState(std::move(playing));
    // Paragraph numbers start over with each chapter. A mark left from the last one could match
    // here and take away the retry.
    m_abortedParagraph = -1;
    // The raw title is left for playLoop, which takes it once and applies the speech rules itself.
    m_pendingTitle = title;
    persistProgress();
    AnalyticsService::instance().logTtsStart(
        args.novelKey, args.chapterIdx, m_service ? QString::fromLatin1(m_service->metaObject()->className()) : QStringLiteral("unknown"),
        m_state.voiceName.isEmpty() ? std::nullopt : std::optional<QString>(m_state.voiceName), m_state.speed);
    prefetchUpcomingChapters(args.chapterIdx, args.novelKey);
    handOffAutoDownload(args.chapterIdx, args.novelKey);
    runPlayLoop();
}

void TtsNotifier::prefetchUpcomingChapters(int chapterIdx, const QString &novelKey)
{
    // Fetching ahead serves only reading on into the next chapter, so it needs auto-advance. Keys
    // that start with "book:" are left out.
    if (novelKey.isEmpty() || !prefs().ttsAutoAdvance || novelKey.startsWith(QLatin1String("book:")) || !m_deps.fetchAhead
        || !m_deps.chapterCount)
        return;
    const int first = chapterIdx + 1;
    // Chapter 7 of novel "abc" gives "abc:8". Starting the same chapter again finds the same
    // marker and fetches nothing twice; only the latest marker is remembered.
    const QString marker = novelKey + u':' + QString::number(first);
    if (marker == m_lastPrefetchKey)
        return;
    m_lastPrefetchKey = marker;
    // The lambda captures nothing and gets all it needs as parameters. Captures would live in the
    // closure object, which is gone at the end of this statement while the coroutine goes on;
    // parameters are kept in its frame. The QPointer turns null if the notifier is deleted
    // meanwhile.
    [](QPointer<TtsNotifier> self, QString key, int from) -> QCoro::Task<> {
        try {
            auto counting = self->m_deps.chapterCount(key);
            const std::optional<int> count = co_await counting;
            if (!self || !count)
                co_return;
            // At most three chapters are fetched, inside the book: after chapter 7 these are 8, 9
            // and 10, but only 8 in a book of nine, as indexes start at 0. Each round first checks
            // that this novel is still being read.
            for (int c = from; c < from + 3 && c < *count; ++c) {
                if (!self || self->m_state.novelKey != key || self->m_state.status == TtsStatus::idle)
                    co_return;
                // The first failed chapter ends the whole run, so the ones behind it are not
                // tried.
                try {
                    auto fetching = self->m_deps.fetchAhead(key, c);
                    co_await fetching;
                } catch (const std::exception &e) {
                    logLine(kNotifierTag, QStringLiteral("chapter prefetch failed at %1: ").arg(c) + describe(e));
                    co_return;
                }
                logLine(kNotifierTag, QStringLiteral("prefetched chapter %1").arg(c));
            }
        } catch (const std::exception &e) {
            logLine(kNotifierTag, QStringLiteral("chapter prefetch abandoned: ") + describe(e));
        }
    }(QPointer<TtsNotifier>(this), novelKey, first);
}

void TtsNotifier::handOffAutoDownload(int chapterIdx, const QString &novelKey)
{
    if (novelKey.isEmpty() || novelKey.startsWith(QLatin1String("book:")) || !m_deps.handOffAutoDownload)
        return;
    // This coroutine holds a copy of the function and does not use the notifier, so the hand-off
    // can finish even if the notifier is deleted first. As above, parameters are used because
    // captures would not outlive the statement.
    [](std::function<QCoro::Task<>(QString, int)> handOff, QString key, int idx) -> QCoro::Task<> {
        try {
            auto handing = handOff(key, idx);
            co_await handing;
        } catch (const std::exception &e) {
            logLine(kNotifierTag, QStringLiteral("auto-download hand-off failed: ") + describe(e));
        }
    }(m_deps.handOffAutoDownload, novelKey, chapterIdx);
}

// Keeps playback to a single loop. The flag and a fresh completer are set before playLoop begins,
// since it runs at once up to its first wait. The new completer matters because the last run's is
// already complete and would release waiters too early.
void TtsNotifier::runPlayLoop()
{
    if (m_loopRunning)
        return;
    m_loopRunning = true;
    m_loopDone = TtsCompleter<bool>();
    playLoop();
}

QCoro::Task<> TtsNotifier::waitForPlayLoopExit()
{
    // Without a completer no loop has been started yet, so there is nothing to wait for. After a
    // finished run the wait ends at once.
    if (!m_loopDone)
        co_return;
    auto done = m_loopDone->wait();
    co_await done;
}

// An exception counts as no answer, and the chapter then goes on with the text it already has.
// playLoop comes this way only when a narrator source is set.
std::optional<TtsNarratorText> TtsNotifier::askNarrator(const QString &novelKey, int chapterIdx, int paragraphIdx)
{
    try {
        return m_deps.narratorText(novelKey, chapterIdx, paragraphIdx);
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("text feed failed: ") + describe(e));
    }
    return std::nullopt;
}

// Brings the paragraph's text up to date before it is spoken. False tells the loop to look at the
// state afresh because something moved during the wait; true lets it go on, also when there was no
// answer.
QCoro::Task<bool> TtsNotifier::followNarrator(int paragraphIdx)
{
    const OwnerGuard self(this);
    // Novel and chapter are noted now so that the place can be compared with them after the waits.
    const QString novelKey = m_state.novelKey;
    const int chapterIdx = m_state.chapterIdx;
    std::optional<TtsNarratorText> answer = askNarrator(novelKey, chapterIdx, paragraphIdx);
    if (answer && answer->wait) {
        logLine(kTtsTag, QStringLiteral("para %1: waiting for its translation").arg(paragraphIdx));
        // What the engine prepared from the untranslated text is dropped.
        if (m_service) {
            try {
                auto stopping = m_service->stop();
                co_await stopping;
            } catch (const std::exception &) {
            }
            if (!self)
                co_return false;
        }
        // The wait is bounded by kNarratorWait. A translation that comes too late, or a wait that
        // fails, leads to the same end: the narrator is asked once more and its present text is
        // read.
        try {
            auto raced = withinLimit(m_deps.clock, kNarratorWait, narratorWaitEnded(answer->wait));
            const std::optional<bool> translated = co_await raced;
            if (self && !translated)
                logLine(kTtsTag, QStringLiteral("para %1 not translated in time: read as it is").arg(paragraphIdx));
        } catch (const std::exception &) {
        }
        // A pause, a seek or another chapter during the wait makes the paragraph out of date.
        // Speaking it now would play text the listener has already left.
        if (!self || m_state.status != TtsStatus::playing || m_state.paragraphIdx != paragraphIdx
            || m_state.chapterIdx != chapterIdx || m_state.novelKey != novelKey)
            co_return false;
        // Asked once more: what is there now is spoken, translated or not.
        answer = askNarrator(novelKey, chapterIdx, paragraphIdx);
    }
    if (answer) {
        auto adopting = adoptNarratorText(std::move(*answer));
        co_await adopting;
        if (!self)
            co_return false;
    }
    co_return true;
}

QCoro::Task<> TtsNotifier::adoptNarratorText(TtsNarratorText answer)
{
    const OwnerGuard self(this);
    const QStringList paragraphs = splitSpeechParagraphs(answer.text);
    // Only a text of the same paragraphs: the place, the progress and the reader's marks count them.
    if (paragraphs.size() != m_state.paragraphs.size() || paragraphs == m_state.paragraphs)
        co_return;
    // Only the texts are exchanged. As their number is the same, paragraphIdx still points to the
    // same place.
    TtsState next = m_state;
    next.paragraphs = paragraphs;
    setState(std::move(next));
    // A translation into another language is spoken by a voice of that language (unless the user fixed one).
    const QString language = answer.language.value_or(QString()).trimmed();
    // Nothing changes while the translation is in the language already being read. Otherwise the
    // stored setting decides whether the voice may follow it.
    if (!language.isEmpty() && !ttsSameLanguage(language, m_state.language)) {
        auto asking = autoLanguageOn();
        const bool automatic = co_await asking;
        if (!self)
            co_return;
        if (automatic) {
            // The settings read was a wait, so the text adopted above may have been replaced or
            // speech paused. A switch would then be for the wrong text.
            if (m_state.status != TtsStatus::playing || m_state.paragraphs != paragraphs)
                co_return;
            const QString tag = ttsExpandTag(language);
            logLine(kTtsTag, QStringLiteral("text now in ") + tag + QStringLiteral(" \u2014 switching voice"));
            // The state gets the new language before the engine is bound, because
            // applyEngineSettings reads it there. It also leaves out a chosen voice whose locale
            // belongs to another language.
            next = m_state;
            next.language = tag;
            setState(std::move(next));
            // A failed switch is only logged. The text stays adopted, and the loop finds out for
            // itself whether an engine is left to read it.
            try {
                auto binding = ensureService(tag);
                co_await binding;
                if (!self)
                    co_return;
                auto applying = applyEngineSettings();
                co_await applying;
            } catch (const std::exception &e) {
                if (!self)
                    co_return;
                logLine(kNotifierTag, QStringLiteral("voice switch failed: ") + describe(e) + QLatin1Char('\n')
                                          + thrownStackTrace(std::current_exception()));
            }
            if (!self)
                co_return;
        }
    }
    // The voice plan was made for the text before.
    if (!m_voicePlan && !(m_deps.voicePlans && m_deps.voicePlans->source()))
        co_return;
    // The old plan is removed and published before a new one is awaited, so its segments are not
    // laid over the new text meanwhile. A new plan is made only if that text is still the current
    // one.
    m_voicePlan.reset();
    publishVoicePlan();
    if (m_state.paragraphs == paragraphs) {
        auto planning = refreshVoicePlan();
        co_await planning;
    }
}

QCoro::Task<bool> TtsNotifier::autoLanguageOn()
{
    std::optional<TtsSettingsRow> row;
    if (m_deps.readSettings) {
        try {
            auto reading = m_deps.readSettings();
            row = co_await reading;
        } catch (const std::exception &e) {
            logLine(kNotifierTag, QStringLiteral("speech settings load failed: ") + describe(e));
        }
    }
    // A missing row and a failed read both count as automatic, in line with how resolveLanguage
    // treats a missing row.
    co_return !row || row->autoLanguage;
}

// Speaks paragraph after paragraph until the status leaves playing, the engine is gone or the
// chapter ends. Each round reads the state again, so other methods steer it by changing status and
// paragraphIdx and stopping the engine. They must wait for its exit before starting another.
QCoro::Task<> TtsNotifier::playLoop()
{
    const OwnerGuard self(this);
    // A local copy, because m_loopDone is a member and out of reach once the notifier is gone.
    // Through the copy, waiters are released even then.
    TtsCompleter<bool> done = *m_loopDone;
    // The running flag is cleared before the completer is completed. A waiter that resumes at that
    // moment calls runPlayLoop, which would refuse to start with the flag still set.
    auto finish = [&] {
        if (self) {
            m_speakingParagraph = -1;
            m_speakingText.clear();
            clearWord();
            m_loopRunning = false;
        }
        done.complete(true);
    };
    try {
        // The title is taken out as it is read, so pausing during it and playing again goes on
        // with the text and does not repeat the title.
        const QString title = std::exchange(m_pendingTitle, QString());
        const QString spokenTitle = applySpeechRules(title).trimmed();
        if (!spokenTitle.isEmpty() && m_state.status == TtsStatus::playing && m_service) {
            auto opening = offerCue(TtsCueMoment::chapterOpen, m_state.paragraphIdx);
            co_await opening;
            if (!self || m_state.status != TtsStatus::playing || !m_service) {
                finish();
                co_return;
            }
            // With no paragraph marked as being spoken, word events from the title are ignored and
            // cannot highlight a word in the text.
            m_speakingParagraph = -1;
            m_speakingText.clear();
            const QList<Utterance> first = utterancesFor(std::max(m_state.paragraphIdx, m_titleEchoLength));
            // The title is started first and awaited only after the first paragraph has been
            // handed over, so the engine can prepare that while the title sounds.
            auto speaking = m_service->speakAndWait(spokenTitle);
            for (const Utterance &u : first)
                m_service->prefetch(u.text, u.voice);
            const bool spoken = co_await speaking;
            if (!self || m_state.status != TtsStatus::playing) {
                finish();
                co_return;
            }
            if (spoken) {
                auto gap = m_deps.clock->delay(paced(kTitleGap), this);
                co_await gap;
                if (!self || m_state.status != TtsStatus::playing) {
                    finish();
                    co_return;
                }
            } else {
                // An aborted title is not tried again: reading goes on with the first paragraph,
                // which has a retry of its own. A missing sound device is the exception.
                const TtsFailure failure = m_service ? m_service->takeFailure() : TtsFailure();
                if (failure.kind == TtsFailureKind::noSoundDevice) {
                    // Nothing will sound after the title either: the pause says why now.
                    auto pausing = pauseForNoSound(failure);
                    co_await pausing;
                    finish();
                    co_return;
                }
                logLine(kTtsTag, QStringLiteral("title utterance aborted \u2014 going to the body"));
            }
        }
        // Whether the paragraph before the current one was finished in this run (a cue may sound between).
        bool followsSpoken = false;
        while (true) {
            if (m_state.status != TtsStatus::playing || !m_service)
                break;
            const int i = m_state.paragraphIdx;
            if (m_deps.narratorText) {
                auto following = followNarrator(i);
                const bool still = co_await following;
                if (!self) {
                    done.complete(true);
                    co_return;
                }
                // Something changed during the wait, so the round starts over and takes status and
                // paragraph from the state.
                if (!still || m_state.paragraphIdx != i)
                    continue;
            }
            const int count = int(m_state.paragraphs.size());
            // An index one past the last paragraph marks the end. In a chapter of 40, finishing
            // paragraph 39 sets it to 40, and the next round comes in here.
            if (i >= count) {
                auto end = chapterEnd();
                co_await end;
                break;
            }
            const QString line = m_state.paragraphs[i];
            // The rules change only what is spoken. The state keeps the original line, and the
            // picture test below looks at that one.
            const QString text = applySpeechRules(line);
            logLine(kTtsTag, QStringLiteral("para %1/%2: %3\u2026").arg(i).arg(count).arg(text.left(40)));
            // Moves on only if the place is still the one this round began with, so a seek made
            // meanwhile is not overwritten.
            const auto passOver = [this, i] {
                if (m_state.paragraphIdx == i) {
                    TtsState next = m_state;
                    next.paragraphIdx = i + 1;
                    setState(std::move(next));
                }
            };
            // A picture, a blank line or the title repeated is passed over silently: the cue due after the last
            // spoken paragraph waits for the next one that is spoken.
            if (isSpeechImageLine(line) || text.trimmed().isEmpty() || i < m_titleEchoLength) {
                passOver();
                continue;
            }
            // Taking the flag clears it, so one finished paragraph leads to one cue at most, even
            // if the round is begun again because of a pause during the sound.
            if (std::exchange(followsSpoken, false) && cueHook) {
                auto cue = offerCue(TtsCueMoment::beforeParagraph, i);
                co_await cue;
                if (!self) {
                    done.complete(true);
                    co_return;
                }
                // Speech may have been paused or moved while the effect sounded.
                if (m_state.status != TtsStatus::playing || !m_service || m_state.paragraphIdx != i)
                    continue;
            }
            const bool multiVoice = m_voicePlan && m_voicePlan->segmentsFor(i);
            const QList<Utterance> voiced = multiVoice ? utterancesFor(i) : QList<Utterance>();
            // The plan has segments for this paragraph but none gave anything to speak, so it is
            // passed over like a blank line.
            if (multiVoice && voiced.isEmpty()) {
                passOver();
                continue;
            }
            pushNowReading();
            // Both are set before speech begins, because onWordEvent compares incoming words with
            // them and skipParagraphs counts from the paragraph marked here.
            m_speakingParagraph = i;
            m_speakingText = text;
            applyWordEventsWanted();
            bool spoken = false;
            if (multiVoice) {
                auto speakingVoices = speakUtterances(i, voiced);
                spoken = co_await speakingVoices;
            } else {
                setSpeaker(m_voicePlan ? std::optional<QString>(QStringLiteral("narrator")) : std::nullopt, -1, false);
                TtsService *service = m_service.get();
                // The current paragraph is started first, then the next three are handed over for
                // preparation while it sounds: at 4 these are 5, 6 and 7. Near the chapter's end
                // utterancesFor is also asked for indexes past the last paragraph.
                auto speaking = service->speakAndWait(text);
                for (int k = i + 1; k <= i + 3; ++k)
                    for (const Utterance &u : utterancesFor(k))
                        service->prefetch(u.text, u.voice);
                spoken = co_await speaking;
            }
            // With the notifier gone no member may be touched; only the local completer is used,
            // to release whoever waits.
            if (!self) {
                done.complete(true);
                co_return;
            }
            clearWord();
            if (m_state.status != TtsStatus::playing)
                break;
            if (spoken) {
                // A finished paragraph clears the mark, so a later abort gets a retry again.
                m_abortedParagraph = -1;
                // Gives the event loop a turn between paragraphs, so a pause or seek already
                // queued is handled before the next one starts. The status is therefore tested
                // once more afterwards.
                auto yield = nextTurn();
                co_await yield;
                if (!self) {
                    done.complete(true);
                    co_return;
                }
                if (m_state.status != TtsStatus::playing)
                    break;
                // A seek during that turn has set another paragraph, and advancing now would skip
                // past it. The paragraph left and the time are noted for skipParagraphs.
                if (m_state.paragraphIdx == i) {
                    m_lastAdvancedFrom = i;
                    m_lastAdvanceAtMs = m_deps.clock->monotonicMs();
                    TtsState next = m_state;
                    next.paragraphIdx = i + 1;
                    setState(std::move(next));
                    persistProgress();
                    followsSpoken = true;
                }
                continue;
            }
            // Failure and engine name are read here because the steps below may drop or replace
            // the engine that holds them.
            const TtsFailure failure = m_service ? m_service->takeFailure() : TtsFailure();
            const QString engine = m_service ? m_service->engineName() : QString();
            if (failure.kind == TtsFailureKind::noSoundDevice && i != m_abortedParagraph) {
                // A voice without a sound output: neither a retry nor a new engine brings one, and each would
                // keep the bar saying "playing" through another silent wait.
                auto pausing = pauseForNoSound(failure);
                co_await pausing;
                if (!self) {
                    done.complete(true);
                    co_return;
                }
                break;
            }
            // The second abort in a row at the same paragraph. If paragraph 12 aborts, it is
            // marked and tried again; if it aborts once more, speech pauses here instead of trying
            // forever.
            if (i == m_abortedParagraph) {
                logLine(kTtsTag, QStringLiteral("utterance aborted at %1 twice \u2014 pausing").arg(i));
                // The pause says why: the engine's name and its error, with ways to another voice. The engine
                // that failed first is the one the user lost; a stand-in that took over and failed as well
                // (flite after speech-dispatcher went) is not named in its place.
                SpeechFailure shown{engine, failure.message, failure.kind};
                // An abort that brings no error of its own also falls back on the first one's
                // message, so the pause has something to show.
                if ((!m_abortEngine.isEmpty() && m_abortEngine != engine) || failure.isEmpty())
                    shown = SpeechFailure{m_abortEngine.isEmpty() ? engine : m_abortEngine, m_abortFailure.message, m_abortFailure.kind};
                TtsState next = m_state;
                next.status = TtsStatus::paused;
                setState(std::move(next));
                setSpeechFailure(shown);
                // Only an engine that reported a failure is let go. After a plain abort it is kept
                // for the next play.
                if (!failure.isEmpty()) {
                    auto letGo = dropFailedEngine();
                    co_await letGo;
                    if (!self) {
                        done.complete(true);
                        co_return;
                    }
                }
                break;
            }
            m_abortedParagraph = i;
            m_abortEngine = engine;
            m_abortFailure = failure;
            // An abort without a reported failure leaves the engine bound, and the same one is
            // used for the retry.
            if (!failure.isEmpty()) {
                // An engine that failed (a lost daemon, a broken audio stream) stays failed: a new one retries.
                logLine(kTtsTag, QStringLiteral("engine failed at %1 (%2) \u2014 rebuilding it").arg(i).arg(failure.message));
                // A rebuild that throws is only logged here; the engine was dropped before it, so
                // the test below finds none and pauses.
                try {
                    auto rebuilding = rebuildEngine();
                    co_await rebuilding;
                } catch (const std::exception &e) {
                    if (!self) {
                        done.complete(true);
                        co_return;
                    }
                    logLine(kTtsTag, QStringLiteral("engine rebuild failed: ") + describe(e));
                }
                if (!self) {
                    done.complete(true);
                    co_return;
                }
                // No engine could be had again (only the silent one): the pause names the one that failed.
                if ((!m_service || m_service->kind() == TtsService::Kind::noVoice) && m_state.status == TtsStatus::playing) {
                    // The name and message of the failed engine are used, since by now it has been
                    // replaced by the silent one or by nothing.
                    auto pausing = pauseWithFailure(SpeechFailure{engine, failure.message, failure.kind});
                    co_await pausing;
                    if (!self) {
                        done.complete(true);
                        co_return;
                    }
                    break;
                }
            }
            logLine(kTtsTag, QStringLiteral("utterance aborted at %1 \u2014 retrying once").arg(i));
        }
    } catch (const TtsNoVoiceException &e) {
        // Having no voice at all ends in idle like other errors, but also asks the user for one.
        // The counter is raised before the signal, so a handler that reads it sees the new number.
        if (self) {
            logLine(kTtsTag, QStringLiteral("play loop error: ") + describe(e));
            TtsState next = m_state;
            next.status = TtsStatus::idle;
            setState(std::move(next));
            ++m_noVoicePrompts;
            emit noVoicePrompt();
        }
    } catch (const std::exception &e) {
        if (self) {
            logLine(kTtsTag, QStringLiteral("play loop error: ") + describe(e));
            TtsState next = m_state;
            next.status = TtsStatus::idle;
            setState(std::move(next));
        }
    }
    // Reached by each break and after both handlers. The early returns above release the waiters
    // themselves.
    finish();
}

QCoro::Task<> TtsNotifier::pauseForNoSound(TtsFailure failure)
{
    logLine(kTtsTag, QStringLiteral("no sound output (%1) \u2014 pausing").arg(failure.message));
    // The engine's name is read before the call, because pauseWithFailure may drop the engine.
    auto pausing = pauseWithFailure(SpeechFailure{m_service ? m_service->engineName() : QString(), failure.message, failure.kind});
    co_await pausing;
}

// The order matters: dropFailedEngine acts only in the paused status, so the status is set before
// it. The failure is set in between and does not depend on the engine staying alive.
QCoro::Task<> TtsNotifier::pauseWithFailure(SpeechFailure shown)
{
    TtsState next = m_state;
    next.status = TtsStatus::paused;
    setState(std::move(next));
    setSpeechFailure(std::move(shown));
    auto letGo = dropFailedEngine();
    co_await letGo;
}

QCoro::Task<> TtsNotifier::offerCue(TtsCueMoment moment, int paragraphIdx)
{
    if (!cueHook)
        co_return;
    const OwnerGuard self(this);
    try {
        // The hook is copied so that replacing cueHook during the wait cannot destroy the function
        // being run. The lambda below takes the copy as a parameter for the same lifetime reason.
        auto hook = cueHook;
        auto offered = [](decltype(hook) call, TtsCueMoment at, int idx) -> QCoro::Task<bool> {
            auto running = call(at, idx);
            co_await running;
            co_return true;
        }(hook, moment, paragraphIdx);
        // A cue may hold up speech for two seconds at most. An empty answer means the limit was
        // reached; like a hook that throws, it is logged and reading goes on.
        auto raced = withinLimit(m_deps.clock, std::chrono::milliseconds(2000), std::move(offered));
        const std::optional<bool> answer = co_await raced;
        if (self && !answer)
            logLine(kNotifierTag, QStringLiteral("cue hook failed: timed out after 2 s"));
    } catch (const std::exception &e) {
        if (self)
            logLine(kNotifierTag, QStringLiteral("cue hook failed: ") + describe(e));
    }
}

QCoro::Task<> TtsNotifier::chapterEnd()
{
    // The credit is given before the state changes and covers the words of the whole chapter.
    if (m_deps.creditListened)
        m_deps.creditListened(m_state.novelKey, m_state.chapterIdx, estimateWordCount(m_state.paragraphs.join(u'\n')));
    // With 1 left this was the last chapter before sleep: speech stops and no next chapter is
    // begun. With 2 left, the count below goes to 1 and the next chapter is the last. At 0 it is
    // left alone.
    if (m_state.sleepChaptersLeft == 1) {
        fireSleepStop();
        co_return;
    }
    TtsState next = m_state;
    next.status = TtsStatus::idle;
    // Set in the same change that makes the status idle, so listeners can tell an end that leads
    // on to the next chapter from a plain stop.
    next.pendingAutoAdvanceFrom = m_state.chapterIdx;
    if (next.sleepChaptersLeft >= 2)
        --next.sleepChaptersLeft;
    setState(std::move(next));
    persistProgress();
    maybeAutoAdvanceChapter(m_state.chapterIdx);
}

// ---- moving within the chapter ----

QCoro::Task<> TtsNotifier::startAtParagraph(StartArgs args)
{
    const OwnerGuard self(this);
    // Only within the same novel: another novel's chapter of the same number is a new start.
    if (m_state.status != TtsStatus::idle && args.chapterIdx == m_state.chapterIdx
        && (args.novelKey.isEmpty() || args.novelKey == m_state.novelKey)) {
        // The chapter is open already, so only the place moves. A paused chapter stays paused at
        // the new paragraph.
        auto jump = jumpToParagraph(args.startParagraphIdx);
        co_await jump;
        co_return;
    }
    // Without a text the chapter is fetched first, and nothing starts if that brings none. The
    // fetched title and the state's novel key fill in only what the caller left empty.
    if (args.text.isEmpty()) {
        auto fetch = fetchChapter(args.chapterIdx, args.novelKey);
        const std::optional<TtsChapterText> chapter = co_await fetch;
        if (!self || !chapter)
            co_return;
        if (args.novelKey.isEmpty())
            args.novelKey = m_state.novelKey;
        if (args.chapterTitle.isEmpty())
            args.chapterTitle = chapter->title;
        args.text = chapter->content;
    }
    auto start = startChapter(std::move(args));
    co_await start;
}

QCoro::Task<> TtsNotifier::jumpToParagraph(int paragraphIdx)
{
    // Speech goes on at the new place only if it was playing; otherwise just the position changes.
    auto seek = seekToParagraph(paragraphIdx, m_state.status == TtsStatus::playing);
    co_await seek;
}

QCoro::Task<> TtsNotifier::skipParagraphs(int delta)
{
    const OwnerGuard self(this);
    const bool wasPlaying = m_state.status == TtsStatus::playing;
    int base = m_state.paragraphIdx;
    if (wasPlaying) {
        // Paragraph 5 ended 200 ms ago and the state already says 6. A press on "next" was meant
        // for 5, so counting from 5 leads to 6; counting from the state would lead to 7 and skip
        // one unheard.
        if (m_lastAdvancedFrom >= 0 && m_deps.clock->monotonicMs() - m_lastAdvanceAtMs < kSkipWindowMs)
            base = m_lastAdvancedFrom;
        else if (m_speakingParagraph >= 0)
            base = m_speakingParagraph;
    }
    const int target = base + delta;
    // Before the first paragraph the previous chapter is tried, if there is one. If it cannot be
    // opened, or this is chapter 0, the negative target goes to the seek below, which turns it
    // into 0.
    if (target < 0 && m_state.chapterIdx > 0) {
        auto roll = rollUnderToPrevChapter();
        const bool rolled = co_await roll;
        if (!self || rolled)
            co_return;
    }
    if (delta > 0 && target >= int(m_state.paragraphs.size()) && !m_state.paragraphs.isEmpty()) {
        // Past the last paragraph the next chapter begins; at the book's end the paragraph read goes on (it is
        // never started again).
        auto roll = rollOverToNextChapter();
        co_await roll;
        co_return;
    }
    auto seek = seekToParagraph(target, wasPlaying);
    co_await seek;
}

QCoro::Task<> TtsNotifier::seekToParagraph(int paragraphIdx, bool resume)
{
    const OwnerGuard self(this);
    if (m_state.paragraphs.isEmpty())
        co_return;
    // While playing, the status goes to paused before the engine is stopped. The loop then sees
    // the cut sentence as a pause and leaves; still playing, it would take it for an abort and
    // start a retry.
    if (resume) {
        TtsState paused = m_state;
        paused.status = TtsStatus::paused;
        setState(std::move(paused));
        if (m_service) {
            auto stopping = m_service->stop();
            co_await stopping;
            if (!self)
                co_return;
        }
        // The old loop has to be gone before the place is changed and a new one started, because
        // runPlayLoop ignores a call while one is running.
        auto exit = waitForPlayLoopExit();
        co_await exit;
        if (!self)
            co_return;
    }
    TtsState next = m_state;
    // Targets outside the chapter land on its edge: -1 gives 0, and 45 in a chapter of 40 gives
    // 39.
    next.paragraphIdx = std::clamp(paragraphIdx, 0, int(m_state.paragraphs.size()) - 1);
    setState(std::move(next));
    persistProgress();
    // The last automatic advance belongs to the place just left. If it were kept, a quick second
    // skip would count from there and not from the new paragraph.
    m_lastAdvancedFrom = -1;
    if (resume) {
        TtsState playing = m_state;
        playing.status = TtsStatus::playing;
        setState(std::move(playing));
        runPlayLoop();
    }
}
