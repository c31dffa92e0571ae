/*
 * Keeps the last loaded AchievementsView and builds from it, on each read, the maps and lists the
 * QML pages show. Changes to watched tables, synced data or remote config lead to schedule(),
 * which marks an inactive model stale, adds one more round to a running load or starts reload().
 * reload() reads everything in one database job, and setView() swaps the result in and emits
 * changed(), on which the bindings read again. Until the first load m_view is empty, and the
 * getters that test it return false or empty results.
 */
#include "features/achievements/presentation/achievements_model.h"

#include "features/achievements/data/achievement_store.h"
#include "features/achievements/presentation/achievement_badge.h"
#include "features/achievements/presentation/achievement_terms.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/cultivation/data/cultivation_store.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/ach.h"
#include "l10n/localizations.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace AchievementLayout {
// Takes 40 off the width and stops growing at 800, which is reached at a width of 840.
double contentWidth(double width)
{
    return std::min(width - 40, 800.0);
}
// One column for each full 140 of content, held between 3 and 5: a width of 400 leaves 360, which
// fits 2 and is raised to 3; 700 leaves 660 and gives 4.
int columns(double width)
{
    return std::clamp(int(std::floor(contentWidth(width) / 140)), 3, 5);
}
// A cell of 120 gives a badge of 84; the limits take over below about 91 and above about 149.
double tileBadge(double cellWidth)
{
    return std::clamp(0.7 * cellWidth, 64.0, 104.0);
}
double introBadge(double width)
{
    // Four badges share what is left after 86 for the space around them: a width of 300 gives 214
    // / 4 = 53.5.
    return std::clamp((std::min(width, 520.0) - 86) / 4, 44.0, 64.0);
}
double earnedBadge(double width, double height)
{
    // The tighter side decides: 390 × 844 compares 117 with 135 and gives 117, while 1200 × 700
    // compares 360 with 112 and gives 112.
    return std::clamp(std::min(0.3 * width, 0.16 * height), 84.0, 132.0);
}
double shareCardWidth(double width)
{
    // A width of 390 gives 350. Below 300 the minimum of 260 applies, and the margin of 40
    // shrinks.
    return std::clamp(width - 40, 260.0, 420.0);
}
} // namespace AchievementLayout

// Both switches have to be on. The celebrations' blocked() uses this too, so pages and
// celebrations follow one rule.
bool achievementsEnabled(bool progressionEnabled)
{
    return progressionEnabled && RemoteConfigManager::instance().getBool(QStringLiteral("achievements_enabled"));
}

namespace {
// The result of one load. The three are read in the same job, so they are handed over together and
// not by separate queries.
struct Loaded {
    AchievementSnapshot snapshot;
    QList<AchievementUnlockLocal> unlocks;
    bool progressionOn = true;
};

// Has to cover the tables a load reads: a change to a table missing here would not refresh the
// pages until something else did.
QSet<QString> watchedTables()
{
    QSet<QString> tables = achievementCollectionTables();
    tables << QStringLiteral("achievement_unlocks") << QStringLiteral("cultivation_days") << QStringLiteral("cultivation_state")
           << QStringLiteral("achievement_days") << QStringLiteral("achievement_counters");
    return tables;
}

// The keys a small badge needs, shared by the tiles, the recent row and the card, so a renamed key
// affects all three.
QVariantMap entryOf(const FamilyStanding &s)
{
    return {{"familyId", s.family->id}, {"tiers", s.tier}, {"group", int(s.family->group)}, {"progress", s.progress()}};
}

int metalOf(const AchievementFamily &f, int tiers)
{
    return badgeMetalTier(f, tiers);
}
} // namespace

AchievementsModel::AchievementsModel(QObject *parent)
    : AchievementsModel([]() -> AppDatabase & { return DatabaseService::instance().db(); }, parent)
{
}

