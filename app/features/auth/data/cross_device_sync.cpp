/*
 * Runs one two-way exchange between the local statistics and cultivation tables and the service.
 * CrossDeviceStore is the database half: it collects dirty rows a page at a time, clears the flag
 * on those that were sent unchanged, and merges pulled rows so that the higher value wins.
 * CrossDeviceSync drives it: run() joins or queues calls, runOnce() fetches the device id, then
 * exchanges progression first and statistics second. The account and epoch are checked again
 * around the requests, so a run stops once its account is gone. Cursors and progress flags live in
 * the preferences, per account.
 */
#include "features/auth/data/cross_device_sync.h"

#include "features/cultivation/data/cultivation_store.h"
#include "features/cultivation/data/progress_repository.h"
#include "features/cultivation/domain/progress_combining.h"
#include "features/stats/data/stats_repository.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/shared_run.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/auth/data/secure_tokens.h"
#include "features/auth/data/sync_wire.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/time_limit.h"

#include <QUuid>
#include <algorithm>

namespace {

const QString kCrossDeviceSyncTag = QStringLiteral("CrossDeviceSync");

using SyncWire::intColumn;
using SyncWire::textColumn;

// The account's keys in the preference store.
struct Keys {
    // `restored` is set once a run has gone through to its end and tells a first run from a later
    // one. The two cursors say where the next pull resumes, and `statsHistory` records that this
    // device has told the service its statistics history is complete.
    QString restored, progressCursor, statsCursor, statsHistory, knownDevices;
    explicit Keys(const QString &userId)
        : restored(QStringLiteral("xdev_restored_") + userId), progressCursor(QStringLiteral("xdev_progress_cursor_") + userId),
          statsCursor(QStringLiteral("xdev_stats_cursor_") + userId), statsHistory(QStringLiteral("xdev_stats_history_") + userId),
          knownDevices(QStringLiteral("xdev_known_devices_") + userId)
    {
    }
    // forgetAccount() removes exactly this list, so a key added above has to be added here too or
    // it outlives the account on this device.
    QStringList all() const { return {restored, progressCursor, statsCursor, statsHistory, knownDevices}; }
};

PreferenceStore &prefs()
{
    return AppScope::instance().prefs();
}

// The service refuses the account as a guest.
qint64 num(const QJsonObject &object, const char *name)
{
    // A missing or unreadable number counts as 0, so a pulled row lacking a field can never lower
    // a local count: the merges take the maximum.
    return SyncWire::integer(object.value(QLatin1String(name))).value_or(0);
}

// This device's rows travel under its id and are kept under the empty one.
QString wireDevice(const QString &stored, const QString &deviceId)
{
    // With device id "a1", a row stored under "" is sent as "a1", while a row stored under "b2"
    // keeps "b2".
    return stored.isEmpty() ? deviceId : stored;
}

// The inverse of wireDevice(): "a1" coming back becomes "" again. Without it this device's own
// rows would be stored a second time under its id, beside the ones kept under the empty id.
QString storedDevice(const QString &wire, const QString &deviceId)
{
    return wire == deviceId ? QString() : wire;
}

} // namespace

namespace {

// The same key names the id in the secure store and its copy in the preferences.
const QString kCrossDeviceIdKey = QStringLiteral("cross_device_id");
// One id per process once known; a failed load is tried again by the next caller.
std::optional<QString> g_crossDeviceId;
// The load under way, shared by everybody who asks before it ends: two loads that both find nothing would each
// make and store an id of their own, and a caller would have used the one the other overwrote.
SharedRun<QString> g_crossDeviceIdLoad;

// The id is no secret, and a secure store without a keyring keeps nothing past the process: the preferences
// hold a copy, so the installation keeps its id across starts (its statistics rows stay its own).
void keepCopy(const QString &id)
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    // Written only when it differs, so a start that finds both places in agreement does not touch
    // the preferences.
    if (prefs.getString(kCrossDeviceIdKey) != id)
        prefs.setString(kCrossDeviceIdKey, id);
}

} // namespace

namespace {

// Looks in the secure store, then at the copy in the preferences, and makes a new id only when
// both are empty. Whichever source wins, both places hold the same id afterwards.
QCoro::Task<QString> loadCrossDeviceId()
{
    AppSecureStorage store = AppSecureStorage::scoped();
    std::optional<QString> stored;
    // A failed read is not fatal: `stored` stays empty and the code goes on to the preferences
    // copy, just as when the store holds nothing.
    try {
        auto reading = store.read(kCrossDeviceIdKey);
        stored = co_await reading;
    } catch (...) {
        logLine(QStringLiteral("CrossDeviceId"), QStringLiteral("read failed, making a new id: ") + describeException(std::current_exception()));
    }
    if (stored && !stored->isEmpty()) {
        keepCopy(*stored);
        g_crossDeviceId = *stored;
        co_return QString(*g_crossDeviceId);
    }
    // Nothing in the secure store: the copy of an earlier start, written back, or else a new id.
    const std::optional<QString> kept = AppScope::instance().prefs().getString(kCrossDeviceIdKey);
    // An empty copy counts as none, so an empty text never becomes the device id here.
    const QString id = kept && !kept->isEmpty() ? *kept : QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto writing = store.write(kCrossDeviceIdKey, id);
    // The copy and the memo follow the write. If the write throws, the error reaches the callers
    // and the memo stays unset, so the next get() tries the whole load again.
    co_await writing;
    keepCopy(id);
    g_crossDeviceId = id;
    co_return id;
}

} // namespace

