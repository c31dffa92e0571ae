#include "features/circles/presentation/circle_view_models.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/text/lamp_chars.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/state/qml_singleton.h"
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
#include <cmath>

namespace {
void notice(const QString &text)
{
    AppNotices::instance().showText(text);
}

QSet<QString> blockedIds()
{
    QSet<QString> out;
    for (const auto &[id, nickname] : BlockedUsers::instance().entries())
        out.insert(id);
    return out;
}

QVariantMap summaryMap(const CircleSummary &c)
{
    return {{"id", c.id},
            {"name", c.name},
            {"about", c.about},
            {"mode", circleModeWire(c.mode)},
            {"members", c.members},
            {"lit", c.lit},
            {"requests", c.requests},
            {"role", c.role ? circleRoleWire(*c.role) : QString()},
            {"litOf", L10n::circlesLitOf(c.lit, c.members)},
            {"badge", c.mode == CircleMode::Open ? L10n::circlesBadgeOpen() : L10n::circlesBadgeRequest()}};
}

QVariantList boolList(const QList<bool> &values)
{
    QVariantList out;
    for (bool b : values)
        out.append(b);
    return out;
}

// The hour and minute in the user's time-of-day format (the short format without its seconds).
QString lightTime(const QTime &time)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return QLocale().toString(time, format);
}

QString appLanguage()
{
    return l10nNormalizeLanguage(CurrentLocalizations::instance().effectiveLocale().language);
}
} // namespace

Circles *CirclesForeign::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<Circles>();
}

QList<bool> circleMiniLamps(qint64 members, qint64 lit)
{
    const qint64 shown = std::clamp<qint64>(members, 0, 14);
    qint64 burning = lit;
    if (members > 14)
        burning = qint64(std::round(double(lit) * 14.0 / double(members)));
    QList<bool> out;
    for (qint64 i = 0; i < shown; ++i)
        out.append(i < burning);
    return out;
}

QList<CircleMember> visibleCircleMembers(const QList<CircleMember> &members, const QSet<QString> &blocked)
{
    QList<CircleMember> out;
    for (const CircleMember &m : members)
        if (!blocked.contains(m.userId))
            out.append(m);
    const auto litMs = [](const CircleMember &m) { return m.litAt ? m.litAt->toMSecsSinceEpoch() : 0; };
    std::stable_sort(out.begin(), out.end(), [&](const CircleMember &a, const CircleMember &b) {
        if (a.me != b.me)
            return a.me;
        if (a.lit != b.lit)
            return a.lit;
        return litMs(a) > litMs(b);
    });
    return out;
}

QString circleMemberMeta(const CircleMember &m)
{
    QStringList parts;
    if (m.role == CircleRole::Owner)
        parts << L10n::circlesRoleOwner();
    else if (m.role == CircleRole::Mod)
        parts << L10n::circlesRoleMod();
    if (m.country && !m.country->isEmpty())
        parts << *m.country;
    if (!m.lit)
        parts << L10n::circlesNotLit();
    else if (m.litAt)
        parts << lightTime(m.litAt->time());
    return parts.join(QStringLiteral(" · "));
}

// ---- the user's circles

namespace {

// The one value behind every MyCirclesModel: each view says when it starts and stops watching.
class SharedMyCircles
{
public:
    static SharedMyCircles &instance()
    {
        static SharedMyCircles shared;
        return shared;
    }

    const std::optional<MyCircles> &value() const { return m_value; }

    void watch(MyCirclesModel *view)
    {
        m_views.append(view);
        listen();
        if (m_views.size() == 1)
            reload();
    }

    void unwatch(MyCirclesModel *view)
    {
        m_views.removeAll(view);
        if (!m_views.isEmpty())
            return;
        // Nobody shows them any more: the next view asks the service again; an answer on its way is dropped.
        ++m_generation;
        m_value.reset();
    }