AchievementsModel::AchievementsModel(std::function<AppDatabase &()> db, QObject *parent) : QObject(parent), m_db(std::move(db))
{
    // The tiles, card and dates are made when read, in the catalogue's language and locale; a language chosen
    // meanwhile only has to say so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AchievementsModel::changed);
    // Without a database callable the model neither watches nor loads from here.
    if (m_db)
        watch();
}

// The call is queued with the model as its context, so it is dropped if the model is destroyed
// before the event loop gets to it.
void AchievementsModel::watch()
{
    // After the view's bindings (its `active` among them) are in place, and only over an open database.
    QMetaObject::invokeMethod(this, [this] {
        AppDatabase *db = nullptr;
        try {
            db = &m_db();
        } catch (...) {
            logLine(QStringLiteral("Achievements"), QStringLiteral("no database: ") + describeException(std::current_exception()));
            // Skips the connections and the first load below; this set-up is not tried again.
            return;
        }
        connect(db, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
            if (tables.intersects(watchedTables()))
                schedule();
        });
        connect(&CrossDeviceSync::instance(), &CrossDeviceSync::revisionChanged, this, [this] { schedule(); });
        // The remote switch may turn achievements off (or on) once fresh values are activated.
        connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this, [this] { schedule(); });
        // The share card's footer carries the reader's handle; the neighbours change often (coins, progress), the
        // handle seldom, and only a new handle rebuilds the pages.
        m_handle = SettingsNeighbours::instance().profileHandle();
        connect(&SettingsNeighbours::instance(), &SettingsNeighbours::changed, this, [this] {
            QString handle = SettingsNeighbours::instance().profileHandle();
            if (handle == m_handle)
                return;
            m_handle = std::move(handle);
            emit changed();
        });
        // The first load. If the view is not active by now, this only marks the model stale and
        // setActive() loads later.
        schedule();
    }, Qt::QueuedConnection);
}

void AchievementsModel::setActive(bool active)
{
    if (active == m_active)
        return;
    // Set before schedule() is called, which would otherwise still see an inactive model and only
    // mark it stale again.
    m_active = active;
    emit activeChanged();
    // Coming back to a page costs a load only if something changed while it was inactive.
    if (m_active && m_stale)
        schedule();
}

// Every refresh goes through here, so at most one load runs at a time.
void AchievementsModel::schedule()
{
    if (!m_active) {
        m_stale = true;
        return;
    }
    m_stale = false;
    if (m_loading) {
        // A flag and not a count: three changes during one load lead to a single further round.
        m_again = true;
        return;
    }
    auto run = reload();
    Q_UNUSED(run);
}

QCoro::Task<> AchievementsModel::reload()
{
    QPointer<AchievementsModel> self(this);
    m_loading = true;
    do {
        // Cleared before the read starts, so a change that arrives during it sets the flag again
        // and gets its own round; cleared afterwards, that change would be lost.
        m_again = false;
        try {
            auto job = [](SqlConnection &conn) {
                const std::optional<CultivationStateRow> state = CultivationStore::stateOn(conn);
                // No state row counts as progression being on.
                return Loaded{AchievementStore::snapshotOn(conn), AchievementStore::unlocksOn(conn, true),
                              state ? state->enabled : true};
            };
            auto task = m_db().run(std::move(job));
            Loaded loaded = co_await std::move(task);
            // The model may have been destroyed during the wait; from here on its members are
            // used.
            if (!self)
                co_return;
            setView(AchievementsView::of(loaded.snapshot, loaded.unlocks), achievementsEnabled(loaded.progressionOn));
        } catch (...) {
            if (!self)
                co_return;
            // The previous view and switch stay in place, so a failed refresh does not empty a
            // page that was already filled.
            logLine(QStringLiteral("Achievements"), QStringLiteral("loading failed: ") + describeException(std::current_exception()));
        }
    } while (self && m_again);
    if (self)
        m_loading = false;
}

// View and switch are replaced before the one signal, so a binding never combines the new view
// with the old switch.
void AchievementsModel::setView(AchievementsView view, bool enabled)
{
    m_view = std::move(view);
    m_enabled = enabled;
    emit changed();
}

