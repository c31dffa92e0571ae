#pragma once

#include "support/fake_http_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>

// The circles service on a loopback server, with state: circles by id (the detail object as the service
// sends it, summary keys and "members_list"), the user's own member ("me": true, user id `myId`), pending
// requests, invite codes, sparks, reactions, lines and the inbox. `fault` answers instead of the normal route
// when it returns a reply; `delayMs` holds every answer back.
class FakeCircleService
{
public:
    explicit FakeCircleService(FakeHttpServer &server);

    QString myId = QStringLiteral("me");
    QString myNickname = QStringLiteral("Ana");
    qint64 max = 10;
    qint64 sparksPerDay = 3;
    QHash<QString, QJsonObject> circles;
    // Circle ids in the order they were made.
    QStringList order;
    QHash<QString, QJsonArray> requests; // circle id -> [{user_id, nickname, circles, note}]
    QHash<QString, QString> invites;     // code -> circle id
    QJsonObject inbox{{"sparks", QJsonArray{}}, {"now", "2026-01-15T12:00:00.000Z"}};
    std::function<std::optional<FakeHttpReply>(const FakeHttpRequest &)> fault;
    int delayMs = 0;

    // A circle with `members` members (the user among them when `withMe`), `lit` of them lit.
    QJsonObject &addCircle(const QString &id, const QString &name, int members = 3, int lit = 1, bool withMe = true,
                           const QString &mode = QStringLiteral("request"));
    static QJsonObject member(const QString &userId, const QString &nickname, bool lit, const QJsonObject &extra = {});
    // The summary of a circle as lists carry it, with the user's role when a member.
    QJsonObject summary(const QString &id) const;
    bool isMember(const QString &circleId, const QString &userId) const;

private:
    FakeHttpReply answer(const FakeHttpRequest &request);
    FakeHttpReply circleAnswer(const QString &id, const QStringList &rest, const FakeHttpRequest &request);
    QJsonObject preview(const QString &id) const;
    void recount(const QString &id);
};
