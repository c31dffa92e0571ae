// The listening screens over the real speech controller (a fake engine that speaks when told): the paragraph
// model's window, following and spoken word; the control bar, the player, its popups and sheets, the loading
// gate and the no-voice prompt, each pictured ($VELMORA_PLAYER_SHOTS, else "player_shots" beside the program).
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "features/reader/presentation/reader_data_qml.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/seams/settings_neighbours.h"
#include "support/theme_shots.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/speech_service_support.h"
#include "features/tts/views/spoken_paragraphs_model.h"
#include "features/tts/views/tts_playback.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Tts();
void qml_register_types_Velmora_Settings_Prefs();

namespace {

const QStringList kParagraphs = {
    QStringLiteral("Lin Feng stepped out onto the balcony and looked over the sleeping city. The lanterns were "
                   "still burning along the river, and the night market had only just begun to close."),
    QStringLiteral("“You should rest,” said the old servant, bowing low. “Tomorrow the sect elders will expect "
                   "you at dawn, and they do not forgive the tardy.”"),
    QStringLiteral("He did not answer. Somewhere below, a boatman was singing a song about the mountains in the "
                   "west, where the snow never melts and the wind speaks in the voices of the dead."),
};

class PlayerViewsTest : public WiredSpeechTest
{
protected:
    TtsPlayback *playback = nullptr;

    void SetUp() override
    {
        WiredSpeechTest::SetUp();
        auto made = std::make_unique<TtsPlayback>(&service->notifier());
        playback = made.get();
        scope.scope().set<TtsPlayback>(std::move(made));
    }
    void TearDown() override
    {
        ReaderScreenHooks::instance().textRulesFor = nullptr;
        WiredSpeechTest::TearDown();
    }
    TtsNotifier &notifier() { return service->notifier(); }
    void start(const QStringList &paragraphs, int from = 0)
    {
        TtsNotifier::StartArgs args;
        args.novelKey = QStringLiteral("local:night-city");
        args.novelTitle = QStringLiteral("The Night City");
        args.chapterIdx = 4;
        args.chapterTitle = QStringLiteral("The Balcony");
        args.text = paragraphs.join(QLatin1Char('\n'));
        args.startParagraphIdx = from;
        notifier().startChapter(args);
        ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
        // The chapter's title is read first.
        if (engine->spoken.last() == args.chapterTitle) {
            engine->finish(true);
            ASSERT_TRUE(pumpUntil(*clock, [&] { return engine->spoken.size() >= 2; }));
        }
    }
    void word(const QStringList &words, int index)
    {
        emit engine->wordEvent(TtsWordEvent{engine->spoken.last(), words, index});
        settleEvents();
    }
};

TEST_F(PlayerViewsTest, TheParagraphModelFollowsSpeechInAWindowAndFindsTheSpokenWord)
{
    // The novel's text rules change what is shown, not what is spoken.
    ReaderScreenHooks::instance().textRulesFor = [](const QString &) {
        ReaderTextRules rules;
        rules.apply = [](const QString &text) { return QString(text).replace(QStringLiteral("Lin Feng"), QStringLiteral("Lin Fen")); };
        return rules;
    };
    QStringList withPicture = kParagraphs;
    withPicture.insert(2, QStringLiteral("<img src=\"asset://assets/lantern.png\">"));
    start(withPicture);
    SpokenParagraphsModel model;
    model.setClock(clock);
    QSignalSpy follow(&model, &SpokenParagraphsModel::followRequested);
    model.setPlayback(playback);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(follow.count(), 1);
    EXPECT_TRUE(follow.last().at(0).toBool()) << "a new chapter jumps";
    EXPECT_EQ(model.sentences().at(0).first(), QStringLiteral("Lin Fen stepped out onto the balcony and looked over the sleeping city."));
    EXPECT_EQ(model.sentences().at(1).size(), 2);
    EXPECT_TRUE(model.sentences().at(2).isEmpty()) << "a picture's line shows no text";

    // The third word spoken is found among the shown words, aligned across the rule's change.
    const QStringList spoken = wordTexts(tokenizeWords(kParagraphs.at(0)));
    word(spoken, 2);
    ASSERT_TRUE(notifier().wordPosition().has_value()) << "the controller reports the word";
    EXPECT_EQ(model.wordSentence(), 0);
    EXPECT_EQ(model.sentences().at(0).first().mid(model.wordStart(), model.wordEnd() - model.wordStart()), QStringLiteral("stepped"));
    model.setWordsWanted(false);
    EXPECT_EQ(model.wordSentence(), -1) << "with a screen reader no word is looked up";
    model.setWordsWanted(true);

    // A touch holds following back for 4 s; a tap brings it back at once and speaks there.
    model.touched();
    EXPECT_TRUE(model.followPaused());
    notifier().jumpToParagraph(1);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model.current() == 1; }, 1000, 1));
    EXPECT_EQ(follow.count(), 1) << "no following within 4 s of a touch";
    EXPECT_EQ(model.wordSentence(), -1) << "the word of another paragraph is not this one's";
    clock->advance(std::chrono::milliseconds(4100));
    EXPECT_FALSE(model.followPaused());
    model.touched();
    model.tapped(3);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model.current() == 3; }));
    EXPECT_FALSE(model.followPaused());
    ASSERT_GE(follow.count(), 2);
    EXPECT_FALSE(follow.last().at(0).toBool()) << "a paragraph change within the window animates";

    // A word the alignment cannot place marks nothing.
    word({"zzz", "qqq", "xxx", "vvv", "www", "kkk", "jjj", "hhh", "ggg", "fff", "ddd", "sss"}, 3);
    EXPECT_EQ(model.wordSentence(), -1);
}

