// The listening screens over the real speech controller (a fake engine that speaks when told): the paragraph
// model's window, following and spoken word; the control bar, the player, its popups and sheets, the loading
// gate and the no-voice prompt, each pictured ($VELMORA_PLAYER_SHOTS, else "player_shots" beside the program).
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/character_portrait_storage.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/reader_data_qml.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/settings/prefs/speech_settings.h"
#include "features/tts/views/system_voice_rules.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/localizations.h"
#include "support/theme_shots.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/speech_service_support.h"
#include "features/tts/domain/voice_filters.h"
#include "features/tts/domain/voice_plan.h"
#include "features/tts/views/cover_portrait_model.h"
#include "features/tts/views/spoken_paragraphs_model.h"
#include "features/tts/views/tts_links.h"
#include "features/tts/views/tts_playback.h"
#include "shared/navigation/navigation_requests.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/quick_clicks.h"
#include "support/message_collector.h"
#include "support/run_task.h"
#include "support/sheet_sizes.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/reader_sheet_fill.h"
#include "support/wait_until.h"

#include <QScopeGuard>
#include <utility>
#include <QFont>
#include <QImage>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QElapsedTimer>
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
        ReaderScreenHooks::instance().textRulesFor.reset();
        WiredSpeechTest::TearDown();
    }
    TtsNotifier &notifier() { return service->notifier(); }
    // The player's QML, with animations off.
    static void usePlayerQml()
    {
        registerDesignSystemQml();
        registerReaderSurfacesQml();
        qml_register_types_Velmora_Tts();
        UiSwitches::instance().setAnimationsDisabled(true);
    }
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
    ReaderScreenHooks::instance().textRulesFor.install([](const QString &) {
        ReaderTextRules rules;
        rules.apply = [](const QString &text) { return QString(text).replace(QStringLiteral("Lin Feng"), QStringLiteral("Lin Fen")); };
        return rules;
    });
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
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    // Keys reach only the active window, on a display server as well as offscreen.
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, kPatienceMs));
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
                                surfaces: { typography: { fontSize: 19, lineHeight: 1.6 } }, screenReader: false, chapterCount: 12,
                                navigation: { goToChapter: function(i) { window.wentTo = i } } })
    property int wentTo: -1
    color: controller.colors.bg
    Text { x: 24; y: 24; width: parent.width - 48; wrapMode: Text.Wrap; color: window.controller.colors.text; font.pixelSize: 19
           text: "The reader's page lies under the bar while a chapter is read aloud." }
    TtsControlBar { objectName: "bar"; anchors.bottom: parent.bottom; width: parent.width; controller: window.controller }
    TtsLoadingGate { anchors.fill: parent }
    function openPlayer() { return TtsScreens.openPlayer(contentItem, controller) }
    function openControls() { return TtsScreens.showControls(contentItem, controller, null) }
    function openSettings() { return TtsScreens.showSettings(contentItem, controller) }
    function openChapters() { return TtsScreens.showChapterSheet(contentItem, controller) }
    function openSleep() { return TtsScreens.showSleepPicker(contentItem, controller.colors) }
    function openAnchored(item, kind) { return TtsScreens.showAnchored(item, kind, true) }
}
)";

TEST_F(PlayerViewsTest, TheBarThePlayerAndTheirPopupsPictured)
{
    usePlayerQml();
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
        for (const Size size : {Size{420, 820}, Size{699, 800}, Size{800, 900}, Size{1400, 900}}) {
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
            saveShot(*window, base + "-bar.png");

            QVariant player;
            QMetaObject::invokeMethod(window, "openPlayer", Q_RETURN_ARG(QVariant, player));
            word(wordTexts(tokenizeWords(kParagraphs.at(0))), 6);
            QTest::qWait(250);
            settleUntil([&] { return bool(player.value<QObject *>()); });
            auto *playerObject = player.value<QObject *>();
            ASSERT_TRUE(playerObject);
            EXPECT_EQ(playerObject->property("wide").toBool(), size.w >= 700);
            auto *speed = findNamed(playerObject, "ttsQuick_timer");
            EXPECT_TRUE(speed);
            saveShot(*window, base + "-player.png");
            if (speed) {
                QVariant popup;
                QMetaObject::invokeMethod(window, "openAnchored", Q_RETURN_ARG(QVariant, popup),
                                          Q_ARG(QVariant, QVariant::fromValue(speed)), Q_ARG(QVariant, QStringLiteral("timer")));
                QTest::qWait(80);
                // An opaque card in the sheet colours, so the page's text does not show through it.
                const QColor card = popup.value<QObject *>()->property("background").value<QObject *>()->property("color").value<QColor>();
                EXPECT_EQ(card, playback->readerSheetColors().value("bg").value<QColor>());
                EXPECT_EQ(card.alpha(), 255);
                saveShot(*window, base + "-timer-popup.png");
                QMetaObject::invokeMethod(popup.value<QObject *>(), "close");
                QTest::qWait(120);
            }
            playerObject->setProperty("locked", true);
            QTest::qWait(60);
            saveShot(*window, base + "-locked.png");
            playerObject->setProperty("locked", false);
            QMetaObject::invokeMethod(playerObject, "close");
            QTest::qWait(80);

            QVariant sheet;
            QMetaObject::invokeMethod(window, "openControls", Q_RETURN_ARG(QVariant, sheet));
            QTest::qWait(300);
            EXPECT_EQ(sheet.value<QObject *>()->property("backgroundColor").value<QColor>(),
                      playback->readerSheetColors().value("bg").value<QColor>()) << "an opaque sheet";
            saveShot(*window, base + "-controls.png");
            QMetaObject::invokeMethod(sheet.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(300);
            QMetaObject::invokeMethod(window, "openSleep", Q_RETURN_ARG(QVariant, sheet));
            QTest::qWait(300);
            EXPECT_EQ(sheet.value<QObject *>()->property("backgroundColor").value<QColor>(),
                      playback->readerSheetColors().value("bg").value<QColor>());
            saveShot(*window, base + "-sleep.png");
            QMetaObject::invokeMethod(sheet.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(300);
            window->close();
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// Over the reader the listening sheets and the anchored popups are filled with the reader's sheet colours, and a
// new reader theme (one following the system look, say) reaches them while they are open.
TEST_F(PlayerViewsTest, TheSheetsAndPopupsTakeANewReaderThemeWhileOpen)
{
    usePlayerQml();
    start(kParagraphs);
    settleEvents();
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(800, 900), {});
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    for (const char *open : {"openControls", "openChapters", "openSleep"}) {
        SCOPED_TRACE(open);
        const QColor light = useReaderTheme("light");
        QVariant sheet;
        QMetaObject::invokeMethod(window, open, Q_RETURN_ARG(QVariant, sheet));
        QTest::qWait(300);
        ASSERT_TRUE(sheet.value<QObject *>());
        EXPECT_TRUE(fillFollowsTheReaderTheme(sheet.value<QObject *>(), light));
        QMetaObject::invokeMethod(sheet.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
        QTest::qWait(300);
    }
    const QColor light = useReaderTheme("light");
    QVariant popup;
    QMetaObject::invokeMethod(window, "openAnchored", Q_RETURN_ARG(QVariant, popup),
                              Q_ARG(QVariant, QVariant::fromValue(findNamed(window->contentItem(), "bar"))),
                              Q_ARG(QVariant, QStringLiteral("timer")));
    QTest::qWait(80);
    ASSERT_TRUE(popup.value<QObject *>());
    const auto card = [&] { return popup.value<QObject *>()->property("colors").toMap().value("surface").value<QColor>(); };
    EXPECT_EQ(card(), light);
    const QColor dark = useReaderTheme("dark");
    EXPECT_TRUE(waitUntil([&] { return card() == dark; })) << card().name().toStdString();
    QMetaObject::invokeMethod(popup.value<QObject *>(), "close");
    QTest::qWait(120);
}

// The controls sheet's sliders say where they stand, and the remaining line what is left, as the state moves.
TEST_F(PlayerViewsTest, TheControlsSheetLabelsItsSlidersAndWhatRemains)
{
    usePlayerQml();
    start(kParagraphs);
    notifier().setSpeed(1.25);
    notifier().setSleepTimer(std::chrono::minutes(30));
    settleEvents();
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(420, 820));
    ASSERT_TRUE(root);
    QVariant sheet;
    QMetaObject::invokeMethod(root.get(), "openControls", Q_RETURN_ARG(QVariant, sheet));
    QObject *content = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (content = findNamed(sheet.value<QObject *>(), "ttsControlsSheet")) != nullptr; }));
    auto valueOf = [&](const char *section) {
        QObject *label = findNamed(findNamed(content, section), "sliderSectionValue");
        return label ? label->property("text").toString() : QStringLiteral("<no value label>");
    };
    auto remaining = [&] {
        QObject *row = findNamed(content, "ttsControlsRemaining");
        QObject *text = findNamed(row, "ttsControlsRemainingText");
        if (!text)
            return QStringLiteral("<no remaining text>");
        return row->property("visible").toBool() ? text->property("text").toString() : QString();
    };
    EXPECT_EQ(valueOf("ttsControlsSpeed"), QStringLiteral("1.25\u00D7"));
    EXPECT_EQ(valueOf("ttsControlsSleep"), QStringLiteral("30m"));
    EXPECT_EQ(remaining(), QStringLiteral("Remaining 30:00"));
    // Both sliders: a track 4 high, a thumb of radius 9 and a touch overlay of radius 18 around it.
    for (const char *section : {"ttsControlsSpeed", "ttsControlsSleep"}) {
        QObject *slider = findNamed(findNamed(content, section), "sliderSectionSlider");
        ASSERT_TRUE(slider) << section;
        auto *thumb = slider->property("handle").value<QQuickItem *>();
        auto *track = slider->property("background").value<QQuickItem *>();
        ASSERT_TRUE(thumb && track) << section;
        EXPECT_EQ(track->height(), 4) << section;
        EXPECT_EQ(thumb->width(), 18) << section;
        EXPECT_EQ(thumb->height(), 18) << section;
        auto *overlay = qobject_cast<QQuickItem *>(findNamed(thumb, "sliderTouchOverlay"));
        ASSERT_TRUE(overlay) << section << ": no touch overlay";
        EXPECT_EQ(overlay->width(), 36) << section;
    }
    // The stop row takes the theme's error colour, symbol and text alike.
    for (const char *part : {"ttsControlsStopIcon", "ttsControlsStopText"}) {
        QObject *item = findNamed(content, part);
        ASSERT_TRUE(item) << part;
        EXPECT_EQ(item->property("color").value<QColor>(), QColor::fromRgba(AppInk::error)) << part;
    }
    // A chapter count leaves the minutes slider at Off while the line names the chapter.
    notifier().setSleepAfterChapters(1);
    EXPECT_TRUE(waitUntil([&] { return valueOf("ttsControlsSleep") == QStringLiteral("Off"); })) << valueOf("ttsControlsSleep").toStdString();
    EXPECT_EQ(remaining(), QStringLiteral("End of chapter"));
    notifier().setSleepTimer(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return remaining().isEmpty(); }));
    QMetaObject::invokeMethod(sheet.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
}