bool AchievementsModel::anyNew() const
{
    if (!m_view)
        return false;
    return std::any_of(m_view->standings().begin(), m_view->standings().end(),
                       [this](const FamilyStanding &s) { return m_view->isNew(s); });
}

QString AchievementsModel::earnedOfText() const
{
    return AppLocalizations::of().text(L10n::achEarnedOf, qint64(earnedCount()), qint64(total()));
}

QVariantList AchievementsModel::tiles() const
{
    QVariantList out;
    if (!m_view)
        return out;
    const AchievementTerms terms = AchievementTerms::of();
    for (const FamilyStanding &s : m_view->standings()) {
        const AchievementFamily &f = *s.family;
        const bool earned = s.tier > 0;
        QVariantMap tile = entryOf(s);
        tile.insert("earned", earned);
        tile.insert("hidden", f.hidden);
        tile.insert("isNew", m_view->isNew(s));
        tile.insert("title", terms.shownName(f, earned));
        // Three cases: an earned badge shows its current value with the unit, a hidden one only
        // the hint, and a locked one its way to the first threshold, such as "40 / 100".
        tile.insert("caption", earned ? terms.amount(f, s.value)
                               : f.hidden ? terms.l10n().text(L10n::achHiddenHint)
                                          : terms.fraction(f, s.value, f.thresholds.first()));
        tile.insert("a11y", terms.a11y(f, s.tier, s.value));
        out.append(tile);
    }
    return out;
}

// Needs no loaded view, so the group labels and dots are there before the first load ends.
QVariantList AchievementsModel::groups() const
{
    const AchievementTerms terms = AchievementTerms::of();
    QVariantList out;
    for (AchievementGroup g : kAchievementGroups)
        out.append(QVariantMap{{"group", int(g)}, {"label", terms.group(g)}, {"dot", groupDotColor(g)}});
    return out;
}

QVariantList AchievementsModel::recent() const
{
    QVariantList out;
    if (!m_view)
        return out;
    // At most 12, in the view's order; mid() accepts a shorter list.
    for (const FamilyStanding &s : m_view->recent().mid(0, 12))
        out.append(entryOf(s));
    return out;
}

QVariantMap AchievementsModel::card() const
{
    if (!m_view)
        return {};
    const AchievementTerms terms = AchievementTerms::of();
    const QList<FamilyStanding> latest = m_view->recent();
    QVariantMap card{{"count", QStringLiteral("%1 / %2").arg(earnedCount()).arg(total())}, {"anyNew", anyNew()}};
    QVariantList badges;
    for (const FamilyStanding &s : latest.mid(0, 3))
        badges.append(entryOf(s));
    card.insert("badges", badges);
    // The keys depend on the case: "first" and "empty" while nothing is earned, "latest" and
    // "latestDate" after that. The QML side has to test which pair is there.
    if (latest.isEmpty()) {
        card.insert("first", entryOf(m_view->standings().first()));
        card.insert("empty", terms.l10n().text(L10n::achCardEmpty));
    } else {
        card.insert("latest", terms.l10n().text(L10n::achCardLatest, QVariant(terms.name(*latest.first().family))));
        const std::optional<QDateTime> at = m_view->earnedAt(latest.first());
        card.insert("latestDate", at ? terms.date(*at) : QString());
    }
    return card;
}

QVariantMap AchievementsModel::intro() const
{
    const qint64 count = earnedCount();
    return {{"title", AppLocalizations::of().text(L10n::achIntroTitle, count)}, {"badges", recent()}};
}

