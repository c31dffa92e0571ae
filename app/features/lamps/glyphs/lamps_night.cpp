/*
 * Gives the lamp screens a dark palette even while the application is light, by choosing at each
 * read between a cached dark theme and the application's own colours. The palette getters ask
 * active() afresh, so the object itself stores no colour; the cache is one per process and is
 * keyed on the accent. The constructor funnels the theme, accent and e-ink signals into changed(),
 * which tells bindings to read again.
 */
#include "features/lamps/glyphs/lamps_night.h"

#include "core/theme/active_theme.h"
#include "core/theme/theme_mode.h"

#include <optional>

namespace {
struct NightCache {
    std::optional<AppTheme> theme;
    QColor accent;
    int builds = 0;
};

NightCache &nightCache()
{
    static NightCache cache;
    return cache;
}
} // namespace

LampsNight::LampsNight(QObject *parent) : QObject(parent)
{
    ActiveTheme &theme = ActiveTheme::instance();
    connect(&theme, &ActiveTheme::colorsChanged, this, &LampsNight::changed);
    connect(&theme, &ActiveTheme::themeChanged, this, &LampsNight::changed);
    connect(&theme, &ActiveTheme::accentChanged, this, &LampsNight::changed);
    connect(&AppEinkModeNotifier::instance(), &AppEinkModeNotifier::enabledChanged, this, &LampsNight::changed);
}

// The reference points at static storage, but a rebuild after an accent change overwrites the
// theme behind it, so callers take their colours out at once.
const AppTheme &LampsNight::_night()
{
    NightCache &cache = nightCache();
    const QColor accent = AppColors::accent();
    if (!cache.theme || cache.accent != accent) {
        cache.accent = accent;
        cache.theme = buildDarkAppTheme();
        ++cache.builds;
    }
    return *cache.theme;
}

int LampsNight::nightBuilds()
{
    return nightCache().builds;
}

bool LampsNight::eink() const
{
    return AppEinkModeNotifier::instance().enabled();
}

bool LampsNight::active() const
{
    return !eink() && !ActiveTheme::instance().isDark();
}

// A light application outside e-ink gives true through active(); the same light application in
// e-ink gives false.
bool LampsNight::dark() const
{
    return active() || ActiveTheme::instance().isDark();
}

AppColors LampsNight::colors() const
{
    const ActiveTheme &theme = ActiveTheme::instance();
    if (active())
        return _night().colors;
    // A dark application: its chosen palette, not the one fading in, so a switch from light to dark does not
    // flash the light colours on a screen that was dark already.
    if (!eink() && theme.isDark())
        return theme.theme().colors;
    return theme.shownColors();
}

QColor LampsNight::accent() const
{
    return active() ? _night().accent : AppColors::accent();
}

QColor LampsNight::accentDim() const
{
    return active() ? _night().accentDim : AppColors::accentDim();
}

QColor LampsNight::accentText() const
{
    return active() ? _night().accentText : AppColors::accentText();
}
