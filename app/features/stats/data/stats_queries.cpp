/*
 * Reads the statistics tables and the library tables and shapes them into the values the
 * statistics pages show. Functions ending in "On" work on a given connection, and the coroutines
 * run them as database jobs. Daily rows are first combined into DailyTotals; a time frame then
 * cuts a slice from the history, the slice decides which novels and books are loaded, and
 * buildTimeframeStats joins the two. Books carry the prefix "book:" in statistics keys but not in
 * their own tables, so the prefix is removed and added on the way.
 */
#include "features/stats/data/stats_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "features/stats/data/stats_history_source.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/storage/book_storage.h"
#include "shared/utils/novel_utils.h"

#include <QFileInfo>
#include <stdexcept>
#include <sqlite3.h>

namespace {

// Null and text count as 0, and a real number loses its fraction: 3.9 gives 3.
qint64 intOf(const SqlValue &v)
{
    if (std::holds_alternative<qint64>(v))
        return std::get<qint64>(v);
    if (std::holds_alternative<double>(v))
        return qint64(std::get<double>(v));
    return 0;
}

QString textOf(const SqlValue &v)
{
    return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
}

// Blankness is judged on the trimmed text, but the custom value is returned as stored, with its
// outer spaces.
QString nonBlank(const std::optional<QString> &custom, const QString &fallback)
{
    return custom && !custom->trimmed().isEmpty() ? *custom : fallback;
}

// The query must name its columns k and i, as both callers do. Should a key come twice, the later
// row wins.
QHash<QString, qint64> progressIndexes(SqlConnection &conn, const QString &sql)
{
    QHash<QString, qint64> out;
    for (const SqlRow &row : conn.select(sql))
        out.insert(textOf(row.value(u"k")), intOf(row.value(u"i")));
    return out;
}

// Every row of a table, or the one whose key column holds `key`.
SqlStatement rowsOf(const QString &table, const QString &keyColumn, const std::optional<QString> &key)
{
    // Table and column names are written into the text because SQL can't bind identifiers; the key
    // is bound as a value.
    if (!key)
        return {QStringLiteral("SELECT * FROM \"%1\"").arg(table), {}};
    return {QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(table, keyColumn), {sqlText(*key)}};
}

// Counts rows not marked deleted, from the first bound up to but not including the second, so a
// row made exactly on the border of two adjoining frames counts once. The bounds are compared as
// whole seconds since the epoch.
qint64 countCreated(SqlConnection &conn, const QString &table, const std::pair<QDateTime, QDateTime> &bounds,
                    const std::optional<QString> &novelKey, bool needsNovel)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE \"deleted_at\" IS NULL AND \"created_at\" >= ? "
                                 "AND \"created_at\" < ?").arg(table);
    QList<SqlValue> args{sqlInt(bounds.first.toSecsSinceEpoch()), sqlInt(bounds.second.toSecsSinceEpoch())};
    if (needsNovel)
        sql += QStringLiteral(" AND \"novel_key\" <> ''");
    if (novelKey) {
        // The argument is appended together with its placeholder, since arguments are matched by
        // position; the condition on an empty key above has no placeholder and adds none.
        sql += QStringLiteral(" AND \"novel_key\" = ?");
        args << sqlText(*novelKey);
    }
    return intOf(conn.selectValue(sql, args));
}

} // namespace

StatsView StatsView::loadOn(SqlConnection &conn, bool thisDeviceOnly)
{
    StatsView view;
    view.thisDeviceOnly = thisDeviceOnly;
    const QList<SqlRow> rows = conn.select(
        QStringLiteral("SELECT \"combined_through\" AS c, \"excluded_devices\" AS e FROM \"cultivation_state\" LIMIT 1"));
    // With no row the view keeps its defaults. Only whether combined_through is null matters here,
    // not its value.
    if (!rows.isEmpty()) {
        view.combined = !isSqlNull(rows.first().value(u"c"));
        view.excludedDevices = parseExcludedDevices(textOf(rows.first().value(u"e")));
    }
    return view;
}

