#pragma once

#include "core/state/flight_group.h"
#include "features/cultivation/data/progress_repository.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// The service's last word on the account's progress, for the screens: refreshed when the account changes and
// on request (a failure then keeps the last answer), and changed by combining devices and claiming rewards.
class ProgressRemoteNotifier : public QObject
{
    Q_OBJECT
public:
    static ProgressRemoteNotifier &instance();
    static std::unique_ptr<ProgressRemoteNotifier> create(AppScope &);
    explicit ProgressRemoteNotifier(std::function<HttpClient &()> http);

    // None without an account, for a guest, or before the first answer.
    const std::optional<ProgressRemote> &value() const { return m_value; }
    // The first sync failed with nothing to show.
    bool failed() const { return m_failed; }

    QCoro::Task<> refresh();
    QCoro::Task<> combine(QStringList excludedDevices);
    QCoro::Task<> setExcludedDevices(QStringList excludedDevices);
    // The reward of a rank: the answer becomes the value, granted coins go to the wallet (stored before the
    // answer). A second claim of the same rank while one runs gets that claim's answer. Failures (a guest
    // included) reach the caller.
    QCoro::Task<ProgressClaimResult> claim(int rank);

    // The wallet records granted coins under the rank's fixed key; none until the wallet is there. A claim
    // answers once the record is stored.
    std::function<QCoro::Task<>(qint64 coins, int rank)> recordProgressReward;
    // Tests: the sync run instead of the account's.
    std::function<QCoro::Task<std::optional<ProgressRemote>>(bool combine, std::optional<QStringList> excluded)> runSync;

signals:
    void changed();

private:
    QCoro::Task<std::optional<ProgressRemote>> sync(bool combine, std::optional<QStringList> excluded);

    QCoro::Task<ProgressClaimResult> claimOnce(int rank);

    std::function<HttpClient &()> m_http;
    FlightGroup m_claims;
    std::optional<ProgressRemote> m_value;
    bool m_failed = false;
};
