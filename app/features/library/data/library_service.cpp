/*
 * Serves the novel shelf and applies changes to it: reading statuses, removals, custom metadata,
 * catch-up to the last chapter and download counts. Database work runs as jobs that receive a
 * connection, and changes that belong together share one transaction. Listing narrows the novels
 * by category, hidden state, downloads and source, sorts them, attaches reading progress and
 * collapses series last. Removal and metadata changes commit their rows first and touch files and
 * the server afterwards. A removal also queues its syncable keys in the database, so a failed
 * server request leaves a row behind for a later retry.
 */
#include "features/library/data/library_service.h"

#include "features/library/data/category_queries.h"
#include "features/library/data/series_primary_store.h"
#include "features/library/domain/series_grouping.h"
#include "features/library/domain/sync_stamp.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/ai_chapter_artifacts_table.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/pending_library_removals_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/cover_storage.h"
#include "shared/utils/novel_utils.h"

#include <QUrl>

namespace {

const QString kTag = QStringLiteral("LibraryService");

void log(const QString &message)
{
    logLine(kTag, message);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Sorted because a QSet has no fixed iteration order; the same set then gives the same log text,
// such as {a, b}, and an empty set gives {}.
QString setText(const QSet<QString> &set)
{
    QStringList items(set.begin(), set.end());
    items.sort();
    return u'{' + items.join(QStringLiteral(", ")) + u'}';
}

// An error line with the error and, on the next line, where it was thrown.
void logError(const QString &what, std::exception_ptr error)
{
    log(what + QStringLiteral(" error: ") + describeException(error) + QLatin1Char('\n') + thrownStackTrace(error));
}

// One bound value per key, in list order, so the result matches the question marks of
// placeholders() for the same chunk.
QList<SqlValue> textArgs(const QStringList &keys)
{
    QList<SqlValue> args;
    args.reserve(keys.size());
    for (const QString &key : keys)
        args.append(sqlText(key));
    return args;
}

// Builds the inside of an IN list: 3 gives "?,?,?". A count of 0 gives empty text, which
// forChunks() never causes because it skips an empty key list.
QString placeholders(qsizetype count)
{
    QString out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        out += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return out;
}

// Runs `body(chunk)` over the keys in chunks small enough for one statement's parameters.
template <class F>
void forChunks(const QStringList &keys, F body)
{
    // 1200 keys run as 500, 500 and 200, since mid() stops at the end of the list. The chunks are
    // separate statements, so a caller that writes needs a surrounding transaction to make them
    // succeed or fail together.
    constexpr qsizetype kChunk = 500;
    for (qsizetype i = 0; i < keys.size(); i += kChunk)
        body(keys.mid(i, kChunk));
}

// Progress rows by novel key. A key without a stored row is simply missing from the result, which
// getNovelsImpl() passes on as an empty optional.
QHash<QString, ReadingProgressLocal> sqlProgressOf(SqlConnection &conn, const QStringList &keys)
{
    QHash<QString, ReadingProgressLocal> out;
    const ReadingProgressTable table;
    forChunks(keys, [&](const QStringList &chunk) {
        const auto rows = conn.selectRows(
            table, QStringLiteral("SELECT * FROM reading_progress WHERE novel_key IN (") + placeholders(chunk.size()) + u')',
            textArgs(chunk));
        for (const ReadingProgressLocal &row : rows)
            out.insert(row.novelKey, row);
    });
    return out;
}

} // namespace

// The API client is kept as a lookup function, not as a pointer, so sendServerDelete() asks for
// the current client at the moment it sends.
LibraryService::LibraryService(AppDatabase &db, std::function<HttpClient *()> api) : m_db(db), m_api(std::move(api)) {}

LibraryService &LibraryService::instance()
{
    return AppScope::instance().get<LibraryService>();
}

std::unique_ptr<LibraryService> LibraryService::create(AppScope &)
{
    // The lookup gives null while the client holder is not initialised. sendServerDelete() treats
    // that as a failed request, which leaves the removal queued.
    return std::make_unique<LibraryService>(DatabaseService::instance().db(), []() -> HttpClient * {
        DioClient &holder = DioClient::instance();
        return holder.isInitialised() ? &holder.dio() : nullptr;
    });
}

// ---- Listing ----

QList<NovelLocal> LibraryService::sqlVisibleNovels(SqlConnection &conn, const std::optional<QString> &category)
{
    QList<NovelLocal> novels = conn.selectRows(NovelsTable(), QStringLiteral("SELECT * FROM novels"));
    log(QStringLiteral("raw novels from DB: %1").arg(novels.size()));
    // Erases what the predicate rejects and keeps the remaining novels in their order. Each call
    // narrows the same list further.
    auto keepIf = [&novels](auto keep) {
        novels.erase(std::remove_if(novels.begin(), novels.end(), [&](const NovelLocal &n) { return !keep(n); }),
                     novels.end());
    };
    // Three cases: no category keeps every novel, the reserved uncategorized value keeps those
    // without a category, and any other value is looked up as a category. The reserved value must
    // be tested first, or it would be searched for as an ordinary category.
    if (category && *category == kUncategorizedCategory) {
        const QSet<QString> categorized = CategoryService::sqlCategorizedNovelKeys(conn);
        keepIf([&](const NovelLocal &n) { return !categorized.contains(n.novelKey); });
        log(QStringLiteral("uncategorized: %1").arg(novels.size()));
    } else if (category) {
        const QSet<QString> members = CategoryService::sqlMembersOf(conn, *category);
        keepIf([&](const NovelLocal &n) { return members.contains(n.novelKey); });
        log(QStringLiteral("after category filter: %1").arg(novels.size()));
    }
    const QSet<QString> hiddenCategories = CategoryService::sqlHiddenCategoryUuids(conn);
    // Novels of hidden categories are left out unless the requested category is itself hidden;
    // without that exception, opening a hidden category would filter out its own members. The rule
    // also applies when no category is given.
    if (!hiddenCategories.isEmpty() && !(category && hiddenCategories.contains(*category))) {
        const QSet<QString> hidden = CategoryService::sqlHiddenNovelKeys(conn);
        keepIf([&](const NovelLocal &n) { return !hidden.contains(n.novelKey); });
        log(QStringLiteral("after hidden filter: %1").arg(novels.size()));
    }
    return novels;
}

QCoro::Task<QList<NovelLocal>> LibraryService::visibleNovels(std::optional<QString> category)
{
    // The category is captured by value, so the job has its own copy whenever it runs.
    auto task = m_db.run([category](SqlConnection &conn) { return sqlVisibleNovels(conn, category); });
    co_return co_await task;
}

QCoro::Task<QList<NovelWithProgress>> LibraryService::getNovels(QString sort, std::optional<QString> category,
                                                                QSet<QString> sources, bool groupSeries,
                                                                std::optional<QSet<QString>> downloadedKeys)
{
    log(QStringLiteral("getNovels() sort=%1 tag=null category=%2 sources=%3 group=%4 downloadedOnly=%5")
            .arg(sort, category.value_or(QStringLiteral("null")), setText(sources), flag(groupSeries),
                 flag(downloadedKeys.has_value())));
    // The work sits in a separate coroutine that is awaited inside this try, so an error after a
    // suspension is also logged here before it goes on to the caller. Returning the task without
    // awaiting it would bypass the catch.
    try {
        auto task = getNovelsImpl(sort, category, sources, groupSeries, downloadedKeys);
        co_return co_await task;
    } catch (...) {
        logError(QStringLiteral("getNovels()"), std::current_exception());
        throw;
    }
}

QCoro::Task<QList<NovelWithProgress>> LibraryService::getNovelsImpl(QString sort, std::optional<QString> category,
                                                                    QSet<QString> sources, bool groupSeries,
                                                                    std::optional<QSet<QString>> downloadedKeys)
{
    auto visible = visibleNovels(category);
    QList<NovelLocal> novels = co_await visible;
    auto keepIf = [&novels](auto keep) {
        novels.erase(std::remove_if(novels.begin(), novels.end(), [&](const NovelLocal &n) { return !keep(n); }),
                     novels.end());
    };
    // No set means no download filter, while a set that is present but empty leaves no novels. The
    // source filter below differs: there an empty set means no filter.
    if (downloadedKeys) {
        keepIf([&](const NovelLocal &n) { return downloadedKeys->contains(n.novelKey); });
        log(QStringLiteral("after downloaded filter: %1").arg(novels.size()));
    }
    if (!sources.isEmpty()) {
        keepIf([&](const NovelLocal &n) { return sources.contains(sourceGroupKey(n)); });
        log(QStringLiteral("after source filter: %1").arg(novels.size()));
    }
    // Sorting comes before the rows are built, because the rows take over this order and the
    // series grouping receives them already sorted.
    applyNovelSort(novels, sort);

    QStringList keys;
    keys.reserve(novels.size());
    for (const NovelLocal &novel : novels)
        keys.append(novel.novelKey);
    // The keys are copied out beforehand and captured by value, since the loop below moves the
    // novels away.
    auto progressTask = m_db.run([keys](SqlConnection &conn) { return sqlProgressOf(conn, keys); });
    const QHash<QString, ReadingProgressLocal> progress = co_await progressTask;

    QList<NovelWithProgress> rows;
    rows.reserve(novels.size());
    for (NovelLocal &novel : novels) {
        // The lookup needs the novel's key, so it must come before the novel is moved into its
        // row.
        const auto it = progress.constFind(novel.novelKey);
        std::optional<ReadingProgressLocal> row;
        if (it != progress.constEnd())
            row = *it;
        rows.append(NovelWithProgress{std::move(novel), std::move(row), {}});
    }

    // Series are collapsed only when the list is neither sorted nor filtered by source; in those
    // views each novel keeps its own row even if grouping was asked for. The pins are loaded only
    // when they are needed.
    if (groupSeries && sort != LibrarySortKey::source && sources.isEmpty()) {
        const QHash<QString, QString> pins = SeriesPrimaryStore::instance().load();
        const qsizetype before = rows.size();
        rows = SeriesGrouping::collapseBySeries(rows, pins);
        log(QStringLiteral("grouped by series: %1 → %2").arg(before).arg(rows.size()));
    }
    log(QStringLiteral("getNovels() → %1 items").arg(rows.size()));
    co_return rows;
}

std::unique_ptr<DistinctWatch<QSet<QString>>> LibraryService::watchDownloadedNovelKeys(QObject *parent)
{
    // Reruns on the chapters table. A novel counts as downloaded when at least one chapter has
    // both the downloaded flag and a stored path, the same condition as in sqlDownloadCounts(), so
    // the two must change together.
    auto watcher = m_db.watch<QSet<QString>>({QStringLiteral("chapters")}, [](SqlConnection &conn) {
        QSet<QString> keys;
        SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
            "SELECT DISTINCT novel_key FROM chapters WHERE is_downloaded = 1 AND content_path <> ''"));
        SqlConnection::Statement &statement = *statementUse;
        statement.bindAll({});
        while (statement.step())
            keys.insert(std::get<QString>(statement.column(0)));
        return keys;
    });
    return std::make_unique<DistinctWatch<QSet<QString>>>(std::move(watcher), parent);
}

