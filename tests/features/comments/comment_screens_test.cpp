/*
 * Loads the comment screens, cards and sheets into a real window and checks them as a reader would
 * see them, with a fake server behind them. A test sets the server's answers, calls show() with
 * its own QML engine, waits until a named item appears and then reads that item's properties.
 * Sheets are opened through a function of the window's QML and come back as popup objects. Theme,
 * language, sign-in state and the screen reader switch live in process-wide singletons, so what
 * one test changes there can reach the next. Items arrive asynchronously, which is why most checks
 * follow a wait.
 */
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "comments_fixture.h"

#include "features/auth/domain/account_state.h"
#include "features/comments/presentation/comments_feed_model.h"
#include "features/settings/seams/settings_neighbours.h"
#include "core/router/route_table.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "support/database_closer.h"
#include "support/run_task.h"
#include "support/catalogue_case.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/markup_probe.h"
#include "support/pull_refresh.h"
#include "support/sheet_sizes.h"
#include "support/shot_directory.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"
#include "shared/components/app_notices.h"
#include "shared/components/ui_switches.h"

#include <QAccessible>
#include <QSignalSpy>
#include "l10n/localizations.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

// Declared at global scope on purpose: inside the unnamed namespace below they would name other
// functions, and the link would fail.
void qml_register_types_Velmora_Comments();
void qml_register_types_Velmora_Community();
void qml_register_types_Velmora_Cosmetics();

namespace {
// The novel comments screen's arguments as the route table hands them over for its path.
QVariantMap novelCommentsArgs()
{
    // The match is dereferenced unchecked, so this path has to stay in the route table.
    return RouteTable::screenArguments(*RouteTable::match(QStringLiteral("/novel/k/comments")));
}

// The window has two loaders: a page fills it, while a card gets the width less 32 and its own
// height. The "card" key picks the second loader and is removed before the rest become the card's
// properties. In openSheet the index means something different for each kind: the chapter's index,
// the number of chapters for "novel", and for "reply" whether it answers "r1" (above 0) or the
// comment itself. The page alias covers the first loader only, so it is null for a card.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Comments
ApplicationWindow {
    id: win
    color: AppColors.background
    property alias page: loader.item
    Loader { id: loader; anchors.fill: parent }
    // A card keeps its own height.
    Loader { id: cardLoader; x: 16; y: 16; width: parent.width - 32 }
    function show(url, args) {
        if (args && args.card) {
            const props = Object.assign({}, args)
            delete props.card
            cardLoader.setSource(url, props)
        } else {
            loader.setSource(url, { args: args })
        }
    }
    function openSheet(kind, key, index) {
        if (kind === "chapter")
            return CommentSheets.showChapterCommentsSheet(win.contentItem, index, key)
        if (kind === "novel")
            return CommentSheets.showNovelCommentComposerSheet(win.contentItem, index, key)
        return CommentSheets.showCommentReplyComposerSheet(win.contentItem, "c2", "quietreader", index > 0 ? "r1" : "")
    }
}
)";

// Three comments, newest first, at chapters 5, 3 and 1. They differ on purpose: the first has
// markup in the nickname and no replies, the second has two replies and no rating, and the third
// has a rating and no text. Tests rely on these values and on the order.
QJsonArray sampleComments()
{
    // Ages are counted back from the present, so relative times on the tiles stay the same
    // whenever the tests run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto at = [&](qint64 secs) { return now.addSecs(-secs).toString(Qt::ISODateWithMs); };
    return QJsonArray{
        CommentsFixture::comment("c1", "k", 5, {{"nickname", "<b>Mara</b>"}, {"avatar_emoji", "🦊"}, {"rating", 5}, {"reply_count", 0},
                                                {"created_at", at(90)}, {"novel_title", "The Long Road"},
                                                {"comment", "That ending! I did not see the bridge scene coming at all."}}),
        CommentsFixture::comment("c2", "k", 3, {{"nickname", "quietreader"}, {"created_at", at(3 * 3600)},
                                                {"novel_title", "The Long Road"}, {"reply_count", 2},
                                                {"comment", "The pacing in this chapter is slower, but the letters make up for it."}}),
        CommentsFixture::comment("c3", "k", 1, {{"nickname", "Ilse"}, {"comment", QJsonValue::Null}, {"rating", 4},
                                                {"created_at", at(8 * 86400)}, {"novel_title", "The Long Road"}}),
    };
}
} // namespace

class CommentScreens : public CommentsFixture
{
protected:
    CommentScreens()
    {
        // The fixture is constructed anew for each test, but a static is initialised once, so the
        // QML types are registered a single time per process.
        static const bool registered = [] {
            registerDesignSystemQml();
            qml_register_types_Velmora_Community();
            qml_register_types_Velmora_Comments();
            qml_register_types_Velmora_Cosmetics();
            return true;
        }();
        Q_UNUSED(registered);
        backendUp = false; // no live channels here
    }
    // The root owns the window, and the window pointer only borrows it. In the tests the engine is
    // declared before the Shown, so the window is destroyed first and the engine after it.
    struct Shown {
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
    };
    // One of the window's comment sheets ("chapter", "novel" or "reply") for the novel "k".
    static QObject *openSheet(const Shown &s, const char *kind, int index)
    {
        QVariant popup;
        // A QML function hands its result back as a QVariant, even when it is an object.
        QMetaObject::invokeMethod(s.window, "openSheet", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QString(kind)),
                                  Q_ARG(QVariant, QString("k")), Q_ARG(QVariant, index));
        // Gives null when the function returned no object, so callers assert on the result.
        return popup.value<QObject *>();
    }
    Shown show(QQmlEngine &engine, const char *screen, const QVariantMap &args, int width)
    {
        QQmlComponent component(&engine);
        // The component has no file of its own; the URL gives it a base address and a name in
        // error messages.
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/CommentsWindow.qml")));
        Shown s;
        s.root.reset(component.create());
        EXPECT_TRUE(s.root) << component.errorString().toStdString();
        s.window = qobject_cast<QQuickWindow *>(s.root.get());
        // Sized before it is shown, so the page is laid out at the tested width from the start.
        s.window->resize(width, 860);
        s.window->show();
        // The page is loaded only once the window is exposed, so it is created in a window that is
        // already on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.window, kPatienceMs));
        QMetaObject::invokeMethod(s.window, "show",
                                  Q_ARG(QVariant, QStringLiteral("qrc:/qt/qml/Velmora/Comments/%1.qml").arg(screen)),
                                  Q_ARG(QVariant, args));
        return s;
    }
    // The first shown item of that name (delegates hold several).
    static QQuickItem *shownNamed(QQuickItem *item, const char *name)
    {
        // Searches depth first and skips hidden matches. An item counts as visible only if its
        // parents are too, so an unused copy inside a hidden part of a delegate is passed over.
        if (item->objectName() == QLatin1String(name) && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = shownNamed(child, name))
                return found;
        return nullptr;
    }
    // The list at `path` fails first, then is empty, then holds the sample comments.
    void failThenEmptyThenSample(const QString &path)
    {
        // The counter lives in the handler itself, so each path set up this way begins its own
        // sequence of 500, empty list and sample. A test must therefore ask exactly twice more,
        // once by retry and once by pull, to reach the sample.
        server.route("GET", path, [asked = 0](const FakeHttpRequest &) mutable {
            ++asked;
            if (asked == 1)
                return FakeHttpReply::empty(500);
            if (asked == 2)
                return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}});
            return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}});
        });
    }
    static bool visibleNamed(QQuickWindow *window, const char *name)
    {
        // False both when there is no such item and when it is hidden, so it can be polled before
        // the page has loaded.
        auto *item = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
        return item && item->isVisible();
    }
};

