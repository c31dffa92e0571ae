// The stage over the real reader screen: opened through the reader's speed-reading action, in each state, width
// and palette, failing on any QML warning. Pictures go to $VELMORA_RSVP_SHOTS when it is set (run under
// xvfb-run to see them as a user would).
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/active_theme.h"
#include "core/theme/theme_qml.h"
#include "features/reader/domain/reader_theme.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/library/presentation/library_qml.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/reader_data_qml.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/rsvp/rsvp_controller.h"
#include "features/reader/rsvp/views/reader_rsvp_session.h"
#include "features/reader/rsvp/views/rsvp_ghost_page_item.h"
#include "features/reader/rsvp/views/rsvp_lens_item.h"
#include "features/reader/rsvp/views/rsvp_view_rules.h"
#include "features/reader/rsvp/views/rsvp_views_qml.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/screen/reader_screen_qml.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/reader_screen/fake_reader_session.h"
#include "features/reader_screen/reader_screen_view_support.h"
#include "features/reader_surfaces/reader_fonts.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Fourteen paragraphs, two distinct ones and twelve copies of a third, joined by a newline that
// separates paragraphs and does not follow the last. The repeats leave plenty of flashes for the
// tests that step the clock, and a next paragraph to click on.
QString chapterText()
{
    QStringList p;
    p << QStringLiteral("The lanterns of Veyl were lit one by one as the river fog came in, and Mara counted them "
                        "the way her mother had taught her, under her breath, so that the night would not notice.");
    p << QStringLiteral("\u201CYou are late,\u201D said the ferryman, without turning. \u201CThe tide does not wait "
                        "for apprentices.\u201D");
    for (int i = 0; i < 12; ++i)
        p << QStringLiteral("Far below, the water moved like a slow thought, carrying leaves and the reflections of "
                            "windows where other people were still awake, still arguing, still writing letters "
                            "they would never send.");
    return p.join(QLatin1Char('\n'));
}

// Runs for each test, but the static flag lets the reader data and speed-reading registrations
// happen once per process. The screen's own registration stands before the flag and is called
// every time.
void registerQml()
{
    registerScreenQml();
    static bool done = false;
    if (done)
        return;
    done = true;
    registerReaderDataQml();
    registerReaderRsvpQml();
}

