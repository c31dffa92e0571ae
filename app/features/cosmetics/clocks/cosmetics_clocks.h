#pragma once

#include "features/cosmetics/clocks/motion_governors.h"
#include "features/cosmetics/clocks/name_effect_clock.h"
#include "features/cosmetics/clocks/name_effects_mode.h"

#include <memory>

// The application's lifecycle states as the decorations follow them.
enum class DecorationLifecycle { resumed, inactive, hidden, paused, detached };

// The two process-wide animation clocks with their governors: the name-effect clock (6.5 s cycles at 30 ticks,
// eight full slots) and the cosmetics clock (3.2 s loop, rate set by the cosmetics frame rate). Both pause off
// the foreground and while the motion clock says nobody is there; hidden or paused also empties the image
// caches, which come back on resume.
class CosmeticsClocks : public QObject
{
    Q_OBJECT
public:
    static CosmeticsClocks &instance();
    CosmeticsClocks();
    ~CosmeticsClocks() override;

    NameEffectClock &nameEffectClock() { return *m_nameClock; }
    NameEffectClock &cosmeticsClock() { return *m_cosmeticsClock; }
    NameEffectGovernor &nameEffectLevel() { return *m_level; }
    CosmeticsFrameRate &cosmeticsFrameRate() { return *m_rate; }
    // The reader's setting; the name-effect level follows it.
    NameEffectsModeNotifier &nameEffectsMode() { return *m_mode; }

    // Every new lifecycle state: the clocks pause unless resumed; hidden or paused releases the sprite, the
    // name-effect image and the avatar art caches; resumed restores the avatar art cache and re-reads the
    // battery saver.
    void applyLifecycle(DecorationLifecycle state);
    // The system is short of memory: everything not painted in the last two seconds goes.
    void memoryPressure();

private:
    void syncPaused();

    bool m_resumed = true;
    std::unique_ptr<NameEffectClock> m_nameClock;
    std::unique_ptr<NameEffectClock> m_cosmeticsClock;
    std::unique_ptr<NameEffectGovernor> m_level;
    std::unique_ptr<CosmeticsFrameRate> m_rate;
    std::unique_ptr<NameEffectsModeNotifier> m_mode;
};
