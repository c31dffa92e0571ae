#pragma once

// How richly name effects are drawn: still (rest frames only), lite (some effects move at half rate), full.
// Effects switched off are an empty optional wherever a level is passed.
enum class NameEffectLevel { still = 0, lite = 1, full = 2 };