// Fixture that shows the real reader screen in a window over a fake session and a fake clock.
// Playback moves only when a test advances the clock, while drawing, animations and closing need
// real time, so tests mix clock->advance with QTest::qWait.
class RsvpStageView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scope takes ownership of the clock, so the raw pointer is kept before the move.
        // Tests drive playback through it.
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        // The notifier finishes loading before it enters the scope, so openReader's later write
        // starts from loaded preferences.
        auto notifier = std::make_unique<ReaderPrefsNotifier>();
        runTask(notifier->whenLoaded());
        scope.scope().set<ReaderPrefsNotifier>(std::move(notifier));
        registerQml();
        installRsvpIntoReader();
        // With no chosen language and an English system locale, the strings compared in the tests,
        // such as "350 wpm" and "Auto", come out in English whatever the machine's language is.
        CurrentLocalizations::instance().setChosenLanguage(QString());
        CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        shots = qEnvironmentVariable("VELMORA_RSVP_SHOTS");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
        // Installed last, so only messages between here and the restoring call in TearDown are
        // collected. Anything logged during the set-up above does not fail a test.
        g_previous = qInstallMessageHandler(collectWarnings);
    }
    // The screen is destroyed while the collector is still installed, so warnings raised during
    // its destruction count too. The list is then cleared, because it is shared by the whole
    // process and would fail the next test.
    void TearDown() override
    {
        root.reset();
        qInstallMessageHandler(g_previous);
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join("\n").toStdString();
        g_warnings.clear();
    }
    // The reader screen on chapter 3 of `count`, in a theme, at a width.
    void openReader(const QString &theme, int width, int count = 8)
    {
        // Drops the screen of an earlier call first. Its controller goes with it, being its child,
        // so pointers a test took from the old screen are dead from here on.
        root.reset();
        window.resize(width, 820);
        session = std::make_shared<FakeReaderSession>();
        session->content = chapterText();
        // Titles are keyed by the zero-based index: 3 is the chapter after the one opened below
        // with index 2.
        session->titles = {{3, QStringLiteral("The Lock Keeper")}};
        controller = new ReaderScreenController;
        controller->setSession(session);
        controller->setSpeech(&speech);
        controller->setWakeLock(&lock);
        ReaderPrefs prefs;
        prefs.theme = theme;
        prefs.scrollMode = QStringLiteral("paginated");
        controller->setPrefs(prefs);
        // The theme goes both to the controller and to the shared notifier, so the two agree. The
        // change copies the current preferences and replaces only the theme, which keeps whatever
        // else is stored.
        auto store = ReaderPrefsNotifier::instance().updatePrefs([theme](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.theme = theme;
            return next;
        });
        runTask(store);
        root.reset(component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // From here the root object owns the controller, and resetting root deletes both.
        controller->setParent(root.get());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(width, 820));
        item->setProperty("args", QVariantMap{{"novelKey", "n1"}, {"index", 2}});
        window.show();
        // Index 2 is chapter 3, so the default count of 8 leaves a next chapter to read on into,
        // while a count of 3 makes this the last one.
        session->showChapter(2, false, count, QStringLiteral("The Ferryman of Veyl"));
        QTest::qWait(50);
    }
    // Looked up anew on each call and null once the stage is gone, so tests use it to ask whether
    // the stage is open. Closing takes a few turns of the event loop, hence the waits before a
    // null is expected.
    QQuickItem *overlay() const { return root->findChild<QQuickItem *>(QStringLiteral("rsvpOverlay")); }
    // The run belonging to the stage now open, or null without a stage. It should be asked for
    // again after a reopening rather than kept.
    ReaderRsvpSession *run() const
    {
        QQuickItem *o = overlay();
        return o ? qobject_cast<ReaderRsvpSession *>(o->property("session").value<QObject *>()) : nullptr;
    }
    // The wait happens with or without a picture directory, so animations run and QML warnings
    // surface in an ordinary run as well. It is real time: the fake clock, and with it the
    // playback, stands still meanwhile.
    void shot(const QString &name)
    {
        QTest::qWait(300);
        if (!shots.isEmpty())
            saveShot(window, shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Members are destroyed in reverse order, so the data folder outlasts the scope, the engine
    // outlasts what it created, and the speech and wake lock outlast the controller that was
    // handed their addresses.
    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    QQmlEngine engine;
    QQmlComponent component{&engine};
    ReaderSpeech speech;
    NullWakeLock lock;
    QQuickWindow window;
    std::shared_ptr<FakeReaderSession> session;
    ReaderScreenController *controller = nullptr;
    std::unique_ptr<QObject> root;
    QString shots;

    // The settings sheet alone in a 420-wide window.
    std::unique_ptr<QObject> openSettingsSheet(const QByteArray &size = "width: 420")
    {
        // The size text is pasted into the QML source, so a caller can also fix the height. A
        // failed creation is reported with EXPECT, since ASSERT cannot be used in a function that
        // returns a value; callers must check for null. The window is only the visual parent, and
        // the returned pointer owns the sheet.
        window.resize(420, 900);
        QQmlComponent sheetComponent(&engine);
        sheetComponent.setData("import QtQuick\nimport Velmora.Reader.Rsvp\nRsvpSettingsSheet { " + size + " }",
                               QUrl(QStringLiteral("qrc:/test/Sheet.qml")));
        std::unique_ptr<QObject> sheet(sheetComponent.create());
        EXPECT_TRUE(sheet) << sheetComponent.errorString().toStdString();
        if (sheet)
            qobject_cast<QQuickItem *>(sheet.get())->setParentItem(window.contentItem());
        window.show();
        return sheet;
    }
};

} // namespace

