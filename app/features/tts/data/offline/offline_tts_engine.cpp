/*
 * Speaks text by synthesising it chunk by chunk in a worker and playing the resulting clips.
 * runSpeak() keeps a few chunks in preparation through prepareChunk() and the queue while
 * playClip() plays the current one. Prefetched utterances and the rest of a stopped one share the
 * m_prefetched store, from which runSpeak() takes them back by key. stop() raises m_stopping and
 * waits for the current run before lowering it. The worker is spawned on demand and released when
 * idle. Since the engine can be destroyed during an await, coroutines test an OwnerGuard before
 * they touch members again.
 */
#include "features/tts/data/offline/offline_tts_engine.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/state/owner_guard.h"
#include "features/audiobooks/player/audiobook_player.h"
#include "features/tts/data/models/tts_catalog.h"
#include "features/tts/data/offline/synth_worker_config.h"
#include "features/tts/domain/offline_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("OfflineTtsEngine");
// Chunks kept in preparation beyond the one being played.
constexpr int kAhead = 3;
constexpr int kIdleReleaseMs = 30000;

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }
// The error being handled, a line break and the stack where it was thrown; only inside its catch.
QString errorWithStack(const std::exception &e) { return errorText(e) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()); }

// A player's refusal as the log names it: the engine's code, a blank and its message.
QString playerErrorText(const std::exception &e)
{
    // Exceptions of other types carry no engine code and are logged with 0.
    const auto *engine = dynamic_cast<const MediaEngineError *>(&e);
    return QString::number(engine ? engine->code() : 0) + u' ' + errorText(e);
}

} // namespace

// The position in the list is the speaker id handed to the worker, so entries must not be
// reordered: "af_bella" is 1 in the short list and 2 in the long one. Ids without the v0_19 prefix
// get the long list.
const QStringList &kokoroVoiceOrder(const QString &modelId)
{
    static const QStringList v019{"af", "af_bella", "af_nicole", "af_sarah", "af_sky", "am_adam",
                                  "am_michael", "bf_emma", "bf_isabella", "bm_george", "bm_lewis"};
    static const QStringList v10{
        "af_alloy", "af_aoede", "af_bella", "af_heart", "af_jessica", "af_kore", "af_nicole", "af_nova",
        "af_river", "af_sarah", "af_sky", "am_adam", "am_echo", "am_eric", "am_fenrir", "am_liam",
        "am_michael", "am_onyx", "am_puck", "am_santa", "bf_alice", "bf_emma", "bf_isabella", "bf_lily",
        "bm_daniel", "bm_fable", "bm_george", "bm_lewis", "ef_dora", "em_alex", "ff_siwis", "hf_alpha",
        "hf_beta", "hm_omega", "hm_psi", "if_sara", "im_nicola", "jf_alpha", "jf_gongitsune", "jf_nezumi",
        "jf_tebukuro", "jm_kumo", "pf_dora", "pm_alex", "pm_santa", "zf_xiaobei", "zf_xiaoni", "zf_xiaoxiao",
        "zf_xiaoyi", "zm_yunjian", "zm_yunxi", "zm_yunxia", "zm_yunyang"};
    return modelId.startsWith(QLatin1String("kokoro-en-v0_19")) ? v019 : v10;
}

bool offlineRuntimeAvailable(const QString &workerProgram)
{
    // The library has to lie in the worker's own folder; an executable worker alone is not enough.
    const QFileInfo worker(workerProgram);
    return worker.isExecutable() && QFileInfo::exists(worker.path() + QStringLiteral("/libsherpa-onnx-c-api.so"));
}

OfflineTtsEngine::OfflineTtsEngine(InstalledModel model, OfflineEngineDeps deps, QObject *parent)
    : TtsService(parent), m_model(std::move(model)), m_deps(std::move(deps)),
      m_synthQueue([this](const SynthJob &job) { return runSynthJob(job); },
                   [](const SynthJob &) -> QCoro::Task<> { co_return; })
{
    // Fires once per idle spell; speakAndWait() and prefetchOne() stop it, and the end of an
    // utterance starts it again.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleReleaseMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &OfflineTtsEngine::releaseWorker);
}

OfflineTtsEngine::~OfflineTtsEngine()
{
    // drainQueue() holds its futures itself and touches no member, so clip removal can still
    // finish after the engine is gone.
    for (Prefetched &entry : m_prefetched.clear())
        discard(std::move(entry));
    if (m_worker)
        m_worker->dispose();
}

