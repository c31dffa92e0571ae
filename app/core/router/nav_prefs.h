#pragma once

#include "core/router/app_tab.h"
#include "core/state/pref_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

// The two customisable tabs of the bar, between library (first) and settings (last). Every stored or decoded
// value has two different slots, neither of them library or settings.
struct NavTabsConfig {
    AppTab slot1 = AppTab::discover;
    AppTab slot2 = AppTab::stats;

    // library, slot 1, slot 2, settings: the bar order.
    QList<AppTab> tabs() const { return {AppTab::library, slot1, slot2, AppTab::settings}; }
    bool isDefault() const { return slot1 == AppTab::discover && slot2 == AppTab::stats; }
    // The tab put into slot 1 (`slot` == 1) or slot 2 (any other number); a tab moved out of the other slot
    // swaps with it. Putting a tab into the slot it already fills gives the same configuration.
    NavTabsConfig withSlot(int slot, AppTab tab) const;
    // "discover,stats": the two ids joined by a comma.
    QString encode() const;
    QString debugText() const { return QStringLiteral("NavTabsConfig(") + encode() + QLatin1Char(')'); }
    // The stored form back; anything malformed (not two parts, an unknown id, a duplicate, library or
    // settings, blanks) gives the default.
    static NavTabsConfig decode(const std::optional<QString> &stored);

    bool operator==(const NavTabsConfig &) const = default;
};

// Which chrome narrow windows show: the floating dock (default) or the classic bottom tab bar.
enum class NavStyle { floating, classic };
QString navStyleId(NavStyle style);
// Exact, case-sensitive id; anything else (absent included) gives floating.
NavStyle decodeNavStyle(const std::optional<QString> &stored);

// The two home-tab gestures, both on by default.
struct HomeGestures {
    bool swipeTabs = true;
    bool pullSearch = true;
    HomeGestures copyWith(std::optional<bool> swipe = std::nullopt, std::optional<bool> pull = std::nullopt) const
    {
        return {swipe.value_or(swipeTabs), pull.value_or(pullSearch)};
    }
    bool operator==(const HomeGestures &) const = default;
};

struct NavTabsCodec {
    using Value = NavTabsConfig;
    static std::optional<NavTabsConfig> read(const PreferenceStore &store, const QString &key)
    {
        return NavTabsConfig::decode(store.getString(key));
    }
    static void write(PreferenceStore &store, const QString &key, const NavTabsConfig &value)
    {
        store.setString(key, value.encode());
    }
};

struct NavStyleCodec {
    using Value = NavStyle;
    static std::optional<NavStyle> read(const PreferenceStore &store, const QString &key)
    {
        return decodeNavStyle(store.getString(key));
    }
    static void write(PreferenceStore &store, const QString &key, NavStyle value)
    {
        store.setString(key, navStyleId(value));
    }
};

// Both flags come from their own keys; a write names the key it changes (see HomeGesturesNotifier).
struct HomeGesturesCodec {
    using Value = HomeGestures;
    static constexpr const char *kSwipeKey = "home_swipe_tabs_v1";
    static constexpr const char *kPullKey = "home_pull_search_v1";
    static std::optional<HomeGestures> read(const PreferenceStore &store, const QString &)
    {
        return HomeGestures{store.getBool(QString::fromLatin1(kSwipeKey)).value_or(true),
                            store.getBool(QString::fromLatin1(kPullKey)).value_or(true)};
    }
    static void write(PreferenceStore &store, const QString &, const HomeGestures &value)
    {
        store.setBool(QString::fromLatin1(kSwipeKey), value.swipeTabs);
        store.setBool(QString::fromLatin1(kPullKey), value.pullSearch);
    }
};

class NavTabsNotifier : public QObject, public PrefNotifier<NavTabsNotifier, NavTabsCodec>
{
    Q_OBJECT
public:
    NavTabsConfig state() const { return value(); }
    // Puts `tab` into slot `slot` (1 or 2) and saves; an unchanged configuration writes nothing.
    QCoro::Task<> setSlot(int slot, AppTab tab);
    QCoro::Task<> reset();

signals:
    void stateChanged();

public:
    static QString prefKey() { return QStringLiteral("nav_tabs_v1"); }
    static NavTabsConfig prefDefault() { return {}; }
    static auto changedSignal() { return &NavTabsNotifier::stateChanged; }

private:
    friend class PrefNotifier<NavTabsNotifier, NavTabsCodec>;
    NavTabsNotifier() = default;
    void save(const NavTabsConfig &config);
};

class NavStyleNotifier : public QObject, public PrefNotifier<NavStyleNotifier, NavStyleCodec>
{
    Q_OBJECT
public:
    NavStyle state() const { return value(); }
    // Saves a style that differs from the state; the same style writes nothing.
    QCoro::Task<> setStyle(NavStyle style);

signals:
    void stateChanged();

public:
    static QString prefKey() { return QStringLiteral("nav_style_v1"); }
    static NavStyle prefDefault() { return NavStyle::floating; }
    static auto changedSignal() { return &NavStyleNotifier::stateChanged; }

private:
    friend class PrefNotifier<NavStyleNotifier, NavStyleCodec>;
    NavStyleNotifier() = default;
};

class HomeGesturesNotifier : public QObject, public PrefNotifier<HomeGesturesNotifier, HomeGesturesCodec>
{
    Q_OBJECT
public:
    HomeGestures state() const { return value(); }
    // The state changes (and the one key is written) every time, also with an unchanged flag; a store that
    // fails to write is ignored.
    QCoro::Task<> setSwipeTabs(bool on);
    QCoro::Task<> setPullSearch(bool on);

signals:
    void stateChanged();

public:
    static QString prefKey() { return QString::fromLatin1(HomeGesturesCodec::kSwipeKey); }
    static HomeGestures prefDefault() { return {}; }
    static auto changedSignal() { return &HomeGesturesNotifier::stateChanged; }

private:
    friend class PrefNotifier<HomeGesturesNotifier, HomeGesturesCodec>;
    HomeGesturesNotifier() = default;
    void setOne(const HomeGestures &next, const char *key, bool on);
};

// The one-time hint about the customisable tabs ("nav_tabs_hint_shown_v1").
namespace NavTabsHint {
// True exactly once per installation: the first call marks the hint shown and answers true.
QCoro::Task<bool> claim();
// Marks the hint shown (the user found the feature).
QCoro::Task<> dismiss();
} // namespace NavTabsHint
