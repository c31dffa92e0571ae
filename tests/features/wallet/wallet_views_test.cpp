// The wallet screen and each of its sheets and popups at 420, 800 and 1400 px in both palettes, as a guest: a
// fresh wallet (the welcome bonus granted on first opening, the empty history) and a wallet with a streak,
// reading and a history, which with its sheets is also pictured in e-ink. Fails on any QML warning. Pictures go
// to $VELMORA_WALLET_SHOTS (else "wallet_shots" beside the test program); run under xvfb-run.

#include "app/qml_modules.h"
#include "core/ads/ad_provider.h"
#include "core/ads/ads_consent.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "features/wallet/presentation/wallet_view.h"
#include "l10n/localizations.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/components/ui_switches.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/pull_refresh.h"
#include "support/quick_clicks.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QPointer>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Wallet
ApplicationWindow {
    color: AppColors.background
    WalletScreen { id: screen; anchors.fill: parent }
    QtObject {
        objectName: "opener"
        property var shown: null
        function adFree() { shown = WalletPopups.showAdFreeSheet(screen, "wallet") }
        function earn() { shown = WalletPopups.showEarnCoinsSheet(screen) }
        function insufficient(balance, price) { shown = WalletPopups.showInsufficientCoinsSheet(screen, balance, price) }
        function reward() { shown = WalletPopups.showCoinRewardPopup(screen, 30, "Enjoy the coins.", "Welcome to your wallet!") }
        function checkIn() { shown = WalletPopups.open(WalletPopups.checkInDialog, screen, { coins: 20, tomorrow: 25, rewards: [5, 8, 12, 15, 20, 25, 40], streakDay: 5 }) }
        function nudge() { shown = WalletPopups.open(WalletPopups.loginNudge, screen, { balance: 140 }) }
        function close() { if (shown) shown.close(); shown = null }
    }
}
)";

class WalletViewTest : public ::testing::Test
{
protected:
    WalletViewTest()
    {
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(18, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
    }
    ~WalletViewTest() override { runTask(DatabaseService::instance().closeForExit()); }
    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        auto task = DatabaseService::instance().db().execute(sql, args);
        runTask(task);
    }
    // Five days of claims, 25 minutes read today, a download batch of a novel in the library, an ad-free pass.
    void fillWallet()
    {
        const QDateTime now = AppScope::instance().clock().now();
        const auto ms = [](const QDateTime &t) { return sqlInt(t.toSecsSinceEpoch()); };
        exec("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, new_chapter_count, status, added_at, "
             "last_read_at, tags, synopsis, is_byo_html) VALUES ('wtr:veyl', 'The Lantern Keeper of Veyl', 'A', '', '', 40, 0, "
             "'ongoing', 0, 0, '[]', '', 0)");
        exec("UPDATE coin_wallet SET balance = 250, daily_claimed_at = ?, streak_count = 5, longest_streak = 9, read_seconds_today = 1500, "
             "read_day_start = ?, read_rewards_claimed_mask = 1, wallet_opened_bonus_claimed = 1, signup_bonus_claimed = 0 WHERE id = 1",
             {ms(now.addSecs(-3600)), ms(QDateTime(now.date(), QTime(0, 0), Qt::UTC))});
        const QList<std::tuple<int, QString, QString, int>> rows{
            {20, "wallet_open_bonus", "", 96}, {5, "daily_login", "", 72}, {-30, "batch_download", "novel:wtr:veyl:ch3-32", 50},
            {5, "reading_time", "", 30}, {-60, "ad_free", "1h", 20}, {20, "daily_login", "", 1}};
        for (const auto &[delta, reason, ref, hoursAgo] : rows)
            exec("INSERT INTO coin_transactions (delta, reason, ref_id, idempotency_key, created_at, sync_state) VALUES (?, ?, ?, ?, ?, 'pending')",
                 {sqlInt(delta), reason, ref.isEmpty() ? SqlValue() : SqlValue(ref), reason + QString::number(hoursAgo), ms(now.addSecs(-3600 * hoursAgo))});
    }
    struct Shown : InlineWindow {
        QObject *opener = nullptr;
    };
    Shown show(int width, int height)
    {
        Shown s{InlineWindow::show(kWindow, width, height)};
        if (s.window)
            s.opener = s.root->findChild<QObject *>("opener");
        EXPECT_TRUE(waitUntil([] { return WalletView::instance().loaded() && WalletView::instance().transactionsLoaded(); }));
        QTest::qWait(150);
        return s;
    }
    void open(Shown &s, const char *what, const QString &name, int width)
    {
        QMetaObject::invokeMethod(s.opener, what);
        QTest::qWait(250);
        saveThemeAndEinkShots(*s.window, m_dir, "wallet", name, width);
        QMetaObject::invokeMethod(s.opener, "close");
        QTest::qWait(150);
    }
    QString text(Shown &s, const char *name)
    {
        QObject *item = findNamed(s.window->contentItem(), name);
        return item ? item->property("text").toString() : QString();
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    QString m_dir = shotDirectory("VELMORA_WALLET_SHOTS", "wallet_shots");
};

// A rewarded ad that loads at once and, shown, earns its reward and closes.
class WatchedAd : public AdProvider
{
public:
    void load(Format, const QString &, std::function<void(AdId)> loaded, std::function<void(const QString &)>) override
    {
        loaded(1);
    }
    void show(AdId, ShowCallbacks callbacks) override
    {
        callbacks.rewardEarned();
        callbacks.dismissed();
    }
    void release(AdId) override {}
};

class AllowingConsent : public ConsentFacility
{
public:
    bool canRequestAds() override { return true; }
    ConsentStatus consentStatus() override { return ConsentStatus::Obtained; }
    PrivacyOptionsRequirement privacyOptionsRequirement() override { return PrivacyOptionsRequirement::NotRequired; }
    void showPrivacyOptionsForm(std::function<void(std::optional<FormError>)> done) override { done(std::nullopt); }
    void reset() override {}
};

struct Size {
    int w, h;
};
const Size kSizes[] = {{420, 860}, {800, 860}, {1400, 900}};

} // namespace

