// The achievement texts in English, the screens' sizes and the badge's states and motion.

#include "features/achievements/presentation/achievement_badge.h"
#include "features/achievements/presentation/achievement_terms.h"
#include "features/achievements/presentation/achievements_model.h"
#include "shared/components/ambient_ticker.h"
#include "l10n/localizations.h"
#include <QSignalSpy>
#include "support/wait_until.h"

#include <QGuiApplication>
#include <cmath>
#include <QImage>
#include <QElapsedTimer>
#include <QPainter>
#include <QQuickWindow>
#include <QSGNode>
#include <gtest/gtest.h>

namespace {
const AchievementFamily &familyNamed(const char *id)
{
    return *achievementFamilyById(QString::fromLatin1(id));
}
AchievementTerms english()
{
    static const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    return AchievementTerms(*l10n, QStringLiteral("en"));
}
} // namespace

TEST(AchievementTermsTest, AmountsFractionsTiersAndNames)
{
    const AchievementTerms t = english();
    QStringList words;
    for (qint64 v : familyNamed("words_read").thresholds)
        words << t.amount(familyNamed("words_read"), v);
    EXPECT_EQ(words, QStringList({"100K words", "1M words", "10M words", "50M words"}));
    EXPECT_EQ(t.amount(familyNamed("books_finished"), 1), "1 book");
    EXPECT_EQ(t.amount(familyNamed("long_haul"), 2000), "2,000 chapters");
    EXPECT_EQ(t.amount(familyNamed("welcome_back"), 30), "after 30 days away");
    EXPECT_EQ(t.amount(familyNamed("all_hallows"), 1), "October 31");
    EXPECT_EQ(t.tierOf(familyNamed("rainbow"), 1), std::nullopt);
    EXPECT_EQ(t.tierOf(familyNamed("streak"), 2), "Tier II of 4");
    EXPECT_EQ(t.tierOf(familyNamed("streak"), 7), "Tier IV of 4");
    EXPECT_EQ(t.fraction(familyNamed("highlights"), 120, 100), "100 / 100");
    EXPECT_EQ(t.fraction(familyNamed("words_read"), 45000, 100000), "45K / 100K");
    EXPECT_EQ(t.shownName(familyNamed("all_hallows"), false), "Hidden");
    EXPECT_EQ(t.shownName(familyNamed("all_hallows"), true), "All Hallows’ Read");
    EXPECT_EQ(t.a11y(familyNamed("rainbow"), 1, 4), "Rainbow Margins, Gold, earned");
    EXPECT_EQ(t.a11y(familyNamed("streak"), 2, 40), "Steady Flame, Silver II, earned");
    EXPECT_EQ(t.a11y(familyNamed("words_read"), 0, 45000), "Page Turner, not yet earned, 45K / 100K");
    EXPECT_EQ(t.a11y(familyNamed("juggler"), 0, 2), "Hidden achievement, not yet earned");
    EXPECT_EQ(t.date(QDateTime(QDate(2024, 1, 5), QTime(10, 0))), "Jan 5, 2024");
}

TEST(AchievementLayoutTest, Sizes)
{
    for (const auto &[width, columns] : std::vector<std::pair<double, int>>{{300, 3}, {459, 3}, {600, 4}, {740, 5}, {1400, 5}})
        EXPECT_EQ(AchievementLayout::columns(width), columns) << width;
    EXPECT_EQ(AchievementLayout::introBadge(360), 64);
    EXPECT_EQ(AchievementLayout::introBadge(300), 53.5);
    EXPECT_EQ(AchievementLayout::tileBadge(80), 64);
    EXPECT_EQ(AchievementLayout::shareCardWidth(280), 260);
    EXPECT_EQ(AchievementLayout::shareCardWidth(500), 420);
    EXPECT_EQ(AchievementLayout::earnedBadge(400, 800), 120);
}

