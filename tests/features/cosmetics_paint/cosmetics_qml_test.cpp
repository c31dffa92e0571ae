#include "features/cosmetics/painting/author_name.h"
#include "features/cosmetics/painting/cosmetic_frame_view.h"
#include "features/cosmetics/painting/cosmetic_motion.h"
#include "features/cosmetics/painting/cosmetics_slot.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/clocks/name_effect_clock.h"

#include "core/state/app_scope.h"
#include "support/avatar_art_cdn.h"
#include "support/inline_window.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

void qml_register_types_Velmora_Cosmetics();

namespace {

TEST(CosmeticMotion, StandsStillUnlessEverythingAllowsIt)
{
    const auto allowedMotion = [](CosmeticMotion &m) {
        m.setAnimates(true);
        m.setFrameRate(30);
        m.setLevel("full");
    };
    CosmeticMotion motion;
    allowedMotion(motion);
    EXPECT_TRUE(motion.moving());
    EXPECT_TRUE(motion.wantsClock());
    motion.setActiveSeconds(1.6);
    EXPECT_DOUBLE_EQ(motion.phase(), 0.5);
    motion.setActiveSeconds(-1);  // paused clock
    EXPECT_DOUBLE_EQ(motion.phase(), -1);

    // Each of these stops it, and it then wants no clock.
    const std::vector<std::function<void(CosmeticMotion &)>> stoppers = {
        [](CosmeticMotion &m) { m.setAnimates(false); }, [](CosmeticMotion &m) { m.setFrameRate(0); },
        [](CosmeticMotion &m) { m.setLevel("lite"); },    [](CosmeticMotion &m) { m.setLevel(""); },
        [](CosmeticMotion &m) { m.setSuppressed(true); }, [](CosmeticMotion &m) { m.setReduceMotion(true); },
        [](CosmeticMotion &m) { m.setAccessibleNavigation(true); }};
    for (const auto &stop : stoppers) {
        CosmeticMotion m;
        allowedMotion(m);
        stop(m);
        EXPECT_TRUE(m.still());
        EXPECT_FALSE(m.wantsClock());
        m.setActiveSeconds(1);
        EXPECT_DOUBLE_EQ(m.phase(), -1);
    }

    // A seventh holder has no full slot: still unless featured, and it keeps wanting a slot.
    CosmeticMotion seventh;
    allowedMotion(seventh);
    seventh.setFullSlot(false);
    EXPECT_TRUE(seventh.still());
    EXPECT_TRUE(seventh.wantsClock());
    seventh.setFeatured(true);
    EXPECT_TRUE(seventh.moving());
    // A hidden tab lets the slot go.
    seventh.setTickersEnabled(false);
    EXPECT_FALSE(seventh.wantsClock());
}

TEST(CosmeticsQml, TheItemsComposeInQml)
{
    qml_register_types_Velmora_Cosmetics();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Cosmetics
        Item {
            property alias frame: frame
            property alias name: name
            property alias motion: motion
            CosmeticMotion { id: motion; animates: frame.moves; frameRate: 30; level: "full"; activeSeconds: 0.8 }
            CosmeticFrameView {
                id: frame; width: 40; height: 40; frameId: "frame_pro_ember"; spriteSteps: 64
                still: motion.still; phase: motion.phase
            }
            AuthorName { id: name; nickname: "Velmora"; effectId: "nameplate"; showPlate: true }
        }
    )", QUrl("qrc:/test/Inline.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *frame = root->property("frame").value<CosmeticFrameView *>();
    auto *name = root->property("name").value<AuthorName *>();
    ASSERT_TRUE(frame && name);
    EXPECT_DOUBLE_EQ(frame->phase(), 0.25);
    EXPECT_FALSE(frame->still());
    EXPECT_DOUBLE_EQ(frame->discInset(), 0.17);
    EXPECT_GT(name->implicitWidth(), 0);
    EXPECT_EQ(name->drawnLevel(), "full");
}

