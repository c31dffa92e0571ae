/*
 * Checks the data layer of the feedback feature: JSON turned into records, the requests the
 * repository sends, the exceptions that HTTP statuses become, and the id lists kept in the
 * preferences. The fixture points the shared client at a fake API server; a test scripts a reply
 * with answer(), runs the repository's coroutine to its end and reads m_last for the request that
 * arrived. runTask gives the result itself, awaitTask an outcome whose error can be examined by
 * type. The record tests parse plain JSON and need no server.
 */
#include "core/config/preference_store.h"
#include "core/network/http_types.h"
#include "core/network/json_read.h"
#include "core/state/app_scope.h"
#include "features/feedback/data/feedback_repository.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
class FeedbackTest : public ::testing::Test
{
protected:
    void SetUp() override { startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500)); }
    void answer(const QByteArray &method, const QString &path, FakeHttpReply reply)
    {
        // The reply is captured by value because it is sent long after answer() has returned.
        // Later calls for the same method and path take over, which the tests use to go from a 201
        // to a 429 and a 401.
        m_api.replace(method, path, [this, reply](const FakeHttpRequest &r) {
            m_last = r;
            return reply;
        });
    }
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }

    // Members are built in this order and destroyed in reverse, so the data directory is there
    // before the scope and outlives it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeApiServer m_api{1};
    FakeHttpRequest m_last;
};

// Both ends are included: numbered(1, 30) gives "1" to "30". With from above to the list is empty.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}
} // namespace

TEST(FeedbackRecordsTest, DefaultsDatesAndActivity)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // A numeric date and unknown status and type values do not fail the record: they fall back to
    // the current time, "new" and "general". The time can therefore only be checked against a
    // lower bound.
    const FeedbackRecord bare = FeedbackRecords::recordFromJson(QJsonObject{{"id", "t1"}, {"created_at", 0}, {"status", "closed"}, {"type", "other"}});
    EXPECT_EQ(bare.type, "general");
    EXPECT_EQ(bare.status, "new");
    EXPECT_TRUE(bare.message.isEmpty() && bare.context.isEmpty() && !bare.contact && !bare.lastMessageRole && !bare.userUnread);
    EXPECT_GE(bare.createdAt, before);
    EXPECT_EQ(FeedbackRecords::activityTime(bare), bare.createdAt);

    // The last message's time decides the activity even when the admin's answer is later: 10:00
    // wins over 11:00. An unknown role reads as "user", and a comment of blanks is no reply.
    const FeedbackRecord r = FeedbackRecords::recordFromJson(QJsonObject{
        {"id", "t2"}, {"created_at", "2026-03-01T09:00:00Z"}, {"admin_responded_at", "2026-03-01T11:00:00Z"},
        {"last_message_at", "2026-03-01T10:00:00Z"}, {"last_message_role", "staff"}, {"admin_comment", "  "}, {"user_unread", true}});
    EXPECT_EQ(FeedbackRecords::activityTime(r), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(r.lastMessageRole, "user");
    EXPECT_FALSE(FeedbackRecords::hasAdminReply(r));
    FeedbackRecord answered = r;
    answered.adminComment = QStringLiteral(" Fixed ");
    EXPECT_TRUE(FeedbackRecords::hasAdminReply(answered));
    EXPECT_FALSE(FeedbackRecords::seen(r, std::nullopt, QStringLiteral("user")).userUnread);

    // Wrong JSON types are stricter than unknown values: a numeric id or message throws, and one
    // bad entry fails the whole page. A numeric next_before is merely dropped.
    EXPECT_THROW(FeedbackRecords::recordFromJson(QJsonObject{{"id", 5}}), JsonTypeError);
    EXPECT_THROW(FeedbackRecords::recordFromJson(QJsonObject{{"id", "x"}, {"message", 3}}), JsonTypeError);
    EXPECT_THROW(FeedbackRecords::pageFromJson(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "a"}}, 7}}}), JsonTypeError);
    EXPECT_FALSE(FeedbackRecords::pageFromJson(QJsonObject{{"next_before", 12}}).nextBefore);
}

