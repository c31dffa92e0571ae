#include "features/cosmetics/painting/name_effect.h"

namespace name_effects {

namespace {

struct Row {
    const char *id;
    NameEffectGroup group;
    bool movesWhenLite;
};

const Row kRows[kCount] = {
    {"liquid_gold", NameEffectGroup::metal, true},  {"holographic", NameEffectGroup::metal, true},
    {"nameplate", NameEffectGroup::metal, false},   {"lantern", NameEffectGroup::metal, false},
    {"ember", NameEffectGroup::nature, true},       {"frost", NameEffectGroup::nature, false},
    {"sakura", NameEffectGroup::nature, false},     {"aurora_veil", NameEffectGroup::nature, true},
    {"celestial", NameEffectGroup::sky, true},      {"eclipse", NameEffectGroup::sky, false},
    {"storm", NameEffectGroup::sky, false},         {"ink_bloom", NameEffectGroup::ink, true},
};

const Row &row(NameEffect effect) { return kRows[static_cast<int>(effect)]; }

} // namespace

NameEffect at(int index) { return static_cast<NameEffect>(index); }
QString id(NameEffect effect) { return QString::fromLatin1(row(effect).id); }
NameEffectGroup group(NameEffect effect) { return row(effect).group; }
bool movesWhenLite(NameEffect effect) { return row(effect).movesWhenLite; }

std::optional<NameEffect> fromId(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    for (int i = 0; i < kCount; ++i)
        if (id == QLatin1String(kRows[i].id))
            return at(i);
    return std::nullopt;
}

std::optional<NameEffectLevel> levelFromName(const QString &name)
{
    if (name == QLatin1String("still"))
        return NameEffectLevel::still;
    if (name == QLatin1String("lite"))
        return NameEffectLevel::lite;
    if (name == QLatin1String("full"))
        return NameEffectLevel::full;
    return std::nullopt;
}

} // namespace name_effects
