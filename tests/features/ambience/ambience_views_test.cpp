// The soundscape's views as a user meets them: the ambience sheet's tabs, switch, volume and tracks (one of them
// downloading from a loopback CDN, one failing), the licence sheet, the pill and the quick rows. With
// VELMORA_AMBIENCE_SHOTS set, the last test pictures them at three widths in the reader's and the application's
// colours, light and dark.
#include "core/config/preference_store.h"
#include "core/database/database_service.h"
#include "core/network/dio_client.h"
#include "core/network/service_endpoints.h"
#include "core/storage/app_paths.h"
#include "core/theme/active_theme.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/ambience/presentation/ambience_rules.h"
#include "features/ambience/ui/ambience_model.h"
#include "features/ambience/ui/ambience_service.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/fake_http_server.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/sheet_sizes.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QFont>
#include <QJSValue>
#include <QQuickWindow>
#include <QTest>

void qml_register_types_Velmora_Ambience();

namespace {

const QByteArray kCatalogue = R"({"tracks":[
  {"id":"sea","file":"sea.m4a","license":"CC0","author":"Shore Recordings","title":"Sea Shore","bytes":3500000},
  {"id":"lofi","file":"lofi.m4a","bed":"music","license":"CC-BY 4.0","author":"Quiet Keys","title":"Lo-fi Study",
   "genre":"Lo-fi","bytes":2200000,"source_url":"https://music.test/lofi"},
  {"id":"broken","file":"broken.m4a","bed":"music","license":"CC0","author":"Nobody","title":"Broken Tape","bytes":1000}
]})";

class AmbienceViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        // In the program's control style, whose buttons would set their texts in capitals.
        registerDesignSystemQml();
        registerReaderSheetsQml();
        qml_register_types_Velmora_Ambience();
    }
    void SetUp() override
    {
        qputenv("VELMORA_AUDIO_OUTPUT", "null");
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
        UiSwitches::instance().setAnimationsDisabled(true);
        cdn.route("GET", "/ambience/catalog-v1.json", [](const FakeHttpRequest &) { return FakeHttpReply::text(kCatalogue); });
        // The music track comes slowly (a download under way), the broken one not at all.
        cdn.route("GET", "/ambience/lofi.m4a", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
        cdn.route("GET", "/ambience/broken.m4a", [](const FakeHttpRequest &) { return FakeHttpReply::empty(404); });
        AppScope::instance().prefs().setString(ServiceEndpoints::kChapterCdnKey, cdn.origin());
        if (!DioClient::instance().isInitialised())
            DioClient::instance().init();
        AmbienceService &service = AmbienceService::instance();
        ASSERT_TRUE(waitUntil([&] { return service.tracks().catalogue().has_value(); }));
    }
    void TearDown() override
    {
        AmbienceService::instance().controller().dispose();
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    QQuickWindow *show(int width, const QByteArray &body = {}, int height = 900)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Theme\nimport Velmora.Ambience\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height)
            + "; visible: true; color: AppColors.background\n"
            "  function open(bed, reader) { AmbienceSheets.showAmbienceSheet(contentItem, bed, reader) }\n"
            "  function openLicense() { AmbienceSheets.showAmbienceLicenseSheet(contentItem, null) }\n"
            + body + "\n}"));
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window, kPatienceMs));
        return window;
    }
    static void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::qWait(60);
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    AmbienceController &controller() { return AmbienceService::instance().controller(); }
    FakeHttpServer cdn;
};

