#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

class AppScope;

// What one synced setting holds locally: its value, its change stamp and the stamp of the last exchange.
struct SettingSyncSnapshot {
    QJsonValue value;
    std::optional<QDateTime> clientUpdatedAt;
    std::optional<QDateTime> syncedAt;

    // Changed locally since the last exchange.
    bool pending() const { return clientUpdatedAt && (!syncedAt || *syncedAt < *clientUpdatedAt); }
};

// One setting exchanged whole with the server under its key.
class SyncedSetting
{
public:
    virtual ~SyncedSetting() = default;
    virtual QString key() const = 0;
    virtual bool merges() const { return false; }
    virtual QCoro::Task<SettingSyncSnapshot> read() const = 0;
    virtual QCoro::Task<> applyRemote(QDateTime clientTime, QDateTime serverTime, QJsonValue value) const = 0;
    virtual QCoro::Task<> stampSynced(QDateTime clientTime) const = 0;
};

// The per-setting exchange with the server. The accounts area installs the real one; until then nothing is
// sent or received and settings stay local.
class SettingSyncService
{
public:
    virtual ~SettingSyncService() = default;
    static SettingSyncService &instance();
    static std::unique_ptr<SettingSyncService> create(AppScope &);

    virtual QCoro::Task<> pull(const SyncedSetting &setting);
    virtual QCoro::Task<> push(const SyncedSetting &setting);
    // Pull, then push; a failed pull skips the push and reaches the caller.
    virtual QCoro::Task<> sync(const SyncedSetting &setting);
};
