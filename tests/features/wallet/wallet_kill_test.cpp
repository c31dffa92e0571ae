// A child process earns, spends, buys ad-free time, claims and records rank rewards, the welcome bonus and the
// first-novel reward without pause and is killed at several points; after each kill the file is sound, a
// guest's balance is the sum of its ledger, no fixed key occurs twice, and each "once" credit is stored
// exactly when its flag is (never one without the other, never twice).
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/network/http_client.h"
#include "features/cultivation/data/cultivation_store.h"
#include "features/onboarding/presentation/ftue_controller.h"
#include "features/wallet/presentation/providers/ad_free_notifier.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "support/await_task.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

const char *const kChildEnv = "VELMORA_WALLET_KILL_DB";

struct Audit {
    QString integrity;
    qint64 balance = 0;
    qint64 ledgerSum = 0;
    qint64 repeatedFixedKeys = 0;
    qint64 rows = 0;
    qint64 welcomeCredits = 0;
    qint64 welcomeFlag = 0;
    qint64 firstNovelCredits = 0;
    qint64 firstNovelFlag = 0;
};

Audit audit(const QString &path)
{
    Audit a;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        a.integrity = QStringLiteral("cannot open");
        sqlite3_close(db);
        return a;
    }
    const auto scalar = [db](const char *sql) -> QString {
        sqlite3_stmt *stmt = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    };
    a.integrity = scalar("PRAGMA integrity_check");
    a.balance = scalar("SELECT COALESCE((SELECT balance FROM coin_wallet WHERE id = 1), 0)").toLongLong();
    // Rank rewards are granted by the service and never touch a guest's balance.
    a.ledgerSum = scalar("SELECT COALESCE(SUM(delta), 0) FROM coin_transactions WHERE reason <> 'progress_reward'").toLongLong();
    a.repeatedFixedKeys = scalar("SELECT COUNT(*) FROM (SELECT idempotency_key FROM coin_transactions WHERE idempotency_key LIKE 'progress_reward:%' "
                                 "OR idempotency_key LIKE 'bonus:%' GROUP BY idempotency_key HAVING COUNT(*) > 1)")
                              .toLongLong();
    a.rows = scalar("SELECT COUNT(*) FROM coin_transactions").toLongLong();
    a.welcomeCredits = scalar("SELECT COUNT(*) FROM coin_transactions WHERE reason = 'wallet_open_bonus'").toLongLong();
    a.welcomeFlag = scalar("SELECT COALESCE((SELECT wallet_opened_bonus_claimed FROM coin_wallet WHERE id = 1), 0)").toLongLong();
    a.firstNovelCredits = scalar("SELECT COUNT(*) FROM coin_transactions WHERE ref_id = 'first-novel'").toLongLong();
    a.firstNovelFlag = scalar("SELECT COALESCE((SELECT first_novel_reward_claimed FROM onboarding_state WHERE id = 1), 0)").toLongLong();
    sqlite3_close(db);
    return a;
}

