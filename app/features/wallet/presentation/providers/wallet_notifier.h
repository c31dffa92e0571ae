#pragma once

#include "core/state/flight_group.h"
#include "features/wallet/data/wallet_repository.h"
#include "features/wallet/domain/coin_config.h"
#include "features/wallet/domain/wallet_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class HttpClient;
class SqlConnection;
struct CoinWalletLocal;
template <class T>
class QueryWatcher;

// The only writer of the coin wallet (row 1 of `coin_wallet`) and its ledger (`coin_transactions`). Every
// balance change is one database job that reads row 1 as stored, makes its tests on those values, writes the
// new balance and counters and inserts the ledger row(s), so operations started close together (two daily
// claims, a spend beside a credit) never overwrite each other and a rule counts once.
//
// For a signed-in account each local entry is then uploaded, one at a time in the order written, and the
// balance follows the service's answer plus what it has not confirmed yet. Failed uploads become "failed" rows
// that the retry queue takes after the next successful refresh; transient failures open a backoff window
// that honours Retry-After. A guest never talks to the wallet service: its rows wait as "pending" until the
// sign-in migration hands the whole balance over.
class WalletNotifier : public QObject
{
    Q_OBJECT
public:
    enum class SyncOutcome { ok, capped, busy, failed, skipped };

    static WalletNotifier &instance();
    static std::unique_ptr<WalletNotifier> create(AppScope &);
    // `http` and `db` default to the shared client and the open database; `config` to the current coin
    // configuration.
    explicit WalletNotifier(std::function<HttpClient &()> http = {}, std::function<AppDatabase &()> db = {},
                            std::function<CoinConfig()> config = {});
    ~WalletNotifier() override;

    // The watched row 1 (the zero state until it exists); loaded once the first read arrived.
    const WalletState &state() const { return m_state; }
    bool loaded() const { return m_loaded; }
    // Why the last read of the row failed; empty once a read succeeded.
    QString loadError() const { return m_loadError; }
    CoinConfig config() const;

    // Credits coins for `reason` and answers the coins credited (0: nothing written). "daily_login" pays by the
    // streak (the given amount is ignored) once per local date; "rewarded_ad" counts against the day's cap and
    // answers 0 when the upload came back capped within 4 s; the bonus reasons set their flags. Other reasons
    // are plain credits (an amount of 0 or less writes nothing).
    // `claim`, when given, runs first inside the credit's transaction: it tests and sets the caller's own "once"
    // flag and answers false when it was set already (nothing is credited then, 0).
    QCoro::Task<int> earn(QString reason, int amount = 0, std::optional<CoinConfig> coinConfig = std::nullopt,
                          std::optional<QString> refId = std::nullopt,
                          std::function<bool(SqlConnection &)> claim = {});
    QCoro::Task<SpendResult> spend(int amount, QString reason, std::optional<QString> refId = std::nullopt);
    // Adds today's reading seconds and pays every tier newly reached; the coins of each tier paid, in order.
    QCoro::Task<QList<int>> recordReadingSeconds(int seconds, CoinConfig config);
    // A rank reward the service granted: one "synced" row under "progress_reward:" + rank (never a second one),
    // the balance untouched, then the balance refreshed.
    QCoro::Task<> recordProgressReward(qint64 coins, int rank);
    QCoro::Task<int> grantWalletOpenBonusIfEligible(CoinConfig config);
    QCoro::Task<> resetLocal();
    QCoro::Task<> markLoginNudgeShown();

    // The service's bonuses; failures of the request reach the caller (nothing is written then).
    QCoro::Task<int> claimBonus(QString kind);
    // Hands a guest's balance (and a running ad-free end) to the account after sign-in; never fails.
    QCoro::Task<> migrateOnAuth();
    // Takes the balance from the service and starts the retry queue; never fails.
    QCoro::Task<> refreshFromServer();

    // Pays for chapters first..last (one-based) of a novel: `batchPrice` of their count as a "chapter_download"
    // of "novel:<key>:ch<n>" or a "batch_download" of "novel:<key>:ch<first>-<last>". The price, and the
    // result of the spend (SpendOk at once when the price is 0).
    QCoro::Task<std::pair<int, SpendResult>> payForChapters(QString novelKey, int first, int last);
    QCoro::Task<> refundChapters(QString novelKey, int first, int last);

    // Row 1's balance as stored (0 without a row).
    QCoro::Task<qint64> balance();

    // The ad-free end stored beside the wallet (read by the migration); tests and the ad-free area set it.
    std::function<QCoro::Task<std::optional<QDateTime>>()> adFreeUntil;
    // Rescheduling the coin reminder after a daily claim; set by the check-in area.
    std::function<void()> dailyClaimed;
    // Whether the account counts as a guest (default: the account state; a state not loaded yet is a guest).
    std::function<bool()> isGuest;

    // Backoff bookkeeping, for tests and the screens.
    std::optional<QDateTime> syncBackoffUntil() const { return m_backoffUntil; }
    int syncBackoffAttempts() const { return m_backoffAttempts; }
    // The window a transient failure opens after `attempts` earlier openings.
    static qint64 backoffSeconds(int attempts, std::optional<qint64> retryAfter);
    // "retry-after" as whole seconds (none for a date or no header).
    static std::optional<qint64> retryAfterOf(const std::exception_ptr &error);
    static bool isTransient(const std::exception_ptr &error);

    // Queues the upload of one ledger entry behind the others; the outcome when it ran.
    QCoro::Task<SyncOutcome> syncDeltaInBackground(qint64 delta, QString reason, QString key, std::optional<QString> refId);
    QCoro::Task<> retryUnsyncedQueue();

signals:
    void changed();
    // Reading time reached one or more of the day's tiers and paid them (their sum).
    void readingCoinsPaid(qint64 coins);

private:
    bool guest() const;
    AppDatabase &db() const;
    QCoro::Task<int> grantWalletOpenBonus(CoinConfig config);
    QCoro::Task<int> claimBonusOnce(QString kind);
    void watch();
    void onAccountChanged();
    QCoro::Task<> syncIfStale();
    QCoro::Task<SyncOutcome> syncOne(qint64 delta, QString reason, QString key, std::optional<QString> refId);
    QCoro::Task<> markTx(QString key);
    void openBackoff(std::optional<qint64> retryAfter);
    void closeBackoff();
    QCoro::Task<> failPendingOfEarlierRuns();
    void queueUpload(qint64 delta, QString reason, QString key, std::optional<QString> refId);
    QDateTime now() const;

    std::function<HttpClient &()> m_http;
    std::function<AppDatabase &()> m_db;
    std::function<CoinConfig()> m_config;
    WalletRepository m_repository;
    // The bonus claims in flight, one per bonus.
    FlightGroup m_claims;
    std::unique_ptr<QueryWatcher<std::optional<CoinWalletLocal>>> m_watcher;
    WalletState m_state;
    bool m_loaded = false;
    QString m_loadError;

    // The upload chain: each upload takes a ticket and runs when the ticket before it has finished.
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    bool m_draining = false;
    std::optional<QDateTime> m_backoffUntil;
    int m_backoffAttempts = 0;
    // Ledger rows of earlier runs (ids up to this) still "pending" are retried once the restored account is
    // known to be signed in; -1 until read.
    qint64 m_earlierRunsMaxId = -1;
    bool m_accountSeen = false;

signals:
    void uploadFinished();
};
