/*
 * Gives QML the appearance page's values by reading the app's notifiers on each call, and hands
 * edits back to them without keeping a copy. Seven sources feed a single changed signal, so a
 * change in one of them makes QML read all the properties again. The pure-black and e-ink switches
 * take a second step: a plain function works out from the reader's current record what should
 * follow, and applyFollow carries that out in a coroutine nobody awaits. Those deciding functions
 * touch no state, so their rules can be checked with a record and a flag alone.
 */
#include "features/settings/prefs/appearance_settings.h"

#include "core/logging/log.h"
#include "core/perf/perf_rules.h"
#include "core/perf/perf_tier.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/theme_mode.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/name.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

namespace {
const QString kAmoled = QStringLiteral("amoled");
const QString kEink = QStringLiteral("eink");

// Applies a follow-up to the reader's record; a failure is logged, the app switch stays as set.
void applyFollow(const ReaderThemeFollow &follow)
{
    // Both fields are empty when the reader has nothing to change, for example when pure black
    // goes off while its theme is "light".
    if (!follow.pickNight && !follow.changes)
        return;
    // The follow-up is a by-value parameter, so the coroutine keeps its own copy. A reference
    // would dangle once applyFollow returns at the first suspension.
    [](ReaderThemeFollow follow) -> QCoro::Task<> {
        try {
            ReaderPrefsNotifier &reader = ReaderPrefsNotifier::instance();
            // pickNight wins if both fields are filled; the two functions below fill at most one.
            if (follow.pickNight) {
                auto picking = reader.pickTheme(*follow.pickNight, std::nullopt, true);
                co_await picking;
            } else {
                // Captured by value, so the updater does not lean on the optional it came from. It
                // works on the record it is handed, not on the one the decision was made from.
                const ReaderPrefs::Changes changes = *follow.changes;
                auto updating = reader.updatePrefs([changes](const ReaderPrefs &p) { return p.copyWith(changes); });
                co_await updating;
            }
        } catch (const std::exception &e) {
            // Nobody awaits this task, so the log line is the only trace a failure leaves.
            logLine(QStringLiteral("Appearance"), QStringLiteral("reader theme not changed: ") + QString::fromUtf8(e.what()));
        }
    }(follow);
}
} // namespace

ReaderThemeFollow readerThemeForAmoled(const ReaderPrefs &prefs, bool on)
{
    ReaderThemeFollow out;
    if (prefs.themeFollowSystem) {
        // While following the system only the night slot may move. On gives "amoled"; off with the
        // slot at "amoled" gives "dark"; off with any other slot returns an empty result, and the
        // fixed theme is not looked at.
        if (on || prefs.nightTheme == kAmoled)
            out.pickNight = on ? kAmoled : QStringLiteral("dark");
        return out;
    }
    // With a fixed theme, on replaces whatever was chosen, while off acts only if the theme is
    // still "amoled", so a theme picked in the meantime survives.
    if (on)
        out.changes = ReaderPrefs::Changes{.theme = kAmoled};
    else if (prefs.theme == kAmoled)
        out.changes = ReaderPrefs::Changes{.theme = QStringLiteral("dark")};
    return out;
}

ReaderThemeFollow readerThemeForEink(const ReaderPrefs &prefs, bool on)
{
    ReaderThemeFollow out;
    if (on) {
        // Both fields travel in one change, so the reader gets the e-ink theme and stops following
        // the system in the same update.
        ReaderPrefs::Changes changes;
        changes.theme = kEink;
        changes.themeFollowSystem = false;
        out.changes = changes;
    } else if (prefs.theme == kEink) {
        // Only the theme is set on the way back; themeFollowSystem keeps what the record holds.
        out.changes = ReaderPrefs::Changes{.theme = QStringLiteral("light")};
    }
    return out;
}

QString effectsModeLabel(const QString &mode, bool liteNow)
{
    if (mode == QLatin1String("full"))
        return L10n::settingsEffectsFull();
    if (mode == QLatin1String("reduced"))
        return L10n::settingsEffectsReduced();
    // Every name other than "full" and "reduced" lands here. The lite tier shows only in this
    // case: "full" keeps its plain label even when liteNow is true.
    return liteNow ? L10n::settingsEffectsAutoReducedNow() : L10n::settingsEffectsAuto();
}

