/*
 * Keeps the AI texts of chapters and novels in rows addressed by novel, chapter index, kind and
 * language. A translation's text lies in a side file whose path the row holds; the other kinds
 * keep it in the row. Single reads go through findRow, writes through upsert. A file is written
 * before its row and removed after it, so an interrupted step leaves a file without a row rather
 * than a row naming a missing file. Where a source fingerprint is stored, a reader can compare it
 * with its own and treat a mismatch as nothing stored.
 */
#include "features/ai/domain/chapter_text_artifacts.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/ai_chapter_artifacts_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"

namespace {

// These values are stored in the kind column, so changing one would hide the rows already written.
// Several statements below spell the same words out in their SQL and must change along with them.
const QString kTranslation = QStringLiteral("translation");
const QString kSummary = QStringLiteral("summary");
const QString kChapterTitle = QStringLiteral("chapter_title");
const QString kSpeakerMap = QStringLiteral("speaker_map");

AppDatabase &db()
{
    return DatabaseService::instance().db();
}

// NULL becomes an empty string, so callers test both with isEmpty.
QString textAt(const SqlRow &row, int column)
{
    const SqlValue &v = row.values().at(column);
    return isSqlNull(v) ? QString() : sqlValueText(v);
}

// Goes through the value's text; text that is not a number gives 0.
qint64 intAt(const SqlRow &row, int column)
{
    return sqlValueText(row.values().at(column)).toLongLong();
}

// The row's id, content and fingerprint, none when there is no row.
struct Found {
    qint64 id = 0;
    QString text;
    QString path;
    QString hash;
};

// The four conditions are the same columns that upsert uses as its key. The parameters are taken
// by value because a coroutine may resume after its caller's references have ended.
QCoro::Task<std::optional<Found>> findRow(QString novelKey, int idx, QString kind, QString lang)
{
    auto reading = db().select(QStringLiteral("SELECT id, content_text, content_path, source_hash FROM "
                                              "ai_chapter_artifacts WHERE novel_key = ? AND chapter_idx = ? AND "
                                              "kind = ? AND lang = ? LIMIT 1"),
                               {sqlText(novelKey), sqlInt(idx), sqlText(kind), sqlText(lang)});
    const QList<SqlRow> rows = co_await reading;
    if (rows.isEmpty())
        co_return std::nullopt;
    // The positions follow the column order of the SELECT; a column added there must go at the end
    // or shift these.
    const SqlRow &r = rows.first();
    co_return Found{intAt(r, 0), textAt(r, 1), textAt(r, 2), textAt(r, 3)};
}

// Insert, or update exactly the columns the companion carries.
QCoro::Task<> upsert(AiChapterArtifactsCompanion row)
{
    // The lambda captures the row by copy, so the write does not depend on the caller's variables.
    auto writing = db().run([row](SqlConnection &conn) {
        const AiChapterArtifactsTable table;
        static const QStringList key = {QStringLiteral("novel_key"), QStringLiteral("chapter_idx"),
                                        QStringLiteral("kind"), QStringLiteral("lang")};
        conn.execute(table.upsert(row, key));
    });
    co_await writing;
}

// The part shared by all kinds: the key, the current time from the app's clock, and the model.
// Fields not set here or by the caller are left out of the update, so an existing row keeps them.
AiChapterArtifactsCompanion artifact(const QString &novelKey, int idx, const QString &kind, const QString &lang,
                                     const QString &model)
{
    AiChapterArtifactsCompanion row =
        AiChapterArtifactsCompanion::insert(novelKey, idx, kind, lang, AppScope::instance().clock().now());
    row.model = Value<QString>(model);
    return row;
}

// A row whose text lives in the row itself.
AiChapterArtifactsCompanion inlineArtifact(const QString &novelKey, int idx, const QString &kind, const QString &lang,
                                           const QString &model, const QString &text,
                                           const std::optional<QString> &sourceHash)
{
    AiChapterArtifactsCompanion row = artifact(novelKey, idx, kind, lang, model);
    row.contentText = Value<QString>(text);
    // Without a fingerprint the column is left untouched rather than cleared.
    if (sourceHash)
        row.sourceHash = Value<QString>(*sourceHash);
    return row;
}

// One transaction for the whole list: either all the rows go or none. An empty list starts no
// transaction.
QCoro::Task<> deleteIds(QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    auto deleting = db().runInTransaction([ids](SqlConnection &conn) {
        for (qint64 id : ids)
            conn.execute(QStringLiteral("DELETE FROM ai_chapter_artifacts WHERE id = ?"), {sqlInt(id)});
    });
    co_await deleting;
}

// Rows of (id, content_path): deleted in one transaction, then their side files (an empty path has none).
QCoro::Task<> dropRowsThenFiles(QList<SqlRow> rows)
{
    QList<qint64> ids;
    for (const SqlRow &r : rows)
        ids << intAt(r, 0);
    // Rows first: if removing a file fails, no row is left that promises a text which is gone.
    auto dropping = deleteIds(ids);
    co_await dropping;
    for (const SqlRow &r : rows) {
        auto removing = ChapterStorage::remove(textAt(r, 1));
        co_await removing;
    }
}

} // namespace