TEST_F(PlayerViewsTest, ALongChapterIsBuiltThreeHundredParagraphsAtATime)
{
    QStringList many;
    for (int i = 0; i < 301; ++i)
        many << QStringLiteral("Paragraph number %1 of a very long chapter indeed.").arg(i);
    start(many, 250);
    SpokenParagraphsModel model;
    model.setClock(clock);
    model.setPlayback(playback);
    EXPECT_EQ(model.rowCount(), 201);
    EXPECT_EQ(model.windowFirst(), 100);
    EXPECT_EQ(model.data(model.index(0), SpokenParagraphsModel::IndexRole).toInt(), 100);
    EXPECT_EQ(model.rowOf(300), 200);
    EXPECT_EQ(model.rowOf(99), -1);
    QSignalSpy follow(&model, &SpokenParagraphsModel::followRequested);
    notifier().jumpToParagraph(150);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model.current() == 150; }));
    EXPECT_EQ(model.windowFirst(), 0);
    EXPECT_EQ(model.rowCount(), 300);
    ASSERT_FALSE(follow.isEmpty());
    EXPECT_TRUE(follow.last().at(0).toBool()) << "moving the window jumps";
}

// The window of an inline QML text, shown at a size with the given properties; none (and a test failure) when
// it does not load.
std::unique_ptr<QObject> showWindow(QQmlEngine &engine, const QByteArray &qml, QSize size, const QVariantMap &properties = {})
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Window.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    EXPECT_TRUE(window) << component.errorString().toStdString();
    if (!window)
        return nullptr;
    window->resize(size);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    // Keys reach only the active window, on a display server as well as offscreen.
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return root;
}

const QByteArray kPlayerWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Tts
ApplicationWindow {
    id: window
    visible: true
    property bool dark: false
    readonly property var light: ({ bg: Qt.color("#fbf7f0"), text: Qt.color("#2b2622"), textSecondary: Qt.color("#6b6259"), surface: Qt.color("#f1ebe1"), divider: Qt.color("#e0d6c8"), accent: Qt.color("#a8672f") })
    readonly property var night: ({ bg: Qt.color("#1b1a18"), text: Qt.color("#e9e2d6"), textSecondary: Qt.color("#a39b8f"), surface: Qt.color("#262422"), divider: Qt.color("#3a3733"), accent: Qt.color("#d9a066") })
    property var controller: ({ colors: dark ? night : light, prefs: { ttsWordHighlight: true, fontFamily: "Newsreader" },
                                typography: { fontSize: 19, lineHeight: 1.6 }, screenReader: false, chapterCount: 12,
                                goToChapter: function(i) {} })
    color: controller.colors.bg
    Text { x: 24; y: 24; width: parent.width - 48; wrapMode: Text.Wrap; color: window.controller.colors.text; font.pixelSize: 19
           text: "The reader's page lies under the bar while a chapter is read aloud." }
    TtsControlBar { objectName: "bar"; anchors.bottom: parent.bottom; width: parent.width; controller: window.controller }
    TtsLoadingGate { anchors.fill: parent }
    function openPlayer() { return TtsScreens.openPlayer(contentItem, controller) }
    function openControls() { return TtsScreens.showControls(contentItem, controller, null) }
    function openSettings() { return TtsScreens.showSettings(contentItem, controller) }
    function openSleep() { return TtsScreens.showSleepPicker(contentItem, controller.colors) }
    function openAnchored(item, kind) { return TtsScreens.showAnchored(item, kind, controller.colors, true) }
}
)";

