/*
 * Polls announcement channels and watched community posts and records what is new in the
 * notification center. A sweep lists the channels once and hands that list to two jobs, which
 * compare it with snapshots kept by two preference-backed stores. The channels' activity times
 * spare requests: a channel or post is fetched only when its activity has moved on or cannot be
 * compared. Snapshots advance after the notices are recorded, so a failed check leaves them as
 * they were and the next sweep tries again.
 */
#include "features/notifications/domain/social_watchers.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/notifications/notification_center.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {
const QString kAnnouncementKey = QStringLiteral("announcement_watch_v1");
const QString kCommunityKey = QStringLiteral("community_watch_v1");

// Stored times are UTC with milliseconds, so that a value read back compares equal to the one in
// memory at that precision.
QString isoZ(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// A missing, null or malformed time gives nullopt, and each caller decides whether that is fatal
// for its snapshot.
std::optional<QDateTime> parseTime(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(t.toUTC()) : std::nullopt;
}

QDateTime nowUtc()
{
    return AppScope::instance().clock().nowUtc();
}

// The stored document as an object; an unreadable one resets the store with one log line.
QJsonObject readStored(const QString &key, const QString &tag)
{
    const QString text = AppScope::instance().prefs().getString(key).value_or(QString());
    // Nothing stored yet is the normal first start, so it is not logged.
    if (text.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
        logLine(tag, QStringLiteral("stored watch list unreadable, starting empty"));
        return {};
    }
    return doc.object();
}

// Each snapshot keeps its members in their own order (the toolkit would sort them).
void writeStored(const QString &key, const QJsonObject &o, const QStringList &memberOrder)
{
    AppScope::instance().prefs().setString(key, QString::fromUtf8(OrderedJson::write(o, memberOrder)));
}

// The activity order of watched posts, used both to choose which ones leave a full store and which
// ones a sweep examines first. A post without a known reply ranks by the time of its last update
// here.
QDateTime recency(const CommunityPostSnapshot &s)
{
    return s.lastReplyAt.value_or(s.updatedAt);
}
} // namespace

std::optional<AnnouncementSnapshot> AnnouncementSnapshot::fromJson(const QJsonObject &o)
{
    // `p` is required because new posts are told apart by it; without it the entry is dropped and
    // the channel starts over with a new baseline. `a` may be absent.
    const std::optional<QDateTime> p = parseTime(o.value(QStringLiteral("p")));
    if (!p)
        return std::nullopt;
    return AnnouncementSnapshot{*p, parseTime(o.value(QStringLiteral("a")))};
}

QJsonObject AnnouncementSnapshot::toJson() const
{
    return {{QStringLiteral("p"), isoZ(lastPostAt)},
            {QStringLiteral("a"), activityAt ? QJsonValue(isoZ(*activityAt)) : QJsonValue(QJsonValue::Null)}};
}

QHash<QString, AnnouncementSnapshot> AnnouncementWatchStore::load()
{
    // Entries that cannot be parsed are skipped one by one, so a damaged snapshot does not cost
    // the others. The result is returned by value: callers change their copy and must hand it to
    // persist() for the change to count.
    if (!m_map) {
        QHash<QString, AnnouncementSnapshot> map;
        const QJsonObject o = readStored(kAnnouncementKey, QStringLiteral("AnnouncementWatcher"));
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.value().isObject())
                if (const auto s = AnnouncementSnapshot::fromJson(it.value().toObject()))
                    map.insert(it.key(), *s);
        m_map = map;
    }
    return *m_map;
}

void AnnouncementWatchStore::persist(const QHash<QString, AnnouncementSnapshot> &map)
{
    // Memory is updated along with the preference, since load() does not read the preference again
    // once `m_map` is set.
    m_map = map;
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), it.value().toJson());
    writeStored(kAnnouncementKey, o, {QStringLiteral("p"), QStringLiteral("a")});
}

void AnnouncementWatchStore::put(const QString &channelId, const AnnouncementSnapshot &snapshot)
{
    auto map = load();
    map.insert(channelId, snapshot);
    persist(map);
}

void AnnouncementWatchStore::retainOnly(const QSet<QString> &ids)
{
    auto map = load();
    const qsizetype before = map.size();
    map.removeIf([&ids](const auto &entry) { return !ids.contains(entry.key()); });
    // Sweeps call this each time, so the preference is written only when an entry really went.
    if (map.size() != before)
        persist(map);
}

