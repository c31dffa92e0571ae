#include "features/reader/screen/reader_theme_scope.h"

#include "core/router/app_router.h"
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

namespace {
// Whether a page other than a reader's is on top of the stack shown (a voices page, the settings, a cast page
// pushed from the reader): it covers the reader, and it keeps the application's theme. With no page at all
// nothing covers a reader.
bool aPageCoversTheReader()
{
    const AppRouter &router = AppRouter::instance();
    const QList<AppRouter::Entry> *shown = &router.stack(AppRouter::kRootStack);
    if (shown->size() == 1 && router.shellShown())
        shown = &router.stack(router.currentBranch());
    if (shown->isEmpty())
        return false;
    const AppRouter::Entry &top = shown->last();
    const QString screen = top.match && top.match->route ? top.match->route->screen : QString();
    return screen != QLatin1String("ReaderScreen") && screen != QLatin1String("BookReaderRoute");
}
} // namespace

void ReaderThemeScope::install()
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const bool freshHooks = m_hooks != &hooks;
    follow(m_hooks, hooks, &ReaderScreenHooks::readerActiveChanged);
    if (freshHooks)
        connect(&hooks, &ReaderScreenHooks::comicShownChanged, this, &ReaderThemeScope::apply);
    AppRouter &router = AppRouter::instance();
    if (m_router != &router) {
        if (m_router)
            disconnect(m_router, nullptr, this, nullptr);
        m_router = &router;
        connect(&router, &AppRouter::pushed, this, &ReaderThemeScope::apply);
        connect(&router, &AppRouter::popped, this, &ReaderThemeScope::apply);
        connect(&router, &AppRouter::stackReset, this, &ReaderThemeScope::apply);
        connect(&router, &AppRouter::currentBranchChanged, this, &ReaderThemeScope::apply);
    }
    apply();
}

void ReaderThemeScope::apply()
{
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    follow(m_prefs, prefs, &ReaderPrefsNotifier::prefsChanged);
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const bool reading = hooks.readerActive() && !hooks.comicShown() && prefs.loaded() && !aPageCoversTheReader();
    ActiveTheme::instance().lendTheme(reading ? &readerAppTheme(ReaderTheme::sheetColorsForPrefs(prefs.state())) : nullptr);
}
