/*
 * Turns families, tiers, counts and dates into the localized text of the achievement screens. A
 * static table links each listed family id to its translation keys; a family without a row shows
 * its id as the name and has an empty rule. For amounts, the family's metric picks the unit phrase
 * and decides whether the number is shortened. Numbers and dates follow the language tag given to
 * the constructor, phrases the AppLocalizations object, which is held by reference and must
 * outlive this one.
 */
#include "features/achievements/presentation/achievement_terms.h"

#include "l10n/app_localizations.h"
#include "l10n/gen/keys/ach.h"

#include <QLocale>
#include <algorithm>

namespace {
using M = AchievementMetric;

// One row of the table. The id has to equal AchievementFamily::id exactly, since it is the only
// link between a family and its words.
struct FamilyTexts {
    const char *id;
    L10nKey<> name;
    L10nKey<> rule;
};

// The size is part of the type, so a new family needs a row here and a higher number in the return
// type, the static and this signature; more rows than the size do not compile.
const std::array<FamilyTexts, 30> &familyTexts()
{
    // Built on the first call and kept for the process, which is why textsOf() may return pointers
    // into it.
    static const std::array<FamilyTexts, 30> texts{{
        {"words_read", L10n::achNameWordsRead, L10n::achRuleWordsRead},
        {"books_finished", L10n::achNameBooksFinished, L10n::achRuleBooksFinished},
        {"long_haul", L10n::achNameLongHaul, L10n::achRuleLongHaul},
        {"streak", L10n::achNameStreak, L10n::achRuleStreak},
        {"active_days", L10n::achNameActiveDays, L10n::achRuleActiveDays},
        {"night_owl", L10n::achNameNightOwl, L10n::achRuleNightOwl},
        {"early_bird", L10n::achNameEarlyBird, L10n::achRuleEarlyBird},
        {"genres", L10n::achNameGenres, L10n::achRuleGenres},
        {"sources", L10n::achNameSources, L10n::achRuleSources},
        {"imports", L10n::achNameImports, L10n::achRuleImports},
        {"formats", L10n::achNameFormats, L10n::achRuleFormats},
        {"classics", L10n::achNameClassics, L10n::achRuleClassics},
        {"listen_hours", L10n::achNameListenHours, L10n::achRuleListenHours},
        {"highlights", L10n::achNameHighlights, L10n::achRuleHighlights},
        {"notes", L10n::achNameNotes, L10n::achRuleNotes},
        {"saved_words", L10n::achNameSavedWords, L10n::achRuleSavedWords},
        {"one_sitting", L10n::achNameOneSitting, L10n::achRuleOneSitting},
        {"first_light", L10n::achNameFirstLight, L10n::achRuleFirstLight},
        {"welcome_back", L10n::achNameWelcomeBack, L10n::achRuleWelcomeBack},
        {"all_hallows", L10n::achNameAllHallows, L10n::achRuleAllHallows},
        {"winter_tale", L10n::achNameWinterTale, L10n::achRuleWinterTale},
        {"unlucky_day", L10n::achNameUnluckyDay, L10n::achRuleUnluckyDay},
        {"leap_day", L10n::achNameLeapDay, L10n::achRuleLeapDay},
        {"anniversary", L10n::achNameAnniversary, L10n::achRuleAnniversary},
        {"devoured", L10n::achNameDevoured, L10n::achRuleDevoured},
        {"slow_burn", L10n::achNameSlowBurn, L10n::achRuleSlowBurn},
        {"juggler", L10n::achNameJuggler, L10n::achRuleJuggler},
        {"rainbow", L10n::achNameRainbow, L10n::achRuleRainbow},
        {"dusk_to_dawn", L10n::achNameDuskToDawn, L10n::achRuleDuskToDawn},
        {"lost_in_it", L10n::achNameLostInIt, L10n::achRuleLostInIt},
    }};
    return texts;
}

// Finds the row by a linear scan; the first match wins. Null means the family has no row, and
// callers have to provide a fallback.
const FamilyTexts *textsOf(const AchievementFamily &family)
{
    for (const FamilyTexts &t : familyTexts()) {
        if (family.id == QLatin1String(t.id))
            return &t;
    }
    return nullptr;
}
} // namespace

