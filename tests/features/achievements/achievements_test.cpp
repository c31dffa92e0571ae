// The catalogue, the rules over days and credits, the view the screens read, and the glyphs' path data.

#include "features/achievements/domain/achievement_catalogue.h"
#include "features/achievements/domain/achievement_rules.h"
#include "features/achievements/domain/svg_path.h"

#include <gtest/gtest.h>

namespace {
// Hands out a reference to the catalogue's own entry, which lets BadgeIds compare families by
// address. The lookup result is dereferenced without a check, so pass only ids the catalogue
// holds.
const AchievementFamily &family(const char *id)
{
    return *achievementFamilyById(QString::fromLatin1(id));
}

// Day keys are dates written as one yyyymmdd number: 20240229 is 29 February 2024. Neighbouring
// days are therefore not always neighbouring numbers, as 20231231 and 20240101 show, and the set
// gives no order to rely on.
QSet<qint64> days(std::initializer_list<qint64> keys)
{
    return QSet<qint64>(keys);
}

// The defaults describe an ordinary unlock, already seen and with a real date. A test names the
// last two arguments only when it needs a new or a backfilled badge.
AchievementUnlockLocal unlock(const QString &id, QDateTime at, bool seen = true, bool backfilled = false)
{
    return AchievementUnlockLocal{id, at, true, seen, backfilled};
}
} // namespace

TEST(AchievementCatalogue, BadgeIds)
{
    // The count covers badges, not families: books_finished alone gives four. A badge added to the
    // catalogue changes this number and also the total() expected in EarnedCountsDatesAndOrder.
    EXPECT_EQ(achievementBadgeCount(), 55);
    EXPECT_EQ(family("books_finished").badgeIds(),
              QStringList({"books_finished_1", "books_finished_2", "books_finished_3", "books_finished_4"}));
    EXPECT_EQ(family("rainbow").badgeIds(), QStringList({"rainbow"}));
    // A null family marks an id that must be refused. A tiered family needs a number within its
    // tiers, so streak, streak_0 and streak_5 fail, while a family with one badge takes no number,
    // so night_owl_1 fails. Spaces and capitals are not forgiven.
    const struct {
        const char *id;
        const char *family;
        int tier;
    } cases[] = {{"streak_4", "streak", 4}, {"night_owl", "night_owl", 1}, {"early_bird", "early_bird", 1},
                 {"streak", nullptr, 0},     {"streak_5", nullptr, 0},       {"streak_0", nullptr, 0},
                 {"night_owl_1", nullptr, 0}, {" streak_1", nullptr, 0},     {"Streak_1", nullptr, 0}};
    for (const auto &c : cases) {
        const std::optional<BadgeRef> ref = parseBadgeId(QString::fromLatin1(c.id));
        if (!c.family) {
            EXPECT_EQ(ref, std::nullopt) << c.id;
            continue;
        }
        ASSERT_TRUE(ref) << c.id;
        EXPECT_EQ(ref->family, &family(c.family)) << c.id;
        EXPECT_EQ(ref->tier, c.tier) << c.id;
    }
    // Every family k draws glyph k and measures metric k; thresholds strictly rise.
    for (const AchievementFamily &f : achievementFamilies()) {
        // Both enums are tied to the catalogue by position. Putting a family in the middle means
        // putting its glyph and its metric at the same place, or each later family would draw and
        // measure the wrong thing.
        EXPECT_EQ(int(f.glyph), f.index());
        EXPECT_EQ(int(f.metric), f.index());
        EXPECT_TRUE(std::is_sorted(f.thresholds.begin(), f.thresholds.end())) << f.id.toStdString();
        EXPECT_EQ(f.hidden, f.group == AchievementGroup::hidden);
    }
}