TEST_F(WalletViewTest, AFreshWalletGrantsItsWelcomeOnceAndShowsAnEmptyHistory)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.opener);
        if (size.w == 420) {
            // The first opening grants the wallet-open bonus and celebrates it; later openings do not.
            ASSERT_TRUE(waitUntil([] { return WalletNotifier::instance().state().balance == 20; }));
            QTest::qWait(250);
            saveThemeShots(*s.window, m_dir, "wallet", "welcome-popup", size.w);
            QObject *popup = s.window->findChild<QObject *>("coinRewardPopup");
            ASSERT_TRUE(popup);
            EXPECT_EQ(popup->property("primaryLabel").toString(), "Awesome!");
            QMetaObject::invokeMethod(popup, "close");
            QTest::qWait(150);
        }
        EXPECT_EQ(text(s, "balanceText"), "20");
        EXPECT_EQ(WalletView::instance().transactions().size(), 1);
        EXPECT_TRUE(WalletView::instance().welcome().value("shown").toBool());
        saveThemeShots(*s.window, m_dir, "wallet", "fresh", size.w);
    }
    EXPECT_EQ(WalletNotifier::instance().state().balance, 20);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// The wallet kept in the stack while the language changes is told to read its words again.
TEST_F(WalletViewTest, TheOpenWalletFollowsTheLanguage)
{
    Shown s = show(420, 820);
    ASSERT_TRUE(waitUntil([] { return WalletView::instance().loaded() && WalletView::instance().transactionsLoaded(); }));
    QSignalSpy changed(&WalletView::instance(), &WalletView::changed);
    QSignalSpy rows(&WalletView::instance(), &WalletView::transactionsChanged);
    const QString before = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(before == QStringLiteral("fr") ? QStringLiteral("de")
                                                                                      : QStringLiteral("fr"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_GE(rows.count(), 1);
    CurrentLocalizations::instance().setChosenLanguage(before);
}

// A guest's welcome-bonus tile leads to the account page in the wallet's place, not over it.
TEST_F(WalletViewTest, TheWelcomeBonusTileGoesToTheAccountPageInTheWalletsPlace)
{
    Shown s = show(800, 860);
    ASSERT_TRUE(s.window);
    QObject *tile = findNamed(s.window->contentItem(), "welcomeBonusTile");
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->property("visible").toBool());
    QSignalSpy goes(&NavigationRequests::instance(), &NavigationRequests::goRequested);
    QSignalSpy pushes(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
    QMetaObject::invokeMethod(tile, "clicked");
    ASSERT_EQ(goes.size(), 1);
    EXPECT_EQ(goes.first().first().toString(), QStringLiteral("/settings/account"));
    EXPECT_TRUE(pushes.isEmpty());
}

// Pulling the page past its top refreshes the balance, with the pull's indicator shown until the refresh has ended.
TEST_F(WalletViewTest, PullingThePageRefreshesWithItsIndicator)
{
    Shown s = show(800, 860);
    ASSERT_TRUE(s.window);
    QObject *pull = findNamed(s.window->contentItem(), "walletPull");
    ASSERT_TRUE(pull);
    auto *controller = qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>());
    ASSERT_TRUE(controller);
    ASSERT_TRUE(pull->property("refreshEnabled").toBool());
    QSignalSpy refreshed(&WalletView::instance(), &WalletView::refreshed);
    const PullRefreshSeen seen = pullToRefresh(*controller, [&] { return refreshed.size() == 1; });
    EXPECT_TRUE(seen.ended);
    EXPECT_TRUE(seen.indicatorShown);
    EXPECT_TRUE(seen.indicatorGone) << "the indicator goes once the refresh ended";
}

TEST_F(WalletViewTest, AWalletWithHistoryAndEachSheet)
{
    fillWallet();
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.opener);
        EXPECT_EQ(text(s, "balanceText"), "250");
        const QVariantList rows = WalletView::instance().transactions();
        ASSERT_EQ(rows.size(), 6);
        EXPECT_EQ(rows.at(3).toMap().value("label").toString(), "Downloaded 30 chapters (ch. 3\u201332)");
        EXPECT_EQ(rows.at(3).toMap().value("novelTitle").toString(), "The Lantern Keeper of Veyl");
        EXPECT_EQ(text(s, "milestoneSubtitle"), "25 / 30 min \u2192 +10 coins");
        // The daily card's claimed line and claim button cross-fade on the standard ease-out curve (0, 0, 0.58, 1).
        for (const char *name : {"dailyClaimedFade", "claimDailyFade"}) {
            QObject *fade = findNamed(s.window->contentItem(), name);
            ASSERT_TRUE(fade) << name;
            EXPECT_NEAR(fade->property("easing").value<QEasingCurve>().valueForProgress(0.5), 0.6848, 0.002) << name;
        }
        // The streak pill grows on the same elastic-out curve as the reward popup (period 0.4).
        QObject *flameGrow = findNamed(s.window->contentItem(), "flameGrow");
        ASSERT_TRUE(flameGrow);
        EXPECT_DOUBLE_EQ(flameGrow->property("easing").value<QEasingCurve>().period(), 0.4);
        saveThemeAndEinkShots(*s.window, m_dir, "wallet", "history", size.w);

        open(s, "adFree", "ad-free-sheet", size.w);
        // 250 coins do not cover a day: the sheet starts on the hour.
        EXPECT_EQ(WalletView::instance().adFree().value("chosen").toString(), "1h");
        open(s, "earn", "earn-sheet", size.w);
        EXPECT_EQ(WalletView::instance().adTile().value("remaining").toInt(), 5);
        // Rewarded ads are off in this build: a watch from the sheet ends with "not ready" and the tile idle again.
        QMetaObject::invokeMethod(s.opener, "earn");
        QTest::qWait(250);
        QSignalSpy said(&WalletView::instance(), &WalletView::message);
        WalletView::instance().watchAd();
        ASSERT_TRUE(waitUntil([&said] { return said.count() == 1; }));
        QMetaObject::invokeMethod(s.opener, "close");
        QTest::qWait(150);
        EXPECT_EQ(said.first().first().toString(), "Ad not ready yet, please try again");
        EXPECT_FALSE(WalletView::instance().adBusy());
        EXPECT_EQ(WalletNotifier::instance().state().balance, 250);
        QMetaObject::invokeMethod(s.opener, "insufficient", Q_ARG(QVariant, 7), Q_ARG(QVariant, 10));
        QTest::qWait(250);
        settleUntil([&] { return text(s, "insufficientMessage") == "You need 3 more coins to start this download."; });
        EXPECT_EQ(text(s, "insufficientMessage"), "You need 3 more coins to start this download.");
        saveThemeAndEinkShots(*s.window, m_dir, "wallet", "insufficient-sheet", size.w);
        QMetaObject::invokeMethod(s.opener, "close");
        QTest::qWait(150);
        open(s, "checkIn", "check-in", size.w);
        open(s, "reward", "reward-popup", size.w);
        open(s, "nudge", "login-nudge", size.w);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// A watched ad's coins are celebrated with the thanks in the reader's language.
TEST_F(WalletViewTest, TheThanksForAWatchedAdSpeakTheReadersLanguage)
{
    exec("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 1 WHERE id = 1");
    AllowingConsent consent;
    AdsConsentService::instance().setFacility(&consent);
    AdsConsentService::instance().refreshState();
    WatchedAd ad;
    AdsManager &ads = AdsManager::instance();
    ads.setProvider(&ad);
    ads.setRewardedDisabled(false);
    ads.markSdkReady();
    MessageCollector messages;
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QMetaObject::invokeMethod(s.opener, "earn");
    QTest::qWait(250);
    const struct {
        const char *language;
        const char *title;
        const char *message;
    } cases[] = {{"de", "Danke fürs Ansehen!", "Schau später wieder vorbei, um mit weiteren Werbevideos mehr Münzen zu verdienen."},
                 {"en", "Thanks for watching!", "Come back later to watch more ads for extra coins."}};
    for (const auto &c : cases) {
        CurrentLocalizations::instance().setChosenLanguage(QString::fromLatin1(c.language));
        WalletView::instance().watchAd();
        QObject *popup = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QObject *shown : s.window->findChildren<QObject *>("coinRewardPopup"))
                if (shown->property("opened").toBool())
                    popup = shown;
            return popup != nullptr;
        })) << c.language;
        EXPECT_EQ(findNamed(popup, "rewardTitle")->property("text").toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(findNamed(popup, "rewardMessage")->property("text").toString(), QString::fromUtf8(c.message));
        QMetaObject::invokeMethod(popup, "close");
        ASSERT_TRUE(waitUntil([] { return !WalletView::instance().adBusy(); }));
        QTest::qWait(150);
    }
    EXPECT_GT(WalletNotifier::instance().state().balance, 0);
    // A reward earned starts the grace after a rewarded ad.
    EXPECT_TRUE(AdsFrequencyGuard::instance().lastRewardedAt().has_value());
    QMetaObject::invokeMethod(s.opener, "close");
    CurrentLocalizations::instance().setChosenLanguage(QString());
    ads.setProvider(nullptr);
    AdsConsentService::instance().setFacility(nullptr);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// An ad whose reward comes when no earn-coins sheet is open any more pays nothing and says nothing, though the