// A row without a fingerprint matches everything, so texts stored without one stay usable. Stored
// "" with expected "abc" is a match; stored "abd" is not.
bool aiSourceHashMatches(const QString &expected, const QString &stored)
{
    return stored.isEmpty() || stored == expected;
}

AiCacheService &AiCacheService::instance()
{
    return AppScope::instance().get<AiCacheService>();
}

std::unique_ptr<AiCacheService> AiCacheService::create(AppScope &)
{
    return std::make_unique<AiCacheService>();
}

QCoro::Task<std::optional<QString>> AiCacheService::getTranslation(QString novelKey, int idx, QString lang)
{
    auto finding = findRow(novelKey, idx, kTranslation, lang);
    const std::optional<Found> row = co_await finding;
    if (!row)
        co_return std::nullopt;
    // A missing file, an empty one and a StorageError all end as no text. The row is deleted after
    // the try block because co_await is not allowed inside a catch handler. Other exceptions pass
    // through and leave the row alone.
    std::optional<QString> text;
    try {
        auto reading = ChapterStorage::read(row->path);
        text = co_await reading;
    } catch (const StorageError &) {
        text.reset(); // a path that cannot be read counts as a lost file
    }
    if (text && !text->isEmpty())
        co_return text;
    // The file went: the chapter counts as untranslated from now on.
    auto dropping = deleteIds({row->id});
    co_await dropping;
    co_return std::nullopt;
}

QCoro::Task<> AiCacheService::putTranslation(QString novelKey, int idx, QString lang, QString model, QString text)
{
    // The path is known only once the file is written, and a failed write throws before the row is
    // touched, so an earlier translation's row stays as it was.
    auto writing = ChapterStorage::writeAi(novelKey, idx, lang, text);
    const QString path = co_await writing;
    AiChapterArtifactsCompanion row = artifact(novelKey, idx, kTranslation, lang, model);
    row.contentPath = Value<QString>(path);
    auto storing = upsert(row);
    co_await storing;
}

QCoro::Task<> AiCacheService::deleteTranslation(QString novelKey, int idx, QString lang)
{
    auto finding = findRow(novelKey, idx, kTranslation, lang);
    const std::optional<Found> row = co_await finding;
    if (!row)
        co_return;
    // The path was copied into row by findRow, so it is still at hand after the database row is
    // deleted.
    auto dropping = deleteIds({row->id});
    co_await dropping;
    auto removing = ChapterStorage::remove(row->path);
    co_await removing;
}

