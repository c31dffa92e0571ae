/*
 * Lets the user leave the server choice to the pool or pin one address, and lets administrators
 * keep their own list of extra servers. Rows and labels are built afresh from the pool, the custom
 * list and the override whenever they are read, so changed must follow each mutation. Selecting,
 * adding and removing all work through the same override, and applyBaseUrl then passes the address
 * in force to the shared client. People who are not administrators can pick a server but see
 * shortened names.
 */
#include "features/settings/admin/api_server_switcher.h"

#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/network/dio_client.h"
#include "features/auth/domain/account_state.h"

#include <QTimer>
#include <QUrl>

ApiServerSwitcher::ApiServerSwitcher(QObject *parent) : QObject(parent)
{
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &ApiServerSwitcher::changed);
    // The stored custom list is read once per run; the add controls wait for it.
    QTimer::singleShot(0, this, [this] {
        CustomApiServers::preload();
        m_loaded = true;
        emit changed();
    });
}

bool ApiServerSwitcher::isAdmin() const
{
    const AppAuthState state = AccountStateSource::instance().current();
    return state.loaded && state.isAdmin;
}

bool ApiServerSwitcher::pinned() const
{
    const std::optional<QString> value = ApiBaseUrlOverride::value();
    // An override holding empty text counts as no pin, the same as a missing one. select("")
    // relies on this to return to the automatic choice.
    return value && !value->isEmpty();
}

QString ApiServerSwitcher::activeAddress() const
{
    return AppConfig::apiBaseUrl();
}

QString ApiServerSwitcher::activeLabel() const
{
    const QString active = activeAddress();
    return active.isEmpty() ? QStringLiteral("—") : serverDisplayLabel(active, isAdmin());
}

QString ApiServerSwitcher::autoLabel() const
{
    const QList<ApiServer> servers = ApiServerPool::instance().servers();
    // With one server or none there is no weighting to describe, so the address itself is shown.
    // Three servers give "Weighted pool · 3 origins".
    if (servers.size() <= 1)
        return serverDisplayLabel(ApiServerPool::instance().currentBaseUrl(), isAdmin());
    return QStringLiteral("Weighted pool · %1 origins").arg(servers.size());
}

QVariantList ApiServerSwitcher::poolRows() const
{
    const bool admin = isAdmin();
    const QString active = ApiServerPool::normalise(activeAddress());
    const bool isPinned = pinned();
    QVariantList rows;
    int n = 0;
    for (const ApiServer &server : ApiServerPool::instance().servers()) {
        QStringList detail;
        if (admin) {
            detail << QStringLiteral("weight %1").arg(server.weight);
            if (server.weight == 0)
                detail << QStringLiteral("drained");
        }
        // Health is shown to everyone, but "available" is left out for administrators, who already
        // have the weight. A healthy server of weight 0 reads "weight 0 · drained" for them and
        // "available" for others.
        if (!ApiServerPool::instance().isHealthy(server.url))
            detail << QStringLiteral("unreachable recently");
        else if (!admin)
            detail << QStringLiteral("available");
        rows.append(QVariantMap{{QStringLiteral("tag"), QStringLiteral("S%1").arg(++n)},
                                {QStringLiteral("label"), serverDisplayLabel(server.url, admin)},
                                {QStringLiteral("detail"), detail.join(QStringLiteral(" · "))},
                                {QStringLiteral("selected"), isPinned && active == server.url},
                                {QStringLiteral("address"), server.url},
                                {QStringLiteral("deletable"), false}});
    }
    return rows;
}