    void reload()
    {
        if (m_views.isEmpty())
            return;
        auto task = fetch(++m_generation);
        Q_UNUSED(task);
    }

private:
    // The circles' shared state belongs to the app's scope: a new scope's is listened to afresh.
    void listen()
    {
        Circles &circles = Circles::instance();
        if (m_listeningTo == &circles)
            return;
        m_listeningTo = &circles;
        QObject::connect(&circles, &Circles::myCirclesInvalidated, &circles, [this] { reload(); });
        QObject::connect(&circles, &Circles::availabilityChanged, &circles, [this] {
            if (m_views.isEmpty())
                return;
            if (Circles::instance().userId() != m_userId || !m_value)
                reload();
            else
                tell();
        });
        // The heading and entry line are made when read; a language chosen meanwhile only has to say so.
        QObject::connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, &circles,
                         [this] { tell(); });
    }

    void tell()
    {
        const QList<QPointer<MyCirclesModel>> views = m_views;
        for (const QPointer<MyCirclesModel> &view : views)
            if (view)
                emit view->changed();
    }

    QCoro::Task<> fetch(int generation)
    {
        Circles &circles = Circles::instance();
        m_userId = circles.userId();
        if (!circles.signedIn()) {
            m_value = MyCircles{};
            tell();
            co_return;
        }
        try {
            auto asking = circles.repository().mine();
            MyCircles mine = co_await asking;
            if (generation != m_generation)
                co_return;
            m_value = std::move(mine);
        } catch (...) {
            if (generation != m_generation)
                co_return;
            m_value.reset();
        }
        tell();
    }

    QList<QPointer<MyCirclesModel>> m_views;
    std::optional<MyCircles> m_value;
    int m_generation = 0;
    QString m_userId;
    QPointer<Circles> m_listeningTo;
};

} // namespace

MyCirclesModel::MyCirclesModel(QObject *parent) : QObject(parent)
{
    SharedMyCircles::instance().watch(this);
}

MyCirclesModel::~MyCirclesModel()
{
    SharedMyCircles::instance().unwatch(this);
}

const std::optional<MyCircles> &MyCirclesModel::value() const
{
    return SharedMyCircles::instance().value();
}

bool MyCirclesModel::enabled() const
{
    return Circles::instance().enabled();
}

void MyCirclesModel::reload()
{
    SharedMyCircles::instance().reload();
}

QVariantList MyCirclesModel::circles() const
{
    QVariantList out;
    if (const std::optional<MyCircles> &mine = value())
        for (const CircleSummary &c : mine->circles) {
            QVariantMap row = summaryMap(c);
            row.insert("lamps", boolList(circleMiniLamps(c.members, c.lit)));
            out.append(row);
        }
    return out;
}

QStringList MyCirclesModel::ids() const
{
    QStringList out;
    if (const std::optional<MyCircles> &mine = value())
        for (const CircleSummary &c : mine->circles)
            out.append(c.id);
    return out;
}

QString MyCirclesModel::heading() const
{
    return count() == 0 ? L10n::circlesEntryTitle() : L10n::circlesYours();
}

QString MyCirclesModel::entryLine() const
{
    if (count() == 0)
        return L10n::circlesEntrySub();
    qint64 lit = 0;
    for (const CircleSummary &c : value()->circles)
        lit += c.lit;
    return L10n::circlesEntryMine(count(), lit);
}

// ---- the circle screen

CircleScreenModel::CircleScreenModel(QObject *parent) : QObject(parent)
{
    Circles &circles = Circles::instance();
    connect(&circles, &Circles::detailInvalidated, this, [this](const QString &id) {
        if (id == m_circleId)
            refresh();
    });
    connect(&circles, &Circles::hiddenLinesChanged, this, &CircleScreenModel::changed);
    connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &CircleScreenModel::changed);
}

void CircleScreenModel::setCircleId(const QString &id)
{
    if (id == m_circleId)
        return;
    m_circleId = id;
    m_detail.reset();
    m_failed = false;
    emit circleIdChanged();
    refresh();
}

void CircleScreenModel::setFilter(int filter)
{
    if (filter == m_filter || filter < All || filter > NotYet)
        return;
    m_filter = filter;
    emit changed();
}

void CircleScreenModel::refresh()
{
    if (m_circleId.isEmpty())
        return;
    auto task = fetch(++m_generation);
    Q_UNUSED(task);
}