TEST(AchievementBadgeTest, StatesMetalsAndMotion)
{
    // A gold badge moves only where it can be seen: on screen in a shown window.
    QQuickWindow window;
    window.resize(200, 200);
    AchievementBadge badge;
    badge.setParentItem(window.contentItem());
    window.show();
    for (int turn = 0; turn < 250 && !window.isExposed(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window.isExposed());
    QCoreApplication::processEvents();
    badge.setFamilyId("night_owl");
    EXPECT_EQ(badge.state(), BadgeState::locked);
    badge.setFamilyId("slow_burn");
    EXPECT_EQ(badge.state(), BadgeState::hidden);
    badge.setTiers(1);
    EXPECT_EQ(badge.state(), BadgeState::earned);
    EXPECT_EQ(badge.metalTier(), 3); // one tier reads as gold
    EXPECT_TRUE(badge.ticking());
    // Its clock starts from the phase of its glyph (candle) and its one tier earned, not of its metal: 6.97 s.
    ASSERT_TRUE(waitUntil([&] { return badge.clock() != 0; }));
    EXPECT_GE(badge.clock(), 6.97);

    // Bronze and silver never move; gold stops (its clock back at 0) once motion is no longer wanted.
    badge.setFamilyId("streak");
    EXPECT_EQ(badge.metalTier(), 1);
    EXPECT_FALSE(badge.ticking());
    badge.setTiers(2);
    EXPECT_FALSE(badge.ticking());
    badge.setTiers(4);
    EXPECT_TRUE(badge.ticking());
    badge.setReduceMotion(true);
    EXPECT_FALSE(badge.ticking());
    EXPECT_EQ(badge.clock(), 0);
    badge.setReduceMotion(false);
    badge.setEink(true);
    EXPECT_FALSE(badge.ticking());
    badge.setEink(false);
    EXPECT_TRUE(badge.ticking());
    // Hidden, it holds the moment it reached and goes on from there when shown again.
    ASSERT_TRUE(waitUntil([&] { return badge.clock() != 0; }));
    badge.setVisible(false);
    EXPECT_FALSE(badge.ticking());
    const double held = badge.clock();
    EXPECT_GT(held, 0);
    badge.setVisible(true);
    EXPECT_TRUE(badge.ticking());
    EXPECT_GE(badge.clock(), held);
    badge.setAnimate(false);
    EXPECT_FALSE(badge.ticking());
    badge.setParentItem(nullptr);

    // Every glyph parses and stays on its grid; every state draws something at list and card sizes.
    for (const AchievementFamily &f : achievementFamilies()) {
        const QRectF box = badgeGlyphPath(f.glyph).boundingRect();
        EXPECT_TRUE(QRectF(1, 1, 22, 22).contains(box)) << f.id.toStdString();
        for (int tiers : {0, 1, f.tierCount()}) {
            for (double size : {26.0, 118.0}) {
                AchievementBadge b;
                b.setFamilyId(f.id);
                b.setTiers(tiers);
                b.setProgress(0.5);
                QImage image(int(size), int(size * 1.14), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                b.paintAt(&p, size);
                p.end();
                EXPECT_NE(image.pixelColor(int(size / 2), int(size * 0.5)).alpha(), 0) << f.id.toStdString();
            }
        }
    }
}

namespace {
// Counts the frames the scene graph asks of a badge.
// An earned badge's drop shadow is the shield under a normal blur: beside the rim its dark falls off without a
// step, and it still reaches a few pixels out.
TEST(AchievementBadgeTest, TheDropShadowFadesWithoutAnEdge)
{
    AchievementBadge badge;
    badge.setFamilyId("streak");
    badge.setTiers(1); // bronze: no glow around it
    QImage image(200, 228, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        badge.paintAt(&p, 200);
    }
    // The shield's left edge is at x 10 units (20 px) from y 16 to 52 units; the shadow lies 2.6 units lower.
    const int y = 90;
    int steepest = 0;
    for (int x = 16; x > 2; --x)
        steepest = std::max(steepest, std::abs(qAlpha(image.pixel(x, y)) - qAlpha(image.pixel(x - 1, y))));
    EXPECT_LT(steepest, 14);
    EXPECT_GT(qAlpha(image.pixel(12, y)), qAlpha(image.pixel(2, y)) + 6);
}

class CountedBadge : public AchievementBadge
{
public:
    int frames = 0;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override
    {
        ++frames;
        return AchievementBadge::updatePaintNode(old, data);
    }
};
} // namespace

TEST(AchievementBadgeTest, AnEarnedBadgeStepsOnTheSharedBeatAndPaintsOnlyWhatChanges)
{
    // Only a gold sheen's crossing and a gilded badge's glow change the picture.
    struct Case { int metal; double clock; bool shows; };
    for (const Case &c : {Case{3, 0.0, false}, Case{3, 0.1, true}, Case{3, 1.7, true}, Case{3, 1.8, false},
                          Case{3, 5.4, false}, Case{3, 5.6, true}, Case{4, 4.0, true}, Case{2, 0.1, false}})
        EXPECT_EQ(AchievementBadge::motionShows(c.metal, c.clock), c.shows) << c.metal << " at " << c.clock;

    QQuickWindow window;
    window.resize(200, 200);
    CountedBadge badge;
    badge.setSize(QSizeF(64, 73));
    badge.setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    const int before = AmbientTicker::instance().listeners();
    // The candle with one tier earned starts 6.97 s into its loop, 1.47 s into its 5.5 s sweep: the sheen is off
    // from 1.76 s to 5.5 s of each sweep.
    badge.setFamilyId("slow_burn");
    badge.setTiers(1);
    ASSERT_TRUE(waitUntil([&] { return badge.ticking(); }));
    EXPECT_EQ(AmbientTicker::instance().listeners(), before + 1);
    const auto sweep = [&] { return std::fmod(badge.clock(), AchievementBadge::kGoldSheenPeriod); };
    ASSERT_TRUE(waitUntil([&] { return sweep() > 1.9 && sweep() < 3.0; }));
    QCoreApplication::processEvents();
    const int held = badge.frames;
    int beats = 0;
    QObject::connect(&AmbientTicker::instance(), &AmbientTicker::beat, &badge, [&] { ++beats; });
    ASSERT_TRUE(waitUntil([&] { return beats >= 6; }));
    if (sweep() > 1.9 && sweep() < 5.4) { // a stalled machine could have carried the clock into the next sweep
        EXPECT_EQ(badge.frames, held) << "a beat with no sheen asked for a frame";
    }
    // A gilded badge's glow moves on every beat.
    badge.setFamilyId("streak");
    badge.setTiers(4);
    ASSERT_TRUE(badge.ticking());
    const int gilded = badge.frames;
    beats = 0;
    ASSERT_TRUE(waitUntil([&] { return beats >= 6 && badge.frames > gilded + 2; }));
    badge.setAnimate(false);
    EXPECT_EQ(AmbientTicker::instance().listeners(), before);
    badge.setParentItem(nullptr);
}

namespace {
AchievementUnlockLocal row(const char *id, int minutesAgo, bool backfilled = false)
{
    return AchievementUnlockLocal{QString::fromLatin1(id), QDateTime(QDate(2026, 3, 7), QTime(9, 0)).addSecs(-60 * minutesAgo), true,
                                  true, backfilled};
}
} // namespace

TEST(AchievementsModelTest, TheDetailCardAndIntroduction)
{
    AchievementsModel model(std::function<AppDatabase &()>{});
    AchievementSnapshot s;
    s.set(AchievementMetric::highlightColors, 2);
    s.set(AchievementMetric::activeDays, 400);
    model.setView(AchievementsView::of(s, {row("night_owl", 1), row("active_days_1", 5, true), row("active_days_2", 4),
                                           row("active_days_3", 3), row("genres_1", 10), row("sources_1", 20)}),
                  true);

    // A one-tier family before it is earned: a next card without pills; once earned no next card.
    const QVariantMap rainbow = model.detail("rainbow");
    EXPECT_TRUE(rainbow.value("veiled").toBool());
    EXPECT_FALSE(rainbow.value("showNext").toBool());
    EXPECT_EQ(rainbow.value("rule").toString(), "A surprise. It shows itself the day you earn it.");
    const QVariantMap formats = model.detail("formats");
    EXPECT_TRUE(formats.value("showNext").toBool());
    EXPECT_TRUE(formats.value("pills").toList().isEmpty());
    const QVariantMap owl = model.detail("night_owl");
    EXPECT_EQ(owl.value("meta").toString(), "HABITS · GOLD");
    EXPECT_FALSE(owl.value("showNext").toBool());
    EXPECT_EQ(owl.value("earnedOn").toString(), "Earned Mar 7, 2026");
    // Every tier earned: no fraction, every pill reached.
    const QVariantMap days = model.detail("active_days");
    EXPECT_TRUE(days.value("complete").toBool());
    EXPECT_EQ(days.value("headline").toString(), "Every tier earned");
    EXPECT_EQ(days.value("fraction").toString(), "");
    for (const QVariant &pill : days.value("pills").toList())
        EXPECT_TRUE(pill.toMap().value("reached").toBool());
    EXPECT_EQ(days.value("pills").toList().first().toMap().value("label").toString(), "I · 30");
    // A tier the backfill recorded carries no date.
    model.setView(AchievementsView::of(s, {row("active_days_1", 5, true)}), true);
    EXPECT_EQ(model.detail("active_days").value("earnedOn").toString(), "");
    EXPECT_EQ(model.detail("active_days").value("headline").toString(), "Next: 100 days");

    // The card: the three most recent, the latest named; the introduction at most twelve.
    model.setView(AchievementsView::of(s, {row("night_owl", 1), row("genres_1", 10), row("sources_1", 20), row("imports_1", 30)}), true);
    const QVariantMap card = model.card();
    EXPECT_EQ(card.value("badges").toList().size(), 3);
    EXPECT_EQ(card.value("latest").toString(), "Latest: Night Owl");
    EXPECT_EQ(card.value("count").toString(), "4 / 55");
    QList<AchievementUnlockLocal> many;
    for (const AchievementFamily &f : achievementFamilies())
        many.append(row(f.badgeIds().first().toLatin1().constData(), f.index()));
    model.setView(AchievementsView::of(s, many), true);
    EXPECT_EQ(model.intro().value("badges").toList().size(), 12);
    EXPECT_EQ(model.intro().value("title").toString(), "You’ve already earned 30.");
}

// The reading journey's card kept in the stack follows a language chosen meanwhile: its words and its date.
TEST(AchievementsModelTest, TheCardFollowsTheLanguage)
{
    AchievementsModel model(std::function<AppDatabase &()>{});
    model.setView(AchievementsView::of(AchievementSnapshot{}, {row("night_owl", 1)}), true);
    const QVariantMap before = model.card();
    ASSERT_TRUE(before.value("latest").toString().startsWith("Latest: ")) << before.value("latest").toString().toStdString();
    QSignalSpy changed(&model, &AchievementsModel::changed);
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QVariantMap after = model.card();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(after.value("latest").toString().startsWith(QStringLiteral("Dernier\u00a0: ")) ||
                after.value("latest").toString().startsWith(QStringLiteral("Dernier : ")))
        << after.value("latest").toString().toStdString();
    EXPECT_NE(after.value("latestDate").toString(), before.value("latestDate").toString());
}
