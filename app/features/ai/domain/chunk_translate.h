#pragma once

#include "features/ai/domain/ai_config.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/ai/domain/translation_digest.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AiService;

// One chunk request's surroundings: the provider and its configuration, the chapter's glossary (none: no term
// list asked), the reader's instructions, the language key ("polish": polishing), where a digest goes (none:
// no digest asked) and the job's salt (none: requests carry no id).
struct ChunkRequestContext {
    AiService *service = nullptr;
    AiConfig config;
    std::shared_ptr<ChunkGlossary> glossary;
    QString instructions;
    QString lang;
    std::function<void(const ChapterDigest &)> digestSink;
    std::optional<QString> jobSalt;
};

// Translates (or polishes) one chunk: a reply still in the source language, or a polished one of the wrong
// length, is asked for once more insisting; a truncated reply splits the chunk in two, up to three levels deep.
// Throws AiException (untranslated, "polish length", emptyResponse, or what the service raised).
QCoro::Task<QString> translateChunkWithSplitRetry(QString chunk, ChunkRequestContext context, int depth = 0);
// The same, waiting out a busy provider (rateLimited, overloaded) once per pause of `backoff`, on the scope's
// clock.
QCoro::Task<QString> translateChunkPatiently(QList<std::chrono::milliseconds> backoff, QString chunk,
                                             ChunkRequestContext context);
// Runs `work` over the indexes with at most `concurrency` at a time. After the first failure no new index is
// taken (started work finishes) and that failure is raised at the end; `stop` ends the run early.
QCoro::Task<> runChunkPool(QList<int> indexes, int concurrency, std::function<bool()> stop,
                           std::function<QCoro::Task<>(int)> work);