std::optional<CommunityPostSnapshot> CommunityPostSnapshot::fromJson(const QJsonObject &o)
{
    const QJsonValue c = o.value(QStringLiteral("c"));
    // Accepts whole numbers only. For 2.5 toInteger() falls back to 0, which differs from 2.5, so
    // the snapshot is rejected; 3 passes.
    if (!c.isDouble() || c.toDouble() != double(c.toInteger()))
        return std::nullopt;
    CommunityPostSnapshot s;
    s.replyCount = c.toInteger();
    s.lastReplyAt = parseTime(o.value(QStringLiteral("l")));
    if (o.value(QStringLiteral("ch")).isString())
        s.channelId = o.value(QStringLiteral("ch")).toString();
    s.channelActivityAt = parseTime(o.value(QStringLiteral("ca")));
    // An entry without a usable update time counts as updated now, which ranks it as recent when
    // it has no reply time either.
    s.updatedAt = parseTime(o.value(QStringLiteral("u"))).value_or(nowUtc());
    return s;
}

QJsonObject CommunityPostSnapshot::toJson() const
{
    QJsonObject o{{QStringLiteral("c"), replyCount},
                  {QStringLiteral("l"), lastReplyAt ? QJsonValue(isoZ(*lastReplyAt)) : QJsonValue(QJsonValue::Null)},
                  {QStringLiteral("u"), isoZ(updatedAt)}};
    // The channel members are left out when unknown, unlike `l`, which is written as null.
    if (channelId)
        o.insert(QStringLiteral("ch"), *channelId);
    if (channelActivityAt)
        o.insert(QStringLiteral("ca"), isoZ(*channelActivityAt));
    return o;
}

QHash<QString, CommunityPostSnapshot> CommunityWatchStore::load()
{
    // Works as in the announcement store: parsed on first use, bad entries skipped, a copy
    // returned.
    if (!m_map) {
        QHash<QString, CommunityPostSnapshot> map;
        const QJsonObject o = readStored(kCommunityKey, QStringLiteral("CommunityUpdateWatcher"));
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.value().isObject())
                if (const auto s = CommunityPostSnapshot::fromJson(it.value().toObject()))
                    map.insert(it.key(), *s);
        m_map = map;
    }
    return *m_map;
}

void CommunityWatchStore::persist(const QHash<QString, CommunityPostSnapshot> &map)
{
    m_map = map;
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), it.value().toJson());
    writeStored(kCommunityKey, o,
                {QStringLiteral("c"), QStringLiteral("l"), QStringLiteral("ch"), QStringLiteral("ca"), QStringLiteral("u")});
}

void CommunityWatchStore::watch(const QString &postId, const QString &channelId, qint64 replyCount,
                                std::optional<QDateTime> lastReplyAt)
{
    auto map = load();
    const auto old = map.constFind(postId);
    CommunityPostSnapshot s;
    // Watching a post again never lowers the seen count: with 7 stored and 5 passed in, 7 stays,
    // so replies already seen are not announced again. The reply time and channel activity
    // likewise keep their old values when no new one is given.
    s.replyCount = old != map.cend() ? std::max(old->replyCount, replyCount) : replyCount;
    s.lastReplyAt = lastReplyAt ? lastReplyAt : (old != map.cend() ? old->lastReplyAt : std::nullopt);
    s.channelId = channelId;
    s.channelActivityAt = old != map.cend() ? old->channelActivityAt : std::nullopt;
    s.updatedAt = nowUtc();
    map.insert(postId, s);
    // Over the cap, the ids are sorted most recent first and those from index 60 on are removed;
    // with 61 posts that is the last one.
    if (map.size() > kCap) {
        QList<QString> ids = map.keys();
        std::sort(ids.begin(), ids.end(), [&map](const QString &a, const QString &b) {
            return recency(map[a]) > recency(map[b]);
        });
        for (qsizetype i = kCap; i < ids.size(); ++i)
            map.remove(ids[i]);
    }
    persist(map);
}

void CommunityWatchStore::markSeen(const QString &postId, const QString &channelId, std::optional<QDateTime> lastReplyAt,
                                   qint64 replyCount, std::optional<QDateTime> channelActivityAt)
{
    auto map = load();
    const auto it = map.find(postId);
    // Only updates posts already on the list; adding one is left to watch(). A post forgotten
    // while its check was running therefore does not come back.
    if (it == map.end())
        return;
    const qint64 count = std::max(it->replyCount, replyCount);
    const std::optional<QDateTime> activity = channelActivityAt ? channelActivityAt : it->channelActivityAt;
    // Count, channel and channel activity decide whether anything is written, which saves a
    // preference write for a post that stands as it did.
    if (count == it->replyCount && it->channelId == channelId && activity == it->channelActivityAt)
        return;
    it->replyCount = count;
    if (lastReplyAt)
        it->lastReplyAt = lastReplyAt;
    it->channelId = channelId;
    it->channelActivityAt = activity;
    it->updatedAt = nowUtc();
    persist(map);
}

