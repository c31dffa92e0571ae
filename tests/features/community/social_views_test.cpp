// The channels, channel and post screens with their sheets: two panes on the community tab from 960 wide only,
// pushes in one pane, the composers and the editor; pictured at three widths in both palettes. Fails on any QML
// warning. Pictures go to $VELMORA_COMMUNITY_SHOTS (else "community_shots" beside the test program).
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/community/moderation/blocked_users.h"
#include "features/community/screens/social_screen_models.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"
#include "shared/components/ui_switches.h"
#include "shared/navigation/navigation_requests.h"
#include "social_fakes.h"
#include "shared/components/pull_actions_controller.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/shared_client_setup.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/quick_items.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Drives the real QML screens and sheets in small windows with synthetic mouse and key events,
// then judges them by object name, property, recorded service call or emitted signal. The first
// fixture seeds in-memory services with channels, posts and replies; the second sends through the
// shared client to a local HTTP server. A test arranges data and failures before the action that
// triggers the request, waits until the wanted item shows, acts, and waits again, because answers
// arrive through the event loop. Account state, language, notices and navigation live in
// process-wide singletons, so the fixtures set the account state afresh and a test that changes
// the language puts it back.
void qml_register_types_Velmora_Community();
void qml_register_types_Velmora_Community_Screens();
void qml_register_types_Velmora_Comments();
void qml_register_types_Velmora_Cosmetics();

using namespace socialfakes;

namespace {

// Wraps one screen in a window of its own. The parentheses put around args matter: "{
// communityTab: true }" becomes "({ communityTab: true })", an object literal, while bare braces
// after a QML property would be read as a block of script.
QByteArray screenWindow(const char *screen, const char *args)
{
    return QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community.Screens
ApplicationWindow {
    color: AppColors.background
    )") + screen + " { anchors.fill: parent; args: (" + args + ") }\n}\n";
}

struct Size {
    int w;
    int h;
};
// 420 is below the two-pane threshold, 960 lies exactly on it and 1400 is well above, so the
// pictures cover both layouts and the boundary itself.
const Size kSizes[] = {{420, 780}, {960, 720}, {1400, 860}};

// Looks the object up afresh on each call. Null comes back when nothing has that name or when the
// object is not an item, as with a QML Popup; such objects are fetched with findNamed directly.
// Call it again after an action that may rebuild rows instead of holding on to the pointer.
QQuickItem *item(InlineWindow &s, const QString &name)
{
    return qobject_cast<QQuickItem *>(findNamed(s.window, name.toUtf8().constData()));
}

// Null counts as not shown, so a wait can be written for an item that has not been created yet. It
// says nothing about scrolling: an item outside the viewport can still count as shown.
bool shown(QQuickItem *i)
{
    for (QQuickItem *p = i; p; p = p->parentItem())
        if (!p->isVisible())
            return false;
    return i != nullptr;
}

// Presses the centre of the item, so that point has to lie inside the window and on the part that
// reacts. The assertions return from this helper alone; the calling test goes on after a failure
// here and reports it at its end.
void click(InlineWindow &s, QQuickItem *i)
{
    ASSERT_TRUE(i);
    // A popup still closing takes the click itself (a composer after Escape, for one).
    ASSERT_TRUE(waitUntil([&] { return popupsAtRest(s.window); }));
    QTest::mouseClick(s.window, Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    QTest::qWait(250); // popups finish opening or closing
}

// Both fixtures call this before a window is built, since the QML imports resolve against these
// registrations. The module functions are generated by the Qt build and are declared by hand
// above. Animations go off for the whole process, which lets the tests use short fixed waits.
void registerCommunityQml()
{
    registerDesignSystemQml();
    qml_register_types_Velmora_Community();
    qml_register_types_Velmora_Community_Screens();
    qml_register_types_Velmora_Comments();
    qml_register_types_Velmora_Cosmetics();
    UiSwitches::instance().setAnimationsDisabled(true);
}

// Fixture for the screens fed by in-memory services. Its constructor runs anew for each test, so a
// test may add posts, block authors or arm a failure on top of this seed.
class SocialViewsTest : public ::testing::Test
{
protected:
    SocialViewsTest()
    {
        registerCommunityQml();
        // An administrator is signed in by default, because the new-channel button and the row
        // menu are offered to administrators. Tests about other readers replace this state
        // themselves.
        AppAuthState state;
        state.loaded = true;
        state.isAdmin = true;
        AccountStateSource::instance().setState(state);

        // One channel of each kind the list has to tell apart: an ordinary one, an announcement
        // channel and a locked read-only one. The tests address the rows by id, as in
        // channelRow_general.
        SocialChannel general = channel("general");
        general.lastActivityAt = kNow;
        SocialChannel news = channel("news", "announcement");
        SocialChannel locked = channel("old", "read-only");
        locked.isLocked = true;
        locked.archived = false;
        m_fakes.channels->channels = {general, news, locked};
        // The post p1 carries nearly all the decorations a tile can show: title, pin, admin mark,
        // reply count and reactions, one of them the reader's own.
        SocialPost pinned = post("p1", "general", 30);
        pinned.title = QStringLiteral("Welcome to the channel");
        pinned.isPinned = true;
        pinned.isAdminPost = true;
        pinned.replyCount = 3;
        pinned.reactions = {{QStringLiteral("❤️"), 4}, {QStringLiteral("🎉"), 2}};
        pinned.myReactions = {QStringLiteral("🎉")};
        // The address sits on the first line of the body and the markup on the second. The tile
        // test depends on this: it looks for the link along the first line and expects the tags to
        // come out as plain text.
        pinned.body = QStringLiteral("Say hello! Rules: https://example.org/rules\n<b>not bold</b>");
        SocialPost pack = post("p2", "general", 90);
        // A body with words before a rule pack link, on the reader's own post. The picture test
        // checks that its tile shows no import button.
        pack.body = QStringLiteral("My speech rules quillnest://rules?d=H4sIAAAAAAAA_-x");
        pack.mine = true;
        // Posts are filed under their channel id; a test that needs another page or another
        // channel overwrites or extends this map before the request is made.
        m_fakes.posts->byChannel["general"] = {pinned, pack, post("p3", "general", 60 * 30)};
        // r2 answers r1, which is what gives it a mention; the nickname set on the next line is
        // the one expected there as "@Someone else".
        m_fakes.replies->replies = {reply("r1", "p1"), reply("r2", "p1", QString("r1")), reply("r3", "p1")};
        m_fakes.replies->replies[1].replyToNickname = QStringLiteral("Someone else");
        // This reply consists of a rule pack link and nothing else. In the post screen it has to
        // show the import button that the tile of p2 leaves out.
        m_fakes.replies->replies[2].body = QStringLiteral("quillnest://rules?d=Zm9vYmFy");
        m_fakes.replies->replies[2].mine = true;
    }

    // Members are built in this order, all before the constructor body fills m_fakes, and
    // destroyed in reverse: the fakes go first, then the scope, then the data directory. Keep the
    // order when adding a member that relies on one of them.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    Installed m_fakes;
    QString m_dir = shotDirectory("VELMORA_COMMUNITY_SHOTS", "community_shots");
};

} // namespace

