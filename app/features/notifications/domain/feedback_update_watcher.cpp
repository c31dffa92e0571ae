/*
 * Detects changes in the user's feedback threads by comparing the fetched records with stored
 * snapshots, and records status changes and replies in the notification center. poll handles
 * overlap and spacing; runPoll loads the cache, fetches, runs diff on the threads that are not
 * hidden and then persists the new snapshots. The baseline flag separates the first completed
 * poll, which meets existing threads, from later ones. Snapshots are replaced only after the whole
 * loop succeeds.
 */
#include "features/notifications/domain/feedback_update_watcher.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/notifications/notification_center.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
const QString kCacheKey = QStringLiteral("feedback_status_cache_v1");
const QString kBaselineKey = QStringLiteral("feedback_baseline_established_v1");
const QString kTag = QStringLiteral("FeedbackUpdateWatcher");
} // namespace

// lastAdminAt has three states. Unset means the record carried no message data, empty means the
// latest message is not a dated one from the administrator, and "msg:" plus a UTC time identifies
// an administrator's message. diff relies on the difference between unset and empty.
FeedbackSnapshot FeedbackSnapshot::of(const FeedbackRecord &r)
{
    FeedbackSnapshot s;
    s.status = r.status;
    const QString comment = r.adminComment.value_or(QString()).trimmed();
    // The hash is a fingerprint of the trimmed comment: whitespace added at the ends does not
    // count as a new reply, and a blank comment leaves the hash empty.
    if (!comment.isEmpty())
        s.replyHash = QString::fromLatin1(QCryptographicHash::hash(comment.toUtf8(), QCryptographicHash::Md5).toHex());
    if (r.lastMessageAt || r.lastMessageRole) {
        if (r.lastMessageAt && r.lastMessageRole == QStringLiteral("admin"))
            s.lastAdminAt = QStringLiteral("msg:") + r.lastMessageAt->toUTC().toString(Qt::ISODateWithMs);
        else
            s.lastAdminAt = QString();
    }
    return s;
}

std::optional<FeedbackSnapshot> FeedbackSnapshot::fromJson(const QJsonObject &o)
{
    const QJsonValue status = o.value(QStringLiteral("status"));
    // A snapshot needs a status to be compared with, so an entry without one is rejected. The
    // other members are optional.
    if (!status.isString())
        return std::nullopt;
    FeedbackSnapshot s;
    s.status = status.toString();
    const QJsonValue hash = o.value(QStringLiteral("replyHash"));
    s.replyHash = hash.isString() ? hash.toString() : QString();
    const QJsonValue admin = o.value(QStringLiteral("lastAdminAt"));
    // Left unset when the key is absent, matching toJson, which leaves the key out; an empty
    // string is kept as an empty string.
    if (admin.isString())
        s.lastAdminAt = admin.toString();
    return s;
}

QJsonObject FeedbackSnapshot::toJson() const
{
    QJsonObject o{{QStringLiteral("status"), status}, {QStringLiteral("replyHash"), replyHash}};
    if (lastAdminAt)
        o.insert(QStringLiteral("lastAdminAt"), *lastAdminAt);
    return o;
}

FeedbackUpdateWatcher::FeedbackUpdateWatcher(std::unique_ptr<FeedbackSource> source, NotificationCenter &center)
    : m_source(std::move(source)), m_center(center)
{
}

QString FeedbackUpdateWatcher::previewOf(const std::optional<QString> &comment)
{
    if (!comment)
        return QString();
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString text = comment->trimmed();
    text.replace(spaces, QStringLiteral(" "));
    // Lengths are in UTF-16 units after whitespace runs are collapsed. A text of 120 stays whole;
    // one of 121 becomes its first 117 plus an ellipsis, 118 in total.
    if (text.size() > 120)
        return text.left(117) + QChar(0x2026);
    return text;
}

