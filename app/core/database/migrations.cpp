/*
 * Brings the tables of an older database file up to the definitions this build declares. A static
 * list pairs version numbers with operations, and walkFrom() runs those above the file's version
 * in list order and reports which ran and which failed. Table and column operations take their SQL
 * from the generated specs through declaredTable() and declaredColumn(), so they produce today's
 * shape of a table, not the shape it had at that version. Creating and adding look at the file
 * first and skip what exists, which lets steps overlap. requireNotNullColumn() works outside the
 * walk and judges a table by its stored declaration.
 */
#include "core/database/migrations.h"

#include "core/config/preference_store.h"
#include "core/database/backfills.h"
#include "core/database/database_error.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/app_database_schema.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"

#include <QHash>

namespace {

// The name is wrapped as it stands, with no escaping, so it must not contain a double quote.
// rebuildTable() relies on exactly one character being added at each end.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Stores just the name; declaredTable() resolves it when the step runs, so a misspelt table
// appears as a failed step in the log and not while the list is built.
UpgradeOp creates(const char *table)
{
    return UpgradeOp{UpgradeOp::Kind::CreateTable, QString::fromLatin1(table), {}, {}, {}};
}

// Columns are given by their SQL names. One that already exists is skipped at run time, so the
// same column may be listed in two steps, as spread_mode is in 79 and 80.
UpgradeOp adds(const char *table, std::initializer_list<const char *> columns)
{
    QStringList names;
    for (const char *column : columns)
        names << QString::fromLatin1(column);
    return UpgradeOp{UpgradeOp::Kind::AddColumns, QString::fromLatin1(table), names, {}, {}};
}

// The listed columns are the ones not read from the old table: after the rebuild they hold their
// declared default in every row, even if the old table already had them.
UpgradeOp rebuilds(const char *table, std::initializer_list<const char *> newColumns)
{
    UpgradeOp op = adds(table, newColumns);
    op.kind = UpgradeOp::Kind::Rebuild;
    return op;
}

// The SQL runs as written with no check of what the file holds, so it has to tolerate rows that
// were already changed.
UpgradeOp statement(const char *sql)
{
    return UpgradeOp{UpgradeOp::Kind::Statement, {}, {}, QString::fromUtf8(sql), {}};
}

UpgradeOp custom(std::function<void(SchemaUpgrade &)> run)
{
    return UpgradeOp{UpgradeOp::Kind::Custom, {}, {}, {}, std::move(run)};
}

// The closure owns copies of the name and the columns, because it is kept in the static step list
// and runs after this call has returned.
UpgradeOp upserts(const char *table, QList<QPair<QString, qint64>> columns)
{
    return custom([table = QString::fromLatin1(table), columns](SchemaUpgrade &u) { u.upsertRow(table, columns); });
}

// Version 1 kept chapter bodies in the chapters table. The table is set aside, the current one created, and
// the chapters are carried over as not downloaded. A copy that fails leaves the old rows in the set-aside
// table, and the program goes on with the current (empty) table rather than an old one it cannot read. Names
// stay unquoted so that a column the old table lacks fails the copy (SQLite reads an unknown double-quoted
// name as text).
void moveVersionOneChapters(SchemaUpgrade &u)
{
    const QString backup = QStringLiteral("chapters_v1_backup");
    // When a set-aside table from an earlier attempt exists, the rename is skipped, since SQLite
    // refuses to rename onto a name in use; the copy below then reads that earlier table.
    if (u.tableExists(QStringLiteral("chapters")) && !u.tableExists(backup))
        u.connection().execute(QStringLiteral("ALTER TABLE chapters RENAME TO chapters_v1_backup"));
    u.createTableIfMissing(QStringLiteral("chapters"));
    if (u.tableExists(backup)) {
        // One statement: either every row is copied or none is.
        u.connection().execute(QStringLiteral(
            "INSERT INTO chapters (id, novel_key, idx, title, content_path, is_downloaded, "
            "cached_at) SELECT id, novel_key, idx, title, '', 0, cached_at FROM chapters_v1_backup"));
        // Reached after a successful copy only: a failing INSERT throws out of this function
        // first, and the set-aside rows stay in the file.
        u.connection().execute(QStringLiteral("DROP TABLE chapters_v1_backup"));
    }
}

void dropParagraphTranslation(SchemaUpgrade &u)
{
    // SQLite has IF EXISTS for DROP TABLE but not for DROP COLUMN, so the column is looked up
    // first; otherwise a file without it would fail the step.
    u.connection().execute(QStringLiteral("DROP TABLE IF EXISTS installed_translation_models"));
    if (u.columnExists(QStringLiteral("reader_prefs"), QStringLiteral("enable_paragraph_translation")))
        u.connection().execute(QStringLiteral("ALTER TABLE reader_prefs DROP COLUMN enable_paragraph_translation"));
}

void backfillDailyStats(SchemaUpgrade &u)
{
    // Throwing here makes the step count as failed in runMigrationStep(), so the missing store is
    // logged instead of leaving an unfilled table that looks finished.
    if (!u.environment().openPreferences)
        throw DatabaseError(DatabaseErrorKind::Sql, QStringLiteral("no preference store to read the chapter counters from"));
    const std::unique_ptr<PreferenceStore> prefs = u.environment().openPreferences();
    backfillDailyStatsFromPrefs(u.connection(), *prefs);
}

// The daily_stats of version 41 are replaced by a fresh table filled from the counters again. One
// transaction: a failing backfill leaves the old table and its rows, not an empty table.
void recreateDailyStats(SchemaUpgrade &u)
{
    // A file from version 40 gets here right after step 41 created and filled the table. The drop
    // makes this second fill start from an empty table.
    u.connection().transaction([&] {
        u.connection().execute(QStringLiteral("DROP TABLE IF EXISTS daily_stats"));
        u.createTableIfMissing(QStringLiteral("daily_stats"));
        backfillDailyStats(u);
    });
}

// Whole seconds since the epoch in UTC; fractions are cut, so 00:01:00.900 on 1 January 1970 gives
// 60. An environment without a clock falls back to the system time.
qint64 upgradeSeconds(SchemaUpgrade &u)
{
    const QDateTime now = u.environment().now ? u.environment().now() : QDateTime::currentDateTimeUtc();
    return now.toUTC().toSecsSinceEpoch();
}

// Local customisations made before they carried a time stamp count as made at the upgrade.
void stampCustomisations(SchemaUpgrade &u)
{
    // Read once, so both tables get the same stamp even if the second passes between the two
    // updates.
    const qint64 now = upgradeSeconds(u);
    u.connection().execute(QStringLiteral("UPDATE novels SET custom_updated_at = ? WHERE custom_title IS NOT NULL "
                                          "OR custom_author IS NOT NULL OR custom_synopsis IS NOT NULL "
                                          "OR custom_status IS NOT NULL OR custom_tags IS NOT NULL"),
                           {sqlInt(now)});
    // Only the title is tested here: the custom author, synopsis and tags of user_books are added
    // by step 113, after this one, and naming a column the file does not have yet would fail the
    // statement.
    u.connection().execute(
        QStringLiteral("UPDATE user_books SET custom_updated_at = ? WHERE custom_title IS NOT NULL"),
        {sqlInt(now)});
}

// Relies on the two column additions listed before it in step 109. Covers have their own stamp, so
// a row with a custom title but no custom cover is not touched here.
void stampCustomCovers(SchemaUpgrade &u)
{
    const qint64 now = upgradeSeconds(u);
    // SQLite cannot bind a table name as a parameter, so it is put into the text; the names come
    // from this fixed list, while the time is bound.
    for (const char *table : {"novels", "user_books"})
        u.connection().execute(QStringLiteral("UPDATE %1 SET custom_cover_updated_at = ? WHERE custom_cover_path IS NOT NULL")
                                   .arg(QString::fromLatin1(table)),
                               {sqlInt(now)});
}

// Steps must stay in ascending order, because walkFrom() runs them as listed; gaps in the numbers
// do no harm. Within a step, columns must be added before code that writes them. Since creates()
// uses the current definition, a file from version 17 gets user_books complete in step 18, and the
// later additions to it find their columns present. A new step goes at the end together with a
// higher AppDatabase::kSchemaVersion: opening does not walk a file already marked with that
// version.
QList<UpgradeStep> buildSteps()
{
    using S = SchemaUpgrade;
    // Step 43 turns absolute paths into relative ones. For '/data/chapters/n1/5.txt', instr finds
    // '/chapters/' at 6, its length is 10, and substr from 16 leaves 'n1/5.txt'. The first match
    // decides the cut, and a path that does not start with '/' is left alone, so a second run
    // changes nothing in the shortened rows. Step 105 rebuilds daily_stats with listen_seconds;
    // step 117 names that column again and adds it only to files that still lack it.
    return {
        {2, {custom(moveVersionOneChapters)}},
        {3, {creates("bookmarks")}},
        {4, {adds("reader_prefs", {"text_align", "paragraph_spacing"})}},
        {5, {creates("audio_bookmarks")}},
        {6, {adds("reader_prefs", {"tts_pitch", "tts_voice", "tts_language"})}},
        {7, {adds("novels", {"synopsis"})}},
        {8,
         {creates("onboarding_state"),
          upserts("onboarding_state", {{"id", 1}, {"completed", 0}, {"did_request_notif_perm", 0}})}},
        {9, {creates("coin_wallet"), creates("coin_transactions"), upserts("coin_wallet", {{"id", 1}, {"balance", 0}})}},
        {10, {adds("coin_wallet", {"streak_count", "longest_streak"})}},
        {11, {adds("download_jobs", {"batch_id", "started_at", "eta_seconds", "chapters_per_minute"})}},
        {13,
         {adds("coin_wallet", {"read_seconds_today", "read_day_start", "read_rewards_claimed_mask", "signup_bonus_claimed",
                               "first_login_bonus_claimed"})}},
        {14, {creates("notification_prefs"), upserts("notification_prefs", {{"id", 1}})}},
        {15, {adds("coin_wallet", {"wallet_opened_bonus_claimed"})}},
        {17, {creates("installed_tts_models"), adds("reader_prefs", {"tts_preferred_engine", "tts_offline_active_model_id"})}},
        {18, {creates("user_books"), creates("book_sections"), creates("book_progresses"), creates("import_jobs")}},
        {19, {adds("user_books", {"source"})}},
        {20, {adds("reader_prefs", {"translate_target_lang"})}},
        {21, {adds("reader_prefs", {"custom_highlight_colors_json"})}},
        {22, {adds("reader_prefs", {"hidden_built_in_highlight_keys_json"})}},
        {23, {adds("reader_prefs", {"translate_source_lang"})}},
        {24, {adds("onboarding_state", {"coach_marks_shown", "first_novel_reward_claimed"})}},
        {25, {adds("coin_wallet", {"login_nudge_shown"})}},
        {26, {adds("chapters", {"source_chapter_url"})}},
        {27, {adds("novels", {"cdn_cover_url"})}},
        {28, {adds("novels", {"is_byo_html"})}},
        {29, {adds("download_jobs", {"orchestration"})}},
        {30, {adds("highlights", {"snippet"})}},
        {32, {custom(dropParagraphTranslation)}},
        {33, {creates("source_favorites")}},
        {34, {adds("reader_prefs", {"tts_filter_rules_json"})}},
        {35, {creates("notifications"), adds("notification_prefs", {"feedback_updated_enabled"})}},
        {36,
         {adds("reading_progress", {"client_updated_at", "synced_at"}), creates("library_sync_meta"),
          creates("pending_library_removals"), upserts("library_sync_meta", {{"id", 1}})}},
        {37,
         {adds("highlights", {"uuid", "client_updated_at", "synced_at", "deleted_at"}),
          adds("bookmarks", {"uuid", "client_updated_at", "synced_at", "deleted_at"}),
          custom([](S &u) { backfillAnnotationSyncFields(u.connection()); })}},
        {38, {creates("library_categories"), creates("novel_categories")}},
        {39, {creates("saved_words"), adds("reader_prefs", {"dict_lookup_lang"})}},
        {40, {adds("saved_words", {"box", "due_at", "review_count", "correct_count", "last_reviewed_at"})}},
        {41, {creates("daily_stats"), custom(backfillDailyStats)}},
        {42, {custom(recreateDailyStats)}},
        {43,
         {statement("UPDATE chapters SET content_path = substr(  content_path, instr(content_path, '/chapters/') + "
                    "length('/chapters/')) WHERE content_path LIKE '/%' AND content_path LIKE '%/chapters/%'"),
          statement("UPDATE book_sections SET content_path = substr(  content_path, instr(content_path, '/books/') + "
                    "length('/books/')) WHERE content_path LIKE '/%' AND content_path LIKE '%/books/%'")}},
        {44, {adds("notification_prefs", {"community_replies_enabled"})}},
        {45, {adds("notification_prefs", {"announcements_enabled"})}},
        {46, {adds("reader_prefs", {"tts_filter_rules_updated_at", "tts_filter_rules_synced_at"})}},
        {47, {adds("reader_prefs", {"custom_theme_json", "bg_image", "bg_opacity"})}},
        {48, {adds("reader_prefs", {"page_turn_style"})}},
        {50, {adds("onboarding_state", {"welcome_novel_seeded_at"})}},
        {51, {adds("novels", {"custom_title", "custom_cover_path"})}},
        {52, {creates("ai_chapter_artifacts"), adds("reader_prefs", {"ai_model"})}},
        {53, {adds("reader_prefs", {"ai_provider", "ai_base_url"})}},
        {54, {creates("chapter_reads")}},
        {55, {creates("term_rule_sets")}},
        {56, {adds("reader_prefs", {"toolbar_tap_count"})}},
        {57, {adds("reader_prefs", {"swipe_chapter_nav"})}},
        {58, {adds("reader_prefs", {"tts_follow_alignment"})}},
        {59, {adds("reader_prefs", {"chapter_metric"})}},
        {60,
         {adds("novels", {"content_variant", "source_variants", "ai_enabled", "unlock_count"}),
          adds("chapters", {"variant", "variant_fallback_from"})}},
        {61, {creates("browser_session"), upserts("browser_session", {{"id", 1}})}},
        {62, {adds("library_categories", {"is_hidden"}), adds("reader_prefs", {"library_default_category"})}},
        {63, {adds("user_books", {"custom_cover_path"})}},
        {64, {adds("reader_prefs", {"visible_reader_actions_json"})}},
        {65, {adds("reader_prefs", {"tap_scroll_percent", "tap_zone_mode", "volume_key_action", "seamless_scroll"})}},
        {66, {creates("book_categories")}},
        {67, {adds("user_books", {"custom_title"})}},
        {68, {creates("novel_ai_prefs")}},
        {69, {adds("installed_tts_models", {"languages_json"})}},
        {70, {adds("reader_prefs", {"tts_auto_language"})}},
        {71, {adds("reader_prefs", {"tts_open_player_on_start", "tts_dim_inactive_text", "tts_device_engine"})}},
        {73, {adds("term_rule_sets", {"synced_at"})}},
        {74, {adds("reader_prefs", {"tts_tap_to_jump"})}},
        {76, {adds("novel_ai_prefs", {"translation_layout", "translation_first"})}},
        {77, {adds("novels", {"last_checked_at"})}},
        {78, {adds("reader_prefs", {"status_overlay"})}},
        {79, {adds("reader_prefs", {"spread_mode"})}},
        // Repeats 79 for files on which that addition failed.
        {80, {adds("reader_prefs", {"spread_mode"})}},
        {81, {adds("reader_prefs", {"library_group_series"})}},
        {82, {adds("novels", {"custom_status", "custom_synopsis", "custom_tags", "custom_author"})}},
        {83,
         {adds("reader_prefs", {"ambient_track", "ambient_enabled", "ambient_volume", "music_track", "music_enabled",
                                "music_volume", "music_shuffle", "ambience_auto_start", "ambience_duck_under_tts"})}},
        {84, {adds("reader_prefs", {"open_book_after_import"})}},
        {85, {adds("chapters", {"content_source"})}},
        {86, {adds("reader_prefs", {"show_page_header", "show_page_number"})}},
        {87, {adds("reader_prefs", {"italic_quotes", "drop_cap"})}},
        {88, {adds("reader_prefs", {"tts_mix_with_other_audio"})}},
        {89, {adds("reader_prefs", {"pin_toolbar_with_screen_reader"})}},
        {90, {adds("chapters", {"custom_title"})}},
        {91, {adds("reader_prefs", {"selection_long_press_action"})}},
        {92,
         {adds("reader_prefs", {"auto_download_ahead", "auto_delete_keep_behind", "auto_download_new"}),
          creates("novel_download_prefs")}},
        {93, {adds("download_jobs", {"variant"})}},
        {94, {adds("reader_prefs", {"tts_duck_other_audio"})}},
        {95, {adds("novel_ai_prefs", {"translate_metadata"}), adds("ai_chapter_artifacts", {"source_hash"})}},
        {97, {adds("reader_prefs", {"tts_word_highlight"})}},
        {98, {adds("reader_prefs", {"hidden_selection_actions_json"})}},
        {99, {adds("reader_prefs", {"show_chapter_end_comments"})}},
        {100,
         {creates("cultivation_days"), creates("cultivation_credits"), creates("cultivation_state"),
          custom([](S &u) { backfillCultivationFromDailyStats(u.connection()); })}},
        {101, {adds("user_books", {"origin", "source_url"})}},
        {102, {creates("chapter_notes"), adds("reader_prefs", {"show_chapter_end_note"})}},
        {103, {adds("reader_prefs", {"paragraph_indent"})}},
        {104, {adds("cultivation_state", {"show_gain_in_reader"})}},
        {105,
         {rebuilds("daily_stats", {"device_id", "dirty", "listen_seconds"}), rebuilds("cultivation_days", {"device_id", "dirty"}),
          adds("cultivation_credits", {"dirty"}), adds("cultivation_state", {"combined_through", "excluded_devices"})}},
        {106, {adds("reader_prefs", {"page_turn_haptic"})}},
        {107, {creates("linked_folders"), creates("linked_folder_files")}},
        {108,
         {adds("novels", {"custom_updated_at", "custom_synced_at"}), adds("user_books", {"custom_updated_at", "custom_synced_at"}),
          custom(stampCustomisations)}},
        {109,
         {adds("novels", {"custom_cover_updated_at", "custom_cover_synced_at", "custom_cover_remote_url"}),
          adds("user_books", {"custom_cover_updated_at", "custom_cover_synced_at", "custom_cover_remote_url"}),
          custom(stampCustomCovers)}},
        {110,
         {adds("reader_prefs", {"tts_multi_voice", "tts_multi_voice_ai", "tts_cinematic"}), creates("novel_cast_members"),
          creates("speaker_overrides")}},
        {111, {adds("novel_cast_members", {"rate"})}},
        {113, {adds("user_books", {"custom_author", "custom_synopsis", "custom_tags"})}},
        {114, {adds("reader_prefs", {"pinch_font_size"})}},
        {115, {adds("reader_prefs", {"keep_screen_on_minutes"})}},
        // pinch_font_size repeats 114 for files on which that addition failed.
        {116,
         {adds("reader_prefs", {"pinch_font_size", "two_finger_tap_action", "two_finger_swipe_action", "day_theme",
                                "night_theme"})}},
        {117,
         {adds("daily_stats", {"listen_seconds"}), creates("daily_hour_stats"),
          adds("reader_prefs", {"reading_goal_kind", "reading_goal_target"})}},
        {118, {adds("novel_cast_members", {"portrait_path"})}},
        {119, {creates("achievement_unlocks"), creates("achievement_days"), creates("achievement_counters")}},
        {120, {creates("novel_glossary_terms"), adds("novel_ai_prefs", {"glossary_enabled"})}},
        {121, {adds("novel_ai_prefs", {"text_mode"})}},
        {122, {adds("reader_prefs", {"tts_read_chapter_title"})}},
        {123, {adds("novel_ai_prefs", {"ai_instructions"})}},
        {124, {adds("novels", {"reading_status", "reading_status_at", "reading_status_synced_at"})}},
        {125, {adds("user_books", {"reading_status", "reading_status_at", "reading_status_synced_at"})}},
        {126, {creates("story_questions"), creates("story_codex_profiles")}},
        {127,
         {adds("novels", {"shelf_position", "shelf_position_at", "shelf_position_synced_at"}),
          adds("user_books", {"shelf_position", "shelf_position_at", "shelf_position_synced_at"})}},
        {128, {creates("character_notes")}},
        {129, {adds("reader_prefs", {"selection_main_actions_json"})}},
        {130, {adds("reader_prefs", {"auto_scroll_speed"})}},
        {131, {adds("reader_prefs", {"theme_follow_system"})}},
        {132, {adds("reader_prefs", {"show_battery_percent"})}},
        {133, {creates("ai_meta_sync")}},
        {134,
         {adds("reader_prefs", {"rsvp_wpm", "rsvp_chunk", "rsvp_font_size", "rsvp_show_page", "rsvp_pivot_colour",
                                "rsvp_auto_next"})}},
        {135,
         {adds("user_books", {"file_size", "content_sha", "text_rev", "entry_updated_at", "entry_synced_at"}),
          adds("book_progresses", {"client_updated_at", "synced_at"}), creates("remote_books"),
          creates("pending_book_removals")}},
        {136, {adds("highlights", {"text_rev"})}},
        {137, {adds("user_books", {"cover_uploaded_at"}), adds("remote_books", {"cover_updated_at", "cover_path"})}},
        {138,
         {adds("user_books", {"entry_read_sent_at"}),
          adds("remote_books", {"last_read_at", "shelf_position", "shelf_position_at"})}},
        {139, {adds("reader_prefs", {"rsvp_accent"})}},
    };
}

// The reference points into the column list of the given spec and is valid as long as that spec.
// An undeclared name throws before any SQL is run for it.
const ColumnInfo &declaredColumn(const TableSpec &table, const QString &column)
{
    const int index = table.indexOf(column);
    if (index < 0)
        throw DatabaseError(DatabaseErrorKind::Sql,
                            QStringLiteral("table %1 declares no column %2").arg(table.tableName, column));
    return table.columns[index];
}

} // namespace

