// The wardrobe's two tabs and the name-effect picker at three widths in the light and dark palettes, over a
// catalogue and a profile of the test's own; fails on any QML warning. Pictures go to $VELMORA_COSMETICS_UI_SHOTS
// (else "cosmetics_ui_shots" beside the test program).

#include "app/qml_modules.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/ui/wardrobe_model.h"
#include "features/settings/seams/community_profile.h"
#include "shared/components/ui_switches.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"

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
        // No art is fetched: the tiles show the avatars' emoji, as they do before the art arrives.
        AvatarArtCache::instance().setFetcher([](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(); });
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

    TempDataDir m_data;
    ScopedAppScope m_scope;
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
        Profile profile;
        profile.userId = QStringLiteral("u1");
        profile.nickname = QStringLiteral("Mirelle");
        profile.avatarEmoji = QStringLiteral("🦊");
        profile.shownFrame = QStringLiteral("frame_pearls");
        model->setProfileReader([profile] { return std::optional<Profile>(profile); });
        const CosmeticsCatalog answer = catalog();
        model->setCatalogLoader([answer]() -> QCoro::Task<CosmeticsCatalog> { co_return answer; });
        model->reload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->state() == QStringLiteral("data"); }, 3000));
        model->tryOn(QStringLiteral("frame_ivy"));
        QTest::qWait(300);
        QObject *status = findNamed(s.window->contentItem(), "wardrobeStatus");
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->property("text").toString().startsWith(QStringLiteral("Trying: ")));
        saveThemeShots(*s.window, m_dir, "wardrobe", "frames", width, 400);
        model->stopTrying();
        model->setAvatarTab(true);
        QTest::qWait(300);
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
        EXPECT_TRUE(findNamed(s.window->contentItem(), "effectTile_storm"));
        saveThemeShots(*s.window, m_dir, "picker", "effects", width, 400);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}
