#include "core/state/app_scope.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/interface_fonts.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "support/temp_data_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Collects every QML warning of the engine; a test fails on any.
class QmlFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerThemeQml();
        engine = std::make_unique<QQmlEngine>();
        engine->setOutputWarningsToStandardError(false);
        QObject::connect(engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
    }
    void TearDown() override
    {
        objects.clear();
        engine.reset(); // before the scope that owns the notifiers goes
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    }
    QObject *load(const QByteArray &qml)
    {
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl("qrc:/test/Inline.qml"));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        objects.push_back(std::move(object));
        return objects.back().get();
    }

    TempDataDir dataDir;
    ScopedAppScope scope;
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QObject>> objects;
    QStringList warnings;
};
} // namespace

TEST(InterfaceFonts, AllThreeFamiliesAreAvailable)
{
    loadInterfaceFonts();
    EXPECT_TRUE(missingInterfaceFonts().isEmpty()) << missingInterfaceFonts().join(", ").toStdString();
}

TEST_F(QmlFixture, SingletonsReachQmlAndFollowTheNotifiers)
{
    QObject *o = load(R"(
import QtQuick
import Velmora.Theme
QtObject {
    property color background: AppColors.background
    property color accent: AppColors.accent
    property color accentText: AppColors.accentText
    property string titleFamily: AppTheme.styles.titleLarge.font.family
    property int cardRadius: AppTheme.components.card.radius
    property int material: AppTheme.materialTheme
    property bool eink: AppEinkModeNotifier.enabled
    property string accentKey: AppAccentNotifier.key
}
)");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->property("background").value<QColor>().rgba(), 0xFF0E0E10u);
    EXPECT_EQ(o->property("accent").value<QColor>().rgba(), 0xFFD4A574u);
    EXPECT_EQ(o->property("titleFamily").toString(), "Newsreader");
    EXPECT_EQ(o->property("cardRadius").toInt(), 14);
    EXPECT_EQ(o->property("material").toInt(), 1);

    AppAccentNotifier::instance().choosePreset("lavender");
    EXPECT_EQ(o->property("accent").value<QColor>().rgba(), 0xFFA493D6u);
    EXPECT_EQ(o->property("accentText").value<QColor>().rgba(), 0xFFBDB0E8u);
    EXPECT_EQ(o->property("accentKey").toString(), "lavender");

    AppEinkModeNotifier::instance().setEnabled(true);
    EXPECT_TRUE(o->property("eink").toBool());
    EXPECT_EQ(o->property("background").value<QColor>().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(o->property("material").toInt(), 0);
}

TEST_F(QmlFixture, PaletteChangeAnimatesToTheNewPalette)
{
    QObject *o = load("import QtQuick\nimport Velmora.Theme\nQtObject { property color background: AppColors.background }");
    ASSERT_TRUE(o);
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    EXPECT_NE(o->property("background").value<QColor>().rgba(), 0xFFF5F2ECu); // still on its way
    EXPECT_TRUE(QTest::qWaitFor([&] { return o->property("background").value<QColor>().rgba() == 0xFFF5F2ECu; }, 2000));
}