// --- speaking ---------------------------------------------------------------------------------------------

QCoro::Task<bool> OfflineTtsEngine::speakAndWait(QString text, std::optional<TtsVoiceOverride> voice)
{
    const OwnerGuard owner(this);
    m_idleTimer.stop();
    m_stopping = false;
    // Two completers, because two parties wait for different things: `spoken` is the caller's
    // answer, which stop() may give early, while `run` completes only when runSpeak() has really
    // ended, which is what stop() waits for. m_speakCompleter must be set before runSpeakInto(),
    // which dereferences it.
    TtsCompleter<bool> spoken;
    m_speakCompleter = spoken;
    TtsCompleter<bool> run;
    m_currentRun = run;
    runSpeakInto(text, voice, run);
    auto waiting = spoken.wait();
    const bool result = co_await waiting;
    if (owner && !m_disposed)
        scheduleIdleRelease();
    co_return result;
}

QString OfflineTtsEngine::engineName() const
{
    return m_model.name.isEmpty() ? m_model.id : m_model.name;
}

QCoro::Task<> OfflineTtsEngine::runSpeakInto(QString text, std::optional<TtsVoiceOverride> voice, TtsCompleter<bool> done)
{
    const OwnerGuard owner(this);
    // Copied before the first await, since a later speakAndWait() replaces the member.
    TtsCompleter<bool> spoken = *m_speakCompleter;
    bool result = false;
    try {
        auto running = runSpeak(text, voice);
        result = co_await running;
    } catch (const std::exception &e) {
        // An exception ends here as a logged failure and the result false; nobody awaits this
        // coroutine, so it could not reach the caller.
        logLine(kTag, QStringLiteral("speak error: ") + errorWithStack(e));
        noteFailure(errorText(e));
    }
    done.complete(result);
    spoken.complete(result);
}

QCoro::Task<bool> OfflineTtsEngine::runSpeak(QString text, std::optional<TtsVoiceOverride> voice)
{
    const OwnerGuard owner(this);
    if (m_stopping)
        co_return false;
    const QString key = ttsUtteranceKey(text, voice);
    // A hit is either a prefetched utterance or the parked rest of a stopped one. Entries given up
    // on the way are discarded, so their jobs and clips do not linger.
    auto [entry, dropped] = m_prefetched.take(key);
    for (Prefetched &d : dropped)
        discard(std::move(d));
    // The token's address names this utterance's jobs in the queue. A reused entry keeps its
    // token, so jobs queued before and after the reuse can be cancelled together.
    std::shared_ptr<const char> jobs = entry ? entry->owner : std::make_shared<const char>('\0');
    QStringList chunks = entry ? entry->chunks : QStringList();
    QList<ChunkFuture> futures = entry ? entry->futures : QList<ChunkFuture>();
    // Index of the first chunk not yet handed to the queue, counted in `chunks` and not in
    // `futures`.
    qsizetype next = entry ? entry->scheduled : 0;

    try {
        auto loading = ensureLoaded();
        co_await loading;
    } catch (...) {
        // The futures have already left the store, so their clips must be removed here or nobody
        // would do it.
        drainQueue(futures);
        throw;
    }
    if (!owner)
        co_return false;
    // A spawn that ends after dispose() yields neither a worker nor an error.
    if (!m_worker) {
        drainQueue(futures);
        co_return false;
    }
    if (m_deps.touchLastUsed)
        m_deps.touchLastUsed(m_model.id);
    if (chunks.isEmpty())
        chunks = splitForSynth(text);
    // A text with nothing to synthesise counts as spoken.
    if (chunks.isEmpty()) {
        drainQueue(futures);
        co_return true;
    }
    const int sid = sidFor(voice);
    const auto [pitch, ratePerPitch] = pitchAndRate(voice);
    // Held for the whole run, so the handle stays alive even if m_worker is released or replaced.
    const std::shared_ptr<SynthIsolateHandle> handle = m_worker;
    auto scheduleNext = [&] {
        if (next < chunks.size()) {
            futures.append(prepareChunk(jobs.get(), sid, handle, chunks.at(next), pitch, ratePerPitch, true));
            ++next;
        }
    };
    // A fresh text of 2 chunks queues both; an entry that comes with 3 futures queues nothing more
    // here.
    while (futures.size() < kAhead && next < chunks.size())
        scheduleNext();
    // The old plan belongs to other chunks; playClip() builds the new one from m_planChunks when
    // words are first wanted. After a resume only the remaining chunks are listed, so word indices
    // count from there.
    m_plan.reset();
    m_planChunks = chunks;

    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (m_stopping) {
            // The futures line up with the chunks from i on: of 5 chunks, a stop seen at i = 2
            // parks chunks 2 to 4 with their three futures.
            parkForResume(key, jobs, chunks.mid(i), std::nullopt, futures);
            co_return false;
        }
        if (futures.isEmpty())
            scheduleNext();
        ChunkFuture current = futures.takeFirst();
        // Topped up before the wait, so synthesis goes on during playback: while chunk 0 plays, 1,
        // 2 and 3 are in preparation.
        scheduleNext();
        auto waiting = current.wait();
        ChunkOutcome got = co_await waiting;
        if (!owner)
            co_return false;
        // A chunk a stop cut short (a resumed utterance's next one) is prepared again, not skipped.
        if (got.aborted && !m_stopping) {
            // The old future keeps its aborted outcome for good, so a new one replaces it, also
            // for leave() to park.
            current = prepareChunk(jobs.get(), sid, handle, chunks.at(i), pitch, ratePerPitch, true);
            auto again = current.wait();
            got = co_await again;
            if (!owner)
                co_return false;
        }
        const std::optional<PreparedChunk> prepared = got.chunk;
        // Leaving here keeps this chunk's place in the parked entry, prepared or not.
        auto leave = [&] {
            // `current` was taken from the front; putting it back there makes the futures match
            // chunks.mid(i) again.
            futures.prepend(current);
            parkForResume(key, jobs, chunks.mid(i), std::nullopt, futures);
        };
        if (m_stopping) {
            leave();
            co_return false;
        }
        // Neither aborted nor prepared means that synthesis failed or gave nothing: the chunk is
        // skipped and the rest of the utterance is still spoken.
        if (!prepared)
            continue;
        // How the clip ended is not looked at: one that failed to play is passed over like one
        // that finished.
        auto playing = playClip(*prepared, chunks.at(i), int(i), text, ratePerPitch);
        co_await playing;
        if (!owner)
            co_return false;
        if (m_stopping) {
            leave(); // the clip is kept for the resume
            co_return false;
        }
        QFile::remove(prepared->path);
    }
    co_return !m_stopping;
}

