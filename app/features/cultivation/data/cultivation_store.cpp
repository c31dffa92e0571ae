/*
 * Credits read words as experience and keeps the progression's settings in SQLite. The functions
 * ending in `On` work on a connection handed to them, so they can join a larger job, while the
 * coroutines wrap them in database jobs. A credit reads the chapter's earlier credit and the days
 * of all devices, works out today's new experience, stores both rows and returns the standing
 * before and after. Rows with an empty device id belong to this device; other devices' days are
 * read and combined but not written here. The settings live in the single state row with id 1,
 * which is created when first written.
 */
#include "features/cultivation/data/cultivation_store.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/sql_reads.h"
#include "features/stats/domain/stats_history.h"

#include <algorithm>
#include <sqlite3.h>
#include <string>

namespace {

// Every day row of every device into `out`, read straight from the statement in the table's own order: a credit
// reads every day row of every device, and combining puts them in day order itself.
//
// With `credit`, the read keeps only what a credit's sum tells apart: the backfilled column is left unread (a
// credit sums experience, never the live share), and another device's id is fetched only when its length is one an
// id left out of combined days has ("legacy", the excluded ones); the other devices, combined alike, share the
// first such id's place.
void dayRowsOn(SqlConnection &conn, DayRows &out, const CombineContext *credit = nullptr)
{
    SqlConnection::StatementUse statement =
        conn.prepare(QStringLiteral("SELECT device_id, day_key, xp, qualified_words, backfilled FROM cultivation_days"));
    sqlite3_stmt *raw = statement->raw();
    out.devices.clear();
    out.rows.clear();
    std::vector<int> leftOutSizes;
    if (credit) {
        // Lengths are in UTF-8 bytes, as SQLite reports them. A length is only a cheap first test:
        // with excluded ids of 36 bytes, 6-byte and 36-byte ids are fetched, and a 20-byte id
        // falls to the shared place. An id that merely has a matching length just gets its own
        // entry.
        leftOutSizes.push_back(int(qstrlen("legacy")));
        for (const QString &id : credit->excluded)
            leftOutSizes.push_back(int(id.toUtf8().size()));
    }
    // The ids as read, beside `out.devices`; this device's id is empty and needs no text fetched.
    std::vector<std::string> ids;
    int mine = -1;
    int standIn = -1;
    // Finds or adds an id by its raw bytes. `ids` and `out.devices` grow together, so one index
    // fits both. The text is copied because SQLite's pointer does not outlast the next step.
    const auto indexOf = [&](const char *text, size_t size) {
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string &id = ids[i];
            if (id.size() == size && std::equal(id.begin(), id.end(), text))
                return int(i);
        }
        ids.emplace_back(text, size);
        out.devices.append(QString::fromUtf8(text, qsizetype(size)));
        return int(ids.size() - 1);
    };
    const auto deviceOf = [&](int bytes) {
        // The index is remembered after the first such row, so later rows of this device skip the
        // search.
        if (bytes == 0)
            return mine >= 0 ? mine : (mine = indexOf("", 0));
        const bool distinct = !credit || std::find(leftOutSizes.begin(), leftOutSizes.end(), bytes) != leftOutSizes.end();
        if (!distinct && standIn >= 0)
            return standIn;
        const int device = indexOf(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)), size_t(bytes));
        // The first id that need not be told apart becomes the place for the rest, so their text
        // is never fetched.
        if (!distinct)
            standIn = device;
        return device;
    };
    while (statement->step()) {
        const int device = deviceOf(sqlite3_column_bytes(raw, 0));
        out.rows.push_back({sqlite3_column_int64(raw, 1), sqlite3_column_int64(raw, 2), sqlite3_column_int64(raw, 3), device,
                            !credit && sqlite3_column_int64(raw, 4) != 0});
    }
}

} // namespace

QList<DeviceDay> CultivationStore::daysOn(SqlConnection &conn)
{
    DayRows read;
    dayRowsOn(conn, read);
    QList<DeviceDay> out;
    out.reserve(qsizetype(read.rows.size()));
    // Rows hold a device's position in the list, so the id is looked up again for each day.
    for (const DayRows::Row &r : read.rows)
        out.append(DeviceDay{read.devices[r.device], r.dayKey, r.xp, r.qualifiedWords, r.backfilled});
    return out;
}

