/*
 * Reads and writes stored codex profiles through database jobs that the caller awaits. Reading
 * checks the stored chapter against the horizon after the query, while writing stamps the row with
 * the application clock and replaces one with the same three-part key.
 */
#include "features/story/codex/story_codex_repository.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/story_codex_profiles_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/story/domain/story_horizon.h"

// Holds a reference without owning it, so a database passed in must outlive the repository.
StoryCodexRepository::StoryCodexRepository(AppDatabase *db)
    : m_db(db ? *db : DatabaseService::instance().db())
{
}

QCoro::Task<std::optional<StoryCodexProfileLocal>> StoryCodexRepository::profile(QString familyKey, StoryHorizon horizon,
                                                                                QString lang, QString nameKey)
{
    auto reading = m_db.run([familyKey, lang, nameKey](SqlConnection &conn) {
        return conn.selectRows(StoryCodexProfilesTable(),
                               QStringLiteral("SELECT * FROM story_codex_profiles WHERE family_key = ? AND lang = ? "
                                              "AND name_key = ? LIMIT 1"),
                               {sqlText(familyKey), sqlText(lang), sqlText(nameKey)});
    });
    const QList<StoryCodexProfileLocal> rows = co_await reading;
    // A row past the horizon counts as absent but stays in the table: one written through chapter
    // 40 is withheld at horizon 35 and returned again at 40.
    if (rows.isEmpty() || rows.first().throughIdx < 0 || rows.first().throughIdx > horizon.chapterIdx)
        co_return std::nullopt;
    co_return rows.first();
}

QCoro::Task<> StoryCodexRepository::put(QString familyKey, QString lang, QString nameKey, QString profile, int throughIdx)
{
    const QDateTime now = AppScope::instance().clock().now();
    auto writing = m_db.runInTransaction([=](SqlConnection &conn) {
        const StoryCodexProfilesCompanion c =
            StoryCodexProfilesCompanion::insert(familyKey, lang, nameKey, profile, qint64(throughIdx), now);
        // These three columns identify the row to replace, so they must match a unique key of the
        // table.
        conn.execute(StoryCodexProfilesTable().upsert(
            c, {QStringLiteral("family_key"), QStringLiteral("lang"), QStringLiteral("name_key")}));
    });
    co_await writing;
}
