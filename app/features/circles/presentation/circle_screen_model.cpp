/*
 * Holds one circle's detail and its join requests, and turns them into the texts, maps and lists
 * that views read again on changed(). Setting a circle id starts a fetch; until a detail arrives
 * the getters give empty or zero values. Requests from the rows and the menu share a busy flag and
 * pass through run(), which awaits them, shows the outcome and refetches, while the member sheet's
 * keys go through runMember(). The models' coroutines test an OwnerGuard after waiting, because
 * the model may be destroyed meanwhile. Join decisions are recorded at once and taken back if
 * sending fails.
 */
#include "features/circles/presentation/circle_view_models.h"
#include "features/circles/presentation/circle_view_support.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/text/lamp_chars.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/community/moderation/blocked_users.h"
#include "l10n/gen/keys/circles.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include "core/config/preference_store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>

using namespace CircleView;

// ---- the circle screen

CircleScreenModel::CircleScreenModel(QObject *parent) : QObject(parent)
{
    Circles &circles = Circles::instance();
    // The signal names the circle that changed, so a screen refetches for its own id alone.
    // Passing this as context ends the connection together with the model.
    connect(&circles, &Circles::detailInvalidated, this, [this](const QString &id) {
        if (id == m_circleId)
            refresh();
    });
    // Hidden lines and blocked readers are filtered out when the getters run, so a change in
    // either needs a new read of the stored detail, not a new request.
    connect(&circles, &Circles::hiddenLinesChanged, this, &CircleScreenModel::changed);
    connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &CircleScreenModel::changed);
}

void CircleScreenModel::setCircleId(const QString &id)
{
    if (id == m_circleId)
        return;
    m_circleId = id;
    // The former circle's detail goes before the fetch starts, so loaded() is false until the new
    // one arrives and no room appears under another circle's id. The chosen filter survives the
    // switch.
    m_detail.reset();
    m_failed = false;
    emit circleIdChanged();
    refresh();
}

void CircleScreenModel::setFilter(int filter)
{
    // Relies on All being the first and NotYet the last value of Filter; a number outside that
    // range is dropped without a signal.
    if (filter == m_filter || filter < All || filter > NotYet)
        return;
    m_filter = filter;
    emit changed();
}

void CircleScreenModel::refresh()
{
    if (m_circleId.isEmpty())
        return;
    // Taking the next number makes any fetch that is still waiting stale. The task is not awaited:
    // fetch() catches its own failures and reports through signals.
    auto task = fetch(++m_generation);
    Q_UNUSED(task);
}

// Stores the detail only if no later refresh has begun. If fetch 4 answers after fetch 5 has
// started, m_generation is 5, so the answer is dropped without a signal and fetch 5 reports
// instead.
QCoro::Task<> CircleScreenModel::fetch(int generation)
{
    const OwnerGuard owner(this);
    try {
        auto asking = Circles::instance().repository().detail(m_circleId);
        CircleDetail detail = co_await asking;
        // The guard has to come first: once the model is gone, even reading m_generation would
        // touch freed memory.
        if (!owner || generation != m_generation)
            co_return;
        m_detail = std::move(detail);
        m_failed = false;
    } catch (...) {
        // The failure of an overtaken fetch must not mark the newer one as failed.
        if (!owner || generation != m_generation)
            co_return;
        m_failed = true; // an earlier detail stays shown
        emit changed();
        emit refreshed(describeException(std::current_exception()));
        co_return;
    }
    emit changed();
    emit refreshed(QString());
}

QList<CircleMember> CircleScreenModel::visibleMembers() const
{
    return m_detail ? visibleCircleMembers(m_detail->members, blockedIds()) : QList<CircleMember>();
}

// A line without an id cannot be looked up among the hidden ones, so it counts as shown.
bool CircleScreenModel::hasLine(const CircleMember &m) const
{
    return m.line && (!m.lineId || !Circles::instance().lineHidden(*m.lineId));
}

QString CircleScreenModel::header() const
{
    const QList<CircleMember> shown = visibleMembers();
    const qint64 lit = std::count_if(shown.begin(), shown.end(), [](const CircleMember &m) { return m.lit; });
    // "All lit" needs at least two visible members: 3 of 3 gets it, while a circle of one with its
    // lamp lit still reads as a count, as does an empty one.
    if (shown.size() >= 2 && lit == shown.size())
        return L10n::circlesAllLit();
    return L10n::circlesLitOf(lit, shown.size());
}