AppearanceSettings::AppearanceSettings(QObject *parent) : QObject(parent)
{
    // Language counts as a source because the labels are translated text, the tier because
    // effectsLabel depends on it, and the remote configuration because nameEffectsShown reads it.
    // A new property needs its source connected here, or QML keeps the old value.
    connect(&AppThemeModeNotifier::instance(), &AppThemeModeNotifier::modeChanged, this, &AppearanceSettings::changed);
    connect(&AppAccentNotifier::instance(), &AppAccentNotifier::choiceChanged, this, &AppearanceSettings::changed);
    connect(&AppAmoledModeNotifier::instance(), &AppAmoledModeNotifier::enabledChanged, this, &AppearanceSettings::changed);
    connect(&AppEinkModeNotifier::instance(), &AppEinkModeNotifier::enabledChanged, this, &AppearanceSettings::changed);
    connect(&PerfTierNotifier::instance(), &PerfTierNotifier::tierChanged, this, &AppearanceSettings::changed);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AppearanceSettings::changed);
    connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this, &AppearanceSettings::changed);
}

int AppearanceSettings::themeMode() const
{
    return int(AppThemeModeNotifier::instance().mode());
}

QString AppearanceSettings::accentLabel() const
{
    const AccentChoice choice = AppAccentNotifier::instance().choice();
    QString label = accentName(AccentTexts(), choice);
    // The hex value is added for a custom accent alone; custom() is dereferenced only behind this
    // check.
    if (choice.isCustom())
        label += QStringLiteral(" · ") + accentHex(*choice.custom());
    return label;
}

bool AppearanceSettings::amoled() const
{
    return AppAmoledModeNotifier::instance().enabled();
}

bool AppearanceSettings::eink() const
{
    return AppEinkModeNotifier::instance().enabled();
}

QString AppearanceSettings::effectsMode() const
{
    return effectsModeName(PerfTierNotifier::instance().effectsMode());
}

QString AppearanceSettings::effectsLabel() const
{
    return effectsModeLabel(effectsMode(), PerfTierNotifier::instance().isLite());
}

void AppearanceSettings::setThemeMode(int mode)
{
    // QML can pass any integer, so the range is checked before the cast: -1 and 3 are ignored. The
    // test relies on System being the lowest and Dark the highest value.
    if (mode < AppThemeModeValues::System || mode > AppThemeModeValues::Dark)
        return;
    AppThemeModeNotifier::instance().setMode(AppThemeModeValues::Mode(mode));
}

void AppearanceSettings::setAmoled(bool on)
{
    AppAmoledModeNotifier::instance().setEnabled(on);
    // The decision uses the reader's state at this moment, and the call returns without waiting
    // for the reader's record to be written.
    applyFollow(readerThemeForAmoled(ReaderPrefsNotifier::instance().state(), on));
}

void AppearanceSettings::setEink(bool on)
{
    AppEinkModeNotifier::instance().setEnabled(on);
    applyFollow(readerThemeForEink(ReaderPrefsNotifier::instance().state(), on));
}

bool AppearanceSettings::nameEffectsShown() const
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("community_name_effects_enabled"));
}

QString AppearanceSettings::nameEffectsModeLabel(const QString &mode)
{
    if (mode == QLatin1String("still"))
        return L10n::nameEffectsModeStill();
    if (mode == QLatin1String("off"))
        return L10n::commonOff();
    // "auto" and any unknown name both read as automatic.
    return L10n::settingsEffectsAuto();
}

void AppearanceSettings::setEffectsMode(const QString &mode)
{
    const EffectsMode next = effectsModeFromName(mode);
    // Turning the name into a mode and back catches unknown text: if the result differs from the
    // input, nothing is set. Choosing the mode already in force ends here too.
    if (effectsModeName(next) != mode || next == PerfTierNotifier::instance().effectsMode())
        return;
    PerfTierNotifier::instance().setEffectsMode(next);
    // The constructor listens to tierChanged, and a new mode may leave the tier as it was, so the
    // signal is sent here as well. A second one only makes QML read again.
    emit changed();
}
