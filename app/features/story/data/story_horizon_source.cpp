/*
 * Works out how far a reader has come and which chapters they read last, from the saved position
 * and the credited chapters. load reads both and leaves the decision to storyHorizonOf;
 * lastSessionChapters then takes that horizon and uses it as the upper bound for what it returns.
 */
#include "features/story/data/story_horizon_source.h"

#include "core/database/app_database.h"
#include "core/database/sql_connection.h"

#include <QSet>
#include <algorithm>

namespace {

constexpr int kSessionChaptersMax = 8;

int horizonIntAt(const SqlRow &row, int column)
{
    return int(sqlValueText(row.values().at(column)).toLongLong());
}

} // namespace

QCoro::Task<StoryHorizon> StoryHorizonSource::load(QString key)
{
    const bool book = key.startsWith(QStringLiteral("book:"));
    const QString sql = book ? QStringLiteral("SELECT section_idx, scroll_pct FROM book_progresses WHERE book_key = ? "
                                              "LIMIT 1")
                             : QStringLiteral("SELECT chapter_idx, scroll_percent FROM reading_progress WHERE "
                                              "novel_key = ? LIMIT 1");
    // Book progress is stored without the prefix but credits with it: "book:abc" looks up abc here
    // and the full key in the credits query below.
    const QString progressKey = book ? key.mid(5) : key;
    auto readingProgress = m_db.select(sql, {sqlText(progressKey)});
    const QList<SqlRow> progress = co_await readingProgress;
    // Without a progress row the index stays empty, not 0, so storyHorizonOf can tell an unopened
    // novel from one opened at its first chapter.
    std::optional<int> idx;
    double fraction = 0.0;
    if (!progress.isEmpty()) {
        idx = horizonIntAt(progress.first(), 0);
        fraction = sqlValueText(progress.first().values().at(1)).toDouble();
    }
    auto readingCredits =
        m_db.select(QStringLiteral("SELECT idx FROM cultivation_credits WHERE novel_key = ?"), {sqlText(key)});
    const QList<SqlRow> credits = co_await readingCredits;
    QList<int> credited;
    for (const SqlRow &row : credits)
        credited << horizonIntAt(row, 0);
    co_return storyHorizonOf(credited, idx, fraction);
}

QCoro::Task<QList<int>> StoryHorizonSource::lastSessionChapters(QString key, StoryHorizon horizon, int todayKey)
{
    const int end = horizon.chapterIdx;
    if (end < 0)
        co_return QList<int>();
    auto reading = m_db.select(QStringLiteral("SELECT idx, day_key FROM cultivation_credits WHERE novel_key = ? AND "
                                              "day_key < ?"),
                               {sqlText(key), sqlInt(todayKey)});
    const QList<SqlRow> rows = co_await reading;
    // The last day is chosen from all earlier credits before the horizon is applied. If that day
    // holds only chapters past the horizon, the fallback is used, not an older day.
    int lastDay = -1;
    for (const SqlRow &row : rows)
        lastDay = std::max(lastDay, horizonIntAt(row, 1));
    QSet<int> ofLastDay;
    for (const SqlRow &row : rows) {
        const int idx = horizonIntAt(row, 0);
        if (horizonIntAt(row, 1) == lastDay && idx >= 0 && idx <= end)
            ofLastDay.insert(idx);
    }
    QList<int> session(ofLastDay.begin(), ofLastDay.end());
    std::sort(session.begin(), session.end());
    // Keeps the highest indexes: with 11 chapters, mid(3) drops the first three and leaves 8.
    if (!session.isEmpty())
        co_return session.mid(std::max<qsizetype>(0, session.size() - kSessionChaptersMax));
    QList<int> fallback;
    // Horizon chapter 5 gives 3 and 4, plus 5 once part of it is read. Horizon chapter 0 with
    // nothing read gives an empty list.
    for (int i = std::max(end - 2, 0); i <= end - 1; ++i)
        fallback << i;
    if (horizon.readFraction > 0.0)
        fallback << end;
    co_return fallback;
}