TEST_F(CommentScreens, EmptyErrorAndRetryStatesAndAuthorsAsPlainText)
{
    // Set before the screen is shown, because the screen asks for its first page as it is created.
    failThenEmptyThenSample("/novels/k/comments");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    // The first load shows the thin accent ring, not the toolkit's thick spinner.
    QObject *ring = findNamed(s.window->contentItem(), "commentsLoading");
    ASSERT_TRUE(ring);
    // Asks by class name, so a ring drawn any other way fails here even if it has the same width.
    EXPECT_TRUE(ring->inherits("QQuickCanvasItem"));
    EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toDouble(), 1.5);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "commentsError"); }));
    auto *model = findNamed(s.window->contentItem(), "novelComments");
    ASSERT_TRUE(model);
    // The error's outlined Retry reads as the catalogue writes it and asks for the first page again.
    auto *retry = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentsRetry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->property("text").toString(), "Retry");
    EXPECT_TRUE(readsAsWritten(retry));
    // A real click at the centre of the button, with its position mapped to the window, so the
    // test also fails if something lies over it.
    QTest::mouseClick(s.window, Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "commentsEmpty"); }));
    auto *empty = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentsEmpty"));
    EXPECT_EQ(empty->property("text").toString(), "No comments yet. Be the first!");
    // Pulled past its top, the empty list asks for the newest page, with the pull's indicator until it has come.
    QObject *pull = findNamed(s.window->contentItem(), "commentsPull");
    // The controller is read only if the pull item was found; either one missing ends up as the
    // null checked below.
    auto *controller = pull ? qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>()) : nullptr;
    ASSERT_TRUE(controller);
    // The predicate tells when the refresh has brought something: the third answer holds the
    // sample, so the first author appears.
    const PullRefreshSeen seen = pullToRefresh(*controller, [&] {
        return qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentAuthor")) != nullptr;
    });
    ASSERT_TRUE(seen.ended);
    EXPECT_TRUE(seen.indicatorShown);
    EXPECT_TRUE(seen.indicatorGone);
    auto *author = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentAuthor"));
    // Another reader's comment carries its overflow menu at the right end of the header, not after the time.
    QQuickItem *slot = shownNamed(s.window->contentItem(), "moderationSlot");
    ASSERT_TRUE(slot && slot->width() > 0);
    // The slot sits two levels below the column whose right edge it should reach; a change in that
    // nesting has to be followed here.
    QQuickItem *column = slot->parentItem()->parentItem();
    EXPECT_NEAR(slot->mapToScene({slot->width(), 0}).x(), column->mapToScene({column->width(), 0}).x(), 1.0);
    // Drawn as glyph runs of the nickname as it came, never read as markup.
    EXPECT_EQ(author->property("nickname").toString(), "<b>Mara</b>");
    // QML gives an item that adds properties of its own a generated class, so the type is looked
    // for one step up.
    EXPECT_STREQ(author->metaObject()->superClass()->className(), "AuthorName");
    // Painted, yet a screen reader reads the name.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(author);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::StaticText);
    EXPECT_EQ(read->text(QAccessible::Name), "<b>Mara</b>");
}

TEST_F(CommentScreens, Screenshots)
{
    // A fallback answers whatever path is asked, so both screens get the same comments although
    // they load from different addresses.
    server.setFallback([](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}});
    });
    const QString shots = shotDirectory("VELMORA_SHOTS", "comment-shots");
    for (const int width : {420, 960, 1400}) {
        for (const auto &[screen, name] : {std::pair{"NovelCommentsScreen", "novel"}, std::pair{"CommunityFeedScreen", "feed"}}) {
            // A new engine for each picture, so no loaded component or singleton of the last one
            // carries over.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            Shown s = show(engine, screen, novelCommentsArgs(), width);
            // Pictures are taken after the first comment is there, not while the loading ring is
            // shown.
            ASSERT_TRUE(waitFor([&] { return qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentAuthor")) != nullptr; }));
            saveThemeShots(*s.window, shots, "comments", QString::fromLatin1(name), width);
        }
    }
}

namespace {
// A reply to "c2", the sample comment with a reply count. Entries in extra are inserted last, so
// they replace a default of the same name. The user id follows from the id, so different replies
// have different authors.
QJsonObject replyJson(const QString &id, const QString &nickname, const QString &body, const QJsonObject &extra = {})
{
    QJsonObject o{{"id", id}, {"comment_id", "c2"}, {"user_id", "u-" + id}, {"nickname", nickname}, {"body", body},
                  {"created_at", QDateTime::currentDateTimeUtc().addSecs(-600).toString(Qt::ISODateWithMs)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}
} // namespace

// Covers the card with three comments, one and none. The chapter index in a case is one less than
// the number in its route: index 4 reads chapter 5.
TEST_F(CommentScreens, ChapterEndCardCountsPreviewsAndNamesItsAction)
{
    QJsonArray three = sampleComments();
    server.route("GET", "/chapters/k/5/comments", [&](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", three}});
    });
    server.route("GET", "/chapters/k/2/comments", [&](const FakeHttpRequest &) {
        // The third sample has a rating of 4 and no text, so the preview falls back to four filled
        // stars and an empty one.
        QJsonArray ratingOnly{three[2]};
        return FakeHttpReply::json(QJsonObject{{"items", ratingOnly}});
    });
    server.route("GET", "/chapters/k/1/comments", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}});
    });
    const QString shots = shotDirectory("VELMORA_SHOTS", "comment-shots");
    struct Case {
        int index;
        QString count, action, firstPreview;
    };
    for (const Case &c : {Case{4, "Comments · 3", "View all", "That ending! I did not see the bridge scene coming at all."},
                          Case{1, "Comments · 1", "Open", "★★★★☆"}, Case{0, "Comments", "Open", ""}}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown s = show(engine, "ChapterEndComments", {{"card", true}, {"novelKey", "k"}, {"chapterIndex", c.index}}, 420);
        auto *card = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "chapterEndComments"));
        ASSERT_TRUE(card);
        // An item that is not there yet reads as an empty text, so the lambda can be polled while
        // the card loads.
        auto text = [&](const char *name) {
            auto *item = findNamed(s.window->contentItem(), name);
            return item ? item->property("text").toString() : QString();
        };
        ASSERT_TRUE(waitFor([&] { return text("endCommentsCount") == c.count; })) << text("endCommentsCount").toStdString();
        EXPECT_EQ(text("endCommentsAction"), c.action);
        // With no comments there is no preview text to compare; the card's note for an empty
        // chapter is awaited instead.
        if (c.firstPreview.isEmpty())
            ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "endCommentsEmpty"); }));
        else
            EXPECT_EQ(text("previewText"), c.firstPreview);
        // One case is enough for the picture: the one with three comments to preview.
        if (c.index == 4)
            saveThemeShots(*s.window, shots, "comments", "chapter-end", 420);
    }
}

