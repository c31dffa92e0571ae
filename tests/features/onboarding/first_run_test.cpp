// First-time use (the shown set, the first-novel reward and its wallet credit), the welcome slide's social
// proof and language pill, and the theme slide's writes through the notifiers that own each setting.
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/coin_transactions_table.h"
#include "core/database/tables/generated/onboarding_state_table.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/router/app_locale.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "features/onboarding/domain/social_proof.h"
#include "features/onboarding/presentation/ftue_controller.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "features/onboarding/presentation/onboarding_slides.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "l10n/gen/keys/onboarding.h"
#include "l10n/localizations.h"
#include "support/database_closer.h"
#include "support/fake_remote_config.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture for the tests that need a real database. Each test starts from its own data directory
// and scope, with a newly initialised database and the onboarding watcher attached. The tests act
// through the controllers and notifiers, then read the tables back to see what was really stored.
class FirstRunTest : public ::testing::Test
{
protected:
    FirstRunTest()
    {
        // Members are constructed before this body runs, so the temporary directory and the scope
        // are already in place when the paths are reset and the database opens.
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        // Comes after init() has run to its end, because the watcher needs the open database.
        OnboardingStatus::instance().watchDatabase();
    }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    // Reads the stored row itself instead of a notifier's copy, so exact text such as the spacing
    // of coach_marks_shown can be compared. Row 1 must exist: first() may not be called on an
    // empty list.
    OnboardingStateLocal state()
    {
        auto task = db().run([table = db().onboardingState()](SqlConnection &c) {
            return c.selectRows(table, "SELECT * FROM onboarding_state WHERE id = 1").first();
        });
        return runTask(task);
    }
    // Returns the whole table with the lowest id first, so its size counts each credit written
    // during the test and entries[0] is the earliest id.
    QList<CoinTransactionLocal> ledger()
    {
        auto task = db().run([table = db().coinTransactions()](SqlConnection &c) {
            return c.selectRows(table, "SELECT * FROM coin_transactions ORDER BY id");
        });
        return runTask(task);
    }
    // Asks the wallet notifier, not the table, so the tests check the number the rest of the app
    // gets, including the 0 it gives when the wallet row is missing.
    qint64 balance() { return runTask(WalletNotifier::instance().balance()); }
    // Runs raw SQL to its end before returning. The tests use it for states the controllers would
    // not write themselves, such as an unreadable shown set or a dropped table.
    void exec(const QString &sql) { runTask(db().execute(sql)); }
    static FtueController &ftue() { return FtueController::instance(); }

    TempDataDir m_data;
    ScopedAppScope m_scope;    // The database the constructor opens, closed before the scope goes: the onboarding watcher's last read ends.
    DatabaseCloser m_closer;
};

// The exact column text once all six marks are shown: compact JSON in code-unit order, so "add_"
// ids precede "browser_" ids and "add_confirm_btn" precedes "add_door_novel". It is compared
// character by character, so a mark added to the controller must be added here at its sorted
// place.
QString sortedSix()
{
    return QStringLiteral("[\"add_confirm_btn\",\"add_door_novel\",\"add_first_source_item\",\"add_pick_source_btn\","
                          "\"browser_add_fab\",\"browser_pick_novel_hint\"]");
}

} // namespace

TEST(FtueShownSet, ReadsOnlyJsonListsOfTextsAndWritesThemSorted)
{
    // One element that is not a text spoils the whole list: [1, "a"] reads as empty, not as {"a"}.
    // An object or a bare text is valid JSON but not a list, so it reads as empty too. Duplicates
    // collapse because the result is a set.
    const QList<std::pair<const char *, QSet<QString>>> reads = {
        {"", {}},           {"[]", {}},          {"{}", {}},           {"not json", {}},
        {"[1, \"a\"]", {}}, {"\"a\"", {}},       {"[\"b\",\"a\"]", {"a", "b"}},
        {"[\"a\",\"a\"]", {"a"}},
    };
    for (const auto &[text, expected] : reads)
        EXPECT_EQ(FtueController::readShownSet(QString::fromUtf8(text)), expected) << text;
    // Code-unit order puts capitals first; no spaces.
    EXPECT_EQ(FtueController::writeShownSet({"b", "a", "B"}), "[\"B\",\"a\",\"b\"]");
    // An empty set is still written as a list, the same "[]" that a reset leaves in the column.
    EXPECT_EQ(FtueController::writeShownSet({}), "[]");
}

