/*
 * Fetches leaderboard pages, shares them between watchers and turns them into the maps and texts a
 * view shows. LeaderboardPages holds a slot for each board with its state, a count of watchers and
 * a serial that tells a current fetch from an outdated one. A LeaderboardModel holds a lease on
 * its chosen board while active and reads the shared state afresh on each call. Because nothing is
 * cached in the model, passing on the changed signals of the pages, progress and language is
 * enough to update the texts.
 */
#include "features/cultivation/views/leaderboard_model.h"

#include "features/cultivation/data/progress_repository.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_source.h"
#include "features/cultivation/views/progress_terms.h"

#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/gen/keys/progress.h"
#include "l10n/localizations.h"

#include <QPointer>

LeaderboardPages &LeaderboardPages::instance()
{
    return AppScope::instance().get<LeaderboardPages>();
}

std::unique_ptr<LeaderboardPages> LeaderboardPages::create(AppScope &)
{
    auto pages = std::make_unique<LeaderboardPages>([]() -> HttpClient & { return DioClient::instance().dio(); });
    LeaderboardPages *self = pages.get();
    QObject::connect(&AccountStateSource::instance(), &AccountStateSource::changed, self,
                     [self](const AppAuthState &previous, const AppAuthState &next) {
                         if (previous.userId != next.userId)
                             self->discardAll();
                     });
    return pages;
}

