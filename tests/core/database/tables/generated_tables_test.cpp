// The generated table code against a real SQLite database: schema text, defaults, validation before any SQL,
// upserts on the declared conflict targets, updates with absent and present-null fields, and reading rows.

#include "core/database/tables/generated/app_database_schema.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/database/tables/table_rules.h"
#include "memory_db.h"

#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

namespace {

// Checks the table code by building statements, running them on a database and reading the rows
// back. The fixture creates every table of the schema before each test. A test then fills a
// companion, in which each field is absent, NULL or a value, has the table turn it into an
// SqlStatement, runs that and maps the stored rows to typed rows with readAll. Errors arrive in
// two ways: a refused companion or conflict target throws while the statement is being built,
// whereas a broken database constraint makes db.run return false and sets lastError. The
// TableSchema tests look only at declarations and need no database.
class TablesTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so the tables start empty and ids start at 1,
    // which many expectations rely on. A fatal failure here skips the test body.
    void SetUp() override
    {
        for (const GeneratedTable *table : schema.allTables())
            ASSERT_TRUE(db.run(table->createTableSql())) << qPrintable(db.lastError());
    }

    // Reads the whole table as typed rows, by default in insertion order as long as ids grow. The
    // orderBy text becomes part of the SQL, so it has to be a column list and not a value. Callers
    // often take first() at once, which needs at least one stored row.
    template <typename Table>
    auto readAll(const Table &table, const QString &orderBy = QStringLiteral("rowid"))
    {
        // The readRow call inside decltype is not evaluated; it only supplies the element type.
        QList<decltype(table.readRow(SqlRow{}))> out;
        // One mapper is fetched up front and applied to every row of the result.
        const auto map = table.rowMapper();
        for (const SqlRow &row : db.query(QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2").arg(table.tableName(), orderBy)))
            out.append(map(row));
        return out;
    }

    // The ASSERT returns from this helper only. A test whose statement fails is marked as failed
    // but carries on with its next line.
    void runOk(const SqlStatement &statement) { ASSERT_TRUE(db.run(statement)) << qPrintable(db.lastError()); }

    // Text without an offset is taken as local time. It has no fraction of a second either, so the
    // value survives storage in whole seconds.
    static QDateTime at(const char *localIso) { return QDateTime::fromString(QString::fromLatin1(localIso), Qt::ISODateWithMs); }

    AppDatabaseSchema schema;
    MemoryDb db;
};

TEST(TableSchema, CreateStatementsAreTheDeclaredText)
{
    const AppDatabaseSchema schema;
    // The complete text is compared, including column order, defaults and constraints. IF NOT
    // EXISTS leaves an existing table as it is, so a change to one of these texts has no effect on
    // a database that already has the table.
    const QList<QPair<const GeneratedTable *, QString>> cases = {
        {&schema.libraryCategories(),
         R"(CREATE TABLE IF NOT EXISTS "library_categories" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "uuid" TEXT NOT NULL UNIQUE, "name" TEXT NOT NULL, "color" TEXT NOT NULL, "position" INTEGER NOT NULL, "is_hidden" INTEGER NOT NULL DEFAULT 0 CHECK ("is_hidden" IN (0, 1)), "created_at" INTEGER NOT NULL, "client_updated_at" INTEGER NULL, "synced_at" INTEGER NULL, "deleted_at" INTEGER NULL);)"},
        {&schema.novelCategories(),
         R"(CREATE TABLE IF NOT EXISTS "novel_categories" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "novel_key" TEXT NOT NULL, "category_uuid" TEXT NOT NULL, "created_at" INTEGER NOT NULL, "client_updated_at" INTEGER NULL, "synced_at" INTEGER NULL, "deleted_at" INTEGER NULL, UNIQUE ("novel_key", "category_uuid"));)"},
        {&schema.notifications(),
         R"(CREATE TABLE IF NOT EXISTS "notifications" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "type" TEXT NOT NULL, "title" TEXT NOT NULL, "body" TEXT NOT NULL, "payload_json" TEXT NULL, "dedupe_key" TEXT NULL, "created_at" INTEGER NOT NULL, "read_at" INTEGER NULL, UNIQUE ("dedupe_key"));)"},
        {&schema.notificationPrefs(),
         R"(CREATE TABLE IF NOT EXISTS "notification_prefs" ("id" INTEGER NOT NULL, "downloads_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("downloads_enabled" IN (0, 1)), "reading_reminder_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("reading_reminder_enabled" IN (0, 1)), "reading_reminder_hour" INTEGER NOT NULL DEFAULT 20, "new_chapter_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("new_chapter_enabled" IN (0, 1)), "coin_available_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("coin_available_enabled" IN (0, 1)), "feedback_updated_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("feedback_updated_enabled" IN (0, 1)), "community_replies_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("community_replies_enabled" IN (0, 1)), "announcements_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("announcements_enabled" IN (0, 1)), PRIMARY KEY ("id"));)"},
        {&schema.onboardingState(),
         R"(CREATE TABLE IF NOT EXISTS "onboarding_state" ("id" INTEGER NOT NULL, "completed" INTEGER NOT NULL DEFAULT 0 CHECK ("completed" IN (0, 1)), "completed_at" INTEGER NULL, "skipped_at" INTEGER NULL, "did_request_notif_perm" INTEGER NOT NULL DEFAULT 0 CHECK ("did_request_notif_perm" IN (0, 1)), "coach_marks_shown" TEXT NOT NULL DEFAULT '[]', "first_novel_reward_claimed" INTEGER NOT NULL DEFAULT 0 CHECK ("first_novel_reward_claimed" IN (0, 1)), "welcome_novel_seeded_at" INTEGER NULL, PRIMARY KEY ("id"));)"},
        {&schema.importJobs(),
         R"(CREATE TABLE IF NOT EXISTS "import_jobs" ("job_id" TEXT NOT NULL, "status" TEXT NOT NULL, "source_name" TEXT NULL, "error_msg" TEXT NULL, "book_key" TEXT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("job_id"));)"},
        {&schema.sourceFavorites(),
         R"(CREATE TABLE IF NOT EXISTS "source_favorites" ("source_host" TEXT NOT NULL, "position" INTEGER NOT NULL, "added_at" INTEGER NOT NULL, PRIMARY KEY ("source_host"));)"},
        {&schema.librarySyncMeta(),
         R"(CREATE TABLE IF NOT EXISTS "library_sync_meta" ("id" INTEGER NOT NULL, "cursor" INTEGER NULL, PRIMARY KEY ("id"));)"},
        {&schema.pendingLibraryRemovals(),
         R"(CREATE TABLE IF NOT EXISTS "pending_library_removals" ("novel_key" TEXT NOT NULL, "client_updated_at" INTEGER NOT NULL, PRIMARY KEY ("novel_key"));)"},
        {&schema.browserSession(),
         R"(CREATE TABLE IF NOT EXISTS "browser_session" ("id" INTEGER NOT NULL, "last_url" TEXT NOT NULL DEFAULT '', "updated_at" INTEGER NULL, PRIMARY KEY ("id"));)"},
    };
    for (const auto &[table, expected] : cases)
        EXPECT_EQ(table->createTableSql(), expected) << qPrintable(table->tableName());

    // For wide tables only telling fragments are checked. The trailing comma and space in a
    // fragment prove that no further constraint follows on that column.
    const QString novels = schema.novels().createTableSql();
    EXPECT_TRUE(novels.contains(QStringLiteral(R"("novel_key" TEXT NOT NULL UNIQUE, )")));
    EXPECT_TRUE(novels.contains(QStringLiteral(R"("tags" TEXT NOT NULL DEFAULT '[]', )")));
    // NULL passes this CHECK although it is not in the list: NULL IN (0, 1) is NULL, and SQLite
    // rejects a row only when the check comes out as zero.
    EXPECT_TRUE(novels.contains(QStringLiteral(R"("ai_enabled" INTEGER NULL CHECK ("ai_enabled" IN (0, 1)), )")));
    // Keys over several columns are written as a table constraint after the last column, hence the
    // endsWith.
    EXPECT_TRUE(schema.chapters().createTableSql().endsWith(QStringLiteral(R"(, UNIQUE ("novel_key", "idx"));)")));
    EXPECT_TRUE(schema.novelDownloadPrefs().createTableSql().endsWith(QStringLiteral(R"(, PRIMARY KEY ("novel_key"));)")));
    EXPECT_TRUE(schema.readingProgress().createTableSql().contains(QStringLiteral(R"("scroll_percent" REAL NOT NULL DEFAULT 0.0)")));

    const QString prefs = schema.readerPrefs().createTableSql();
    EXPECT_TRUE(prefs.startsWith(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "reader_prefs" ("id" INTEGER NOT NULL, "font_size" REAL NOT NULL DEFAULT 20.0, )")));
    EXPECT_TRUE(prefs.contains(QStringLiteral(R"("theme" TEXT NOT NULL DEFAULT 'light', )")));
    EXPECT_TRUE(prefs.contains(QStringLiteral(R"("rsvp_auto_next" INTEGER NOT NULL DEFAULT 1 CHECK ("rsvp_auto_next" IN (0, 1)), )")));
    EXPECT_TRUE(prefs.endsWith(QStringLiteral(R"("visible_reader_actions_json" TEXT NOT NULL DEFAULT '', PRIMARY KEY ("id"));)")));
    // With 102 columns this table does not fit a single 64-bit column mask; the test on the widest
    // table further down builds on that.
    EXPECT_EQ(schema.readerPrefs().columns().size(), 102);
    // The negative default is written as a bare number, not as quoted text.
    EXPECT_TRUE(schema.novelCastMembers().createTableSql().contains(QStringLiteral(R"("last_seen_chapter" INTEGER NOT NULL DEFAULT -1, )")));
    EXPECT_TRUE(schema.dailyStats().createTableSql().endsWith(QStringLiteral(R"(, PRIMARY KEY ("device_id", "day_key", "novel_key"));)")));
    EXPECT_TRUE(schema.aiChapterArtifacts().createTableSql().endsWith(QStringLiteral(R"(, UNIQUE ("novel_key", "chapter_idx", "kind", "lang"));)")));
    EXPECT_EQ(schema.coinTransactions().createTableSql(),
              QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "coin_transactions" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "delta" INTEGER NOT NULL, "reason" TEXT NOT NULL, "ref_id" TEXT NULL, "idempotency_key" TEXT NOT NULL, "created_at" INTEGER NOT NULL, "sync_state" TEXT NOT NULL DEFAULT 'pending');)"));
}

TEST(TableSchema, AllTablesInSchemaOrderSameObjectsEachTime)
{
    const AppDatabaseSchema schema;
    // The pointers refer to tables owned by the schema object, so they may be used only while that
    // object lives.
    const QList<const GeneratedTable *> first = schema.allTables();
    QStringList names;
    for (const GeneratedTable *table : first)
        names.append(table->tableName());
    EXPECT_EQ(names, QStringList({
                         "novels", "chapters", "reading_progress", "download_jobs", "highlights", "reader_prefs",
                         "bookmarks", "audio_bookmarks", "onboarding_state", "coin_wallet", "coin_transactions",
                         "daily_stats", "daily_hour_stats", "notification_prefs", "notifications",
                         "installed_tts_models", "user_books", "book_sections", "book_progresses", "import_jobs",
                         "source_favorites", "library_sync_meta", "pending_library_removals", "library_categories",
                         "novel_categories", "book_categories", "saved_words", "ai_chapter_artifacts",
                         "term_rule_sets", "novel_ai_prefs", "novel_download_prefs", "chapter_reads",
                         "browser_session", "cultivation_days", "cultivation_credits", "cultivation_state",
                         "chapter_notes", "linked_folders", "linked_folder_files", "novel_cast_members",
                         "speaker_overrides", "achievement_unlocks", "achievement_days", "achievement_counters",
                         "novel_glossary_terms", "story_questions", "story_codex_profiles", "character_notes",
                         "ai_meta_sync", "remote_books", "pending_book_removals", "ad_free_state"}));
    // Comparing the lists compares pointers: a second call has to hand out the same objects and
    // not equal copies. The next line ties the first pointer to the accessor's own object.
    EXPECT_EQ(schema.allTables(), first);
    EXPECT_EQ(first.first(), &schema.novels());
}

TEST(TableSchema, KeysAndRequiredColumnsFollowTheDeclarations)
{
    const AppDatabaseSchema schema;
    // Keys are expressed in SQL column names, unlike the failing members of a refused write, which
    // use the field names.
    EXPECT_EQ(schema.novels().primaryKey(), QStringList{"id"});
    EXPECT_EQ(schema.chapters().uniqueKeys(), QList<QStringList>{QStringList({"novel_key", "idx"})});
    EXPECT_EQ(schema.importJobs().primaryKey(), QStringList{"job_id"});
    // For chapters the conflict target is the unique pair and not the primary key id. A writer
    // knows the novel and the index, but not the id that the database gave out.
    EXPECT_EQ(ChaptersTable::writerConflictTarget(), QStringList({"novel_key", "idx"}));
    EXPECT_EQ(ReadingProgressTable::writerConflictTarget(), QStringList{"novel_key"});
    EXPECT_EQ(DownloadJobsTable::writerConflictTarget(), QStringList{"job_id"});
    EXPECT_EQ(NovelDownloadPrefsTable::writerConflictTarget(), QStringList{"novel_key"});

    // A single integer primary key is the row id: never required. A text key is.
    EXPECT_FALSE(schema.notificationPrefs().id().info->requiredOnInsert);
    EXPECT_FALSE(schema.novels().id().info->requiredOnInsert);
    EXPECT_TRUE(schema.sourceFavorites().sourceHost().info->requiredOnInsert);
    // An insert may leave this column out; the row then reads back with an empty cover URL, as the
    // test on defaults shows.
    EXPECT_FALSE(schema.novels().coverUrl().info->requiredOnInsert);
    EXPECT_EQ(schema.novels().novelKey().info->jsonKey, QStringLiteral("novel_key"));
}

TEST(TableSchema, AliasRecordsItsNameAndDiffersFromThePlainTable)
{
    const AppDatabaseSchema schema;
    // In an SQLite upsert, "excluded" names the row that could not be inserted. Columns taken from
    // the alias carry that name as their table name, while tableName() goes on naming the real
    // table.
    const ChaptersTable excluded = schema.chapters().createAlias(QStringLiteral("excluded"));
    EXPECT_EQ(excluded.aliasName(), QStringLiteral("excluded"));
    EXPECT_EQ(excluded.tableName(), QStringLiteral("chapters"));
    EXPECT_EQ(excluded.idx().tableName, QStringLiteral("excluded"));
    EXPECT_EQ(schema.chapters().idx().tableName, QStringLiteral("chapters"));
    // The alias takes part in equality, so the aliased and the plain table differ although both
    // describe chapters. Two unaliased objects are equal and must therefore have equal hashes to
    // work as keys in Qt's hash containers.
    EXPECT_NE(excluded, schema.chapters());
    EXPECT_EQ(ChaptersTable(), schema.chapters());
    EXPECT_EQ(qHash(ChaptersTable()), qHash(schema.chapters()));
}

TEST_F(TablesTest, NovelInsertedWithRequiredValuesOnlyGetsTheDefaults)
{
    const QDateTime added = at("2026-03-01T10:00:00");
    // The second date is the epoch itself, which must be stored as the number 0 and not be taken
    // for a missing value.
    runOk(schema.novels().insert(NovelsCompanion::insert("k1", "Title", "Author", added, QDateTime::fromSecsSinceEpoch(0))));
    // Plain SQL shows the stored forms, which the typed row would hide: the list as JSON text, the
    // date as seconds and the boolean as 0. std::get throws if a column holds another type.
    const QList<SqlRow> raw = db.query(QStringLiteral("SELECT tags, last_read_at, is_byo_html FROM novels"));
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(std::get<QString>(raw[0].value(u"tags")), QStringLiteral("[]"));
    EXPECT_EQ(std::get<qint64>(raw[0].value(u"last_read_at")), 0);
    EXPECT_EQ(std::get<qint64>(raw[0].value(u"is_byo_html")), 0);

    const NovelLocal novel = readAll(schema.novels()).first();
    EXPECT_EQ(novel.id, 1);
    EXPECT_EQ(novel.coverUrl, QString());
    EXPECT_EQ(novel.sourceUrl, QString());
    EXPECT_EQ(novel.synopsis, QString());
    EXPECT_EQ(novel.chapterCount, 0);
    EXPECT_EQ(novel.newChapterCount, 0);
    EXPECT_EQ(novel.status, QStringLiteral("ongoing"));
    EXPECT_EQ(novel.tags, QStringList());
    EXPECT_FALSE(novel.isByoHtml);
    // Each optional is tested for presence, not for its content, so an aiEnabled holding false
    // would also fail this line.
    EXPECT_FALSE(novel.cdnCoverUrl || novel.customTitle || novel.sourceVariants || novel.aiEnabled
                 || novel.unlockCount || novel.customTags || novel.shelfPosition || novel.shelfPositionSyncedAt);
    EXPECT_EQ(novel.addedAt, added);
    EXPECT_EQ(novel.lastReadAt, QDateTime::fromSecsSinceEpoch(0, Qt::LocalTime));
    // QDateTime equality compares moments and ignores the time spec, so local time needs a check
    // of its own.
    EXPECT_EQ(novel.lastReadAt.timeSpec(), Qt::LocalTime);

    // A second row with the same novel key breaks UNIQUE.
    EXPECT_FALSE(db.run(schema.novels().insert(NovelsCompanion::insert("k1", "T", "A", added, added))));
    // The refusal comes from SQLite at run time, since the companion is complete and passes
    // validation.
    EXPECT_TRUE(db.lastError().contains(QStringLiteral("UNIQUE")));
}

TEST_F(TablesTest, ValidationRefusesBeforeAnySqlAndNamesEveryFailingMember)
{
    struct Case
    {
        const char *what;
        // The build is deferred in a function because it is expected to throw; built directly in
        // the list, the first case would end the test.
        std::function<SqlStatement()> build;
        QStringList failing;
    };
    const QDateTime now = at("2026-03-01T10:00:00");
    // Each case pairs a build with the exact members it must report. Absent required fields and
    // explicit NULLs both count, and one error lists all of them instead of stopping at the first.
    const QList<Case> cases = {
        {"novel without required values", [&] { NovelsCompanion c; c.title = QStringLiteral("T"); return schema.novels().insert(c); },
         {"novelKey", "author", "addedAt", "lastReadAt"}},
        {"chapter given NULL for a NOT NULL column",
         [&] { return schema.chapters().insert(ChaptersCompanion::insert("k", 0, "t", now).withContentPath(std::nullopt)); },
         {"contentPath"}},
        {"list column given NULL", [&] { return schema.novels().insert(NovelsCompanion::insert("k", "t", "a", now, now).withTags(std::nullopt)); },
         {"tags"}},
        {"row with an invalid date-time", [&] { ChapterReadLocal r; r.novelKey = "k"; return schema.chapterReads().insert(r); },
         {"updatedAt"}},
        {"update giving NULL to a NOT NULL column",
         [&] { ReadingProgressCompanion c; c.chapterIdx = std::nullopt; c.novelKey = std::nullopt;
               // The companion nulls chapterIdx before novelKey, yet the report has novelKey
               // first: members come in column order, not in the order of assignment.
               return schema.readingProgress().update(c, SqlFilter()); },
         {"novelKey", "chapterIdx"}},
        {"upsert whose conflict update nulls a column",
         [&] { DownloadJobsCompanion update; update.status = std::nullopt;
               // The insert part is complete here, so the refusal can stem only from the companion
               // for the conflict update. Both parts of an upsert are validated.
               return schema.downloadJobs().upsert(DownloadJobsCompanion::insert("j", "k", 0, 9), DownloadJobsTable::writerConflictTarget(), update); },
         {"status"}},
        {"job without its range", [&] { DownloadJobsCompanion c; c.jobId = QStringLiteral("j"); c.novelKey = QStringLiteral("k"); return schema.downloadJobs().insert(c); },
         {"chStart", "chEnd"}},
        {"pending removal without its time", [&] { PendingLibraryRemovalsCompanion c; c.novelKey = QStringLiteral("k"); return schema.pendingLibraryRemovals().insert(c); },
         {"clientUpdatedAt"}},
    };
    for (const Case &c : cases) {
        // The try block sits inside the loop so that one case which builds without throwing is
        // reported by name and the others still run.
        try {
            const SqlStatement statement = c.build();
            ADD_FAILURE() << c.what << ": built " << qPrintable(statement.sql);
        } catch (const InvalidDataError &error) {
            EXPECT_EQ(error.failingMembers(), c.failing) << c.what;
            EXPECT_TRUE(error.message().contains(c.failing.first())) << c.what;
        }
    }
    for (const GeneratedTable *table : schema.allTables())
        EXPECT_EQ(db.count(table->tableName()), 0) << qPrintable(table->tableName());

    // The same companion that lacks required columns is a valid update; tables whose columns all have defaults
    // require nothing.
    NovelsCompanion partial;
    partial.title = QStringLiteral("T");
    // Without the second argument the companion is checked as an update, where absent fields are
    // fine. With true it is checked as an insert, and the missing required columns make it
    // invalid.
    EXPECT_TRUE(schema.novels().validateWrite(partial).isValid());
    EXPECT_FALSE(schema.novels().validateWrite(partial, true).isValid());
    EXPECT_TRUE(schema.notificationPrefs().validateWrite(NotificationPrefsCompanion{}, true).isValid());
    EXPECT_TRUE(schema.librarySyncMeta().validateWrite(LibrarySyncMetaCompanion{}, true).isValid());
    LibrarySyncMetaCompanion nullId;
    // Absent and NULL are different states. An absent id lets the database choose one, so the
    // empty companion above is valid, while an explicit NULL is refused.
    nullId.id = std::nullopt;
    EXPECT_EQ(schema.librarySyncMeta().validateWrite(nullId, true).failingMembers(), QStringList{"id"});
}

TEST_F(TablesTest, ChapterListRefreshUpsertKeepsTheStoredBody)
{
    const QDateTime first = at("2026-03-01T10:00:00");
    const QDateTime later = at("2026-03-02T11:00:00");
    // This row stands for a chapter whose body has been downloaded already; the later refresh must
    // leave contentPath, isDownloaded and variant alone.
    runOk(schema.chapters().insert(ChaptersCompanion::insert("n", 0, "Chapter 1", first)
                                       .withContentPath(QStringLiteral("n/0.txt"))
                                       .withIsDownloaded(true)
                                       .withVariant(QStringLiteral("webplus"))));
    // Same index under another novel: it must stay untouched, which shows that the conflict is
    // found on the pair and not on idx alone.
    runOk(schema.chapters().insert(ChaptersCompanion::insert("other", 0, "Same index, other novel", first)));

    // New rows get the whole companion; existing rows only title and cached_at.
    for (qint64 idx : {0, 1}) {
        // Index 0 already exists and takes the conflict path; index 1 is new and is inserted in
        // full. The empty content path given here would wipe "n/0.txt" if the whole companion were
        // also used as the update.
        const ChaptersCompanion insert = ChaptersCompanion::insert("n", idx, QStringLiteral("Real %1").arg(idx + 1), later)
                                             .withContentPath(QString())
                                             .withIsDownloaded(false);
        // Only fields set on this companion end up in the update, so a field added here overwrites
        // stored values on each refresh.
        ChaptersCompanion onConflict;
        onConflict.title = insert.title;
        onConflict.cachedAt = insert.cachedAt;
        runOk(schema.chapters().upsert(insert, ChaptersTable::writerConflictTarget(), onConflict));
    }
    const QList<ChapterLocal> rows = readAll(schema.chapters(), QStringLiteral("novel_key, idx"));
    ASSERT_EQ(rows.size(), 3);
    // The id is still 1, so the conflicting row was updated in place and not deleted and inserted
    // again.
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].title, QStringLiteral("Real 1"));
    EXPECT_EQ(rows[0].cachedAt, later);
    EXPECT_EQ(rows[0].contentPath, QStringLiteral("n/0.txt"));
    EXPECT_TRUE(rows[0].isDownloaded);
    EXPECT_EQ(rows[0].variant, QStringLiteral("webplus"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Real 2"));
    EXPECT_FALSE(rows[1].isDownloaded);
    EXPECT_EQ(rows[2].novelKey, QStringLiteral("other"));

    // A plain insert of an existing (novel_key, idx) breaks the unique key.
    EXPECT_FALSE(db.run(schema.chapters().insert(ChaptersCompanion::insert("n", 1, "dup", later))));
    // A conflict target that is no key of the table is refused before any SQL.
    EXPECT_THROW(schema.chapters().upsert(ChaptersCompanion::insert("n", 1, "x", later), {"title"}), TableError);
    // Part of a key is refused as well: novel_key alone is not unique in chapters, so it cannot
    // identify the row in conflict.
    EXPECT_THROW(schema.chapters().upsert(ChaptersCompanion::insert("n", 1, "x", later), {"novel_key"}), TableError);
}

TEST_F(TablesTest, UpsertsOnEachTablesKeyUpdateOnlyTheGivenColumns)
{
    const QDateTime t1 = at("2026-03-01T10:00:00");
    const QDateTime t2 = at("2026-03-01T10:05:00");

    // Reading progress on novel_key: a later save keeps synced_at.
    runOk(schema.readingProgress().insert(ReadingProgressCompanion::insert("n", t1).withSyncedAt(t1)));
    // The client time is handed over in UTC and compared with the local t2 further down; the two
    // are equal because they denote the same moment.
    const ReadingProgressCompanion save = ReadingProgressCompanion::insert("n", t2).withChapterIdx(7).withScrollPercent(0.5).withClientUpdatedAt(t2.toUTC());
    // With no separate update companion, the conflict update writes the fields present in the
    // insert. syncedAt is absent from this save, so the stored t1 stays.
    runOk(schema.readingProgress().upsert(save, ReadingProgressTable::writerConflictTarget()));
    const ReadingProgressLocal progress = readAll(schema.readingProgress()).first();
    EXPECT_EQ(progress.id, 1);
    EXPECT_EQ(progress.chapterIdx, 7);
    EXPECT_DOUBLE_EQ(progress.scrollPercent, 0.5);
    EXPECT_EQ(progress.syncedAt, t1);
    EXPECT_EQ(progress.clientUpdatedAt, t2);

    // Single-row table: changing one switch leaves the others; a missing row is created with defaults.
    NotificationPrefsCompanion one;
    one.id = 1;
    one.announcementsEnabled = false;
    // Without a target, the upsert conflicts on the primary key. No row exists yet, so this one
    // inserts, and the switches not given take their defaults.
    runOk(schema.notificationPrefs().upsert(one));
    NotificationPrefsCompanion hour;
    hour.id = 1;
    // The companion carries no announcementsEnabled, so the false written before must survive this
    // second upsert.
    hour.readingReminderHour = 7;
    runOk(schema.notificationPrefs().upsert(hour));
    const NotificationPrefsLocal prefs = readAll(schema.notificationPrefs()).first();
    EXPECT_EQ(prefs.id, 1);
    EXPECT_FALSE(prefs.announcementsEnabled);
    EXPECT_EQ(prefs.readingReminderHour, 7);
    EXPECT_TRUE(prefs.feedbackUpdatedEnabled);
    EXPECT_TRUE(prefs.downloadsEnabled);

    // Seeding the sync marker twice keeps a cursor written in between.
    LibrarySyncMetaCompanion seed;
    seed.id = 1;
    // The seed holds nothing but the key. On a conflict there is no other column to change, so the
    // same call may be repeated at any time.
    runOk(schema.librarySyncMeta().upsert(seed));
    LibrarySyncMetaCompanion cursor;
    cursor.cursor = t1;
    // The cursor is written between the two seeds; had the second one replaced the row, it would
    // be lost again.
    runOk(schema.librarySyncMeta().update(cursor, SqlFilter::equals(schema.librarySyncMeta().id(), sqlInt(1))));
    runOk(schema.librarySyncMeta().upsert(seed));
    EXPECT_EQ(readAll(schema.librarySyncMeta()).first().cursor, t1);
    // With no column given, an insert gets a fresh id.
    runOk(schema.librarySyncMeta().insert(LibrarySyncMetaCompanion{}));
    // The table already holds id 1, and SQLite gives a new row the largest id plus one, so 2.
    EXPECT_EQ(db.lastInsertRowId(), 2);

    // A service job reported again keeps its row and id; only progress, status and batch change.
    const DownloadJobsCompanion job = DownloadJobsCompanion::insert("job-1", "n", 0, 99).withTotal(100).withStatus(QStringLiteral("queued"));
    // No such job is stored yet, so the whole companion is inserted and the conflict update plays
    // no part.
    runOk(schema.downloadJobs().upsert(job, DownloadJobsTable::writerConflictTarget(), serverJobConflictUpdate(job)));
    // The same job id comes back with a different novel, range and total. These must be ignored:
    // the row keeps novel "n", end 99 and total 100, while progress 40, status "running" and batch
    // "b" are taken over.
    const DownloadJobsCompanion again = DownloadJobsCompanion::insert("job-1", "other", 5, 6).withTotal(2).withProgress(40).withStatus(QStringLiteral("running")).withBatchId(QStringLiteral("b"));
    runOk(schema.downloadJobs().upsert(again, DownloadJobsTable::writerConflictTarget(), serverJobConflictUpdate(again)));
    const DownloadJobLocal stored = readAll(schema.downloadJobs()).first();
    EXPECT_EQ(db.count(QStringLiteral("download_jobs")), 1);
    EXPECT_EQ(stored.id, 1);
    EXPECT_EQ(stored.novelKey, QStringLiteral("n"));
    EXPECT_EQ(stored.chEnd, 99);
    EXPECT_EQ(stored.total, 100);
    EXPECT_EQ(stored.progress, 40);
    EXPECT_EQ(stored.status, QStringLiteral("running"));
    EXPECT_EQ(stored.batchId, QStringLiteral("b"));
    EXPECT_EQ(stored.orchestration, QStringLiteral("server"));

    // Text primary key: the plain upsert replaces the values; a plain insert breaks the key.
    runOk(schema.novelDownloadPrefs().upsert(NovelDownloadPrefsCompanion::insert("n", t1).withAhead(5)));
    // The given NULL overwrites the stored 5, whereas keepBehind was not set in either call and is
    // NULL because nobody wrote it.
    runOk(schema.novelDownloadPrefs().upsert(NovelDownloadPrefsCompanion::insert("n", t2).withAhead(std::nullopt).withAutoNew(true)));
    const NovelDownloadPrefLocal downloadPrefs = readAll(schema.novelDownloadPrefs()).first();
    EXPECT_EQ(downloadPrefs.ahead, std::nullopt);
    EXPECT_EQ(downloadPrefs.autoNew, true);
    EXPECT_EQ(downloadPrefs.keepBehind, std::nullopt);
    EXPECT_EQ(downloadPrefs.updatedAt, t2);
    // The same values that the upsert accepted fail as a plain insert, since "n" is already a key.
    EXPECT_FALSE(db.run(schema.novelDownloadPrefs().insert(NovelDownloadPrefsCompanion::insert("n", t2))));

    // Two removals of one novel leave one pending row holding the later time.
    runOk(schema.pendingLibraryRemovals().upsert(PendingLibraryRemovalsCompanion::insert("n", t1)));
    runOk(schema.pendingLibraryRemovals().upsert(PendingLibraryRemovalsCompanion::insert("n", t2)));
    // The whole table is compared with one expected row, which checks the row count and the
    // replaced time at once.
    EXPECT_EQ(readAll(schema.pendingLibraryRemovals()), QList<PendingLibraryRemovalLocal>({{QStringLiteral("n"), t2}}));
}

TEST_F(TablesTest, InsertOrIgnoreDeduplicatesNotificationsByKeyOnly)
{
    const QDateTime now = at("2026-03-01T10:00:00");
    const NotificationsCompanion entry = NotificationsCompanion::insert("newChapter", "Title", "Body", now)
                                             .withDedupeKey(QStringLiteral("novel:k:total:12"));
    runOk(schema.notifications().insertOrIgnore(entry));
    // One changed row proves that this insert took effect and was not ignored.
    EXPECT_EQ(db.changes(), 1);
    NotificationsCompanion read;
    read.readAt = now;
    // Marking the row as read makes a later replacement visible: if the repeated insert rewrote
    // the row, readAt would be gone.
    runOk(schema.notifications().update(read, SqlFilter::equals(schema.notifications().id(), sqlInt(1))));

    // withTitle returns a changed copy and leaves entry alone. The key is the same as before, so
    // the insert is dropped without an error and changes no row.
    runOk(schema.notifications().insertOrIgnore(entry.withTitle(QStringLiteral("Again"))));
    EXPECT_EQ(db.changes(), 0);
    runOk(schema.notifications().insertOrIgnore(NotificationsCompanion::insert("announcement", "a", "b", now)));
    // This entry equals the one before it and has no dedupe key. SQLite treats NULLs in a UNIQUE
    // constraint as distinct, so both are stored and the table ends up with three rows.
    runOk(schema.notifications().insertOrIgnore(NotificationsCompanion::insert("announcement", "a", "b", now)));

    const QList<NotificationLocal> rows = readAll(schema.notifications());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].title, QStringLiteral("Title"));
    EXPECT_EQ(rows[0].readAt, now);
    EXPECT_EQ(rows[1].dedupeKey, std::nullopt);
    EXPECT_EQ(rows[2].dedupeKey, std::nullopt);
    EXPECT_EQ(rows[2].payloadJson, std::nullopt);
}