// Another reader's nickname, avatar text and comment come from the service: markup in them is shown as it came
// and an image in it is never fetched.
TEST_F(CommentScreens, ChapterEndCardShowsAReadersMarkupAsText)
{
    // The probe supplies the markup and can later tell whether the image named in it was
    // requested.
    MarkupProbe probe;
    const QString markup = probe.markup();
    server.route("GET", "/chapters/k/7/comments", [&](const FakeHttpRequest &) {
        QJsonArray items{CommentsFixture::comment("c9", "k", 7, {{"nickname", markup}, {"avatar_emoji", markup},
                                                                 {"comment", markup}, {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}})};
        return FakeHttpReply::json(QJsonObject{{"items", items}});
    });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "ChapterEndComments", {{"card", true}, {"novelKey", "k"}, {"chapterIndex", 6}}, 420);
    // The avatar and the preview (the nickname is drawn as glyph runs, never as a text item).
    ASSERT_TRUE(waitFor([&] { return MarkupProbe::showing(s.window->contentItem(), markup).size() >= 2; }));
    // Checked after the texts are known to be on screen, since an empty card would pass too. The
    // same goes for the image below.
    EXPECT_TRUE(MarkupProbe::readAsMarkup(s.window->contentItem(), markup).isEmpty());
    EXPECT_FALSE(probe.imageFetched());
}

// Goes through the novel's page with an open thread at three widths, then opens the three sheets
// over it. The replies carry what the checks need: "r2" answers a reader without an effect, "r3"
// one with the nameplate, and "r3" also has markup in its text.
TEST_F(CommentScreens, SheetsAndThreadPictures)
{
    // The first author wears the nameplate, and so does the first reply's.
    QJsonArray worn = sampleComments();
    // JSON values are copied out, so the changed comment has to be put back with replace() below.
    QJsonObject first = worn.at(0).toObject();
    first.insert("author_effect", "nameplate");
    worn.replace(0, first);
    server.setFallback([worn](const FakeHttpRequest &request) {
        // The thread's address is singled out; other requests get the comments, whichever screen
        // or sheet makes them.
        if (request.path == "/comments/c2/replies")
            return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{
                replyJson("r1", "Mara", "The letters were my favourite part.",
                          {{"mine", true}, {"reactions", QJsonObject{{"👍", 2}}}, {"author_effect", "nameplate"}}),
                replyJson("r2", "Ilse", "Same here, especially the last one.", {{"reply_to_nickname", "Mara"}}),
                replyJson("r3", "Oskar", "<i>Agreed</i> & more.", {{"reply_to_nickname", "Ilse"}, {"reply_to_effect", "nameplate"}})}}});
        return FakeHttpReply::json(QJsonObject{{"items", worn}});
    });
    const QString shots = shotDirectory("VELMORA_SHOTS", "comment-shots");
    for (const int width : {420, 960, 1400}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), width);
        // The toggle of the comment with replies (the others have none to show).
        QQuickItem *toggle = nullptr;
        // The wait also stores the item it finds, so the pointer is set once the condition holds.
        ASSERT_TRUE(waitFor([&] { return (toggle = shownNamed(s.window->contentItem(), "repliesToggle")) != nullptr; }));
        EXPECT_EQ(toggle->property("label").toString(), "2 replies");
        // Emits the toggle's signal directly, so this does not depend on where the toggle lies in
        // the window.
        QMetaObject::invokeMethod(toggle, "clicked");
        // "r1" answers nobody, so the first shown mention is that of "r2", which reads "@Mara".
        ASSERT_TRUE(waitFor([&] {
            QQuickItem *mention = shownNamed(s.window->contentItem(), "replyMention");
            return mention && mention->property("text").toString() == "@Mara";
        }));
        EXPECT_EQ(toggle->property("label").toString(), "Hide replies");
        // The mention opens the text's first line (not a line of its own); with the answered reader's effect it
        // is drawn by the name view, and the text after it stays what the reader typed.
        {
            QQuickItem *mention = shownNamed(s.window->contentItem(), "replyMention");
            QQuickItem *effect = shownNamed(s.window->contentItem(), "replyMentionEffect");
            ASSERT_TRUE(mention && effect);
            // Both forms of the mention are held to the same rule: less than 6 pixels between its
            // top and the top of the text, which means the same line.
            for (QQuickItem *lead : {mention, effect}) {
                // The body is looked up next to its own mention, so it is not taken from another
                // reply.
                QQuickItem *body = lead->parentItem()->findChild<QQuickItem *>("replyBody");
                ASSERT_TRUE(body);
                EXPECT_LT(qAbs(lead->mapToScene({0, 0}).y() - body->mapToScene({0, 0}).y()), 6.0);
                EXPECT_GT(lead->width(), 0.0);
            }
            EXPECT_EQ(effect->findChild<QQuickItem *>("replyMentionName")->property("effectId").toString(), "nameplate");
            QQuickItem *body = effect->parentItem()->findChild<QQuickItem *>("replyBody");
            // The text is compared in its escaped form: the view may treat it as rich text, but
            // the reader's "<i>" has to arrive as characters.
            EXPECT_TRUE(body->property("text").toString().contains("&lt;i&gt;Agreed&lt;/i&gt; &amp; more."));
        }
        // A comment header draws the nameplate's plate round the name (1.2 em wider than the text); a reply's
        // compact byline leaves it out.
        QObject *header = findNamed(s.window->contentItem(), "commentAuthor");
        QObject *byline = findNamed(s.window->contentItem(), "replyAuthor");
        ASSERT_TRUE(header && byline);
        EXPECT_TRUE(header->property("showPlate").toBool());
        EXPECT_FALSE(byline->property("showPlate").toBool());
        // A screen reader walking the page stills every name, and a still name holds no place on the clock.
        QObject *slot = findNamed(header, "nameClockSlot");
        ASSERT_TRUE(slot);
        EXPECT_TRUE(slot->property("wanted").toBool());
        // This switch belongs to the whole process, so it is turned off again below, which also
        // shows that the name goes back to wanting the clock.
        UiSwitches::instance().setScreenReader(true);
        EXPECT_EQ(header->property("drawnLevel").toString(), QStringLiteral("still"));
        EXPECT_FALSE(slot->property("wanted").toBool());
        UiSwitches::instance().setScreenReader(false);
        EXPECT_TRUE(slot->property("wanted").toBool());
        saveThemeShots(*s.window, shots, "comments", "thread", width);

        // The numbers are openSheet's index: chapter index 4 is titled "Ch 5", 12 is the novel's
        // number of chapters, and 1 makes the reply answer "r1".
        for (const auto &[kind, index, name] : {std::tuple{"chapter", 4, "chapter-sheet"}, std::tuple{"novel", 12, "novel-composer"},
                                               std::tuple{"reply", 1, "reply-composer"}}) {
            QVariant popup;
            QMetaObject::invokeMethod(s.window, "openSheet", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QString(kind)),
                                      Q_ARG(QVariant, QString("k")), Q_ARG(QVariant, index));
            auto *p = popup.value<QObject *>();
            ASSERT_TRUE(p) << kind;
            if (QString(kind) == "chapter") {
                ASSERT_TRUE(waitFor([&] {
                    auto *title = findNamed(p, "chapterCommentsTitle");
                    // Title and first comment are both awaited, because the sheet's list loads
                    // separately from the page behind it.
                    return title && title->property("text").toString() == "Comments · Ch 5" && findNamed(p, "commentAuthor");
                }));
                // Names over the reader's page are plain and never ask for the clock; the page's own keep their
                // effect.
                QObject *over = findNamed(p, "commentAuthor");
                // Searched from the window's content item, so it finds a name on the page and not
                // one in the sheet. Both are read while the sheet is open.
                QObject *own = findNamed(s.window->contentItem(), "commentAuthor");
                EXPECT_TRUE(over->property("suppressed").toBool());
                EXPECT_EQ(over->property("drawnLevel").toString(), QString());
                EXPECT_FALSE(over->property("wantsClock").toBool());
                EXPECT_FALSE(own->property("suppressed").toBool());
                EXPECT_NE(own->property("drawnLevel").toString(), QString());
            }
            QTest::qWait(400); // the sheet's opening slide
            saveThemeShots(*s.window, shots, "comments", QString::fromLatin1(name), width);
            QMetaObject::invokeMethod(p, "close");
            // Leaves time for the closing slide, so the next sheet does not open over one that is
            // still leaving.
            QTest::qWait(300);
        }
    }
}