// Walks one run through intro, playing, paused, settings and countdown for two themes at three
// widths: six passes of five pictures, named like "intro-420-sepia".
TEST_F(RsvpStageView, EveryStateAtEachWidthAndPalette)
{
    for (const QString &theme : {QStringLiteral("sepia"), QStringLiteral("dark")}) {
        for (int width : {420, 800, 1400}) {
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(theme);
            // Removed on every pass, because an earlier pass started reading from the intro and it
            // would not be shown again.
            AppScope::instance().prefs().remove(QStringLiteral("rsvp_intro_seen_v1"));
            openReader(theme, width);
            ASSERT_TRUE(controller->actions()->readerActionEnabled(QStringLiteral("rsvp")));
            ASSERT_TRUE(controller->actions()->runReaderAction(QStringLiteral("rsvp")));
            ASSERT_TRUE(run());
            ASSERT_TRUE(run()->controller());
            // A fresh data folder: the intro first.
            EXPECT_TRUE(run()->showIntro());
            shot(QStringLiteral("intro") + suffix);
            // Space on the intro starts playback at once, so playing is asserted without advancing
            // the clock. Only an opening that skips the intro has the half-second delay.
            QTest::keyClick(&window, Qt::Key_Space);
            EXPECT_FALSE(run()->showIntro());
            RsvpController *player = run()->controller();
            ASSERT_TRUE(player->playing());
            clock->advance(1500ms);
            shot(QStringLiteral("playing") + suffix);
            QTest::keyClick(&window, Qt::Key_Space);
            EXPECT_FALSE(player->playing());
            shot(QStringLiteral("paused") + suffix);

            QMetaObject::invokeMethod(overlay(), "openSettings");
            shot(QStringLiteral("settings") + suffix);
            // This Escape is meant for the sheet, not the stage: the same player is used again
            // below, and closing the stage would have ended it. The wait gives the sheet real time
            // to close.
            QTest::keyClick(&window, Qt::Key_Escape);
            QTest::qWait(300);

            // Jumping to the last flash reaches the chapter end without playing the whole text.
            player->seek(player->document().size() - 1);
            player->play();
            clock->advance(2s);
            ASSERT_TRUE(player->finished());
            // The countdown lasts three seconds from the end of the last flash. That flash ends
            // within the 2 s above, so after 3 s in all the card is still counting and the next
            // chapter has not been opened.
            clock->advance(1s);
            shot(QStringLiteral("countdown") + suffix);
            // What is written on the accent reads against it: white on a dark accent, near-black on a light one.
            auto *readOn = qobject_cast<QQuickItem *>(findNamed(root.get(), "rsvpReadOnNow"));
            ASSERT_NE(readOn, nullptr);
            const QColor accent = readOn->property("color").value<QColor>();
            // The label is taken as the button's first child item, so this check depends on the
            // order of the items inside the button.
            QQuickItem *label = readOn->childItems().value(0);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->property("color").value<QColor>(),
                      rsvpColorIsDark(accent) ? QColor(Qt::white) : QColor(0x1A1410))
                << theme.toStdString() << " " << accent.name().toStdString();
            QTest::keyClick(&window, Qt::Key_Escape);
            QTest::qWait(50);
            settleUntil([&] { return !(overlay()); });
            EXPECT_FALSE(overlay());
        }
    }
}

