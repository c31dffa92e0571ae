/*
 * Turns ranks, levels and amounts into the texts, glyphs and colours that progress displays show.
 * A ProgressTerms object is bound to one catalogue and one style, and its methods choose between
 * two sets of keys by that style. Ranks are clamped to 1..9 before they index a nine-entry table,
 * so an odd rank gives the nearest end's text or colour instead of reading outside it. Amounts are
 * grouped into digits first and enter the sentences as finished text.
 */
#include "features/cultivation/views/progress_terms.h"

#include "features/stats/presentation/stats_format.h"

#include "l10n/app_localizations.h"
#include "l10n/gen/keys/progress.h"
#include "l10n/l10n_format.h"

#include <algorithm>
#include <array>

namespace {

// QColor::fromRgb ignores the alpha byte, so these colours are opaque. Painters set the opacity
// they need on a copy.
RankPalette palette(QRgb base, QRgb light, QRgb deep)
{
    return {QColor::fromRgb(base), QColor::fromRgb(light), QColor::fromRgb(deep)};
}

} // namespace

// Rank 0 becomes 1 and rank 12 becomes 9. The tables below rely on this and do not check their
// index again.
int clampRank(int rank)
{
    return std::clamp(rank, 1, 9);
}

// The table is built at the first call and lives as long as the program, so callers may hold the
// returned reference. Entries stand in rank order, which puts rank 1 at index 0.
const RankPalette &rankPalette(int rank)
{
    static const std::array<RankPalette, 9> palettes{
        palette(0xFFC9A26B, 0xFFE2C597, 0xFF6E5123), palette(0xFF7FD6AE, 0xFFB6F2D5, 0xFF1F6B4E),
        palette(0xFFF2C063, 0xFFFFE1A6, 0xFF8A5A12), palette(0xFF8FB4FF, 0xFFBFD3FF, 0xFF2A4A94),
        palette(0xFFD59BE8, 0xFFE9C2F5, 0xFF6A2F80), palette(0xFF7FE3E8, 0xFFB5F3F6, 0xFF1C6B70),
        palette(0xFFFF9D7A, 0xFFFFC7B0, 0xFF8E3415), palette(0xFFF4EFE2, 0xFFFFFFFF, 0xFF5C574B),
        palette(0xFFFFE9A8, 0xFFFFF6DC, 0xFF5B3FB0),
    };
    return palettes[size_t(clampRank(rank) - 1)];
}