// A change to one comment (its reply count lowered and raised again around a failed reply delete) is drawn in
// the tiles that show it: an open thread stays open, reloads and says what went wrong.
TEST_F(CommentScreens, AnOpenThreadStaysOpenWhileItsCommentChanges)
{
    // Shared between the handler and the test: the handler is copied into the server, yet both
    // count on the same number.
    auto repliesAsked = std::make_shared<int>(0);
    server.setFallback([repliesAsked](const FakeHttpRequest &request) {
        if (request.path == "/comments/c2/replies") {
            ++*repliesAsked;
            return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{replyJson("r1", "Mara", "Mine.", {{"mine", true}}),
                                                                        replyJson("r2", "Ilse", "Theirs.")}}});
        }
        // A reply is deleted under another address than the thread's, so it gets past the branch
        // above and fails here. Fetching the thread still works, which the reload needs.
        if (request.method == "DELETE")
            return FakeHttpReply::empty(500);
        return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}});
    });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    QQuickItem *toggle = nullptr;
    ASSERT_TRUE(waitFor([&] { return (toggle = shownNamed(s.window->contentItem(), "repliesToggle")) != nullptr; }));
    QMetaObject::invokeMethod(toggle, "clicked");
    QQuickItem *remove = nullptr;
    // Only the reply marked as mine shows a delete button, so this is the one of "r1".
    ASSERT_TRUE(waitFor([&] { return (remove = shownNamed(s.window->contentItem(), "deleteReply")) != nullptr; }));
    QQuickItem *row = remove;
    // Walks up from the button to the row that declares the signal. indexOfSignal() is negative
    // for items without it, and a walk that finds none ends in null.
    while (row && row->metaObject()->indexOfSignal("deleteConfirmed()") < 0)
        row = row->parentItem();
    ASSERT_TRUE(row);
    // Connected before the delete is confirmed. The second argument of the signal is the text of
    // the notice.
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    // Emitting the signal stands for the reader's yes to the question, which is not opened here.
    QMetaObject::invokeMethod(row, "deleteConfirmed");
    ASSERT_TRUE(waitFor([&] { return shown.count() == 1; }));
    EXPECT_EQ(shown.first().at(1).toString(), "Something went wrong. Try again.");
    // The first fetch opened the thread, so a second one can only come from the reload after the
    // failure.
    ASSERT_TRUE(waitFor([&] { return *repliesAsked == 2; })) << "the thread loads again";
    QQuickItem *after = shownNamed(s.window->contentItem(), "repliesToggle");
    ASSERT_TRUE(after);
    // Comparing pointers shows that the delegate was kept. A rebuilt tile would start closed and
    // lose the open thread.
    EXPECT_EQ(after, toggle) << "the tile was kept";
    EXPECT_EQ(after->property("label").toString(), "Hide replies");
    ASSERT_TRUE(waitFor([&] { return shownNamed(s.window->contentItem(), "deleteReply") != nullptr; }));
    QMetaObject::invokeMethod(after, "clicked");
    // The label of a closed thread prints the comment's count, which went from 2 to 1 and has to
    // be 2 again.
    EXPECT_EQ(after->property("label").toString(), "2 replies") << "the count is back";
}

