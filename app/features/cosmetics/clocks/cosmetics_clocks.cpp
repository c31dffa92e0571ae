/*
 * Builds two clocks with the governors that steer them, and turns lifecycle states, attendance and
 * low memory into pauses and cache releases. m_resumed and MotionClock together decide the pause
 * in syncPaused, and both clocks get the same answer. The governors hold references to the clocks,
 * so the clocks are built first and go last.
 */
#include "features/cosmetics/clocks/cosmetics_clocks.h"

#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cosmetics/caches/recency_image_cache.h"
#include "core/state/app_scope.h"
#include "shared/components/motion_clock.h"

CosmeticsClocks &CosmeticsClocks::instance()
{
    return AppScope::instance().get<CosmeticsClocks>();
}

CosmeticsClocks::CosmeticsClocks()
    : m_nameClock(std::make_unique<NameEffectClock>(NameEffectClock::Options{6500, 30, 8})),
      m_cosmeticsClock(std::make_unique<NameEffectClock>(NameEffectClock::Options{3200, 20, 1'048'576}))
{
    m_level = std::make_unique<NameEffectGovernor>(*m_nameClock);
    m_rate = std::make_unique<CosmeticsFrameRate>(*m_cosmeticsClock, *m_level);
    m_mode = std::make_unique<NameEffectsModeNotifier>();
    connect(m_mode.get(), &NameEffectsModeNotifier::modeChanged, this, [this] { m_level->setMode(m_mode->mode()); });
    connect(&MotionClock::instance(), &MotionClock::changed, this, &CosmeticsClocks::syncPaused);
}

void CosmeticsClocks::syncPaused()
{
    const bool paused = !m_resumed || !MotionClock::instance().attended();
    m_nameClock->setPaused(paused);
    m_cosmeticsClock->setPaused(paused);
}

CosmeticsClocks::~CosmeticsClocks()
{
    // CosmeticsFrameRate refers to the level governor, so m_rate goes before m_level, and no
    // governor is left to react when the clocks are disposed.
    m_mode.reset();
    m_rate.reset();
    m_level.reset();
    m_cosmeticsClock->dispose();
    m_nameClock->dispose();
}

void CosmeticsClocks::applyLifecycle(DecorationLifecycle state)
{
    const bool resumed = state == DecorationLifecycle::resumed;
    // Kept in a member because a later MotionClock change calls syncPaused with no lifecycle state
    // at hand.
    m_resumed = resumed;
    syncPaused();
    // The inactive and detached states only pause the clocks; the caches keep their images.
    if (state == DecorationLifecycle::hidden || state == DecorationLifecycle::paused) {
        NameEffectImageCache::instance().releaseAll();
        FrameSpriteCache::instance().releaseAll();
        AvatarArtCache::instance().releaseAll();
    } else if (resumed) {
        AvatarArtCache::instance().restore();
        m_level->onResume();
    }
}

void CosmeticsClocks::memoryPressure()
{
    NameEffectImageCache::instance().releaseUnused();
    FrameSpriteCache::instance().releaseUnused();
    AvatarArtCache::instance().releaseUnused();
}
