#include "features/tts/presentation/providers/tts_notifier.h"

#include "core/logging/log.h"
#include "features/tts/presentation/media_session.h"
#include "features/tts/data/models/installed_model.h"
#include "core/platform/clock.h"
#include "core/platform/within_limit.h"
#include "core/state/owner_guard.h"
#include "features/tts/domain/language_detection.h"
#include "features/tts/domain/speech_text.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/domain/word_timing.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
const QString kNotifierTag = QStringLiteral("TtsNotifier");
const QString kTtsTag = QStringLiteral("TTS");
const QString kAdvanceTag = QStringLiteral("AutoAdvance");
constexpr auto kTitleGap = std::chrono::milliseconds(500);
constexpr auto kAdvanceGap = std::chrono::milliseconds(1200);
constexpr auto kSkipWindowMs = 350;
constexpr auto kProgressEvery = std::chrono::milliseconds(2000);
constexpr auto kReaderLoaderLimit = std::chrono::milliseconds(8000);
// How long speech waits for a paragraph a free engine is still translating.
constexpr auto kNarratorWait = std::chrono::milliseconds(10000);

QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A narrator's wait as a task with a value (what the time limit races).
QCoro::Task<bool> narratorWaitEnded(std::function<QCoro::Task<>()> wait)
{
    auto waiting = wait();
    co_await waiting;
    co_return true;
}

// An engine let go: disposed (which stops it), then deleted in a later turn.
QCoro::Task<> retireEngine(std::unique_ptr<TtsService> old)
{
    if (!old)
        co_return;
    TtsService *gone = old.release();
    auto disposing = gone->dispose();
    co_await disposing;
    gone->deleteLater();
}

// One turn of the event loop, whatever the clock says.
QCoro::Task<> nextTurn()
{
    TtsCompleter<bool> turn;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [turn]() mutable { turn.complete(true); }, Qt::QueuedConnection);
    auto wait = turn.wait();
    co_await wait;
}
} // namespace

TtsNotifier::TtsNotifier(TtsNotifierDeps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    // The stored settings reach the state shortly after the build.
    QMetaObject::invokeMethod(this, [this] { loadSettings(); }, Qt::QueuedConnection);
}

TtsNotifier::~TtsNotifier()
{
    cancelSleepTimers();
    ++m_progressGeneration;
    if (m_service)
        m_service->dispose();
}

QCoro::Task<> TtsNotifier::whenSettingsLoaded()
{
    auto wait = m_settingsRead.wait();
    co_await wait;
}

void TtsNotifier::setState(TtsState next)
{
    if (next == m_state)
        return;
    const TtsState previous = std::exchange(m_state, std::move(next));
    if (previous.status != m_state.status) {
        // A failure notice lasts while speech rests paused on it.
        if (m_state.status != TtsStatus::paused)
            setSpeechFailure(std::nullopt);
        publishStatus(previous.status);
    }
    emit stateChanged(previous, m_state);
}

void TtsNotifier::publishStatus(TtsStatus previous)
{
    const TtsStatus now = m_state.status;
    const bool active = now == TtsStatus::preparing || now == TtsStatus::playing;
    const bool wasActive = previous == TtsStatus::preparing || previous == TtsStatus::playing;
    // The audio session is wanted from a start or a resume until speech stops; a pause keeps it.
    if (active && !wasActive)
        TtsAudioSession::instance().activate();
    else if (now == TtsStatus::idle)
        TtsAudioSession::instance().deactivate();
    if (TtsAudioHandler *handler = TtsAudioHandlerHost::handler()) {
        switch (now) {
        case TtsStatus::preparing: handler->notifyPreparing(); break;
        case TtsStatus::playing: handler->notifyPlaying(); break;
        case TtsStatus::paused: handler->notifyPaused(); break;
        case TtsStatus::idle: handler->notifyIdle(); break;
        }
    }
}

ReaderPrefs TtsNotifier::prefs() const
{
    return m_deps.readerPrefs ? m_deps.readerPrefs() : ReaderPrefs{};
}

QString TtsNotifier::applySpeechRules(const QString &text) const
{
    const auto rules = m_deps.textRulesFor ? m_deps.textRulesFor(m_state.novelKey) : std::function<QString(const QString &)>();
    return ::applySpeechRules(text, rules, prefs().ttsFilterRules);
}