void CommunityWatchStore::forget(const QString &postId)
{
    auto map = load();
    if (map.remove(postId))
        persist(map);
}

void CommunityWatchStore::clear()
{
    // An empty map rather than nullopt: the store stays loaded, and the next load() does not go
    // back to the preference.
    m_map = QHash<QString, CommunityPostSnapshot>();
    AppScope::instance().prefs().remove(kCommunityKey);
}

std::optional<QString> communityPostLabel(const std::optional<QString> &title, const QString &body)
{
    // Cutting starts above 60 units and leaves 58: a text of 61 becomes its first 57 and the
    // ellipsis.
    const auto cut = [](const QString &text) { return text.size() <= 60 ? text : text.left(57) + QChar(0x2026); };
    const QString t = title.value_or(QString()).trimmed();
    if (!t.isEmpty())
        return cut(t);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString b = body.trimmed();
    b.replace(spaces, QStringLiteral(" "));
    // With neither a title nor a body there is no label, and the caller passes on nullopt.
    if (b.isEmpty())
        return std::nullopt;
    return cut(b);
}

SocialNotificationsWatcher::SocialNotificationsWatcher(std::unique_ptr<SocialSource> source, NotificationCenter &center)
    : m_source(std::move(source)), m_center(center)
{
}

QCoro::Task<> SocialNotificationsWatcher::poll()
{
    // A poll during a sweep waits for that sweep to end instead of starting another. This test
    // comes before the throttle, which would otherwise return at once while the sweep is still
    // going.
    if (m_running) {
        auto finished = nextSignalOrGone(this, &SocialNotificationsWatcher::sweepFinished);
        co_await finished;
        co_return;
    }
    const qint64 now = AppScope::instance().clock().monotonicMs();
    // Uses the monotonic clock, so changing the system time does not disturb it. After a start at
    // 100,000 ms, a poll at 129,999 is skipped and one at 130,000 runs.
    if (m_lastStartMs && now - *m_lastStartMs < 30'000)
        co_return;
    m_running = true;
    const OwnerGuard owner(this);
    auto sweep = runSweep();
    co_await sweep;
    // The watcher may have been destroyed during the sweep; the guard is a local of the coroutine,
    // so it can be tested before any member is touched.
    if (!owner)
        co_return;
    // Cleared before the signal, so a poll made from a slot does not wait for a sweep that has
    // already ended.
    m_running = false;
    emit sweepFinished();
}

QCoro::Task<> SocialNotificationsWatcher::runSweep()
{
    // Set before the listing, so a sweep whose listing fails also counts for the throttle.
    m_lastStartMs = AppScope::instance().clock().monotonicMs();
    QList<SocialChannel> channels;
    try {
        auto listing = m_source->channels();
        channels = co_await listing;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("SocialNotificationsWatcher"), QStringLiteral("/channels failed: %1").arg(QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        // Leaving here keeps both stores untouched. Going on with an empty list would make
        // retainOnly() drop every announcement snapshot.
        co_return;
    }
    QHash<QString, std::optional<QDateTime>> activity;
    for (const SocialChannel &c : channels)
        activity.insert(c.id, c.lastActivityAt);
    // The two watchers run side by side: a slow channel fetch does not hold up the watched posts, nor the
    // reverse. Both tasks start here and are awaited together; a failure of one never stops the other.
    auto announcements = guarded(QStringLiteral("announcement"), runAnnouncements(channels));
    auto community = guarded(QStringLiteral("community"), runCommunity(activity));
    co_await announcements;
    co_await community;
}

// Takes a job that is already running, as QCoro tasks start when called. An exception it throws is
// kept in the task and rethrown by the co_await, where it is logged and ends.
QCoro::Task<> SocialNotificationsWatcher::guarded(QString label, QCoro::Task<> job)
{
    try {
        co_await job;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("SocialNotificationsWatcher"), QStringLiteral("%1 run failed: %2").arg(label, QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
}

// The list is taken by value because the coroutine outlives the call that starts it; a reference
// could dangle after the first suspension.
QCoro::Task<> SocialNotificationsWatcher::runAnnouncements(QList<SocialChannel> channels)
{
    QList<SocialChannel> kept;
    QSet<QString> ids;
    for (const SocialChannel &c : channels)
        if (c.type == QLatin1String("announcement") && !c.archived) {
            kept.append(c);
            ids.insert(c.id);
        }
    // Channels that are gone, archived or of another type lose their snapshot. One that returns
    // later is treated as first seen, so posts from the time between are not announced.
    m_announcements.retainOnly(ids);
    if (kept.isEmpty())
        co_return;
    const auto snapshots = m_announcements.load();
    for (const SocialChannel &c : kept) {
        std::optional<AnnouncementSnapshot> snapshot;
        if (const auto it = snapshots.constFind(c.id); it != snapshots.cend())
            snapshot = *it;
        auto check = checkChannel(c, snapshot);
        co_await check;
    }
}

QCoro::Task<> SocialNotificationsWatcher::checkChannel(SocialChannel channel, std::optional<AnnouncementSnapshot> snapshot)
{
    const std::optional<QDateTime> a = channel.lastActivityAt;
    // First sight of a channel only sets the baseline: its existing posts are not announced, and
    // only later activity leads to a fetch.
    if (!snapshot) {
        m_announcements.put(channel.id, {a.value_or(nowUtc()), a});
        co_return;
    }
    // Without an activity time, or with one no later than the stored one, there is nothing to
    // fetch. A snapshot that has no activity time yet does not stop the fetch.
    if (!a || (snapshot->activityAt && *a <= *snapshot->activityAt))
        co_return;
    try {
        auto fetching = m_source->posts(channel.id);
        const QList<SocialPost> posts = co_await fetching;
        QList<SocialPost> fresh;
        QDateTime next = snapshot->lastPostAt;
        for (const SocialPost &p : posts) {
            // Strictly later, so the post that set `lastPostAt` is not announced twice. `next`
            // starts from the old value and can only move forward.
            if (p.createdAt > snapshot->lastPostAt)
                fresh.append(p);
            next = std::max(next, p.createdAt);
        }
        std::sort(fresh.begin(), fresh.end(), [](const SocialPost &x, const SocialPost &y) { return x.createdAt < y.createdAt; });
        // The five newest are recorded, oldest first; the older ones are noted once they are, and never
        // recorded later, since the snapshot moves past them.
        const qsizetype capped = std::max<qsizetype>(0, fresh.size() - 5);
        for (const SocialPost &p : fresh.mid(capped)) {
            auto recording = m_center.recordAnnouncement(p.body, channel.name, p.id, p.title);
            co_await recording;
        }
        if (capped > 0)
            logLine(QStringLiteral("AnnouncementWatcher"),
                    QStringLiteral("%1: capped %2 older new posts this sweep").arg(channel.id).arg(capped));
        // Stores the activity from the listing, not the current time: a post that arrives after
        // the listing moves the channel's activity past `a` and is found by the next sweep.
        m_announcements.put(channel.id, {next, a});
    } catch (const std::exception &e) {
        logLine(QStringLiteral("AnnouncementWatcher"),
                QStringLiteral("channel %1 failed: %2").arg(channel.id, QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
}

QCoro::Task<> SocialNotificationsWatcher::runCommunity(QHash<QString, std::optional<QDateTime>> activity)
{
    // A copy, so the loop can call markSeen() and forget() on the store without disturbing the
    // snapshots it compares with.
    const auto map = m_community.load();
    if (map.isEmpty())
        co_return;
    QList<QString> ids = map.keys();
    std::sort(ids.begin(), ids.end(), [&map](const QString &a, const QString &b) { return recency(map[a]) > recency(map[b]); });
    int examined = 0;
    for (const QString &postId : ids) {
        if (examined >= 20)
            break;
        const CommunityPostSnapshot &s = map[postId];
        // A post is skipped when its channel has seen no activity since the post was last
        // examined. If either time is unknown, or the channel is not in the listing, the post is
        // fetched.
        if (s.channelId && s.channelActivityAt) {
            const auto it = activity.constFind(*s.channelId);
            if (it != activity.cend() && it->has_value() && **it <= *s.channelActivityAt)
                continue;
        }
        // Skipped posts do not use up the limit of 20, and failed requests do.
        ++examined;
        try {
            auto fetching = m_source->post(postId);
            const SocialPost post = co_await fetching;
            // With 4 replies seen and 7 now, the notice reports 3 new of 7. A lower count, as
            // after deletions, records nothing, and markSeen() keeps the higher one.
            if (s.replyCount < post.replyCount) {
                auto recording = m_center.recordCommunityReply(post.replyCount - s.replyCount, post.replyCount, post.mine,
                                                               postId, communityPostLabel(post.title, post.body));
                co_await recording;
            }
            m_community.markSeen(postId, post.channelId, post.lastReplyAt, post.replyCount,
                                 activity.value(post.channelId, std::nullopt));
        } catch (const SocialNotFoundError &) {
            // A post that no longer exists leaves the list, whereas other errors keep it for a
            // later sweep. This handler must stay ahead of the general one.
            m_community.forget(postId);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CommunityUpdateWatcher"),
                    QStringLiteral("check %1 failed: %2").arg(postId, QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
        }
    }
}