QCoro::Task<QString> CrossDeviceId::get()
{
    // Returned as copies: `co_return` of a non-const lvalue moves from it (the task's promise takes any value
    // by forwarding reference and moves it), which would leave the memo empty for every later caller.
    if (g_crossDeviceId)
        co_return QString(*g_crossDeviceId);
    auto loading = g_crossDeviceIdLoad.run(&loadCrossDeviceId);
    const QString id = co_await loading;
    co_return id;
}

void CrossDeviceId::forgetForTests()
{
    // Drops only the memo. The secure store and the preferences keep the id, so the next get()
    // reads it back instead of making another.
    g_crossDeviceId.reset();
}

std::optional<QString> CrossDeviceId::label()
{
    // No name is offered for this device; info() leaves the "label" field out altogether when it
    // is given none.
    return std::nullopt;
}

QJsonObject CrossDeviceId::info(const QString &deviceId, const std::optional<QString> &deviceLabel)
{
    QJsonObject out{{"id", deviceId}};
    if (deviceLabel)
        out.insert(QStringLiteral("label"), *deviceLabel);
    // Every device of the account describes itself with the one platform the service knows.
    out.insert(QStringLiteral("platform"), QStringLiteral("android"));
    return out;
}

// ---- the store ---------------------------------------------------------------------------------------------

namespace CrossDeviceStore {

// Returns at most kStatsPage unsent rows, oldest day first, under the field names that
// markStatsPushed() and applyPulledStats() read. The caller takes a page shorter than the limit as
// the last one.
QJsonArray dirtyStats(SqlConnection &conn, const QString &deviceId)
{
    QJsonArray rows;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM daily_stats WHERE dirty = 1 ORDER BY day_key LIMIT ?"),
                                         {sqlInt(kStatsPage)}))
        rows.append(QJsonObject{{"device_id", wireDevice(textColumn(row.value(u"device_id")), deviceId)},
                                {"day_key", intColumn(row.value(u"day_key")).value_or(0)},
                                {"novel_key", textColumn(row.value(u"novel_key"))},
                                {"chapters", intColumn(row.value(u"chapters_read")).value_or(0)},
                                {"seconds", intColumn(row.value(u"seconds_read")).value_or(0)},
                                {"words", intColumn(row.value(u"words_read")).value_or(0)},
                                {"listen_seconds", intColumn(row.value(u"listen_seconds")).value_or(0)}});
    return rows;
}

// Like dirtyStats(), for the cultivation days. A local NULL goes out as 0, and `backfilled` goes
// out as a JSON boolean although the table holds an integer.
QJsonArray dirtyDays(SqlConnection &conn, const QString &deviceId)
{
    QJsonArray rows;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM cultivation_days WHERE dirty = 1 ORDER BY day_key LIMIT ?"),
                                         {sqlInt(kDaysPage)}))
        rows.append(QJsonObject{{"device_id", wireDevice(textColumn(row.value(u"device_id")), deviceId)},
                                {"day_key", intColumn(row.value(u"day_key")).value_or(0)},
                                {"xp", intColumn(row.value(u"xp")).value_or(0)},
                                {"qualified_words", intColumn(row.value(u"qualified_words")).value_or(0)},
                                {"backfilled", intColumn(row.value(u"backfilled")).value_or(0) != 0}});
    return rows;
}

// Credits carry no device id: a row is identified by novel and index alone. The order does not
// matter, because sent rows lose their flag and the next call picks up what is left.
QJsonArray dirtyCredits(SqlConnection &conn)
{
    QJsonArray rows;
    for (const SqlRow &row : conn.select(QStringLiteral("SELECT * FROM cultivation_credits WHERE dirty = 1 LIMIT ?"), {sqlInt(kCreditsPage)}))
        rows.append(QJsonObject{{"novel_key", textColumn(row.value(u"novel_key"))},
                                {"idx", intColumn(row.value(u"idx")).value_or(0)},
                                {"credited_words", intColumn(row.value(u"credited_words")).value_or(0)}});
    return rows;
}

