#pragma once

#include "features/cosmetics/clocks/name_effect_level.h"
#include <QString>

#include <optional>

// The twelve name effects a reader may wear over their nickname, in catalogue order, with the wire ids stored
// in the profile's "name_effect".
enum class NameEffect { liquidGold, holographic, nameplate, lantern, ember, frost, sakura, auroraVeil, celestial,
                        eclipse, storm, inkBloom };
enum class NameEffectGroup { metal, nature, sky, ink };

class AppLocalizations;

namespace name_effects {

constexpr int kCount = 12;
// A nickname has at most 32 characters; longer texts are cut before drawing, so a cached picture's key never
// holds more.
constexpr int kNicknameLimit = 32;
NameEffect at(int index);
QString id(NameEffect effect);
NameEffectGroup group(NameEffect effect);
// Whether the effect still moves at the lite level (at the clock's half-rate pulse).
bool movesWhenLite(NameEffect effect);
// The effect whose wire id is exactly `id`; none for an empty or unknown id, which shows a plain name.
std::optional<NameEffect> fromId(const QString &id);
// "still", "lite", "full"; anything else is none.
std::optional<NameEffectLevel> levelFromName(const QString &name);
// The level's name; "" for none.
QString levelName(std::optional<NameEffectLevel> level);

// The effect's display name in the catalogue.
QString label(const AppLocalizations &l10n, NameEffect effect);
// The group's heading in the catalogue.
QString groupLabel(const AppLocalizations &l10n, NameEffectGroup group);
} // namespace name_effects