// Plays one clip and returns when it ends. The player's completed and error signals and stop() all
// report through the same completer, `end`, so a single await covers every way out.
QCoro::Task<OfflineTtsEngine::ClipEnd> OfflineTtsEngine::playClip(PreparedChunk chunk, const QString &chunkText,
                                                                  int chunkIndex, const QString &utterance,
                                                                  double ratePerPitch)
{
    const OwnerGuard owner(this);
    // Made at the first clip and reused for the later ones.
    if (!m_player && m_deps.makePlayer)
        m_player = m_deps.makePlayer();
    if (!m_player)
        throw std::runtime_error("no audio player");
    AudiobookPlayer *player = m_player.get();
    TtsCompleter<ClipEnd> end;
    m_clipEnd = end;
    QList<QMetaObject::Connection> links;
    links << connect(player, &AudiobookPlayer::completed, this, [end]() mutable { end.complete(ClipEnd::completed); });
    links << connect(player, &AudiobookPlayer::playbackError, this, [end](const QString &message, int code) mutable {
        logLine(kTag, QStringLiteral("chunk skipped: ") + QString::number(code) + u' ' + message);
        end.complete(ClipEnd::failed);
    });
    auto finish = [&](ClipEnd how) {
        // The player outlives the clip; without this, the handlers of finished clips would still
        // run for the next ones.
        for (const QMetaObject::Connection &c : links)
            disconnect(c);
        if (how != ClipEnd::completed)
            player->pause();
        m_clipEnd.reset();
        return how;
    };

    // Rounded up so that the end of the speech is not cut: 0.05 s of lead-in and 1.2301 s of
    // speech give 1281 ms.
    const qint64 lengthMs = qint64(std::ceil((chunk.speechStartSec + chunk.speechSec) * 1000.0));
    try {
        auto opening = player->open({AudiobookPart{chunk.path, 0, lengthMs, std::nullopt}}, 0);
        co_await opening;
    } catch (const std::exception &e) {
        if (!owner)
            co_return ClipEnd::stopped;
        logLine(kTag, QStringLiteral("chunk skipped: ") + playerErrorText(e));
        co_return finish(ClipEnd::failed);
    }
    if (!owner)
        co_return ClipEnd::stopped;
    m_clipRatePerPitch = ratePerPitch;
    // Supertonic clips are synthesised at normal speed and sped up here: 0.8 at an m_speed of 1.5
    // plays at 1.2. For the other engines prepareInto() has already put the speed into the
    // samples, so anything but 1.0 would apply it twice.
    player->setSpeed(isSupertonic() ? ratePerPitch * m_speed : 1.0);
    // A stop may have arrived while the clip was being opened; playing now would speak after it.
    if (m_stopping)
        co_return finish(ClipEnd::stopped);

    // Word following: the index of the word spoken at the clip's position, told when it changes.
    QTimer poll;
    if (wordsWanted()) {
        if (!m_plan) {
            WordPlan plan;
            for (const QString &c : m_planChunks) {
                // Taken before the chunk's own words are added: if the chunks yield 4 and 3 words,
                // the second starts at 4, and its word 2 is reported as 6.
                plan.firstWord << int(plan.words.size());
                plan.tokens << tokenizeWords(c);
                plan.words << wordTexts(plan.tokens.last());
            }
            m_plan = plan;
        }
        const QList<WordToken> tokens = chunkIndex < m_plan->tokens.size() ? m_plan->tokens.at(chunkIndex) : QList<WordToken>();
        const int first = chunkIndex < m_plan->firstWord.size() ? m_plan->firstWord.at(chunkIndex) : 0;
        const QList<double> starts = estimateWordStarts(chunkText, tokens, chunk.speechSec, chunk.speechStartSec);
        // Shared, because the position signal and the poll each hold a copy of onPosition and must
        // see the same last word and time. Starting at -1 makes word 0 count as a change.
        auto lastIndex = std::make_shared<int>(-1);
        auto lastAt = std::make_shared<QElapsedTimer>();
        const QStringList words = m_plan->words;
        auto onPosition = [this, starts, lastIndex, lastAt, words, first, utterance](qint64 ms, bool polled) {
            if (starts.isEmpty())
                return;
            // At most every 40 ms from the player's own reports; the poll makes it at least every 100 ms.
            if (!polled && lastAt->isValid() && lastAt->elapsed() < 40)
                return;
            lastAt->start();
            const int i = wordIndexAtTime(starts, double(ms) / 1000.0);
            if (i == *lastIndex)
                return;
            *lastIndex = i;
            emit wordEvent(TtsWordEvent{utterance, words, i + first});
        };
        links << connect(player, &AudiobookPlayer::positionChanged, this, [onPosition](qint64 ms) { onPosition(ms, false); });
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, this, [onPosition, player] { onPosition(player->position(), true); });
        poll.start();
    }
    player->play();
    auto waiting = end.wait();
    const ClipEnd how = co_await waiting;
    if (!owner)
        co_return how;
    poll.stop();
    co_return finish(how);
}

