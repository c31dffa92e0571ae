/*
 * Holds the fixed catalogue of name effects and turns effects, groups and levels into wire strings
 * or translated labels. An effect's enum value is its index into one constant table, so the id,
 * group and lite-motion lookups are plain array reads, while the way back from an id is a linear
 * search. Unknown strings come back as none instead of a default effect or level.
 */
#include "features/cosmetics/painting/name_effect.h"

#include "l10n/app_localizations.h"
#include "l10n/gen/keys/name.h"

namespace name_effects {

namespace {

struct Row {
    const char *id;
    NameEffectGroup group;
    bool movesWhenLite;
};

// Rows stand in the order of the NameEffect enumerators, because the enum value is the index:
// auroraVeil has value 7 and reads row 7, "aurora_veil". Moving a row or an enumerator alone gives
// effects each other's id, group and motion. Renaming an id makes fromId answer none for profiles
// that stored the old one.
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

// The index is cast without a range check, so callers must keep it from 0 to kCount - 1; row()
// would otherwise read past the table.
NameEffect at(int index) { return static_cast<NameEffect>(index); }
QString id(NameEffect effect) { return QString::fromLatin1(row(effect).id); }
NameEffectGroup group(NameEffect effect) { return row(effect).group; }
bool movesWhenLite(NameEffect effect) { return row(effect).movesWhenLite; }

std::optional<NameEffect> fromId(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    // The comparison is exact and case-sensitive: "ember" gives NameEffect::ember, "Ember" gives
    // none.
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

QString levelName(std::optional<NameEffectLevel> level)
{
    // No level becomes an empty string, which levelFromName reads back as none, so the pair
    // round-trips.
    if (!level)
        return {};
    switch (*level) {
    case NameEffectLevel::still: return QStringLiteral("still");
    case NameEffectLevel::lite: return QStringLiteral("lite");
    case NameEffectLevel::full: return QStringLiteral("full");
    }
    return {};
}

QString label(const AppLocalizations &l10n, NameEffect effect)
{
    switch (effect) {
    case NameEffect::liquidGold: return l10n.text(L10n::nameEffectLiquidGold);
    case NameEffect::holographic: return l10n.text(L10n::nameEffectHolographic);
    case NameEffect::nameplate: return l10n.text(L10n::nameEffectNameplate);
    case NameEffect::lantern: return l10n.text(L10n::nameEffectLantern);
    case NameEffect::ember: return l10n.text(L10n::nameEffectEmber);
    case NameEffect::frost: return l10n.text(L10n::nameEffectFrost);
    case NameEffect::sakura: return l10n.text(L10n::nameEffectSakura);
    case NameEffect::auroraVeil: return l10n.text(L10n::nameEffectAuroraVeil);
    case NameEffect::celestial: return l10n.text(L10n::nameEffectCelestial);
    case NameEffect::eclipse: return l10n.text(L10n::nameEffectEclipse);
    case NameEffect::storm: return l10n.text(L10n::nameEffectStorm);
    case NameEffect::inkBloom: return l10n.text(L10n::nameEffectInkBloom);
    }
    // Reached just for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new effect lacks a label.
    return {};
}

QString groupLabel(const AppLocalizations &l10n, NameEffectGroup group)
{
    switch (group) {
    case NameEffectGroup::metal: return l10n.text(L10n::nameEffectsGroupMetal);
    case NameEffectGroup::nature: return l10n.text(L10n::nameEffectsGroupNature);
    case NameEffectGroup::sky: return l10n.text(L10n::nameEffectsGroupSky);
    case NameEffectGroup::ink: return l10n.text(L10n::nameEffectsGroupInk);
    }
    return {};
}
} // namespace name_effects