// Checks that each new flash costs about one paint of the band, and that Escape sends the reader
// to the character where the current flash starts.
TEST_F(RsvpStageView, AFlashRepaintsOnlyTheBandAndEscapeReturnsToTheWord)
{
    AppScope::instance().prefs().setBool(QStringLiteral("rsvp_intro_seen_v1"), true);
    openReader(QStringLiteral("sepia"), 800);
    ASSERT_TRUE(controller->actions()->runReaderAction(QStringLiteral("rsvp")));
    ASSERT_TRUE(run());
    EXPECT_FALSE(run()->showIntro());
    // With the intro already seen, playback begins half a second after opening.
    clock->advance(500ms);
    RsvpController *player = run()->controller();
    ASSERT_TRUE(player->playing());
    auto *lens = root->findChild<RsvpLensItem *>(QStringLiteral("rsvpLens"));
    ASSERT_TRUE(lens);
    // Lets the paints of the opening finish before the starting count is taken, or they would be
    // counted against the flashes.
    QTest::qWait(100);
    const int before = lens->paintCount();
    // Each round advances in 10 ms steps until exactly one new flash shows, then gives the window
    // 40 ms to draw it, so that two flashes do not merge into one paint. The inner loop needs a
    // playing player with flashes ahead, or it would not end.
    for (int i = 0; i < 5; ++i) {
        const int from = player->index();
        while (player->index() == from)
            clock->advance(10ms);
        QTest::qWait(40);
    }
    // Five flashes should give five paints; one merged or one extra paint is tolerated.
    EXPECT_GE(lens->paintCount() - before, 4);
    EXPECT_LE(lens->paintCount() - before, 6);

    // The speed-reading action is not opened twice.
    EXPECT_FALSE(controller->actions()->runReaderAction(QStringLiteral("rsvp")) && root->findChildren<QQuickItem *>(QStringLiteral("rsvpOverlay")).size() > 1);
    // Read before Escape, since closing the run drops the player and its token. It is the middle
    // value of the recorded jump, after the chapter index.
    const int at = player->token()->start;
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::qWait(50);
    settleUntil([&] { return !(overlay()); });
    EXPECT_FALSE(overlay());
    ASSERT_FALSE(session->highlightJumps.isEmpty());
    EXPECT_EQ(std::get<1>(session->highlightJumps.last()), at);
}

// Paused, a click on a word of the page reads on from that word, wherever the page lies on the stage.
TEST_F(RsvpStageView, AClickOnThePagedWordReadsOnFromIt)
{
    // On a wide window the page need not start at the window's left edge, so the click has to be
    // mapped from the page to the scene.
    AppScope::instance().prefs().setBool(QStringLiteral("rsvp_intro_seen_v1"), true);
    openReader(QStringLiteral("sepia"), 1400);
    ASSERT_TRUE(controller->actions()->runReaderAction(QStringLiteral("rsvp")));
    RsvpController *player = run()->controller();
    clock->advance(500ms);
    player->pause();
    QTest::qWait(100);
    auto *page = root->findChild<RsvpGhostPageItem *>(QStringLiteral("rsvpGhostPage"));
    ASSERT_TRUE(page);
    const int next = player->token()->paragraph + 1;
    ASSERT_LT(next, player->document().paragraphs().size());
    // Measured in the page's own coordinates. The two checks after it make sure the click point
    // lies on the page and clear of its lowest 170 px.
    const double top = page->paragraphY(next);
    ASSERT_GT(top, 0);
    ASSERT_LT(top + 10, page->height() - 170);
    // The first word of the next paragraph, a few pixels into it.
    const QPointF local(page->property("paddingLeft").toDouble() + 4, top + 10);
    // The point is 4 px inside the text column and 10 px below the paragraph's top, so it falls on
    // the first word. The player must then stand on that paragraph's first flash and play.
    QTest::mouseClick(&window, Qt::LeftButton, {}, page->mapToScene(local).toPoint());
    EXPECT_EQ(player->index(), player->document().paragraphs().at(next).firstToken);
    EXPECT_TRUE(player->playing());
    QTest::keyClick(&window, Qt::Key_Escape);
    settleUntil([&] { return !(overlay()); });
}