// Two panes need both the community tab and the width. The three cases take away one condition at
// a time: 959 with the tab is one pixel short, 960 with it is enough, and 1400 without it stays in
// one pane.
TEST_F(SocialViewsTest, CommunityTabShowsTwoPanesFrom960Only)
{
    MessageCollector messages;
    QSignalSpy pushes(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
    for (const auto &[width, tab, twoPanes] : {std::tuple{959, true, false}, std::tuple{960, true, true},
                                               std::tuple{1400, false, false}}) {
        InlineWindow s = InlineWindow::show(screenWindow("ChannelsScreen", tab ? "{ communityTab: true }" : "{}"), width, 760);
        ASSERT_TRUE(s.window);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "channelRow_general")); }));
        QQuickItem *pane = item(s, "detailPane");
        // A pane that does not exist counts the same as an inactive one, so the one-pane cases
        // pass whichever way the screen leaves it out.
        EXPECT_EQ(pane && pane->property("active").toBool(), twoPanes) << width;
        if (twoPanes) // the list 340 wide, a hairline of 1, the rest for the channel
            EXPECT_EQ(pane->x(), 341);
        // The spy outlives the loop's windows. Without clearing it the push from width 959 would
        // still be there when width 960 expects none.
        pushes.clear();
        // The click area has the same object name in the channel tiles, so it is searched for
        // inside the wanted row and not in the whole window.
        click(s, item(s, "channelRow_news")->findChild<QQuickItem *>("channelTileArea"));
        if (twoPanes) {
            EXPECT_TRUE(pushes.isEmpty());
            // The title is looked up twice because it may not exist until the channel pane has
            // been filled; the first lookup guards the second.
            ASSERT_TRUE(waitUntil([&] { return item(s, "channelTitle") && item(s, "channelTitle")->property("text") == "#news"; }));
        } else {
            ASSERT_EQ(pushes.size(), 1) << width;
            // The first argument of the signal is the route, here the channel's path with its id
            // at the end.
            EXPECT_EQ(pushes.first().first().toString(), QStringLiteral("/channels/news"));
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// A refused save, the sheet's own check or the service's, leaves every field as the user typed it, in both modes.
TEST_F(SocialViewsTest, ChannelEditorKeepsTheFormAfterARefusal)
{
    MessageCollector messages;
    InlineWindow s = InlineWindow::show(screenWindow("ChannelsScreen", "{}"), 420, 780);
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "channelRow_general")); }));
    // Focuses the field with a click, selects what it holds with Ctrl+A and types over it, so the
    // old name is replaced and not added to. Characters pass through toLatin1, which limits the
    // text to Latin-1.
    const auto type = [&](const char *field, const QString &text) {
        click(s, item(s, field));
        QTest::keyClick(s.window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(s.window, c.toLatin1());
    };
    const auto fieldText = [&](const char *field) { return item(s, field)->property("text").toString(); };

    // Create: a name and a position but no slug.
    click(s, item(s, "newChannel"));
    ASSERT_TRUE(shown(item(s, "channelEditor")));
    type("editorName", "Rules");
    type("editorPosition", "7");
    click(s, item(s, "editorSubmit"));
    // The sheet's own check answers without a request, so the error can be read straight after the
    // click. The refusal by the service further down has to be waited for.
    ASSERT_EQ(item(s, "editorError")->property("text").toString(), QStringLiteral("Slug is required."));
    EXPECT_EQ(fieldText("editorName"), QStringLiteral("Rules"));
    EXPECT_EQ(fieldText("editorPosition"), QStringLiteral("7"));
    // The editor has to be closed before the second half: it lies over the list, and the next step
    // is a right click on a row.
    QTest::keyClick(s.window, Qt::Key_Escape);
    QTest::qWait(100);

    // Edit: the service refuses the new name and description.
    m_fakes.channels->failNext("update general", std::make_exception_ptr(SocialForbiddenException(QStringLiteral("Admin only"))));
    QQuickItem *row = item(s, "channelRow_general");
    // The helper click() sends the left button, so the menu is opened with a right click worked
    // out here, followed by the same wait for the popup.
    QTest::mouseClick(s.window, Qt::RightButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTest::qWait(250);
    click(s, item(s, "menuEdit"));
    ASSERT_TRUE(shown(item(s, "channelEditor")));
    type("editorName", "Lobby");
    type("editorDescription", "Say hi");
    click(s, item(s, "editorSubmit"));
    ASSERT_TRUE(waitUntil([&] { return item(s, "editorError")->property("text").toString() == QStringLiteral("Admin only"); }));
    EXPECT_EQ(fieldText("editorName"), QStringLiteral("Lobby"));
    EXPECT_EQ(fieldText("editorDescription"), QStringLiteral("Say hi"));
    // After a refusal the button must work again; if it stayed disabled the kept text could not be
    // sent a second time.
    EXPECT_TRUE(item(s, "editorSubmit")->isEnabled());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, ChannelMenuLocksAndDeleteAsksFirst)
{
    MessageCollector messages;
    InlineWindow s = InlineWindow::show(screenWindow("ChannelsScreen", "{}"), 420, 780);
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "channelRow_general")); }));
    // The row is looked up on each opening, since locking or reloading may have rebuilt it after
    // the last one.
    auto openMenu = [&] {
        QQuickItem *row = item(s, "channelRow_general");
        QTest::mouseClick(s.window, Qt::RightButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTest::qWait(250);
    };
    openMenu();
    ASSERT_TRUE(shown(item(s, "channelAdminMenu")));
    saveThemeShots(*s.window, m_dir, "channels", "admin-menu", 420);
    click(s, item(s, "menuLock"));
    // Two waits for two stages: first the request reaches the service, then the row's glyph turns
    // into the padlock. Checking the call alone would miss a list that does not update.
    ASSERT_TRUE(waitUntil([&] { return m_fakes.channels->calls.contains("setLock general"); }));
    ASSERT_TRUE(waitUntil([&] { return item(s, "channelRow_general")->findChild<QQuickItem *>("channelGlyph")->property("text") == "🔒"; }));

    // Delete asks first; Cancel sends nothing, Delete removes the row.
    openMenu();
    click(s, item(s, "menuDelete"));
    // Kept as a plain QObject and judged by its opened property; findNamed is used because item()
    // gives null for anything that is not an item.
    QObject *confirm = findNamed(s.window, "socialConfirm");
    ASSERT_TRUE(confirm && confirm->property("opened").toBool());
    saveThemeShots(*s.window, m_dir, "channels", "delete-dialog", 420);
    click(s, item(s, "confirmCancel"));
    // The record of calls has not been cleared during this test, so this covers the first opening
    // of the dialog as well as the Cancel.
    EXPECT_FALSE(m_fakes.channels->calls.contains("remove general"));
    openMenu();
    click(s, item(s, "menuDelete"));
    click(s, item(s, "confirmAccept"));
    // A null lookup is the sign of success here: the row has to be gone from the window, not just
    // hidden.
    ASSERT_TRUE(waitUntil([&] { return !item(s, "channelRow_general"); }));
    EXPECT_TRUE(m_fakes.channels->calls.contains("remove general"));

    // Other readers get no menu.
    AccountStateSource::instance().setState(AppAuthState{});
    QTest::qWait(50);
    settleUntil([&] { return !(shown(item(s, "newChannel"))); });
    EXPECT_FALSE(shown(item(s, "newChannel")));
    EXPECT_FALSE(shown(item(s, "archivedToggle")));
    // The news row is used because the general one was deleted above.
    QQuickItem *row = item(s, "channelRow_news");
    QTest::mouseClick(s.window, Qt::RightButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTest::qWait(250);
    // The wait gives a menu time to go away; the expectation after it gives the verdict.
    settleUntil([&] { return !(shown(item(s, "channelAdminMenu"))); });
    EXPECT_FALSE(shown(item(s, "channelAdminMenu")));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// Blocking hides posts after they are fetched, so a full page can come out with no tiles. The
// screen must not take that for an empty channel while the service still has older posts.
TEST_F(SocialViewsTest, APageOfBlockedAuthorsKeepsTheFooterAndPagesOn)
{
    MessageCollector messages;
    // A cursor on the first page tells the screen that more can be fetched. Without it the empty
    // state would be right from the start.
    m_fakes.posts->firstCursor = kNow.addDays(-1);
    // These are the author ids of the three seeded posts, so not one tile of the first page is
    // left.
    for (const char *id : {"u-p1", "u-p2", "u-p3"})
        BlockedUsers::instance().block(QString::fromLatin1(id), QString());
    InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'general' }"), 420, 780);
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "footerLoader")); }));
    EXPECT_FALSE(shown(item(s, "postsEmpty")));
    EXPECT_FALSE(item(s, "postTile_p1"));
    QQuickItem *list = item(s, "postList");
    // There are no tiles to drag, so the list is moved through its property. One pixel is enough
    // to make the screen ask for the page before the cursor.
    list->setProperty("contentY", list->property("contentY").toReal() + 1);
    ASSERT_TRUE(waitUntil([&] { return m_fakes.posts->calls.contains("list general before"); }));
    // The older page was empty: nothing more to load, and the empty state shows.
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postsEmpty")); }));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// A language chosen while the channel is open (kept in the stack): its type tag is worded again.
TEST_F(SocialViewsTest, TheOpenChannelsTypeFollowsTheLanguage)
{
    InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'general' }"), 420, 780);
    ASSERT_TRUE(waitUntil([&] { return item(s, "channelTypeLabel") && item(s, "channelTypeLabel")->property("text") == "TEXT"; }));
    // The language is a process-wide setting. The French text is read into a variable and the old
    // choice put back before the check, so later tests get the language they expect even if this
    // one fails.
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    // Read directly after the change with no wait between: the label has to follow through its
    // binding, not through a reload of the channel.
    const QString french = item(s, "channelTypeLabel")->property("text").toString();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_EQ(french, QStringLiteral("TEXTE"));
}