TEST(AchievementRules, DaySets)
{
    // A run follows the calendar. 28 February, 29 February and 1 March 2024 make three days in a
    // row, while in 2023 the 28th is followed directly by 1 March and makes two.
    EXPECT_EQ(longestRun(days({20240228, 20240229, 20240301})), 3);
    EXPECT_EQ(longestRun(days({20230228, 20230301})), 2);
    EXPECT_EQ(longestRun(days({20231231, 20240101})), 2);
    EXPECT_EQ(longestRun(days({20240101, 20240103, 20240104, 20240110})), 2);
    EXPECT_EQ(longestRun({}), 0);

    // A break counts the empty days between two neighbours, not their distance: the 1st and the
    // 3rd leave one. From 31 December to 1 February lie the 31 days of January. A single day has
    // no neighbour and gives 0.
    EXPECT_EQ(longestBreak(days({20240101, 20240103})), 1);
    EXPECT_EQ(longestBreak(days({20240101, 20240102})), 0);
    EXPECT_EQ(longestBreak(days({20240101})), 0);
    EXPECT_EQ(longestBreak(days({20231231, 20240201})), 31);

    // A first day on 29 February: the 28th of a common year and the 29th of a leap year count, never its own year.
    EXPECT_EQ(anniversaryDays(days({20240229, 20250228})), 1);
    // 1 March does not stand in for a missing 29 February.
    EXPECT_EQ(anniversaryDays(days({20240229, 20250301})), 0);
    EXPECT_EQ(anniversaryDays(days({20240229, 20280229})), 1);
    // The first day is 10 May 2023. November falls on another date and 10 May 2024 matches, so one
    // day counts.
    EXPECT_EQ(anniversaryDays(days({20230510, 20231110, 20240510})), 1);
    EXPECT_EQ(anniversaryDays({}), 0);

    // 13 February 2024 was a Tuesday, so three of the four days count.
    EXPECT_EQ(fridayThirteenthDays(days({20231013, 20230113, 20240913, 20240213})), 3);
    EXPECT_EQ(newYearDays(days({20240101, 20250101, 20250102})), 2);
    EXPECT_EQ(daysOn(days({20231031, 20241031, 20241225}), 10, 31), 2);
}

TEST(AchievementRules, CreditRecords)
{
    // A record holds a count, a day and a title key; the map gives the full count of each finished
    // title. Here one day covers all 10 of "a".
    const QList<CreditRecord> whole{{10, 20240301, "a"}};
    EXPECT_EQ(booksInOneDay(whole, {{"a", 10}}), 1);
    // Nine out of nine is also a whole title in one day, yet it gives 0 where ten gave 1: titles
    // below 10 are too short to count.
    EXPECT_EQ(booksInOneDay({{9, 20240301, "b"}}, {{"b", 9}}), 0);
    // 7 and 5 add up to the full 12, but over two days, so no single day holds the whole title.
    EXPECT_EQ(booksInOneDay({{7, 20240301, "c"}, {5, 20240302, "c"}}, {{"c", 12}}), 0);
    EXPECT_EQ(booksInOneDay(whole, {}), 0); // read in a day but not finished

    // The span includes both ends: 1 January 2023 to 2 January 2024 is 366 days later by one less
    // than that, 365 + 1. The record of "b" in between belongs to another title.
    EXPECT_EQ(longestTitleSpan({{1, 20230101, "a"}, {3, 20240102, "a"}, {1, 20240101, "b"}}), 366);
    EXPECT_EQ(longestTitleSpan({{0, 20200101, "a"}, {1, 20240101, "a"}}), 0); // a zero count is no reading
    // The best day wins. Day 1 has "a" and "b", with "b" counted once despite two records; day 2
    // has only "c", since the zero count of "d" is dropped.
    EXPECT_EQ(titlesInOneDay({{1, 1, "a"}, {2, 1, "b"}, {1, 1, "b"}, {1, 2, "c"}, {0, 2, "d"}}), 2);
}