CombineContext CultivationStore::combineContextOn(SqlConnection &conn)
{
    CombineContext context;
    SqlConnection::StatementUse statement =
        conn.prepare(QStringLiteral("SELECT combined_through, excluded_devices FROM cultivation_state WHERE id = 1"));
    if (statement->step()) {
        // Read as leniently as any other column: a number of either kind counts, other kinds read as 0 and "".
        sqlite3_stmt *raw = statement->raw();
        const int throughType = sqlite3_column_type(raw, 0);
        // A NULL leaves `through` at its default, which is not the same as a stored 0. A fraction
        // is cut, so 7.9 counts as 7.
        if (throughType != SQLITE_NULL)
            context.through = throughType == SQLITE_INTEGER || throughType == SQLITE_FLOAT ? sqlite3_column_int64(raw, 0) : 0;
        if (sqlite3_column_type(raw, 1) == SQLITE_TEXT)
            context.excluded = parseExcludedDevices(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 1)), sqlite3_column_bytes(raw, 1)));
    }
    return context;
}

namespace {
qint64 sumXp(const std::vector<DayWorth> &worths)
{
    qint64 total = 0;
    for (const DayWorth &w : worths)
        total += w.xp;
    return total;
}
} // namespace

std::optional<CreditOutcome> CultivationStore::creditOn(SqlConnection &conn, qint64 seconds, qint64 words,
                                                        const CultivationConfig &config, int idx, const QString &novelKey,
                                                        qint64 today)
{
    qint64 already = 0;
    {
        SqlConnection::StatementUse credit =
            conn.prepare(QStringLiteral("SELECT credited_words FROM cultivation_credits WHERE novel_key = ? AND idx = ?"));
        credit->bindAll({novelKey, sqlInt(idx)});
        if (credit->step())
            already = sqlite3_column_int64(credit->raw(), 0);
    }
    qint64 newWords = 0;
    if (words >= 1 && seconds >= 1) {
        // A chapter's words count once, and no faster than the reading time allows. With 1000
        // words, 400 already credited, 60 seconds and a limit of 500 words a minute, 600 remain
        // and 500 are credited. A later reading can earn the other 100; after that the chapter
        // gives nothing.
        const qint64 remaining = words - already;
        if (remaining > 0)
            newWords = std::min(remaining, seconds * config.maxWpm / 60);
    }
    // Returns before any write, so a reading that earns no new words leaves no row behind.
    if (newWords < 1)
        return std::nullopt;

    // The credit's read of every row goes into storage kept by the worker from one credit to the next.
    const CombineContext context = combineContextOn(conn);
    static thread_local DayRows days;
    dayRowsOn(conn, days, &context);
    // Computed before the writes below: the streak, today's earlier worth and the standing before
    // the credit all come from this list.
    const std::vector<DayWorth> before = progressDayWorths(days, config.dailyXpCap, context.through, context.excluded);
    const qint64 totalBefore = sumXp(before);

    struct TodayRow {
        qint64 qualified, pct, xp;
        bool backfilled;
    };
    std::optional<TodayRow> todayRow;
    {
        SqlConnection::StatementUse read = conn.prepare(
            QStringLiteral("SELECT qualified_words, multiplier_pct, xp, backfilled FROM cultivation_days WHERE device_id = '' AND day_key = ?"));
        read->bindAll({sqlInt(today)});
        if (read->step()) {
            sqlite3_stmt *raw = read->raw();
            todayRow = TodayRow{sqlite3_column_int64(raw, 0), sqlite3_column_int64(raw, 1), sqlite3_column_int64(raw, 2),
                                sqlite3_column_int64(raw, 3) != 0};
        }
    }
    // The day's first credit fixes its multiplier; a streak that grows during the day waits for tomorrow.
    const auto streakPct = [&before, &config, today] {
        // A day counts towards the streak only if its combined experience is above zero, whichever
        // device earned it.
        QSet<qint64> active;
        for (const DayWorth &w : before) {
            if (w.xp > 0)
                active.insert(w.dayKey);
        }
        return qint64(config.multiplierPctFor(streakLengthFor(today, active)));
    };
    // Later credits of the day reuse the stored percentage, so the whole day is valued at one
    // rate.
    const qint64 pct = todayRow ? todayRow->pct : streakPct();
    // The day's experience is worked out again from all its words instead of adding up rounded
    // credits. At 100 words per point and 100 percent, two credits of 50 words give 0 and then 1,
    // where rounding each alone would give 0 twice.
    const qint64 qualified = (todayRow ? todayRow->qualified : 0) + newWords;
    const qint64 raw = qualified * pct / (config.wordsPerXp * 100);
    qint64 dayXp = qualified >= 1 && config.wordsPerXp >= 1 ? std::min(raw, config.dailyXpCap) : 0;
    const qint64 storedXp = todayRow ? todayRow->xp : 0;
    // A day's stored experience never shrinks. If 50 is stored and a lower cap now allows 40, it
    // stays 50 while the words still grow.
    if (todayRow && storedXp >= dayXp)
        dayXp = storedXp;
    const bool backfilled = todayRow && todayRow->backfilled;

    // `credited_words` holds the chapter's running total, not this credit's share, because the
    // next credit subtracts it from the chapter's words. In both upserts `excluded` is SQLite's
    // name for the row being inserted and has nothing to do with excluded devices.
    conn.execute(QStringLiteral("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES (?, ?, ?, ?, 1) "
                                "ON CONFLICT (novel_key, idx) DO UPDATE SET credited_words = excluded.credited_words, "
                                "day_key = excluded.day_key, dirty = 1"),
                 {novelKey, sqlInt(idx), sqlInt(already + newWords), sqlInt(today)});
    conn.execute(QStringLiteral("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, backfilled, dirty) "
                                "VALUES ('', ?, ?, ?, ?, ?, 1) ON CONFLICT (device_id, day_key) DO UPDATE SET "
                                "qualified_words = excluded.qualified_words, multiplier_pct = excluded.multiplier_pct, "
                                "xp = excluded.xp, backfilled = excluded.backfilled, dirty = 1"),
                 {sqlInt(today), sqlInt(qualified), sqlInt(pct), sqlInt(dayXp), sqlBool(backfilled)});

    // Only today's worth can change: it is combined again from today's rows alone.
    DayRows todays;
    // The copied rows refer to devices by position, so they need the same list in the same order.
    todays.devices = days.devices;
    const int mine = todays.deviceIndex(QString());
    for (const DayRows::Row &r : days.rows) {
        // This device's row in `days` dates from before the credit, so it is left out and the new
        // values are added below. Keeping both would give today two rows for one device.
        if (r.dayKey == today && r.device != mine)
            todays.rows.push_back(r);
    }
    todays.rows.push_back({today, dayXp, qualified, mine, backfilled});
    // Stays 0 when today had no worth yet, so the day's whole new worth is added.
    qint64 todayBefore = 0;
    for (const DayWorth &w : before) {
        if (w.dayKey == today)
            todayBefore = w.xp;
    }
    // Swaps today's old worth for the new one: a total of 500 with today going from 20 to 26
    // becomes 500 - 20 + 26 = 506, a gain of 6. The cap and the context must be those used for
    // `before`, or the difference would mix two ways of combining.
    const qint64 totalAfter = totalBefore - todayBefore + sumXp(progressDayWorths(todays, config.dailyXpCap, context.through, context.excluded));
    return CreditOutcome{std::max<qint64>(totalAfter - totalBefore, 0), Standing::of(totalBefore, config),
                         Standing::of(totalAfter, config)};
}