namespace {
// The reader's standing as the start-up answers it from the progression.
class Standing final : public SettingsNeighbours
{
public:
    // Set directly by the test. Assigning it tells nobody, so the test emits changed() afterwards;
    // an empty value stands for ranks switched off.
    std::optional<NeighbourStanding> standing;
    std::optional<NeighbourStanding> avatarStanding() const override { return standing; }
};

// Puts a loaded state into the process-wide source. A guest has an empty user id, and the state
// stays until the next call.
void signIn(bool member)
{
    AppAuthState state;
    state.loaded = true;
    state.isGuest = !member;
    state.userId = member ? QStringLiteral("me") : QString();
    AccountStateSource::instance().setState(state);
}
} // namespace

// The three comment sheets stand on the page background of the theme (the window's colour here), not on the
// surface colour a sheet takes by default.
TEST_F(CommentScreens, TheCommentSheetsStandOnThePageBackground)
{
    // No sheet needs comments for this check, so the server answers with empty lists.
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    for (const auto &[kind, index] : {std::pair{"chapter", 4}, std::pair{"novel", 12}, std::pair{"reply", 1}}) {
        // Adds the kind to a failure's message, since the same lines run for all three sheets.
        SCOPED_TRACE(kind);
        QObject *p = openSheet(s, kind, index);
        ASSERT_TRUE(p);
        // The window's own colour is bound to the theme's background, so the comparison holds in
        // any theme.
        EXPECT_EQ(p->property("fillColor").value<QColor>(), s.window->color());
        QMetaObject::invokeMethod(p, "close");
        QTest::qWait(300);
    }
}

// The reaction picker's fill follows a change of theme while it is open, as its content does (over the reader,
// the window takes the reader's theme, which may change under the picker).
TEST_F(CommentScreens, TheReactionPickerFollowsANewThemeWhileOpen)
{
    // Starts from a known mode, because the mode is process-wide and the check below needs a real
    // change from light to dark. It is set back to light at the end.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Builds a window of its own instead of using show(), because the bar is placed directly and a
    // function is needed that returns its picker.
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Velmora.Theme
        import Velmora.Comments
        ApplicationWindow {
            width: 600; height: 700; visible: true
            color: AppColors.background
            ReactionsBar { id: bar; x: 16; y: 16 }
            function openPicker() { return bar.openPicker() }
        })", QUrl(QStringLiteral("qrc:/test/ReactionsWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QVariant opened;
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "openPicker", Q_RETURN_ARG(QVariant, opened)));
    QObject *picker = opened.value<QObject *>();
    ASSERT_TRUE(picker);
    // Both colours are read afresh at each call, so they can be polled while the theme changes.
    const auto fill = [&] { return picker->property("fillColor").value<QColor>(); };
    const auto page = [&] { return root->property("color").value<QColor>(); };
    ASSERT_TRUE(waitUntil([&] { return fill() == page(); })) << fill().name().toStdString();
    const QColor light = page();
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    // The page must first differ from the light colour; without that, the comparison would hold
    // before the change had reached either of them.
    EXPECT_TRUE(waitUntil([&] { return page() != light && fill() == page(); })) << fill().name().toStdString();
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
}

// Away from the side strip the chapter's comments are the centred sheet dialog, three quarters of the window
// high, with nothing to drag; every opening the same.
TEST_F(CommentScreens, AwayFromTheStripTheChapterSheetIsTheCentredDialogThreeQuartersHigh)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    // Opened twice, so that a size or place remembered from the first opening would show in the
    // second.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        QObject *p = openSheet(s, "chapter", 4);
        ASSERT_TRUE(p);
        // offCentre() describes what is wrong as text; an empty text means the popup is centred.
        EXPECT_EQ(offCentre(p), "");
        auto *sheet = qobject_cast<QQuickItem *>(findNamed(p, "chapterCommentsSheet"));
        ASSERT_TRUE(sheet);
        const double room = p->property("roomHeight").toDouble();
        // The height is a share of the room the popup has, not of the sheet's content: a room of
        // 800 gives 600. One pixel is allowed for rounding.
        EXPECT_NEAR(sheet->height(), std::round(0.75 * room), 1);
        EXPECT_FALSE(findNamed(p, "sheetDragHandle"));
        QMetaObject::invokeMethod(p, "close");
        QTest::qWait(300);
    }
}

TEST_F(CommentScreens, ComposersDrawTheReadersOwnRankWhileRanksAreOn)
{
    auto neighbours = std::make_unique<Standing>();
    // The pointer is taken before ownership moves into the app scope, so the test can still change
    // the standing. It is valid as long as the scope keeps the object.
    Standing *standing = neighbours.get();
    standing->standing = NeighbourStanding{4, 6};
    // Placed in the scope before the screen is shown, so the sheets find it when they are created.
    scope.scope().set<SettingsNeighbours>(std::move(neighbours));
    signIn(true);
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    for (const auto &[kind, index] : {std::pair{"chapter", 4}, std::pair{"novel", 12}, std::pair{"reply", 1}}) {
        SCOPED_TRACE(kind);
        QObject *p = openSheet(s, kind, index);
        ASSERT_TRUE(p);
        QObject *avatar = nullptr;
        ASSERT_TRUE(waitFor([&] { return (avatar = findNamed(p, "ownAvatar")) != nullptr; }));
        // Reads the property anew at each call, because toMap() gives a copy that would not follow
        // a change.
        const auto look = [&] { return avatar->property("author").toMap(); };
        EXPECT_EQ(look().value("rank").toInt(), 4);
        EXPECT_EQ(look().value("level").toInt(), 6);
        // The standing moves on while the sheet is open; a guest wears theirs too; ranks switched off, none.
        standing->standing = NeighbourStanding{5, 1};
        emit standing->changed();
        // No wait is needed: the avatar has taken the new standing by the time emit returns.
        EXPECT_EQ(look().value("rank").toInt(), 5);
        signIn(false);
        EXPECT_EQ(look().value("rank").toInt(), 5);
        EXPECT_EQ(look().value("level").toInt(), 1);
        // With no standing both numbers fall to 0, which is how an avatar without a rank is
        // written here.
        standing->standing.reset();
        emit standing->changed();
        EXPECT_EQ(look().value("rank").toInt(), 0);
        EXPECT_EQ(look().value("level").toInt(), 0);
        // Restores member and standing, so the next kind of sheet starts from the values its first
        // checks expect.
        signIn(true);
        standing->standing = NeighbourStanding{4, 6};
        emit standing->changed();
        QMetaObject::invokeMethod(p, "close");
        QTest::qWait(300);
    }
}