namespace {

// Clears `dirty` on each sent row that still holds what was sent, in one transaction: a row changed while the
// request was under way keeps it.
void markSent(SqlConnection &conn, const QJsonArray &rows, const QString &sql,
              const std::function<QList<SqlValue>(const QJsonObject &)> &argsOf)
{
    // The values sent are part of each WHERE clause. If a row went out with 300 seconds and has
    // grown to 360 since, `seconds_read = 300` matches nothing, the row stays dirty and the next
    // page sends 360.
    conn.transaction([&] {
        for (const QJsonValue &value : rows)
            conn.execute(sql, argsOf(value.toObject()));
    });
}

// Applies each pulled row in one transaction and counts the rows it inserted or changed.
int applyEach(SqlConnection &conn, const QJsonArray &rows, const std::function<bool(const QJsonObject &)> &applyRow)
{
    // The count decides whether views are told to refresh, so the row callbacks return false when
    // they rewrite nothing but the dirty flag.
    return conn.transaction([&] {
        int changedRows = 0;
        for (const QJsonValue &value : rows) {
            if (applyRow(value.toObject()))
                ++changedRows;
        }
        return changedRows;
    });
}

} // namespace

// Expects the rows exactly as dirtyStats() built them: the device id is turned back into its
// stored form and the four counters are compared with the table.
void markStatsPushed(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId)
{
    markSent(conn, rows,
             QStringLiteral("UPDATE daily_stats SET dirty = 0 WHERE device_id = ? AND day_key = ? AND novel_key = ? AND "
                            "chapters_read = ? AND seconds_read = ? AND words_read = ? AND listen_seconds = ?"),
             [&deviceId](const QJsonObject &row) -> QList<SqlValue> {
                 return {storedDevice(row.value(QLatin1String("device_id")).toString(), deviceId), sqlInt(num(row, "day_key")),
                         row.value(QLatin1String("novel_key")).toString(), sqlInt(num(row, "chapters")), sqlInt(num(row, "seconds")),
                         sqlInt(num(row, "words")), sqlInt(num(row, "listen_seconds"))};
             });
}

void markDaysPushed(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId)
{
    markSent(conn, rows,
             QStringLiteral("UPDATE cultivation_days SET dirty = 0 WHERE device_id = ? AND day_key = ? AND xp = ? AND qualified_words = ?"),
             [&deviceId](const QJsonObject &row) -> QList<SqlValue> {
                 return {storedDevice(row.value(QLatin1String("device_id")).toString(), deviceId), sqlInt(num(row, "day_key")),
                         sqlInt(num(row, "xp")), sqlInt(num(row, "qualified_words"))};
             });
}

// The credited words are compared as well as the key, so a credit raised during the request is
// sent again with its new value.
void markCreditsPushed(SqlConnection &conn, const QJsonArray &rows)
{
    markSent(conn, rows, QStringLiteral("UPDATE cultivation_credits SET dirty = 0 WHERE novel_key = ? AND idx = ? AND credited_words = ?"),
             [](const QJsonObject &row) -> QList<SqlValue> {
                 return {row.value(QLatin1String("novel_key")).toString(), sqlInt(num(row, "idx")), sqlInt(num(row, "credited_words"))};
             });
}

