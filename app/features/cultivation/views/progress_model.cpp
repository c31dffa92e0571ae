/*
 * Turns the user's progress standing into maps, lists and strings that QML can bind to, and
 * carries the user's choices back to the stores. The ProgressPages functions are built from a
 * ProgressView and a ProgressTerms passed in, while ProgressModel fetches the current view for
 * them on each read and has an answer ready for when there is none. Changes in the sources, the
 * account, the language or the remote config come out as one changed signal. User actions start
 * coroutines on ProgressSource or ProgressRemoteNotifier. Code that runs after a wait checks
 * through a QPointer that the model still lives before touching its members. Rank-ups are marked
 * celebrated first and shown second.
 */
#include "features/cultivation/views/progress_model.h"

#include "features/cosmetics/data/cosmetics_repository.h"
#include "features/cultivation/live/progress_remote_notifier.h"
#include "features/cultivation/views/progress_source.h"
#include "features/cultivation/views/progress_terms.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/stats/data/stats_history_source.h"
#include "features/stats/presentation/stats_card_share.h"
#include "features/stats/presentation/stats_format.h"
#include "shared/components/app_notices.h"

#include "core/logging/log.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/theme/app_colors.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "features/auth/domain/account_state.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/coins.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/lamps.h"
#include "l10n/gen/keys/progress.h"
#include "l10n/l10n_format.h"
#include "l10n/localizations.h"

#include <QLocale>
#include <QPointer>
#include <QQuickItem>
#include "core/platform/clock.h"
#include <algorithm>

namespace {

// Percent to factor, so 150 gives "1.5". QString::number ignores the locale, so the decimal mark
// is a dot in every language.
QString oneDecimal(int pct)
{
    return QString::number(pct / 100.0, 'f', 1);
}

// Empty until a view is loaded, so callers test it before reading a field.
const std::optional<ProgressView> &currentView()
{
    return ProgressSource::instance().view();
}

// An empty name means "as the user has it": the current view's style, or journey while no view is
// loaded. A given name wins even over a loaded view.
ProgressStyle styleOr(const QString &name)
{
    if (!name.isEmpty())
        return parseProgressStyle(name);
    const std::optional<ProgressView> &view = currentView();
    return view ? view->style : ProgressStyle::journey;
}

} // namespace