LeaderboardPages::LeaderboardPages(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

LeaderboardPages::State LeaderboardPages::state(LeaderboardBoard board) const
{
    return slot(board).state;
}

// Each call counts as one watcher, and copies of the returned lease share that count. Only the
// first watcher starts a fetch, and only if there is no page and none is being loaded; later
// watchers get the state already there.
std::shared_ptr<void> LeaderboardPages::watch(LeaderboardBoard board)
{
    Slot &s = slot(board);
    if (++s.watchers == 1 && !s.state.page && !s.state.loading) {
        auto fetching = refresh(board);
        Q_UNUSED(fetching);
    }
    QPointer<LeaderboardPages> self(this);
    // The pointer is null on purpose: a shared_ptr given a deleter runs it when the last copy
    // goes, even for null. That call is what lowers the count.
    return std::shared_ptr<void>(nullptr, [self, board](void *) {
        if (!self)
            return;
        Slot &s = self->slot(board);
        // The last watcher gone: the page goes too, and a fetch under way lands nowhere.
        if (--s.watchers == 0) {
            s.state = {};
            ++s.serial;
        }
    });
}

QCoro::Task<> LeaderboardPages::refresh(LeaderboardBoard board)
{
    QPointer<LeaderboardPages> self(this);
    // Each fetch takes a new serial, which makes earlier ones outdated. If fetches 4 and 5
    // overlap, the answer to 4 finds serial 5 and is dropped, whichever arrives first.
    const int serial = ++slot(board).serial;
    slot(board).state.loading = true;
    emit changed();
    std::optional<LeaderboardPage> page;
    try {
        ProgressRepository repository(m_http);
        auto fetching = repository.leaderboard(board);
        page = co_await std::move(fetching);
    } catch (...) {
        logLine(QStringLiteral("Cultivation"), QStringLiteral("leaderboard failed: ") + describeException(std::current_exception()));
    }
    // An outdated fetch leaves the loading flag alone too, as the flag may belong to a newer
    // fetch. The pointer is tested first because the slots are members of the object.
    if (!self || serial != slot(board).serial)
        co_return;
    State &state = slot(board).state;
    state.loading = false;
    if (page) {
        state.page = std::move(page);
        state.failed = false;
    } else {
        // A failed reload keeps the page on display; the error shows only when there is no page.
        state.failed = !state.page;
    }
    emit changed();
}

void LeaderboardPages::discardAll()
{
    for (LeaderboardBoard board : {LeaderboardBoard::week, LeaderboardBoard::all}) {
        Slot &s = slot(board);
        s.state = {};
        // Needed for boards nobody watches: no refresh follows there to raise the serial, so a
        // running fetch could otherwise bring the discarded page back.
        ++s.serial;
        if (s.watchers > 0) {
            auto fetching = refresh(board);
            Q_UNUSED(fetching);
        }
    }
    emit changed();
}

// ---------------------------------------------------------------------------------------------------------

namespace LeaderboardTexts {

// Names the largest whole unit, rounded down: 90,000 seconds (25 hours) gives 1 day and 7,199
// seconds gives 1 hour. Less than an hour, or an end already past, gives the "soon" text.
QString endsIn(const QDateTime &endsAt, const QDateTime &now)
{
    const AppLocalizations &t = AppLocalizations::of();
    const qint64 seconds = now.secsTo(endsAt);
    const qint64 days = seconds / 86400;
    if (days > 0)
        return t.text(L10n::progressBoardEndsDays, days);
    const qint64 hours = seconds / 3600;
    if (hours < 1)
        return t.text(L10n::progressBoardEndsSoon);
    return t.text(L10n::progressBoardEndsHours, hours);
}

// Missing optional values become empty strings, so the view gets a string under every one of those
// keys.
QVariantMap entry(const LeaderboardEntry &e, const ProgressTerms &terms)
{
    return {{"place", e.place},
            {"name", e.isMe ? AppLocalizations::of().text(L10n::feedbackYouLabel) : e.nickname},
            {"emoji", e.avatarEmoji.isEmpty() ? QStringLiteral("🐵") : e.avatarEmoji},
            {"rank", e.rank},
            {"level", e.level},
            {"titleRank", e.titleRank},
            {"xp", ProgressTerms::compact(e.xp)},
            {"isMe", e.isMe},
            // The nickname tells readers apart in the name effect's motion, also where "You" is shown.
            {"userId", e.nickname},
            {"effect", e.effect.value_or(QString())},
            {"frame", e.frame.value_or(QString())},
            {"avatar", e.avatar.value_or(QString())},
            {"placeLabel", AppLocalizations::of().text(L10n::progressBoardPlace, e.place)},
            {"title", terms.title(e.titleRank)}};
}

QVariantMap screen(const LeaderboardPage &page, LeaderboardBoard board, bool guest, const ProgressTerms &terms,
                   const QDateTime &now)
{
    const AppLocalizations &t = AppLocalizations::of();
    const QList<LeaderboardEntry> shown = page.shownEntries();
    QVariantMap out;
    QStringList left;
    if (page.endsAt)
        left << endsIn(*page.endsAt, now);
    left << t.text(L10n::progressBoardReaders, page.participants);
    out[QStringLiteral("captionLeft")] = left.join(QStringLiteral(" · ")).toUpper();
    out[QStringLiteral("captionRight")] = terms.pointsLabel().toUpper();
    // Guards the dereferences of page.me and its place further down: a reader can have an entry on
    // the page without having a place.
    const bool placed = page.me && page.me->place;
    out[QStringLiteral("meTop")] = placed;
    out[QStringLiteral("showPrivacy")] = page.me && !page.me->hidden;
    out[QStringLiteral("privacy")] = t.text(L10n::progressBoardPrivacy);
    out[QStringLiteral("hideMe")] = t.text(L10n::progressBoardHideMe);
    out[QStringLiteral("empty")] = shown.isEmpty()
                                       ? (board == LeaderboardBoard::week ? t.text(L10n::progressBoardEmptyWeek) : t.text(L10n::progressBoardEmpty))
                                       : QString();
    QVariantList podium, rows, lastWeek;
    // The podium needs three entries. With five shown, three go to the podium and two to the rows;
    // with two, both go to the rows and the podium stays empty.
    const bool hasPodium = shown.size() >= 3;
    for (int i = 0; i < shown.size(); ++i)
        (hasPodium && i < 3 ? podium : rows) << entry(shown[i], terms);
    for (const LeaderboardEntry &e : page.lastWeek)
        lastWeek << entry(e, terms);
    out[QStringLiteral("podium")] = podium;
    out[QStringLiteral("podiumRank")] = hasPodium ? shown.first().rank : 1;
    out[QStringLiteral("rows")] = rows;
    out[QStringLiteral("lastWeek")] = lastWeek;
    out[QStringLiteral("lastWeekLabel")] = t.text(L10n::progressBoardLastWeek).toUpper();
    QVariantMap me;
    if (placed) {
        me[QStringLiteral("place")] = QStringLiteral("#") + QString::number(*page.me->place);
        me[QStringLiteral("placeLabel")] = t.text(L10n::progressBoardPlace, *page.me->place);
        me[QStringLiteral("line")] = t.text(L10n::feedbackYouLabel) + QStringLiteral(" · ") + terms.points(page.me->xp);
        // Being hidden is checked first, so a hidden reader gets that note even in the lead.
        // Without a gap to a next place the reader is told they lead.
        me[QStringLiteral("note")] = page.me->hidden ? t.text(L10n::progressBoardHiddenNote)
                                     : !page.me->gapToNext ? t.text(L10n::progressBoardLeading)
                                                           : t.text(L10n::progressBoardGap, terms.points(*page.me->gapToNext));
        me[QStringLiteral("hidden")] = page.me->hidden;
        me[QStringLiteral("showMe")] = t.text(L10n::progressBoardShowMe);
    } else {
        // The guest text needs both a guest and no own entry; an entry without a place gets the
        // "no points" text.
        me[QStringLiteral("line")] = !page.me && guest ? t.text(L10n::progressBoardGuest) : t.text(L10n::progressBoardNoPoints);
    }
    out[QStringLiteral("me")] = me;
    return out;
}

} // namespace LeaderboardTexts

// ---------------------------------------------------------------------------------------------------------

LeaderboardModel::LeaderboardModel(QObject *parent) : QObject(parent)
{
    connect(&LeaderboardPages::instance(), &LeaderboardPages::changed, this, &LeaderboardModel::changed);
    connect(&ProgressSource::instance(), &ProgressSource::viewChanged, this, &LeaderboardModel::changed);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &LeaderboardModel::changed);
    // The pages carry the reader's own hidden flag, so a change of it makes both boards outdated
    // and the watched ones are fetched again.
    connect(&ProgressModel::instance(), &ProgressModel::hiddenChanged, this, [] { LeaderboardPages::instance().discardAll(); });
    rewatch();
}