// A holographic name follows the scroll of the list it stands in (its sheen moves with the scroll); a name of
// another effect does not listen.
TEST(CosmeticsQml, AHolographicNameFollowsItsListsScroll)
{
    qml_register_types_Velmora_Cosmetics();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Cosmetics
        Flickable {
            property alias holo: holo
            property alias plate: plate
            width: 200; height: 100; contentHeight: 1000
            Column {
                AuthorName { id: holo; nickname: "Velmora"; effectId: "holographic" }
                AuthorName { id: plate; nickname: "Velmora"; effectId: "nameplate" }
            }
        }
    )", QUrl("qrc:/test/Inline.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *holo = root->property("holo").value<AuthorName *>();
    auto *plate = root->property("plate").value<AuthorName *>();
    ASSERT_TRUE(holo && plate);
    root->setProperty("contentY", 120.0);
    EXPECT_DOUBLE_EQ(holo->scrollOffset(), 120.0);
    EXPECT_DOUBLE_EQ(plate->scrollOffset(), 0.0);
    // Switched to another effect it stops following; back to holographic it picks the scroll up again.
    holo->setEffectId(QStringLiteral("ember"));
    root->setProperty("contentY", 300.0);
    EXPECT_DOUBLE_EQ(holo->scrollOffset(), 120.0);
    holo->setEffectId(QStringLiteral("holographic"));
    EXPECT_DOUBLE_EQ(holo->scrollOffset(), 300.0);
}

// A row of comment headers, decorated: frames round avatar discs (every other one with avatar art from the
// loopback CDN) and names with effects, at three widths, on the light and the dark theme. Pictures in
// $VELMORA_COSMETICS_SHOTS.
TEST(CosmeticsQml, DecoratedHeadersPictured)
{
    qml_register_types_Velmora_Cosmetics();
    TempDataDir data;
    ScopedAppScope scope;
    AvatarArtCdn cdn;
    const QString dir = shotDirectory("VELMORA_COSMETICS_SHOTS", "cosmetics_shots");
    for (bool dark : {false, true}) {
        for (int width : {420, 800, 1400}) {
            QByteArray qml = R"(
                import QtQuick
                import Velmora.Cosmetics
                Window {
                    color: DARK ? "#1c1b1f" : "#f7f3ee"
                    Flow {
                        anchors.fill: parent; anchors.margins: 12; spacing: 14
                        Repeater {
                            model: [["frame_pro_gilded", "liquid_gold", "dragon"], ["frame_xmas_2026", "holographic", ""],
                                    ["frame_champion", "nameplate", "santa"], ["frame_lantern", "lantern", ""],
                                    ["frame_pro_ember", "ember", "ghost"], ["frame_pro_frost", "frost", ""],
                                    ["frame_hanami_2027", "sakura", "snowman"], ["frame_pro_aurora", "aurora_veil", ""],
                                    ["frame_starfield", "celestial", "bat"], ["frame_pro_eclipse", "eclipse", ""],
                                    ["frame_halloween_2027", "storm", "jack_o_lantern"], ["frame_ink_wash", "ink_bloom", ""]]
                            Row {
                                spacing: 8
                                Item {
                                    width: 44; height: 44
                                    Rectangle {
                                        anchors.centerIn: parent; width: 44 * (1 - 2 * frame.discInset); height: width
                                        radius: width / 2; color: DARK ? "#4a4458" : "#d0c4b8"
                                    }
                                    AvatarArt {
                                        anchors.centerIn: parent; width: 44 * (1 - 2 * frame.discInset); height: width
                                        avatarId: modelData[2]; visible: ready
                                    }
                                    CosmeticFrameView {
                                        id: frame; anchors.fill: parent; frameId: modelData[0]; dark: DARK; phase: 0.3
                                    }
                                }
                                AuthorName {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: implicitWidth; height: implicitHeight
                                    nickname: "Reader " + index; effectId: modelData[1]; dark: DARK
                                    color: DARK ? "white" : "black"; activeSeconds: 1.7; userId: ""
                                }
                            }
                        }
                    }
                }
            )";
            qml.replace("DARK", dark ? "true" : "false");
            InlineWindow shown = InlineWindow::show(qml, width, 300);
            ASSERT_TRUE(shown.window);
            ASSERT_TRUE(AvatarArtCdn::shown(*shown.window));
            const QImage shot = shown.window->grabWindow();
            ASSERT_FALSE(shot.isNull());
            if (shotsWanted())
                EXPECT_TRUE(shot.save(QStringLiteral("%1/headers_%2_%3.png").arg(dir, dark ? "dark" : "light").arg(width)));
        }
    }
}

} // namespace