TEST_F(AmbienceViews, TheSheetOpensOnItsBedAndForwardsTheUsersActions)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("music")), Q_ARG(QVariant, true));
    ASSERT_TRUE(waitForShownItem(window, "ambienceSheet"));
    EXPECT_TRUE(waitForShownItem(window, "tab_music"));
    // The music tab opened first: choosing the failing track shows the load failure in its card.
    click(waitForShownItem(window, "track_broken"));
    ASSERT_TRUE(waitUntil([&] { return controller().state().music.error.has_value(); }));
    EXPECT_EQ(*controller().state().music.error, "network");
    QQuickItem *error = waitForShownItem(window, "bedError_music");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->property("text").toString(), "Couldn't play that sound");

    // On the ambient tab the switch starts the first track; a volume off the default offers the reset.
    click(waitForShownItem(window, "tab_ambient"));
    QTest::qWait(100);
    click(waitForShownItem(window, "bedSwitch_ambient"));
    ASSERT_TRUE(waitUntil([&] { return controller().state().ambient.isPlaying; }));
    EXPECT_EQ(controller().state().ambient.trackId, "rain");
    EXPECT_EQ(ReaderPrefsNotifier::instance().state().ambientTrack, "rain");
    runTask(controller().setVolume(AmbienceBed::ambient, 0.26));
    QQuickItem *reset = waitForShownItem(window, "resetVolume_ambient");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->property("text").toString(), "Reset to 25%");
    click(reset);
    ASSERT_TRUE(waitUntil([&] { return std::abs(ReaderPrefsNotifier::instance().state().ambientVolume - 0.25) < 1e-9; }));
    EXPECT_FALSE(findItemByName(sceneRootOf(window), "resetVolume_ambient")->isVisible());
}

// In a low window only the track list scrolls: the bed's card with its name, switch and volume stays in place
// above it.
TEST_F(AmbienceViews, TheTrackListScrollsUnderTheBedsCard)
{
    QQuickWindow *window = show(800, {}, 480);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QString()), Q_ARG(QVariant, true));
    QQuickItem *card = waitForShownItem(window, "bedCard_ambient");
    QQuickItem *last = waitForShownItem(window, "track_cave");
    ASSERT_TRUE(card && last);
    QTest::qWait(250);
    QQuickItem *list = last->parentItem();
    while (list && !list->inherits("QQuickFlickable"))
        list = list->parentItem();
    ASSERT_TRUE(list);
    const qreal room = list->property("contentHeight").toReal() - list->height();
    ASSERT_GT(room, 0) << "the tracks fit: the window is not low enough to scroll";
    const QPointF before = card->mapToScene(QPointF(0, 0));
    list->setProperty("contentY", room);
    QTest::qWait(50);
    EXPECT_EQ(card->mapToScene(QPointF(0, 0)), before);
    EXPECT_GE(last->mapToScene(QPointF(0, last->height())).y(), card->mapToScene(QPointF(0, card->height())).y());
}

// Opened from the settings in the application's colours, the sheet keeps them under the licence sheet it opens
// (and after it closes); the dialog is in its colours with round corners; "Done" reads as the catalogue writes
// it.
TEST_F(AmbienceViews, TheSheetKeepsItsColoursUnderTheLicenceSheet)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QString()), Q_ARG(QVariant, false));
    QQuickItem *sheet = waitForShownItem(window, "ambienceSheet");
    ASSERT_TRUE(sheet);
    const auto colourOf = [](QQuickItem *content, const char *role) {
        const QVariant c = content->property("c");
        return c.metaType() == QMetaType::fromType<QJSValue>() ? c.value<QJSValue>().property(role).toVariant().value<QColor>()
                                                                : c.toMap().value(role).value<QColor>();
    };
    const auto popupColour = [](QQuickItem *content, const char *name) {
        for (QQuickItem *p = content; p; p = p->parentItem())
            if (QObject *popup = p->property("sheetPopup").value<QObject *>())
                return popup->property(name).value<QColor>();
        return QColor();
    };
    const auto popupFill = [&](QQuickItem *content) { return popupColour(content, "backgroundColor"); };
    const QColor appBackground = colourOf(sheet, "bg");
    ASSERT_TRUE(appBackground.isValid());
    EXPECT_EQ(popupFill(sheet), appBackground);
    // The centred dialog, two thirds of the window high, its corners round: nothing in it paints over them.
    QObject *popup = sheetShowing(sheet);
    EXPECT_EQ(offCentre(popup), "");
    EXPECT_NEAR(popup->property("height").toReal(), std::round(0.66 * popup->property("roomHeight").toReal()), 1);
    QTest::qWait(250);
    const QImage shot = window->grabWindow();
    const QPoint corner(int(popup->property("x").toReal()) + 1, int(popup->property("y").toReal()) + 1);
    EXPECT_NE(shot.pixelColor(corner), appBackground) << "a square corner";
    EXPECT_EQ(shot.pixelColor(corner + QPoint(6, 30)), appBackground);
    QQuickItem *done = findItemByName(sheet, "doneButton");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->property("font").value<QFont>().capitalization(), QFont::MixedCase);

    click(findItemByName(sheet, "licenseButton"));
    QQuickItem *licence = waitForShownItem(window, "ambienceLicenseSheet");
    ASSERT_TRUE(licence);
    EXPECT_FALSE(sheet->property("readerPalette").toBool());
    EXPECT_EQ(colourOf(sheet, "bg"), appBackground);
    EXPECT_EQ(colourOf(licence, "bg"), appBackground);
    EXPECT_EQ(popupFill(licence), appBackground);
    click(findItemByName(licence, "doneButton"));
    ASSERT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "ambienceLicenseSheet"); }));
    EXPECT_EQ(colourOf(sheet, "bg"), appBackground);
}

