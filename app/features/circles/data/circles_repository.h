#pragma once

#include "features/circles/domain/circle_models.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class HttpClient;

// The one client of the circles service, on the shared API client: no cache, no state, no retries. A refusal
// whose body names a string "detail" becomes a CircleException; other failures pass on unchanged. Circle ids,
// user ids and invite codes go into paths percent-encoded.
class CirclesRepository
{
public:
    explicit CirclesRepository(HttpClient &http) : m_http([&http]() -> HttpClient & { return http; }) {}
    // The client asked for at each call, so the repository can be made before the network is set up.
    explicit CirclesRepository(std::function<HttpClient &()> http) : m_http(std::move(http)) {}

    QCoro::Task<MyCircles> mine();
    QCoro::Task<CircleDetail> create(QString name, QString about, CircleMode mode, QString lang, qint64 maxMembers);
    QCoro::Task<CircleDetail> update(QString circleId, QString name, QString about, CircleMode mode, qint64 maxMembers);
    QCoro::Task<CircleDetail> detail(QString circleId);
    QCoro::Task<CirclePreview> preview(QString circleId);
    QCoro::Task<CirclePreview> invitePreview(QString code);
    // Member when the answer says so, otherwise requested.
    QCoro::Task<CircleStatus> join(QString circleId, std::optional<QString> note = std::nullopt);
    QCoro::Task<> joinByInvite(QString code);
    QCoro::Task<> cancelRequest(QString circleId);
    QCoro::Task<QList<CircleRequest>> requests(QString circleId);
    QCoro::Task<> decide(QString circleId, QString userId, bool accept);
    QCoro::Task<> leave(QString circleId);
    // The new invite code ("" when the answer has none).
    QCoro::Task<QString> rotateInvite(QString circleId);
    QCoro::Task<> setShowTitle(QString circleId, bool show);
    // Sparks left today.
    QCoro::Task<qint64> spark(QString circleId, QString userId, qint64 dayKey);
    QCoro::Task<> removeMember(QString circleId, QString userId, bool ban = false);
    QCoro::Task<> setRole(QString circleId, QString userId, CircleRole role);
    QCoro::Task<> removeLine(QString circleId, QString userId);
    // No word takes the user's answer back.
    QCoro::Task<> react(QString circleId, QString userId, std::optional<LampWord> word);
    QCoro::Task<> putLine(QStringList circleIds, qint64 dayKey, QString text);
    QCoro::Task<QList<CircleSummary>> discover(std::optional<QString> lang, std::optional<QString> query);
    QCoro::Task<CircleInbox> inbox(std::optional<QDateTime> since);

    static QString segment(const QString &text);
    // "since" as the service reads it: UTC with milliseconds and a trailing Z.
    static QString sinceText(const QDateTime &at);

private:
    std::function<HttpClient &()> m_http;
};
