#pragma once

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/coin_transactions_table.h"
#include "core/database/tables/generated/coin_wallet_table.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/auth/domain/account_state.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "support/await_task.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/fake_wallet_service.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A scope with its own data folder and database, a fake clock at noon UTC on 15 January 2026 (local time as
// the test's time zone says), the wallet service faked on loopback behind the shared client, and a guest
// account until signIn().
class WalletTest : public ::testing::Test
{
protected:
    WalletTest()
    {
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        AppPaths::resetForTests();
        startSharedClientAgainst(api, {}, 1500ms);
        runTask(DatabaseService::instance().init());
    }

    void signIn()
    {
        AppAuthState state;
        state.loaded = true;
        state.isGuest = false;
        state.userId = QStringLiteral("member");
        AccountStateSource::instance().setState(state);
    }
    WalletNotifier &wallet() { return WalletNotifier::instance(); }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    QList<CoinTransactionLocal> ledger()
    {
        auto task = db().run([table = db().coinTransactions()](SqlConnection &c) {
            return c.selectRows(table, "SELECT * FROM coin_transactions ORDER BY id");
        });
        return runTask(task);
    }
    WalletState stored()
    {
        auto task = db().run([table = db().coinWallet()](SqlConnection &c) {
            const auto rows = c.selectRows(table, "SELECT * FROM coin_wallet WHERE id = 1");
            return WalletState::fromRow(rows.isEmpty() ? std::nullopt : std::optional<CoinWalletLocal>(rows.first()));
        });
        return runTask(task);
    }
    void exec(const QString &sql) { runTask(db().execute(sql)); }
    // Lets queued uploads and watchers run.
    void settle(int ms = 150) { spinEventLoop(ms); }
    // Moves the clock to this local date and time.
    void setLocal(const QDate &date, const QTime &time) { clock->setNowUtc(QDateTime(date, time, Qt::LocalTime).toUTC()); }

    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    FakeApiServer api{1};
    FakeWalletService service{api};
    DatabaseCloser closer;
};