QCoro::Task<> CircleScreenModel::fetch(int generation)
{
    const OwnerGuard owner(this);
    try {
        auto asking = Circles::instance().repository().detail(m_circleId);
        CircleDetail detail = co_await asking;
        if (!owner || generation != m_generation)
            co_return;
        m_detail = std::move(detail);
        m_failed = false;
    } catch (...) {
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

bool CircleScreenModel::hasLine(const CircleMember &m) const
{
    return m.line && (!m.lineId || !Circles::instance().lineHidden(*m.lineId));
}

QString CircleScreenModel::header() const
{
    const QList<CircleMember> shown = visibleMembers();
    const qint64 lit = std::count_if(shown.begin(), shown.end(), [](const CircleMember &m) { return m.lit; });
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
        LampWordCounts reactions = m.reactions;
        std::stable_sort(reactions.begin(), reactions.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
        QVariantList chips;
        for (const auto &[word, count] : reactions)
            chips.append(QVariantMap{{"label", lampWordLabel(word) + QStringLiteral(" · ") + QString::number(count)},
                                     {"mine", m.myReaction == word}});
        const bool lineHidden = m.lineId && Circles::instance().lineHidden(*m.lineId);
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

QCoro::Task<> CircleScreenModel::run(QCoro::Task<> action, QString done, bool thenMyCircles)
{
    const OwnerGuard owner(this);
    try {
        co_await action;
        if (!done.isEmpty())
            notice(done);
        if (owner)
            refresh();
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
    if (thenMyCircles)
        Circles::instance().invalidateMyCircles();
    if (!owner)
        co_return;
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
    if (m_busy) {
        Circles::instance().invalidateMyCircles();
        return;
    }
    m_busy = true;
    emit busyChanged();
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
        co_await running;
    }
    Circles::instance().invalidateMyCircles();
    if (owner)
        emit leaveFinished();
}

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
    if (!found || found->me)
        return {};
    const CircleMember &m = *found;
    const std::optional<CircleRole> mine = m_detail->circle.role;
    const bool power = (mine == CircleRole::Owner || mine == CircleRole::Mod) && m.role != CircleRole::Owner &&
                       (m.role != CircleRole::Mod || mine == CircleRole::Owner);
    QVariantList words;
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
        emit memberActionFinished(false);
        return;
    }
    auto task = runMember(*m, key);
    Q_UNUSED(task);
}

QCoro::Task<> CircleScreenModel::runMember(CircleMember member, QString key)
{
    const OwnerGuard owner(this);
    CirclesRepository &repository = Circles::instance().repository();
    const QString id = m_circleId;
    bool ok = true;
    try {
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
            auto sending = repository.setRole(id, member.userId, member.role == CircleRole::Mod ? CircleRole::Member : CircleRole::Mod);
            co_await sending;
        } else if (key == QLatin1String("remove") || key == QLatin1String("ban")) {
            auto sending = repository.removeMember(id, member.userId, key == QLatin1String("ban"));
            co_await sending;
        } else {
            ok = false;
        }
    } catch (...) {
        ok = false;
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
    if (!owner)
        co_return;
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
        if (!owner || id != m_circleId)
            co_return;
        m_requests = std::move(list);
        emit changed();
    } catch (...) {
        // the spinner stays; a new sheet asks again
    }
}

QVariantList CircleRequestsModel::requests() const
{
    QVariantList out;
    if (m_requests)
        for (const CircleRequest &r : *m_requests) {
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
        m_decided.remove(userId);
        emit changed();
        notice(circleErrorText(std::current_exception()));
    }
}

// ---- find a circle

CircleFindModel::CircleFindModel(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSearchPauseMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const QString next = m_pending.trimmed();
        if (next == m_query)
            return;
        m_query = next;
        search();
    });
    connect(&m_mine, &MyCirclesModel::changed, this, &CircleFindModel::changed);
    search();
}

void CircleFindModel::setStart(bool start)
{
    if (start == m_start)
        return;
    m_start = start;
    emit changed();
}

void CircleFindModel::setMyLanguage(bool on)
{
    if (on == m_myLanguage)
        return;
    m_myLanguage = on;
    search();
}

void CircleFindModel::setSearchText(const QString &text)
{
    m_pending = text;
    m_timer.start();
}

QString CircleFindModel::languageCode() const
{
    return appLanguage();
}

void CircleFindModel::search()
{
    m_results.reset();
    emit changed();
    auto task = fetch(++m_generation);
    Q_UNUSED(task);
}

