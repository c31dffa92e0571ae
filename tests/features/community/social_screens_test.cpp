// The community screens' logic over in-memory repositories: composer limits and refusals, reply deletion with
// its thread, the channel list's administrator actions, the channel's posts with failed deletes and reactions,
// the rule-pack body and the safe web links.
#include "core/logging/log.h"
#include "features/auth/domain/account_state.h"
#include "features/community/moderation/blocked_users.h"
#include "features/community/screens/social_screen_models.h"
#include "shared/components/app_notices.h"
#include "social_fakes.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace socialfakes;

namespace {

class SocialScreensTest : public ::testing::Test
{
protected:
    void setAdmin(bool admin)
    {
        AppAuthState state;
        state.loaded = true;
        state.isAdmin = admin;
        AccountStateSource::instance().setState(state);
    }
    TempDataDir m_data;
    ScopedAppScope m_scope;
    Installed m_fakes;
};

QStringList chipEmoji(const QVariantList &chips)
{
    QStringList out;
    for (const QVariant &c : chips)
        out << c.toMap().value("emoji").toString() + QString::number(c.toMap().value("count").toLongLong());
    return out;
}

} // namespace

TEST_F(SocialScreensTest, ReplyComposerCountsUtf16UnitsAfterTrimming)
{
    SocialComposerModel composer;
    composer.setProperty("postId", "p1");
    // 2,000 emoji are 2,000 characters but 4,000 units; one more letter is one too many.
    const QString emoji = QString(QStringLiteral("\U0001F600")).repeated(2000);
    QSignalSpy replied(&composer, &SocialComposerModel::replied);
    composer.submitReply(QStringLiteral("  ") + emoji + QStringLiteral("a\n"));
    EXPECT_EQ(composer.error(), QStringLiteral("Reply is too long (max 4000 chars)."));
    EXPECT_TRUE(m_fakes.replies->calls.isEmpty());

    composer.submitReply(QStringLiteral("  ") + emoji + QStringLiteral("  "));
    ASSERT_TRUE(waitUntil([&] { return replied.count() == 1; }));
    EXPECT_EQ(m_fakes.replies->calls, QStringList{"create p1"});
    EXPECT_EQ(replied.first().first().toMap().value("body").toString(), emoji);

    // Blank text sends nothing.
    EXPECT_FALSE(composer.canSubmit(QStringLiteral("  \n\t")));
}

TEST_F(SocialScreensTest, ComposerRefusalsAndRateLimitRest)
{
    struct Case {
        std::exception_ptr failure;
        bool reply;
        QString text;
        bool rests;
    };
    const Case cases[] = {
        {std::make_exception_ptr(SocialChannelLockedException()), true, "This channel is locked. Writes are disabled.", false},
        {std::make_exception_ptr(SocialUnauthorizedException()), true, "Sign in to reply.", false},
        {std::make_exception_ptr(SocialUnauthorizedException()), false, "Sign in to post.", false},
        {std::make_exception_ptr(SocialValidationException("Body must not contain links")), false, "Body must not contain links", false},
        {std::make_exception_ptr(SocialRateLimitedException()), true, "Slow down — you've replied a lot recently.", true},
        {std::make_exception_ptr(SocialRateLimitedException()), false, "Too many posts. Wait a moment and try again.", true},
        {std::make_exception_ptr(std::runtime_error("boom")), false, "Something went wrong. Try again.", false},
    };
    for (const Case &c : cases) {
        SocialComposerModel composer;
        composer.setProperty("postId", "p1");
        composer.setProperty("channelId", "c1");
        if (c.reply)
            m_fakes.replies->failNext("create p1", c.failure);
        else
            m_fakes.posts->failNext("create c1", c.failure);
        if (c.reply)
            composer.submitReply(QStringLiteral("hello"));
        else
            composer.submitPost(QString(), QStringLiteral("hello"));
        EXPECT_TRUE(composer.busy());
        ASSERT_TRUE(waitUntil([&] { return !composer.busy(); })) << c.text.toStdString();
        EXPECT_EQ(composer.error(), c.text);
        EXPECT_EQ(composer.coolingDown(), c.rests) << c.text.toStdString();
        EXPECT_EQ(composer.canSubmit(QStringLiteral("hello")), !c.rests) << c.text.toStdString();
    }
}

