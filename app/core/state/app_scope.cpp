/*
 * Finds the scope in force, creates its basic services on demand and tears services down in
 * reverse order of installation. A test scope replaces the process scope through one global
 * pointer and puts the earlier one back when it ends.
 */
#include "core/state/app_scope.h"

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/platform/clock.h"

#include <algorithm>

namespace {
// Null means no override, and instance() falls back to the process scope.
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
    // The explicit Clock argument sets the map key; a deduced SystemClock would be stored under
    // another key and the find below would return null.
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
    // A reset asked for by a service while it shuts down: the reset under way finishes the work.
    if (m_resetting)
        return;
    m_resetting = true;
    while (!m_services.empty()) {
        // The map is unordered, so the highest order is searched for on every pass: 0, 1 and 4 go
        // as 4, 1, 0.
        const auto newest = std::max_element(m_services.begin(), m_services.end(), [](const auto &a, const auto &b) {
            return a.second.order < b.second.order;
        });
        // Moved out and erased before destruction, so the service's destructor can use the map
        // without finding itself there.
        std::shared_ptr<void> doomed = std::move(newest->second.ptr);
        m_services.erase(newest);
        doomed.reset();
    }
    m_resetting = false;
}

void AppScope::refuseWhileResetting(const char *typeName) const
{
    if (m_resetting)
        throw AppScopeError(std::string("a service was requested while the application scope is being reset: ")
                            + typeName);
}

ScopedAppScope::ScopedAppScope() : m_previous(g_current)
{
    g_current = &m_scope;
}

ScopedAppScope::~ScopedAppScope()
{
    // Services still reach this scope through AppScope::instance() while they shut down.
    m_scope.reset();
    g_current = m_previous;
}