TEST_F(TablesTest, UpdateSetsPresentNullAndLeavesAbsentColumnsAlone)
{
    const QDateTime now = at("2026-03-01T10:00:00");
    runOk(schema.chapters().insert(ChaptersCompanion::insert("n", 3, "t", now)
                                       .withCustomTitle(QStringLiteral("Mine"))
                                       .withSourceChapterUrl(QStringLiteral("https://x/3"))));
    ChaptersCompanion clear;
    // Assigning nullopt marks the field as present with NULL, so the update writes NULL. The
    // fields left alone are absent and do not appear in the statement.
    clear.customTitle = std::nullopt;
    // Both conditions together select one chapter, since the pair is unique.
    const SqlFilter where = SqlFilter::equals(schema.chapters().novelKey(), sqlText("n")) && SqlFilter::equals(schema.chapters().idx(), sqlInt(3));
    runOk(schema.chapters().update(clear, where));
    const ChapterLocal row = readAll(schema.chapters()).first();
    EXPECT_EQ(row.customTitle, std::nullopt);
    EXPECT_EQ(row.sourceChapterUrl, QStringLiteral("https://x/3"));

    // A row handed to an update writes every non-null field.
    ChapterLocal changed = row;
    changed.title = QStringLiteral("renamed");
    runOk(schema.chapters().update(changed, SqlFilter::equals(schema.chapters().id(), sqlInt(row.id))));
    // Null fields of a row are left out of the update. The equality holds because customTitle was
    // NULL in the table already; clearing a column takes a companion with an explicit NULL.
    EXPECT_EQ(readAll(schema.chapters()).first(), changed);

    runOk(schema.chapters().deleteWhere(SqlFilter::equals(schema.chapters().novelKey(), sqlText("n"))));
    EXPECT_EQ(db.count(QStringLiteral("chapters")), 0);
    // A companion without any field gives the update nothing to set, which is an error and not a
    // silent no-op.
    EXPECT_THROW(schema.chapters().update(ChaptersCompanion{}, where), TableError);
}

