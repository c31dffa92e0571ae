/*
 * Speaks text through the system synthesiser and tells each caller whether it was spoken to the
 * end. speakAndWait() queues an utterance and runSpeak() hands it over; start, completion and
 * cancel signals name no utterance, so they apply to the front of m_pending. Completion resolves
 * that one with true, while a flush, foreign cancel or error fails the whole queue with false.
 * Word events come from native progress or, without it, from a timed estimate whose pace is
 * learned from finished utterances. A watch per utterance ends those the synthesiser never reports
 * on.
 */
#include "features/tts/domain/device_tts_engine.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/exit_waits.h"
#include "core/state/owner_guard.h"

#include <QMetaMethod>
#include <algorithm>

namespace {
const QString kDeviceTag = QStringLiteral("DeviceTtsEngine");
constexpr int kEstimateTickMs = 80;
// At 80 ms a tick, eight ticks make 640 ms and nine make 720 ms, so the estimate first speaks up
// on the ninth tick, leaving native progress time to appear.
constexpr int kEstimateGraceMs = 700;
// How long after a flush a cancel report may still be taken for its echo.
constexpr qint64 kFlushEchoMs = 800;
constexpr int kWatchTickMs = 1000;
// A synthesiser whose daemon died or whose audio output took the text and never plays it would otherwise hold
// speech up for good, the bar saying "playing" through silence. The synthesisers report what they can see
// themselves at once (a closed connection, an unanswered command); these limits catch what they cannot.
constexpr qint64 kStartLimitMs = 8000;
// Added to twice the expected length: an utterance expected to last 10 s may take 5 + 20 = 25 s,
// counted from the hand-over and not from its start.
constexpr qint64 kFinishSlackMs = 5000;
constexpr double kFinishFactor = 2.0;
} // namespace

// Splits the text on first use and keeps the result. wordNorms is filled at the same moment, so
// code that reads it must have called tokens() before.
const QList<WordToken> &DeviceTtsEngine::Pending::tokens()
{
    if (!words) {
        words = tokenizeWords(text);
        wordNorms = wordTexts(*words);
    }
    return *words;
}

DeviceTtsEngine::DeviceTtsEngine(std::unique_ptr<SystemSynthesiser> synth, Clock &clock, std::function<bool()> foreground)
    : m_synth(std::move(synth)), m_clock(clock), m_foreground(std::move(foreground))
{
    // A synthesiser that never reports on an utterance would hold its waiter past the event loop's last turn.
    ExitWaits::add(this, [this] { endWaitsForExit(); });
}

void DeviceTtsEngine::endWaitsForExit()
{
    // This fails the queued utterances, but their callers wait on m_current, which runSpeak()
    // completes only once it resumes; completing it here as well spares them that extra step.
    flushNative();
    if (m_current)
        m_current->complete(false);
}

DeviceTtsEngine::~DeviceTtsEngine()
{
    // Set first, so that wordsWanted() is already false for anything that runs while the waiters
    // are released.
    m_disposed = true;
    m_estimating.reset();
    // Nobody waits forever on an engine that is gone.
    for (const PendingPtr &utterance : std::exchange(m_pending, {}))
        utterance->done.complete(false);
    if (m_current)
        m_current->complete(false);
}

double DeviceTtsEngine::platformRate(double speed)
{
    return std::clamp(speed * 0.5, 0.1, 1.5);
}

// Connects the signals once, on first use. Until then flushNative() does not stop the synthesiser
// and syncNativeProgress() sends it nothing.
void DeviceTtsEngine::ensureInit()
{
    if (m_inited)
        return;
    m_inited = true;
    connect(m_synth.get(), &SystemSynthesiser::started, this, &DeviceTtsEngine::onStart);
    connect(m_synth.get(), &SystemSynthesiser::completed, this, &DeviceTtsEngine::onCompleted);
    connect(m_synth.get(), &SystemSynthesiser::cancelled, this, &DeviceTtsEngine::onCancel);
    connect(m_synth.get(), &SystemSynthesiser::progress, this, &DeviceTtsEngine::onProgress);
    connect(m_synth.get(), &SystemSynthesiser::failed, this, &DeviceTtsEngine::onError);
}

