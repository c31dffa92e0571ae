/*
 * Holds the rules for the two customisable tabs, the bar style and the home gestures: how they
 * change and how tabs and style become stored text and back. Tab and style setters drop a change
 * that alters nothing and hand the rest to the shared preference base. Gestures take another path,
 * since their two flags live under separate keys.
 */
#include "core/router/nav_prefs.h"

NavTabsConfig NavTabsConfig::withSlot(int slot, AppTab tab) const
{
    NavTabsConfig next = *this;
    if (slot == 1) {
        if (tab == slot1)
            return *this;
        // Swapping keeps the slots different: with discover and stats, putting stats into slot 1
        // gives stats and discover.
        if (tab == slot2)
            next.slot2 = slot1;
        next.slot1 = tab;
    } else {
        if (tab == slot2)
            return *this;
        if (tab == slot1)
            next.slot1 = slot2;
        next.slot2 = tab;
    }
    return next;
}

QString NavTabsConfig::encode() const
{
    return AppTabs::id(slot1) + QLatin1Char(',') + AppTabs::id(slot2);
}

NavTabsConfig NavTabsConfig::decode(const std::optional<QString> &stored)
{
    if (!stored)
        return {};
    const QStringList parts = stored->split(QLatin1Char(','));
    if (parts.size() != 2)
        return {};
    const std::optional<AppTab> first = AppTabs::byId(parts[0]);
    const std::optional<AppTab> second = AppTabs::byId(parts[1]);
    const auto fixed = [](AppTab t) { return t == AppTab::library || t == AppTab::settings; };
    // The presence tests must stay in front, as the later ones dereference both values.
    if (!first || !second || *first == *second || fixed(*first) || fixed(*second))
        return {};
    return {*first, *second};
}

QString navStyleId(NavStyle style)
{
    return style == NavStyle::classic ? QStringLiteral("classic") : QStringLiteral("floating");
}

NavStyle decodeNavStyle(const std::optional<QString> &stored)
{
    return stored && *stored == QLatin1String("classic") ? NavStyle::classic : NavStyle::floating;
}

QCoro::Task<> NavTabsNotifier::setSlot(int slot, AppTab tab)
{
    save(value().withSlot(slot, tab));
    co_return;
}

QCoro::Task<> NavTabsNotifier::reset()
{
    save(NavTabsConfig{});
    co_return;
}

void NavTabsNotifier::save(const NavTabsConfig &config)
{
    if (config == value())
        return;
    set(config);
}

QCoro::Task<> NavStyleNotifier::setStyle(NavStyle style)
{
    if (style != value())
        set(style);
    co_return;
}

void HomeGesturesNotifier::setOne(const HomeGestures &next, const char *key, bool on)
{
    // The state changes before the write, so a throwing store cannot hold the switch back. The
    // codec's own write would store both flags; this stores the one under key.
    setPreloaded(next);
    try {
        AppScope::instance().prefs().setBool(QString::fromLatin1(key), on);
    } catch (...) {
        // The gesture switches keep working for this session; the next launch reads what was stored.
    }
}

QCoro::Task<> HomeGesturesNotifier::setSwipeTabs(bool on)
{
    setOne(value().copyWith(on, std::nullopt), HomeGesturesCodec::kSwipeKey, on);
    co_return;
}

QCoro::Task<> HomeGesturesNotifier::setPullSearch(bool on)
{
    setOne(value().copyWith(std::nullopt, on), HomeGesturesCodec::kPullKey, on);
    co_return;
}

namespace NavTabsHint {

namespace {
const QString kKey = QStringLiteral("nav_tabs_hint_shown_v1");
}

QCoro::Task<bool> claim()
{
    PreferenceStore &store = AppScope::instance().prefs();
    if (store.getBool(kKey).value_or(false))
        co_return false;
    // Stored before the answer is given, so the next call finds the mark and answers false.
    store.setBool(kKey, true);
    co_return true;
}

QCoro::Task<> dismiss()
{
    AppScope::instance().prefs().setBool(kKey, true);
    co_return;
}

} // namespace NavTabsHint