// ---- Reading status ----

QCoro::Task<QHash<QString, std::optional<QString>>> LibraryService::setReadingStatus(QStringList keys,
                                                                                     std::optional<ReadingStatus> status,
                                                                                     ReadingStatusShelf shelf)
{
    // No status becomes a null id, which clears the stored status of the given keys.
    const std::optional<QString> id = status ? std::optional<QString>(ReadingStatuses::id(*status)) : std::nullopt;
    log(QStringLiteral("setReadingStatus() shelf=%1 count=%2 status=%3")
            .arg(shelf == ReadingStatusShelf::novels ? QStringLiteral("novels") : QStringLiteral("books"))
            .arg(keys.size())
            .arg(id.value_or(QStringLiteral("null"))));
    // Setting one status is the same operation as restoring many, with the same id for every key.
    // Repeated keys merge in the hash, and the returned former statuses can be handed to
    // restoreReadingStatuses() to undo the change.
    QHash<QString, std::optional<QString>> wanted;
    for (const QString &key : keys)
        wanted.insert(key, id);
    auto task = restoreReadingStatuses(std::move(wanted), shelf);
    co_return co_await task;
}

QCoro::Task<QHash<QString, std::optional<QString>>> LibraryService::restoreReadingStatuses(
    QHash<QString, std::optional<QString>> statuses, ReadingStatusShelf shelf)
{
    if (statuses.isEmpty())
        co_return {};
    // One clock reading serves the whole call, so every row is stamped against the same moment.
    const QDateTime nowUtc = AppScope::instance().clock().nowUtc();
    const bool books = shelf == ReadingStatusShelf::books;
    auto task = m_db.runInTransaction([statuses, books, nowUtc](SqlConnection &conn) {
        // Only these fixed names are placed in the SQL text; keys and statuses are bound as
        // parameters.
        const QString table = books ? QStringLiteral("user_books") : QStringLiteral("novels");
        const QString keyColumn = books ? QStringLiteral("book_key") : QStringLiteral("novel_key");
        QHash<QString, std::optional<QString>> previous;
        const QStringList keys = statuses.keys();
        forChunks(keys, [&](const QStringList &chunk) {
            const QList<SqlRow> rows = conn.select(QStringLiteral("SELECT %1 AS k, reading_status AS s, reading_status_at AS t "
                                                                  "FROM %2 WHERE %1 IN (")
                                                           .arg(keyColumn, table) + placeholders(chunk.size()) + u')',
                                                   textArgs(chunk));
            for (const SqlRow &row : rows) {
                const QString key = std::get<QString>(row.value(u"k"));
                const SqlValue stored = row.value(u"s");
                const std::optional<QString> current =
                    isSqlNull(stored) ? std::nullopt : std::optional<QString>(sqlValueText(stored));
                // Recorded before the comparison, so the result also holds rows that need no
                // change. A key without a row in the table is missing from the result.
                previous.insert(key, current);
                // The comparison is made on parsed statuses, while the result above keeps the
                // stored text. An equal status is skipped, so its timestamp does not move and
                // setting the same status twice writes nothing the second time.
                const auto want = ReadingStatuses::fromId(statuses.value(key));
                const auto have = ReadingStatuses::fromId(current);
                if (want == have)
                    continue;
                const SqlValue at = row.value(u"t");
                // The stamp is stored as seconds since the epoch; a null column leaves this empty.
                // The new stamp is worked out from the row's former stamp as well as the clock.
                std::optional<QDateTime> previousStamp;
                if (const auto *secs = std::get_if<qint64>(&at))
                    previousStamp = QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
                const QDateTime stamp = nextSyncStamp(previousStamp, nowUtc);
                // The arguments are column, then table, although %2 comes first in the text.
                // Status and stamp are written together, also when the status is cleared to null.
                conn.execute(QStringLiteral("UPDATE %2 SET reading_status = ?, reading_status_at = ? WHERE %1 = ?")
                                 .arg(keyColumn, table),
                             {want ? sqlText(ReadingStatuses::id(*want)) : sqlNull(), FieldCodec::toSql(stamp),
                              sqlText(key)});
            }
        });
        return previous;
    });
    co_return co_await task;
}