// Back to the top after a new post, from far down a list of posts of every height: the rows above are made as
// the list moves, and the list still ends at its very top.
TEST_F(SocialViewsTest, BackToTheTopReachesTheTopFromFarDown)
{
    QList<SocialPost> many;
    for (int i = 0; i < 60; ++i) {
        SocialPost p = post(QStringLiteral("m%1").arg(i), "general", 10 + i);
        // The bodies repeat the sentence 1 to 13 times in a scattered order: post 0 gets 1, post 1
        // gets 8, post 2 gets 2, post 3 gets 9. Such uneven rows make a ListView's estimate of the
        // heights above the view wrong, which is the case under test.
        p.body = QStringLiteral("A line of text that wraps. ").repeated(1 + (i * 7) % 13);
        many << p;
    }
    m_fakes.posts->byChannel["general"] = many;
    InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'general' }"), 420, 780);
    ASSERT_TRUE(waitUntil([&] { return item(s, "postTile_m0") != nullptr; }));
    QQuickItem *list = item(s, "postList");
    // Jumps to the last of the 60 posts; mode 1 is ListView.Center. The assertion below makes sure
    // the list really left the top, as otherwise the test would prove nothing.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 59), Q_ARG(int, 1));
    QTest::qWait(50);
    ASSERT_FALSE(list->property("atYBeginning").toBool());
    QObject *toTop = findNamed(s.window, "postsToTop");
    ASSERT_TRUE(toTop);
    // The object is restarted and polled like an animation, without publishing a post, so the test
    // covers the movement alone.
    QMetaObject::invokeMethod(toTop, "restart");
    ASSERT_TRUE(waitUntil([&] { return !toTop->property("running").toBool(); }));
    QTest::qWait(50);
    // A list is at its top when contentY equals originY, and originY can move away from zero as
    // row heights are corrected. That is why atYBeginning is checked and both numbers are printed
    // on failure.
    EXPECT_TRUE(list->property("atYBeginning").toBool())
        << list->property("contentY").toReal() << " " << list->property("originY").toReal();
}