namespace ProgressPages {

// Four neighbouring ranks for the path, starting one below the current rank where possible. Rank 1
// gives 1 to 4, rank 4 gives 3 to 6, rank 7 gives 6 to 9.
QList<int> pathWindow(int rank)
{
    int start = std::max(rank - 1, 1);
    int end = start + 3;
    // Near the top the window stops sliding and stays at the last four: rank 8 would start at 7
    // and end at 10, so it becomes 6 to 9 and the list keeps its length.
    if (end > 9) {
        start = 6;
        end = 9;
    }
    QList<int> out;
    for (int k = start; k <= end; ++k)
        out << k;
    return out;
}

// A stored title counts only between 1 and the current rank; otherwise the rank itself is used. At
// rank 5 a stored 3 gives 3, while a stored 7 or no stored title gives 5.
int titleRankOf(const ProgressView &view)
{
    const int rank = view.standing.rank;
    return view.equippedTitle && *view.equippedTitle >= 1 && *view.equippedTitle <= rank ? *view.equippedTitle : rank;
}

// Follows the same bounds as titleRankOf, but on the frame choice, so the title and the frame can
// show different ranks.
int frameRankOf(const ProgressView &view)
{
    const int rank = view.standing.rank;
    return view.equippedFrame && *view.equippedFrame >= 1 && *view.equippedFrame <= rank ? *view.equippedFrame : rank;
}

// Three cases: no streak yet, a further tier to reach, or no tier left. On day 5 with the next
// tier at 7 days and 150 percent, the text receives "1.5" and 2 remaining days.
QString streakCaption(const ProgressView &view)
{
    const AppLocalizations &t = AppLocalizations::of();
    if (view.streakDays == 0)
        return t.text(L10n::progressStreakStart);
    const std::optional<StreakTier> next = view.config.nextStreakTier(view.streakDays);
    if (!next)
        return t.text(L10n::progressStreakTop);
    return t.text(L10n::progressStreakNext, oneDecimal(next->pct), next->days - view.streakDays);
}

// Empty at 100 or less, so no badge text is given when there is no bonus; 150 gives "×1.5".
QString multiplierBadge(int pct)
{
    return pct >= 101 ? QStringLiteral("×") + oneDecimal(pct) : QString();
}

// Builds all the texts of the progress page in one pass, so they come from the same view and the
// same style's wording. QML reads the values by these keys, so renaming a key here means renaming
// it there too.
QVariantMap progressPage(const ProgressView &view, const ProgressTerms &terms)
{
    const AppLocalizations &t = AppLocalizations::of();
    const Standing &s = view.standing;
    QVariantMap page;
    page[QStringLiteral("title")] = terms.screenTitle();
    page[QStringLiteral("rankName")] = terms.rankName(s.rank);
    page[QStringLiteral("levelTitle")] = terms.level(s.level) + QStringLiteral(" · ") + terms.title(titleRankOf(view));
    page[QStringLiteral("points")] = terms.points(s.xp);
    page[QStringLiteral("toNext")] = terms.toNext(s);
    page[QStringLiteral("todayLabel")] = t.text(L10n::lampsEyebrow);
    page[QStringLiteral("todayValue")] = QStringLiteral("+") + ProgressTerms::number(view.todayXp);
    // The caption switches as soon as today's XP equals the cap, not only once it goes beyond it.
    page[QStringLiteral("todayCaption")] =
        view.todayXp < view.config.dailyXpCap ? terms.todayCaption() : t.text(L10n::progressCapReached);
    page[QStringLiteral("streakLabel")] = terms.streakLabel();
    page[QStringLiteral("streakValue")] = t.text(L10n::progressStreakDays, view.streakDays);
    page[QStringLiteral("streakCaption")] = streakCaption(view);
    page[QStringLiteral("streakBadge")] = multiplierBadge(view.multiplierPct);
    page[QStringLiteral("pathLabel")] = t.text(L10n::progressPath).toUpper();
    page[QStringLiteral("allRanks")] = terms.allRanks();
    QVariantList path;
    // The trailing text depends on which side of the current rank a row lies. At rank 4, level 6,
    // row 3 says completed, row 4 says "6 / 9", and rows 5 and 6 show the compact figure from
    // rankStart.
    for (int k : pathWindow(s.rank)) {
        QString trailing;
        if (k < s.rank)
            trailing = terms.completed();
        else if (k == s.rank)
            trailing = QStringLiteral("%1 / 9").arg(s.level);
        else
            trailing = ProgressTerms::compact(rankStart(view.config, k));
        path << QVariantMap{{"rank", k}, {"name", terms.rankName(k)}, {"trailing", trailing}, {"completed", k < s.rank},
                            {"current", k == s.rank}};
    }
    page[QStringLiteral("path")] = path;
    page[QStringLiteral("titleTile")] = t.text(L10n::progressTitleTile);
    page[QStringLiteral("titleSubtitle")] = terms.title(titleRankOf(view));
    page[QStringLiteral("styleTile")] = t.text(L10n::progressStyleTitle);
    page[QStringLiteral("styleSubtitle")] = view.style == ProgressStyle::cultivation ? t.text(L10n::progressStyleCultivationName)
                                                                                      : t.text(L10n::progressStyleJourneyName);
    page[QStringLiteral("shareTooltip")] = t.text(L10n::progressShareCard);
    page[QStringLiteral("ranksTitle")] = terms.ranksTitle();
    return page;
}

// Unlike the path on the progress page, this lists all nine ranks, and a rank ahead shows its
// start figure as full points instead of the compact form.
QVariantList ranksList(const ProgressView &view, const ProgressTerms &terms)
{
    QVariantList out;
    const int current = view.standing.rank;
    for (int r = 1; r <= 9; ++r) {
        QString status;
        if (r < current)
            status = terms.completed();
        else if (r == current)
            status = terms.level(view.standing.level);
        else
            status = terms.points(rankStart(view.config, r));
        out << QVariantMap{{"rank", r}, {"name", terms.rankName(r)}, {"title", terms.title(r)}, {"status", status.toUpper()},
                           {"current", r == current}};
    }
    return out;
}

// Offers only ranks already reached, highest first: rank 3 gives 3, 2, 1. The checked row comes
// from titleRankOf, so a stored title outside the reached ranks checks the current rank's row
// instead.
QVariantList titleChoices(const ProgressView &view, const ProgressTerms &terms)
{
    QVariantList out;
    const int chosen = titleRankOf(view);
    for (int k = view.standing.rank; k >= 1; --k)
        out << QVariantMap{{"rank", k}, {"title", terms.title(k)}, {"name", terms.rankName(k)}, {"checked", k == chosen}};
    return out;
}

// A reward for rank r is tied to the end of the rank before it, and the list counts from zero,
// hence the offset of two: rank 2 reads rankEnds[0] and rank 3 reads rankEnds[1]. Rank 1 and ranks
// past the list have no milestone.
std::optional<qint64> rewardMilestone(const CultivationConfig &config, qint64 rank)
{
    const qint64 index = rank - 2;
    // The comparison is made in signed 64-bit numbers; an unsigned one would turn a negative index
    // into a huge value before the first test could catch it.
    if (index < 0 || index >= qint64(config.rankEnds.size()))
        return std::nullopt;
    return config.rankEnds[size_t(index)];
}

// Works with or without remote data: without it there are no rows and no note, and the section is
// shown to guests only, who get it even when the list is empty.
QVariantMap rewardsSection(const ProgressView &view, const std::optional<ProgressRemote> &remote, bool guest,
                           const ProgressTerms &terms)
{
    const AppLocalizations &t = AppLocalizations::of();
    const QList<ProgressReward> rewards = remote ? remote->rewards : QList<ProgressReward>();
    QVariantMap out;
    out[QStringLiteral("shown")] = guest || !rewards.isEmpty();
    out[QStringLiteral("heading")] = t.text(L10n::progressRewards).toUpper();
    out[QStringLiteral("guest")] = guest;
    out[QStringLiteral("signIn")] = t.text(L10n::progressClaimSignIn);
    QString note;
    // The note appears only while the verified rank trails the rank in the local view, and it
    // names the verified XP.
    if (remote && remote->verifiedXp && remote->verifiedRank < view.standing.rank)
        note = t.text(L10n::progressRewardsSince, terms.points(*remote->verifiedXp));
    out[QStringLiteral("note")] = note;
    QVariantList rows;
    bool nextTaken = false;
    for (int i = 0; i < rewards.size(); ++i) {
        const ProgressReward &r = rewards[i];
        // A claimed reward counts as reached even if it is no longer marked eligible, so its row
        // does not fall back to locked.
        const bool reached = r.claimed || r.eligible;
        const bool ready = r.eligible && !r.claimed;
        // Only the first unreached row becomes "next". Rows that are claimed, eligible, unreached
        // and unreached in turn get "claimed", "ready", "next" and "locked".
        const bool next = !reached && !nextTaken;
        nextTaken = nextTaken || next;
        const std::optional<qint64> milestone = rewardMilestone(view.config, r.rank);
        const qint64 milestoneXp = milestone.value_or(0);
        // Without a milestone the goal falls back to the rank's name, so the row still has
        // something to aim at.
        const QString goal = milestone ? terms.points(milestoneXp) : terms.rankName(int(r.rank));
        // Looks one row ahead, so that a row knows whether its successor is reached too; the last
        // row gets false.
        const bool nextReached = i + 1 < rewards.size() && (rewards[i + 1].claimed || rewards[i + 1].eligible);
        QVariantMap row{{"rank", r.rank},
                        {"coins", t.text(L10n::progressRewardCoins, r.coins)},
                        {"state", ready ? "ready" : r.claimed ? "claimed" : next ? "next" : "locked"},
                        {"reached", reached},
                        {"nextReached", nextReached},
                        {"first", i == 0},
                        {"last", i + 1 == rewards.size()},
                        {"goal", goal},
                        {"milestoneText", milestone ? terms.points(milestoneXp) : t.text(L10n::progressRewards)}};
        // Only the "next" row can have a bar, and it also needs both a verified XP figure and a
        // milestone. The other rows carry bar as false and leave out fill, barLine and percent, so
        // a reader must check bar first.
        if (next && remote && remote->verifiedXp && milestone) {
            // The bar measures from zero XP, not from the start of the current rank: 450 verified
            // of 600 fills 0.75. The clamp keeps it full when the XP is already past the
            // milestone.
            const double fill = std::clamp(double(*remote->verifiedXp) / double(milestoneXp), 0.0, 1.0);
            row[QStringLiteral("bar")] = true;
            row[QStringLiteral("fill")] = fill;
            row[QStringLiteral("barLine")] = ProgressTerms::number(*remote->verifiedXp) + QStringLiteral(" / ") + goal;
            // Rounded down so that 100% means the goal is really met: 599 of 600 reads 99%, where
            // rounding to the nearest would read 100%.
            row[QStringLiteral("percent")] = QString::number(int(std::floor(fill * 100))) + QLatin1Char('%');
        } else {
            row[QStringLiteral("bar")] = false;
        }
        rows << row;
    }
    out[QStringLiteral("rows")] = rows;
    out[QStringLiteral("claimLabel")] = t.text(L10n::progressClaim);
    out[QStringLiteral("claimedLabel")] = t.text(L10n::progressClaimed);
    return out;
}

} // namespace ProgressPages

