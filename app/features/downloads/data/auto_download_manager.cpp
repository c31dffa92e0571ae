/*
 * Downloads chapters ahead of the reader, deletes stored ones behind, and fetches newly published
 * chapters, following settings resolved per novel over global defaults. A reader event passes the
 * eligibility and network checks, then starts a detached pass that queues downloads before it
 * deletes. Resuming the app replays that event for the novel read last. New chapters are handled
 * one novel at a time, each waited for before the next. The download work itself belongs to the
 * ClientBatchOrchestrator, which is held by reference and must outlive the manager.
 */
#include "features/downloads/data/auto_download_manager.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/downloads/data/client_batch_orchestrator.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString kAutoTag = QStringLiteral("AutoDownloadManager");

void logAuto(const QString &message)
{
    logLine(kAutoTag, message);
}

// Gives none for NULL as well as for text or a real number, which lets callers tell an unset
// column from a stored 0.
std::optional<qint64> intOf(const SqlValue &value)
{
    if (const auto *number = std::get_if<qint64>(&value))
        return *number;
    return std::nullopt;
}

QString textValue(const SqlValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    return {};
}

} // namespace

// Each field falls back on its own, and only when unset: an override of 0 stays 0 and switches the
// feature off even if the global value is higher. The clamp comes after the fallback, so it limits
// a global ahead value too; -3 becomes 0.
NovelDownloadSettings NovelDownloadSettings::resolve(std::optional<int> ahead, std::optional<int> keepBehind,
                                                     std::optional<bool> autoNew, const Globals &globals)
{
    NovelDownloadSettings settings;
    settings.ahead = std::clamp(ahead.value_or(globals.ahead), 0, kMaxAhead);
    settings.keepBehind = keepBehind.value_or(globals.keepBehind);
    settings.autoNew = autoNew.value_or(globals.autoNew);
    return settings;
}

QCoro::Task<NovelDownloadSettings::Globals> NovelDownloadSettings::globals(AppDatabase &db)
{
    auto read = db.select(QStringLiteral("SELECT auto_download_ahead AS a, auto_delete_keep_behind AS k, "
                                         "auto_download_new AS n, download_wifi_only AS w FROM reader_prefs "
                                         "ORDER BY id LIMIT 1"));
    const QList<SqlRow> rows = co_await read;
    Globals globals;
    // Without a preferences row the defaults of Globals apply. With a row, a NULL in a column
    // reads as 0 or off, except the Wi-Fi column, where it reads as Wi-Fi only.
    if (!rows.isEmpty()) {
        const SqlRow &row = rows.first();
        globals.ahead = int(intOf(row.value(u"a")).value_or(0));
        globals.keepBehind = int(intOf(row.value(u"k")).value_or(0));
        globals.autoNew = intOf(row.value(u"n")).value_or(0) != 0;
        globals.wifiOnly = intOf(row.value(u"w")).value_or(1) != 0;
    }
    co_return globals;
}

// The key is taken by value because it is still needed after the first wait, when a caller's
// reference might be gone. The database is a reference and must live until the task ends.
QCoro::Task<NovelDownloadSettings> NovelDownloadSettings::resolve(AppDatabase &db, QString novelKey)
{
    auto readGlobals = globals(db);
    const Globals global = co_await readGlobals;
    auto read = db.select(QStringLiteral("SELECT ahead AS a, keep_behind AS k, auto_new AS n FROM novel_download_prefs "
                                         "WHERE novel_key = ?"),
                          {novelKey});
    const QList<SqlRow> rows = co_await read;
    std::optional<int> ahead;
    std::optional<int> keepBehind;
    std::optional<bool> autoNew;
    // No row and a row of NULLs mean the same: every field takes the global value.
    if (!rows.isEmpty()) {
        const SqlRow &row = rows.first();
        if (const auto value = intOf(row.value(u"a")))
            ahead = int(*value);
        if (const auto value = intOf(row.value(u"k")))
            keepBehind = int(*value);
        if (const auto value = intOf(row.value(u"n")))
            autoNew = *value != 0;
    }
    co_return resolve(ahead, keepBehind, autoNew, global);
}