QCoro::Task<StatsView> StatsView::load(AppDatabase &db, bool thisDeviceOnly)
{
    auto task = db.run([thisDeviceOnly](SqlConnection &conn) { return StatsView::loadOn(conn, thisDeviceOnly); });
    co_return co_await task;
}

// The column numbers used below follow the order of this SELECT, so a column added or moved there
// must be changed in the reads too.
DailyTotals loadDailyTotalsOn(SqlConnection &conn, const StatsView &view)
{
    QString sql = QStringLiteral("SELECT device_id, day_key, novel_key, chapters_read, seconds_read, words_read, "
                                 "listen_seconds FROM daily_stats WHERE day_key >= 0 AND day_key <= 99999999");
    if (view.thisDeviceOnly)
        sql += QStringLiteral(" AND device_id = ''");
    // Read straight from the statement: the whole table is read again after every change.
    SqlConnection::StatementUse statement = conn.prepare(sql);
    sqlite3_stmt *raw = statement->raw();
    // The size is in bytes and a QChar takes two, so 10 bytes make 5 characters. The text is
    // copied because SQLite's buffer lasts only until the next step, and a null column becomes an
    // empty string.
    const auto text = [raw](int column) {
        const auto *chars = reinterpret_cast<const char16_t *>(sqlite3_column_text16(raw, column));
        return chars ? QString(reinterpret_cast<const QChar *>(chars), sqlite3_column_bytes16(raw, column) / 2) : QString();
    };
    QList<StatRow> rows;
    QHash<QString, QString> keys; // one shared copy of each title key
    while (statement->step()) {
        QString novel = text(2);
        // QString shares its data between copies, so a title with a thousand rows keeps one key
        // buffer instead of a thousand.
        auto known = keys.constFind(novel);
        if (known == keys.constEnd())
            known = keys.insert(novel, novel);
        rows.append(StatRow{text(0), sqlite3_column_int64(raw, 1), *known, sqlite3_column_int64(raw, 3),
                            sqlite3_column_int64(raw, 4), sqlite3_column_int64(raw, 5), sqlite3_column_int64(raw, 6)});
    }
    return combineDailyRows(rows, view.combined, view.excludedDevices);
}

QCoro::Task<DailyTotals> loadDailyTotals(AppDatabase &db, StatsView view)
{
    auto task = db.run([view](SqlConnection &conn) { return loadDailyTotalsOn(conn, view); });
    co_return co_await task;
}

