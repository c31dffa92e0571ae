/*
 * Works out the figures that achievements are measured by and keeps the stored counters, marked
 * days and unlocks. The functions ending in "On" work directly on a connection they are given, so
 * several can share one database job; the coroutine methods wrap such work in `run` for reads and
 * `runInTransaction` for writes. The snapshot is computed afresh from the tables at each call,
 * joining statistics, credits and reading positions by title key before it looks at novels and
 * books. Unlocks are stored once per id, and their celebrated and seen flags are then updated
 * separately.
 */
#include "features/achievements/data/achievement_store.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/achievement_unlocks_table.h"
#include "core/database/tables/sql_reads.h"
#include "core/database/tables/string_list_converter.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/cultivation/data/cultivation_store.h"
#include "features/stats/data/stats_queries.h"

#include <QUrl>

namespace {

// Tags are trimmed and lowercased before they enter the set, so "Fantasy " and "fantasy" count as
// one genre. Tags that are blank after trimming are dropped.
void addTags(QSet<QString> &genres, const QStringList &tags)
{
    for (const QString &tag : tags) {
        const QString t = tag.trimmed().toLower();
        if (!t.isEmpty())
            genres.insert(t);
    }
}

// SQL NULL gives no value, which is different from a stored empty list. The novels loop in
// `snapshotOn` depends on that difference.
std::optional<QStringList> tagsOf(const SqlValue &value)
{
    if (isSqlNull(value))
        return std::nullopt;
    return stringListConverter.fromSql(sqlTextOf(value));
}

QString hostOf(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    QString host = parsed.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return host;
}

// The words of every day, each device's copy counted once: the day's largest value, or, once the account's days
// are combined through that day, the sum over the distinct values of the devices still counted, whichever is larger.
qint64 combinedQualifiedWords(const QList<DeviceDay> &days, const CombineContext &context)
{
    struct Day {
        qint64 largest = 0;
        // Keyed by words and xp together: two devices reporting the same pair are taken as copies
        // of one day and add once, while equal words with different xp add twice.
        QSet<std::pair<qint64, qint64>> distinct;
    };
    QHash<qint64, Day> byDay;
    for (const DeviceDay &d : days) {
        if (d.qualifiedWords < 1)
            continue;
        Day &day = byDay[d.dayKey];
        day.largest = std::max(day.largest, d.qualifiedWords);
        // Rows of "legacy" and of excluded devices can still raise `largest` above, but they never
        // add to the sum.
        if (d.deviceId != QLatin1String("legacy") && !context.excluded.contains(d.deviceId))
            day.distinct.insert({d.qualifiedWords, d.xp});
    }
    qint64 total = 0;
    for (auto it = byDay.begin(); it != byDay.end(); ++it) {
        qint64 value = it->largest;
        // The bound is inclusive. With devices at 500 and 300 words on one day, a day up to
        // `through` gives 800; a later day, or any day when `through` is unset, gives 500.
        if (context.through && *context.through >= it.key()) {
            qint64 sum = 0;
            for (const auto &[words, xp] : std::as_const(it->distinct))
                sum += words;
            // The largest value stays as the floor, because it may come from a device that is left
            // out of the sum.
            value = std::max(value, sum);
        }
        total += value;
    }
    return total;
}

qint64 countOf(SqlConnection &conn, const QString &sql, const QList<SqlValue> &args = {})
{
    return sqlIntOf(conn.selectValue(sql, args));
}

qint64 dayCountOn(SqlConnection &conn, const QString &kind)
{
    return countOf(conn, QStringLiteral("SELECT COUNT(*) FROM achievement_days WHERE kind = ?"), {kind});
}

// The inner query keeps a day only if both kinds are present: a day marked "night" alone has one
// distinct kind and is dropped. The outer query counts the days left.
qint64 daysMarkedBothOn(SqlConnection &conn)
{
    return countOf(conn, QStringLiteral("SELECT COUNT(*) FROM (SELECT day_key FROM achievement_days WHERE kind IN ('night', 'dawn') "
                                        "GROUP BY day_key HAVING COUNT(DISTINCT kind) = 2)"));
}

} // namespace

// Folds the counts into one number, base 31, so the position of each count matters: {1, 2, 3, 4}
// goes 1, 33, 1026, 31810.
qint64 foldCollectionCounts(const std::array<qint64, 4> &counts)
{
    qint64 acc = 0;
    for (qint64 c : counts)
        acc = acc * 31 + c;
    return acc;
}