// ---------------------------------------------------------------------------------------------------------

ProgressModel &ProgressModel::instance()
{
    return AppScope::instance().get<ProgressModel>();
}

std::unique_ptr<ProgressModel> ProgressModel::create(AppScope &)
{
    return std::unique_ptr<ProgressModel>(new ProgressModel());
}

ProgressModel *ProgressModel::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<ProgressModel>();
}

// The getters compute from the sources when read, so each source only has to be forwarded to
// changed. A getter that starts reading a new source needs its connection here as well, or its
// bindings go stale.
ProgressModel::ProgressModel()
{
    connect(&ProgressSource::instance(), &ProgressSource::viewChanged, this, &ProgressModel::changed);
    connect(&ProgressRemoteNotifier::instance(), &ProgressRemoteNotifier::changed, this, &ProgressModel::changed);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &ProgressModel::changed);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &ProgressModel::changed);
    connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this, &ProgressModel::changed);
}

ProgressModel::~ProgressModel() = default;

bool ProgressModel::loaded() const { return currentView().has_value(); }
bool ProgressModel::enabled() const { return currentView() && currentView()->enabled; }
bool ProgressModel::revealed() const { return currentView() && currentView()->revealed; }
// True only when a view is loaded, its config allows the feature and the view itself is off. It is
// therefore not the opposite of enabled, which is also false before loading and when the config is
// off.
bool ProgressModel::switchedOff() const { return currentView() && !currentView()->enabled && currentView()->config.enabled; }
bool ProgressModel::offered() const { return currentView() && currentView()->config.enabled; }
QString ProgressModel::style() const { return progressStyleName(currentView() ? currentView()->style : ProgressStyle::journey); }
// Before a view is loaded, rank, level, title and frame read as 1, so lookups by rank get a real
// rank and not 0.
int ProgressModel::rank() const { return currentView() ? currentView()->standing.rank : 1; }
int ProgressModel::level() const { return currentView() ? currentView()->standing.level : 1; }
double ProgressModel::levelProgress() const { return currentView() ? currentView()->standing.levelProgress() : 0; }
qint64 ProgressModel::xp() const { return currentView() ? currentView()->standing.xp : 0; }
int ProgressModel::titleRank() const { return currentView() ? ProgressPages::titleRankOf(*currentView()) : 1; }
int ProgressModel::frameRank() const { return currentView() ? ProgressPages::frameRankOf(*currentView()) : 1; }
// Unlike the flags around it, this one is true while no view is loaded.
bool ProgressModel::showGainInReader() const { return !currentView() || currentView()->showGainInReader; }
bool ProgressModel::hideInCommunity() const { return currentView() && currentView()->hideInCommunity; }

