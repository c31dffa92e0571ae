/*
 * Keeps the bindings in effect in two places: a slot in the scope, filled with the defaults or by
 * load(), and the notifier's own copy, taken from the slot on construction. Each edit computes a
 * new set of bindings and hands it to save(), which updates both, emits the signal and only then
 * writes the preference.
 */
#include "core/shortcuts/shortcut_bindings_notifier.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/state/preloaded.h"

namespace {
// Kept in the scope, so every test scope starts from the defaults.
ShortcutBindings &preloaded()
{
    std::optional<ShortcutBindings> &slot = Preloaded<ShortcutBindingsNotifier, ShortcutBindings>::slot();
    if (!slot)
        slot.emplace();
    return *slot;
}
} // namespace

ShortcutBindingsNotifier::ShortcutBindingsNotifier() : m_bindings(preloaded()) {}

ShortcutBindingsNotifier &ShortcutBindingsNotifier::instance()
{
    return AppScope::instance().get<ShortcutBindingsNotifier>();
}

ShortcutBindings ShortcutBindingsNotifier::load(PreferenceStore &store)
{
    preloaded() = ShortcutBindings::decode(store.getString(kKey));
    // A notifier built before the load has already copied the slot, so it is updated here and its
    // listeners told; one built later copies the loaded value itself.
    if (auto *existing = AppScope::instance().find<ShortcutBindingsNotifier>()) {
        existing->m_bindings = preloaded();
        emit existing->bindingsChanged();
    }
    return preloaded();
}

void ShortcutBindingsNotifier::assign(AppShortcut shortcut, const ShortcutChord &chord,
                                      const std::optional<ShortcutChord> &replacing)
{
    save(m_bindings.assign(shortcut, chord, replacing));
}

void ShortcutBindingsNotifier::remove(AppShortcut shortcut, const ShortcutChord &chord)
{
    save(m_bindings.remove(shortcut, chord));
}

void ShortcutBindingsNotifier::reset(AppShortcut shortcut)
{
    save(m_bindings.reset(shortcut));
}

void ShortcutBindingsNotifier::resetAll()
{
    save(ShortcutBindings());
}

void ShortcutBindingsNotifier::save(const ShortcutBindings &bindings)
{
    preloaded() = bindings;
    m_bindings = bindings;
    emit bindingsChanged();
    try {
        PreferenceStore &store = AppScope::instance().prefs();
        // decode() reads missing text as the defaults, so they need no stored value.
        if (bindings.isDefault())
            store.remove(kKey);
        else
            store.setString(kKey, bindings.encode());
    } catch (...) {
        // The bindings stay in effect for this session.
    }
}