// grace after a rewarded ad still starts.
TEST_F(WalletViewTest, ARewardEarnedAfterTheEarnSheetClosedPaysNothing)
{
    exec("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 1 WHERE id = 1");
    AllowingConsent consent;
    AdsConsentService::instance().setFacility(&consent);
    AdsConsentService::instance().refreshState();
    WatchedAd ad;
    AdsManager &ads = AdsManager::instance();
    ads.setProvider(&ad);
    ads.setRewardedDisabled(false);
    ads.markSdkReady();
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QMetaObject::invokeMethod(s.opener, "earn");
    QTest::qWait(250);
    QMetaObject::invokeMethod(s.opener, "close");
    QTest::qWait(250);
    const qint64 before = WalletNotifier::instance().state().balance;
    const qsizetype rowsBefore = WalletView::instance().transactions().size();
    QSignalSpy said(&WalletView::instance(), &WalletView::message);
    WalletView::instance().watchAd();
    ASSERT_TRUE(waitUntil([] { return !WalletView::instance().adBusy() && AdsFrequencyGuard::instance().lastRewardedAt(); }));
    QTest::qWait(150);
    EXPECT_EQ(WalletNotifier::instance().state().balance, before);
    EXPECT_EQ(WalletView::instance().transactions().size(), rowsBefore);
    EXPECT_TRUE(said.isEmpty());
    EXPECT_TRUE(s.window->findChildren<QObject *>("coinRewardPopup").isEmpty());
    ads.setProvider(nullptr);
    AdsConsentService::instance().setFacility(nullptr);
}

namespace {
// The visible grab bars (a 36 to 40 wide, 4 high pill) at or below `item`.
int visibleGrabBars(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return 0;
    int found = QByteArray(item->metaObject()->className()).startsWith("QQuickRectangle") && qFuzzyCompare(item->height(), 4.0)
                        && item->width() >= 36 && item->width() <= 40 && qFuzzyCompare(item->property("radius").toReal(), 2.0)
                    ? 1
                    : 0;
    for (QQuickItem *child : item->childItems())
        found += visibleGrabBars(child);
    return found;
}
} // namespace

