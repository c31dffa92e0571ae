/*
 * Checks the community profile from its JSON record through the repository and ProfileNotifier up
 * to the avatar picker in QML. The fixture's fake server keeps one stored profile, which GET
 * returns and PATCH changes, so a test can follow an edit out to the service and back. A notifier
 * loads when it is created and again when the account state changes, so tests first wait for its
 * value. Edits show at once and are then confirmed by the answer or put back.
 */
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/community/profile/profile_notifier.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/sheet_sizes.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Community_Profile();

namespace {
// Keys in extra replace the defaults, which is how the tests put a wrong type under a known key.
QJsonObject profileJson(const QString &nickname, const QJsonObject &extra = {})
{
    QJsonObject o{{"user_id", "u1"}, {"nickname", nickname}, {"avatar_emoji", "🦊"}, {"created_at", "2024-01-02T03:04:05Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}
} // namespace

class ProfileTest : public ::testing::Test
{
protected:
    // The client needs the server's origin and the repository needs the client, so the members
    // must stay declared in the order server, http, repository.
    ProfileTest() : http(BaseOptions{server.origin()}), repository(http)
    {
        server.route("GET", "/profile", [this](const FakeHttpRequest &) {
            ++loads;
            return FakeHttpReply::json(stored);
        });
        server.route("PATCH", "/profile", [this](const FakeHttpRequest &request) {
            // Recorded before the status is looked at, so refused changes appear in patches too.
            patches.append(request.json().toObject());
            if (patchStatus != 200)
                return FakeHttpReply::json(patchBody, patchStatus);
            // Empty text clears a field: a patch of shown_frame "" is stored as null, and the
            // answer then carries no frame.
            for (auto it = patches.last().begin(); it != patches.last().end(); ++it)
                stored.insert(it.key(), it.value().toString().isEmpty() ? QJsonValue(QJsonValue::Null) : it.value());
            return FakeHttpReply::json(stored);
        });
        // Signed in before a test creates its notifier, which would otherwise find no session to
        // load with.
        signIn("u1");
    }
    // An empty user id means a guest whose state has loaded. That differs from a default
    // AppAuthState, which stands for no account state yet.
    void signIn(const QString &user)
    {
        AppAuthState state;
        state.loaded = true;
        state.isGuest = user.isEmpty();
        state.userId = user;
        AccountStateSource::instance().setState(state);
    }
    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }

    TempDataDir data;
    ScopedAppScope scope;
    FakeHttpServer server;
    HttpClient http;
    ProfileRepository repository;
    QJsonObject stored = profileJson("Mara", {{"shown_frame", "f1"}, {"shown_avatar", "a1"}, {"name_effect", "glow"}});
    QList<QJsonObject> patches;
    // With any status but 200, PATCH leaves stored alone and answers with patchBody.
    int patchStatus = 200;
    QJsonValue patchBody;
    int loads = 0;
};

TEST_F(ProfileTest, RecordsReadTheirKeysAndRefuseWrongTypes)
{
    const Profile p = Profile::fromJson(profileJson("Mara"));
    EXPECT_EQ(p.nickname, "Mara");
    EXPECT_FALSE(p.nameEffect.has_value());
    // A missing nickname reads as empty text, but a missing created_at is refused, and so is a
    // present value of the wrong type.
    EXPECT_EQ(Profile::fromJson(QJsonObject{{"user_id", "u"}, {"created_at", "2024-01-02T03:04:05Z"}}).nickname, "");
    EXPECT_THROW(Profile::fromJson(QJsonObject{{"user_id", "u"}}), ProfileFormatError);
    EXPECT_THROW(Profile::fromJson(profileJson("x", {{"nickname", 5}})), ProfileFormatError);
    EXPECT_THROW(Profile::fromJson(profileJson("x", {{"shown_frame", true}})), ProfileFormatError);
}

TEST_F(ProfileTest, ChangesShowAtOnceAndBecomeTheAnswer)
{
    ProfileNotifier notifier(repository);
    ASSERT_TRUE(waitFor([&] { return notifier.value().has_value(); }));

    // Taking the frame off leaves the avatar art; the empty text reaches the service.
    auto wearing = notifier.wear(std::nullopt, QString());
    // Read before the task is awaited: the frame has to be gone while the request is still under
    // way.
    EXPECT_FALSE(notifier.value()->shownFrame.has_value());
    EXPECT_EQ(notifier.value()->shownAvatar, "a1");
    ASSERT_TRUE(awaitTask(std::move(wearing)).ok());
    ASSERT_EQ(patches.size(), 1);
    // nullopt means "leave as it is" and sends no key, while an empty string means "take off" and
    // is sent. That is why shown_avatar is absent here.
    EXPECT_EQ(patches[0], (QJsonObject{{"shown_frame", ""}}));

    ASSERT_TRUE(awaitTask(notifier.setNameEffect(QString())).ok());
    EXPECT_EQ(patches[1], (QJsonObject{{"name_effect", ""}}));
    EXPECT_FALSE(notifier.value()->nameEffect.has_value());

    auto saving = notifier.save(std::nullopt, QString("  Juno  "));
    // The name is trimmed before it is shown, and the body below carries the same trimmed text.
    EXPECT_EQ(notifier.profile().nickname, "Juno");
    // Two layers of optional: the outer one is the task's result, the inner one the save error. An
    // empty inner one means the save went through.
    EXPECT_FALSE(awaitTask(std::move(saving)).value->has_value());
    EXPECT_EQ(patches[2], (QJsonObject{{"nickname", "Juno"}}));
}

TEST_F(ProfileTest, RefusalsPutTheOldValuesBackAndSayWhy)
{
    ProfileNotifier notifier(repository);
    ASSERT_TRUE(waitFor([&] { return notifier.value().has_value(); }));
    struct Case {
        int status;
        QJsonValue body;
        ProfileSaveError::Kind kind;
        QString message;
    };
    const std::vector<Case> cases{
        {409, QJsonObject{{"detail", "taken"}}, ProfileSaveError::nicknameTaken, ""},
        {422, QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "Too rude"}}}}}, ProfileSaveError::invalid, "Too rude"},
        {400, QJsonArray{}, ProfileSaveError::invalid, "Invalid profile"},
        {500, QJsonObject{}, ProfileSaveError::other, ""},
    };
    // One notifier serves all the cases, so each refusal must restore "Mara" before the next save
    // begins.
    for (const Case &c : cases) {
        patchStatus = c.status;
        patchBody = c.body;
        // save() hands a refusal back as a value for the form to show, so the task itself succeeds
        // even on a 500.
        const std::optional<ProfileSaveError> error = *awaitTask(notifier.save(std::nullopt, QString("Other"))).value;
        ASSERT_TRUE(error.has_value()) << c.status;
        EXPECT_EQ(error->kind, c.kind) << c.status;
        EXPECT_EQ(error->message, c.message) << c.status;
        EXPECT_EQ(notifier.profile().nickname, "Mara") << c.status;
    }
    patchStatus = 409;
    // setNameEffect() throws where save() returns an error. The type follows the status alone: a
    // 409 gives NicknameTakenException although no nickname was sent.
    EXPECT_TRUE(awaitTask(notifier.setNameEffect("spark")).errorAs<NicknameTakenException>().has_value());
    EXPECT_EQ(notifier.value()->nameEffect, "glow");
}

