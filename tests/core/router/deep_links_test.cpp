/*
 * Feeds links to DeepLinkService and checks which location, sign-in message or file request comes
 * out. The fixture replaces the service's surroundings with functions over its own members: what
 * exists in the library, whether a back end is there, and a list of actions put off until after a
 * frame. A link runs through handleUri, which may queue an action; running that action calls
 * onNavigate. The later tests cover duplicates, sign-in links, absent callbacks, files handed over
 * by another start, and the start sequence.
 */
#include "core/deep_links/deep_link_service.h"
#include "core/desktop/host_channels.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

namespace {

// The service is a shared instance, so the constructor sets its hooks anew for each test. They
// capture this and read the members at call time, so a test can change library or backend between
// two links.
class DeepLinks : public ::testing::Test
{
protected:
    DeepLinks()
    {
        auto clock = std::make_unique<FakeClock>();
        clockPtr = clock.get();
        scope.scope().set<Clock>(std::move(clock));
        // Stands in for the wait until the next frame: actions are collected in pending and run
        // when the test says so.
        links.setAfterFrame([this](std::function<void()> action) { pending.append(std::move(action)); });
        links.setNovelExists([this](QString key) -> QCoro::Task<bool> { co_return library.contains(key); });
        links.setBookExists([this](QString key) -> QCoro::Task<bool> { co_return shelf.contains(key); });
        links.setBackendAvailable([this] { return backend; });
        links.onNavigate = [this](const QString &l) { navigated << l; };
        links.onAuthError = [this](const QString &m) { authErrors << m; };
    }
    // Runs one link from start to finish and returns the locations it led to. The list is cleared
    // first, so locations from earlier links do not count; an empty result means no navigation.
    QStringList handle(const QString &link)
    {
        navigated.clear();
        runTask(links.handleUri(link));
        // Taking the list out before running it leaves pending empty, so an action that queues
        // another one does not change the list being walked.
        const auto actions = std::exchange(pending, {});
        for (const auto &a : actions)
            a();
        return navigated;
    }

    // Members are built in the order they are declared, so the scope exists before the service
    // instance is fetched.
    ScopedAppScope scope;
    FakeClock *clockPtr = nullptr;
    DeepLinkService &links = DeepLinkService::instance();
    QList<std::function<void()>> pending;
    // "a/b" holds a slash, to check that a key written as a%2Fb in a link is decoded for the
    // lookup and encoded again in the location.
    QStringList library{"abc", "a/b"};
    QStringList shelf{"b1"};
    bool backend = true;
    QStringList navigated;
    QStringList authErrors;
};

} // namespace

TEST_F(DeepLinks, NovelAndBookLinksBecomeLocations)
{
    // An empty list means that the link is ignored, which differs from "/", the answer for a novel
    // that is not in the library. A reader position that is no number becomes 0 for a novel but -1
    // for a book. listen is kept for books and dropped for novels. Scheme and host match in any
    // case, and encoded characters such as %2F and %26 stay encoded in the location.
    const struct {
        const char *link;
        QStringList expected;
    } cases[] = {
        {"quillnest://novel/abc", {"/novel/abc"}},
        {"quillnest://novel/abc/reader/12?hl=340", {"/novel/abc/reader/12?hl=340"}},
        {"quillnest://novel/abc/reader/x", {"/novel/abc/reader/0"}},
        {"quillnest://novel/abc?listen=1", {"/novel/abc"}},
        {"quillnest://novel/missing", {"/"}},
        {"quillnest://novel", {}},
        {"quillnest://novel/a%2Fb/reader/2", {"/novel/a%2Fb/reader/2"}},
        {"quillnest://book/b1/reader/x", {"/book/b1?idx=-1"}},
        {"quillnest://book/b1?listen=1", {"/book/b1?listen=1"}},
        {"quillnest://book/b1/reader/3?hl=5&listen=1", {"/book/b1?idx=3&hl=5&listen=1"}},
        {"QUILLNEST://STATS", {"/settings/stats"}},
        {"quillnest://circle/AB%2F..", {"/circles/join/AB%2F.."}},
        {"quillnest://circle", {}},
        {"quillnest://rules?d=x%26y", {"/rules/import?d=x%26y"}},
        {"quillnest://rules?d=", {}},
        {"quillnest://elsewhere/abc", {}},
        {"mailto:someone@example.com", {}},
    };
    for (const auto &c : cases) {
        clockPtr->advance(std::chrono::seconds(3)); // past the duplicate window of the case before
        EXPECT_EQ(handle(QString::fromLatin1(c.link)), c.expected) << c.link;
    }
}