QCoro::Task<int> AiCacheService::deleteTranslations(QString familyKey, QString language)
{
    auto reading = db().select(QStringLiteral("SELECT id, content_path FROM ai_chapter_artifacts WHERE novel_key = ? "
                                              "AND kind = 'translation' AND lang = ?"),
                               {sqlText(familyKey), sqlText(language)});
    const QList<SqlRow> rows = co_await reading;
    // The rows name their files, so these go one by one; the call below then clears the AI files
    // of this novel key and language as a whole, whether or not a row named them.
    auto dropping = dropRowsThenFiles(rows);
    co_await dropping;
    auto sweeping = ChapterStorage::deleteAiFiles(familyKey, language);
    co_await sweeping;
    // Open state is told last, once rows and files are gone. find may give null, in which case
    // there is nothing to forget.
    if (AiTranslations *open = AppScope::instance().find<AiTranslations>())
        open->forgetTranslations(familyKey, language);
    // Counts the deleted rows, not the files.
    co_return int(rows.size());
}

// Looks at rows only and opens no file. A chapter whose file was lost is still listed until
// getTranslation notices and drops its row.
QCoro::Task<QSet<int>> AiCacheService::translatedChapterIndexes(QString novelKey, QString lang)
{
    auto reading = db().select(QStringLiteral("SELECT chapter_idx FROM ai_chapter_artifacts WHERE novel_key = ? AND "
                                              "kind = 'translation' AND lang = ?"),
                               {sqlText(novelKey), sqlText(lang)});
    const QList<SqlRow> rows = co_await reading;
    QSet<int> out;
    for (const SqlRow &r : rows)
        out.insert(int(intAt(r, 0)));
    co_return out;
}

QCoro::Task<std::optional<QString>> AiCacheService::getSummary(QString novelKey, int idx, QString lang)
{
    auto finding = findRow(novelKey, idx, kSummary, lang);
    const std::optional<Found> row = co_await finding;
    // An empty summary reads as none. No fingerprint is compared, since putSummary stores none.
    if (!row || row->text.isEmpty())
        co_return std::nullopt;
    co_return row->text;
}

QCoro::Task<> AiCacheService::putSummary(QString novelKey, int idx, QString lang, QString model, QString summary)
{
    // No fingerprint: an older one of the row stays.
    auto storing = upsert(inlineArtifact(novelKey, idx, kSummary, lang, model, summary, std::nullopt));
    co_await storing;
}

QCoro::Task<> AiCacheService::putChapterTitle(QString novelKey, int idx, QString lang, QString model,
                                              QString sourceHash, QString title)
{
    auto storing = upsert(inlineArtifact(novelKey, idx, kChapterTitle, lang, model, title, sourceHash));
    co_await storing;
}

QCoro::Task<QHash<int, QString>> AiCacheService::getChapterTitles(QString novelKey, QList<int> indexes, QString lang,
                                                                  std::optional<QHash<int, QString>> sourceHashByIdx)
{
    QHash<int, QString> out;
    // In slices, so a long chapter list stays within the statement's parameter limit.
    for (qsizetype start = 0; start < indexes.size(); start += 500) {
        // The last slice may be shorter: 1200 indexes give slices of 500, 500 and 200, each with
        // two more parameters for the key and the language. An empty list runs no query.
        const QList<int> slice = indexes.mid(start, 500);
        QStringList marks;
        QList<SqlValue> args{sqlText(novelKey), sqlText(lang)};
        for (int idx : slice) {
            marks << QStringLiteral("?");
            args << sqlInt(idx);
        }
        // Only the question marks are put into the statement text; the values stay bound. Their
        // order is key, language, then indexes, as in the WHERE clause.
        auto reading = db().select(QStringLiteral("SELECT chapter_idx, content_text, source_hash FROM "
                                                  "ai_chapter_artifacts WHERE novel_key = ? AND kind = "
                                                  "'chapter_title' AND lang = ? AND chapter_idx IN (%1)")
                                       .arg(marks.join(u',')),
                                   args);
        const QList<SqlRow> rows = co_await reading;
        for (const SqlRow &r : rows) {
            const int idx = int(intAt(r, 0));
            const QString text = textAt(r, 1);
            if (text.isEmpty())
                continue;
            // A title is checked only when the caller gave a fingerprint for its chapter. Titles
            // that are outdated or empty are left out of the result, so the caller sees them as
            // missing.
            if (sourceHashByIdx && sourceHashByIdx->contains(idx)
                && !aiSourceHashMatches(sourceHashByIdx->value(idx), textAt(r, 2)))
                continue;
            out.insert(idx, text);
        }
    }
    co_return out;
}

