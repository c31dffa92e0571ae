// The shared client's own cost per request (interceptor chain, option handling, decoding) against a bare
// QNetworkAccessManager request, both to the same loopback server in the same run.
#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/network/dio_client.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/temp_data_dir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include "bench_run.h"
#include <benchmark/benchmark.h>

namespace {

// A configuration source that works without a network: it holds one value, the server list, and
// gives zero, false or an empty string for the rest. Its fetch finishes at once and reports false.
class PoolValues : public RemoteConfigClient
{
public:
    explicit PoolValues(QString servers) : m_servers(std::move(servers)) {}
    void setFetchSettings(int, int) override {}
    void setDefaults(const QVariantMap &) override {}
    void activateCached() override {}
    QCoro::Task<bool> fetchAndActivate() override { co_return false; }
    qint64 getInt(const QString &) const override { return 0; }
    QString getString(const QString &key) const override { return key == "api_servers" ? m_servers : QString(); }
    bool getBool(const QString &) const override { return false; }

private:
    QString m_servers;
};

// The server each benchmark creates for itself. The same small JSON reply goes to all of them, so
// differences in time come from the client side.
struct Loopback {
    Loopback()
    {
        server.setRecording(false);
        server.route("GET", "/novels", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"key", "abc"}, {"title", "A novel"}}}}});
        });
    }
    FakeHttpServer server;
};

void BM_BareQNetworkAccessManager(benchmark::State &state)
{
    Loopback loopback;
    QNetworkAccessManager network;
    const QUrl url(loopback.server.origin() + "novels");
    for (auto _ : state) {
        // Built anew for each request with the headers the client benchmark also sends, so both
        // put comparable requests on the wire.
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer bench-token");
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        // Connected before the loop starts. The reply finishes through the event loop, so the
        // signal cannot be missed between get() and exec().
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The body is read but not parsed, so JSON decoding counts towards the clients and not
        // towards this baseline.
        benchmark::DoNotOptimize(reply->readAll());
        // Only marks the reply for deletion; it is freed when an event loop runs again, usually
        // that of the next request.
        reply->deleteLater();
    }
}

// The client without interceptors: options, time-out watch, JSON decoding; splits the chain's share out.
void BM_ClientWithoutInterceptors(benchmark::State &state)
{
    Loopback loopback;
    BaseOptions options;
    options.baseUrl = loopback.server.origin();
    options.headers.set("Content-Type", "application/json");
    options.headers.set("Authorization", "Bearer bench-token");
    // Built directly from the options and outside the loop, so its setup is not timed and requests
    // reuse one client.
    HttpClient client(options);
    for (auto _ : state) {
        auto outcome = awaitTask(client.get("/novels"));
        if (!outcome.ok())
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(outcome.value->data);
    }
}

void BM_SharedClientWithInterceptors(benchmark::State &state)
{
    // The order of these locals matters: they are destroyed in reverse, so the scope goes before
    // the data directory, and the server goes last.
    Loopback loopback;
    TempDataDir dataDir;
    ScopedAppScope scoped;
    LogCapture quiet;
    // A store kept in memory, put in place before the token is written to it further down.
    scoped.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    // A JSON array with two entries, the loopback origin first, in the text form that PoolValues
    // returns for "api_servers".
    const QString servers = QStringLiteral(R"(["%1","http://127.0.0.2:9/"])").arg(loopback.server.origin());
    // The lambda captures the list by value, because the manager keeps the factory and may hold it
    // longer than this function runs.
    RemoteConfigManager::instance().setClientFactory([servers] { return std::make_unique<PoolValues>(servers); });
    awaitTask(RemoteConfigManager::instance().init());
    ApiBaseUrlOverride::set(loopback.server.origin()); // keeps every draw on the loopback origin
    // Runs after the configuration has been initialised and the override set, so both are in place
    // when the pool loads.
    ApiServerPool::instance().preload(AppScope::instance().prefs());
    DioClient::instance().init();
    // Written before the first request and with the same token that the other two benchmarks put
    // in their headers.
    awaitTask(AppScope::instance().secureStore().write("jwt", "bench-token"));
    // A reference to the shared client itself, taken after init(), so the loop measures that
    // instance with whatever init() set up on it.
    HttpClient &dio = DioClient::instance().dio();
    for (auto _ : state) {
        auto outcome = awaitTask(dio.get("/novels"));
        if (!outcome.ok())
            state.SkipWithError("request failed");
        benchmark::DoNotOptimize(outcome.value->data);
    }
}

} // namespace

// At least two seconds per benchmark gives many requests to average over, which evens out the
// jitter of single loopback round trips.
BENCHMARK(BM_BareQNetworkAccessManager)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ClientWithoutInterceptors)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SharedClientWithInterceptors)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    // Has to exist before the benchmarks run, since QNetworkAccessManager and QEventLoop need an
    // application object.
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_ClientWithoutInterceptors", "BM_BareQNetworkAccessManager", 0},
                          {"BM_SharedClientWithInterceptors", "BM_BareQNetworkAccessManager", 0}});
}