// Both members are functions, so nothing is opened until a step asks for it. The preference store
// is needed by steps 41 and 42 alone; a walk from version 42 or later does not open it. Other
// callers can pass their own store and a fixed clock.
UpgradeEnvironment UpgradeEnvironment::standard()
{
    UpgradeEnvironment environment;
    environment.openPreferences = [] { return std::make_unique<PreferenceStore>(PreferenceStore::defaultFilePath()); };
    environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    return environment;
}

// Built on the first call and kept for the life of the process, so references to steps stay valid.
// C++ runs the initialisation of a function-local static once, even with several threads calling.
const QList<UpgradeStep> &upgradeSteps()
{
    static const QList<UpgradeStep> steps = buildSteps();
    return steps;
}

// Looks up a table by its exact, case-sensitive name. A step that names a table no longer in the
// schema fails here, so removing a table means removing its steps too; step 32 avoids this lookup
// by dropping its old table with plain SQL.
const TableSpec &declaredTable(const QString &name)
{
    // The specs are static objects of the generated table classes; they outlive the schema object that
    // lists them.
    static const QHash<QString, const TableSpec *> specs = [] {
        const AppDatabaseSchema schema;
        QHash<QString, const TableSpec *> byName;
        for (const GeneratedTable *table : schema.allTables())
            byName.insert(table->tableName(), &table->spec());
        return byName;
    }();
    const TableSpec *spec = specs.value(name);
    if (!spec)
        throw DatabaseError(DatabaseErrorKind::Sql, QStringLiteral("this build declares no table %1").arg(name));
    return *spec;
}