// Returns an empty map for an unknown id or before the first load. For a hidden family not yet
// earned, title and rule are replaced by neutral words.
QVariantMap AchievementsModel::detail(const QString &familyId) const
{
    const AchievementFamily *f = achievementFamilyById(familyId);
    if (!f || !m_view)
        return {};
    const AchievementTerms terms = AchievementTerms::of();
    const AppLocalizations &t = terms.l10n();
    const FamilyStanding s = m_view->standingOf(*f);
    const bool earned = s.tier > 0;
    const bool veiled = f->hidden && !earned;
    const int metal = metalOf(*f, s.tier);
    // Grows to group · metal · tier for an earned badge, with the tier left out for a one-tier
    // family, and to group · "not yet" otherwise.
    QStringList meta{terms.group(f->group)};
    if (earned) {
        meta << terms.metal(metal);
        if (const std::optional<QString> tier = terms.tierOf(*f, s.tier))
            meta << *tier;
    } else {
        meta << t.text(L10n::achNotYet);
    }
    const std::optional<QDateTime> at = m_view->earnedAt(s);
    // A veiled family gets its headline, fraction and pills below like any other, so a view has to
    // go by showNext and veiled. showNext stays true for a completed family of several tiers,
    // whose headline then says that all are reached.
    QVariantMap d{{"familyId", f->id},
                  {"tiers", s.tier},
                  {"progress", s.progress()},
                  {"earned", earned},
                  {"veiled", veiled},
                  {"singleTier", f->singleTier()},
                  {"metal", metal},
                  {"groupDot", groupDotColor(f->group)},
                  {"meta", meta.join(QStringLiteral(" · ")).toUpper()},
                  {"title", terms.shownName(*f, earned)},
                  {"rule", veiled ? t.text(L10n::achHiddenRule) : terms.rule(*f)},
                  {"earnedOn", at ? t.text(L10n::achEarnedOn, terms.date(*at)) : QString()},
                  {"showNext", !veiled && (!f->singleTier() || !earned)},
                  {"complete", s.complete()},
                  {"neverTaken", t.text(L10n::achNeverTaken)}};
    if (const std::optional<qint64> next = s.nextThreshold()) {
        d.insert("headline", t.text(L10n::achNext, QVariant(terms.amount(*f, *next))));
        d.insert("fraction", terms.fraction(*f, s.value, *next));
        // The bar takes the metal being worked towards: tier 0 fills in metal 1, tier 2 in metal
        // 3.
        d.insert("barMetal", std::clamp(s.tier + 1, 1, 4));
    } else {
        d.insert("headline", t.text(L10n::achAllTiers));
        d.insert("fraction", QString());
    }
    QVariantList pills;
    if (!f->singleTier()) {
        for (int i = 1; i <= f->tierCount(); ++i) {
            // Tiers count from 1, thresholds from 0.
            const qint64 threshold = f->thresholds[i - 1];
            // Only the total of words read is shortened here; the other metrics show the full
            // number with separators.
            const QString value = f->metric == AchievementMetric::wordsRead ? terms.compact(threshold) : terms.grouped(threshold);
            pills.append(QVariantMap{{"tier", i}, {"label", AchievementTerms::numeral(i) + QStringLiteral(" · ") + value},
                                     {"reached", s.tier >= i}});
        }
    }
    d.insert("pills", pills);
    return d;
}

QVariantMap AchievementsModel::shareCard(const QString &familyId) const
{
    const AchievementFamily *f = achievementFamilyById(familyId);
    if (!f || !m_view)
        return {};
    const FamilyStanding s = m_view->standingOf(*f);
    // There is nothing to share before the first tier, so the map stays empty.
    if (s.tier <= 0)
        return {};
    const AchievementTerms terms = AchievementTerms::of();
    QStringList meta{terms.group(f->group), terms.metal(metalOf(*f, s.tier))};
    if (const std::optional<QString> tier = terms.tierOf(*f, s.tier))
        meta << *tier;
    // The card names the threshold reached, not the running value: with thresholds 10, 50 and 100,
    // tier 2 and a value of 73 it says 50. The clamp keeps the index valid if the stored tier
    // exceeds the family's count.
    const qint64 threshold = f->thresholds[std::clamp(s.tier - 1, 0, f->tierCount() - 1)];
    // Handle and date are added only when present, so the join leaves no stray separator.
    QStringList footer;
    if (!m_handle.isEmpty())
        footer << m_handle;
    if (const std::optional<QDateTime> at = m_view->earnedAt(s))
        footer << terms.date(*at);
    return {{"familyId", f->id},
            {"tiers", s.tier},
            {"meta", meta.join(QStringLiteral(" · ")).toUpper()},
            {"name", terms.name(*f)},
            {"amount", terms.amount(*f, threshold)},
            {"footer", footer.join(QStringLiteral(" · "))}};
}