QCoro::Task<> setNovelDownloadOverride(AppDatabase &db, QString novelKey, NovelDownloadField field,
                                       std::optional<int> value)
{
    // Whole Unix seconds, the stored form of every time stamp in the database.
    const qint64 now = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    // Reading the row, changing one field and writing it back happen in one transaction, so an
    // override of another field made in between is not lost.
    auto write = db.runInTransaction([novelKey, field, value, now](SqlConnection &conn) {
        // The slots stand in the order ahead, keep_behind, auto_new and are indexed by int(field),
        // so the enumerators of NovelDownloadField must keep that order.
        std::optional<qint64> values[3];
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT ahead AS a, keep_behind AS k, auto_new AS n FROM novel_download_prefs WHERE novel_key = ?"),
            {novelKey});
        if (!rows.isEmpty()) {
            values[0] = intOf(rows.first().value(u"a"));
            values[1] = intOf(rows.first().value(u"k"));
            values[2] = intOf(rows.first().value(u"n"));
        }
        std::optional<qint64> &slot = values[int(field)];
        // No value clears the override. For autoNew any non-zero number is stored as 1, so 5
        // becomes 1, while the other fields keep their number unclamped.
        slot = value ? std::optional<qint64>(field == NovelDownloadField::autoNew ? (*value != 0 ? 1 : 0) : *value)
                     : std::nullopt;
        // A row that overrides nothing is removed. From (5, 3, unset), clearing keepBehind writes
        // (5, unset, unset); clearing ahead after that deletes the row.
        if (!values[0] && !values[1] && !values[2]) {
            conn.execute(QStringLiteral("DELETE FROM novel_download_prefs WHERE novel_key = ?"), {novelKey});
            return;
        }
        auto arg = [](const std::optional<qint64> &v) { return v ? SqlValue(*v) : SqlValue(); };
        // The conflict clause overwrites all three settings, which is right only because the
        // untouched ones were read back above.
        conn.execute(QStringLiteral("INSERT INTO novel_download_prefs (novel_key, ahead, keep_behind, auto_new, updated_at) "
                                    "VALUES (?, ?, ?, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET ahead = excluded.ahead, "
                                    "keep_behind = excluded.keep_behind, auto_new = excluded.auto_new, "
                                    "updated_at = excluded.updated_at"),
                     {novelKey, arg(values[0]), arg(values[1]), arg(values[2]), now});
    });
    co_await write;
}

LiveAutoDownloadManager::LiveAutoDownloadManager(ClientBatchOrchestrator &engine, AppDatabase *db)
    : m_engine(engine), m_db(db)
{
}

// Has to run before a scope first asks for its AutoDownloadManager. The factory passes no
// database, so such a manager uses the one of DatabaseService.
void LiveAutoDownloadManager::install()
{
    AutoDownloadManager::installFactory([](AppScope &scope) -> std::unique_ptr<AutoDownloadManager> {
        return std::make_unique<LiveAutoDownloadManager>(scope.get<ClientBatchOrchestrator>());
    });
}

AppDatabase &LiveAutoDownloadManager::db()
{
    // Looked up on each call, not kept, so the service's database is first needed when there is
    // work to do.
    return m_db ? *m_db : DatabaseService::instance().db();
}

bool LiveAutoDownloadManager::isEligible(const QString &novelKey)
{
    // The prefixes are matched with case, at the start of the key only.
    return !novelKey.isEmpty() && !novelKey.startsWith(QLatin1String("book:")) && !novelKey.startsWith(QLatin1String("local:"));
}