TEST_F(SocialScreensTest, PostComposerChecksTheBodyBeforeTheTitle)
{
    SocialComposerModel composer;
    composer.setProperty("channelId", "c1");
    const QString longTitle = QString(QStringLiteral("\U0001F525")).repeated(101); // 101 characters, 202 units
    composer.submitPost(longTitle, QString(8001, QLatin1Char('x')));
    EXPECT_EQ(composer.error(), QStringLiteral("Body is too long (max 8000 chars)."));
    composer.submitPost(longTitle, QStringLiteral("fine"));
    EXPECT_EQ(composer.error(), QStringLiteral("Title is too long (max 200 chars)."));
    EXPECT_TRUE(m_fakes.posts->calls.isEmpty());

    // A created post is first in the channel's list before anyone hears of it; an empty title is left out.
    m_fakes.posts->byChannel["c1"] = {post("old", "c1")};
    PostsList::Handle list = PostsList::watch("c1");
    ASSERT_TRUE(waitUntil([&] { return list->state().has_value(); }));
    QSignalSpy posted(&composer, &SocialComposerModel::posted);
    composer.submitPost(QStringLiteral("   "), QStringLiteral("  new post  "));
    ASSERT_TRUE(waitUntil([&] { return posted.count() == 1; }));
    EXPECT_EQ(m_fakes.posts->lastBody, QStringLiteral("new post"));
    EXPECT_FALSE(m_fakes.posts->lastTitle.has_value());
    EXPECT_EQ(list->state()->items.first().id, QStringLiteral("created"));
}

TEST_F(SocialScreensTest, DeletingAThreadRemovesItsNestedRepliesAndLowersTheCount)
{
    SocialPost p = post("p1", "c1");
    p.replyCount = 2; // fewer than the rows: the count stops at 0
    m_fakes.posts->byChannel["c1"] = {p};
    m_fakes.replies->replies = {reply("a", "p1"), reply("b", "p1", QString("a")), reply("c", "p1", QString("a")),
                                reply("d", "p1")};
    PostDetailModel model;
    model.setPostId("p1");
    ASSERT_TRUE(waitUntil([&] { return model.status() == "ready" && model.rows().size() == 4; }));
    EXPECT_FALSE(model.rows()[0].toMap().value("separated").toBool());
    EXPECT_FALSE(model.rows()[1].toMap().value("separated").toBool()); // inside the thread
    EXPECT_TRUE(model.rows()[3].toMap().value("separated").toBool());

    model.deleteReply("a");
    EXPECT_EQ(model.rows().size(), 1);
    EXPECT_EQ(model.post().value("replyCount").toLongLong(), 0);
    ASSERT_TRUE(waitUntil([&] { return m_fakes.replies->calls.contains("remove a"); }));
    EXPECT_FALSE(m_fakes.replies->calls.contains("remove b")); // the service removes the thread itself

    // A nested reply alone, and a refusal brings the rows back from the service.
    m_fakes.replies->failNext("remove d", std::make_exception_ptr(SocialForbiddenException("Not yours")));
    QSignalSpy toasts(&model, &PostDetailModel::toast);
    model.deleteReply("d");
    EXPECT_TRUE(model.rows().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 1; }));
    EXPECT_EQ(toasts.first().first().toString(), QStringLiteral("Not yours"));
    ASSERT_TRUE(waitUntil([&] { return model.rows().size() == 4; }));
}

