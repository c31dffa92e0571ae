/*
 * Checks the community cache by what it writes to the preferences, what it reads back, and how its
 * text readers treat good and broken input. The fixture tests save through one SocialCacheStore,
 * look at the raw texts and then ask a second store, so memory and stored text are tested apart.
 * The reader tests need no fixture: a text goes both through SocialCacheReader and through a path
 * built on QJsonDocument and SocialRecords, and the two results must agree. Time parsing is held
 * against QDateTime in the same way.
 */
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/network/json_read.h"
#include "features/community/data/social_cache_reader.h"
#include "features/community/data/social_cache_store.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Fixed and in UTC, because the expected texts below spell this moment out as
// 2026-03-01T12:00:00.000Z; moving it breaks those literals.
const QDateTime kBase(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Id and time both follow from the argument, so a test can name a post by its age: postAt(59) is
// "p59", created at 11:01.
SocialPost postAt(int minutesAgo)
{
    SocialPost p;
    p.id = QStringLiteral("p%1").arg(minutesAgo);
    p.channelId = QStringLiteral("c1");
    p.createdAt = kBase.addSecs(-60 * minutesAgo);
    p.updatedAt = p.createdAt;
    return p;
}

// The id doubles as slug and name, which the literal channel text checked below relies on. An
// activity of nullopt makes a channel nobody has written in.
SocialChannel channel(const QString &id, std::optional<QDateTime> activity)
{
    SocialChannel c;
    c.id = id;
    c.slug = id;
    c.name = id;
    c.lastActivityAt = activity;
    c.createdAt = kBase;
    c.updatedAt = kBase;
    return c;
}

// Newest first: posts(75) runs from p0 at 12:00 down to p74 at 10:46. The paging cursor expected
// below depends on this order.
QList<SocialPost> posts(int count)
{
    QList<SocialPost> out;
    for (int i = 0; i < count; ++i)
        out.append(postAt(i));
    return out;
}

// Members are built in the order declared, so prefs is bound after the scope is constructed.
// Moving prefs above scope would bind it to whatever instance() gave before that.
struct SocialCacheTest : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    PreferenceStore &prefs = AppScope::instance().prefs();
};
} // namespace

