/*
 * Translates the name-effects setting between its enum and its stored text, and holds the current
 * mode in a notifier. Construction only queues load(), so views can connect before a stored mode
 * arrives. Both load() and set() go through apply(), the one place that changes the mode and
 * signals it.
 */
#include "features/cosmetics/clocks/name_effects_mode.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"

#include <QTimer>

NameEffectsMode nameEffectsModeFromName(const std::optional<QString> &name)
{
    if (name == QStringLiteral("still"))
        return NameEffectsMode::still;
    if (name == QStringLiteral("off"))
        return NameEffectsMode::off;
    return NameEffectsMode::automatic;
}

QString nameEffectsModeName(NameEffectsMode mode)
{
    switch (mode) {
    case NameEffectsMode::still:
        return QStringLiteral("still");
    case NameEffectsMode::off:
        return QStringLiteral("off");
    case NameEffectsMode::automatic:
        break;
    }
    return QStringLiteral("auto");
}

NameEffectsModeNotifier::NameEffectsModeNotifier(QObject *parent) : QObject(parent)
{
    // With `this` as context, Qt drops the queued call if the notifier is destroyed first.
    QTimer::singleShot(0, this, [this] { load(); });
}

void NameEffectsModeNotifier::load()
{
    // A choice made before the stored one was read is newer than it.
    if (m_setByUser)
        return;
    try {
        apply(nameEffectsModeFromName(AppScope::instance().prefs().getString(QString::fromLatin1(kPrefKey))));
    } catch (...) {
        // An unreadable store keeps the mode shown.
    }
}

void NameEffectsModeNotifier::set(NameEffectsMode mode)
{
    // Stays set even if the write below throws, so a later load() can't bring the older stored
    // mode back.
    m_setByUser = true;
    apply(mode);
    AppScope::instance().prefs().setString(QString::fromLatin1(kPrefKey), nameEffectsModeName(mode));
}

void NameEffectsModeNotifier::apply(NameEffectsMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}
