#pragma once

#include <QString>
#include <optional>

// The desktop's own wish for less motion, published as UiSwitches.animationsDisabled. GNOME and the desktops
// that share its settings keep it as "enable-animations" of org.gnome.desktop.interface (read through
// GSettings when that schema is installed, and followed while the program runs); GTK keeps
// "gtk-enable-animations" in the user's settings.ini, read where no such schema is there. Neither found: the
// animations run.
class DesktopMotion
{
public:
    // Reads the wish once and keeps UiSwitches following it. Once per process; later calls do nothing.
    static void follow();

    // "gtk-enable-animations" of a GTK settings.ini's [Settings] group: false for "0", "false", "no" or "off",
    // true for their opposites, none when absent or unreadable.
    static std::optional<bool> gtkIniAnimations(const QString &iniPath);
};