// A new utterance replaces whatever is still pending: the earlier callers get false at once, and
// runSpeak() stops the native speech before it sends the new text. The arguments are taken by
// value because the coroutine outlives the call.
QCoro::Task<bool> DeviceTtsEngine::speakAndWait(QString text, std::optional<TtsVoiceOverride> voice)
{
    if (ExitWaits::ending())
        co_return false;
    const qsizetype n = qsizetype(m_pending.size());
    if (n > 0) {
        // The cancel that the native stop brings about must be expected before runSpeak() calls
        // stop(), or it would fail the new utterance.
        noteFlush(int(n));
        failAllPending();
    }
    auto utterance = std::make_shared<Pending>();
    utterance->text = text;
    utterance->voice = voice;
    m_pending.push_back(utterance);
    TtsCompleter<bool> result;
    m_current = result;
    // The task is not awaited: it runs at once up to its first suspension, so the text has been
    // handed over before the wait below begins. The outcome comes back through the shared result.
    runSpeak(utterance, n > 0, result);
    auto wait = result.wait();
    co_return co_await wait;
}

QCoro::Task<> DeviceTtsEngine::runSpeak(PendingPtr utterance, bool flushFirst, TtsCompleter<bool> result)
{
    const OwnerGuard self(this);
    ensureInit();
    if (!m_stopping && flushFirst)
        m_synth->stop();
    // Speech asked for while stop() is still waiting is refused; the utterance is already queued,
    // so it has to be taken out again.
    if (m_stopping) {
        dropIfPending(utterance);
        result.complete(false);
        co_return;
    }
    applyVoice(utterance->voice);
    // Listeners and the foreground state may have changed since the last utterance, so reporting
    // is brought up to date before the text goes out.
    syncNativeProgress();
    m_synth->speak(utterance->text);
    watchUtterance(utterance);
    // The flag was clear above, so it is set here only if stop() was called during the calls in
    // between.
    if (m_stopping) {
        flushNative();
        result.complete(false);
        co_return;
    }
    auto done = utterance->done.wait();
    const bool spoken = co_await done;
    // The utterance and the result belong to this coroutine, so the caller gets an answer even
    // when the engine was destroyed during the wait.
    result.complete(self ? spoken : false);
}

QCoro::Task<> DeviceTtsEngine::stop()
{
    const OwnerGuard self(this);
    // Stays set until the running speakAndWait() has its result, so no utterance can slip in
    // between the flush and the end of the stop.
    m_stopping = true;
    flushNative();
    if (m_current) {
        auto running = m_current->wait();
        co_await running;
        if (!self)
            co_return;
    }
    m_stopping = false;
}

QCoro::Task<> DeviceTtsEngine::watchUtterance(PendingPtr utterance)
{
    // A synthesiser without a working audio output may take an utterance and never report on it again; the
    // utterance then fails instead of holding speech up for good: not started within 8 s, or not finished
    // 5 s past twice its expected length.
    const OwnerGuard self(this);
    qint64 waitedMs = 0;
    while (true) {
        auto tick = m_clock.delay(std::chrono::milliseconds(kWatchTickMs), this);
        co_await tick;
        if (!self || utterance->done.isCompleted())
            co_return;
        waitedMs += kWatchTickMs;
        const QList<WordToken> &words = utterance->tokens();
        // The pace is weight per second at speed 1, so the speed multiplies it: weight 140 at pace
        // 14 and speed 2 is expected to take 5 s.
        const double expectedSeconds = speechWeight(utterance->text, words) / (m_learnedPace.value_or(defaultPaceFor(words)) * m_speed);
        const qint64 limitMs = utterance->started ? kFinishSlackMs + qint64(1000 * kFinishFactor * expectedSeconds) : kStartLimitMs;
        if (waitedMs < limitMs)
            continue;
        // A synthesiser that still takes text but never plays it is, nearly always, one without a working sound
        // output (speech-dispatcher's own log then says "Opening audio failed"): the user is told so.
        onError(utterance->started ? QStringLiteral("the system voice did not finish speaking")
                                   : QStringLiteral("the system voice did not start speaking within 8 s"),
                TtsFailureKind::noSoundDevice);
        co_return;
    }
}

void DeviceTtsEngine::noteFlush(int count)
{
    m_expectedCancels = count;
    m_flushAtMs = m_clock.monotonicMs();
}

// Each utterance leaves the queue before its waiter is released, so code that runs in response
// does not find it there.
void DeviceTtsEngine::failAllPending()
{
    stopEstimate();
    while (!m_pending.empty()) {
        const PendingPtr head = m_pending.front();
        m_pending.pop_front();
        head->done.complete(false);
    }
}