// Saves the window in the application's light and then dark look ("%1" in the path takes "light" or "dark")
// and returns to the light one.
void saveBothLooks(QQuickWindow &window, const QString &path)
{
    // Light, dark, then light again without a picture.
    for (int step = 0; step < 3; ++step) {
        const bool dark = step == 1;
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        const ActiveTheme &theme = ActiveTheme::instance();
        EXPECT_TRUE(waitUntil([&theme] { return theme.shownColors() == theme.theme().colors; }));
        QTest::qWait(150);
        if (step < 2)
            saveShot(window, path.arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

const QByteArray kGateWindow = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Tts
ApplicationWindow {
    visible: true
    width: 800
    height: 600
    // The application's look, as its root window takes it.
    Material.theme: AppTheme.materialTheme
    color: AppColors.background
    TtsLoadingGate { objectName: "gate"; anchors.fill: parent }
    TtsControlBar { objectName: "bar"; anchors.bottom: parent.bottom; width: parent.width }
}
)";

// The loading gate, the bar and the no-voice prompt over states the test shows.
// The very first preparing of a run shows the dialog as every later one does (the gate takes the status it
// starts from once, not as a binding that would move on before it heard of the change).
TEST_F(PlayerViewsTest, TheFirstPreparingOfARunShowsTheLoadingDialog)
{
    usePlayerQml();
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kGateWindow, QSize(800, 600));
    ASSERT_TRUE(root);
    QObject *gate = findNamed(qobject_cast<QQuickWindow *>(root.get())->contentItem(), "gate");
    ASSERT_TRUE(gate);
    TtsState state;
    state.novelKey = QStringLiteral("local:night-city");
    state.status = TtsStatus::preparing;
    playback->showStateForTests(state);
    EXPECT_TRUE(waitUntil([&] {
        QObject *dialog = findNamed(gate, "ttsLoadingDialog");
        return dialog && dialog->property("visible").toBool();
    }, 2000));
    // Its ring is 18 across with a stroke of 2.
    QObject *ring = findNamed(findNamed(gate, "ttsLoadingDialog"), "ttsLoadingRing");
    ASSERT_TRUE(ring);
    EXPECT_DOUBLE_EQ(ring->property("width").toDouble(), 18);
    EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toDouble(), 2);
    state.status = TtsStatus::playing;
    playback->showStateForTests(state);
    EXPECT_TRUE(waitUntil([&] { QObject *d = findNamed(gate, "ttsLoadingDialog"); return !d || !d->property("visible").toBool(); }));
}

// The bar's sleep-timer button is an outlined moon while no timer runs and a filled one while one does; the
// picker's time options carry the outlined moon and its chapter options the outlined book.
TEST_F(PlayerViewsTest, TheSleepMoonIsOutlinedUntilATimerRuns)
{
    usePlayerQml();
    start(kParagraphs);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(700, 900), {{"dark", false}});
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *button = findNamed(window->contentItem(), "ttsBarSleep");
    ASSERT_TRUE(button);
    const auto outlined = [](QObject *in) {
        QObject *outline = findNamed(in, "glyphOutlined");
        return outline && outline->property("visible").toBool();
    };
    EXPECT_TRUE(outlined(button)) << "no timer: an outlined moon";
    QVariant picker;
    QMetaObject::invokeMethod(window, "openSleep", Q_RETURN_ARG(QVariant, picker));
    QObject *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = findNamed(picker.value<QObject *>(), "ttsSleepPicker")) != nullptr; }));
    QTest::qWait(100);
    for (const char *option : {"ttsSleep15", "ttsSleep30", "ttsSleep60"})
        EXPECT_TRUE(outlined(findNamed(sheet, option))) << option << ": the time options carry the outlined moon";
    for (const char *option : {"ttsSleepChapters1", "ttsSleepChapters2", "ttsSleepChapters3", "ttsSleepChapters5"})
        EXPECT_TRUE(outlined(findNamed(sheet, option))) << option << ": the chapter options carry the outlined book";
    // Its title is in the theme's small title style: the sans face at 12, regular, in the sheet's secondary text.
    QObject *title = findNamed(sheet, "ttsSleepPickerTitle");
    ASSERT_TRUE(title);
    const QFont titleFont = title->property("font").value<QFont>();
    EXPECT_EQ(titleFont.pixelSize(), 12);
    EXPECT_EQ(titleFont.weight(), QFont::Normal);
    EXPECT_EQ(titleFont.family(), AppFonts::sans);
    EXPECT_EQ(title->property("color").value<QColor>(), QColor("#6b6259"));
    notifier().setSleepTimer(std::chrono::minutes(10));
    EXPECT_TRUE(waitUntil([&] { return !outlined(button); })) << "a timer runs: a filled moon";
    notifier().setSleepTimer(std::nullopt);
    QMetaObject::invokeMethod(picker.value<QObject *>(), "close");
    QTest::qWait(80);
}

// The bar opens the player when the reader asks for it (the user started speech with "Open player on Listen"
// on), the first time of a run as later; speech that merely goes from idle to playing (the next chapter coming
// by itself) opens nothing.
TEST_F(PlayerViewsTest, TheBarOpensThePlayerWhenTheReaderAsksAndOnlyThen)
{
    usePlayerQml();
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Velmora.Tts
ApplicationWindow {
    id: window
    visible: true
    QtObject { id: listening; objectName: "listening"; signal playerWanted() }
    property var controller: ({ colors: { bg: Qt.color("#fbf7f0"), text: Qt.color("#2b2622"), textSecondary: Qt.color("#6b6259"),
                                          surface: Qt.color("#f1ebe1"), divider: Qt.color("#e0d6c8"), accent: Qt.color("#a8672f") },
                                prefs: { ttsOpenPlayerOnStart: true }, surfaces: { typography: { fontSize: 19, lineHeight: 1.6 } },
                                screenReader: false, chapterCount: 12, listening: listening,
                                navigation: { goToChapter: function(i) {} } })
    TtsControlBar { objectName: "bar"; anchors.bottom: parent.bottom; width: parent.width; controller: window.controller }
}
)", QSize(800, 600));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    TtsState state;
    state.novelKey = QStringLiteral("local:night-city");
    state.paragraphs = kParagraphs;
    state.status = TtsStatus::playing;
    playback->showStateForTests(state);
    QTest::qWait(300);
    EXPECT_EQ(findNamed(window, "ttsPlayerScreen"), nullptr) << "speech that starts by itself opened the player";
    QMetaObject::invokeMethod(findNamed(window, "listening"), "playerWanted");
    EXPECT_TRUE(waitUntil([&] { return findNamed(window, "ttsPlayerScreen") != nullptr; }, 2000));
    if (QObject *player = findNamed(window, "ttsPlayerScreen"))
        QMetaObject::invokeMethod(player, "close");
    QTest::qWait(80);
}