// A name counts as seen only where a window shows it: not outside a list that clips it, not without a window.
TEST(CosmeticsQml, ANameIsInViewOnlyWhereItsClippingListShowsIt)
{
    qml_register_types_Velmora_Cosmetics();
    InlineWindow shown = InlineWindow::show(R"(
        import QtQuick
        import Velmora.Cosmetics
        Window {
            property alias list: list
            property alias first: first
            property alias below: below
            Flickable {
                id: list
                width: 200; height: 100; contentHeight: 1000; clip: true
                AuthorName { id: first; y: 10; width: 150; nickname: "Velmora"; effectId: "ember" }
                AuthorName { id: below; y: 400; width: 150; nickname: "Ondrel"; effectId: "ember" }
            }
        }
    )", 300, 300);
    ASSERT_TRUE(shown.window);
    auto *first = shown.root->property("first").value<AuthorName *>();
    auto *below = shown.root->property("below").value<AuthorName *>();
    ASSERT_TRUE(first && below);
    EXPECT_TRUE(first->inView());
    // Inside the window, but past the list's clip.
    EXPECT_FALSE(below->inView());
    shown.root->property("list").value<QObject *>()->setProperty("contentY", 380.0);
    EXPECT_FALSE(first->inView());
    EXPECT_TRUE(below->inView());
    AuthorName loose;
    EXPECT_FALSE(loose.inView());
}

// Eight holders of the names clock that report no paints go off screen after two ticks, and the ninth holder
// then animates fully; holders that are not paint-tracked keep their slots however long they do not paint.
TEST(CosmeticsQml, NameSlotsThatStopPaintingGiveTheirFullSlotsAway)
{
    ScopedAppScope scope;
    for (const bool tracked : {false, true}) {
        std::vector<std::unique_ptr<CosmeticsSlot>> holders;
        for (int i = 0; i < 9; ++i) {
            auto slot = std::make_unique<CosmeticsSlot>();
            slot->setNames(true);
            slot->setTracksPaint(tracked && i < 8);
            slot->setWanted(true);
            holders.push_back(std::move(slot));
        }
        ASSERT_TRUE(waitUntil([&] { return holders.back()->holding(); })) << tracked;
        NameEffectClock &clock = CosmeticsClocks::instance().nameEffectClock();
        if (!tracked) {
            EXPECT_FALSE(holders.back()->fullSlot());
            // Well past the two ticks after which a silent tracked holder counts as off screen.
            const qint64 from = clock.tickCount();
            ASSERT_TRUE(waitUntil([&] { return clock.tickCount() >= from + 6; }, 3 * 6500));
            EXPECT_FALSE(holders.back()->fullSlot());
            continue;
        }
        EXPECT_TRUE(waitUntil([&] { return holders.back()->fullSlot(); }, 3 * 6500)) << "the ninth holder";
        // One of the eight paints again: it takes its slot back, and the ninth is the ninth once more.
        EXPECT_TRUE(waitUntil([&] {
            for (int i = 0; i < 8; ++i)
                holders[i]->markPainted();
            return !holders.back()->fullSlot();
        }, 3 * 6500));
    }
}