TEST_F(TablesTest, FiltersSelectTheRowsOfDeletesAndUpdates)
{
    const QDateTime now = at("2026-03-01T10:00:00");
    for (qint64 idx = 0; idx < 45; ++idx)
        runOk(schema.chapters().insert(ChaptersCompanion::insert("n", idx, QStringLiteral("c%1").arg(idx), now)));
    // Index 44 lies in the range deleted next, but under another novel, so the row shows whether
    // the novel condition is applied.
    runOk(schema.chapters().insert(ChaptersCompanion::insert("other", 44, "kept", now)));
    const ChaptersTable &chapters = schema.chapters();

    // Saving a 40-chapter list deletes the novel's rows from index 40 on.
    runOk(chapters.deleteWhere(SqlFilter::equals(chapters.novelKey(), sqlText("n"))
                               && SqlFilter::compare(chapters.idx(), SqlFilter::Compare::GreaterOrEqual, sqlInt(40))));
    // 46 rows were stored and the indexes 40 to 44 of "n" are gone, which leaves 41, the other
    // novel's row included.
    EXPECT_EQ(db.count(QStringLiteral("chapters")), 41);

    ChaptersCompanion downloaded;
    downloaded.isDownloaded = true;
    // The two indexes match chapters 2 and 5 of "n", and the second condition adds the other
    // novel's row: three in all.
    runOk(chapters.update(downloaded, SqlFilter::in(chapters.idx(), {sqlInt(2), sqlInt(5)})
                                          || SqlFilter::equals(chapters.novelKey(), sqlText("other"))));
    EXPECT_EQ(db.query(QStringLiteral("SELECT idx FROM chapters WHERE is_downloaded = 1 ORDER BY idx")).size(), 3);
    // An empty list matches no row. It must not collapse into an empty filter, which would delete
    // the whole table.
    runOk(chapters.deleteWhere(SqlFilter::in(chapters.idx(), {})));
    EXPECT_EQ(db.count(QStringLiteral("chapters")), 41);
    // An empty filter stands for all rows, so joining it to another condition with OR still means
    // all rows, and the result is empty too.
    EXPECT_TRUE((SqlFilter() || SqlFilter::isNull(chapters.variant())).isEmpty());
}

