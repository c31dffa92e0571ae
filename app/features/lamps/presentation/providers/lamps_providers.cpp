/*
 * Supplies the lamp screens with today's reading, the remote switches, the parsed map assets and a
 * shared store of server answers. In the store, the first read of a key creates an entry and
 * starts a request through invalidate(); load() awaits the reply, writes it into the entry and
 * emits the matching signal. A generation number ties each reply to its request, and holder counts
 * decide when an entry is dropped. LampAssets keeps failures as well as parsed maps, so a broken
 * asset is not parsed again on each read.
 */
#include "features/lamps/presentation/providers/lamps_providers.h"

#include "core/network/dio_client.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/state/started_task.h"
#include "features/auth/domain/account_state.h"
#include "features/stats/data/stats_queries.h"
#include "features/stats/domain/stats_history.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

// The first occurrence keeps its place, so the incoming order survives: " A ", "", "A", "B"
// becomes "A", "B".
QStringList lampsTitlesOf(const QStringList &books)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &title : books) {
        const QString t = title.trimmed();
        if (t.isEmpty() || seen.contains(t))
            continue;
        seen.insert(t);
        out << t;
    }
    return out;
}

// The history is read before the first suspension and not touched after it, so the reference need
// not outlive the wait. The books callable is taken by value, which keeps it alive in the
// coroutine while its task runs.
QCoro::Task<LampsToday> lampsToday(const StatsHistory &history, qint64 dayKey, LampsDayBooks books)
{
    LampsToday today;
    today.seconds = history.byDay().value(dayKey).seconds;
    if (today.seconds < 1 || !books)
        co_return today;
    try {
        auto reading = books(dayKey);
        today.titles = lampsTitlesOf(co_await std::move(reading));
    } catch (...) {
        today.titles.clear();
    }
    co_return today;
}

QCoro::Task<QStringList> lampsDayBooksNow(qint64 dayKey)
{
    StatsTimeframe frame;
    frame.from = dayKey;
    frame.to = dayKey;
    auto loading = readingStatsNow(frame);
    const std::optional<TimeframeStats> stats = co_await std::move(loading);
    QStringList titles;
    if (stats)
        for (const BookReadItem &book : stats->books)
            titles << book.title;
    co_return titles;
}

std::optional<QString> lampsBook(const QStringList &todayTitles, const std::optional<LampsPrefs> &prefs, qint64 today)
{
    // A choice stored for an earlier day fails the day test and falls through to today's titles.
    if (prefs && prefs->bookDay == today && prefs->book)
        return prefs->book;
    if (todayTitles.isEmpty())
        return std::nullopt;
    return todayTitles.front();
}

bool lampsEnabled() { return RemoteConfigManager::instance().getBool(QStringLiteral("lamps_enabled")); }

qint64 lampsMinReadSeconds()
{
    return std::max<qint64>(0, RemoteConfigManager::instance().getInt(QStringLiteral("lamps_min_read_seconds")));
}

LampAssets &LampAssets::instance() { return AppScope::instance().get<LampAssets>(); }

QJsonObject LampAssets::readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LampAssetError(("map asset missing: " + path).toStdString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw LampAssetError(("map asset is not JSON: " + path + ": " + error.errorString()).toStdString());
    if (!doc.isObject())
        throw LampAssetError(("map asset is not an object: " + path).toStdString());
    return doc.object();
}

const WorldDots &LampAssets::worldDots()
{
    // Filled once and then left alone, so the returned reference stays valid as long as this
    // object does.
    if (!m_world) {
        try {
            m_world = WorldDots::fromJson(readObject(m_root + QStringLiteral("/world_dots.json")));
        } catch (const std::exception &e) {
            m_world = QString::fromUtf8(e.what());
        }
    }
    if (const QString *failure = std::get_if<QString>(&*m_world))
        throw LampAssetError(failure->toStdString());
    return std::get<WorldDots>(*m_world);
}

std::shared_ptr<const RegionMap> LampAssets::regionMap(const QString &code)
{
    // An unlisted code returns here without touching a file. This check also loads the world, so a
    // world failure is thrown from here too.
    if (!worldDots().regions.contains(code))
        return nullptr;
    auto found = m_regions.find(code);
    if (found == m_regions.end()) {
        try {
            // The file name takes the code in lower case although the lookup above is
            // case-sensitive: "VN" reads "regions_vn.json".
            found = m_regions.insert(code, std::make_shared<const RegionMap>(RegionMap::fromJson(readObject(
                                                m_root + QStringLiteral("/regions_") + code.toLower() + QStringLiteral(".json")))));
        } catch (const std::exception &e) {
            found = m_regions.insert(code, QString::fromUtf8(e.what()));
        }
    }
    if (const QString *failure = std::get_if<QString>(&*found))
        throw LampAssetError(failure->toStdString());
    return std::get<std::shared_ptr<const RegionMap>>(*found);
}