// On the desktop a sheet is a centred dialog that nothing drags: the ad-free and earn-coins sheets show no grab bar,
// and the earn sheet's ad tile badge is written in the accent's text colour in either palette.
TEST_F(WalletViewTest, TheWalletSheetsShowNoGrabBarInTheirDialog)
{
    Shown s = show(1400, 900);
    ASSERT_TRUE(s.opener);
    for (const char *what : {"adFree", "earn"}) {
        QMetaObject::invokeMethod(s.opener, what);
        QTest::qWait(250);
        auto *sheet = s.opener->property("shown").value<QObject *>();
        ASSERT_TRUE(sheet) << what;
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(content) << what;
        EXPECT_EQ(visibleGrabBars(content), 0) << what;
        if (QByteArray(what) == "adFree") {
            // The chosen ticket grows to full size and the others shrink, over 140 ms on the standard ease-out
            // curve (0, 0, 0.58, 1).
            QObject *hour = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (hour = findNamed(sheet, "adFreeOption_1h")) != nullptr; }));
            QObject *grow = findNamed(hour, "ticketGrow");
            ASSERT_TRUE(grow);
            EXPECT_NEAR(grow->property("easing").value<QEasingCurve>().valueForProgress(0.5), 0.6848, 0.002);
        }
        if (QByteArray(what) == "earn") {
            QObject *badge = findNamed(content, "watchAdBadgeText");
            ASSERT_TRUE(badge);
            for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
                AppThemeModeNotifier::instance().setMode(mode);
                QTest::qWait(50);
                QQmlExpression accentText(qmlContext(badge), badge, QStringLiteral("AppColors.accentText"));
                EXPECT_EQ(badge->property("color").value<QColor>(), accentText.evaluate().value<QColor>()) << int(mode);
            }
        }
        QMetaObject::invokeMethod(s.opener, "close");
        QTest::qWait(150);
    }
}

// Choosing another pass by a click cross-fades the status line over 160 ms from the end the old pass gave to the new
// one's; the sheet's clock refreshing the same choice rewrites the line without a fade. The chosen ticket is the
// selected one for screen readers.
TEST_F(WalletViewTest, TheAdFreeStatusLineCrossFadesToTheChosenPass)
{
    fillWallet();
    UiSwitches::instance().setAnimationsDisabled(false);
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QMetaObject::invokeMethod(s.opener, "adFree");
    QObject *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = s.opener->property("shown").value<QObject *>()) != nullptr; }));
    QQuickItem *day = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (day = qobject_cast<QQuickItem *>(findNamed(sheet, "adFreeOption_24h"))) != nullptr; }));
    QTest::qWait(250);
    QObject *shown = findNamed(sheet, "adFreeStatusShown");
    QObject *leaving = findNamed(sheet, "adFreeStatusLeaving");
    ASSERT_TRUE(shown && leaving);
    const QString before = shown->property("text").toString();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_FALSE(leaving->property("visible").toBool());
    WalletView::instance().adFreeTick();
    QTest::qWait(20);
    EXPECT_FALSE(leaving->property("visible").toBool()) << "a refresh of the same pass faded the line";

    QPointer<QObject> hour = findNamed(sheet, "adFreeOption_1h");
    ASSERT_TRUE(hour);
    clickCentre(*s.window, day);
    QTest::qWait(40);
    // The ticket left is the same one, shrinking back, not one made anew at its end size.
    ASSERT_TRUE(hour) << "the tickets were made anew";
    EXPECT_TRUE(findNamed(hour, "ticketGrow")->property("running").toBool());
    EXPECT_LT(hour->property("scale").toDouble(), 1.0);
    EXPECT_GT(hour->property("scale").toDouble(), 0.97);
    const QString after = shown->property("text").toString();
    EXPECT_NE(after, before);
    EXPECT_EQ(leaving->property("text").toString(), before);
    EXPECT_TRUE(leaving->property("visible").toBool());
    const double mid = shown->property("opacity").toDouble();
    EXPECT_GT(mid, 0.0);
    EXPECT_LT(mid, 1.0);
    ASSERT_TRUE(waitUntil([&] { return !leaving->property("visible").toBool(); }));
    EXPECT_DOUBLE_EQ(shown->property("opacity").toDouble(), 1.0);
    EXPECT_EQ(findNamed(sheet, "adFreeStatusFade")->property("duration").toInt(), 160);
    // The chosen ticket is read as selected, not as a ticked box; the others as not selected.
    QAccessibleInterface *chosen = QAccessible::queryAccessibleInterface(day);
    QAccessibleInterface *other = QAccessible::queryAccessibleInterface(qobject_cast<QQuickItem *>(hour.data()));
    ASSERT_TRUE(chosen && other);
    EXPECT_TRUE(chosen->state().selected);
    EXPECT_FALSE(chosen->state().checked);
    EXPECT_FALSE(other->state().selected);
    QMetaObject::invokeMethod(s.opener, "close");
    QTest::qWait(150);
}