TEST_F(TablesTest, ValuesAreBoundNeverSplicedIntoTheSql)
{
    // The text would close a string literal and a value list, and it ends in a double quote, as
    // used around column names. If it were pasted into a statement, the SQL would change its
    // meaning.
    const QString hostile = QStringLiteral("x'); DROP TABLE novels; --\"");
    const QDateTime now = at("2026-03-01T10:00:00");
    // The same text goes in as a key, a title and a list element, so the JSON encoding of the list
    // is covered as well.
    const SqlStatement insert = schema.novels().insert(NovelsCompanion::insert(hostile, hostile, "a", now, now).withTags(QStringList{hostile}));
    EXPECT_FALSE(insert.sql.contains(QStringLiteral("DROP")));
    runOk(insert);
    const NovelLocal row = readAll(schema.novels()).first();
    EXPECT_EQ(row.novelKey, hostile);
    EXPECT_EQ(row.tags, QStringList{hostile});
    const SqlFilter filter = SqlFilter::equals(schema.novels().novelKey(), sqlText(hostile));
    // A filter likewise holds placeholders in its SQL and keeps the value apart from it.
    EXPECT_FALSE(filter.sql().contains(QStringLiteral("DROP")));
    runOk(schema.novels().deleteWhere(filter));
    EXPECT_EQ(db.count(QStringLiteral("novels")), 0);

    // A null QString in a NOT NULL text column is the empty text, never NULL.
    runOk(schema.novels().insert(NovelsCompanion::insert("k2", QString(), QString(), now, now)));
    // Qt treats a null and an empty QString as equal, so this comparison alone would not tell them
    // apart. The proof is the insert above, which would have broken NOT NULL if a NULL had been
    // bound.
    EXPECT_EQ(readAll(schema.novels()).first().title, QString(""));
}