TEST_F(SocialViewsTest, AHandedOverBodyIsNotCutButRefusedAtSending)
{
    MessageCollector messages;
    // The sheet is built without a screen around it so that it can be given an initial body. At
    // 8001 characters the text is one over the limit of 8000.
    InlineWindow s = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community.Screens
ApplicationWindow {
    color: AppColors.background
    PostComposerSheet { anchors.fill: parent; channelId: "general"; initialBody: "x".repeat(8001) }
}
)", 560, 520);
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postComposer")); }));
    // The whole text must still be there: trimming a body handed over by another part of the
    // program would lose its end without telling the user.
    EXPECT_EQ(item(s, "postBodyField")->property("length").toInt(), 8001);
    click(s, item(s, "postSend"));
    EXPECT_EQ(item(s, "composerError")->property("text").toString(), QStringLiteral("Body is too long (max 8000 chars)."));
    // No screen is open here to list posts, so the entire record of calls has to be empty, not
    // just free of a create.
    EXPECT_TRUE(m_fakes.posts->calls.isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, TheComposersSendButtonsAreDrawnTheirFullHeight)
{
    MessageCollector messages;
    for (const char *composer : {"PostComposerSheet { anchors.fill: parent; channelId: 'general' }",
                                 "ReplyComposerSheet { anchors.fill: parent; postId: 'p1' }"}) {
        SCOPED_TRACE(composer);
        InlineWindow s = InlineWindow::show(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community.Screens
ApplicationWindow {
    color: AppColors.background
    )") + composer + "\n}\n", 560, 520);
        // The button's object name follows from the sheet's name, since the two composers name
        // theirs differently.
        const char *sendName = QByteArray(composer).startsWith("Post") ? "postSend" : "replySend";
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, sendName)); }));
        QQuickItem *send = item(s, sendName);
        // The style's button keeps bands above and below its fill; the fill itself is the 36 the row gives.
        auto *fill = send->property("background").value<QQuickItem *>();
        ASSERT_TRUE(fill);
        EXPECT_DOUBLE_EQ(fill->height(), 36.0);
        EXPECT_DOUBLE_EQ(send->height(), 36.0);
    }
    // While a post is being sent its button shows a small white ring in place of its label.
    InlineWindow post = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community.Screens
