#include "features/reader/screen/reader_theme_scope.h"

#include "core/theme/active_theme.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"

ReaderThemeScope &ReaderThemeScope::instance()
{
    static ReaderThemeScope scope;
    return scope;
}

// Listens to `signal` of the running scope's object (a new one after the scope was made again).
template <class Source, class Signal>
void ReaderThemeScope::follow(QPointer<Source> &held, Source &source, Signal signal)
{
    if (held == &source)
        return;
    if (held)
        disconnect(held, nullptr, this, nullptr);
    held = &source;
    connect(&source, signal, this, &ReaderThemeScope::apply);
}

void ReaderThemeScope::install()
{
    follow(m_hooks, ReaderScreenHooks::instance(), &ReaderScreenHooks::readerActiveChanged);
    apply();
}

void ReaderThemeScope::apply()
{
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    follow(m_prefs, prefs, &ReaderPrefsNotifier::prefsChanged);
    const bool reading = ReaderScreenHooks::instance().readerActive() && prefs.loaded();
    ActiveTheme::instance().lendTheme(reading ? &readerAppTheme(ReaderTheme::sheetColorsForPrefs(prefs.state())) : nullptr);
}
