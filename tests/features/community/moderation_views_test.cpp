// The blocked readers screen (empty, listed, unblocking the last) and the moderation menu with its report sheet
// and block dialog, pictured at three widths in both palettes; fails on any QML warning. Pictures go to
// $VELMORA_COMMUNITY_SHOTS (else "community_shots" beside the test program).
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/theme/active_theme.h"
#include "features/community/moderation/blocked_users.h"
#include "shared/components/ui_switches.h"
#include "support/catalogue_case.h"
#include "support/design_system_qml.h"
#include "support/kept_place.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/quick_items.h"
#include "support/wait_until.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Community();

namespace {
const QByteArray kBlockedWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community
ApplicationWindow {
    color: AppColors.background
    BlockedReadersScreen { anchors.fill: parent }
}
)";

const QByteArray kMenuWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community
ApplicationWindow {
    color: AppColors.background
    property int deletes: 0
    Text { x: 24; y: 28; text: "A post by Mira"; color: AppColors.text; font.pixelSize: 15 }
    ModerationMenuButton {
        objectName: "others"
        x: 200; y: 20
        target: "post"; targetId: "p1"; authorId: "u7"; authorNickname: "Mira of the Long Evenings"
    }
    ModerationMenuButton {
        objectName: "own"
        x: 240; y: 20
        target: "reply"; targetId: "r1"; showReportAndBlock: false
        deleteAction: function() { deletes++ }
    }
}
)";

class ModerationViewTest : public ::testing::Test
{
protected:
    ModerationViewTest()
    {
        registerDesignSystemQml();
        qml_register_types_Velmora_Community();
        UiSwitches::instance().setAnimationsDisabled(true);
    }
    static QQuickItem *item(InlineWindow &s, const char *name)
    {
        return qobject_cast<QQuickItem *>(findNamed(s.window, name));
    }
    static bool shown(QQuickItem *i) { return i && i->isVisible() && i->height() > 0; }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    QString m_dir = shotDirectory("VELMORA_COMMUNITY_SHOTS", "community_shots");
};

struct Size {
    int w;
    int h;
};
const Size kSizes[] = {{420, 780}, {960, 720}, {1400, 860}};
} // namespace

TEST_F(ModerationViewTest, BlockedReadersListAndUnblock)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        BlockedUsers &blocked = BlockedUsers::instance();
        InlineWindow s = InlineWindow::show(kBlockedWindow, size.w, size.h);
        ASSERT_TRUE(s.window);
        QTest::qWait(50);
        settleUntil([&] { return item(s, "blockedEmpty")->isVisible(); });
        EXPECT_TRUE(item(s, "blockedEmpty")->isVisible());
        saveThemeShots(*s.window, m_dir, "blocked", "empty", size.w);

        blocked.block(QStringLiteral("u1"), QStringLiteral("<b>Mira</b>"));
        blocked.block(QStringLiteral("u2"), QString());
        QTest::qWait(50);
        settleUntil([&] { return !(item(s, "blockedEmpty")->isVisible()); });
        EXPECT_FALSE(item(s, "blockedEmpty")->isVisible());
        saveThemeShots(*s.window, m_dir, "blocked", "list", size.w);

        for (const char *button : {"unblock_u1", "unblock_u2"}) {
            QQuickItem *b = item(s, button);
            ASSERT_TRUE(b) << button;
            EXPECT_TRUE(readsAsWritten(b)) << button;
            QTest::mouseClick(s.window, Qt::LeftButton, {}, b->mapToScene(QPointF(b->width() / 2, b->height() / 2)).toPoint());
            QTest::qWait(30);
        }
        EXPECT_EQ(blocked.count(), 0);
        EXPECT_TRUE(item(s, "blockedEmpty")->isVisible());
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// The report sheet's fill follows a change of theme while it is open, as its content does: over the reader, the
// window takes the reader's theme, which may change under the sheet.
TEST_F(ModerationViewTest, TheReportSheetFollowsANewThemeWhileOpen)
{
    InlineWindow s = InlineWindow::show(kMenuWindow, 800, 700);
    ASSERT_TRUE(s.window);
    QVariant opened;
    ASSERT_TRUE(QMetaObject::invokeMethod(item(s, "others"), "openReport", Q_RETURN_ARG(QVariant, opened)));
    QObject *sheet = opened.value<QObject *>();
    ASSERT_TRUE(sheet);
    const auto fill = [&] { return sheet->property("fillColor").value<QColor>(); };
    const auto page = [&] { return s.window->property("color").value<QColor>(); };
    ASSERT_TRUE(waitUntil([&] { return fill() == page(); })) << fill().name().toStdString();
    const QColor before = fill();
    AppTheme other = ActiveTheme::instance().theme();
    other.colors = other.isDark() ? AppColors::light() : AppColors::dark();
    other.brightness = other.isDark() ? AppBrightness::light : AppBrightness::dark;
    ActiveTheme::instance().lendTheme(&other);
    EXPECT_TRUE(waitUntil([&] { return page() != before && fill() == page(); })) << fill().name().toStdString();
    ActiveTheme::instance().lendTheme(nullptr);
}

