/*
 * Drives a MyFeedbackList against an in-memory repository, once signed in with cursor pages and
 * once signed out with single threads looked up by id. Each test fills the service's pages or
 * threads, runs the list's tasks to their end and then reads the list's state. The hidden and
 * local ids live in the same preference store that the list was given, so a test can seed them
 * before a refresh and read them back after it.
 */
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "features/feedback/data/my_feedback_list.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {
const QDateTime kBase(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// A larger minutesAgo makes an older record: 30 gives 11:30 against the base of 12:00.
FeedbackRecord thread(const QString &id, int minutesAgo)
{
    FeedbackRecord r;
    r.id = id;
    r.createdAt = kBase.addSecs(-60 * minutesAgo);
    return r;
}

// The service as the list sees it: pages by cursor, or nobody signed in with single threads by id.
class ScriptedFeedback : public FeedbackRepository
{
public:
    QList<FeedbackPage> pages; // first, then each next
    bool signedOut = false;
    QHash<QString, FeedbackRecord> threads;
    QStringList asked;

    QCoro::Task<FeedbackPage> listMine(int, std::optional<QDateTime> before) override
    {
        if (signedOut)
            throw FeedbackUnauthorizedError();
        // Any cursor selects the second page, whatever its date. A missing page comes back as a
        // default-constructed one, because QList::value does not fail on a bad index.
        const int index = before ? 1 : 0;
        FeedbackPage page = pages.value(index);
        co_return page;
    }
    QCoro::Task<FeedbackRecord> getOne(QString id, QString device) override
    {
        asked << id + "@" + (device.isEmpty() ? "none" : "device");
        // A lost connection and an unknown id must fail with different exceptions, since the list
        // forgets an id only for the latter.
        if (id == "offline")
            throw std::runtime_error("no connection");
        if (!threads.contains(id))
            throw FeedbackNotFoundException();
        FeedbackRecord r = threads.value(id);
        co_return r;
    }
};

QStringList ids(const MyFeedbackList &list)
{
    QStringList out;
    for (const FeedbackRecord &r : list.state()->items)
        out << r.id;
    return out;
}

// Records run from newest to oldest, a minute apart: a0 is at 12:00 and a19 at 11:41.
QList<FeedbackRecord> threads(int count, const char *prefix)
{
    QList<FeedbackRecord> out;
    for (int i = 0; i < count; ++i)
        out << thread(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i), i);
    return out;
}

struct MyFeedbackListTest : ::testing::Test {
    // Construction follows this order: prefs is taken from AppScope once scope exists, and list
    // comes last because it needs service and prefs.
    TempDataDir data;
    ScopedAppScope scope;
    PreferenceStore &prefs = AppScope::instance().prefs();
    ScriptedFeedback service;
    MyFeedbackList list{service, prefs};
};
} // namespace

TEST_F(MyFeedbackListTest, FullPagesHaveMoreAndHiddenThreadsStayOut)
{
    FeedbackIdsStore::hiddenIds(prefs).add("a3");
    // mid(18) leaves just a18 of the nineteen, so the second page brings two records, a18 again
    // and the new b0.
    service.pages = {FeedbackPage{threads(20, "a"), kBase.addDays(-1)}, FeedbackPage{threads(19, "a").mid(18) + threads(1, "b"), kBase.addDays(-2)}};
    runTask(list.refresh());
    EXPECT_EQ(list.state()->items.size(), 19);
    EXPECT_TRUE(list.state()->hasMore); // 20 came, one of them hidden
    runTask(list.loadMore());
    EXPECT_EQ(list.state()->items.size(), 20); // "a18" again is shown once
    EXPECT_FALSE(list.state()->hasMore);       // 2 < 20

    service.pages = {FeedbackPage{threads(19, "a"), kBase.addDays(-1)}};
    runTask(list.refresh());
    EXPECT_FALSE(list.state()->hasMore);

    // a3 is still hidden, so index 5 holds a6 (a0, a1, a2, a4, a5, a6). The copy is kept because
    // unhide needs the whole record after the list has dropped it.
    const FeedbackRecord old = list.state()->items.at(5);
    runTask(list.hide(old.id));
    EXPECT_FALSE(ids(list).contains(old.id));
    FeedbackRecord seen = list.state()->items.at(0);
    seen.status = "resolved";
    list.upsert(seen);
    list.upsert(old); // hidden: nothing
    // An upsert replaces a row that is already listed; it does not add an unknown thread.
    list.upsert(thread("elsewhere", 0));
    EXPECT_EQ(list.state()->items.at(0).status, "resolved");
    EXPECT_FALSE(ids(list).contains("elsewhere"));
    runTask(list.unhide(old));
    EXPECT_EQ(list.state()->items.at(5).id, old.id); // back in its place by activity
}

TEST_F(MyFeedbackListTest, SignedOutShowsThisInstallationsThreads)
{
    service.signedOut = true;
    EXPECT_TRUE(awaitTask(list.refresh()).errorAs<FeedbackUnauthorizedError>()); // nothing sent from here

    for (const char *id : {"t1", "gone", "t3"})
        FeedbackIdsStore::localIds(prefs).add(id);
    service.threads = {{"t1", thread("t1", 30)}, {"t3", thread("t3", 5)}};
    runTask(list.refresh());
    EXPECT_EQ(ids(list), (QStringList{"t3", "t1"}));
    EXPECT_FALSE(list.state()->hasMore);
    EXPECT_EQ(FeedbackIdsStore::localIds(prefs).load(), (QStringList{"t3", "t1"})); // the 404 is forgotten
    EXPECT_TRUE(service.asked.first().endsWith("@device"));

    // Replaces the remembered ids with one whose lookup fails for want of a connection. With
    // nothing to show, the refresh reports the sign-in error instead of an empty list.
    prefs.setStringList("feedback_local_ids_v1", {"offline"});
    EXPECT_TRUE(awaitTask(list.refresh()).errorAs<FeedbackUnauthorizedError>());
}