// ---- Removal ----

QCoro::Task<> LibraryService::removeNovels(QStringList keys, bool isAuthed)
{
    if (keys.isEmpty())
        co_return;
    // Without this a key given twice would start two folder deletions and two server requests.
    keys.removeDuplicates();
    log(QStringLiteral("removeNovels() count=%1 isAuthed=%2").arg(keys.size()).arg(flag(isAuthed)));
    // Only syncable keys of a signed-in user get a queue row and a server request; other novels
    // are removed from this device alone.
    QStringList serverKeys;
    if (isAuthed) {
        for (const QString &key : keys) {
            if (isSyncableNovelKey(key))
                serverKeys.append(key);
        }
    }
    const QDateTime queuedAt = AppScope::instance().clock().nowUtc();

    // The custom cover paths must be read before the deletion, because the rows that hold them are
    // gone afterwards. Null and empty paths are skipped.
    auto coversTask = m_db.run([keys](SqlConnection &conn) {
        QStringList covers;
        forChunks(keys, [&](const QStringList &chunk) {
            const QList<SqlRow> rows = conn.select(
                QStringLiteral("SELECT custom_cover_path AS c FROM novels WHERE novel_key IN (") + placeholders(chunk.size()) + u')',
                textArgs(chunk));
            for (const SqlRow &row : rows) {
                const SqlValue value = row.value(u"c");
                if (const auto *text = std::get_if<QString>(&value); text && !text->isEmpty())
                    covers.append(*text);
            }
        });
        return covers;
    });
    const QStringList covers = co_await coversTask;

    // The rows go first, in one transaction: when anything fails nothing of the novels is gone, and once they
    // are gone no row claims a chapter file, so a folder left behind by an interrupted deletion is only litter.
    try {
        auto deletion = m_db.runInTransaction([keys, serverKeys, queuedAt](SqlConnection &conn) {
            int novels = 0;
            int chapters = 0;
            // Every chunk runs inside the one transaction, so a failure in a later chunk also
            // brings back the rows of earlier ones. The family_key columns are matched against the
            // same novel keys.
            forChunks(keys, [&](const QStringList &chunk) {
                const QList<SqlValue> args = textArgs(chunk);
                const QString in = u'(' + placeholders(chunk.size()) + u')';
                novels += conn.execute(QStringLiteral("DELETE FROM novels WHERE novel_key IN ") + in, args);
                chapters += conn.execute(QStringLiteral("DELETE FROM chapters WHERE novel_key IN ") + in, args);
                conn.execute(QStringLiteral("DELETE FROM ai_chapter_artifacts WHERE novel_key IN ") + in, args);
                conn.execute(QStringLiteral("DELETE FROM story_questions WHERE family_key IN ") + in, args);
                conn.execute(QStringLiteral("DELETE FROM story_codex_profiles WHERE family_key IN ") + in, args);
                conn.execute(QStringLiteral("DELETE FROM novel_download_prefs WHERE novel_key IN ") + in, args);
                // Only ended jobs: a queued or running one keeps its row, so an undo finds it; the downloader ends
                // it as cancelled when it finds the novel gone.
                conn.execute(QStringLiteral("DELETE FROM download_jobs WHERE status IN ('done','failed','cancelled') "
                                            "AND novel_key IN ") + in, args);
            });
            // Queued in the same transaction as the deletion, so a novel cannot vanish here
            // without its server removal being remembered. The upsert on novel_key keeps one row
            // per key when a removal is already waiting.
            const PendingLibraryRemovalsTable queue;
            for (const QString &key : serverKeys) {
                const auto row = PendingLibraryRemovalsCompanion::insert(key, queuedAt);
                conn.execute(queue.upsert(row, {QStringLiteral("novel_key")}));
            }
            log(QStringLiteral("bulk removed: novels=%1 chapters=%2").arg(novels).arg(chapters));
        });
        co_await deletion;
    } catch (...) {
        logError(QStringLiteral("removeNovels()"), std::current_exception());
        throw;
    }

    // Chapter folders of every key at the same time. A failure here is logged: the novels are already gone
    // from the library, and the server must still be told.
    std::vector<QCoro::Task<>> folderTasks;
    // A QCoro task starts when it is called, so this loop sets the deletions going and the next
    // one collects their results. Each await has its own try, so one failed folder does not keep
    // the others from being awaited.
    for (const QString &key : keys)
        folderTasks.push_back(ChapterStorage::deleteNovel(key));
    for (QCoro::Task<> &folder : folderTasks) {
        try {
            co_await folder;
        } catch (...) {
            logError(QStringLiteral("removeNovels() chapter folder"), std::current_exception());
        }
    }

    // Cover files go only after the commit; had the transaction failed, the surviving rows would
    // still need them.
    for (const QString &cover : covers) {
        auto removeCover = NovelCoverStorage::remove(cover);
        co_await removeCover;
    }

    // Not awaited: the queue row keeps each removal until the server confirmed it.
    for (const QString &key : serverKeys) {
        // Dropping the task does not stop it: the coroutine runs on by itself. It catches its own
        // errors, since nobody is left to receive them.
        QCoro::Task<> request = sendServerDelete(key);
        Q_UNUSED(request);
    }
}

