// The shelf's banners, toolbar facts, desktop pane rows, finished prompt and covers-per-row popover placement.
#include "features/auth/domain/account_state.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_settings.h"
#include "features/library/presentation/providers/library_banners.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/screens/finished_prompt.h"
#include "features/library/presentation/screens/library_shelf_controller.h"
#include "library_fixture.h"
#include "support/wait_until.h"

#include <QTest>

namespace {

// Fills the offer by position: version, address, label, button text, style. Style and version are
// the parts tests vary; the other strings are fixed so that labels and addresses can be compared
// exactly.
OptionalUpdateOffer offer(const QString &style, const QString &version = QStringLiteral("2.4.0"))
{
    return OptionalUpdateOffer{version, QStringLiteral("https://example.com/get"), QStringLiteral("Update available"),
                               QStringLiteral("Update"), style};
}

} // namespace

TEST(LibraryBannersTest, updateBannerFollowsTheOfferAndItsDismissal)
{
    ScopedAppScope scope;
    LibraryBanners &banners = LibraryBanners::instance();
    EXPECT_FALSE(banners.showUpdate());

    // The rows run on one banners object, so each offer replaces the one before it. "both" stands
    // last, which leaves a visible banner for the label checks after the loop.
    const struct { QString style; bool shown; } styles[] = {{"popup", false}, {"banner", true}, {"both", true}};
    for (const auto &row : styles) {
        banners.setUpdateOffer(offer(row.style));
        EXPECT_EQ(banners.showUpdate(), row.shown) << row.style.toStdString();
    }
    // The label is the offer's text, then " · v" and the version. With an empty version the
    // separator and the "v" go too, so no bare "v" is left behind.
    EXPECT_EQ(banners.updateLabel(), QStringLiteral("Update available · v2.4.0"));
    banners.setUpdateOffer(offer("banner", QString()));
    EXPECT_EQ(banners.updateLabel(), QStringLiteral("Update available"));

    QStringList calls;
    // Both actions write to one list, so the comparison also fixes their order: the reminder runs
    // first, then the opener with the offer's address.
    banners.setUpdateActions({[&] { calls << "remind"; }, [&](const QString &url) { calls << url; }});
    banners.openUpdate();
    EXPECT_EQ(calls, (QStringList{"remind", "https://example.com/get"}));

    banners.dismissUpdate();
    EXPECT_FALSE(banners.showUpdate());
    // "both" showed the banner earlier in this test, so only the dismissal can be hiding it now.
    banners.setUpdateOffer(offer("both"));
    EXPECT_FALSE(banners.showUpdate()) << "a dismissal lasts for the run";
    banners.setUpdateOffer(std::nullopt);
    EXPECT_FALSE(banners.showUpdate());
}

TEST(LibraryBannersTest, guestBannerShowsUntilSignedInOrDismissed)
{
    ScopedAppScope scope;
    LibraryBanners &banners = LibraryBanners::instance();
    AccountStateSource &account = AccountStateSource::instance();
    EXPECT_TRUE(banners.showGuestSync()) << "while the account state is loading";
    AppAuthState guest;
    // The guest keeps the default isGuest and only has its state marked as loaded. The member is
    // copied from it, so the two differ in being signed in, not in loading.
    guest.loaded = true;
    AppAuthState member = guest;
    member.isGuest = false;
    member.userId = QStringLiteral("u1");
    account.setState(guest);
    EXPECT_TRUE(banners.showGuestSync());
    account.setState(member);
    EXPECT_FALSE(banners.showGuestSync()) << "signed in";
    // Going back to a guest makes the banner due again; otherwise the last check would pass
    // through the sign-in rather than the dismissal.
    account.setState(guest);
    banners.dismissGuestSync();
    EXPECT_FALSE(banners.showGuestSync());
}