TEST_F(FeedbackTest, SubmissionsCarryTheDeviceIdAndAreRemembered)
{
    answer("POST", "/feedback", FakeHttpReply::json(QJsonObject{{"id", "t9"}, {"deduped", false}}, 201));
    FeedbackRepository repository;
    const auto result = runTask(submitFeedback(repository, prefs(), QString(), {}, "It crashes", "chapter_error"));
    EXPECT_EQ(result.id, "t9");
    const QJsonObject sent = m_last.json().toObject();
    // QJsonObject returns its keys sorted, so this list is exact: the empty contact and context
    // leave no key behind.
    EXPECT_EQ(sent.keys(), (QStringList{"app_version", "device_id", "message", "type"}));
    EXPECT_EQ(sent.value("app_version").toString(), FeedbackRepository::appVersion());
    const QString device = sent.value("device_id").toString();
    EXPECT_FALSE(QUuid::fromString(device).isNull());
    EXPECT_EQ(feedbackDeviceId(prefs()), device); // kept
    EXPECT_EQ(FeedbackIdsStore::localIds(prefs()).load(), QStringList{"t9"});

    // The slash in the id has to be escaped as %2F, or it would split the path into another
    // segment.
    answer("GET", "/feedback/t%2F9/messages", FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}));
    runTask(repository.listMessages("t/9", device));
    EXPECT_EQ(m_last.query.queryItemValue("device_id"), device);
    EXPECT_EQ(m_last.query.queryItemValue("limit"), "100");

    prefs().setString("feedback_device_id", QString());
    EXPECT_NE(feedbackDeviceId(prefs()), device); // an empty stored value is replaced

    answer("POST", "/feedback", FakeHttpReply::json(QJsonObject{}, 429));
    EXPECT_TRUE(awaitTask(repository.submit({}, {}, {}, "m", "general")).errorAs<FeedbackRateLimitedException>());
    // A 401 on a submission stays a general HttpRequestError, while listMine turns the same status
    // into FeedbackUnauthorizedError.
    answer("POST", "/feedback", FakeHttpReply::json(QJsonObject{}, 401));
    EXPECT_TRUE(awaitTask(repository.submit({}, {}, {}, "m", "general")).errorAs<HttpRequestError>());
}

TEST_F(FeedbackTest, ReadsAndTheirErrors)
{
    FeedbackRepository repository;
    answer("GET", "/feedback/mine", FakeHttpReply::json(QJsonObject{{"items", QJsonArray{}}}));
    runTask(repository.listMine(20));
    EXPECT_EQ(m_last.query.toString(), "limit=20");
    // 12:00 at an offset of 7200 seconds is 10:00 UTC, and the cursor is sent in UTC with
    // milliseconds.
    runTask(repository.listMine(20, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::OffsetFromUTC, 7200)));
    EXPECT_EQ(m_last.query.queryItemValue("before", QUrl::FullyDecoded), "2026-03-01T10:00:00.000Z");

    answer("GET", "/feedback/mine", FakeHttpReply::json(QJsonObject{}, 401));
    EXPECT_TRUE(awaitTask(repository.listMine(20)).errorAs<FeedbackUnauthorizedError>());
    answer("GET", "/feedback/gone", FakeHttpReply::json(QJsonObject{}, 404));
    EXPECT_TRUE(awaitTask(repository.getOne("gone", {})).errorAs<FeedbackNotFoundException>());
    answer("GET", "/feedback/broken", FakeHttpReply::json(QJsonObject{}, 500));
    EXPECT_TRUE(awaitTask(repository.getOne("broken", {})).errorAs<HttpRequestError>());
    // errorAs takes the expected type as a template argument, which a table cannot hold, so each
    // status is paired with a function that makes the check.
    for (const auto &[status, check] : QList<QPair<int, std::function<bool(const TaskOutcome<FeedbackMessage> &)>>>{
             {422, [](const auto &o) { return bool(o.template errorAs<FeedbackInvalidException>()); }},
             {429, [](const auto &o) { return bool(o.template errorAs<FeedbackRateLimitedException>()); }},
             {404, [](const auto &o) { return bool(o.template errorAs<FeedbackNotFoundException>()); }}}) {
        answer("POST", "/feedback/t1/messages", FakeHttpReply::json(QJsonObject{}, status));
        EXPECT_TRUE(check(awaitTask(repository.sendMessage("t1", "hello", {})))) << status;
    }
}

TEST_F(FeedbackTest, IdStoresAreCappedMostRecentFirst)
{
    FeedbackIdsStore local = FeedbackIdsStore::localIds(prefs());
    // The list is preset to its full 30 entries, so adding "new" at the front pushes out "30", the
    // oldest.
    prefs().setStringList("feedback_local_ids_v1", numbered(1, 30));
    local.add("new");
    QStringList want = QStringList{"new"} + numbered(1, 29);
    EXPECT_EQ(local.load(), want);
    // An id already stored moves to the front instead of appearing twice, so the size stays 30.
    local.add("3");
    EXPECT_EQ(local.load().first(), "3");
    EXPECT_EQ(local.load().size(), 30);
    EXPECT_EQ(local.load().count("3"), 1);

    FeedbackIdsStore hidden = FeedbackIdsStore::hiddenIds(prefs());
    // One more than the limit of 200 is added; "1" went in first and is the one dropped.
    for (const QString &id : numbered(1, 201))
        hidden.add(id);
    EXPECT_EQ(hidden.load().size(), 200);
    EXPECT_FALSE(hidden.load().contains("1"));
    EXPECT_EQ(loadHiddenFeedbackIds().size(), 200); // the watcher reads the same list

    // With the key gone, neither an empty id nor the removal of an absent one may write the list
    // back.
    prefs().remove("feedback_local_ids_v1");
    local.add(QString());
    local.remove("absent");
    EXPECT_FALSE(prefs().containsKey("feedback_local_ids_v1"));
}
