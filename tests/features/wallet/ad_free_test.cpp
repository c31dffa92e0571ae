// Ad-free time: the service's options and stacking, the purchase flow's keys and tap merging, the window and
// its expiry on the application clock, and a guest's purchase from the local wallet.
#include "wallet_fixture.h"

#include "core/config/preference_store.h"
#include "core/network/http_types.h"
#include "features/wallet/data/ad_free_repository.h"
#include "features/wallet/presentation/providers/ad_free_notifier.h"
#include "core/ads/interstitial_flow.h"
#include "l10n/localizations.h"
#include "support/wait_until.h"

#include <QJsonArray>

namespace {

// Day 0 is noon UTC on 15 January 2026, the moment the fixture's clock also starts from, so day
// counts such as at(29) read directly against the 30-day ceiling.
QDateTime at(int days, int hours = 0)
{
    return QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC).addDays(days).addSecs(qint64(hours) * 3600);
}

// The body defaults to a null value, which is how a case below gets a 422 with no detail text.
HttpRequestError statusError(int status, const QJsonValue &body = QJsonValue())
{
    HttpResponse response;
    response.statusCode = status;
    response.data = body;
    return HttpRequestError(HttpErrorKind::BadResponse, {}, response, QStringLiteral("status"));
}

} // namespace

TEST(AdFreeOptionsRules, TheListFallsBackAndStacksUpToTheCeiling)
{
    const QJsonArray none;
    // An empty list discards the whole answer, not just its options: the 90 sent beside it is
    // ignored and the built-in ceiling of 30 days applies.
    EXPECT_EQ(AdFreeOptions::fromJson({{"options", none}, {"max_stack_days", 90}}).options, AdFreeOptions::builtIn().options);
    EXPECT_EQ(AdFreeOptions::fromJson({{"options", none}, {"max_stack_days", 90}}).maxStackDays, 30);
    // Only the first of the three entries is usable. The one with an empty id and the bare number
    // 3 are skipped without rejecting the rest, and fractions are cut rather than rounded: 2.9
    // hours becomes 2, 14.7 days becomes 14.
    const AdFreeOptions one = AdFreeOptions::fromJson(
        {{"options", QJsonArray{QJsonObject{{"id", "2h"}, {"hours", 2.9}, {"price_coins", 90}}, QJsonObject{{"id", ""}, {"hours", 1}, {"price_coins", 1}}, 3}},
         {"max_stack_days", 14.7}});
    ASSERT_EQ(one.options.size(), 1);
    EXPECT_EQ(one.options.first().hours, 2);
    EXPECT_EQ(one.maxStackDays, 14);
    // A usable list without a ceiling keeps its options and takes 30 days as the default.
    EXPECT_EQ(AdFreeOptions::fromJson({{"options", QJsonArray{QJsonObject{{"id", "x"}, {"hours", 1}, {"price_coins", 5}}}}}).maxStackDays, 30);

    const AdFreeOptions builtIn = AdFreeOptions::builtIn();
    const QDateTime now = at(0);
    // 24 days already held plus 7 makes 31, past the ceiling, so there is no end at all rather
    // than one shortened to 30 days.
    EXPECT_FALSE(builtIn.stackedEnd(*builtIn.byId("7d"), at(24), now).has_value());
    // 29 days plus 1 lands exactly on 30, which is still allowed.
    EXPECT_EQ(builtIn.stackedEnd(*builtIn.byId("24h"), at(29), now), at(30));
    // An end already past is not carried forward.
    EXPECT_EQ(builtIn.stackedEnd(*builtIn.byId("1h"), now.addSecs(-1), now), now.addSecs(3600));
    // Both passes cost 10 coins; on a tie the earlier in the list wins.
    AdFreeOptions ties{{{"a", 1, 10}, {"b", 2, 10}}, 30};
    EXPECT_EQ(ties.cheapest()->id, "a");
    EXPECT_FALSE(AdFreeOptions{}.cheapest().has_value());
    EXPECT_EQ(adFreeDiscountPercent(*builtIn.byId("24h"), builtIn), 79);
    EXPECT_EQ(adFreeDiscountPercent(*builtIn.byId("7d"), builtIn), 90);
    // The 24-hour pass costs 300 coins, so 250 falls back to the one-hour pass, while a balance of
    // exactly 300 is enough.
    EXPECT_EQ(adFreeDefaultOption(builtIn, 250)->id, "1h");
    EXPECT_EQ(adFreeDefaultOption(builtIn, 300)->id, "24h");
    // An end five seconds ago counts as 0 seconds left, never as -5.
    EXPECT_EQ(AdFreeWindow::at(now.addSecs(-5), now).remainingSeconds(now), 0);
}

