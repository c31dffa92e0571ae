/*
 * Keeps one slider's thumb position, range and last reported value: gestures pass through commit,
 * which drops repeats, and configure feeds the owner's value back in.
 */
#include "features/reader/presentation/providers/reader_spacing_slider.h"

#include <algorithm>
#include <cmath>

double ReaderSpacingSlider::clamped(double x) const
{
    return std::clamp(x, m_min, m_max);
}

void ReaderSpacingSlider::configure(double value, double minimum, double maximum, int divisions)
{
    const bool first = !m_configured;
    // Compared with the last configured value, not with the thumb, so a rebuild that passes the
    // same value again leaves the thumb alone.
    const bool valueMoved = first || value != m_configuredValue;
    m_configured = true;
    m_configuredValue = value;
    m_min = minimum;
    // std::clamp needs its low bound not above the high one: a range of 2 to 1 becomes 2 to 2.
    m_max = std::max(minimum, maximum);
    m_divisions = divisions;
    if (first) {
        m_value = clamped(value);
        m_committed = m_value;
    } else if (!m_dragging && valueMoved) {
        m_value = clamped(value);
        m_committed = m_value;
    }
    emit valueChanged();
}

void ReaderSpacingSlider::dragStarted()
{
    m_dragging = true;
    emit valueChanged();
}

void ReaderSpacingSlider::moved(double value)
{
    m_value = value;
    emit valueChanged();
    commit(value);
}

void ReaderSpacingSlider::dragEnded(double value)
{
    m_dragging = false;
    emit valueChanged();
    commit(value);
}

void ReaderSpacingSlider::commit(double x)
{
    // A value that is not a number always differs.
    if (!std::isnan(x) && x == m_committed)
        return;
    m_committed = x;
    emit committed(x);
}