QVariantList ApiServerSwitcher::customRows() const
{
    if (!isAdmin() || !m_loaded)
        return {};
    QStringList pool;
    for (const ApiServer &server : ApiServerPool::instance().servers())
        pool << server.url;
    const QString active = ApiServerPool::normalise(activeAddress());
    const bool isPinned = pinned();
    QVariantList rows;
    int n = 0;
    for (const QString &url : CustomApiServers::urls()) {
        // An address the pool also offers is already listed by poolRows and would appear twice.
        // The counter moves only for rows that are kept: of three addresses with the second in the
        // pool, the others become C1 and C2.
        if (pool.contains(url))
            continue;
        rows.append(QVariantMap{{QStringLiteral("tag"), QStringLiteral("C%1").arg(++n)},
                                {QStringLiteral("label"), url},
                                {QStringLiteral("detail"), QStringLiteral("added on this device")},
                                {QStringLiteral("selected"), isPinned && active == ApiServerPool::normalise(url)},
                                {QStringLiteral("address"), url},
                                {QStringLiteral("deletable"), true}});
    }
    return rows;
}

QString ApiServerSwitcher::footer() const
{
    return isAdmin() ? QStringLiteral("Switching takes effect on the next request — no restart needed. Requests "
                                      "already in flight keep the old origin.")
                     : QStringLiteral("Try another server if the app is slow or failing to load. It takes effect on "
                                      "the next request — no restart needed.");
}

QString ApiServerSwitcher::serverDisplayLabel(const QString &address, bool admin)
{
    if (admin)
        return address;
    const QString host = QUrl(address).host();
    const QString bullets(6, QChar(0x2022));
    if (host.isEmpty())
        return bullets.left(3);
    const QStringList labels = host.split(QLatin1Char('.'));
    const QString first = labels.first();
    const qsizetype n = first.size();
    const QString kept = n <= 3 ? first : first.left(3);
    // At least one bullet is added, so that a short name still looks shortened. "api.example.com"
    // becomes "api•.com", "backend.example.com" becomes "bac••••.com", and "localhost" becomes
    // "loc••••••" with no ending.
    QString out = kept + bullets.left(std::clamp<qsizetype>(n - kept.size(), 1, 6));
    if (labels.size() >= 2)
        out += QLatin1Char('.') + labels.last();
    return out;
}

void ApiServerSwitcher::applyBaseUrl()
{
    // Must come after the override has been written, because it reads the resulting address.
    // Before the client is initialised the call does nothing.
    if (DioClient::instance().isInitialised())
        DioClient::instance().setBaseUrl(AppConfig::apiBaseUrl());
}

void ApiServerSwitcher::select(const QString &address)
{
    const bool admin = isAdmin();
    // There is no administrator check, as switching is offered to everyone. Empty text is stored
    // like any address and means automatic.
    ApiBaseUrlOverride::set(address);
    applyBaseUrl();
    emit changed();
    emit toast(address.isEmpty() ? QStringLiteral("Automatic — pool decides")
                                 : QStringLiteral("Now using ") + serverDisplayLabel(address, admin));
}

void ApiServerSwitcher::add(const QString &text)
{
    if (!isAdmin() || !m_loaded || m_busy)
        return;
    // Normalising comes before anything is stored, so the list, the override and the message all
    // use the same form. Refused text stays in the field to be corrected, since fieldCleared is
    // emitted only on success.
    const std::optional<QString> address = CustomApiServers::normalise(text);
    if (!address) {
        emit toast(QStringLiteral("Enter a full URL like ") + exampleUrl());
        return;
    }
    // Set before the first changed, so a handler that calls add again from inside the signal is
    // turned away.
    m_busy = true;
    emit changed();
    CustomApiServers::add(*address);
    emit fieldCleared();
    ApiBaseUrlOverride::set(*address);
    applyBaseUrl();
    m_busy = false;
    emit changed();
    emit toast(QStringLiteral("Added and switched to ") + *address);
}

void ApiServerSwitcher::remove(const QString &address)
{
    if (!isAdmin())
        return;
    CustomApiServers::remove(address);
    // Both sides are normalised so that differences of spelling do not hide a match. Removing the
    // server in use drops the pin and returns to the automatic choice; removing another leaves the
    // current address alone.
    if (ApiServerPool::normalise(activeAddress()) == ApiServerPool::normalise(address)) {
        ApiBaseUrlOverride::clear();
        applyBaseUrl();
    }
    emit changed();
}
