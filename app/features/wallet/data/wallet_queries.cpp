/*
 * Live queries over the local wallet tables, each pairing the table it watches with the SQL that
 * reads it.
 */
#include "features/wallet/data/wallet_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/coin_transactions_table.h"
#include "core/database/tables/generated/coin_wallet_table.h"

std::unique_ptr<QueryWatcher<std::optional<CoinWalletLocal>>> watchCoinWallet(AppDatabase &db, QObject *parent)
{
    return db.watch<std::optional<CoinWalletLocal>>(
        {QStringLiteral("coin_wallet")},
        [table = db.coinWallet()](SqlConnection &conn) -> std::optional<CoinWalletLocal> {
            const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM \"coin_wallet\" WHERE \"id\" = 1"));
            if (rows.isEmpty())
                return std::nullopt;
            return rows.first();
        },
        parent);
}

std::unique_ptr<QueryWatcher<QList<CoinTransactionLocal>>> watchCoinTransactions(AppDatabase &db, QObject *parent)
{
    return db.watch<QList<CoinTransactionLocal>>(
        {QStringLiteral("coin_transactions")},
        [table = db.coinTransactions()](SqlConnection &conn) {
            // The id settles the order of entries with an equal created_at, which would otherwise
            // be free to change between runs.
            return conn.selectRows(table, QStringLiteral("SELECT * FROM \"coin_transactions\" ORDER BY \"created_at\" DESC, \"id\" DESC"));
        },
        parent);
}