TEST_F(SocialScreensTest, ChannelsListAdministratorActions)
{
    setAdmin(true);
    SocialChannel a = channel("a"), b = channel("b"), gone = channel("gone");
    m_fakes.channels->channels = {a, b, gone};
    ChannelsScreenModel model;
    ASSERT_TRUE(waitUntil([&] { return model.status() == "ready"; }));
    EXPECT_EQ(model.channels().size(), 3);
    EXPECT_EQ(model.resolveSelected(""), QStringLiteral("a"));
    EXPECT_EQ(model.resolveSelected("b"), QStringLiteral("b"));
    EXPECT_EQ(model.resolveSelected("__feed__"), QStringLiteral("__feed__"));
    EXPECT_EQ(model.resolveSelected("missing"), QStringLiteral("a"));

    // Archived while archived channels are hidden: the row goes.
    model.toggleArchive("b");
    ASSERT_TRUE(waitUntil([&] { return model.channels().size() == 2; }));

    // Deleting forgets the visit; a refusal shows the service's words and keeps the row.
    SocialChannels::visits().setVisited("gone", kNow);
    model.deleteChannel("gone");
    ASSERT_TRUE(waitUntil([&] { return model.channels().size() == 1; }));
    EXPECT_FALSE(SocialChannels::visits().load().contains("gone"));
    QSignalSpy toasts(&model, &ChannelsScreenModel::toast);
    m_fakes.channels->failNext("remove a", std::make_exception_ptr(SocialForbiddenException("Admin only")));
    model.deleteChannel("a");
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 1; }));
    EXPECT_EQ(toasts.first().first().toString(), QStringLiteral("Admin only"));
    EXPECT_EQ(model.channels().size(), 1);

    // Shown with archived ones, archiving keeps the row.
    model.setShowArchived(true);
    ASSERT_TRUE(waitUntil([&] { return model.status() == "ready" && model.channels().size() == 2; }));
    model.toggleArchive("a");
    ASSERT_TRUE(waitUntil([&] { return model.channel("a").value("archived").toBool(); }));
    EXPECT_EQ(model.channels().size(), 2);
}

TEST_F(SocialScreensTest, OpeningAChannelClearsItsNewMarkInTheShownList)
{
    setAdmin(false);
    SocialChannel busy = channel("busy");
    busy.lastActivityAt = kNow;
    m_fakes.channels->channels = {busy, channel("quiet")};
    ChannelsScreenModel list;
    ASSERT_TRUE(waitUntil([&] { return list.status() == "ready"; }));
    const auto markOf = [&](int row) { return list.channels().value(row).toMap().value("hasNew").toBool(); };
    EXPECT_TRUE(markOf(0));
    EXPECT_FALSE(markOf(1));

    // The list's own prefetch of the busy channel's posts ends first, so only the visit can redraw it.
    SocialCacheStore &cache = AppScope::instance().get<SocialCacheStore>();
    ASSERT_TRUE(waitUntil([&] { return cache.getChannelPosts("busy").has_value(); }));

    // The channel screen opened beside the list (or pushed and come back from) marks the visit: the list
    // redraws without the mark although nothing else about it changed.
    QSignalSpy redraws(&list, &ChannelsScreenModel::changed);
    SocialChannels::visits().setVisited("busy", kNow);
    ASSERT_TRUE(waitUntil([&] { return redraws.count() == 1; }));
    EXPECT_FALSE(markOf(0));

    // The same visit stored again is no change to draw.
    SocialChannels::visits().setVisited("busy", kNow);
    SocialChannels::visits().forget("busy");
    ASSERT_TRUE(waitUntil([&] { return redraws.count() >= 2; }));
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_TRUE(markOf(0));
}

// The application's return to the foreground asks for the list again only while the screen is on view.
TEST_F(SocialScreensTest, TheForegroundRefreshesTheListOnlyWhileTheScreenIsShown)
{
    setAdmin(false);
    m_fakes.channels->channels = {channel("general")};
    ChannelsScreenModel list;
    ASSERT_TRUE(waitUntil([&] { return list.status() == "ready"; }));
    const auto asked = [&] { return m_fakes.channels->calls.count(QStringLiteral("list")); };
    const int first = asked();
    for (const auto &[shown, more] : {std::pair{true, 1}, std::pair{false, 0}}) {
        SCOPED_TRACE(shown);
        list.setShown(shown);
        const int before = asked();
        QSignalSpy published(&list, &ChannelsScreenModel::changed);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(asked(), before + more);
        if (more)
            ASSERT_TRUE(waitUntil([&] { return published.count() > 0; })) << "the fresh list is shown";
    }
    EXPECT_EQ(asked(), first + 1);
}