TEST_F(ProfileTest, EveryAccountChangeLoadsTheProfileAgainAGuestsToo)
{
    ProfileNotifier notifier(repository);
    ASSERT_TRUE(waitFor([&] { return notifier.value().has_value(); }));
    EXPECT_EQ(loads, 1);
    // A guest's public profile is loaded like a member's: the account screen lets a guest edit it.
    stored = profileJson("guest_reader");
    signIn("");
    ASSERT_TRUE(waitFor([&] { return notifier.value() && notifier.value()->nickname == "guest_reader"; }));
    EXPECT_EQ(loads, 2);
    // Before any account state there is no session to ask with.
    AccountStateSource::instance().setState(AppAuthState{});
    // Checked without waiting, because the notifier handles the new state inside setState(). The
    // load count stays at 2, so no request went out.
    EXPECT_EQ(notifier.status(), CommunityProfileSource::Status::failed);
    EXPECT_FALSE(notifier.value().has_value());
    EXPECT_EQ(loads, 2);
    signIn("u2");
    ASSERT_TRUE(waitFor([&] { return notifier.value().has_value(); }));
    EXPECT_EQ(loads, 3);
}

TEST_F(ProfileTest, AvatarListIsTheServicesAndIsAskedOnce)
{
    int asked = 0;
    QJsonArray emojis{"🦊", "🐼"};
    // Captures by reference, so later changes to emojis and asked affect what this route answers
    // and counts.
    server.route("GET", "/profile/avatars", [&](const FakeHttpRequest &) {
        ++asked;
        return FakeHttpReply::json(QJsonObject{{"emojis", emojis}});
    });
    ProfileNotifier notifier(repository);
    for (int i = 0; i < 3; ++i) // the held list stays whole however often it is read
        EXPECT_EQ(*awaitTask(notifier.avatarEmojis()).value, (QStringList{"🦊", "🐼"})) << i;
    EXPECT_EQ(asked, 1);
    // One entry that is not text makes the whole list fail; it is not skipped.
    emojis.append(3);
    ProfileRepository other(http);
    EXPECT_TRUE(awaitTask(other.listAvatars()).errorAs<ProfileFormatError>().has_value());

    // A failed list stays failed for the run: the picker shows its error again and asks nothing more.
    ProfileNotifier failing(other);
    // The repository has already failed once, yet the notifier below still sends a request of its
    // own. The failure is therefore held by the notifier, and a corrected list does not reach it.
    asked = 0;
    EXPECT_TRUE(awaitTask(failing.avatarEmojis()).errorAs<ProfileFormatError>().has_value());
    emojis = QJsonArray{"🦊"};
    EXPECT_TRUE(awaitTask(failing.avatarEmojis()).errorAs<ProfileFormatError>().has_value());
    EXPECT_EQ(asked, 1);
}

