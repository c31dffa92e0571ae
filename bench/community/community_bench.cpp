// The community's cache and comment list. BM_OpenChannelFromCache opens a fresh cache of 50 channels × 60
// posts (one JSON text per preference key) and reads the channel list and one channel's posts as the channel
// screens do; BM_ParseCacheFiles parses the same two texts with QJsonDocument alone. BM_ScrollComments scrolls a
// window of 2,000 comment tiles (authors, stars, text, reactions) and times each frame's update and
// scene-graph sync on the basic render loop (see bench_frames.h); run under xvfb-run. Counters: work_p50_ms,
// work_p95_ms, frames, and the presented interval for reference.
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "features/community/data/social_cache_store.h"
#include "support/design_system_qml.h"
#include "support/temp_data_dir.h"

#include "bench_comment_list.h"
#include "bench_frames.h"
#include "bench_run.h"
#include "bench_settle.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

// Times reading the community cache and scrolling a comment list, both on generated data. The
// benchmarks share one static environment: the first to ask for it writes channels and posts
// through the cache store into preferences, and the keys are kept. The open benchmark reads back
// through a fresh store, the parse benchmark fetches the same texts by those keys, and the scroll
// benchmark needs only the application scope the environment keeps alive. The main function picks
// the render loop before the application exists, then hands the limits to the runner.
void qml_register_types_Velmora_Community();
void qml_register_types_Velmora_Comments();
void qml_register_types_Velmora_Cosmetics();