// Gives the definition in the order name, type, nullability, default, constraint: a required
// INTEGER column box with default 1 becomes "box" INTEGER NOT NULL DEFAULT 1. The default is
// inserted as SQL, so a text default must already carry its own quotes.
QString columnDefinitionSql(const ColumnInfo &column)
{
    QString sql = quoted(column.sqlName) + QLatin1Char(' ') + column.sqlType
                  + (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (column.defaultSql)
        sql += QStringLiteral(" DEFAULT ") + *column.defaultSql;
    if (!column.constraint.isEmpty())
        sql += QLatin1Char(' ') + column.constraint;
    return sql;
}

// SQLite limits what can be added this way: on a table with rows, a NOT NULL column needs a
// default other than NULL, and a PRIMARY KEY or UNIQUE column is refused. Such columns need a
// rebuild instead.
QString addColumnSql(const TableSpec &table, const ColumnInfo &column)
{
    return QStringLiteral("ALTER TABLE ") + quoted(table.tableName) + QStringLiteral(" ADD COLUMN ")
           + columnDefinitionSql(column) + QLatin1Char(';');
}

SchemaUpgrade::SchemaUpgrade(SqlConnection &conn, UpgradeEnvironment environment)
    : m_conn(conn), m_environment(std::move(environment))
{
}

// A step whose number equals the file's version counts as done: from 136 the steps 137, 138 and
// 139 run. A failed step is listed in both ran and failed. The file's user_version is not written
// here; that is left to the caller.
UpgradeReport SchemaUpgrade::walkFrom(int versionBefore)
{
    UpgradeReport report;
    for (const UpgradeStep &step : upgradeSteps()) {
        if (versionBefore >= step.version)
            continue;
        report.ran << step.version;
        // The first operation that throws skips the rest of its step, and no transaction spans the
        // step, so what earlier operations wrote stays. In step 37 a failure on highlights leaves
        // the bookmarks columns and the backfill undone, and the walk goes on with 38.
        const bool ok = runMigrationStep(step.version, [&] {
            for (const UpgradeOp &op : step.ops)
                runOp(op);
        });
        if (!ok)
            report.failed << step.version;
    }
    return report;
}

// Catches every exception type, not just DatabaseError, because custom steps also run code outside
// the SQL layer. The exception is described inside the handler, where std::current_exception()
// still refers to it.
bool SchemaUpgrade::runMigrationStep(int version, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (...) {
        logLine(QStringLiteral("migration \u2192 v%1").arg(version),
                QStringLiteral("failed (continuing): ") + describeException(std::current_exception())
                    + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        return false;
    }
}

void SchemaUpgrade::runOp(const UpgradeOp &op)
{
    // A new Kind needs its own case here: without one its operations would do nothing and the step
    // would still be reported as successful.
    switch (op.kind) {
    case UpgradeOp::Kind::CreateTable:
        createTableIfMissing(op.table);
        break;
    case UpgradeOp::Kind::AddColumns:
        // Each column is its own statement. If the third of five fails, the first two stay and the
        // last two are not tried.
        for (const QString &column : op.columns)
            addColumnIfMissing(op.table, column);
        break;
    case UpgradeOp::Kind::Rebuild:
        rebuildTable(op.table, op.columns);
        break;
    case UpgradeOp::Kind::Statement:
        m_conn.execute(op.sql);
        break;
    case UpgradeOp::Kind::Custom:
        op.run(*this);
        break;
    }
}

// The comparison with the stored name is case-sensitive, although SQLite itself ignores case in
// table names, so the name must be spelled as in the CREATE statement. Views do not count.
bool SchemaUpgrade::tableExists(const QString &table)
{
    return !m_conn.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"), {sqlText(table)})
                .isEmpty();
}

bool SchemaUpgrade::columnExists(const QString &table, const QString &column)
{
    const QList<SqlRow> rows = m_conn.select(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    for (const SqlRow &row : rows) {
        const SqlValue name = row.value(u"name");
        if (std::holds_alternative<QString>(name) && std::get<QString>(name) == column)
            return true;
    }
    return false;
}

// An existing table is left as it is, whatever columns it has; bringing those up to date is the
// work of the column additions and rebuilds.
void SchemaUpgrade::createTableIfMissing(const QString &table)
{
    const TableSpec &spec = declaredTable(table);
    if (!tableExists(spec.tableName))
        m_conn.execute(spec.createSql);
}

// Only presence is checked: a column that exists with another type or nullability stays that way.
// requireNotNullColumn() deals with a stored declaration that differs in nullability.
void SchemaUpgrade::addColumnIfMissing(const QString &table, const QString &column)
{
    const TableSpec &spec = declaredTable(table);
    const ColumnInfo &info = declaredColumn(spec, column);
    if (!columnExists(spec.tableName, info.sqlName))
        m_conn.execute(addColumnSql(spec, info));
}

// Changes what ALTER TABLE cannot: it creates a copy from the current definition, fills it from
// the old table, drops the old table, renames the copy and recreates indexes and triggers.
// Declared columns outside newColumns must exist in the old table; old columns that are no longer
// declared are lost with their data. It must not be called inside a transaction, where SQLite
// ignores the foreign-key switch. On failure the old table is kept and the exception is passed on.
void SchemaUpgrade::rebuildTable(const QString &table, const QStringList &newColumns, const QStringList &nullsToDefault)
{
    const TableSpec &spec = declaredTable(table);
    QStringList copied;
    QStringList read; // what the copy selects for each copied column, in the same order
    for (const ColumnInfo &column : spec.columns) {
        if (newColumns.contains(column.sqlName))
            continue;
        copied << quoted(column.sqlName);
        // With the default '' the copy reads COALESCE("note", ''), so NULL becomes empty text and
        // 'abc' stays 'abc'. A column without a declared default is read unchanged, and a NULL in
        // it fails the copy if the new definition forbids NULL.
        if (nullsToDefault.contains(column.sqlName) && column.defaultSql)
            read << QStringLiteral("COALESCE(%1, %2)").arg(quoted(column.sqlName), *column.defaultSql);
        else
            read << quoted(column.sqlName);
    }
    // SQLite would read a double-quoted name that is not a column as a text literal and copy that text into
    // every row, so a missing column is refused here.
    for (const QString &column : std::as_const(copied)) {
        // Takes off the two quotes that quoted() added, since the lookup compares plain names: six
        // characters of "note" with quotes become the four of note.
        const QString name = column.mid(1, column.size() - 2);
        if (!columnExists(spec.tableName, name))
            throw DatabaseError(DatabaseErrorKind::Sql,
                                QStringLiteral("cannot rebuild %1: the old table has no column %2").arg(spec.tableName, name));
    }
    // This name exists only inside the transaction below; the rename or a rollback removes it, so
    // a later rebuild starts without a leftover.
    const QString copy = QStringLiteral("tmp_for_copy_") + spec.tableName;
    const QString createPrefix = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(spec.tableName) + QLatin1Char(' ');
    // The copy's statement is made by cutting this exact prefix and putting the other name in
    // front of the rest, so "daily_stats" becomes "tmp_for_copy_daily_stats" and the column list
    // stays the same. With any other beginning the cut would land in the wrong place.
    if (!spec.createSql.startsWith(createPrefix))
        throw DatabaseError(DatabaseErrorKind::Sql, QStringLiteral("unexpected definition of %1").arg(spec.tableName));
    const QString createCopy = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(copy) + QLatin1Char(' ')
                               + spec.createSql.mid(createPrefix.size());

    const auto flag = [this](const QString &pragma) {
        const SqlValue value = m_conn.selectValue(pragma);
        return std::holds_alternative<qint64>(value) && std::get<qint64>(value) != 0;
    };
    // Foreign-key enforcement cannot change inside a transaction, so it is switched off around it.
    const bool foreignKeys = flag(QStringLiteral("PRAGMA foreign_keys"));
    // Remembered so that a connection that already uses the legacy mode keeps it afterwards.
    const bool legacyAlter = flag(QStringLiteral("PRAGMA legacy_alter_table"));
    // With enforcement on, DROP TABLE first deletes the table's rows, which could cascade into
    // tables that refer to it or fail on them.
    if (foreignKeys)
        m_conn.execute(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    try {
        m_conn.transaction([&] {
            QStringList recreate;
            // Dropping the table also drops its indexes and triggers, so their statements are read
            // while they still exist. tbl_name is the table an entry belongs to, not the entry's
            // own name.
            const QList<SqlRow> entities = m_conn.select(
                QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?;"), {sqlText(spec.tableName)});
            for (const SqlRow &entity : entities) {
                const SqlValue sql = entity.value(u"sql");
                const SqlValue type = entity.value(u"type");
                // The table's own statement is replaced by the current definition.
                if (std::holds_alternative<QString>(type) && std::get<QString>(type) == QLatin1String("table"))
                    continue;
                // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY have a NULL
                // statement; the new definition brings them back, so there is nothing to run for
                // them.
                if (std::holds_alternative<QString>(sql) && !std::get<QString>(sql).isEmpty())
                    recreate << std::get<QString>(sql);
            }
            m_conn.execute(createCopy);
            // The two column lists were filled side by side, so each value lands in its own
            // column. A row that breaks a constraint of the new definition aborts the rebuild
            // before the old table is dropped.
            m_conn.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4;")
                               .arg(quoted(copy), copied.join(QStringLiteral(", ")), read.join(QStringLiteral(", ")),
                                    quoted(spec.tableName)));
            m_conn.execute(QStringLiteral("DROP TABLE %1").arg(quoted(spec.tableName)));
            // Between the drop and the rename, views or triggers elsewhere may name a table that
            // does not exist. The legacy mode keeps SQLite from checking and rewriting them during
            // the rename, which could otherwise fail.
            if (!legacyAlter)
                m_conn.execute(QStringLiteral("pragma legacy_alter_table = 1;"));
            m_conn.execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(copy), quoted(spec.tableName)));
            if (!legacyAlter)
                m_conn.execute(QStringLiteral("pragma legacy_alter_table = 0;"));
            // Runs after the rename because the saved statements name the table by its final name.
            // One that refers to a column no longer declared fails here and rolls the whole
            // rebuild back.
            for (const QString &sql : std::as_const(recreate))
                m_conn.execute(sql);
        });
    } catch (...) {
        // A rollback does not restore this setting, and the failure may have come between
        // switching it on and off. Setting it to 0 again changes nothing if it was not switched on
        // yet.
        if (!legacyAlter)
            m_conn.execute(QStringLiteral("pragma legacy_alter_table = 0;"));
        if (foreignKeys)
            m_conn.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
        throw;
    }
    // The foreign-key switch is all that is left to restore on success; legacy_alter_table was
    // already put back inside the transaction.
    if (foreignKeys)
        m_conn.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
}

// Returns true only when it rebuilt the table. A column declared nullable or without a default
// gives false, as there would be no value to put in place of NULL; so does a column or table the
// file lacks. The rebuild expects all other declared columns to exist, so it belongs after the
// upgrade walk that adds them.
bool SchemaUpgrade::requireNotNullColumn(const QString &table, const QString &column)
{
    const TableSpec &spec = declaredTable(table);
    const ColumnInfo &info = declaredColumn(spec, column);
    if (info.nullable || !info.defaultSql)
        return false;
    const QList<SqlRow> rows = m_conn.select(QStringLiteral("PRAGMA table_info(\"%1\")").arg(spec.tableName));
    for (const SqlRow &row : rows) {
        const SqlValue name = row.value(u"name");
        if (!std::holds_alternative<QString>(name) || std::get<QString>(name) != info.sqlName)
            continue;
        const SqlValue notNull = row.value(u"notnull");
        if (std::holds_alternative<qint64>(notNull) && std::get<qint64>(notNull) != 0)
            return false;
        // No column is passed as new, so all of them are copied, and NULLs are replaced in this
        // one column alone.
        rebuildTable(spec.tableName, {}, {info.sqlName});
        return true;
    }
    return false;
}

// Pairs of table and SQL column name that opening checks on every existing file. An entry has an
// effect only if the column is declared NOT NULL with a default.
const QList<QPair<QString, QString>> &requiredColumns()
{
    // Some builds let a highlight's note be NULL; an absent note is empty text.
    static const QList<QPair<QString, QString>> columns{{QStringLiteral("highlights"), QStringLiteral("note")}};
    return columns;
}

// Writes one row of integers, keyed by id, which must be among the columns and be unique in the
// table. If the row exists, the listed columns are overwritten and the others keep their values:
// step 8 sets completed back to 0 in a row 1 that is already there. An empty column list would
// give invalid SQL.
void SchemaUpgrade::upsertRow(const QString &table, const QList<QPair<QString, qint64>> &columns)
{
    const TableSpec &spec = declaredTable(table);
    QStringList names, marks, updates;
    QList<SqlValue> args;
    for (const auto &[column, value] : columns) {
        const ColumnInfo &info = declaredColumn(spec, column);
        names << quoted(info.sqlName);
        marks << QStringLiteral("?");
        // arg() fills both places of %1, giving "balance" = excluded."balance", where excluded
        // stands for the row the INSERT tried to write.
        updates << QStringLiteral("%1 = excluded.%1").arg(quoted(info.sqlName));
        args << sqlInt(value);
    }
    m_conn.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(\"id\") DO UPDATE SET %4")
                       .arg(quoted(spec.tableName), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                            updates.join(QStringLiteral(", "))),
                   args);
}