// Every shelf view draws a status with these colours and icons.
TEST(RibbonLook, eachStatusHasItsColourAndIcon)
{
    const struct { ReadingStatus status; unsigned colour; const char *icon; } looks[] = {
        {ReadingStatus::reading, 0xFF7FB77E, "play_arrow"},     {ReadingStatus::marinating, 0xFFE0894A, "hourglass_bottom"},
        {ReadingStatus::plan, 0xFF7C9BD6, "schedule"},          {ReadingStatus::finished, 0xFFD4A574, "check"},
        {ReadingStatus::dropped, 0xFFD0685E, "close"},
    };
    for (const auto &look : looks) {
        EXPECT_EQ(ReadingStatuses::colour(look.status), look.colour) << ReadingStatuses::id(look.status).toStdString();
        EXPECT_EQ(ReadingStatuses::iconName(look.status), QLatin1String(look.icon));
    }
}

// The arguments work as window width, button left, button width and right-to-left; the result is
// the popover's left relative to the button's. For a button at 900, 32 - 348 = -316 puts the
// 348-wide popover at 584, ending at 932 like the button.
TEST(ColumnsPopover, staysSixteenFromTheWindowEdges)
{
    // The popover's right edge lines up with the button's...
    EXPECT_DOUBLE_EQ(columnsPopoverOffset(1400, 900, 32, false), 32 - 348);
    // ...unless that would cross the left edge (pushed to 16) or the right edge (ends 16 before it).
    EXPECT_DOUBLE_EQ(columnsPopoverOffset(1400, 40, 32, false), 16 - 40);
    // The furthest left edge allowed is 420 - 16 - 348 = 56, which is 334 left of the button at
    // 390. Right to left negates the offset, so the result is +334.
    EXPECT_DOUBLE_EQ(columnsPopoverOffset(420, 390, 32, true), -((420 - 16 - 348) - 390.0));
    // Right to left: left edges line up, the offset negated.
    EXPECT_DOUBLE_EQ(columnsPopoverOffset(1400, 600, 32, true), -0.0);
    // The radius steps between 4 and 5: 4 still gives 1.2, while 5 and 10 give 0.8. Both sides of
    // the step are pinned.
    EXPECT_DOUBLE_EQ(miniGridCornerRadius(10), 0.8);
    EXPECT_DOUBLE_EQ(miniGridCornerRadius(4), 1.2);
    EXPECT_DOUBLE_EQ(miniGridCornerRadius(5), 0.8);
}

namespace {

class ShelfChrome : public LibraryFixture
{
protected:
    // Returns a controller whose first load is over. A timeout is only recorded with EXPECT, since
    // GoogleTest's fatal assertions cannot be used in a function that returns a value.
    std::unique_ptr<LibraryShelfController> open()
    {
        auto controller = std::make_unique<LibraryShelfController>(db(), service());
        EXPECT_TRUE(waitUntil([&] { return controller->state() != QLatin1String("loading"); }));
        QTest::qWait(30);
        return controller;
    }
    // Overwrites all three columns at once. NULLIF turns an empty text into NULL, so passing ""
    // clears a custom or reading status set earlier; the plain status is stored as given.
    void setNovel(const QString &key, const QString &status, const QString &customStatus, const QString &readingStatus)
    {
        runTask(db().execute(QStringLiteral("UPDATE novels SET status = ?, custom_status = NULLIF(?, ''), "
                                            "reading_status = NULLIF(?, '') WHERE novel_key = ?"),
                             {status, customStatus, readingStatus, key}));
    }
};

} // namespace

TEST_F(ShelfChrome, guestBannerNeedsAServerNovelAndToolbarNamesTheShelf)
{
    addNovel("local:welcome", "Welcome");
    auto c = open();
    EXPECT_FALSE(c->guestSyncRelevant()) << "only local novels";
    // A key starting with "local:" did not make syncing relevant; this one, without the prefix,
    // does as soon as the controller hears of the new row.
    addNovel("srv", "From a source");
    EXPECT_TRUE(waitUntil([&] { return c->guestSyncRelevant(); }));

    // With books in the sidebar the title itself names the kind and the capsule stays empty.
    // Without them the title is the general "Library", so the capsule has to tell that only novels
    // show.
    LibraryShelfKindNotifier::setSidebarHasBooks([] { return true; });
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::novels);
    EXPECT_EQ(c->toolbarTitle(), QStringLiteral("Novels"));
    EXPECT_EQ(c->toolbarCapsule(), QString());
    LibraryShelfKindNotifier::setSidebarHasBooks({});
    EXPECT_EQ(c->toolbarTitle(), QStringLiteral("Library"));
    EXPECT_EQ(c->toolbarCapsule(), QStringLiteral("Web novels only"));
    // The kind lives in a shared notifier, so the filter's reset is seen there too, and the
    // capsule empties with it.
    c->filters()->showAllKinds();
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), LibraryShelfKind::all);
    EXPECT_EQ(c->toolbarCapsule(), QString());
}