// The buy button reads its label, then the coin and the price, in the ad-free views' dark ink; the claim button keeps
// its coin before the label.
TEST_F(WalletViewTest, TheBuyButtonPutsTheCoinBetweenItsLabelAndPrice)
{
    fillWallet();
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QMetaObject::invokeMethod(s.opener, "adFree");
    QObject *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = s.opener->property("shown").value<QObject *>()) != nullptr; }));
    QObject *buy = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (buy = findNamed(sheet, "adFreeBuy")) != nullptr; }));
    QTest::qWait(150);
    const auto left = [](QObject *within, const char *name) {
        auto *item = qobject_cast<QQuickItem *>(findNamed(within, name));
        return item && item->isVisible() ? item->mapToScene(QPointF(0, 0)).x() : -1.0;
    };
    ASSERT_GT(left(buy, "buttonTrailing"), 0) << "the buy button shows no price";
    EXPECT_LT(left(buy, "leadingCoin"), 0);
    EXPECT_GT(left(buy, "trailingCoin"), left(buy, "buttonLabel"));
    EXPECT_LT(left(buy, "trailingCoin"), left(buy, "buttonTrailing"));
    // Both the buy button's label and the banner's pill (no time running) are in the ad-free views' dark ink.
    QObject *pill = findNamed(s.window->contentItem(), "adFreeBannerPill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(findNamed(buy, "buttonLabel")->property("color").value<QColor>(), QColor("#231A10"));
    EXPECT_EQ(pill->property("color").value<QColor>(), QColor("#231A10"));
    QMetaObject::invokeMethod(s.opener, "close");
    QTest::qWait(150);
    exec("UPDATE coin_wallet SET daily_claimed_at = NULL WHERE id = 1");
    QObject *claim = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (claim = findNamed(s.window->contentItem(), "claimDaily")) && left(claim, "leadingCoin") > 0; }));
    EXPECT_LT(left(claim, "leadingCoin"), left(claim, "buttonLabel"));
}

// A busy wallet button shows an 18-pixel ring of stroke 2 in place of its label: in the dark ink on the filled face,
// in the text colour on the outlined one.
TEST_F(WalletViewTest, ABusyWalletButtonShowsItsRingInItsInk)
{
    InlineWindow s = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Wallet
ApplicationWindow {
    color: AppColors.background
    Column {
        WalletButton { objectName: "filled"; width: 300; height: 52; filled: true; busy: true; text: "Turn off ads" }
        WalletButton { objectName: "outlined"; width: 300; height: 52; filled: false; busy: true; text: "Earn 20 more coins" }
        Text { objectName: "textInk"; color: AppColors.text }
        Text { objectName: "darkInk"; color: WalletInk.filledInk }
    }
}
)", 400, 300);
    ASSERT_TRUE(s.window);
    QTest::qWait(100);
    QQuickItem *root = s.window->contentItem();
    for (const auto &[button, ink] : {std::pair{"filled", "darkInk"}, std::pair{"outlined", "textInk"}}) {
        QObject *ring = findNamed(findNamed(root, button), "walletButtonBusy");
        ASSERT_TRUE(ring) << button;
        EXPECT_TRUE(ring->property("visible").toBool()) << button;
        EXPECT_EQ(ring->property("width").toReal(), 18) << button;
        EXPECT_EQ(ring->property("strokeWidth").toReal(), 2) << button;
        EXPECT_EQ(ring->property("color").value<QColor>(), findNamed(root, ink)->property("color").value<QColor>()) << button;
    }
}

// A price too long for its ticket is drawn smaller, inside the ticket; a short one keeps its size.
TEST_F(WalletViewTest, ATicketsPriceShrinksToFitItsWidth)
{
    InlineWindow s = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Wallet
ApplicationWindow {
    color: AppColors.background
    Row {
        AdFreeTicket { objectName: "long"; width: 90; option: ({ id: "long", label: "30 days", price: 1234567890, affordable: true, selected: true }) }
        AdFreeTicket { objectName: "short"; width: 90; option: ({ id: "short", label: "1 hour", price: 60, affordable: true, selected: false }) }
    }
}
)", 400, 300);
    ASSERT_TRUE(s.window);
    QTest::qWait(100);
    for (const char *name : {"long", "short"}) {
        auto *ticket = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), name));
        ASSERT_TRUE(ticket) << name;
        auto *price = qobject_cast<QQuickItem *>(findNamed(ticket, "ticketPrice"));
        ASSERT_TRUE(price) << name;
        const QRectF drawn = price->mapRectToItem(ticket, QRectF(0, 0, price->property("paintedWidth").toReal(), price->height()));
        EXPECT_GE(drawn.left(), 0) << name;
        EXPECT_LE(drawn.right(), ticket->width()) << name << ": the price runs past the ticket";
        const bool shrunk = price->property("paintedWidth").toReal() < price->implicitWidth() - 0.5;
        EXPECT_EQ(shrunk, QByteArray(name) == "long") << name;
    }
}

// Claiming the day from the card by a click turns today's stop in place (its circle animates to the claimed fill):
// the stops stay the same views across the change.
TEST_F(WalletViewTest, ClaimingTheDayAnimatesTodaysStopInPlace)
{
    fillWallet();
    exec("UPDATE coin_wallet SET daily_claimed_at = ? WHERE id = 1",
         {sqlInt(AppScope::instance().clock().now().addDays(-1).toSecsSinceEpoch())});
    UiSwitches::instance().setAnimationsDisabled(false);
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QPointer<QObject> today = findNamed(s.window->contentItem(), "streakStop_6");
    auto *claim = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "claimDaily"));
    ASSERT_TRUE(today && claim);
    QObject *circle = nullptr;
    for (QQuickItem *child : qobject_cast<QQuickItem *>(today.data())->childItems())
        if (qFuzzyCompare(child->width(), 30.0))
            circle = child;
    ASSERT_TRUE(circle);
    const QColor before = circle->property("color").value<QColor>();
    const auto ring = [&circle] { return circle->property("border").value<QObject *>()->property("color").value<QColor>(); };
    const QColor ringBefore = ring(); // a day ahead: the hairline
    clickCentre(*s.window, claim);
    ASSERT_TRUE(waitUntil([&] { return today && circle->property("color").value<QColor>() != before; }))
        << "today's stop was made anew, or never changed";
    const QColor between = circle->property("color").value<QColor>();
    ASSERT_TRUE(waitUntil([&] { return circle->property("color").value<QColor>() != between; }))
        << "the fill jumped to its end without animating";
    // The ring turns to the accent with the fill, not at once.
    ASSERT_TRUE(waitUntil([&] { return ring() != ringBefore; }));
    const QColor ringBetween = ring();
    ASSERT_TRUE(waitUntil([&] { return ring() != ringBetween; })) << "the ring jumped to the accent";
}