// Needs both the user's progress to be on and the remote flag; the constructor's link to
// revisionChanged makes bindings notice a change of the flag.
bool ProgressModel::leaderboardEnabled() const
{
    return enabled() && RemoteConfigManager::instance().getBool(QStringLiteral("cultivation_leaderboard_enabled"));
}

// An empty map means no view yet. The terms are made anew from the view's style on each read, so a
// style change needs no cache to be cleared.
QVariantMap ProgressModel::page() const
{
    if (!currentView())
        return {};
    return ProgressPages::progressPage(*currentView(), ProgressTerms(currentView()->style));
}

QVariantList ProgressModel::ranks() const
{
    if (!currentView())
        return {};
    return ProgressPages::ranksList(*currentView(), ProgressTerms(currentView()->style));
}

QVariantList ProgressModel::titles() const
{
    if (!currentView())
        return {};
    return ProgressPages::titleChoices(*currentView(), ProgressTerms(currentView()->style));
}

// The remote value may still be empty here; rewardsSection copes with that, so only the view is
// required.
QVariantMap ProgressModel::rewards() const
{
    if (!currentView())
        return {};
    return ProgressPages::rewardsSection(*currentView(), ProgressRemoteNotifier::instance().value(), ProgressSource::isGuest(),
                                         ProgressTerms(currentView()->style));
}

// Follows m_chapters, which lifetimeLoaded fills; watchLifetime must have been called for the
// history to be followed.
QString ProgressModel::lifetimeChapters() const { return ProgressTerms::number(m_chapters); }

QString ProgressModel::lifetimeWords() const
{
    return compactCount(m_words);
}

