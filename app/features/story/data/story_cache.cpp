/*
 * Stores the story engine's model output in ai_chapter_artifacts and reads it back. Reads bind
 * their values by position, pull text or integers out of each row and decode them here, so a row
 * that cannot be used drops out of the result. Writes build a row with storyRow and pass it to
 * upsertStoryRow inside a transaction. Chapter index -1 holds the pending hosted batch, apart from
 * real chapters. Source hashes tell whether a digest or recap still fits what it was made from.
 */
#include "features/story/data/story_cache.h"

#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/ai_chapter_artifacts_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/library/domain/translated_titles.h"

namespace {

// A database null comes out as an empty string, so the readers below need one isEmpty check for
// both a null and an empty value.
QString cacheTextAt(const SqlRow &row, int column)
{
    const SqlValue &v = row.values().at(column);
    return isSqlNull(v) ? QString() : sqlValueText(v);
}

int cacheIntAt(const SqlRow &row, int column)
{
    return int(sqlValueText(row.values().at(column)).toLongLong());
}

// Stamps the row with the application clock's present time. Passing no hash leaves source_hash
// unset in the companion, unlike passing an empty one: the summary row does the first, the batch
// record the second.
AiChapterArtifactsCompanion storyRow(const QString &novelKey, int idx, const QString &kind, const QString &lang,
                                     const QString &model, const QString &text, const std::optional<QString> &hash)
{
    AiChapterArtifactsCompanion row =
        AiChapterArtifactsCompanion::insert(novelKey, idx, kind, lang, AppScope::instance().clock().now());
    row.model = Value<QString>(model);
    row.contentText = Value<QString>(text);
    if (hash)
        row.sourceHash = Value<QString>(*hash);
    return row;
}

void upsertStoryRow(SqlConnection &conn, const AiChapterArtifactsCompanion &row)
{
    // These are the columns the single-row reads filter on, so writing a chapter again in the same
    // kind and language replaces the row those reads would find.
    static const QStringList key = {QStringLiteral("novel_key"), QStringLiteral("chapter_idx"), QStringLiteral("kind"),
                                    QStringLiteral("lang")};
    const AiChapterArtifactsTable table;
    conn.execute(table.upsert(row, key));
}

} // namespace

QCoro::Task<QHash<int, ChapterDigest>> StoryCache::digests(QString novelKey, QList<int> idxs, QString lang,
                                                           std::optional<QHash<int, QString>> sourceHashByIdx)
{
    QHash<int, ChapterDigest> out;
    if (idxs.isEmpty())
        co_return out;
    QStringList marks;
    // Values bind in the order of the question marks: novel, kind and language first, then one per
    // chapter. Chapters 4 and 7 give IN (?,?) and five values.
    QList<SqlValue> params = {sqlText(novelKey), sqlText(kDigest), sqlText(lang)};
    for (int idx : idxs) {
        marks << QStringLiteral("?");
        params << sqlInt(idx);
    }
    auto reading = m_db.select(QStringLiteral("SELECT chapter_idx, content_text, source_hash FROM ai_chapter_artifacts "
                                              "WHERE novel_key = ? AND kind = ? AND lang = ? AND chapter_idx IN (")
                                   + marks.join(u',') + u')',
                               params);
    const QList<SqlRow> rows = co_await reading;
    for (const SqlRow &row : rows) {
        const int idx = cacheIntAt(row, 0);
        const QString stored = cacheTextAt(row, 2);
        // With hash b2 expected for chapter 4, a row stored under a1 is skipped, while a row with
        // no hash, or a chapter the map does not name, is accepted unchecked.
        if (sourceHashByIdx && sourceHashByIdx->contains(idx) && !stored.isEmpty()
            && stored != sourceHashByIdx->value(idx))
            continue;
        // A digest that does not decode is left out, so StoryAi sees the chapter as missing and
        // can ask for it again.
        if (std::optional<ChapterDigest> digest = ChapterDigest::decode(cacheTextAt(row, 1)))
            out.insert(idx, *digest);
    }
    co_return out;
}

// Compares no source hash, so the caller need not load the text of old chapters. StoryAi::timeline
// uses it for everything before the recent ones.
QCoro::Task<QHash<int, ChapterDigest>> StoryCache::digestsUpTo(QString novelKey, QString lang, int highestIdx)
{
    QHash<int, ChapterDigest> out;
    if (highestIdx < 0)
        co_return out;
    auto reading = m_db.select(QStringLiteral("SELECT chapter_idx, content_text FROM ai_chapter_artifacts WHERE "
                                              "novel_key = ? AND kind = ? AND lang = ? AND chapter_idx >= 0 AND "
                                              "chapter_idx <= ?"),
                               {sqlText(novelKey), sqlText(kDigest), sqlText(lang), sqlInt(highestIdx)});
    const QList<SqlRow> rows = co_await reading;
    for (const SqlRow &row : rows)
        if (std::optional<ChapterDigest> digest = ChapterDigest::decode(cacheTextAt(row, 1)))
            out.insert(cacheIntAt(row, 0), *digest);
    co_return out;
}