QCoro::Task<> LibraryService::sendServerDelete(QString novelKey)
{
    // The key is one path segment: slashes, percent signs and the like are encoded, never read as path.
    const QString path = QStringLiteral("/library/") + QString::fromLatin1(QUrl::toPercentEncoding(novelKey));
    // The database reference and the shared counter are taken into locals because nobody awaits
    // this coroutine. After the first suspension it uses only these and its own key, not the
    // service's members.
    AppDatabase &db = m_db;
    std::shared_ptr<int> pending = m_pendingDeletes;
    // Raised before the try and lowered after the catch, so the count of running requests is
    // balanced on success and on failure alike.
    ++*pending;
    try {
        // A missing client and an unsuccessful response are both thrown, so they end in the same
        // catch as a network error and leave the queue row in place.
        HttpClient *client = m_api ? m_api() : nullptr;
        if (!client)
            throw std::runtime_error("the API client is not set up");
        auto request = client->del(path);
        const HttpResponse response = co_await request;
        if (!response.isSuccess())
            throw std::runtime_error(QStringLiteral("HTTP %1").arg(response.statusCode).toStdString());
        // The queue row is deleted only after a successful response. If this deletion itself
        // fails, the row stays and the removal remains queued.
        auto forget = db.execute(QStringLiteral("DELETE FROM pending_library_removals WHERE novel_key = ?"),
                                 {sqlText(novelKey)});
        co_await forget;
    } catch (...) {
        log(QStringLiteral("DELETE /library/%1 failed (queue keeps row for batch retry): %2")
                .arg(novelKey, describeException(std::current_exception())));
    }
    --*pending;
}

