// The wardrobe's two tabs and the name-effect picker at three widths in the light and dark palettes, over a
// catalogue and a profile of the test's own, with avatar art served by a loopback CDN; the tiles as keyboard
// and screen-reader stops. Fails on any QML warning. Pictures go to $VELMORA_COSMETICS_UI_SHOTS (else
// "cosmetics_ui_shots" beside the test program).

#include "support/drawn_text.h"
#include "app/qml_modules.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/ui/wardrobe_model.h"
#include "features/settings/seams/community_profile.h"
#include "shared/components/ui_switches.h"
#include "support/avatar_art_cdn.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/quick_clicks.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FakeProfileSource : public CommunityProfileSource
{
public:
    Status status() const override { return Status::loaded; }
    CommunityProfile profile() const override
    {
        return {QStringLiteral("Mirelle"), QStringLiteral("🦊"), {}, QStringLiteral("liquid_gold")};
    }
};

QByteArray windowWith(const QByteArray &body)
{
    return R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Cosmetics.Ui
ApplicationWindow {
    color: AppColors.background
    )" + body + R"(
}
)";
}

const int kWidths[] = {420, 800, 1400};

class CosmeticsUiViewsTest : public ::testing::Test
{
protected:
    CosmeticsUiViewsTest()
    {
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        AppAuthState member;
        member.loaded = true;
        member.isGuest = false;
        member.userId = QStringLiteral("u1");
        AccountStateSource::instance().setState(member);
        m_scope.scope().set<CommunityProfileSource>(std::make_unique<FakeProfileSource>());
    }

    static CosmeticsCatalog catalog()
    {
        const CosmeticIds &ids = cosmeticIds();
        QList<CosmeticItem> items;
        for (const QString &id : knownFrameIds())
            items.append({id, CosmeticKind::frame});
        QList<AvatarSet> sets;
        for (const QString &setId : ids.sets.order) {
            const QStringList members = ids.sets.values.value(setId);
            for (const QString &id : members)
                items.append({id, CosmeticKind::avatar});
            sets.append({setId, members});
        }
        return CosmeticsCatalog(items, sets);
    }

    // A profile with the given worn frame and avatar, and the wardrobe's catalogue, in a model that has loaded.
    static bool loadWardrobe(WardrobeModel &model, std::optional<QString> frame, std::optional<QString> avatar)
    {
        Profile profile;
        profile.userId = QStringLiteral("u1");
        profile.nickname = QStringLiteral("Mirelle");
        profile.avatarEmoji = QStringLiteral("🦊");
        profile.shownFrame = frame;
        profile.shownAvatar = avatar;
        model.setProfileReader([profile] { return std::optional<Profile>(profile); });
        const CosmeticsCatalog answer = catalog();
        model.setCatalogLoader([answer]() -> QCoro::Task<CosmeticsCatalog> { co_return answer; });
        model.reload();
        return waitUntil([&] { return model.state() == QStringLiteral("data"); });
    }

    // The model of a shown wardrobe, loaded with a worn pearls frame and no avatar; null when it did not load.
    static WardrobeModel *loadedWardrobe(InlineWindow &s)
    {
        auto *model = s.window ? s.root->findChild<WardrobeModel *>() : nullptr;
        return model && loadWardrobe(*model, QStringLiteral("frame_pearls"), std::nullopt) ? model : nullptr;
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    // Every avatar's art comes from the loopback CDN.
    AvatarArtCdn m_cdn;
    QString m_dir = shotDirectory("VELMORA_COSMETICS_UI_SHOTS", "cosmetics_ui_shots");
};

} // namespace