TEST_F(ShelfChrome, paneRowsHoldTheWholeShelfFeaturedIncluded)
{
    addNovel("a", "Alpha", 30);
    addNovel("b", "Beta", 20);
    setProgress("a", 3);
    auto c = open();
    // Waits until a novel is featured, because a featured novel leaves the shelf's own items.
    // Without one the row check below would prove nothing about the pane keeping it.
    ASSERT_TRUE(waitUntil([&] { return c->featured().contains("key"); }));
    QStringList keys;
    for (const QVariant &row : c->shelfRows())
        keys << row.toMap().value("key").toString();
    EXPECT_EQ(keys, (QStringList{"a", "b"}));
    c->filters()->setSearchQuery("bet");
    EXPECT_EQ(c->shelfRows().size(), 2) << "the pane ignores the shelf's search";
    // value() gives a default for a missing entry, so a signal that was not sent fails the
    // comparison instead of reading outside the list.
    QSignalSpy go(c.get(), &LibraryShelfController::goRequested);
    c->goToNovel("b");
    EXPECT_EQ(go.value(0).value(0).toString(), QStringLiteral("/novel/b"));
}

TEST_F(ShelfChrome, finishedPromptShowsForACompletedUnfinishedNovelUntilMarkedOrDismissed)
{
    addNovel("done", "Done Tale");
    addNovel("going", "Ongoing Tale");
    addNovel("custom", "Custom Tale");
    setNovel("done", "completed", "", "");
    setNovel("going", "ongoing", "", "");
    setNovel("custom", "ongoing", "completed", "");
    // Builds a separate model for each call and waits until its facts are known. Otherwise a
    // prompt that is hidden could just be one that has not loaded yet.
    const auto prompt = [&](const QString &key) {
        auto model = std::make_unique<FinishedPromptModel>(db(), service());
        model->setNovelKey(key);
        EXPECT_TRUE(waitUntil([&] { return model->facts().known; })) << key.toStdString();
        return model;
    };
    auto done = prompt("done");
    EXPECT_TRUE(done->shown());
    EXPECT_EQ(done->title(), QStringLiteral("Done Tale"));
    EXPECT_FALSE(prompt("going")->shown()) << "an ongoing novel never asks";
    auto custom = prompt("custom");
    EXPECT_TRUE(custom->shown()) << "the display status counts";

    done->markFinished();
    EXPECT_TRUE(waitUntil([&] { return !done->shown(); }));
    // The empty last argument sets reading_status back to NULL. The same model must notice the
    // database change and show itself again, without being given the key anew.
    setNovel("done", "completed", "", "");
    EXPECT_TRUE(waitUntil([&] { return done->shown(); })) << "clearing the status asks again";

    custom->dismiss();
    EXPECT_FALSE(custom->shown());
    EXPECT_TRUE(done->shown()) << "a dismissal is per novel";
    // A new model for the same key is hidden as well, so the dismissal is kept outside the model
    // that received it.
    EXPECT_FALSE(prompt("custom")->shown()) << "and lasts for the run";

    // A key without a novel offers no event that says "still hidden", so the 100 ms give a wrong
    // prompt time to appear before the check.
    FinishedPromptModel unknown(db(), service());
    unknown.setNovelKey("missing");
    QTest::qWait(100);
    settleUntil([&] { return !(unknown.shown()); });
    EXPECT_FALSE(unknown.shown());
}