// Merges each pulled row into the one with the same device, day and novel, column by column.
// Applying the same rows twice gives the same result, so a page pulled again does no harm.
int applyPulledStats(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId)
{
    return applyEach(conn, rows, [&](const QJsonObject &row) {
        const QString device = storedDevice(SyncWire::string(row.value(QLatin1String("device_id"))), deviceId);
        const qint64 day = num(row, "day_key");
        const QString novel = SyncWire::string(row.value(QLatin1String("novel_key")));
        // An answer may lack the listening time. It then reads as 0, and this flag keeps that 0
        // from being taken for a service that is behind.
        const bool hasListen = SyncWire::integer(row.value(QLatin1String("listen_seconds"))).has_value();
        const qint64 pulled[4] = {num(row, "chapters"), num(row, "seconds"), num(row, "words"), num(row, "listen_seconds")};
        const QList<SqlRow> found = conn.select(
            QStringLiteral("SELECT chapters_read, seconds_read, words_read, listen_seconds, dirty FROM daily_stats "
                           "WHERE device_id = ? AND day_key = ? AND novel_key = ?"),
            {device, sqlInt(day), novel});
        // A row unknown here is stored clean, since the service already has it; sending it back
        // would say nothing new.
        if (found.isEmpty()) {
            conn.execute(QStringLiteral("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, "
                                        "words_read, listen_seconds, dirty) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                         {device, sqlInt(day), novel, sqlInt(pulled[0]), sqlInt(pulled[1]), sqlInt(pulled[2]), sqlInt(pulled[3])});
            return true;
        }
        const SqlRow &local = found.first();
        const qint64 mine[4] = {intColumn(local.value(u"chapters_read")).value_or(0), intColumn(local.value(u"seconds_read")).value_or(0),
                                intColumn(local.value(u"words_read")).value_or(0), intColumn(local.value(u"listen_seconds")).value_or(0)};
        qint64 merged[4];
        bool changed = false;
        bool ahead = false;
        for (int i = 0; i < 4; ++i) {
            // Each counter is merged on its own. Local {3, 600, 900, 0} and pulled {2, 700, 900,
            // 0} give {3, 700, 900, 0}: `changed` because the seconds rose, and `ahead` because
            // the service has 2 chapters against 3 here.
            merged[i] = std::max(mine[i], pulled[i]);
            changed = changed || merged[i] != mine[i];
            if (pulled[i] < mine[i] && (i < 3 || hasListen))
                ahead = true;
        }
        const bool dirty = intColumn(local.value(u"dirty")).value_or(0) != 0;
        // Nothing to write when the values stay and the flag already agrees with them. An
        // unchanged row that is dirty although the service has caught up goes on to the update,
        // which clears its flag.
        if (!changed && ahead == dirty)
            return false;
        // The pull can clear the dirty flag but never set it: it stays only where the row was
        // dirty already and still holds something the service lacks.
        conn.execute(QStringLiteral("UPDATE daily_stats SET chapters_read = ?, seconds_read = ?, words_read = ?, listen_seconds = ?, "
                                    "dirty = ? WHERE device_id = ? AND day_key = ? AND novel_key = ?"),
                     {sqlInt(merged[0]), sqlInt(merged[1]), sqlInt(merged[2]), sqlInt(merged[3]), sqlBool(dirty && ahead), device,
                      sqlInt(day), novel});
        // False when only the flag was rewritten, because nothing a view shows has changed.
        return changed;
    });
}

// Merges XP and qualified words by maximum, like the statistics, and settles separately whether
// the day was earned or filled in.
int applyPulledDays(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId)
{
    return applyEach(conn, rows, [&](const QJsonObject &row) {
        const QString device = storedDevice(SyncWire::string(row.value(QLatin1String("device_id"))), deviceId);
        const qint64 day = num(row, "day_key");
        const qint64 xp = num(row, "xp");
        const qint64 words = num(row, "qualified_words");
        const bool backfilled = SyncWire::isTrue(row.value(QLatin1String("backfilled")));
        const QList<SqlRow> found = conn.select(
            QStringLiteral("SELECT xp, qualified_words, backfilled, dirty FROM cultivation_days WHERE device_id = ? AND day_key = ?"),
            {device, sqlInt(day)});
        if (found.isEmpty()) {
            conn.execute(QStringLiteral("INSERT INTO cultivation_days (device_id, day_key, qualified_words, xp, backfilled, dirty) "
                                        "VALUES (?, ?, ?, ?, ?, 0)"),
                         {device, sqlInt(day), sqlInt(words), sqlInt(xp), sqlBool(backfilled)});
            return true;
        }
        const SqlRow &local = found.first();
        const qint64 localXp = intColumn(local.value(u"xp")).value_or(0);
        const qint64 localWords = intColumn(local.value(u"qualified_words")).value_or(0);
        const bool localBackfilled = intColumn(local.value(u"backfilled")).value_or(0) != 0;
        const bool dirty = intColumn(local.value(u"dirty")).value_or(0) != 0;
        // An earned day outranks a filled-in one.
        const qint64 mergedXp = std::max(localXp, xp);
        const qint64 mergedWords = std::max(localWords, words);
        // The merged day stays filled in only if both sides say so. Local 40 XP filled in and
        // pulled 55 XP earned give 55 XP earned.
        const bool mergedBackfilled = localBackfilled && backfilled;
        const bool changed = mergedXp != localXp || mergedWords != localWords || mergedBackfilled != localBackfilled;
        // An earned day here against a filled-in one on the service also counts as being ahead,
        // even when the numbers are equal, so a dirty row keeps its flag and is still sent.
        const bool ahead = xp < localXp || words < localWords || (!localBackfilled && backfilled);
        if (!changed && ahead == dirty)
            return false;
        conn.execute(QStringLiteral("UPDATE cultivation_days SET xp = ?, qualified_words = ?, backfilled = ?, dirty = ? "
                                    "WHERE device_id = ? AND day_key = ?"),
                     {sqlInt(mergedXp), sqlInt(mergedWords), sqlBool(mergedBackfilled), sqlBool(dirty && ahead), device, sqlInt(day)});
        return changed;
    });
}

// Keeps the highest word count known for each novel and index, so text credited on one device
// counts as credited here too.
int applyPulledCredits(SqlConnection &conn, const QJsonArray &rows)
{
    return applyEach(conn, rows, [&](const QJsonObject &row) {
        const QString novel = SyncWire::string(row.value(QLatin1String("novel_key")));
        const qint64 idx = num(row, "idx");
        const qint64 words = num(row, "credited_words");
        const QList<SqlRow> found = conn.select(
            QStringLiteral("SELECT credited_words FROM cultivation_credits WHERE novel_key = ? AND idx = ?"), {novel, sqlInt(idx)});
        if (found.isEmpty()) {
            // The pulled row brings no day with it, so `day_key` is stored as 0.
            conn.execute(QStringLiteral("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) "
                                        "VALUES (?, ?, ?, 0, 0)"),
                         {novel, sqlInt(idx), sqlInt(words)});
            return true;
        }
        // A credit the service holds lower than here changes nothing.
        if (intColumn(found.first().value(u"credited_words")).value_or(0) >= words)
            return false;
        // The service's count is higher than the local one, so nothing here is left to send and
        // the flag can go.
        conn.execute(QStringLiteral("UPDATE cultivation_credits SET credited_words = ?, dirty = 0 WHERE novel_key = ? AND idx = ?"),
                     {sqlInt(words), novel, sqlInt(idx)});
        return true;
    });
}

// Clears the account's traces in one transaction. With `keepUnpushed` the rows of the three
// synchronised tables that the service has not received yet survive.
void forgetAccount(SqlConnection &conn, bool keepUnpushed)
{
    conn.transaction([&] {
        const QString where = keepUnpushed ? QStringLiteral(" WHERE dirty = 0") : QString();
        for (const char *table : {"daily_stats", "cultivation_days", "cultivation_credits"})
            conn.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table) + where);
        // These four tables are emptied whatever `keepUnpushed` says; the dirty filter applies
        // only to the three above.
        for (const char *table : {"daily_hour_stats", "achievement_unlocks", "achievement_days", "achievement_counters"})
            conn.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The state row is reset rather than deleted, so the columns not named here, such as
        // `hide_in_community` and `equipped_title`, keep their values.
        conn.execute(QStringLiteral("UPDATE cultivation_state SET celebrated_ordinal = 0, claimed_mask = 0, last_synced_at = NULL, "
                                    "combined_through = NULL, excluded_devices = '' WHERE id = 1"));
    });
}

} // namespace CrossDeviceStore