// ---- Custom metadata ----

Value<QString> blankToNull(const Value<QString> &value)
{
    // Absent means leave the field alone and must stay distinct from null, which clears it. Blank
    // text such as "   " becomes null, and " Ann " becomes "Ann".
    if (value.isAbsent())
        return value;
    if (value.isNull() || value.value().trimmed().isEmpty())
        return Value<QString>::null();
    return value.value().trimmed();
}

QCoro::Task<> LibraryService::setCustomMetadata(QString novelKey, Value<QString> title, Value<QString> cover,
                                                Value<QString> status, Value<QString> synopsis,
                                                Value<QStringList> tags, Value<QString> author)
{
    log(QStringLiteral("setCustomMetadata() novelKey=%1 title=%2 cover=%3 status=%4 synopsis=%5 tags=%6 author=%7")
            .arg(novelKey, flag(title.isPresent()), flag(cover.isPresent()), flag(status.isPresent()),
                 flag(synopsis.isPresent()), flag(tags.isPresent()), flag(author.isPresent())));
    try {
        auto task = setCustomMetadataImpl(novelKey, title, cover, status, synopsis, tags, author);
        co_await task;
    } catch (...) {
        logError(QStringLiteral("setCustomMetadata()"), std::current_exception());
        throw;
    }
}

