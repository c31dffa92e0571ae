#include "features/wallet/presentation/providers/wallet_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/coin_transactions_table.h"
#include "core/database/tables/generated/coin_wallet_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QUuid>
#include <stdexcept>

namespace {

qint64 storedBalance(SqlConnection &conn)
{
    const SqlValue value = conn.selectValue(QStringLiteral("SELECT balance FROM coin_wallet WHERE id = 1"));
    if (const qint64 *balance = std::get_if<qint64>(&value))
        return *balance;
    return 0;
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

bool WalletNotifier::hasOwnRules(const QString &reason)
{
    static const QStringList kRuled{QStringLiteral("daily_login"), QStringLiteral("rewarded_ad"),
                                    QStringLiteral("signup_bonus"), QStringLiteral("first_login_bonus"),
                                    QStringLiteral("wallet_open_bonus")};
    return kRuled.contains(reason);
}

QCoro::Task<int> WalletNotifier::earn(QString reason, int amount, std::optional<QString> refId)
{
    if (hasOwnRules(reason))
        throw std::logic_error("wallet: the rules of \"" + reason.toStdString() + "\" are not built yet");
    if (amount <= 0)
        co_return 0;
    AppDatabase &db = DatabaseService::instance().db();
    CoinTransactionsCompanion entry;
    entry.delta = qint64(amount);
    entry.reason = reason;
    entry.refId = refId;
    entry.idempotencyKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.createdAt = AppScope::instance().clock().now();
    entry.syncState = QStringLiteral("pending");
    const SqlStatement insertEntry = db.coinTransactions().insert(entry);
    auto credit = db.runInTransaction([insertEntry, wallet = db.coinWallet(), amount](SqlConnection &conn) {
        CoinWalletCompanion row;
        row.id = qint64(1);
        row.balance = storedBalance(conn) + amount;
        conn.execute(wallet.upsert(row));
        conn.insert(insertEntry);
    });
    co_await credit;
    AnalyticsService::instance().logEvent(QStringLiteral("earn_virtual_currency"),
                                          {{QStringLiteral("virtual_currency_name"), QStringLiteral("coins")},
                                           {QStringLiteral("value"), amount},
                                           {QStringLiteral("reason"), reason}});
    co_return amount;
}

QCoro::Task<qint64> WalletNotifier::balance()
{
    AppDatabase &db = DatabaseService::instance().db();
    auto read = db.run([](SqlConnection &conn) { return storedBalance(conn); });
    co_return co_await read;
}