// A new tip cross-fades over the one before: halfway through both show, the new one coming in and the old one
// going; once done only the new one shows. With animations off it takes the old one's place at once.
TEST_F(PlayerViewsTest, ANewLoadingTipCrossFadesOverTheLast)
{
    usePlayerQml();
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kGateWindow, QSize(800, 600));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *gate = findNamed(window->contentItem(), "gate");
    TtsState state;
    state.novelKey = QStringLiteral("local:night-city");
    state.status = TtsStatus::preparing;
    playback->showStateForTests(state);
    QObject *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = findNamed(gate, "ttsLoadingDialog")) && dialog->property("visible").toBool(); }));
    const auto opacityOf = [&](const char *name) {
        QObject *text = findNamed(dialog, name);
        return text && text->property("visible").toBool() ? text->property("opacity").toDouble() : 0.0;
    };
    const auto textOf = [&](const char *name) {
        QObject *text = findNamed(dialog, name);
        return text ? text->property("text").toString() : QString();
    };
    for (const bool animations : {true, false}) {
        SCOPED_TRACE(animations);
        UiSwitches::instance().setAnimationsDisabled(!animations);
        const int before = dialog->property("tip").toInt();
        const QString old = textOf("ttsLoadingTip");
        dialog->setProperty("tip", (before + 1) % 24);
        if (animations) {
            QTest::qWait(140);
            EXPECT_EQ(textOf("ttsLoadingTipLeaving"), old);
            const double coming = opacityOf("ttsLoadingTip");
            const double going = opacityOf("ttsLoadingTipLeaving");
            EXPECT_GT(coming, 0.05);
            EXPECT_LT(coming, 0.99);
            EXPECT_GT(going, 0.05) << "the old tip had gone before the new one came";
            QTest::qWait(250);
        }
        EXPECT_NE(textOf("ttsLoadingTip"), old);
        EXPECT_DOUBLE_EQ(opacityOf("ttsLoadingTip"), 1.0);
        EXPECT_DOUBLE_EQ(opacityOf("ttsLoadingTipLeaving"), 0.0);
    }
    state.status = TtsStatus::playing;
    playback->showStateForTests(state);
    EXPECT_TRUE(waitUntil([&] { return !findNamed(gate, "ttsLoadingDialog") || !findNamed(gate, "ttsLoadingDialog")->property("visible").toBool(); }));
}

TEST_F(PlayerViewsTest, TheLoadingDialogWaitsTwoHundredMillisecondsAndLeavesLaterPopupsAlone)
{
    usePlayerQml();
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
    ASSERT_TRUE(waitUntil(dialogShown));
    auto *bar = findNamed(window->contentItem(), "bar");
    EXPECT_EQ(findNamed(bar, "ttsBarCounter")->property("text").toString(), QString());
    // The bar's surface is opaque: nothing of the page shows under its buttons.
    EXPECT_EQ(findNamed(bar, "ttsControlBarSurface")->property("color").value<QColor>().alphaF(), 1.0);
    QTest::qWait(60);
    saveBothLooks(*window, dir + "/%1-800-loading.png");

    // A prompt above it stays when preparing ends under it.
    playback->raiseNoVoicePrompt();
    QTest::qWait(120);
    saveBothLooks(*window, dir + "/%1-800-no-voice.png");
    state.status = TtsStatus::paused;
    state.paragraphs = QStringList(20, QStringLiteral("A paragraph."));
    state.paragraphIdx = 4;
    playback->showStateForTests(state);
    ASSERT_TRUE(waitUntil([&] { return !dialogShown(); }));
    auto *prompt = findNamed(gate, "ttsNoVoicePrompt");
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->property("visible").toBool());
    EXPECT_EQ(findNamed(bar, "ttsBarCounter")->property("text").toString(), QStringLiteral("5 / 20"));
    EXPECT_DOUBLE_EQ(findNamed(bar, "ttsBarProgress")->property("value").toDouble(), 0.2);
    // Spoken to its end, on the way to the next chapter: the counter stays at the last paragraph.
    state.status = TtsStatus::preparing;
    state.paragraphIdx = 20;
    state.pendingAutoAdvanceFrom = 0;
    playback->showStateForTests(state);
    EXPECT_EQ(findNamed(bar, "ttsBarCounter")->property("text").toString(), QStringLiteral("20 / 20"));
    state.status = TtsStatus::paused;
    state.paragraphIdx = 4;
    state.pendingAutoAdvanceFrom = -1;
    playback->showStateForTests(state);
    EXPECT_FALSE(prompt->property("colors").isValid() && !prompt->property("colors").isNull())
        << "away from the reader the application's colours";
    // Each failed attempt shows a new prompt, even while one is open; over an open reader it takes the reader's
    // sheet colours.
    ReaderScreenHooks::instance().setReaderActive(true);
    playback->raiseNoVoicePrompt();
    QTest::qWait(60);
    ReaderScreenHooks::instance().setReaderActive(false);
    int prompts = 0;
    QObject *overReader = nullptr;
    for (QObject *o : gate->findChildren<QObject *>()) {
        if (o->objectName() != QLatin1String("ttsNoVoicePrompt") || !o->property("visible").toBool())
            continue;
        ++prompts;
        if (o != prompt) {
            overReader = o;
            EXPECT_EQ(o->property("colors").toMap().value("bg").value<QColor>(),
                      playback->readerSheetColors().value("bg").value<QColor>());
        }
    }
    EXPECT_EQ(prompts, 2);
    // The one raised over the reader keeps to the reader's sheet colours as a new reader theme comes in.
    ASSERT_TRUE(overReader);
    const QColor before = overReader->property("colors").toMap().value("bg").value<QColor>();
    const QColor next = useReaderTheme(before == useReaderTheme("dark") ? "light" : "dark");
    EXPECT_TRUE(waitUntil([&] { return overReader->property("colors").toMap().value("bg").value<QColor>() == next; }))
        << "kept " << before.name().toStdString();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// The player opened over the window's reader; none when it has not opened within a second.
QObject *openPlayer(QQuickWindow *window)
{
    QVariant opened;
    QMetaObject::invokeMethod(window, "openPlayer", Q_RETURN_ARG(QVariant, opened));
    QObject *player = opened.value<QObject *>();
    if (!player || !waitUntil([&] { return player->property("opened").toBool(); }))
        return nullptr;
    return player;
}

// The player window at 420 × 820 with the player open over it; no player when either failed to show.
struct ShownPlayer {
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QPointer<QObject> player;
};
ShownPlayer showPlayer(QQmlEngine &engine)
{
    ShownPlayer shown;
    shown.root = showWindow(engine, kPlayerWindow, QSize(420, 820));
    shown.window = qobject_cast<QQuickWindow *>(shown.root.get());
    if (shown.window)
        shown.player = openPlayer(shown.window);
    return shown;
}

// Speech that failed twice on a paragraph rests paused with the engine named and its own words, never as rich
// text, and the ways to another voice.
TEST_F(PlayerViewsTest, AnEngineThatFailsTwiceLeavesTheBarSayingWhichInPlainText)
{
    usePlayerQml();
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    QQmlEngine qml;
    std::unique_ptr<QObject> root = showWindow(qml, kGateWindow, QSize(800, 600));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    start(kParagraphs);
    FakeEngine *first = engine;
    first->fail(QStringLiteral("lost"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine != first && !engine->spoken.isEmpty(); })) << "rebuilt and retried";
    engine->name = QStringLiteral("flite");
    const QString error = QStringLiteral("<b>Audio</b> streaming <a href=\"x\">error</a>.");
    engine->fail(error);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return playback->failed(); }));
    auto *bar = findNamed(window->contentItem(), "bar");
    QObject *failure = findNamed(bar, "ttsBarFailure");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->property("visible").toBool());
    QObject *text = findNamed(bar, "ttsFailureText");
    QObject *detail = findNamed(bar, "ttsFailureDetail");
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("flite could not read this passage aloud."));
    EXPECT_EQ(detail->property("text").toString(), error);
    for (QObject *shown : {text, detail})
        EXPECT_EQ(shown->property("textFormat").toInt(), 0) << "plain text (Text.PlainText)";
    for (const char *link : {"ttsFailureSystemVoices", "ttsFailureOfflineVoices"}) {
        auto *item = qobject_cast<QQuickItem *>(findNamed(bar, link));
        ASSERT_TRUE(item) << link;
        const QRectF inBar = item->mapRectToItem(qobject_cast<QQuickItem *>(bar), item->boundingRect());
        EXPECT_LE(inBar.bottom(), qobject_cast<QQuickItem *>(bar)->height()) << link << " lies inside the bar";
        EXPECT_GT(inBar.width(), 0) << link;
    }
    QTest::qWait(60);
    saveBothLooks(*window, dir + "/%1-800-failed.png");

    notifier().resume();
    ASSERT_TRUE(pumpUntil(*clock, [&] { return !playback->failed(); }));
    EXPECT_FALSE(failure->property("visible").toBool()) << "playing again clears it";

    // With no sound device the pause says so in the catalogue's words, never in the backend's own.
    // (The paragraph has had its retry: the resumed one, on a new engine, pauses at once when it fails again.)
    engine->name = QStringLiteral("flite");
    const QString raw = QStringLiteral("Audio device does not support format: QAudioFormat( 16000 Hz,  1 Channels,  Int16 Format )");
    engine->fail(raw, TtsFailureKind::noSoundDevice);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return playback->failed(); }));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("flite could not read this passage aloud."));
    EXPECT_EQ(detail->property("text").toString(),
              QStringLiteral("No sound device could play the voice. Connect speakers or headphones, or check the sound settings."));
    // A language chosen while the bar says so: its words are the new language's at once.
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString french = detail->property("text").toString();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_TRUE(french.startsWith(QStringLiteral("Aucun périphérique audio"))) << french.toStdString();
}