void DeviceTtsEngine::flushNative()
{
    // The count has to be read before the queue is emptied, and noted before the native stop that
    // causes the cancel reports.
    noteFlush(int(m_pending.size()));
    failAllPending();
    if (m_inited)
        m_synth->stop();
}

void DeviceTtsEngine::resolveHead()
{
    if (m_pending.empty())
        return;
    const PendingPtr head = m_pending.front();
    m_pending.pop_front();
    head->done.complete(true);
}

// A flush may have removed the utterance already, hence the search.
void DeviceTtsEngine::dropIfPending(const PendingPtr &utterance)
{
    const auto it = std::find(m_pending.begin(), m_pending.end(), utterance);
    if (it != m_pending.end())
        m_pending.erase(it);
    utterance->done.complete(false);
}

void DeviceTtsEngine::onStart()
{
    stopEstimate();
    if (m_pending.empty())
        return;
    const PendingPtr head = m_pending.front();
    // A repeated start report for the same utterance must not begin a second estimate.
    if (head->started)
        return;
    head->started = true;
    if (wordsWanted())
        runEstimate(head);
}

void DeviceTtsEngine::onCompleted()
{
    // Once an utterance has completed, echoes of an earlier flush are no longer awaited, and a
    // later cancel counts as real.
    m_expectedCancels = 0;
    // The pace is learned while the utterance is still at the front; resolveHead() removes it.
    if (!m_pending.empty())
        noteSpoken(m_pending.front());
    resolveHead();
}

// After a flush of one utterance, a cancel 300 ms later is swallowed and uses up the count. A
// second one, or one that comes 900 ms after the flush, is a real cancel and fails everything
// pending.
void DeviceTtsEngine::onCancel()
{
    const qint64 now = m_clock.monotonicMs();
    if (m_expectedCancels > 0 && m_flushAtMs && now - *m_flushAtMs < kFlushEchoMs) {
        // The echo of our own flush.
        --m_expectedCancels;
        return;
    }
    m_expectedCancels = 0;
    failAllPending();
}

QString DeviceTtsEngine::engineName() const
{
    return m_synth->engineName();
}

void DeviceTtsEngine::onError(const QString &message, TtsFailureKind kind)
{
    logLine(kDeviceTag, QStringLiteral("error: ") + message);
    // Noted before the waiters are released, so the reason is in place when a caller learns of the
    // failure.
    noteFailure(TtsFailure{message, kind});
    m_expectedCancels = 0;
    failAllPending();
}

void DeviceTtsEngine::onProgress(const QString &text, int start, int end, const QString &)
{
    if (start == 0 && end >= text.size())
        return; // a report that covers the whole utterance says nothing of the word
    // A late report on an earlier text must not mark a word in the current one.
    if (m_pending.empty() || m_pending.front()->text != text)
        return;
    const PendingPtr head = m_pending.front();
    // Set even when no one wants words, because it makes the estimate stand down and tells
    // noteSpoken() that native progress works.
    head->progressSeen = true;
    if (!wordsWanted())
        return;
    const QList<WordToken> &words = head->tokens();
    for (int i = 0; i < words.size(); ++i) {
        // The first word that ends after the offset is the one spoken. In "Hello big world" offset
        // 6 gives word 1, and so does offset 5, the space before it. An offset past the last word
        // reports nothing.
        if (words[i].end > start) {
            emitWord(head, i);
            return;
        }
    }
}

// Asked afresh each time, as listeners and the foreground state change without notice here.
// Without a foreground callback the application counts as being in front.
bool DeviceTtsEngine::wordsWanted() const
{
    if (!m_wordEventsEnabled || m_disposed)
        return false;
    if (!isSignalConnected(QMetaMethod::fromSignal(&TtsService::wordEvent)))
        return false;
    return !m_foreground || m_foreground();
}

void DeviceTtsEngine::setWordEventsEnabled(bool on)
{
    TtsService::setWordEventsEnabled(on);
    syncNativeProgress();
}

void DeviceTtsEngine::syncNativeProgress()
{
    if (!m_inited)
        return;
    const bool wanted = wordsWanted();
    if (m_nativeProgressOn == wanted)
        return;
    m_nativeProgressOn = wanted;
    m_synth->setProgressReporting(wanted);
}