QString CircleScreenModel::sparksText() const
{
    return L10n::circlesSparksLeft(m_detail ? m_detail->sparksLeft : 0);
}

bool CircleScreenModel::requestsBanner() const
{
    return m_detail && (m_detail->circle.role == CircleRole::Owner || m_detail->circle.role == CircleRole::Mod) &&
           m_detail->circle.requests > 0;
}

QString CircleScreenModel::requestsText() const
{
    return L10n::circlesRequestsRow(m_detail ? m_detail->circle.requests : 0);
}

QStringList CircleScreenModel::filterLabels() const
{
    const QList<CircleMember> shown = visibleMembers();
    qint64 lit = 0;
    qint64 lines = 0;
    for (const CircleMember &m : shown) {
        lit += m.lit ? 1 : 0;
        lines += hasLine(m) ? 1 : 0;
    }
    // The labels stand in the order of the Filter enum, so a label's index is the value for
    // setFilter(). With 14 visible and 9 lit, the last one counts 5; the lines count overlaps the
    // others and adds up to nothing.
    return {L10n::circlesFilterAll(shown.size()), L10n::circlesFilterLit(lit), L10n::circlesFilterLines(lines),
            L10n::circlesFilterNotYet(shown.size() - lit)};
}

QVariantList CircleScreenModel::rows() const
{
    QVariantList out;
    if (!m_detail)
        return out;
    for (const CircleMember &m : visibleMembers()) {
        const bool keep = m_filter == All || (m_filter == Lit && m.lit) || (m_filter == Lines && hasLine(m)) ||
                          (m_filter == NotYet && !m.lit);
        if (!keep)
            continue;
        // Sorted on a copy, as the detail is const here. Counts of 2, 5 and 2 become 5, 2, 2, and
        // the stable sort keeps the two equal words in their given order, so chips do not swap
        // places between reads.
        LampWordCounts reactions = m.reactions;
        std::stable_sort(reactions.begin(), reactions.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        QVariantList chips;
        for (const auto &[word, count] : reactions)
            chips.append(QVariantMap{{"label", lampWordLabel(word) + QStringLiteral(" · ") + QString::number(count)},
                                     {"mine", m.myReaction == word}});
        const bool lineHidden = m.lineId && Circles::instance().lineHidden(*m.lineId);
        // showSpark depends on the member, canSpark on the screen: it turns false in every row
        // while an action is running or when no sparks are left. A hidden line is passed as an
        // empty string.
        out.append(QVariantMap{{"userId", m.userId},
                               {"name", m.me ? L10n::feedbackYouLabel() : m.nickname},
                               {"me", m.me},
                               {"lit", m.lit},
                               {"sparked", m.sparked},
                               {"meta", circleMemberMeta(m)},
                               {"line", m.line && !lineHidden ? *m.line : QString()},
                               {"title", m.title.value_or(QString())},
                               {"chips", chips},
                               {"showSpark", !m.lit && !m.me},
                               {"canSpark", !m_busy && m_detail->sparksLeft >= 1}});
    }
    return out;
}

QVariantList CircleScreenModel::globeLamps() const
{
    QVariantList out;
    for (const CircleMember &m : visibleMembers())
        if (m.lit && m.country)
            out.append(QVariantMap{{"label", m.me ? L10n::feedbackYouLabel() : m.nickname}, {"country", *m.country}, {"lit", true}});
    return out;
}

QString CircleScreenModel::globeHome() const
{
    // The user's own country counts even while their lamp is unlit. Without one, the first globe
    // lamp decides, which by the member order is the latest lit member who has a country.
    if (m_detail)
        if (const std::optional<CircleMember> me = m_detail->me(); me && me->country)
            return *me->country;
    const QVariantList lamps = globeLamps();
    return lamps.isEmpty() ? QString() : lamps.first().toMap().value("country").toString();
}

QVariantMap CircleScreenModel::menu() const
{
    if (!m_detail)
        return {};
    const CircleSummary &c = m_detail->circle;
    const bool owner = c.role == CircleRole::Owner;
    const bool staff = owner || c.role == CircleRole::Mod;
    // Staff see the requests row in Request mode even at zero, and in other modes while requests
    // remain. An owner can report only when the circle has someone else in it, hence more than one
    // member.
    return {{"name", c.name},
            {"modeLine", circleModeLabel(c.mode) + QStringLiteral(" · ") + L10n::circlesMembers(c.members)},
            {"inviteLink", m_detail->inviteCode ? circleInviteLink(*m_detail->inviteCode).toString() : QString()},
            {"showTitle", c.showTitle},
            {"requests", staff && (c.mode == CircleMode::Request || c.requests > 0)},
            {"requestCount", c.requests},
            {"edit", owner},
            {"link", staff},
            {"report", !owner || c.members > 1},
            {"leaveConfirm", L10n::circlesLeaveConfirm(c.name)}};
}

// Awaits one action for the menu and the rows. The caller sets m_busy beforehand and this clears
// it after success and failure alike. An empty done text means success is not announced.
QCoro::Task<> CircleScreenModel::run(QCoro::Task<> action, QString done, bool thenMyCircles)
{
    const OwnerGuard owner(this);
    try {
        co_await action;
        if (!done.isEmpty())
            notice(done);
        // The refetch is started, not awaited, so the busy flag ends with the action and may clear
        // before the new detail arrives.
        if (owner)
            refresh();
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
    // Comes before the owner test because it touches the shared state and no member of this model;
    // it also runs after a failure.
    if (thenMyCircles)
        Circles::instance().invalidateMyCircles();
    if (!owner)
        co_return;
    // Both signals are needed: busy notifies through busyChanged(), but canSpark inside rows is
    // read again only on changed().
    m_busy = false;
    emit busyChanged();
    emit changed();
}

void CircleScreenModel::spark(const QString &userId)
{
    const std::optional<CircleMember> m = memberById(userId);
    if (m_busy || !m)
        return;
    m_busy = true;
    emit busyChanged();
    emit changed();
    auto action = Circles::instance().repository().spark(m_circleId, userId, lampsTodayKey());
    // run() takes a task without a result, so this wrapper awaits the typed one and drops its
    // value. It takes the task by value to keep it alive in the coroutine's own frame.
    auto asVoid = [](QCoro::Task<qint64> t) -> QCoro::Task<> { co_await t; };
    auto task = run(asVoid(std::move(action)), L10n::circlesSparkDone(m->nickname));
    Q_UNUSED(task);
}

void CircleScreenModel::share()
{
    if (!m_detail || !m_detail->inviteCode)
        return;
    const QString text = L10n::circlesInviteShare(m_detail->circle.name, circleInviteLink(*m_detail->inviteCode).toString());
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    notice(L10n::commonCopied());
}

void CircleScreenModel::toggleShowTitle()
{
    if (!m_detail)
        return;
    // A press during another action sends no request and just invalidates the user's circles.
    if (m_busy) {
        Circles::instance().invalidateMyCircles();
        return;
    }
    m_busy = true;
    emit busyChanged();
    // Sends the opposite of the value in the loaded detail. The detail itself is not changed here;
    // the new state comes with the refetch that run() starts.
    auto action = Circles::instance().repository().setShowTitle(m_circleId, !m_detail->circle.showTitle);
    auto task = run(std::move(action), QString(), true);
    Q_UNUSED(task);
}

void CircleScreenModel::rotateInvite()
{
    if (m_busy || !m_detail)
        return;
    m_busy = true;
    emit busyChanged();
    auto action = Circles::instance().repository().rotateInvite(m_circleId);
    // The returned string is dropped, since menu() and share() read the invite code from the
    // detail that run() fetches again.
    auto asVoid = [](QCoro::Task<QString> t) -> QCoro::Task<> { co_await t; };
    auto task = run(asVoid(std::move(action)), L10n::circlesLinkNew());
    Q_UNUSED(task);
}

void CircleScreenModel::leave()
{
    auto task = runLeave();
    Q_UNUSED(task);
}

QCoro::Task<> CircleScreenModel::runLeave()
{
    const OwnerGuard owner(this);
    if (!m_busy) {
        m_busy = true;
        emit busyChanged();
        auto action = Circles::instance().repository().leave(m_circleId);
        auto running = run(std::move(action), QString());
        // run() catches a failure and shows it itself, so the steps below follow either outcome.
        co_await running;
    }
    Circles::instance().invalidateMyCircles();
    if (owner)
        emit leaveFinished();
}

// Searches the full member list, blocked readers included, and returns a copy that stays valid
// when a refetch replaces m_detail.
std::optional<CircleMember> CircleScreenModel::memberById(const QString &userId) const
{
    if (m_detail)
        for (const CircleMember &m : m_detail->members)
            if (m.userId == userId)
                return m;
    return std::nullopt;
}

QVariantMap CircleScreenModel::memberOffer(const QString &userId) const
{
    const std::optional<CircleMember> found = memberById(userId);
    // No member is found without a detail, so past this point m_detail can be dereferenced.
    if (!found || found->me)
        return {};
    const CircleMember &m = *found;
    const std::optional<CircleRole> mine = m_detail->circle.role;
    // Power over a member goes strictly downwards: an owner has it over mods and members, a mod
    // over members but not over another mod, and nobody over the owner.
    const bool power = (mine == CircleRole::Owner || mine == CircleRole::Mod) && m.role != CircleRole::Owner &&
                       (m.role != CircleRole::Mod || mine == CircleRole::Owner);
    QVariantList words;
    // Reactions answer a lit lamp, so an unlit member gets an empty word list.
    if (m.lit)
        for (LampWord w : allLampWords())
            words.append(QVariantMap{{"wire", lampWordWire(w)}, {"label", lampWordLabel(w)}, {"mine", m.myReaction == w}});
    return {{"userId", m.userId},
            {"nickname", m.nickname},
            {"lit", m.lit},
            {"sparked", m.sparked},
            {"meta", circleMemberMeta(m)},
            {"line", m.line.value_or(QString())},
            {"title", m.title.value_or(QString())},
            {"lineId", m.lineId.value_or(QString())},
            {"words", words},
            {"spark", !m.lit && !m.sparked && m_detail->sparksLeft > 0},
            {"hide", m.lineId.has_value()},
            {"report", m.lineId.has_value()},
            {"blockLabel", L10n::circlesBlock(m.nickname)},
            {"mod", power},
            {"removeLine", power && m.line.has_value()},
            {"role", power && mine == CircleRole::Owner},
            {"roleLabel", m.role == CircleRole::Mod ? L10n::circlesMakeMember() : L10n::circlesMakeMod()}};
}

void CircleScreenModel::memberAction(const QString &userId, const QString &key)
{
    const std::optional<CircleMember> m = memberById(userId);
    if (!m) {
        // An unknown member still ends in the signal, so a sheet waiting for it is not left
        // hanging.
        emit memberActionFinished(false);
        return;
    }
    auto task = runMember(*m, key);
    Q_UNUSED(task);
}

// Member and key are taken by value because the coroutine outlives the caller's references.
QCoro::Task<> CircleScreenModel::runMember(CircleMember member, QString key)
{
    const OwnerGuard owner(this);
    CirclesRepository &repository = Circles::instance().repository();
    // Copied before any wait, so the whole action stays with the circle it was started in.
    const QString id = m_circleId;
    bool ok = true;
    try {
        // The text after the five characters of "word:" names the reaction; "unreact" sends no
        // word instead.
        if (key.startsWith(QLatin1String("word:"))) {
            auto sending = repository.react(id, member.userId, lampWordOf(key.mid(5)));
            co_await sending;
        } else if (key == QLatin1String("unreact")) {
            auto sending = repository.react(id, member.userId, std::nullopt);
            co_await sending;
        } else if (key == QLatin1String("spark")) {
            auto sending = repository.spark(id, member.userId, lampsTodayKey());
            co_await sending;
            notice(L10n::circlesSparkDone(member.nickname));
        } else if (key == QLatin1String("hide") || key == QLatin1String("report")) {
            if (member.lineId)
                Circles::instance().hideLine(*member.lineId);
        } else if (key == QLatin1String("block")) {
            // the block dialog asked and told the reader itself
        } else if (key == QLatin1String("removeLine")) {
            auto sending = repository.removeLine(id, member.userId);
            co_await sending;
        } else if (key == QLatin1String("role")) {
            // Works as a switch on the role held when the key was pressed: a mod becomes a member,
            // anyone else a mod.
            auto sending = repository.setRole(id, member.userId, member.role == CircleRole::Mod ? CircleRole::Member : CircleRole::Mod);
            co_await sending;
        } else if (key == QLatin1String("remove") || key == QLatin1String("ban")) {
            auto sending = repository.removeMember(id, member.userId, key == QLatin1String("ban"));
            co_await sending;
        } else {
            // An unknown key sends nothing and reports false.
            ok = false;
        }
    } catch (...) {
        ok = false;
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
    if (!owner)
        co_return;
    // Only a successful action refetches. The signal below does not wait for that fetch, so the
    // sheet can end before the new detail is in.
    if (ok)
        refresh();
    emit memberActionFinished(ok);
}

// ---- join requests

CircleRequestsModel::CircleRequestsModel(QObject *parent) : QObject(parent) {}

void CircleRequestsModel::setCircleId(const QString &id)
{
    if (id == m_circleId)
        return;
    m_circleId = id;
    m_requests.reset();
    m_failed = false;
    // Decisions are keyed by user id alone; kept across a switch, they would mark the same reader
    // as decided in the next circle.
    m_decided.clear();
    emit changed();
    auto task = fetch();
    Q_UNUSED(task);
}

QCoro::Task<> CircleRequestsModel::fetch()
{
    const OwnerGuard owner(this);
    const QString id = m_circleId;
    try {
        auto asking = Circles::instance().repository().requests(id);
        QList<CircleRequest> list = co_await asking;
        // An answer is taken only while its circle is still the selected one, so a slow reply
        // cannot put one circle's requests under another.
        if (!owner || id != m_circleId)
            co_return;
        m_requests = std::move(list);
        emit changed();
    } catch (...) {
        // The spinner stays, not turning (nothing is loading); a new sheet asks again.
        if (!owner || id != m_circleId)
            co_return;
        m_failed = true;
        emit changed();
    }
}

QVariantList CircleRequestsModel::requests() const
{
    QVariantList out;
    if (m_requests)
        for (const CircleRequest &r : *m_requests) {
            // There are three states: no entry means undecided, true welcomed, false declined. The
            // iterator may be dereferenced only after the comparison with cend().
            const auto decided = m_decided.constFind(r.userId);
            out.append(QVariantMap{{"userId", r.userId},
                                   {"nickname", r.nickname},
                                   {"note", r.note.value_or(QString())},
                                   {"decided", decided != m_decided.cend()},
                                   {"welcomed", decided != m_decided.cend() && *decided},
                                   {"meta", decided == m_decided.cend() ? L10n::circlesRequestMeta(r.circles)
                                            : *decided                  ? L10n::circlesWelcomed()
                                                                        : L10n::circlesDeclined()}});
        }
    return out;
}

int CircleRequestsModel::undecided() const
{
    int n = 0;
    if (m_requests)
        for (const CircleRequest &r : *m_requests)
            n += m_decided.contains(r.userId) ? 0 : 1;
    return n;
}

QString CircleRequestsModel::countLine() const
{
    return undecided() > 0 ? L10n::circlesRequestsRow(undecided()) : QString();
}

void CircleRequestsModel::decide(const QString &userId, bool welcome)
{
    if (m_decided.contains(userId))
        return;
    // Recorded before the request is sent, so the row changes at once and a second press for the
    // same reader is ignored.
    m_decided.insert(userId, welcome);
    emit changed();
    auto task = send(userId, welcome);
    Q_UNUSED(task);
}

QCoro::Task<> CircleRequestsModel::send(QString userId, bool welcome)
{
    const OwnerGuard owner(this);
    try {
        auto sending = Circles::instance().repository().decide(m_circleId, userId, welcome);
        co_await sending;
    } catch (...) {
        if (!owner)
            co_return;
        // Removing the entry makes the row undecided again, so the reader can be decided anew;
        // after a success the entry stays.
        m_decided.remove(userId);
        emit changed();
        notice(circleErrorText(std::current_exception()));
    }
}
