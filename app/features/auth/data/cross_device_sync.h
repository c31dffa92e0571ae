#pragma once

#include "features/cultivation/data/progress_repository.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class AppScope;
class HttpClient;
class SqlConnection;

// This installation's id towards the service and the other devices: a random UUID kept in the secure store
// ("cross_device_id"), with a copy in the preferences for a store that keeps nothing past the process (no
// keyring), made on first use. A store that cannot be read and no copy give a new id, which replaces it.
class CrossDeviceId
{
public:
    static QCoro::Task<QString> get();
    // Drops the id known to this process, as a new start would (tests).
    static void forgetForTests();
    // A human name for this device; this build names none, so descriptors carry no label.
    static std::optional<QString> label();
    // {"id": …, "label": … (only when named), "platform": "android"}: the one descriptor every device of the
    // account sends.
    static QJsonObject info(const QString &deviceId, const std::optional<QString> &deviceLabel = label());
};

// The database side of the exchange. Rows of this device carry the empty device id; a pulled row with this
// device's id is stored under it. Every merge keeps the larger value, so replaying a row changes nothing; a
// row written locally while a request was under way stays dirty because marking compares what was sent.
namespace CrossDeviceStore {
inline constexpr int kStatsPage = 2000;
inline constexpr int kDaysPage = 800;
inline constexpr int kCreditsPage = 5000;

QJsonArray dirtyStats(SqlConnection &conn, const QString &deviceId);
QJsonArray dirtyDays(SqlConnection &conn, const QString &deviceId);
QJsonArray dirtyCredits(SqlConnection &conn);
void markStatsPushed(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId);
void markDaysPushed(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId);
void markCreditsPushed(SqlConnection &conn, const QJsonArray &rows);
int applyPulledStats(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId);
int applyPulledDays(SqlConnection &conn, const QJsonArray &rows, const QString &deviceId);
int applyPulledCredits(SqlConnection &conn, const QJsonArray &rows);
// Signing out keeps the rows not yet pushed (they go to the next account signing in here); deletion drops all.
void forgetAccount(SqlConnection &conn, bool keepUnpushed);
} // namespace CrossDeviceStore

// Reading statistics and progression of a signed-in account exchanged with the service (POST /progress/sync,
// POST /stats/push, GET /stats/rows) and merged from the account's other devices. Runs never overlap: a plain
// run joins the one under way, a run that changes what is combined waits for it and then runs on its own.
class CrossDeviceSync : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static constexpr std::chrono::minutes kStaleAfter{15};
    static constexpr std::chrono::seconds kSignOutFlush{8};

    static CrossDeviceSync &instance();
    static std::unique_ptr<CrossDeviceSync> create(AppScope &);
    CrossDeviceSync(std::function<HttpClient &()> http, std::function<AppDatabase &()> db);
    ~CrossDeviceSync() override;

    // The progression answer, or none for a guest, without an account or when the service refuses the account.
    QCoro::Task<std::optional<ProgressRemote>> run(bool combine = false, std::optional<QStringList> excludedDevices = std::nullopt);
    // Runs when none completed in this process or the last one is at least 15 minutes old; never fails.
    QCoro::Task<> runIfStale();
    // A run given at most 8 s before signing out; never fails.
    QCoro::Task<> flushBeforeSignOut();
    // Drops the account's rows (all of them after a deletion, only the pushed ones after a sign-out) and its
    // keys; never fails.
    QCoro::Task<> forgetAccount(std::optional<QString> userId, bool deleted);

    // The devices the reader has already confirmed in the statistics' device list, kept per account (guest
    // accounts included); empty without a user id. Setting them without a user id does nothing.
    QSet<QString> knownDevices() const;
    void setKnownDevices(const QStringList &deviceIds);

    // Raised each time a run changed rows from other devices or what is combined.
    int revision() const { return m_revision; }

signals:
    void revisionChanged();

private:
    struct Run {
        bool done = false;
        std::optional<ProgressRemote> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Wait {
        std::shared_ptr<Run> run;
        bool await_ready() const noexcept { return run->done; }
        void await_suspend(std::coroutine_handle<> waiting) { run->waiters.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    QCoro::Task<std::optional<ProgressRemote>> runOnce(bool combine, std::optional<QStringList> excludedDevices);
    QCoro::Task<std::optional<ProgressRemote>> exchangeProgression(QString userId, QString deviceId, bool firstRun, bool combine,
                                                                 std::optional<QStringList> excludedDevices, quint64 epoch);
    QCoro::Task<> exchangeStats(QString userId, QString deviceId, bool firstRun, bool combines, quint64 epoch);
    // The run begun in `epoch` for `userId` may go on: the same account is still signed in and no sign-out gave
    // up waiting for it.
    bool stillFor(const QString &userId, quint64 epoch) const;
    void raiseRevision();

    std::function<HttpClient &()> m_http;
    std::function<AppDatabase &()> m_db;
    std::shared_ptr<Run> m_inFlight;
    std::optional<qint64> m_lastRunMs;
    int m_revision = 0;
    // Raised when a sign-out stops waiting for a run: that run sends and stores nothing more.
    quint64 m_epoch = 0;
};