TEST_F(FirstRunTest, CoachMarksAreNeverPendingAndTheShownSetGrowsOnlyWithNewIds)
{
    EXPECT_FALSE(runTask(ftue().isPending("add_door_novel")));
    // An id the controller does not know gets the same answer as a known one, not an error.
    EXPECT_FALSE(runTask(ftue().isPending("no_such_mark")));

    // An unreadable set counts as empty and is overwritten by the next write.
    exec("UPDATE onboarding_state SET coach_marks_shown = '{\"x\":1}' WHERE id = 1");
    runTask(ftue().markShown("browser_add_fab", "source_browser_screen"));
    EXPECT_EQ(state().coachMarksShown, "[\"browser_add_fab\"]");

    // An id already there writes nothing (a hand-written spacing survives).
    exec("UPDATE onboarding_state SET coach_marks_shown = '[ \"browser_add_fab\", \"zz_other\" ]' WHERE id = 1");
    runTask(ftue().markShown("browser_add_fab", "source_browser_screen"));
    EXPECT_EQ(state().coachMarksShown, "[ \"browser_add_fab\", \"zz_other\" ]");

    // All six join the ids already there; a second call writes nothing new.
    runTask(ftue().markAllShown());
    const QString all = state().coachMarksShown;
    // Seven is the six marks plus "zz_other"; "browser_add_fab" is in both groups and counts once.
    EXPECT_EQ(FtueController::readShownSet(all).size(), 7);
    // "zz_other" sorts after the "add_" and "browser_" ids, so finding it last with no space
    // before it shows that the merged set was sorted and written anew.
    EXPECT_TRUE(all.endsWith(",\"zz_other\"]")) << all.toStdString();
    // The extra space after each comma is a marker: a needless rewrite would store the compact
    // form and lose the spaces, even though the set stayed the same.
    exec("UPDATE onboarding_state SET coach_marks_shown = '" + sortedSix().replace(",", ", ") + "' WHERE id = 1");
    runTask(ftue().markAllShown());
    EXPECT_EQ(state().coachMarksShown, sortedSix().replace(",", ", "));

    // After a replay the set is empty again and still nothing is pending.
    runTask(OnboardingNotifier::instance().reset());
    EXPECT_EQ(state().coachMarksShown, "[]");
    EXPECT_FALSE(runTask(ftue().isPending("add_door_novel")));
}

TEST_F(FirstRunTest, TheFirstNovelRewardPaysTenCoinsOnce)
{
    // The result says whether this call paid, so a caller can tell a new reward from one already
    // claimed.
    EXPECT_TRUE(runTask(ftue().maybeAwardFirstNovel("wtr:one")));
    OnboardingStateLocal row = state();
    EXPECT_TRUE(row.firstNovelRewardClaimed);
    // Paying the reward also marks all six coach marks as shown, in the same form markAllShown()
    // writes.
    EXPECT_EQ(row.coachMarksShown, sortedSix());
    EXPECT_EQ(balance(), 10);
    QList<CoinTransactionLocal> entries = ledger();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].delta, 10);
    EXPECT_EQ(entries[0].reason, "first_add_novel");
    // The ledger entry keeps the key of the novel that earned the reward.
    EXPECT_EQ(entries[0].refId, "wtr:one");
    EXPECT_EQ(entries[0].syncState, "pending");
    EXPECT_EQ(entries[0].idempotencyKey.size(), 36);

    // A second novel, whatever its key, pays nothing.
    EXPECT_FALSE(runTask(ftue().maybeAwardFirstNovel("wtr:two")));
    EXPECT_EQ(balance(), 10);
    EXPECT_EQ(ledger().size(), 1);

    // Two adds in quick succession on an unclaimed row: one pays.
    exec("UPDATE onboarding_state SET first_novel_reward_claimed = 0 WHERE id = 1");
    // Both tasks are created before either is waited for, so the two awards may overlap. Only one
    // of them may find the reward unclaimed.
    auto first = ftue().maybeAwardFirstNovel("a");
    auto second = ftue().maybeAwardFirstNovel("b");
    const bool paidFirst = runTask(first);
    const bool paidSecond = runTask(second);
    // Either call may be the one that pays; the rule is that exactly one does.
    EXPECT_NE(paidFirst, paidSecond);
    // 10 from the first award plus 10 from this pair. Paying both would give 30.
    EXPECT_EQ(balance(), 20);
    EXPECT_EQ(ledger().size(), 2);
}