TEST_F(PlayerViewsTest, ALockedPlayerRefusesToCloseUntilTheLockIsHeld)
{
    usePlayerQml();
    start(kParagraphs);
    QQmlEngine engine;
    ShownPlayer shown = showPlayer(engine);
    ASSERT_TRUE(shown.player);
    QQuickWindow *window = shown.window;
    QPointer<QObject> player = shown.player;
    player->setProperty("locked", true);
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(100);
    settleUntil([&] { return player; });
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->property("visible").toBool()) << "the back action does nothing while locked";
    // A plain tap on the lock spot does not unlock; holding it does.
    const QPoint lockSpot(420 - 8 - 24, 16 + 24);
    QTest::mouseClick(window, Qt::LeftButton, {}, lockSpot);
    QTest::qWait(50);
    settleUntil([&] { return player->property("locked").toBool(); });
    EXPECT_TRUE(player->property("locked").toBool());
    QTest::mousePress(window, Qt::LeftButton, {}, lockSpot);
    QTest::qWait(700);
    QTest::mouseRelease(window, Qt::LeftButton, {}, lockSpot);
    EXPECT_FALSE(player->property("locked").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !player || !player->property("visible").toBool(); }));
}

// A popup opened from a quick action stays open while the state moves (a sleep timer's second, a new speed).
TEST_F(PlayerViewsTest, AQuickActionsPopupOutlivesStateChanges)
{
    usePlayerQml();
    start(kParagraphs);
    QQmlEngine engine;
    ShownPlayer shown = showPlayer(engine);
    ASSERT_TRUE(shown.player);
    QObject *actions = findNamed(shown.player, "ttsQuickActions");
    ASSERT_TRUE(actions);
    QPointer<QObject> timer = findNamed(actions, "ttsQuick_timer");
    ASSERT_TRUE(timer);
    QMetaObject::invokeMethod(actions, "run", Q_ARG(QVariant, QStringLiteral("timer")),
                              Q_ARG(QVariant, QVariant::fromValue(timer.data())));
    QPointer<QObject> popup = findNamed(timer, "ttsAnchoredPopup");
    ASSERT_TRUE(popup);
    QObject *timerIcon = findNamed(timer, "ttsTimerIcon");
    ASSERT_TRUE(timerIcon);
    EXPECT_FALSE(timerIcon->property("filled").toBool()) << "outlined while no timer runs";
    notifier().setSleepTimer(std::chrono::minutes(10));
    notifier().setSpeed(1.5);
    settleEvents();
    EXPECT_TRUE(timerIcon->property("filled").toBool()) << "filled while a timer runs";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(timer) << "the action's delegate is kept";
    ASSERT_TRUE(popup) << "the popup is kept";
    EXPECT_TRUE(popup->property("visible").toBool());
    QMetaObject::invokeMethod(popup, "close");

    // The controls sheet stays open while speech moves on to the next chapter of the same novel: a chapter start
    // resets the state (the novel key empty for a moment) before it names the novel again.
    QPointer<QObject> controls = findNamed(actions, "ttsQuick_controls");
    ASSERT_TRUE(controls);
    QMetaObject::invokeMethod(actions, "run", Q_ARG(QVariant, QStringLiteral("controls")),
                              Q_ARG(QVariant, QVariant::fromValue(controls.data())));
    QPointer<QObject> sheetContent;
    ASSERT_TRUE(waitUntil([&] { return (sheetContent = findNamed(controls, "ttsControlsSheet")) != nullptr; }));
    TtsNotifier::StartArgs next;
    next.novelKey = QStringLiteral("local:night-city");
    next.novelTitle = QStringLiteral("The Night City");
    next.chapterIdx = 5;
    next.text = QStringLiteral("The next chapter.");
    notifier().startChapter(next);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return notifier().state().chapterIdx == 5 && notifier().state().status == TtsStatus::playing; }));
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controls) << "the controls action's delegate is kept across a chapter move";
    EXPECT_TRUE(sheetContent) << "the controls sheet stays open across a chapter move";
    QObject *chapters = findNamed(actions, "ttsQuick_chapters");
    ASSERT_TRUE(chapters);
    EXPECT_TRUE(chapters->property("visible").toBool());
}

// The player's texts follow the environment's text scale, but never past 1.3.
TEST_F(PlayerViewsTest, ThePlayersTextsScaleWithTheEnvironmentUpToOnePointThree)
{
    usePlayerQml();
    start(kParagraphs);
    QQmlEngine engine;
    ShownPlayer shown = showPlayer(engine);
    ASSERT_TRUE(shown.player);
    QObject *player = shown.player;
    EXPECT_DOUBLE_EQ(player->property("environmentTextScale").toDouble(), 1.0) << "the test display reports 96 dpi";
    EXPECT_DOUBLE_EQ(player->property("textScale").toDouble(), 1.0);
    for (const auto &[environment, scale] : QList<std::pair<double, double>>{{1.2, 1.2}, {2.0, 1.3}, {1.0, 1.0}}) {
        SCOPED_TRACE(environment);
        player->setProperty("environmentTextScale", environment);
        EXPECT_DOUBLE_EQ(player->property("textScale").toDouble(), scale);
        const auto pixels = [&](const char *name) {
            QObject *text = findNamed(player, name);
            return text ? text->property("font").value<QFont>().pixelSize() : -1;
        };
        EXPECT_NEAR(pixels("ttsPlayerNowListening"), 11 * scale, 1);
        EXPECT_NEAR(pixels("ttsPlayerCounter"), 12 * scale, 1);
        // The reader's clock in the top band: 12 px at 45 % of the text colour, as the speech player has it.
        QObject *clock = findNamed(player, "ttsPlayerClock");
        ASSERT_TRUE(clock);
        EXPECT_DOUBLE_EQ(clock->property("fontSize").toDouble(), 12 * scale);
        EXPECT_DOUBLE_EQ(clock->property("textOpacity").toDouble(), 0.45);
        EXPECT_DOUBLE_EQ(findNamed(player, "ttsParagraphList") ? findNamed(player, "ttsParagraphList")->property("fontSize").toDouble() : -1,
                         19 * scale);
    }
    QMetaObject::invokeMethod(player, "close");
}

// Walking the player with the keyboard, as a screen reader does: each paragraph is one stop that speaks from
// there when pressed; the application's e-ink mode makes the player e-ink as the reader's e-ink theme does.
TEST_F(PlayerViewsTest, EachParagraphIsOneStopThatSpeaksFromThereAndTheAppsEinkModeCounts)
{
    usePlayerQml();
    start(kParagraphs);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(699, 800));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QPointer<QObject> player = openPlayer(window);
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->property("eink").toBool());
    QQuickItem *third = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (third = qobject_cast<QQuickItem *>(findNamed(player, "ttsParagraph_2"))) != nullptr; }));
    EXPECT_TRUE(third->activeFocusOnTab());
    EXPECT_EQ(third->property("label").toString(), kParagraphs.at(2));
    third->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return notifier().state().paragraphIdx == 2; }));

    AppEinkModeNotifier::instance().setEnabled(true);
    EXPECT_TRUE(player->property("eink").toBool());
    EXPECT_TRUE(player->property("reducedMotion").toBool());
    // On e-ink the spoken paragraph is set in bold and the others stay regular and undimmed.
    const auto weightsUnder = [](QObject *paragraph) {
        QList<int> weights;
        QList<QQuickItem *> todo{qobject_cast<QQuickItem *>(paragraph)};
        while (!todo.isEmpty()) {
            QQuickItem *item = todo.takeFirst();
            if (!item)
                continue;
            if (item->metaObject()->indexOfProperty("fontWeight") >= 0 && item->metaObject()->indexOfProperty("spokenWordStart") >= 0)
                weights << item->property("fontWeight").toInt();
            todo << item->childItems();
        }
        return weights;
    };
    QObject *spoken = findNamed(player, "ttsParagraph_2");
    QObject *other = findNamed(player, "ttsParagraph_1");
    ASSERT_TRUE(spoken && other);
    EXPECT_TRUE(waitUntil([&] { return !weightsUnder(spoken).isEmpty() && !weightsUnder(spoken).contains(400); }));
    EXPECT_EQ(weightsUnder(spoken).value(0), 700);
    ASSERT_FALSE(weightsUnder(other).isEmpty());
    EXPECT_FALSE(weightsUnder(other).contains(700));
    EXPECT_DOUBLE_EQ(other->property("opacity").toDouble(), 1.0);
    AppEinkModeNotifier::instance().setEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return !weightsUnder(spoken).contains(700); }));
    QMetaObject::invokeMethod(player, "close");
}

// The player stays open while speech ends a chapter and goes on in the next one, keeping the cover it opened
// with, and when a sleep timer runs out and stops speech it stays where it is, idle and still locked.
TEST_F(PlayerViewsTest, ThePlayerStaysOpenAcrossAChapterMoveAndWhenASleepTimerStopsSpeech)
{
    usePlayerQml();
    QQmlEngine qml;
    std::unique_ptr<QObject> root = showWindow(qml, kPlayerWindow, QSize(699, 800));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    TtsNotifier::StartArgs args;
    args.novelKey = QStringLiteral("local:night-city");
    args.chapterIdx = 4;
    args.text = QStringLiteral("Only one paragraph.");
    args.coverUrl = QStringLiteral("asset://assets/covers/first.jpg");
    notifier().startChapter(args);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return engine && !engine->spoken.isEmpty(); }));
    QPointer<QObject> player = openPlayer(window);
    ASSERT_TRUE(player);
    QObject *cover = findNamed(player, "ttsCoverArt");
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->property("address").toString(), args.coverUrl);

    // Spoken to its end: idle for a moment, then the next chapter starts (from nothing, as every start does).
    engine->finish(true);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return notifier().state().status == TtsStatus::idle; }));
    args.chapterIdx = 5;
    args.coverUrl = QStringLiteral("asset://assets/covers/second.jpg");
    notifier().startChapter(args);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return notifier().state().chapterIdx == 5 && notifier().state().status == TtsStatus::playing; }));
    settleEvents();
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->property("opened").toBool());
    EXPECT_EQ(cover->property("address").toString(), QStringLiteral("asset://assets/covers/first.jpg"));

    player->setProperty("locked", true);
    runTask(notifier().setSleepTimer(std::chrono::seconds(2)));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return notifier().state().status == TtsStatus::idle; }));
    settleEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(player) << "a stop is no way out of the player";
    EXPECT_TRUE(player->property("opened").toBool());
    EXPECT_TRUE(player->property("locked").toBool());
}