// The streak's rewards (done or today), the flame pill and the welcome tile's chip are written in the accent's
// text colour in both palettes, whatever the accent; only the ad-free views keep their own fixed light ink.
TEST_F(WalletViewTest, TheStreakAndWelcomeTextsTakeTheAccentsTextColour)
{
    fillWallet();
    exec("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 1, signup_bonus_claimed = 0 WHERE id = 1");
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QQuickItem *content = s.window->contentItem();
    QObject *stop1 = findNamed(content, "streakStop_1");
    QObject *stop6 = findNamed(content, "streakStop_6");
    ASSERT_TRUE(stop1 && stop6);
    QObject *doneReward = findNamed(stop1, "streakReward");
    QObject *laterReward = findNamed(stop6, "streakReward");
    QObject *flame = findNamed(content, "streakFlameText");
    QObject *upTo = findNamed(content, "welcomeBonusUpTo");
    ASSERT_TRUE(doneReward && laterReward && flame && upTo);
    for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        QTest::qWait(50);
        QQmlExpression accentText(qmlContext(flame), flame, QStringLiteral("AppColors.accentText"));
        const QColor expected = accentText.evaluate().value<QColor>();
        for (QObject *item : {doneReward, flame, upTo})
            EXPECT_EQ(item->property("color").value<QColor>().name(QColor::HexArgb).toStdString(), expected.name(QColor::HexArgb).toStdString())
                << item->objectName().toStdString() << " " << int(mode);
        QQmlExpression faint(qmlContext(flame), flame, QStringLiteral("AppColors.textMuted"));
        EXPECT_EQ(laterReward->property("color").value<QColor>(), faint.evaluate().value<QColor>()) << int(mode);
    }
}

TEST_F(WalletViewTest, AnEmptyLedgerShowsItsHintUntilTheFirstClaimIsListedAtTheTop)
{
    exec("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 1 WHERE id = 1");
    MessageCollector messages;
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QObject *empty = findNamed(s.window->contentItem(), "historyEmpty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->property("visible").toBool());
    saveThemeShots(*s.window, m_dir, "wallet", "empty-history", 800);
    // The first claim is the user's own, from the card; the list follows the ledger without a reopening.
    WalletView::instance().claimDaily();
    ASSERT_TRUE(waitUntil([] { return WalletView::instance().transactions().size() == 1; }));
    QTest::qWait(100);
    settleUntil([&] { return !(empty->property("visible").toBool()); });
    EXPECT_FALSE(empty->property("visible").toBool());
    EXPECT_EQ(WalletView::instance().transactions().first().toMap().value("label").toString(), "Daily bonus");
    EXPECT_TRUE(WalletView::instance().daily().value("claimed").toBool());
    EXPECT_EQ(text(s, "balanceText"), "5");
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// A ledger row's date is written in the program's language (its month name), whatever the system's locale.
TEST_F(WalletViewTest, ALedgerRowsDateIsWrittenInTheProgramsLanguage)
{
    exec("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 1 WHERE id = 1");
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    WalletView::instance().claimDaily();
    ASSERT_TRUE(waitUntil([] { return WalletView::instance().transactions().size() == 1; }));
    const QString date = WalletView::instance().transactions().first().toMap().value("date").toString();
    QStringList frenchMonths;
    for (int m = 1; m <= 12; ++m)
        frenchMonths << QLocale(QLocale::French).toString(QDate(2027, m, 1), QStringLiteral("MMM"));
    EXPECT_TRUE(frenchMonths.contains(date.section(QLatin1Char(' '), 0, 0))) << date.toStdString();
    CurrentLocalizations::instance().setChosenLanguage(QString());
    QLocale::setDefault(before);
}

// Popups closing in one turn of the event loop (two wallet pages, each with its popup; a popup that reports its
// close twice): each wait for a popup ends once, with its own answer, and no later turn resumes a wait that has
// already ended (a call left posted reached the freed frame of a finished wait: a segfault after OK).
TEST_F(WalletViewTest, PopupsClosedInOneTurnEachAnswerOnce)
{
    WalletView &view = WalletView::instance();
    const std::function<bool()> presenter = std::exchange(view.attachPresenter, {});
    QList<int> tokens;
    QObject context;
    QObject::connect(&view, &WalletView::popupRequested, &context, [&tokens](int token) { tokens.append(token); });
    using Answers = QList<std::pair<int, bool>>;
    auto answers = std::make_shared<Answers>();
    // Started and let go, as the wallet's own callers do.
    const auto ask = [](std::shared_ptr<Answers> into, int which) -> QCoro::Task<> {
        auto showing = WalletView::instance().present(QStringLiteral("reward"), {});
        const bool answer = co_await showing;
        into->append({which, answer});
    };
    const auto settle = [&answers](qsizetype count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers->size() >= count; }, 20000));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    {
        QCoro::Task<> first = ask(answers, 1);
        QCoro::Task<> second = ask(answers, 2);
    }
    ASSERT_EQ(tokens.size(), 2);
    view.popupClosed(tokens[0], true);
    view.popupClosed(tokens[1], false);
    settle(2);
    EXPECT_EQ(*answers, (Answers{{1, true}, {2, false}}));

    {
        QCoro::Task<> third = ask(answers, 3);
    }
    ASSERT_EQ(tokens.size(), 3);
    view.popupClosed(tokens[2], true);
    view.popupClosed(tokens[2], true);
    settle(3);
    EXPECT_EQ(*answers, (Answers{{1, true}, {2, false}, {3, true}}));
    view.attachPresenter = presenter;
}