void DeviceTtsEngine::emitWord(const PendingPtr &utterance, int index)
{
    // The 80 ms estimate lands on the same word many times, and only a change is passed on. The
    // utterance is compared by identity, so the same text spoken again reports its first word
    // anew.
    if (m_lastWordUtterance.lock() == utterance && m_lastWordIndex == index)
        return;
    m_lastWordUtterance = utterance;
    m_lastWordIndex = index;
    utterance->tokens();
    emit wordEvent(TtsWordEvent{utterance->text, utterance->wordNorms, index});
}

QCoro::Task<> DeviceTtsEngine::runEstimate(PendingPtr utterance)
{
    const OwnerGuard self(this);
    m_estimating = utterance;
    utterance->ticks = 0;
    while (true) {
        auto tick = m_clock.delay(std::chrono::milliseconds(kEstimateTickMs), this);
        co_await tick;
        // m_estimating is the loop's licence to run: resetting it or giving it to another
        // utterance ends this loop at its next tick.
        if (!self || m_estimating != utterance)
            co_return;
        ++utterance->ticks;
        onEstimateTick(utterance);
    }
}

void DeviceTtsEngine::onEstimateTick(const PendingPtr &utterance)
{
    if (utterance->progressSeen || m_pending.empty() || m_pending.front() != utterance) {
        stopEstimate();
        return;
    }
    // Ticks go on counting while words are not wanted, so the estimate resumes at the right place
    // afterwards.
    if (!wordsWanted())
        return;
    const int elapsedMs = utterance->ticks * kEstimateTickMs;
    if (!m_estimateAtOnce && elapsedMs < kEstimateGraceMs)
        return;
    const QList<WordToken> &words = utterance->tokens();
    if (words.isEmpty())
        return;
    // Worked out once per utterance, with the pace and speed in force at that moment.
    if (!utterance->starts) {
        const double weight = speechWeight(utterance->text, words);
        const double pace = m_learnedPace.value_or(defaultPaceFor(words));
        const double seconds = weight / (pace * m_speed);
        utterance->starts = estimateWordStarts(utterance->text, words, seconds, 0);
    }
    emitWord(utterance, wordIndexAtTime(*utterance->starts, elapsedMs / 1000.0));
}

void DeviceTtsEngine::stopEstimate()
{
    m_estimating.reset();
}

// Tokens averaging at least 1.5 characters get 14, shorter ones 4.5: ten tokens with 42 characters
// get 14, ten single characters 4.5. An empty list gets 14.
double DeviceTtsEngine::defaultPaceFor(const QList<WordToken> &words)
{
    int letters = 0;
    for (const WordToken &word : words)
        letters += word.end - word.start;
    return letters >= 1.5 * words.size() ? 14.0 : 4.5;
}

void DeviceTtsEngine::noteSpoken(const PendingPtr &utterance)
{
    // Read before stopEstimate() clears it. Only an utterance that was timed or had native
    // progress says anything about the synthesiser.
    const bool hadTimer = m_estimating == utterance;
    stopEstimate();
    if (!utterance->started || (!hadTimer && !utterance->progressSeen))
        return;
    // Without native progress this time, the next estimate skips the 700 ms grace period.
    m_estimateAtOnce = !utterance->progressSeen;
    if (utterance->progressSeen || !hadTimer)
        return;
    const double elapsed = utterance->ticks * kEstimateTickMs / 1000.0;
    const QList<WordToken> &words = utterance->tokens();
    // Very short utterances would give a pace dominated by pauses and tick rounding.
    if (words.size() < 3 || elapsed < 0.4)
        return;
    // Dividing by the speed brings the pace back to speed 1: weight 60 in 4.8 s at speed 1.25
    // gives 10. With 14 learned before, the mean becomes 12, so recent utterances weigh most.
    const double observed = std::clamp(speechWeight(utterance->text, words) / (elapsed * m_speed), 2.0, 40.0);
    m_learnedPace = m_learnedPace ? (*m_learnedPace + observed) / 2 : observed;
}