TEST(AdFreeOptionsRules, PurchaseFailuresMapToTheirKinds)
{
    // Status 422 is the one code decided by its body: detail text containing "insufficient", in
    // either letter case, means too few coins, and without it the kind stays unknown. A 503 is
    // grouped with a refused connection, which carries no response at all.
    const QList<std::pair<HttpRequestError, AdFreePurchaseError>> cases{
        {statusError(403), AdFreePurchaseError::guest},
        {statusError(404), AdFreePurchaseError::unknownOption},
        {statusError(409), AdFreePurchaseError::stackLimit},
        {statusError(422, QJsonObject{{"detail", "INSUFFICIENT balance"}}), AdFreePurchaseError::insufficientCoins},
        {statusError(422), AdFreePurchaseError::unknown},
        {statusError(400), AdFreePurchaseError::unknown},
        {statusError(503), AdFreePurchaseError::network},
        {HttpRequestError(HttpErrorKind::ConnectionError, {}, std::nullopt, "refused"), AdFreePurchaseError::network}};
    for (const auto &[error, kind] : cases)
        EXPECT_EQ(AdFreeRepository::failureOf(std::make_exception_ptr(error)), kind) << error.statusCode();
}

TEST_F(WalletTest, AMembersPurchaseIsOneRequestAndItsKeyIsKeptOnlyForARetryOfTheSamePass)
{
    signIn();
    settle();
    service.balance = 2000;
    AdFreeNotifier &notifier = AdFreeNotifier::instance();
    const AdFreeOptions options = AdFreeOptions::builtIn();
    // The delay keeps the first request open long enough for the next two calls to arrive while it
    // is still in flight.
    service.buyDelayMs = 150;
    // One flight per pass: a second tap on the same pass shares its purchase; another pass started meanwhile
    // is a purchase of its own after it (they share the stored key), never the first one's answer.
    auto first = notifier.buy(*options.byId("24h"), options, "wallet");
    auto again = notifier.buy(*options.byId("24h"), options, "wallet");
    auto other = notifier.buy(*options.byId("7d"), options, "wallet");
    // True before the event loop has been run for any of the three tasks, because a purchase
    // starts when buy() is called, not when its result is awaited.
    EXPECT_TRUE(notifier.purchaseRunning());
    const AdFreePurchaseResult a = runTask(first);
    const AdFreePurchaseResult b = runTask(again);
    const AdFreePurchaseResult c = runTask(other);
    // Three taps, two requests. This is an ASSERT because the lines below index both entries.
    ASSERT_EQ(service.purchaseRequests.size(), 2);
    EXPECT_EQ(service.purchaseRequests.at(0).value("option_id").toString(), "24h");
    EXPECT_EQ(service.purchaseRequests.at(1).value("option_id").toString(), "7d");
    // The first purchase has succeeded and dropped its key before the second one sends, so the
    // second gets a fresh key.
    EXPECT_NE(service.purchaseRequests.at(0).value("idempotency_key"), service.purchaseRequests.at(1).value("idempotency_key"));
    EXPECT_EQ(a.adFreeUntil, b.adFreeUntil);
    // The 7-day pass is stacked on the end the first purchase produced.
    EXPECT_GT(c.adFreeUntil, a.adFreeUntil);
    EXPECT_FALSE(notifier.purchaseRunning());
    EXPECT_FALSE(scope.scope().prefs().containsKey("ad_free_purchase_key"));
    settle();
    settleUntil([&] { return notifier.window().active; });
    EXPECT_TRUE(notifier.window().active);
    // Two charges, not three. stored() reads the wallet row in the local database, so this also
    // shows that the member's new balance was written there.
    EXPECT_EQ(stored().balance, 2000 - options.byId("24h")->coins - options.byId("7d")->coins);

    // A lost answer keeps the key; the retry of the same pass sends it again.
    service.buyDelayMs = 0;
    // The service receives the request but the client never gets a reply, so the client cannot
    // know whether it was charged.
    service.onBuy = [](const QJsonObject &) { return FakeHttpReply::dropConnection(); };
    EXPECT_THROW(runTask(notifier.buy(*options.byId("1h"), options, "wallet")), AdFreePurchaseException);
    const QString kept = scope.scope().prefs().getString("ad_free_purchase_key").value_or("");
    EXPECT_TRUE(kept.startsWith("ad_free:1h:"));
    service.onBuy = nullptr;
    runTask(notifier.buy(*options.byId("1h"), options, "wallet"));
    EXPECT_EQ(service.purchaseRequests.last().value("idempotency_key").toString(), kept);
    // Another pass after a lost answer sends the kept key too: the lost purchase may have gone through, and the
    // service must be able to tell the repeat rather than charge again. A success then clears it.
    service.onBuy = [](const QJsonObject &) { return FakeHttpReply::dropConnection(); };
    EXPECT_THROW(runTask(notifier.buy(*options.byId("1h"), options, "wallet")), AdFreePurchaseException);
    const QString keptForOneHour = scope.scope().prefs().getString("ad_free_purchase_key").value_or("");
    EXPECT_TRUE(keptForOneHour.startsWith("ad_free:1h:"));
    service.onBuy = nullptr;
    runTask(notifier.buy(*options.byId("24h"), options, "wallet"));
    // The key still begins with "ad_free:1h:" although the 24-hour pass is being bought: the
    // prefix names the pass the key was made for, so it must not be read as the pass in the
    // request.
    EXPECT_EQ(service.purchaseRequests.last().value("idempotency_key").toString(), keptForOneHour);
    EXPECT_EQ(service.purchaseRequests.last().value("option_id").toString(), "24h");
    EXPECT_FALSE(scope.scope().prefs().containsKey("ad_free_purchase_key"));
    // A refusal removes the key.
    service.onBuy = [](const QJsonObject &) { return FakeHttpReply::json(QJsonObject{{"detail", "insufficient coins"}}, 422); };
    try {
        runTask(notifier.buy(*options.byId("1h"), options, "wallet"));
        ADD_FAILURE();
    } catch (const AdFreePurchaseException &e) {
        // Unlike a dropped connection, a refusal is a definite answer that nothing was bought, so
        // there is no earlier attempt left to identify.
        EXPECT_EQ(e.kind(), AdFreePurchaseError::insufficientCoins);
    }
    EXPECT_FALSE(scope.scope().prefs().containsKey("ad_free_purchase_key"));
}