QString ProgressModel::handle() const
{
    return SettingsNeighbours::instance().profileHandle();
}

bool ProgressModel::cosmeticsShown() const
{
    return cosmeticsEnabled();
}

void ProgressModel::setAchievementsCard(const QUrl &url)
{
    m_achievementsCard = url;
    emit seamsChanged();
}

void ProgressModel::setCoinRewardPopup(const QUrl &url)
{
    m_coinRewardPopup = url;
    emit seamsChanged();
}

// Works on a copy and holds the opacity within 0 to 1, the range QColor takes for alpha, so a
// value such as 1.2 gives an opaque colour.
QColor ProgressModel::alpha(const QColor &color, double opacity) const
{
    QColor out = color;
    out.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return out;
}

QVariantMap ProgressModel::palette(int rank) const
{
    const RankPalette &p = rankPalette(rank);
    return {{"base", p.base}, {"light", p.light}, {"deep", p.deep}};
}

// For this and the text helpers below that take a style, an empty one means the user's own, and a
// named one gives that style's wording without switching to it.
QString ProgressModel::rankName(int rank, const QString &style) const { return ProgressTerms(styleOr(style)).rankName(rank); }
QString ProgressModel::rankTitle(int rank, const QString &style) const { return ProgressTerms(styleOr(style)).title(rank); }
QString ProgressModel::standing(int rank, int level, const QString &style) const
{
    return ProgressTerms(styleOr(style)).standing(rank, level);
}
QString ProgressModel::levelText(int level, const QString &style) const { return ProgressTerms(styleOr(style)).level(level); }
QString ProgressModel::rankUpKicker(const QString &style) const { return ProgressTerms(styleOr(style)).rankUpKicker(); }
QString ProgressModel::rankCompleted(int rank, const QString &style) const
{
    return ProgressTerms(styleOr(style)).rankCompleted(rank);
}
QString ProgressModel::pointsText(qint64 amount, const QString &style) const { return ProgressTerms(styleOr(style)).points(amount); }
QString ProgressModel::compact(qint64 amount) const { return ProgressTerms::compact(amount); }

// When progress is off or not loaded, the map holds only shown as false, so check that key before
// the rest.
QVariantMap ProgressModel::summary() const
{
    const std::optional<ProgressView> &view = currentView();
    if (!view || !view->enabled)
        return {{"shown", false}};
    const ProgressTerms terms(view->style);
    const AppLocalizations &t = AppLocalizations::of();
    bool ready = false;
    if (const std::optional<ProgressRemote> &remote = ProgressRemoteNotifier::instance().value()) {
        // Uses the same test as the "ready" state in rewardsSection; keep the two in step, or the
        // summary could announce a reward that the section does not offer.
        ready = std::any_of(remote->rewards.begin(), remote->rewards.end(), [](const ProgressReward &r) { return r.eligible && !r.claimed; });
    }
    return {{"shown", true},
            {"levelLine", terms.level(view->standing.level).toUpper()},
            {"rankName", terms.rankName(view->standing.rank)},
            {"toNext", terms.toNext(view->standing)},
            {"streak", view->streakDays > 0 ? terms.streakLabel() + QStringLiteral(" · ") + t.text(L10n::progressStreakDays, view->streakDays)
                                            : QString()},
            {"rewardReady", ready},
            {"rewardText", t.text(L10n::progressRewardReady)}};
}

// Describes both styles with the user's own rank and level, so each option previews what the user
// would see after choosing it.
QVariantList ProgressModel::styleOptions() const
{
    const std::optional<ProgressView> &view = currentView();
    if (!view)
        return {};
    const AppLocalizations &t = AppLocalizations::of();
    // While progress is switched off neither option is selected, although the view still holds a
    // style.
    const bool off = switchedOff();
    QVariantList out;
    for (ProgressStyle style : {ProgressStyle::journey, ProgressStyle::cultivation}) {
        const ProgressTerms terms(style);
        const bool journey = style == ProgressStyle::journey;
        out << QVariantMap{{"style", progressStyleName(style)},
                           {"name", (journey ? t.text(L10n::progressStyleJourneyName) : t.text(L10n::progressStyleCultivationName)).toUpper()},
                           {"body", journey ? t.text(L10n::progressStyleJourneyBody) : t.text(L10n::progressStyleCultivationBody)},
                           {"standing", terms.standing(view->standing.rank, view->standing.level)},
                           {"title", terms.title(view->standing.rank)},
                           {"selected", !off && view->style == style}};
    }
    return out;
}