TEST_F(TablesTest, BooleanColumnsRefuseValuesOtherThanZeroAndOne)
{
    // Raw SQL is used because a companion's boolean field cannot hold a 2. The row count supplies
    // a fresh key for each call ("n0", "n1", "n2" and so on), so a failure cannot come from a
    // repeated key.
    const auto insertAutoNew = [&](const SqlValue &value) {
        return db.run(SqlStatement{QStringLiteral("INSERT INTO novel_download_prefs (novel_key, auto_new, updated_at) VALUES (?, ?, 0)"),
                                   {sqlText(QStringLiteral("n%1").arg(db.count(QStringLiteral("novel_download_prefs")))), value}});
    };
    EXPECT_TRUE(insertAutoNew(sqlInt(0)));
    EXPECT_TRUE(insertAutoNew(sqlInt(1)));
    EXPECT_TRUE(insertAutoNew(sqlNull()));
    EXPECT_FALSE(insertAutoNew(sqlInt(2)));
    // The message confirms that the 2 was stopped by the CHECK and not by another constraint.
    EXPECT_TRUE(db.lastError().contains(QStringLiteral("CHECK")));
}

TEST_F(TablesTest, ReadRowHonoursPrefixesAndRefusesBadStoredValues)
{
    const QDateTime now = at("2026-03-01T10:00:00");
    runOk(schema.novels().insert(NovelsCompanion::insert("n", "Novel", "A", now, now)));
    runOk(schema.readingProgress().insert(ReadingProgressCompanion::insert("n", now).withChapterIdx(4)));

    sqlite3_stmt *stmt = nullptr;
    // The join returns the progress columns under names starting with "p." and adds a plain
    // chapter_idx holding text. That decoy makes a read that ignores the prefix fail instead of
    // passing by chance.
    ASSERT_EQ(sqlite3_prepare_v2(db.handle(),
                                 "SELECT n.novel_key AS \"n.novel_key\", n.title AS \"n.title\", p.id AS \"p.id\", "
                                 "p.novel_key AS \"p.novel_key\", p.chapter_idx AS \"p.chapter_idx\", "
                                 "p.scroll_percent AS \"p.scroll_percent\", p.updated_at AS \"p.updated_at\", "
                                 "p.client_updated_at AS \"p.client_updated_at\", p.synced_at AS \"p.synced_at\", "
                                 "'wrong' AS chapter_idx FROM novels n JOIN reading_progress p USING (novel_key)",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    // Column positions are looked up once on the prepared statement, before the first step, and
    // can then serve for each row of the result.
    const StatementColumns columns = schema.readingProgress().statementColumns(stmt, QStringLiteral("p"));
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // Both ways of reading need the statement to stand on a row, so they come after the step and
    // before the finalize. The results are compared only afterwards.
    const SqlRow row = readResultRow(stmt);
    const ReadingProgressLocal fromStatement = schema.readingProgress().readRow(stmt, columns);
    sqlite3_finalize(stmt);

    // The prefix is given without its dot: "p" finds the column named "p.chapter_idx".
    const ReadingProgressLocal fromMap = schema.readingProgress().readRow(row, QStringLiteral("p"));
    EXPECT_EQ(fromMap.chapterIdx, 4);
    EXPECT_EQ(fromMap.novelKey, QStringLiteral("n"));
    // Reading by statement and reading by map have to agree field by field.
    EXPECT_EQ(fromMap, fromStatement);
    // Without the prefix the plain chapter_idx is text, and the other NOT NULL columns are missing.
    EXPECT_THROW(schema.readingProgress().readRow(row), RowReadError);

    SqlRow nullKey;
    nullKey.append(QStringLiteral("id"), sqlInt(1));
    nullKey.append(QStringLiteral("novel_key"), sqlNull());
    nullKey.append(QStringLiteral("updated_at"), sqlInt(5));
    try {
        schema.readingProgress().readRow(nullKey);
        ADD_FAILURE() << "a NULL novel_key was read";
    } catch (const RowReadError &error) {
        // The error names the offending column, so a bad stored value can be traced.
        EXPECT_TRUE(error.message().contains(QStringLiteral("novel_key")));
    }
    SqlRow textNumber = nullKey;
    textNumber = SqlRow();
    // Values of another storage type are converted where that is possible: the text "12" reads as
    // 12, the real 3.9 loses its fraction and reads as 3, and the integer 1 in a real column reads
    // as 1.0.
    textNumber.append(QStringLiteral("id"), sqlText(QStringLiteral("12")));
    textNumber.append(QStringLiteral("novel_key"), sqlText(QStringLiteral("n")));
    textNumber.append(QStringLiteral("scroll_percent"), sqlInt(1));
    textNumber.append(QStringLiteral("chapter_idx"), sqlReal(3.9));
    textNumber.append(QStringLiteral("updated_at"), sqlInt(5));
    const ReadingProgressLocal lenient = schema.readingProgress().readRow(textNumber);
    EXPECT_EQ(lenient.id, 12);
    EXPECT_EQ(lenient.chapterIdx, 3);
    EXPECT_DOUBLE_EQ(lenient.scrollPercent, 1.0);
}

TEST_F(TablesTest, IntegerColumnsReadRealsOnlyWithinTheIntegerRange)
{
    // A real (or numeric text) in an INTEGER column reads as its whole part; one outside the 64-bit range fails
    // the read instead of converting with undefined behaviour.
    struct Case {
        const char *name;
        SqlValue stored;
        std::optional<qint64> read; // nothing: the read fails
    };
    // The bounds are not symmetric. The least integer, -2^63, is a real that can be represented
    // and is allowed, while 2^63 is one above the greatest integer. The largest real below it is
    // 2^63 - 1024, because reals of that size lie 1024 apart. Fractions are cut towards zero, so
    // -3.7 gives -3.
    const Case cases[] = {
        {"least integer", sqlReal(-9223372036854775808.0), std::numeric_limits<qint64>::min()},
        {"largest real below 2^63", sqlReal(9223372036854774784.0), Q_INT64_C(9223372036854774784)},
        {"negative fraction", sqlText(QStringLiteral("-3.7")), -3},
        {"2^63", sqlReal(9223372036854775808.0), std::nullopt},
        {"huge", sqlReal(1e300), std::nullopt},
        {"huge negative", sqlReal(-1e19), std::nullopt},
        {"huge text", sqlText(QStringLiteral("1e19")), std::nullopt},
        {"infinite", sqlReal(std::numeric_limits<double>::infinity()), std::nullopt},
    };
    for (const Case &c : cases) {
        SqlRow row;
        // All other columns get valid values, so a failed read can be due to chapter_idx only.
        row.append(QStringLiteral("id"), sqlInt(1));
        row.append(QStringLiteral("novel_key"), sqlText(QStringLiteral("n")));
        row.append(QStringLiteral("chapter_idx"), c.stored);
        row.append(QStringLiteral("scroll_percent"), sqlInt(1));
        row.append(QStringLiteral("updated_at"), sqlInt(5));
        try {
            const ReadingProgressLocal read = schema.readingProgress().readRow(row);
            // Reaching this line means that the read succeeded, which is wrong for a case without
            // an expected value; the assert also guards the dereference that follows.
            ASSERT_TRUE(c.read.has_value()) << c.name << ": read " << read.chapterIdx;
            EXPECT_EQ(read.chapterIdx, *c.read) << c.name;
        } catch (const RowReadError &error) {
            EXPECT_FALSE(c.read.has_value()) << c.name << ": " << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("chapter_idx"))) << c.name;
        }
    }
}