TEST_F(AmbienceViews, ThePillNamesWhatPlaysAndStopsEverything)
{
    QQuickWindow *window = show(800, "  AmbienceMiniIndicator { location: '/library'; anchors.right: parent.right; anchors.bottom: parent.bottom }");
    ASSERT_TRUE(window);
    QQuickItem *pill = findItemByName(sceneRootOf(window), "ambiencePill");
    ASSERT_TRUE(pill);
    EXPECT_FALSE(pill->isVisible());
    // Only the music bed on, its track downloading: the pill reads its credit title.
    auto choosing = controller().selectTrack(AmbienceBed::music, QStringLiteral("lofi"));  // the download hangs
    ASSERT_TRUE(controller().state().music.enabled);
    ASSERT_TRUE(waitUntil([&] { return pill->isVisible(); }));
    EXPECT_EQ(findItemByName(pill, "ambiencePillText")->property("text").toString(), "Lo-fi Study");
    ASSERT_TRUE(waitUntil([&] { return controller().state().music.isLoading; }));
    // In a web novel's reader the pill gives way to the speech bar only while speech is active.
    EXPECT_TRUE(ambienceIndicatorShown(controller().state(), "/novel/n1/reader/3", TtsStatus::idle));
    EXPECT_FALSE(ambienceIndicatorShown(controller().state(), "/novel/n1/reader/3", TtsStatus::paused));
    EXPECT_TRUE(ambienceIndicatorShown(controller().state(), "/book/b1?c=2", TtsStatus::playing));
    click(findItemByName(pill, "ambiencePillStop"));
    ASSERT_TRUE(waitUntil([&] { return !pill->isVisible(); }));
    EXPECT_TRUE(waitUntil([] { return !ReaderPrefsNotifier::instance().state().musicEnabled; }));
    EXPECT_FALSE(controller().state().music.enabled);
}