TEST(AchievementRules, QualifyingBadgesAndStandings)
{
    AchievementSnapshot s;
    s.set(AchievementMetric::wordsRead, 1'000'000);
    s.set(AchievementMetric::highlightColors, 4);
    EXPECT_EQ(qualifyingBadges(s), QStringList({"words_read_1", "words_read_2", "rainbow"}));
    // The threshold itself qualifies, so exactly 1,000,000 earned the second tier above and one
    // word less loses it. Setting a metric again replaces its value.
    s.set(AchievementMetric::wordsRead, 999'999);
    EXPECT_EQ(qualifyingBadges(s), QStringList({"words_read_1", "rainbow"}));

    s.set(AchievementMetric::longestStreak, 50);
    // Tiers 1 and 3 recorded, 2 missing: the standing is tier 3, the next threshold the fourth.
    QList<FamilyStanding> standings = familyStandings(s, {"streak_1", "streak_3", "active_days_1", "active_days_3"});
    // Standings are indexed by the family's place in the catalogue, including families without a
    // recorded badge.
    const FamilyStanding streak = standings[family("streak").index()];
    EXPECT_EQ(streak.tier, 3);
    EXPECT_EQ(streak.nextThreshold(), 365);
    // The third tier is the last one of this family, so nothing is left to reach and there is no
    // next threshold, although tier 2 was not recorded.
    EXPECT_TRUE(standings[family("active_days").index()].complete());
    EXPECT_EQ(standings[family("active_days").index()].nextThreshold(), std::nullopt);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. At tier 1 the value 50 already meets the next threshold, and the result stops at
    // 1.0.
    EXPECT_EQ((FamilyStanding{&family("streak"), 50, 1}.progress()), 1.0);
    EXPECT_EQ((FamilyStanding{&family("streak"), 50, 2}.progress()), 0.5);
    // With the last tier earned, progress is full whatever the metric says, even at 0.
    EXPECT_EQ((FamilyStanding{&family("streak"), 0, 4}.progress()), 1.0);
}

TEST(AchievementRules, TimeOfDay)
{
    const auto at = [](int h, int m) { return QDateTime(QDate(2026, 3, 7), QTime(h, m), Qt::LocalTime); };
    // Each range includes its start and excludes its end: night runs from 0:00 up to 4:00 and dawn
    // from there up to 7:00. Late evening belongs to neither, as 23:30 shows.
    EXPECT_EQ(timeOfDayKind(at(0, 0)), "night");
    EXPECT_EQ(timeOfDayKind(at(3, 59)), "night");
    EXPECT_EQ(timeOfDayKind(at(4, 0)), "dawn");
    EXPECT_EQ(timeOfDayKind(at(6, 59)), "dawn");
    EXPECT_EQ(timeOfDayKind(at(7, 0)), std::nullopt);
    EXPECT_EQ(timeOfDayKind(at(23, 30)), std::nullopt);
}

TEST(AchievementsViewTest, EarnedCountsDatesAndOrder)
{
    EXPECT_EQ(AchievementsView::of({}, {}).earnedCount(), 0);
    EXPECT_TRUE(AchievementsView::of({}, {}).recent().isEmpty());

    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0), Qt::LocalTime);
    const QList<AchievementUnlockLocal> rows{
        unlock("words_read_1", t0, true, true),             // backfilled: no date, still counted and listed
        unlock("streak_1", t0.addDays(2)), unlock("streak_2", t0.addDays(2), false),
        unlock("night_owl", t0.addDays(2)),                  // same time as streak tier 2, which goes first
        unlock("imports_1", t0.addDays(1)), unlock("not_in_catalogue", t0.addDays(5))};
    const AchievementsView view = AchievementsView::of({}, rows);
    // Six rows give five badges, because the id that is not in the catalogue is dropped. Both
    // streak tiers count here although they share one standing.
    EXPECT_EQ(view.earnedCount(), 5);
    EXPECT_EQ(view.total(), 55);
    const FamilyStanding words = view.standingOf(family("words_read"));
    EXPECT_EQ(words.tier, 1);
    EXPECT_EQ(view.earnedAt(words), std::nullopt);
    EXPECT_EQ(view.earnedAt(view.standingOf(family("imports"))), t0.addDays(1));
    EXPECT_EQ(view.earnedAt(view.standingOf(family("genres"))), std::nullopt);
    // Tier 2 of the streak was stored as unseen, which makes the family's standing new; night_owl
    // was stored as seen.
    EXPECT_TRUE(view.isNew(view.standingOf(family("streak"))));
    EXPECT_FALSE(view.isNew(view.standingOf(family("night_owl"))));

    QStringList order;
    for (const FamilyStanding &s : view.recent())
        order << s.family->id;
    // Newest first, one entry per family. The two rows of day 2 lead, imports of day 1 follows,
    // and the backfilled words_read goes last because it has no date.
    EXPECT_EQ(order, QStringList({"streak", "night_owl", "imports", "words_read"}));
}

TEST(AchievementRules, EarnedForDisplay)
{
    const auto ids = [](const QList<DisplayEntry> &entries) {
        QStringList out;
        for (const DisplayEntry &e : entries)
            out << e.family->badgeId(e.tier);
        return out;
    };
    // Each family shows only its highest recorded tier, so streak_3 replaces streak_2.
    EXPECT_EQ(ids(earnedForDisplay({"streak_2", "streak_3", "night_owl", "words_read_1"})),
              QStringList({"streak_3", "night_owl", "words_read_1"}));
    EXPECT_EQ(ids(earnedForDisplay({"books_finished_1", "books_finished_2", "books_finished_3"})),
              QStringList({"books_finished_3"}));
    // The highest tier wins whatever the order of the ids, and an unknown id is skipped without
    // harming the rest.
    EXPECT_EQ(ids(earnedForDisplay({"streak_4", "streak_1", "garbage"})), QStringList({"streak_4"}));
    EXPECT_TRUE(earnedForDisplay({"garbage"}).isEmpty());
}

namespace {
// Flattens a path into pairs of kind and point so that one comparison covers the whole path.
// QPointF compares with a small tolerance, which the decimal values below rely on.
QList<std::pair<int, QPointF>> elements(const QPainterPath &path)
{
    QList<std::pair<int, QPointF>> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.append({int(path.elementAt(i).type), QPointF(path.elementAt(i))});
    return out;
}
// The kinds are held as int to match elements(). Qt stores a cubic curve as three elements: one
// kCurve for the first control point, then two kData for the second control point and the end.
constexpr int kMove = QPainterPath::MoveToElement;
constexpr int kLine = QPainterPath::LineToElement;
constexpr int kCurve = QPainterPath::CurveToElement;
constexpr int kData = QPainterPath::CurveToDataElement;
} // namespace