// A list no screen watches any more is let go: the next channels screen starts it again (from the cache, then
// the service), so a failed first load does not stay and a cached list is refreshed on every visit.
TEST_F(SocialScreensTest, ReopeningTheListScreenStartsTheListAfresh)
{
    setAdmin(false);
    const auto asked = [&] { return m_fakes.channels->calls.count(QStringLiteral("list")); };
    m_fakes.channels->failNext("list", std::make_exception_ptr(std::runtime_error("offline")));
    {
        ChannelsScreenModel list;
        ASSERT_TRUE(waitUntil([&] { return list.status() == "error"; }));
    }
    m_fakes.channels->channels = {channel("general")};
    {
        ChannelsScreenModel list;
        ASSERT_TRUE(waitUntil([&] { return list.status() == "ready"; })) << "the failure was not kept";
    }
    EXPECT_EQ(asked(), 2);
    m_fakes.channels->channels = {channel("general"), channel("news")};
    ChannelsScreenModel again;
    EXPECT_EQ(again.status(), "ready") << "the cached list shows at once";
    ASSERT_TRUE(waitUntil([&] { return asked() == 3; })) << "and the service is asked behind it";
    ASSERT_TRUE(waitUntil([&] { return SocialChannels::list(false).channels()->size() == 2; }));
    {
        ChannelsScreenModel second;
        QTest::qWait(50);
        EXPECT_EQ(asked(), 3) << "a list still watched is not started again";
    }
}

TEST_F(SocialScreensTest, TheChannelScreenTakesTheChannelFromTheService)
{
    setAdmin(false);
    SocialChannel busy = channel("busy"), gone = channel("gone");
    busy.lastActivityAt = kNow.addSecs(-3600);
    m_fakes.channels->channels = {busy, gone};
    ChannelsScreenModel list;
    ASSERT_TRUE(waitUntil([&] { return list.status() == "ready"; }));

    // The list knew the channel an hour ago; the service knows a newer post. Opened now, it counts as seen up
    // to that post, or the list's next refresh would mark it new again.
    m_fakes.channels->channels[0].lastActivityAt = kNow;
    m_fakes.channels->channels.removeLast();
    ChannelPostsModel busyScreen;
    busyScreen.setChannelId("busy");
    EXPECT_TRUE(busyScreen.hasChannel()); // the list's copy at once
    ASSERT_TRUE(waitUntil([&] { return SocialChannels::visits().load().value("busy") == kNow; }));

    // A channel the service cannot give (deleted meanwhile) loses the list's copy: no header, no "New post".
    ChannelPostsModel goneScreen;
    goneScreen.setChannelId("gone");
    EXPECT_TRUE(goneScreen.canPost());
    ASSERT_TRUE(waitUntil([&] { return !goneScreen.hasChannel(); }));
    EXPECT_FALSE(goneScreen.canPost());
}

TEST_F(SocialScreensTest, ChannelEditorChecksAndSends)
{
    setAdmin(true);
    ChannelEditorModel editor;
    QSignalSpy saved(&editor, &ChannelEditorModel::saved);
    editor.submit("   ", "slug", "", "", "", "text");
    EXPECT_EQ(editor.error(), QStringLiteral("Name is required."));
    editor.submit("Name", " ", "", "", "", "text");
    EXPECT_EQ(editor.error(), QStringLiteral("Slug is required."));
    editor.submit("Name", "slug", "", "", " ", "novel-tagged");
    EXPECT_EQ(editor.error(), QStringLiteral("Novel key is required for novel-tagged."));
    EXPECT_TRUE(m_fakes.channels->calls.isEmpty());
    EXPECT_EQ(ChannelEditorModel::parsePosition(""), 0);
    EXPECT_EQ(ChannelEditorModel::parsePosition("99999999999999999999"), 0);
    EXPECT_EQ(ChannelEditorModel::parsePosition("12"), 12);

    m_fakes.channels->failNext("create General", std::make_exception_ptr(SocialSlugTakenException()));
    editor.submit("Name", " General ", "", "", "", "text");
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), QStringLiteral("Slug already in use. Pick another."));
    editor.submit("Name", " General ", "", "3", "", "text");
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    EXPECT_EQ(m_fakes.channels->calls.last(), QStringLiteral("create General"));
    EXPECT_EQ(m_fakes.channels->channels.last().position, 3);
}