TEST_F(WalletTest, AGuestsPassIsTheSpendAndTheEndTogether)
{
    AdFreeNotifier &notifier = AdFreeNotifier::instance();
    const AdFreeOptions options = AdFreeOptions::builtIn();
    // The balance is set directly in the table and leaves no ledger row, so any row found later
    // comes from a purchase.
    exec("UPDATE coin_wallet SET balance = 50 WHERE id = 1");
    try {
        runTask(notifier.buy(*options.byId("1h"), options, "wallet"));
        ADD_FAILURE();
    } catch (const AdFreePurchaseException &e) {
        EXPECT_EQ(e.kind(), AdFreePurchaseError::insufficientCoins);
    }
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_FALSE(runTask(AdFreeStore::adFreeUntil(db())).has_value());

    exec("UPDATE coin_wallet SET balance = 5000 WHERE id = 1");
    // 29 days held plus 7 would be 36. With 5000 coins in the wallet, only the ceiling can refuse
    // this purchase.
    runTask(AdFreeStore::setAdFreeUntil(db(), clock->now().addDays(29)));
    try {
        runTask(notifier.buy(*options.byId("7d"), options, "wallet"));
        ADD_FAILURE();
    } catch (const AdFreePurchaseException &e) {
        EXPECT_EQ(e.kind(), AdFreePurchaseError::stackLimit);
    }
    EXPECT_TRUE(ledger().isEmpty());

    // Without clearing the 29 days the next pass would stack on them and end at day 30, not one
    // day from now as checked below.
    runTask(AdFreeStore::setAdFreeUntil(db(), std::nullopt));
    const AdFreePurchaseResult bought = runTask(notifier.buy(*options.byId("24h"), options, "wallet"));
    EXPECT_EQ(bought.spent, 300);
    // 5000 less the 300 for the 24-hour pass, matched by a single ledger row that carries the pass
    // id as its reference.
    EXPECT_EQ(stored().balance, 4700);
    ASSERT_EQ(ledger().size(), 1);
    EXPECT_EQ(ledger().first().reason, "ad_free");
    EXPECT_EQ(ledger().first().refId, QString("24h"));
    EXPECT_EQ(runTask(AdFreeStore::adFreeUntil(db())), clock->now().addDays(1));
    // A guest's purchase is settled entirely in the local database; the service is not asked, even
    // for the refused attempts.
    EXPECT_EQ(service.purchaseRequests.size(), 0);
}

