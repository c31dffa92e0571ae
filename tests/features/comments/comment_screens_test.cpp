#include "comments_fixture.h"

#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/screen_window.h"
#include "support/shot_directory.h"
#include "support/theme_shots.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

void qml_register_types_Velmora_Comments();

namespace {
QJsonArray sampleComments()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto at = [&](qint64 secs) { return now.addSecs(-secs).toString(Qt::ISODateWithMs); };
    return QJsonArray{
        CommentsFixture::comment("c1", "k", 5, {{"nickname", "<b>Mara</b>"}, {"avatar_emoji", "🦊"}, {"rating", 5},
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
        static const bool registered = [] {
            registerDesignSystemQml();
            qml_register_types_Velmora_Comments();
            return true;
        }();
        Q_UNUSED(registered);
        backendUp = false; // no live channels here
    }
    using Shown = ShownScreen;
    static Shown show(QQmlEngine &engine, const char *screen, const QVariantMap &args, int width)
    {
        return showScreenWindow(engine, QStringLiteral("qrc:/qt/qml/Velmora/Comments/%1.qml").arg(QLatin1String(screen)), args, width);
    }
    static bool visibleNamed(QQuickWindow *window, const char *name)
    {
        auto *item = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
        return item && item->isVisible();
    }
};

TEST_F(CommentScreens, EmptyErrorAndRetryStatesAndAuthorsAsPlainText)
{
    int asked = 0;
    server.route("GET", "/novels/k/comments", [&asked](const FakeHttpRequest &) {
        ++asked;
        if (asked == 1)
            return FakeHttpReply::empty(500);
        if (asked == 2)
            return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}});
        return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}});
    });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown s = show(engine, "NovelCommentsScreen", {{"key", "k"}}, 960);
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "commentsError"); }));
    auto *model = findNamed(s.window->contentItem(), "novelComments");
    ASSERT_TRUE(model);
    QMetaObject::invokeMethod(model, "retry");
    ASSERT_TRUE(waitFor([&] { return visibleNamed(s.window, "commentsEmpty"); }));
    auto *empty = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentsEmpty"));
    EXPECT_EQ(empty->property("text").toString(), "Be the first to comment.");
    QMetaObject::invokeMethod(model, "retry");
    ASSERT_TRUE(waitFor([&] { return qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentAuthor")) != nullptr; }));
    auto *author = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentAuthor"));
    EXPECT_EQ(author->property("text").toString(), "<b>Mara</b>");
    EXPECT_EQ(author->property("textFormat").toInt(), int(Qt::PlainText));
}

TEST_F(CommentScreens, Screenshots)
{
    server.setFallback([](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"items", sampleComments()}});
    });
    const QString shots = shotDirectory("VELMORA_SHOTS", "comment-shots");
    for (const int width : {420, 960, 1400}) {
        for (const auto &[screen, name] : {std::pair{"NovelCommentsScreen", "novel"}, std::pair{"CommunityFeedScreen", "feed"}}) {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            Shown s = show(engine, screen, {{"key", "k"}}, width);
            ASSERT_TRUE(waitFor([&] { return qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "commentAuthor")) != nullptr; }));
            saveThemeShots(*s.window, shots, "comments", QString::fromLatin1(name), width);
        }
    }
}