ApplicationWindow {
    color: AppColors.background
    PostComposerSheet { anchors.fill: parent; channelId: "general" }
}
)", 560, 520);
    ASSERT_TRUE(waitUntil([&] { return shown(item(post, "postSend")); }));
    // Nothing is sent in this window. The ring must already exist inside the idle button, and its
    // colour is all that is read.
    QQuickItem *ring = item(post, "postSendRing");
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, ComposerFieldsCountCharactersAsTheUserSeesThem)
{
    MessageCollector messages;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, one character
    // Each composer on its own in a window.
    const auto sheet = [](const QString &element, const QString &argument) {
        return InlineWindow::show(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community.Screens
ApplicationWindow {
    color: AppColors.background
    %1 { anchors.fill: parent; %2 }
}
)").arg(element, argument).toUtf8(), 560, 520);
    };
    InlineWindow post = sheet(QStringLiteral("PostComposerSheet"), QStringLiteral("channelId: \"general\""));
    ASSERT_TRUE(waitUntil([&] { return shown(item(post, "postComposer")); }));
    InlineWindow reply = sheet(QStringLiteral("ReplyComposerSheet"), QStringLiteral("postId: \"p1\""));
    ASSERT_TRUE(waitUntil([&] { return shown(item(reply, "replyComposer")); }));
    struct Case {
        InlineWindow *window;
        const char *field;
        const char *counter; // none for the title
        int limit;
    };
    // The limits are 200 for a title, 8000 for a post body and 4000 for a reply, all counted in
    // characters as the reader sees them.
    for (const Case &c : {Case{&post, "postTitleField", nullptr, 200}, Case{&post, "postBodyField", "postBodyCounter", 8000},
                          Case{&reply, "replyField", "replyCounter", 4000}}) {
        SCOPED_TRACE(c.field);
        QObject *field = item(*c.window, c.field);
        // A whole limit of emoji fits, though it is twice as many units; one more is refused.
        field->setProperty("text", emoji.repeated(c.limit));
        EXPECT_EQ(field->property("text").toString(), emoji.repeated(c.limit));
        // Too long a text is cut back to the limit, not dropped: 201 emoji come out as 200, and no
        // half of a surrogate pair is left behind.
        field->setProperty("text", emoji.repeated(c.limit + 1));
        EXPECT_EQ(field->property("text").toString(), emoji.repeated(c.limit));
        // The counter shows characters too: a full body reads "8000 / 8000" although it holds
        // 16000 units.
        if (c.counter)
            EXPECT_EQ(item(*c.window, c.counter)->property("text").toString(), QStringLiteral("%1 / %2").arg(c.limit).arg(c.limit));
        // An accented letter written as a letter and its combining mark is one character too.
        field->setProperty("text", QString::fromUtf8("e\xCC\x81").repeated(c.limit + 1));
        EXPECT_EQ(field->property("text").toString(), QString::fromUtf8("e\xCC\x81").repeated(c.limit));
    }
    // Sending counts units: the 200-emoji title the field kept is refused, and nothing is sent.
    item(post, "postTitleField")->setProperty("text", emoji.repeated(200));
    // The body is filled in so that the title is the one thing left to refuse.
    item(post, "postBodyField")->setProperty("text", QStringLiteral("hello"));
    click(post, item(post, "postSend"));
    EXPECT_EQ(item(post, "composerError")->property("text").toString(), QStringLiteral("Title is too long (max 200 chars)."));
    EXPECT_TRUE(m_fakes.posts->calls.isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, ComposersOpenWithTheirTextFieldTakingTheKeys)
{
    MessageCollector messages;
    {
        InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'general' }"), 960, 720);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "newPost")); }));
        click(s, item(s, "newPost"));
        ASSERT_TRUE(shown(item(s, "postComposer")));
        // Nothing has clicked into the field, so the focus must come from opening the sheet. The
        // keys below are sent to the window and land in whichever item has the focus.
        EXPECT_TRUE(item(s, "postBodyField")->hasActiveFocus());
        for (char c : {'h', 'i'})
            QTest::keyClick(s.window, c);
        EXPECT_EQ(item(s, "postBodyField")->property("text").toString(), QStringLiteral("hi"));
        EXPECT_TRUE(item(s, "postSend")->isEnabled());
    }
    {
        InlineWindow s = InlineWindow::show(screenWindow("PostDetailScreen", "{ postId: 'p1' }"), 960, 720);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "replyButton")); }));
        // The replies' footer turns the thin accent ring (stroke 1.2), not the toolkit's thick spinner.
        QQuickItem *footerRing = item(s, "repliesLoadingMore");
        ASSERT_TRUE(footerRing);
        // The C++ class behind QML's Canvas is private to Qt, so the type is checked by its class
        // name.
        EXPECT_TRUE(footerRing->inherits("QQuickCanvasItem"));
        EXPECT_DOUBLE_EQ(footerRing->property("strokeWidth").toDouble(), 1.2);
        click(s, item(s, "replyButton"));
        ASSERT_TRUE(shown(item(s, "replyComposer")));
        EXPECT_TRUE(item(s, "replyField")->hasActiveFocus());
        for (char c : {'y', 'e', 's'})
            QTest::keyClick(s.window, c);
        EXPECT_EQ(item(s, "replyField")->property("text").toString(), QStringLiteral("yes"));
        // A refused reply keeps the text and can be sent again at once.
        m_fakes.replies->failNext("create p1", std::make_exception_ptr(SocialUnauthorizedException()));
        click(s, item(s, "replySend"));
        ASSERT_TRUE(waitUntil([&] { return item(s, "composerError")->property("text").toString() == "Sign in to reply."; }));
        EXPECT_TRUE(item(s, "replySend")->isEnabled());
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, ATilesBodyOpensItsPostAndItsAddressAsksFirst)
{
    MessageCollector messages;
    QSignalSpy pushes(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
    InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'general' }"), 960, 720);
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postTile_p1")); }));
    // The tiles share this object name for their body, so the search starts at the tile of p1.
    auto *label = item(s, "postTile_p1")->findChild<QQuickItem *>("bodyLabel");
    ASSERT_TRUE(label);
    // Another reader's markup stays text; the address is a link drawn apart from it.
    EXPECT_EQ(label->property("textFormat").toInt(), 4); // Text.StyledText
    // The label interprets markup, so the tags written in the post have to arrive escaped;
    // otherwise the words would be drawn in bold.
    EXPECT_TRUE(label->property("text").toString().contains("&lt;b&gt;not bold&lt;/b&gt;"));
    QString at;
    int linkX = 0;
    // Walks along the first line in steps of 4 pixels until linkAt answers. The step is added once
    // more after the hit: a link found at 100 leaves linkX at 104, and the click below lands at
    // 108, well inside the address.
    for (; linkX < int(label->width()) && at.isEmpty(); linkX += 4)
        QMetaObject::invokeMethod(label, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, linkX), Q_ARG(qreal, 8));
    EXPECT_EQ(at, QStringLiteral("https://example.org/rules"));

    // A click on the words opens the post; one on the address asks before leaving the program.
    QTest::mouseClick(s.window, Qt::LeftButton, {}, label->mapToScene(QPointF(4, 8)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !pushes.isEmpty(); }));
    EXPECT_EQ(pushes.first().first().toString(), QStringLiteral("/posts/p1"));
    // Cleared so that the later check can show that a click on the address does not open the post
    // as well.
    pushes.clear();
    QTest::mouseClick(s.window, Qt::LeftButton, {}, label->mapToScene(QPointF(linkX + 4, 8)).toPoint());
    QObject *confirm = findNamed(s.window, "linkConfirm");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(waitUntil([&] { return confirm->property("opened").toBool(); }));
    EXPECT_TRUE(pushes.isEmpty());
    QObject *body = findNamed(s.window, "linkConfirmBody");
    ASSERT_TRUE(body);
    // The sentence names the host and leaves out the path, so the reader sees where the link
    // leads.
    EXPECT_EQ(body->property("text").toString(), QStringLiteral("It goes to example.org."));
    // An address without a host is shown as it is, not put into the sentence.
    confirm->setProperty("url", QStringLiteral("mailto:desk@example.org"));
    EXPECT_EQ(body->property("text").toString(), QStringLiteral("mailto:desk@example.org"));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, ErrorViewsOfferRetryAsTheCatalogueWritesIt)
{
    MessageCollector messages;
    // The program's control style capitalises button texts that do not set their own case; this test's style
    // does not, so the button must set it itself.
    const auto readsAsWritten = [](QQuickItem *retry) {
        const QFont font = retry ? retry->property("font").value<QFont>() : QFont();
        return retry && retry->property("text").toString() == QStringLiteral("Retry") &&
               (font.resolveMask() & QFont::CapitalizationResolved) && font.capitalization() == QFont::MixedCase;
    };
    {
        // The screen asks for its list as it opens, so the failure must be waiting before the
        // window is made. It is used up by one call, which is why Retry then succeeds.
        m_fakes.channels->failNext("list", std::make_exception_ptr(std::runtime_error("offline")));
        InlineWindow s = InlineWindow::show(screenWindow("ChannelsScreen", "{ communityTab: true }"), 960, 720);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "channelsRetry")); }));
        EXPECT_TRUE(readsAsWritten(item(s, "channelsRetry")));
        // The service answers again: Retry brings the list.
        click(s, item(s, "channelsRetry"));
        EXPECT_TRUE(waitUntil([&] { return shown(item(s, "channelRow_general")); }));
        // Two panes: the first channel's posts show beside the list. Its calls answer before the next screen's
        // failure is set.
        EXPECT_TRUE(waitUntil([&] { return shown(item(s, "postTile_p1")) && m_fakes.settled(); }));
    }
    {
        // A channel nothing has cached yet.
        m_fakes.posts->byChannel["news"] = {post("n1", "news", 1)};
        m_fakes.posts->failNext("list news", std::make_exception_ptr(std::runtime_error("offline")));
        InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'news' }"), 420, 780);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postsRetry")); }));
        EXPECT_TRUE(readsAsWritten(item(s, "postsRetry")));
        click(s, item(s, "postsRetry"));
        EXPECT_TRUE(waitUntil([&] { return shown(item(s, "postTile_n1")); }));
    }
    {
        // A post the service does not know yet; by the Retry it does.
        InlineWindow s = InlineWindow::show(screenWindow("PostDetailScreen", "{ postId: 'p9' }"), 420, 780);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postRetry")); }));
        EXPECT_TRUE(readsAsWritten(item(s, "postRetry")));
        m_fakes.posts->byChannel["general"].append(post("p9", "general", 1));
        click(s, item(s, "postRetry"));
        // Both halves are needed: the replies have to appear and the error view has to go.
        EXPECT_TRUE(waitUntil([&] { return shown(item(s, "replyList")) && !shown(item(s, "postRetry")); }));
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, PullingDownFetchesAgainWithARingUntilTheAnswer)
{
    MessageCollector messages;
    // Drags 260 pixels in 26 moves of 10, with 16 ms between them, starting 40 pixels below the
    // top of the given item. The release comes at the end point, and a refresh may start from
    // there.
    const auto pullDown = [](InlineWindow &s, QQuickItem *over) {
        const QPoint from = over->mapToScene(QPointF(over->width() / 2, 40)).toPoint();
        QTest::mousePress(s.window, Qt::LeftButton, {}, from);
        for (int dy = 10; dy <= 260; dy += 10)
            QTest::mouseMove(s.window, from + QPoint(0, dy), 16);
        QTest::mouseRelease(s.window, Qt::LeftButton, {}, from + QPoint(0, 260), 16);
    };
    const auto refreshing = [](QQuickItem *pull) {
        return pull && pull->property("controller").value<QObject *>()->property("refreshing").toBool();
    };
    // Whether the ring showed at some moment of the pull: on a loaded machine the stand-in's answer can land
    // before the pull's last event has been handled, so the ring is looked for as it changes, not only after.
    const auto pullShowsTheRing = [&](InlineWindow &s, QQuickItem *over, const char *pullName) {
        QQuickItem *pull = item(s, pullName);
        // The cast gives access to the typed signal that is watched below; a missing view or
        // controller makes the helper answer false, which the caller reports as a failure.
        auto *controller = pull ? qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>()) : nullptr;
        if (!controller)
            return false;
        bool seen = false;
        // The lambda writes to a local variable by reference, so the connection has to be cut
        // before this function returns. The controller outlives the call and could otherwise
        // signal into a variable that is gone.
        const QMetaObject::Connection watch = QObject::connect(controller, &PullActionsController::viewChanged, controller,
                                                               [&] { seen = seen || controller->property("refreshing").toBool(); });
        pullDown(s, over);
        seen = seen || controller->property("refreshing").toBool();
        QObject::disconnect(watch);
        return seen;
    };
    {
        // The channel list, from its error view: the pull asks again and the list comes.
        m_fakes.channels->failNext("list", std::make_exception_ptr(std::runtime_error("offline")));
        InlineWindow s = InlineWindow::show(screenWindow("ChannelsScreen", "{}"), 420, 780);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "channelsRetry")); }));
        // The pull starts on the error view because the list has no rows yet; both have to accept
        // the gesture.
        EXPECT_TRUE(pullShowsTheRing(s, item(s, "channelsError"), "channelsPull"));
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "channelRow_general")) && !refreshing(item(s, "channelsPull")); }));
    }
    {
        InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'general' }"), 420, 780);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postTile_p1")); }));
        // Gives the calls made by opening the screen time to be recorded, so that clearing the
        // record leaves nothing but what the pull causes.
        QTest::qWait(100);
        m_fakes.posts->calls.clear();
        m_fakes.channels->calls.clear();
        EXPECT_TRUE(pullShowsTheRing(s, item(s, "postList"), "postsPull"));
        ASSERT_TRUE(waitUntil([&] { return !refreshing(item(s, "postsPull")); }));
        // An exact match: one pull asks for the first page once and for no older page. The channel
        // itself is read again too, which the next line checks.
        EXPECT_EQ(m_fakes.posts->calls, QStringList{"list general"});
        EXPECT_TRUE(m_fakes.channels->calls.contains("byId general"));
    }
    {
        // The post's error view can be pulled too.
        InlineWindow s = InlineWindow::show(screenWindow("PostDetailScreen", "{ postId: 'p9' }"), 420, 780);
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postRetry")); }));
        // Added before the pull, so the same request that failed on opening finds the post this
        // time.
        m_fakes.posts->byChannel["general"].append(post("p9", "general", 1));
        EXPECT_TRUE(pullShowsTheRing(s, item(s, "postErrorView"), "postPull"));
        ASSERT_TRUE(waitUntil([&] { return shown(item(s, "replyList")) && !refreshing(item(s, "postPull")); }));
        // Its channel and replies have answered too before the fakes go.
        ASSERT_TRUE(waitUntil([&] {
            return item(s, "postScreenTitle")->property("text") == "#general" && shown(item(s, "replyRow_r1"));
        }));
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(SocialViewsTest, ScreensAndSheetsPictured)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        {
            InlineWindow s = InlineWindow::show(screenWindow("ChannelsScreen", "{ communityTab: true }"), size.w, size.h);
            ASSERT_TRUE(waitUntil([&] { return shown(item(s, "channelRow_general")); }));
            QTest::qWait(100);
            // The file name follows the threshold, so the picture at 960 is saved as two panes.
            saveThemeShots(*s.window, m_dir, "channels", size.w >= 960 ? "two-panes" : "one-pane", size.w);
            click(s, item(s, "newChannel"));
            ASSERT_TRUE(shown(item(s, "channelEditor")));
            // The field for the novel key belongs to this channel type and shows once its chip is
            // chosen.
            click(s, item(s, "typeChip_novel-tagged"));
            EXPECT_TRUE(shown(item(s, "editorNovelKey")));
            // Sent with an empty name on purpose: the refusal is checked, and the picture then
            // shows the editor with its error line.
            click(s, item(s, "editorSubmit"));
            EXPECT_EQ(item(s, "editorError")->property("text").toString(), QStringLiteral("Name is required."));
            saveThemeShots(*s.window, m_dir, "channels", "editor", size.w);
            QTest::keyClick(s.window, Qt::Key_Escape);
            QTest::qWait(100);
        }
        {
            InlineWindow s = InlineWindow::show(screenWindow("ChannelDetailScreen", "{ channelId: 'general' }"), size.w, size.h);
            ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postTile_p1")) && shown(item(s, "newPost")); }));
            // The pack post's chip takes no taps in its tile and offers no import there.
            EXPECT_FALSE(shown(item(s, "postTile_p2")->findChild<QQuickItem *>("rulePackImport")));
            QTest::qWait(100);
            saveThemeShots(*s.window, m_dir, "channel", "posts", size.w);
            click(s, item(s, "newPost"));
            ASSERT_TRUE(shown(item(s, "postComposer")));
            // An empty body cannot be sent; the keyboard test shows the button enabled once text
            // has been typed.
            EXPECT_FALSE(item(s, "postSend")->isEnabled());
            saveThemeShots(*s.window, m_dir, "channel", "post-composer", size.w);
            QTest::keyClick(s.window, Qt::Key_Escape);
            QTest::qWait(100);
        }
        {
            InlineWindow s = InlineWindow::show(screenWindow("PostDetailScreen", "{ postId: 'p1' }"), size.w, size.h);
            ASSERT_TRUE(waitUntil([&] { return shown(item(s, "replyRow_r3")) && item(s, "postScreenTitle")->property("text") == "#general"; }));
            EXPECT_EQ(item(s, "replyRow_r2")->findChild<QQuickItem *>("replyMention")->property("text").toString(),
                      QStringLiteral("@Someone else"));
            EXPECT_TRUE(shown(item(s, "replyRow_r3")->findChild<QQuickItem *>("rulePackImport")));
            QTest::qWait(100);
            saveThemeShots(*s.window, m_dir, "post", "replies", size.w);
            click(s, item(s, "replyButton"));
            ASSERT_TRUE(shown(item(s, "replyComposer")));
            saveThemeShots(*s.window, m_dir, "post", "reply-composer", size.w);
            // The reply sheet has to be gone before the reaction chip is clicked, since an open
            // popup would take the click.
            QTest::keyClick(s.window, Qt::Key_Escape);
            QTest::qWait(100);
            click(s, item(s, "addReactionChip"));
            ASSERT_TRUE(shown(item(s, "reactionPicker")));
            saveThemeShots(*s.window, m_dir, "post", "reaction-picker", size.w);
            click(s, item(s, "pick_1"));
            // The recorded call holds the post id and the emoji, so it shows that the pick reached
            // p1 and which symbol was sent.
            ASSERT_TRUE(waitUntil([&] { return m_fakes.posts->calls.contains(QStringLiteral("react p1 🔥")); }));
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

namespace {
// Answers the question about the reader's standing with whatever the test last put in its field.
// The field is plain, so after changing it the test has to emit changed() itself; an empty
// optional means there is no standing to draw.
class Standing final : public SettingsNeighbours
{
public:
    std::optional<NeighbourStanding> standing;
    std::optional<NeighbourStanding> avatarStanding() const override { return standing; }
};
} // namespace

TEST_F(SocialViewsTest, ComposersDrawTheReadersOwnRank)
{
    MessageCollector messages;
    auto neighbours = std::make_unique<Standing>();
    // The scope takes ownership on the move below, so a raw pointer is kept to change the answer
    // later. It may be used as long as the scope holds the object.
    Standing *standing = neighbours.get();
    standing->standing = NeighbourStanding{7, 3};
    m_scope.scope().set<SettingsNeighbours>(std::move(neighbours));
    // Takes the place of the administrator from the fixture with an ordinary member who has an id,
    // and does so before a composer is opened.
    AppAuthState member;
    member.loaded = true;
    member.isGuest = false;
    member.userId = QStringLiteral("me");
    AccountStateSource::instance().setState(member);
    for (const char *sheet : {"PostComposerSheet { anchors.fill: parent; channelId: 'general' }",
                              "ReplyComposerSheet { anchors.fill: parent; postId: 'p1' }"}) {
        SCOPED_TRACE(sheet);
        InlineWindow s = InlineWindow::show(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community.Screens
ApplicationWindow {
    color: AppColors.background
    )") + sheet + "\n}\n", 560, 520);
        QQuickItem *avatar = nullptr;
        // The wait also stores the pointer: the lambda assigns avatar on each try, and after
        // success it is the item that was found shown.
        ASSERT_TRUE(waitUntil([&] { return shown(avatar = item(s, "ownAvatar")); }));
        EXPECT_EQ(avatar->property("author").toMap().value("rank").toInt(), 7);
        EXPECT_EQ(avatar->property("author").toMap().value("level").toInt(), 3);
        // The progression switched off: no rank drawn.
        standing->standing.reset();
        emit standing->changed();
        // Read straight after the signal, so the avatar must follow it at once. With no standing
        // the rank comes out as 0.
        EXPECT_EQ(avatar->property("author").toMap().value("rank").toInt(), 0);
        // Put back for the second composer, which expects rank 7 and level 3 again when it opens.
        standing->standing = NeighbourStanding{7, 3};
        emit standing->changed();
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

namespace {

// A rule pack handed to the community: the rules channel looked up and the post sent through the shared client,
// against a loopback stand-in of the service.
class RulePackShareTest : public ::testing::Test
{
protected:
    // Builds the state with no account details, points the shared client at the local server and
    // adds the cache store, which takes its preferences from the scope that m_scope set up. The
    // routes are in place before a test starts to share.
    RulePackShareTest()
    {
        registerCommunityQml();
        AccountStateSource::instance().setState(AppAuthState{});
        startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500));
        AppScope::instance().set<SocialCacheStore>(std::make_unique<SocialCacheStore>(AppScope::instance().prefs()));
        answerChannel("text");
        m_api.replace("POST", "/channels/rules-1/posts", [this](const FakeHttpRequest &r) {
            // Keeps the body as it came over the wire, so a test can compare what was sent and
            // count how often. The reply echoes the same body as a finished post.
            m_posted << r.json().toObject().value("body").toString();
            return FakeHttpReply::json(QJsonObject{{"id", "p9"}, {"channel_id", "rules-1"}, {"body", r.json().toObject().value("body")},
                                                   {"user_id", "me"}, {"nickname", "Me"}, {"mine", true},
                                                   {"created_at", "2026-03-01T10:00:00Z"}, {"updated_at", "2026-03-01T10:00:00Z"}});
        });
    }
    // Replaces the answer to the channel lookup, so a test can change the channel's type between
    // two shares. The type is captured by value because the handler runs later, after this
    // function has returned.
    void answerChannel(const QString &type)
    {
        m_api.replace("GET", "/channels/by-slug/tts-rules", [type](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"id", "rules-1"}, {"slug", "tts-rules"}, {"name", "Rules"}, {"type", type},
                                                   {"created_at", "2026-03-01T10:00:00Z"}, {"updated_at", "2026-03-01T10:00:00Z"}});
        });
    }
    // A window with nothing but an empty item in it and no import of the community screens: the
    // composer has to be brought in by the share itself.
    InlineWindow window()
    {
        return InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
ApplicationWindow {
    color: AppColors.background
    Item { objectName: "exportHost"; anchors.fill: parent }
}
)", 960, 720);
    }
    // The text of a notice is the second argument of the signal; the first is left out.
    QStringList notices() const
    {
        QStringList out;
        for (const QList<QVariant> &n : m_notices)
            out << n.at(1).toString();
        return out;
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeApiServer m_api{1};
    QStringList m_posted;
    // Collects from the moment the fixture is built, so a test with several stages clears it
    // between them.
    QSignalSpy m_notices{&AppNotices::instance(), &AppNotices::shown};
    const QString m_link = QStringLiteral("quillnest://rules?d=H4sIAAAA");
    QString m_dir = shotDirectory("VELMORA_COMMUNITY_SHOTS", "community_shots");
};

} // namespace

