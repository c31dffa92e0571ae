/*
 * Maps a time to its place in a repeating cycle, reads eased keyframe tracks at such a place, and
 * sorts a size into three classes. Nothing is kept between calls except the easing curve, built on
 * first use.
 */
#include "shared/components/mascot_motion.h"

#include <QEasingCurve>
#include <QPointF>
#include <cmath>

double mascotPhase(double time, double period, double offset, bool live)
{
    if (!live || period <= 0)
        return 0;
    // fmod keeps the sign of its first operand: time 1, offset 3, period 10 gives -2, lifted to 8,
    // so the phase is 0.8.
    double m = std::fmod(time - offset, period);
    if (m < 0)
        m += period;
    return m / period;
}

namespace {
double easeInOut(double t)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(t);
}
} // namespace

std::vector<double> mascotFrame(const std::vector<MascotKey> &keys, double x)
{
    if (keys.empty())
        return {};
    if (x <= keys.front().position)
        return keys.front().values;
    if (x > keys.back().position)
        return keys.back().values;
    for (size_t i = 1; i < keys.size(); ++i) {
        const MascotKey &a = keys[i - 1];
        const MascotKey &b = keys[i];
        // Two keys at one position make a jump: x exactly there ends on the first key's values,
        // and anything above starts from the second's.
        if (a.position < x && x <= b.position) {
            const double span = b.position - a.position;
            const double t = span == 0 ? 1 : easeInOut((x - a.position) / span);
            std::vector<double> out(a.values.size());
            for (size_t v = 0; v < out.size(); ++v)
                out[v] = a.values[v] + (b.values[v] - a.values[v]) * t;
            return out;
        }
    }
    return keys.back().values;
}

MascotSizeClass mascotSizeClass(double size)
{
    if (size <= 24)
        return MascotSizeClass::tiny;
    if (size <= 56)
        return MascotSizeClass::small;
    return MascotSizeClass::large;
}
