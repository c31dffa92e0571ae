/*
 * Decides which base address API requests use and keeps the administrator's own addresses. A
 * pinned override wins over the origin drawn by ApiServerPool; the list of custom servers is only
 * stored here and plays no part in that choice. Both settings live in AppScope state backed by the
 * preference store, and each preload() reads its stored value once, after which reads are served
 * from memory. Changes are written to the store before or together with the state they mirror.
 */
#include "core/network/api_address.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/api_server_pool.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>

const QString InvalidApiAddressError::kExampleAddress = QStringLiteral("https://api.velmora.app/");

InvalidApiAddressError::InvalidApiAddressError() : std::runtime_error(message().toStdString()) {}

QString InvalidApiAddressError::message()
{
    return QStringLiteral("Enter a full URL like ") + kExampleAddress;
}

namespace {

ApiBaseUrlOverride::State &overrideState()
{
    return AppScope::instance().get<ApiBaseUrlOverride::State>();
}

CustomApiServers::State &customState()
{
    return AppScope::instance().get<CustomApiServers::State>();
}

} // namespace

void ApiBaseUrlOverride::preload()
{
    State &state = overrideState();
    // Keeps a second call from replacing a value that set() has already applied.
    if (state.loaded)
        return;
    // A missing entry and a blank one both end up as an empty string, which means no override.
    const QString stored = AppScope::instance().prefs().getString(kPreferenceKey).value_or(QString()).trimmed();
    if (!stored.isEmpty() && !isFullHttpAddress(stored)) {
        // Every API request, with the account token, would go to this address: only a full http(s) one counts.
        logLine(QStringLiteral("ApiBaseUrlOverride"), QStringLiteral("ignoring a stored override that is not a full http(s) address"));
        state.value.reset();
    } else {
        state.value = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
    }
    // Set for a rejected value too, so the refusal is logged once and not at each call.
    state.loaded = true;
}

void ApiBaseUrlOverride::set(const QString &address)
{
    // The check comes before any change, so a refused address leaves both the store and the
    // current override as they were. Blank input skips the check because it means removal.
    const QString trimmed = address.trimmed();
    if (!trimmed.isEmpty() && !isFullHttpAddress(trimmed))
        throw InvalidApiAddressError();
    State &state = overrideState();
    const std::optional<QString> before = state.value;
    PreferenceStore &prefs = AppScope::instance().prefs();
    if (!trimmed.isEmpty()) {
        // The store goes first: should it throw, the value in memory stays unchanged and no signal
        // is sent.
        prefs.setString(kPreferenceKey, trimmed);
        state.value = trimmed;
    } else {
        prefs.remove(kPreferenceKey);
        state.value.reset();
    }
    state.loaded = true;
    // Listeners hear only of a real change; setting the same address again, or clearing when
    // nothing was set, stays silent.
    if (state.value != before)
        emit ApiBaseUrlOverrideChanges::instance().changed();
}

ApiBaseUrlOverrideChanges &ApiBaseUrlOverrideChanges::instance()
{
    return AppScope::instance().get<ApiBaseUrlOverrideChanges>();
}

std::optional<QString> ApiBaseUrlOverride::value()
{
    // Looks the state up without loading anything: until preload() or set() has run, the answer is
    // no override.
    const State *state = AppScope::instance().find<State>();
    if (!state || !state->value || state->value->isEmpty())
        return std::nullopt;
    return state->value;
}

std::optional<QString> CustomApiServers::normalise(const QString &raw)
{
    const QString trimmed = raw.trimmed();
    if (!isFullHttpAddress(trimmed))
        return std::nullopt;
    // One spelling per server: the same address with and without the final slash becomes a single
    // entry, which the duplicate check in add() relies on.
    return trimmed.endsWith(QLatin1Char('/')) ? trimmed : trimmed + QLatin1Char('/');
}

QStringList CustomApiServers::decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    // Malformed text gives a null document, which is not an array, so it reads as an empty list
    // instead of failing.
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return {};
    QStringList urls;
    for (const QJsonValue &value : document.array()) {
        // Other elements are skipped one by one: ["a", 5, ""] gives just "a". Entries are not
        // normalised here, so the list can hold text that normalise() would reject.
        if (value.isString() && !value.toString().isEmpty())
            urls << value.toString();
    }
    return urls;
}

void CustomApiServers::preload()
{
    State &state = customState();
    if (state.loaded)
        return;
    state.urls = decode(AppScope::instance().prefs().getString(kPreferenceKey));
    state.loaded = true;
}

QStringList CustomApiServers::urls()
{
    return customState().urls;
}

void CustomApiServers::persist()
{
    // Writes the whole list, not a difference. preload() must therefore have filled it before
    // add() or remove() is used, or the stored entries would be replaced by the short list.
    State &state = customState();
    AppScope::instance().prefs().setString(
        kPreferenceKey,
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(state.urls)).toJson(QJsonDocument::Compact)));
    state.loaded = true;
}

std::optional<QString> CustomApiServers::add(const QString &raw)
{
    const std::optional<QString> normalised = normalise(raw);
    if (!normalised)
        return std::nullopt;
    State &state = customState();
    // An address already listed is not written again but is still returned, so the caller sees
    // success either way.
    if (!state.urls.contains(*normalised)) {
        state.urls.append(*normalised);
        persist();
    }
    return normalised;
}

void CustomApiServers::remove(const QString &raw)
{
    // Falls back to the trimmed text so that a stored entry which normalise() rejects can still be
    // removed by its exact spelling.
    const QString target = normalise(raw).value_or(raw.trimmed());
    State &state = customState();
    if (state.urls.contains(target)) {
        // Stored text may repeat an address, since decode() does not drop duplicates; all copies
        // go.
        state.urls.removeAll(target);
        persist();
    }
}

QString AppConfig::defaultApiBaseUrl()
{
    return ApiServerPool::instance().currentBaseUrl();
}

QString AppConfig::apiBaseUrl()
{
    // Asked anew at each call, so a changed override or a failover in the pool shows in the next
    // address read.
    if (const auto pinned = ApiBaseUrlOverride::value())
        return *pinned;
    return defaultApiBaseUrl();
}