QCoro::Task<bool> LiveAutoDownloadManager::gateOpen()
{
    // A gate that was set replaces the whole check, network and Wi-Fi preference included.
    if (m_gate) {
        auto asked = m_gate();
        co_return co_await asked;
    }
    auto network = ConnectivityGuard::hasNetwork();
    if (!co_await network)
        co_return false;
    auto readGlobals = NovelDownloadSettings::globals(db());
    const NovelDownloadSettings::Globals globals = co_await readGlobals;
    // With wifiOnly off any network will do; with it on the connection must also be unmetered.
    co_return !globals.wifiOnly || ConnectivityGuard::isOnUnmeteredNetwork();
}

// Returns once the pass has been started, not when it is finished. True says that downloading
// ahead is switched on, not that chapters were queued: the novel may be busy or at its last
// chapter. With only keepBehind set, the result is false although deletion has started. A closed
// gate stops the deletion as well.
QCoro::Task<bool> LiveAutoDownloadManager::onReaderChapter(QString novelKey, int idx)
{
    if (!isEligible(novelKey) || idx < 0)
        co_return false;
    auto open = gateOpen();
    if (!co_await open)
        co_return false;
    auto resolve = NovelDownloadSettings::resolve(db(), novelKey);
    const NovelDownloadSettings settings = co_await resolve;
    if (settings.ahead <= 0 && settings.keepBehind <= 0)
        co_return false;

    QPointer<LiveAutoDownloadManager> self(this);
    // The lambda has no captures; key, index and settings live in the coroutine frame, since the
    // enclosing call returns while this is still running. The QPointer is tested after waits
    // because the manager may be destroyed meanwhile.
    [](QPointer<LiveAutoDownloadManager> self, QString key, int index, NovelDownloadSettings settings) -> QCoro::Task<> {
        try {
            // A busy novel gets no second request, but the deletion below still takes place.
            if (settings.ahead > 0 && !self->m_engine.isNovelBusy(key)) {
                auto count = self->db().select(QStringLiteral("SELECT chapter_count AS c FROM novels WHERE novel_key = ?"), {key});
                const QList<SqlRow> rows = co_await count;
                if (!self)
                    co_return;
                // Reading chapter 10 with ahead 3 asks for 11 to 13. If the novel has 12 chapters,
                // the last index is 11 and only that one is queued; at index 11 nothing is left. A
                // count of 0 is taken as unknown and sets no limit.
                int last = index + settings.ahead;
                const int chapters = rows.isEmpty() ? 0 : int(intOf(rows.first().value(u"c")).value_or(0));
                if (chapters > 0)
                    last = std::min(last, chapters - 1);
                if (last > index) {
                    DownloadRequestOptions options;
                    options.reason = QStringLiteral("ahead");
                    auto start = self->m_engine.enqueue(key, index + 1, last, options);
                    co_await start;
                }
            }
            // Reached only if queuing did not throw; a failure there skips the deletion until the
            // next reader event.
            if (self && settings.keepBehind > 0) {
                auto remove = self->deleteBehind(key, index, settings.keepBehind);
                co_await remove;
            }
        } catch (const std::exception &e) {
            logAuto(QStringLiteral("reader pass failed novelKey=%1: %2").arg(key, QString::fromUtf8(e.what())));
        }
    }(self, novelKey, idx, settings);
    co_return settings.ahead > 0;
}

// Collects the chapters the user has marked with a highlight, a bookmark or an audio bookmark,
// which deleteBehind must spare. The numbered parameter ?1 lets a single bound key serve all three
// queries.
QCoro::Task<QSet<int>> LiveAutoDownloadManager::_protectedSet(QString novelKey)
{
    auto read = db().select(QStringLiteral("SELECT chapter_idx AS i FROM highlights WHERE novel_key = ?1 "
                                           "UNION SELECT chapter_idx FROM bookmarks WHERE novel_key = ?1 "
                                           "UNION SELECT chapter_idx FROM audio_bookmarks WHERE novel_key = ?1"),
                            {novelKey});
    const QList<SqlRow> rows = co_await read;
    QSet<int> chapters;
    for (const SqlRow &row : rows) {
        if (const auto idx = intOf(row.value(u"i")))
            chapters.insert(int(*idx));
    }
    co_return chapters;
}

