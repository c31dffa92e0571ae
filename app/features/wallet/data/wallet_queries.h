#pragma once

#include "core/database/query_watcher.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class AppDatabase;
struct CoinTransactionLocal;
struct CoinWalletLocal;

// The wallet's watched queries: row 1 of `coin_wallet` (nothing while it does not exist) and every ledger row,
// newest first.
std::unique_ptr<QueryWatcher<std::optional<CoinWalletLocal>>> watchCoinWallet(AppDatabase &db, QObject *parent = nullptr);
std::unique_ptr<QueryWatcher<QList<CoinTransactionLocal>>> watchCoinTransactions(AppDatabase &db, QObject *parent = nullptr);