TEST(SvgPath, NumbersCommandsAndRepeats)
{
    // A minus sign starts a new number without a separator, and pairs after the first of an M are
    // drawn as lines.
    EXPECT_EQ(elements(parseSvgPath("M1,2 3-4")), (QList<std::pair<int, QPointF>>{{kMove, {1, 2}}, {kLine, {3, -4}}}));
    // A second dot starts a new number, so ".5.5" reads as 0.5 and 0.5.
    EXPECT_EQ(elements(parseSvgPath("M.5.5")), (QList<std::pair<int, QPointF>>{{kMove, {0.5, 0.5}}}));
    // A move with three pairs and a close: a triangle.
    const QPainterPath triangle = parseSvgPath("M0 0 10 0 10 10z");
    EXPECT_EQ(elements(triangle), (QList<std::pair<int, QPointF>>{{kMove, {0, 0}}, {kLine, {10, 0}}, {kLine, {10, 10}}, {kLine, {0, 0}}}));
    // Relative commands start from the current point; h and v keep the other axis.
    EXPECT_EQ(elements(parseSvgPath("m10 10 l5 5 h-5 v-5 Z m2 2")),
              (QList<std::pair<int, QPointF>>{{kMove, {10, 10}}, {kLine, {15, 15}}, {kLine, {10, 15}}, {kLine, {10, 10}},
                                              {kMove, {12, 12}}}));
    EXPECT_EQ(elements(parseSvgPath("M0 0 1e1 2E-1")).last().second, QPointF(10, 0.2));
}

TEST(SvgPath, SmoothCurvesReflectOnlyAfterACurve)
{
    // After C, S's first control point mirrors C's second about the current point.
    const auto afterCurve = elements(parseSvgPath("M0 0 C0 10 10 10 10 0 S20 -10 20 0"));
    // One move and two curves of three elements each make 7. The check must stop the test, since
    // the lines below index into the list.
    ASSERT_EQ(afterCurve.size(), 7);
    // The second control point of C is (10, 10) and the current point (10, 0), so the mirrored
    // point is (10, -10).
    EXPECT_EQ(afterCurve[4], std::make_pair(kCurve, QPointF(10, -10)));
    EXPECT_EQ(afterCurve[5], std::make_pair(kData, QPointF(20, -10)));
    // After L, it is the current point itself.
    const auto afterLine = elements(parseSvgPath("M0 0 L10 0 s10 10 10 0"));
    ASSERT_EQ(afterLine.size(), 5);
    EXPECT_EQ(afterLine[2], std::make_pair(kCurve, QPointF(10, 0)));
    // The small s is relative: its control point 10 10 is added to the current point (10, 0).
    EXPECT_EQ(afterLine[3], std::make_pair(kData, QPointF(20, 10)));
}

TEST(SvgPath, ArcsEndWhereAsked)
{
    // Two half circles of radius 9 around (12, 12), from x = 3 to x = 21 and back. The bounds get
    // a tolerance because QPainterPath has no arc element and holds the arcs as an approximation.
    const QPainterPath circle = parseSvgPath("M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0");
    EXPECT_NEAR(circle.boundingRect().left(), 3, 0.05);
    EXPECT_NEAR(circle.boundingRect().right(), 21, 0.05);
    EXPECT_NEAR(circle.boundingRect().top(), 3, 0.05);
    EXPECT_NEAR(circle.boundingRect().bottom(), 21, 0.05);
    EXPECT_EQ(circle.currentPosition(), QPointF(3, 12));
    // Radii too small for the distance grow until the arc reaches its end.
    EXPECT_EQ(parseSvgPath("M0 0 A1 1 0 0 1 10 0").currentPosition(), QPointF(10, 0));
}

TEST(SvgPath, MalformedDataFails)
{
    // Returns the error's text, or "parsed" when nothing was thrown, and checks on the way that
    // the error carries the data it was given.
    const auto message = [](const char *data) {
        try {
            parseSvgPath(QString::fromLatin1(data));
        } catch (const PathDataError &e) {
            EXPECT_EQ(e.source(), QString::fromLatin1(data));
            return std::string(e.what());
        }
        return std::string("parsed");
    };
    EXPECT_EQ(message("10 10 L5 5"), "path data must start with a command");
    // A close takes no numbers and cannot repeat, so numbers after Z need a new command.
    EXPECT_EQ(message("M0 0 L5 5 Z 3 3"), "path data must start with a command");
    // C needs six numbers and gets four; the next line gives L one of its two. Only the failure is
    // fixed here, not its wording.
    EXPECT_NE(message("M0 0 C1 1 2 2"), "parsed");
    EXPECT_NE(message("M0 0 L5 M1 1"), "parsed");
    EXPECT_EQ(message("M0 0 T5 5 L1 1"), "parsed"); // letters outside the set are skipped
}