TEST_F(ModerationViewTest, MenuEntriesReportSheetAndBlock)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        InlineWindow s = InlineWindow::show(kMenuWindow, size.w, size.h);
        ASSERT_TRUE(s.window);
        auto click = [&](QQuickItem *i) {
            ASSERT_TRUE(i);
            // A popup still closing takes the click itself (the report sheet after Escape, for one).
            ASSERT_TRUE(waitUntil([&] { return popupsAtRest(s.window); }));
            QTest::mouseClick(s.window, Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
            QTest::qWait(250); // popups finish opening or closing
        };
        // Someone else's post: Report and Block, no delete.
        click(item(s, "others")->findChild<QQuickItem *>("moderationMenuArea"));
        EXPECT_TRUE(shown(item(s, "reportEntry")));
        EXPECT_TRUE(shown(item(s, "blockEntry")));
        EXPECT_FALSE(shown(item(s, "deleteEntry")));
        // The menu grows past its 160 for "Block " and a long nickname: the entry is not cut.
        EXPECT_GE(item(s, "blockEntry")->width(), item(s, "blockEntry")->implicitWidth());
        EXPECT_GT(item(s, "blockEntry")->width(), 160);
        saveThemeShots(*s.window, m_dir, "moderation", "menu", size.w);
        click(item(s, "reportEntry"));
        QQuickItem *send = item(s, "sendReport");
        ASSERT_TRUE(send);
        EXPECT_FALSE(send->isEnabled()); // no reason yet
        EXPECT_TRUE(item(s, "reportHandle")); // drawn when the sheet is a sheet, nothing in a dialog
        click(item(s, "reason_spoiler"));
        EXPECT_TRUE(send->isEnabled());
        saveThemeShots(*s.window, m_dir, "moderation", "report-sheet", size.w);
        QTest::keyClick(s.window, Qt::Key_Escape);
        QTest::qWait(60);

        click(item(s, "others")->findChild<QQuickItem *>("moderationMenuArea"));
        click(item(s, "blockEntry"));
        saveThemeShots(*s.window, m_dir, "moderation", "block-dialog", size.w);
        EXPECT_TRUE(readsAsWritten(item(s, "cancelBlock")));
        click(item(s, "confirmBlock"));
        EXPECT_TRUE(BlockedUsers::instance().isBlocked(QStringLiteral("u7")));
        BlockedUsers::instance().unblock(QStringLiteral("u7"));

        // One's own reply: only the delete entry.
        click(item(s, "own")->findChild<QQuickItem *>("moderationMenuArea"));
        QQuickItem *ownDelete = nullptr;
        for (QQuickItem *e : s.window->findChildren<QQuickItem *>("deleteEntry"))
            if (shown(e))
                ownDelete = e;
        EXPECT_FALSE(shown(item(s, "reportEntry")) && shown(item(s, "blockEntry")));
        ASSERT_TRUE(ownDelete);
        // "Delete" is drawn in the menu's own type, as "Report" and "Block" are; only its colour differs.
        const QFont entryFont = ownDelete->property("font").value<QFont>();
        auto *deleteText = ownDelete->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(deleteText);
        EXPECT_EQ(deleteText->property("font").value<QFont>().pixelSize(), entryFont.pixelSize());
        EXPECT_EQ(deleteText->property("font").value<QFont>().family(), entryFont.family());
        saveThemeShots(*s.window, m_dir, "moderation", "own-menu", size.w);
        click(ownDelete);
        EXPECT_EQ(s.root->property("deletes").toInt(), 1);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// Unblocking hands the screen a new list of readers: one scrolled down the list stays where it was.
TEST_F(ModerationViewTest, AScrolledBlockedListKeepsItsPlaceOnUnblock)
{
    BlockedUsers &blocked = BlockedUsers::instance();
    for (int i = 10; i < 40; ++i)
        blocked.block(QStringLiteral("u%1").arg(i), QStringLiteral("Reader %1").arg(i));
    InlineWindow s = InlineWindow::show(kBlockedWindow, 420, 600);
    ASSERT_TRUE(s.window);
    QQuickItem *list = item(s, "blockedList");
    ASSERT_TRUE(scrollListDown(list, 300));
    blocked.unblock(QStringLiteral("u39"));
    ASSERT_TRUE(waitUntil([&] { return list->property("model").toList().size() == 29; }));
    settleAtPlace(list, 300);
    EXPECT_NEAR(listPlace(list), 300, 1);
    for (int i = 10; i < 39; ++i)
        blocked.unblock(QStringLiteral("u%1").arg(i));
}

// Under the shell's floating dock the last blocked reader scrolls clear of it.
TEST_F(ModerationViewTest, TheLastBlockedReaderScrollsClearOfTheDock)
{
    BlockedUsers &blocked = BlockedUsers::instance();
    for (int i = 10; i < 40; ++i)
        blocked.block(QStringLiteral("u%1").arg(i), QStringLiteral("Reader %1").arg(i));
    InlineWindow s = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Community
ApplicationWindow {
    color: AppColors.background
    BlockedReadersScreen { anchors.fill: parent; chromeInset: 84 }
}
)", 420, 600);
    ASSERT_TRUE(s.window);
    QQuickItem *list = item(s, "blockedList");
    ASSERT_TRUE(list);
    // Scrolled as far down as the list goes.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(50);
    const auto number = [&](const char *name) { return list->property(name).toDouble(); };
    list->setProperty("contentY", number("originY") + number("contentHeight") + number("bottomMargin") - list->height());
    QTest::qWait(50);
    QQuickItem *last = item(s, "unblock_u39");
    ASSERT_TRUE(last);
    QQuickItem *row = last->parentItem();
    EXPECT_LE(row->mapToScene(QPointF(0, row->height())).y(), s.window->height() - 84);
    for (int i = 10; i < 40; ++i)
        blocked.unblock(QStringLiteral("u%1").arg(i));
}
