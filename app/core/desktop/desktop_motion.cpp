#include "core/desktop/desktop_motion.h"

#include "shared/components/ui_switches.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

// GLib names a struct member "signals", which Qt's keyword macro would break.
#undef signals
#include <gio/gio.h>
#define signals Q_SIGNALS

namespace {

constexpr const char *kSchema = "org.gnome.desktop.interface";
constexpr const char *kKey = "enable-animations";

// The interface settings when their schema (and its key) is installed, else null; GSettings aborts the
// process when asked for a schema or key it does not know.
GSettings *interfaceSettings()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (!schema)
        return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, kKey);
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(kSchema) : nullptr;
}

void publish(bool animations)
{
    UiSwitches::instance().setAnimationsDisabled(!animations);
}

void onChanged(GSettings *settings, gchar *, gpointer)
{
    publish(g_settings_get_boolean(settings, kKey));
}

std::optional<bool> fromGtkSettings()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char *version : {"gtk-4.0", "gtk-3.0"}) {
        if (auto value = DesktopMotion::gtkIniAnimations(QDir(config).filePath(QLatin1String(version) + QStringLiteral("/settings.ini"))))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> DesktopMotion::gtkIniAnimations(const QString &iniPath)
{
    if (!QFile::exists(iniPath))
        return std::nullopt;
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return std::nullopt;
    const QVariant value = ini.value(QStringLiteral("Settings/gtk-enable-animations"));
    if (!value.isValid())
        return std::nullopt;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("off"))
        return false;
    if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("on"))
        return true;
    return std::nullopt;
}

void DesktopMotion::follow()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    if (GSettings *settings = interfaceSettings()) {
        // Kept for the process: its change signal is how a switch made in the desktop's settings reaches us.
        publish(g_settings_get_boolean(settings, kKey));
        g_signal_connect(settings, "changed::enable-animations", G_CALLBACK(onChanged), nullptr);
        return;
    }
    if (const std::optional<bool> animations = fromGtkSettings())
        publish(*animations);
}
