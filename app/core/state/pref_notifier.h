#pragma once

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/state/preloaded.h"
#include "core/state/qml_singleton.h"

#include <QString>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

// How a value of a preference-backed notifier is kept in the store. `read` answers none when the key is
// absent or holds something this codec does not accept; the notifier then takes its default.
struct BoolPrefCodec {
    using Value = bool;
    static std::optional<bool> read(const PreferenceStore &store, const QString &key) { return store.getBool(key); }
    static void write(PreferenceStore &store, const QString &key, bool value) { store.setBool(key, value); }
};

// The one shape of a notifier that owns one preference: a key, a default, a codec, the preloaded first value
// and a QML face. `Owner` is the QObject that shows the value to views; it derives from QObject first and
// from this template second, and declares (used only inside the bodies below, so after its signals):
//
//     static QString prefKey();                       // the preference key
//     static Value prefDefault();                     // the value when the key is absent or unreadable
//     static auto changedSignal() { return &Owner::somethingChanged; }
//
// and a Q_PROPERTY whose READ answers value() and whose NOTIFY is that signal.
//
// The life of the value: `load(store)` reads the store once before the first frame; its result is the
// preloaded first value (kept in the application scope) and, when the notifier already exists, its state.
// The first build takes the preloaded value, or reads the store itself when nothing was preloaded. `set`
// updates the preloaded value and the state (listeners run, only on a change), then writes the store, always,
// even when the value is unchanged.
template <class Owner, class Codec>
class PrefNotifier
{
public:
    using Value = typename Codec::Value;

    static Value load(PreferenceStore &store)
    {
        const Value value = Codec::read(store, Owner::prefKey()).value_or(Owner::prefDefault());
        Preloaded<Owner, Value>::slot() = value;
        if (Owner *live = AppScope::instance().find<Owner>())
            live->apply(value);
        return value;
    }

    static Owner &instance() { return AppScope::instance().get<Owner>(); }
    // Made by the application scope; QML takes the scope's instance through the second form.
    static std::unique_ptr<Owner> create(AppScope &) { return std::unique_ptr<Owner>(new Owner()); }
    static Owner *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    const Value &value() const { return m_value; }

    // Start-up: the value becomes the preloaded first value and the state, without a write.
    void setPreloaded(const Value &value)
    {
        Preloaded<Owner, Value>::slot() = value;
        apply(value);
    }

    void set(const Value &value)
    {
        setPreloaded(value);
        Codec::write(AppScope::instance().prefs(), Owner::prefKey(), value);
    }

protected:
    PrefNotifier()
    {
        const std::optional<Value> preloaded = Preloaded<Owner, Value>::slot();
        m_value = preloaded ? *preloaded : readStore();
    }
    ~PrefNotifier() = default;

private:
    static Value readStore()
    {
        return Codec::read(AppScope::instance().prefs(), Owner::prefKey()).value_or(Owner::prefDefault());
    }

    void apply(const Value &value)
    {
        if (m_value == value)
            return;
        m_value = value;
        Owner &owner = static_cast<Owner &>(*this);
        emit(owner.*Owner::changedSignal())();
    }

    Value m_value{};
};