// --- stopping, parking, prefetching -------------------------------------------------------------------------

QCoro::Task<> OfflineTtsEngine::stop()
{
    const OwnerGuard owner(this);
    // Raised before anything is completed: ending the clip lets runSpeak() go on, and it parks the
    // rest only if it sees the flag.
    m_stopping = true;
    if (m_player)
        m_player->pause();
    if (m_clipEnd)
        m_clipEnd->complete(ClipEnd::stopped);
    // Gives the caller of speakAndWait() its false at once, before the run has wound down.
    if (m_speakCompleter)
        m_speakCompleter->complete(false);
    // The flag may be lowered only after the run has ended; otherwise the old run would miss it
    // and go on with its next chunk.
    if (m_currentRun) {
        const TtsCompleter<bool> run = *m_currentRun;
        auto waiting = run.wait();
        co_await waiting;
        if (!owner)
            co_return;
    }
    m_stopping = false;
}

// Stores the unspoken rest under the utterance's own key, so that runSpeak() with the same text
// and voice continues there. `futures` must begin with the first remaining chunk, because the two
// lists are matched by position.
void OfflineTtsEngine::parkForResume(const QString &key, std::shared_ptr<const char> owner, QStringList remaining,
                                     std::optional<PreparedChunk> current, QList<ChunkFuture> futures)
{
    if (remaining.isEmpty()) {
        drainQueue(futures);
        return;
    }
    if (current) {
        // A clip that is already there is wrapped in a completed future, so the resume treats it
        // like the others.
        ChunkFuture ready;
        ready.complete(ChunkOutcome{current, false});
        futures.prepend(ready);
    }
    // The number of futures is also the next chunk to schedule: 4 chunks left with 3 futures
    // continue at index 3.
    Prefetched entry{std::move(owner), std::move(remaining), futures, int(futures.size())};
    for (Prefetched &evicted : m_prefetched.addFirst(key, std::move(entry)))
        discard(std::move(evicted));
}

