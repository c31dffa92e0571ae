// What the user sees of the account's sync: the post-sign-in banner while its steps run and after, the
// reset-password screen idle, busy and failed, and the notice of a sign-in finished through a link, each at
// three widths in both looks. Under the offscreen platform (xvfb-run for real pictures); pictures go to
// $VELMORA_AUTH_SHOTS (else "auth_shots" beside the test program).

#include "account_fixture.h"
#include "core/theme/theme_mode.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_qml.h"
#include "features/auth/domain/post_sign_in_sync.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/auth/presentation/account_views.h"
#include "features/auth/presentation/auth_notifier.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>

// Qt's build generates one registration function of this form for each QML module and puts it in
// no header, so both are declared by hand. Calling them also makes the linker keep the modules'
// objects when they come from a static library.
void qml_register_types_Velmora_Auth();
void qml_register_types_Velmora_App();

// A test puts one piece of QML in the window with show(), finds its items by object name with
// named() and text(), and saves pictures with shoot(). Every warning the QML engine raises on the
// way is collected and fails the test at its end, even where the checks themselves passed.
class AuthViews : public AccountTest
{
protected:
    void SetUp() override
    {
        // The style and the type registrations hold for the whole process, so a static initialiser
        // does them once, however many tests run. The style has to be set before the first QML
        // that imports the controls is loaded; later it would have no effect.
        static const bool registered = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            registerThemeQml();
            registerComponentsQml();
            registerL10nQml();
            registerAccountViewsQml();
            qml_register_types_Velmora_Auth();
            qml_register_types_Velmora_App();
            return true;
        }();
        Q_UNUSED(registered);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // A broken binding does not make create() fail; the engine only reports it here. Without
        // this list a view with a wrong property name could still pass.
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
    }
    void TearDown() override
    {
        // The view goes first, so that warnings raised while it is destroyed still reach the check
        // below and the change of mode finds no live view.
        m_root.reset();
        // The mode belongs to a singleton that outlives the fixture, so the next test would
        // otherwise start in whatever look this one ended in.
        AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
    }

    // Loads `body` (QML inside an Item filling the window) at `width`.
    void show(const QByteArray &body, int width)
    {
        // The old view is dropped before the resize, so it is not laid out once more at the new
        // width.
        m_root.reset();
        m_window.resize(width, 760);
        QQmlComponent component(&m_engine);
        // The root view's look: the toolkit's controls take the application's colours.
        component.setData("import QtQuick\nimport QtQuick.Controls.Material\nimport Velmora.Theme\nimport Velmora.App\n"
                          "import Velmora.Auth\nimport Velmora.Components\nRectangle { anchors.fill: parent; color: AppColors.background\n"
                          "Material.theme: AppTheme.materialTheme; Material.accent: AppColors.accent\n"
                          "Material.background: AppColors.background; Material.foreground: AppColors.text\n" + body + "\n}",
                          QUrl(QStringLiteral("qrc:/test/AuthViews.qml")));
        m_root.reset(component.create());
        // ASSERT_ macros return from the function they stand in, which is why this helper returns
        // void. A failure here ends show(), not the test that called it.
        ASSERT_TRUE(m_root) << component.errorString().toStdString();
        // This sets the visual parent only; m_root keeps the ownership. Without it nothing would
        // be drawn and the root's "anchors.fill: parent" would have nothing to fill.
        qobject_cast<QQuickItem *>(m_root.get())->setParentItem(m_window.contentItem());
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
        QTest::qWait(50);
    }
    QQuickItem *named(const char *name) { return findItemByName(m_window.contentItem(), QString::fromLatin1(name)); }
    QString text(const char *name)
    {
        // An absent item gives a text such as "<missing bannerCounter>", so the comparison fails
        // with the name in its message instead of crashing on a null pointer.
        QQuickItem *item = named(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    void shoot(const QString &name, int width)
    {
        saveThemeShots(m_window, shotDirectory("VELMORA_AUTH_SHOTS", QStringLiteral("auth_shots")), QStringLiteral("auth"), name,
                       width, 600);
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    // Declared after the engine and the window, so it is destroyed before both of them.
    std::unique_ptr<QObject> m_root;
    QStringList m_warnings;
};

// Three steps cover three endings: library waits until the test releases it, upload throws, wallet
// returns at once. The banner is checked while the first one holds the run, then after all have
// ended.
TEST_F(AuthViews, TheBannerShowsEachStepWhileItRunsAndTheOutcomeAfter)
{
    for (int width : {420, 800, 1400}) {
        SCOPED_TRACE(width);
        show("PostSignInSyncBanner { anchors.fill: parent; topInset: 12 }", width);
        bool released = false;
        PostSignInSync::Steps steps;
        // The captures live in the lambda object and not in the coroutine's frame, so the lambda
        // kept in a step must outlast the wait inside it.
        steps.emplace_back(PostSignInStep::library, [this, &released]() -> QCoro::Task<> {
            while (!released) {
                auto waiting = clock->delay(std::chrono::milliseconds(100));
                co_await waiting;
            }
        });
        // With no co_ keyword this is a plain function: the exception leaves the call itself,
        // before there is a task to await. The run has to catch it there too and go on to the next
        // step.
        steps.emplace_back(PostSignInStep::upload, []() -> QCoro::Task<> { throw std::runtime_error("offline"); });
        steps.emplace_back(PostSignInStep::wallet, []() -> QCoro::Task<> { co_return; });
        // A QCoro task starts running when it is called, so the library step is already waiting
        // here. The task is held until runTask() finishes it further down.
        auto running = PostSignInSync::instance().run(QStringLiteral("reader@example.com"), steps);
        QTest::qWait(400); // the card slides in
        settleUntil([&] { return text("bannerAccountLine") == "Signed in as reader@example.com"; });
        // The result of the wait before is not checked; if it ran out of time, this comparison
        // fails and shows the text that stood there.
        EXPECT_EQ(text("bannerAccountLine"), "Signed in as reader@example.com");
        EXPECT_EQ(text("bannerCounter"), "0/3");
        EXPECT_EQ(text("bannerStatusLine"), "Bringing your library over…");
        // A QPointer turns null if the row is deleted. A plain pointer could dangle, and might
        // even equal a new row made at the same address.
        QPointer<QQuickItem> libraryRow = named("bannerStep0");
        ASSERT_TRUE(libraryRow);
        shoot("banner-running", width);
        if (width == 420) {
            // A language chosen while the card shows: its lines are worded again at once.
            const QString was = CurrentLocalizations::instance().chosenLanguage();
            CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
            // No event loop runs between the change of language and these reads, so the lines must
            // follow within the call itself. They are compared only after the old language is
            // back.
            const QString account = text("bannerAccountLine"), status = text("bannerStatusLine");
            CurrentLocalizations::instance().setChosenLanguage(was);
            EXPECT_EQ(account, QStringLiteral("Connecté en tant que reader@example.com"));
            EXPECT_EQ(status, QStringLiteral("Transfert de votre bibliothèque…"));
        }

        // The flag is set before the clock moves: the pending 100 ms delay then ends, the loop
        // sees the flag and the step returns. The other way round it would start another delay.
        released = true;
        clock->advance(std::chrono::milliseconds(100));
        runTask(std::move(running));
        QTest::qWait(100);
        settleUntil([&] { return text("bannerStatusLine") == "Signed in. The rest syncs in the background"; });
        EXPECT_EQ(text("bannerStatusLine"), "Signed in. The rest syncs in the background");
        // The running line fades out under the outcome.
        EXPECT_EQ(text("bannerStatusLineLeaving"), "Bringing your library over…");
        EXPECT_TRUE(waitUntil([&] { return named("bannerStatusLineLeaving")->opacity() == 0.0 && named("bannerStatusLine")->opacity() == 1.0; }));
        // The counter reaches 3/3 although upload threw, so it counts the steps that have ended,
        // not those that succeeded.
        EXPECT_EQ(text("bannerCounter"), "3/3");
        // The step's row stays and its mark changes in place (a fade), rather than a new row being drawn.
        EXPECT_EQ(named("bannerStep0"), libraryRow.data());
        // Two null pointers would also have compared equal above, so the row is checked by itself
        // before it is searched.
        ASSERT_TRUE(libraryRow);
        EXPECT_TRUE(waitUntil([&] { return findItemByName(libraryRow, "bannerStepDone")->opacity() == 1.0; }));
        shoot("banner-finished", width);
        // It leaves by itself 2.6 s after the end.
        clock->advance(std::chrono::milliseconds(PostSignInBanner::kAutoLeaveMs));
        // The banner is a singleton, so it must have left before the next width starts a run of
        // its own.
        EXPECT_TRUE(waitUntil([] { return !PostSignInBanner::instance().placed(); }));
    }
}

// The card floats below the window's caption strip (this desktop's top safe inset), never over it.
TEST_F(AuthViews, TheBannerStandsBelowTheCaptionStrip)
{
    // The inset is shared by the whole process, so it is put back to 0 at the end of the test.
    UiSwitches::instance().setWindowTopInset(32);
    show("PostSignInSyncBanner { anchors.fill: parent; topInset: 12 }", 800);
    PostSignInSync::Steps steps;
    steps.emplace_back(PostSignInStep::library, []() -> QCoro::Task<> { co_return; });
    auto running = PostSignInSync::instance().run(QStringLiteral("reader@example.com"), steps);
    QTest::qWait(400); // the card slides in
    QQuickItem *card = named("postSignInCard");
    ASSERT_TRUE(card);
    // The card's place is read only once it is fully opaque, not while it is still coming in.
    EXPECT_TRUE(waitUntil([&] { return card->opacity() == 1.0; }));
    // The window's inset and the banner's own topInset add up: 32 + 12 puts the card at y = 44.
    EXPECT_DOUBLE_EQ(card->mapToScene(QPointF(0, 0)).y(), 32 + 12);
    runTask(std::move(running));
    clock->advance(std::chrono::milliseconds(PostSignInBanner::kAutoLeaveMs));
    EXPECT_TRUE(waitUntil([] { return !PostSignInBanner::instance().placed(); }));
    UiSwitches::instance().setWindowTopInset(0);
}

// The centred subtitle wraps into lines of like length: its last line never holds one word alone.
TEST_F(AuthViews, TheResetSubtitleLeavesNoWordAloneOnItsLastLine)
{
    for (int width : {420, 800, 1200, 1400}) {
        SCOPED_TRACE(width);
        show("ResetPasswordScreen { anchors.fill: parent }", width);
        QQuickItem *subtitle = named("resetSubtitle");
        ASSERT_TRUE(subtitle);
        const QString shown = subtitle->property("text").toString();
        // The item tells how many lines it has but not where they break, so the same text is
        // broken again here with the item's own font and width.
        QTextLayout layout(shown, subtitle->property("font").value<QFont>());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set on each line before the next is created, because that decides
            // how much text the line takes.
            line.setLineWidth(subtitle->width());
            // A line's length includes the space it broke at. Untrimmed, a single word followed by
            // a space would pass as two words.
            lines << shown.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        ASSERT_FALSE(lines.isEmpty());
        // Equal counts show that this layout breaks the text as the item does; otherwise the check
        // of the last line would say nothing about the screen.
        EXPECT_EQ(subtitle->property("lineCount").toInt(), lines.size());
        if (lines.size() > 1)
            EXPECT_TRUE(lines.last().contains(QLatin1Char(' '))) << lines.join(" | ").toStdString();
    }
}

TEST_F(AuthViews, TheResetScreenIsIdleThenBusyWhileTheUpdateRunsThenShowsItsFailure)
{
    startHosted();
    auto made = std::make_unique<AuthNotifier>(&AccountTest::hostedAuth, [this]() -> HttpClient & { return dio(); },
                                               AccountFollowUps{});
    // The reference is taken before the scope becomes the owner. Moving the unique_ptr does not
    // move the notifier itself, so the reference stays valid.
    AuthNotifier &notifier = *made;
    scoped.scope().set<AuthActions>(std::move(made));
    runTask(notifier.build());
    runTask(hostedAuth()->resetPasswordForEmail("reader@example.com", "quillnest://auth/reset-password"));
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/reset-password?code=link-code")));
    for (int width : {420, 800, 1400}) {
        SCOPED_TRACE(width);
        show("ResetPasswordScreen { anchors.fill: parent }", width);
        // The notifier is the same for all widths but the view is new, so the refusal of the round
        // before must not show.
        EXPECT_FALSE(named("resetFailure")->isVisible());
        shoot("reset-idle", width);

        // The service takes its time and then refuses the password.
        FakeHttpReply refusal = FakeHostedAuth::failure(422, "same_password", "New password should be different from the old password.");
        // The delay keeps the request open long enough for the spinner to be checked and pictured
        // before the refusal arrives.
        refusal.delayMs = 1500;
        hosted.failNext("/auth/v1/user", refusal);
        named("newPasswordFieldInput")->setProperty("text", "abcdef");
        named("confirmPasswordFieldInput")->setProperty("text", "abcdef");
        // The QML function is called by its name. A wrong name would not stop the test here; the
        // checks of the spinner would fail instead.
        QMetaObject::invokeMethod(named("resetPasswordScreen"), "submit");
        QTest::qWait(100);
        settleUntil([&] { return named("resetSpinner")->isVisible(); });
        EXPECT_TRUE(named("resetSpinner")->isVisible());
        shoot("reset-busy", width);

        EXPECT_TRUE(waitUntil([&] { return named("resetFailure")->isVisible(); }));
        EXPECT_FALSE(named("resetSpinner")->isVisible());
        shoot("reset-failed", width);
    }
}

// A new password that took says so on the accent colour, and the screen goes to the library.
TEST_F(AuthViews, AnUpdatedPasswordIsAnnouncedOnTheAccentColour)
{
    startHosted();
    auto made = std::make_unique<AuthNotifier>(&AccountTest::hostedAuth, [this]() -> HttpClient & { return dio(); },
                                               AccountFollowUps{});
    AuthNotifier &notifier = *made;
    scoped.scope().set<AuthActions>(std::move(made));
    runTask(notifier.build());
    runTask(hostedAuth()->resetPasswordForEmail("reader@example.com", "quillnest://auth/reset-password"));
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/reset-password?code=link-code")));
    // The announcement is drawn by the snack bar and not by the screen, so both are loaded side by
    // side.
    show("ResetPasswordScreen { anchors.fill: parent }\n"
         "AppSnackBar { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }",
         800);
    named("newPasswordFieldInput")->setProperty("text", "abcdefg");
    named("confirmPasswordFieldInput")->setProperty("text", "abcdefg");
    QMetaObject::invokeMethod(named("resetPasswordScreen"), "submit");
    // The box is looked up again on each try and tested for null first, since it may not exist
    // yet.
    ASSERT_TRUE(waitUntil([&] { return named("appSnackBox") && named("appSnackBox")->isVisible(); }));
    EXPECT_EQ(text("appSnackMessage"), "Password updated — you're signed in.");
    EXPECT_EQ(named("appSnackBox")->property("color").value<QColor>(), AppColors::accent());
    EXPECT_EQ(named("appSnackMessage")->property("color").value<QColor>(), QColor(AppInk::onAccent));
    shoot("reset-updated", 800);
}

TEST_F(AuthViews, ALinkSignInIsAnnouncedInTheMessageBar)
{
    for (int width : {420, 800, 1400}) {
        SCOPED_TRACE(width);
        // The bar needs both names: SignedInNotice refers to it by id, while named() finds items
        // by objectName.
        show("MessageBar { id: messages; objectName: \"messages\"; anchors.left: parent.left; anchors.right: parent.right; "
             "anchors.bottom: parent.bottom; anchors.bottomMargin: 96 }\n"
             "SignedInNotice { messages: messages }",
             width);
        EXPECT_FALSE(named("messages")->property("visibleMessage").toBool());
        // The signal is emitted by hand, without any sign-in. It is not stored, so the view that
        // listens must be loaded first.
        emit AccountLifecycle::instance().signedInNotice(QStringLiteral("Signed in as reader@example.com"));
        QTest::qWait(50);
        settleUntil([&] { return named("messages")->property("visibleMessage").toBool(); });
        EXPECT_TRUE(named("messages")->property("visibleMessage").toBool());
        EXPECT_EQ(named("messages")->property("text").toString(), "Signed in as reader@example.com");
        shoot("signed-in-notice", width);
    }
}
