/*
 * Runs the paged browse and the search of one source against a scripted repository, then compares
 * the state left behind with the calls the repository recorded. A browse entry asks for page 1 by
 * itself, so the browse tests wait for that request before they go on. The repository's 10 ms
 * pause gives them time to act while a request is still under way.
 */
#include "core/state/app_scope.h"
#include "features/discover/data/discover_repository.h"
#include "features/discover/data/source_browse.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include "source_browse_fake.h"

namespace {

QList<NovelPreview> novels(const QStringList &keys)
{
    QList<NovelPreview> out;
    for (const QString &key : keys)
        out << NovelPreview::fromJson(QJsonObject{{"novel_key", key}, {"title", key.toUpper()}});
    return out;
}

QStringList keysOf(const BrowseState &state)
{
    // Keeps order and repeats, so a novel listed on two pages shows up twice in the comparison.
    QStringList out;
    for (const NovelPreview &novel : state.novels)
        out << novel.novelKey();
    return out;
}

} // namespace

class SourceBrowseTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order: the repository goes first, then the scope, then the
    // data directory. A request still running when a test ends would therefore resume on a dead
    // repository.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    ScriptedDiscoverRepository m_repo;
};

TEST_F(SourceBrowseTest, PagesAppendAndAFailedPageIsAskedAgain)
{
    // "b" is listed on two pages and shown twice; page 3 fails once.
    m_repo.pages = {{1, {true, novels({"a", "b"})}}, {2, {true, novels({"b", "c"})}}, {3, {false, novels({"d"})}}};
    m_repo.failPageOnce = 3;
    auto entry = BrowseNotifier::forSource(m_repo, "src.example");
    // Both conditions are needed: before the scheduled call starts, loading can already be false,
    // and the call count alone is reached before the answer arrives.
    ASSERT_TRUE(waitUntil([&] { return m_repo.browseCalls.size() == 1 && !entry->state().loading; }));
    EXPECT_EQ(BrowseNotifier::forSource(m_repo, "src.example"), entry) << "one entry per id while held";

    // The first call appends page 2. The second gets the scripted failure for page 3, which must
    // keep the four novels and leave nextPage at 3.
    runTask(entry->loadMore());
    runTask(entry->loadMore());
    EXPECT_EQ(keysOf(entry->state()), (QStringList{"a", "b", "b", "c"}));
    EXPECT_EQ(entry->state().error.value_or(""), "page 3 unavailable");
    EXPECT_TRUE(entry->state().hasMore);
    EXPECT_EQ(entry->state().nextPage, 3);

    // Asked again, the error clears as the request starts.
    auto again = entry->loadMore();
    // The task has already run up to the repository's pause, so the state in mid-request can be
    // read before the task is awaited.
    EXPECT_TRUE(entry->state().loading);
    EXPECT_FALSE(entry->state().error);
    runTask(std::move(again));
    EXPECT_EQ(keysOf(entry->state()), (QStringList{"a", "b", "b", "c", "d"}));
    EXPECT_FALSE(entry->state().hasMore);
    // Page 3 said there is no more, so this call must send nothing. The two 3s in the list are the
    // failure and its retry.
    runTask(entry->loadMore());
    EXPECT_EQ(m_repo.browseCalls, (QList<int>{1, 2, 3, 3}));
}

TEST_F(SourceBrowseTest, ConcurrentCallsSendOneRequestAndAnEmptySourceStops)
{
    m_repo.pages = {{1, {false, {}}}};
    auto entry = BrowseNotifier::forSource(m_repo, "empty.example");
    ASSERT_TRUE(waitUntil([&] { return entry->state().loading; })); // the first page's scheduled call
    auto second = entry->loadMore();   // dropped: page 1 is loading
    ASSERT_TRUE(waitUntil([&] { return !entry->state().loading; }));
    runTask(std::move(second));
    runTask(entry->loadMore());
    EXPECT_EQ(m_repo.browseCalls, (QList<int>{1}));
    EXPECT_TRUE(entry->state().novels.isEmpty());
    EXPECT_FALSE(entry->state().hasMore);
    EXPECT_FALSE(entry->state().error);

    // Once nobody holds it, the next visit starts at page 1 again.
    entry.reset();
    auto fresh = BrowseNotifier::forSource(m_repo, "empty.example");
    EXPECT_EQ(fresh->state().nextPage, 1);
    // Its page is awaited to the end: the scripted repository's answer must not outlive the test's repository.
    ASSERT_TRUE(waitUntil([&] { return m_repo.browseCalls.size() == 2 && !fresh->state().loading; }));
}

TEST_F(SourceBrowseTest, SearchTrimsRanksFailsAndDropsLateAnswers)
{
    // The inexact title comes first on purpose: for the query "cat", ranking has to move "Cat"
    // ahead of "Cart Tales".
    m_repo.hits = {NovelSearchResult{"Cart Tales", "https://s/1"}, NovelSearchResult{"Cat", "https://s/2"}};
    auto entry = SourceSearchNotifier::forSource(m_repo, "s.example");
    runTask(entry->search("   "));
    EXPECT_TRUE(m_repo.searchCalls.isEmpty());
    EXPECT_EQ(entry->state().phase, SourceSearchState::Phase::Data);

    runTask(entry->search(" cat "));
    EXPECT_EQ(m_repo.searchCalls, QStringList{"cat"});
    ASSERT_EQ(entry->state().hits.size(), 2);
    EXPECT_EQ(entry->state().hits.first().title, "Cat") << "ranked, not the service's order";
    runTask(entry->search("c"));
    EXPECT_EQ(m_repo.searchCalls.last(), "c") << "one letter is sent";

    // The earlier searches left hits in the state, so the empty list below shows that a failure
    // clears them.
    m_repo.failSearch = true;
    runTask(entry->search("cat"));
    EXPECT_EQ(entry->state().phase, SourceSearchState::Phase::Error);
    EXPECT_EQ(entry->state().error, "search unavailable");
    EXPECT_TRUE(entry->state().hits.isEmpty());
    entry->clear();
    EXPECT_EQ(entry->state().phase, SourceSearchState::Phase::Data);

    // An answer arriving after the entry went changes nothing (and does not crash).
    m_repo.failSearch = false;
    // The search is suspended in the repository's pause when the test lets go of its entry, and
    // running the task delivers the answer afterwards.
    auto late = entry->search("cat");
    entry.reset();
    runTask(std::move(late));
}