QCoro::Task<> LibraryService::setCustomMetadataImpl(QString novelKey, Value<QString> title, Value<QString> cover,
                                                    Value<QString> status, Value<QString> synopsis,
                                                    Value<QStringList> tags, Value<QString> author)
{
    // Title, cover and tags are not normalised here and are stored as given.
    status = blankToNull(status);
    synopsis = blankToNull(synopsis);
    author = blankToNull(author);
    // Text fields and the cover have separate timestamps. A change of the cover alone must not
    // make the text fields look edited, and the reverse.
    const bool textChanged =
        title.isPresent() || status.isPresent() || synopsis.isPresent() || tags.isPresent() || author.isPresent();
    const QDateTime nowUtc = AppScope::instance().clock().nowUtc();

    auto update = m_db.runInTransaction([=](SqlConnection &conn) -> std::optional<QString> {
        const NovelsTable table;
        const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM novels WHERE novel_key = ?"),
                                          {sqlText(novelKey)});
        std::optional<QString> oldCover;
        // An unknown novel is no error: nothing is written and no cover is reported for removal.
        if (rows.isEmpty())
            return oldCover;
        const NovelLocal &row = rows.first();
        if (cover.isPresent()) {
            const QString current = row.customCoverPath.value_or(QString());
            // The former cover file is given up only if the path is cleared or differs. With
            // "a.jpg" stored, setting "a.jpg" again keeps the file, while "b.jpg" or null hands
            // "a.jpg" back for removal.
            if (!current.isEmpty() && (cover.isNull() || cover.value() != current))
                oldCover = current;
        }
        NovelsCompanion change;
        change.customTitle = title;
        change.customCoverPath = cover;
        change.customStatus = status;
        change.customSynopsis = synopsis;
        change.customTags = tags;
        change.customAuthor = author;
        if (textChanged)
            change.customUpdatedAt = nextSyncStamp(row.customUpdatedAt, nowUtc);
        if (cover.isPresent())
            change.customCoverUpdatedAt = nextSyncStamp(row.customCoverUpdatedAt, nowUtc);
        // When every value is absent there are no columns to set, so no statement is run.
        if (!change.toColumns().isEmpty())
            conn.execute(table.update(change, SqlFilter::equals(table.novelKey(), sqlText(novelKey))));
        return oldCover;
    });
    const std::optional<QString> oldCover = co_await update;
    // The old file is removed only after the commit; removing it earlier could leave a rolled-back
    // row pointing at a missing file.
    if (oldCover) {
        auto removeCover = NovelCoverStorage::remove(*oldCover);
        co_await removeCover;
    }
    // Runs only when this call sets the status to completed, not when it is absent or cleared. The
    // catch-up has its own transaction, so an error from it reaches the caller with the metadata
    // already stored.
    if (status.hasValue() && status.value().trimmed() == QLatin1String("completed")) {
        auto catchUp = markAllRead(novelKey);
        co_await catchUp;
    }
}

