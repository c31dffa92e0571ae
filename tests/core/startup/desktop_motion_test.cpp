/*
 * Exercises two sources of the animation setting: a GTK ini file, parsed to true, false or no
 * answer, and the desktop's GSettings key. The second test writes the key, calls follow(), writes
 * again and reads the outcome from the UiSwitches singleton, so the order of those steps matters.
 */
#include "core/desktop/desktop_motion.h"
#include "shared/components/ui_switches.h"
#include "core/state/app_scope.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#undef signals
#include <gio/gio.h>
// GIO's headers have a struct member called signals, which Qt's macro would rewrite, so the macro
// is off during that include and restored here.
#define signals Q_SIGNALS

TEST(DesktopMotion, GtkSettingsIniNamesTheWish)
{
    QTemporaryDir dir;
    const struct {
        const char *body;
        std::optional<bool> expected;
    } cases[] = {
        {"[Settings]\ngtk-enable-animations=false\n", false},
        {"[Settings]\ngtk-enable-animations=0\n", false},
        {"[Settings]\ngtk-enable-animations=true\n", true},
        {"[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt},
        {"[Other]\ngtk-enable-animations=false\n", std::nullopt},
        {"[Settings]\ngtk-enable-animations=sometimes\n", std::nullopt},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("settings%1.ini").arg(n++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.body);
        f.close();
        EXPECT_EQ(DesktopMotion::gtkIniAnimations(path), c.expected) << c.body;
    }
    EXPECT_EQ(DesktopMotion::gtkIniAnimations(dir.filePath(QStringLiteral("missing.ini"))), std::nullopt);
}

// The desktop's switch, read at the start and followed: turning animations off there turns them off here.
TEST(DesktopMotion, TheDesktopsSwitchIsFollowed)
{
    // GLib picks its settings backend once per process, so this has to come before the first
    // GSettings object. The memory backend keeps the writes below out of the user's real desktop
    // settings.
    qputenv("GSETTINGS_BACKEND", "memory");
    ScopedAppScope scope;
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    ASSERT_TRUE(source);
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    ASSERT_TRUE(schema) << "gsettings-desktop-schemas is installed by tools/setup.sh";
    // The lookup serves as a check: g_settings_new aborts the whole process when a schema is
    // absent, whereas the assertion fails this one test.
    g_settings_schema_unref(schema);
    GSettings *desktop = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(desktop, "enable-animations", FALSE);
    DesktopMotion::follow();
    EXPECT_TRUE(UiSwitches::instance().animationsDisabled());
    g_settings_set_boolean(desktop, "enable-animations", TRUE);
    // The change reaches us through GLib's main context, which Qt's event loop runs on this desktop.
    for (int i = 0; i < 50 && UiSwitches::instance().animationsDisabled(); ++i)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(UiSwitches::instance().animationsDisabled());
    g_object_unref(desktop);
}
