/*
 * Tests the models behind the name-effect picker and the wardrobe, with the clocks, slots and size
 * helpers they lean on, without any window. Saves and wears go through ManualSaves, a coroutine
 * that stays suspended until the test calls finish(), so a test can look at the state while a
 * request is under way and then choose success or refusal. Results that arrive on a later turn of
 * the event loop are awaited with waitUntil, while those checked directly are expected at once.
 */
#include "core/config/preference_store.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/clocks/name_effects_mode.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/painting/avatar_art.h"
#include "features/cosmetics/painting/cosmetics_slot.h"
#include "features/cosmetics/ui/name_effect_picker_model.h"
#include "features/cosmetics/ui/wardrobe_model.h"
#include "l10n/app_localizations.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order, so the app scope goes while its data directory is still
// there.
struct UiFixture : ::testing::Test {
    TempDataDir dataDir;
    ScopedAppScope scope;
};

// A save the test answers by hand: each call waits until `finish` is called.
class ManualSaves : public QObject
{
    Q_OBJECT
public:
    QStringList sent;
    // Read when a waiting call resumes, not when it starts, so it may be set after save() but
    // before finish(). It covers one answer and then resets.
    bool failNext = false;
    QCoro::Task<> save(QString id)
    {
        // A QCoro task runs at once up to its first suspension, so the id is listed by the time
        // save() returns its task.
        sent.append(id);
        auto finishing = nextSignalOrGone(this, &ManualSaves::finished);
        if (!co_await finishing)
            throw std::runtime_error("the fake went");
        if (failNext) {
            failNext = false;
            throw std::runtime_error("refused");
        }
    }
    // One emission resumes every call waiting at that moment and is not kept for later ones, so
    // the call to be answered must have begun first.
    void finish() { emit finished(); }
signals:
    void finished();
};

} // namespace

TEST(NameEffectsModeNames, ExactNamesElseAuto)
{
    const struct {
        std::optional<QString> name;
        NameEffectsMode mode;
    } cases[] = {{QStringLiteral("auto"), NameEffectsMode::automatic}, {QStringLiteral("still"), NameEffectsMode::still},
                 {QStringLiteral("off"), NameEffectsMode::off},        {QStringLiteral("Still"), NameEffectsMode::automatic},
                 {QStringLiteral("{\"x\":1}"), NameEffectsMode::automatic}, {QString(), NameEffectsMode::automatic},
                 {std::nullopt, NameEffectsMode::automatic}};
    // A capital letter, a null string and no value at all fall back to automatic: names are
    // matched exactly, with no error for a bad one.
    for (const auto &c : cases)
        EXPECT_EQ(nameEffectsModeFromName(c.name), c.mode) << c.name.value_or("<none>").toStdString();
    // The names written to the preferences must read back as the same mode.
    for (NameEffectsMode mode : {NameEffectsMode::automatic, NameEffectsMode::still, NameEffectsMode::off})
        EXPECT_EQ(nameEffectsModeFromName(nameEffectsModeName(mode)), mode);
}

TEST_F(UiFixture, ModeStartsAutoThenReadsTheStoredOneAndFeedsTheGovernor)
{
    // Stored before the clocks are first asked for in this test, so the value is there when the
    // mode is read.
    AppScope::instance().prefs().setString(QStringLiteral("name_effects_mode"), QStringLiteral("still"));
    CosmeticsClocks &clocks = CosmeticsClocks::instance();
    // The stored mode is not applied within this first call; automatic stands until the loop has
    // turned.
    EXPECT_EQ(clocks.nameEffectsMode().mode(), NameEffectsMode::automatic);
    ASSERT_TRUE(waitUntil([&] { return clocks.nameEffectsMode().mode() == NameEffectsMode::still; }));
    EXPECT_EQ(clocks.nameEffectLevel().mode(), NameEffectsMode::still);

    // A choice made by hand needs no wait: the governor and the stored name are both checked
    // straight after it.
    clocks.nameEffectsMode().set(NameEffectsMode::off);
    EXPECT_EQ(clocks.nameEffectLevel().mode(), NameEffectsMode::off);
    EXPECT_EQ(AppScope::instance().prefs().getString(QStringLiteral("name_effects_mode")), QStringLiteral("off"));
}