// Sets text past the limit in the field of each sheet and reads back what was kept.
TEST_F(CommentScreens, ComposerFieldsRefuseWhatGoesPastTwoThousandCharacters)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    const QString accented = QStringLiteral("e\u0301"); // one character as seen, two UTF-16 units
    const QString astral = QString::fromUtf8("😀");
    struct Case {
        QString typed;
        QString kept;
    };
    // The field counts characters as a reader sees them. An "e" with a combining accent is one, so
    // 2000 of them stay although they are 4000 UTF-16 units, and no accent is cut from its letter.
    // In the last case 1999 letters and the emoji make 2000, so only the "b" goes. The composer
    // model's own check counts UTF-16 units instead.
    const std::vector<Case> cases{
        {QString(2000, 'a'), QString(2000, 'a')},
        {QString(2001, 'a'), QString(2000, 'a')},
        {accented.repeated(2001), accented.repeated(2000)},
        {QString(1999, 'a') + astral + "b", QString(1999, 'a') + astral},
    };
    for (const auto &[kind, field] : {std::pair{"chapter", "composerField"}, std::pair{"novel", "novelCommentField"},
                                      std::pair{"reply", "replyField"}}) {
        SCOPED_TRACE(kind);
        QVariant popup;
        QMetaObject::invokeMethod(s.window, "openSheet", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QString(kind)),
                                  Q_ARG(QVariant, QString("k")), Q_ARG(QVariant, 3));
        auto *p = popup.value<QObject *>();
        ASSERT_TRUE(p);
        QObject *input = nullptr;
        // The field is part of the sheet's loaded content, so it may not exist yet when the popup
        // is returned.
        ASSERT_TRUE(waitFor([&] { return (input = findNamed(p, field)) != nullptr; }));
        for (const Case &c : cases) {
            input->setProperty("text", c.typed);
            // Read back at once, so the cut has to happen while the text is being set and not in a
            // later pass.
            EXPECT_EQ(input->property("text").toString(), c.kept) << c.typed.size();
        }
        QMetaObject::invokeMethod(p, "close");
        QTest::qWait(300);
    }
}

namespace {
// The novel comment composer for chapter 3 of a novel, opened on the screen's window; its popup.
QObject *openNovelComposer(QObject *window)
{
    // For this kind the 3 is the number of chapters, so the picker has three rows and the field
    // reads "of 3".
    QVariant popup;
    QMetaObject::invokeMethod(window, "openSheet", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QString("novel")),
                              Q_ARG(QVariant, QString("k")), Q_ARG(QVariant, 3));
    return popup.value<QObject *>();
}
} // namespace

TEST_F(CommentScreens, TheChapterPickerListsNumberedRowsWithRulesBetweenThem)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    QObject *p = openNovelComposer(s.window);
    ASSERT_TRUE(p);
    QObject *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = findNamed(p, "novelCommentComposer")) != nullptr; }));
    QMetaObject::invokeMethod(sheet, "pickChapter");
    QObject *list = nullptr;
    // Looked for from the window and not from the composer, because the picker opens as a popup of
    // its own above it.
    ASSERT_TRUE(waitFor([&] { return (list = findNamed(s.window, "chapterPickerList")) != nullptr; }));
    QObject *pickerPopup = sheetShowing(qobject_cast<QQuickItem *>(list));
    EXPECT_EQ(offCentre(pickerPopup), "") << "the centred sheet dialog";
    // The picker takes 0.6 of its room where the chapter's comments take 0.75.
    EXPECT_NEAR(pickerPopup->property("height").toDouble(), std::round(0.6 * pickerPopup->property("roomHeight").toDouble()), 1)
        << "as high as the phone's sheet opens";
    QStringList rows;
    int rules = 0;
    // Waiting for the last row makes sure that all three exist before their rules are counted.
    ASSERT_TRUE(waitFor([&] { return findNamed(list, "pickChapter3") != nullptr; }));
    for (int i = 1; i <= 3; ++i) {
        QObject *row = findNamed(list, QStringLiteral("pickChapter%1").arg(i).toUtf8().constData());
        ASSERT_TRUE(row);
        // A row may hold a divider and hide it, so visible ones are counted and not the items
        // themselves.
        for (QQuickItem *rule : row->findChildren<QQuickItem *>(QStringLiteral("pickChapterDivider")))
            rules += rule->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(rules, 2); // between the rows, none after the last
}

TEST_F(CommentScreens, KeysReachTheChapterFieldAndOpenThePicker)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    QObject *p = openNovelComposer(s.window);
    ASSERT_TRUE(p);
    QObject *field = nullptr;
    ASSERT_TRUE(waitFor([&] { return (field = findNamed(p, "novelCommentField")) != nullptr; }));
    // Keys go to whatever has the focus, so sending them earlier could miss the sheet altogether.
    ASSERT_TRUE(waitFor([&] { return field->property("activeFocus").toBool(); })) << "the text field starts focused";
    QTest::keyClick(s.window, Qt::Key_Backtab, Qt::ShiftModifier);
    QObject *chapterField = findNamed(p, "chapterField");
    ASSERT_TRUE(chapterField);
    ASSERT_TRUE(waitFor([&] { return chapterField->property("activeFocus").toBool(); }))
        << "one step back from the text field is the chapter field";
    QTest::keyClick(s.window, Qt::Key_Space);
    QObject *list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = findNamed(s.window, "chapterPickerList")) != nullptr; })) << "Space opens the picker";
    // The list must have taken the focus before the arrow keys are sent, or they would still go to
    // the chapter field.
    ASSERT_TRUE(waitFor([&] { return list->property("activeFocus").toBool(); })) << "the arrows move in the list";
    // Two steps down from the first row reach the third, and Return picks it.
    QTest::keyClick(s.window, Qt::Key_Down);
    QTest::keyClick(s.window, Qt::Key_Down);
    QTest::keyClick(s.window, Qt::Key_Return);
    // The label belongs to the composer, so reading it there shows that the choice was carried
    // back from the picker.
    QObject *label = findNamed(p, "chapterFieldLabel");
    ASSERT_TRUE(label);
    EXPECT_TRUE(waitFor([&] { return label->property("text").toString() == "Chapter 3 of 3"; }))
        << label->property("text").toString().toStdString();
}