// The intro closes speed reading with the stage's close button (a real click, above the intro's scrim) and
// with Escape; neither counts as having seen it, so the next opening shows it again.
// While the stage is up nothing of the reader under it is hovered: a bar button beneath the pointer shows no
// tooltip over the stage. Nor is the reader drawn under the opaque stage, and it is drawn again once it goes.
TEST_F(RsvpStageView, NothingOfTheReaderUnderTheStageIsHovered)
{
    AppScope::instance().prefs().setBool(QStringLiteral("rsvp_intro_seen_v1"), true);
    openReader(QStringLiteral("sepia"), 800);
    controller->bars()->show();
    auto *back = qobject_cast<QQuickItem *>(findNamed(root.get(), "readerBackButton"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller->bars()->visible() && back->isVisible(); }));
    const QPoint at = back->mapToScene({back->width() / 2, back->height() / 2}).toPoint();
    // Offset by 300 px each way, which takes the pointer off the button.
    const QPoint away = at + QPoint(300, 300);
    QTest::mouseMove(&window, away);
    QTest::mouseMove(&window, at);
    // This is the control: it proves the tooltip does appear in this set-up, without which its
    // absence under the stage would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return back->property("tipShown").toBool(); })); // hovered without the stage
    // The pointer leaves before the stage opens, so the later move onto the same spot is a fresh
    // entry and not a leftover hover.
    QTest::mouseMove(&window, away);
    EXPECT_FALSE(root->property("covered").toBool());
    ASSERT_TRUE(controller->actions()->runReaderAction(QStringLiteral("rsvp")));
    ASSERT_TRUE(waitUntil([&] { return overlay() != nullptr; }));
    EXPECT_TRUE(root->property("covered").toBool());
    QTest::qWait(100);
    QTest::mouseMove(&window, at);
    // Absence cannot be waited for with a condition, so the tooltip gets a fixed time in which it
    // could have appeared.
    QTest::qWait(300);
    EXPECT_FALSE(back->property("tipShown").toBool());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(root->property("covered").toBool()); // before the stage is gone
    settleUntil([&] { return !(overlay()); });
    EXPECT_FALSE(root->property("covered").toBool());
}

// Both ways of leaving run on one reader screen, and the stored flag is removed only once, before
// the loop. The second pass therefore sees the intro only if leaving by the button did not store
// it as seen.
TEST_F(RsvpStageView, TheIntroClosesWithItsCloseButtonAndEscape)
{
    AppScope::instance().prefs().remove(QStringLiteral("rsvp_intro_seen_v1"));
    openReader(QStringLiteral("sepia"), 800);
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "close button" : "Escape");
        ASSERT_TRUE(controller->actions()->runReaderAction(QStringLiteral("rsvp")));
        ASSERT_TRUE(waitUntil([&] { return run() && run()->showIntro(); }));
        QTest::qWait(300);
        if (byClick) {
            auto *button = root->findChild<QQuickItem *>(QStringLiteral("rsvpCloseButton"));
            ASSERT_TRUE(button);
            const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            // Sent through the window at the button's centre, so an item lying above the button
            // would take the click and the stage would stay open.
            QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        } else {
            QTest::keyClick(&window, Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return overlay() == nullptr; }));
        // An absent value counts as not seen, so both a missing key and a stored false pass.
        EXPECT_FALSE(AppScope::instance().prefs().getBool(QStringLiteral("rsvp_intro_seen_v1")).value_or(false));
    }
}

// With three chapters, index 2 is the last. The read-on button still exists there but is hidden,
// and the last-chapter notice shows in its place.
TEST_F(RsvpStageView, TheLastChapterEndsWithoutReadingOn)
{
    AppScope::instance().prefs().setBool(QStringLiteral("rsvp_intro_seen_v1"), true);
    openReader(QStringLiteral("dark"), 1400, 3);
    ASSERT_TRUE(controller->actions()->runReaderAction(QStringLiteral("rsvp")));
    RsvpController *player = run()->controller();
    player->seek(player->document().size() - 1);
    player->play();
    clock->advance(2s);
    ASSERT_TRUE(player->finished());
    QTest::qWait(100);
    settleUntil([&] { return bool(root->findChild<QQuickItem *>(QStringLiteral("rsvpReadOnNow"))); });
    auto *readOn = root->findChild<QQuickItem *>(QStringLiteral("rsvpReadOnNow"));
    ASSERT_TRUE(readOn);
    EXPECT_FALSE(readOn->isVisible());
    auto *last = root->findChild<QQuickItem *>(QStringLiteral("rsvpLastChapter"));
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->isVisible());
    shot(QStringLiteral("last-1400-dark"));
}