TEST_F(PlayerViewsTest, TheBarThePlayerAndTheirPopupsPictured)
{
    registerDesignSystemQml();
    registerReaderSurfacesQml();
    qml_register_types_Velmora_Tts();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    start(kParagraphs);
    notifier().setSleepTimer(std::chrono::minutes(30));
    notifier().setSpeed(1.25);
    settleEvents();

    struct Size {
        int w, h;
    };
    for (const bool dark : {false, true}) {
        for (const Size size : {Size{420, 820}, Size{699, 800}, Size{1400, 900}}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(dark).arg(size.w).toStdString());
            const QString base = dir + QStringLiteral("/%1-%2").arg(dark ? "dark" : "light").arg(size.w);
            QQmlEngine engine;
            std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(size.w, size.h), {{"dark", dark}});
            ASSERT_TRUE(root);
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            auto *bar = findNamed(window->contentItem(), "bar");
            ASSERT_TRUE(bar);
            EXPECT_EQ(findNamed(bar, "ttsBarCounter")->property("text").toString(), QStringLiteral("1 / 3"));
            EXPECT_EQ(findNamed(bar, "ttsBarCountdownText")->property("text").toString(), QStringLiteral("Sleep in 30:00"));
            QTest::qWait(60);
            window->grabWindow().save(base + "-bar.png");

            QVariant player;
            QMetaObject::invokeMethod(window, "openPlayer", Q_RETURN_ARG(QVariant, player));
            word(wordTexts(tokenizeWords(kParagraphs.at(0))), 6);
            QTest::qWait(250);
            auto *playerObject = player.value<QObject *>();
            ASSERT_TRUE(playerObject);
            EXPECT_EQ(playerObject->property("wide").toBool(), size.w >= 700);
            auto *speed = findNamed(playerObject, "ttsQuick_timer");
            EXPECT_TRUE(speed);
            window->grabWindow().save(base + "-player.png");
            if (speed) {
                QVariant popup;
                QMetaObject::invokeMethod(window, "openAnchored", Q_RETURN_ARG(QVariant, popup),
                                          Q_ARG(QVariant, QVariant::fromValue(speed)), Q_ARG(QVariant, QStringLiteral("timer")));
                QTest::qWait(80);
                window->grabWindow().save(base + "-timer-popup.png");
                QMetaObject::invokeMethod(popup.value<QObject *>(), "close");
                QTest::qWait(120);
            }
            playerObject->setProperty("locked", true);
            QTest::qWait(60);
            window->grabWindow().save(base + "-locked.png");
            playerObject->setProperty("locked", false);
            QMetaObject::invokeMethod(playerObject, "close");
            QTest::qWait(80);

            QVariant sheet;
            QMetaObject::invokeMethod(window, "openControls", Q_RETURN_ARG(QVariant, sheet));
            QTest::qWait(300);
            window->grabWindow().save(base + "-controls.png");
            QMetaObject::invokeMethod(sheet.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(300);
            QMetaObject::invokeMethod(window, "openSleep", Q_RETURN_ARG(QVariant, sheet));
            QTest::qWait(300);
            window->grabWindow().save(base + "-sleep.png");
            QMetaObject::invokeMethod(sheet.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(300);
            window->close();
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

const QByteArray kGateWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Tts
ApplicationWindow {
    visible: true
    width: 800
    height: 600
    TtsLoadingGate { objectName: "gate"; anchors.fill: parent }
    TtsControlBar { objectName: "bar"; anchors.bottom: parent.bottom; width: parent.width }
}
)";

// The loading gate, the bar and the no-voice prompt over states the test shows.
TEST_F(PlayerViewsTest, TheLoadingDialogWaitsTwoHundredMillisecondsAndLeavesLaterPopupsAlone)
{
    registerDesignSystemQml();
    registerReaderSurfacesQml();
    qml_register_types_Velmora_Tts();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kGateWindow, QSize(800, 600));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *gate = findNamed(window->contentItem(), "gate");
    auto dialogShown = [&] {
        auto *d = findNamed(gate, "ttsLoadingDialog");
        return d && d->property("visible").toBool();
    };
    TtsState state;
    state.novelKey = QStringLiteral("local:night-city");
    state.chapterIdx = 0;
    state.status = TtsStatus::preparing;
    playback->showStateForTests(state);
    QTest::qWait(120);
    state.status = TtsStatus::playing;
    playback->showStateForTests(state);
    QTest::qWait(250);
    EXPECT_FALSE(dialogShown()) << "preparing that ends within 200 ms shows nothing";

    // Preparing longer shows one dialog; the bar has no paragraphs yet.
    state.status = TtsStatus::preparing;
    playback->showStateForTests(state);
    ASSERT_TRUE(QTest::qWaitFor(dialogShown, 1000));
    auto *bar = findNamed(window->contentItem(), "bar");
    EXPECT_EQ(findNamed(bar, "ttsBarCounter")->property("text").toString(), QString());
    QTest::qWait(60);
    window->grabWindow().save(dir + "/light-800-loading.png");

    // A prompt above it stays when preparing ends under it.
    playback->raiseNoVoicePrompt();
    QTest::qWait(120);
    window->grabWindow().save(dir + "/light-800-no-voice.png");
    state.status = TtsStatus::paused;
    state.paragraphs = QStringList(20, QStringLiteral("A paragraph."));
    state.paragraphIdx = 4;
    playback->showStateForTests(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogShown(); }, 1000));
    auto *prompt = findNamed(gate, "ttsNoVoicePrompt");
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->property("visible").toBool());
    EXPECT_EQ(findNamed(bar, "ttsBarCounter")->property("text").toString(), QStringLiteral("5 / 20"));
    EXPECT_DOUBLE_EQ(findNamed(bar, "ttsBarProgress")->property("value").toDouble(), 0.2);
    // Each failed attempt shows a new prompt, even while one is open.
    playback->raiseNoVoicePrompt();
    QTest::qWait(60);
    int prompts = 0;
    for (QObject *o : gate->findChildren<QObject *>())
        if (o->objectName() == QLatin1String("ttsNoVoicePrompt") && o->property("visible").toBool())
            ++prompts;
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