TEST_F(CommentScreens, TheFeedPrintsItsStatesTheCountOfEntriesAndTheColophon)
{
    // The feed loads from "/comments" and goes through the same three answers as the novel's page:
    // an error, an empty list after the retry, and the sample after the pull.
    failThenEmptyThenSample("/comments");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "CommunityFeedScreen", {}, 420);
    // Expects the item to exist, so it is used after a wait has shown that the page has got that
    // far.
    const auto textOf = [&](const char *name) { return findNamed(s.window->contentItem(), name)->property("text").toString(); };

    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "feedError"); }));
    // A failed load gives no number of entries, so the line says that they are awaited instead of
    // claiming zero.
    EXPECT_EQ(textOf("feedEntries"), "AWAITING ENTRIES");
    auto *retry = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "feedRetry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->property("text").toString(), "Try again");
    QTest::mouseClick(s.window, Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "feedEmpty"); }));
    EXPECT_FALSE(visibleNamed(s.window, "feedColophon"));

    QObject *feed = findNamed(s.window->contentItem(), "communityFeed");
    EXPECT_FALSE(feed->property("live").toBool()); // other readers' comments come with a fresh edition
    // Pulled past its top, the feed prints a fresh edition, with the pull's indicator shown until it has come.
    QObject *pull = findNamed(s.window->contentItem(), "feedPull");
    auto *controller = pull ? qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>()) : nullptr;
    ASSERT_TRUE(controller);
    // Here the end of the refresh is told by the colophon, which was hidden while the feed was
    // empty.
    const PullRefreshSeen seen = pullToRefresh(*controller, [&] { return visibleNamed(s.window, "feedColophon"); });
    ASSERT_TRUE(seen.ended);
    EXPECT_TRUE(seen.indicatorShown);
    EXPECT_TRUE(seen.indicatorGone);
    EXPECT_FALSE(visibleNamed(s.window, "feedEmpty"));
    EXPECT_EQ(textOf("feedEntries"), "3 ENTRIES");
    // Each entry names its novel on a card of its own; the novel is not in this library.
    EXPECT_EQ(textOf("commentNovelTitle"), "The Long Road");
    // The first card belongs to the newest sample comment, the one at chapter 5.
    EXPECT_EQ(textOf("commentNovelChapter"), "CHAPTER 5");
    auto *save = findNamed(s.window->contentItem(), "commentNovelSave");
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->property("enabled").toBool());
    EXPECT_EQ(textOf("feedDate"), communityMastheadDate(QDate::currentDate(), "en"));
    {
        // A language chosen while the page stays in the stack reprints the date in that language.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = textOf("feedDate");
        // The language is put back before the comparison, so a failed expectation does not leave
        // the rest of the run in French.
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_EQ(french, communityMastheadDate(QDate::currentDate(), "fr"));
    }
    // The novel's own site is looked up from the service; when that fails the card says so and is usable again.
    server.route("GET", "/novels/k", [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    QMetaObject::invokeMethod(save, "clicked");
    ASSERT_TRUE(waitFor([&] { return shown.count() == 1; }));
    EXPECT_EQ(shown.first().at(1).toString(), "Something went wrong");
    // The button has to come back after the failure, so that the reader can try again.
    ASSERT_TRUE(waitFor([&] { return save->property("enabled").toBool(); }));
}

TEST(CommunityMasthead, TheDateIsPrintedInTheLanguageInForceInCapitals)
{
    // The month is abbreviated by the language, but the order stays month, day, year in all three.
    // The German case also needs capitals beyond ASCII, since "ä" has to become "Ä".
    EXPECT_EQ(communityMastheadDate(QDate(2026, 3, 7), "en"), "MAR 7, 2026");
    EXPECT_EQ(communityMastheadDate(QDate(2026, 3, 7), "de"), QString::fromUtf8("MÄRZ 7, 2026"));
    EXPECT_EQ(communityMastheadDate(QDate(2026, 12, 31), "es"), "DIC 31, 2026");
}

// The novel's library row is followed, not read once: the page's title and Comment button and a feed card's save
// button change as the novel is added, renamed, given chapters and removed elsewhere.
TEST_F(CommentScreens, TheNovelsLibraryRowIsFollowedLive)
{
    // Comes before init(), so that the database is not opened at a path kept from an earlier test.
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    // Declared before the engine and the windows, so its destructor runs after theirs, when no
    // screen is using the database any more.
    DatabaseCloser closeDb;
    AppDatabase &db = DatabaseService::instance().db();
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}}); });

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown page = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    // The page alias gives the screen itself, whose title property is what a surrounding shell
    // would print.
    QObject *screen = page.window->property("page").value<QObject *>();
    ASSERT_TRUE(screen);
    const auto title = [&] { return screen->property("title").toString(); };
    const auto commentAction = [&] { return visibleNamed(page.window, "novelCommentAction"); };
    ASSERT_TRUE(waitFor([&] { return shownNamed(page.window->contentItem(), "commentAuthor") != nullptr; }));
    // With no row in the library there is neither a title to show nor a chapter to comment on, so
    // the general title stands and the button is hidden.
    EXPECT_EQ(title(), "Discussions");
    EXPECT_FALSE(commentAction());

    // A second window on the same engine, so both screens can be seen to follow the same row.
    Shown feed = show(engine, "CommunityFeedScreen", {}, 420);
    QQuickItem *save = nullptr;
    ASSERT_TRUE(waitFor([&] { return (save = shownNamed(feed.window->contentItem(), "commentNovelSave")) != nullptr; }));
    EXPECT_TRUE(save->isEnabled());

    // Written straight to the table, as a change made elsewhere would be. The key 'k' ties the row
    // to the page and to the cards; the 12 chapters are what brings the Comment button.
    runTask(db.execute("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) "
                       "VALUES ('k', 'The Long Road', 'a', 12, 5, 5)"));
    ASSERT_TRUE(waitFor([&] { return title() == "The Long Road" && commentAction(); }));
    ASSERT_TRUE(waitFor([&] { return !save->isEnabled(); })) << "a novel in the library is not offered again";

    // One statement changes both columns the page follows: the title is replaced, and with no
    // chapters left the button goes.
    runTask(db.execute("UPDATE novels SET title = 'The Longer Road', chapter_count = 0 WHERE novel_key = 'k'"));
    ASSERT_TRUE(waitFor([&] { return title() == "The Longer Road" && !commentAction(); }));

    runTask(db.execute("DELETE FROM novels WHERE novel_key = 'k'"));
    // Removing the row has to undo all of it: the general title returns and the card offers the
    // novel again.
    ASSERT_TRUE(waitFor([&] { return title() == "Discussions" && save->isEnabled(); }));
}