// Titles have no side file, so deleting the row is enough; with no such row nothing happens.
QCoro::Task<> AiCacheService::deleteChapterTitle(QString novelKey, int idx, QString lang)
{
    auto deleting = db().runInTransaction([novelKey, idx, lang](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM ai_chapter_artifacts WHERE novel_key = ? AND chapter_idx = ? AND "
                                    "kind = 'chapter_title' AND lang = ?"),
                     {sqlText(novelKey), sqlInt(idx), sqlText(lang)});
    });
    co_await deleting;
}

// Texts about the whole novel use chapter index -1, which keeps them apart from chapter rows in
// the same table. The caller chooses the kind, and getNovelText must be given the same one.
QCoro::Task<> AiCacheService::putNovelText(QString novelKey, QString kind, QString lang, QString model,
                                           QString sourceHash, QString text)
{
    auto storing = upsert(inlineArtifact(novelKey, -1, kind, lang, model, text, sourceHash));
    co_await storing;
}

QCoro::Task<std::optional<QString>> AiCacheService::getNovelText(QString novelKey, QString kind, QString lang,
                                                                 QString expectedHash)
{
    auto finding = findRow(novelKey, -1, kind, lang);
    const std::optional<Found> row = co_await finding;
    if (!row || row->text.isEmpty() || !aiSourceHashMatches(expectedHash, row->hash))
        co_return std::nullopt;
    co_return row->text;
}

QCoro::Task<> AiCacheService::putSpeakerMap(QString novelKey, int idx, QString lang, QString model, QString sourceHash,
                                            QString encoded)
{
    auto storing = upsert(inlineArtifact(novelKey, idx, kSpeakerMap, lang, model, encoded, sourceHash));
    co_await storing;
}

QCoro::Task<std::optional<QString>> AiCacheService::getSpeakerMap(QString novelKey, int idx, QString lang,
                                                                  QString expectedHash)
{
    auto finding = findRow(novelKey, idx, kSpeakerMap, lang);
    const std::optional<Found> row = co_await finding;
    // Stricter than aiSourceHashMatches: the fingerprints must be equal, so a map stored without
    // one is refused when the caller expects "abc", where a title would be accepted.
    if (!row || row->text.isEmpty() || row->hash != expectedHash)
        co_return std::nullopt;
    co_return row->text;
}

// Covers every language of the chapter, as no lang is given. The chapter's title is not among the
// listed kinds and stays. Summaries and speaker maps have no path, so only translations have a
// file to remove.
QCoro::Task<int> AiCacheService::deleteChapterTextArtifacts(QString novelKey, int idx)
{
    auto reading = db().select(QStringLiteral("SELECT id, content_path FROM ai_chapter_artifacts WHERE novel_key = ? "
                                              "AND chapter_idx = ? AND kind IN ('translation', 'summary', "
                                              "'speaker_map')"),
                               {sqlText(novelKey), sqlInt(idx)});
    const QList<SqlRow> rows = co_await reading;
    auto dropping = dropRowsThenFiles(rows);
    co_await dropping;
    co_return int(rows.size());
}

// Taken from the app scope with get, whereas deleteTranslations uses find, which may come back
// empty.
AiTranslations &AiTranslations::instance()
{
    return AppScope::instance().get<AiTranslations>();
}

std::unique_ptr<AiTranslations> AiTranslations::create(AppScope &)
{
    return std::make_unique<AiTranslations>();
}
