/*
 * Turns the inputs held by CosmeticMotion into a yes or no for motion and a phase, which the two
 * time setters announce through phaseChanged.
 */
#include "features/cosmetics/painting/cosmetic_motion.h"

#include <algorithm>

bool CosmeticMotion::allowed() const
{
    return m_animates && m_frameRate > 0 && m_level == QLatin1String("full") && !m_suppressed && !m_reduceMotion &&
           !m_accessibleNavigation;
}

double CosmeticMotion::phase() const
{
    if (!moving() || m_activeSeconds < 0 || m_activeLength <= 0)
        return -1;
    // 1.6 active seconds over a length of 3.2 give 0.5; anything past the length stays at 1.
    return std::clamp(m_activeSeconds / m_activeLength, 0.0, 1.0);
}

void CosmeticMotion::setActiveSeconds(double v)
{
    if (v == m_activeSeconds)
        return;
    m_activeSeconds = v;
    emit phaseChanged();
}

void CosmeticMotion::setActiveLength(double v)
{
    if (v == m_activeLength)
        return;
    m_activeLength = v;
    emit phaseChanged();
}