// The avatar picker: the service's emoji six to a row, the current one marked, Done answering the last tapped.
TEST_F(ProfileTest, AvatarPickerMarksTheChoiceAndDoneAnswersIt)
{
    // Initialising a local static runs the registration once per process, however often the test
    // is repeated.
    static const bool registered = [] {
        registerDesignSystemQml();
        qml_register_types_Velmora_Community_Profile();
        return true;
    }();
    Q_UNUSED(registered);
    server.route("GET", "/profile/avatars", [](const FakeHttpRequest &) {
        QJsonArray emojis;
        for (const char *e : {"🦊", "🐼", "🦉", "🐢", "🐙", "🦋", "🐝", "🐬", "🦁", "🐧", "🦔", "🐸"})
            emojis.append(QString::fromUtf8(e));
        return FakeHttpReply::json(QJsonObject{{"emojis", emojis}});
    });
    // The picker is given no notifier by the window, so one is installed in the AppScope before
    // any window opens.
    AppScope::instance().set<CommunityProfileSource>(std::make_unique<ProfileNotifier>(repository));
    ASSERT_NE(ProfileNotifier::installed(), nullptr);
    const QString shots = shotDirectory("VELMORA_SHOTS", "profile-shots");
    for (const int width : {420, 960, 1400}) {
        // The engine is declared first and so destroyed last, after the component and the window
        // made from it.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community.Profile
ApplicationWindow {
    id: win
    color: AppColors.background
    property var answer: undefined
    property var popup: null
    function open(current) {
        popup = AvatarPicker.open(win.contentItem, current, { done: e => win.answer = e })
    }
}
)", QUrl(QStringLiteral("qrc:/test/PickerWindow.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->resize(width, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        // open() is a QML function with an untyped parameter, which the meta-object system sees as
        // a QVariant; a plain QString argument would not match.
        QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("🐼")));
        QObject *popup = window->property("popup").value<QObject *>();
        ASSERT_TRUE(popup);
        EXPECT_EQ(offCentre(popup), "") << "the centred sheet dialog";
        // Three quarters of the window's room high, as the phone's sheet opens.
        EXPECT_NEAR(popup->property("height").toDouble(), std::round(0.75 * popup->property("roomHeight").toDouble()), 1);
        // While the list loads: the thin accent ring, not the toolkit's thick spinner.
        QObject *ring = findNamed(popup, "avatarsLoading");
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->inherits("QQuickCanvasItem"));
        EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toDouble(), 1.5);
        ASSERT_TRUE(waitFor([&] {
            QObject *grid = findNamed(popup, "avatarGrid");
            return grid && grid->property("count").toInt() == 12;
        }));
        QTest::qWait(300);
        saveThemeShots(*window, shots, "profile", "avatar-picker", width);
        QObject *done = findNamed(popup, "avatarDone");
        ASSERT_TRUE(done);
        EXPECT_TRUE(done->property("enabled").toBool()); // the current emoji counts as chosen
        // Nothing is tapped in the grid, so the answer has to be the emoji that open() was given.
        QMetaObject::invokeMethod(done, "clicked");
        ASSERT_TRUE(waitFor([&] { return window->property("answer").toString() == QString::fromUtf8("🐼"); }));
    }
}