TEST_F(UiFixture, StoredModeOfAnotherShapeReadsAuto)
{
    AppScope::instance().prefs().setInt(QStringLiteral("name_effects_mode"), 7);
    NameEffectsModeNotifier notifier;
    notifier.set(NameEffectsMode::still);
    // set() has written a name over the number, so the number is put back for the fresh notifier
    // to meet.
    AppScope::instance().prefs().setInt(QStringLiteral("name_effects_mode"), 7);
    NameEffectsModeNotifier fresh;
    fresh.load();
    EXPECT_EQ(fresh.mode(), NameEffectsMode::automatic);
    // A choice made before the stored value was read is kept.
    QTest::qWait(5);
    settleUntil([&] { return notifier.mode() == NameEffectsMode::still; });
    EXPECT_EQ(notifier.mode(), NameEffectsMode::still);
}

TEST_F(UiFixture, PickerSendsTheFirstAndTheLastOfABurst)
{
    // Declared before the picker so that it outlives it: the sender holds a reference to it.
    ManualSaves saves;
    NameEffectPickerModel picker;
    picker.setSender([&](QString id) { return saves.save(id); });
    picker.pick(QStringLiteral("storm"));
    picker.pick(QStringLiteral("frost"));
    picker.pick(QStringLiteral("ember"));
    EXPECT_EQ(picker.selectedId(), QStringLiteral("ember"));
    // While storm is unanswered the later taps only replace the pending choice, so frost is never
    // sent and ember goes out next.
    EXPECT_EQ(saves.sent, QStringList{QStringLiteral("storm")});
    saves.finish();
    ASSERT_TRUE(waitUntil([&] { return saves.sent.size() == 2; }));
    EXPECT_EQ(saves.sent, (QStringList{QStringLiteral("storm"), QStringLiteral("ember")}));
    saves.finish();
    // Waiting here also lets the last save finish before the objects it uses are destroyed.
    ASSERT_TRUE(waitUntil([&] { return !picker.saving(); }));
    EXPECT_EQ(saves.sent.size(), 2);
}

TEST_F(UiFixture, PickerNoneSendsEmptyAndAFailureFallsBack)
{
    ManualSaves saves;
    NameEffectPickerModel picker;
    picker.setSender([&](QString id) { return saves.save(id); });
    QSignalSpy failed(&picker, &NameEffectPickerModel::saveFailed);
    picker.pick(QString());
    // None travels as one empty id, which is different from sending nothing.
    EXPECT_EQ(saves.sent, QStringList{QString()});
    saves.finish();
    ASSERT_TRUE(waitUntil([&] { return !picker.saving(); }));
    EXPECT_EQ(failed.count(), 0);

    // A failure followed by a newer tap sends the newer choice and shows nothing.
    saves.failNext = true;
    picker.pick(QStringLiteral("frost"));
    picker.pick(QStringLiteral("sakura"));
    saves.finish();
    // The count runs on from the empty pick above: none, frost, sakura. Frost was refused, but
    // sakura was already chosen, so the refusal stays silent.
    ASSERT_TRUE(waitUntil([&] { return saves.sent.size() == 3; }));
    EXPECT_EQ(saves.sent.last(), QStringLiteral("sakura"));
    EXPECT_EQ(failed.count(), 0);
    // A failure with nothing newer shows the message and the profile's effect again.
    saves.failNext = true;
    saves.finish();
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_FALSE(picker.saving());
    EXPECT_EQ(picker.selectedId(), QString());
    // An unknown id is none.
    picker.pick(QStringLiteral("auroraVeil"));
    // The previous entry was sakura, so an empty last entry shows that a new save went out for the
    // unknown id.
    EXPECT_EQ(saves.sent.last(), QString());
    saves.finish();
    // The answered save resumes on a later turn of the loop: before the saves and the picker go.
    ASSERT_TRUE(waitUntil([&] { return !picker.saving(); }));
}

