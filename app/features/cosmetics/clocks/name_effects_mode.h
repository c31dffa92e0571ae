#pragma once

#include "features/cosmetics/clocks/motion_rules.h"

#include <QObject>
#include <QString>
#include <optional>

// The mode named exactly "auto", "still" or "off"; anything else, none included, reads as auto.
NameEffectsMode nameEffectsModeFromName(const std::optional<QString> &name);
QString nameEffectsModeName(NameEffectsMode mode);

// The reader's name-effects setting, kept under "name_effects_mode". It answers auto at once and takes the
// stored mode after the first turn of the event loop; a failing store leaves it as it is. A mode set takes
// effect at once and is written afterwards (a failed write keeps it for this run and reaches the caller).
class NameEffectsModeNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kPrefKey = "name_effects_mode";
    explicit NameEffectsModeNotifier(QObject *parent = nullptr);

    NameEffectsMode mode() const { return m_mode; }
    // Throws what the preference store throws, after the mode has changed.
    void set(NameEffectsMode mode);
    // Reads the stored mode now (the constructor schedules it).
    void load();

signals:
    void modeChanged();

private:
    void apply(NameEffectsMode mode);

    NameEffectsMode m_mode = NameEffectsMode::automatic;
    bool m_setByUser = false;
};