void OfflineTtsEngine::discard(Prefetched entry)
{
    // Cancels by the token address that prepareChunk() gave to the queue; the by-value entry keeps
    // the token alive during the call.
    m_synthQueue.cancel(entry.owner.get());
    drainQueue(std::move(entry.futures));
}

// Waits for each chunk, because a clip may still be written after its utterance was given up, and
// then removes the file. The list is taken by value since callers do not await this coroutine.
QCoro::Task<> OfflineTtsEngine::drainQueue(QList<ChunkFuture> futures)
{
    for (const ChunkFuture &f : futures) {
        auto waiting = f.wait();
        const ChunkOutcome outcome = co_await waiting;
        if (outcome.chunk)
            QFile::remove(outcome.chunk->path);
    }
}

QCoro::Task<> OfflineTtsEngine::prefetch(QString text, std::optional<TtsVoiceOverride> voice)
{
    if (m_stopping || m_disposed)
        co_return;
    // Each prefetch waits for the one before it, so they run one at a time in the order of the
    // calls. With none before, an already completed one takes its place.
    TtsCompleter<bool> previous;
    if (m_prefetchChain)
        previous = *m_prefetchChain;
    else
        previous.complete(true);
    TtsCompleter<bool> done;
    m_prefetchChain = done;
    chainPrefetch(previous, text, voice, done);
    auto waiting = done.wait();
    co_await waiting;
}

QCoro::Task<> OfflineTtsEngine::chainPrefetch(TtsCompleter<bool> previous, QString text,
                                              std::optional<TtsVoiceOverride> voice, TtsCompleter<bool> done)
{
    const OwnerGuard owner(this);
    auto before = previous.wait();
    co_await before;
    if (owner) {
        try {
            auto step = prefetchOne(text, voice);
            co_await step;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("prefetch failed: ") + errorWithStack(e));
        }
    }
    // Completed after a failure too, or the prefetches chained behind this one would wait for
    // ever.
    done.complete(true);
}

QCoro::Task<> OfflineTtsEngine::prefetchOne(QString text, std::optional<TtsVoiceOverride> voice)
{
    const OwnerGuard owner(this);
    const QString key = ttsUtteranceKey(text, voice);
    if (m_stopping || m_disposed || m_prefetched.contains(key) || m_prefetched.isFull())
        co_return;
    m_idleTimer.stop();
    auto loading = ensureLoaded();
    co_await loading;
    // Tested again because a stop or the engine's destruction may have come while the worker was
    // loading.
    if (!owner || m_stopping || !m_worker)
        co_return;
    const QStringList chunks = splitForSynth(text);
    if (chunks.isEmpty())
        co_return;
    const int sid = sidFor(voice);
    const auto [pitch, ratePerPitch] = pitchAndRate(voice);
    Prefetched entry{std::make_shared<const char>('\0'), chunks, {}, 0};
    // Passes false for abortOnStop, so stopping the current utterance does not spoil work for the
    // next. A text of 2 chunks queues 2, one of 10 queues 3.
    for (qsizetype i = 0; i < std::min<qsizetype>(kAhead, chunks.size()); ++i)
        entry.futures << prepareChunk(entry.owner.get(), sid, m_worker, chunks.at(i), pitch, ratePerPitch, false);
    entry.scheduled = int(entry.futures.size());
    // add() takes the entry by move; this copy shares its token and futures, so a refused one can
    // still be discarded.
    Prefetched refused = entry;
    // Refused (full, or the key queued meanwhile): its work is cancelled and its clips removed.
    if (!m_prefetched.add(key, std::move(entry)))
        discard(std::move(refused));
}

// --- synthesis ------------------------------------------------------------------------------------------------

OfflineTtsEngine::ChunkFuture OfflineTtsEngine::prepareChunk(const void *owner, int sid,
                                                             std::shared_ptr<SynthIsolateHandle> handle, QString text,
                                                             double pitch, double ratePerPitch, bool abortOnStop)
{
    // Returns at once with a future that prepareInto(), not awaited here, completes later.
    ChunkFuture done;
    prepareInto(owner, sid, std::move(handle), std::move(text), pitch, ratePerPitch, abortOnStop, done);
    return done;
}