TEST_F(SocialScreensTest, ChannelPostsReactionsDeletesAndBlockedAuthors)
{
    setAdmin(false);
    m_fakes.channels->channels = {channel("c1")};
    m_fakes.posts->byChannel["c1"] = {post("p1", "c1", 1), post("p2", "c1", 2), post("p3", "c1", 3)};
    ChannelPostsModel model;
    model.setChannelId("c1");
    ASSERT_TRUE(waitUntil([&] { return model.status() == "ready" && model.hasChannel(); }));
    EXPECT_TRUE(model.canPost());
    EXPECT_TRUE(SocialChannels::visits().load().contains("c1")); // opened: seen now

    // A failed delete puts the post back first.
    QSignalSpy toasts(&model, &ChannelPostsModel::toast);
    m_fakes.posts->failNext("remove p3", std::make_exception_ptr(std::runtime_error("offline")));
    model.deletePost("p3");
    EXPECT_EQ(model.posts().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 1; }));
    EXPECT_TRUE(toasts.first().first().toString().startsWith("Couldn't delete: "));
    EXPECT_EQ(model.posts().first().toMap().value("id").toString(), QStringLiteral("p3"));

    // A locked refusal of a reaction restores it.
    m_fakes.posts->failNext("react p1 🔥", std::make_exception_ptr(SocialChannelLockedException()));
    model.react("p1", QStringLiteral("🔥"));
    ASSERT_TRUE(waitUntil([&] { return toasts.count() == 2; }));
    EXPECT_EQ(toasts.last().first().toString(), QStringLiteral("Channel locked."));
    EXPECT_TRUE(model.posts()[1].toMap().value("reactions").toList().isEmpty());
    model.react("p1", QStringLiteral("🔥"));
    // At once the user's own count, then the service's.
    EXPECT_EQ(chipEmoji(model.posts()[1].toMap().value("reactions").toList()), QStringList{"🔥1"});
    ASSERT_TRUE(waitUntil([&] { return chipEmoji(model.posts()[1].toMap().value("reactions").toList()) == QStringList{"🔥7"}; }));

    BlockedUsers::instance().block("u-p2", "Reader p2");
    EXPECT_EQ(model.posts().size(), 2);
    BlockedUsers::instance().unblock("u-p2");
}

TEST_F(SocialScreensTest, WhoMayPostAndReply)
{
    struct Case {
        const char *type;
        bool locked;
        bool admin;
        bool post;
        bool reply;
    };
    const Case cases[] = {
        {"text", false, false, true, true},         {"novel-tagged", false, false, true, true},
        {"announcement", false, false, false, true}, {"announcement", false, true, true, true},
        {"read-only", false, true, true, false},     {"read-only", false, false, false, false},
        {"text", true, true, false, false},
    };
    for (const Case &c : cases) {
        SocialChannel ch = channel("x", c.type);
        ch.isLocked = c.locked;
        EXPECT_EQ(SocialViews::canPost(ch, c.admin), c.post) << c.type << c.locked << c.admin;
        EXPECT_EQ(SocialViews::canReply(ch), c.reply) << c.type << c.locked;
    }
}

TEST_F(SocialScreensTest, ChannelTypesReadAsTheirLabels)
{
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"text", "TEXT", "text"},
        {"announcement", "ANNOUNCEMENT", "announcement"},
        {"novel-tagged", "NOVEL-TAGGED", "novel-tagged"},
        {"read-only", "READ-ONLY", "read-only"},
        {"forum", "TEXT", "text"},
    };
    for (const auto &[type, label, option] : cases) {
        EXPECT_EQ(SocialViews::channelTypeLabel(type), QString::fromUtf8(label)) << type;
        EXPECT_EQ(SocialViews::channelTypeOptionLabel(type), QString::fromUtf8(option)) << type;
    }
}

TEST_F(SocialScreensTest, ReactionChipsOrder)
{
    EXPECT_EQ(chipEmoji(SocialViews::reactionChips({{"🎉", 2}, {"❤️", 1}, {"🔥", 0}}, {})), (QStringList{"❤️1", "🎉2"}));
    EXPECT_EQ(chipEmoji(SocialViews::reactionChips({{"❤️", 1}, {"🦄", 3}}, {})), (QStringList{"🦄3", "❤️1"}));
    const QVariantList mine = SocialViews::reactionChips({{"👍", 1}}, {"👍"});
    EXPECT_TRUE(mine.first().toMap().value("selected").toBool());
    EXPECT_EQ(SocialViews::reactionEmojis().size(), 8);
}

