/*
 * Keeps the circles' shared state and turns inbox activity into notices. Circles owns the
 * repository, passes account and remote config changes on as availabilityChanged, and builds the
 * inbox watcher on first use. A poll leads to a sweep, which goes through a chain of checks whose
 * progress is kept in preferences and so outlasts a restart. Hidden lines are stored there too,
 * with a cached set in Circles for lookups.
 */
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/lamps/data/lamps_prefs.h"

#include "core/config/preference_store.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/dio_client.h"
#include "core/notifications/notification_center.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/account_state.h"
#include "l10n/gen/keys/circles.h"

namespace {
const QString kHiddenLines = QStringLiteral("circle_hidden_lines");
const QString kPolledMs = QStringLiteral("circle_inbox_polled_ms");
const QString kSince = QStringLiteral("circle_inbox_since");
const QString kNotifiedDay = QStringLiteral("circle_inbox_notified_day");
const QString kNotify = QStringLiteral("circle_inbox_notify");
constexpr qint64 kSweepGapMs = 30LL * 60 * 1000;
} // namespace

QSet<QString> HiddenLines::read()
{
    const QStringList ids = AppScope::instance().prefs().getStringList(kHiddenLines).value_or(QStringList());
    return QSet<QString>(ids.begin(), ids.end());
}

void HiddenLines::hide(const QString &lineId)
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    QStringList ids = prefs.getStringList(kHiddenLines).value_or(QStringList());
    if (!ids.contains(lineId))
        ids.append(lineId);
    // New ids go to the end, so with 201 of them mid(1) drops the first, which is the oldest.
    if (ids.size() > kMax)
        ids = ids.mid(ids.size() - kMax);
    prefs.setStringList(kHiddenLines, ids);
}

CircleInboxWatcher::CircleInboxWatcher(CirclesRepository &repository, NotificationCenter &center,
                                       std::function<bool()> enabled)
    : m_repository(repository), m_center(center), m_enabled(std::move(enabled))
{
}

CircleInboxWatcher::~CircleInboxWatcher() = default;

bool CircleInboxWatcher::notifyOn()
{
    // An unset preference counts as on.
    return AppScope::instance().prefs().getBool(kNotify).value_or(true);
}

void CircleInboxWatcher::setNotify(bool on)
{
    AppScope::instance().prefs().setBool(kNotify, on);
}

QCoro::Task<> CircleInboxWatcher::poll()
{
    auto start = [this] { return sweep(); };
    auto shared = m_sweeps.run(start);
    co_await shared;
}

QCoro::Task<bool> CircleInboxWatcher::sweep()
{
    try {
        if (!m_enabled())
            co_return true;
        PreferenceStore &prefs = AppScope::instance().prefs();
        const QDateTime now = AppScope::instance().clock().now();
        const std::optional<qint64> polled = prefs.getInt(kPolledMs);
        if (polled && now.toMSecsSinceEpoch() - *polled < kSweepGapMs)
            co_return true;
        // Written before the request, so a failed read also waits out the gap: after a try at
        // 10:00 the next read can come at 10:30.
        prefs.setInt(kPolledMs, now.toMSecsSinceEpoch());
        std::optional<QDateTime> since;
        if (const std::optional<QString> text = prefs.getString(kSince)) {
            // An unreadable watermark is treated as none: this sweep then announces nothing and
            // only stores a new one.
            const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
            if (parsed.isValid())
                since = parsed;
        }
        auto reading = m_repository.inbox(since);
        const CircleInbox inbox = co_await reading;
        // The time comes with the inbox answer, not from the device clock. It is stored only after
        // a successful read, so a failure leaves the old mark and the next sweep asks from there
        // again.
        prefs.setString(kSince, inbox.now.toUTC().toString(Qt::ISODateWithMs));
        if (!since || inbox.isEmpty())
            co_return true;
        const qint64 today = lampsTodayKey();
        // The watermark has already moved on, so activity that stops at this check or the next is
        // not announced later.
        if (prefs.getInt(kNotifiedDay) == today)
            co_return true;
        if (!notifyOn())
            co_return true;
        // Stored before the notice is recorded: if recording fails, no second attempt follows that
        // day.
        prefs.setInt(kNotifiedDay, today);
        QString title;
        QString body;
        // Sparks take precedence: when there are answers as well, the notice names only the first
        // spark.
        if (!inbox.sparks.isEmpty()) {
            title = L10n::circlesSparkNotifyTitle(inbox.sparks.first().from);
            body = L10n::circlesSparkNotifyBody(inbox.sparks.first().circle);
        } else {
            qint64 answers = 0;
            for (const auto &[word, count] : inbox.reactions)
                answers += count;
            title = L10n::circlesReactNotifyTitle(answers);
            body = inbox.reactors.join(QStringLiteral(", "));
        }
        const QString dedupe = QStringLiteral("circle:") + QString::number(today);
        auto recording = m_center.recordCircleActivity(body, dedupe, title);
        co_await recording;
    } catch (...) {
        logLine(QStringLiteral("CircleInboxWatcher"),
                QStringLiteral("sweep failed: ") + describeException(std::current_exception()) + QLatin1Char('\n')
                    + thrownStackTrace(std::current_exception()));
    }
    co_return true;
}