QCoro::Task<QSet<int>> StoryCache::digestIdxs(QString novelKey, QString lang)
{
    auto reading = m_db.select(QStringLiteral("SELECT chapter_idx FROM ai_chapter_artifacts WHERE novel_key = ? AND "
                                              "kind = ? AND lang = ?"),
                               {sqlText(novelKey), sqlText(kDigest), sqlText(lang)});
    const QList<SqlRow> rows = co_await reading;
    QSet<int> out;
    for (const SqlRow &row : rows)
        out.insert(cacheIntAt(row, 0));
    co_return out;
}

QCoro::Task<std::optional<QString>> StoryCache::text(QString novelKey, QString lang, int chapterIdx, QString sourceHash)
{
    auto reading = m_db.select(QStringLiteral("SELECT content_text, source_hash FROM ai_chapter_artifacts WHERE "
                                              "novel_key = ? AND chapter_idx = ? AND kind = ? AND lang = ? LIMIT 1"),
                               {sqlText(novelKey), sqlInt(chapterIdx), sqlText(kLastTime), sqlText(lang)});
    const QList<SqlRow> rows = co_await reading;
    if (rows.isEmpty())
        co_return std::nullopt;
    const QString content = cacheTextAt(rows.first(), 0);
    // Stricter than digests: a recap stored without a hash is refused unless the caller also
    // passes an empty one. A mismatch means the digests behind the recap have changed.
    if (content.isEmpty() || cacheTextAt(rows.first(), 1) != sourceHash)
        co_return std::nullopt;
    co_return content;
}

QCoro::Task<std::optional<StoryPendingBatch>> StoryCache::pendingBatch(QString novelKey, QString lang)
{
    auto reading = m_db.select(QStringLiteral("SELECT content_text FROM ai_chapter_artifacts WHERE novel_key = ? AND "
                                              "chapter_idx = -1 AND kind = ? AND lang = ? LIMIT 1"),
                               {sqlText(novelKey), sqlText(kStoryBatch), sqlText(lang)});
    const QList<SqlRow> rows = co_await reading;
    if (rows.isEmpty())
        co_return std::nullopt;
    const QString content = cacheTextAt(rows.first(), 0);
    if (content.isEmpty())
        co_return std::nullopt;
    co_return StoryPendingBatch::decode(content);
}

QCoro::Task<> StoryCache::putDigest(ChapterDigest digest, QString novelKey, int chapterIdx, QString lang, QString model,
                                    QString sourceHash)
{
    const AiChapterArtifactsCompanion digestRow =
        storyRow(novelKey, chapterIdx, kDigest, lang, model, digest.encode(), sourceHash);
    const AiChapterArtifactsCompanion summaryRow =
        storyRow(novelKey, chapterIdx, kSummary, lang, model, digest.summary, std::nullopt);
    // Both rows commit together, so a failed write cannot leave a new digest beside an old
    // summary. The lambda carries its own copies of the rows.
    auto writing = m_db.runInTransaction([digestRow, summaryRow](SqlConnection &conn) {
        upsertStoryRow(conn, digestRow);
        upsertStoryRow(conn, summaryRow);
    });
    co_await writing;
}

QCoro::Task<> StoryCache::putText(QString novelKey, QString kind, QString lang, int chapterIdx, QString model,
                                  QString sourceHash, QString text)
{
    const AiChapterArtifactsCompanion row = storyRow(novelKey, chapterIdx, kind, lang, model, text, sourceHash);
    auto writing = m_db.runInTransaction([row](SqlConnection &conn) { upsertStoryRow(conn, row); });
    co_await writing;
}

// There is one record per novel and language, under chapter -1, so a second batch would overwrite
// the first and its results could no longer be matched. StoryAi::catchUp sends none while one is
// pending.
QCoro::Task<> StoryCache::putPendingBatch(StoryPendingBatch batch, QString novelKey, QString lang, QString model)
{
    auto writing = putText(novelKey, kStoryBatch, lang, -1, model, QString(), batch.encode());
    co_await writing;
}

QCoro::Task<> StoryCache::clearPendingBatch(QString novelKey, QString lang)
{
    // Matches by novel and language, not by batch id, and does nothing when no record exists.
    auto deleting = m_db.runInTransaction([novelKey, lang](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM ai_chapter_artifacts WHERE novel_key = ? AND chapter_idx = -1 AND "
                                    "kind = ? AND lang = ?"),
                     {sqlText(novelKey), sqlText(kStoryBatch), sqlText(lang)});
    });
    co_await deleting;
}

QString foldSourceHash(const DigestList &pairs)
{
    // The leading v3 is part of the hashed text, so changing it or the line format makes every
    // stored recap miss. Pairs (4, A) and (5, B) hash the lines v3, 4:A and 5:B. Of each digest
    // only the summary counts.
    QStringList lines = {QStringLiteral("v3")};
    for (const auto &[idx, digest] : pairs)
        lines << QString::number(idx) + u':' + digest.summary;
    return aiSourceHash(lines.join(u'\n'));
}