// The catalogue is kept as a reference, not copied, so a temporary must not be passed here.
AchievementTerms::AchievementTerms(const AppLocalizations &l10n, QString languageTag)
    : m_l10n(l10n), m_format(l10n, std::move(languageTag))
{
}

// Binds to the catalogue that is current at the call. AchievementsModel makes a new object for
// each read instead of storing one, and so picks up a changed language.
AchievementTerms AchievementTerms::of()
{
    const AppLocalizations &l10n = AppLocalizations::of();
    return AchievementTerms(l10n, l10n.localeName());
}

QString AchievementTerms::name(const AchievementFamily &family) const
{
    const FamilyTexts *t = textsOf(family);
    return t ? m_l10n.text(t->name) : family.id;
}

QString AchievementTerms::shownName(const AchievementFamily &family, bool earned) const
{
    // The condition groups as (hidden and not earned): a hidden family that has been earned shows
    // its real name, and one that is not hidden does so from the start.
    return family.hidden && !earned ? m_l10n.text(L10n::achHiddenName) : name(family);
}

QString AchievementTerms::rule(const AchievementFamily &family) const
{
    const FamilyTexts *t = textsOf(family);
    return t ? m_l10n.text(t->rule) : QString();
}

QString AchievementTerms::group(AchievementGroup group) const
{
    switch (group) {
    case AchievementGroup::reading:
        return m_l10n.text(L10n::achGroupReading);
    case AchievementGroup::habits:
        return m_l10n.text(L10n::achGroupHabits);
    case AchievementGroup::explore:
        return m_l10n.text(L10n::achGroupExplore);
    case AchievementGroup::notes:
        return m_l10n.text(L10n::achGroupNotes);
    // Leaves the switch for the return below, which also serves a value outside the enum. Without
    // a default the compiler can warn when a new group has no case.
    case AchievementGroup::hidden:
        break;
    }
    return m_l10n.text(L10n::achGroupHidden);
}

QString AchievementTerms::metal(int tier) const
{
    switch (tier) {
    case 1:
        return m_l10n.text(L10n::achMetalBronze);
    case 2:
        return m_l10n.text(L10n::achMetalSilver);
    case 4:
        return m_l10n.text(L10n::achMetalGilded);
    // Tier 3 lands here, and so does any number without a case of its own, such as 0.
    default:
        return m_l10n.text(L10n::achMetalGold);
    }
}

QString AchievementTerms::numeral(int tier)
{
    static const std::array<const char *, 5> numerals{"", "I", "II", "III", "IV"};
    // Clamped so that no tier can index outside the array: 0 and below give an empty string, 7
    // gives "IV".
    return QString::fromLatin1(numerals[size_t(std::clamp(tier, 0, 4))]);
}

std::optional<QString> AchievementTerms::tierOf(const AchievementFamily &family, int tier) const
{
    if (family.singleTier())
        return std::nullopt;
    // The numeral starts at I, so tier 0 reads as the first tier; the total is the family's own
    // number of tiers.
    return m_l10n.text(L10n::achTierOf, numeral(std::clamp(tier, 1, 4)), qint64(family.tierCount()));
}

QString AchievementTerms::grouped(qint64 n) const
{
    // Separators follow the language tag: 1234567 becomes "1,234,567" in English.
    return QLocale(m_format.languageTag()).toString(n);
}

QString AchievementTerms::compact(qint64 n) const
{
    return m_format.compact(n);
}

// Names the metrics whose fractions are shortened. amount() shortens the same two, and the lists
// have to stay in step, or a tile's caption would change its number style once the badge is
// earned.
bool AchievementTerms::compactUnit(const AchievementFamily &family) const
{
    return family.metric == M::wordsRead || family.metric == M::wordsInOneDay;
}