// The flag and the coins are one transaction: a credit that fails leaves the reward unclaimed (no "coins
// earned" line, nothing marked), so a later add can still pay it.
TEST_F(FirstRunTest, AFailingCreditLeavesTheRewardUnclaimed)
{
    // A starting balance of 3 tells the outcomes apart: a credit that slipped through would give
    // 13, and a wallet that was lost or cleared would read 0.
    exec("UPDATE coin_wallet SET balance = 3 WHERE id = 1");
    // The ledger table is gone, so the credit's transaction fails and rolls back.
    exec("DROP TABLE coin_transactions");
    // The plain credit is shown to fail first, so the failure of the award below can be put down
    // to its credit step.
    EXPECT_THROW(runTask(WalletNotifier::instance().earn("first_add_novel", 10, std::nullopt, QString("x"))), std::exception);
    // A failed credit reaches the caller as an exception, not as false, which would mean that the
    // reward had been claimed before.
    EXPECT_THROW(runTask(ftue().maybeAwardFirstNovel("wtr:one")), std::exception);
    EXPECT_FALSE(state().firstNovelRewardClaimed);
    EXPECT_EQ(state().coachMarksShown, "[]");
    EXPECT_EQ(balance(), 3);
}

TEST_F(FirstRunTest, TheWalletCreditsPlainReasons)
{
    // A credit of zero leaves no trace: it returns 0 and adds no entry with a delta of 0 to the
    // ledger.
    EXPECT_EQ(runTask(WalletNotifier::instance().earn("first_add_novel", 0)), 0);
    EXPECT_TRUE(ledger().isEmpty());
    // Without row 1 the credit creates it.
    exec("DELETE FROM coin_wallet");
    // A missing wallet row reads as a balance of 0, not as an error.
    EXPECT_EQ(balance(), 0);
    EXPECT_EQ(runTask(WalletNotifier::instance().earn("first_add_novel", 10)), 10);
    EXPECT_EQ(balance(), 10);
    ASSERT_EQ(ledger().size(), 1);
    // Without a reference the column stays null, which differs from an empty text.
    EXPECT_FALSE(ledger()[0].refId.has_value());
}