LampsStore &LampsStore::instance()
{
    // Declared before the store that uses it, so it is also destroyed after it. The client is
    // looked up when the repository asks for it, not here.
    static LampsRepository repository([]() -> HttpClient & { return DioClient::instance().dio(); });
    static LampsStore store([]() -> LampsRepository & { return repository; });
    return store;
}

// The reference points into the hash, and adding or removing entries can invalidate it, so read it
// at once and do not keep it across other store calls.
const LampsCell<LampsSnapshot> &LampsStore::snapshot(qint64 dayKey)
{
    auto found = m_snapshots.find(dayKey);
    if (found == m_snapshots.end()) {
        found = m_snapshots.insert(dayKey, {});
        invalidate(dayKey);
    }
    return found->cell;
}

template<typename Key, typename T>
QCoro::Task<> LampsStore::load(QHash<Key, Entry<T>> &table, Key key, int generation, std::function<QCoro::Task<T>()> fetch,
                               std::function<void(const Key &)> changed)
{
    QPointer<LampsStore> self(this);
    std::optional<T> value;
    QString error;
    try {
        auto fetching = fetch();
        value = co_await std::move(fetching);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The store may have been destroyed during the wait, so self is tested before the table, which
    // is one of its members. If a day is requested as generation 5, released and requested again
    // as 6, the late reply to 5 finds the entry but not its number and is dropped.
    if (!self || !table.contains(key) || table[key].generation != generation)
        co_return;
    LampsCell<T> &cell = table[key].cell;
    cell.loading = false;
    cell.error = error;
    // A failed request leaves the previous value in place beside the new error; a successful one
    // has already cleared the error above.
    if (value)
        cell.value = std::move(value);
    // Comes last because a slot may call back into the store and move or erase the entry that the
    // cell refers to.
    changed(key);
}

void LampsStore::invalidate(qint64 dayKey)
{
    Entry<LampsSnapshot> &entry = m_snapshots[dayKey];
    // The old value stays readable while the request runs, and no signal is sent until the reply
    // is stored.
    entry.cell.loading = true;
    std::function<QCoro::Task<LampsSnapshot>()> fetch = [this, dayKey] { return m_repository().fetch(dayKey); };
    std::function<void(const qint64 &)> changed = [this](const qint64 &day) { emit snapshotChanged(day); };
    // The new generation is written to the entry before load() starts, so even a reply that
    // arrives without suspending matches it.
    startLoggedTask(load(m_snapshots, dayKey, entry.generation = ++m_generations, fetch, changed), QStringLiteral("Lamps"),
                    QStringLiteral("snapshot: "));
}

const LampsCell<RegionCounts> &LampsStore::regionCounts(const QString &code)
{
    auto found = m_regions.find(code);
    if (found == m_regions.end()) {
        found = m_regions.insert(code, {});
        invalidateRegions(code);
    }
    return found->cell;
}

void LampsStore::invalidateRegions(const QString &code)
{
    Entry<RegionCounts> &entry = m_regions[code];
    entry.cell.loading = true;
    std::function<QCoro::Task<RegionCounts>()> fetch = [this, code] { return m_repository().regions(code); };
    std::function<void(const QString &)> changed = [this](const QString &c) { emit regionCountsChanged(c); };
    startLoggedTask(load(m_regions, code, entry.generation = ++m_generations, fetch, changed), QStringLiteral("Lamps"),
                    QStringLiteral("regions: "));
}

void LampsStore::hold(qint64 dayKey)
{
    // Creates the entry and starts its request if needed; the index operator below would by itself
    // add an empty entry that nobody fetches.
    snapshot(dayKey);
    ++m_snapshots[dayKey].holders;
}

void LampsStore::release(qint64 dayKey)
{
    auto found = m_snapshots.find(dayKey);
    // An entry that was read but never held has a count of 0, so one release drops it as well.
    if (found != m_snapshots.end() && --found->holders <= 0)
        m_snapshots.erase(found);
}

void LampsStore::holdRegions(const QString &code)
{
    regionCounts(code);
    ++m_regions[code].holders;
}

void LampsStore::releaseRegions(const QString &code)
{
    auto found = m_regions.find(code);
    if (found != m_regions.end() && --found->holders <= 0)
        m_regions.erase(found);
}

QString LampsStore::userIdOf(const AppAuthState &state) { return state.loaded ? state.userId : QString(); }

void LampsStore::setUserId(const QString &userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    // Works on a copy of the keys, since slots reached from invalidate() may add or drop entries
    // during the loop.
    const QList<qint64> days = m_snapshots.keys();
    for (qint64 day : days) {
        // Clears the former user's lamps at once instead of showing them until the reply comes.
        // The new generation also shuts out replies still on their way for that user.
        m_snapshots[day].cell.value.reset();
        invalidate(day);
    }
}