TEST_F(PlayerViewsTest, ALockedPlayerRefusesToCloseUntilTheLockIsHeld)
{
    registerDesignSystemQml();
    registerReaderSurfacesQml();
    qml_register_types_Velmora_Tts();
    UiSwitches::instance().setAnimationsDisabled(true);
    start(kParagraphs);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(420, 820));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVariant opened;
    QMetaObject::invokeMethod(window, "openPlayer", Q_RETURN_ARG(QVariant, opened));
    QPointer<QObject> player = opened.value<QObject *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->property("opened").toBool(); }, 1000));
    player->setProperty("locked", true);
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(100);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->property("visible").toBool()) << "the back action does nothing while locked";
    // A plain tap on the lock spot does not unlock; holding it does.
    const QPoint lockSpot(420 - 8 - 24, 16 + 24);
    QTest::mouseClick(window, Qt::LeftButton, {}, lockSpot);
    QTest::qWait(50);
    EXPECT_TRUE(player->property("locked").toBool());
    QTest::mousePress(window, Qt::LeftButton, {}, lockSpot);
    QTest::qWait(700);
    QTest::mouseRelease(window, Qt::LeftButton, {}, lockSpot);
    EXPECT_FALSE(player->property("locked").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player || !player->property("visible").toBool(); }, 1000));
}

TEST_F(PlayerViewsTest, TheSettingsSheetForEitherEngine)
{
    registerDesignSystemQml();
    registerReaderSurfacesQml();
    registerReaderDataQml();
    qml_register_types_Velmora_Settings_Prefs();
    qml_register_types_Velmora_Tts();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    start(kParagraphs);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(700, 900));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVariant sheet;
    QMetaObject::invokeMethod(window, "openSettings", Q_RETURN_ARG(QVariant, sheet));
    QObject *content = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (content = findNamed(sheet.value<QObject *>(), "ttsSettingsSheet")) != nullptr; }, 2000));
    QTest::qWait(300);
    EXPECT_TRUE(findNamed(content, "ttsPitchRow")->property("visible").toBool()) << "the system engine has a pitch";
    EXPECT_FALSE(findNamed(content, "ttsCastRow")->property("visible").toBool()) << "no cast screen without its area";
    window->grabWindow().save(dir + "/light-700-settings-system.png");
    SpeechSettingsSource::instance().choosePreferredEngine(QStringLiteral("offline"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return !findNamed(content, "ttsPitchRow")->property("visible").toBool(); }));
    QTest::qWait(100);
    window->grabWindow().save(dir + "/light-700-settings-offline.png");
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

} // namespace