TEST(SocialProof, RatingsTrimAndFallBackAndReviewsParseAsTheyMay)
{
    // The arguments are the App Store rating, the Play Store rating and the reviews as JSON.
    // Ratings stay texts, so "4.75" keeps both decimals. Blank reviews give the built-in list.
    const SocialProofConfig defaults = SocialProofConfig::fromValues("4.8", "4.75", "");
    EXPECT_EQ(defaults.appStoreRating, "4.8");
    EXPECT_EQ(defaults.playStoreRating, "4.75");
    EXPECT_EQ(defaults.reviews, SocialProofConfig::builtInReviews());
    ASSERT_EQ(defaults.reviews.size(), 3);
    EXPECT_EQ(defaults.reviews[2].icon, ReviewItem::Icon::Android);
    EXPECT_EQ(defaults.reviews[2].store, "Play Store");

    // A rating of spaces only counts as blank and becomes 4.9, while " 4.7 " merely loses its
    // spaces.
    const SocialProofConfig trimmed = SocialProofConfig::fromValues("   ", " 4.7 ", "");
    EXPECT_EQ(trimmed.appStoreRating, "4.9");
    EXPECT_EQ(trimmed.playStoreRating, "4.7");
    // Each store has its own fallback: a blank Play Store rating becomes 4.95 and does not borrow
    // the 5.0 given for the App Store.
    EXPECT_EQ(SocialProofConfig::fromValues("5.0", "", "").playStoreRating, "4.95");

    // None of these holds a usable review. In the last one each entry fails on its own: no quote,
    // an empty quote, and a number in place of an object. With nothing left, the built-in reviews
    // stand in, so the slide is not left without any.
    for (const char *json : {"[]", "{\"quote\":\"x\"}", "not json", "[{\"name\":\"n\"},{\"quote\":\"\"},3]"})
        EXPECT_EQ(SocialProofConfig::fromValues("", "", QString::fromUtf8(json)).reviews, SocialProofConfig::builtInReviews())
            << json;

    // A bad field costs only that field, not the review. In the first entry "DE" becomes the key
    // "de", the empty "fr" and the numeric "es" are dropped, and the numeric name becomes empty.
    // In the second, "quotes" is a text instead of an object and is ignored.
    const QList<ReviewItem> parsed = SocialProofConfig::parseReviews(QString::fromUtf8(
        "[{\"quote\":\"Nice\",\"quotes\":{\"DE\":\"Schön\",\"fr\":\"\",\"es\":3},\"platform\":\"GOOGLE\",\"name\":7},"
        "{\"quote\":\"<b>Bold</b>\",\"quotes\":\"none\",\"platform\":\"ios\",\"store\":\"App Store\"}]"));
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].quote, "Nice");
    EXPECT_EQ(parsed[0].quotes, (QMap<QString, QString>{{"de", QString::fromUtf8("Schön")}}));
    EXPECT_EQ(parsed[0].name, "");
    EXPECT_EQ(parsed[0].store, "");
    EXPECT_EQ(parsed[0].icon, ReviewItem::Icon::Android);
    // Parsing keeps markup in a quote as it came, neither stripped nor escaped.
    EXPECT_EQ(parsed[1].quote, "<b>Bold</b>");
    EXPECT_TRUE(parsed[1].quotes.isEmpty());
    EXPECT_EQ(parsed[1].icon, ReviewItem::Icon::Apple);
    for (const char *platform : {"android", "Play", "playstore", "google"})
        EXPECT_EQ(ReviewItem::iconForPlatform(QString::fromLatin1(platform)), ReviewItem::Icon::Android) << platform;
    // Anything not recognised as Android, even an empty or unknown platform, gets the Apple icon.
    for (const char *platform : {"", "apple", "ios", "huawei"})
        EXPECT_EQ(ReviewItem::iconForPlatform(QString::fromLatin1(platform)), ReviewItem::Icon::Apple) << platform;
}

TEST(SocialProof, QuotesFollowTheLanguageThenTheCatalogueThenTheQuote)
{
    const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(L10nLocale::fromString("de"));
    const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(L10nLocale::fromString("en"));
    // The result is dereferenced unchecked, so this JSON must be one fromJson() accepts, with a
    // quote that is not empty.
    ReviewItem item = *ReviewItem::fromJson(QJsonDocument::fromJson(
        QString::fromUtf8("{\"quote\":\"Nice\",\"quotes\":{\"DE\":\"Schön\",\"fr\":\"\",\"id\":\"Bagus\"}}").toUtf8()).object());
    // The region is ignored when there is no exact entry: "de_DE" finds the quote stored under
    // "de".
    EXPECT_EQ(item.quoteFor(*german, "de_DE"), QString::fromUtf8("Schön"));
    // The empty "fr" text was dropped on parsing, and a review from JSON has no catalogue text, so
    // its own quote is used whatever catalogue is passed.
    EXPECT_EQ(item.quoteFor(*german, "fr"), "Nice");
    // "in" is the old language code for Indonesian and "id" the current one, so both have to reach
    // the same entry, with or without a region.
    EXPECT_EQ(item.quoteFor(*german, "in"), "Bagus");
    EXPECT_EQ(item.quoteFor(*german, "in_ID"), "Bagus");

    const ReviewItem builtIn = SocialProofConfig::builtInReviews().first();
    EXPECT_EQ(builtIn.quoteFor(*german, "de"), german->text(L10n::onboardingReviewQuote1));
    // Proves that the German text is a real translation. Were it equal to the English one, the
    // check above could pass without any lookup by language.
    EXPECT_NE(german->text(L10n::onboardingReviewQuote1), english->text(L10n::onboardingReviewQuote1));
    EXPECT_EQ(builtIn.quoteFor(*english, "en"), builtIn.quote);
}