// Synthesises one chunk, shifts its pitch and writes the clip. Each way through ends in
// done.complete(), on which runSpeak() and drainQueue() depend. An aborted outcome asks for
// another try, while one with neither chunk nor aborted set means that the chunk is given up.
QCoro::Task<> OfflineTtsEngine::prepareInto(const void *owner, int sid, std::shared_ptr<SynthIsolateHandle> handle,
                                            QString text, double pitch, double ratePerPitch, bool abortOnStop,
                                            ChunkFuture done)
{
    const OwnerGuard guard(this);
    ChunkOutcome out;
    try {
        if (abortOnStop && m_stopping) {
            out.aborted = true;
        } else {
            // The counterpart of the player speed in playClip(): m_speed goes either into the
            // synthesis or into the player, not into both.
            const double speed = isSupertonic() ? 1.0 : m_speed * ratePerPitch;
            auto adding = m_synthQueue.add(owner, SynthJob{handle, text, sid, speed, m_lang});
            const std::optional<SynthResult> result = co_await adding;
            // A stop during synthesis drops the result, and a resumed run prepares the chunk
            // again.
            if (guard && abortOnStop && m_stopping) {
                out.aborted = true;
            } else if (guard && result) {
                const std::vector<float> samples =
                    resampleForPitch(std::span<const float>(result->samples(), std::size_t(result->sampleCount())), pitch);
                const PreparedChunk chunk = writeClip(result->sampleRate, samples);
                if (abortOnStop && m_stopping) {
                    QFile::remove(chunk.path);
                    out.aborted = true;
                } else {
                    out.chunk = chunk;
                }
            }
        }
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("prep failed: ") + errorWithStack(e));
    }
    done.complete(out);
}

QCoro::Task<std::optional<SynthResult>> OfflineTtsEngine::runSynthJob(const SynthJob &job)
{
    const OwnerGuard owner(this);
    const std::shared_ptr<SynthIsolateHandle> handle = job.handle;
    QElapsedTimer elapsed;
    elapsed.start();
    auto asking = handle->synth(job.text, job.sid, job.speed, job.lang, supertonicSteps(m_quality));
    std::optional<SynthResult> result = co_await asking;
    // An empty result or a zero rate would make the division below meaningless.
    if (owner && result && result->sampleCount() > 0 && result->sampleRate > 0) {
        const double audioSec = double(result->sampleCount()) / result->sampleRate;
        // Seconds of work per second of audio: 0.5 s spent on 2 s of speech is 0.25, and values
        // above 1 mean that synthesis is slower than playback.
        const double cost = (double(elapsed.nsecsElapsed()) / 1e9) / audioSec;
        // One slow job moves the value only in part: 0.4 followed by a cost of 0.2 gives 0.34.
        m_smoothedCost = m_smoothedCost * 0.7 + cost * 0.3;
        // Reported from the third job on, so that one or two samples do not decide it.
        if (++m_jobCount >= 3) {
            m_measuredCost = m_smoothedCost;
            emit measuredCostChanged(m_smoothedCost);
        }
    }
    co_return result;
}

OfflineTtsEngine::PreparedChunk OfflineTtsEngine::writeClip(int rate, std::span<const float> samples) const
{
    const std::span<const float> trimmed = trimEdgeSilence(samples, rate);
    // Supertonic clips are sped up by the player, margins included, so m_speed is passed for the
    // margins; for the other engines it is passed for the length.
    const double marginSpeed = isSupertonic() ? m_speed : 1.0;
    const double lengthSpeed = isSupertonic() ? 1.0 : m_speed;
    const QByteArray wav = buildWav(layoutClip(trimmed, rate, marginSpeed, lengthSpeed), rate);
    QDir().mkpath(m_deps.clipDir);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const QString stem = m_deps.clipDir + QStringLiteral("/utter_") + QString::number(qint64(micros));
    QString path = stem + QStringLiteral(".wav");
    // A taken name gets a counter, as in utter_17.wav and then utter_17_1.wav. NewOnly below makes
    // the open fail rather than overwrite an existing clip.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(wav) != wav.size() || !file.flush())
        throw std::runtime_error(("cannot write the clip " + path + ": " + file.errorString()).toStdString());
    // Both lengths are in seconds: 2400 lead-in samples at 24000 Hz are 0.1. playClip() needs the
    // speech start to place words and adds the two for the clip length.
    return PreparedChunk{path, double(leadInSamples(rate, marginSpeed)) / rate, double(trimmed.size()) / rate};
}