// The settings sheet opened from the bar (no player): the stored rate, presets, the size's automatic button,
// the accents and the e-ink variant, each written to the reader settings.
// The settings sheet over the stage is filled with the surface of the theme the reader lends the window, and
// takes a new one while it is open (a reader theme that follows the system look turning dark).
TEST_F(RsvpStageView, TheSettingsSheetTakesANewReaderThemeWhileOpen)
{
    AppScope::instance().prefs().setBool(QStringLiteral("rsvp_intro_seen_v1"), true);
    // Lent before the reader opens, so the sheet's first fill is already the light one. The reader
    // itself stays in sepia, which shows that the sheet follows the lent theme.
    ActiveTheme::instance().lendTheme(&readerAppTheme(ReaderTheme::lightSheetColors()));
    openReader(QStringLiteral("sepia"), 800);
    ASSERT_TRUE(controller->actions()->runReaderAction(QStringLiteral("rsvp")));
    ASSERT_TRUE(waitUntil([&] { return run() != nullptr; }));
    QVariant opened;
    // A QML function returns its result as a QVariant, here holding the popup whose fill is
    // watched.
    ASSERT_TRUE(QMetaObject::invokeMethod(overlay(), "openSettings", Q_RETURN_ARG(QVariant, opened)));
    QObject *popup = opened.value<QObject *>();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(waitUntil([&] { return popup->property("fillColor").value<QColor>() == ReaderTheme::lightSheetColors().bg; }))
        << popup->property("fillColor").value<QColor>().name().toStdString();
    ActiveTheme::instance().lendTheme(&readerAppTheme(ReaderTheme::darkSheetColors()));
    EXPECT_TRUE(waitUntil([&] { return popup->property("fillColor").value<QColor>() == ReaderTheme::darkSheetColors().bg; }))
        << popup->property("fillColor").value<QColor>().name().toStdString();
    // The active theme is shared by the whole process, so the loan is taken back before the next
    // test.
    ActiveTheme::instance().lendTheme(nullptr);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::qWait(300);
}