// A popup still open when its page goes (the quit): the wait ends, as not confirmed, instead of holding its
// coroutine, and its callers', suspended for ever.
TEST_F(WalletViewTest, APopupWaitEndsWhenItsPageGoes)
{
    std::unique_ptr<WalletView> own = WalletView::create(AppScope::instance());
    own->attachPresenter = {};
    auto answer = std::make_shared<std::optional<bool>>();
    const auto ask = [](WalletView *view, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
        auto showing = view->present(QStringLiteral("reward"), {});
        *into = co_await showing;
    };
    {
        QCoro::Task<> asking = ask(own.get(), answer);
    }
    own.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 5000));
    EXPECT_EQ(answer->value_or(true), false);
}

TEST_F(WalletViewTest, AWalletThatCannotBeReadSaysWhyInPlaceOfThePage)
{
    // The wallet's row cannot be read: the page says so instead of turning its progress ring for ever.
    exec("ALTER TABLE coin_wallet RENAME TO coin_wallet_away");
    Shown s{InlineWindow::show(kWindow, 800, 900)};
    ASSERT_TRUE(s.window);
    ASSERT_TRUE(waitUntil([&] { return text(s, "walletLoadError").startsWith("Error: "); })) << text(s, "walletLoadError").toStdString();
    EXPECT_TRUE(text(s, "walletLoadError").contains("coin_wallet")) << text(s, "walletLoadError").toStdString();
    QObject *list = findNamed(s.window->contentItem(), "walletList");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->property("visible").toBool());

    // Readable again, the next change of the row brings the page back.
    exec("ALTER TABLE coin_wallet_away RENAME TO coin_wallet");
    exec("INSERT INTO coin_wallet (id, balance) VALUES (1, 7) ON CONFLICT (id) DO UPDATE SET balance = 7");
    ASSERT_TRUE(waitUntil([&] { return list->property("visible").toBool(); }));
    EXPECT_EQ(WalletView::instance().loadError(), "");
    EXPECT_EQ(text(s, "balanceText"), "7");
}

// The banner's clock brings the ad-free time up to date and nothing else: the rest of the page (here the daily
// reward card and its week) is not read again, so it is not rebuilt or repainted every 30 s.
TEST_F(WalletViewTest, TheBannersClockRefreshesOnlyTheAdFreeTime)
{
    Shown s{InlineWindow::show(kWindow, 800, 900)};
    ASSERT_TRUE(s.window);
    QObject *banner = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (banner = findNamed(s.window->contentItem(), "adFreeBanner")) != nullptr; }));
    QObject *daily = findNamed(s.window->contentItem(), "dailyRewardCard");
    QObject *clock = findNamed(banner, "adFreeBannerClock");
    ASSERT_TRUE(daily && clock);
    QTest::qWait(200);
    QSignalSpy dailyReads(daily, SIGNAL(dailyChanged()));
    QSignalSpy bannerReads(banner, SIGNAL(infoChanged()));
    QMetaObject::invokeMethod(clock, "triggered");
    EXPECT_EQ(bannerReads.count(), 1);
    EXPECT_EQ(dailyReads.count(), 0);
}

// The page's own clock rebuilds the day's cards only when time changed what they show: a tick with nothing new
// leaves the page alone; a new day (the daily reward claimable again) refreshes it.
TEST_F(WalletViewTest, ThePagesClockRebuildsOnlyWhenTimeChangedWhatItShows)
{
    Shown s{InlineWindow::show(kWindow, 800, 900)};
    ASSERT_TRUE(s.window);
    ASSERT_TRUE(waitUntil([] { return WalletView::instance().loaded(); }));
    WalletView &view = WalletView::instance();
    view.tick();
    QSignalSpy rebuilt(&view, &WalletView::changed);
    view.tick();
    view.tick();
    EXPECT_EQ(rebuilt.count(), 0);
    runTask(WalletNotifier::instance().earn(QStringLiteral("daily_login"), 0, WalletNotifier::instance().config()));
    ASSERT_TRUE(waitUntil([&] { return view.daily().value("claimed").toBool(); }));
    view.tick();
    rebuilt.clear();
    view.tick();
    EXPECT_EQ(rebuilt.count(), 0);
    static_cast<FakeClock &>(AppScope::instance().clock()).advance(std::chrono::hours(24));
    view.tick();
    EXPECT_EQ(rebuilt.count(), 1);
}

TEST_F(WalletViewTest, ALongHistoryMakesOnlyTheTilesInView)
{
    // A year of earning and spending: the history's tiles are made as they scroll into view, not all at once.
    exec("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 1 WHERE id = 1");
    const qint64 now = AppScope::instance().clock().now().toSecsSinceEpoch();
    for (int i = 0; i < 600; ++i)
        exec("INSERT INTO coin_transactions (delta, reason, idempotency_key, created_at, sync_state) VALUES (5, 'reading_time', ?, ?, 'synced')",
             {QStringLiteral("k%1").arg(i), sqlInt(now - 3600 * i)});
    MessageCollector messages;
    Shown s = show(800, 900);
    ASSERT_TRUE(s.opener);
    ASSERT_EQ(WalletView::instance().transactions().size(), 600);
    const auto tiles = [&] {
        int made = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            made += item->metaObject()->indexOfProperty("entry") >= 0 ? 1 : 0;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(s.window->contentItem());
        return made;
    };
    EXPECT_GT(tiles(), 0);
    EXPECT_LT(tiles(), 60);
    // Scrolled to its end the list shows the oldest entry.
    QQuickItem *list = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "walletList"));
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(150);
    EXPECT_LT(tiles(), 60);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// With motion on, the popup's 4 s close and its count-up both start while it is still entering (the first