QCoro::Task<std::optional<CreditOutcome>> CultivationStore::creditChapter(qint64 seconds, qint64 words, CultivationConfig config,
                                                                          int idx, QString novelKey, qint64 today)
{
    // Everything is captured by value, because the job is handed to the database and must not
    // depend on the caller's arguments.
    auto job = [seconds, words, config, idx, novelKey, today](SqlConnection &conn) {
        return creditOn(conn, seconds, words, config, idx, novelKey, today);
    };
    // One transaction covers the reads and both writes, so a chapter cannot be marked as credited
    // without its day being stored.
    auto task = m_db.runInTransaction(std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<qint64> CultivationStore::totalXp(CultivationConfig config)
{
    auto job = [config](SqlConnection &conn) { return totalXpOn(conn, config); };
    auto task = m_db.run(std::move(job));
    co_return co_await std::move(task);
}

qint64 CultivationStore::totalXpOn(SqlConnection &conn, const CultivationConfig &config)
{
    const CombineContext context = combineContextOn(conn);
    // Takes the full read of the days, with real device ids and the backfilled flag, not the
    // shortened one a credit uses.
    return progressTotals(daysOn(conn), config.dailyXpCap, context.through, context.excluded).first;
}

int CultivationStore::ordinalOn(SqlConnection &conn, const CultivationConfig &config)
{
    return Standing::of(totalXpOn(conn, config), config).ordinal();
}

bool CultivationStore::celebratePulledLevelsOn(SqlConnection &conn, const CultivationConfig &config, int ordinalBefore, bool restore)
{
    const int after = ordinalOn(conn, config);
    const std::optional<CultivationStateRow> state = stateOn(conn);
    // Without a state row nothing counts as celebrated, so any ordinal above 0 passes the next
    // test.
    const int celebrated = state ? state->celebratedOrdinal : 0;
    // The mark only moves up: a level already seen is never offered again.
    if (after <= celebrated)
        return false;
    // Outside a restore, the pull itself must have raised the level, and the level before it must
    // already be celebrated. Going from 5 to 7 with the mark at 5 moves the mark to 7 and returns
    // true. With the mark at 4 it returns false and the mark stays, so the earlier uncelebrated
    // level is not skipped over.
    if (!restore && !(after > ordinalBefore && celebrated >= ordinalBefore))
        return false;
    // The update alone would change nothing if the row did not exist. The insert creates it with
    // the table's defaults and is ignored when it is there.
    conn.execute(QStringLiteral("INSERT OR IGNORE INTO cultivation_state (id) VALUES (1)"));
    conn.execute(QStringLiteral("UPDATE cultivation_state SET celebrated_ordinal = ? WHERE id = 1"), {sqlInt(after)});
    return true;
}

std::optional<CultivationStateRow> CultivationStore::stateOn(SqlConnection &conn)
{
    const QList<SqlRow> rows = conn.select(QStringLiteral(
        "SELECT enabled, style, celebrated_ordinal, revealed, equipped_title, equipped_frame, hide_in_community, "
        "show_gain_in_reader, combined_through, excluded_devices FROM cultivation_state WHERE id = 1"));
    if (rows.isEmpty())
        return std::nullopt;
    const SqlRow &r = rows.first();
    const auto optionalInt = [&r](const char16_t *name) {
        // Keeps a NULL apart from a stored 0: nothing equipped reads as an empty optional, rank 0
        // as a rank.
        return isSqlNull(r.value(name)) ? std::nullopt : std::optional<int>(int(sqlIntOf(r.value(name))));
    };
    CultivationStateRow row;
    row.enabled = sqlIntOf(r.value(u"enabled")) != 0;
    row.style = parseProgressStyle(sqlTextOf(r.value(u"style")));
    row.celebratedOrdinal = int(sqlIntOf(r.value(u"celebrated_ordinal")));
    row.revealed = sqlIntOf(r.value(u"revealed")) != 0;
    row.equippedTitle = optionalInt(u"equipped_title");
    row.equippedFrame = optionalInt(u"equipped_frame");
    row.hideInCommunity = sqlIntOf(r.value(u"hide_in_community")) != 0;
    row.showGainInReader = sqlIntOf(r.value(u"show_gain_in_reader")) != 0;
    // A NULL leaves the row's default in place instead of being read as 0.
    if (!isSqlNull(r.value(u"combined_through")))
        row.combinedThrough = sqlIntOf(r.value(u"combined_through"));
    row.excludedDevices = sqlTextOf(r.value(u"excluded_devices"));
    return row;
}

QCoro::Task<std::optional<CultivationStateRow>> CultivationStore::state()
{
    auto task = m_db.run([](SqlConnection &conn) { return stateOn(conn); });
    co_return co_await std::move(task);
}

QCoro::Task<ProgressView> CultivationStore::progressView(CultivationConfig config, qint64 today)
{
    auto job = [config, today](SqlConnection &conn) {
        const QList<SqlRow> mine = conn.select(
            QStringLiteral("SELECT multiplier_pct FROM cultivation_days WHERE device_id = '' AND day_key = ?"), {sqlInt(today)});
        // Empty when this device has no row for today, which means no credit has fixed the day's
        // multiplier yet.
        const std::optional<int> pct = mine.isEmpty() ? std::nullopt : std::optional<int>(int(sqlIntOf(mine.first().value(u"multiplier_pct"))));
        return buildProgressView(config, daysOn(conn), stateOn(conn), today, pct);
    };
    auto task = m_db.run(std::move(job));
    co_return co_await std::move(task);
}

QCoro::Task<> CultivationStore::updateState(QList<std::pair<QString, SqlValue>> columns)
{
    // Writes only the listed columns, so two setters for different settings do not overwrite each
    // other. The list must hold at least one column, or the statement would have nothing to set.
    auto job = [columns](SqlConnection &conn) {
        conn.execute(QStringLiteral("INSERT OR IGNORE INTO cultivation_state (id) VALUES (1)"));
        QStringList sets;
        QList<SqlValue> args;
        for (const auto &[name, value] : columns) {
            // Names go into the SQL text as they are, so callers pass literal column names, while
            // values are bound. For style and enabled the text becomes `SET style = ?, enabled =
            // ?`, with the arguments in the same order.
            sets << name + QStringLiteral(" = ?");
            args << value;
        }
        conn.execute(QStringLiteral("UPDATE cultivation_state SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = 1"), args);
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await std::move(task);
}

namespace {
SqlValue optionalRank(std::optional<int> rank)
{
    // An empty rank is stored as NULL, which `stateOn` reads back as nothing equipped.
    return rank ? sqlInt(*rank) : sqlNull();
}
} // namespace

QCoro::Task<> CultivationStore::setStyle(ProgressStyle style)
{
    // Choosing a style also switches progression back on.
    return updateState({{QStringLiteral("style"), progressStyleName(style)}, {QStringLiteral("enabled"), sqlBool(true)}});
}
QCoro::Task<> CultivationStore::setEnabled(bool enabled) { return updateState({{QStringLiteral("enabled"), sqlBool(enabled)}}); }
QCoro::Task<> CultivationStore::markRevealed(int ordinal)
{
    // Both columns change in one update, so the levels reached up to the reveal count as
    // celebrated and `celebratePulledLevelsOn` does not offer them later.
    return updateState({{QStringLiteral("revealed"), sqlBool(true)}, {QStringLiteral("celebrated_ordinal"), sqlInt(ordinal)}});
}
QCoro::Task<> CultivationStore::markCelebrated(int ordinal) { return updateState({{QStringLiteral("celebrated_ordinal"), sqlInt(ordinal)}}); }
QCoro::Task<> CultivationStore::setTitle(std::optional<int> rank) { return updateState({{QStringLiteral("equipped_title"), optionalRank(rank)}}); }
QCoro::Task<> CultivationStore::setFrame(std::optional<int> rank) { return updateState({{QStringLiteral("equipped_frame"), optionalRank(rank)}}); }
QCoro::Task<> CultivationStore::setHideInCommunity(bool hide) { return updateState({{QStringLiteral("hide_in_community"), sqlBool(hide)}}); }
QCoro::Task<> CultivationStore::setShowGainInReader(bool show) { return updateState({{QStringLiteral("show_gain_in_reader"), sqlBool(show)}}); }
