// The table phase of a restore: every step reads its archive entry row by row inside the one transaction and
// decides per row by a stable identity, never by the archive's row ids.
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_restore_service.h"
#include "features/backup/data/restore_rows.h"
#include "features/backup/data/backup_sql.h"
#include "features/backup/domain/backup_tables.h"

#include "core/database/sql_connection.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/storage/app_paths.h"

#include <QHash>
#include <QSet>
#include <QUrl>

namespace {

using TableContext = BackupRestoreService::TableContext;

// The prefix is six characters, colon included, and matches case-sensitively. `restoreTables`
// repeats the same test in SQL with `substr(novel_key, 1, 6)`, so the two must change together: a
// key kept by the delete has to be the same kind of key that the novel, chapter and progress steps
// pass over.
bool isLocalKey(const QString &key)
{
    return key.startsWith(QStringLiteral("local:"));
}

using RestoreRows::eachRow;
using RestoreRows::emptyText;

// The newer `clientUpdatedAt` decides: a backed-up row without one never overwrites; a local row without one
// takes any backed-up change that has one; equal times keep the local row.
bool incomingIsNewer(const std::optional<QDateTime> &local, const std::optional<QDateTime> &incoming)
{
    // This test comes first, so when neither side has a time the local row stays.
    if (!incoming)
        return false;
    // The comparison is strict, so restoring the same archive a second time finds equal times and
    // writes nothing.
    return !local || *incoming > *local;
}

// Later instant; then the greater index; then the greater fraction. A complete tie keeps the local row.
bool incomingPlaceWins(const QDateTime &localAt, qint64 localIdx, double localPct, const QDateTime &at, qint64 idx, double pct)
{
    // The index and the fraction count only when both instants are equal. With a later backup
    // time, chapter 2 replaces a local chapter 9, because the reader may have gone back on
    // purpose.
    if (at != localAt)
        return at > localAt;
    if (idx != localIdx)
        return idx > localIdx;
    // Fractions are compared only within the same chapter or section. At equal times, local
    // chapter 5 at 0.2 beats backed-up chapter 4 at 0.9, since the index has already decided.
    return pct > localPct;
}

// This text goes into the hashed identities below. Changing its format would give rows without a
// uuid a new identity, and they would no longer meet the copies that an earlier restore stored
// under the old one.
QString idText(const QDateTime &createdAt)
{
    return backupTimeText(createdAt);
}

// A stored uuid decides alone. Without one, the identity is derived from the novel key, chapter,
// both offsets and creation time, which the merge does not overwrite. Color, note and snippet are
// left out because they can be edited, and an edited highlight must still meet its other copy.
QString highlightIdentity(const HighlightLocal &h)
{
    if (!h.uuid.isEmpty())
        return h.uuid;
    // One pass: an escape in the novel key ("%2") is not a place for the next value.
    return stableUuid(QStringLiteral("highlight|%1|%2|%3|%4|%5")
                          .arg(h.novelKey, QString::number(h.chapterIdx), QString::number(h.startOffset),
                               QString::number(h.endOffset), idText(h.createdAt)));
}

// The same scheme as for highlights. `label` and `scrollPercent` stay out of the text, so two
// copies that differ only there count as one bookmark. The leading "bookmark|" keeps these texts
// apart from the highlight ones.
QString bookmarkIdentity(const BookmarkLocal &b)
{
    if (!b.uuid.isEmpty())
        return b.uuid;
    return stableUuid(QStringLiteral("bookmark|%1|%2|%3").arg(b.novelKey, QString::number(b.chapterIdx), idText(b.createdAt)));
}

// Expects the id of a row in the local database. An id from the archive would point at an
// unrelated row here.
template <class Table>
SqlFilter byId(const Table &table, qint64 id)
{
    return SqlFilter::equals(table.id(), sqlInt(id));
}

// Adds novels the library lacks and fills blanks in those it has. A local value that is not empty
// is kept, whatever the backup holds, so this step needs no comparison of times.
void restoreNovels(SqlConnection &conn, BackupReader &reader, TableContext &ctx)
{
    const NovelsTable t;
    QHash<QString, NovelLocal> local;
    for (const NovelLocal &row : conn.selectRows(t, QStringLiteral("SELECT * FROM novels")))
        local.insert(row.novelKey, row);
    eachRow<NovelLocal>(reader, QStringLiteral("novels"), [&](const NovelLocal &b) {
        if (isLocalKey(b.novelKey))
            return;
        const auto it = local.constFind(b.novelKey);
        if (it == local.constEnd()) {
            NovelsCompanion c = b.toCompanion(true);
            // Takes the archive's row id out of the insert, so the database assigns one. The
            // archived id may already belong to another novel here.
            c.id = {};
            conn.execute(t.insert(c));
            // Counts inserted novels only; one that merely had blanks filled below does not count.
            ++ctx.novelsAdded;
            return;
        }
        NovelsCompanion u;
        // Tells whether `u` has received a column. Without it a novel with nothing to complete
        // would still send an update that sets nothing.
        bool any = false;
        if (it->synopsis.isEmpty() && !b.synopsis.isEmpty()) {
            u.synopsis = b.synopsis;
            any = true;
        }
        // `mine` is the local value and `theirs` the backed-up one; null and empty text both count
        // as blank. A local title "B" stays against a backed-up "A", while a local "" takes "A".
        // The synopsis is handled apart because it is a plain string, not an optional.
        const auto complete = [&](const std::optional<QString> &mine, const std::optional<QString> &theirs, Value<QString> &field) {
            if (emptyText(mine) && !emptyText(theirs)) {
                field = *theirs;
                any = true;
            }
        };
        complete(it->cdnCoverUrl, b.cdnCoverUrl, u.cdnCoverUrl);
        complete(it->customTitle, b.customTitle, u.customTitle);
        complete(it->customCoverPath, b.customCoverPath, u.customCoverPath);
        if (any)
            conn.execute(t.update(u, byId(t, it->id)));
    });
}

// Finds chapters by novel key and index. Whether a chapter counts as downloaded is decided by the
// text entry in the archive, not by the flag or path in the backed-up row. A chapter already here
// changes only when it gains a text.
void restoreChapters(SqlConnection &conn, BackupReader &reader)
{
    const ChaptersTable t;
    struct LocalChapter
    {
        qint64 id;
        bool downloaded;
    };
    QHash<QString, LocalChapter> local;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT id, novel_key, idx, is_downloaded FROM chapters")))
        local.insert(sqlTextOf(row, u"novel_key") + QChar(0) + QString::number(sqlIntOf(row, u"idx")),
                     LocalChapter{sqlIntOf(row, u"id"), sqlIntOf(row, u"is_downloaded") != 0});
    // The novels step ran first: what is in the table now is the archive's novels and the library's.
    const QSet<QString> novels = conn.selectTextSet(QStringLiteral("SELECT novel_key FROM novels"));
    // A chapter whose novel is in neither the library nor the archive's restored novels is
    // dropped, so no chapter is added without its novel.
    eachRow<ChapterLocal>(reader, QStringLiteral("chapters"), [&](const ChapterLocal &b) {
        if (isLocalKey(b.novelKey) || !novels.contains(b.novelKey))
            return;
        // The path is rebuilt from the key and index instead of being read from the row. Index 12
        // gives the novel's directory name followed by "/12.txt".
        const QString rel = AppPaths::dirName(b.novelKey) + QLatin1Char('/') + QString::number(b.idx) + QStringLiteral(".txt");
        // Both conditions must hold. If the entry is absent or the path is refused, a new chapter
        // is still inserted, but with an empty path and not marked as downloaded.
        const bool hasText = reader.hasEntry(BackupEntry::chapterText(b.novelKey, b.idx)) && isSafeRelativePath(rel);
        const QString contentPath = hasText ? rel : QString();
        // The zero character keeps the two parts apart: without it key "a1" with index 2 and key
        // "a" with index 12 would both read "a12". The text must be built exactly as it was when
        // `local` was filled.
        const auto it = local.constFind(b.novelKey + QChar(0) + QString::number(b.idx));
        if (it == local.constEnd()) {
            ChaptersCompanion c = b.toCompanion(true);
            c.id = {};
            // These two assignments must follow `toCompanion`, since they replace the path and
            // flag that came from the backed-up row.
            c.contentPath = contentPath;
            c.isDownloaded = hasText;
            conn.execute(t.insert(c));
            return;
        }
        // A local text is not replaced by the archive's, and without an archived text there is
        // nothing to add to an existing row.
        if (it->downloaded || !hasText)
            return;
        ChaptersCompanion u;
        u.contentPath = contentPath;
        u.isDownloaded = true;
        conn.execute(t.update(u, byId(t, it->id)));
    });
}

// Keeps one place per novel. Chapter, fraction and time are taken together from one side, so the
// result is a place that was really stored and not a mixture of two.
void restoreProgress(SqlConnection &conn, BackupReader &reader)
{
    const ReadingProgressTable t;
    QHash<QString, ReadingProgressLocal> local;
    for (const ReadingProgressLocal &row : conn.selectRows(t, QStringLiteral("SELECT * FROM reading_progress")))
        local.insert(row.novelKey, row);
    eachRow<ReadingProgressLocal>(reader, QStringLiteral("reading_progress"), [&](const ReadingProgressLocal &b) {
        if (isLocalKey(b.novelKey))
            return;
        const auto it = local.constFind(b.novelKey);
        ReadingProgressCompanion c;
        c.chapterIdx = b.chapterIdx;
        c.scrollPercent = b.scrollPercent;
        c.updatedAt = b.updatedAt;
        // Writes a null, so the restored place counts as unsynced even if the archive recorded a
        // sync time.
        c.syncedAt = std::nullopt;
        if (it == local.constEnd()) {
            c.novelKey = b.novelKey;
            // A new row simply leaves the column out when the backup has no such time.
            if (b.clientUpdatedAt)
                c.clientUpdatedAt = *b.clientUpdatedAt;
            conn.execute(t.insert(c));
            return;
        }
        // The place is judged by `updatedAt`, not by `clientUpdatedAt` as the annotation tables
        // are.
        if (!incomingPlaceWins(it->updatedAt, it->chapterIdx, it->scrollPercent, b.updatedAt, b.chapterIdx, b.scrollPercent))
            return;
        // Here the value is assigned even when it is null: the time of the losing local place must
        // not stay attached to the place that replaces it.
        c.clientUpdatedAt = b.clientUpdatedAt;
        conn.execute(t.update(c, byId(t, it->id)));
    });
}

// The annotation tables share one rule: a row is found by an identity that holds on every device, a new one is
// inserted under a fresh row id, and one on both sides is overwritten only by a strictly newer backed-up
// `clientUpdatedAt` (or when the local row has none). Whatever is written leaves unsynced.
template <class Table, class Row, class Companion>
void mergeByIdentity(SqlConnection &conn, BackupReader &reader, const QString &tableName,
                     const std::function<QString(const Row &)> &identityOf,
                     const std::function<Companion(const Row &incoming, const QString &identity)> &insertOf,
                     const std::function<Companion(const Row &local, const Row &incoming)> &overwriteOf,
                     bool insertedRowsJoin = false)
{
    // The callbacks supply only what differs per table: the identity, the row to insert and the
    // content columns to overwrite. Row id, sync state, `clientUpdatedAt` and `deletedAt` are
    // handled here, so a new table using this merge gets the same rules without repeating them.
    const Table t;
    QHash<QString, Row> local;
    // The query does not filter on `deletedAt`, so locally deleted rows are found too. A backed-up
    // copy that is not newer therefore cannot bring back something deleted here.
    for (const Row &row : conn.selectRows(t, QStringLiteral("SELECT * FROM \"%1\"").arg(t.tableName())))
        local.insert(identityOf(row), row);
    eachRow<Row>(reader, tableName, [&](const Row &b) {
        const QString identity = identityOf(b);
        const auto it = local.constFind(identity);
        if (it == local.constEnd()) {
            Companion c = insertOf(b, identity);
            // Must come after `insertOf`, whose companions are made from the whole archive row and
            // may carry its id.
            c.id = {};
            c.syncedAt = std::nullopt;
            // The returned row id is what allows a later line with the same identity to update the
            // row just inserted.
            const qint64 id = conn.insert(t.insert(c));
            // With this flag a new row enters `local` at once. Take two notes for chapter 3,
            // stamped 10:00 and then 11:00: the first is inserted, the second finds it, is newer
            // and overwrites it. In the opposite order the 10:00 note is passed over.
            if (insertedRowsJoin) {
                Row joined = b;
                joined.id = id;
                joined.syncedAt = std::nullopt;
                local.insert(identity, joined);
            }
            return;
        }
        if (!incomingIsNewer(it->clientUpdatedAt, b.clientUpdatedAt))
            return;
        Companion u = overwriteOf(*it, b);
        u.clientUpdatedAt = b.clientUpdatedAt;
        // A deletion travels like any other change: a newer backed-up deletion marks the local row
        // deleted, and a newer copy that is not deleted clears the mark.
        u.deletedAt = b.deletedAt;
        u.syncedAt = std::nullopt;
        conn.execute(t.update(u, byId(t, it->id)));
    });
}

void restoreAnnotations(SqlConnection &conn, BackupReader &reader)
{
    mergeByIdentity<BookmarksTable, BookmarkLocal, BookmarksCompanion>(
        conn, reader, QStringLiteral("bookmarks"), bookmarkIdentity,
        [](const BookmarkLocal &b, const QString &identity) {
            BookmarksCompanion c = b.toCompanion(true);
            // Storing the identity as the uuid gives a row that had none a lasting one. The next
            // restore derives the same value from the archive line and finds this row by it.
            c.uuid = identity;
            return c;
        },
        [](const BookmarkLocal &, const BookmarkLocal &b) {
            BookmarksCompanion u;
            u.chapterIdx = b.chapterIdx;
            u.scrollPercent = b.scrollPercent;
            u.label = b.label;
            return u;
        });
    mergeByIdentity<HighlightsTable, HighlightLocal, HighlightsCompanion>(
        conn, reader, QStringLiteral("highlights"), highlightIdentity,
        [](const HighlightLocal &b, const QString &identity) {
            HighlightsCompanion c = b.toCompanion(true);
            c.uuid = identity;
            return c;
        },
        [](const HighlightLocal &, const HighlightLocal &b) {
            // The novel, chapter and offsets stay as they are locally; only the editable parts
            // follow the newer side.
            HighlightsCompanion u;
            u.color = b.color;
            u.note = b.note;
            u.snippet = b.snippet;
            return u;
        });
    // One note per chapter: a second backed-up note for the same chapter meets the first.
    mergeByIdentity<ChapterNotesTable, ChapterNoteLocal, ChapterNotesCompanion>(
        conn, reader, QStringLiteral("chapter_notes"),
        [](const ChapterNoteLocal &n) { return n.novelKey + QChar(0) + QString::number(n.chapterIdx); },
        [](const ChapterNoteLocal &b, const QString &) { return b.toCompanion(true); },
        [](const ChapterNoteLocal &, const ChapterNoteLocal &b) {
            // The creation time goes with the body, because the two sides may be separate notes
            // written for the same chapter.
            ChapterNotesCompanion u;
            u.body = b.body;
            u.createdAt = b.createdAt;
            return u;
        },
        true);
    // Words are matched by text and language, not by uuid, so the same word saved on two devices
    // under different uuids becomes one row. On an overwrite the local uuid is kept.
    mergeByIdentity<SavedWordsTable, SavedWordLocal, SavedWordsCompanion>(
        conn, reader, QStringLiteral("saved_words"), [](const SavedWordLocal &w) { return w.word + QChar(0) + w.lang; },
        [](const SavedWordLocal &b, const QString &identity) {
            SavedWordsCompanion c = b.toCompanion(true);
            // A backed-up uuid is kept; otherwise one is derived from word and language, so
            // repeated restores arrive at the same value.
            c.uuid = b.uuid.isEmpty() ? stableUuid(identity) : b.uuid;
            return c;
        },
        [](const SavedWordLocal &local, const SavedWordLocal &b) {
            SavedWordsCompanion u;
            u.definition = b.definition;
            u.entriesJson = b.entriesJson;
            u.contextSentence = b.contextSentence;
            // The review state follows only a backup that has reviewed more.
            if (b.reviewCount > local.reviewCount) {
                // These four values describe one learning state and must move together. If the
                // local `reviewCount` is 5 and a newer backup has 3, the definition and context
                // sentence are taken but the box, due date and counts stay local. Equal counts
                // also keep the local state.
                u.box = b.box;
                u.dueAt = b.dueAt;
                u.reviewCount = b.reviewCount;
                u.correctCount = b.correctCount;
            }
            return u;
        });
}

// Restores the categories by uuid, then the links between novels and categories. Names, colors and
// visibility follow the newer side, but the order of categories already here is left alone.
void restoreCategories(SqlConnection &conn, BackupReader &reader)
{
    const LibraryCategoriesTable t;
    QHash<QString, LibraryCategoryLocal> local;
    qint64 nextPosition = 0;
    for (const LibraryCategoryLocal &row : conn.selectRows(t, QStringLiteral("SELECT * FROM library_categories"))) {
        local.insert(row.uuid, row);
        // Finds the first position after the highest local one. Local positions 0, 1 and 4 give 5,
        // so two new categories get 5 and 6 in archive order. An empty table starts at 0.
        nextPosition = std::max(nextPosition, row.position + 1);
    }
    eachRow<LibraryCategoryLocal>(reader, QStringLiteral("library_categories"), [&](const LibraryCategoryLocal &b) {
        // The uuid is the sole identity here, and nothing is derived in its place, so a category
        // without one cannot be matched.
        if (b.uuid.isEmpty())
            return;
        const auto it = local.constFind(b.uuid);
        if (it == local.constEnd()) {
            LibraryCategoriesCompanion c;
            c.uuid = b.uuid;
            c.name = b.name;
            c.color = b.color;
            c.isHidden = b.isHidden;
            c.createdAt = b.createdAt;
            c.clientUpdatedAt = b.clientUpdatedAt;
            c.deletedAt = b.deletedAt;
            c.position = nextPosition++;
            c.syncedAt = std::nullopt;
            conn.execute(t.insert(c));
            return;
        }
        if (!incomingIsNewer(it->clientUpdatedAt, b.clientUpdatedAt))
            return;
        LibraryCategoriesCompanion u;
        u.name = b.name;
        u.color = b.color;
        u.isHidden = b.isHidden;
        u.clientUpdatedAt = b.clientUpdatedAt;
        u.deletedAt = b.deletedAt;
        u.syncedAt = std::nullopt;
        conn.execute(t.update(u, byId(t, it->id)));
    });

    const NovelCategoriesTable links;
    QSet<QString> pairs;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, category_uuid FROM novel_categories")))
        pairs.insert(sqlTextOf(row, u"novel_key") + QChar(0) + sqlTextOf(row, u"category_uuid"));
    // A link has no content to compare: a pair already present is left untouched, and a missing
    // one is inserted as unsynced.
    eachRow<NovelCategoryLocal>(reader, QStringLiteral("novel_categories"), [&](const NovelCategoryLocal &b) {
        const QString pair = b.novelKey + QChar(0) + b.categoryUuid;
        if (pairs.contains(pair))
            return;
        NovelCategoriesCompanion c = b.toCompanion(true);
        c.id = {};
        c.syncedAt = std::nullopt;
        conn.execute(links.insert(c));
        // Remembers the new pair, so a repeated line in the archive does not insert it twice.
        pairs.insert(pair);
    });
}

// Follows the same rule as the novel links, keyed by book and category.
void restoreBookCategories(SqlConnection &conn, BackupReader &reader)
{
    const BookCategoriesTable links;
    QSet<QString> pairs;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT book_key, category_uuid FROM book_categories")))
        pairs.insert(sqlTextOf(row, u"book_key") + QChar(0) + sqlTextOf(row, u"category_uuid"));
    eachRow<BookCategoryLocal>(reader, QStringLiteral("book_categories"), [&](const BookCategoryLocal &b) {
        const QString pair = b.bookKey + QChar(0) + b.categoryUuid;
        if (pairs.contains(pair))
            return;
        BookCategoriesCompanion c = b.toCompanion(true);
        c.id = {};
        c.syncedAt = std::nullopt;
        conn.execute(links.insert(c));
        pairs.insert(pair);
    });
}

void restoreSourceFavorites(SqlConnection &conn, BackupReader &reader)
{
    const SourceFavoritesTable t;
    QSet<QString> hosts;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT source_host FROM source_favorites")))
        hosts.insert(sqlTextOf(row, u"source_host"));
    // New hosts go after the local ones in archive order: with three favorites here, the first new
    // one gets position 3. Positions from the archive are not used, as they would mix with the
    // local order.
    qint64 next = hosts.size();
    eachRow<SourceFavoriteLocal>(reader, QStringLiteral("source_favorites"), [&](const SourceFavoriteLocal &b) {
        if (hosts.contains(b.sourceHost))
            return;
        SourceFavoritesCompanion c;
        c.sourceHost = b.sourceHost;
        c.addedAt = b.addedAt;
        c.position = next++;
        conn.execute(t.insert(c));
        hosts.insert(b.sourceHost);
    });
}

// Each row belongs to one device, day and novel. Where both sides have the row, each counter takes
// the larger value. Adding them would count the same reading again on every restore.
void restoreDailyStats(SqlConnection &conn, BackupReader &reader, const TableContext &ctx,
                       const std::optional<QString> &backupId)
{
    const DailyStatsTable t;
    const auto key = [](const QString &device, qint64 day, const QString &novel) {
        return device + QChar(1) + QString::number(day) + QChar(1) + novel;
    };
    QHash<QString, DailyStatLocal> local;
    for (const DailyStatLocal &row : conn.selectRows(t, QStringLiteral("SELECT * FROM daily_stats")))
        local.insert(key(row.deviceId, row.dayKey, row.novelKey), row);
    eachRow<DailyStatLocal>(reader, QStringLiteral("daily_stats"), [&](const DailyStatLocal &b) {
        DailyStatLocal in = b;
        // The device id must be translated before the key is built. An archive made here may name
        // this device by its id, while the table stores its own rows under an empty one;
        // untranslated, the same day would stand twice.
        in.deviceId = BackupRestoreService::mapDeviceId(b.deviceId, ctx.ownId, backupId);
        const QString k = key(in.deviceId, in.dayKey, in.novelKey);
        const auto it = local.constFind(k);
        if (it == local.constEnd()) {
            conn.execute(t.insert(in.toCompanion(false)));
            local.insert(k, in);
            return;
        }
        DailyStatsCompanion u;
        // The counters are compared one by one, not as a whole row. Local 3 chapters and 600
        // seconds against a backed-up 2 and 900 give 3 and 900.
        u.chaptersRead = std::max(it->chaptersRead, in.chaptersRead);
        u.secondsRead = std::max(it->secondsRead, in.secondsRead);
        u.wordsRead = std::max(it->wordsRead, in.wordsRead);
        u.listenSeconds = std::max(it->listenSeconds, in.listenSeconds);
        u.dirty = true;
        // The three columns together pick out the row, matching the parts of `key`.
        conn.execute(t.update(u, SqlFilter::equals(t.deviceId(), sqlText(in.deviceId))
                                     && SqlFilter::equals(t.dayKey(), sqlInt(in.dayKey))
                                     && SqlFilter::equals(t.novelKey(), sqlText(in.novelKey))));
    });
}

// These rows have no device part, so the hour with more seconds wins and the two sides are not
// added up.
void restoreDailyHourStats(SqlConnection &conn, BackupReader &reader)
{
    const DailyHourStatsTable t;
    QHash<QString, qint64> local;
    // The slash keeps day and hour apart: day 1, hour 12 is "1/12" and day 11, hour 2 is "11/2".
    const auto key = [](qint64 day, qint64 hour) { return QString::number(day) + QLatin1Char('/') + QString::number(hour); };
    for (const DailyHourStatLocal &row : conn.selectRows(t, QStringLiteral("SELECT * FROM daily_hour_stats")))
        local.insert(key(row.dayKey, row.hour), row.seconds);
    eachRow<DailyHourStatLocal>(reader, QStringLiteral("daily_hour_stats"), [&](const DailyHourStatLocal &b) {
        const QString k = key(b.dayKey, b.hour);
        if (local.contains(k) && local.value(k) >= b.seconds)
            return;
        conn.execute(t.upsert(b.toCompanion(false)));
        // Keeps the stored maximum current, so a later line for the same hour is compared with
        // what was just written.
        local.insert(k, b.seconds);
    });
}

// Days are merged per device and credits per chapter; in both tables the larger amount wins and a
// tie keeps the local row.
void restoreCultivation(SqlConnection &conn, BackupReader &reader, const TableContext &ctx, const std::optional<QString> &backupId)
{
    const CultivationDaysTable days;
    QHash<QString, qint64> localXp;
    const auto key = [](const QString &device, qint64 day) { return device + QChar(1) + QString::number(day); };
    for (const CultivationDayLocal &row : conn.selectRows(days, QStringLiteral("SELECT * FROM cultivation_days")))
        localXp.insert(key(row.deviceId, row.dayKey), row.xp);
    eachRow<CultivationDayLocal>(reader, QStringLiteral("cultivation_days"), [&](const CultivationDayLocal &b) {
        CultivationDayLocal in = b;
        in.deviceId = BackupRestoreService::mapDeviceId(b.deviceId, ctx.ownId, backupId);
        const QString k = key(in.deviceId, in.dayKey);
        const auto it = localXp.constFind(k);
        if (it == localXp.constEnd()) {
            conn.execute(days.insert(in.toCompanion(false)));
            localXp.insert(k, in.xp);
        } else if (*it < in.xp) {
            // Unlike the daily stats, the whole row is replaced once its `xp` is greater; there is
            // no choice per column.
            conn.execute(days.update(in.toCompanion(false), SqlFilter::equals(days.deviceId(), sqlText(in.deviceId))
                                                                && SqlFilter::equals(days.dayKey(), sqlInt(in.dayKey))));
        }
    });

    const CultivationCreditsTable credits;
    QHash<QString, qint64> localWords;
    for (const CultivationCreditLocal &row : conn.selectRows(credits, QStringLiteral("SELECT * FROM cultivation_credits")))
        localWords.insert(row.novelKey + QChar(1) + QString::number(row.idx), row.creditedWords);
    eachRow<CultivationCreditLocal>(reader, QStringLiteral("cultivation_credits"), [&](const CultivationCreditLocal &b) {
        const auto it = localWords.constFind(b.novelKey + QChar(1) + QString::number(b.idx));
        // A chapter's credit can rise but not fall here. Lowering it would make words that already
        // earned credit look uncredited.
        if (it != localWords.constEnd() && *it >= b.creditedWords)
            return;
        conn.execute(credits.upsert(b.toCompanion(false)));
    });
}

// Unlocks and days are added only where they are missing, so an existing row keeps all its local
// values. Counters take the greater value.
void restoreAchievements(SqlConnection &conn, BackupReader &reader)
{
    const AchievementUnlocksTable unlocks;
    eachRow<AchievementUnlockLocal>(reader, QStringLiteral("achievement_unlocks"), [&](const AchievementUnlockLocal &b) {
        AchievementUnlocksCompanion c = b.toCompanion(false);
        c.celebrated = true; // a restored badge is never celebrated again
        conn.execute(unlocks.insertOrIgnore(c));
    });
    const AchievementDaysTable days;
    eachRow<AchievementDayLocal>(reader, QStringLiteral("achievement_days"), [&](const AchievementDayLocal &b) {
        conn.execute(days.insertOrIgnore(b.toCompanion(false)));
    });
    const AchievementCountersTable counters;
    eachRow<AchievementCounterLocal>(reader, QStringLiteral("achievement_counters"), [&](const AchievementCounterLocal &b) {
        // Counters with this prefix are not taken from an archive; whatever this device holds for
        // them stays.
        if (b.key.startsWith(QStringLiteral("retro_")))
            return;
        // Asks the database for each line instead of a snapshot, so a counter written by an
        // earlier line is seen. A missing counter yields no integer, `get_if` returns null and the
        // upsert goes ahead. `key` is quoted because it is an SQL keyword.
        const SqlValue v = conn.selectValue(QStringLiteral("SELECT value FROM achievement_counters WHERE \"key\" = ?"), {sqlText(b.key)});
        if (const qint64 *local = std::get_if<qint64>(&v); local && *local >= b.value)
            return;
        conn.execute(counters.upsert(b.toCompanion(false)));
    });
}

// Restores books, then their sections, then the reading places. Existing books only get a missing
// cover path or author. `inventory` holds the relative paths against which section texts and audio
// are checked.
void restoreBooks(SqlConnection &conn, BackupReader &reader, TableContext &ctx, const QSet<QString> &inventory)
{
    const UserBooksTable books;
    QHash<QString, UserBookLocal> local;
    for (const UserBookLocal &row : conn.selectRows(books, QStringLiteral("SELECT * FROM user_books")))
        local.insert(row.bookKey, row);
    bool anyBook = false;
    eachRow<UserBookLocal>(reader, QStringLiteral("user_books"), [&](const UserBookLocal &b) {
        if (b.bookKey.isEmpty())
            return;
        // Set before the lookup, so an archive whose books are all here already still restores
        // their sections and places.
        anyBook = true;
        const auto it = local.constFind(b.bookKey);
        if (it == local.constEnd()) {
            conn.execute(books.insert(b.toCompanion(true)));
            ++ctx.booksRestored;
            return;
        }
        UserBooksCompanion u;
        bool any = false;
        if (emptyText(it->customCoverPath) && !emptyText(b.customCoverPath)) {
            u.customCoverPath = *b.customCoverPath;
            any = true;
        }
        if (emptyText(it->author) && !emptyText(b.author)) {
            u.author = *b.author;
            any = true;
        }
        if (any)
            conn.execute(books.update(u, SqlFilter::equals(books.bookKey(), sqlText(b.bookKey))));
    });
    // Without a single usable book line, the section and place entries are not read at all.
    if (!anyBook)
        return;

    const BookSectionsTable sections;
    QSet<QString> localSections;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT book_key, section_idx FROM book_sections")))
        localSections.insert(sqlTextOf(row, u"book_key") + QChar(0) + QString::number(sqlIntOf(row, u"section_idx")));
    eachRow<BookSectionLocal>(reader, QStringLiteral("book_sections"), [&](const BookSectionLocal &b) {
        // A section already here is left as it is, including its path and downloaded flag.
        if (localSections.contains(b.bookKey + QChar(0) + QString::number(b.sectionIdx)))
            return;
        const QString textPath = AppPaths::dirName(b.bookKey) + QStringLiteral("/sections/") + QString::number(b.sectionIdx) + QStringLiteral(".txt");
        const bool hasText = inventory.contains(textPath);
        // There is one "audio.json" per book, not per section. If it is present, every new section
        // of that book counts as downloaded, even one without a text, whose `contentPath` is then
        // empty.
        const bool hasAudio = inventory.contains(AppPaths::dirName(b.bookKey) + QStringLiteral("/audio.json"));
        BookSectionsCompanion c;
        c.bookKey = b.bookKey;
        c.sectionIdx = b.sectionIdx;
        c.title = b.title;
        c.cachedAt = b.cachedAt;
        c.contentPath = hasText ? textPath : QString();
        c.isDownloaded = hasText || hasAudio;
        conn.execute(sections.insert(c));
    });

    const BookProgressesTable places;
    QHash<QString, BookProgressLocal> localPlaces;
    for (const BookProgressLocal &row : conn.selectRows(places, QStringLiteral("SELECT * FROM book_progresses")))
        localPlaces.insert(row.bookKey, row);
    // The name looked up here is "book_progress", although the table is called `book_progresses`.
    // It selects the table's spec and must not be changed to match the query above.
    eachRow<BookProgressLocal>(reader, QStringLiteral("book_progress"), [&](const BookProgressLocal &b) {
        const auto it = localPlaces.constFind(b.bookKey);
        if (it == localPlaces.constEnd()) {
            conn.execute(places.insert(b.toCompanion(true)));
            return;
        }
        // The same rule as for novels, with the section index in the role of the chapter index.
        if (!incomingPlaceWins(it->updatedAt, it->sectionIdx, it->scrollPct, b.updatedAt, b.sectionIdx, b.scrollPct))
            return;
        BookProgressesCompanion u;
        u.sectionIdx = b.sectionIdx;
        u.scrollPct = b.scrollPct;
        // The word offset takes no part in the comparison but belongs to the winning place, so it
        // moves with it.
        u.ttsWordOffset = b.ttsWordOffset;
        u.updatedAt = b.updatedAt;
        conn.execute(places.update(u, SqlFilter::equals(places.bookKey(), sqlText(b.bookKey))));
    });
}

void restoreCast(SqlConnection &conn, BackupReader &reader)
{
    const NovelCastMembersTable cast;
    eachRow<NovelCastMemberLocal>(reader, QStringLiteral("novel_cast_members"), [&](const NovelCastMemberLocal &b) {
        // A member already here keeps its values; the insert is then ignored and only the update
        // below can add something.
        conn.execute(cast.insertOrIgnore(b.toCompanion(true)));
        if (!emptyText(b.portraitPath)) {
            NovelCastMembersCompanion u;
            u.portraitPath = *b.portraitPath;
            // The null condition protects a portrait chosen here. For a member just inserted with
            // its portrait, the update matches no row.
            conn.execute(cast.update(u, SqlFilter::equals(cast.novelKey(), sqlText(b.novelKey))
                                            && SqlFilter::equals(cast.characterId(), sqlText(b.characterId))
                                            && SqlFilter::isNull(cast.portraitPath())));
        }
    });
    const SpeakerOverridesTable overrides;
    eachRow<SpeakerOverrideLocal>(reader, QStringLiteral("speaker_overrides"), [&](const SpeakerOverrideLocal &b) {
        // Overrides are written without comparing times, so a backed-up one replaces the local one
        // with the same key.
        conn.execute(overrides.upsert(b.toCompanion(false)));
    });
}

// Glossary terms and character notes come back by their keys; the newer `updatedAt` wins.
template <class Table, class Row>
void restoreNewerByKey(SqlConnection &conn, BackupReader &reader, const QString &tableName,
                       const std::function<QString(const Row &)> &keyOf)
{
    const Table t;
    QHash<QString, QDateTime> local;
    for (const Row &row : conn.selectRows(t, QStringLiteral("SELECT * FROM \"%1\"").arg(t.tableName())))
        local.insert(keyOf(row), row.updatedAt);
    eachRow<Row>(reader, tableName, [&](const Row &b) {
        // A key not yet known is written at once; otherwise the backed-up time must be strictly
        // later, so equal times keep the local row.
        const auto it = local.constFind(keyOf(b));
        if (it != local.constEnd() && !(b.updatedAt > *it))
            return;
        conn.execute(t.upsert(b.toCompanion(false)));
        // Keeps the stored time current for repeated keys. Lines stamped 10:00, 12:00 and 11:00
        // leave the 12:00 row, because the third is compared with the second and not with the old
        // local time.
        local.insert(keyOf(b), b.updatedAt);
    });
}

// Reduces an address to its lower-case host, so differences in path, port, letter case or
// surrounding spaces do not count as another provider. An empty address gives an empty host.
QString hostOf(const QString &address)
{
    return QUrl(address.trimmed()).host().toLower();
}

// The settings live in one row with id 1. An archive without this entry leaves them unchanged, and
// the row is updated, not inserted.
void restoreReaderPrefs(SqlConnection &conn, BackupReader &reader)
{
    const std::optional<QJsonObject> json = reader.readJsonObject(BackupEntry::readerPrefs);
    if (!json)
        return;
    const ReaderPrefsLocal b = ReaderPrefsLocal::fromJson(*json);
    const ReaderPrefsTable t;
    const auto current = conn.selectRows(t, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
    ReaderPrefsCompanion u = b.toCompanion(true);
    u.id = {};
    // Set to empty whatever the archive says, so no offline model is active after the settings are
    // restored.
    u.ttsOfflineActiveModelId = QString();
    u.ttsFilterRulesSyncedAt = std::nullopt;
    // The stored AI key belongs to the local provider: it never follows settings that point at another host.
    if (!current.isEmpty() && hostOf(current.first().aiBaseUrl) != hostOf(b.aiBaseUrl)) {
        // Leaves all three columns out of the update, so the local provider, model and address
        // stay together with the key. Dropping just the address would pair a foreign model name
        // with the local host.
        u.aiProvider = {};
        u.aiModel = {};
        u.aiBaseUrl = {};
    }
    conn.execute(t.update(u, SqlFilter::equals(t.id(), sqlInt(1))));
}

} // namespace

// In the statistics tables an empty device id means this device. With own id "A" and backup id
// "B", "A" becomes empty, "C" stays "C" and an empty id becomes "B", since in the archive it meant
// the device that made it.
QString BackupRestoreService::mapDeviceId(const QString &id, const std::optional<QString> &ownId, const std::optional<QString> &backupId)
{
    if (!id.isEmpty())
        return ownId && id == *ownId ? QString() : id;
    // An empty id stays empty when the archive names no device or was made by this one. If the own
    // id is unknown, the archive's id is used.
    if (backupId && !backupId->isEmpty() && (!ownId || *backupId != *ownId))
        return *backupId;
    return QString();
}

// Runs the steps in an order they depend on: chapters check which novels are in the table, so the
// novels must be written first. Each step reads its local rows when it starts, so the deletes must
// also be done by then.
void BackupRestoreService::restoreTables(SqlConnection &conn, BackupReader &reader, TableContext &ctx)
{
    if (ctx.mode == BackupRestoreMode::replace) {
        // These tables are emptied completely. Tables in neither list, such as those for books,
        // cultivation and achievements, are merged in replace mode too, by the same rules as
        // otherwise.
        static const char *const cleared[] = {"novel_categories", "library_categories", "daily_stats",
                                              "daily_hour_stats", "source_favorites"};
        for (const char *table : cleared)
            conn.execute(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table)));
        // A device-local novel ("local:" key) never comes back from an archive (its rows are passed over), so
        // replacing the library keeps it, with its chapters, place and marks: cleared, it was gone for good.
        static const char *const byNovel[] = {"bookmarks", "highlights", "chapter_notes", "saved_words",
                                              "reading_progress", "chapters", "novels", "novel_cast_members",
                                              "speaker_overrides"};
        // The null test is needed because in SQL a comparison with null is not true: without it,
        // rows that have no novel key would survive the delete.
        for (const char *table : byNovel)
            conn.execute(QStringLiteral("DELETE FROM \"%1\" WHERE novel_key IS NULL OR substr(novel_key, 1, 6) <> 'local:'").arg(QLatin1String(table)));
    }
    // Needed by the statistics steps to attribute rows whose device id is empty. It may be absent,
    // in which case such rows count as this device's own.
    const std::optional<QString> backupId = reader.manifest().crossDeviceId;
    restoreNovels(conn, reader, ctx);
    restoreChapters(conn, reader);
    restoreProgress(conn, reader);
    restoreAnnotations(conn, reader);
    restoreCategories(conn, reader);
    restoreDailyStats(conn, reader, ctx, backupId);
    restoreDailyHourStats(conn, reader);
    restoreCultivation(conn, reader, ctx, backupId);
    restoreAchievements(conn, reader);
    restoreSourceFavorites(conn, reader);
    restoreBooks(conn, reader, ctx, ctx.bookInventory);
    restoreBookCategories(conn, reader);
    restoreCast(conn, reader);
    restoreNewerByKey<NovelGlossaryTermsTable, GlossaryTermLocal>(
        conn, reader, QStringLiteral("novel_glossary_terms"),
        [](const GlossaryTermLocal &g) { return g.novelKey + QChar(0) + g.lang + QChar(0) + g.source; });
    restoreNewerByKey<CharacterNotesTable, CharacterNoteLocal>(
        conn, reader, QStringLiteral("character_notes"),
        [](const CharacterNoteLocal &n) { return n.familyKey + QChar(0) + n.nameKey; });
    if (ctx.restoreReaderPrefs)
        restoreReaderPrefs(conn, reader);
}