TEST(SocialProof, TheWelcomeSlideShowsTheRemoteRatingsReviewsAndTheLanguageOverride)
{
    TempDataDir data;
    ScopedAppScope scope;
    // value(index) gives an empty variant when the index is out of range, so a missing review
    // shows up as a failed comparison, not as a crash.
    const auto review = [](const WelcomeSlideState &slide, int index, const char *field) {
        return slide.reviews().value(index).toMap().value(QLatin1String(field));
    };
    {
        // This slide is built before any remote values are installed, and the block ends it before
        // they arrive. The second slide is built after init() and shows the remote values.
        WelcomeSlideState defaults;
        // These are the values in force when nothing was fetched. The 4.9 and 4.95 fallbacks apply
        // only to a value that is present but blank.
        EXPECT_EQ(defaults.appStoreRating(), "4.8");
        EXPECT_EQ(defaults.playStoreRating(), "4.75");
        // The built-in three, each in the catalogue's language, with its reviewer and store.
        const QList<ReviewItem> builtIn = SocialProofConfig::builtInReviews();
        ASSERT_EQ(defaults.reviews().size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(review(defaults, i, "quote").toString(), builtIn[i].quote) << i;
            EXPECT_EQ(review(defaults, i, "name").toString(), builtIn[i].name) << i;
            EXPECT_EQ(review(defaults, i, "store").toString(), builtIn[i].store) << i;
        }
        EXPECT_FALSE(review(defaults, 0, "android").toBool());
        EXPECT_TRUE(review(defaults, 2, "android").toBool());
        // A new language re-reads the catalogue texts.
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
        EXPECT_EQ(review(defaults, 0, "quote").toString(),
                  lookupAppLocalizations(L10nLocale::fromString("de"))->text(L10n::onboardingReviewQuote1));
        // An empty language drops the choice, and the same slide returns to the English quote
        // without being rebuilt.
        CurrentLocalizations::instance().setChosenLanguage(QString());
        EXPECT_EQ(review(defaults, 0, "quote").toString(), builtIn[0].quote);
    }
    FakeRemoteClient::install({{"social_rating_appstore", "5.0"},
                               {"social_rating_playstore", ""},
                               {"social_reviews_json",
                                QString::fromUtf8("[{\"quote\":\"Nice\",\"quotes\":{\"de\":\"Schön\"},"
                                                  "\"name\":\"Ada\",\"platform\":\"google\"}]")}});
    // The fake client has to be installed before init(), which is what brings its values in.
    runTask(RemoteConfigManager::instance().init());
    WelcomeSlideState slide;
    EXPECT_EQ(slide.appStoreRating(), "5.0");
    EXPECT_EQ(slide.playStoreRating(), "4.95");
    // A usable remote list replaces the three built-in reviews; it is not added to them.
    ASSERT_EQ(slide.reviews().size(), 1);
    EXPECT_EQ(review(slide, 0, "quote").toString(), "Nice");
    EXPECT_EQ(review(slide, 0, "name").toString(), "Ada");
    EXPECT_EQ(review(slide, 0, "store").toString(), "");
    EXPECT_TRUE(review(slide, 0, "android").toBool());
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
    EXPECT_EQ(review(slide, 0, "quote").toString(), QString::fromUtf8("Schön"));
    CurrentLocalizations::instance().setChosenLanguage(QString());

    EXPECT_TRUE(slide.followsSystem());
    // The pill follows the locale override held by AppLocaleNotifier; passing nullopt below
    // removes the override again.
    runTask(AppLocaleNotifier::instance().setLocale(QStringLiteral("de")));
    EXPECT_FALSE(slide.followsSystem());
    EXPECT_EQ(slide.languageName(), "Deutsch");
    EXPECT_EQ(slide.languageFlag(), QString::fromUtf8("🇩🇪"));
    runTask(AppLocaleNotifier::instance().setLocale(std::nullopt));
    EXPECT_TRUE(slide.followsSystem());

    int opened = 0;
    // The opener is a shared slot that outlives this test, while the lambda refers to the local
    // counter. It is therefore emptied right after the call, before the counter goes out of scope.
    WelcomeSlideState::languageSheetOpener() = [&opened] { ++opened; };
    slide.openLanguageSheet();
    WelcomeSlideState::languageSheetOpener() = {};
    EXPECT_EQ(opened, 1);
}

