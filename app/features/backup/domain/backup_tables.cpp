#include "features/backup/domain/backup_tables.h"

#include "core/database/tables/generated/app_database_tables.h"
#include "core/database/sql_connection.h"

#include <stdexcept>

namespace {

using KeyKind = BackupTableSpec::KeyKind;

template <class Table, class KeyOf>
BackupTableSpec makeSpec(const QString &tableName, const QString &entry, const QString &orderBy, KeyKind kind,
                         KeyOf keyOf, const QString &filter = {},
                         std::function<QJsonObject(const QJsonObject &)> rewrite = {})
{
    BackupTableSpec spec;
    spec.tableName = tableName;
    spec.entryName = QStringLiteral("data/") + entry + QStringLiteral(".ndjson");
    spec.sqlTable = Table().tableName();
    spec.keyKind = kind;
    spec.rewrite = std::move(rewrite);
    const QString sql = QStringLiteral("SELECT * FROM \"%1\"%2 ORDER BY %3 LIMIT ? OFFSET ?")
                            .arg(spec.sqlTable, filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter, orderBy);
    spec.fetchPage = [sql, kind, keyOf](SqlConnection &conn, int limit, qint64 offset) {
        const Table table;
        QList<BackupExportRow> out;
        for (const auto &row : conn.selectRows(table, sql, {sqlInt(limit), sqlInt(offset)})) {
            BackupExportRow exported{row.toJson(backupValueSerializer()).toJsonText(), {}};
            if (kind != KeyKind::none)
                exported.key = keyOf(row);
            out << std::move(exported);
        }
        return out;
    };
    return spec;
}

// Device-keyed statistics: a missing device id reads as this installation's, and every backed-up row is dirty.
std::function<QJsonObject(const QJsonObject &)> overDefaults(QJsonObject defaults)
{
    return [defaults](const QJsonObject &line) {
        QJsonObject out = defaults;
        for (auto it = line.begin(); it != line.end(); ++it)
            out.insert(it.key(), it.value());
        out.insert(QStringLiteral("dirty"), true);
        return out;
    };
}

const auto none = [](const auto &) { return QString(); };

QList<BackupTableSpec> buildTables()
{
    QList<BackupTableSpec> t;
    const auto novelKey = [](const auto &row) { return row.novelKey; };
    const auto bookKey = [](const auto &row) { return row.bookKey; };
    t << makeSpec<NovelsTable>("novels", "novels", "id", KeyKind::novel, novelKey);
    t << makeSpec<ChaptersTable>("chapters", "chapters", "id", KeyKind::novel, novelKey);
    t << makeSpec<ReadingProgressTable>("reading_progress", "reading_progress", "id", KeyKind::novel, novelKey);
    t << makeSpec<BookmarksTable>("bookmarks", "bookmarks", "id", KeyKind::novel, novelKey);
    t << makeSpec<HighlightsTable>("highlights", "highlights", "id", KeyKind::novel, novelKey);
    t << makeSpec<ChapterNotesTable>("chapter_notes", "chapter_notes", "id", KeyKind::novel, novelKey);
    t << makeSpec<SavedWordsTable>("saved_words", "saved_words", "id", KeyKind::novel, novelKey);
    t << makeSpec<LibraryCategoriesTable>("library_categories", "library_categories", "id", KeyKind::none, none);
    t << makeSpec<NovelCategoriesTable>("novel_categories", "novel_categories", "id", KeyKind::novel, novelKey);
    t << makeSpec<DailyStatsTable>("daily_stats", "daily_stats", "day_key, novel_key, device_id", KeyKind::novel,
                                   novelKey, {},
                                   overDefaults({{QStringLiteral("deviceId"), QString()},
                                                 {QStringLiteral("listenSeconds"), 0}}));
    t << makeSpec<DailyHourStatsTable>("daily_hour_stats", "daily_hour_stats", "day_key, hour", KeyKind::none, none);
    t << makeSpec<CultivationDaysTable>("cultivation_days", "cultivation_days", "day_key, device_id", KeyKind::none,
                                        none, {}, overDefaults({{QStringLiteral("deviceId"), QString()}}));
    t << makeSpec<CultivationCreditsTable>("cultivation_credits", "cultivation_credits", "novel_key, idx",
                                           KeyKind::none, none, {}, overDefaults({}));
    t << makeSpec<AchievementUnlocksTable>("achievement_unlocks", "achievement_unlocks", "id", KeyKind::none, none);
    t << makeSpec<AchievementDaysTable>("achievement_days", "achievement_days", "kind, day_key", KeyKind::none, none);
    // The achievement engine's own markers ("retro_done", "retro_intro") belong to one installation.
    t << makeSpec<AchievementCountersTable>("achievement_counters", "achievement_counters", "\"key\"", KeyKind::none,
                                            none, QStringLiteral("\"key\" NOT LIKE 'retro_%'"));
    t << makeSpec<SourceFavoritesTable>("source_favorites", "source_favorites", "source_host", KeyKind::none, none);
    t << makeSpec<InstalledTtsModelsTable>("installed_tts_models", "installed_tts_models", "model_id", KeyKind::none,
                                           none);
    t << makeSpec<UserBooksTable>("user_books", "user_books", "book_key", KeyKind::book, bookKey);
    t << makeSpec<BookSectionsTable>("book_sections", "book_sections", "book_key, section_idx", KeyKind::book, bookKey);
    t << makeSpec<BookProgressesTable>("book_progress", "book_progress", "book_key", KeyKind::book, bookKey);
    t << makeSpec<BookCategoriesTable>("book_categories", "book_categories", "id", KeyKind::book, bookKey);
    t << makeSpec<NovelCastMembersTable>("novel_cast_members", "novel_cast", "novel_key, character_id", KeyKind::novel,
                                         novelKey);
    t << makeSpec<SpeakerOverridesTable>("speaker_overrides", "speaker_overrides", "novel_key, chapter_idx, qid",
                                         KeyKind::novel, novelKey);
    t << makeSpec<NovelGlossaryTermsTable>("novel_glossary_terms", "novel_glossary_terms", "novel_key, lang, source",
                                           KeyKind::novel, novelKey);
    t << makeSpec<CharacterNotesTable>("character_notes", "character_notes", "family_key, name_key", KeyKind::novel,
                                       [](const CharacterNoteLocal &row) { return row.familyKey; });
    return t;
}

} // namespace

bool BackupTableSpec::rowIsSelected(const BackupExportRow &row, const std::optional<BackupSelection> &selection) const
{
    if (!selection)
        return true;
    switch (keyKind) {
    case KeyKind::book:
        return selection->allowsBook(row.key);
    case KeyKind::novel:
        return row.key.isEmpty() || selection->allowsNovel(row.key);
    case KeyKind::none:
        return true;
    }
    return true;
}

const QList<BackupTableSpec> &backupTables()
{
    static const QList<BackupTableSpec> tables = buildTables();
    return tables;
}

const BackupTableSpec &backupTableSpec(const QString &tableName)
{
    for (const BackupTableSpec &spec : backupTables()) {
        if (spec.tableName == tableName)
            return spec;
    }
    throw std::out_of_range(("no backup table " + tableName).toStdString());
}

std::optional<QByteArray> readerPrefsJson(SqlConnection &conn)
{
    const ReaderPrefsTable table;
    const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().toJson(backupValueSerializer()).toJsonText();
}