TEST_F(SocialScreensTest, RulePackBodyAndWebLinks)
{
    SocialText text;
    const QString first = QStringLiteral("QUILLNEST://RULES?d=H4sIAAAA_-x");
    const QVariantMap two = text.rulePackBody(QStringLiteral("Words here\n") + first +
                                              QStringLiteral("\n\n\nMore words quillnest://rules?d=Zm9v"));
    EXPECT_EQ(two.value("link").toString(), first);
    EXPECT_EQ(two.value("text").toString(), QStringLiteral("Words here\n\nMore words"));
    EXPECT_EQ(text.rulePackImportPath(first), QStringLiteral("/rules/import?d=H4sIAAAA_-x"));
    // An empty payload is no link and stays in the text.
    EXPECT_EQ(text.rulePackBody(QStringLiteral("quillnest://rules?d=")).value("link").toString(), QString());
    EXPECT_EQ(text.rulePackBody(QStringLiteral("only ") + first).value("text").toString(), QStringLiteral("only"));

    const QString body = QStringLiteral("see https://example.org/a?b=1, or javascript:alert(1) and quillnest://rules?d=x");
    const QVariantList links = text.webLinks(body);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().toMap().value("url").toString(), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(text.webLinkAt(body, 8), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(text.webLinkAt(body, 2), QString());
    EXPECT_EQ(text.hostOf(QStringLiteral("https://example.org/a")), QStringLiteral("example.org"));
    EXPECT_FALSE(text.openWebLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(text.openWebLink(QStringLiteral("file:///etc/passwd")));
}

TEST_F(SocialScreensTest, PostsListOpensFromTheCacheAndAsksOnlyWhenTheChannelMovedOn)
{
    SocialCacheStore &cache = AppScope::instance().get<SocialCacheStore>();
    SocialChannel same = channel("same"), moved = channel("moved");
    same.lastActivityAt = kNow;
    moved.lastActivityAt = kNow;
    for (const QString &id : {QStringLiteral("same"), QStringLiteral("moved")}) {
        auto saving = cache.saveChannelPosts(id, kNow.addSecs(id == "moved" ? -60 : 0), kNow.addDays(-1), {post(id + "-cached", id)});
        ASSERT_TRUE(waitUntil([&] { return saving.isReady(); }));
    }
    auto listing = cache.saveChannelList(false, {same, moved});
    ASSERT_TRUE(waitUntil([&] { return listing.isReady(); }));
    m_fakes.posts->byChannel["moved"] = {post("fresh", "moved", 0)};

    PostsList::Handle upToDate = PostsList::watch("same");
    PostsList::Handle stale = PostsList::watch("moved");
    ASSERT_TRUE(upToDate->state() && stale->state()); // the cache, at once
    EXPECT_TRUE(upToDate->state()->hasMore);
    ASSERT_TRUE(waitUntil([&] { return stale->state()->items.size() == 2; }));
    EXPECT_EQ(stale->state()->items.first().id, QStringLiteral("fresh"));
    QTest::qWait(20);
    settleUntil([&] { return m_fakes.posts->calls == QStringList{"list moved"}; });
    EXPECT_EQ(m_fakes.posts->calls, QStringList{"list moved"});

    // Prepending a post already shown changes nothing; an empty older page ends the paging.
    stale->prepend(post("fresh", "moved"));
    EXPECT_EQ(stale->state()->items.size(), 2);
    auto more = stale->loadMore();
    ASSERT_TRUE(waitUntil([&] { return more.isReady(); }));
    EXPECT_FALSE(stale->state()->hasMore);
    EXPECT_EQ(PostsList::watch("moved"), stale); // one list per channel while held
}

TEST_F(SocialScreensTest, AnswersThatComeAfterTheScreenHasGone)
{
    // A channel left before its fresh page came: the cache still takes the page, so the next opening has it.
    SocialCacheStore &cache = AppScope::instance().get<SocialCacheStore>();
    SocialChannel moved = channel("moved");
    moved.lastActivityAt = kNow;
    auto saving = cache.saveChannelPosts("moved", kNow.addSecs(-60), std::nullopt, {post("cached", "moved")});
    ASSERT_TRUE(waitUntil([&] { return saving.isReady(); }));
    auto listing = cache.saveChannelList(false, {moved});
    ASSERT_TRUE(waitUntil([&] { return listing.isReady(); }));
    m_fakes.posts->byChannel["moved"] = {post("fresh", "moved", 0)};
    PostsList::Handle list = PostsList::watch("moved");
    ASSERT_TRUE(waitUntil([&] { return m_fakes.posts->calls.contains("list moved"); }));
    list.reset();
    ASSERT_TRUE(waitUntil([&] {
        const auto entry = cache.getChannelPosts("moved");
        return entry && entry->posts.size() == 2 && entry->lastActivityAt == kNow;
    }));
    EXPECT_EQ(cache.getChannelPosts("moved")->posts.first().id, QStringLiteral("fresh"));

    // A post handed over by the channel screen shows at once; when the service no longer has it, the
    // not-found error follows.
    PostDetail::seed(post("deleted", "moved"));
    PostDetail::Handle detail = PostDetail::watch("deleted");
    EXPECT_FALSE(detail->isLoading());
    ASSERT_TRUE(detail->post());
    ASSERT_TRUE(waitUntil([&] { return detail->error() != nullptr; }));
    EXPECT_FALSE(detail->post());
    EXPECT_THROW(std::rethrow_exception(detail->error()), SocialNotFoundException);
}


// The pull-down starts the list again: with channels in the cache it ends as soon as the cached list is shown, and
// the service's answer replaces it behind it; a refused answer leaves the cached list and shows nothing.
TEST_F(SocialScreensTest, ThePullDownEndsWithTheCachedListAndTheServiceFollows)
{
    setAdmin(false);
    const auto asked = [&] { return m_fakes.channels->calls.count(QStringLiteral("list")); };
    m_fakes.channels->channels = {channel("general")};
    ChannelsScreenModel list;
    ASSERT_TRUE(waitUntil([&] { return list.status() == "ready"; }));
    ASSERT_TRUE(waitUntil([&] { return m_fakes.channels->settled(); }));
    m_fakes.channels->channels = {channel("general"), channel("news")};
    QSignalSpy refreshed(&list, &ChannelsScreenModel::refreshed);
    int shownWhenEnded = -1;
    QObject::connect(&list, &ChannelsScreenModel::refreshed, &list,
                     [&] { shownWhenEnded = int(SocialChannels::list(false).channels()->size()); });
    // The shown list never goes away meanwhile: a two-pane view would otherwise lose its selected channel.
    int emptied = 0;
    QObject::connect(&SocialChannels::list(false), &ChannelsList::changed, &list,
                     [&] { emptied += SocialChannels::list(false).channels() ? 0 : 1; });
    const int before = asked();
    list.refresh();
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() == 1; }));
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(shownWhenEnded, 1) << "the pull ends with the cached list";
    ASSERT_TRUE(waitUntil([&] { return SocialChannels::list(false).channels()->size() == 2; })) << "the service follows";
    EXPECT_EQ(asked(), before + 1);

    m_fakes.channels->failNext("list", std::make_exception_ptr(std::runtime_error("offline")));
    list.refresh();
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return m_fakes.channels->settled(); }));
    EXPECT_EQ(list.status(), "ready");
    EXPECT_EQ(SocialChannels::list(false).channels()->size(), 2);
}

// Retry on a list that failed first shows the ring while the service is asked again, then the channels.
TEST_F(SocialScreensTest, RetryAfterAFailedFirstListShowsTheRingThenTheChannels)
{
    setAdmin(false);
    m_fakes.channels->failNext("list", std::make_exception_ptr(std::runtime_error("offline")));
    ChannelsScreenModel list;
    ASSERT_TRUE(waitUntil([&] { return list.status() == "error"; }));
    m_fakes.channels->channels = {channel("general")};
    list.refresh();
    EXPECT_EQ(list.status(), "loading");
    ASSERT_TRUE(waitUntil([&] { return list.status() == "ready"; }));
}