// Without a title in the frame both tables are read; with one, its prefix selects either novels or
// books, and a single row is asked for.
StatsLibrary loadStatsLibraryOn(SqlConnection &conn, const StatsTimeframe &frame, const DailyTotals &slice)
{
    static const QString kBook = QStringLiteral("book:");
    StatsLibrary out;
    const auto bounds = statsDateBounds(frame);
    const auto [novelKeys, bookKeys] = statsTitleKeys(slice);
    const auto within = [&bounds](const QDateTime &at) { return at.isValid() && at >= bounds.first && at < bounds.second; };
    const bool oneBook = frame.novelKey && frame.novelKey->startsWith(kBook);
    // For "book:abc" this is "abc", the form user_books stores; a novel key stays as it is.
    const std::optional<QString> oneKey = !frame.novelKey ? std::nullopt
                                          : oneBook      ? std::optional<QString>(frame.novelKey->mid(kBook.size()))
                                                         : frame.novelKey;

    if (!frame.novelKey || !oneBook) {
        const QHash<QString, qint64> progress =
            progressIndexes(conn, QStringLiteral("SELECT novel_key AS k, chapter_idx AS i FROM reading_progress"));
        const SqlStatement select = rowsOf(QStringLiteral("novels"), QStringLiteral("novel_key"), oneKey);
        for (const NovelLocal &n : conn.selectRows(NovelsTable(), select.sql, select.args)) {
            // The last reading time alone is not enough. A novel read in March and again in May
            // has a May time, and the March frame keeps it only because the slice holds its key.
            if (!within(n.lastReadAt) && !novelKeys.contains(n.novelKey))
                continue;
            LibraryTitle title;
            BookReadItem &item = title.item;
            item.key = n.novelKey;
            item.title = n.title;
            item.author = nonBlank(n.customAuthor, n.author);
            item.coverUrl = n.coverUrl;
            item.cdnCoverUrl = n.cdnCoverUrl;
            const auto idx = progress.constFind(n.novelKey);
            // The stored index starts at 0, so index 4 means five chapters read; a novel without a
            // progress row has read none.
            item.readCount = idx == progress.constEnd() ? 0 : *idx + 1;
            item.totalCount = n.chapterCount;
            // Finished as everywhere else in the program: the displayed status is exactly "completed".
            const bool completed = NovelDisplay::isFinished(n);
            // The test for at least one chapter keeps an empty novel, where 0 of 0 would match,
            // from counting as read to the end.
            const bool atEnd = item.totalCount >= 1 && item.readCount >= item.totalCount;
            item.finished = atEnd && completed;
            item.caughtUp = atEnd && !completed;
            item.lastReadAt = n.lastReadAt;
            // A custom list replaces the novel's own tags even when it is empty.
            title.tags = n.customTags ? *n.customTags : n.tags;
            out.titles.append(title);
        }
    }
    if (!frame.novelKey || oneBook) {
        const QHash<QString, qint64> progress =
            progressIndexes(conn, QStringLiteral("SELECT book_key AS k, section_idx AS i FROM book_progresses"));
        const SqlStatement select = rowsOf(QStringLiteral("user_books"), QStringLiteral("book_key"), oneKey);
        for (const UserBookLocal &b : conn.selectRows(UserBooksTable(), select.sql, select.args)) {
            if (!(b.lastReadAt && within(*b.lastReadAt)) && !bookKeys.contains(b.bookKey))
                continue;
            LibraryTitle title;
            BookReadItem &item = title.item;
            // The prefix is put back so the key matches the ones in the daily totals and in the
            // frame.
            item.key = kBook + b.bookKey;
            item.title = nonBlank(b.customTitle, b.title);
            item.author = nonBlank(b.customAuthor, b.author.value_or(QString()).trimmed());
            item.coverUrl = b.coverUrl.value_or(QString());
            item.isBook = true;
            title.customCoverPath = b.customCoverPath;
            const auto idx = progress.constFind(b.bookKey);
            item.readCount = idx == progress.constEnd() ? 0 : *idx + 1;
            item.totalCount = b.sectionCount;
            // Reaching the last section is enough for a book: no status is consulted, and caughtUp
            // is not set here.
            item.finished = item.totalCount >= 1 && item.readCount >= item.totalCount;
            // A book that entered through the slice may have no reading time; its creation time
            // stands in.
            item.lastReadAt = b.lastReadAt.value_or(b.createdAt);
            out.titles.append(title);
        }
    }
    // These counts take the frame's key with its prefix, not the shortened one used for
    // user_books. Words without a novel key are left out, while highlights without one are counted
    // when no title is chosen.
    out.savedWords = countCreated(conn, QStringLiteral("saved_words"), bounds, frame.novelKey, true);
    out.highlights = countCreated(conn, QStringLiteral("highlights"), bounds, frame.novelKey, false);
    return out;
}

// A custom cover is used only if it resolves to an existing file; otherwise, and also when
// resolving throws, the book's standard cover path is returned. Without a books root there is no
// path to give.
std::optional<QString> bookCoverPathOf(const QString &bookKey, const std::optional<QString> &customCoverPath)
{
    if (!BookStorage::hasRoot())
        return std::nullopt;
    if (customCoverPath && !customCoverPath->isEmpty()) {
        try {
            const QString path = BookStorage::resolve(*customCoverPath);
            if (!path.isEmpty() && QFileInfo::exists(path))
                return path;
        } catch (const std::exception &) {
            // A stored path outside the books' root is no cover.
        }
    }
    return BookStorage::coverPathFor(bookKey);
}

