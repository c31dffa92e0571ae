#pragma once

#include "features/story/domain/story_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class AppDatabase;

// The story rows of ai_chapter_artifacts: digests (with the plain summary beside each), "last time" recaps and
// the record of a hosted batch still being read. One row per novel key, chapter, kind and story language; every
// write is an upsert on that key in its own transaction. Holds only the database; make one wherever needed.
// Database failures reach the caller; stored JSON that does not read back is treated as absent.
class StoryCache
{
public:
    explicit StoryCache(AppDatabase &db) : m_db(db) {}

    static inline const QString kDigest = QStringLiteral("digest");
    static inline const QString kSummary = QStringLiteral("summary");
    static inline const QString kLastTime = QStringLiteral("last_time");
    static inline const QString kStoryBatch = QStringLiteral("story_batch");

    // The listed chapters' readable digests. With `sourceHashByIdx`, a digest stored with another (non-empty)
    // hash than its chapter's entry is stale and left out. No chapters: no query.
    QCoro::Task<QHash<int, ChapterDigest>> digests(QString novelKey, QList<int> idxs, QString lang,
                                                   std::optional<QHash<int, QString>> sourceHashByIdx = {});
    // Every readable digest up to and including `highestIdx` (none for a negative bound, without a query).
    QCoro::Task<QHash<int, ChapterDigest>> digestsUpTo(QString novelKey, QString lang, int highestIdx);
    // The chapters with a digest row (not decoded).
    QCoro::Task<QSet<int>> digestIdxs(QString novelKey, QString lang);
    // The "last_time" text of the chapter when it is non-empty and stored under exactly `sourceHash`.
    QCoro::Task<std::optional<QString>> text(QString novelKey, QString lang, int chapterIdx, QString sourceHash);
    QCoro::Task<std::optional<StoryPendingBatch>> pendingBatch(QString novelKey, QString lang);

    // The digest row and its summary row, in one transaction.
    QCoro::Task<> putDigest(ChapterDigest digest, QString novelKey, int chapterIdx, QString lang, QString model,
                            QString sourceHash);
    QCoro::Task<> putText(QString novelKey, QString kind, QString lang, int chapterIdx, QString model,
                          QString sourceHash, QString text);
    QCoro::Task<> putPendingBatch(StoryPendingBatch batch, QString novelKey, QString lang, QString model);
    QCoro::Task<> clearPendingBatch(QString novelKey, QString lang);

private:
    AppDatabase &m_db;
};

// The source hash of ordered (chapter, digest) pairs, keying a recap to the digests it was made from: any
// change of a summary, a chapter or the order changes it.
QString foldSourceHash(const DigestList &pairs);