TEST_F(TablesTest, RowsReadTwiceAreEqualAndListFieldsCompareByValue)
{
    const QDateTime now = at("2026-03-01T10:00:00");
    runOk(schema.novels().insert(NovelsCompanion::insert("n", "T", "A", now, now).withTags(QStringList{"a", "b"})));
    const NovelLocal first = readAll(schema.novels()).first();
    // The second read builds a row of its own, so equality must compare the contents of the tag
    // lists, and equal rows must have equal hashes.
    const NovelLocal second = readAll(schema.novels()).first();
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    NovelLocal other = second;
    other.tags = QStringList{"a"};
    EXPECT_NE(first, other);

    // Reals compare numerically: NaN is unequal to a copy (the same object is still itself).
    ReadingProgressLocal progress;
    progress.novelKey = QStringLiteral("n");
    progress.updatedAt = now;
    // NaN is unequal even to itself, so a field-by-field comparison with a copy fails. Comparing
    // the object with itself still succeeds, which means operator== settles identity before it
    // looks at fields.
    progress.scrollPercent = std::numeric_limits<double>::quiet_NaN();
    const ReadingProgressLocal copy = progress;
    EXPECT_NE(progress, copy);
    EXPECT_TRUE(progress == progress);
}

} // namespace

TEST_F(TablesTest, TablesInsertedWithTheirRequiredValuesOnlyHoldTheDeclaredDefaults)
{
    const QDateTime t1 = at("2026-03-01T10:00:00");

    ReaderPrefsCompanion prefsRow;
    // The id is the only value given; the 101 other columns are filled by the database.
    prefsRow.id = qint64(1);
    runOk(schema.readerPrefs().insert(prefsRow));
    const ReaderPrefsLocal prefs = readAll(schema.readerPrefs()).first();
    EXPECT_EQ(prefs.theme, QStringLiteral("light"));
    EXPECT_EQ(prefs.fontFamily, QStringLiteral("default"));
    EXPECT_DOUBLE_EQ(prefs.fontSize, 20.0);
    EXPECT_DOUBLE_EQ(prefs.bgOpacity, 0.18);
    EXPECT_EQ(prefs.rsvpWpm, 300);
    EXPECT_EQ(prefs.aiModel, QStringLiteral("gemini-2.5-flash"));
    EXPECT_TRUE(prefs.rsvpAutoNext);
    EXPECT_FALSE(prefs.themeFollowSystem);
    EXPECT_EQ(prefs.ttsFilterRulesJson,
              QStringLiteral(R"([{"pattern":"---","replacement":" ","enabled":true},{"pattern":"***","replacement":" ","enabled":true},{"pattern":"...","replacement":", ","enabled":true}])"));
    EXPECT_FALSE(prefs.ttsFilterRulesUpdatedAt || prefs.ttsFilterRulesSyncedAt);
    // 102 columns less the two NULL date-times give 100. A row turned into columns leaves out its
    // NULLs, so an insert of it falls back to the column defaults there.
    EXPECT_EQ(prefs.toColumns().size(), 100); // the two null date-times are left out

    runOk(schema.remoteBooks().insert(RemoteBooksCompanion::insert("k", "Title", t1, t1)));
    const RemoteBookLocal remote = readAll(schema.remoteBooks()).first();
    // Six text columns are compared in one go with a list of six empty strings.
    EXPECT_EQ(QStringList({remote.author, remote.format, remote.origin, remote.sourceUrl, remote.contentSha, remote.textRev}),
              QStringList(6, QString()));
    EXPECT_EQ(remote.sectionCount + remote.fileSize, 0);
    // These columns have no default and stay NULL, which reads as an empty optional and not as
    // zero or an empty text.
    EXPECT_FALSE(remote.coverUpdatedAt || remote.coverPath || remote.lastReadAt || remote.shelfPosition || remote.shelfPositionAt);

    runOk(schema.userBooks().insert(UserBooksCompanion::insert("b", "Book", "epub", t1)));
    const UserBookLocal book = readAll(schema.userBooks()).first();
    EXPECT_EQ(book.sectionCount, 0);
    EXPECT_EQ(book.source, QStringLiteral("server"));
    EXPECT_EQ(book.origin, QStringLiteral("file"));
    EXPECT_FALSE(book.customTags || book.author || book.fileSize);

    runOk(schema.novelGlossaryTerms().insert(NovelGlossaryTermsCompanion::insert("n", "en", "src", "tgt", t1)));
    const GlossaryTermLocal term = readAll(schema.novelGlossaryTerms()).first();
    EXPECT_EQ(QStringList({term.previousJson, term.kind, term.note, term.origin}), QStringList({"[]", "other", "", "ai"}));
    // fixPrevious is the one flag of the four that starts out true.
    EXPECT_EQ(QList<bool>({term.locked, term.ignored, term.unseen, term.fixPrevious}), QList<bool>({false, false, false, true}));
    EXPECT_FALSE(term.firstChapterIdx);
    EXPECT_EQ(term.hits, 0);

    runOk(schema.novelCastMembers().insert(NovelCastMembersCompanion::insert("n", "wei", "Wei", t1)));
    const NovelCastMemberLocal cast = readAll(schema.novelCastMembers()).first();
    EXPECT_EQ(QStringList({cast.aliasesJson, cast.gender, cast.ageBand}), QStringList({"[]", "u", ""}));
    EXPECT_DOUBLE_EQ(cast.pitch, 1.0);
    EXPECT_FALSE(cast.rate || cast.voiceId || cast.deviceVoice || cast.portraitPath || cast.locked || cast.hidden);
    EXPECT_EQ(cast.lineCount, 0);
    // The default lies outside the chapter indexes used in these tests, which start at 0, so it
    // cannot be mistaken for the first chapter.
    EXPECT_EQ(cast.lastSeenChapter, -1);

    runOk(schema.savedWords().insert(SavedWordsCompanion::insert("word", t1)));
    const SavedWordLocal word = readAll(schema.savedWords()).first();
    EXPECT_EQ(word.lang, QStringLiteral("en"));
    EXPECT_EQ(word.box + word.reviewCount + word.correctCount, 0);
    EXPECT_FALSE(word.chapterIdx || word.dueAt || word.lastReviewedAt);

    // Only the day is given, although the key also covers device and novel. Those two default to
    // empty text, so a second insert for the same day alone would hit the same key.
    runOk(schema.dailyStats().insert(DailyStatsCompanion::insert(20240501)));
    const DailyStatLocal day = readAll(schema.dailyStats()).first();
    EXPECT_TRUE(day.deviceId.isEmpty() && day.novelKey.isEmpty());
    EXPECT_EQ(day.chaptersRead + day.secondsRead + day.wordsRead + day.listenSeconds, 0);
    // A new row starts out dirty without the writer setting it.
    EXPECT_TRUE(day.dirty);

    CultivationDaysCompanion cultivationDay;
    cultivationDay.dayKey = qint64(20240501);
    runOk(schema.cultivationDays().insert(cultivationDay));
    // The default is 100 and not 0.
    EXPECT_EQ(readAll(schema.cultivationDays()).first().multiplierPct, 100);

    runOk(schema.characterNotes().insert(CharacterNotesCompanion::insert("n", "zir odud", "Zir Odud", t1, t1)));
    const CharacterNoteLocal note = readAll(schema.characterNotes()).first();
    EXPECT_EQ(QStringList({note.aliasesJson, note.kind, note.note}), QStringList({"[]", "character", ""}));

    runOk(schema.linkedFolders().insert(LinkedFoldersCompanion::insert("u", "Books", "ref", t1)));
    EXPECT_TRUE(readAll(schema.linkedFolders()).first().includeSubfolders);
}

