/*
 * Keeps the coin wallet as one local database row beside a ledger of signed changes, and brings
 * both in line with the service for a signed-in account. Earning and spending write the balance
 * and the ledger entry in one transaction, and the watcher then carries the new row into m_state.
 * The entry is uploaded afterwards, one at a time in ticket order; a failed one is marked and sent
 * again by retryUnsyncedQueue(), which a successful refreshFromServer() starts. Balances fetched
 * meanwhile get the unconfirmed entries added, so local changes are not lost. A guest's entries
 * stay local until migrateOnAuth() hands them over.
 */
#include "features/wallet/presentation/providers/wallet_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/coin_transactions_table.h"
#include "core/database/tables/generated/coin_wallet_table.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/network/http_types.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/account_state.h"
#include "core/platform/within_limit.h"
#include "features/wallet/data/wallet_queries.h"

#include "core/platform/signal_wait.h"
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace {

// The states of a ledger entry: pending is written but not confirmed, failed waits for the retry
// queue, synced is confirmed by the service. The SQL texts below spell the same words out, so a
// changed value has to be changed there too.
const QString kPending = QStringLiteral("pending");
const QString kSynced = QStringLiteral("synced");
const QString kFailed = QStringLiteral("failed");

// A key is made once per change and stored in its ledger row, so a retry sends the same key and
// the service can recognise the change.
QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Empty while the wallet has no row yet; callers hand the optional on to WalletState::fromRow(),
// which covers that case.
std::optional<CoinWalletLocal> readWallet(SqlConnection &conn, const CoinWalletTable &table)
{
    const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM \"coin_wallet\" WHERE \"id\" = 1"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The wallet is the single row with id 1. Callers set just the columns they mean to change before
// the upsert.
CoinWalletCompanion walletRow()
{
    CoinWalletCompanion row;
    row.id = qint64(1);
    return row;
}

// Runs on the caller's connection, so the entry is stored or rolled back with the rest of that
// transaction. Pass kSynced for coins the service has already credited: such an entry is neither
// uploaded nor added to a fetched balance.
void insertTx(SqlConnection &conn, const CoinTransactionsTable &table, qint64 delta, const QString &key,
              const QDateTime &createdAt, const QString &reason, const std::optional<QString> &refId,
              const QString &syncState = kPending)
{
    CoinTransactionsCompanion entry;
    entry.delta = delta;
    entry.reason = reason;
    entry.refId = refId;
    entry.idempotencyKey = key;
    entry.createdAt = createdAt;
    entry.syncState = syncState;
    conn.insert(table.insert(entry));
}

qint64 unsyncedSum(SqlConnection &conn)
{
    // Pending and failed entries both count: +10 pending and -4 failed give 6. COALESCE is needed
    // because SUM over no rows is NULL.
    const SqlValue value = conn.selectValue(
        QStringLiteral("SELECT COALESCE(SUM(\"delta\"), 0) FROM \"coin_transactions\" WHERE \"sync_state\" <> 'synced'"));
    const qint64 *sum = std::get_if<qint64>(&value);
    return sum ? *sum : 0;
}

// The service's balance plus what it has not confirmed yet, never below 0.
qint64 reconcile(SqlConnection &conn, qint64 serverBalance)
{
    // A service balance of 100 with -30 unconfirmed gives 70; 20 with -30 gives 0. Entries the
    // service balance already includes must be marked synced before this is called, or they count
    // twice.
    return std::max<qint64>(0, serverBalance + unsyncedSum(conn));
}

void logEarn(int amount, const QString &reason)
{
    AnalyticsService::instance().logEvent(QStringLiteral("earn_virtual_currency"),
                                          {{QStringLiteral("virtual_currency_name"), QStringLiteral("coins")},
                                           {QStringLiteral("value"), amount},
                                           {QStringLiteral("reason"), reason}});
}

} // namespace

WalletNotifier &WalletNotifier::instance()
{
    return AppScope::instance().get<WalletNotifier>();
}

std::unique_ptr<WalletNotifier> WalletNotifier::create(AppScope &)
{
    return std::make_unique<WalletNotifier>();
}

// Requeuing the uploads of earlier runs needs two things that arrive in either order: the restored
// account and the highest ledger id at start. Each arrival calls onAccountChanged(), which does
// nothing until both are known.
WalletNotifier::WalletNotifier(std::function<HttpClient &()> http, std::function<AppDatabase &()> db,
                               std::function<CoinConfig()> config)
    : m_http(http ? std::move(http) : std::function<HttpClient &()>([]() -> HttpClient & { return DioClient::instance().dio(); })),
      m_db(db ? std::move(db) : std::function<AppDatabase &()>([]() -> AppDatabase & { return DatabaseService::instance().db(); })),
      m_config(config ? std::move(config) : std::function<CoinConfig()>(&CoinConfig::current)),
      m_repository(m_http)
{
    watch();
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &WalletNotifier::onAccountChanged);
    // The ledger as it stood when this run began: its "pending" rows were never confirmed by an upload of
    // this run.
    [](WalletNotifier *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        try {
            auto reading = self->db().run([](SqlConnection &conn) {
                // An empty ledger gives 0, which onAccountChanged() takes as nothing to requeue. A
                // negative value means the ledger has not been read yet.
                const SqlValue v = conn.selectValue(QStringLiteral("SELECT COALESCE(MAX(\"id\"), 0) FROM \"coin_transactions\""));
                const qint64 *id = std::get_if<qint64>(&v);
                return id ? *id : qint64(0);
            });
            const qint64 maxId = co_await reading;
            if (!owner)
                co_return;
            self->m_earlierRunsMaxId = maxId;
        } catch (const std::exception &e) {
            // Counts as known and empty, so the check for earlier runs ends instead of waiting for
            // an id that will not come.
            if (owner)
                self->m_earlierRunsMaxId = 0;
            logLine(QStringLiteral("Wallet"), QStringLiteral("ledger not read: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        self->onAccountChanged();
    }(this);
    // Runs from the event loop, after the constructor has returned, and is dropped if the notifier
    // is destroyed first. Letting the QCoro task go does not cancel it.
    QTimer::singleShot(0, this, [this] {
        auto syncing = syncIfStale();
        Q_UNUSED(syncing);
    });
}

WalletNotifier::~WalletNotifier() = default;

AppDatabase &WalletNotifier::db() const
{
    return m_db();
}

CoinConfig WalletNotifier::config() const
{
    return m_config();
}

QDateTime WalletNotifier::now() const
{
    return AppScope::instance().clock().now();
}

bool WalletNotifier::guest() const
{
    // A set callback decides alone. Without it, whoever is not signed in is a guest, and that
    // includes an account that is not restored yet.
    if (isGuest)
        return isGuest();
    const AppAuthState state = AccountStateSource::instance().current();
    return !state.signedIn();
}

void WalletNotifier::watch()
{
    m_watcher = watchCoinWallet(db(), this);
    connect(m_watcher.get(), &QueryWatcherBase::updated, this, [this] {
        // The state is replaced as a whole from the stored row. Methods that change the wallet
        // write to the database and leave m_state to this slot.
        m_state = WalletState::fromRow(m_watcher->value());
        m_loaded = true;
        m_loadError.clear();
        emit changed();
    });
    connect(m_watcher.get(), &QueryWatcherBase::failed, this, [this](const QString &error) {
        logLine(QStringLiteral("Wallet"), QStringLiteral("wallet not read: ") + error);
        // An empty m_loadError means no error, so a failure without a text still needs one. The
        // last state read is kept.
        m_loadError = error.isEmpty() ? QStringLiteral("?") : error;
        emit changed();
    });
}

void WalletNotifier::onAccountChanged()
{
    // Once per run, when the restored account is first known: a signed-in account's rows left "pending" by an
    // earlier run were cut off mid-upload. They go to the retry queue (with their own keys, which the service
    // deduplicates). A guest's rows stay "pending" for the sign-in migration.
    if (m_accountSeen || m_earlierRunsMaxId < 0)
        return;
    const AppAuthState state = AccountStateSource::instance().current();
    // The account has to be restored before it can be told from a guest, unless the isGuest
    // callback answers for it.
    if (!isGuest && !state.loaded)
        return;
    // Set for a guest as well. Otherwise a sign-in later in the same run would mark the guest's
    // pending entries as failed, though they belong to the migration.
    m_accountSeen = true;
    if (guest() || m_earlierRunsMaxId == 0)
        return;
    auto failing = failPendingOfEarlierRuns();
    Q_UNUSED(failing);
}

QCoro::Task<> WalletNotifier::failPendingOfEarlierRuns()
{
    const OwnerGuard owner(this);
    try {
        // The id limit leaves out entries written in this run, whose uploads may still be waiting
        // or under way.
        auto marking = db().execute(
            QStringLiteral("UPDATE \"coin_transactions\" SET \"sync_state\" = 'failed' WHERE \"sync_state\" = 'pending' AND \"id\" <= ?"),
            {m_earlierRunsMaxId});
        const int marked = co_await marking;
        if (!owner || marked == 0)
            co_return;
        // A successful refresh starts the retry queue, which picks up the entries just marked.
        auto retrying = refreshFromServer();
        co_await retrying;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Wallet"), QStringLiteral("earlier uploads not requeued: ") + QString::fromUtf8(e.what()));
    }
}

// Credits coins locally first and uploads the entry afterwards. Gives back the coins credited, or
// 0 when the reason's own rule, the caller's claim or the service's cap refused them.
QCoro::Task<int> WalletNotifier::earn(QString reason, int amount, std::optional<CoinConfig> coinConfig,
                                      std::optional<QString> refId, std::function<bool(SqlConnection &)> claim)
{
    const OwnerGuard owner(this);
    const CoinConfig config = coinConfig.value_or(CoinConfig::defaults());
    const QString key = newKey();
    const QDateTime at = now();
    AppDatabase &database = db();
    const bool daily = reason == QLatin1String("daily_login");
    const bool ad = reason == QLatin1String("rewarded_ad");
    // A daily claim takes its coins from the streak, so the amount passed for it is not looked at.
    if (!daily && amount <= 0)
        co_return 0;
    struct Credit {
        int coins = 0;
        bool written = false;
    };
    auto credit = database.runInTransaction([wallet = database.coinWallet(), ledger = database.coinTransactions(), reason,
                                             amount, config, key, at, refId, daily, ad, claim](SqlConnection &conn) -> Credit {
        // The caller's "once" (its flag tested and set) is in the credit's own transaction: both are stored
        // or neither, and a second claim finds the flag set.
        if (claim && !claim(conn))
            return {};
        // The rules below test the row read in this transaction, not m_state, which may lag behind
        // a claim stored a moment ago.
        const WalletState stored = WalletState::fromRow(readWallet(conn, wallet));
        CoinWalletCompanion row = walletRow();
        int credited = amount;
        if (daily) {
            if (!stored.isDailyClaimable(at))
                return {};
            const int streak = stored.nextStreak(config.streakGraceHours, at);
            credited = config.rewardForStreak(streak);
            row.dailyClaimedAt = at;
            row.streakCount = qint64(streak);
            // The record never drops: a new streak of 1 after a longest of 7 leaves 7.
            row.longestStreak = qint64(std::max(stored.longestStreak, streak));
        } else if (ad) {
            // A count from another local day is taken as 0. With a cap of 5 and 5 claims stored
            // yesterday, today's first claim passes and stores 1.
            const int today = WalletState::isSameLocalDay(stored.adClaimsDayStart, at) ? stored.adClaimsToday : 0;
            if (today >= config.adDailyCap)
                return {};
            row.adClaimsToday = qint64(today + 1);
            row.adClaimsDayStart = WalletState::localDayKey(at);
        } else if (reason == QLatin1String("signup_bonus")) {
            // A bonus is paid once: its flag is tested here, beside the credit, never only before it.
            if (stored.signupBonusClaimed)
                return {};
            row.signupBonusClaimed = true;
        } else if (reason == QLatin1String("first_login_bonus")) {
            if (stored.firstLoginBonusClaimed)
                return {};
            row.firstLoginBonusClaimed = true;
        } else if (reason == QLatin1String("wallet_open_bonus")) {
            if (stored.walletOpenedBonusClaimed)
                return {};
            row.walletOpenedBonusClaimed = true;
        }
        row.balance = stored.balance + credited;
        conn.execute(wallet.upsert(row));
        insertTx(conn, ledger, credited, key, at, reason, refId);
        return {credited, true};
    });
    const Credit done = co_await credit;
    const int credited = done.coins;
    // A claim refused by its rule (claimed today, the day's cap reached) wrote nothing.
    if (!done.written || !owner)
        co_return credited;
    // The credit is already committed, so an upload that fails does not take it back; the entry is
    // marked for the retry queue instead.
    auto uploading = syncDeltaInBackground(credited, reason, key, refId);
    if (ad && credited > 0) {
        // A rewarded ad waits up to four seconds for the service's verdict, since the service may
        // hold a stricter count for the day. With no answer in that time the outcome is empty and
        // the local credit is reported.
        auto limited = withinLimit<SyncOutcome>(&AppScope::instance().clock(), std::chrono::seconds(4), std::move(uploading));
        const std::optional<SyncOutcome> outcome = co_await limited;
        if (outcome == SyncOutcome::capped)
            co_return 0;
    } else {
        Q_UNUSED(uploading);
    }
    if (daily && owner && dailyClaimed)
        dailyClaimed();
    if (credited > 0)
        logEarn(credited, reason);
    co_return credited;
}

// Pays from the local balance and uploads the entry afterwards, without waiting for the service.
// Too few coins is a normal result that carries the price and the balance, not an exception.
QCoro::Task<SpendResult> WalletNotifier::spend(int amount, QString reason, std::optional<QString> refId)
{
    const QString key = newKey();
    const QDateTime at = now();
    AppDatabase &database = db();
    auto paying = database.runInTransaction([wallet = database.coinWallet(), ledger = database.coinTransactions(), amount,
                                             reason, refId, key, at](SqlConnection &conn) -> SpendResult {
        // Read in the same transaction as the write, so two payments cannot both spend the same
        // coins. With 30 stored, a price of 30 leaves 0 and a price of 31 gives
        // SpendInsufficient{31, 30}.
        const qint64 stored = WalletState::fromRow(readWallet(conn, wallet)).balance;
        if (stored < amount)
            return SpendInsufficient{amount, stored};
        CoinWalletCompanion row = walletRow();
        row.balance = stored - amount;
        conn.execute(wallet.upsert(row));
        insertTx(conn, ledger, -qint64(amount), key, at, reason, refId);
        return SpendOk{stored - amount};
    });
    const SpendResult result = co_await paying;
    if (std::holds_alternative<SpendOk>(result)) {
        // The key is that of the stored entry, through which syncOne() finds and marks it.
        auto uploading = syncDeltaInBackground(-qint64(amount), reason, key, refId);
        Q_UNUSED(uploading);
        AnalyticsService::instance().logEvent(QStringLiteral("spend_virtual_currency"),
                                              {{QStringLiteral("virtual_currency_name"), QStringLiteral("coins")},
                                               {QStringLiteral("value"), amount},
                                               {QStringLiteral("item_name"), reason}});
    }
    co_return result;
}

// Adds reading time to the day's total and pays each tier the total has reached, once. Gives back
// the coins of the tiers paid by this call, in tier order; the list is empty when none was
// reached.
QCoro::Task<QList<int>> WalletNotifier::recordReadingSeconds(int seconds, CoinConfig config)
{
    if (seconds < 1)
        co_return QList<int>();
    const QDateTime at = now();
    AppDatabase &database = db();
    struct Paid {
        QList<int> coins;
        QStringList keys;
    };
    auto recording = database.runInTransaction([wallet = database.coinWallet(), ledger = database.coinTransactions(), seconds,
                                                config, at](SqlConnection &conn) -> Paid {
        const WalletState stored = WalletState::fromRow(readWallet(conn, wallet));
        const qint64 total = stored.readSecondsTodayFresh(at) + seconds;
        qint64 mask = stored.readRewardsClaimedMaskFresh(at);
        Paid paid;
        // One bit of the mask stands for one tier. With tiers at 10 and 30 minutes and a total of
        // 1900 seconds, both limits (600 and 1800) are reached: from mask 0 both are paid and the
        // mask becomes 3, from mask 1 only the second is paid.
        for (int tier = 0; tier < config.readingTierCount(); ++tier) {
            const qint64 bit = qint64(1) << tier;
            if (mask & bit)
                continue;
            if (total >= qint64(config.readingTierMinutes.at(tier)) * 60) {
                mask |= bit;
                paid.coins.append(config.readingTierCoins.at(tier));
            }
        }
        qint64 sum = 0;
        for (int coins : paid.coins)
            sum += coins;
        // Written even when no tier was reached, because the seconds have to add up over many
        // calls.
        CoinWalletCompanion row = walletRow();
        row.balance = stored.balance + sum;
        row.readSecondsToday = total;
        row.readDayStart = WalletState::localDayKey(at);
        row.readRewardsClaimedMask = mask;
        conn.execute(wallet.upsert(row));
        // A tier has its own entry and key, so it is uploaded and retried apart from the others.
        // The keys are appended in the order of the coins and matched by index after the commit.
        for (int coins : paid.coins) {
            const QString key = newKey();
            insertTx(conn, ledger, coins, key, at, QStringLiteral("reading_time"), std::nullopt);
            paid.keys.append(key);
        }
        return paid;
    });
    const Paid paid = co_await recording;
    for (int i = 0; i < paid.coins.size(); ++i) {
        auto uploading = syncDeltaInBackground(paid.coins.at(i), QStringLiteral("reading_time"), paid.keys.at(i), std::nullopt);
        Q_UNUSED(uploading);
    }
    qint64 sum = 0;
    for (int coins : paid.coins)
        sum += coins;
    // Sent once with the sum, even when several tiers were paid together.
    if (sum > 0)
        emit readingCoinsPaid(sum);
    co_return paid.coins;
}

QCoro::Task<> WalletNotifier::recordProgressReward(qint64 coins, int rank)
{
    if (guest() || coins <= 0)
        co_return;
    // The key is fixed by the rank, so rank 3 is always progress_reward:3 and a repeated claim
    // finds the first entry.
    const QString key = QStringLiteral("progress_reward:") + QString::number(rank);
    const QDateTime at = now();
    AppDatabase &database = db();
    // The look-up and the insert are one transaction: two claims of the same rank never write two rows.
    auto recording = database.runInTransaction([ledger = database.coinTransactions(), key, coins, rank, at](SqlConnection &conn) {
        const SqlValue found = conn.selectValue(
            QStringLiteral("SELECT COUNT(*) FROM \"coin_transactions\" WHERE \"idempotency_key\" = ?"), {key});
        if (std::get_if<qint64>(&found) && std::get<qint64>(found) > 0)
            return;
        // Written as synced, so it is neither uploaded nor added to a fetched balance. The wallet
        // row is not touched here: the balance comes from the refresh below.
        insertTx(conn, ledger, coins, key, at, QStringLiteral("progress_reward"), QString::number(rank), kSynced);
    });
    co_await recording;
    auto refreshing = refreshFromServer();
    co_await refreshing;
}

QCoro::Task<int> WalletNotifier::grantWalletOpenBonusIfEligible(CoinConfig config)
{
    // Two opens close together (the page and a sheet) share one grant and its answer.
    std::function<QCoro::Task<int>()> granting = [this, config] { return grantWalletOpenBonus(config); };
    auto flying = m_claims.run<int>(QStringLiteral("wallet_open"), std::move(granting));
    co_return co_await flying;
}

QCoro::Task<int> WalletNotifier::grantWalletOpenBonus(CoinConfig config)
{
    if (config.walletOpenBonusAmount <= 0)
        co_return 0;
    AppDatabase &database = db();
    auto reading = database.run([wallet = database.coinWallet()](SqlConnection &conn) { return readWallet(conn, wallet); });
    const std::optional<CoinWalletLocal> row = co_await reading;
    // This early look only saves work. The test that counts is made again inside the transaction
    // that writes the credit.
    if (row && row->walletOpenedBonusClaimed)
        co_return 0;
    // For a signed-in account the service decides the grant; the configured amount is paid to
    // guests only.
    if (!guest()) {
        auto claiming = claimBonus(QStringLiteral("wallet_open"));
        co_return co_await claiming;
    }
    // What was stored: 0 when another claim set the flag first.
    auto earning = earn(QStringLiteral("wallet_open_bonus"), config.walletOpenBonusAmount, config);
    co_return co_await earning;
}

// Empties the ledger and the balance together, so that no entry outlives the coins it explains.
// The bonus flags are not in the list: a bonus taken on this device stays taken. Clearing
// last_synced_at matters too, as migrateOnAuth() then treats the balance as the device's own.
QCoro::Task<> WalletNotifier::resetLocal()
{
    auto resetting = db().runInTransaction([](SqlConnection &conn) {
        conn.execute(QStringLiteral("DELETE FROM \"coin_transactions\""));
        conn.execute(QStringLiteral(
            "UPDATE \"coin_wallet\" SET \"balance\" = 0, \"ad_claims_today\" = 0, \"streak_count\" = 0, \"longest_streak\" = 0, "
            "\"read_seconds_today\" = 0, \"read_rewards_claimed_mask\" = 0, \"daily_claimed_at\" = NULL, "
            "\"ad_claims_day_start\" = NULL, \"last_synced_at\" = NULL, \"read_day_start\" = NULL WHERE \"id\" = 1"));
    });
    co_await resetting;
}

QCoro::Task<> WalletNotifier::markLoginNudgeShown()
{
    AppDatabase &database = db();
    CoinWalletCompanion row = walletRow();
    // Only the id and this flag are set; the balance is not part of the write.
    row.loginNudgeShown = true;
    const SqlStatement upsert = database.coinWallet().upsert(row);
    auto writing = database.run([upsert](SqlConnection &conn) { return conn.execute(upsert); });
    co_await writing;
}

QCoro::Task<std::pair<int, SpendResult>> WalletNotifier::payForChapters(QString novelKey, int first, int last)
{
    // Both ends are included: chapters 5 to 7 are 3 chapters. A price of 0 or less succeeds
    // without a payment or a ledger entry.
    const int price = config().batchPrice(last - first + 1);
    if (price <= 0)
        co_return std::pair<int, SpendResult>{0, SpendOk{m_state.balance}};
    const bool single = first == last;
    // Chapters 5 to 7 of novel abc give novel:abc:ch5-7, chapter 5 alone gives novel:abc:ch5.
    const QString ref = QStringLiteral("novel:") + novelKey + QStringLiteral(":ch") + QString::number(first)
                        + (single ? QString() : QLatin1Char('-') + QString::number(last));
    auto spending = spend(price, single ? QStringLiteral("chapter_download") : QStringLiteral("batch_download"), ref);
    const SpendResult result = co_await spending;
    co_return std::pair<int, SpendResult>{price, result};
}

QCoro::Task<> WalletNotifier::refundChapters(QString novelKey, int first, int last)
{
    const int price = config().batchPrice(last - first + 1);
    if (price <= 0)
        co_return;
    // The reference names both ends even for one chapter, as in refund:novel:abc:ch5-5. The three
    // values are filled in by one arg() call, so a percent sign in the novel key is not taken for
    // a place marker.
    auto crediting = earn(QStringLiteral("refund"), price, std::nullopt,
                          QStringLiteral("refund:novel:%1:ch%2-%3").arg(novelKey, QString::number(first), QString::number(last)));
    co_await crediting;
}

QCoro::Task<qint64> WalletNotifier::balance()
{
    // Reads the database and not m_state, so a change just committed is included even if the
    // watcher has not reported it yet.
    AppDatabase &database = db();
    auto read = database.run([wallet = database.coinWallet()](SqlConnection &conn) {
        return WalletState::fromRow(readWallet(conn, wallet)).balance;
    });
    co_return co_await read;
}

// ---- The service ----

QCoro::Task<int> WalletNotifier::claimBonus(QString kind)
{
    if (guest())
        co_return 0;
    // A second claim of the same bonus while one runs gets that claim's answer, never a request of its own.
    std::function<QCoro::Task<int>()> claiming = [this, kind] { return claimBonusOnce(kind); };
    // The name differs from the one used by grantWalletOpenBonusIfEligible(). That flight calls
    // this method, and under the same name it would wait for itself.
    auto flying = m_claims.run<int>(QStringLiteral("bonus:") + kind, std::move(claiming));
    co_return co_await flying;
}

// Asks the service for the bonus and then stores the entry, the balance and the flag in one
// transaction. Gives back the coins only when this call wrote the entry; an exception from the
// request goes on to the caller.
QCoro::Task<int> WalletNotifier::claimBonusOnce(QString kind)
{
    auto asking = m_repository.claimBonus(kind);
    const WalletBonusAnswer answer = co_await asking;
    const QDateTime at = now();
    AppDatabase &database = db();
    auto applying = database.runInTransaction([wallet = database.coinWallet(), ledger = database.coinTransactions(), kind,
                                               answer, at](SqlConnection &conn) {
        // The bonus's fixed key is written once: looked up in the same transaction as the insert.
        const QString key = QStringLiteral("bonus:") + kind + QStringLiteral(":v1");
        const SqlValue found = conn.selectValue(
            QStringLiteral("SELECT COUNT(*) FROM \"coin_transactions\" WHERE \"idempotency_key\" = ?"), {key});
        const bool written = std::get_if<qint64>(&found) && std::get<qint64>(found) > 0;
        const bool credited = answer.granted > 0 && !written;
        if (credited)
            insertTx(conn, ledger, answer.granted, key, at, kind + QStringLiteral("_bonus"), std::nullopt, kSynced);
        CoinWalletCompanion row = walletRow();
        // The service's balance already holds the bonus. Its entry was inserted as synced, so it
        // is not added a second time here.
        row.balance = reconcile(conn, answer.balance);
        row.lastSyncedAt = at;
        // The flag is also set when the service says the bonus was claimed before. For the wallet
        // bonus this keeps grantWalletOpenBonus() from asking again on a later open.
        if (answer.granted > 0 || answer.alreadyClaimed) {
            if (kind == QLatin1String("signup"))
                row.signupBonusClaimed = true;
            else if (kind == QLatin1String("first_login"))
                row.firstLoginBonusClaimed = true;
            else if (kind == QLatin1String("wallet_open"))
                row.walletOpenedBonusClaimed = true;
        }
        conn.execute(wallet.upsert(row));
        return credited;
    });
    // Only a credit stored now counts: a repeated answer for a bonus already in the ledger is no new credit.
    if (!co_await applying)
        co_return 0;
    logEarn(int(answer.granted), kind + QStringLiteral("_bonus"));
    co_return int(answer.granted);
}

// Hands a guest's coins and remaining ad-free time to the account after sign-in. A failure is
// logged and not passed on; the entries then stay unconfirmed.
QCoro::Task<> WalletNotifier::migrateOnAuth()
{
    if (guest())
        co_return;
    try {
        AppDatabase &database = db();
        // If the account's 100 coins were fetched first and 15 local ones are unconfirmed, the
        // stored balance is 115 but only 15 are handed over. A negative sum hands over 0.
        auto reading = database.run([wallet = database.coinWallet()](SqlConnection &conn) {
            const WalletState stored = WalletState::fromRow(readWallet(conn, wallet));
            // A guest's balance was never taken from the service. Once it has been (the account's refresh
            // at sign-in can come first), it holds the account's own coins beside the local ones, and
            // handing it over whole would credit the account's coins a second time: only the entries the
            // service has not confirmed are the device's to hand over.
            if (stored.lastSyncedAt)
                return std::max<qint64>(0, unsyncedSum(conn));
            return stored.balance;
        });
        const qint64 local = co_await reading;
        std::optional<QDateTime> until;
        if (adFreeUntil) {
            auto readingEnd = adFreeUntil();
            until = co_await readingEnd;
        }
        // An end that has already passed is not worth handing over and is sent as none.
        if (until && *until <= now())
            until.reset();
        auto migrating = m_repository.migrate(until, local);
        const WalletMigrateAnswer answer = co_await migrating;
        const QDateTime at = now();
        auto applying = database.runInTransaction([wallet = database.coinWallet(), answer, at](SqlConnection &conn) {
            // The handed-over total stands for these entries, so they must not be uploaded one by
            // one as well. The balance is then taken from the answer as it is, with nothing left
            // to add.
            conn.execute(QStringLiteral("UPDATE \"coin_transactions\" SET \"sync_state\" = 'synced' WHERE \"sync_state\" <> 'synced'"));
            CoinWalletCompanion row = walletRow();
            row.balance = answer.balance;
            row.lastSyncedAt = at;
            conn.execute(wallet.upsert(row));
        });
        co_await applying;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Wallet"), QStringLiteral("migration failed: ") + QString::fromUtf8(e.what()));
    }
}

// Replaces the stored balance with the service's, keeping unconfirmed changes on top, and then
// starts the retry queue. A failed refresh is logged, leaves the wallet as it was and does not
// start the queue.
QCoro::Task<> WalletNotifier::refreshFromServer()
{
    if (guest())
        co_return;
    const OwnerGuard owner(this);
    try {
        auto fetching = m_repository.fetchBalance();
        const qint64 server = co_await fetching;
        const QDateTime at = now();
        AppDatabase &database = db();
        auto applying = database.runInTransaction([wallet = database.coinWallet(), server, at](SqlConnection &conn) {
            CoinWalletCompanion row = walletRow();
            row.balance = reconcile(conn, server);
            row.lastSyncedAt = at;
            conn.execute(wallet.upsert(row));
        });
        co_await applying;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Wallet"), QStringLiteral("refresh failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!owner)
        co_return;
    // Started without being awaited, so callers wait for the balance but not for the whole queue.
    // Nobody receives its exceptions, which is why they are caught inside.
    [](WalletNotifier *self) -> QCoro::Task<> {
        try {
            auto draining = self->retryUnsyncedQueue();
            co_await draining;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Wallet"), QStringLiteral("retry queue stopped: ") + QString::fromUtf8(e.what()));
        }
    }(this);
}

QCoro::Task<> WalletNotifier::syncIfStale()
{
    if (guest())
        co_return;
    const OwnerGuard owner(this);
    try {
        AppDatabase &database = db();
        auto reading = database.run([wallet = database.coinWallet()](SqlConnection &conn) { return readWallet(conn, wallet); });
        const std::optional<CoinWalletLocal> row = co_await reading;
        if (!owner)
            co_return;
        // A balance fetched 299 seconds ago is still fresh, one of 300 seconds is fetched again. A
        // missing row or one never synced also leads to a refresh.
        if (row && row->lastSyncedAt && row->lastSyncedAt->secsTo(now()) < 5 * 60)
            co_return;
    } catch (const std::exception &) {
        co_return;
    }
    auto refreshing = refreshFromServer();
    co_await refreshing;
}

// Uploads one entry when its turn comes. Despite the name the outcome can be awaited, as the
// rewarded ad and the retry queue do; other callers let the task go.
QCoro::Task<WalletNotifier::SyncOutcome> WalletNotifier::syncDeltaInBackground(qint64 delta, QString reason, QString key,
                                                                               std::optional<QString> refId)
{
    if (guest())
        co_return SyncOutcome::skipped;
    const OwnerGuard owner(this);
    // Uploads run one at a time in the order of this call. If ticket 4 is being served, ticket 5
    // waits; the signal wakes all waiters, so each compares again and goes back to waiting until
    // its number is up.
    const quint64 ticket = m_nextTicket++;
    while (owner && m_serving != ticket) {
        auto turn = nextSignalOrGone(this, &WalletNotifier::uploadFinished);
        co_await turn;
    }
    if (!owner)
        co_return SyncOutcome::failed;
    SyncOutcome outcome = SyncOutcome::failed;
    try {
        auto uploading = syncOne(delta, reason, key, refId);
        outcome = co_await uploading;
    } catch (...) {
        // Whatever goes wrong is turned into an outcome, because the counter below has to advance:
        // a ticket that never finished would hold up all later ones.
        outcome = SyncOutcome::failed;
    }
    if (!owner)
        co_return outcome;
    ++m_serving;
    emit uploadFinished();
    co_return outcome;
}

// Sends one ledger entry and applies the answer to the entry and the wallet in one transaction.
// The outcome steers the retry queue: busy stops it, failed lets it go on with the next entry.
QCoro::Task<WalletNotifier::SyncOutcome> WalletNotifier::syncOne(qint64 delta, QString reason, QString key,
                                                                 std::optional<QString> refId)
{
    // Asked again because the account may have signed out while the ticket waited.
    if (guest())
        co_return SyncOutcome::skipped;
    const OwnerGuard owner(this);
    // During a back-off no request is sent. The entry is marked failed, so the queue finds it
    // later.
    if (m_backoffUntil && now() < *m_backoffUntil) {
        auto marking = markTx(key);
        co_await marking;
        co_return SyncOutcome::busy;
    }
    std::exception_ptr failure;
    bool capped = false;
    try {
        AppDatabase &database = db();
        auto finding = database.run([ledger = database.coinTransactions(), key](SqlConnection &conn) {
            return conn.selectRows(ledger, QStringLiteral("SELECT * FROM \"coin_transactions\" WHERE \"idempotency_key\" = ? LIMIT 1"), {key});
        });
        const QList<CoinTransactionLocal> found = co_await finding;
        // The service is told when the change happened, not when it was sent, which matters for an
        // entry retried much later. Without a stored entry no time is sent.
        const std::optional<QDateTime> occurred = found.isEmpty() ? std::nullopt : std::optional<QDateTime>(found.first().createdAt);
        auto sending = m_repository.syncDelta(delta, key, occurred, reason, refId);
        const WalletSyncAnswer answer = co_await sending;
        // An answer that is not accepted is still final: the service applied its own amount, and
        // the entry ends as synced, not as failed.
        capped = !answer.accepted;
        const QDateTime at = now();
        // Reading the configuration may throw. The service has already answered by now, so a
        // fallback of 5 is used instead of treating the upload as failed.
        const int adCap = [this] {
            try {
                return config().adDailyCap;
            } catch (...) {
                return 5;
            }
        }();
        auto applying = database.runInTransaction([wallet = database.coinWallet(), ledger = database.coinTransactions(), key,
                                                   reason, answer, capped, at, adCap](SqlConnection &conn) {
            const auto rows = conn.selectRows(ledger, QStringLiteral("SELECT * FROM \"coin_transactions\" WHERE \"idempotency_key\" = ? LIMIT 1"), {key});
            if (capped) {
                // The suffix is added once, even if the reason sent already carries it. The entry
                // also takes the applied amount: 10 asked and 4 applied leaves 4 in the ledger.
                const QString cappedReason = reason.endsWith(QLatin1String(":capped")) ? reason : reason + QStringLiteral(":capped");
                conn.execute(QStringLiteral("UPDATE \"coin_transactions\" SET \"sync_state\" = 'synced', \"delta\" = ?, \"reason\" = ? WHERE \"idempotency_key\" = ?"),
                             {answer.appliedDelta, cappedReason, key});
            } else {
                conn.execute(QStringLiteral("UPDATE \"coin_transactions\" SET \"sync_state\" = 'synced' WHERE \"idempotency_key\" = ?"), {key});
            }
            CoinWalletCompanion row = walletRow();
            // The day's count is filled up only when the ad was watched today. An entry from
            // yesterday, refused on a retry, must not use up today's claims.
            if (capped && reason == QLatin1String("rewarded_ad") && !rows.isEmpty()
                && rows.first().createdAt.toLocalTime().date() == at.toLocalTime().date()) {
                row.adClaimsToday = qint64(adCap);
                row.adClaimsDayStart = WalletState::localDayKey(at);
            }
            // Comes after the entry was marked synced. A service balance of 110 that includes this
            // entry's 10 would otherwise become 120.
            row.balance = reconcile(conn, answer.balance);
            row.lastSyncedAt = at;
            conn.execute(wallet.upsert(row));
        });
        co_await applying;
        if (owner)
            closeBackoff();
        co_return capped ? SyncOutcome::capped : SyncOutcome::ok;
    } catch (...) {
        // The exception is kept for later because co_await is not allowed inside a catch block,
        // and the entry has to be marked first.
        failure = std::current_exception();
    }
    try {
        auto marking = markTx(key);
        co_await marking;
    } catch (...) {
    }
    if (!owner)
        co_return SyncOutcome::failed;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpRequestError &) {
        // A failure that time will not cure opens no back-off, so the entries behind this one
        // still get their turn.
        if (!isTransient(failure))
            co_return SyncOutcome::failed;
        openBackoff(retryAfterOf(failure));
        co_return SyncOutcome::busy;
    } catch (...) {
        co_return SyncOutcome::failed;
    }
}

// A failed entry is what retryUnsyncedQueue() looks for. It still counts as unconfirmed, so the
// balance does not change.
QCoro::Task<> WalletNotifier::markTx(QString key)
{
    auto marking = db().execute(QStringLiteral("UPDATE \"coin_transactions\" SET \"sync_state\" = 'failed' WHERE \"idempotency_key\" = ?"), {key});
    co_await marking;
}

// Tells failures worth waiting out from final ones: timeouts, a lost connection and the statuses
// 429, 502, 503 and 504. A plain 500 is not among them, nor is any exception that is not an
// HttpRequestError.
bool WalletNotifier::isTransient(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        switch (e.kind()) {
        case HttpErrorKind::ConnectionTimeout:
        case HttpErrorKind::SendTimeout:
        case HttpErrorKind::ReceiveTimeout:
        case HttpErrorKind::ConnectionError:
            return true;
        default:
            break;
        }
        const int status = e.statusCode();
        return status == 429 || status == 502 || status == 503 || status == 504;
    } catch (...) {
        return false;
    }
}

std::optional<qint64> WalletNotifier::retryAfterOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        if (!e.response())
            return std::nullopt;
        const std::optional<QString> header = e.response()->headers.value(QStringLiteral("retry-after"));
        if (!header)
            return std::nullopt;
        bool ok = false;
        // Only the form in seconds is understood: 120 gives 120. The header may also hold a date,
        // which fails to parse and counts as no wish from the service.
        const qint64 seconds = header->trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(seconds) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

qint64 WalletNotifier::backoffSeconds(int attempts, std::optional<qint64> retryAfter)
{
    const int n = std::clamp(attempts, 0, 8);
    // Doubles with each attempt: 2, 4, 8 and so on to 256 seconds at attempt 7; attempt 8 would be
    // 512 and is cut to 300. The service's wish can only lengthen the wait, even beyond 300: 4
    // against 30 gives 30.
    qint64 window = std::min<qint64>(qint64(2) << n, 300);
    if (retryAfter && window < *retryAfter)
        window = *retryAfter;
    return window;
}

void WalletNotifier::openBackoff(std::optional<qint64> retryAfter)
{
    // The attempts are counted up after use, so the first failure waits 2 seconds and the next one
    // 4.
    m_backoffUntil = now().addSecs(backoffSeconds(m_backoffAttempts, retryAfter));
    ++m_backoffAttempts;
}

// Called after an upload was answered and stored, so the next failure starts again from the
// shortest wait.
void WalletNotifier::closeBackoff()
{
    m_backoffUntil.reset();
    m_backoffAttempts = 0;
}

// Sends the failed entries again under their own keys, through the same ticket line as new ones.
// Returns at once for a guest, during a back-off, or while another pass is running.
QCoro::Task<> WalletNotifier::retryUnsyncedQueue()
{
    if (guest() || m_draining || (m_backoffUntil && now() < *m_backoffUntil))
        co_return;
    const OwnerGuard owner(this);
    m_draining = true;
    std::exception_ptr failure;
    try {
        AppDatabase &database = db();
        auto reading = database.run([ledger = database.coinTransactions()](SqlConnection &conn) {
            // Oldest first, with the id deciding between equal times, so the service sees the
            // changes in the order they were made.
            return conn.selectRows(ledger, QStringLiteral("SELECT * FROM \"coin_transactions\" WHERE \"sync_state\" = 'failed' ORDER BY \"created_at\" ASC, \"id\" ASC"));
        });
        const QList<CoinTransactionLocal> rows = co_await reading;
        // The list is read once. An entry that fails again during this pass is left for a later
        // one, so the loop always ends.
        for (const CoinTransactionLocal &row : rows) {
            if (!owner)
                co_return;
            auto uploading = syncDeltaInBackground(row.delta, row.reason, row.idempotencyKey, row.refId);
            const SyncOutcome outcome = co_await uploading;
            // A back-off is open now, and the remaining entries would be turned away without a
            // request.
            if (outcome == SyncOutcome::busy)
                break;
        }
    } catch (...) {
        // Held back until m_draining is cleared; otherwise one error would block all later passes
        // of this run.
        failure = std::current_exception();
    }
    if (owner)
        m_draining = false;
    if (failure)
        std::rethrow_exception(failure);
}