QCoro::Task<> LibraryService::markAllRead(QString novelKey)
{
    log(QStringLiteral("markAllRead() novelKey=%1").arg(novelKey));
    try {
        auto task = catchUpToLastChapter(m_db, novelKey);
        co_await task;
    } catch (...) {
        logError(QStringLiteral("markAllRead()"), std::current_exception());
        throw;
    }
    log(QStringLiteral("markAllRead() done"));
}

QCoro::Task<> catchUpToLastChapter(AppDatabase &db, QString novelKey)
{
    auto read = db.novelByKey(novelKey);
    const std::optional<NovelLocal> novel = co_await read;
    const QString tag = QStringLiteral("catchUp");
    // A missing novel and one without chapters both end quietly, with a log line and no write.
    // Without chapters there is no last index to move to.
    if (!novel) {
        logLine(tag, QStringLiteral("%1 — novel not found, skipping").arg(novelKey));
        co_return;
    }
    if (novel->chapterCount == 0) {
        logLine(tag, QStringLiteral("%1 — chapterCount=0, skipping").arg(novelKey));
        co_return;
    }
    // Chapter indexes start at 0, so a novel with 120 chapters gets index 119.
    const qint64 last = novel->chapterCount - 1;
    logLine(tag, QStringLiteral("%1 — cursor → ch.%2").arg(novelKey, QString::number(last)));
    const QDateTime nowUtc = AppScope::instance().clock().nowUtc();
    auto write = db.runInTransaction([novelKey, last, nowUtc](SqlConnection &conn) {
        // Creates the progress row or overwrites the existing one, so an earlier position is lost.
        // A scroll value of 1.0 puts the cursor at the end of the chapter. Both time columns take
        // the same moment, one as local time and one as UTC.
        conn.execute(QStringLiteral(
                         "INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at) "
                         "VALUES (?, ?, 1.0, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET chapter_idx = excluded.chapter_idx, "
                         "scroll_percent = excluded.scroll_percent, updated_at = excluded.updated_at, "
                         "client_updated_at = excluded.client_updated_at"),
                     {sqlText(novelKey), sqlInt(last), FieldCodec::toSql(nowUtc.toLocalTime()), FieldCodec::toSql(nowUtc)});
        // The new-chapter count and the individual read marks are cleared in the same transaction
        // as the cursor move, so no reader sees the new position beside the old count.
        conn.execute(QStringLiteral("UPDATE novels SET new_chapter_count = 0 WHERE novel_key = ?"), {sqlText(novelKey)});
        conn.execute(QStringLiteral("DELETE FROM chapter_reads WHERE novel_key = ?"), {sqlText(novelKey)});
    });
    co_await write;
}