// A page opened from the player (the system voices from its settings sheet) shows above it: the player steps
// aside while the page is up and comes back when the reader shows again, also after speech stopped meanwhile.
TEST_F(PlayerViewsTest, ThePlayerStepsAsideForAPageOpenedFromItAndComesBack)
{
    usePlayerQml();
    start(kParagraphs);
    NavigationRequests &nav = NavigationRequests::instance();
    nav.setCurrentLocation(QStringLiteral("/book/local-night-city"));
    QQmlEngine qml;
    std::unique_ptr<QObject> root = showWindow(qml, kPlayerWindow, QSize(699, 800));
    ASSERT_TRUE(root);
    QPointer<QObject> player = openPlayer(qobject_cast<QQuickWindow *>(root.get()));
    ASSERT_TRUE(player);
    for (int round = 0; round < 2; ++round) {
        nav.setCurrentLocation(QStringLiteral("/tts-system-voices"));
        ASSERT_TRUE(waitUntil([&] { return !player || !player->property("visible").toBool(); })) << round;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(player) << "kept while the page is up, round " << round;
        nav.setCurrentLocation(QStringLiteral("/book/local-night-city"));
        EXPECT_TRUE(waitUntil([&] { return player && player->property("opened").toBool(); })) << "back, round " << round;
    }
    nav.setCurrentLocation(QStringLiteral("/tts-system-voices"));
    ASSERT_TRUE(waitUntil([&] { return !player || !player->property("visible").toBool(); }));
    runTask(notifier().stop());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(player) << "kept while aside after a stop";
    nav.setCurrentLocation(QStringLiteral("/book/local-night-city"));
    EXPECT_TRUE(waitUntil([&] { return player && player->property("opened").toBool(); })) << "back after a stop";
    QMetaObject::invokeMethod(player, "close");
    nav.setCurrentLocation(QString());
}

// The chapter sheet walked with the keyboard: each row is one stop, and pressing another chapter's row closes the
// sheet and asks the reader for that chapter.
TEST_F(PlayerViewsTest, EachChapterRowIsOneStopThatOpensItsChapter)
{
    usePlayerQml();
    MessageCollector messages;
    // The novel's chapter list: twelve chapters, the sixth without a title of its own.
    ChapterDrawerModel::listSource() = [](QString) -> QCoro::Task<QList<ChapterInfo>> {
        QList<ChapterInfo> list;
        for (int i = 0; i < 12; ++i)
            list.append({i, i == 5 ? QString() : QStringLiteral("Part %1").arg(i + 1), false});
        co_return list;
    };
    const auto restore = qScopeGuard([] { ChapterDrawerModel::listSource() = nullptr; });
    start(kParagraphs);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(420, 820));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVariant sheet;
    QMetaObject::invokeMethod(window, "openChapters", Q_RETURN_ARG(QVariant, sheet));
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = qobject_cast<QQuickItem *>(findNamed(sheet.value<QObject *>(), "ttsChapterRow_6"))) != nullptr; }));
    EXPECT_TRUE(row->activeFocusOnTab());
    EXPECT_EQ(row->property("label").toString(), QStringLiteral("7 Part 7"));
    auto *untitled = qobject_cast<QQuickItem *>(findNamed(sheet.value<QObject *>(), "ttsChapterRow_5"));
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->property("label").toString(), QStringLiteral("6 Chapter"));
    EXPECT_FALSE(findNamed(sheet.value<QObject *>(), "ttsChapterRow_group0")); // no group rows
    // While the list loads the sheet turns a thin ring of stroke 2 in the sheet's accent.
    QObject *spinner = findNamed(sheet.value<QObject *>(), "ttsChapterSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_DOUBLE_EQ(spinner->property("strokeWidth").toDouble(), 2);
    EXPECT_FALSE(spinner->property("visible").toBool()) << "gone once the list is there";
    row->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return window->property("wentTo").toInt() == 6; }));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// The player opened from inside the desktop side strip: its buttons stand in the strip, its header has none.
TEST_F(PlayerViewsTest, InsideTheSideStripTheButtonsStandInTheStrip)
{
    usePlayerQml();
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    start(kParagraphs);
    QByteArray qml = kPlayerWindow;
    qml.replace("import Velmora.Tts", "import VelmoraComponentsImpl\nimport Velmora.Tts");
    qml.replace("function openPlayer() { return TtsScreens.openPlayer(contentItem, controller) }",
                "SideStripScope { anchors.fill: parent; stripWidth: 64; stripTop: 40; Item { id: host; anchors.fill: parent } }\n"
                "    function openPlayer() { return TtsScreens.openPlayer(host, controller) }");
    for (const auto &[width, dark] : QList<std::pair<int, bool>>{{420, false}, {800, false}, {1400, false}, {420, true}, {800, true}, {1400, true}}) {
        SCOPED_TRACE(width);
        QQmlEngine engine;
        std::unique_ptr<QObject> root = showWindow(engine, qml, QSize(width, 860), {{"dark", dark}});
        ASSERT_TRUE(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QPointer<QObject> player = openPlayer(window);
        ASSERT_TRUE(player);
        EXPECT_TRUE(player->property("inStrip").toBool());
        auto *strip = qobject_cast<QQuickItem *>(findNamed(player, "ttsPlayerStripButtons"));
        ASSERT_TRUE(strip);
        EXPECT_TRUE(strip->isVisible());
        EXPECT_DOUBLE_EQ(strip->x(), width - 64);
        EXPECT_DOUBLE_EQ(strip->y(), 40);
        EXPECT_DOUBLE_EQ(strip->width(), 64);
        for (const char *hidden : {"ttsPlayerClose", "ttsPlayerLock", "ttsPlayerClock"})
            EXPECT_FALSE(findNamed(player, hidden)->property("visible").toBool()) << hidden;
        QTest::qWait(80);
        saveShot(*window, dir + QStringLiteral("/%1-%2-strip-player.png").arg(dark ? "dark" : "light").arg(width));

        // Locked, the strip's close does nothing and its lock is where the unlock target lies.
        auto *lock = qobject_cast<QQuickItem *>(findNamed(player, "ttsPlayerStripLock"));
        const QPoint lockSpot = lock->mapToScene(QPointF(24, 24)).toPoint();
        QTest::mouseClick(window, Qt::LeftButton, {}, lockSpot);
        QTest::qWait(50);
        settleUntil([&] { return player->property("locked").toBool(); });
        ASSERT_TRUE(player->property("locked").toBool());
        EXPECT_FALSE(findNamed(player, "ttsPlayerStripClose")->property("enabled").toBool());
        auto *unlock = qobject_cast<QQuickItem *>(findNamed(player, "ttsPlayerUnlock"));
        ASSERT_TRUE(unlock);
        EXPECT_EQ(unlock->mapToScene(QPointF(24, 24)).toPoint(), lockSpot);
        QTest::mousePress(window, Qt::LeftButton, {}, lockSpot);
        QTest::qWait(700);
        QTest::mouseRelease(window, Qt::LeftButton, {}, lockSpot);
        EXPECT_FALSE(player->property("locked").toBool());
        QMetaObject::invokeMethod(player, "close");
        QTest::qWait(80);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// The QML the speech settings sheet is built from.
void registerSettingsSheetQml()
{
    registerDesignSystemQml();
    registerReaderSurfacesQml();
    registerReaderDataQml();
    registerReaderSheetsQml();
    qml_register_types_Velmora_Settings_Prefs();
    qml_register_types_Velmora_Tts();
}

// The speech settings sheet opened over the window's reader; none when it does not show within 2 s.
QObject *openSettingsSheet(QQuickWindow *window)
{
    QVariant sheet;
    QMetaObject::invokeMethod(window, "openSettings", Q_RETURN_ARG(QVariant, sheet));
    QObject *content = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (content = findNamed(sheet.value<QObject *>(), "ttsSettingsSheet")) != nullptr; }));
    return content;
}

// A light 700 × 900 player window over the started speech, with the system engine chosen and its settings sheet
// open, the pitch row shown; no content when the sheet did not come.
struct SystemSettingsSheet
{
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    QObject *content = nullptr;
};
SystemSettingsSheet openSystemSettingsSheet(QQmlEngine &engine, FakeClock &clock)
{
    registerSettingsSheetQml();
    UiSwitches::instance().setAnimationsDisabled(true);
    SpeechSettingsSource::instance().choosePreferredEngine(QStringLiteral("device"));
    SystemSettingsSheet sheet;
    sheet.root = showWindow(engine, kPlayerWindow, QSize(700, 900), {{"dark", false}});
    sheet.window = qobject_cast<QQuickWindow *>(sheet.root.get());
    if (sheet.window)
        sheet.content = openSettingsSheet(sheet.window);
    if (sheet.content
        && !pumpUntil(clock, [&] { return findNamed(sheet.content, "ttsPitchRow")->property("visible").toBool(); }))
        sheet.content = nullptr;
    return sheet;
}

