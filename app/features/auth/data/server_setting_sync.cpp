/*
 * Exchanges single settings with the service, one record per key, holding a value and its change
 * time. Pulled records and the answers to pushes both pass through applyRemote, which compares the
 * change stamps and decides whether the setting takes the server's value. No state is kept here
 * between calls: the local value and stamps are read from the setting each time.
 */
#include "features/auth/data/server_setting_sync.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "features/auth/data/sync_wire.h"

#include <QJsonArray>
#include <QUrl>

namespace {

const QString kServerSettingSyncTag = QStringLiteral("SettingSync");

// Encoding keeps the key a single path segment: "a/b" becomes "a%2Fb".
QString pathFor(const SyncedSetting &setting)
{
    return QStringLiteral("/settings/") + QString::fromLatin1(QUrl::toPercentEncoding(setting.key()));
}

// Only empty arrays and objects count; an empty text, 0, false or null is a value and gets pushed.
bool isEmptyValue(const QJsonValue &value)
{
    return (value.isArray() && value.toArray().isEmpty()) || (value.isObject() && value.toObject().isEmpty());
}

QString stampForLog(const std::optional<QDateTime> &time)
{
    return time ? SyncWire::text(*time) : QStringLiteral("null");
}

} // namespace

ServerSettingSync::ServerSettingSync(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

// Pulls first, so the push reads the setting after any newer server value has arrived. A failed
// GET throws and the push is not tried. The setting is held by reference and must outlive the
// task.
QCoro::Task<> ServerSettingSync::sync(const SyncedSetting &setting)
{
    auto pulling = pull(setting);
    co_await pulling;
    auto pushing = push(setting);
    co_await pushing;
}

QCoro::Task<> ServerSettingSync::pull(const SyncedSetting &setting)
{
    const QString key = setting.key();
    HttpResponse response;
    try {
        auto getting = m_http().get(pathFor(setting));
        response = co_await getting;
    } catch (const HttpRequestError &error) {
        logLine(kServerSettingSyncTag, QStringLiteral("%1 pull failed status=%2 msg=%3").arg(key, SyncWire::statusOf(error), error.message()));
        throw;
    }
    // Returns normally, unlike a failed request, so sync() still goes on to push.
    if (!response.data.isObject()) {
        logLine(kServerSettingSyncTag, key + QStringLiteral(" unexpected GET body — abort"));
        co_return;
    }
    auto applying = applyRemote(setting, response.data.toObject());
    co_await applying;
}

QCoro::Task<> ServerSettingSync::applyRemote(const SyncedSetting &setting, QJsonObject record)
{
    const QString key = setting.key();
    const std::optional<QDateTime> clientTime = SyncWire::date(record.value(QLatin1String("client_updated_at")));
    // Without a change time there is nothing to compare, so the local value stays.
    if (!clientTime) {
        logLine(kServerSettingSyncTag, key + QStringLiteral(" server has no value — skip"));
        co_return;
    }
    // A record without a readable server time gets the device's current time instead.
    const QDateTime serverTime =
        SyncWire::date(record.value(QLatin1String("updated_at"))).value_or(AppScope::instance().clock().nowUtc());
    auto reading = setting.read();
    const SettingSyncSnapshot local = co_await reading;
    QString mode = QStringLiteral("applying");
    // Only a strictly newer local stamp counts: with local 10:05 and server 10:00 the local value
    // stays unless the setting merges; with equal stamps the server's is applied.
    if (local.clientUpdatedAt && *local.clientUpdatedAt > *clientTime) {
        if (!setting.merges()) {
            logLine(kServerSettingSyncTag, QStringLiteral("%1 local newer (local=%2 server=%3) — keeping local")
                              .arg(key, stampForLog(local.clientUpdatedAt), SyncWire::text(*clientTime)));
            co_return;
        }
        mode = QStringLiteral("merging");
    }
    logLine(kServerSettingSyncTag, QStringLiteral("%1 %2 server clientTs=%3 serverTs=%4")
                      .arg(key, mode, SyncWire::text(*clientTime), SyncWire::text(serverTime)));
    auto applying = setting.applyRemote(*clientTime, serverTime, record.value(QLatin1String("value")));
    co_await applying;
}

QCoro::Task<> ServerSettingSync::push(const SyncedSetting &setting)
{
    const QString key = setting.key();
    auto reading = setting.read();
    const SettingSyncSnapshot local = co_await reading;
    if (!local.pending())
        co_return;
    // An emptied setting never clears the server's copy: a wiped device must not wipe the others.
    if (isEmptyValue(local.value)) {
        logLine(kServerSettingSyncTag, key + QStringLiteral(" local value empty — skip push (server anti-wipe; a full clear does not sync cross-device)"));
        co_return;
    }
    const QJsonObject body{{"value", local.value}, {"client_updated_at", SyncWire::text(*local.clientUpdatedAt)}};
    logLine(kServerSettingSyncTag, QStringLiteral("POST /settings/%1 clientTs=%2").arg(key, SyncWire::text(*local.clientUpdatedAt)));
    HttpResponse response;
    try {
        auto posting = m_http().post(pathFor(setting), body);
        response = co_await posting;
    } catch (const HttpRequestError &error) {
        logLine(kServerSettingSyncTag, QStringLiteral("%1 push failed status=%2 msg=%3 — staying pending for next sync")
                          .arg(key, SyncWire::statusOf(error), error.message()));
        co_return;
    }
    // The answer is treated like a pulled record, so a newer value held by the server reaches this
    // device through the push too.
    if (response.data.isObject()) {
        auto applying = applyRemote(setting, response.data.toObject());
        co_await applying;
        co_return;
    }
    // Passes the stamp that was sent, read before the request, so a change made meanwhile is not
    // reported as synced.
    auto stamping = setting.stampSynced(*local.clientUpdatedAt);
    co_await stamping;
}
