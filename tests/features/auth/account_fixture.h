#pragma once

#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/network/service_endpoints.h"
#include "core/network/supabase_service.h"
#include "core/state/app_scope.h"
#include "features/auth/data/secure_tokens.h"
#include "features/auth/data/session_manager.h"
#include "features/auth/data/session_slots.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_hosted_auth.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A three-part token with these claims (the signature is never checked on this side).
inline QString tokenWith(const QJsonObject &claims)
{
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) + QStringLiteral(".sig");
}

// Records what reaches the analytics backend.
struct RecordingAnalytics : AnalyticsBackend {
    QStringList *events;
    explicit RecordingAnalytics(QStringList *sink) : events(sink) {}
    void logEvent(const QString &name, const AnalyticsParams &params) override
    {
        QString line = name;
        for (const auto &[key, value] : params)
            line += QLatin1Char(' ') + key + QLatin1Char('=') + value.toString();
        events->append(line);
    }
    void setUserId(const std::optional<QString> &id) override { events->append("user=" + id.value_or("none")); }
    void setUserProperty(const QString &name, const std::optional<QString> &value) override
    {
        events->append(name + "=" + value.value_or("none"));
    }
};

// Each test: its own scope, data directory, fake clock, in-memory secure store and a fake of the maker's API
// behind the shared client. The hosted backend starts only when a test asks.
class AccountTest : public ::testing::Test
{
protected:
    AccountTest()
    {
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
        clock = fake.get();
        scoped.scope().set<Clock>(std::move(fake));
        scoped.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
        startSharedClientAgainst(api, {}, 1500ms);
        AnalyticsService::instance().setBackendFactory([this] { return std::make_unique<RecordingAnalytics>(&analytics); });
        AnalyticsService::instance().init();
    }
    // A request a test gave up on (a hung answer past its time limit) goes on until its own receive time-out;
    // the hosted server lets it go here, so it ends while its client is still there.
    ~AccountTest() override
    {
        hosted.dropConnections();
        spinEventLoop(50);
    }

    void startHosted()
    {
        AppScope::instance().prefs().setString(ServiceEndpoints::kSupabaseUrlKey, hosted.origin().chopped(1));
        ASSERT_TRUE(awaitTask(SupabaseService::init()).ok());
    }
    static SupabaseAuth *hostedAuth()
    {
        return SupabaseService::isAvailable() ? &SupabaseService::client().auth() : nullptr;
    }

    HttpClient &dio() { return DioClient::instance().dio(); }
    TokenStorage tokens() { return TokenStorage(AppSecureStorage::scoped()); }
    DeviceCredentialStore credentials() { return DeviceCredentialStore(AppSecureStorage::scoped()); }
    std::optional<QString> secret(const QString &key)
    {
        return *awaitTask(AppScope::instance().secureStore().read(key)).value;
    }
    void putSecret(const QString &key, const QString &value)
    {
        awaitTask(AppScope::instance().secureStore().write(key, value));
    }
    void putCredential(const QString &email, const QString &password, const QString &state)
    {
        putSecret("device_cred_email", email);
        putSecret("device_cred_password", password);
        putSecret("device_cred_state", state);
    }
    // The paths the API was asked for, in order.
    QStringList paths()
    {
        QStringList out;
        for (const FakeHttpRequest &request : api.requests(0))
            out << QString::fromLatin1(request.method) + " " + request.path;
        return out;
    }
    qint64 nowSecs() const { return clock->nowUtc().toSecsSinceEpoch(); }
    // Spins until `done` or about a second has passed.
    template <class Pred>
    void spinUntil(Pred done)
    {
        settleUntil([&] { return done(); });
    }

    static FakeHttpReply authAnswer(const QString &access, const QString &refresh = {}, const QString &user = {})
    {
        QJsonObject body{{"access_token", access}};
        if (!refresh.isEmpty())
            body.insert("refresh_token", refresh);
        if (!user.isEmpty())
            body.insert("user_id", user);
        return FakeHttpReply::json(body);
    }

    TempDataDir dataDir;
    ScopedAppScope scoped;
    FakeClock *clock = nullptr;
    LogCapture log;
    QStringList analytics;
    FakeApiServer api{1};
    FakeHostedAuth hosted;
};
