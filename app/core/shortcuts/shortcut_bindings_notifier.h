#pragma once

#include "core/shortcuts/shortcuts.h"

#include <QObject>

class AppScope;

// The user's bindings for the whole application: preloaded from "shortcut_bindings_v1" before the first frame,
// changed only through the edits below; each edit takes effect at once and is stored (the key is removed when
// every action is back on its defaults). A failed write is ignored: the bindings stay in effect.
class ShortcutBindingsNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("shortcut_bindings_v1");

    ShortcutBindingsNotifier();
    static ShortcutBindingsNotifier &instance();

    // Reads the stored bindings once and makes them the first value of the notifier.
    static ShortcutBindings load(PreferenceStore &store);

    const ShortcutBindings &bindings() const { return m_bindings; }

    void assign(AppShortcut shortcut, const ShortcutChord &chord, const std::optional<ShortcutChord> &replacing);
    void remove(AppShortcut shortcut, const ShortcutChord &chord);
    void reset(AppShortcut shortcut);
    void resetAll();

signals:
    void bindingsChanged();

private:
    void save(const ShortcutBindings &bindings);
    ShortcutBindings m_bindings;
};