TEST_F(AmbienceViews, QuickRowsSwitchBedsAndTheLicenceListNamesEveryTrack)
{
    // Given the colours of the sheet they stand in (the reader's, over the reader), the rows are drawn in them.
    QQuickWindow *window = show(420, "  AmbienceQuickRows { width: parent.width; colors: ({ text: '#102030', textSecondary: '#405060', accent: '#a01010' }) }");
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForShownItem(window, "quickRow_ambient"));
    ASSERT_TRUE(waitForShownItem(window, "quickRow_music"));
    EXPECT_EQ(findItemByName(sceneRootOf(window), "quickTitle_ambient")->property("color").value<QColor>(), QColor("#102030"));
    // With no track chosen the ambient row leads with the eco leaf in its outlined face: the glyph's contour.
    QQuickItem *leaf = findItemByName(sceneRootOf(window), "quickIcon_ambient");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->property("name").toString(), QStringLiteral("eco"));
    EXPECT_TRUE(leaf->property("drawnOutlined").toBool());
    QQuickItem *contour = findItemByName(leaf, "glyphContour");
    ASSERT_TRUE(contour);
    EXPECT_TRUE(contour->isVisible());
    EXPECT_FALSE(findItemByName(leaf, "glyphFilled")->isVisible());
    EXPECT_FALSE(contour->property("contourBounds").toRectF().isEmpty()) << "the icon font draws the leaf";
    click(waitForShownItem(window, "quickSwitch_ambient"));
    ASSERT_TRUE(waitUntil([&] { return controller().state().ambient.enabled; }));
    // A built-in track leads its row in its outlined face.
    runTask(controller().selectTrack(AmbienceBed::ambient, QStringLiteral("rain")));
    QQuickItem *icon = findItemByName(sceneRootOf(window), "quickIcon_ambient");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(waitUntil([&] { return icon->property("name").toString() == QStringLiteral("water_drop"); }));
    EXPECT_TRUE(icon->property("drawnOutlined").toBool());
    QMetaObject::invokeMethod(window, "openLicense");
    ASSERT_TRUE(waitForShownItem(window, "ambienceLicenseSheet"));
    AmbienceModel model;
    const QVariantList rows = model.licenses();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[6].toMap()["title"], "Sea Shore");
    EXPECT_EQ(rows[7].toMap()["line"], QString::fromUtf8("CC-BY 4.0 \u2014 Quiet Keys"));
    EXPECT_FALSE(model.openSource(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(model.openSource(QStringLiteral("javascript:alert(1)")));
}

// A track that is loading with no download fraction shows a turning ring 18 across with a stroke of 2 (the
// quick rows' ring is 16 across); a known fraction shows the progress ring instead.
TEST_F(AmbienceViews, ALoadingTrackShowsAThinRingOfItsSize)
{
    QQuickWindow *window = show(420, "  AmbienceTrackRow { objectName: 'row'; width: parent.width; c: ({ text: '#102030', textSecondary: '#405060', accent: '#a01010', divider: '#cccccc' })\n"
                                     "    track: ({ id: 'rain', label: 'Gentle rain', subtitle: 'Nature', icon: 'water_drop', loading: true, progress: -1, selected: true, playing: false }) }\n"
                                     "  AmbienceQuickRows { y: 80; width: parent.width }");
    ASSERT_TRUE(window);
    QQuickItem *row = findItemByName(sceneRootOf(window), "row");
    ASSERT_TRUE(row);
    QQuickItem *spinner = findItemByName(row, "trackSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_DOUBLE_EQ(spinner->width(), 18);
    EXPECT_DOUBLE_EQ(spinner->property("strokeWidth").toDouble(), 2);
    EXPECT_EQ(spinner->property("color").value<QColor>(), QColor("#a01010"));
    row->setProperty("track", QVariantMap{{"id", "rain"}, {"label", "Gentle rain"}, {"subtitle", "Nature"}, {"icon", "water_drop"},
                                           {"loading", true}, {"progress", 0.4}, {"selected", true}, {"playing", false}});
    EXPECT_FALSE(spinner->isVisible());
    // The music track's download hangs: its quick row turns its own ring while it loads.
    auto choosing = controller().selectTrack(AmbienceBed::music, QStringLiteral("lofi"));
    QQuickItem *quick = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (quick = findItemByName(sceneRootOf(window), "quickSpinner_music")) && quick->isVisible(); }));
    EXPECT_DOUBLE_EQ(quick->width(), 16);
    EXPECT_DOUBLE_EQ(quick->property("strokeWidth").toDouble(), 2);
}

