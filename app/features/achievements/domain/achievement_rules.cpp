/*
 * Computes everything the achievement screens show from plain values, without touching the
 * database. The day and credit functions reduce sets of day keys and chapter records to single
 * metric numbers. qualifyingBadges turns a snapshot of such numbers into badge ids, while
 * familyStandings takes the tier from stored unlock ids and only the value from the snapshot, so
 * the two can differ until the unlocks are recorded. AchievementsView joins those standings with
 * the unlock rows to answer questions about dates, counts and unseen badges.
 */
#include "features/achievements/domain/achievement_rules.h"

#include "core/database/day_key.h"

#include <QMap>
#include <algorithm>

namespace {
QList<qint64> sortedDays(const QSet<qint64> &days)
{
    // A QSet has no order. Sorting the keys as numbers also sorts them by date, since the year
    // holds the highest digits.
    QList<qint64> sorted(days.begin(), days.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

bool isLeapYear(qint64 year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
} // namespace

qint64 achievementDaysBetween(qint64 from, qint64 to)
{
    // Goes through real dates because keys are not evenly spaced: 20240228 and 20240301 differ by
    // 73 as numbers but by 2 days. The result is negative when `to` is earlier.
    return DayKey::dateOf(from).daysTo(DayKey::dateOf(to));
}

int longestRun(const QSet<qint64> &days)
{
    int best = 0;
    int run = 0;
    std::optional<qint64> previous;
    for (qint64 day : sortedDays(days)) {
        // The first day, or one after a gap, restarts the run at 1. For 30 January, 31 January, 1
        // February and 3 February the run goes 1, 2, 3, 1 and the result is 3; an empty set gives
        // 0.
        run = previous && achievementDaysBetween(*previous, day) == 1 ? run + 1 : 1;
        best = std::max(best, run);
        previous = day;
    }
    return best;
}

int longestBreak(const QSet<qint64> &days)
{
    const QList<qint64> sorted = sortedDays(days);
    qint64 best = 0;
    // Counts the empty days between two neighbours, hence the minus 1: reading on the 1st and the
    // 5th is a break of 3. Fewer than two days give 0, and the time since the last day is not
    // counted.
    for (qsizetype i = 1; i < sorted.size(); ++i)
        best = std::max(best, achievementDaysBetween(sorted[i - 1], sorted[i]) - 1);
    return int(best);
}

int daysOn(const QSet<qint64> &days, int month, int day)
{
    // Matches the last four digits of the key, so 31 October is 1031 in whichever year, and the
    // result counts years.
    const qint64 monthDay = month * 100 + day;
    return int(std::count_if(days.begin(), days.end(), [monthDay](qint64 key) { return key % 10000 == monthDay; }));
}

int newYearDays(const QSet<qint64> &days)
{
    return daysOn(days, 1, 1);
}

int fridayThirteenthDays(const QSet<qint64> &days)
{
    return int(std::count_if(days.begin(), days.end(), [](qint64 key) {
        return key % 100 == 13 && DayKey::dateOf(key).dayOfWeek() == Qt::Friday;
    }));
}

int anniversaryDays(const QSet<qint64> &days)
{
    // Must come before min_element, whose result cannot be dereferenced for an empty set.
    if (days.isEmpty())
        return 0;
    const qint64 first = *std::min_element(days.begin(), days.end());
    const qint64 firstYear = first / 10000;
    const qint64 firstMonthDay = first % 10000;
    int count = 0;
    for (qint64 day : days) {
        const qint64 year = day / 10000;
        // The starting year holds no anniversary, so the first day itself is not counted.
        if (year <= firstYear)
            continue;
        // Someone who began on a 29 February has their anniversary on the 28th in common years.
        const qint64 target = firstMonthDay == 229 && !isLeapYear(year) ? 228 : firstMonthDay;
        // With a first day of 20200229, both 20210228 and 20240229 count, but 20240228 does not,
        // as 2024 has its own 29 February.
        if (day % 10000 == target)
            ++count;
    }
    return count;
}

int titlesInOneDay(const QList<CreditRecord> &records)
{
    // A set per day, so several records of one title on the same day count as one title.
    QHash<qint64, QSet<QString>> byDay;
    for (const CreditRecord &r : records) {
        if (r.chapters > 0)
            byDay[r.dayKey].insert(r.title);
    }
    qsizetype best = 0;
    for (const QSet<QString> &titles : std::as_const(byDay))
        best = std::max(best, titles.size());
    return int(best);
}

qint64 longestTitleSpan(const QList<CreditRecord> &records)
{
    // Keeps the earliest and latest credited day per title, whatever the order of the records. A
    // title read on one day spans 0.
    QHash<QString, std::pair<qint64, qint64>> spans;
    for (const CreditRecord &r : records) {
        if (r.chapters <= 0)
            continue;
        auto it = spans.find(r.title);
        if (it == spans.end())
            spans.insert(r.title, {r.dayKey, r.dayKey});
        else
            *it = {std::min(it->first, r.dayKey), std::max(it->second, r.dayKey)};
    }
    qint64 best = 0;
    for (const auto &[from, to] : std::as_const(spans))
        best = std::max(best, achievementDaysBetween(from, to));
    return best;
}

int booksInOneDay(const QList<CreditRecord> &records, const QHash<QString, qint64> &finished)
{
    QHash<QString, qint64> bestDay;
    // Takes the largest single record per title and does not add records up, so it relies on one
    // record per title and day.
    for (const CreditRecord &r : records)
        bestDay[r.title] = std::max(bestDay.value(r.title), r.chapters);
    int count = 0;
    for (auto it = finished.begin(); it != finished.end(); ++it) {
        // A 12-chapter title credited 7 and 5 on two days has a best of 7 and fails. A finished
        // title without records reads 0 and fails too.
        if (it.value() >= 10 && bestDay.value(it.key()) >= it.value())
            ++count;
    }
    return count;
}

QStringList qualifyingBadges(const AchievementSnapshot &snapshot)
{
    QStringList ids;
    for (const AchievementFamily &f : achievementFamilies()) {
        const qint64 v = snapshot.value(f.metric);
        int reached = 0;
        // Thresholds ascend, so the number passed equals the highest tier reached. A streak of 45
        // passes 7 and 30, giving "streak_1" and "streak_2".
        for (qint64 t : f.thresholds)
            reached += v >= t ? 1 : 0;
        for (int tier = 1; tier <= reached; ++tier)
            ids << f.badgeId(tier);
    }
    return ids;
}

std::optional<qint64> FamilyStanding::nextThreshold() const
{
    if (complete())
        return std::nullopt;
    // Tiers count from 1 and the list from 0, so the current tier is the index of the next
    // threshold: at streak tier 2 this is thresholds[2], 100. complete() has already ruled out the
    // end of the list.
    return family->thresholds[tier];
}

double FamilyStanding::progress() const
{
    const std::optional<qint64> next = nextThreshold();
    if (!next)
        return 1.0;
    if (*next < 1)
        return 0.0;
    // The value can already exceed the next threshold while its unlock is unrecorded, hence the
    // upper bound. At streak tier 1 a value of 15 against 30 gives 0.5.
    return std::clamp(double(value) / double(*next), 0.0, 1.0);
}

QList<FamilyStanding> familyStandings(const AchievementSnapshot &snapshot, const QSet<QString> &unlocked)
{
    QList<FamilyStanding> out;
    for (const AchievementFamily &f : achievementFamilies()) {
        int tier = 0;
        for (int j = 1; j <= f.tierCount(); ++j) {
            // The highest stored tier wins even if a lower one has no row.
            if (unlocked.contains(f.badgeId(j)))
                tier = j;
        }
        out.append(FamilyStanding{&f, snapshot.value(f.metric), tier});
    }
    return out;
}

std::optional<QString> timeOfDayKind(const QDateTime &at)
{
    // Converted first, so a time held in UTC is judged by the local clock.
    const int hour = at.toLocalTime().time().hour();
    if (hour < 4)
        return QStringLiteral("night");
    if (hour < 7)
        return QStringLiteral("dawn");
    return std::nullopt;
}

AchievementsView AchievementsView::of(const AchievementSnapshot &snapshot, const QList<AchievementUnlockLocal> &unlocks)
{
    QHash<QString, AchievementUnlockLocal> byId;
    QSet<QString> ids;
    for (const AchievementUnlockLocal &row : unlocks) {
        // Two rows with the same id leave the later one in the map.
        byId.insert(row.id, row);
        ids.insert(row.id);
    }
    return AchievementsView(familyStandings(snapshot, ids), std::move(byId));
}

FamilyStanding AchievementsView::standingOf(const AchievementFamily &family) const
{
    for (const FamilyStanding &s : m_standings) {
        // Compared by id, so a copied family is found as well. A default-constructed view has no
        // standings and falls through to the zero standing below.
        if (s.family->id == family.id)
            return s;
    }
    return FamilyStanding{&family, 0, 0};
}

std::optional<QDateTime> AchievementsView::earnedAt(const FamilyStanding &standing) const
{
    if (standing.tier <= 0)
        return std::nullopt;
    const auto it = m_unlocks.find(standing.family->badgeId(standing.tier));
    if (it == m_unlocks.end() || it->backfilled)
        return std::nullopt;
    return it->unlockedAt;
}

int AchievementsView::earnedCount() const
{
    int count = 0;
    for (const AchievementFamily &f : achievementFamilies()) {
        // Walks the catalogue instead of taking the size of the map, so rows whose id is not in
        // the catalogue add nothing and the count cannot exceed total().
        for (const QString &id : f.badgeIds())
            count += m_unlocks.contains(id) ? 1 : 0;
    }
    return count;
}

bool AchievementsView::isNew(const FamilyStanding &standing) const
{
    // Looks at all tiers, so an unseen lower tier marks the family as new even when its current
    // tier has been seen.
    for (const QString &id : standing.family->badgeIds()) {
        const auto it = m_unlocks.find(id);
        if (it != m_unlocks.end() && !it->seen)
            return true;
    }
    return false;
}

QList<FamilyStanding> AchievementsView::recent() const
{
    QList<std::pair<FamilyStanding, QDateTime>> filed;
    for (const FamilyStanding &s : m_standings) {
        if (s.tier <= 0)
            continue;
        const auto it = m_unlocks.find(s.family->badgeId(s.tier));
        // A missing row files at the start of year 0, after everything else.
        filed.append({s, it == m_unlocks.end() ? QDateTime(QDate(0, 1, 1), QTime(0, 0), Qt::UTC) : it->unlockedAt});
    }
    // Stability matters: full ties keep the order of m_standings, which familyStandings builds in
    // catalogue order.
    std::stable_sort(filed.begin(), filed.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first.tier > b.first.tier;
    });
    QList<FamilyStanding> out;
    for (const auto &[s, at] : filed)
        out.append(s);
    return out;
}

QList<DisplayEntry> earnedForDisplay(const QStringList &ids)
{
    QList<DisplayEntry> kept;
    for (const QString &id : ids) {
        const std::optional<BadgeRef> ref = parseBadgeId(id);
        if (!ref)
            continue;
        // Comparing addresses works because parseBadgeId returns pointers into the one shared
        // table.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const DisplayEntry &e) { return e.family == ref->family; });
        if (it == kept.end())
            kept.append(DisplayEntry{ref->family, ref->tier});
        else if (ref->tier > it->tier)
            it->tier = ref->tier;
    }
    // A one-tier badge ranks as 3, below a fourth tier and above a second: "streak_2",
    // "night_owl", "streak_4" come out as streak 4, then night_owl.
    const auto rank = [](const DisplayEntry &e) { return e.family->singleTier() ? 3 : e.tier; };
    std::stable_sort(kept.begin(), kept.end(), [&](const DisplayEntry &a, const DisplayEntry &b) {
        if (rank(a) != rank(b))
            return rank(a) > rank(b);
        return a.family->index() < b.family->index();
    });
    return kept;
}
