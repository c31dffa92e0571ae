// The reader globe in a window at three widths in both palettes, at rest with chips, in lamps mode and in full
// screen; fails on any QML warning. Pictures go to $VELMORA_LAMPS_SHOTS (else "lamps_shots" beside the program).

#include "app/qml_modules.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "features/lamps/globe/lamp_globe.h"
#include "shared/components/ui_switches.h"
#include "shared/navigation/navigation_requests.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The globe's width follows the shorter side of the window less 24, so it is 396 in a 420x860
// window, 776 in 800x860 and 876 in 1400x900. The tests find the view by its objectName, so that
// string has to match the one passed to findNamed.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
ApplicationWindow {
    color: AppColors.background
    LampGlobeView {
        objectName: "globeView"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height) - 24
        counts: ({ "DE": 140, "US": 1234567, "VN": 61, "BR": 35, "IN": 80, "JP": 44, "FR": 22, "NG": 9, "GB": 30, "PL": 12 })
        home: "DE"
        homeLit: true
        labels: true
        language: "en"
        tappable: true
    }
}
)";

class LampsViewTest : public ::testing::Test
{
protected:
    // This runs before the test body, so the QML modules are registered and animations are off
    // before a window loads kWindow.
    LampsViewTest()
    {
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
    }
    // Members are destroyed in reverse order, so the app scope goes before the temporary directory
    // declared ahead of it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    QString m_dir = shotDirectory("VELMORA_LAMPS_SHOTS", "lamps_shots");
};

struct Size {
    int w, h;
};
// The width goes into the picture names, so two entries with the same width would overwrite each
// other's files.
const Size kSizes[] = {{420, 860}, {800, 860}, {1400, 900}};
} // namespace

TEST_F(LampsViewTest, TheGlobeAtRestWithChipsInLampsModeAndInFullScreen)
{
    // Created ahead of the first window so that warnings raised while the QML loads are collected
    // too; the check comes after the last width.
    MessageCollector messages;
    for (const Size size : kSizes) {
        InlineWindow s = InlineWindow::show(kWindow, size.w, size.h);
        ASSERT_TRUE(s.window);
        QQuickItem *view = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "globeView"));
        ASSERT_TRUE(view);
        auto *globe = view->property("globe").value<LampGlobe *>();
        ASSERT_TRUE(globe);
        // The texts may not be there yet when the window appears, and a picture taken too early
        // would lack them.
        ASSERT_TRUE(waitUntil([&] { return !globe->texts().isEmpty(); }));
        EXPECT_TRUE(globe->still());
        saveThemeShots(*s.window, m_dir, "lamps", "globe", size.w);

        globe->openFullByClick();
        // A key press goes to the item with focus, so Escape would miss the globe if it were sent
        // before the focus arrived.
        ASSERT_TRUE(waitUntil([&] { return globe->hasActiveFocus(); }));
        saveThemeShots(*s.window, m_dir, "lamps", "globe-full", size.w);
        QTest::keyClick(s.window, Qt::Key_Escape);
        EXPECT_FALSE(globe->full());

        // Two of the five lamps share DE and one has its flag false, so one picture covers both
        // cases.
        globe->setLamps({GlobeLamp{"You", "DE", true}, GlobeLamp{"Mai", "VN", true}, GlobeLamp{"Lena", "DE", true},
                         GlobeLamp{"Tom", "GB", false}, GlobeLamp{"Ana", "PL", true}});
        saveThemeShots(*s.window, m_dir, "lamps", "globe-lamps", size.w);

        // E-ink: flat fills in the text colours, no halo and no glows.
        globe->setLamps({});
        AppEinkModeNotifier::instance().setEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return globe->property("eink").toBool(); }));
        // The property being true does not prove that a frame was built with it, so the event loop
        // runs a little longer before the glows are read and the picture is taken.
        QTest::qWait(150);
        EXPECT_EQ(globe->frame().glows, 0);
        saveShot(*s.window, QStringLiteral("%1/lamps-globe-eink-%2.png").arg(m_dir).arg(size.w));
        // The notifier is a shared instance, so it is switched back before the next width takes
        // its ordinary pictures.
        AppEinkModeNotifier::instance().setEnabled(false);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(LampsViewTest, GoingBackFromAFullScreenGlobeClosesItAndKeepsThePage)
{
    NavigationRequests &navigation = NavigationRequests::instance();
    navigation.setCurrentLocation(QStringLiteral("/circles/c/owls"));
    InlineWindow s = InlineWindow::show(kWindow, 800, 860);
    ASSERT_TRUE(s.window);
    auto *globe = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "globeView"))->property("globe").value<LampGlobe *>();
    ASSERT_TRUE(globe);
    EXPECT_TRUE(navigation.allowLeaving(QStringLiteral("/circles/c/owls")));

    globe->openFullByClick();
    ASSERT_TRUE(globe->full());
    // The question has a side effect: while the globe is full, allowLeaving answers false and
    // closes it. That is why full() is read after this call and why the same question then gets
    // true.
    EXPECT_FALSE(navigation.allowLeaving(QStringLiteral("/circles/c/owls"))) << "the back step is taken by the globe";
    EXPECT_FALSE(globe->full());
    EXPECT_TRUE(navigation.allowLeaving(QStringLiteral("/circles/c/owls"))) << "the next one leaves the page";

    // Closed by its own button the globe lets go as well.
    globe->openFullByClick();
    globe->closeFull();
    EXPECT_TRUE(navigation.allowLeaving(QStringLiteral("/circles/c/owls")));
}