TEST_F(FirstRunTest, TheThemeSlideWritesThroughTheNotifiersAndNothingForTheCurrentChoice)
{
    ReaderPrefsNotifier &reader = ReaderPrefsNotifier::instance();
    // Waits for the stored preferences, so that the pick below is not made while they are still
    // loading.
    runTask(reader.whenLoaded());
    runTask(reader.pickTheme("sepia"));
    ThemeSlideChoices slide;
    // Asks the slide for its cards on each call, so it reports the current selection. A key
    // without a card gives false.
    const auto cardSelected = [&slide](const QString &key) {
        for (const QVariant &card : slide.readerCards())
            if (card.toMap().value("key") == key)
                return card.toMap().value("selected").toBool();
        return false;
    };
    EXPECT_TRUE(cardSelected("sepia"));

    // The selected card tapped again, or the current app mode: no write.
    QSignalSpy readerWrites(&reader, &ReaderPrefsNotifier::prefsChanged);
    // Both spies start after the setup, so the sepia pick above is not counted and a count of 0
    // speaks for the slide's calls alone.
    QSignalSpy modeWrites(&AppThemeModeNotifier::instance(), &AppThemeModeNotifier::modeChanged);
    runTask(slide.runSelectReader("sepia"));
    slide.selectApp(AppThemeModeNotifier::instance().mode());
    EXPECT_EQ(readerWrites.count(), 0);
    EXPECT_EQ(modeWrites.count(), 0);
    slide.selectApp(AppThemeModeNotifier::System);
    EXPECT_EQ(AppThemeModeNotifier::instance().mode(), AppThemeModeNotifier::System);

    // E-ink on with sepia: the reader theme becomes "eink" and no card is selected; off again: "light".
    runTask(slide.runToggleEink(true));
    EXPECT_TRUE(AppEinkModeNotifier::instance().enabled());
    EXPECT_EQ(reader.state().theme, "eink");
    for (const QString &key : QStringList{"light", "sepia", "sage", "dark", "oled"})
        EXPECT_FALSE(cardSelected(key)) << key.toStdString();
    // The theme from before E-ink is not remembered: sepia was in use, yet switching off gives
    // "light".
    runTask(slide.runToggleEink(false));
    EXPECT_FALSE(AppEinkModeNotifier::instance().enabled());
    EXPECT_EQ(reader.state().theme, "light");

    // E-ink on, then the dark card, then e-ink off: dark stays.
    runTask(slide.runToggleEink(true));
    // Picking a card while E-ink is on replaces "eink" as the reader theme. Switching off then
    // finds another theme in place and leaves it alone.
    runTask(slide.runSelectReader("dark"));
    runTask(slide.runToggleEink(false));
    EXPECT_EQ(reader.state().theme, "dark");

    // "black" set elsewhere shows the Void card selected; tapping it picks "oled".
    runTask(reader.pickTheme("black"));
    EXPECT_TRUE(cardSelected("oled"));
    EXPECT_EQ(ThemeSlideChoices::selectedReaderCard("black"), "oled");
    // The card already looks selected, yet this tap must write. The test for an unchanged choice
    // therefore has to compare the stored theme, "black", and not the selected card.
    runTask(slide.runSelectReader("oled"));
    EXPECT_EQ(reader.state().theme, "oled");

    // A new interface language relabels the cards.
    const auto label = [&slide](const QString &key) {
        for (const QVariant &card : slide.readerCards())
            if (card.toMap().value("key") == key)
                return card.toMap().value("label").toString();
        return QString();
    };
    QSignalSpy relabelled(&slide, &ThemeSlideChoices::changed);
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
    // How many times the slide signals is left open; what matters is that views are told to read
    // the labels again.
    EXPECT_GE(relabelled.count(), 1);
    // The German words are spelled out here, so a change to these catalogue texts has to be made
    // here too.
    EXPECT_EQ(label("oled"), QStringLiteral("Leere"));
    EXPECT_EQ(label("dark"), QStringLiteral("Dunkel"));
    CurrentLocalizations::instance().setChosenLanguage(QString());
}
