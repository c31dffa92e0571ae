/*
 * Assembles the card for a resumed novel from the reading position, the last session, highlights,
 * cast and a stored recap. The horizon is loaded first because the session lookup, the chapter
 * range of both queries and the engine depend on it. Parts that yield nothing stay empty and do
 * not stop the rest.
 */
#include "features/story/data/last_time_view.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/story/data/story_ai_provider.h"
#include "features/story/data/story_horizon_source.h"
#include "features/story/domain/last_time.h"

namespace {

// Below this share of a chapter, the reader counts as still being at its start.
constexpr double kChapterStartShare = 0.03;

} // namespace

QCoro::Task<LastTimeView> lastTimeViewFor(LastTimeQuery query, int todayKey)
{
    AppDatabase &db = DatabaseService::instance().db();
    StoryHorizonSource source(db);
    auto loading = source.load(query.familyKey);
    const StoryHorizon horizon = co_await loading;
    auto sessionReading = source.lastSessionChapters(query.familyKey, horizon, todayKey);
    const QList<int> session = co_await sessionReading;

    LastTimeView view;
    view.horizon = horizon;
    view.sessionChapters = session;
    view.chapterNumber = query.chapterIdx + 1;
    view.paragraphs = lastSeenParagraphs(query.content, query.scrollShare);
    // At share 0.02 of chapter 5 the end of chapter 4 is shown instead. If that chapter cannot be
    // read, the paragraphs set above remain; chapter 0 has no predecessor.
    if (query.scrollShare < kChapterStartShare && query.chapterIdx > 0) {
        DownloadedChapterSource chapters(&db);
        auto previous = chapters.readChapter(query.familyKey, query.chapterIdx - 1);
        if (const std::optional<QString> text = co_await previous)
            view.paragraphs = lastSeenParagraphs(*text, 1.0);
    }
    // Highlights and cast come from the session's first chapter up to the horizon. The resumed
    // chapter stands in for either end that is unknown.
    const int from = session.isEmpty() ? query.chapterIdx : session.first();
    const int to = horizon.chapterIdx >= 0 ? horizon.chapterIdx : query.chapterIdx;

    auto highlightReading = db.select(QStringLiteral("SELECT snippet FROM highlights WHERE novel_key = ? AND deleted_at "
                                                     "IS NULL AND chapter_idx BETWEEN ? AND ? AND snippet IS NOT NULL "
                                                     "AND snippet <> '' ORDER BY created_at DESC LIMIT 1"),
                                      {sqlText(query.familyKey), sqlInt(from), sqlInt(to)});
    const QList<SqlRow> highlight = co_await highlightReading;
    if (!highlight.isEmpty())
        view.highlight = sqlValueText(highlight.first().values().first());

    auto castReading = db.select(QStringLiteral("SELECT name FROM novel_cast_members WHERE novel_key = ? AND hidden = 0 "
                                                "AND last_seen_chapter BETWEEN ? AND ? ORDER BY last_seen_chapter DESC, "
                                                "line_count DESC LIMIT 3"),
                                 {sqlText(query.familyKey), sqlInt(from), sqlInt(to)});
    const QList<SqlRow> cast = co_await castReading;
    for (const SqlRow &row : cast)
        view.cast << sqlValueText(row.values().first());

    // Looks up a recap that is already cached for exactly these session chapters. The language is
    // set even when none is found, so its presence does not prove that there is a recap.
    if (storySoFarRemoteEnabled() && !session.isEmpty()) {
        auto making = storyAiFor(query.familyKey, horizon);
        const std::shared_ptr<StoryAi> engine = co_await making;
        auto recap = engine->cachedLastTime(session);
        view.storedRecap = co_await recap;
        view.storyLang = engine->lang();
    }
    co_return view;
}