QString AchievementTerms::amount(const AchievementFamily &family, qint64 n) const
{
    const AppLocalizations &t = m_l10n;
    switch (family.metric) {
    case M::wordsRead:
        // The words metrics pass the shortened number as text; the counted units below pass the
        // number itself.
        return t.text(L10n::achUnitWords, compact(n));
    case M::wordsInOneDay:
        return t.text(L10n::achUnitWordsInDay, compact(n));
    case M::booksFinished:
    case M::imports:
        return t.text(L10n::achUnitBooks, n);
    case M::chaptersInOneNovel:
        return t.text(L10n::achUnitChapters, n);
    case M::longestStreak:
    case M::activeDays:
    case M::longestTitleSpan:
        return t.text(L10n::achUnitDays, n);
    case M::nightDays:
    case M::nightIntoDawnDays:
        return t.text(L10n::achUnitNights, n);
    case M::dawnDays:
        return t.text(L10n::achUnitMornings, n);
    case M::genres:
        return t.text(L10n::achUnitGenres, n);
    case M::sources:
        return t.text(L10n::achUnitSources, n);
    case M::formats:
        return t.text(L10n::achUnitFormats, n);
    case M::classicsFinished:
        return t.text(L10n::achUnitClassics, n);
    case M::listenHours:
        return t.text(L10n::achUnitHours, n);
    case M::highlights:
        return t.text(L10n::achUnitHighlights, n);
    case M::notes:
        return t.text(L10n::achUnitNotes, n);
    case M::savedWords:
        return t.text(L10n::achUnitSavedWords, n);
    case M::chaptersInOneDay:
        return t.text(L10n::achUnitChaptersInDay, n);
    // The metrics tied to a calendar day (this one, Halloween, Christmas, Friday the 13th, leap
    // day and anniversary) ignore n: their phrase has no count.
    case M::newYearDays:
        return t.text(L10n::achUnitNewYear);
    case M::longestBreak:
        return t.text(L10n::achUnitDaysAway, n);
    case M::halloweenDays:
        return t.text(L10n::achUnitHalloween);
    case M::christmasDays:
        return t.text(L10n::achUnitChristmas);
    case M::fridayThirteenthDays:
        return t.text(L10n::achUnitFridayThirteenth);
    case M::leapDays:
        return t.text(L10n::achUnitLeapDay);
    case M::anniversaryDays:
        return t.text(L10n::achUnitAnniversary);
    case M::booksInOneDay:
        return t.text(L10n::achUnitBooksInDay, n);
    case M::titlesInOneDay:
        return t.text(L10n::achUnitTitlesInDay, n);
    case M::highlightColors:
        return t.text(L10n::achUnitColors, n);
    }
    // Reached only by a metric without a case above; the bare number is then shown without a unit.
    return QString::number(n);
}

QString AchievementTerms::fraction(const AchievementFamily &family, qint64 value, qint64 target) const
{
    // Once a target is passed the two sides are equal: a value of 130 against 100 gives "100 /
    // 100".
    const qint64 shown = std::min(value, target);
    if (compactUnit(family))
        return compact(shown) + QStringLiteral(" / ") + compact(target);
    return grouped(shown) + QStringLiteral(" / ") + grouped(target);
}

QString AchievementTerms::date(const QDateTime &at) const
{
    // Converted to local time before the day is taken: 23:30 UTC on the 4th is already the 5th for
    // a reader at UTC+2.
    return m_format.dateMedium(at.toLocalTime().date());
}

QString AchievementTerms::a11y(const AchievementFamily &family, int tier, qint64 value) const
{
    const QVariant shown(name(family));
    // Tested before hidden, so an earned hidden badge is read out by name, while an unearned one
    // gives away neither name nor progress.
    if (tier > 0) {
        // A one-tier family is announced as gold without a numeral; otherwise tier 2 gives the
        // words for silver followed by "II".
        const QString metalText = family.singleTier() ? metal(3) : metal(tier) + QLatin1Char(' ') + numeral(tier);
        return m_l10n.text(L10n::achA11yEarned, shown, metalText);
    }
    if (family.hidden)
        return m_l10n.text(L10n::achA11yHidden);
    // A locked badge is measured against its first threshold, so the family needs at least one.
    return m_l10n.text(L10n::achA11yLocked, shown, fraction(family, value, family.thresholds.first()));
}
