#pragma once

#include "features/ai/data/hosted_ai_service.h"
#include "features/ai/domain/ai_config.h"
#include "features/story/data/story_cache.h"
#include "features/story/domain/story_horizon.h"
#include "features/story/domain/story_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// An AI reply that gives nothing usable (a digest without a summary, an empty recap, answer or profile).
class StoryReplyUnreadable : public std::exception
{
public:
    const char *what() const noexcept override { return "StoryReplyUnreadable"; }
};

// One range of older chapters on the timeline.
struct StoryStretch {
    QList<int> idxs;    // available and finished, ascending, never empty
    QList<int> missing; // those without a stored digest
    bool operator==(const StoryStretch &) const = default;
};

// What the story sheet shows: the last eight finished chapters one by one and older ones in stretches of 25.
struct StoryTimeline {
    std::optional<StoryPendingBatch> pending;
    StoryHorizon horizon;
    QList<int> recent;  // available recent chapters with readable text, ascending
    QList<int> missing; // of recent, those without a valid digest
    QHash<int, ChapterDigest> digests;
    QList<StoryStretch> stretches; // newest range first

    QList<int> olderMissing() const;      // ascending
    QList<StoryStretch> olderBatch() const; // newest first, at most 100 missing chapters in whole stretches
    QList<int> olderBatchMissing() const; // ascending
    bool cheapToFinish() const { return missing.size() == 1 || missing.size() == 2; }
    bool isEmpty() const;
};

// (from, to) ranges covering 0..count-1 in steps of 25, newest first.
QList<QPair<int, int>> storyStretchRanges(int count);

// What an engine is built from: the AI call, the stored chapter texts and titles, the hosted batch calls.
struct StoryAiParts {
    std::function<QCoro::Task<QString>(AiTask, QString)> generate;
    std::function<QCoro::Task<std::optional<QString>>(int)> chapterText;
    std::function<QCoro::Task<std::optional<QString>>(int)> chapterTitle;
    // None when the service takes no batches now.
    std::function<QCoro::Task<std::optional<StoryBatchTicket>>(QList<QPair<QString, QString>>)> submitBatch;
    std::function<QCoro::Task<StoryBatchPoll>(QString)> pollBatch;
    bool hosted = false;
    QString novelKey;
    QString lang;      // the story language
    QString langLabel; // its name in prompts
    QString model;
};

using StoryProgress = std::function<void(int done, int total)>;

// The story engine of one novel under one horizon. It reads chapter text only through readableText, so nothing
// past the horizon (nor the unread rest of the current chapter) reaches a model. Immutable; build one per use
// (storyAiFor) and keep it alive while its tasks run.
class StoryAi
{
public:
    StoryAi(AppDatabase &db, StoryAiParts parts, StoryHorizon horizon);

    int concurrency() const { return m_parts.hosted ? 3 : 2; }
    bool hosted() const { return m_parts.hosted; }
    StoryCache &cache() { return m_cache; }
    const QString &novelKey() const { return m_parts.novelKey; }
    const QString &lang() const { return m_parts.lang; }
    const QString &langLabel() const { return m_parts.langLabel; }
    const QString &model() const { return m_parts.model; }
    const StoryHorizon &horizon() const { return m_horizon; }
    const StoryAiParts &parts() const { return m_parts; }

    QCoro::Task<QString> generate(AiTask task, QString prompt);
    QCoro::Task<std::optional<QString>> chapterText(int idx);
    QCoro::Task<std::optional<QString>> chapterTitle(int idx);

    // The chapter as far as the horizon allows; none beyond it, without text or when the read part is blank.
    QCoro::Task<std::optional<QString>> readableText(int idx);

    int recentStart() const;
    QList<int> recentIdxs() const;

    QCoro::Task<StoryTimeline> timeline(QSet<int> available);
    // The digests of the readable chapters among `idxs`, by chapter, generating the missing ones first (one
    // request each, in order); progress (i, n) before each request and (n, n) after.
    QCoro::Task<DigestList> digestsFor(QList<int> idxs, bool skim = false, StoryProgress onProgress = {});

    // Fills the recent chapters' missing digests (newest first) and, with `older`, the next batch of older
    // chapters, by a pool of `concurrency` requests or one hosted batch. Raises the first failure once every
    // running request has ended.
    QCoro::Task<> catchUp(QSet<int> available, bool older, StoryProgress progress, std::function<bool()> stop,
                          bool skim);
    // True when a pending hosted batch ended or was gone and has been stored and cleared.
    QCoro::Task<bool> collectBatch();

    // The stored recap of the session chapters while their digests are unchanged (never asks the model).
    QCoro::Task<std::optional<QString>> cachedLastTime(QList<int> chapters);
    // The recap of the session chapters, writing missing digests and the recap when needed; none when no
    // chapter could be summarised.
    QCoro::Task<std::optional<QString>> lastTime(QList<int> chapters, StoryProgress onProgress = {});

private:
    struct Loaded {
        QHash<int, QString> texts;
        QHash<int, QString> hashes;
        QHash<int, ChapterDigest> digests;
    };
    QCoro::Task<Loaded> load(QList<int> idxs);
    QCoro::Task<QPair<QString, bool>> digestPrompt(int idx, QString text, bool skim);
    QCoro::Task<bool> sendBatch(QList<int> chapters, bool skim);
    QCoro::Task<> pool(QList<int> items, std::function<bool()> stop, std::function<QCoro::Task<>(int)> job);
    QCoro::Task<> catchUpOne(int idx, bool skim, std::shared_ptr<int> done, int total, StoryProgress report);

    StoryCache m_cache;
    StoryAiParts m_parts;
    StoryHorizon m_horizon;
};

// The remote switch of the companion's AI work ("ai_story_companion_enabled", on by default).
bool storySoFarRemoteEnabled();