TEST_F(DeepLinks, DuplicatesWithinTwoSecondsAreDropped)
{
    LogCapture log;
    EXPECT_EQ(handle("quillnest://novel/abc"), QStringList{"/novel/abc"});
    // One millisecond short of the two seconds, so the link still counts as a repeat.
    clockPtr->advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(handle("quillnest://novel/abc"), QStringList{});
    EXPECT_TRUE(log.lines().contains("[DeepLink] novel dedup skip: quillnest://novel/abc"));
    EXPECT_EQ(handle("quillnest://novel/a%2Fb"), QStringList{"/novel/a%2Fb"}) << "another link is handled";
    // The clock does not move between these two calls, so the second would fall in the window if
    // stats links were checked.
    EXPECT_EQ(handle("quillnest://stats"), QStringList{"/settings/stats"});
    EXPECT_EQ(handle("quillnest://stats"), QStringList{"/settings/stats"}) << "stats links are never duplicates";
}

TEST_F(DeepLinks, SignInLinksAreHandledOnceAndNeverLoggedWhole)
{
    LogCapture log;
    // The error details may follow a # or a ?, and both forms are read. The code otp_expired
    // selects the message about an expired link, and other errors get the general one.
    handle("quillnest://auth/callback#error=access_denied&error_code=otp_expired&secret=s3cret");
    handle("quillnest://auth/callback?error=server_error");
    ASSERT_EQ(authErrors.size(), 2);
    EXPECT_EQ(authErrors[0],
              "This link has expired or was already used. Please request a new one and open it right away.");
    EXPECT_EQ(authErrors[1], "We couldn't complete that link. Please request a new one and try again.");

    QString exchanged;
    // Plays the exchange of a link for a session: it notes the link it was given and returns the
    // user id, which the log line then shows.
    links.setSessionFromLink([&](QString link) -> QCoro::Task<QString> {
        exchanged = link;
        co_return QStringLiteral("user-1");
    });
    handle("quillnest://auth/callback?code=s3cret");
    handle("quillnest://auth/callback?code=s3cret");
    // The exchange gets the whole link, code included, while the log lines below carry it without
    // its query.
    EXPECT_EQ(exchanged, "quillnest://auth/callback?code=s3cret");
    EXPECT_TRUE(log.lines().contains("[DeepLink] getSessionFromUrl ok — userId=user-1"));
    EXPECT_TRUE(log.lines().contains("[DeepLink] dedup skip: quillnest://auth/callback"));
    // Covers the lines from all four links above, the failed one with a secret in its fragment as
    // well as the repeated one. New log lines on this path have to leave out query and fragment
    // too.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();

    // The co_return after the throw is never reached but makes the lambda a coroutine. The
    // exception then comes out when the task is awaited, not at the call that creates it.
    links.setSessionFromLink([](QString) -> QCoro::Task<QString> {
        throw AuthLinkError(QStringLiteral("invalid grant"), QStringLiteral("otp_expired"));
        co_return QString();
    });
    authErrors.clear();
    handle("quillnest://auth/callback?code=other");
    EXPECT_TRUE(log.lines().contains("[DeepLink] getSessionFromUrl failed: invalid grant code=otp_expired"));
    EXPECT_EQ(authErrors.size(), 1);

    // Without a back end even a link that reports an error is dropped, so no message reaches the
    // user.
    backend = false;
    authErrors.clear();
    handle("quillnest://auth/callback?error=x");
    EXPECT_TRUE(authErrors.isEmpty()) << "ignored without the hosted back end";
}