void DeviceTtsEngine::applyVoice(const std::optional<TtsVoiceOverride> &voice)
{
    const QString name = voice && voice->deviceVoice ? *voice->deviceVoice : m_voiceName;
    // The voice's pitch multiplies the general one, and the product is clamped: 1.5 times 1.6
    // gives 2.0, not 2.4.
    const double pitch = std::clamp(m_pitch * (voice ? voice->pitch : 1.0), 0.5, 2.0);
    const double rate = std::clamp(voice ? voice->rate : 1.0, 0.6, 1.6);
    const auto held = m_applied.value_or(std::make_tuple(m_pitch, 1.0, m_voiceName));
    const auto wanted = std::make_tuple(pitch, rate, name);
    if (wanted == held)
        return;
    if (std::get<2>(held) != name) {
        if (!name.isEmpty())
            setNativeVoice(name);
        else if (!m_language.isEmpty())
            m_synth->setLanguage(m_language);
    }
    if (std::get<0>(held) != pitch)
        m_synth->setPitch(pitch);
    // The voice's rate multiplies the general speed before conversion: 1.5 times 1.2 is 1.8, which
    // platformRate() turns into 0.9.
    if (std::get<1>(held) != rate)
        m_synth->setRate(platformRate(m_speed * rate));
    m_applied = wanted;
}

// A voice name is two parts joined by "|". A name with no bar, or with more than one, is ignored
// and the synthesiser keeps its voice.
void DeviceTtsEngine::setNativeVoice(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('|'));
    if (parts.size() == 2)
        m_synth->setVoice(parts[0], parts[1]);
}

QCoro::Task<> DeviceTtsEngine::setLanguage(QString tag)
{
    ensureInit();
    m_language = tag;
    m_applied.reset();
    m_synth->setLanguage(tag);
    co_return;
}

QCoro::Task<> DeviceTtsEngine::setVoice(QString name)
{
    // An empty name leaves the earlier choice in force.
    if (name.isEmpty())
        co_return;
    ensureInit();
    m_voiceName = name;
    m_applied.reset();
    setNativeVoice(name);
}

QCoro::Task<> DeviceTtsEngine::setSpeed(double speed)
{
    ensureInit();
    m_speed = speed;
    m_applied.reset();
    m_synth->setRate(platformRate(speed));
    co_return;
}

QCoro::Task<> DeviceTtsEngine::setPitch(double pitch)
{
    ensureInit();
    m_pitch = std::clamp(pitch, 0.5, 2.0);
    m_applied.reset();
    m_synth->setPitch(m_pitch);
    co_return;
}

QCoro::Task<QList<QVariantMap>> DeviceTtsEngine::getVoices()
{
    // The voices a system synthesiser offers do not change while it lives, and speech-dispatcher with
    // espeak-ng lists thousands, taking seconds on the connection that also speaks: a listing at every start
    // or end of a chapter held the next utterance back past its watch. They are listed once and kept.
    if (m_voices)
        co_return QList<QVariantMap>(*m_voices); // a copy: the list stays for the next caller
    if (m_voicesListing) {
        // Later callers join the listing under way. They hold a copy of the completer, because the
        // member is reset before it completes.
        TtsCompleter<QList<QVariantMap>> listing = *m_voicesListing;
        auto waiting = listing.wait();
        co_return co_await waiting;
    }
    const OwnerGuard self(this);
    TtsCompleter<QList<QVariantMap>> listing;
    m_voicesListing = listing;
    QList<QVariantMap> out;
    bool listed = false;
    try {
        ensureInit();
        auto asking = m_synth->voices();
        const QList<QVariantMap> entries = co_await asking;
        // With the engine gone only locals may be touched, yet the callers that joined must still
        // be answered.
        if (!self) {
            listing.complete(out);
            co_return out;
        }
        for (const QVariantMap &entry : entries) {
            QVariantMap voice;
            // Just these four keys are passed on, as strings; an absent one becomes empty, and an
            // entry without a name is dropped.
            for (const char *key : {"name", "locale", "gender", "quality"})
                voice.insert(QString::fromLatin1(key), entry.value(QString::fromLatin1(key)).toString());
            if (!voice.value(QStringLiteral("name")).toString().isEmpty())
                out.append(voice);
        }
        listed = true;
    } catch (const std::exception &) {
        out.clear();
    }
    if (self) {
        // Cleared before the waiters are released, so one that asks again gets the kept list or
        // starts a new listing instead of joining a finished one.
        m_voicesListing.reset();
        // An empty or failed answer (a daemon still starting) is asked again next time.
        if (listed && !out.isEmpty())
            m_voices = out;
    }
    listing.complete(out);
    co_return out;
}

QCoro::Task<> DeviceTtsEngine::dispose()
{
    const OwnerGuard self(this);
    auto stopping = stop();
    co_await stopping;
    // Set after the stop, and only if the engine survived the wait; from then on no word events
    // are sent.
    if (self)
        m_disposed = true;
}