// The result has three cases. None means the row no longer matched and nothing was touched; an
// empty string means the row was cleared with no error to report; any other text says why the file
// could not be removed although the row was cleared.
QCoro::Task<std::optional<QString>> clearStoredBody(AppDatabase &db, qint64 id, QString path, SqlValue cachedAt)
{
    QString file;
    // Without a storage root the base stays empty, so the row can be cleared but no file is
    // removed.
    const QString base = ChapterStorage::hasRoot() ? ChapterStorage::root() : QString();
    try {
        if (!path.isEmpty() && !base.isEmpty())
            file = ChapterStorage::resolve(path);
    } catch (const std::exception &) {
        // A stored path leading outside the chapter store is never deleted; the row is still cleared.
    }
    // One job on the database's thread: the row is cleared only while it still holds the body read before (a
    // chapter stored again meanwhile, even at the same path, has a new cached_at and keeps its body), and the file
    // goes only when the row was cleared. The row first: a file no row claims is only litter, never a broken
    // chapter.
    auto job = db.run([id, path, cachedAt, file, base](SqlConnection &conn) -> std::optional<QString> {
        // IS is used for cached_at because it also matches NULL with NULL, where = would never be
        // true and such a row could not be cleared.
        const int changed = conn.execute(QStringLiteral("UPDATE chapters SET content_path = '', is_downloaded = 0, "
                                                        "content_source = NULL WHERE id = ? AND content_path = ? "
                                                        "AND cached_at IS ? AND is_downloaded = 1"),
                                         {id, path, cachedAt});
        if (changed == 0)
            return std::nullopt;
        if (file.isEmpty() || base.isEmpty())
            return QString();
        try {
            const QString target = AppPaths::confine(base, file);
            QFile stored(target);
            // A file that is already gone is no error, and a directory at that path is left alone.
            if (QFileInfo(target).isFile() && !stored.remove())
                return stored.errorString();
        } catch (const std::exception &e) {
            // Turned into text so that the caller still learns that the row was cleared; an
            // exception would hide that.
            return QString::fromUtf8(e.what());
        }
        return QString();
    });
    co_return co_await job;
}

QCoro::Task<int> LiveAutoDownloadManager::deleteBehind(QString novelKey, int idx, int keepBehind)
{
    if (keepBehind < 1)
        co_return 0;
    // The user's number is raised to the minimum, so a very small setting cannot remove the
    // chapters just read.
    const int kept = std::max(keepBehind, int(NovelDownloadSettings::kMinKeptBehind));
    // Chapters with an index below this go. At index 20 with 5 kept the limit is 15: 0 to 14 are
    // candidates and 15 to 19 stay. At index 3 it is -2 and nothing is done.
    const int before = idx - kept;
    if (before <= 0)
        co_return 0;
    auto protect = _protectedSet(novelKey);
    const QSet<int> spared = co_await protect;
    auto read = db().select(QStringLiteral("SELECT id AS id, idx AS i, content_path AS p, cached_at AS c FROM chapters "
                                           "WHERE novel_key = ? AND is_downloaded = 1 AND idx < ? ORDER BY idx"),
                            {novelKey, qint64(before)});
    const QList<SqlRow> rows = co_await read;
    int deleted = 0;
    for (const SqlRow &row : rows) {
        const int chapter = int(intOf(row.value(u"i")).value_or(-1));
        if (spared.contains(chapter))
            continue;
        const QString path = textValue(row.value(u"p"));
        // The body's path and cached_at are passed exactly as read, since clearStoredBody compares
        // them with the row to notice a chapter stored again since the query. Each chapter is a
        // separate job, so other database work can run in between.
        auto clear = clearStoredBody(db(), intOf(row.value(u"id")).value_or(-1), path, row.value(u"c"));
        const std::optional<QString> outcome = co_await clear;
        if (!outcome)
            continue;
        // Counts cleared rows, including those whose file could not be removed; these are logged
        // as well.
        ++deleted;
        if (!outcome->isEmpty())
            logAuto(QStringLiteral("delete failed for %1: %2").arg(ChapterStorage::relativeOf(path), *outcome));
    }
    if (deleted > 0)
        logAuto(QStringLiteral("deleted behind novelKey=%1 idx=%2 count=%3").arg(novelKey, QString::number(idx), QString::number(deleted)));
    co_return deleted;
}