void LeaderboardModel::setBoard(const QString &board)
{
    // Any text other than "all" selects the week.
    const LeaderboardBoard next = board == QLatin1String("all") ? LeaderboardBoard::all : LeaderboardBoard::week;
    if (next == m_board)
        return;
    m_board = next;
    rewatch();
    emit boardChanged();
    emit changed();
}

void LeaderboardModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    rewatch();
    emit boardChanged();
    emit changed();
}

void LeaderboardModel::rewatch()
{
    // The new board is watched before the old one is let go.
    std::shared_ptr<void> previous = std::move(m_lease);
    // When inactive, the move above has left m_lease empty, and the old lease ends with this
    // function. If it was the board's last, the page is discarded, so activating again fetches
    // anew.
    if (m_active)
        m_lease = LeaderboardPages::instance().watch(m_board);
}

QString LeaderboardModel::status() const
{
    const LeaderboardPages::State s = LeaderboardPages::instance().state(m_board);
    // A page wins over a failure, and a state with neither reads as loading, also before any fetch
    // has started.
    if (s.page)
        return QStringLiteral("page");
    return s.failed ? QStringLiteral("error") : QStringLiteral("loading");
}

bool LeaderboardModel::refreshing() const
{
    return LeaderboardPages::instance().state(m_board).loading;
}

QVariantMap LeaderboardModel::view() const
{
    const LeaderboardPages::State s = LeaderboardPages::instance().state(m_board);
    if (!s.page)
        return {};
    const std::optional<ProgressView> &progress = ProgressSource::instance().view();
    // Until the progress view is there, the terms are those of the journey style.
    const ProgressTerms terms(progress ? progress->style : ProgressStyle::journey);
    return LeaderboardTexts::screen(*s.page, m_board, ProgressSource::isGuest(), terms, AppScope::instance().clock().nowUtc());
}

QString LeaderboardModel::cardSubtitle() const
{
    const AppLocalizations &t = AppLocalizations::of();
    const LeaderboardPages::State s = LeaderboardPages::instance().state(m_board);
    // The place is shown only once a page has loaded and the reader has a place on it; otherwise
    // the general subtitle stands in.
    if (!s.page || !s.page->me || !s.page->me->place)
        return t.text(L10n::progressBoardTileSubtitle);
    return t.text(L10n::progressBoardTilePlace, *s.page->me->place) + QStringLiteral(" · ") +
           t.text(L10n::progressBoardReaders, s.page->participants);
}

QVariantList LeaderboardModel::faces() const
{
    const LeaderboardPages::State s = LeaderboardPages::instance().state(m_board);
    QVariantList out;
    // Either three faces or none, which also keeps the fixed loop below within the list.
    if (!s.page || s.page->entries.size() < 3)
        return out;
    const ProgressTerms terms(ProgressStyle::journey);
    for (int i = 0; i < 3; ++i)
        out << LeaderboardTexts::entry(s.page->entries[i], terms);
    return out;
}

void LeaderboardModel::retry()
{
    // The task runs on without its handle; its end shows through the changed signal, not through
    // refreshed.
    auto fetching = LeaderboardPages::instance().refresh(m_board);
    Q_UNUSED(fetching);
}

void LeaderboardModel::refresh()
{
    QPointer<LeaderboardModel> self(this);
    // The pointer and board are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures would go with the temporary lambda at the first wait. The
    // refreshed signal follows a failed fetch too, since the pages log the failure and don't pass
    // it on.
    [](QPointer<LeaderboardModel> self, LeaderboardBoard board) -> QCoro::Task<> {
        auto fetching = LeaderboardPages::instance().refresh(board);
        co_await std::move(fetching);
        if (self)
            emit self->refreshed();
    }(self, m_board);
}

void LeaderboardModel::setHidden(bool hidden)
{
    // The board isn't touched here; the hiddenChanged signal connected in the constructor brings
    // the new pages.
    ProgressModel::instance().setHidden(hidden);
}