TEST_F(CosmeticsUiViewsTest, WardrobeTabs)
{
    MessageCollector messages;
    for (const int width : kWidths) {
        InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), width, 900);
        ASSERT_TRUE(s.window);
        auto *model = s.root->findChild<WardrobeModel *>();
        ASSERT_TRUE(model);
        ASSERT_TRUE(loadWardrobe(*model, QStringLiteral("frame_pearls"), QStringLiteral("ghost")));
        model->tryOn(QStringLiteral("frame_ivy"));
        QTest::qWait(300);
        settleUntil([&] { return AvatarArtCdn::shown(*s.window); });
        ASSERT_TRUE(AvatarArtCdn::shown(*s.window)) << "the header's worn avatar shows its art";
        QObject *status = findNamed(s.window->contentItem(), "wardrobeStatus");
        ASSERT_TRUE(status);
        // The status fades its new text in, which a busy machine may still be drawing.
        EXPECT_TRUE(waitUntil(
            [&] { return status->property("text").toString().startsWith(QStringLiteral("Trying: ")); }))
            << status->property("text").toString().toStdString();
        saveThemeShots(*s.window, m_dir, "wardrobe", "frames", width, 400);
        model->stopTrying();
        model->setAvatarTab(true);
        QTest::qWait(300);
        settleUntil([&] { return AvatarArtCdn::shown(*s.window); });
        ASSERT_TRUE(AvatarArtCdn::shown(*s.window)) << "every avatar tile shows its art";
        // The avatars' grid has at most six columns.
        QObject *yours = findNamed(s.window->contentItem(), "wardrobeYours");
        ASSERT_TRUE(yours);
        EXPECT_EQ(yours->property("columns").toInt(), width >= 800 ? 6 : 4);
        saveThemeShots(*s.window, m_dir, "wardrobe", "avatars", width, 400);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(CosmeticsUiViewsTest, NameEffectPicker)
{
    MessageCollector messages;
    for (const int width : kWidths) {
        InlineWindow s = InlineWindow::show(windowWith("NameEffectPickerSheet { anchors.fill: parent }"), width, 900);
        ASSERT_TRUE(s.window);
        QTest::qWait(300);
        settleUntil([&] { return findNamed(s.window->contentItem(), "effectTile_storm"); });
        EXPECT_TRUE(findNamed(s.window->contentItem(), "effectTile_storm"));
        // Each tile is one button named by its effect, with nothing inside announced apart.
        for (const char *id : {"none", "storm", "ink_bloom"}) {
            auto *tile = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), (QByteArray("effectTile_") + id).constData()));
            ASSERT_TRUE(tile) << id;
            QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(tile);
            ASSERT_TRUE(a11y) << id;
            EXPECT_EQ(a11y->role(), QAccessible::Button) << id;
            EXPECT_EQ(a11y->childCount(), 0) << id;
        }
        // The preview shows the reader's emoji as their comments draw it: an author avatar disc of 28.
        QObject *avatar = findNamed(s.window->contentItem(), "nameEffectPreviewAvatar");
        ASSERT_TRUE(avatar);
        EXPECT_EQ(avatar->property("size").toReal(), 28.0);
        EXPECT_EQ(avatar->property("emoji").toString(), QStringLiteral("🦊"));
        saveThemeShots(*s.window, m_dir, "picker", "effects", width, 400);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// Opened from the account screen, the picker is a centred dialog on the desktop, not a sheet on the bottom edge.
TEST_F(CosmeticsUiViewsTest, TheNameEffectPickerOpensAsACentredDialog)
{
    InlineWindow s = InlineWindow::show(windowWith(R"(
    property var sheet: null
    Component.onCompleted: sheet = NameEffectPicker.open(contentItem)
    )"), 1200, 900);
    ASSERT_TRUE(s.window);
    QObject *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = s.root->property("sheet").value<QObject *>()) && sheet->property("opened").toBool(); }));
    EXPECT_FALSE(sheet->property("draggable").toBool());
    ASSERT_TRUE(waitUntil([&] { return findNamed(s.window->contentItem(), "effectTile_storm"); }));
    auto *popupItem = qobject_cast<QQuickItem *>(sheet->property("contentItem").value<QObject *>());
    ASSERT_TRUE(popupItem);
    const QRectF box = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
    EXPECT_NEAR(box.center().x(), 600, 2);
    EXPECT_LT(box.bottom(), 900 - 8) << "it stands clear of the window's bottom edge";
    // The picker opens at 86 % of the window's height (the phone's sheet starts there), whatever its content.
    const qreal room = sheet->property("roomHeight").toReal();
    ASSERT_GT(room, 0);
    EXPECT_NEAR(popupItem->height(), std::round(room * 0.86), 1.5);
}