TEST_F(TablesTest, SingleRowsUpsertOnIdAndLedgersNeverReuseIds)
{
    const QDateTime t1 = at("2026-03-01T10:00:00");

    // The wallet row: an upsert carrying one column changes that column only.
    CoinWalletCompanion balance;
    balance.id = qint64(1);
    balance.balance = qint64(25);
    runOk(schema.coinWallet().upsert(balance));
    CoinWalletCompanion nudge;
    nudge.id = qint64(1);
    nudge.loginNudgeShown = true;
    // The row with id 1 exists, so this upsert takes the conflict path. It carries no balance, and
    // the 25 stays.
    runOk(schema.coinWallet().upsert(nudge));
    const QList<CoinWalletLocal> wallets = readAll(schema.coinWallet());
    ASSERT_EQ(wallets.size(), 1);
    EXPECT_EQ(wallets.first().balance, 25);
    EXPECT_TRUE(wallets.first().loginNudgeShown);
    EXPECT_FALSE(wallets.first().signupBonusClaimed || wallets.first().dailyClaimedAt);

    // Ledger entries default to "pending"; the id of a deleted entry is not given out again.
    CoinTransactionsCompanion entry;
    entry.delta = qint64(5);
    entry.reason = QStringLiteral("daily_login");
    entry.idempotencyKey = QStringLiteral("k1");
    entry.createdAt = t1;
    runOk(schema.coinTransactions().insert(entry));
    // An empty filter deletes every row of the table.
    runOk(schema.coinTransactions().deleteWhere(SqlFilter{}));
    // The copy differs from the first entry in its idempotency key only; entry itself is
    // unchanged.
    runOk(schema.coinTransactions().insert(entry.withIdempotencyKey(QStringLiteral("k2"))));
    const CoinTransactionLocal ledger = readAll(schema.coinTransactions()).first();
    // The id is 2 although the table was empty, because AUTOINCREMENT remembers the highest id
    // ever given out. Without it SQLite would begin again at 1, and an old reference could point
    // to a new entry.
    EXPECT_EQ(ledger.id, 2);
    EXPECT_EQ(ledger.syncState, QStringLiteral("pending"));

    // An artefact rewritten on its unique key keeps its id.
    runOk(schema.aiChapterArtifacts().upsert(AiChapterArtifactsCompanion::insert("n", 3, "summary", "en", t1),
                                             {"novel_key", "chapter_idx", "kind", "lang"}));
    // The target is named explicitly since the companion has no id, so a conflict on the primary
    // key could not arise. The second write matches all four key columns and becomes an update of
    // row 1.
    runOk(schema.aiChapterArtifacts().upsert(
        AiChapterArtifactsCompanion::insert("n", 3, "summary", "en", t1).withContentText(QStringLiteral("new")),
        {"novel_key", "chapter_idx", "kind", "lang"}));
    const QList<AiChapterArtifactLocal> artefacts = readAll(schema.aiChapterArtifacts());
    ASSERT_EQ(artefacts.size(), 1);
    EXPECT_EQ(artefacts.first().id, 1);
    EXPECT_EQ(artefacts.first().contentText, QStringLiteral("new"));

    // One file per folder and remote id; the same remote id in another folder is another file.
    const auto file = [&](const char *folder) {
        return LinkedFolderFilesCompanion{}.withFolderUuid(QString::fromLatin1(folder)).withRemoteId(QStringLiteral("r"))
            .withRelativePath(QStringLiteral("a.epub")).withSize(qint64(1)).withModifiedMs(qint64(2))
            .withState(QStringLiteral("imported")).withUpdatedAt(t1);
    };
    runOk(schema.linkedFolderFiles().insert(file("f1")));
    runOk(schema.linkedFolderFiles().insert(file("f2")));
    // db.run is used here instead of runOk because the repeated pair of folder and remote id has
    // to fail.
    EXPECT_FALSE(db.run(schema.linkedFolderFiles().insert(file("f1"))));
}