// ---- Facets and download counts ----

QCoro::Task<QList<LibrarySourceFacet>> LibraryService::getShelfFacets(std::optional<QString> category,
                                                                      QSet<QString> downloadedKeys)
{
    auto visible = visibleNovels(category);
    const QList<NovelLocal> novels = co_await visible;
    QHash<QString, LibrarySourceFacet> bySource;
    for (const NovelLocal &novel : novels) {
        const QString key = sourceGroupKey(novel);
        // The first novel of a source creates its facet with the index operator, and later ones
        // add to it. The downloaded count is a part of the novel count, not an addition to it.
        LibrarySourceFacet &facet = bySource[key];
        facet.source = key;
        ++facet.novelCount;
        if (downloadedKeys.contains(novel.novelKey))
            ++facet.downloadedCount;
    }
    QList<LibrarySourceFacet> facets = bySource.values();
    // The values come out of a hash in no fixed order, so the sort decides the order the caller
    // sees.
    sortFacets(facets);
    log(QStringLiteral("getShelfFacets() → %1 sources").arg(facets.size()));
    co_return facets;
}

QHash<QString, NovelDownloadCount> LibraryService::sqlDownloadCounts(SqlConnection &conn)
{
    QHash<QString, NovelDownloadCount> counts;
    // Counts the downloaded chapters per novel and those from the reading position onward,
    // including the current one. With chapters 3 to 6 downloaded and the cursor at 5, the counts
    // are 4 and 2. The outer join keeps novels without progress, whose position counts as 0, so
    // each of their downloaded chapters is ahead.
    SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
        "SELECT c.novel_key, COUNT(c.idx), SUM(CASE WHEN c.idx >= COALESCE(p.chapter_idx, 0) THEN 1 ELSE NULL END) "
        "FROM chapters c LEFT OUTER JOIN reading_progress p ON p.novel_key = c.novel_key "
        "WHERE c.is_downloaded = 1 AND c.content_path <> '' GROUP BY c.novel_key"));
    SqlConnection::Statement &statement = *statementUse;
    statement.bindAll({});
    while (statement.step()) {
        const SqlValue count = statement.column(1);
        // SUM gives null when no chapter is ahead, as with chapters 0 and 1 downloaded and the
        // cursor at 5; that is turned into 0 below.
        const SqlValue ahead = statement.column(2);
        counts.insert(std::get<QString>(statement.column(0)),
                      NovelDownloadCount{isSqlNull(count) ? 0 : int(std::get<qint64>(count)),
                                         isSqlNull(ahead) ? 0 : int(std::get<qint64>(ahead))});
    }
    return counts;
}

std::unique_ptr<DistinctWatch<QHash<QString, NovelDownloadCount>>> LibraryService::watchDownloadCounts(QObject *parent)
{
    // Both tables are watched because the second count depends on the reading position: moving the
    // cursor changes it even when no chapter row does.
    auto watcher = m_db.watch<QHash<QString, NovelDownloadCount>>(
        {QStringLiteral("chapters"), QStringLiteral("reading_progress")},
        [](SqlConnection &conn) { return sqlDownloadCounts(conn); });
    return std::make_unique<DistinctWatch<QHash<QString, NovelDownloadCount>>>(std::move(watcher), parent);
}
