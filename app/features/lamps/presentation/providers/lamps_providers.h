#pragma once

#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/data/lamps_repository.h"
#include "features/lamps/domain/lamp_grid.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class StatsHistory;
struct AppAuthState;

// Today's reading as far as the lamp cares: seconds read (all books) and the distinct titles read, most-read
// first (empty below one second).
struct LampsToday {
    qint64 seconds = 0;
    QStringList titles;
    bool operator==(const LampsToday &) const = default;
};

// The titles of a day's books, most seconds first (the statistics' own order).
using LampsDayBooks = std::function<QCoro::Task<QStringList>(qint64 dayKey)>;

// Today's reading from the statistics history: its seconds for `dayKey`, and when there are some, the day's
// books trimmed, without empty or repeated titles. A failure to read the books leaves the titles empty.
QCoro::Task<LampsToday> lampsToday(const StatsHistory &history, qint64 dayKey, LampsDayBooks books);
// The day's books from the application's statistics (none while they are still loading).
QCoro::Task<QStringList> lampsDayBooksNow(qint64 dayKey);
QStringList lampsTitlesOf(const QStringList &books);

// The book shown with today's lamp: the one chosen for today, else today's most-read title.
std::optional<QString> lampsBook(const QStringList &todayTitles, const std::optional<LampsPrefs> &prefs,
                                 qint64 today = lampsTodayKey());

// The remote switches: "lamps_enabled" and "lamps_min_read_seconds" (never below 0).
bool lampsEnabled();
qint64 lampsMinReadSeconds();

// The map assets among the application's resources, each read and parsed at most once per run; a failure is
// kept and thrown again to every later reader. The application's instance lives in its scope, so a test can
// put maps of its own in place.
class LampAssets
{
public:
    static LampAssets &instance();
    // Reads "<root>/world_dots.json" and "<root>/regions_<code>.json"; the application's root is
    // ":/assets/lamps".
    explicit LampAssets(QString root = QStringLiteral(":/assets/lamps")) : m_root(std::move(root)) {}

    const WorldDots &worldDots();
    // None for a country (case-sensitive) the world does not list as having regions.
    std::shared_ptr<const RegionMap> regionMap(const QString &code);

    static QJsonObject readObject(const QString &path);

private:
    QString m_root;
    std::optional<std::variant<WorldDots, QString>> m_world;
    QHash<QString, std::variant<std::shared_ptr<const RegionMap>, QString>> m_regions;
};

// One day's snapshot or one country's region counts as the screens share it: its value, the last failure, and
// whether a request is under way.
template<typename T>
struct LampsCell {
    std::optional<T> value;
    QString error;
    bool loading = false;
};

// The lamps state the screens share: each day's snapshot and each country's region counts, fetched at the first
// ask, one request per key whoever asks, again when a caller invalidates the key (after every successful
// lighting of that day) and, for the snapshots, when the signed-in user changes. A reply to a request that was
// overtaken by a newer one is dropped.
class LampsStore : public QObject
{
    Q_OBJECT
public:
    explicit LampsStore(std::function<LampsRepository &()> repository) : m_repository(std::move(repository)) {}
    // On the application's shared client.
    static LampsStore &instance();

    const LampsCell<LampsSnapshot> &snapshot(qint64 dayKey);
    void invalidate(qint64 dayKey);
    const LampsCell<RegionCounts> &regionCounts(const QString &code);
    void invalidateRegions(const QString &code);
    // A view that shows a day's lamps or a country's counts holds them while it lives. Once the last holder lets
    // go they are dropped (a reply still on its way is ignored), so the next view fetches them afresh.
    void hold(qint64 dayKey);
    void release(qint64 dayKey);
    void holdRegions(const QString &code);
    void releaseRegions(const QString &code);
    // The account's user id (empty for none); a change fetches every kept day again.
    void setUserId(const QString &userId);
    // The user id today's lamps follow: the loaded account's, a device guest's included (a change of guest
    // account is a change of lamp too); none while the account is loading or nobody is signed in.
    static QString userIdOf(const AppAuthState &state);
    LampsRepository &repository() { return m_repository(); }

signals:
    void snapshotChanged(qint64 dayKey);
    void regionCountsChanged(const QString &code);

private:
    template<typename T>
    struct Entry {
        LampsCell<T> cell;
        int generation = 0;
        int holders = 0;
    };
    // Fetches one key's value and stores it unless a newer request for the key was started meanwhile.
    template<typename Key, typename T>
    QCoro::Task<> load(QHash<Key, Entry<T>> &table, Key key, int generation, std::function<QCoro::Task<T>()> fetch,
                       std::function<void(const Key &)> changed);

    std::function<LampsRepository &()> m_repository;
    QHash<qint64, Entry<LampsSnapshot>> m_snapshots;
    QHash<QString, Entry<RegionCounts>> m_regions;
    QString m_userId;
    // Shared by every entry, so a reply for a dropped entry never passes for one of its successor.
    int m_generations = 0;
};