QCoro::Task<> childLoop(AppDatabase &db)
{
    const auto database = [&db]() -> AppDatabase & { return db; };
    const auto noNetwork = []() -> HttpClient & { throw std::runtime_error("no network in the child"); };
    bool member = false;
    WalletNotifier wallet(noNetwork, database, &CoinConfig::defaults);
    wallet.isGuest = [&member] { return !member; };
    AdFreeNotifier adFree(AdFreeRepository(noNetwork), {}, [] { return std::optional<bool>(true); }, {}, database);
    const AdFreeOptions options = AdFreeOptions::builtIn();
    for (int i = 0;; ++i) {
        switch (i % 8) {
        case 7: {
            // The "once" credits, two claims at a time: the welcome bonus and the first-novel reward. Taken
            // back first (rows, balance and flags in one transaction), so each round claims them anew and a
            // kill can land between any credit and its flag.
            auto forgetting = db.runInTransaction([](SqlConnection &conn) {
                conn.execute(QStringLiteral("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 0, balance = balance - "
                                            "(SELECT COALESCE(SUM(delta), 0) FROM coin_transactions WHERE reason = 'wallet_open_bonus' "
                                            "OR ref_id = 'first-novel') WHERE id = 1"));
                conn.execute(QStringLiteral("DELETE FROM coin_transactions WHERE reason = 'wallet_open_bonus' OR ref_id = 'first-novel'"));
                conn.execute(QStringLiteral("UPDATE onboarding_state SET first_novel_reward_claimed = 0 WHERE id = 1"));
            });
            co_await forgetting;
            auto opening = wallet.grantWalletOpenBonusIfEligible(CoinConfig::defaults());
            auto reopening = wallet.grantWalletOpenBonusIfEligible(CoinConfig::defaults());
            auto adding = FtueController::awardFirstNovel(db, wallet, QStringLiteral("first-novel"));
            auto addingAgain = FtueController::awardFirstNovel(db, wallet, QStringLiteral("first-novel"));
            co_await opening;
            co_await reopening;
            co_await adding;
            co_await addingAgain;
            break;
        }
        case 0: {
            auto earning = wallet.earn(QStringLiteral("first_add_novel"), 70, std::nullopt, QStringLiteral("wtr:%1").arg(i));
            co_await earning;
            break;
        }
        case 1: {
            auto spending = wallet.spend(13, QStringLiteral("chapter_download"), QStringLiteral("novel:k:ch%1-%1").arg(i));
            co_await spending;
            break;
        }
        case 2: {
            auto reading = wallet.recordReadingSeconds(400, CoinConfig::defaults());
            co_await reading;
            auto claiming = wallet.earn(QStringLiteral("daily_login"));
            co_await claiming;
            break;
        }
        case 3: {
            member = true;
            auto recording = wallet.recordProgressReward(25, 1 + i % 9);
            co_await recording;
            member = false;
            break;
        }
        case 4: {
            try {
                auto buying = adFree.buy(*options.byId(QStringLiteral("1h")), options, QStringLiteral("test"));
                co_await buying;
            } catch (const AdFreePurchaseException &) {
                // Short of coins or at the ceiling: nothing spent.
            }
            break;
        }
        case 5: {
            // A finished chapter's experience, in the same database as the coins.
            CultivationStore store(db);
            auto crediting = store.creditChapter(600, 3000, CultivationConfig{}, i, QStringLiteral("novel:k"), 20260307);
            co_await crediting;
            break;
        }
        default: {
            auto earning = wallet.earn(QStringLiteral("rewarded_ad"), 30, CoinConfig::defaults());
            co_await earning;
            break;
        }
        }
        std::printf("op %d\n", i);
        std::fflush(stdout);
    }
}

} // namespace

// The child's side: runs only when the parent test starts this program with the database's path.
TEST(WalletKillChild, EarnsAndSpendsUntilKilled)
{
    const QByteArray path = qgetenv(kChildEnv);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of WalletKill";
    AppDatabase db(QString::fromUtf8(path));
    runTask(childLoop(db));
}

TEST(WalletKill, AKilledWriterLeavesASoundFileAndABalanceEqualToItsLedger)
{
    TempDataDir data;
    const QString path = data.filePath(QStringLiteral("wallet.sqlite"));
    qint64 lastRows = 0;
    for (int opsBeforeKill : {12, 40, 75, 140}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildEnv), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WalletKillChild.*")});
        ASSERT_TRUE(child.waitForStarted(kPatienceMs));
        int seen = 0;
        while (seen < opsBeforeKill && child.state() == QProcess::Running) {
            child.waitForReadyRead(5000);
            seen += int(child.readAllStandardOutput().count("op "));
        }
        // Killed in the middle of whatever it was writing.
        child.kill();
        child.waitForFinished(kPatienceMs);
        const Audit a = audit(path);
        EXPECT_EQ(a.integrity, "ok") << opsBeforeKill;
        EXPECT_EQ(a.balance, a.ledgerSum) << opsBeforeKill;
        EXPECT_GE(a.balance, 0);
        EXPECT_EQ(a.repeatedFixedKeys, 0) << opsBeforeKill;
        EXPECT_EQ(a.welcomeCredits, a.welcomeFlag) << "the welcome bonus and its flag, both or neither: " << opsBeforeKill;
        EXPECT_LE(a.welcomeCredits, 1);
        EXPECT_EQ(a.firstNovelCredits, a.firstNovelFlag) << "the first-novel reward and its flag: " << opsBeforeKill;
        EXPECT_LE(a.firstNovelCredits, 1);
        EXPECT_GT(a.rows, lastRows) << "the child wrote nothing before kill " << opsBeforeKill;
        lastRows = a.rows;
    }
}