// ---- the driver --------------------------------------------------------------------------------------------

CrossDeviceSync &CrossDeviceSync::instance()
{
    return AppScope::instance().get<CrossDeviceSync>();
}

std::unique_ptr<CrossDeviceSync> CrossDeviceSync::create(AppScope &)
{
    // The client and the database are passed as functions and looked up at each use, so creating
    // this object needs neither of them to be ready.
    return std::make_unique<CrossDeviceSync>([]() -> HttpClient & { return DioClient::instance().dio(); },
                                             []() -> AppDatabase & { return DatabaseService::instance().db(); });
}

CrossDeviceSync::CrossDeviceSync(std::function<HttpClient &()> http, std::function<AppDatabase &()> db)
    : m_http(std::move(http)), m_db(std::move(db))
{
}

CrossDeviceSync::~CrossDeviceSync() = default;

// The list is kept per account. Without a signed-in user id there is none to read, and the set is
// empty.
QSet<QString> CrossDeviceSync::knownDevices() const
{
    const QString userId = AccountStateSource::instance().current().userId;
    if (userId.isEmpty())
        return {};
    const QStringList stored = prefs().getStringList(Keys(userId).knownDevices).value_or(QStringList());
    return QSet<QString>(stored.cbegin(), stored.cend());
}

void CrossDeviceSync::setKnownDevices(const QStringList &deviceIds)
{
    const QString userId = AccountStateSource::instance().current().userId;
    // Without an account there is no key to store the list under, so the call does nothing.
    if (userId.isEmpty())
        return;
    prefs().setStringList(Keys(userId).knownDevices, deviceIds);
}

void CrossDeviceSync::raiseRevision()
{
    // Raised before the signal goes out, so a slot that reads the revision sees the new value.
    ++m_revision;
    emit revisionChanged();
}

// At most one exchange runs at a time. A plain call shares the newest run and its result or error,
// while a call that combines or changes the excluded devices always gets a run of its own, since
// the one under way does not carry its request.
QCoro::Task<std::optional<ProgressRemote>> CrossDeviceSync::run(bool combine, std::optional<QStringList> excludedDevices)
{
    if (m_inFlight && !combine && !excludedDevices) {
        const std::shared_ptr<Run> joined = m_inFlight;
        Wait joining{joined};
        co_await joining;
        if (joined->error)
            std::rethrow_exception(joined->error);
        // A copy: the run's value is shared by every caller that joined it.
        co_return std::optional<ProgressRemote>(joined->value);
    }
    const std::shared_ptr<Run> previous = m_inFlight;
    const std::shared_ptr<Run> mine = std::make_shared<Run>();
    // Registered before the first suspension, so later plain calls join this run even while it
    // still waits. With A running and a combining C queued behind it, a plain D joins C, not A.
    m_inFlight = mine;
    // After the earlier run, whatever its outcome.
    if (previous && !previous->done) {
        // Only the end of the earlier run matters here; its error belongs to its own callers and
        // is not rethrown.
        Wait queued{previous};
        co_await queued;
    }
    try {
        auto once = runOnce(combine, excludedDevices);
        mine->value = co_await once;
    } catch (...) {
        // Kept instead of thrown at once, because the waiters must be resumed whether the run
        // succeeded or not.
        mine->error = std::current_exception();
    }
    // Set before anyone is resumed: a resumed caller reads the value or error straight away, and
    // one that calls run() again must find this run finished.
    mine->done = true;
    // A queued run may have taken the place already; clearing it then would let the next call
    // start beside that run.
    if (m_inFlight == mine)
        m_inFlight.reset();
    // Moved out first, because resuming a waiter runs its code right here and the loop must not
    // walk a list that could change meanwhile.
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(mine->waiters, {});
    for (const std::coroutine_handle<> waiting : waiters)
        waiting.resume();
    if (mine->error)
        std::rethrow_exception(mine->error);
    co_return std::optional<ProgressRemote>(mine->value);
}