QCoro::Task<> CircleFindModel::fetch(int generation)
{
    const OwnerGuard owner(this);
    try {
        auto asking = Circles::instance().repository().discover(m_myLanguage ? languageCode() : QString(), m_query);
        QList<CircleSummary> found = co_await asking;
        if (!owner || generation != m_generation)
            co_return;
        m_results = std::move(found);
        emit changed();
    } catch (...) {
        // the ring stays until the query or the filter changes
    }
}

QVariantList CircleFindModel::results() const
{
    QVariantList out;
    if (!m_results)
        return out;
    const QStringList mine = m_mine.ids();
    for (const CircleSummary &c : *m_results) {
        QVariantMap row = summaryMap(c);
        row.insert("mine", mine.contains(c.id));
        row.insert("joining", m_joining.contains(c.id));
        row.insert("joinLabel", c.mode == CircleMode::Open ? L10n::circlesJoin() : L10n::circlesAsk());
        out.append(row);
    }
    return out;
}

bool CircleFindModel::signedIn() const
{
    return Circles::instance().signedIn();
}

QString CircleFindModel::startState() const
{
    if (!signedIn())
        return QStringLiteral("signIn");
    if (m_mine.loaded() && m_mine.count() >= m_mine.max())
        return QStringLiteral("tooMany");
    return QStringLiteral("form");
}

QString CircleFindModel::tooManyText() const
{
    return L10n::circlesErrorTooMany(m_mine.max());
}

void CircleFindModel::join(const QString &circleId)
{
    if (!m_results)
        return;
    for (const CircleSummary &c : *m_results) {
        if (c.id != circleId)
            continue;
        if (c.mode != CircleMode::Open) {
            emit openPreview(circleId);
        } else if (!m_joining.contains(circleId)) {
            m_joining.insert(circleId);
            emit changed();
            auto task = runJoin(circleId);
            Q_UNUSED(task);
        }
        return;
    }
}

QCoro::Task<> CircleFindModel::runJoin(QString circleId)
{
    const OwnerGuard owner(this);
    const qint64 max = m_mine.max();
    try {
        auto joining = Circles::instance().repository().join(circleId);
        co_await joining;
        Circles::instance().invalidateMyCircles();
        if (owner)
            emit openCircle(circleId);
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception(), max));
    }
    if (!owner)
        co_return;
    m_joining.remove(circleId);
    emit changed();
}

// ---- preview

CirclePreviewModel::CirclePreviewModel(QObject *parent) : QObject(parent)
{
    connect(&m_mine, &MyCirclesModel::changed, this, &CirclePreviewModel::changed);
    connect(&Circles::instance(), &Circles::availabilityChanged, this, &CirclePreviewModel::changed);
}

void CirclePreviewModel::setCircleId(const QString &id)
{
    if (id == m_circleId)
        return;
    m_circleId = id;
    reload();
}

void CirclePreviewModel::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    reload();
}

bool CirclePreviewModel::signedIn() const
{
    return Circles::instance().signedIn();
}

void CirclePreviewModel::reload()
{
    if (m_circleId.isEmpty() && m_code.isEmpty()) {
        emit changed();
        return;
    }
    auto task = fetch(++m_generation);
    Q_UNUSED(task);
}

QCoro::Task<> CirclePreviewModel::fetch(int generation)
{
    const OwnerGuard owner(this);
    try {
        CirclesRepository &repository = Circles::instance().repository();
        auto asking = byCode() ? repository.invitePreview(m_code) : repository.preview(m_circleId);
        CirclePreview preview = co_await asking;
        if (!owner || generation != m_generation)
            co_return;
        m_preview = std::move(preview);
        m_failed = false;
    } catch (...) {
        if (!owner || generation != m_generation)
            co_return;
        m_failed = true;
    }
    emit changed();
}