TEST_F(PlayerViewsTest, TheSettingsSheetForEitherEngine)
{
    registerSettingsSheetQml();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    start(kParagraphs);
    // Each look opens its own sheet: the sheet takes the reader's colours when it opens.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        SpeechSettingsSource::instance().choosePreferredEngine(QStringLiteral("device"));
        QQmlEngine engine;
        std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(700, 900), {{"dark", dark}});
        ASSERT_TRUE(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QObject *content = openSettingsSheet(window);
        ASSERT_TRUE(content);
        ASSERT_TRUE(pumpUntil(*clock, [&] { return findNamed(content, "ttsPitchRow")->property("visible").toBool(); }))
            << "the system engine has a pitch";
        // Each slider row leads with its symbol: a speedometer for the speed, the tuning symbol for the pitch.
        for (const auto &[glyph, icon] : {std::pair{"ttsSpeedGlyph", "speed"}, std::pair{"ttsPitchGlyph", "tune"}}) {
            QObject *symbol = findNamed(content, glyph);
            ASSERT_TRUE(symbol) << glyph;
            EXPECT_EQ(symbol->property("name").toString(), QLatin1String(icon)) << glyph;
            EXPECT_TRUE(symbol->property("visible").toBool()) << glyph;
        }
        QTest::qWait(300);
        // Held on the slider at 1.25, the bubble over its handle says so with two decimals; let go, it goes.
        auto *pitch = qobject_cast<QQuickItem *>(findNamed(content, "ttsPitchSlider"));
        ASSERT_TRUE(pitch);
        // Its track: the sheet's accent up to the thumb and the sheet's line colour beyond it (the control style
        // draws the rest of the track in a faint accent).
        {
            const QVariant colors = content->property("colors");
            const auto colour = [&](const char *name) {
                if (QObject *object = colors.value<QObject *>())
                    return object->property(name).value<QColor>();
                return colors.toMap().value(QLatin1String(name)).value<QColor>();
            };
            QObject *track = findNamed(pitch, "sliderTrack");
            QObject *active = findNamed(pitch, "sliderActiveTrack");
            ASSERT_TRUE(track && active) << "a track drawn by the control style";
            EXPECT_EQ(track->property("color").value<QColor>().rgba(), colour("divider").rgba());
            EXPECT_EQ(active->property("color").value<QColor>().rgba(), colour("accent").rgba());
        }
        QObject *bubble = findNamed(pitch, "ttsPitchBubble");
        ASSERT_TRUE(bubble);
        EXPECT_FALSE(bubble->property("visible").toBool());
        const double left = pitch->property("leftPadding").toDouble();
        const double span = pitch->property("availableWidth").toDouble();
        const QPoint at = pitch->mapToScene(QPointF(left + span * (1.25 - 0.5) / 1.5, pitch->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(waitUntil([&] { return bubble->property("visible").toBool(); }));
        EXPECT_EQ(findNamed(pitch, "ttsPitchBubbleText")->property("text").toString(), QStringLiteral("1.25×"));
        saveShot(*window, dir + QStringLiteral("/%1-700-settings-pitch-held.png").arg(look));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(waitUntil([&] { return !bubble->property("visible").toBool(); }));
        notifier().setPitch(1.0);
        EXPECT_FALSE(findNamed(content, "ttsCastRow")->property("visible").toBool()) << "no cast screen without its area";
        // The system voice row: its title, the chosen voice (none: the default) and "Change" before the chevron.
        QObject *voiceButton = findNamed(content, "ttsSystemVoiceButton");
        EXPECT_EQ(voiceButton->property("title").toString(), QStringLiteral("System voice"));
        EXPECT_EQ(voiceButton->property("subtitle").toString(), QStringLiteral("System default"));
        EXPECT_EQ(voiceButton->property("trailing").toString(), QStringLiteral("Change"));
        notifier().setDeviceVoice(QStringLiteral("Anna"), QStringLiteral("de-DE"));
        const QString anna = ttsFlagEmoji("de", "DE") + QStringLiteral(" Anna \u00B7 Deutsch");
        EXPECT_TRUE(waitUntil([&] { return voiceButton->property("subtitle").toString() == anna; }))
            << voiceButton->property("subtitle").toString().toStdString();
        notifier().setDeviceVoice(QString(), QString());
        saveShot(*window, dir + QStringLiteral("/%1-700-settings-system.png").arg(look));
        SpeechSettingsSource::instance().choosePreferredEngine(QStringLiteral("offline"));
        ASSERT_TRUE(pumpUntil(*clock, [&] { return !findNamed(content, "ttsPitchRow")->property("visible").toBool(); }));
        QTest::qWait(100);
        saveShot(*window, dir + QStringLiteral("/%1-700-settings-offline.png").arg(look));
        EXPECT_TRUE(findNamed(content, "ttsEmptyOfflineState")->property("visible").toBool()) << "no offline voice installed";
        EXPECT_FALSE(findNamed(content, "ttsOfflineVoiceList")->property("visible").toBool());
    }
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// The player's settings sheet only switches the engine: the offer of an offline voice belongs to the speech
// preferences page, so picking the offline segment here, with no voice installed, stores the choice and opens
// nothing over the sheet.
TEST_F(PlayerViewsTest, TheSettingsSheetSwitchesToOfflineWithoutTheVoiceOffer)
{
    start(kParagraphs);
    QQmlEngine engine;
    const SystemSettingsSheet sheet = openSystemSettingsSheet(engine, *clock);
    ASSERT_TRUE(sheet.content);
    QQuickWindow *window = sheet.window;
    QObject *content = sheet.content;
    ASSERT_TRUE(SpeechSettingsSource::instance().installedModels().isEmpty());
    auto *offline = qobject_cast<QQuickItem *>(findNamed(content, "ttsEngine_offline"));
    ASSERT_TRUE(offline);
    clickCentre(*window, offline);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return !findNamed(content, "ttsPitchRow")->property("visible").toBool(); }));
    EXPECT_TRUE(waitUntil([&] { return SpeechSettingsSource::instance().preferredEngine() == QLatin1String("offline"); }));
    QTest::qWait(300);
    EXPECT_FALSE(findNamed(window, "firstUseVoicePrompt")) << "the voice offer opened from the player's sheet";
    EXPECT_TRUE(findNamed(window, "ttsSettingsSheet")) << "the sheet stays open";
}

// Inside each group of the speech settings a hairline parts each two rows that show, and no line stands above a
// group's first row or for a row that is hidden: six between the seven playback rows of the system engine, five
// once the offline engine drops the pitch.
TEST_F(PlayerViewsTest, TheSettingsGroupsPartTheirRowsWithHairlines)
{
    start(kParagraphs);
    QQmlEngine engine;
    const SystemSettingsSheet sheet = openSystemSettingsSheet(engine, *clock);
    ASSERT_TRUE(sheet.content);
    QObject *content = sheet.content;
    const auto shownLines = [&] {
        int shown = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("ttsGroupDivider") && item->isVisible()) {
                EXPECT_GT(item->y(), 0) << "a line above a group's first row";
                ++shown;
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(qobject_cast<QQuickItem *>(content));
        return shown;
    };
    EXPECT_EQ(shownLines(), 6);
    SpeechSettingsSource::instance().choosePreferredEngine(QStringLiteral("offline"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return !findNamed(content, "ttsPitchRow")->property("visible").toBool(); }));
    EXPECT_EQ(shownLines(), 5);
    SpeechSettingsSource::instance().choosePreferredEngine(QStringLiteral("device"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return findNamed(content, "ttsPitchRow")->property("visible").toBool(); }));
    EXPECT_EQ(shownLines(), 6);
    // The engine choice is written, and the engine rebuilt, before the fixture goes.
    QTest::qWait(150);
}