// The account screen's avatar wears what the profile shows, when the bundled cosmetics know it.
// The chosen effect is paused while the reader's name-effects setting is off, and the change is announced.
TEST_F(ProfileTest, TheChosenEffectIsPausedWhileNameEffectsAreOff)
{
    ProfileNotifier notifier(repository);
    EXPECT_FALSE(notifier.nameEffectPaused()) << "no setting followed yet";
    NameEffectsModeNotifier mode;
    notifier.followNameEffectsMode(mode);
    // Created after followNameEffectsMode(), so signals from the linking itself are not counted.
    QSignalSpy changed(&notifier, &CommunityProfileSource::changed);
    // Neighbouring entries differ on purpose: the loop expects a signal at each step, and setting
    // the same mode twice need not send one. Only off pauses the effect; still does not.
    for (const auto [set, paused] : {std::pair{NameEffectsMode::off, true}, {NameEffectsMode::still, false},
                                     {NameEffectsMode::off, true}, {NameEffectsMode::automatic, false}}) {
        const int before = changed.size();
        mode.set(set);
        EXPECT_EQ(notifier.nameEffectPaused(), paused) << nameEffectsModeName(set).toStdString();
        EXPECT_GT(changed.size(), before);
    }
}

TEST_F(ProfileTest, WornFrameAndArtAreTheShownOnesTheCosmeticsKnow)
{
    stored = profileJson("Mara", {{"shown_frame", "frame_ivy"}, {"shown_avatar", "ghost"}});
    ProfileNotifier notifier(repository);
    EXPECT_EQ(notifier.wornFrameId(), QString()) << "nothing before the profile has loaded";
    ASSERT_TRUE(waitFor([&] { return notifier.value().has_value(); }));
    EXPECT_EQ(notifier.wornFrameId(), "frame_ivy");
    EXPECT_EQ(notifier.wornAvatarId(), "ghost");
    EXPECT_FALSE(notifier.wornItemName().isEmpty());

    // The avatar comes first and the frame second. The service accepts the unknown avatar id and
    // the profile keeps it, but wornAvatarId() stays empty because the cosmetics have no such
    // item.
    ASSERT_TRUE(awaitTask(notifier.wear(QString("not_an_avatar"), QString())).ok());
    EXPECT_EQ(notifier.wornFrameId(), QString()) << "taken off";
    EXPECT_EQ(notifier.wornAvatarId(), QString()) << "an id the cosmetics do not list";
}