// The same four tables that `collectionsFingerprintOn` counts; a table added to one belongs in the
// other too.
QSet<QString> achievementCollectionTables()
{
    return {QStringLiteral("highlights"), QStringLiteral("chapter_notes"), QStringLiteral("saved_words"),
            QStringLiteral("user_books")};
}

// Counts every row, including those with `deleted_at` set, so the value follows rows being added
// or physically removed, not edits. The order of the four counts is part of the value.
qint64 AchievementStore::collectionsFingerprintOn(SqlConnection &conn)
{
    return foldCollectionCounts({countOf(conn, QStringLiteral("SELECT COUNT(*) FROM highlights")),
                                 countOf(conn, QStringLiteral("SELECT COUNT(*) FROM chapter_notes")),
                                 countOf(conn, QStringLiteral("SELECT COUNT(*) FROM saved_words")),
                                 countOf(conn, QStringLiteral("SELECT COUNT(*) FROM user_books"))});
}

// The order of the steps matters: the per-title maps and the positions must be complete before
// `isRead`, `finishedWith` and `consider` are called, since these lambdas read them by reference.
AchievementSnapshot AchievementStore::snapshotOn(SqlConnection &conn)
{
    using M = AchievementMetric;
    // 1. The statistics' days, combined across devices as the statistics page counts them.
    const StatsView view = StatsView::loadOn(conn, false);
    const DailyTotals totals = loadDailyTotalsOn(conn, view);
    QSet<qint64> activeDays;
    QHash<QString, qint64> chaptersPerTitle;
    for (auto it = totals.begin(); it != totals.end(); ++it) {
        // A day on which no chapter was read does not make the day active, whatever else its
        // totals hold.
        if (it->chapters <= 0)
            continue;
        activeDays.insert(it.key().dayKey);
        // Chapters without a title key still make their day active, but belong to no title.
        if (!it.key().novelKey.isEmpty())
            chaptersPerTitle[it.key().novelKey] += it->chapters;
    }

    // 2. The chapters credited with words, per title and day.
    QList<CreditRecord> rules;
    QHash<QString, qint64> creditedPerTitle;
    QHash<qint64, qint64> creditedPerDay;
    {
        // Grouping gives one row per title and day, holding the number of credited chapters.
        // Chapters credited with zero words are left out.
        auto statement = conn.prepare(QStringLiteral(
            "SELECT novel_key, day_key, COUNT(idx) FROM cultivation_credits WHERE credited_words > 0 GROUP BY novel_key, day_key"));
        while (statement->step()) {
            CreditRecord r{sqlIntOf(statement->column(2)), sqlIntOf(statement->column(1)), sqlTextOf(statement->column(0))};
            creditedPerTitle[r.title] += r.chapters;
            // Credits with no positive day key count towards their title only; they cannot take
            // part in any per-day figure.
            if (r.dayKey > 0) {
                creditedPerDay[r.dayKey] += r.chapters;
                // `r` is moved from here, so its title and day must be used before this line.
                rules.append(std::move(r));
            }
        }
    }

    // 3. Reading positions (one past the chapter or section open last).
    QHash<QString, qint64> position;
    // The stored index counts from zero, so adding one makes it comparable with a chapter total:
    // index 9 in a novel of 10 chapters gives 10, which is the end.
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, chapter_idx FROM reading_progress")))
        position[sqlTextOf(row.value(u"novel_key"))] = sqlIntOf(row.value(u"chapter_idx")) + 1;
    // The "book:" prefix keeps book keys apart from novel keys in the shared maps. The user_books
    // loop below must build its keys the same way.
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT book_key, section_idx FROM book_progresses")))
        position[QStringLiteral("book:") + sqlTextOf(row.value(u"book_key"))] = sqlIntOf(row.value(u"section_idx")) + 1;

    // One chapter from either source is enough, so a title known only to the statistics or only to
    // the credits counts as read.
    const auto isRead = [&](const QString &key) {
        return chaptersPerTitle.value(key) >= 1 || creditedPerTitle.value(key) >= 1;
    };
    // At the end and at least half of it actually read.
    const auto finishedWith = [&](const QString &key, qint64 total) {
        // A total of zero never counts as finished. Doubling the count avoids rounding half down:
        // of 11 chapters, 6 read pass (12 >= 11) and 5 do not (10 < 11).
        return total > 0 && position.value(key) >= total &&
               2 * std::max(chaptersPerTitle.value(key), creditedPerTitle.value(key)) >= total;
    };

    // 5. The most chapters read in one title.
    qint64 longestNovel = 0;
    const auto consider = [&](const QString &key) {
        // The statistics' count is capped by the reading position, the credited count is not. With
        // 40 credited, 120 in the statistics and position 90, the title gives 90; without a stored
        // position only the credits count.
        longestNovel = std::max(longestNovel, std::max(creditedPerTitle.value(key),
                                                       std::min(chaptersPerTitle.value(key), position.value(key))));
    };
    // Both maps are walked because a title may be in only one of them. A title in both is
    // considered twice, which leaves the maximum unchanged.
    for (auto it = creditedPerTitle.begin(); it != creditedPerTitle.end(); ++it)
        consider(it.key());
    for (auto it = chaptersPerTitle.begin(); it != chaptersPerTitle.end(); ++it)
        consider(it.key());

    // 7. Novels.
    qint64 finishedBooks = 0;
    qint64 classics = 0;
    qint64 imports = 0;
    QHash<QString, qint64> finished;
    QSet<QString> genres;
    QSet<QString> sources;
    QSet<QString> formats;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key, chapter_count, tags, custom_tags, source_url FROM novels"))) {
        const QString key = sqlTextOf(row.value(u"novel_key"));
        // Unread novels add nothing: no genre, no source, no finish.
        if (!isRead(key))
            continue;
        const qint64 total = sqlIntOf(row.value(u"chapter_count"));
        if (finishedWith(key, total)) {
            ++finishedBooks;
            // The total is kept with the key because `booksInOneDay` takes this map together with
            // the credit records.
            finished.insert(key, total);
        }
        const std::optional<QStringList> custom = tagsOf(row.value(u"custom_tags"));
        // Custom tags replace the novel's own tags altogether. A stored empty custom list
        // therefore gives no genres; only NULL falls back to `tags`.
        addTags(genres, custom ? *custom : tagsOf(row.value(u"tags")).value_or(QStringList()));
        const QString host = hostOf(sqlTextOf(row.value(u"source_url")));
        if (!host.isEmpty())
            sources.insert(host);
    }
    // 8. Imported books; audiobooks are never imports, nor are books from the free catalogue.
    for (const SqlRow &row :
         conn.select(QStringLiteral("SELECT book_key, origin, format, custom_tags, section_count FROM user_books"))) {
        const QString key = QStringLiteral("book:") + sqlTextOf(row.value(u"book_key"));
        const QString origin = sqlTextOf(row.value(u"origin"));
        const QString format = sqlTextOf(row.value(u"format")).toLower();
        // Counted before the read check below, so an imported book counts even if it was never
        // opened.
        if (origin != QLatin1String("catalog") && format != QLatin1String("m4b") && format != QLatin1String("mp3"))
            ++imports;
        if (!isRead(key))
            continue;
        // Audio formats are included here, although they are not imports: a read "m4b" book adds a
        // format.
        formats.insert(format);
        addTags(genres, tagsOf(row.value(u"custom_tags")).value_or(QStringList()));
        const qint64 total = sqlIntOf(row.value(u"section_count"));
        if (finishedWith(key, total)) {
            finished.insert(key, total);
            ++finishedBooks;
            if (origin == QLatin1String("catalog"))
                ++classics;
        }
    }

    // 9. The collections.
    const qint64 highlights = countOf(conn, QStringLiteral("SELECT COUNT(*) FROM highlights WHERE deleted_at IS NULL"));
    // A note counts once it has something besides white space. SQL's TRIM knows only the characters it is
    // given, so the bodies are trimmed here, where wide and no-break spaces are white space as well.
    qint64 notes = 0;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT body FROM chapter_notes WHERE deleted_at IS NULL")))
        notes += sqlTextOf(row.value(u"body")).trimmed().isEmpty() ? 0 : 1;
    const qint64 savedWords = countOf(conn, QStringLiteral("SELECT COUNT(*) FROM saved_words WHERE deleted_at IS NULL"));
    // Only the four listed colours are counted, so the result is at most 4.
    const qint64 colors = countOf(conn, QStringLiteral("SELECT COUNT(DISTINCT color) FROM highlights WHERE deleted_at IS NULL "
                                                       "AND color IN ('gold', 'green', 'blue', 'rose')"));

    // 10. Words read, every device's day counted once.
    const QList<DeviceDay> days = CultivationStore::daysOn(conn);
    const qint64 wordsRead = combinedQualifiedWords(days, CultivationStore::combineContextOn(conn));
    qint64 wordsInOneDay = 0;
    // Takes the largest single device row and does not combine devices: 500 and 300 words on the
    // same day give 500 here, even where `wordsRead` counts 800.
    for (const DeviceDay &d : days)
        wordsInOneDay = std::max(wordsInOneDay, d.qualifiedWords);

    qint64 chaptersInOneDay = 0;
    // `creditedPerDay` sums over all titles, so this is the best day across the whole library, not
    // within one novel.
    for (qint64 c : std::as_const(creditedPerDay))
        chaptersInOneDay = std::max(chaptersInOneDay, c);

    AchievementSnapshot s;
    s.set(M::wordsRead, wordsRead);
    s.set(M::booksFinished, finishedBooks);
    s.set(M::chaptersInOneNovel, longestNovel);
    s.set(M::longestStreak, longestRun(activeDays));
    s.set(M::activeDays, activeDays.size());
    s.set(M::nightDays, dayCountOn(conn, QStringLiteral("night")));
    s.set(M::dawnDays, dayCountOn(conn, QStringLiteral("dawn")));
    s.set(M::genres, genres.size());
    s.set(M::sources, sources.size());
    s.set(M::imports, imports);
    s.set(M::formats, formats.size());
    s.set(M::classicsFinished, classics);
    // Whole hours only: 7199 seconds give 1.
    s.set(M::listenHours, counterOn(conn, QStringLiteral("listen_seconds")) / 3600);
    s.set(M::highlights, highlights);
    s.set(M::notes, notes);
    s.set(M::savedWords, savedWords);
    s.set(M::chaptersInOneDay, chaptersInOneDay);
    s.set(M::newYearDays, newYearDays(activeDays));
    s.set(M::longestBreak, longestBreak(activeDays));
    s.set(M::halloweenDays, daysOn(activeDays, 10, 31));
    s.set(M::christmasDays, daysOn(activeDays, 12, 25));
    s.set(M::fridayThirteenthDays, fridayThirteenthDays(activeDays));
    s.set(M::leapDays, daysOn(activeDays, 2, 29));
    s.set(M::anniversaryDays, anniversaryDays(activeDays));
    s.set(M::booksInOneDay, booksInOneDay(rules, finished));
    s.set(M::longestTitleSpan, longestTitleSpan(rules));
    s.set(M::titlesInOneDay, titlesInOneDay(rules));
    s.set(M::highlightColors, colors);
    s.set(M::nightIntoDawnDays, daysMarkedBothOn(conn));
    s.set(M::wordsInOneDay, wordsInOneDay);
    return s;
}