TEST(WardrobeGrid, ColumnsAndCells)
{
    // The cells share what is left after gaps of 8: at 200 wide, 3 columns leave 200 - 16 = 184,
    // or 61.33 apiece. At 728 the cap decides: 7 columns fit under 12, but a cap of 6 widens the
    // cells to (728 - 40) / 6 = 114.67.
    const struct {
        double width;
        int max;
        int columns;
        double cell;
    } cases[] = {{200, 12, 3, 61.33}, {2000, 12, 12, 159.33}, {2000, 6, 6, 326.67}, {728, 12, 7, 97.14}, {728, 6, 6, 114.67}};
    for (const auto &c : cases) {
        const int columns = wardrobeGridColumns(c.width, c.max);
        EXPECT_EQ(columns, c.columns) << c.width;
        EXPECT_NEAR(wardrobeCellWidth(c.width, columns), c.cell, 0.01) << c.width;
    }
}

TEST(AvatarArtSizes, DecodePixels)
{
    // Size times ratio, held within bounds: 20 x 1 is raised to 32, 100 x 2 is lowered to 160, and
    // 40 x 1.5 = 60 passes unchanged.
    EXPECT_EQ(avatarArtPx(20, 1), 32);
    EXPECT_EQ(avatarArtPx(100, 2), 160);
    EXPECT_EQ(avatarArtPx(40, 1.5), 60);
    EXPECT_EQ(avatarArtPx(40, 0), 80); // no ratio counts 2
}