QVariantMap CirclePreviewModel::view() const
{
    if (!m_preview)
        return {};
    const CirclePreview &p = *m_preview;
    const CircleSummary &c = p.circle;
    static const char *const kStatus[] = {"none", "requested", "member", "banned"};
    const bool ask = !byCode() && c.mode == CircleMode::Request;
    QStringList titles;
    for (const CircleBook &b : p.nightstand)
        titles.append(b.title);
    QVariantList faces;
    QString home;
    bool anyLitWithCountry = false;
    for (const CircleFace &f : p.faces) {
        faces.append(QVariantMap{{"nickname", f.nickname}, {"lit", f.lit}, {"country", f.country.value_or(QString())}});
        if (f.country && home.isEmpty())
            home = *f.country;
        anyLitWithCountry = anyLitWithCountry || (f.lit && f.country);
    }
    return {{"id", c.id},
            {"name", c.name},
            {"about", c.about},
            {"mode", circleModeWire(c.mode)},
            {"modeLabel", circleModeLabel(c.mode)},
            {"status", QLatin1String(kStatus[int(p.status)])},
            {"showNote", ask},
            {"primaryLabel", ask ? L10n::circlesAsk() : L10n::circlesJoin()},
            {"facts", QStringList{L10n::circlesStartedBy(p.owner), L10n::circlesMembers(c.members), L10n::circlesCountries(p.countries)}
                          .join(QStringLiteral(" · "))},
            {"lampsLit", L10n::circlesLampsLit(c.lit)},
            {"nightstand", titles.join(QStringLiteral(" · "))},
            {"inCount", m_mine.loaded() && signedIn() ? L10n::circlesInCount(m_mine.count(), m_mine.max()) : QString()},
            {"faces", faces},
            {"globeHome", home},
            {"globeWanted", anyLitWithCountry}};
}

void CirclePreviewModel::join(const QString &note)
{
    if (m_busy || !m_preview)
        return;
    m_busy = true;
    emit changed();
    auto task = runJoin(note);
    Q_UNUSED(task);
}

QCoro::Task<> CirclePreviewModel::runJoin(QString note)
{
    const OwnerGuard owner(this);
    const QString id = m_preview->circle.id;
    const bool entersAtOnce = byCode() || m_preview->circle.mode == CircleMode::Open;
    const qint64 max = m_mine.max();
    try {
        CirclesRepository &repository = Circles::instance().repository();
        if (byCode()) {
            auto joining = repository.joinByInvite(m_code);
            co_await joining;
        } else {
            auto joining = repository.join(id, note);
            co_await joining;
        }
        Circles::instance().invalidateMyCircles();
        if (owner) {
            reload();
            if (entersAtOnce)
                emit openCircle(id);
        }
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception(), max));
    }
    if (!owner)
        co_return;
    m_busy = false;
    emit changed();
}

void CirclePreviewModel::cancel()
{
    if (m_busy || !m_preview)
        return;
    m_busy = true;
    emit changed();
    auto task = runCancel();
    Q_UNUSED(task);
}

QCoro::Task<> CirclePreviewModel::runCancel()
{
    const OwnerGuard owner(this);
    try {
        auto cancelling = Circles::instance().repository().cancelRequest(m_preview->circle.id);
        co_await cancelling;
        if (owner)
            reload();
    } catch (...) {
        logLine(QStringLiteral("CirclePreview"), QStringLiteral("cancel failed: ") + describeException(std::current_exception()));
    }
    if (!owner)
        co_return;
    m_busy = false;
    emit changed();
}

// ---- the form

CircleFormModel::CircleFormModel(QObject *parent) : QObject(parent) {}

void CircleFormModel::setName(const QString &v)
{
    if (v == m_name)
        return;
    m_name = v;
    emit changed();
}

void CircleFormModel::setAbout(const QString &v)
{
    if (v == m_about)
        return;
    m_about = v;
    emit changed();
}

void CircleFormModel::setMode(const QString &wire)
{
    m_mode = circleModeOf(wire);
    emit changed();
}

void CircleFormModel::setSize(int size)
{
    m_size = size;
    emit changed();
}

void CircleFormModel::setSizeOpen(bool open)
{
    if (open && !m_sizeOpen) {
        m_sizeOpen = true;
        emit changed();
    }
}

QString CircleFormModel::saveLabel() const
{
    if (m_edit || m_editPending)
        return L10n::commonSave();
    return m_mode == CircleMode::Private ? L10n::circlesCreatePrivate() : L10n::circlesCreate();
}