QVariantMap AchievementsModel::earnedPage(const QVariantList &entries) const
{
    QList<DisplayEntry> list;
    for (const QVariant &v : entries) {
        const QVariantMap m = v.toMap();
        // Ids the catalogue does not know are dropped; a missing tier becomes 0 and is clamped
        // where it is used below.
        if (const AchievementFamily *f = achievementFamilyById(m.value("familyId").toString()))
            list.append(DisplayEntry{f, m.value("tier").toInt()});
    }
    if (list.isEmpty())
        return {};
    const AchievementTerms terms = AchievementTerms::of();
    const AppLocalizations &t = terms.l10n();
    // The first entry fills the page and the rest go into the "also" line.
    const DisplayEntry hero = list.first();
    const AchievementFamily &f = *hero.family;
    // A one-tier family wears gold, tier 3, as it does in AchievementTerms::a11y().
    const int tier = f.singleTier() ? 3 : std::clamp(hero.tier, 1, 4);
    QStringList tierLine;
    if (const std::optional<QString> tierText = terms.tierOf(f, hero.tier))
        tierLine << *tierText;
    tierLine << terms.amount(f, f.thresholds[std::clamp(hero.tier - 1, 0, f.tierCount() - 1)]);
    QStringList others;
    QVariantList otherBadges;
    for (qsizetype i = 1; i < list.size(); ++i) {
        others << terms.name(*list[i].family);
        // Every further badge is named but at most three are drawn: five entries give four names
        // and three pictures.
        if (otherBadges.size() < 3)
            otherBadges.append(QVariantMap{{"familyId", list[i].family->id}, {"tiers", list[i].tier}});
    }
    const BadgeColors metal = badgeMetal(tier);
    return {{"familyId", f.id},
            {"tiers", hero.tier},
            {"count", list.size()},
            {"eyebrow", (list.size() == 1 ? t.text(L10n::achEarnedEyebrow) : t.text(L10n::achEarnedMany, qint64(list.size()))).toUpper()},
            {"name", terms.name(f)},
            {"tierLine", tierLine.join(QStringLiteral(" · "))},
            {"rule", terms.rule(f)},
            {"also", others.isEmpty() ? QString() : t.text(L10n::achAlsoEarned, others.join(QStringLiteral(", ")))},
            {"alsoBadges", otherBadges},
            {"accent", metal.mid},
            {"glow", badgeGroupColors(f.group).light}};
}

// Starts the write and returns at once. m_view is not touched, so the marks for new badges stay
// until the next load.
void AchievementsModel::markAllSeen()
{
    if (!m_db)
        return;
    // The callable is passed as a parameter and copied into the coroutine, which uses nothing of
    // the model and can finish after it is gone.
    auto seen = [](std::function<AppDatabase &()> db) -> QCoro::Task<> {
        try {
            auto marking = AchievementStore(db()).markAllSeen();
            co_await std::move(marking);
        } catch (...) {
            logLine(QStringLiteral("Achievements"), QStringLiteral("markAllSeen failed: ") + describeException(std::current_exception()));
        }
    }(m_db);
    Q_UNUSED(seen);
}

QColor AchievementsModel::metalInk(int tier, bool dark) const
{
    return badgeMetalInk(tier, dark);
}

QVariantMap AchievementsModel::metalColors(int tier) const
{
    const BadgeColors m = badgeMetal(tier);
    return {{"light", m.light}, {"mid", m.mid}, {"dark", m.dark}};
}

QColor AchievementsModel::groupColor(int group) const
{
    // QML passes a plain int, so it is clamped before the cast: 9 becomes 4.
    return groupDotColor(AchievementGroup(std::clamp(group, 0, 4)));
}