// Pictures of the sheets, the pill and the quick rows (only with VELMORA_AMBIENCE_SHOTS set; run under xvfb-run).
TEST_F(AmbienceViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_AMBIENCE_SHOTS"))
        GTEST_SKIP() << "VELMORA_AMBIENCE_SHOTS not set";
    const QString dir = shotDirectory("VELMORA_AMBIENCE_SHOTS", QStringLiteral("ambience-shots"));
    runTask(controller().selectTrack(AmbienceBed::ambient, QStringLiteral("forest")));
    runTask(controller().setVolume(AmbienceBed::ambient, 0.4));
    runTask(controller().commitVolume(AmbienceBed::ambient));
    auto downloading = controller().selectTrack(AmbienceBed::music, QStringLiteral("lofi"));  // stays downloading
    for (const char *look : {"light", "dark"}) {
        const bool dark = QByteArray(look) == "dark";
        runTask(ReaderPrefsNotifier::instance().updatePrefs([dark](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.theme = dark ? QStringLiteral("dark") : QStringLiteral("sepia");
            return next;
        }));
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        EXPECT_TRUE(waitUntil([] { return ActiveTheme::instance().shownColors() == ActiveTheme::instance().theme().colors; }));
        for (int width : {420, 800, 1400}) {
            for (const bool reader : {true, false}) {
                QQuickWindow *window = show(width, "  AmbienceMiniIndicator { location: '/library'; anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.bottomMargin: 8 }\n"
                                                   "  AmbienceQuickRows { width: Math.min(parent.width - 32, 480); x: 16; y: 16 }");
                ASSERT_TRUE(window);
                const QString palette = reader ? "reader" : "app";
                for (const char *bed : {"ambient", "music"}) {
                    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QString::fromLatin1(bed)), Q_ARG(QVariant, reader));
                    ASSERT_TRUE(waitForShownItem(window, "ambienceSheet"));
                    QTest::qWait(250);
                    saveShot(*window, QStringLiteral("%1/sheet-%2-%3-%4-%5.png").arg(dir, bed, palette, look).arg(width));
                    QTest::keyClick(window, Qt::Key_Escape);
                    QTest::qWait(150);
                }
                if (!reader) {
                    // The window with the pill and the rows, then the licence sheet.
                    QTest::qWait(150);
                    saveShot(*window, QStringLiteral("%1/pill-rows-%2-%3.png").arg(dir, look).arg(width));
                    QMetaObject::invokeMethod(window, "openLicense");
                    ASSERT_TRUE(waitForShownItem(window, "ambienceLicenseSheet"));
                    QTest::qWait(250);
                    saveShot(*window, QStringLiteral("%1/license-%2-%3.png").arg(dir, look).arg(width));
                    QTest::keyClick(window, Qt::Key_Escape);
                    QTest::qWait(150);
                }
                objects.pop_back();
            }
        }
    }
    // Over the reader the sheet keeps the reader's light or dark even where the application shows the other one
    // (a light page under a dark application, a dark one under a light one), switches included; at short heights.
    for (const char *look : {"light", "dark"}) {
        const bool dark = QByteArray(look) == "dark";
        runTask(ReaderPrefsNotifier::instance().updatePrefs([look](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.theme = QString::fromLatin1(look);
            return next;
        }));
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Light : AppThemeModeNotifier::Dark);
        EXPECT_TRUE(waitUntil([] { return ActiveTheme::instance().shownColors() == ActiveTheme::instance().theme().colors; }));
        for (const bool on : {true, false}) {
            auto switching = controller().setEnabled(AmbienceBed::ambient, on);
            ASSERT_TRUE(waitUntil([&] { return controller().state().ambient.enabled == on; }));
            for (int width : {420, 800}) {
                QQuickWindow *window = show(width, {}, 600);
                ASSERT_TRUE(window);
                QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("ambient")), Q_ARG(QVariant, true));
                ASSERT_TRUE(waitForShownItem(window, "ambienceSheet"));
                QTest::qWait(250);
                saveShot(*window, QStringLiteral("%1/sheet-%2-under-app-%3-%4-%5x600.png")
                                      .arg(dir, look, dark ? "light" : "dark", on ? "on" : "off").arg(width));
                objects.pop_back();
            }
        }
    }
    // A failed track: its card shows the failure.
    runTask(controller().selectTrack(AmbienceBed::music, QStringLiteral("broken")));
    ASSERT_TRUE(waitUntil([&] { return controller().state().music.error.has_value(); }));
    for (int width : {420, 1400}) {
        QQuickWindow *window = show(width);
        ASSERT_TRUE(window);
        QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("music")), Q_ARG(QVariant, true));
        ASSERT_TRUE(waitForShownItem(window, "ambienceSheet"));
        QTest::qWait(250);
        saveShot(*window, QStringLiteral("%1/failed-music-dark-%2.png").arg(dir).arg(width));
        objects.pop_back();
    }
}

}  // namespace