// History and frame are taken by value because the coroutine still needs them after the wait, when
// the caller's objects may have changed.
QCoro::Task<TimeframeStats> readingStats(AppDatabase &db, StatsHistory history, StatsTimeframe frame)
{
    const DailyTotals slice = history.slice(frame.from, frame.to, frame.novelKey);
    auto task = db.run([frame, slice](SqlConnection &conn) { return loadStatsLibraryOn(conn, frame, slice); });
    StatsLibrary library = co_await task;
    // Cover paths are looked up after the job has ended, so the file checks don't hold up the
    // database. Dropping five characters removes "book:".
    for (LibraryTitle &title : library.titles)
        if (title.item.isBook)
            title.item.coverPath = bookCoverPathOf(title.item.key.mid(5), title.customCoverPath);
    co_return buildTimeframeStats(history, frame, library);
}

// Both day keys are included. Rows for the same hour add up across days: 600 seconds at hour 21 on
// two days give 1200.
std::array<qint64, 24> loadStatsHoursOn(SqlConnection &conn, qint64 from, qint64 to)
{
    std::array<qint64, 24> out{};
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT hour, seconds FROM daily_hour_stats WHERE day_key >= ? AND day_key <= ?"),
                                         {sqlInt(from), sqlInt(to)})) {
        const qint64 hour = intOf(row.value(u"hour"));
        // The hour is an index into 24 slots, so a row outside 0 to 23 is skipped rather than
        // written past the array.
        if (hour >= 0 && hour < 24)
            out[size_t(hour)] += intOf(row.value(u"seconds"));
    }
    return out;
}

QList<StatsNovelOption> loadStatsNovelOptionsOn(SqlConnection &conn, const DailyTotals &totals)
{
    static const QString kBook = QStringLiteral("book:");
    QHash<QString, qint64> chapters;
    // Totals hold separate entries for a title, which are added up here: 3 chapters in one and 4
    // in another rank it with 7. Entries without a title can't be offered as a choice and are
    // skipped.
    for (auto it = totals.begin(); it != totals.end(); ++it)
        if (!it.key().novelKey.isEmpty())
            chapters[it.key().novelKey] += it.value().chapters;
    QList<std::pair<qint64, StatsNovelOption>> found;
    for (const NovelLocal &n : conn.selectRows(NovelsTable(), QStringLiteral("SELECT * FROM \"novels\""))) {
        const auto c = chapters.constFind(n.novelKey);
        // Having an entry is what counts, so a title with time but 0 chapters is still offered,
        // and a title with no entry is not.
        if (c != chapters.constEnd())
            found.append({*c, StatsNovelOption{n.novelKey, n.title, n.coverUrl, n.cdnCoverUrl, std::nullopt}});
    }
    for (const UserBookLocal &b : conn.selectRows(UserBooksTable(), QStringLiteral("SELECT * FROM \"user_books\""))) {
        const auto c = chapters.constFind(kBook + b.bookKey);
        if (c != chapters.constEnd())
            found.append({*c, StatsNovelOption{kBook + b.bookKey, b.title, b.coverUrl.value_or(QString()), std::nullopt,
                                               b.customCoverPath}});
    }
    // The most chapters come first. The sort is stable, so on a tie novels stay ahead of books, in
    // the order they were read.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<StatsNovelOption> out;
    for (const auto &f : found)
        out << f.second;
    return out;
}

QCoro::Task<std::optional<TimeframeStats>> readingStatsNow(StatsTimeframe frame)
{
    const StatsHistorySource &source = StatsHistorySource::instance();
    // No history and no error means the first load hasn't arrived, which the caller sees as no
    // value; a failed load is thrown with its message.
    if (!source.history()) {
        if (source.error().isEmpty())
            co_return std::nullopt;
        throw std::runtime_error(source.error().toStdString());
    }
    // The history is copied into the coroutine, so a reload during the wait doesn't alter the
    // figures being built.
    auto task = readingStats(DatabaseService::instance().db(), *source.history(), frame);
    co_return co_await std::move(task);
}