TEST_F(RulePackShareTest, ThePostComposerOpensOverTheWindowWithTheLinkAndSaysWhenShared)
{
    MessageCollector messages;
    InlineWindow s = window();
    // The call returns before the channel has been looked up over HTTP; the composer opens when
    // the answer arrives.
    shareRulePackToCommunity(m_link, item(s, "exportHost"));
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postComposer")); }));
    EXPECT_EQ(item(s, "postBodyField")->property("text").toString(), m_link);
    EXPECT_EQ(item(s, "postTitleField")->property("text").toString(), QString());
    EXPECT_TRUE(item(s, "postBodyField")->hasActiveFocus());
    saveThemeShots(*s.window, m_dir, "share", "composer", 960);
    click(s, item(s, "postSend"));
    ASSERT_TRUE(waitUntil([&] { return notices().contains(QStringLiteral("Shared to the community")); }));
    // An exact list: one request was made, and the link went through unchanged.
    EXPECT_EQ(m_posted, QStringList{m_link});
    EXPECT_FALSE(shown(item(s, "postComposer")));

    // Closed without posting: nothing sent, nothing said.
    m_notices.clear();
    shareRulePackToCommunity(m_link, item(s, "exportHost"));
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postComposer")); }));
    QTest::keyClick(s.window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(item(s, "postComposer")); }));
    // Leaves time for a late request or notice to turn up, as the checks below are about things
    // that must not happen.
    QTest::qWait(100);
    // The one entry is the post from the first half.
    EXPECT_EQ(m_posted.size(), 1);
    EXPECT_TRUE(notices().isEmpty()) << notices().join("|").toStdString();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(RulePackShareTest, ARefusedPostKeepsTheComposerOpenWithTheReason)
{
    MessageCollector messages;
    InlineWindow s = window();
    shareRulePackToCommunity(m_link, item(s, "exportHost"));
    ASSERT_TRUE(waitUntil([&] { return shown(item(s, "postComposer")); }));
    // Pairs an HTTP status with the words the user should read. The 422 answer passes on the
    // service's own detail text; the other four get wording chosen by their status.
    const struct {
        int status;
        QByteArray body;
        QString text;
    } refusals[] = {
        {401, "{}", "Sign in to post."}, // signed out
        {423, "{}", "This channel is locked. Writes are disabled."},
        {422, R"({"detail":"Links only from the app"})", "Links only from the app"},
        {500, "{}", "Something went wrong. Try again."},
        {429, "{}", "Too many posts. Wait a moment and try again."}, // last: it holds sending back
    };
    for (const auto &r : refusals) {
        m_api.replace("POST", "/channels/rules-1/posts", [&r](const FakeHttpRequest &) {
            return FakeHttpReply::text(r.body, r.status, "application/json");
        });
        click(s, item(s, "postSend"));
        // The five texts all differ, so the wait cannot be met by the message left over from the
        // refusal before.
        ASSERT_TRUE(waitUntil([&] { return item(s, "composerError")->property("text").toString() == r.text; }))
            << r.status << " " << item(s, "composerError")->property("text").toString().toStdString();
        // The sheet stays open with the link in it, and the next round sends from that same sheet.
        EXPECT_TRUE(shown(item(s, "postComposer")));
        EXPECT_EQ(item(s, "postBodyField")->property("text").toString(), m_link);
    }
    // The last refusal was the 429, after which the button stays off for now; the rounds before it
    // needed it enabled.
    EXPECT_FALSE(item(s, "postSend")->isEnabled());
    EXPECT_TRUE(notices().isEmpty()) << notices().join("|").toStdString();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(RulePackShareTest, NoUsableRulesChannelOpensNoComposer)
{
    InlineWindow s = window();
    // Four ways for the lookup to end without a channel to post in: none there, two types this
    // reader may not write to, and a failing service. The "text" type from the fixture is the one
    // that opens the composer in the other tests.
    const struct {
        const char *what;
        std::function<void()> answer;
    } cases[] = {
        {"not found", [&] { m_api.replace("GET", "/channels/by-slug/tts-rules", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 404); }); }},
        {"read-only", [&] { answerChannel("read-only"); }},
        {"announcement", [&] { answerChannel("announcement"); }},
        {"server error", [&] { m_api.replace("GET", "/channels/by-slug/tts-rules", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 503); }); }},
    };
    for (const auto &c : cases) {
        // A fresh capture for each case, so a line logged by one case cannot count for the next.
        LogCapture log;
        m_notices.clear();
        c.answer();
        shareRulePackToCommunity(m_link, item(s, "exportHost"));
        ASSERT_TRUE(waitUntil([&] { return !m_notices.isEmpty(); })) << c.what;
        // The user reads the same single sentence in all four cases; the cause is told apart in
        // the log.
        EXPECT_EQ(notices(), QStringList{"The rules channel is not available yet."}) << c.what;
        // The notice comes first; this short wait would let a composer opening after it be seen.
        QTest::qWait(50);
        EXPECT_FALSE(item(s, "postComposer")) << c.what;
        // Only a failure other than a missing channel is worth a log line.
        EXPECT_EQ(log.contains("[RulePack] channel lookup failed: "), QByteArray(c.what) == "server error") << c.what;
    }
}