// The wheel over the speech settings, taller than the window lets the sheet be, scrolls them down to the
// sheet's end and back up (a drag is not the only way through them): the settings take no more height than their
// sheet shows, so that their own body alone scrolls (a second scroller around it left its last stretch to a
// drag), at 600 and 900 and at 1080, where the settings only just overflow the sheet.
TEST_F(PlayerViewsTest, TheWheelScrollsTheSettingsSheet)
{
    registerSettingsSheetQml();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    start(kParagraphs);
    for (const auto &[height, leastScroll] : {std::pair{600, 40}, std::pair{900, 40}, std::pair{1080, 0}}) {
        SCOPED_TRACE(height);
        QQmlEngine engine;
        std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(700, height), {{"dark", false}});
        ASSERT_TRUE(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        auto *content = qobject_cast<QQuickItem *>(openSettingsSheet(window));
        ASSERT_TRUE(content);
        QTest::qWait(100);
        QObject *sheet = sheetShowing(content);
        ASSERT_TRUE(sheet);
        EXPECT_LE(content->height(), sheet->property("height").toReal() + 0.5) << "the settings fit their sheet";
        // Where the first row stands on the window: it moves up as either scroller moves on.
        auto *first = qobject_cast<QQuickItem *>(findNamed(content, "ttsEngineSelector"));
        ASSERT_TRUE(first);
        const auto top = [&] { return first->mapToScene(QPointF(0, 0)).y(); };
        const auto turn = [&](int angle) {
            turnWheel(window, content->mapToScene(QPointF(content->width() / 2, 200)), angle);
        };
        const qreal before = top();
        for (int i = 0; i < 4; ++i)
            turn(-120);
        EXPECT_TRUE(waitUntil([&] { return top() <= before - leastScroll; })) << "a wheel towards the user scrolls on";
        // On to the end: the sheet's last line comes into sight.
        const auto end = [&] { return content->mapToScene(QPointF(0, content->height())).y(); };
        for (int i = 0; i < 40; ++i)
            turn(-120);
        EXPECT_TRUE(waitUntil([&] { return end() <= seenBottom(content) + 1; }))
            << "the sheet ends at " << end() << ", seen down to " << seenBottom(content);
        for (int i = 0; i < 80; ++i)
            turn(120);
        EXPECT_TRUE(waitUntil([&] { return qAbs(top() - before) < 1; })) << "and away brings it back";
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// "Manage rules" opens the pronunciation rule list over the speech settings, which stay open beneath it.
TEST_F(PlayerViewsTest, ManageRulesOpensTheRuleListOverTheSettingsSheet)
{
    registerSettingsSheetQml();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    start(kParagraphs);
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.ttsFilterRules = {};
        return next;
    }));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(700, 900), {{"dark", false}});
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *content = openSettingsSheet(window);
    ASSERT_TRUE(content);
    QObject *row = findNamed(content, "ttsManageRules");
    ASSERT_TRUE(row);
    // The sheet's own wording for no rules, not the settings page's.
    EXPECT_EQ(row->property("subtitle").toString(), QStringLiteral("No rules yet"));
    QMetaObject::invokeMethod(row, "clicked");
    QObject *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = findNamed(window, "ttsFiltersListSheet")) != nullptr; }))
        << "the rule list sheet did not open";
    EXPECT_GT(list->property("height").toReal(), 0);
    EXPECT_EQ(list->property("model").value<QObject *>()->property("ruleCount").toInt(),
              int(ReaderPrefsNotifier::instance().state().ttsFilterRules.size()));
    QTest::qWait(200);
    EXPECT_TRUE(findNamed(window, "ttsSettingsSheet")) << "the settings sheet stays beneath the list";
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// "Characters & voices" leaves the settings sheet for the cast page: the sheet has closed when the page opens, each
// of the two times the sheet is opened.
TEST_F(PlayerViewsTest, TheCastRowClosesTheSettingsSheetBeforeTheCastPageOpens)
{
    registerSettingsSheetQml();
    UiSwitches::instance().setAnimationsDisabled(true);
    start(kParagraphs);
    TtsLinks &links = TtsLinks::instance();
    QStringList opened;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(700, 900), {{"dark", false}});
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    links.openCast = [&](const QString &key) {
        QObject *sheet = findNamed(window, "ttsSettingsSheet");
        opened << key + (sheet && sheet->property("visible").toBool() ? QStringLiteral(" under the sheet") : QString());
    };
    links.notifyChanged();
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsMultiVoice", true}});
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QObject *content = openSettingsSheet(window);
        ASSERT_TRUE(content);
        QObject *row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = findNamed(content, "ttsCastRow")) && row->property("visible").toBool(); }));
        QMetaObject::invokeMethod(row, "clicked");
        ASSERT_TRUE(waitUntil([&] { return opened.size() == round; }));
        EXPECT_EQ(opened.last(), QStringLiteral("local:night-city"));
        EXPECT_TRUE(waitUntil([&] { return !findNamed(window, "ttsSettingsSheet"); }));
    }
    links.openCast = nullptr;
    links.notifyChanged();
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsMultiVoice", false}});
}

// The speech areas' view of the offline voices, with the voices a test installs.
class FakeSpeechSettingsSource final : public SpeechSettingsSource
{
public:
    QList<Model> models;
    QString active;
    QStringList chosen;
    QString voiceKey;
    QString preferredEngine() const override { return QStringLiteral("offline"); }
    QString systemVoiceName() const override { return voiceKey; }
    QString activeModelId() const override { return active; }
    QList<Model> installedModels() const override { return models; }
    void chooseActiveModel(const QString &id) override
    {
        chosen << id;
        active = id;
        emit changed();
    }
};

// The speech settings name the chosen system voice as the voice picker lists it (flag, readable name, the
// language's own name), not by its raw key.
TEST_F(PlayerViewsTest, TheSpeechSettingsNameTheSystemVoiceAsThePickerDoes)
{
    auto made = std::make_unique<FakeSpeechSettingsSource>();
    FakeSpeechSettingsSource *source = made.get();
    scope.scope().set<SpeechSettingsSource>(std::move(made));
    const auto describe = std::exchange(SpeechSettings::describeVoice, SystemVoiceRules::voiceLine);
    struct Cases {
        QString key;
        QString line;
    };
    for (const Cases &c : {Cases{"en-us-x-iol-local|en-US", SystemVoiceRules::voiceLine("en-us-x-iol-local|en-US")},
                           Cases{"English (Caribbean)+Adam|en-029", SystemVoiceRules::voiceLine("English (Caribbean)+Adam|en-029")},
                           Cases{"no locale", "System default"}, Cases{"", "System default"}}) {
        source->voiceKey = c.key;
        EXPECT_EQ(SpeechSettings().systemVoiceLine(), c.line) << c.key.toStdString();
    }
    source->voiceKey = "en-us-x-iol-local|en-US";
    EXPECT_TRUE(SpeechSettings().systemVoiceLine().endsWith(QStringLiteral(" · English")))
        << SpeechSettings().systemVoiceLine().toStdString();
    SpeechSettings::describeVoice = describe;
}