// The entries live in the shared preference store under their own keys, as JSON texts, and read back there.
TEST_F(SocialCacheTest, PostsAreCappedAndReadBackFromThePreferences)
{
    // Nine days back is far from any post's time, so the cursor read back later shows whether it
    // came from the caller or from the last post kept.
    const QDateTime given = kBase.addDays(-9);
    {
        // The block ends this store before the texts are examined, so nothing checked after it can
        // come from its memory.
        SocialCacheStore cache(prefs);
        runTask(cache.saveChannelPosts("c1", kBase, given, posts(75)));
        // Exactly 60 posts is the boundary: nothing is cut, so the caller's cursor has to survive.
        runTask(cache.saveChannelPosts("c2", std::nullopt, given, posts(60)));
        EXPECT_EQ(cache.getChannelPosts("c1")->posts.size(), 60); // from memory before the store is asked
        runTask(cache.saveChannelList(false, {channel("c1", kBase)}));
    }
    // The keys are written out here rather than taken from the store's helpers, so a changed key
    // fails the test instead of silently orphaning entries already saved.
    const QJsonObject stored = QJsonDocument::fromJson(prefs.getString("social.cache.posts.v1.c1")->toUtf8()).object();
    EXPECT_EQ(stored.value("posts").toArray().size(), 60);
    EXPECT_EQ(stored.value("last_activity_at").toString(), "2026-03-01T12:00:00.000Z");
    // The caller passes no fetch time, so its value is unknown here and just the UTC ending can be
    // checked.
    EXPECT_TRUE(stored.value("fetched_at").toString().endsWith('Z'));
    EXPECT_TRUE(prefs.getString("social.cache.channels.v1.false.position"));
    // The texts keep the records' member order: the entry's own members around the list, a channel's and a
    // post's in the order of their wire records.
    const QString channels = *prefs.getString("social.cache.channels.v1.false.position");
    // Member order has to be checked on the raw text, since QJsonObject sorts its keys and would
    // hide a change. Unset fields are expected too: description as null, type as an empty string.
    EXPECT_TRUE(channels.startsWith(R"({"items":[{"id":"c1","slug":"c1","name":"c1","description":null,"type":"",)"))
        << channels.toStdString();
    EXPECT_TRUE(channels.contains(R"("last_activity_at":"2026-03-01T12:00:00.000Z","created_at":)"));
    EXPECT_TRUE(channels.contains(R"(}],"fetched_at":")"));
    const QString postsText = *prefs.getString("social.cache.posts.v1.c1");
    EXPECT_TRUE(postsText.startsWith(R"({"posts":[{"id":"p0","channel_id":"c1","user_id":"",)")) << postsText.toStdString();
    EXPECT_TRUE(postsText.contains(R"("mine":false,"my_reactions":[],"reactions":{},"author_rank":null,)"));
    EXPECT_TRUE(postsText.contains(R"(],"last_activity_at":"2026-03-01T12:00:00.000Z","next_before":)"));
    EXPECT_TRUE(postsText.contains(R"(,"fetched_at":")"));
    // Both the post save and the list save passed kBase for c1, so this shows the manifest's
    // format and not which of the two wrote it.
    EXPECT_EQ(QJsonDocument::fromJson(prefs.getString("social.cache.activity.v1")->toUtf8()).object().value("c1").toString(),
              "2026-03-01T12:00:00.000Z");

    // A new store over the same preferences has nothing in memory, so the answers below come from
    // the stored texts.
    SocialCacheStore reopened(prefs);
    const auto c1 = reopened.getChannelPosts("c1");
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->posts.size(), 60);
    // Of 75 posts p0 to p59 are kept, so the cursor moves to p59's time, 11:01. Keeping the
    // caller's cursor would leave p60 to p74 out of the next page.
    EXPECT_EQ(c1->nextBefore, postAt(59).createdAt);
    EXPECT_EQ(c1->lastActivityAt, kBase);
    EXPECT_EQ(reopened.getChannelPosts("c2")->nextBefore, given);
    EXPECT_FALSE(reopened.getChannelPosts("c3"));
    EXPECT_EQ(reopened.getChannelList(false)->size(), 1);
    EXPECT_EQ(reopened.getChannelActivity("c1"), kBase);
}

TEST_F(SocialCacheTest, UnreadableEntriesReadAsAbsent)
{
    SocialCacheStore cache(prefs);
    // Written without milliseconds, unlike what the store writes; the archived-flag entry below is
    // readable only if this form is accepted too.
    const QString fetched = QStringLiteral(R"("fetched_at":"2026-03-01T12:00:00Z")");
    prefs.setString(SocialCacheStore::channelListKey(false), R"({"items":[]})");
    prefs.setString(SocialCacheStore::channelListKey(true), QStringLiteral("{%1}").arg(fetched));
    prefs.setString(SocialCacheStore::channelPostsKey("c1"),
                    QStringLiteral(R"({"posts":[{"id":"p","channel_id":"c1","updated_at":"2026-03-01T12:00:00Z"}],%1})").arg(fetched));
    prefs.setString(SocialCacheStore::channelPostsKey("c2"), "{half");
    prefs.setString(SocialCacheStore::channelPostsKey("c3"), "");
    // The time for c1 is well formed, so its absence below can come only from the number under c2.
    prefs.setString(SocialCacheStore::kActivityKey, R"({"c1":"2026-03-01T12:00:00Z","c2":5})");
    EXPECT_FALSE(cache.getChannelList(false));           // no "fetched_at"
    EXPECT_TRUE(cache.getChannelList(true)->isEmpty()); // no "items": an empty list
    EXPECT_FALSE(cache.getChannelPosts("c1"));          // a post without its creation time
    EXPECT_FALSE(cache.getChannelPosts("c2"));
    EXPECT_FALSE(cache.getChannelPosts("c3"));          // empty text
    EXPECT_FALSE(cache.getChannelActivity("c1"));       // one bad value spoils the manifest
    EXPECT_EQ(prefs.getString(SocialCacheStore::channelPostsKey("c2")), "{half") << "a failed read changes nothing";
}

TEST_F(SocialCacheTest, ManifestMergesAndClearForgetsTheCacheOnly)
{
    // It starts with "social.cache.posts", but the post entries go on with ".v1.", so a clear that
    // matched the bare prefix would delete this key as well.
    prefs.setString("social.cache.postsettings", "not the cache's"); // a key that only looks alike stays
    {
        SocialCacheStore cache(prefs);
        // The lists for false and true are separate entries but feed one activity manifest. The
        // second save names neither a nor b, which is what puts the merge to the test.
        runTask(cache.saveChannelList(false, {channel("a", kBase), channel("b", std::nullopt)}));
        runTask(cache.saveChannelList(true, {channel("c", kBase.addSecs(5))}));
        EXPECT_EQ(cache.getChannelActivity("a"), kBase); // channels left out of a later list stay
        EXPECT_EQ(cache.getChannelActivity("c"), kBase.addSecs(5));
        runTask(cache.saveChannelPosts("a", kBase, std::nullopt, posts(2)));
        runTask(cache.saveChannelPosts("b", kBase, std::nullopt, posts(2)));
        // Visits live in the same preferences under a key of their own; one is recorded before the
        // clear so that its survival can be checked.
        ChannelLastVisitedStore(prefs).setVisited("a", kBase);
        runTask(cache.clear());
        // The same store is asked, so clear() must have dropped its copies in memory as well as
        // the texts.
        EXPECT_FALSE(cache.getChannelList(false));
        EXPECT_FALSE(cache.getChannelPosts("a"));
        EXPECT_FALSE(cache.getChannelActivity("a"));
    }
    // Listing what remains, rather than probing single keys, also catches an entry that clear()
    // missed, such as the posts of b. Sorting makes the comparison independent of the order keys()
    // returns.
    QStringList left;
    for (const QString &key : prefs.keys())
        if (key.startsWith("social."))
            left << key;
    left.sort();
    EXPECT_EQ(left, (QStringList{"social.cache.postsettings", "social.channels.last_visited.v1"}));
    EXPECT_EQ(ChannelLastVisitedStore(prefs).load().value("a"), kBase);

    SocialCacheStore cache(prefs);
    runTask(cache.saveChannelPosts("a", kBase, std::nullopt, posts(2)));
    // Forgetting has to reach both places: the getter would still answer from memory, and
    // containsKey looks at the stored text alone.
    runTask(cache.forgetChannelPosts("a"));
    EXPECT_FALSE(cache.getChannelPosts("a"));
    EXPECT_FALSE(prefs.containsKey(SocialCacheStore::channelPostsKey("a")));
}

// The folder earlier versions kept the cache in is dropped when the application's store is made.
TEST_F(SocialCacheTest, TheOldCacheFolderIsDropped)
{
    QTemporaryDir cacheHome;
    const QByteArray previous = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    // Runs on an early return from a failed ASSERT too, and before cacheHome is deleted, since it
    // was declared later. A variable that was set but empty ends up unset.
    const auto restore = qScopeGuard([&] {
        if (previous.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", previous);
    });
    const QString legacy = SocialCacheStore::legacyDirectory();
    // The folder is going to be deleted, so the test stops here unless it lies inside the
    // temporary one; otherwise a real cache folder could be lost.
    ASSERT_TRUE(legacy.startsWith(cacheHome.path()));
    ASSERT_TRUE(QDir().mkpath(legacy));
    // The file holds a valid manifest, so a store that still read the folder would report activity
    // for c1 below.
    QFile old(legacy + QStringLiteral("/social.cache.activity.v1.json"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(R"({"c1":"2026-03-01T12:00:00Z"})");
    old.close();
    // Taken from the scope, not constructed directly as in the other tests, because the removal is
    // tied to the application's own store.
    SocialCacheStore &cache = AppScope::instance().get<SocialCacheStore>();
    EXPECT_FALSE(cache.getChannelActivity("c1"));
    // The removal need not be finished when get() returns, so the event loop is run until the
    // folder is gone, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(legacy); }, 5000));
}

TEST_F(SocialCacheTest, VisitsAndNewActivity)
{
    ChannelLastVisitedStore visits(prefs);
    visits.setVisited("a", kBase);
    visits.setVisited("a", kBase.addSecs(-60)); // earlier: ignored
    EXPECT_EQ(ChannelLastVisitedStore(prefs).load().value("a"), kBase);
    visits.forget("a");
    EXPECT_TRUE(ChannelLastVisitedStore(prefs).load().isEmpty());

    // As in the activity manifest, one value of the wrong type empties the whole map, including
    // the valid time for a.
    prefs.setString(ChannelLastVisitedStore::kKey, R"({"a":"2026-03-01T12:00:00Z","b":3})");
    EXPECT_TRUE(ChannelLastVisitedStore(prefs).load().isEmpty());

    // Four cases fix the rule: no activity is never new, activity in an unvisited channel is new,
    // activity at the very moment of the visit is not, and one millisecond later is. The
    // comparison is therefore strict.
    const QHash<QString, QDateTime> seen{{"a", kBase}};
    EXPECT_FALSE(channelHasNew(channel("z", std::nullopt), {}));
    EXPECT_TRUE(channelHasNew(channel("z", kBase), {}));
    EXPECT_FALSE(channelHasNew(channel("a", kBase), seen));
    EXPECT_TRUE(channelHasNew(channel("a", kBase.addMSecs(1)), seen));
}

namespace {
// The cache files read through a parsed document and the records' readers: what the direct reader must match.
std::optional<CachedChannelPosts> postsViaDocument(const QByteArray &text)
{
    // A parse error gives a null document, so broken text, empty text and a top-level array all
    // leave through the isObject() test.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // The record readers report a missing or mistyped member by throwing, so one bad member makes
    // the whole entry absent instead of leaving it half filled.
    try {
        CachedChannelPosts entry;
        // toArray() turns any other type into an empty array, so without this check "posts":{}
        // would pass as a channel with no posts.
        JsonRead::expectType(o, QStringLiteral("posts"), QJsonValue::Array);
        for (const QJsonValue &v : o.value(QStringLiteral("posts")).toArray()) {
            if (!v.isObject())
                return std::nullopt;
            entry.posts.append(SocialRecords::postFromJson(v.toObject()));
        }
        entry.lastActivityAt = SocialRecords::optionalTime(o, QStringLiteral("last_activity_at"));
        entry.nextBefore = SocialRecords::optionalTime(o, QStringLiteral("next_before"));
        entry.fetchedAt = SocialRecords::requiredTime(o, QStringLiteral("fetched_at"));
        return entry;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QList<SocialChannel>> channelsViaDocument(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return std::nullopt;
    try {
        // Called for its exception alone: the time is dropped, but a list without a fetch time
        // must count as absent.
        SocialRecords::requiredTime(doc.object(), QStringLiteral("fetched_at"));
        return SocialRecords::channelListFromJson(doc.object());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Comparing the wire form covers each member postToJson writes, without needing an equality
// operator on SocialPost.
QJsonArray postsJson(const CachedChannelPosts &entry)
{
    QJsonArray out;
    for (const SocialPost &p : entry.posts)
        out.append(SocialRecords::postToJson(p));
    return out;
}

// A raw string, so the backslash escapes reach the reader as written. It gathers the awkward input
// in one post: nulls, a surrogate pair, an escaped key, fractions, an exponent, a zone offset,
// unknown nested members and blanks around the object.
const QByteArray kFullPost = R"( {
  "id" : "p\u00e9\/1", "channel_id":"c1", "user_id":null, "nickname":"Ma\u0308ra \ud83e\udd8a", "avatar_emoji":"🦊",
  "is_admin_post":true, "title":"", "body":"line one\nline \"two\"\t\\ 日本語 — ok\r\b\f", "is_pinned":false,
  "pinned_at":"2026-03-01T12:00:00+02:00", "reply_count":3.7, "last_reply_at":"2026-03-01T12:00:00Z",
  "created_at":"2024-02-29T23:59:59.999Z", "updated_at":"1969-12-31T23:59:59.001Z", "mine":true,
  "my_reactions":["❤️","🔥"], "reactions":{"❤️":4,"🔥":-2.5,"a\u0062":1e2}, "author_rank":9, "author_level":-1,
  "author_title":null, "author_effect":"glow", "author_frame":null, "author_avatar":"a1",
  "extra":{"nested":[1,2,{"deep":[true,false,null,"x"]}],"n":-0.5e-3}, "later":[]
} )";
} // namespace

TEST(SocialCacheReaderTest, PostsReadAsTheRecordsReadersReadThem)
{
    // Starts with a comma so that it can follow the post list; the "no posts" case cuts that comma
    // off with mid(1).
    const QByteArray tail = R"(,"last_activity_at":"2026-03-01T12:00:00.000Z","next_before":null,"fetched_at":"2026-03-01T12:00:00.000Z"})";
    const auto file = [&](const QByteArray &postsText) { return "{\"posts\":[" + postsText + "]" + tail; };
    const QByteArray minimal = R"({"id":"p2","channel_id":"c1","created_at":"2026-03-01T12:00:00.000Z","updated_at":"2026-03-01T12:00:00.000Z"})";
    // Puts the member in front of "id", so the valid members come after the odd one and the reader
    // has to get past it: "mine":tru gives {"mine":tru,"id":"p2",...}.
    const auto withMember = [&](const QByteArray &member) {
        return QByteArray(minimal).replace("{\"id\"", "{" + member + ",\"id\"");
    };
    // `outsideTheStandard`: a text QJsonDocument takes though RFC 8259 does not; the cache never writes one, and
    // reading it as absent only fetches the channel again.
    struct Case {
        const char *name;
        QByteArray text;
        bool outsideTheStandard = false;
    };
    // Apart from the marked cases no outcome is written down; the document path decides whether a
    // text reads or is absent. The two nesting cases lie on either side of QJsonDocument's limit
    // of 1024 levels.
    const Case cases[] = {
        {"full", file(kFullPost + "," + minimal)},
        {"no posts", "{" + tail.mid(1)},
        {"null posts", "{\"posts\":null" + tail},
        {"blanks around", " \n\t" + file(minimal) + "\r\n "},
        {"trailing text", file(minimal) + "x"},
        {"second value", file(minimal) + "{}"},
        {"cut short", file(minimal).chopped(2)},
        {"empty", ""},
        {"an array", "[" + minimal + "]"},
        {"posts not an array", "{\"posts\":{}" + tail},
        {"a post not an object", file("1")},
        {"no fetch time", file(minimal).replace(",\"fetched_at\":\"2026-03-01T12:00:00.000Z\"", "")},
        {"no id", file(QByteArray(minimal).replace("\"id\":\"p2\",", ""))},
        {"null creation time", file(QByteArray(minimal).replace("\"created_at\":\"2026-03-01T12:00:00.000Z\"", "\"created_at\":null"))},
        {"id a number", file(withMember("\"x\":0").replace("\"id\":\"p2\"", "\"id\":2"))},
        {"flag a number", file(withMember("\"is_pinned\":1"))},
        {"count a text", file(withMember("\"reply_count\":\"3\""))},
        {"reaction a text", file(withMember("\"reactions\":{\"a\":\"1\"}"))},
        {"my reaction a number", file(withMember("\"my_reactions\":[1]"))},
        {"not a date", file(withMember("\"pinned_at\":\"2023-02-29T00:00:00.000Z\""))},
        {"end of day", file(withMember("\"pinned_at\":\"2026-03-01T24:00:00.000Z\""))},
        {"time a number", file(withMember("\"pinned_at\":5"))},
        {"leading zero", file(withMember("\"reply_count\":01"))},
        {"bare fraction", file(withMember("\"reply_count\":1."))},
        {"bare exponent", file(withMember("\"reply_count\":1e"))},
        {"fraction alone", file(withMember("\"reply_count\":.5"))},
        {"minus alone", file(withMember("\"reply_count\":-"))},
        {"point alone", file(withMember("\"reply_count\":."))},
        {"minus fraction", file(withMember("\"reply_count\":-.5e1"))},
        {"half a word", file(withMember("\"mine\":tru"))},
        {"bad escape", file(withMember("\"body\":\"a\\qb\"")), true},
        {"short unicode escape", file(withMember("\"body\":\"\\u12\""))},
        {"raw line break", file(withMember("\"body\":\"a\nb\"")), true},
        {"broken UTF-8", file(withMember("\"body\":\"a\xC3\x28\""))},
        {"broken UTF-8 in a key", file(withMember("\"\xFF\":1"))},
        {"missing colon", file(withMember("\"body\" \"x\""))},
        {"trailing comma", file(withMember("\"extra\":[1,]"))},
        {"deep nesting", file(withMember("\"extra\":" + QByteArray(200, '[') + QByteArray(200, ']')))},
        {"too deep", file(withMember("\"extra\":" + QByteArray(1100, '[') + QByteArray(1100, ']')))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CachedChannelPosts> expected = postsViaDocument(c.text);
        const std::optional<CachedChannelPosts> read = SocialCacheReader::channelPosts(c.text);
        if (c.outsideTheStandard) {
            // The document path accepts these texts, so comparing the two would fail; they are
            // held to being absent instead.
            EXPECT_FALSE(read);
            continue;
        }
        // Fatal on a mismatch, because the lines after it dereference both results.
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (!read)
            continue;
        EXPECT_EQ(postsJson(*read), postsJson(*expected));
        EXPECT_EQ(read->lastActivityAt, expected->lastActivityAt);
        EXPECT_EQ(read->nextBefore, expected->nextBefore);
        EXPECT_EQ(read->fetchedAt, expected->fetchedAt);
    }
    // The full post really carries what the text holds (not merely what both readers agree on).
    const std::optional<CachedChannelPosts> full = SocialCacheReader::channelPosts(file(kFullPost));
    ASSERT_TRUE(full);
    const SocialPost &p = full->posts.first();
    EXPECT_EQ(p.id, QStringLiteral("p\u00e9/1"));
    EXPECT_EQ(p.nickname, QStringLiteral("Ma\u0308ra \U0001F98A"));
    EXPECT_EQ(p.body, QStringLiteral("line one\nline \"two\"\t\\ 日本語 — ok\r\b\f"));
    // The text has "title":"", so an empty title reads as no title.
    EXPECT_FALSE(p.title);
    // Fractions are cut towards zero: 3.7 gives 3 here, and -2.5 gives -2 further down, where
    // rounding down would give -3.
    EXPECT_EQ(p.replyCount, 3);
    // 12:00 at +02:00 is 10:00 in UTC.
    EXPECT_EQ(p.pinnedAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(p.createdAt, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC));
    EXPECT_EQ(p.reactions.value(QStringLiteral("ab")), 100);
    EXPECT_EQ(p.reactions.value(QStringLiteral("🔥")), -2);
    EXPECT_EQ(p.author.level, -1);
}

TEST(SocialCacheReaderTest, ChannelListsReadAsTheRecordsReadersReadThem)
{
    // Mixes times with and without milliseconds, a null flag and an unknown nested member, so the
    // cases below can each change a single thing.
    const QByteArray one = R"({"id":"c1","slug":"general","name":"Général","description":null,"type":"poll","novel_key":"k",
        "position":4,"is_locked":true,"is_archived":null,"last_activity_at":null,"created_at":"2026-03-01T12:00:00Z",
        "updated_at":"2026-03-01T12:00:00.000Z","unknown":{"a":[1]}})";
    const QByteArray fetched = R"("fetched_at":"2026-03-01T12:00:00.000Z")";
    struct Case {
        const char *name;
        QByteArray text;
    };
    const Case cases[] = {
        {"two channels", "{\"items\":[" + one + "," + QByteArray(one).replace("\"type\":\"poll\"", "\"type\":\"announcement\"") + "]," + fetched + "}"},
        {"no items", "{" + fetched + "}"},
        {"no fetch time", "{\"items\":[" + one + "]}"},
        {"no slug", "{\"items\":[" + QByteArray(one).replace("\"slug\":\"general\",", "") + "]," + fetched + "}"},
        {"type a number", "{\"items\":[" + QByteArray(one).replace("\"type\":\"poll\"", "\"type\":3") + "]," + fetched + "}"},
        {"position a text", "{\"items\":[" + QByteArray(one).replace("\"position\":4", "\"position\":\"4\"") + "]," + fetched + "}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = channelsViaDocument(c.text);
        const auto read = SocialCacheReader::channelList(c.text);
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (!read)
            continue;
        // Sizes must match before the loop, which indexes both lists by the length of one.
        ASSERT_EQ(read->size(), expected->size());
        for (qsizetype i = 0; i < read->size(); ++i)
            EXPECT_EQ(SocialRecords::channelToJson(read->at(i)), SocialRecords::channelToJson(expected->at(i)));
    }
    // The text says "poll" and the reader answers "text". This is checked literally, because
    // agreement between the two paths would not show it.
    EXPECT_EQ(SocialCacheReader::channelList("{\"items\":[" + one + "]," + fetched + "}")->first().type, "text");
}

TEST(SocialRecordsTimeTest, TimesReadAsQDateTimeReadsThem)
{
    // The texts probe the calendar and the form: the epoch and the millisecond before it, 29
    // February in 2000 and in 2100 (not a leap year), month 13, year 0, minute 60, hour 24, then a
    // missing fraction, an offset, a space for the T, a small z and a stray letter.
    for (const char *text : {"2026-03-01T12:00:00.000Z", "1970-01-01T00:00:00.000Z", "1969-12-31T23:59:59.999Z",
                             "2000-02-29T06:30:15.250Z", "2100-02-29T00:00:00.000Z", "2023-13-01T00:00:00.000Z",
                             "0001-01-01T00:00:00.000Z", "0000-02-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z", "2026-03-01T12:60:00.000Z",
                             "2026-03-01T24:00:00.000Z", "2026-03-01T12:00:00Z", "2026-03-01T12:00:00.5+01:00",
                             "2026-03-01 12:00:00.000Z", "2026-03-01T12:00:00.000z", "x026-03-01T12:00:00.000Z", ""}) {
        SCOPED_TRACE(text);
        const QDateTime qt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
        const std::optional<QDateTime> read = SocialRecords::parseTime(QLatin1StringView(text));
        ASSERT_EQ(read.has_value(), qt.isValid());
        if (read) {
            EXPECT_EQ(read->toMSecsSinceEpoch(), qt.toMSecsSinceEpoch());
            // Checked apart from the moment, since the two sides may differ here: for
            // 12:00:00.5+01:00 QDateTime keeps the offset, while parseTime must give 11:00:00.500
            // in UTC.
            EXPECT_EQ(read->timeSpec(), Qt::UTC);
        }
    }
}
