/*
 * Puts the shared client in front of a fake API with three origins and a fake session bridge, so
 * that tests can follow a request through the whole chain. The constructor adds the routes and
 * hands the bridge to the app scope; a test then calls start, which publishes the server list,
 * draws an origin and sets up the client.
 */
#pragma once

#include "network_fixture.h"

#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/network/api_session_bridge.h"
#include "core/network/dio_client.h"
#include "support/fake_api_server.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>

using namespace std::chrono_literals;

// A session bridge whose renewal hands out a fixed token (and stores it), counting its calls.
class FakeSessionBridge : public ApiSessionBridge
{
public:
    // Left empty, it means that no token can be had: nothing is saved and the caller gets an empty
    // result.
    std::optional<QString> renewedToken;
    bool throws = false;
    int ensureCalls = 0;
    std::chrono::milliseconds takes{0};
    QCoro::Task<std::optional<QString>> ensureSession(HttpClient &) override
    {
        // Counted before the wait and the throw, so failed and overlapping calls are included.
        ++ensureCalls;
        if (takes.count() > 0) {
            auto wait = QCoro::sleepFor(takes);
            co_await wait;
        }
        if (throws)
            throw std::runtime_error("TransientAuthError(offline)");
        if (renewedToken)
            co_await saveTokens(*renewedToken, QString(), QString());
        co_return renewedToken;
    }
};

// The shared client started the way start-up starts it, against a fake API of three origins, with short
// time-outs. Origin 0 is drawn first unless a test says otherwise.
class ChainTest : public NetworkTest
{
protected:
    ChainTest()
    {
        api.on("GET", "/novels", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}); });
        api.on("POST", "/progress", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"ok", true}}); });
        auto fake = std::make_unique<FakeSessionBridge>();
        // Taken before the move, since the scope owns the bridge from then on. The pointer is
        // valid only while the scope keeps it.
        bridge = fake.get();
        scoped.scope().set<ApiSessionBridge>(std::move(fake));
    }

    void start(const QList<int> &weights = {1000, 1, 1})
    {
        useRemoteValues({{"api_servers", api.serversJson(weights)}, {"api_base_url", api.url(2)}});
        // The seed and the remote values have to be in place before preload, which draws from
        // them.
        ApiServerPool::instance().seedRandom(11);
        ApiServerPool::instance().preload(prefs());
        ApiBaseUrlOverride::preload();
        DioClient::instance().init();
        // Shortened after init, on the client's own options, so that a test of a silent server
        // ends within a second.
        BaseOptions &options = dio().options();
        options.connectTimeout = 800ms;
        options.sendTimeout = 800ms;
        options.receiveTimeout = 800ms;
    }

    HttpClient &dio() { return DioClient::instance().dio(); }
    int currentOrigin() const { return api.indexOf(ApiServerPool::instance().current()); }
    void storeToken(const QString &token) { awaitTask(AppScope::instance().secureStore().write("jwt", token)); }
    std::optional<QString> secret(const QString &key) { return *awaitTask(AppScope::instance().secureStore().read(key)).value; }

    FakeApiServer api{3};
    FakeSessionBridge *bridge = nullptr;
};