// Builds the card for a rank that may lie below the current one. Title and frame are those the
// user wears now, not those of the shared rank; without a view they fall back to the shared rank.
QVariantMap ProgressModel::shareCard(int rank) const
{
    const std::optional<ProgressView> &view = currentView();
    const int current = view ? view->standing.rank : rank;
    const int shared = std::clamp(rank, 1, 9);
    const ProgressTerms terms(view ? view->style : ProgressStyle::journey);
    const int titleRank = view ? ProgressPages::titleRankOf(*view) : shared;
    const int frame = view ? std::clamp(ProgressPages::frameRankOf(*view), 1, current) : shared;
    const QString h = handle();
    const QString title = terms.title(titleRank);
    return {{"rank", shared},
            {"currentRank", current},
            {"level", view && shared == current ? view->standing.level : 0},
            {"frameRank", frame},
            {"rankName", terms.rankName(shared)},
            {"titleLine", h.isEmpty() ? title : h + QStringLiteral(" · ") + title},
            {"chapters", ProgressTerms::number(m_chapters)},
            {"words", compactCount(m_words)},
            {"activeDays", QString::number(view ? view->activeDays : 0)},
            {"date", l10nDate(AppLocalizations::of().localeName(), AppScope::instance().clock().now().date(), "yMMMd").toUpper()},
            {"productHost", QUrl(StatsCardShareService::productWebAddress()).host()}};
}

QString ProgressModel::tileSubtitle() const
{
    const std::optional<ProgressView> &view = currentView();
    if (!view)
        return {};
    if (!view->enabled)
        return AppLocalizations::of().text(L10n::commonOff);
    return ProgressTerms(view->style).standing(view->standing.rank, view->standing.level);
}

// The write is started and not awaited. A QCoro task begins running when called and goes on after
// its handle is dropped, so the local variable only keeps the result from being ignored. The
// setters below that use Q_UNUSED work the same way.
void ProgressModel::chooseStyle(const QString &style)
{
    auto writing = ProgressSource::instance().setStyle(parseProgressStyle(style));
    Q_UNUSED(writing);
}

void ProgressModel::switchOff()
{
    auto writing = ProgressSource::instance().setEnabled(false);
    Q_UNUSED(writing);
}

// Hands over the current standing's ordinal along with the reveal, or 1 when no view is loaded.
void ProgressModel::reveal()
{
    const std::optional<ProgressView> &view = currentView();
    const int ordinal = view ? view->standing.ordinal() : 1;
    auto writing = ProgressSource::instance().markRevealed(ordinal);
    Q_UNUSED(writing);
}

void ProgressModel::pickTitle(int rank)
{
    const std::optional<ProgressView> &view = currentView();
    if (!view)
        return;
    // Wearing the newest title means following the rank as it grows.
    const std::optional<int> stored = rank == view->standing.rank ? std::nullopt : std::optional<int>(rank);
    // The lambda takes its value as a parameter and not as a capture: parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](std::optional<int> stored) -> QCoro::Task<> {
        auto writing = ProgressSource::instance().setTitle(stored);
        co_await std::move(writing);
        // Starts only after the title's write has finished, so the refresh does not run ahead of
        // the choice.
        auto refreshing = ProgressRemoteNotifier::instance().refresh();
        co_await std::move(refreshing);
    }(stored);
}

// Ignores a rank above the current one. As with titles, picking the current rank stores no number,
// so the frame keeps following the rank; unlike pickTitle, no remote refresh follows.
void ProgressModel::pickFrame(int rank)
{
    const std::optional<ProgressView> &view = currentView();
    if (!view || rank > view->standing.rank)
        return;
    auto writing = ProgressSource::instance().setFrame(rank == view->standing.rank ? std::nullopt : std::optional<int>(rank));
    Q_UNUSED(writing);
}

void ProgressModel::setShowGain(bool show)
{
    auto writing = ProgressSource::instance().setShowGainInReader(show);
    Q_UNUSED(writing);
}

void ProgressModel::setHidden(bool hide)
{
    [](bool hide) -> QCoro::Task<> {
        auto writing = ProgressSource::instance().setHideInCommunity(hide);
        co_await std::move(writing);
        auto refreshing = ProgressRemoteNotifier::instance().refresh();
        co_await std::move(refreshing);
        // Comes last, after both the write and the refresh, so listeners that fetch again do so
        // once the new visibility has gone through both steps.
        emit ProgressModel::instance().hiddenChanged();
    }(hide);
}