// Only a reference to the client is held, so the client must outlive this object.
Circles::Circles(HttpClient &http) : Circles(std::function<HttpClient &()>([&http]() -> HttpClient & { return http; })) {}

Circles::Circles(std::function<HttpClient &()> http) : m_repository(std::move(http))
{
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &Circles::availabilityChanged);
    connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this, &Circles::availabilityChanged);
}

// Defined here because the header only forward-declares NotificationCenter, and unique_ptr needs
// the full type to delete it.
Circles::~Circles() = default;

std::unique_ptr<Circles> Circles::create(AppScope &)
{
    // The client is looked up whenever the function is called, not bound once at creation.
    return std::make_unique<Circles>(std::function<HttpClient &()>([]() -> HttpClient & { return DioClient::instance().dio(); }));
}

Circles &Circles::instance()
{
    return AppScope::instance().get<Circles>();
}

bool Circles::enabled() const
{
    const RemoteConfigManager &config = RemoteConfigManager::instance();
    // Circles depend on the lamps switch as well: with lamps off they are off, whatever their own
    // switch says.
    return config.getBool(QStringLiteral("lamps_enabled")) && config.getBool(QStringLiteral("circles_enabled"));
}

bool Circles::signedIn() const
{
    const AppAuthState state = AccountStateSource::instance().current();
    return state.signedIn() && !state.userId.isEmpty();
}

QString Circles::userId() const
{
    return signedIn() ? AccountStateSource::instance().current().userId : QString();
}

CircleInboxWatcher &Circles::inboxWatcher()
{
    if (!m_watcher) {
        // The watcher keeps references to the repository and to this center. Both are declared
        // before it, so it is destroyed first.
        m_center = std::make_unique<NotificationCenter>(DatabaseService::instance().db());
        m_watcher = std::make_unique<CircleInboxWatcher>(m_repository, *m_center, [this] { return enabled() && signedIn(); });
    }
    return *m_watcher;
}

void Circles::hideLine(const QString &lineId)
{
    if (lineId.isEmpty())
        return;
    HiddenLines::hide(lineId);
    // Dropped rather than added to, because hide() may have pushed out an old id, and dropped
    // before the signal so that listeners read the new set.
    m_hidden.reset();
    emit hiddenLinesChanged();
}

bool Circles::lineHidden(const QString &lineId) const
{
    if (!m_hidden)
        m_hidden = HiddenLines::read();
    return m_hidden->contains(lineId);
}

QCoro::Task<> Circles::putLampLine(QStringList circleIds, QString text)
{
    const OwnerGuard owner(this);
    // The day is fixed before the wait, so a send that runs past midnight keeps the day it began
    // on.
    const qint64 today = lampsTodayKey();
    auto sending = m_repository.putLine(circleIds, today, text);
    co_await sending;
    if (!owner)
        co_return;
    for (const QString &id : circleIds)
        emit detailInvalidated(id);
}

void Circles::setNotifyOn(bool on)
{
    // Setting true while nothing is stored writes nothing, since the unset preference already
    // reads as true.
    if (on == notifyOnValue())
        return;
    CircleInboxWatcher::setNotify(on);
    emit notifyOnChanged();
}