// frame), not once the 420 ms entrance has ended.
TEST_F(WalletViewTest, TheRewardPopupCountsItsCloseAndItsAmountFromItsFirstFrame)
{
    exec("UPDATE coin_wallet SET wallet_opened_bonus_claimed = 1 WHERE id = 1");
    UiSwitches::instance().setAnimationsDisabled(false);
    Shown s = show(800, 860);
    ASSERT_TRUE(s.opener);
    QMetaObject::invokeMethod(s.opener, "reward");
    QObject *popup = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        popup = s.window->findChild<QObject *>("coinRewardPopup");
        return popup && popup->property("started").toBool();
    }));
    EXPECT_FALSE(popup->property("opened").toBool());
    QObject *timer = popup->findChild<QObject *>("rewardAutoClose");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->property("running").toBool());
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    // It comes in on the elastic-out curve (period 0.4) and leaves as it came, fading and shrinking back to 0.6
    // over the same 420 ms on an ease-in cubic (the leaving is made when the popup closes).
    QObject *enterScale = popup->findChild<QObject *>("rewardEnterScale");
    ASSERT_TRUE(enterScale);
    // The coin breathes on the standard ease-in-out curve (0.42, 0, 0.58, 1), both ways.
    for (const char *name : {"rewardPulseUp", "rewardPulseDown"}) {
        QObject *pulse = popup->findChild<QObject *>(name);
        ASSERT_TRUE(pulse) << name;
        EXPECT_NEAR(pulse->property("easing").value<QEasingCurve>().valueForProgress(0.25), 0.1292, 0.002) << name;
    }
    EXPECT_DOUBLE_EQ(enterScale->property("easing").value<QEasingCurve>().period(), 0.4);
    QMetaObject::invokeMethod(s.opener, "close");
    QObject *leaveScale = nullptr, *leaveFade = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        leaveScale = popup->findChild<QObject *>("rewardLeaveScale");
        leaveFade = popup->findChild<QObject *>("rewardLeaveFade");
        return leaveScale && leaveFade;
    }));
    EXPECT_EQ(leaveScale->property("from").toReal(), 1.0);
    EXPECT_EQ(leaveScale->property("to").toReal(), 0.6);
    for (QObject *leave : {leaveScale, leaveFade}) {
        EXPECT_EQ(leave->property("duration").toInt(), 420);
        EXPECT_EQ(leave->property("easing").value<QEasingCurve>().type(), QEasingCurve::InCubic);
    }
    UiSwitches::instance().setAnimationsDisabled(true);
}

// A whole-page reader ad: a native ad fills the page above the ad-free link and its 8 px gap; a banner sits
// centred at its platform size.
TEST_F(WalletViewTest, AReaderPageAdLeavesRoomForTheAdFreeLink)
{
    const QByteArray page = R"(
import QtQuick
import Velmora.Ads
import Velmora.Wallet
Window {
    Component { id: link; AdFreeInlineCta {} }
    ReaderPageAdView { objectName: "native"; width: 400; height: 700; ad: ({ native: true }); ctaComponent: link }
    ReaderPageAdView { objectName: "banner"; x: 400; width: 400; height: 700; ad: ({ bannerWidth: 320, bannerHeight: 50 }); ctaComponent: link }
}
)";
    InlineWindow s = InlineWindow::show(page, 800, 700);
    ASSERT_TRUE(s.window);
    QQuickItem *native = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "native"));
    QQuickItem *banner = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "banner"));
    ASSERT_TRUE(native && banner);
    const auto part = [](QQuickItem *view, const char *name) { return qobject_cast<QQuickItem *>(findNamed(view, name)); };
    QQuickItem *cta = part(native, "pageAdCta");
    ASSERT_TRUE(cta);
    EXPECT_TRUE(cta->isVisible());
    EXPECT_GT(cta->height(), 0);
    QObject *link = cta->property("item").value<QObject *>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->property("source").toString(), "page_ad");
    const QRectF area = part(native, "pageAdArea")->mapRectToItem(native, part(native, "pageAdArea")->boundingRect());
    EXPECT_EQ(area, QRectF(0, 0, 400, 700 - cta->height() - 8));
    EXPECT_EQ(cta->y(), 700 - cta->height() - 8);

    QQuickItem *bannerArea = part(banner, "pageAdArea");
    const QRectF b = bannerArea->mapRectToItem(banner, bannerArea->boundingRect());
    EXPECT_EQ(b.size(), QSizeF(320, 50));
    EXPECT_EQ(b.center(), QPointF(200, (700 - cta->height() - 8) / 2));
}

// The inline banner and the native card with ads off for the user (always so here): even with an ad provider,
// consent and the SDK ready, they ask for nothing and take no space.
TEST_F(WalletViewTest, InlineAdViewsStayEmptyWhileAdsAreOffForTheUser)
{
    class CountingAd : public WatchedAd
    {
    public:
        int loads = 0;
        void load(Format f, const QString &u, std::function<void(AdId)> l, std::function<void(const QString &)> e) override
        {
            ++loads;
            WatchedAd::load(f, u, std::move(l), std::move(e));
        }
    } provider;
    AllowingConsent consent;
    AdsConsentService::instance().setFacility(&consent);
    AdsConsentService::instance().refreshState();
    AdsManager::instance().setProvider(&provider);
    AdsManager::instance().markSdkReady();
    const QByteArray page = R"(
import QtQuick
import Velmora.Ads
Window {
    Column {
        width: 400
        ReaderInlineBannerWidget { objectName: "banner"; key: "rsvp-ad-3" }
        NativeAdWidget { objectName: "card" }
    }
}
)";
    InlineWindow s = InlineWindow::show(page, 400, 600);
    ASSERT_TRUE(s.window);
    QTest::qWait(100);
    for (const char *name : {"banner", "card"}) {
        QQuickItem *view = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), name));
        ASSERT_TRUE(view) << name;
        EXPECT_EQ(view->implicitHeight(), 0) << name;
        EXPECT_FALSE(view->isVisible()) << name;
    }
    EXPECT_EQ(provider.loads, 0);
    AdsManager::instance().setProvider(nullptr);
    AdsConsentService::instance().setFacility(nullptr);
}
