#pragma once

#include "core/network/http_client.h"

#include <QHash>
#include <QObject>
#include <memory>

// Holder of the one shared HTTP client to the maker's API. `init` creates it once (base address in force,
// 60 s time-outs, JSON content type, the client-fetch, account-token and failover interceptors in that
// order) and from then on the client follows the pool's current origin while no address is pinned.
class DioClient : public QObject
{
    Q_OBJECT
public:
    DioClient();
    ~DioClient() override;
    static DioClient &instance();

    // Throws std::logic_error when called a second time; the first client stays in use.
    void init();
    bool isInitialised() const { return m_dio != nullptr; }
    // The shared client. Throws std::logic_error before init.
    HttpClient &dio();
    // Base address for requests started from now on (the administration screens call it after changing
    // the override).
    void setBaseUrl(const QString &url);

    // Whether an address belongs to the API: an origin of the pool, its fallback, the pinned override or the
    // client's current base address. Only such addresses ever receive the account token.
    bool isApiAddress(const QUrl &url) const;

private:
    void onPoolChanged();
    // The origin of a configured address; these few addresses are asked for on every request.
    QString originOfAddress(const QString &address) const;

    std::unique_ptr<HttpClient> m_dio;
    mutable QHash<QString, QString> m_origins;
};
