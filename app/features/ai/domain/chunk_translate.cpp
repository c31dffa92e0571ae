/*
 * Takes one chunk from prompt to accepted text, and runs many such jobs side by side. The patient
 * entry point waits out a busy provider around the splitting one, which halves a truncated chunk
 * and calls itself on the halves. Beneath them, one attempt reads the glossary terms, sends a
 * request, judges the reply and may send a second, insisting one; glossary finds and the digest
 * are handed on after a reply has passed. The pool at the end knows nothing of chunks: it hands
 * out indexes from a shared queue.
 */
#include "features/ai/domain/chunk_translate.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/ai_prompts.h"
#include "features/ai/domain/bilingual.h"
#include "features/ai/domain/chunk_plan.h"

#include <deque>

namespace {

const QString kTag = QStringLiteral("ChunkTranslator");
// Depth counts from 0, so chunks at depths 0, 1 and 2 may split and a piece at depth 3 may not:
// one chunk becomes at most 8 pieces.
constexpr int kMaxSplitDepth = 3;

struct ChunkReply {
    std::optional<ChapterDigest> digest;
    QList<GlossaryCandidate> found;
    QString text;
};

bool isPolish(const ChunkRequestContext &c)
{
    return c.lang == QLatin1String("polish");
}

bool digestWanted(const ChunkRequestContext &c)
{
    return c.digestSink && !isPolish(c);
}

QCoro::Task<ChunkReply> request(QString chunk, ChunkRequestContext c, QList<GlossaryTerm> terms, bool insist)
{
    const bool digest = digestWanted(c);
    const bool termList = c.glossary != nullptr;
    const QString prompt = translationPrompt(chunk, digest, termList, terms, insist, c.instructions, c.lang);
    AiConfig config = c.config;
    // An id already in the caller's configuration must not carry over: without a salt the request
    // goes out with no id, and with one the id is derived from this very chunk.
    config.requestId.reset();
    if (c.jobSalt)
        config = config.withJob(aiChunkJobKey(*c.jobSalt, chunk, digest, insist, c.instructions));
    auto generating = c.service->generate(config, prompt);
    const QString reply = co_await generating;
    ChunkReply out;
    out.text = reply;
    // The digest appendix is cut off first, and the term list is then looked for in what remains.
    // Each cut is followed by an emptiness check, because a reply may consist of an appendix
    // alone.
    if (digest) {
        DigestSplit split = splitDigestAppendix(reply);
        if (split.text.trimmed().isEmpty())
            throw AiException(AiErrorKind::emptyResponse);
        out.digest = std::move(split.digest);
        out.text = std::move(split.text);
    }
    if (!termList)
        co_return out;
    TermsSplit split = splitTermsAppendix(out.text, termList, chunk);
    if (split.text.trimmed().isEmpty())
        throw AiException(AiErrorKind::emptyResponse);
    out.found = std::move(split.found);
    out.text = std::move(split.text);
    co_return out;
}

// The two checks point opposite ways: polishLengthOk is true for a good reply, looksUntranslated
// for a bad one.
bool rejected(const ChunkRequestContext &c, const QString &chunk, const QString &reply)
{
    return isPolish(c) ? !polishLengthOk(chunk, reply) : looksUntranslated(chunk, reply);
}

// Runs for a reply that passed the check, so terms and digests of a rejected one are not kept. The
// glossary and the digest are extras: a standard exception from either is logged and the text is
// still returned.
QCoro::Task<QString> accept(ChunkRequestContext c, QList<GlossaryTerm> terms, ChunkReply reply)
{
    if (c.glossary) {
        try {
            auto absorbing = c.glossary->absorb(reply.found, terms);
            co_await absorbing;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("glossary write failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (reply.digest && c.digestSink) {
        try {
            c.digestSink(*reply.digest);
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("digest note dropped: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return reply.text;
}

// One chunk without the split: the first request, and one insisting request when the first is rejected.
QCoro::Task<QString> translateOnce(QString chunk, ChunkRequestContext c)
{
    QList<GlossaryTerm> terms;
    if (c.glossary) {
        try {
            auto reading = c.glossary->termsFor(chunk);
            terms = co_await reading;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("glossary read failed: ") + QString::fromUtf8(e.what()));
            // A failed read leaves the chunk to be translated with an empty term list. The term
            // list is still asked for, since that depends on the glossary being set.
            terms.clear();
        }
    }
    c.config = c.config.withTask(isPolish(c) ? AiTask::polishChunk : AiTask::translateChunk);
    auto first = request(chunk, c, terms, false);
    ChunkReply reply = co_await first;
    if (!rejected(c, chunk, reply.text)) {
        auto accepting = accept(c, terms, std::move(reply));
        co_return co_await accepting;
    }
    const QString lengths = QString::number(chunk.size());
    if (isPolish(c))
        logLine(kTag, QStringLiteral("polished reply length is off (") + lengths + QStringLiteral(" → ")
                          + QString::number(reply.text.size()) + QStringLiteral(" chars) — asking again"));
    else
        logLine(kTag, QStringLiteral("reply came back untranslated (") + lengths + QStringLiteral(" chars) — asking again"));
    auto second = request(chunk, c, terms, true);
    ChunkReply again = co_await second;
    // A second rejection is final here. Its error kind is not truncated, so the caller passes it
    // on without splitting the chunk.
    if (rejected(c, chunk, again.text)) {
        if (isPolish(c))
            throw AiException(AiErrorKind::unknown, QStringLiteral("polish length ") + lengths + QStringLiteral(" → ")
                                                       + QString::number(again.text.size()));
        throw AiException(AiErrorKind::untranslated);
    }
    auto accepting = accept(c, terms, std::move(again));
    co_return co_await accepting;
}

} // namespace

QCoro::Task<QString> translateChunkWithSplitRetry(QString chunk, ChunkRequestContext context, int depth)
{
    // Pictures stay where they are; their addresses are nothing a model should see or rewrite.
    if (isImageChunk(chunk))
        co_return chunk.trimmed();
    try {
        auto once = translateOnce(chunk, context);
        co_return co_await once;
    } catch (const AiException &e) {
        // Splitting answers a truncated reply and nothing else. The halves are requested after the
        // handler, because co_await is not allowed inside a catch block.
        if (e.kind() != AiErrorKind::truncated || depth >= kMaxSplitDepth)
            throw;
        if (splitChunk(chunk).size() < 2)
            throw;
    }
    const QStringList parts = splitChunk(chunk);
    logLine(kTag, QStringLiteral("truncated at depth ") + QString::number(depth) + QStringLiteral(" (")
                      + QString::number(chunk.size()) + QStringLiteral(" chars) — retrying as ")
                      + QString::number(parts.size()) + QStringLiteral(" parts"));
    QStringList results;
    // One part after the other, in source order, so the joined text keeps the paragraph order. If
    // a part throws, the results of the parts before it are dropped with this call.
    for (const QString &part : parts) {
        auto translating = translateChunkWithSplitRetry(part, context, depth + 1);
        results << co_await translating;
    }
    co_return joinChunks(results);
}

QCoro::Task<QString> translateChunkPatiently(QList<std::chrono::milliseconds> backoff, QString chunk,
                                             ChunkRequestContext context)
{
    // Two pauses in `backoff` allow up to three tries, and an empty list allows one. Each try
    // starts from the whole chunk at depth 0, even if the busy reply came while a half was being
    // translated.
    for (qsizetype attempt = 0;; ++attempt) {
        // Carries the error kind out of the handler, since the pause has to be awaited outside it.
        std::optional<AiErrorKind> busy;
        try {
            auto translating = translateChunkWithSplitRetry(chunk, context, 0);
            co_return co_await translating;
        } catch (const AiException &e) {
            const bool isBusy = e.kind() == AiErrorKind::rateLimited || e.kind() == AiErrorKind::overloaded;
            if (!isBusy || attempt >= backoff.size())
                throw;
            busy = e.kind();
        }
        const std::chrono::milliseconds pause = backoff.at(attempt);
        logLine(kTag, QStringLiteral("provider busy (") + aiErrorKindName(*busy) + QStringLiteral(") — retrying in ")
                          + QString::number(std::chrono::duration_cast<std::chrono::seconds>(pause).count())
                          + QStringLiteral("s"));
        auto waiting = AppScope::instance().clock().delay(pause);
        co_await waiting;
    }
}

namespace {

// Held through a shared pointer by the pool and its workers. No lock guards it, so the workers
// have to resume on one thread.
struct PoolState {
    std::deque<int> queue;
    std::exception_ptr failure;
    std::function<bool()> stop;
    std::function<QCoro::Task<>(int)> work;
};

QCoro::Task<> poolWorker(std::shared_ptr<PoolState> state)
{
    while (!state->queue.empty() && !state->failure) {
        if (state->stop && state->stop())
            break;
        const int index = state->queue.front();
        state->queue.pop_front();
        try {
            auto working = state->work(index);
            co_await working;
        } catch (...) {
            if (!state->failure)
                state->failure = std::current_exception();
        }
    }
}

} // namespace

QCoro::Task<> runChunkPool(QList<int> indexes, int concurrency, std::function<bool()> stop,
                           std::function<QCoro::Task<>(int)> work)
{
    auto state = std::make_shared<PoolState>();
    state->queue.assign(indexes.cbegin(), indexes.cend());
    state->stop = std::move(stop);
    state->work = std::move(work);
    // At least one worker and no more than there are indexes: 8 wanted for 3 indexes gives 3, and
    // 0 gives 1. The inner max keeps the upper bound from falling below the lower one for an empty
    // list, where the single worker finds nothing and ends.
    const int workers = std::clamp(concurrency, 1, std::max(1, int(indexes.size())));
    std::vector<QCoro::Task<>> running;
    running.reserve(workers);
    for (int i = 0; i < workers; ++i)
        running.push_back(poolWorker(state));
    // A QCoro task starts when it is created, so the workers are already under way and awaiting
    // them in turn does not serialize them. The failure is raised after this loop, once started
    // work has ended.
    for (QCoro::Task<> &worker : running)
        co_await worker;
    if (state->failure)
        std::rethrow_exception(state->failure);
}