// Across a novel every comment names its chapter, whether or not it carries a rating beside the chip.
TEST_F(CommentScreens, EveryNovelCommentShowsItsChapterChip)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown page = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    // Collects the chips in the order of the item tree, reading the text from each chip's first
    // child.
    const auto shownChips = [&] {
        QStringList out;
        // A std::function, because the lambda has to call itself; it captures the name by
        // reference.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("commentChapterChip") && item->isVisible())
                out << item->childItems().value(0)->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(page.window->contentItem());
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return shownNamed(page.window->contentItem(), "commentAuthor") != nullptr; }));
    // Tiles appear over several frames, so the number is awaited before the texts are compared.
    EXPECT_TRUE(waitFor([&] { return shownChips().size() == 3; })) << shownChips().join(", ").toStdString();
    // The middle comment has no rating and still shows "Ch. 3", which is the case the rule is
    // about.
    EXPECT_EQ(shownChips(), (QStringList{"Ch. 5", "Ch. 3", "Ch. 1"}));
}

// A tile answers the pointer only where a tap does something: the novel's page opens the reader at the comment's
// chapter, so its tiles light up in a faint accent under the pointer; the feed's tiles take no tap and stay plain.
TEST_F(CommentScreens, OnlyATileThatOpensSomethingLightsUpUnderThePointer)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}}); });
    // Opens a screen, puts the pointer on the first comment's text and returns the colour of the
    // tile's highlight. It returns a copy, because engine and window end with the call. ASSERT
    // macros need a void function, so failures are reported with EXPECT and an early return.
    const auto litUnderThePointer = [&](const char *screen, const QVariantMap &args) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Shown s = show(engine, screen, args, 960);
        QQuickItem *text = nullptr;
        EXPECT_TRUE(waitFor([&] { return (text = shownNamed(s.window->contentItem(), "commentBody")) != nullptr; }));
        if (!text)
            return QColor();
        QQuickItem *tile = text;
        // Climbs from the text to the nearest ancestor that contains the highlight, which is the
        // tile.
        while (tile && !findNamed(tile, "commentTileHighlight"))
            tile = tile->parentItem();
        auto *highlight = tile ? qobject_cast<QQuickItem *>(findNamed(tile, "commentTileHighlight")) : nullptr;
        EXPECT_TRUE(highlight);
        if (!highlight)
            return QColor();
        QTest::mouseMove(s.window, text->mapToScene(QPointF(text->width() / 2, text->height() / 2)).toPoint());
        // Hovering takes effect through the event loop, so it gets a moment before the colour is
        // read.
        QTest::qWait(100);
        return highlight->property("color").value<QColor>();
    };
    const QColor novelPage = litUnderThePointer("NovelCommentsScreen", novelCommentsArgs());
    const QColor accent = AppColorsQml().accent();
    EXPECT_GT(novelPage.alphaF(), 0.0);
    EXPECT_LT(novelPage.alphaF(), 0.2);
    // rgb() leaves the alpha out, so this compares the colour alone; the two checks above have
    // already held the alpha between 0 and 0.2.
    EXPECT_EQ(novelPage.rgb(), accent.rgb());
    const QColor feed = litUnderThePointer("CommunityFeedScreen", {});
    // The highlight exists in the feed as well, but has to stay fully transparent there.
    EXPECT_EQ(feed.alpha(), 0);
}

TEST_F(CommentScreens, ComposerSheetsKeepTenAboveTheirTitleAndFourteenBelowTheirButtonRow)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 960);
    // The item names of one composer: the sheet itself, then the title and the button row measured
    // inside it.
    struct Case {
        const char *kind;
        const char *sheet;
        const char *title;
        const char *actions;
    };
    for (const Case &c : {Case{"novel", "novelCommentComposer", "novelCommentTitle", "novelCommentActions"},
                          Case{"reply", "replyComposerSheet", "replyingTo", "replyActions"}}) {
        SCOPED_TRACE(c.kind);
        QObject *p = openSheet(s, c.kind, 3);
        ASSERT_TRUE(p);
        QQuickItem *sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = qobject_cast<QQuickItem *>(findNamed(p, c.sheet))) != nullptr; }));
        auto *title = qobject_cast<QQuickItem *>(findNamed(sheet, c.title));
        auto *actions = qobject_cast<QQuickItem *>(findNamed(sheet, c.actions));
        ASSERT_TRUE(title && actions);
        // Lets the layout come to rest before positions are measured.
        QTest::qWait(100);
        // The handle draws nothing in the dialog, so it takes no room either.
        EXPECT_NEAR(title->mapToItem(sheet, QPointF(0, 0)).y(), 10, 0.5);
        // The button row's lower edge is mapped into the sheet, so what remains down to the
        // sheet's own edge is the margin.
        EXPECT_NEAR(sheet->height() - actions->mapToItem(sheet, QPointF(0, actions->height())).y(), 14, 0.5);
        QMetaObject::invokeMethod(p, "close");
        QTest::qWait(300);
    }
}

// Under the shell's floating dock the novel's last comment scrolls clear of it.
TEST_F(CommentScreens, TheNovelsLastCommentScrollsClearOfTheDock)
{
    // Twelve short comments, each a minute older than the one before; the list is scrolled to its
    // end to find where the last one lands.
    QJsonArray many;
    for (int i = 0; i < 12; ++i)
        many.append(CommentsFixture::comment(QStringLiteral("c%1").arg(i), "k", 1,
                                             {{"nickname", QStringLiteral("Reader %1").arg(i)}, {"comment", "A line"},
                                              {"created_at", QDateTime::currentDateTimeUtc().addSecs(-60 * (i + 1)).toString(Qt::ISODateWithMs)}}));
    server.route("GET", "/novels/k/comments", [&](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", many}}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", novelCommentsArgs(), 420);
    QObject *page = s.window->property("page").value<QObject *>();
    ASSERT_TRUE(page);
    // Stands for the height the dock covers. It is set on the page before the list is scrolled, so
    // the list's end already includes the extra room.
    page->setProperty("chromeInset", 84);
    auto *list = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentsList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 12; }));
    // Done once all twelve rows are counted; an earlier call would stop at the end of a shorter
    // list.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(100);
    std::vector<QQuickItem *> tiles;
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        // QML adds a generated ending to the class name of a component, so only its beginning is
        // compared.
        if (QString::fromLatin1(item->metaObject()->className()).startsWith("CommentTile") && item->isVisible())
            tiles.push_back(item);
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(list);
    // Without this check a walk that found no tile would leave the lowest edge at 0 and pass.
    ASSERT_FALSE(tiles.empty());
    double lowest = 0;
    for (QQuickItem *t : tiles)
        lowest = std::max(lowest, t->mapToScene(QPointF(0, t->height())).y());
    // The window is 860 high, so the lowest tile has to end at 860 - 84 = 776 or above.
    EXPECT_LE(lowest, s.window->height() - 84);
}