namespace {
QString tileId(QQuickItem *item)
{
    const QString name = item ? item->objectName() : QString();
    return name.startsWith(QStringLiteral("wardrobeTile_")) ? name.mid(13) : QString();
}

// The tile ids of a grid's tiles as the model lists them ("none" for the None tile).
QStringList idsOf(const QVariantList &tiles)
{
    QStringList ids;
    for (const QVariant &tile : tiles) {
        const QString id = tile.toMap().value(QStringLiteral("id")).toString();
        ids.append(id.isEmpty() ? QStringLiteral("none") : id);
    }
    return ids;
}
} // namespace

// A tile's preview, caption and foot line sit centred in the tile, whose height the grid may stretch past them
// (every avatar tile: the cell is taller than its preview).
TEST_F(CosmeticsUiViewsTest, TileContentIsCentredInItsTile)
{
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 800, 900);
    ASSERT_TRUE(s.window);
    auto *model = s.root->findChild<WardrobeModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(loadWardrobe(*model, QStringLiteral("frame_pearls"), std::nullopt));
    for (const bool avatars : {false, true}) {
        SCOPED_TRACE(avatars ? "avatars" : "frames");
        model->setAvatarTab(avatars);
        QTest::qWait(100);
        auto *tile = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeTile_none"));
        ASSERT_TRUE(tile);
        auto *content = qobject_cast<QQuickItem *>(findNamed(tile, "wardrobeTileContent"));
        ASSERT_TRUE(content);
        EXPECT_LE(content->height() + 18, tile->height() + 0.5);
        EXPECT_NEAR(content->y() + content->height() / 2, 10 + (tile->height() - 18) / 2, 0.5);
        if (avatars)
            EXPECT_GT(tile->height() - 18 - content->height(), 20) << "the avatar cell is taller than its preview";
    }
}

// A selectable tile's whole look follows its selection over the tile's time, the border's width as well as its
// colours: the wardrobe tile's border over 160 ms and its fill over 200 ms, the name-effect card over 140 ms.
TEST_F(CosmeticsUiViewsTest, ATilesBorderWidthFollowsItsSelectionOverTheLooksTime)
{
    struct Case {
        const char *screen;
        const char *tile;
        QStringList animations;
    };
    const Case cases[] = {
        {"WardrobeScreen", "wardrobeTile_none",
         {"QQuickNumberAnimation/160", "QQuickColorAnimation/160", "QQuickColorAnimation/200"}},
        {"NameEffectPickerSheet", "effectTile_none",
         {"QQuickNumberAnimation/140", "QQuickColorAnimation/140", "QQuickColorAnimation/140"}},
    };
    UiSwitches::instance().setAnimationsDisabled(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        InlineWindow s = InlineWindow::show(windowWith(QByteArray(c.screen) + " { anchors.fill: parent }"), 800, 900);
        ASSERT_TRUE(s.window);
        if (auto *model = s.root->findChild<WardrobeModel *>())
            ASSERT_TRUE(loadWardrobe(*model, QStringLiteral("frame_pearls"), std::nullopt));
        QQuickItem *tile = nullptr;
        settleUntil([&] { return (tile = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), c.tile))); });
        ASSERT_TRUE(tile);
        // The tile's own flag, flipped and back (a Behavior makes its animation on its first change).
        const bool was = tile->property("selected").toBool();
        tile->setProperty("selected", !was);
        QTest::qWait(300);
        tile->setProperty("selected", was);
        QTest::qWait(300);
        QStringList made;
        // The tile's own Behaviors and those of its border (the border's are the pen's children).
        QObjectList behaviors = tile->children();
        if (QObject *border = tile->property("border").value<QObject *>())
            behaviors += border->children();
        for (QObject *behavior : behaviors) {
            QObject *animation = behavior->inherits("QQuickBehavior") ? behavior->property("animation").value<QObject *>() : nullptr;
            if (animation)
                made << QString::fromLatin1(animation->metaObject()->className()) + QLatin1Char('/')
                            + QString::number(animation->property("duration").toInt());
        }
        made.sort();
        QStringList wanted = c.animations;
        wanted.sort();
        EXPECT_EQ(made.join(' ').toStdString(), wanted.join(' ').toStdString());
    }
    UiSwitches::instance().setAnimationsDisabled(true);
}