// The cultivation marks are single characters, while the Roman numerals run from one to four
// letters. Code that sizes the glyph has to allow for that length.
QString rankGlyph(ProgressStyle style, int rank)
{
    static const char16_t *const cultivation[] = {u"气", u"基", u"丹", u"婴", u"神", u"虚", u"合", u"乘", u"劫"};
    static const char *const journey[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    const int i = clampRank(rank) - 1;
    return style == ProgressStyle::cultivation ? QString::fromUtf16(cultivation[i]) : QString::fromLatin1(journey[i]);
}

// The object keeps a reference to the catalogue, not a copy, so it must not outlive the one
// returned here.
ProgressTerms::ProgressTerms(ProgressStyle style) : ProgressTerms(AppLocalizations::of(), style) {}

// Being static, this takes its locale from the catalogue in force, even when the object calling it
// was built with another one.
QString ProgressTerms::number(qint64 value)
{
    // Grouped as the program's language groups digits (12,345 in English, 12 345 in French): a comma inside a
    // French text reads as a decimal point.
    return l10nGrouped(AppLocalizations::of().localeName(), value);
}

QString ProgressTerms::compact(qint64 value)
{
    // 999,999 is still written in full and 1,000,000 is the first value to be shortened. Negative
    // values take the grouped form whatever their size.
    return value < 1'000'000 ? number(value) : compactCount(value);
}

// Both arguments are bare key names that the macro places behind L10n::. It reads cultivation()
// and m_l10n, so it works only inside members of this class, and it is undefined again after them.
#define VM_PICK(cult, journey) (cultivation() ? m_l10n.text(L10n::cult) : m_l10n.text(L10n::journey))

QString ProgressTerms::completed() const { return VM_PICK(progressCompletedCultivation, progressCompletedJourney); }
QString ProgressTerms::pointsLabel() const { return VM_PICK(progressPointsLabelCultivation, progressPointsLabelJourney); }
QString ProgressTerms::allRanks() const { return VM_PICK(progressAllRanksCultivation, progressAllRanksJourney); }
QString ProgressTerms::streakLabel() const { return VM_PICK(progressStreakCultivation, progressStreakJourney); }
QString ProgressTerms::todayCaption() const { return VM_PICK(progressTodayCaptionCultivation, progressTodayCaptionJourney); }
QString ProgressTerms::screenTitle() const { return VM_PICK(progressStyleCultivationName, progressScreenTitleJourney); }
QString ProgressTerms::rankUpKicker() const { return VM_PICK(progressRankUpCultivation, progressRankUpJourney); }
QString ProgressTerms::ranksTitle() const { return VM_PICK(progressRanksTitleCultivation, progressRanksTitleJourney); }

#undef VM_PICK

// The amount is passed as text that is already grouped, so the catalogue's sentence only has to
// place it.
QString ProgressTerms::points(qint64 amount) const
{
    return cultivation() ? m_l10n.text(L10n::progressPointsCultivation, number(amount))
                         : m_l10n.text(L10n::progressPointsJourney, number(amount));
}

QString ProgressTerms::gain(qint64 amount) const
{
    return cultivation() ? m_l10n.text(L10n::progressGainCultivation, number(amount))
                         : m_l10n.text(L10n::progressGainJourney, number(amount));
}

QString ProgressTerms::level(int level) const
{
    return cultivation() ? m_l10n.text(L10n::progressLevelCultivation, level) : m_l10n.text(L10n::progressLevelJourney, level);
}

// The rank is clamped through rankName(), but the level goes into the text as given, so callers
// must pass a sensible one.
QString ProgressTerms::standing(int rank, int level) const
{
    return cultivation() ? m_l10n.text(L10n::progressStandingCultivation, rankName(rank), level)
                         : m_l10n.text(L10n::progressStandingJourney, rankName(rank), level);
}

QString ProgressTerms::rankCompleted(int rank) const
{
    return cultivation() ? m_l10n.text(L10n::progressRankCompletedCultivation, rankName(rank))
                         : m_l10n.text(L10n::progressRankCompletedJourney, rankName(rank));
}

// The static arrays hold keys, not texts. The lookup happens at each call, so objects bound to
// different catalogues can share the arrays.
QString ProgressTerms::rankName(int rank) const
{
    static const L10nKey<> cultivationNames[] = {
        L10n::progressRankCultivation1, L10n::progressRankCultivation2, L10n::progressRankCultivation3,
        L10n::progressRankCultivation4, L10n::progressRankCultivation5, L10n::progressRankCultivation6,
        L10n::progressRankCultivation7, L10n::progressRankCultivation8, L10n::progressRankCultivation9};
    static const L10nKey<> journeyNames[] = {
        L10n::progressRankJourney1, L10n::progressRankJourney2, L10n::progressRankJourney3,
        L10n::progressRankJourney4, L10n::progressRankJourney5, L10n::progressRankJourney6,
        L10n::progressRankJourney7, L10n::progressRankJourney8, L10n::progressRankJourney9};
    const int i = clampRank(rank) - 1;
    return m_l10n.text(cultivation() ? cultivationNames[i] : journeyNames[i]);
}

QString ProgressTerms::title(int rank) const
{
    static const L10nKey<> cultivationTitles[] = {
        L10n::progressTitleCultivation1, L10n::progressTitleCultivation2, L10n::progressTitleCultivation3,
        L10n::progressTitleCultivation4, L10n::progressTitleCultivation5, L10n::progressTitleCultivation6,
        L10n::progressTitleCultivation7, L10n::progressTitleCultivation8, L10n::progressTitleCultivation9};
    static const L10nKey<> journeyTitles[] = {
        L10n::progressTitleJourney1, L10n::progressTitleJourney2, L10n::progressTitleJourney3,
        L10n::progressTitleJourney4, L10n::progressTitleJourney5, L10n::progressTitleJourney6,
        L10n::progressTitleJourney7, L10n::progressTitleJourney8, L10n::progressTitleJourney9};
    const int i = clampRank(rank) - 1;
    return m_l10n.text(cultivation() ? cultivationTitles[i] : journeyTitles[i]);
}

// With a level span of 500 and 120 points into it, 380 are left. At level 4 the text names level
// 5, while at level 9 it names the next rank instead. A maxed standing is answered first, because
// it has no next step to count toward.
QString ProgressTerms::toNext(const Standing &standing) const
{
    if (standing.maxed)
        return m_l10n.text(L10n::progressMaxed);
    const QString amount = number(standing.levelSpan - standing.xpIntoLevel);
    if (standing.level < 9) {
        return cultivation() ? m_l10n.text(L10n::progressToNextCultivation, amount, standing.level + 1)
                             : m_l10n.text(L10n::progressToNextJourney, amount, standing.level + 1);
    }
    // At rank 9 the next rank's name stays rank 9's own.
    return m_l10n.text(L10n::progressToNextRank, amount, rankName(standing.rank + 1));
}