TEST_F(UiFixture, SeventhCosmeticsHolderHasNoFullSlotUntilOneLeaves)
{
    std::vector<std::unique_ptr<CosmeticsSlot>> holders;
    for (int i = 0; i < 7; ++i) {
        holders.push_back(std::make_unique<CosmeticsSlot>());
        holders.back()->setWanted(true);
        // Taken after the turn, never while bindings are evaluated.
        EXPECT_FALSE(holders.back()->holding());
        // Waiting inside the loop fixes the order in which the holders join, which decides who
        // gets a full slot.
        ASSERT_TRUE(waitUntil([&] { return holders.back()->holding(); }));
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(holders[i]->fullSlot()) << i;
    EXPECT_FALSE(holders[6]->fullSlot());
    // Letting go frees a full slot, and the waiting seventh holder moves up without asking again.
    holders[0]->setWanted(false);
    ASSERT_TRUE(waitUntil([&] { return holders[6]->fullSlot(); }));
    EXPECT_FALSE(holders[0]->holding());
    EXPECT_EQ(CosmeticsClocks::instance().cosmeticsClock().holderCount(), 6);
    // Destroying a holder releases it at once, so the count is checked without a wait.
    holders.clear();
    EXPECT_EQ(CosmeticsClocks::instance().cosmeticsClock().holderCount(), 0);
}

namespace {
// The model is declared last and so destroyed first, while the profile, list and gate its
// callbacks reach through `this` still exist.
struct WardrobeFixture : UiFixture {
    std::optional<Profile> profile = Profile{};
    bool guest = false;
    // Avatar first, then frame. No value leaves that kind as it is; an empty string takes it off.
    QList<std::pair<std::optional<QString>, std::optional<QString>>> wears;
    ManualSaves gate;
    std::unique_ptr<WardrobeModel> model;

    void SetUp() override
    {
        model = std::make_unique<WardrobeModel>();
        model->setProfileReader([this] { return profile; });
        model->setGuestReader([this] { return guest; });
        model->setWearer([this](std::optional<QString> avatar, std::optional<QString> frame) -> QCoro::Task<> {
            // Noted before the wait, so a test can see the request while it is still unanswered.
            wears.append({avatar, frame});
            // The gate serves only to hold the request, so its id does not matter. If it throws,
            // the lines below are skipped and the profile stays as it was.
            auto waiting = gate.save(QString());
            co_await waiting;
            if (profile) {
                if (avatar)
                    profile->shownAvatar = *avatar;
                if (frame)
                    profile->shownFrame = *frame;
            }
        });
        const CosmeticIds &ids = cosmeticIds();
        QList<CosmeticItem> items{{QStringLiteral("frame_pearls"), CosmeticKind::frame},
                                  {QStringLiteral("frame_unknown_x"), CosmeticKind::frame}};
        QStringList setIds;
        for (const QString &id : ids.kinds.order) {
            if (ids.isAvatar(id) && setIds.size() < 9) {
                items.append({id, CosmeticKind::avatar});
                setIds.append(id);
            }
        }
        // Nine avatars the program knows plus three it does not make a set that lists 12 ids, of
        // which 9 have catalogue items.
        setIds << QStringLiteral("a_missing1") << QStringLiteral("a_missing2") << QStringLiteral("a_missing3");
        CosmeticsCatalog catalog(items, {{QStringLiteral("set_test"), setIds}});
        model->setCatalogLoader([catalog]() -> QCoro::Task<CosmeticsCatalog> { co_return catalog; });
        model->reload();
        ASSERT_TRUE(waitUntil([&] { return model->state() == QStringLiteral("data"); }));
    }
};
} // namespace

TEST_F(WardrobeFixture, NothingWornHighlightsNone)
{
    const QVariantList tiles = model->yours();
    ASSERT_FALSE(tiles.isEmpty());
    // The None tile comes first and has an empty id.
    const QVariantMap none = tiles.first().toMap();
    EXPECT_EQ(none.value("id").toString(), QString());
    EXPECT_TRUE(none.value("wearing").toBool());
    EXPECT_TRUE(none.value("selected").toBool());
    EXPECT_EQ(model->status(), QStringLiteral("Nothing worn"));
    {
        // A language chosen while the wardrobe stays in the stack: its status line is worded again.
        QSignalSpy changed(model.get(), &WardrobeModel::changed);
        // The language is shared by the whole process, so it is put back before the expectations
        // are checked.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = model->status();
        CurrentLocalizations::instance().setChosenLanguage(was);
        // A lower bound, since putting the old language back may signal as well.
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(french, QStringLiteral("Rien de porté"));
    }
    // Only frames the painter draws are offered.
    QStringList ids;
    for (const QVariant &t : tiles)
        ids << t.toMap().value("id").toString();
    EXPECT_TRUE(ids.contains(QStringLiteral("frame_pearls")));
    EXPECT_FALSE(ids.contains(QStringLiteral("frame_unknown_x")));
}

TEST_F(WardrobeFixture, SetCaptionCountsListedIdsAndTilesTheKnownOnes)
{
    model->setAvatarTab(true);
    const QVariantList sets = model->sets();
    ASSERT_EQ(sets.size(), 1);
    const QVariantMap set = sets.first().toMap();
    // The caption counts the 12 listed ids, while the tiles below leave out the three with no
    // catalogue item.
    EXPECT_EQ(set.value("caption").toString(), QStringLiteral("12 avatars · the whole set"));
    EXPECT_EQ(set.value("tiles").toList().size(), 9);
}

TEST_F(WardrobeFixture, GuestTryOffersSignIn)
{
    guest = true;
    model->tryOn(QStringLiteral("frame_pearls"));
    EXPECT_TRUE(model->actionShown());
    EXPECT_TRUE(model->actionSignsIn());
    EXPECT_EQ(model->actionLabel(), QStringLiteral("Sign in"));
    QSignalSpy signIn(model.get(), &WardrobeModel::signInRequested);
    // For a guest the same action asks for sign-in and never reaches the wearer.
    model->act();
    EXPECT_EQ(signIn.count(), 1);
    EXPECT_TRUE(wears.isEmpty());
    // Taking nothing off is not offered to a guest.
    model->tryOn(QString());
    // With a frame worn, choosing None becomes a trial with its own label, though the action stays
    // disabled for a guest.
    profile->shownFrame = QStringLiteral("frame_pearls");
    model->tryOn(QString());
    EXPECT_EQ(model->actionLabel(), QStringLiteral("Take off"));
    EXPECT_FALSE(model->actionEnabled());
}

TEST_F(WardrobeFixture, TryWearAndASecondTapIgnored)
{
    model->tryOn(QStringLiteral("frame_pearls"));
    EXPECT_EQ(model->status(), QStringLiteral("Trying: ") + cosmeticName(AppLocalizations::of(), "frame_pearls", cosmeticIds()));
    EXPECT_EQ(model->previewFrame(), QStringLiteral("frame_pearls"));
    EXPECT_EQ(model->actionLabel(), QStringLiteral("Wear"));
    model->act();
    // The first request is still held by the gate, so this tap must not add a second wear.
    model->act();
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(wears.size(), 1);
    // A trial on the frames tab leaves the avatar without a value, so the worn avatar is not
    // touched.
    EXPECT_EQ(wears.first().first, std::nullopt);
    EXPECT_EQ(wears.first().second, QStringLiteral("frame_pearls"));
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return !model->busy(); }));
    // The wearer has written the frame to the profile by now, so the status can pass from the
    // trial to what is worn.
    EXPECT_FALSE(model->trying());
    EXPECT_TRUE(model->status().startsWith(QStringLiteral("Wearing · ")));
    // Tapping the worn frame ends the trial instead of trying it.
    model->tryOn(QStringLiteral("frame_pearls"));
    EXPECT_FALSE(model->trying());
    // None while a frame is worn takes it off.
    model->tryOn(QString());
    EXPECT_EQ(model->status(), QStringLiteral("Trying: None"));
    EXPECT_EQ(model->previewFrame(), QString());
    EXPECT_EQ(model->actionLabel(), QStringLiteral("Take off"));
    model->act();
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return !model->busy(); }));
    // An empty string, not a missing value: the frame is to be removed rather than left alone.
    EXPECT_EQ(wears.last().second, QString());
}