TEST_F(RsvpStageView, SettingsSheetWritesEveryChoice)
{
    // Applies a change to a copy of the current preferences and runs the update to its end, so the
    // sheet opened afterwards starts from these values.
    auto store = [](std::function<void(ReaderPrefs &)> change) {
        auto task = ReaderPrefsNotifier::instance().updatePrefs([change](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            change(next);
            return next;
        });
        runTask(task);
    };
    // A reference to the live state, not a copy: the waits below see each write through it.
    const ReaderPrefs &prefs = ReaderPrefsNotifier::instance().state();
    store([](ReaderPrefs &p) {
        p.rsvpWpm = 350;
        p.rsvpFontSize = 40;
        p.rsvpAccent = QStringLiteral("theme");
    });
    std::unique_ptr<QObject> sheet = openSettingsSheet();
    ASSERT_TRUE(sheet);
    // A missing name is recorded as a failure and answered with the sheet itself, so the chained
    // calls below do not go through a null pointer.
    auto child = [&](const char *name) {
        auto *found = qobject_cast<QQuickItem *>(findNamed(sheet.get(), name));
        EXPECT_TRUE(found) << name;
        return found ? found : qobject_cast<QQuickItem *>(sheet.get());
    };
    auto textOf = [&](const char *name) { return child(name)->property("text").toString(); };
    auto wait = [](std::function<bool()> done) { return waitUntil(done); };

    EXPECT_EQ(textOf("rsvpRateValue"), QStringLiteral("350 wpm"));
    EXPECT_EQ(textOf("rsvpSizeValue"), QStringLiteral("40"));
    // A stored id that names no accent marks the theme's swatch.
    EXPECT_TRUE(child("rsvp-accent-theme")->property("selected").toBool());

    // Emits the chip's signal directly, without pointer or focus. This test covers what gets
    // stored; the keyboard path has its own test.
    QMetaObject::invokeMethod(child("rsvpPreset500"), "chosen");
    EXPECT_TRUE(wait([&] { return prefs.rsvpWpm == 500; }));
    EXPECT_EQ(textOf("rsvpRateValue"), QStringLiteral("500 wpm"));
    QMetaObject::invokeMethod(child("rsvpChunk2"), "chosen");
    EXPECT_TRUE(wait([&] { return prefs.rsvpChunk == 2; }));
    ASSERT_TRUE(child("rsvpSizeAuto")->isVisible());
    QMetaObject::invokeMethod(child("rsvpSizeAuto"), "clicked");
    // A stored size of 0 means automatic. The size is then derived from the body text, for example
    // 32 for a body of 20, so the sheet shows "Auto" and hides the button that sets it.
    EXPECT_TRUE(wait([&] { return prefs.rsvpFontSize == 0.0; }));
    EXPECT_EQ(textOf("rsvpSizeValue"), QStringLiteral("Auto"));
    EXPECT_FALSE(child("rsvpSizeAuto")->isVisible());
    QMetaObject::invokeMethod(child("rsvp-accent-blue"), "picked");
    EXPECT_TRUE(wait([&] { return prefs.rsvpAccent == QLatin1String("blue"); }));
    EXPECT_TRUE(child("rsvp-accent-blue")->property("selected").toBool());

    // The e-ink variant is switched on the open sheet: the accent row must go while the
    // focus-letter switch stays.
    sheet->setProperty("eink", true);
    EXPECT_FALSE(child("rsvpAccentRow")->isVisible());
    EXPECT_TRUE(child("rsvpPivotSwitch")->isVisible());
    shot(QStringLiteral("settings-eink-420"));
}

// The chips and swatches are reached by Tab from the controls next to them and picked by Space, Return or Enter.
TEST_F(RsvpStageView, SettingsChipsAndSwatchesAnswerTheKeyboard)
{
    // Each starting value differs from what the keys below pick (350 against 300, 0 against 2,
    // none against red), so no wait can succeed before its key has worked.
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.rsvpWpm = 350;
        next.rsvpChunk = 0;
        next.rsvpAccent.clear();
        return next;
    }));
    const ReaderPrefs &prefs = ReaderPrefsNotifier::instance().state();
    std::unique_ptr<QObject> sheet = openSettingsSheet("width: 420; height: 900");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto child = [&](const char *name) { return qobject_cast<QQuickItem *>(findNamed(sheet.get(), name)); };
    // The ASSERT inside only leaves this lambda. The test itself goes on, and the focus checks
    // that follow then fail.
    auto clickOn = [&](QQuickItem *item) {
        ASSERT_TRUE(item);
        QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // Each case clicks a slider to place the focus, then walks two stops, with Shift when going
    // back: forward from the rate slider to the 300 preset, backward from the size slider to the
    // two-word chip.
    struct Case { const char *from; bool back; int tabs; Qt::Key key; const char *target; std::function<bool()> done; } cases[] = {
        {"rsvpRateSlider", false, 2, Qt::Key_Space, "rsvpPreset300", [&] { return prefs.rsvpWpm == 300; }},
        {"rsvpSizeSlider", true, 2, Qt::Key_Return, "rsvpChunk2", [&] { return prefs.rsvpChunk == 2; }},
    };
    for (const Case &c : cases) {
        clickOn(child(c.from));
        QTest::qWait(50);
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(&window, Qt::Key_Tab, c.back ? Qt::ShiftModifier : Qt::NoModifier);
        QQuickItem *target = child(c.target);
        ASSERT_TRUE(target) << c.target;
        EXPECT_TRUE(target->hasActiveFocus()) << c.target;
        QTest::keyClick(&window, c.key);
        EXPECT_TRUE(waitUntil(c.done)) << c.target;
    }
    // On past the size slider and the switches, the swatches come next in the order they are shown.
    clickOn(child("rsvpSizeSlider"));
    auto focused = [&] { return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString(); };
    // Stops at the first swatch reached. The limit of 8 keeps a broken focus chain from looping
    // for ever, and the check after it then reports where the focus ended.
    for (int i = 0; i < 8 && !focused().startsWith(QLatin1String("rsvp-accent-")); ++i)
        QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("rsvp-accent-theme"));
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("rsvp-accent-red"));
    // Key_Enter is the keypad's key and Key_Return the main one; with Space above, each of the
    // three is tried once.
    QTest::keyClick(&window, Qt::Key_Enter);
    EXPECT_TRUE(waitUntil([&] { return prefs.rsvpAccent == QLatin1String("red"); }));
}