TEST_F(CosmeticsUiViewsTest, TilesAreKeyboardAndScreenReaderStops)
{
    MessageCollector messages;
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 800, 900);
    ASSERT_TRUE(s.window);
    auto *model = s.root->findChild<WardrobeModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(loadWardrobe(*model, QStringLiteral("frame_pearls"), std::nullopt));
    QTest::qWait(100);

    // One button each, named for what it is and whether it is worn, with nothing inside announced apart.
    const QVariantList yours = model->yours();
    for (const QString &id : {QStringLiteral("none"), QStringLiteral("frame_pearls"), QStringLiteral("frame_ivy")}) {
        auto *tile = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), qPrintable("wardrobeTile_" + id)));
        ASSERT_TRUE(tile) << id.toStdString();
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(tile);
        ASSERT_TRUE(a11y) << id.toStdString();
        EXPECT_EQ(a11y->role(), QAccessible::Button) << id.toStdString();
        const QString name = yours.at(idsOf(yours).indexOf(id)).toMap().value(QStringLiteral("name")).toString();
        const bool worn = id == QStringLiteral("frame_pearls");
        EXPECT_EQ(a11y->text(QAccessible::Name).toStdString(), (worn ? name + QStringLiteral(", Wearing") : name).toStdString());
        EXPECT_EQ(a11y->state().selected, worn) << id.toStdString();
        EXPECT_TRUE(a11y->state().focusable) << id.toStdString();
        EXPECT_EQ(a11y->childCount(), 0) << id.toStdString();
    }

    // Tab walks every tile of the tab in order; Space and Return act as a tap.
    auto *none = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeTile_none"));
    none->forceActiveFocus(Qt::TabFocusReason);
    // The ids of the tiles Tab reaches, from the focused one round to it again, joined by spaces.
    const auto walk = [&] {
        QStringList stops;
        for (int i = 0; i < 400; ++i) {
            const QString id = tileId(s.window->activeFocusItem());
            if (!id.isEmpty()) {
                if (!stops.isEmpty() && id == stops.constFirst())
                    break;
                stops.append(id);
            }
            QTest::keyClick(s.window, Qt::Key_Tab);
        }
        return stops.join(QLatin1Char(' ')).toStdString();
    };
    const auto focused = [&] { return tileId(s.window->activeFocusItem()).toStdString(); };
    EXPECT_EQ(walk(), idsOf(yours).join(QLatin1Char(' ')).toStdString());
    ASSERT_EQ(focused(), "none");
    QTest::keyClick(s.window, Qt::Key_Tab);
    ASSERT_EQ(focused(), idsOf(yours).at(1).toStdString());
    saveThemeShots(*s.window, m_dir, "wardrobe", "focused", 800);
    QTest::keyClick(s.window, Qt::Key_Space);
    EXPECT_TRUE(model->trying());
    EXPECT_EQ(model->previewFrame().toStdString(), idsOf(yours).at(1).toStdString());
    // Return on the worn tile ends the trial, as its tap does.
    auto *pearls = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeTile_frame_pearls"));
    pearls->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(s.window, Qt::Key_Return);
    EXPECT_FALSE(model->trying());

    // The tab switch is a stop of its own too: Space on the avatars tab shows that tab.
    auto *avatarsTab = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeTabAvatars"));
    ASSERT_TRUE(avatarsTab);
    EXPECT_TRUE(avatarsTab->activeFocusOnTab());
    avatarsTab->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(s.window, Qt::Key_Space);
    EXPECT_TRUE(model->avatarTab());

    // On the avatars tab the set groups' tiles follow the tab's own, and a stop out of sight is scrolled to.
    model->setAvatarTab(true);
    QTest::qWait(100);
    QStringList expected = idsOf(model->yours());
    for (const QVariant &set : model->sets())
        expected += idsOf(set.toMap().value(QStringLiteral("tiles")).toList());
    // Nothing of this kind is worn, so the None tile is, in one label.
    auto *noAvatar = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeTile_none"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(noAvatar)->text(QAccessible::Name).toStdString(), "None, Wearing");
    noAvatar->forceActiveFocus(Qt::TabFocusReason);
    const QStringList stops = QString::fromStdString(walk()).split(QLatin1Char(' '));
    EXPECT_EQ(stops.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
    auto *list = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeList"));
    ASSERT_TRUE(list);
    for (int i = 1; i < stops.size(); ++i)
        QTest::keyClick(s.window, Qt::Key_Tab);
    ASSERT_EQ(focused(), stops.last().toStdString());
    EXPECT_GT(list->property("contentY").toDouble(), 0) << "the last set's tile was scrolled into view";
    const QRectF shown = s.window->activeFocusItem()->mapRectToItem(list, s.window->activeFocusItem()->boundingRect());
    EXPECT_GE(shown.top(), -0.5);
    EXPECT_LE(shown.bottom(), list->height() + 0.5);
    QTest::keyClick(s.window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(model->previewAvatar().toStdString(), stops.last().toStdString());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(CosmeticsUiViewsTest, ACatalogueThatFailsOffersAnOutlinedRetryAsTheCatalogueWritesIt)
{
    MessageCollector messages;
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 800, 900);
    ASSERT_TRUE(s.window);
    auto *model = s.root->findChild<WardrobeModel *>();
    ASSERT_TRUE(model);
    int asked = 0;
    const CosmeticsCatalog answer = catalog();
    model->setCatalogLoader([&asked, answer]() -> QCoro::Task<CosmeticsCatalog> {
        if (++asked == 1)
            throw std::runtime_error("offline");
        co_return answer;
    });
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return model->state() == QStringLiteral("error"); }));
    auto *retry = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeRetry"));
    ASSERT_TRUE(retry && shownOnScreen(retry));
    // The program's control style capitalises button texts that do not set their own case; this test's style
    // does not, so the button must set it itself.
    const QFont font = retry->property("font").value<QFont>();
    EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Retry"));
    EXPECT_TRUE((font.resolveMask() & QFont::CapitalizationResolved) && font.capitalization() == QFont::MixedCase);
    auto *outline = retry->property("background").value<QQuickItem *>();
    ASSERT_TRUE(outline);
    EXPECT_GT(outline->property("border").value<QObject *>()->property("width").toReal(), 0.0) << "outlined";
    // Its drawn outline stands 12 below the line, not the control style's inset further.
    {
        auto *column = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeError"));
        QQuickItem *line = column ? column->childItems().value(0) : nullptr;
        ASSERT_TRUE(line);
        EXPECT_DOUBLE_EQ(outline->mapToItem(column, QPointF(0, 0)).y() - (line->y() + line->height()), 12);
        EXPECT_DOUBLE_EQ(outline->height(), 36) << "the outline keeps the style's height";
    }
    // Retry asks the service again, and the tabs come.
    clickCentre(*s.window, retry);
    EXPECT_TRUE(waitUntil([&] { return model->state() == QStringLiteral("data"); }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(CosmeticsUiViewsTest, TheActionBarSlidesAwayAsItSlidesInAndJumpsWithAnimationsOff)
{
    MessageCollector messages;
    UiSwitches::instance().setAnimationsDisabled(false);
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 800, 900);
    WardrobeModel *model = loadedWardrobe(s);
    ASSERT_TRUE(model);
    auto *bar = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeActionBar"));
    ASSERT_TRUE(bar);
    model->tryOn(QStringLiteral("frame_ivy"));
    // Its height runs up to the bar's full height and stays there.
    qreal open = 0;
    ASSERT_TRUE(waitUntil([&] {
        const qreal before = bar->height();
        QTest::qWait(250);
        open = bar->height();
        return bar->isVisible() && open > 40 && open == before;
    }));
    // Stopping the trial: the bar stays drawn while its height runs down, then it is gone.
    int between = 0;
    const QMetaObject::Connection watch = QObject::connect(bar, &QQuickItem::heightChanged, bar, [&] {
        if (bar->isVisible() && bar->height() > 0 && bar->height() < open)
            ++between;
    });
    model->stopTrying();
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    QObject::disconnect(watch);
    EXPECT_GT(between, 1) << "the bar is drawn while its height runs down";
    // With animations off it comes and goes at once.
    UiSwitches::instance().setAnimationsDisabled(true);
    model->tryOn(QStringLiteral("frame_ivy"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->height(), open);
    model->stopTrying();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(CosmeticsUiViewsTest, AStatusChangeFadesOnlyTheStatusLine)
{
    MessageCollector messages;
    UiSwitches::instance().setAnimationsDisabled(false);
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 800, 900);
    WardrobeModel *model = loadedWardrobe(s);
    ASSERT_TRUE(model);
    auto *screen = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeScreen"));
    auto *status = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeStatus"));
    ASSERT_TRUE(screen && screen->parentItem() && status);
    QQuickItem *host = screen->parentItem();
    double lowestHost = host->opacity();
    double lowestStatus = status->opacity();
    QObject::connect(host, &QQuickItem::opacityChanged, host, [&] { lowestHost = std::min(lowestHost, host->opacity()); });
    QObject::connect(status, &QQuickItem::opacityChanged, status,
                     [&] { lowestStatus = std::min(lowestStatus, status->opacity()); });

    model->tryOn(QStringLiteral("frame_ivy"));
    EXPECT_TRUE(waitUntil([&] {
        return status->property("text").toString().startsWith(QStringLiteral("Trying: ")) && status->opacity() == 1.0;
    }));
    EXPECT_LT(lowestStatus, 1.0) << "the line cross-fades";
    EXPECT_EQ(lowestHost, 1.0) << "nothing around the line fades";

    // With animations off the new text is there at once.
    UiSwitches::instance().setAnimationsDisabled(true);
    lowestStatus = 1.0;
    model->stopTrying();
    EXPECT_EQ(status->property("text").toString().toStdString(), "Wearing · Pearls");
    EXPECT_EQ(lowestStatus, 1.0);
    QTest::qWait(300);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// A new status cross-fades with the old one: for a while both are drawn, the old text fading out in its own
// colour while the new one fades in, and at the end only the new one is left.
TEST_F(CosmeticsUiViewsTest, TheStatusLineCrossFadesTheOldTextWithTheNew)
{
    UiSwitches::instance().setAnimationsDisabled(false);
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 800, 900);
    WardrobeModel *model = loadedWardrobe(s);
    ASSERT_TRUE(model);
    auto *status = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeStatus"));
    auto *leaving = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeStatusLeaving"));
    ASSERT_TRUE(status);
    ASSERT_TRUE(leaving) << "the text that leaves is drawn beside the new one";
    ASSERT_EQ(status->property("text").toString().toStdString(), "Wearing · Pearls");
    const QColor before = status->property("color").value<QColor>();

    bool together = false;
    QObject::connect(status, &QQuickItem::opacityChanged, status, [&] {
        if (status->opacity() > 0.2 && status->opacity() < 0.8 && leaving->opacity() > 0.2 && leaving->isVisible())
            together = true;
    });
    model->tryOn(QStringLiteral("frame_ivy"));
    EXPECT_EQ(status->property("text").toString().toStdString(), "Trying: Ivy");
    EXPECT_EQ(leaving->property("text").toString().toStdString(), "Wearing · Pearls");
    EXPECT_EQ(leaving->property("color").value<QColor>(), before);
    EXPECT_TRUE(waitUntil([&] { return status->opacity() == 1.0 && leaving->opacity() == 0.0; }));
    EXPECT_TRUE(together) << "old and new are drawn at once";
}

TEST_F(CosmeticsUiViewsTest, WardrobeTextsDrawAtTheirSizesAndRowsFitTheirWidth)
{
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 1000, 900);
    ASSERT_TRUE(s.window);
    WardrobeModel *model = loadedWardrobe(s);
    ASSERT_TRUE(model);
    model->tryOn(QStringLiteral("frame_ivy"));
    QTest::qWait(300);
    const struct {
        const char *name;
        double px;
    } texts[] = {{"wardrobeStatus", 12.5},      {"wardrobeTabLabel", 13.5},      {"wardrobeYoursTitle", 13.5},
                 {"wardrobeTileCaption", 10.5}, {"wardrobeTileWearing", 10.5},   {"wardrobeCredit", 10.5},
                 {"wardrobeActionSubtitle", 12.5}};
    for (const auto &t : texts) {
        QObject *text = findNamed(s.window->contentItem(), t.name);
        ASSERT_TRUE(text) << t.name;
        EXPECT_NEAR(drawnPixels(text), t.px, 0.01) << t.name;
    }
    // A full row of frames ends at the grid's right edge: 7 cells of 97.14 and 6 gaps of 8 in 728.
    auto *yours = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeYours"));
    ASSERT_TRUE(yours);
    EXPECT_EQ(yours->property("columns").toInt(), 7);
    auto *seventh = qobject_cast<QQuickItem *>(findNamed(yours, "wardrobeTile_frame_quill"));
    ASSERT_TRUE(seventh);
    const QRectF edge = seventh->mapRectToItem(yours, QRectF(0, 0, seventh->width(), seventh->height()));
    EXPECT_NEAR(edge.right(), yours->width(), 0.5);
    EXPECT_NEAR(seventh->width(), (728 - 6 * 8) / 7.0, 0.5);

    model->setAvatarTab(true);
    QTest::qWait(300);
    QObject *caption = findNamed(s.window->contentItem(), "wardrobeSetCaption");
    ASSERT_TRUE(caption);
    EXPECT_NEAR(drawnPixels(caption), 11.5, 0.01);
}

// A tile's tap answers with the usual ink ripple, clipped to the tile's 14 corners.
TEST_F(CosmeticsUiViewsTest, ATilesPressRipplesInsideItsCorners)
{
    InlineWindow s = InlineWindow::show(windowWith("WardrobeScreen { anchors.fill: parent }"), 800, 900);
    ASSERT_TRUE(s.window);
    auto *model = s.root->findChild<WardrobeModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(loadWardrobe(*model, QStringLiteral("frame_pearls"), std::nullopt));
    QTest::qWait(100);
    auto *tile = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wardrobeTile_none"));
    ASSERT_TRUE(tile);
    QObject *ripple = findNamed(tile, "wardrobeTileRipple");
    ASSERT_TRUE(ripple);
    EXPECT_EQ(ripple->property("clipRadius").toReal(), 14);
}