TEST_F(WalletTest, TheWindowEndsOnTheClockAndOnResume)
{
    runTask(AdFreeStore::setAdFreeUntil(db(), clock->now().addSecs(10)));
    AdFreeNotifier &notifier = AdFreeNotifier::instance();
    settle();
    settleUntil([&] { return notifier.window().active; });
    EXPECT_TRUE(notifier.window().active);
    // This puts the clock exactly on the stored end, where the window still counts as active; it
    // closes only once the clock has gone past it.
    clock->advance(10s);
    settle(20);
    settleUntil([&] { return notifier.window().active; });
    EXPECT_TRUE(notifier.window().active);
    clock->advance(1s);
    settle(20);
    settleUntil([&] { return !(notifier.window().active); });
    EXPECT_FALSE(notifier.window().active);
    EXPECT_FALSE(notifier.expiryPending());

    // Back after the end passed while away: inactive at once on resume.
    runTask(AdFreeStore::setAdFreeUntil(db(), clock->now().addSecs(60)));
    settle();
    settleUntil([&] { return notifier.window().active; });
    EXPECT_TRUE(notifier.window().active);
    clock->setNowUtc(clock->nowUtc().addSecs(120));
    // The event loop is not run between this call and the check, so the resume has to update the
    // window before it returns.
    notifier.onAppResume();
    EXPECT_FALSE(notifier.window().active);
    // The stored end cleared: no window and no wait.
    runTask(AdFreeStore::setAdFreeUntil(db(), clock->now().addSecs(600)));
    settle();
    // The end is still 600 seconds ahead, so it is the change in the store, not the clock, that
    // closes the window and cancels the wait for expiry.
    runTask(AdFreeStore::setAdFreeUntil(db(), std::nullopt));
    settle();
    settleUntil([&] { return !(notifier.window().active); });
    EXPECT_FALSE(notifier.window().active);
    EXPECT_FALSE(notifier.window().until.has_value());
    EXPECT_FALSE(notifier.expiryPending());
}

// The end of the ad-free time stands inside a text of the program's language, so its month is written in that
// language whatever the system's locale is.
TEST(AdFreeOptionsRules, TheEndTimeIsWrittenInTheProgramsLanguage)
{
    const QLocale before;
    // A US English default locale makes sure that a French month can only come from the chosen
    // language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QDateTime now(QDate(2027, 1, 3), QTime(8, 0));
    const QDateTime until(QDate(2027, 2, 4), QTime(10, 30));
    EXPECT_EQ(adFreeUntilLabel(until, now).toStdString(), "4 févr. 10:30");
    // An end on the same day as now is written as the time alone; the date is added only for
    // another day, as with 4 February seen from 3 January.
    EXPECT_EQ(adFreeUntilLabel(QDateTime(now.date(), QTime(21, 5)), now).toStdString(), "21:05");
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
    // The order follows the language as well: day before month in French, month before day in
    // English.
    EXPECT_EQ(adFreeUntilLabel(until, now).toStdString(), "Feb 4 10:30");
    CurrentLocalizations::instance().setChosenLanguage(QString());
    // The default locale is shared by the whole process, so it is put back for the tests that run
    // afterwards.
    QLocale::setDefault(before);
}
