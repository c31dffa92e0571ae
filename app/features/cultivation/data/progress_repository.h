#pragma once

#include "features/cultivation/data/leaderboard_page.h"
#include "features/stats/data/stats_repository.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>

class HttpClient;

struct ProgressReward {
    qint64 rank = 0;
    qint64 coins = 0;
    bool claimed = false;
    bool eligible = false;
};

struct RemoteProgressDay {
    QString deviceId;
    qint64 dayKey = 0;
    qint64 xp = 0;
    qint64 qualifiedWords = 0;
    bool backfilled = false;
};

struct RemoteCredit {
    QString novelKey;
    qint64 idx = 0;
    qint64 creditedWords = 0;
};

// The service's answer to a sync or a claim: its verified standing, the rank rewards, what is combined, and the
// other devices' rows to merge (none when it sent none).
struct ProgressRemote {
    qint64 verifiedRank = 1;
    std::optional<qint64> verifiedXp;
    QList<ProgressReward> rewards;
    std::optional<qint64> combinedThrough;
    QStringList excludedDevices;
    std::optional<QList<RemoteProgressDay>> otherDays;
    std::optional<QList<RemoteCredit>> credits;
    std::optional<QString> cursor;
};

struct ProgressClaimResult {
    ProgressRemote progress;
    qint64 coinsGranted = 0;
};

// One sync request: the device descriptor, the rows to push (already in their wire form; empty ones are left
// out here), the state row's community settings and what the run changes.
struct ProgressSyncArgs {
    QJsonObject device;
    QJsonArray days;
    QJsonArray credits;
    bool hideInCommunity = false;
    qint64 equippedTitle = 0;
    bool combine = false;
    std::optional<QStringList> excludedDevices;
    std::optional<QString> since;
    bool restore = false;
};

// The progress endpoints: POST /progress/sync, POST /progress/rewards/{rank}/claim and GET
// /progress/leaderboard. A 403 becomes
// ProgressGuestException; answers are read strictly (a present field of the wrong type fails the whole).
class ProgressRepository
{
public:
    explicit ProgressRepository(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

    QCoro::Task<ProgressRemote> sync(ProgressSyncArgs args);
    QCoro::Task<ProgressClaimResult> claim(int rank);
    // One board, its first 100 places.
    QCoro::Task<LeaderboardPage> leaderboard(LeaderboardBoard board);

    static QJsonObject syncBody(const ProgressSyncArgs &args);
    static ProgressRemote parseRemote(const QJsonObject &answer);
    static ProgressClaimResult parseClaim(const QJsonObject &answer);

private:
    std::function<HttpClient &()> m_http;
};