// Does one whole exchange. Returns nothing when nobody is signed in, when the service refuses the
// account as a guest, or when the account changed on the way; a failure of the progression part is
// thrown to run().
QCoro::Task<std::optional<ProgressRemote>> CrossDeviceSync::runOnce(bool combine, std::optional<QStringList> excludedDevices)
{
    const AppAuthState account = AccountStateSource::instance().current();
    if (!account.signedIn() || account.userId.isEmpty())
        co_return std::nullopt;
    const QString userId = account.userId;
    const Keys keys(userId);
    const bool firstRun = !prefs().getBool(keys.restored).value_or(false);
    // Taken before the first suspension, so an epoch raised at any later point makes stillFor()
    // fail for this run.
    const quint64 epoch = m_epoch;
    auto identifying = CrossDeviceId::get();
    const QString deviceId = co_await identifying;
    if (deviceId.isEmpty())
        throw std::runtime_error("this installation has no device id");
    auto exchanging = exchangeProgression(userId, deviceId, firstRun, combine, excludedDevices, epoch);
    const std::optional<ProgressRemote> answer = co_await exchanging;
    if (!stillFor(userId, epoch))
        co_return std::nullopt;
    const bool combines = answer && answer->combinedThrough.has_value();
    // Statistics are secondary: their failure is logged and the progression answer is still
    // returned to the caller.
    try {
        auto stats = exchangeStats(userId, deviceId, firstRun, combines, epoch);
        co_await stats;
    } catch (const ProgressGuestException &) {
        // A guest account has no statistics on the service: nothing to say.
    } catch (const HttpRequestError &error) {
        logLine(kCrossDeviceSyncTag, QStringLiteral("stats failed: ") + error.toString());
    } catch (...) {
        logLine(kCrossDeviceSyncTag, QStringLiteral("stats failed: ") + describeException(std::current_exception()));
    }
    if (!stillFor(userId, epoch))
        co_return std::nullopt;
    if (firstRun)
        prefs().setBool(keys.restored, true);
    // Reached only by a run that went through, so one that stopped early or threw does not count
    // as fresh for runIfStale().
    m_lastRunMs = AppScope::instance().clock().monotonicMs();
    co_return answer;
}

bool CrossDeviceSync::stillFor(const QString &userId, quint64 epoch) const
{
    const AppAuthState account = AccountStateSource::instance().current();
    // The user id alone would not do: after a run was abandoned at sign-out the same user may sign
    // in again, and only the raised epoch tells that old run to stop.
    return epoch == m_epoch && account.signedIn() && account.userId == userId;
}

