#include "core/state/app_scope.h"

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/platform/clock.h"

#include <algorithm>
#include <vector>

namespace {
AppScope *g_current = nullptr;
} // namespace

AppScope::AppScope() = default;

AppScope::~AppScope()
{
    reset();
}

AppScope &AppScope::instance()
{
    if (g_current)
        return *g_current;
    static AppScope processScope;
    return processScope;
}

Clock &AppScope::clock()
{
    if (Clock *clock = find<Clock>())
        return *clock;
    set<Clock>(std::make_unique<SystemClock>());
    return *find<Clock>();
}

PreferenceStore &AppScope::prefs()
{
    if (PreferenceStore *store = find<PreferenceStore>())
        return *store;
    set(std::make_unique<PreferenceStore>(PreferenceStore::defaultFilePath()));
    return *find<PreferenceStore>();
}

SecureStore &AppScope::secureStore()
{
    return get<SecureStore>();
}

void AppScope::reset()
{
    std::vector<std::pair<quint64, std::shared_ptr<void>>> ordered;
    ordered.reserve(m_services.size());
    for (auto &[key, entry] : m_services)
        ordered.emplace_back(entry.order, std::move(entry.ptr));
    m_services.clear();
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (auto &item : ordered)
        item.second.reset();
}

ScopedAppScope::ScopedAppScope() : m_previous(g_current)
{
    g_current = &m_scope;
}

ScopedAppScope::~ScopedAppScope()
{
    g_current = m_previous;
}