// A new accent or theme while the stage shows: every pill and filled button eases into its new fill rather than
// jumping.
TEST_F(RsvpStageView, PillsAndButtonsEaseIntoANewFill)
{
    window.resize(420, 900);
    QQmlComponent views(&engine);
    // The three views bind to one look on their parent, so replacing it there changes them all at
    // the same moment.
    views.setData("import QtQuick\nimport Velmora.Reader.Rsvp\n"
                  "Item { width: 420; height: 900\n"
                  "  property var look: ({surface: '#ff0000', accent: '#0000ff', text: '#000000', divider: '#888888',"
                  " bg: '#ffffff', textSecondary: '#444444'})\n"
                  "  RsvpControlPill { look: parent.look }\n"
                  "  RsvpEndPill { y: 100; look: parent.look; canReadOn: true }\n"
                  "  RsvpIntro { y: 200; width: 420; height: 700; look: parent.look; wpm: 300 }\n"
                  "}",
                  QUrl(QStringLiteral("qrc:/test/Fills.qml")));
    std::unique_ptr<QObject> host(views.create());
    ASSERT_TRUE(host) << views.errorString().toStdString();
    qobject_cast<QQuickItem *>(host.get())->setParentItem(window.contentItem());
    window.show();
    auto fillOf = [&](const char *name) {
        QObject *found = name ? findNamed(host.get(), name) : nullptr;
        EXPECT_TRUE(found) << name;
        return found ? found->property("color").value<QColor>() : QColor();
    };
    // The end pill is found by its type name. QML appends a suffix to the class name of a type
    // written in QML, so only the beginning is compared.
    QObject *endPill = nullptr;
    for (QObject *child : host->children())
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("RsvpEndPill")))
            endPill = child;
    ASSERT_TRUE(endPill);
    QTest::qWait(50);
    // The whole map is replaced, which notifies the bindings. The accent goes from blue to yellow
    // and the surface from red to green, so a fill still on its way differs clearly from its
    // target.
    host->setProperty("look", QVariantMap{{"surface", "#00ff00"}, {"accent", "#ffff00"}, {"text", "#000000"},
                                          {"divider", "#888888"}, {"bg", "#ffffff"}, {"textSecondary", "#444444"}});
    // Short enough to fall inside the easing: a fill that already equals its target here has
    // jumped. The 400 ms wait further down lets the easing finish before the final colours are
    // compared.
    QTest::qWait(60);
    const struct { const char *name; QColor target; } fills[] = {
        {"rsvpToggle", QColor("#ffff00")}, {"rsvpReadOnNow", QColor("#ffff00")}, {"rsvpIntroStart", QColor("#ffff00")}};
    for (const auto &f : fills)
        EXPECT_NE(fillOf(f.name), f.target) << f.name << " jumped to its new fill";
    // The end pill is filled with the surface colour, unlike the three buttons, which take the
    // accent, so it has a target of its own.
    EXPECT_NE(endPill->property("color").value<QColor>(), QColor("#00ff00")) << "the end pill jumped";
    QTest::qWait(400);
    for (const auto &f : fills)
        EXPECT_EQ(fillOf(f.name), f.target) << f.name;
    EXPECT_EQ(endPill->property("color").value<QColor>(), QColor("#00ff00"));
}
