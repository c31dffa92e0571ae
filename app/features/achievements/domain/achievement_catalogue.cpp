/*
 * Holds the achievement table and the conversions between a family with a tier and its badge id.
 * The table is built on first use and handed out by reference, so pointers into it stay valid and
 * can be compared, and its order is what index() reports and what the rules use to break ties.
 * badgeId turns a tier into text, and parseBadgeId reverses that by generating the same ids and
 * comparing them. The badge count is summed from the same table, so adding a tier changes all of
 * these together.
 */
#include "features/achievements/domain/achievement_catalogue.h"

#include <algorithm>

using G = AchievementGroup;
using Gl = AchievementGlyph;
using M = AchievementMetric;

const std::array<AchievementFamily, 30> &achievementFamilies()
{
    // The array size is fixed at 30: one entry too many fails to compile, but one too few compiles
    // and leaves a last family with an empty id and no tiers. Changing an id or the order of
    // thresholds also changes which family or tier an already stored badge id names.
    static const std::array<AchievementFamily, 30> families{{
        {QStringLiteral("words_read"), G::reading, Gl::book, M::wordsRead, {100000, 1000000, 10000000, 50000000}, false},
        {QStringLiteral("books_finished"), G::reading, Gl::finish, M::booksFinished, {1, 10, 50, 100}, false},
        {QStringLiteral("long_haul"), G::reading, Gl::stack, M::chaptersInOneNovel, {500, 1000, 2000}, false},
        {QStringLiteral("streak"), G::habits, Gl::flame, M::longestStreak, {7, 30, 100, 365}, false},
        {QStringLiteral("active_days"), G::habits, Gl::calendar, M::activeDays, {30, 100, 365}, false},
        {QStringLiteral("night_owl"), G::habits, Gl::moon, M::nightDays, {10}, false},
        {QStringLiteral("early_bird"), G::habits, Gl::dawn, M::dawnDays, {10}, false},
        {QStringLiteral("genres"), G::explore, Gl::compass, M::genres, {5, 10, 20}, false},
        {QStringLiteral("sources"), G::explore, Gl::globe, M::sources, {3, 10}, false},
        {QStringLiteral("imports"), G::explore, Gl::tray, M::imports, {1, 10}, false},
        {QStringLiteral("formats"), G::explore, Gl::files, M::formats, {3}, false},
        {QStringLiteral("classics"), G::explore, Gl::temple, M::classicsFinished, {1, 5}, false},
        {QStringLiteral("listen_hours"), G::notes, Gl::headphones, M::listenHours, {1, 10, 100, 500}, false},
        {QStringLiteral("highlights"), G::notes, Gl::marker, M::highlights, {10, 100, 500}, false},
        {QStringLiteral("notes"), G::notes, Gl::quill, M::notes, {10, 100}, false},
        {QStringLiteral("saved_words"), G::notes, Gl::letters, M::savedWords, {50, 500}, false},
        {QStringLiteral("one_sitting"), G::hidden, Gl::hourglass, M::chaptersInOneDay, {50}, true},
        {QStringLiteral("first_light"), G::hidden, Gl::spark, M::newYearDays, {1}, true},
        {QStringLiteral("welcome_back"), G::hidden, Gl::returning, M::longestBreak, {30}, true},
        {QStringLiteral("all_hallows"), G::hidden, Gl::lantern, M::halloweenDays, {1}, true},
        {QStringLiteral("winter_tale"), G::hidden, Gl::snowflake, M::christmasDays, {1}, true},
        {QStringLiteral("unlucky_day"), G::hidden, Gl::cat, M::fridayThirteenthDays, {1}, true},
        {QStringLiteral("leap_day"), G::hidden, Gl::leap, M::leapDays, {1}, true},
        {QStringLiteral("anniversary"), G::hidden, Gl::cake, M::anniversaryDays, {1}, true},
        {QStringLiteral("devoured"), G::hidden, Gl::bolt, M::booksInOneDay, {1}, true},
        {QStringLiteral("slow_burn"), G::hidden, Gl::candle, M::longestTitleSpan, {365}, true},
        {QStringLiteral("juggler"), G::hidden, Gl::shelf, M::titlesInOneDay, {5}, true},
        {QStringLiteral("rainbow"), G::hidden, Gl::rainbow, M::highlightColors, {4}, true},
        {QStringLiteral("dusk_to_dawn"), G::hidden, Gl::moonrise, M::nightIntoDawnDays, {1}, true},
        {QStringLiteral("lost_in_it"), G::hidden, Gl::waves, M::wordsInOneDay, {100000}, true},
    }};
    return families;
}

QString AchievementFamily::badgeId(int tier) const
{
    // The tier is not range-checked here. Tier 2 of "streak" gives "streak_2", while "night_owl"
    // stays "night_owl".
    return singleTier() ? id : id + QLatin1Char('_') + QString::number(tier);
}

QStringList AchievementFamily::badgeIds() const
{
    QStringList ids;
    for (int tier = 1; tier <= tierCount(); ++tier)
        ids << badgeId(tier);
    return ids;
}

int AchievementFamily::index() const
{
    // Pointer subtraction, so it holds only for an entry of the table itself; calling it on a
    // copied family is undefined.
    return int(this - achievementFamilies().data());
}

int achievementBadgeCount()
{
    // Summed once and kept: 41 tiers in the sixteen open families plus 14 one-tier hidden ones
    // make 55.
    static const int count = [] {
        int n = 0;
        for (const AchievementFamily &f : achievementFamilies())
            n += f.tierCount();
        return n;
    }();
    return count;
}

const AchievementFamily *achievementFamilyById(const QString &id)
{
    // Matches family ids, not badge ids: "streak" is found, "streak_2" yields nullptr.
    for (const AchievementFamily &f : achievementFamilies()) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

std::optional<BadgeRef> parseBadgeId(const QString &id)
{
    // Candidates are generated rather than splitting at the underscore, because family ids such as
    // "night_owl" contain underscores themselves.
    for (const AchievementFamily &f : achievementFamilies()) {
        for (int tier = 1; tier <= f.tierCount(); ++tier) {
            if (f.badgeId(tier) == id)
                return BadgeRef{&f, tier};
        }
    }
    return std::nullopt;
}

int badgeMetalTier(const AchievementFamily &family, int tier)
{
    return family.singleTier() ? 3 : std::clamp(tier, 1, 4);
}