QCoro::Task<AchievementSnapshot> AchievementStore::snapshot()
{
    auto task = m_db.run([](SqlConnection &conn) { return snapshotOn(conn); });
    co_return co_await std::move(task);
}

qint64 AchievementStore::counterOn(SqlConnection &conn, const QString &key)
{
    return countOf(conn, QStringLiteral("SELECT value FROM achievement_counters WHERE key = ?"), {key});
}

QCoro::Task<qint64> AchievementStore::counter(QString key)
{
    auto job = [key](SqlConnection &conn) { return counterOn(conn, key); };
    auto task = m_db.run(std::move(job));
    co_return co_await std::move(task);
}

// Writes an absolute value, replacing the stored one or creating the row. `addToCounter` is the
// one that accumulates.
QCoro::Task<> AchievementStore::setCounter(QString key, qint64 value)
{
    auto job = [key, value](SqlConnection &conn) {
        conn.execute(QStringLiteral("INSERT INTO achievement_counters (key, value) VALUES (?, ?) "
                                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                     {key, sqlInt(value)});
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await std::move(task);
}

// Always works on "listen_seconds", the counter that the snapshot turns into hours.
QCoro::Task<> AchievementStore::addToCounter(qint64 seconds)
{
    if (seconds == 0)
        co_return;
    auto job = [seconds](SqlConnection &conn) {
        const QString key = QStringLiteral("listen_seconds");
        // The old value is read inside the same transaction as the write, so no other write can
        // come between them and be lost. With 3500 stored, adding 200 writes 3700.
        conn.execute(QStringLiteral("INSERT INTO achievement_counters (key, value) VALUES (?, ?) "
                                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                     {key, sqlInt(counterOn(conn, key) + seconds)});
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await std::move(task);
}

// `OR IGNORE` skips a row that would break a uniqueness constraint instead of failing. The kinds
// the snapshot reads are "night" and "dawn".
QCoro::Task<> AchievementStore::markDay(QString kind, qint64 dayKey)
{
    auto job = [kind, dayKey](SqlConnection &conn) {
        conn.execute(QStringLiteral("INSERT OR IGNORE INTO achievement_days (kind, day_key) VALUES (?, ?)"), {kind, sqlInt(dayKey)});
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await std::move(task);
}

QCoro::Task<qint64> AchievementStore::dayCount(QString kind)
{
    auto job = [kind](SqlConnection &conn) { return dayCountOn(conn, kind); };
    auto task = m_db.run(std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<qint64> AchievementStore::daysMarkedBoth()
{
    auto task = m_db.run([](SqlConnection &conn) { return daysMarkedBothOn(conn); });
    co_return co_await std::move(task);
}

// The id settles the order among unlocks with equal times, which is usual because a batch is
// stored with one time. It stays ascending even with the newest first.
QList<AchievementUnlockLocal> AchievementStore::unlocksOn(SqlConnection &conn, bool newestFirst)
{
    const AchievementUnlocksTable table;
    return conn.selectRows(table, newestFirst ? QStringLiteral("SELECT * FROM achievement_unlocks ORDER BY unlocked_at DESC, id")
                                              : QStringLiteral("SELECT * FROM achievement_unlocks ORDER BY unlocked_at, id"));
}

QCoro::Task<QList<AchievementUnlockLocal>> AchievementStore::unlocks()
{
    auto task = m_db.run([](SqlConnection &conn) { return unlocksOn(conn); });
    co_return co_await std::move(task);
}

// Returns only the ids added by this call, in the order given. A live unlock starts uncelebrated
// and so turns up in `pendingCelebrations`; one that is not live is stored as celebrated already.
// Backfilled unlocks start as seen.
QStringList AchievementStore::recordUnlocksOn(SqlConnection &conn, const QStringList &ids, bool live, bool backfilled,
                                             const QDateTime &now)
{
    const AchievementUnlocksTable table;
    QSet<QString> stored = conn.selectTextSet(QStringLiteral("SELECT id FROM achievement_unlocks"));
    QStringList added;
    for (const QString &id : ids) {
        if (stored.contains(id))
            continue;
        const AchievementUnlocksCompanion row = AchievementUnlocksCompanion::insert(id, now)
                                                    .withCelebrated(!live)
                                                    .withSeen(backfilled)
                                                    .withBackfilled(backfilled);
        conn.execute(table.insertOrIgnore(row));
        // Remembering the id here keeps a duplicate within `ids` from being inserted or reported
        // twice.
        stored.insert(id);
        added << id;
    }
    return added;
}

QCoro::Task<QStringList> AchievementStore::recordUnlocks(QStringList ids, bool live, bool backfilled)
{
    // Read once before the job is queued, so the whole batch carries the time of the call rather
    // than the time the database got to it.
    const QDateTime now = AppScope::instance().clock().now();
    auto job = [ids, live, backfilled, now](SqlConnection &conn) { return recordUnlocksOn(conn, ids, live, backfilled, now); };
    auto task = m_db.runInTransaction(std::move(job));
    co_return co_await std::move(task);
}

// Ids without a stored row change nothing, and repeating the call is harmless.
QCoro::Task<> AchievementStore::markCelebrated(QStringList ids)
{
    auto job = [ids](SqlConnection &conn) {
        for (const QString &id : ids)
            conn.execute(QStringLiteral("UPDATE achievement_unlocks SET celebrated = 1 WHERE id = ?"), {id});
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await std::move(task);
}

// Oldest first, so celebrations can follow the order in which the unlocks happened. Rows stay in
// this list until `markCelebrated` is called for them.
QCoro::Task<QList<AchievementUnlockLocal>> AchievementStore::pendingCelebrations()
{
    auto job = [](SqlConnection &conn) {
        const AchievementUnlocksTable table;
        return conn.selectRows(table, QStringLiteral("SELECT * FROM achievement_unlocks WHERE celebrated = 0 ORDER BY unlocked_at, id"));
    };
    auto task = m_db.run(std::move(job));
    co_return co_await std::move(task);
}

// Leaves the celebrated flag alone, so an unlock can be seen and still await its celebration.
QCoro::Task<> AchievementStore::markAllSeen()
{
    auto job = [](SqlConnection &conn) { conn.execute(QStringLiteral("UPDATE achievement_unlocks SET seen = 1 WHERE seen = 0")); };
    auto task = m_db.runInTransaction(std::move(job));
    co_await std::move(task);
}