// --- the worker ---------------------------------------------------------------------------------------------

QCoro::Task<> OfflineTtsEngine::ensureLoaded()
{
    const OwnerGuard owner(this);
    if (m_worker && !m_worker->isDisposed())
        co_return;
    if (m_worker) // died: replaced now rather than only by the idle release
        releaseWorker();
    // Callers that arrive while a worker is starting wait for that same spawn instead of starting
    // a second one.
    if (!m_spawning) {
        TtsCompleter<Spawn> starting;
        m_spawning = starting;
        spawnInto(starting);
    }
    const TtsCompleter<Spawn> starting = *m_spawning;
    auto waiting = starting.wait();
    const Spawn spawn = co_await waiting;
    if (!owner)
        co_return;
    // The stored exception is thrown again in each waiting caller.
    if (spawn.error)
        std::rethrow_exception(spawn.error);
}

// Starts the worker and hands the outcome to those waiting in ensureLoaded(). Errors are stored
// and not thrown, because nobody awaits this coroutine itself.
QCoro::Task<> OfflineTtsEngine::spawnInto(TtsCompleter<Spawn> done)
{
    const OwnerGuard owner(this);
    Spawn out;
    try {
        QString espeak;
        // For other engines, or without a resolver, the data path stays empty.
        const bool phonemised = m_model.engine == TtsModelEngine::piper || m_model.engine == TtsModelEngine::kokoro ||
                                m_model.engine == TtsModelEngine::matcha;
        if (phonemised && m_deps.resolveEspeakData) {
            auto resolving = m_deps.resolveEspeakData();
            espeak = co_await resolving;
            if (!owner) {
                done.complete(out);
                co_return;
            }
        }
        auto spawning = SynthIsolateHandle::spawn(synthConfigFor(m_model, espeak), m_deps.workerProgram);
        out.handle = co_await spawning;
        // The engine went away or was disposed during the start, so nobody would ever release this
        // worker.
        if (!owner || m_disposed) {
            out.handle->dispose();
            out.handle.reset();
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    if (owner) {
        // Cleared after failures too, so the next ensureLoaded() can try again. It and m_worker
        // are set before done completes, so those waiting find them up to date.
        m_spawning.reset();
        if (out.handle)
            m_worker = out.handle;
    }
    done.complete(out);
}

void OfflineTtsEngine::scheduleIdleRelease() { m_idleTimer.start(); }

void OfflineTtsEngine::releaseWorker()
{
    // Emptying the member first makes a second call return early and the next ensureLoaded() spawn
    // a new worker.
    const std::shared_ptr<SynthIsolateHandle> worker = std::exchange(m_worker, nullptr);
    if (!worker)
        return;
    worker->dispose();
    // Kept for the 50 ms the worker gets to end by itself (held by the application, so a run that ends first
    // still releases it).
    QTimer::singleShot(100, QCoreApplication::instance(), [worker] {});
}

// --- settings and voices ------------------------------------------------------------------------------------

QCoro::Task<> OfflineTtsEngine::setSpeed(double speed)
{
    m_speed = std::clamp(speed, 0.5, 3.0);
    // m_clipEnd is set only while a clip is under way. Other engines have the speed in their
    // samples, so a change is heard only from chunks prepared later.
    if (isSupertonic() && m_player && m_clipEnd)
        m_player->setSpeed(m_clipRatePerPitch * m_speed);
    co_return;
}

QCoro::Task<> OfflineTtsEngine::setLanguage(QString tag)
{
    if (isSupertonic()) {
        QString primary = tag;
        // Cuts at the first hyphen or underscore: "pt-BR" and "pt_BR" both give "pt", and a tag
        // with neither is kept whole.
        const qsizetype cut = std::min(primary.indexOf(u'-') < 0 ? primary.size() : primary.indexOf(u'-'),
                                       primary.indexOf(u'_') < 0 ? primary.size() : primary.indexOf(u'_'));
        m_lang = primary.left(cut).trimmed().toLower();
    }
    co_return;
}

QCoro::Task<QList<QVariantMap>> OfflineTtsEngine::getVoices()
{
    co_return QList<QVariantMap>{
        QVariantMap{{"name", m_model.name}, {"locale", m_model.language}, {"gender", ""}, {"quality", ""}}};
}

QCoro::Task<> OfflineTtsEngine::dispose()
{
    if (m_disposed)
        co_return;
    const OwnerGuard owner(this);
    m_idleTimer.stop();
    // Comes before the store is cleared, because a stopped run may park its rest there.
    auto stopping = stop();
    co_await stopping;
    if (!owner)
        co_return;
    m_disposed = true;
    for (Prefetched &entry : m_prefetched.clear())
        discard(std::move(entry));
    releaseWorker();
    if (m_player)
        m_player->dispose();
}

void OfflineTtsEngine::setSupertonicQuality(SupertonicQuality quality)
{
    if (quality == m_quality)
        return;
    m_quality = quality;
    // Two jobs must pass at the new quality before the cost is reported again.
    m_jobCount = 0;
}

// nullopt means that the number is not known here, and sidFor() then accepts any index from 0 up.
std::optional<int> OfflineTtsEngine::speakerCount() const
{
    if (m_model.engine == TtsModelEngine::kokoro)
        return int(kokoroVoiceOrder(m_model.id).size());
    if (m_model.engine == TtsModelEngine::matcha)
        return 1;
    return std::nullopt;
}

std::optional<QStringList> OfflineTtsEngine::kokoroSpeakerOrder() const
{
    if (m_model.engine != TtsModelEngine::kokoro)
        return std::nullopt;
    return kokoroVoiceOrder(m_model.id);
}

// Kokoro looks the name up in its voice order, so "bf_emma" is 7 in the short list; Matcha answers
// 0 for any non-empty id; the others read a number, so "12" gives 12 while "-1" and "abc" give
// nullopt.
std::optional<int> OfflineTtsEngine::speakerIdForVoiceId(const std::optional<QString> &voiceId) const
{
    if (!voiceId || voiceId->isEmpty())
        return std::nullopt;
    switch (m_model.engine) {
    case TtsModelEngine::kokoro: {
        const qsizetype at = kokoroVoiceOrder(m_model.id).indexOf(*voiceId);
        if (at < 0) {
            logLine(kTag, QStringLiteral("unknown Kokoro voice_id=") + *voiceId + QStringLiteral(" for modelId=") +
                              m_model.id + QStringLiteral(" — defaulting to sid=0"));
            return std::nullopt;
        }
        return int(at);
    }
    case TtsModelEngine::matcha:
        return 0;
    default: {
        bool ok = false;
        const int sid = voiceId->toInt(&ok);
        if (ok && sid >= 0)
            return sid;
        logLine(kTag, QStringLiteral("non-numeric Piper/VITS/Supertonic voice_id=") + *voiceId +
                          QStringLiteral(" for modelId=") + m_model.id + QStringLiteral(" — defaulting to sid=0"));
        return std::nullopt;
    }
    }
}

// Resampling a voice to raise its pitch also shortens it by the same factor, so only the remainder
// of the rate is passed on: rate 1.2 at pitch 0.8 gives 1.5. Clamping comes before the division,
// so the pitch is at least 0.7 and never zero.
std::pair<double, double> OfflineTtsEngine::pitchAndRate(const std::optional<TtsVoiceOverride> &voice)
{
    const double pitch = std::clamp(voice ? voice->pitch : 1.0, 0.7, 1.4);
    const double rate = std::clamp(voice ? voice->rate : 1.0, 0.6, 1.6);
    return {pitch, rate / pitch};
}

// The override's index wins if it fits; index 11 in the list of 11 voices does not, and then the
// model's own voice id decides, with 0 as the last resort.
int OfflineTtsEngine::sidFor(const std::optional<TtsVoiceOverride> &voice) const
{
    if (voice && voice->speakerIndex && *voice->speakerIndex >= 0) {
        const std::optional<int> count = speakerCount();
        if (!count || *voice->speakerIndex < *count)
            return *voice->speakerIndex;
    }
    return speakerIdForVoiceId(m_model.voiceId).value_or(0);
}

// Spares the work of following words when they are switched off, nobody is connected or the
// application is in the background. Without an appInForeground callback it counts as in front.
bool OfflineTtsEngine::wordsWanted() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&TtsService::wordEvent);
    return m_wordEventsEnabled && isSignalConnected(signal) && (!m_deps.appInForeground || m_deps.appInForeground());
}
