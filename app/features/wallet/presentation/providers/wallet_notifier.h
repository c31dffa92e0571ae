#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class AppScope;

// The only writer of the coin wallet (row 1 of `coin_wallet`) and its ledger (`coin_transactions`). Every
// balance change is one database job that reads row 1 as stored, writes the new balance and inserts the ledger
// row, so credits started close together never overwrite each other.
//
// Plain credits only for now: the earning rules of the daily claim, rewarded ads and the one-off bonuses, the
// spends and the upload of ledger rows to the account are not here yet; new rows wait as "pending".
class WalletNotifier : public QObject
{
    Q_OBJECT
public:
    static WalletNotifier &instance();
    static std::unique_ptr<WalletNotifier> create(AppScope &);
    WalletNotifier() = default;

    // Credits `amount` coins for `reason` with an optional reference (a novel key): the balance grows and a
    // ledger row with a new random key, the local time now and the state "pending" is added, in one
    // transaction. Answers the coins credited (0 for an amount of 0 or less, nothing written). Reasons with
    // rules of their own ("daily_login", "rewarded_ad", the bonuses) are refused until those rules exist.
    QCoro::Task<int> earn(QString reason, int amount, std::optional<QString> refId = std::nullopt);

    // Row 1's balance as stored (0 without a row).
    QCoro::Task<qint64> balance();

    static bool hasOwnRules(const QString &reason);
};