// Sends the dirty days and credits page by page and merges what each answer brings from other
// devices. The state row and the cursor are written once, after the last page.
QCoro::Task<std::optional<ProgressRemote>> CrossDeviceSync::exchangeProgression(QString userId, QString deviceId, bool firstRun,
                                                                                bool combine, std::optional<QStringList> excludedDevices,
                                                                                quint64 epoch)
{
    const Keys keys(userId);
    AppDatabase &db = m_db();
    auto readingState = db.select(QStringLiteral("SELECT hide_in_community, equipped_title FROM cultivation_state WHERE id = 1"));
    const QList<SqlRow> stateRows = co_await readingState;
    // Without a state row the defaults go out: shown in the community, title 0.
    const bool hidden = !stateRows.isEmpty() && intColumn(stateRows.first().value(u"hide_in_community")).value_or(0) != 0;
    const qint64 title = stateRows.isEmpty() ? 0 : intColumn(stateRows.first().value(u"equipped_title")).value_or(0);
    // A first run ignores a stored cursor and asks from the beginning.
    std::optional<QString> cursor = firstRun ? std::nullopt : prefs().getString(keys.progressCursor);
    std::optional<ProgressRemote> last;
    int applied = 0;
    bool firstPage = true;
    ProgressRepository repository(m_http);
    const CultivationConfig config = loadCultivationConfig();
    // Where the ladder stood before anything of this exchange was merged.
    CultivationStore cultivation(db);
    auto totalling = cultivation.totalXp(config);
    const qint64 totalBefore = co_await totalling;
    const int ordinalBefore = Standing::of(totalBefore, config).ordinal();
    while (true) {
        auto selecting = db.run([deviceId](SqlConnection &conn) {
            return std::pair<QJsonArray, QJsonArray>(CrossDeviceStore::dirtyDays(conn, deviceId), CrossDeviceStore::dirtyCredits(conn));
        });
        const std::pair<QJsonArray, QJsonArray> page = co_await selecting;
        // Each request goes out for the account the run began for, with its credentials, or not at all.
        if (!stillFor(userId, epoch))
            co_return std::nullopt;
        ProgressSyncArgs args;
        args.device = CrossDeviceId::info(deviceId);
        args.days = page.first;
        args.credits = page.second;
        args.hideInCommunity = hidden;
        args.equippedTitle = title;
        // Combining, restoring and the excluded devices are requests for the whole exchange, so
        // only the first page carries them; the later pages just bring more rows.
        args.combine = firstPage && combine;
        args.restore = firstPage && firstRun;
        if (firstPage)
            args.excludedDevices = excludedDevices;
        args.since = cursor;
        ProgressRemote answer;
        try {
            auto syncing = repository.sync(std::move(args));
            answer = co_await std::move(syncing);
        } catch (const ProgressGuestException &) {
            // Refused as a guest: what earlier pages did stays, nothing else is stored.
            co_return std::nullopt;
        }
        // An answer that arrives after the account was left is not the installation's any more.
        if (!stillFor(userId, epoch))
            co_return std::nullopt;
        // Rows left out for being empty count as pushed too.
        auto marking = db.run([page, deviceId](SqlConnection &conn) {
            CrossDeviceStore::markDaysPushed(conn, page.first, deviceId);
            CrossDeviceStore::markCreditsPushed(conn, page.second);
        });
        co_await marking;
        // Turned back into the field names of the pushed rows, which is the form applyPulledDays()
        // and applyPulledCredits() read.
        QJsonArray otherDays, pulledCredits;
        for (const RemoteProgressDay &d : answer.otherDays.value_or(QList<RemoteProgressDay>()))
            otherDays.append(QJsonObject{{"device_id", d.deviceId}, {"day_key", d.dayKey}, {"xp", d.xp},
                                         {"qualified_words", d.qualifiedWords}, {"backfilled", d.backfilled}});
        for (const RemoteCredit &c : answer.credits.value_or(QList<RemoteCredit>()))
            pulledCredits.append(QJsonObject{{"novel_key", c.novelKey}, {"idx", c.idx}, {"credited_words", c.creditedWords}});
        // Marked in the same transaction as the merge, so no view sees the pulled levels as a rank-up to show.
        auto merging = db.runInTransaction([otherDays, pulledCredits, deviceId, config, ordinalBefore, firstRun](SqlConnection &conn) {
            const int applied = CrossDeviceStore::applyPulledDays(conn, otherDays, deviceId) +
                                CrossDeviceStore::applyPulledCredits(conn, pulledCredits);
            CultivationStore::celebratePulledLevelsOn(conn, config, ordinalBefore, firstRun);
            return applied;
        });
        applied += co_await merging;
        // An answer without a cursor leaves the previous one in force for the next page and for
        // storing.
        if (answer.cursor)
            cursor = answer.cursor;
        last = answer;
        firstPage = false;
        // Both pages must be short to end the loop. A full page of days with only a few credits
        // means that more days may be waiting, so another round follows.
        if (page.first.size() < CrossDeviceStore::kDaysPage && page.second.size() < CrossDeviceStore::kCreditsPage)
            break;
    }
    // `last` is set here: the loop is left by `break` only after an answer was stored, and the
    // other ways out return.
    const QString excluded = encodeExcludedDevices(last->excludedDevices);
    const std::optional<qint64> combinedThrough = last->combinedThrough;
    const qint64 now = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    auto storing = db.runInTransaction([now, combinedThrough, excluded, config, ordinalBefore, firstRun](SqlConnection &conn) {
        // Makes sure the single state row exists; the update below would otherwise match nothing
        // and lose the values.
        conn.execute(QStringLiteral("INSERT OR IGNORE INTO cultivation_state (id) VALUES (1)"));
        conn.execute(QStringLiteral("UPDATE cultivation_state SET last_synced_at = ?, combined_through = ?, excluded_devices = ? WHERE id = 1"),
                     {sqlInt(now), combinedThrough ? sqlInt(*combinedThrough) : sqlNull(), excluded});
        CultivationStore::celebratePulledLevelsOn(conn, config, ordinalBefore, firstRun);
    });
    co_await storing;
    // Stored only after everything was merged. If a page fails midway the old cursor stays and the
    // next run pulls the same entries again, which the merges by maximum tolerate.
    if (cursor)
        prefs().setString(keys.progressCursor, *cursor);
    // Combining or changing the excluded devices counts as a change even when no row was applied,
    // because the stored state has been rewritten.
    if (applied > 0 || combine || excludedDevices)
        raiseRevision();
    co_return last;
}