TEST_F(PlayerViewsTest, TheOfflineVoicesAreTilesAndTheAiRowSaysWhatWouldRun)
{
    registerSettingsSheetQml();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    auto made = std::make_unique<FakeSpeechSettingsSource>();
    FakeSpeechSettingsSource *source = made.get();
    const qint64 mb = 1048576;
    source->models = {{"amy", "piper", "Amy", 50 * mb, "en-US"}, {"kai", "kokoro", "Kai", 150 * mb, "en-GB"},
                      {"lea", "piper", "Léa", 63 * mb, "fr-FR"}, {"max", "supertonic", "Max", 99 * mb, "de-DE"}};
    source->active = QStringLiteral("kai");
    scope.scope().set<SpeechSettingsSource>(std::move(made));
    QStringList subtitles;
    for (const QVariant &v : SpeechSettings().offlineVoices())
        subtitles << v.toMap().value("subtitle").toString();
    EXPECT_EQ(subtitles, (QStringList{"en-US · 50.0 MB", "en-GB · 150 MB", "fr-FR · 63.0 MB", "de-DE · 99.0 MB"}));

    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kPlayerWindow, QSize(700, 900));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *content = openSettingsSheet(window);
    ASSERT_TRUE(content);
    QTest::qWait(200);
    settleUntil([&] { return bool(qobject_cast<QQuickItem *>(findNamed(content, "ttsOfflineVoiceTiles"))); });
    auto *tiles = qobject_cast<QQuickItem *>(findNamed(content, "ttsOfflineVoiceTiles"));
    ASSERT_TRUE(tiles);
    EXPECT_TRUE(findNamed(content, "ttsOfflineVoiceList")->property("visible").toBool());
    EXPECT_FALSE(findNamed(content, "ttsEmptyOfflineState")->property("visible").toBool());
    EXPECT_LT(tiles->height(), 220) << "four voices take their natural height";
    saveShot(*window, dir + "/light-700-settings-offline-voices.png");

    // Tapping the active voice writes nothing; another one becomes active.
    auto tap = [&](const char *name) {
        auto *tile = qobject_cast<QQuickItem *>(findNamed(content, name));
        ASSERT_TRUE(tile) << name;
        QTest::mouseClick(window, Qt::LeftButton, {}, tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        QTest::qWait(50);
    };
    tap("ttsVoiceTile_kai");
    EXPECT_TRUE(source->chosen.isEmpty());
    tap("ttsVoiceTile_lea");
    EXPECT_EQ(source->chosen, QStringList{"lea"});
    EXPECT_TRUE(findNamed(content, "ttsVoiceTile_lea")->property("selected").toBool());

    // From five voices on, the tiles scroll inside 220.
    source->models.append({"zoe", "piper", "Zoe", 20 * mb, "en-AU"});
    emit source->changed();
    QTest::qWait(50);
    settleUntil([&] { return qFuzzyCompare(tiles->height(), 220); });
    EXPECT_DOUBLE_EQ(tiles->height(), 220);

    // The AI speaker detection row names what would run.
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsMultiVoice", true}});
    QObject *aiRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (aiRow = findNamed(content, "ttsMultiVoiceAiRow")) && aiRow->property("visible").toBool(); }));
    TtsLinks &links = TtsLinks::instance();
    const QList<std::pair<QString, QString>> cases = {
        {"hosted", "Ondrel AI works out who says each line, a chapter ahead."},
        {"ownKey", "Uses your own AI key to work out who says each line, a chapter ahead. Each chapter is one request on your quota."},
        {"none", "Add your AI key in the AI settings to use this."},
        {"", "Add your AI key in the AI settings to use this."},
    };
    for (const auto &[state, subtitle] : cases) {
        links.aiDetectionState = [state = state] { return state; };
        links.notifyChanged();
        EXPECT_EQ(aiRow->property("subtitle").toString(), subtitle) << state.toStdString();
    }
    links.aiDetectionState = nullptr;
    ReaderPrefsNotifier::instance().update(QVariantMap{{"ttsMultiVoice", false}});
    root.reset();

    // Pictured at three widths in both looks.
    for (const bool dark : {false, true}) {
        for (const int width : {420, 800, 1400}) {
            QQmlEngine shotEngine;
            std::unique_ptr<QObject> shown = showWindow(shotEngine, kPlayerWindow, QSize(width, 900), {{"dark", dark}});
            ASSERT_TRUE(shown);
            auto *shotWindow = qobject_cast<QQuickWindow *>(shown.get());
            ASSERT_TRUE(openSettingsSheet(shotWindow));
            QTest::qWait(250);
            saveShot(*shotWindow, dir + QStringLiteral("/%1-%2-settings-voices.png").arg(dark ? "dark" : "light").arg(width));
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// Speakers as the speech controller publishes them.
void speak(const QString &id, std::optional<QString> portrait, bool inDialogue = true)
{
    VoicePlanHub::instance().setSpeaker(TtsSpeaker{id, id, 1, std::move(portrait), inDialogue});
}

TEST_F(PlayerViewsTest, EachPortraitHoldsTheCoverForSevenHundredMillisecondsAndTheCastLoadsAhead)
{
    QTemporaryDir portraits;
    CharacterPortraitStorage::setRootForTests(portraits.path());
    const auto urlOf = [&](const char *name) { return QUrl::fromLocalFile(CharacterPortraitStorage::pathFor(QString::fromLatin1(name))); };
    auto plan = std::make_shared<ChapterVoicePlan>();
    plan->portraits = {{"ann", "a.png"}, {"bo", "b.png"}, {"cy", "a.png"}, {"dd", "../x.png"}};
    VoicePlanHub::instance().setCurrentPlan(plan);
    CoverPortraitModel model;
    EXPECT_EQ(model.precache(), (QVariantList{urlOf("a.png"), urlOf("b.png")})) << "each portrait once, no unsafe names";
    EXPECT_TRUE(model.portrait().isEmpty());

    speak(QStringLiteral("ann"), QStringLiteral("a.png"));
    EXPECT_EQ(model.portrait(), urlOf("a.png")) << "the first portrait shows at once";
    speak(QStringLiteral("bo"), QStringLiteral("b.png"));
    speak(QStringLiteral("cy"), QStringLiteral("c.png"));
    EXPECT_EQ(model.portrait(), urlOf("a.png")) << "held for 700 ms";
    EXPECT_TRUE(waitUntil([&] { return model.portrait() == urlOf("c.png"); })) << "the last request wins";
    // Narration outside dialogue goes back to the cover; a stored name that is not a bare file name is none.
    speak(QStringLiteral("narrator"), std::nullopt, false);
    EXPECT_TRUE(waitUntil([&] { return model.portrait().isEmpty(); }));
    QTest::qWait(800);
    speak(QStringLiteral("ee"), QStringLiteral("../../etc/passwd"));
    EXPECT_TRUE(model.portrait().isEmpty());

    VoicePlanHub::instance().setCurrentPlan(nullptr);
    EXPECT_TRUE(model.precache().isEmpty());
    VoicePlanHub::instance().setSpeaker(std::nullopt);
    CharacterPortraitStorage::setRootForTests(QString());
}

const QByteArray kCoverWindow = R"(
import QtQuick
import Velmora.Tts
Window {
    visible: true
    width: 300
    height: 300
    color: "#fbf7f0"
    TtsCoverArt { objectName: "cover"; x: 20; y: 20; height: 240; address: ""; accent: "#a8672f" }
}
)";

// The cover's shadow is soft (blurred over 24, 10 below the box, black at 28 %) and e-ink draws none; the speed and
// sleep card above its control casts one too, except with reduced motion. (Drawn by a shader, which the offscreen
// test platform does not run, so the shadows are read, not pictured.)
const QByteArray kShadowWindow = R"(
import QtQuick
import Velmora.Tts
Window {
    visible: true
    width: 400
    height: 400
    color: "#fbf7f0"
    TtsCoverArt { objectName: "cover"; x: 20; y: 20; height: 240; address: ""; accent: "#a8672f" }
    Item { id: anchor; x: 180; y: 340; width: 40; height: 40 }
    function openCard(reduced) { return TtsScreens.showAnchored(anchor, "speed", reduced) }
}
)";

TEST_F(PlayerViewsTest, TheCoverAndTheAnchoredCardCastSoftShadows)
{
    usePlayerQml();
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kShadowWindow, QSize(400, 400));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *cover = findNamed(window->contentItem(), "cover");
    ASSERT_TRUE(cover);
    auto *shadow = qobject_cast<QQuickItem *>(findNamed(cover, "ttsCoverShadow"));
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->property("glowRadius").toDouble(), 24.0) << "blurred over 24, reaching as far";
    EXPECT_EQ(shadow->y(), 10.0);
    EXPECT_EQ(shadow->x(), 0.0);
    EXPECT_EQ(shadow->size(), qobject_cast<QQuickItem *>(cover)->size()) << "as large as the box, not inset";
    const QColor shade = shadow->property("color").value<QColor>();
    EXPECT_EQ(shade.rgb() & 0xffffff, 0u);
    EXPECT_NEAR(shade.alphaF(), 0.28, 0.01);
    cover->setProperty("eink", true);
    EXPECT_FALSE(shadow->isVisible());

    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        QVariant opened;
        QMetaObject::invokeMethod(window, "openCard", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, reduced));
        QPointer<QObject> popup = opened.value<QObject *>();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
        auto *cardShadow = qobject_cast<QQuickItem *>(findNamed(popup->property("background").value<QObject *>(), "ttsPopupShadow"));
        ASSERT_TRUE(cardShadow);
        EXPECT_EQ(cardShadow->isVisible(), !reduced);
        EXPECT_GT(cardShadow->property("glowRadius").toDouble(), 0.0);
        if (!reduced) {
            // A change of the shadow eases over 200 ms rather than snapping.
            popup->setProperty("reducedMotion", true);
            QTest::qWait(80);
            const double midway = cardShadow->opacity();
            EXPECT_GT(midway, 0.0);
            EXPECT_LT(midway, 1.0);
            EXPECT_TRUE(waitUntil([&] { return !cardShadow->isVisible(); }));
        }
        QMetaObject::invokeMethod(popup, "close");
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !popup;
        }));
    }
}

// The cover cross-fades to the speaker's portrait once it has loaded, and back to the cover on a portrait that
// does not load.
TEST_F(PlayerViewsTest, TheCoverCrossFadesToThePortraitAndFallsBackOnAFileThatDoesNotLoad)
{
    registerDesignSystemQml();
    qml_register_types_Velmora_Tts();
    UiSwitches::instance().setAnimationsDisabled(false);
    MessageCollector messages;
    QTemporaryDir portraits;
    CharacterPortraitStorage::setRootForTests(portraits.path());
    QImage face(90, 120, QImage::Format_RGB32);
    face.fill(QColor(0x3a, 0x6e, 0xa5));
    ASSERT_TRUE(face.save(CharacterPortraitStorage::pathFor(QStringLiteral("ann.png"))));
    QFile broken(CharacterPortraitStorage::pathFor(QStringLiteral("bo.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QQmlEngine engine;
    std::unique_ptr<QObject> root = showWindow(engine, kCoverWindow, QSize(300, 300));
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *cover = findNamed(window->contentItem(), "cover");
    QObject *a = findNamed(cover, "ttsCoverLayerA");
    QObject *b = findNamed(cover, "ttsCoverLayerB");
    ASSERT_TRUE(cover && a && b);
    EXPECT_EQ(cover->property("pictureKey").toString(), QStringLiteral("cover"));

    speak(QStringLiteral("ann"), QStringLiteral("ann.png"));
    EXPECT_EQ(cover->property("pictureKey").toString(), QStringLiteral("portrait:ann.png"));
    // The portrait comes in on layer B over 220 ms while the cover stays on A under it.
    ASSERT_TRUE(waitUntil([&] { return cover->property("front").toInt() == 1; }));
    EXPECT_EQ(b->property("key").toString(), QStringLiteral("portrait:ann.png"));
    EXPECT_EQ(a->property("key").toString(), QStringLiteral("cover"));
    EXPECT_LT(b->property("opacity").toDouble(), 1.0) << "cross-fading, not jumping";
    ASSERT_TRUE(waitUntil([&] { return b->property("opacity").toDouble() == 1.0 && a->property("opacity").toDouble() == 0.0; }));
    QTest::qWait(60);
    saveShot(*window, shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots") + "/light-cover-portrait.png");

    // After the hold, a portrait that does not decode leaves the cover showing.
    QTest::qWait(800);
    speak(QStringLiteral("bo"), QStringLiteral("bo.png"));
    ASSERT_TRUE(waitUntil([&] { return cover->property("front").toInt() == 0 && a->property("opacity").toDouble() == 1.0; }));
    EXPECT_EQ(cover->property("pictureKey").toString(), QStringLiteral("cover"));
    EXPECT_EQ(a->property("key").toString(), QStringLiteral("cover"));
    VoicePlanHub::instance().setSpeaker(std::nullopt);
    CharacterPortraitStorage::setRootForTests(QString());
    UiSwitches::instance().setAnimationsDisabled(true);
    // Only the picture that does not decode is reported.
    for (const QString &m : messages.messages())
        EXPECT_TRUE(m.contains(QLatin1String("bo.png"))) << m.toStdString();
}

} // namespace