QList<TtsNotifier::Utterance> TtsNotifier::utterancesFor(int i) const
{
    if (i < 0 || i >= m_state.paragraphs.size() || i < m_titleEchoLength)
        return {};
    const QString &line = m_state.paragraphs[i];
    if (isSpeechImageLine(line))
        return {};
    const QList<VoicedSegment> *segments = m_voicePlan ? m_voicePlan->segmentsFor(i) : nullptr;
    if (!segments) {
        const QString text = applySpeechRules(line);
        if (text.trimmed().isEmpty())
            return {};
        return {Utterance{text, std::nullopt}};
    }
    QList<Utterance> out;
    for (const VoicedSegment &segment : *segments) {
        const int from = std::clamp(segment.start, 0, int(line.size()));
        const int to = std::clamp(segment.end, from, int(line.size()));
        const QString text = applySpeechRules(line.mid(from, to - from)).trimmed();
        if (!std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        // Runs in one voice are spoken as one utterance.
        if (!out.isEmpty() && out.last().voice == segment.voice) {
            Utterance &last = out.last();
            last.text += u' ' + text;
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
    const int generation = ++m_planGeneration;
    VoicePlanSource *source = m_deps.voicePlans ? m_deps.voicePlans->source() : nullptr;
    TtsService *engine = m_service.get();
    if (!engine || m_state.paragraphs.isEmpty() || !source) {
        m_voicePlan.reset();
        publishVoicePlan();
        co_return;
    }
    std::shared_ptr<const ChapterVoicePlan> plan;
    try {
        auto planning = source->planFor(m_state.chapterIdx, isSpeechImageLine, m_state.language, m_state.novelKey,
                                        m_state.paragraphs, engine);
        auto raced = withinLimit(m_deps.clock, std::chrono::milliseconds(2000), std::move(planning));
        const std::optional<std::shared_ptr<const ChapterVoicePlan>> answer = co_await raced;
        if (answer)
            plan = *answer;
    } catch (const std::exception &e) {
        if (self)
            logLine(kNotifierTag, QStringLiteral("voice plan failed: ") + describe(e));
    }
    // A plan for a chapter or engine that has since changed is dropped.
    if (!self || generation != m_planGeneration || m_service.get() != engine)
        co_return;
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
    if (!speakerId || !m_voicePlan) {
        m_deps.voicePlans->setSpeaker(std::nullopt);
        return;
    }
    const auto portrait = m_voicePlan->portraits.constFind(*speakerId);
    m_deps.voicePlans->setSpeaker(TtsSpeaker{*speakerId, m_voicePlan->names.value(*speakerId), qid,
                                             portrait == m_voicePlan->portraits.cend() ? std::nullopt
                                                                                        : std::optional<QString>(*portrait),
                                             inDialogue});
}

QCoro::Task<bool> TtsNotifier::speakUtterances(int i, QList<Utterance> utterances)
{
    const OwnerGuard self(this);
    int from = 0;
    if (const std::optional<ResumePoint> point = std::exchange(m_resumePoint, std::nullopt);
        point && point->chapterIdx == m_state.chapterIdx && point->paragraphIdx == i && point->utterance < utterances.size())
        from = point->utterance;
    QList<int> offsets;
    m_paragraphWords.clear();
    for (const Utterance &u : utterances) {
        offsets << int(m_paragraphWords.size());
        for (const WordToken &w : tokenizeWords(u.text))
            m_paragraphWords << w.text;
    }
    const bool inDialogue = std::any_of(utterances.cbegin(), utterances.cend(),
                                        [](const Utterance &u) { return u.speaker != QLatin1String("narrator"); });
    auto clearWords = [&] {
        m_paragraphWords.clear();
        m_utteranceWordOffset = 0;
    };
    for (int k = from; k < utterances.size(); ++k) {
        const Utterance &u = utterances[k];
        m_speakingText = u.text;
        m_utteranceWordOffset = offsets[k];
        setSpeaker(u.speaker, u.qid, inDialogue);
        TtsService *service = m_service.get();
        auto speaking = service->speakAndWait(u.text, u.voice);
        for (int j = k + 1; j < utterances.size(); ++j)
            service->prefetch(utterances[j].text, utterances[j].voice);
        for (int p = i + 1; p <= i + 2; ++p)
            for (const Utterance &next : utterancesFor(p))
                service->prefetch(next.text, next.voice);
        const bool spoken = co_await speaking;
        if (!self)
            co_return false;
        if (!spoken) {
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
    const double speed = m_state.speed > 0 ? m_state.speed : 1.0;
    return std::chrono::milliseconds(std::llround(double(d.count()) / speed));
}

// ---- stopping, pausing, resuming ----

QCoro::Task<> TtsNotifier::stopInternal(bool keepSleepTimer)
{
    const OwnerGuard self(this);
    if (!keepSleepTimer)
        cancelSleepTimers();
    m_abortedParagraph = -1;
    clearWord();
    m_titleEchoLength = 0;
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
    setState(std::move(next));
    ++m_planGeneration;
    m_voicePlan.reset();
    m_resumePoint.reset();
    setSpeaker(std::nullopt, -1, false);
    publishVoicePlan();
    if (m_deps.flushProgressPush)
        m_deps.flushProgressPush();
    if (m_service) {
        auto stopping = m_service->stop();
        co_await stopping;
    }
}

QCoro::Task<> TtsNotifier::stop()
{
    auto task = stopInternal(false);
    co_await task;
}

QCoro::Task<> TtsNotifier::pause()
{
    if (!m_state.playingOrPreparing())
        co_return;
    TtsState next = m_state;
    next.status = TtsStatus::paused;
    setState(std::move(next));
    clearWord();
    persistProgress(false);
    if (m_deps.flushProgressPush)
        m_deps.flushProgressPush();
    if (m_service) {
        auto stopping = m_service->stop();
        co_await stopping;
    }
}

QCoro::Task<> TtsNotifier::resume()
{
    const OwnerGuard self(this);
    if (m_state.status == TtsStatus::paused) {
        auto exit = waitForPlayLoopExit();
        co_await exit;
        if (!self || m_state.status != TtsStatus::paused)
            co_return;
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
    return m_wordFollower || m_pageFollower || prefs().ttsWordHighlight;
}

void TtsNotifier::applyWordEventsWanted()
{
    if (m_service && m_service->kind() != TtsService::Kind::noVoice)
        m_service->setWordEventsEnabled(wordEventsWanted());
}

// ---- starting a chapter and the play loop ----

QCoro::Task<> TtsNotifier::startChapter(StartArgs args)
{
    const OwnerGuard self(this);
    const int previousChapter = m_state.chapterIdx;
    auto reset = stopInternal(true);
    co_await reset;
    if (!self)
        co_return;
    const QStringList paragraphs = splitSpeechParagraphs(args.text);
    if (paragraphs.isEmpty())
        co_return;
    m_titleEchoLength = chapterTitleEchoLength(args.chapterTitle, paragraphs);
    int start = args.startParagraphIdx;
    if (m_rollUnderParagraph) {
        if (args.chapterIdx == m_rollUnderTarget && previousChapter == m_rollUnderFrom)
            start = *m_rollUnderParagraph == -1 ? int(paragraphs.size()) - 1 : *m_rollUnderParagraph;
        m_rollUnderParagraph.reset();
        m_rollUnderTarget = -1;
        m_rollUnderFrom = -1;
    }
    const QString novelTitle = args.novelTitle.isEmpty() ? m_state.novelTitle : args.novelTitle;
    const QString coverUrl = args.coverUrl.isEmpty() ? m_state.coverUrl : args.coverUrl;
    auto resolving = resolveLanguage(args.text);
    const QString language = co_await resolving;
    if (!self)
        co_return;

    TtsState next;
    next.status = TtsStatus::preparing;
    next.chapterIdx = args.chapterIdx;
    next.novelKey = args.novelKey;
    next.chapterTitle = args.chapterTitle;
    next.novelTitle = novelTitle;
    next.coverUrl = coverUrl;
    next.paragraphs = paragraphs;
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

    QString title = args.chapterTitle;
    if (start != 0 || !prefs().ttsReadChapterTitle)
        title.clear();
    const QString spokenTitle = applySpeechRules(title).trimmed();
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
            logLine(kNotifierTag, QStringLiteral("prefetch failed: ") + describe(e));
    }
    if (!self || m_state.status != TtsStatus::preparing)
        co_return;
    TtsState playing = m_state;
    playing.status = TtsStatus::playing;
    setState(std::move(playing));
    m_abortedParagraph = -1;
    m_pendingTitle = title;
    persistProgress(false);
    prefetchUpcomingChapters(args.chapterIdx, args.novelKey);
    handOffAutoDownload(args.chapterIdx, args.novelKey);
    runPlayLoop();
}

void TtsNotifier::prefetchUpcomingChapters(int chapterIdx, const QString &novelKey)
{
    if (novelKey.isEmpty() || !prefs().ttsAutoAdvance || novelKey.startsWith(QLatin1String("book:")) || !m_deps.fetchAhead
        || !m_deps.chapterCount)
        return;
    const int first = chapterIdx + 1;
    const QString marker = novelKey + u':' + QString::number(first);
    if (marker == m_lastPrefetchKey)
        return;
    m_lastPrefetchKey = marker;
    [](QPointer<TtsNotifier> self, QString key, int from) -> QCoro::Task<> {
        try {
            auto counting = self->m_deps.chapterCount(key);
            const std::optional<int> count = co_await counting;
            if (!self || !count)
                co_return;
            for (int c = from; c < from + 3 && c < *count; ++c) {
                if (!self || self->m_state.novelKey != key || self->m_state.status == TtsStatus::idle)
                    co_return;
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
    [](std::function<QCoro::Task<>(QString, int)> handOff, QString key, int idx) -> QCoro::Task<> {
        try {
            auto handing = handOff(key, idx);
            co_await handing;
        } catch (const std::exception &e) {
            logLine(kNotifierTag, QStringLiteral("auto-download hand-off failed: ") + describe(e));
        }
    }(m_deps.handOffAutoDownload, novelKey, chapterIdx);
}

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
    if (!m_loopDone)
        co_return;
    auto done = m_loopDone->wait();
    co_await done;
}

std::optional<TtsNarratorText> TtsNotifier::askNarrator(const QString &novelKey, int chapterIdx, int paragraphIdx)
{
    try {
        return m_deps.narratorText(novelKey, chapterIdx, paragraphIdx);
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("text feed failed: ") + describe(e));
    }
    return std::nullopt;
}

QCoro::Task<bool> TtsNotifier::followNarrator(int paragraphIdx)
{
    const OwnerGuard self(this);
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
        try {
            auto raced = withinLimit(m_deps.clock, kNarratorWait, narratorWaitEnded(answer->wait));
            const std::optional<bool> translated = co_await raced;
            if (self && !translated)
                logLine(kTtsTag, QStringLiteral("para %1 not translated in time: read as it is").arg(paragraphIdx));
        } catch (const std::exception &) {
        }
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
    TtsState next = m_state;
    next.paragraphs = paragraphs;
    setState(std::move(next));
    // A translation into another language is spoken by a voice of that language (unless the user fixed one).
    const QString language = answer.language.value_or(QString()).trimmed();
    if (!language.isEmpty() && !ttsSameLanguage(language, m_state.language)) {
        auto asking = autoLanguageOn();
        const bool automatic = co_await asking;
        if (!self)
            co_return;
        if (automatic) {
            if (m_state.status != TtsStatus::playing || m_state.paragraphs != paragraphs)
                co_return;
            const QString tag = ttsExpandTag(language);
            logLine(kTtsTag, QStringLiteral("text now in ") + tag + QStringLiteral(" \u2014 switching voice"));
            next = m_state;
            next.language = tag;
            setState(std::move(next));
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
                logLine(kNotifierTag, QStringLiteral("voice switch failed: ") + describe(e));
            }
            if (!self)
                co_return;
        }
    }
    // The voice plan was made for the text before.
    if (!m_voicePlan && !(m_deps.voicePlans && m_deps.voicePlans->source()))
        co_return;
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
    co_return !row || row->autoLanguage;
}

QCoro::Task<> TtsNotifier::playLoop()
{
    const OwnerGuard self(this);
    TtsCompleter<bool> done = *m_loopDone;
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
        const QString title = std::exchange(m_pendingTitle, QString());
        const QString spokenTitle = applySpeechRules(title).trimmed();
        if (!spokenTitle.isEmpty() && m_state.status == TtsStatus::playing && m_service) {
            auto opening = offerCue(TtsCueMoment::chapterOpen, m_state.paragraphIdx);
            co_await opening;
            if (!self || m_state.status != TtsStatus::playing || !m_service) {
                finish();
                co_return;
            }
            m_speakingParagraph = -1;
            m_speakingText.clear();
            const QList<Utterance> first = utterancesFor(std::max(m_state.paragraphIdx, m_titleEchoLength));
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
                if (!still || m_state.paragraphIdx != i)
                    continue;
            }
            const int count = int(m_state.paragraphs.size());
            if (i >= count) {
                auto end = chapterEnd();
                co_await end;
                break;
            }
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
            const QString line = m_state.paragraphs[i];
            const QString text = applySpeechRules(line);
            logLine(kTtsTag, QStringLiteral("para %1/%2: %3\u2026").arg(i).arg(count).arg(text.left(40)));
            const bool multiVoice = m_voicePlan && m_voicePlan->segmentsFor(i);
            const QList<Utterance> voiced = multiVoice ? utterancesFor(i) : QList<Utterance>();
            if (isSpeechImageLine(line) || text.trimmed().isEmpty() || i < m_titleEchoLength || (multiVoice && voiced.isEmpty())) {
                if (m_state.paragraphIdx == i) {
                    TtsState next = m_state;
                    next.paragraphIdx = i + 1;
                    setState(std::move(next));
                }
                continue;
            }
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
                auto speaking = service->speakAndWait(text);
                for (int k = i + 1; k <= i + 3; ++k)
                    for (const Utterance &u : utterancesFor(k))
                        service->prefetch(u.text, u.voice);
                spoken = co_await speaking;
            }
            if (!self) {
                done.complete(true);
                co_return;
            }
            clearWord();
            if (m_state.status != TtsStatus::playing)
                break;
            if (spoken) {
                m_abortedParagraph = -1;
                auto yield = nextTurn();
                co_await yield;
                if (!self) {
                    done.complete(true);
                    co_return;
                }
                if (m_state.status != TtsStatus::playing)
                    break;
                if (m_state.paragraphIdx == i) {
                    m_lastAdvancedFrom = i;
                    m_lastAdvanceAtMs = m_deps.clock->monotonicMs();
                    TtsState next = m_state;
                    next.paragraphIdx = i + 1;
                    setState(std::move(next));
                    persistProgress(true);
                    followsSpoken = true;
                }
                continue;
            }
            const QString failure = m_service ? m_service->takeFailure() : QString();
            if (i == m_abortedParagraph) {
                logLine(kTtsTag, QStringLiteral("utterance aborted at %1 twice \u2014 pausing").arg(i));
                // The pause says why: the engine's name and its error, with ways to another voice.
                const QString engine = m_service ? m_service->engineName() : QString();
                TtsState next = m_state;
                next.status = TtsStatus::paused;
                setState(std::move(next));
                setSpeechFailure(SpeechFailure{engine, failure.isEmpty() ? m_abortFailure : failure});
                break;
            }
            m_abortedParagraph = i;
            m_abortFailure = failure;
            if (!failure.isEmpty()) {
                // An engine that failed (a lost daemon, a broken audio stream) stays failed: a new one retries.
                logLine(kTtsTag, QStringLiteral("engine failed at %1 (%2) \u2014 rebuilding it").arg(i).arg(failure));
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
                if (!m_service && m_state.status == TtsStatus::playing) {
                    TtsState next = m_state;
                    next.status = TtsStatus::paused;
                    setState(std::move(next));
                    setSpeechFailure(SpeechFailure{QString(), failure});
                    break;
                }
            }
            logLine(kTtsTag, QStringLiteral("utterance aborted at %1 \u2014 retrying once").arg(i));
        }
    } catch (const TtsNoVoiceException &e) {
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
    finish();
}

QCoro::Task<> TtsNotifier::offerCue(TtsCueMoment moment, int paragraphIdx)
{
    if (!cueHook)
        co_return;
    const OwnerGuard self(this);
    try {
        auto hook = cueHook;
        auto offered = [](decltype(hook) call, TtsCueMoment at, int idx) -> QCoro::Task<bool> {
            auto running = call(at, idx);
            co_await running;
            co_return true;
        }(hook, moment, paragraphIdx);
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
    if (m_state.sleepChaptersLeft == 1) {
        fireSleepStop();
        co_return;
    }
    TtsState next = m_state;
    next.status = TtsStatus::idle;
    next.pendingAutoAdvanceFrom = m_state.chapterIdx;
    if (next.sleepChaptersLeft >= 2)
        --next.sleepChaptersLeft;
    setState(std::move(next));
    persistProgress(false);
    maybeAutoAdvanceChapter(m_state.chapterIdx);
}

// ---- moving within the chapter ----

QCoro::Task<> TtsNotifier::jumpToParagraph(int paragraphIdx)
{
    auto seek = seekToParagraph(paragraphIdx, m_state.status == TtsStatus::playing);
    co_await seek;
}

QCoro::Task<> TtsNotifier::skipParagraphs(int delta)
{
    const OwnerGuard self(this);
    const bool wasPlaying = m_state.status == TtsStatus::playing;
    int base = m_state.paragraphIdx;
    if (wasPlaying) {
        if (m_lastAdvancedFrom >= 0 && m_deps.clock->monotonicMs() - m_lastAdvanceAtMs < kSkipWindowMs)
            base = m_lastAdvancedFrom;
        else if (m_speakingParagraph >= 0)
            base = m_speakingParagraph;
    }
    const int target = base + delta;
    if (target < 0 && m_state.chapterIdx > 0) {
        auto roll = rollUnderToPrevChapter();
        const bool rolled = co_await roll;
        if (!self || rolled)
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
        auto exit = waitForPlayLoopExit();
        co_await exit;
        if (!self)
            co_return;
    }
    TtsState next = m_state;
    next.paragraphIdx = std::clamp(paragraphIdx, 0, int(m_state.paragraphs.size()) - 1);
    setState(std::move(next));
    persistProgress(false);
    m_lastAdvancedFrom = -1;
    if (resume) {
        TtsState playing = m_state;
        playing.status = TtsStatus::playing;
        setState(std::move(playing));
        runPlayLoop();
    }
}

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

QCoro::Task<std::optional<TtsChapterText>> TtsNotifier::fetchChapter(int chapterIdx)
{
    if (m_state.novelKey.isEmpty() || chapterIdx < 0)
        co_return std::nullopt;
    try {
        if (chapterLoader) {
            auto load = chapterLoader(chapterIdx);
            co_return co_await load;
        }
        if (m_deps.directFetch) {
            auto fetch = m_deps.directFetch(m_state.novelKey, chapterIdx);
            co_return co_await fetch;
        }
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

QCoro::Task<bool> TtsNotifier::rollUnderToPrevChapter()
{
    const OwnerGuard self(this);
    const int prev = m_state.chapterIdx - 1;
    if (prev < 0)
        co_return false;
    if (m_onPrev) {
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
    StartArgs args{prev, chapter->content, chapter->title, m_state.coverUrl, m_state.novelKey, m_state.novelTitle,
                   int(paragraphs.size()) - 1};
    auto start = startChapter(std::move(args));
    co_await start;
    co_return true;
}

QCoro::Task<> TtsNotifier::resumePendingAutoAdvance()
{
    if (m_state.status != TtsStatus::idle || m_state.pendingAutoAdvanceFrom < 0)
        co_return;
    logLine(kNotifierTag, QStringLiteral("resumePendingAutoAdvance from=%1").arg(m_state.pendingAutoAdvanceFrom));
    auto advance = maybeAutoAdvanceChapter(m_state.pendingAutoAdvanceFrom);
    co_await advance;
}

QCoro::Task<> TtsNotifier::maybeAutoAdvanceChapter(int from)
{
    const OwnerGuard self(this);
    if (m_autoAdvancing)
        co_return;
    const QString key = m_state.novelKey;
    if (!prefs().ttsAutoAdvance || key.isEmpty() || m_state.status != TtsStatus::idle || m_state.chapterIdx != from)
        co_return;
    m_autoAdvancing = true;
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
            if (next >= count.value_or(0) || m_state.novelKey != key || m_state.status != TtsStatus::preparing) {
                cleanUp();
                co_return;
            }
        }
        auto resolving = resolveAutoAdvanceChapter(key, next);
        chapter = co_await resolving;
    } catch (...) {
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
        const qint64 left = m_deps.clock->now().msecsTo(end);
        if (left <= 0)
            break;
        auto tick = m_deps.clock->delay(std::chrono::milliseconds(std::min<qint64>(left, 1000)), this);
        co_await tick;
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

// ---- engine binding and settings ----

QCoro::Task<> TtsNotifier::ensureService(std::optional<QString> forLanguage)
{
    const OwnerGuard self(this);
    const QString wanted = forLanguage.value_or(QString());
    if (m_service && (wanted.isEmpty() || ttsSameLanguage(m_boundLanguage, wanted)))
        co_return;
    if (!m_deps.factory)
        co_return;
    auto resolving = m_deps.factory->resolveWith(wanted.isEmpty() ? std::nullopt : std::optional<QString>(wanted));
    TtsResolution resolution = co_await resolving;
    if (!self)
        co_return;
    std::unique_ptr<TtsService> old = std::exchange(m_service, std::move(resolution.service));
    watchWordEvents();
    watchVoiceCost();
    m_boundLanguage = wanted;
    TtsState next = m_state;
    if (resolution.reason == QLatin1String("language_mismatch"))
        next.languageNotice = ttsPrimarySubtag(wanted);
    else
        next.languageNotice.reset();
    setState(std::move(next));
    auto retiring = retireEngine(std::move(old));
    co_await retiring;
}

QCoro::Task<> TtsNotifier::dropEngine()
{
    std::unique_ptr<TtsService> old = std::exchange(m_service, nullptr);
    watchWordEvents();
    watchVoiceCost();
    m_boundLanguage.clear();
    auto retiring = retireEngine(std::move(old));
    co_await retiring;
}

QCoro::Task<> TtsNotifier::rebuildEngine()
{
    const OwnerGuard self(this);
    auto dropping = dropEngine();
    co_await dropping;
    if (!self)
        co_return;
    auto bind = ensureService(m_state.language);
    co_await bind;
    if (!self)
        co_return;
    auto apply = applyEngineSettings();
    co_await apply;
}

void TtsNotifier::setSpeechFailure(std::optional<SpeechFailure> failure)
{
    if (failure == m_failure)
        return;
    m_failure = std::move(failure);
    if (m_failure)
        logLine(kTtsTag, QStringLiteral("speech paused: ") + (m_failure->engine.isEmpty() ? QStringLiteral("the engine") : m_failure->engine)
                             + QStringLiteral(" failed twice: ") + m_failure->message);
    emit speechFailureChanged();
}

QCoro::Task<> TtsNotifier::applyEngineSettings()
{
    if (!m_service)
        co_return;
    TtsService *service = m_service.get();
    const TtsState s = m_state;
    auto language = service->setLanguage(s.language);
    co_await language;
    auto speed = service->setSpeed(s.speed);
    co_await speed;
    auto pitch = service->setPitch(s.pitch);
    co_await pitch;
    if (!s.voiceName.isEmpty()) {
        const QStringList parts = s.voiceName.split(QLatin1Char('|'));
        const bool matches = parts.size() < 2 || parts[1].trimmed().isEmpty() || ttsSameLanguage(parts[1], s.language);
        if (matches) {
            auto voice = service->setVoice(s.voiceName);
            co_await voice;
        }
    }
}

QCoro::Task<QString> TtsNotifier::resolveLanguage(QString text)
{
    std::optional<TtsSettingsRow> row;
    if (m_deps.readSettings) {
        auto read = m_deps.readSettings();
        row = co_await read;
    }
    const QString stored = row ? row->language : QString();
    if (!row || row->autoLanguage) {
        if (const std::optional<DetectedLanguage> detected = detectTextLanguage(text))
            co_return ttsExpandTag(detected->code);
    }
    co_return stored.isEmpty() ? QStringLiteral("en-US") : stored;
}

QCoro::Task<> TtsNotifier::loadSettings()
{
    const OwnerGuard self(this);
    try {
        if (m_deps.readSettings) {
            auto read = m_deps.readSettings();
            const std::optional<TtsSettingsRow> row = co_await read;
            if (self && row) {
                TtsState next = m_state;
                next.speed = row->speed;
                next.pitch = row->pitch;
                next.voiceName = row->voice;
                next.language = row->language;
                next.autoLanguage = row->autoLanguage;
                setState(std::move(next));
            }
        }
    } catch (const std::exception &e) {
        if (self)
            logLine(kNotifierTag, QStringLiteral("speech settings load failed: ") + describe(e));
    }
    if (self)
        m_settingsRead.complete(true);
}

QCoro::Task<> TtsNotifier::writeSettings(TtsSettingsWrite write)
{
    if (!m_deps.writeSettings)
        co_return;
    auto task = m_deps.writeSettings(std::move(write));
    co_await task;
}

QCoro::Task<> TtsNotifier::changeSetting(TtsState next, std::function<QCoro::Task<>(TtsService &)> engineCall,
                                         TtsSettingsWrite write)
{
    const OwnerGuard self(this);
    setState(std::move(next));
    if (m_service && engineCall) {
        auto engine = engineCall(*m_service);
        co_await engine;
        if (!self)
            co_return;
    }
    auto store = writeSettings(std::move(write));
    co_await store;
}

QCoro::Task<> TtsNotifier::setSpeed(double speed)
{
    const double clamped = std::clamp(speed, 0.5, 3.0);
    TtsState next = m_state;
    next.speed = clamped;
    TtsSettingsWrite write;
    write.speed = clamped;
    auto change = changeSetting(std::move(next), [clamped](TtsService &engine) { return engine.setSpeed(clamped); }, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setPitch(double pitch)
{
    const double clamped = std::clamp(pitch, 0.5, 2.0);
    TtsState next = m_state;
    next.pitch = clamped;
    TtsSettingsWrite write;
    write.pitch = clamped;
    auto change = changeSetting(std::move(next), [clamped](TtsService &engine) { return engine.setPitch(clamped); }, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setLanguage(QString tag)
{
    TtsState next = m_state;
    next.language = tag;
    next.voiceName.clear();
    next.autoLanguage = false;
    TtsSettingsWrite write;
    write.language = tag;
    write.autoLanguage = false;
    auto change = changeSetting(std::move(next), [tag](TtsService &engine) { return engine.setLanguage(tag); }, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setAutoLanguage(bool on)
{
    TtsState next = m_state;
    next.autoLanguage = on;
    TtsSettingsWrite write;
    write.autoLanguage = on;
    auto change = changeSetting(std::move(next), {}, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setDeviceVoice(QString name, QString locale)
{
    QString voiceName;
    QString language;
    if (!name.isEmpty()) {
        voiceName = name + QLatin1Char('|') + locale;
        language = locale.trimmed().replace(QLatin1Char('_'), QLatin1Char('-'));
    }
    TtsState next = m_state;
    next.voiceName = voiceName;
    if (!language.isEmpty())
        next.language = language;
    setState(std::move(next));
    if (m_service) {
        if (!language.isEmpty()) {
            auto lang = m_service->setLanguage(language);
            co_await lang;
        }
        if (m_service) {
            auto voice = m_service->setVoice(voiceName);
            co_await voice;
        }
    }
    TtsSettingsWrite write;
    write.voice = voiceName;
    if (!language.isEmpty())
        write.language = language;
    auto store = writeSettings(write);
    co_await store;
}

QCoro::Task<> TtsNotifier::reloadEngine()
{
    const OwnerGuard self(this);
    const bool wasPlaying = m_state.status == TtsStatus::playing;
    if (wasPlaying) {
        TtsState next = m_state;
        next.status = TtsStatus::preparing;
        setState(std::move(next));
    }
    auto dropping = dropEngine();
    co_await dropping;
    if (!self)
        co_return;
    auto exit = waitForPlayLoopExit();
    co_await exit;
    if (!self || !wasPlaying || m_state.status != TtsStatus::preparing)
        co_return;
    try {
        auto bind = ensureService(m_state.language);
        co_await bind;
        if (!self)
            co_return;
        auto apply = applyEngineSettings();
        co_await apply;
        if (!self)
            co_return;
        // The plan's voices belong to the engine they were cast from.
        auto planning = refreshVoicePlan();
        co_await planning;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        logLine(kNotifierTag, QStringLiteral("reloadEngine rebuild failed: ") + describe(e));
        TtsState paused = m_state;
        paused.status = TtsStatus::paused;
        setState(std::move(paused));
        co_return;
    }
    if (!self || m_state.status != TtsStatus::preparing)
        co_return;
    m_abortedParagraph = -1;
    TtsState playing = m_state;
    playing.status = TtsStatus::playing;
    setState(std::move(playing));
    runPlayLoop();
}

QCoro::Task<QList<QVariantMap>> TtsNotifier::getVoices()
{
    const OwnerGuard self(this);
    auto bind = ensureService(std::nullopt);
    co_await bind;
    if (!self || !m_service)
        co_return QList<QVariantMap>();
    auto voices = m_service->getVoices();
    co_return co_await voices;
}

QCoro::Task<> TtsNotifier::applyOneOffSettings(QString language, double speed, QString voice)
{
    if (!m_service)
        co_return;
    TtsService *service = m_service.get();
    auto setLanguage = service->setLanguage(language.isEmpty() ? QStringLiteral("en-US") : language);
    co_await setLanguage;
    auto setSpeed = service->setSpeed(speed);
    co_await setSpeed;
    auto setPitch = service->setPitch(m_state.pitch);
    co_await setPitch;
    if (!voice.isEmpty()) {
        auto setVoice = service->setVoice(voice);
        co_await setVoice;
    }
}

QCoro::Task<> TtsNotifier::speakOneOff(QString text, std::optional<TtsVoiceOverride> voice)
{
    if (!m_service)
        co_return;
    try {
        auto speaking = m_service->speakAndWait(std::move(text), std::move(voice));
        co_await speaking;
    } catch (const std::exception &e) {
        logLine(kTtsTag, QStringLiteral("one-off speech failed: ") + describe(e));
    }
}

QCoro::Task<bool> TtsNotifier::makeWayForOneOff(bool endChapter, std::optional<QString> forLanguage)
{
    const OwnerGuard self(this);
    if (endChapter ? m_state.status != TtsStatus::idle : m_state.playingOrPreparing()) {
        auto clearing = endChapter ? stopInternal(false) : pause();
        co_await clearing;
        if (!self)
            co_return false;
    }
    auto bind = ensureService(forLanguage);
    co_await bind;
    if (!self || !m_service)
        co_return false;
    // Ending the chapter stopped the engine already; a paused one may still be finishing a sentence.
    if (!endChapter) {
        auto stopping = m_service->stop();
        co_await stopping;
    }
    co_return bool(self);
}

QCoro::Task<> TtsNotifier::previewVoice(QString text, TtsVoiceOverride voice)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    auto way = makeWayForOneOff(false, m_state.language.isEmpty() ? std::nullopt : std::optional<QString>(m_state.language));
    if (!co_await way || !self)
        co_return;
    // A paused chapter's engine keeps its settings; with no chapter open the state's apply.
    if (m_state.status == TtsStatus::idle) {
        auto applying = applyOneOffSettings(m_state.language, m_state.speed, QString());
        co_await applying;
        if (!self)
            co_return;
    }
    auto speaking = speakOneOff(text, std::move(voice));
    co_await speaking;
}

QCoro::Task<> TtsNotifier::stopPreview()
{
    if (m_state.playingOrPreparing() || !m_service)
        co_return;
    auto stopping = m_service->stop();
    co_await stopping;
}

QCoro::Task<> TtsNotifier::speakSnippet(QString text)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    auto way = makeWayForOneOff(true, std::nullopt);
    if (!co_await way || !self)
        co_return;
    auto applying = applyOneOffSettings(m_state.language, m_state.speed, m_state.voiceName);
    co_await applying;
    if (!self)
        co_return;
    // Started, not awaited: the caller goes on while the passage is spoken.
    speakOneOff(text, std::nullopt);
}

QCoro::Task<> TtsNotifier::speakAside(QString text, QString language)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    const QString tag = !m_state.language.isEmpty() && ttsSameLanguage(m_state.language, language) ? m_state.language
                                                                                                    : ttsExpandTag(language);
    auto way = makeWayForOneOff(false, tag);
    if (!co_await way || !self)
        co_return;
    auto applying = applyOneOffSettings(tag, m_state.speed, tag == m_state.language ? m_state.voiceName : QString());
    co_await applying;
    if (!self)
        co_return;
    auto speaking = speakOneOff(text, std::nullopt);
    co_await speaking;
}

QCoro::Task<> TtsNotifier::pronounce(QString text, QString language)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    auto way = makeWayForOneOff(true, std::nullopt);
    if (!co_await way || !self)
        co_return;
    // A word is said a little slower, in no particular voice; the next chapter start applies the state's speed.
    auto applying = applyOneOffSettings(language, 0.9, QString());
    co_await applying;
    if (!self)
        co_return;
    auto speaking = speakOneOff(text, std::nullopt);
    co_await speaking;
}

void TtsNotifier::dismissHeavyVoiceNotice()
{
    TtsState next = m_state;
    next.heavyVoiceNotice.reset();
    setState(std::move(next));
}

// ---- the spoken word ----

void TtsNotifier::watchVoiceCost()
{
    disconnect(m_costLink);
    if (!m_service || !m_service->offlineModel())
        return;
    m_costLink = connect(m_service.get(), &TtsService::measuredCostChanged, this, &TtsNotifier::onVoiceCost);
    m_service->setSupertonicQuality(m_deps.supertonicQuality ? m_deps.supertonicQuality() : SupertonicQuality::saver);
}

void TtsNotifier::setSupertonicQuality(SupertonicQuality quality)
{
    if (m_service)
        m_service->setSupertonicQuality(quality);
}

void TtsNotifier::onVoiceCost(double cost)
{
    if (!m_service || sender() != m_service.get() || !m_service->offlineModel())
        return;
    const InstalledModel model = *m_service->offlineModel();
    if (m_deps.recordVoiceCost) {
        try {
            m_deps.recordVoiceCost(model.engine, model.id, cost,
                                   model.engine == TtsModelEngine::supertonic &&
                                       m_service->supertonicQuality() == SupertonicQuality::saver);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("TtsNotifier"), QStringLiteral("voice cost not stored: ") + QString::fromUtf8(e.what()));
        }
    }
    // A voice is reported once a run, even after the notice was closed.
    if (cost < 0.5 || m_heavyWarned.contains(model.id))
        return;
    m_heavyWarned.insert(model.id);
    TtsState next = m_state;
    next.heavyVoiceNotice = model.name;
    setState(std::move(next));
}

void TtsNotifier::watchWordEvents()
{
    clearWord();
    if (!m_service || m_service->kind() == TtsService::Kind::noVoice)
        return;
    m_service->setWordEventsEnabled(wordEventsWanted());
    connect(m_service.get(), &TtsService::wordEvent, this, &TtsNotifier::onWordEvent, Qt::UniqueConnection);
}

void TtsNotifier::onWordEvent(const TtsWordEvent &event)
{
    if (sender() != m_service.get() || m_speakingParagraph < 0 || event.text != m_speakingText
        || m_state.status != TtsStatus::playing)
        return;
    // In a multi-voice paragraph the utterance's words are placed among the paragraph's.
    if (!m_paragraphWords.isEmpty())
        m_word = TtsWordPosition{m_state.novelKey, m_state.chapterIdx, m_speakingParagraph, m_paragraphWords,
                                 m_utteranceWordOffset + event.index};
    else
        m_word = TtsWordPosition{m_state.novelKey, m_state.chapterIdx, m_speakingParagraph, event.words, event.index};
    emit wordPositionChanged();
}

void TtsNotifier::clearWord()
{
    if (!m_word)
        return;
    m_word.reset();
    emit wordPositionChanged();
}

// ---- listening progress ----

void TtsNotifier::persistProgress(bool throttled)
{
    if (!m_deps.saveProgress || m_state.novelKey.isEmpty() || m_state.paragraphs.isEmpty())
        return;
    if (throttled && m_progressTimerRunning)
        return; // the running timer writes the latest place when it ends
    m_deps.saveProgress(m_state.novelKey, m_state.chapterIdx, m_state.paragraphIdx, int(m_state.paragraphs.size()));
    if (throttled) {
        m_progressTimerRunning = true;
        trailingProgress(++m_progressGeneration);
    }
}

QCoro::Task<> TtsNotifier::trailingProgress(int generation)
{
    const OwnerGuard self(this);
    const QString key = m_state.novelKey;
    const int chapter = m_state.chapterIdx;
    const int paragraph = m_state.paragraphIdx;
    auto wait = m_deps.clock->delay(kProgressEvery, this);
    co_await wait;
    if (!self || generation != m_progressGeneration)
        co_return;
    m_progressTimerRunning = false;
    if (m_state.novelKey == key && (m_state.chapterIdx != chapter || m_state.paragraphIdx != paragraph)
        && !m_state.paragraphs.isEmpty())
        m_deps.saveProgress(key, m_state.chapterIdx, m_state.paragraphIdx, int(m_state.paragraphs.size()));
}