TEST_F(TablesTest, TheWidestTableKeepsItsColumnsApartPastTheSixtyFourth)
{
    // reader_prefs has 102 columns: tts_voice is its 64th, tts_device_engine its 65th, translate_source_lang
    // and dict_lookup_lang the 71st and 72nd, rsvp_accent the 101st.
    ReaderPrefsCompanion first;
    first.id = qint64(1);
    first.translateSourceLang = QStringLiteral("ja");
    runOk(schema.readerPrefs().upsert(first));
    // Another write of the same kind over other columns past the first 64 writes those columns, not the first's.
    ReaderPrefsCompanion second;
    second.id = qint64(1);
    second.dictLookupLang = QStringLiteral("de");
    // The statement is kept in a variable so that its text can be checked before it runs.
    const SqlStatement upsert = schema.readerPrefs().upsert(second);
    // On a conflict the new value is taken from the row that could not be inserted, which SQLite
    // exposes as "excluded".
    EXPECT_TRUE(upsert.sql.contains(QStringLiteral("\"dict_lookup_lang\" = excluded.\"dict_lookup_lang\"")));
    // The two companions set columns 1 and 71 and columns 1 and 72. Their first 64 columns agree,
    // so anything that told them apart by those alone would reuse the first statement's columns
    // here.
    EXPECT_FALSE(upsert.sql.contains(QStringLiteral("translate_source_lang")));
    runOk(upsert);
    const ReaderPrefsLocal row = readAll(schema.readerPrefs()).first();
    EXPECT_EQ(row.translateSourceLang, QStringLiteral("ja"));
    EXPECT_EQ(row.dictLookupLang, QStringLiteral("de"));

    // NULLs past the 64th column alone, and on both sides of it, are refused and named in column order.
    ReaderPrefsCompanion lastOnly = second;
    lastOnly.rsvpAccent = std::nullopt;
    // This companion nulls columns 64, 65 and 101. The fields are set from the last to the first,
    // while the expected names run in column order.
    ReaderPrefsCompanion bothSides = lastOnly;
    bothSides.ttsDeviceEngine = std::nullopt;
    bothSides.ttsVoice = std::nullopt;
    const QList<QPair<ReaderPrefsCompanion, QStringList>> refused = {
        {lastOnly, {"rsvpAccent"}},
        {bothSides, {"ttsVoice", "ttsDeviceEngine", "rsvpAccent"}},
    };
    for (const auto &[companion, failing] : refused) {
        try {
            (void)schema.readerPrefs().upsert(companion);
            ADD_FAILURE() << "an upsert writing NULL into " << qPrintable(failing.join(", ")) << " was built";
        } catch (const InvalidDataError &error) {
            EXPECT_EQ(error.failingMembers(), failing);
        }
    }
    // The refused upserts were not run, so the column still holds its empty default.
    EXPECT_EQ(readAll(schema.readerPrefs()).first().rsvpAccent, QString());
}

TEST_F(TablesTest, RefusedWritesNameTheObjectAndEachFailingFieldOnItsOwnLine)
{
    BookmarksCompanion bookmark;
    bookmark.novelKey = QStringLiteral("n");
    bookmark.chapterIdx = qint64(3);
    bookmark.createdAt = at("2026-03-01T10:00:00");
    try {
        (void)schema.bookmarks().insert(bookmark);
        FAIL() << "an insert without scrollPercent was built";
    } catch (const InvalidDataError &error) {
        // The whole message is compared: the companion's own text first, then one bullet line for
        // each failing field. Only scrollPercent is listed, so the unset label is no error.
        EXPECT_EQ(error.message(), QStringLiteral("Sorry, ") + bookmark.toString()
                                       + QStringLiteral(" cannot be used for that because: \n"
                                                        "\u2022 scrollPercent: This value was required, but isn't present\n"));
    }
    // The same companion is accepted as an update, where a missing field means that the column
    // stays as it is. The statement is built here but not run.
    EXPECT_NO_THROW((void)schema.bookmarks().update(bookmark, SqlFilter{}));

    bookmark.label = std::nullopt; // NOT NULL with a default: an explicit NULL is still refused
    try {
        (void)schema.bookmarks().update(bookmark, SqlFilter{});
        FAIL() << "an update writing NULL into label was built";
    } catch (const InvalidDataError &error) {
        // Only the end is compared, because the message begins with the companion's text. The
        // wording differs from that of a missing value, so a reader can tell an explicit NULL from
        // an absent field.
        EXPECT_TRUE(error.message().endsWith(QStringLiteral(
            "\u2022 label: This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.\n")))
            << qPrintable(error.message());
    }
    EXPECT_EQ(db.count("bookmarks"), 0);
}
