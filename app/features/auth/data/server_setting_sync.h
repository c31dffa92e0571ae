#pragma once

#include "features/auth/domain/setting_sync.h"

#include <QJsonObject>
#include <functional>

class HttpClient;

// One whole setting exchanged with the service at /settings/<key>. The newer change stamp wins (a setting that
// merges gets the server value also when its own is newer); an empty local value never replaces the server's.
class ServerSettingSync : public SettingSyncService
{
public:
    explicit ServerSettingSync(std::function<HttpClient &()> http);

    QCoro::Task<> pull(const SyncedSetting &setting) override;
    QCoro::Task<> push(const SyncedSetting &setting) override;
    QCoro::Task<> sync(const SyncedSetting &setting) override;

private:
    QCoro::Task<> applyRemote(const SyncedSetting &setting, QJsonObject record);

    std::function<HttpClient &()> m_http;
};