// Pushes all dirty statistics, then pulls, but only on a first run or when the progression answer
// says that devices are combined. Other runs end after the push.
QCoro::Task<> CrossDeviceSync::exchangeStats(QString userId, QString deviceId, bool firstRun, bool combines, quint64 epoch)
{
    const Keys keys(userId);
    AppDatabase &db = m_db();
    const bool history = prefs().getBool(keys.statsHistory).value_or(false);
    while (true) {
        auto selecting = db.run([deviceId](SqlConnection &conn) { return CrossDeviceStore::dirtyStats(conn, deviceId); });
        const QJsonArray rows = co_await selecting;
        // A page exactly as long as the limit is not known to be the last, so it goes out with
        // `history_complete` false and one more round decides.
        const bool complete = rows.size() < CrossDeviceStore::kStatsPage;
        // Once the history has gone out an empty page says nothing new, also after a full one; until then an
        // empty page tells the service, once, that this device's history is complete.
        if (rows.isEmpty() && history)
            break;
        if (!stillFor(userId, epoch))
            co_return;
        const QJsonObject body{{"device", CrossDeviceId::info(deviceId)}, {"rows", rows}, {"history_complete", complete}};
        auto pushing = StatsRepository::guard(m_http().post(QStringLiteral("/stats/push"), body));
        co_await pushing;
        if (!stillFor(userId, epoch))
            co_return;
        auto marking = db.run([rows, deviceId](SqlConnection &conn) { CrossDeviceStore::markStatsPushed(conn, rows, deviceId); });
        co_await marking;
        if (complete)
            break;
    }
    // Reached only after the loop ended normally. A run that stopped or threw before leaves the
    // flag unset, so the next one announces the complete history again.
    if (!history)
        prefs().setBool(keys.statsHistory, true);
    const AppAuthState account = AccountStateSource::instance().current();
    if (!firstRun && !(combines && account.signedIn()))
        co_return;
    // The rows are read strictly first: an answer with a field of the wrong type applies nothing.
    if (!stillFor(userId, epoch))
        co_return;
    StatsRepository repository(m_http);
    auto pulling = repository.pull(deviceId, firstRun, firstRun ? std::nullopt : prefs().getString(keys.statsCursor));
    const StatsPull answer = co_await pulling;
    if (!stillFor(userId, epoch))
        co_return;
    QJsonArray pulled;
    for (const RemoteStatRow &row : answer.rows) {
        QJsonObject object{{"device_id", row.deviceId}, {"day_key", row.dayKey}, {"novel_key", row.novelKey},
                           {"chapters", row.chapters}, {"seconds", row.seconds}, {"words", row.words}};
        // Left out rather than sent as 0, so applyPulledStats() can tell a missing listening time
        // from a real zero.
        if (row.listenSeconds)
            object.insert(QStringLiteral("listen_seconds"), *row.listenSeconds);
        pulled.append(object);
    }
    auto merging = db.run([pulled, deviceId](SqlConnection &conn) { return CrossDeviceStore::applyPulledStats(conn, pulled, deviceId); });
    const int applied = co_await merging;
    // The cursor moves on only after the rows are in the database; the other way round, a failed
    // merge would skip them for good.
    if (answer.cursor)
        prefs().setString(keys.statsCursor, *answer.cursor);
    if (applied > 0)
        raiseRevision();
}

QCoro::Task<> CrossDeviceSync::runIfStale()
{
    const qint64 now = AppScope::instance().clock().monotonicMs();
    // Measured on the monotonic clock, so a changed system time neither hides nor fakes a stale
    // state. Before the first completed run there is no time to compare and the run goes ahead.
    if (m_lastRunMs && now - *m_lastRunMs < std::chrono::duration_cast<std::chrono::milliseconds>(kStaleAfter).count())
        co_return;
    try {
        auto running = run();
        co_await running;
    } catch (...) {
        logLine(kCrossDeviceSyncTag, QStringLiteral("resume run failed: ") + describeException(std::current_exception()));
    }
}

// Gives unsent rows a last chance while the account's tokens still work. Errors and a time-out are
// only logged, so the sign-out is never held up by them.
QCoro::Task<> CrossDeviceSync::flushBeforeSignOut()
{
    try {
        // The lambda captures nothing and takes the object as a parameter: a coroutine's
        // parameters live in its frame, whereas captures would be gone with the temporary lambda
        // while the task is still running.
        auto running = [](CrossDeviceSync *sync) -> QCoro::Task<> {
            auto once = sync->run();
            co_await once;
        }(this);
        auto limited = TimeLimit::within(std::move(running), kSignOutFlush);
        if (!co_await limited) {
            logLine(kCrossDeviceSyncTag, QStringLiteral("flush before sign-out failed: timed out"));
            // The sign-out goes on and takes the account's tokens: the run left behind stops where it is.
            ++m_epoch;
        }
    } catch (...) {
        logLine(kCrossDeviceSyncTag, QStringLiteral("flush before sign-out failed: ") + describeException(std::current_exception()));
    }
}

// Clears the local rows first and the account's preference keys after them. With those keys gone,
// the next sign-in of this user is a first run again and pulls from the beginning.
QCoro::Task<> CrossDeviceSync::forgetAccount(std::optional<QString> userId, bool deleted)
{
    try {
        // A deleted account loses its unpushed rows as well; after a plain sign-out they are kept.
        auto forgetting = m_db().run([deleted](SqlConnection &conn) { CrossDeviceStore::forgetAccount(conn, !deleted); });
        co_await forgetting;
        // Without a user id there are no keys to name, so only the tables are cleared.
        if (userId) {
            for (const QString &key : Keys(*userId).all())
                prefs().remove(key);
        }
    } catch (...) {
        logLine(kCrossDeviceSyncTag, QStringLiteral("forgetAccount failed: ") + describeException(std::current_exception()));
    }
}