namespace {

constexpr int kChannels = 50;
constexpr int kPostsPerChannel = 60;
constexpr int kComments = 2000;
constexpr int kRunMs = 8000;
// A fixed UTC instant from which the sample times are counted back, so the stored texts carry the
// same timestamps on each run.
const QDateTime kBase(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

const QString kBody = QStringLiteral(
    "Has anyone else noticed how the ferry scenes mirror the opening chapter? The lanterns, the counting, the "
    "tide: I think the author is setting up the return to the lower bridges. Spoilers below for chapter 212.");

struct CacheEnv {
    CacheEnv()
    {
        QList<SocialChannel> channels;
        for (int c = 0; c < kChannels; ++c) {
            SocialChannel ch;
            ch.id = QStringLiteral("channel-%1").arg(c);
            ch.slug = ch.id;
            ch.name = QStringLiteral("Channel %1").arg(c);
            ch.type = QStringLiteral("text");
            ch.description = QStringLiteral("Talk about the novels of week %1").arg(c);
            ch.position = c;
            // Channel 0 is the most recently active and each later one is a minute older, so
            // activity order agrees with position: channel 49 was last active 49 minutes before
            // kBase.
            ch.lastActivityAt = kBase.addSecs(-60 * c);
            ch.createdAt = kBase.addDays(-90);
            ch.updatedAt = kBase.addDays(-1);
            channels.append(ch);
        }
        SocialCacheStore store(AppScope::instance().prefs());
        settle(store.saveChannelList(false, channels));
        for (const SocialChannel &ch : channels) {
            QList<SocialPost> posts;
            for (int p = 0; p < kPostsPerChannel; ++p) {
                SocialPost post;
                post.id = ch.id + QStringLiteral("-post-%1").arg(p);
                post.channelId = ch.id;
                post.title = QStringLiteral("Thoughts on chapter %1").arg(200 + p);
                post.body = kBody;
                post.replyCount = p % 7;
                post.lastReplyAt = kBase.addSecs(-120 * p);
                // Posts run from newest to oldest, five minutes apart. Post 10 is created 3,000 s
                // before kBase and last answered 1,200 s before it, so a reply never predates its
                // post.
                post.createdAt = kBase.addSecs(-300 * p);
                post.updatedAt = post.createdAt;
                post.userId = QStringLiteral("user-%1").arg(p % 13);
                post.nickname = QStringLiteral("reader%1").arg(p % 13);
                post.avatarEmoji = QStringLiteral("🦊");
                // The second count cycles through 0, 1 and 2, so every third post also stores a
                // reaction with a count of zero.
                post.reactions = {{QStringLiteral("❤️"), 4}, {QStringLiteral("🔥"), p % 3}};
                post.myReactions = {QStringLiteral("❤️")};
                post.author.rank = 1 + p % 9;
                post.author.level = 1 + p % 9;
                posts.append(post);
            }
            // Because the posts were appended newest first, last() is the oldest one, created 59 ×
            // 300 = 17,700 s before kBase. The list must not be empty here.
            settle(store.saveChannelPosts(ch.id, ch.lastActivityAt, posts.last().createdAt, posts));
        }
        // The keys come from the store's own key functions, so the bare parse reads the entries
        // the store wrote. postKeys follows channel order: index 7 belongs to channel-7.
        listKey = SocialCacheStore::channelListKey(false);
        for (const SocialChannel &ch : channels)
            postKeys.append(SocialCacheStore::channelPostsKey(ch.id));
    }
    // Members are built in declaration order and before the constructor's body: the folder first,
    // then the scope, and only then the saves that go through AppScope. Destruction runs the other
    // way, so the folder outlasts the scope.
    TempDataDir data;
    ScopedAppScope scope;
    QString listKey;
    QStringList postKeys;
};

CacheEnv &cacheEnv()
{
    // Built on the first call and shared afterwards. The benchmarks call this ahead of their timed
    // loops, so filling the cache is not part of any figure.
    static CacheEnv env;
    return env;
}

void BM_OpenChannelFromCache(benchmark::State &state)
{
    CacheEnv &env = cacheEnv();
    int next = 0;
    for (auto _ : state) {
        // A fresh store holds nothing in memory: both reads decode the stored texts, as at a start.
        SocialCacheStore store(AppScope::instance().prefs());
        const auto channels = store.getChannelList(false);
        // A missing or short list ends the benchmark with an error, so a failed read cannot pass
        // for a fast one. The check also keeps the at() below within bounds.
        if (!channels || channels->size() != kChannels) {
            state.SkipWithError("the channel list did not read back");
            return;
        }
        // Each iteration takes the next channel and wraps after the last: iteration 49 reads
        // channel-49 and iteration 50 reads channel-0 again.
        const auto posts = store.getChannelPosts(channels->at(next++ % kChannels).id);
        if (!posts || posts->posts.size() != kPostsPerChannel) {
            state.SkipWithError("the channel's posts did not read back");
            return;
        }
        benchmark::DoNotOptimize(posts->posts.constFirst().body.size());
    }
}

QJsonDocument parseStored(const QString &key)
{
    // An absent key becomes an empty text, which parses to a null document, so the caller's
    // isObject() check catches it. The conversion to UTF-8 is needed because QJsonDocument parses
    // bytes, and it is timed with the parse.
    return QJsonDocument::fromJson(AppScope::instance().prefs().getString(key).value_or(QString()).toUtf8());
}

void BM_ParseCacheFiles(benchmark::State &state)
{
    CacheEnv &env = cacheEnv();
    int next = 0;
    for (auto _ : state) {
        const QJsonDocument list = parseStored(env.listKey);
        // Steps through the channels in the same rotation as BM_OpenChannelFromCache, so both
        // cover the same texts.
        const QJsonDocument posts = parseStored(env.postKeys.at(next++ % kChannels));
        if (!list.isObject() || !posts.isObject()) {
            state.SkipWithError("a cache entry did not parse");
            return;
        }
        benchmark::DoNotOptimize(list.object().size() + posts.object().size());
    }
}

QVariantList sampleComments()
{
    const QStringList emoji{QStringLiteral("🦊"), QStringLiteral("🐼"), QStringLiteral(""), QStringLiteral("🐙")};
    QVariantList out;
    for (int i = 0; i < kComments; ++i) {
        // The two remainders give all mixes: comment 0 has both reactions, 3 only the first, 4
        // only the second, and 1 none.
        QVariantList reactions;
        if (i % 3 == 0)
            reactions.append(QVariantMap{{QStringLiteral("emoji"), QStringLiteral("❤️")},
                                         {QStringLiteral("count"), 1 + i % 5},
                                         {QStringLiteral("selected"), i % 2 == 0}});
        if (i % 4 == 0)
            reactions.append(QVariantMap{{QStringLiteral("emoji"), QStringLiteral("🔥")},
                                         {QStringLiteral("count"), 2},
                                         {QStringLiteral("selected"), false}});
        // Every fifth body is the text twice over; the others are cut to between 61 and 149
        // characters, so comment 7 gets 67. Nickname and user id share the remainder by 97, so a
        // returning reader keeps the same identity.
        out.append(QVariantMap{
            {QStringLiteral("id"), QStringLiteral("c%1").arg(i)},
            {QStringLiteral("nickname"), QStringLiteral("reader%1").arg(i % 97)},
            {QStringLiteral("avatarEmoji"), emoji.at(i % emoji.size())},
            {QStringLiteral("timeLabel"), QStringLiteral("%1h ago").arg(1 + i % 23)},
            {QStringLiteral("body"), i % 5 == 0 ? kBody + QLatin1Char(' ') + kBody : kBody.left(60 + i % 90)},
            {QStringLiteral("rating"), i % 6},
            {QStringLiteral("replyCount"), i % 4},
            {QStringLiteral("hasThread"), true},
            {QStringLiteral("userId"), QStringLiteral("user-%1").arg(i % 97)},
            {QStringLiteral("mine"), i % 17 == 0},
            {QStringLiteral("reactions"), reactions},
            {QStringLiteral("author"), QVariantMap{{QStringLiteral("rank"), i % 10}, {QStringLiteral("level"), 1 + i % 9}}}});
    }
    return out;
}

void BM_ScrollComments(benchmark::State &state)
{
    // The static initialiser runs once per process, however often the benchmark function is
    // entered. It must come before the window is made, since QML can import only types that are
    // registered by then.
    static const bool registered = [] {
        registerDesignSystemQml();
        qml_register_types_Velmora_Community();
        qml_register_types_Velmora_Comments();
        qml_register_types_Velmora_Cosmetics();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
        return true;
    }();
    Q_UNUSED(registered);
    CacheEnv &env = cacheEnv(); // the scope the views read
    Q_UNUSED(env);
    const QVariantList comments = sampleComments();
    for (auto _ : state) {
        const CommentListWindow shown = showCommentList(state, comments, 2000);
        if (!shown.root)
            return;
        // A fast flick's pace, 3,000 px/s, back to the top at the end.
        const FrameStats stats = measureFrames(shown.window, kRunMs, [&shown](qint64 ms) {
            QQuickItem *list = shown.list;
            // The range is how far the list can scroll. The floor of 1 keeps the divisor of fmod
            // above zero when the content fits the window. With 10,000 px of content in an 800 px
            // list the range is 9,200, so at 4,000 ms the 12,000 px travelled become a position of
            // 2,800.
            const double range = std::max(1.0, list->property("contentHeight").toDouble() - list->height());
            list->setProperty("contentY", std::fmod(ms * 3.0, range));
        });
        if (!reportFrames(state, stats))
            break;
    }
}

} // namespace

BENCHMARK(BM_OpenChannelFromCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseCacheFiles)->Unit(benchmark::kMicrosecond);
// One iteration already scrolls for kRunMs, and its result is the frame counters, so the library
// is kept from repeating it.
BENCHMARK(BM_ScrollComments)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Qt reads this variable when it sets up its render loop, so it has to be set before any
    // window exists. The basic loop does its work on the GUI thread.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_OpenChannelFromCache", "BM_ParseCacheFiles", 1.3},
                          {"BM_ScrollComments", "", 16.7, "work_p95_ms"}});
}
