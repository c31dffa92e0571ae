// The first run after the slides, through the real root view: the welcome slide shows the first reader review
// under the ratings and its language pill follows the override; skipping lands in the library with the guide and
// the first-novel quest banner, whose tap opens the add-novel sheet with its ways to browse; once the reward is
// paid the banner takes no room. Screens of the welcome and theme slides and of the library with the banner at
// 420 × 820 and 1200 × 800, light and dark, in $VELMORA_ONBOARDING_SHOTS (names beginning with "first-run-").
// Fails on any QML warning; run under xvfb-run.
#include "app/root_view.h"
#include "onboarding_view_support.h"
#include "core/database/database_service.h"
#include "core/router/app_locale.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/onboarding/domain/social_proof.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "features/onboarding/presentation/ftue_controller.h"
#include "features/onboarding/presentation/onboarding_flow.h"
#include "l10n/localizations.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The first item of that name that is shown (the library holds a banner slot in its empty state too).
QQuickItem *shownItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && shownOnScreen(root))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = shownItem(child, name))
            return found;
    return nullptr;
}

} // namespace

TEST(FirstRunViews, ThePillFollowsTheOverrideAndTheQuestBannerInvitesTheFirstNovelUntilPaid)
{
    OnboardingFreshStart fresh;
    const QString outDir = shotDirectory("VELMORA_ONBOARDING_SHOTS", QStringLiteral("onboarding-shots"));

    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 820));
    ASSERT_TRUE(onScreen.show());
    QQuickWindow &window = onScreen.window;
    const auto screen = [&onScreen] { return onScreen.screen(); };
    QQuickItem *pager = findItemByName(screen(), QStringLiteral("onboardingPager"));
    ASSERT_TRUE(pager);

    // Each store's own rating after its own mark, as configured.
    QStringList ratings, marks;
    for (const char *name : {"welcomeRating", "welcomePlayRating"}) {
        QQuickItem *store = findItemByName(screen(), QString::fromLatin1(name));
        ASSERT_TRUE(store && store->isVisible()) << name;
        ratings << store->property("rating").toString();
        marks << store->property("mark").toString();
    }
    const SocialProofConfig proof = SocialProofConfig::fromRemoteConfig(RemoteConfigManager::instance());
    EXPECT_EQ(ratings, (QStringList{proof.appStoreRating, proof.playStoreRating}));
    EXPECT_FALSE(marks.contains(QString()));
    EXPECT_NE(marks.first(), marks.last());

    // Under the ratings, the first reader review: its quote in the language in force and its reviewer and store.
    QQuickItem *quote = findItemByName(screen(), QStringLiteral("welcomeReviewQuote"));
    QQuickItem *reviewer = findItemByName(screen(), QStringLiteral("welcomeReviewer"));
    ASSERT_TRUE(quote && reviewer);
    EXPECT_TRUE(waitUntil([&] { return shownOnScreen(quote); }));
    const ReviewItem &first = proof.reviews.first();
    EXPECT_EQ(quote->property("text").toString(),
              first.quoteFor(CurrentLocalizations::instance().catalogue(),
                             CurrentLocalizations::instance().effectiveLocale().toString()));
    EXPECT_EQ(reviewer->property("label").toString(), first.name + QString::fromUtf8(" · ") + first.store);

    // The reviews take turns without moving the page: the quote box keeps the height of the longest quote.
    QQuickItem *review = findItemByName(screen(), QStringLiteral("welcomeReview"));
    QQuickItem *quoteBox = findItemByName(screen(), QStringLiteral("welcomeReviewBox"));
    ASSERT_TRUE(review && quoteBox);
    const qreal boxHeight = quoteBox->height();
    EXPECT_GT(boxHeight, 0);
    review->setProperty("turnMs", 50);
    const ReviewItem &second = proof.reviews.value(1);
    EXPECT_TRUE(waitUntil([&] { return reviewer->property("label").toString().startsWith(second.name); }))
        << reviewer->property("label").toString().toStdString();
    EXPECT_NE(quote->property("text").toString(), first.quote);
    EXPECT_EQ(quoteBox->height(), boxHeight);
    review->setProperty("turnMs", 8000);

    // The pill: the system default, then the override's flag and native name.
    QQuickItem *pill = findItemByName(screen(), QStringLiteral("welcomeLanguagePill"));
    ASSERT_TRUE(pill);
    // Its press ripple is clipped to the stadium.
    QQuickItem *pillRipple = findItemByName(pill, QStringLiteral("welcomePillRipple"));
    ASSERT_TRUE(pillRipple);
    EXPECT_EQ(pillRipple->property("clipRadius").toReal(), pill->height() / 2);
    const auto pillText = [&] {
        QQuickItem *row = pill->property("contentItem").value<QQuickItem *>();
        QStringList texts;
        for (QQuickItem *child : row->childItems().first()->childItems())
            if (child->isVisible() && !child->property("text").toString().isEmpty() && child->property("name").isNull())
                texts << child->property("text").toString();
        return texts.join(' ');
    };
    EXPECT_TRUE(pillText().contains("System default")) << pillText().toStdString();
    runTask(AppLocaleNotifier::instance().setLocale(QStringLiteral("de")));
    EXPECT_TRUE(waitUntil([&] { return pillText().contains("Deutsch"); })) << pillText().toStdString();
    runTask(AppLocaleNotifier::instance().setLocale(std::nullopt));
    EXPECT_TRUE(waitUntil([&] { return pillText().contains("System default"); })) << pillText().toStdString();

    struct Look {
        const char *name;
        AppThemeModeNotifier::Mode mode;
    };
    const Look looks[] = {{"light", AppThemeModeNotifier::Light}, {"dark", AppThemeModeNotifier::Dark}};
    const QSize sizes[] = {{420, 820}, {1200, 800}};
    for (const Look &look : looks) {
        AppThemeModeNotifier::instance().setMode(look.mode);
        for (const QSize &size : sizes) {
            window.resize(size);
            for (int index : {0, 1}) {
                pager->setProperty("currentIndex", index);
                settleForShot(index == 0 ? 2600 : 1500);
                saveShot(window, QStringLiteral("%1/first-run-%2-%3x%4-%5.png")
                                     .arg(outDir, index == 0 ? QStringLiteral("welcome") : QStringLiteral("theme"))
                                     .arg(size.width()).arg(size.height()).arg(QLatin1String(look.name)));
            }
        }
    }
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);

    // Skip into the library: the guide is on the shelf and the quest banner above it.
    auto *flow = screen()->findChild<OnboardingFlow *>();
    ASSERT_TRUE(flow);
    runTask(flow->runComplete(true));
    ASSERT_TRUE(waitUntil([&] { return findItemByName(onScreen.view.rootItem(), QStringLiteral("libraryScreen")) != nullptr; }));
    const auto banner = [&] { return shownItem(onScreen.view.rootItem(), QStringLiteral("firstNovelQuestBanner")); };
    ASSERT_TRUE(waitUntil([&] { return banner() != nullptr && banner()->height() > 40; }));
    for (const Look &look : looks) {
        AppThemeModeNotifier::instance().setMode(look.mode);
        for (const QSize &size : sizes) {
            window.resize(size);
            settleForShot(700);
            saveShot(window, QStringLiteral("%1/first-run-library-%2x%3-%4.png")
                                 .arg(outDir).arg(size.width()).arg(size.height()).arg(QLatin1String(look.name)));
        }
    }
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    window.resize(420, 820);
    QTest::qWait(400);

    // Its tap opens the add-novel sheet as a dialog with its ways to browse, not the library's add panel.
    QQuickItem *library = findItemByName(onScreen.view.rootItem(), QStringLiteral("libraryScreen"));
    ASSERT_TRUE(library);
    QObject *panel = library->findChild<QObject *>(QStringLiteral("libraryAddPanel"));
    ASSERT_TRUE(panel);
    // Back at 420 px the narrow layout shows the banner again once it has been laid out, which a slow build
    // (the sanitizers) does not always finish within the fixed wait above.
    ASSERT_TRUE(waitUntil([&] { return banner() != nullptr; }));
    const QPointF centre = banner()->mapToScene(QPointF(banner()->width() / 2, banner()->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    const auto sheet = [&] { return onScreen.view.rootItem()->property("addNovelSheet").value<QObject *>(); };
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->property("opened").toBool(); }));
    EXPECT_TRUE(sheet()->property("showBrowseOption").toBool());
    EXPECT_FALSE(panel->property("opened").toBool());
    ASSERT_TRUE(waitUntil([&] { return shownItem(window.contentItem(), QStringLiteral("addNovelHintContent")) != nullptr; }));
    QMetaObject::invokeMethod(sheet(), "close");
    EXPECT_TRUE(waitUntil([&] { return !sheet()->property("visible").toBool(); }));

    // Paid: the banner goes for good.
    EXPECT_TRUE(runTask(FtueController::instance().maybeAwardFirstNovel(QStringLiteral("local:welcome"))));
    EXPECT_TRUE(waitUntil([&] { return banner() == nullptr; }));

    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}

TEST(FirstRunViews, TheWelcomeHeadlineKeepsItsSizeInShortWindows)
{
    OnboardingFreshStart fresh;
    MessageCollector collector;
    OnboardingOnScreen onScreen(QSize(420, 560));
    ASSERT_TRUE(onScreen.show());
    for (const QSize size : {QSize(420, 560), QSize(1200, 599), QSize(1200, 800)}) {
        onScreen.window.resize(size);
        QQuickItem *title = findItemByName(onScreen.screen(), QStringLiteral("welcomeTitle"));
        ASSERT_TRUE(title);
        EXPECT_TRUE(waitUntil([&] { return onScreen.window.height() == size.height(); }));
        EXPECT_EQ(title->property("size").toReal(), 38) << size.width() << "x" << size.height();
    }
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}