void CircleFormModel::edit(const CircleSummary &circle)
{
    m_edit = circle;
    m_editPending = false;
    m_name = circle.name;
    m_about = circle.about;
    m_mode = circle.mode;
    m_size = circle.maxMembers;
    m_sizeOpen = circle.maxMembers != 50;
    emit changed();
}

void CircleFormModel::editCircle(const QString &circleId)
{
    m_editPending = true;
    emit changed();
    auto task = fetchForEdit(circleId);
    Q_UNUSED(task);
}

QCoro::Task<> CircleFormModel::fetchForEdit(QString circleId)
{
    const OwnerGuard owner(this);
    try {
        auto asking = Circles::instance().repository().detail(circleId);
        const CircleDetail detail = co_await asking;
        if (owner)
            edit(detail.circle);
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
}

void CircleFormModel::save()
{
    if (!canSave())
        return;
    m_saving = true;
    emit changed();
    auto task = runSave();
    Q_UNUSED(task);
}

QCoro::Task<> CircleFormModel::runSave()
{
    const OwnerGuard owner(this);
    try {
        CirclesRepository &repository = Circles::instance().repository();
        if (m_edit) {
            const QString id = m_edit->id;
            auto saving = repository.update(id, m_name, m_about, m_mode, m_size);
            co_await saving;
            if (owner)
                emit saved(id);
        } else {
            auto saving = repository.create(m_name, m_about, m_mode, appLanguage(), m_size);
            const CircleDetail made = co_await saving;
            Circles::instance().invalidateMyCircles();
            if (owner)
                emit saved(made.circle.id);
        }
    } catch (...) {
        if (!owner)
            co_return;
        m_saving = false;
        emit changed();
        notice(circleErrorText(std::current_exception()));
    }
}

// ---- the day's line

LampLineComposerModel::LampLineComposerModel(QObject *parent) : QObject(parent)
{
    m_doneToday = lampLineDoneToday(AppScope::instance().prefs());
    connect(&m_mine, &MyCirclesModel::changed, this, &LampLineComposerModel::followCircles);
    connect(&Circles::instance(), &Circles::availabilityChanged, this, &LampLineComposerModel::changed);
    followCircles();
}

void LampLineComposerModel::followCircles()
{
    // The selection is made once, from the first list that has circles; later ones are not added.
    if (!m_selected && m_mine.count() > 0)
        m_selected = m_mine.ids();
    emit changed();
}

bool LampLineComposerModel::shown() const
{
    return Circles::instance().enabled() && Circles::instance().signedIn() && (!m_doneToday || !m_posted.isEmpty()) &&
           m_mine.count() > 0;
}

QVariantList LampLineComposerModel::circles() const
{
    QVariantList out;
    if (m_mine.count() < 2)
        return out; // one circle: no choice to offer
    for (const QVariant &c : m_mine.circles()) {
        QVariantMap row = c.toMap();
        row.insert("selected", selected().contains(row.value("id").toString()));
        out.append(row);
    }
    return out;
}

void LampLineComposerModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

QString LampLineComposerModel::counter() const
{
    return QStringLiteral("%1/%2").arg(lampCharCount(m_text)).arg(kMaxLength);
}

bool LampLineComposerModel::canSend() const
{
    return !m_sending && !m_text.trimmed().isEmpty() && !selected().isEmpty();
}

void LampLineComposerModel::toggle(const QString &circleId)
{
    QStringList ids = selected();
    if (ids.contains(circleId))
        ids.removeAll(circleId);
    else
        ids.append(circleId);
    m_selected = ids;
    emit changed();
}

void LampLineComposerModel::finish()
{
    markLampLineDone(AppScope::instance().prefs());
}

void LampLineComposerModel::skip()
{
    finish();
    m_doneToday = true;
    emit changed();
}

void LampLineComposerModel::send()
{
    if (!canSend())
        return;
    m_sending = true;
    emit changed();
    auto task = runSend();
    Q_UNUSED(task);
}

QCoro::Task<> LampLineComposerModel::runSend()
{
    const OwnerGuard owner(this);
    const QString text = m_text;
    try {
        auto sending = Circles::instance().putLampLine(selected(), text);
        co_await sending;
        finish();
        if (owner) {
            m_doneToday = true;
            m_posted = text.trimmed();
        }
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception()));
    }
    if (!owner)
        co_return;
    m_sending = false;
    emit changed();
}