TEST_F(WardrobeFixture, TrialsOfBothTabsShowTogether)
{
    model->tryOn(QStringLiteral("frame_pearls"));
    model->setAvatarTab(true);
    // Index 0 is the None tile, so 1 is the first real avatar.
    const QString avatar = model->yours().at(1).toMap().value("id").toString();
    model->tryOn(avatar);
    EXPECT_EQ(model->previewFrame(), QStringLiteral("frame_pearls"));
    EXPECT_EQ(model->previewAvatar(), avatar);
    EXPECT_EQ(model->actionSubtitle(), QStringLiteral("Animated avatar"));
    // One stop drops the trials of both tabs, though only the avatars tab is showing.
    model->stopTrying();
    EXPECT_EQ(model->previewFrame(), QString());
    EXPECT_EQ(model->previewAvatar(), QString());
}

TEST_F(WardrobeFixture, FailedWearKeepsTheTrial)
{
    QSignalSpy failed(model.get(), &WardrobeModel::wearFailed);
    model->tryOn(QStringLiteral("frame_pearls"));
    // Refuses the coming wear: the gate throws on finish(), and the model must turn that into one
    // signal and leave the busy state.
    gate.failNext = true;
    model->act();
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return !model->busy(); }));
    EXPECT_EQ(failed.count(), 1);
    // The trial survives, so the user can try the same wear again.
    EXPECT_TRUE(model->trying());
}

#include "cosmetics_ui_test.moc"
