/*
 * Checks two readers of cosmetics JSON and the rules built on them. CosmeticIds holds the id lists
 * of the bundled asset, while CosmeticsCatalog holds the richer rows the service sends; they
 * differ in what they tolerate, so their expectations are not interchangeable. Parsed ids then
 * feed the display names and the choice of what the user's own profile wears. Artwork addresses
 * depend on a stored preference, and the repository test runs against a fake server, so those
 * tests set up a temporary data directory and an app scope first. Two small caches keep what a
 * page last said about each author.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/service_endpoints.h"
#include "core/state/app_scope.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/data/cosmetics_repository.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_api_server.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace {
// Broken JSON or a top-level array gives an empty object here, not an error, so a typo in a test
// literal reads as "nothing listed". Malformed text therefore has to go through
// cosmeticIdsFromAsset instead.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
// The literal names expected below, such as "Ondrel team", rest on what of() returns when no
// locale is passed.
const AppLocalizations &en()
{
    return AppLocalizations::of();
}
} // namespace

TEST(CosmeticIds, KindsEmojiAndSetsReadAsTheAssetListsThem)
{
    const CosmeticIds ids = CosmeticIds::fromJson(object(R"({
        "items": [
            {"id": "fox", "kind": "avatar", "emoji": "🦊"},
            {"id": "plain"}, {"id": "nulled", "kind": null}, {"id": "capital", "kind": "Avatar"},
            {"id": "owl", "kind": "avatar"}, "skipped", 4,
            {"id": "fox", "kind": "avatar"}
        ],
        "sets": [
            {"id": "zoo", "item_ids": ["fox", 12]},
            {"id": 7, "item_ids": ["owl"]},
            {"item_ids": []},
            {"id": "pets", "item_ids": ["fox"]}
        ],
        "other": true})"));
    EXPECT_TRUE(ids.isAvatar(QStringLiteral("fox")));
    // Only the exact text "avatar" makes an avatar. A missing kind, a null kind and the
    // differently cased "Avatar" all fall back to frame.
    for (const char *frame : {"plain", "nulled", "capital"}) {
        EXPECT_TRUE(ids.isFrame(QString::fromLatin1(frame))) << frame;
        EXPECT_FALSE(ids.isAvatar(QString::fromLatin1(frame))) << frame;
    }
    // An unlisted id is neither kind, so isFrame is not simply the negation of isAvatar.
    EXPECT_FALSE(ids.isFrame(QStringLiteral("unknown")));
    EXPECT_FALSE(ids.isAvatar(std::nullopt));
    EXPECT_EQ(ids.emoji.values.value(QStringLiteral("fox")), QStringLiteral("🦊")) << "a later row without emoji keeps it";
    // The five are fox, plain, nulled, capital and owl: the repeated fox takes no second place,
    // and the text and number entries are passed over.
    EXPECT_EQ(ids.kinds.order.size(), 5);
    // Set ids and members are turned into text, so 7 becomes "7" and 12 becomes "12". Item ids get
    // no such leniency: a numeric one is rejected.
    EXPECT_EQ(ids.sets.values.value(QStringLiteral("7")), QStringList{QStringLiteral("owl")});
    EXPECT_EQ(ids.sets.values.value(QStringLiteral("zoo")), (QStringList{QStringLiteral("fox"), QStringLiteral("12")}));
    // A set without an id is not dropped but filed under the text "null".
    EXPECT_TRUE(ids.sets.contains(QStringLiteral("null")));

    // Names: frames by the table, avatars by emoji and the first listing set.
    EXPECT_EQ(cosmeticName(en(), QStringLiteral("fox"), ids), QStringLiteral("🦊 Little zoo"));
    // The owl has no emoji and its set "7" has no translated name, so only the raw set id is left.
    EXPECT_EQ(cosmeticName(en(), QStringLiteral("owl"), ids), QStringLiteral("7"));
    EXPECT_EQ(cosmeticName(en(), QStringLiteral("nobody"), ids), QString());
    // This frame is not among the parsed ids, yet it is named: frame names do not depend on the
    // listing.
    EXPECT_EQ(cosmeticName(en(), QStringLiteral("frame_staff"), ids), QStringLiteral("Ondrel team"));
    // An unknown id that starts with frame_ comes back unchanged, whereas "nobody" gives an empty
    // name.
    EXPECT_EQ(cosmeticName(en(), QStringLiteral("frame_unheard_of"), ids), QStringLiteral("frame_unheard_of"));
    EXPECT_EQ(cosmeticName(en(), QStringLiteral("plain"), ids), QStringLiteral("plain"));
    // Set names are matched by exact case: "zoo" gave "Little zoo" above, but "Zoo" falls back to
    // itself.
    EXPECT_EQ(cosmeticSetName(en(), QStringLiteral("Zoo")), QStringLiteral("Zoo"));
    EXPECT_EQ(cosmeticSetName(en(), QStringLiteral("cafe")), QStringLiteral("Café"));
    EXPECT_EQ(cosmeticFrameName(en(), QStringLiteral("frame_pro_eclipse")), QStringLiteral("Eclipse"));

    CosmeticIds emojiOnly = CosmeticIds::fromJson(object(R"({"items":[{"id":"cat","kind":"avatar","emoji":"🐱"}]})"));
    EXPECT_EQ(cosmeticName(en(), QStringLiteral("cat"), emojiOnly), QStringLiteral("🐱")) << "no trailing blank";
}

TEST(CosmeticIds, AnAssetOfTheWrongShapeIsRejectedWhole)
{
    // One bad row is enough to refuse the whole object. Unlike a stray text or number in the list,
    // which is skipped, an object row must have a text id and, if present, a text kind and emoji;
    // a set must have a real item_ids list.
    for (const char *bad : {R"({"items": {}})", R"({"sets": "x"})", R"({"items": [{"kind": "avatar"}]})",
                            R"({"items": [{"id": 3}]})", R"({"items": [{"id": "a", "kind": 1}]})",
                            R"({"items": [{"id": "a", "emoji": false}]})", R"({"sets": [{"id": "s"}]})",
                            R"({"sets": [{"id": "s", "item_ids": null}]})"})
        EXPECT_THROW(CosmeticIds::fromJson(object(bad)), CosmeticsCatalogError) << bad;
    EXPECT_THROW(cosmeticIdsFromAsset("[1]"), CosmeticsCatalogError);
    EXPECT_THROW(cosmeticIdsFromAsset("{"), CosmeticsCatalogError);
    // A null list counts as absent, so this is an empty result and not a wrong shape.
    EXPECT_TRUE(cosmeticIdsFromAsset(R"({"items": null, "sets": null})").isEmpty());
}

TEST(CosmeticIds, TheBundledCatalogueListsEveryFrameAndNamesEveryAvatar)
{
    const CosmeticIds &ids = cosmeticIds();
    // Stops here on an empty list, because the set and avatar loops below would otherwise pass
    // without checking anything.
    ASSERT_FALSE(ids.isEmpty());
    // A fixed count, so adding or removing a known frame means changing this number too.
    EXPECT_EQ(knownFrameIds().size(), 39);
    for (const QString &frame : knownFrameIds()) {
        EXPECT_TRUE(ids.isFrame(frame)) << frame.toStdString();
        // The name lookup returns the id itself when it has no entry, so equality means a missing
        // name.
        EXPECT_NE(cosmeticFrameName(en(), frame), frame) << frame.toStdString();
    }
    // Gathers the members of every set so that the last loop can check the other direction: each
    // avatar belongs to some set. An avatar's name is built from its emoji and its set, so both
    // must exist.
    QSet<QString> inSets;
    for (const QString &set : ids.sets.order) {
        EXPECT_NE(cosmeticSetName(en(), set), set) << set.toStdString();
        for (const QString &member : ids.sets.values.value(set)) {
            EXPECT_TRUE(ids.isAvatar(member)) << member.toStdString();
            inSets.insert(member);
        }
    }
    for (const QString &id : ids.kinds.order) {
        if (ids.isAvatar(id)) {
            EXPECT_TRUE(inSets.contains(id)) << id.toStdString();
            EXPECT_FALSE(ids.emoji.values.value(id).isEmpty()) << id.toStdString();
        }
    }
}

TEST(CosmeticIds, AvatarArtLivesOnTheConfiguredHttpsCdn)
{
    // Declared before the scope so that it is destroyed after it; the directory outlives the scope
    // that is set up on top of it.
    TempDataDir dataDir;
    ScopedAppScope scope;
    EXPECT_EQ(avatarArtUrl(QStringLiteral("fox")), ServiceEndpoints::kDefaultCosmeticsCdn + QStringLiteral("/cosmetics/avatars/fox/1.webp"));
    PreferenceStore &prefs = AppScope::instance().prefs();
    // Only the scheme and host of the configured address are used; its own path is replaced by the
    // artwork path.
    prefs.setString(ServiceEndpoints::kCosmeticsCdnKey, QStringLiteral("https://art.example.org/ignored/path"));
    EXPECT_EQ(avatarArtUrl(QStringLiteral("fox")), QStringLiteral("https://art.example.org/cosmetics/avatars/fox/1.webp"));
    // A plain http address is not used at all: the default host takes its place.
    prefs.setString(ServiceEndpoints::kCosmeticsCdnKey, QStringLiteral("http://art.example.org"));
    EXPECT_TRUE(avatarArtUrl(QStringLiteral("fox")).startsWith(ServiceEndpoints::kDefaultCosmeticsCdn));
}

TEST(CosmeticsCatalog, TheServiceCatalogueIsParsedStrictly)
{
    EXPECT_TRUE(CosmeticsCatalog::fromJson(object(R"({"items": null})")).items().isEmpty());
    const CosmeticsCatalog catalog = CosmeticsCatalog::fromJson(object(R"({
        "items": [{"id": "a", "kind": "frame"}, {"id": "b", "kind": ""}, {"id": "c"}, 5,
                  {"id": "d", "kind": "avatar", "animated": true, "emoji": "🐙", "set_id": "ocean", "asset_url": "x"},
                  {"id": "a", "kind": "avatar"}],
        "sets": [{"id": "ocean", "item_ids": ["d", 3]}, {"id": "empty"}, []]})"));
    // The rows are a, b, c, d and a again; the bare 5 is skipped. CosmeticIds would keep a single
    // entry for a.
    EXPECT_EQ(catalog.items().size(), 5) << "both rows of a stay";
    EXPECT_EQ(catalog[QStringLiteral("a")]->kind, CosmeticKind::avatar) << "lookup finds the later row";
    EXPECT_EQ(catalog[QStringLiteral("b")]->kind, CosmeticKind::frame);
    EXPECT_EQ(catalog[QStringLiteral("c")]->kind, CosmeticKind::frame);
    EXPECT_FALSE(catalog[QStringLiteral("zz")]);
    // Must hold before at(0) and at(1) are read. The empty array among the sets is passed over.
    ASSERT_EQ(catalog.sets().size(), 2);
    EXPECT_EQ(catalog.sets().at(0).itemIds, (QStringList{QStringLiteral("d"), QStringLiteral("3")}));
    // A missing item_ids is an empty set here, while CosmeticIds throws for the same shape.
    EXPECT_TRUE(catalog.sets().at(1).itemIds.isEmpty());

    // Values are not converted: "yes" is no boolean for animated, and a number is no emoji.
    for (const char *bad : {R"({"items": 1})", R"({"sets": {}})", R"({"items": [{"kind": "frame"}]})",
                            R"({"items": [{"id": "a", "kind": 2}]})", R"({"items": [{"id": "a", "animated": "yes"}]})",
                            R"({"items": [{"id": "a", "emoji": 1}]})", R"({"items": [{"id": "a", "set_id": []}]})",
                            R"({"items": [{"id": "a", "asset_url": {}}]})", R"({"sets": [{"item_ids": []}]})",
                            R"({"sets": [{"id": "s", "item_ids": "x"}]})"})
        EXPECT_THROW(CosmeticsCatalog::fromJson(object(bad)), CosmeticsCatalogError) << bad;
}

TEST(CosmeticsCatalog, TheRepositoryAsksTheServiceAndPassesItsErrorsOn)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    FakeApiServer api;
    api.on("GET", QStringLiteral("/cosmetics/catalog"), [](const FakeHttpRequest &) {
        return FakeHttpReply::text(R"({"items": [{"id": "frame_ivy"}], "sets": [{"id": "zoo", "item_ids": ["fox"]}]})", 200,
                                   "application/json");
    });
    startSharedClientAgainst(api);
    const auto outcome = awaitTask(CosmeticsRepository::instance().catalog());
    // The value is dereferenced next, so a failed task has to end the test here.
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value->items().size(), 1);
    EXPECT_EQ(outcome.value->sets().at(0).id, QStringLiteral("zoo"));

    // The request itself succeeds with status 200; the parser's exception has to arrive as the
    // task's error. It also shows that the earlier good answer is not reused.
    api.replace("GET", QStringLiteral("/cosmetics/catalog"), [](const FakeHttpRequest &) {
        return FakeHttpReply::text(R"({"items": 3})", 200, "application/json");
    });
    EXPECT_TRUE(awaitTask(CosmeticsRepository::instance().catalog()).errorAs<CosmeticsCatalogError>());
    // A failed request carries a different error type from an unreadable body, so callers can tell
    // the two apart.
    api.replace("GET", QStringLiteral("/cosmetics/catalog"), [](const FakeHttpRequest &) {
        return FakeHttpReply::empty(503);
    });
    EXPECT_TRUE(awaitTask(CosmeticsRepository::instance().catalog()).errorAs<HttpRequestError>());
}

TEST(WornItems, OwnPairAndOtherAuthorsFollowTheRules)
{
    const CosmeticIds ids = CosmeticIds::fromJson(object(
        R"({"items": [{"id": "frame_ivy"}, {"id": "fox", "kind": "avatar"}]})"));
    // The pair is avatar first, then frame.
    const WornPair shown{QStringLiteral("fox"), QStringLiteral("frame_ivy")};
    EXPECT_EQ(myWorn(false, shown, ids), WornPair{}) << "cosmetics switched off";
    EXPECT_EQ(myWorn(true, std::nullopt, ids), WornPair{}) << "no profile yet";
    EXPECT_EQ(myWorn(true, shown, ids), shown);
    // Each half is checked on its own: the unlisted frame is dropped and the listed avatar stays.
    EXPECT_EQ(myWorn(true, WornPair{QStringLiteral("fox"), QStringLiteral("frame_gone")}, ids),
              (WornPair{QStringLiteral("fox"), std::nullopt}));
    EXPECT_EQ(myWorn(true, WornPair{std::nullopt, QStringLiteral("fox")}, ids), (WornPair{std::nullopt, QStringLiteral("fox")}))
        << "the kind is not compared";
    EXPECT_EQ(myWorn(true, shown, CosmeticIds()), WornPair{}) << "ids not available";

    AuthorCosmeticsCache cache;
    // These rows are user id, frame, avatar, the reverse of WornPair's order. Swapping them would
    // still compile, since both are optional texts.
    rememberAuthorCosmetics(cache, {{QStringLiteral("u1"), std::nullopt, QStringLiteral("fox")},
                                    {QStringLiteral("u2"), QStringLiteral("frame_ivy"), std::nullopt},
                                    {QString(), QStringLiteral("frame_ivy"), QStringLiteral("fox")}});
    EXPECT_EQ(cache.of(QStringLiteral("u1")), (WornPair{QStringLiteral("fox"), std::nullopt}));
    EXPECT_EQ(cache.size(), 2) << "an empty user id changes nothing";
    // A row with neither item removes the author's entry, so an author who took everything off is
    // not shown with old items. Authors not in the row, like u2, are left alone.
    rememberAuthorCosmetics(cache, {{QStringLiteral("u1"), std::nullopt, std::nullopt}});
    EXPECT_FALSE(cache.of(QStringLiteral("u1")));
    EXPECT_TRUE(cache.of(QStringLiteral("u2")));
}

TEST(AuthorEffects, ThePagesNewestWordOnAnAuthorStandsAndEmptyIdsAreSkipped)
{
    AuthorEffectCache cache;
    // Rows apply in order: a gets storm and then loses it to the row without an effect, b goes
    // from ember to sakura, and the empty id is skipped. One entry remains.
    rememberAuthorEffects(cache, {{QStringLiteral("a"), QStringLiteral("storm")},
                                  {QString(), QStringLiteral("frost")},
                                  {QStringLiteral("a"), std::nullopt},
                                  {QStringLiteral("b"), QStringLiteral("ember")},
                                  {QStringLiteral("b"), QStringLiteral("sakura")}});
    EXPECT_FALSE(cache.of(QStringLiteral("a")));
    EXPECT_FALSE(cache.of(QString()));
    EXPECT_EQ(cache.of(QStringLiteral("b")), std::optional<QString>(QStringLiteral("sakura")));
    EXPECT_EQ(cache.size(), 1);
}