TEST_F(DeepLinks, MissingCallbacksDropLinksAndFailedChecksOpenTheTarget)
{
    LogCapture log;
    // A failing check is not the same as a missing novel: zzz is not in the library and would lead
    // to "/", but when the check throws, the target is opened all the same.
    links.setNovelExists([](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("database closed");
        co_return false;
    });
    EXPECT_EQ(handle("quillnest://novel/zzz"), QStringList{"/novel/zzz"});
    EXPECT_TRUE(log.lines().contains("[DeepLink] novelExists check failed: database closed"));

    // With no navigator and no file handler set, both links are dropped with a log line, and
    // handle() returns without an error.
    links.onNavigate = nullptr;
    handle("quillnest://book/b1");
    handle("file:///tmp/a.epub");
    EXPECT_TRUE(log.lines().contains("[DeepLink] book link but no navigator wired: quillnest://book/b1"));
    EXPECT_TRUE(log.lines().contains("[DeepLink] file uri but no handler wired: file:///tmp/a.epub"));
    QStringList opened;
    // Receives local paths, not links: %20 has become a space and the file scheme is gone. The
    // result holds the number queued, the number skipped and the paths that could not be kept.
    links.onOpenFiles = [&](QStringList paths) -> QCoro::Task<DeepLinkService::OpenedFiles> {
        opened << paths;
        co_return DeepLinkService::OpenedFiles{int(paths.size()), 0, {}};
    };
    handle("file:///tmp/a%20b.epub");
    EXPECT_EQ(opened, QStringList{"/tmp/a b.epub"});
}

// Files a later start hands over are answered once they are taken in (queued and kept), with the counts; not
// before, however long that takes. A file that could not be kept is named by the link it came as, so that its
// sender hands it to the next copy.
TEST_F(DeepLinks, HandedOverFilesAreAnsweredOnceTakenIn)
{
    links.onOpenFiles = [](QStringList paths) -> QCoro::Task<DeepLinkService::OpenedFiles> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50)); // queuing and keeping them takes a while
        // With three paths this reports 3 - 2 = 1 queued, 1 skipped and the second path as not
        // kept. The three numbers add up to the files handed in.
        co_return DeepLinkService::OpenedFiles{int(paths.size()) - 2, 1, {paths[1]}};
    };
    QCborValue answer;
    bool answered = false;
    // The task starts running at once and stops at the sleep. It is held in a variable so the test
    // can look at answered before the event loop lets it finish.
    auto handing = links.handleUris({"file:///tmp/a.epub", "file:///tmp/b%20c.epub", "file:///tmp/c.png"},
                                    [&](const QCborValue &given) {
                                        answer = given;
                                        answered = true;
                                    });
    EXPECT_FALSE(answered);
    runTask(std::move(handing));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.toMap().value(QStringLiteral("queued")).toInteger(), 1);
    EXPECT_EQ(answer.toMap().value(QStringLiteral("skipped")).toInteger(), 1);
    // The handler named the path "/tmp/b c.epub", and the answer gives back the link with %20, as
    // it was handed in. The service has to keep the links beside the paths to translate back.
    EXPECT_EQ(answer.toMap().value(QStringLiteral("unkept")).toArray(), QCborArray({"file:///tmp/b%20c.epub"}));
}

TEST_F(DeepLinks, StartHandlesTheStartLinkThenHandedOverLinks)
{
    // The start link has to be set before start(), which picks it up and queues its navigation.
    HostChannels::instance().setInitialLinkFromArguments({"quillnest://stats"});
    runTask(links.start());
    // The second start must not handle the link again, which is why pending holds one action.
    runTask(links.start());
    ASSERT_EQ(pending.size(), 1) << "started once";
    pending.takeFirst()();
    QCborValue answer;
    HostChannels::instance().receiveLinks({QStringLiteral("quillnest://novel/abc")},
                                          [&](const QCborValue &given) { answer = given; });
    // A fresh QCborValue is undefined, not null, so this passes only if the callback has already
    // run and handed over a null.
    EXPECT_TRUE(answer.isNull()) << "a link that is no file is answered at once";
    // The answer comes first and the link is handled afterwards through the event loop, so its
    // action is in pending once events have been processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(pending.size(), 1);
    pending.takeFirst()();
    // handle() is not used in this test, so navigated is not cleared and shows both locations in
    // order.
    EXPECT_EQ(navigated, (QStringList{"/settings/stats", "/novel/abc"}));
}