QCoro::Task<> LiveAutoDownloadManager::onNewChapters(QList<AutoDownloadGrowth> growths)
{
    for (const AutoDownloadGrowth &growth : growths) {
        if (!isEligible(growth.novelKey))
            continue;
        auto resolve = NovelDownloadSettings::resolve(db(), growth.novelKey);
        const NovelDownloadSettings settings = co_await resolve;
        if (!settings.autoNew)
            continue;
        // Growing from 40 to 43 chapters gives the indexes 40 to 42. Beyond the cap only the
        // earliest new chapters are taken. If the count did not grow, as from 40 to 40, last is
        // 39, below first, and the novel is skipped.
        const int first = std::max(0, growth.previousCount);
        const int last = std::min(growth.currentCount, first + kNewChapterCap) - 1;
        if (last < first)
            continue;
        m_downloading.insert(growth.novelKey);
        emit downloadingChanged();
        QStringList statuses;
        // The exception is kept until the novel has left m_downloading and the signal has gone
        // out; otherwise a failure would leave it shown as downloading. Rethrowing then ends the
        // whole run, so the remaining novels are not tried.
        std::exception_ptr failure;
        try {
            DownloadRequestOptions options;
            options.reason = QStringLiteral("new");
            auto start = m_engine.enqueue(growth.novelKey, first, last, options);
            const QStringList ids = co_await start;
            // Queuing returns only the ids, so this waits for the outcome and keeps novels from
            // downloading side by side within this run.
            auto wait = m_engine.waitFor(ids);
            statuses = co_await wait;
        } catch (...) {
            failure = std::current_exception();
        }
        m_downloading.remove(growth.novelKey);
        emit downloadingChanged();
        if (failure)
            std::rethrow_exception(failure);
        // A failed chapter alone does not stop the run. Only when the network is gone as well are
        // the remaining novels given up, as they would fail too.
        if (statuses.contains(QStringLiteral("failed"))) {
            auto network = ConnectivityGuard::hasNetwork();
            if (!co_await network) {
                logAuto(QStringLiteral("network gone, new chapters stop at novelKey=%1").arg(growth.novelKey));
                co_return;
            }
        }
    }
}

QCoro::Task<> LiveAutoDownloadManager::onAppResume()
{
    // Picks the novel read last and, within it, the chapter whose progress was updated last.
    // Novels never opened are left out by last_read_at > 0.
    auto read = db().select(QStringLiteral(
        "SELECT n.novel_key AS k, (SELECT p.chapter_idx FROM reading_progress p WHERE p.novel_key = n.novel_key "
        "ORDER BY p.updated_at DESC LIMIT 1) AS i FROM novels n WHERE n.last_read_at > 0 "
        "ORDER BY n.last_read_at DESC LIMIT 1"));
    const QList<SqlRow> rows = co_await read;
    if (rows.isEmpty())
        co_return;
    const QString key = textValue(rows.first().value(u"k"));
    // A novel without a progress row gives NULL here and counts as being at its first chapter,
    // index 0.
    const int idx = int(intOf(rows.first().value(u"i")).value_or(0));
    // Goes through the same eligibility and gate checks as a real reader event. If the latest
    // novel is not eligible, nothing happens; no older one is tried in its place.
    auto check = onReaderChapter(key, idx);
    co_await check;
}