QCoro::Task<> FeedbackUpdateWatcher::poll(bool force)
{
    // This test comes before force is looked at, so even a forced call joins the running poll
    // instead of starting another.
    if (m_running) {
        auto finished = nextSignalOrGone(this, &FeedbackUpdateWatcher::pollFinished);
        co_await finished;
        co_return;
    }
    const qint64 now = AppScope::instance().clock().monotonicMs();
    // The spacing is measured from the start of the previous poll on a monotonic clock, so changes
    // to the wall clock do not affect it. Force skips this test.
    if (!force && m_lastPollStartMs && now - *m_lastPollStartMs < 30'000)
        co_return;
    m_running = true;
    const OwnerGuard owner(this);
    auto run = runPoll();
    co_await run;
    // The watcher may have been destroyed during the await, so the guard is tested before members
    // are touched.
    if (!owner)
        co_return;
    m_running = false;
    emit pollFinished();
}

void FeedbackUpdateWatcher::ensureCacheLoaded()
{
    // Preferences are read once; afterwards m_cache in memory is the working copy and persist
    // keeps the two in step.
    if (m_cache)
        return;
    PreferenceStore &prefs = AppScope::instance().prefs();
    m_baseline = prefs.getBool(kBaselineKey).value_or(false);
    QHash<QString, FeedbackSnapshot> cache;
    // Without a baseline no poll has completed yet, so stored snapshots are not read and the cache
    // starts empty.
    if (m_baseline) {
        const QString stored = prefs.getString(kCacheKey).value_or(QString());
        if (!stored.isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
            if (!doc.isObject()) {
                logLine(kTag, QStringLiteral("stored snapshots unreadable, starting from an empty cache"));
            } else {
                const QJsonObject o = doc.object();
                // Entries are checked one by one, so a malformed snapshot loses only its own
                // thread.
                for (auto it = o.begin(); it != o.end(); ++it)
                    if (it.value().isObject())
                        if (const auto s = FeedbackSnapshot::fromJson(it.value().toObject()))
                            cache.insert(it.key(), *s);
            }
        }
    }
    m_cache = cache;
}

void FeedbackUpdateWatcher::persist(const QHash<QString, FeedbackSnapshot> &cache)
{
    QJsonObject o;
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
        o.insert(it.key(), it.value().toJson());
    PreferenceStore &prefs = AppScope::instance().prefs();
    // Each snapshot keeps its members in their own order (the toolkit would sort them).
    prefs.setString(kCacheKey, QString::fromUtf8(OrderedJson::write(o, {QStringLiteral("status"), QStringLiteral("replyHash"),
                                                                        QStringLiteral("lastAdminAt")})));
    m_cache = cache;
    // The flag follows the cache, so it is not set before there are snapshots to go with it.
    // During the first poll diff still sees it as false, since persist runs after the loop.
    if (!m_baseline) {
        m_baseline = true;
        prefs.setBool(kBaselineKey, true);
    }
}

QCoro::Task<> FeedbackUpdateWatcher::runPoll()
{
    // Stamped before the request, so a failed poll also counts towards the spacing.
    m_lastPollStartMs = AppScope::instance().clock().monotonicMs();
    try {
        ensureCacheLoaded();
        auto listing = m_source->listMine(50);
        const QList<FeedbackRecord> records = co_await listing;
        // Read after the answer has arrived, so a thread hidden while the request was under way is
        // already left out.
        const QSet<QString> hidden = loadHiddenFeedbackIds();
        // Starts from the old snapshots, so threads beyond the 50 requested keep theirs and are
        // not taken for unknown ones when they return to the page.
        QHash<QString, FeedbackSnapshot> next = *m_cache;
        for (const FeedbackRecord &record : records) {
            const FeedbackSnapshot current = FeedbackSnapshot::of(record);
            // Hidden threads get a fresh snapshot too, so showing one again later does not report
            // changes made while it was hidden.
            next.insert(record.id, current);
            if (hidden.contains(record.id))
                continue;
            std::optional<FeedbackSnapshot> previous;
            // Looked up in m_cache, because next already holds the current snapshot.
            if (const auto it = m_cache->constFind(record.id); it != m_cache->cend())
                previous = *it;
            auto recording = diff(record, previous, current);
            // diff takes references to locals of this iteration, so it has to finish before the
            // iteration ends.
            co_await recording;
        }
        // An exception above skips this, so the next poll compares with the old snapshots again.
        persist(next);
    } catch (const FeedbackUnauthorizedError &) {
        // Signed out: nothing to watch.
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("poll failed: %1").arg(QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
}

QCoro::Task<> FeedbackUpdateWatcher::diff(const FeedbackRecord &record, const std::optional<FeedbackSnapshot> &previous,
                                          const FeedbackSnapshot &current)
{
    const QString typeLabel = feedbackTypeLabel(record.type);
    const QString statusLabel = feedbackStatusLabel(record.status);
    if (!previous) {
        // False during the first completed poll, when existing threads are merely being met, and
        // true for a thread that first appears later.
        const bool surface = m_baseline;
        // A thread first seen as "new" has had no status change to record.
        if (current.status != QLatin1String("new")) {
            auto t = m_center.recordFeedbackStatusChange(record.id, statusLabel, typeLabel, current.status, surface);
            co_await t;
        }
        // A present but empty lastAdminAt is used as it is and means no reply; the comment's hash
        // stands in only when the record had no message data.
        const QString key = current.lastAdminAt ? *current.lastAdminAt : current.replyHash;
        if (!key.isEmpty()) {
            auto t = m_center.recordFeedbackReply(record.id, key, previewOf(record.adminComment), typeLabel, surface);
            co_await t;
        }
        co_return;
    }
    if (current.status != previous->status) {
        auto t = m_center.recordFeedbackStatusChange(record.id, statusLabel, typeLabel, current.status);
        co_await t;
    }
    // Message keys are compared only if both snapshots have them; otherwise both sides use the
    // hash. An old snapshot with hash h1 and no lastAdminAt, against a current one with "msg:..."
    // and h1, compares h1 with h1 and reports nothing.
    const bool byMessage = previous->lastAdminAt && current.lastAdminAt;
    const QString now = byMessage ? *current.lastAdminAt : current.replyHash;
    const QString before = byMessage ? *previous->lastAdminAt : previous->replyHash;
    // When the user writes last, the key goes from "msg:T1" to empty and nothing is recorded; the
    // administrator's next message makes it "msg:T2", which is.
    if (now != before && !now.isEmpty()) {
        auto t = m_center.recordFeedbackReply(record.id, now, previewOf(record.adminComment), typeLabel);
        co_await t;
    }
}
