#pragma once

#include <QList>
#include <vector>

// Timing helpers of the mascot's motion: phases of repeating cycles and eased keyframe tracks.

// ((time - offset) mod period) / period in [0, 1); 0 while the figure is still.
double mascotPhase(double time, double period, double offset = 0, bool live = true);

struct MascotKey {
    double position;
    std::vector<double> values;
};

// The values of a keyframe track at phase x: the first values at or before the first key, the last after the
// last key, otherwise eased (cubic 0.42, 0, 0.58, 1) between the neighbouring keys.
std::vector<double> mascotFrame(const std::vector<MascotKey> &keys, double x);

enum class MascotSizeClass { tiny, small, large };
MascotSizeClass mascotSizeClass(double size);