// One claim at a time, whatever the rank. runClaim sets m_claiming before its first suspension, so
// a second tap straight after the first is already turned away here.
void ProgressModel::claim(int rank)
{
    if (m_claiming)
        return;
    auto claiming = runClaim(rank);
    Q_UNUSED(claiming);
}

QCoro::Task<> ProgressModel::runClaim(int rank)
{
    // The model can be destroyed while the claim waits, so this guard is taken before the first
    // suspension and checked before any member is used again.
    QPointer<ProgressModel> self(this);
    m_claiming = rank;
    emit changed();
    // Stays empty if the claim throws, which is how the code after the wait tells a failure from
    // an answer that granted nothing.
    std::optional<ProgressClaimResult> result;
    try {
        auto claiming = ProgressRemoteNotifier::instance().claim(rank);
        result = co_await std::move(claiming);
    } catch (...) {
        logLine(QStringLiteral("Cultivation"), QStringLiteral("claim failed: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    // Cleared before either outcome is reported, so a listener that claims again straight from the
    // signal is not turned away.
    m_claiming.reset();
    emit changed();
    if (!result) {
        // Said here rather than by the section, so a claim that fails after the page was left still says so.
        const QString message = AppLocalizations::of().text(L10n::progressClaimFailed);
        AppNotices::instance().showText(message, 4000);
        emit claimFailed(message);
        co_return;
    }
    // An answer without coins is not a failure: it ends quietly, with neither a notice nor a
    // celebration.
    if (result->coinsGranted <= 0)
        co_return;
    QString subtitle = AppLocalizations::of().text(L10n::progressRewards);
    // Read again after the wait, because the view may have changed or gone meanwhile; without a
    // view or a milestone the general rewards text stays.
    if (const std::optional<ProgressView> &view = currentView()) {
        if (const std::optional<qint64> milestone = ProgressPages::rewardMilestone(view->config, rank))
            subtitle = ProgressTerms(view->style).points(*milestone);
    }
    emit claimGranted(int(result->coinsGranted), AppLocalizations::of().text(L10n::coinsEarned, result->coinsGranted), subtitle);
}

// A push hook, when set, takes over the navigation completely; otherwise the app's router gets the
// location.
void ProgressModel::go(const QString &location)
{
    if (push)
        push(location);
    else
        AppRouter::instance().push(location);
}

// The reveal is tested before the on/off state, so a user who has not been through it goes to the
// first-time style page even if progress is on. Afterwards, progress that is off leads to the
// style page.
void ProgressModel::openProgress()
{
    const std::optional<ProgressView> &view = currentView();
    if (!view || !view->revealed)
        go(QStringLiteral("/progress/style?first=1"));
    else if (view->enabled)
        go(QStringLiteral("/progress"));
    else
        go(QStringLiteral("/progress/style"));
}

void ProgressModel::openLeaderboard()
{
    // A plain page on the navigator it was opened from (the progress page, or the community feed's branch).
    AppRouter::instance().pushPage(QStringLiteral("LeaderboardScreen"));
}

// Does nothing unless a rank-up is pending and none is being shown. The test for whether the page
// may still appear is only built here; showRankUp runs it after its wait, when the answer may have
// changed.
void ProgressModel::maybeShowRankUp(QObject *caller)
{
    const std::optional<ProgressView> &view = currentView();
    if (!view || !view->rankUpPending() || m_rankUpRunning)
        return;
    std::function<bool()> stillThere;
    if (caller) {
        // The QPointer turns null if the caller is destroyed during the wait. A caller that is a
        // QQuickItem must also be visible in a window; other objects only need to be alive.
        stillThere = [caller = QPointer<QObject>(caller)] {
            const auto *item = qobject_cast<const QQuickItem *>(caller.data());
            return caller && (!item || (item->window() && item->isVisible()));
        };
    } else {
        // With no caller the readerFree hook decides, and an unset hook counts as free. The lambda
        // holds a bare this, so it must run only after showRankUp has checked that the model is
        // alive.
        stillThere = [this] { return !readerFree || readerFree(); };
    }
    auto showing = showRankUp(std::move(stillThere));
    Q_UNUSED(showing);
}

QCoro::Task<> ProgressModel::showRankUp(std::function<bool()> stillThere)
{
    QPointer<ProgressModel> self(this);
    // Set before the first suspension, so maybeShowRankUp starts no second showing while the mark
    // is being written.
    m_rankUpRunning = true;
    // A copy, since the current view can be replaced during the wait; the ordinal marked and the
    // rank shown must come from the same standing. The caller must have checked that a view
    // exists.
    const ProgressView view = *currentView();
    // Marked before the page shows, so a second call finds nothing pending; a view left meanwhile gets no page,
    // and the rank stays celebrated.
    auto marking = ProgressSource::instance().markCelebrated(view.standing.ordinal());
    co_await std::move(marking);
    if (!self)
        co_return;
    m_rankUpRunning = false;
    if (stillThere())
        go(QStringLiteral("/progress/rank-up/%1").arg(view.standing.rank));
}

// Can be called repeatedly: the lease is taken once and held by the model from then on.
void ProgressModel::watchLifetime()
{
    if (m_lifetimeLease)
        return;
    StatsHistorySource &source = StatsHistorySource::instance();
    m_lifetimeLease = source.lease();
    connect(&source, &StatsHistorySource::historyChanged, this, &ProgressModel::lifetimeLoaded, Qt::UniqueConnection);
    // The history may be loaded already, in which case no signal would follow, so it is read once
    // right away.
    lifetimeLoaded();
}

void ProgressModel::lifetimeLoaded()
{
    const std::optional<StatsHistory> &history = StatsHistorySource::instance().history();
    // Keeps the earlier totals when there is no history, so the figures do not drop back while it
    // is absent.
    if (!history)
        return;
    const StatTotals all = history->total(0, 99991231);
    m_chapters = all.chapters;
    m_words = all.words;
    emit changed();
}

// Handles one credit in up to three ways: a gain line in the reader, a short notice for a new
// level, or the rank-up page for a new rank. Nothing happens unless progress is loaded, on and
// revealed. The readerFree parameter hides the member hook of that name here.
void ProgressModel::creditShown(const CreditOutcome &outcome, bool readerFree, bool inFront)
{
    const std::optional<ProgressView> &view = currentView();
    if (!view || !view->enabled || !view->revealed)
        return;
    if (inFront && view->showGainInReader && outcome.gained > 0) {
        // Without the pageColors hook both colours stay invalid QColors, so the receiver of
        // gainShown must be ready for that.
        QColor dot, text;
        if (pageColors) {
            // The dot stands out against the page it is drawn on: the rank's lighter tint on a dark page.
            const PageColors page = pageColors();
            const RankPalette &palette = rankPalette(outcome.after.rank);
            // A background luminance of 0.1 gets the light tint; 0.4 and above gets the base
            // colour.
            dot = colorLuminance(page.background) < 0.4 ? palette.light : palette.base;
            text = page.secondaryText;
        }
        emit gainShown(ProgressTerms(view->style).gain(outcome.gained), outcome.after.rank, dot, text);
    }
    if (!outcome.leveledUp())
        return;
    if (outcome.after.rank == outcome.before.rank) {
        // A new level inside the same rank: a short notice, and the level counts as celebrated (only a new rank
        // gets the rank-up page).
        auto marking = ProgressSource::instance().markCelebrated(outcome.after.ordinal());
        Q_UNUSED(marking);
        // Tested after the mark on purpose: a level gained out of sight still counts as celebrated
        // and only its notice is dropped, so it does not turn up later.
        if (!inFront)
            return;
        const QString line = ProgressTerms(view->style).standing(outcome.after.rank, outcome.after.level);
        AppNotices::instance().showText(AppLocalizations::of().text(L10n::progressReached, line), 3000);
        return;
    }
    // A rank reached away from the front shows when the reader is in front again.
    if (!inFront || !readerFree || outcome.after.rank <= outcome.before.rank)
        return;
    // The view follows the credit's write; the rank-up waits for it.
    QPointer<ProgressModel> self(this);
    // No caller is passed on, so after the reload and the mark the readerFree hook is asked
    // afresh, and a reader who has become busy meanwhile gets no page.
    [](QPointer<ProgressModel> self) -> QCoro::Task<> {
        auto loading = ProgressSource::instance().reload();
        co_await std::move(loading);
        if (self)
            self->maybeShowRankUp();
    }(self);
}

void ProgressModel::showCoins(qint64 coins)
{
    // Zero or negative amounts show nothing. An unset readerShown hook counts as shown; a set one
    // can veto the line.
    if (coins <= 0 || (readerShown && !readerShown()))
        return;
    const PageColors page = pageColors ? pageColors() : PageColors{};
    emit coinsShown(QStringLiteral("+") + AppLocalizations::of().text(L10n::progressRewardCoins, coins), page.accent, page.secondaryText);
}

void ProgressModel::readerLeft()
{
    emit linesDropped();
}
