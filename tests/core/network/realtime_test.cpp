#include "core/logging/log.h"
#include "core/network/realtime_client.h"
#include "support/fake_realtime_server.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
class RealtimeTest : public ::testing::Test
{
protected:
    RealtimeOptions options(std::chrono::milliseconds heartbeat = 10s)
    {
        RealtimeOptions o;
        o.endpoint = QUrl(server.endpoint());
        o.apiKey = "public-key";
        o.accessToken = [this] { return token; };
        o.heartbeatInterval = heartbeat;
        o.backoff = {20ms, 40ms};
        o.joinTimeout = 2s;
        o.maxMessageBytes = 4096;
        return o;
    }
    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }

    FakeRealtimeServer server;
    QString token = "session-token";
    LogCapture log;
};

struct Seen {
    QList<RealtimeChange> inserts, deletes;
};

RealtimeChannel *commentsChannel(RealtimeClient &client, Seen &seen, const QString &name = "comments:k:4")
{
    RealtimeChannel *c = client.channel(name);
    c->onInsert("comments", QString("novel_key"), "k", [&seen](const RealtimeChange &ch) { seen.inserts.append(ch); })
        .onDelete("comments", [&seen](const RealtimeChange &ch) { seen.deletes.append(ch); });
    c->subscribe();
    return c;
}
} // namespace

TEST_F(RealtimeTest, JoinsWithTableEventsAndFilterThenDeliversRowsOfItsTopic)
{
    RealtimeClient client(options());
    Seen seen;
    RealtimeChannel *c = commentsChannel(client, seen);
    ASSERT_TRUE(waitFor([&] { return c->state() == RealtimeChannel::State::Joined; }));
    EXPECT_TRUE(server.lastQuery().contains("apikey=public-key"));
    EXPECT_TRUE(server.lastQuery().contains("vsn=1.0.0"));

    const auto joins = server.received("phx_join");
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins[0].topic, "realtime:comments:k:4");
    EXPECT_EQ(joins[0].payload.value("access_token").toString(), "session-token");
    const QJsonArray changes = joins[0].payload.value("config").toObject().value("postgres_changes").toArray();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].toObject(), (QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "comments"},
                                                  {"filter", "novel_key=eq.k"}}));
    EXPECT_EQ(changes[1].toObject(),
              (QJsonObject{{"event", "DELETE"}, {"schema", "public"}, {"table", "comments"}}));

    server.sendChange("realtime:comments:k:4", "INSERT", "comments", {{"id", "c1"}});
    server.sendChange("realtime:comments:k:4", "DELETE", "comments", {}, {{"id", "c0"}});
    server.sendChange("realtime:comments:other", "INSERT", "comments", {{"id", "x"}}); // nobody joined it
    server.sendRaw("not json");
    ASSERT_TRUE(waitFor([&] { return !seen.deletes.isEmpty(); }));
    ASSERT_EQ(seen.inserts.size(), 1);
    EXPECT_EQ(seen.inserts[0].record.value("id").toString(), "c1");
    EXPECT_EQ(seen.deletes[0].type, "DELETE");
    EXPECT_EQ(seen.deletes[0].oldRecord.value("id").toString(), "c0");
}

TEST_F(RealtimeTest, LeavingSendsTheJoinRefAndTheLastChannelClosesTheSocket)
{
    RealtimeClient client(options());
    Seen a, b;
    RealtimeChannel *first = commentsChannel(client, a);
    RealtimeChannel *second = commentsChannel(client, b, "comments:all");
    ASSERT_TRUE(waitFor([&] { return server.joinedTopics().size() == 2; }));
    const QString joinRef = server.received("phx_join")[0].joinRef;

    client.removeChannel(first);
    ASSERT_TRUE(waitFor([&] { return server.received("phx_leave").size() == 1; }));
    EXPECT_EQ(server.received("phx_leave")[0].topic, "realtime:comments:k:4");
    EXPECT_EQ(server.received("phx_leave")[0].joinRef, joinRef);
    EXPECT_TRUE(client.isConnected());
    server.sendChange("realtime:comments:k:4", "INSERT", "comments", {{"id", "late"}});
    server.sendChange("realtime:comments:all", "INSERT", "comments", {{"id", "c2"}});
    ASSERT_TRUE(waitFor([&] { return b.inserts.size() == 1; }));
    EXPECT_TRUE(a.inserts.isEmpty());

    client.removeChannel(second);
    client.removeChannel(second); // already gone: nothing
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client.channels().isEmpty());
}

TEST_F(RealtimeTest, ADroppedConnectionReconnectsAfterBackoffAndJoinsAgain)
{
    RealtimeClient client(options());
    Seen seen;
    RealtimeChannel *c = commentsChannel(client, seen);
    ASSERT_TRUE(waitFor([&] { return c->state() == RealtimeChannel::State::Joined; }));

    server.dropClients();
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 2 && c->state() == RealtimeChannel::State::Joined; }));
    EXPECT_EQ(server.received("phx_join").size(), 2);
    EXPECT_TRUE(log.contains("[realtime] connection lost; reconnecting in 20 ms"));
    server.sendChange("realtime:comments:k:4", "INSERT", "comments", {{"id", "after"}});
    ASSERT_TRUE(waitFor([&] { return seen.inserts.size() == 1; }));
}

TEST_F(RealtimeTest, HeartbeatsGoOutAndAnUnansweredOneReconnects)
{
    RealtimeClient client(options(150ms));
    Seen seen;
    RealtimeChannel *c = commentsChannel(client, seen);
    ASSERT_TRUE(waitFor([&] { return server.received("heartbeat").size() >= 2; }));
    EXPECT_EQ(server.received("heartbeat")[0].topic, "phoenix");
    EXPECT_EQ(server.connectionCount(), 1);

    server.setAnswerHeartbeats(false);
    ASSERT_TRUE(waitFor([&] { return server.connectionCount() == 2 && c->state() == RealtimeChannel::State::Joined; }));
    EXPECT_TRUE(log.contains("[realtime] heartbeat timed out"));
}

TEST_F(RealtimeTest, ARefusedJoinIsRetriedAndAnOversizedMessageIsDropped)
{
    server.setRefuseTopic("realtime:comments:k:4");
    RealtimeClient client(options());
    Seen seen;
    RealtimeChannel *c = commentsChannel(client, seen);
    QSignalSpy errors(c, &RealtimeChannel::errored);
    ASSERT_TRUE(errors.wait(kPatienceMs));
    EXPECT_EQ(errors[0][0].toString(), "join refused: refused");
    server.setRefuseTopic(QString());
    ASSERT_TRUE(waitFor([&] { return c->state() == RealtimeChannel::State::Joined; }));

    server.sendChange("realtime:comments:k:4", "INSERT", "comments", {{"id", "big"}, {"comment", QString(5000, 'x')}});
    server.sendChange("realtime:comments:k:4", "INSERT", "comments", {{"id", "small"}});
    ASSERT_TRUE(waitFor([&] { return seen.inserts.size() == 1; }));
    EXPECT_EQ(seen.inserts[0].record.value("id").toString(), "small");
    EXPECT_TRUE(log.contains("[realtime] dropped a message of more than 4096 bytes"));
}

TEST(RealtimeEndpoint, FollowsTheProjectAddress)
{
    EXPECT_EQ(RealtimeClient::endpointFor(QUrl("https://p.example/")).toString(),
              "wss://p.example/realtime/v1/websocket");
    EXPECT_EQ(RealtimeClient::endpointFor(QUrl("http://127.0.0.1:9")).toString(),
              "ws://127.0.0.1:9/realtime/v1/websocket");
}
