/*
 * Checks the order in which AudiobookPartFetcher downloads the missing parts of books, and when it
 * waits, skips or gives up. The fetcher reaches parts, network state and time only through the
 * functions and clock in its deps, and FakeParts supplies these from memory. A test queues a book
 * with ensure, lets the event loop run, and compares the log of fetches with the state from
 * fetchOf. To act in the middle of a download it sets holdNext before the fetch and emits release
 * afterwards.
 */
#include "core/network/http_types.h"
#include "core/platform/signal_wait.h"
#include "features/audiobooks/presentation/audiobook_part_fetcher.h"
#include "l10n/app_localizations.h"
#include "support/fake_clock.h"
#include "support/wait_until.h"

#include <QTest>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {

// Books of parts in memory: a fetch marks its part present, unless it is told to fail or to wait.
class FakeParts : public QObject
{
    Q_OBJECT
public:
    // One flag for each part of a book, by book key; a successful fetch sets its flag, which takes
    // the part off the missing list.
    QHash<QString, QList<bool>> present;
    // By book key and part index. A part without an entry yields an empty function, which tests as
    // false and lets the fetch succeed.
    QHash<QString, QHash<int, std::function<void()>>> failures;  // throws
    // Attempts in the order they began, including those that then fail or are cancelled.
    QList<QPair<QString, int>> fetched;
    // Works for one fetch: the fetch that sees it clears it and waits for release, and later ones
    // run through.
    bool holdNext = false;
    bool holding = false;

    // Replaces a book already held under the key, so a test can hand the fetcher fresh work for a
    // book it has completed. The listed parts must be below total.
    void add(const QString &key, int total, QList<int> presentParts = {})
    {
        QList<bool> parts(total, false);
        for (int i : presentParts)
            parts[i] = true;
        present.insert(key, parts);
    }
    AudiobookFetcherDeps deps(Clock *clock, bool *offWifi)
    {
        AudiobookFetcherDeps d;
        // Works the list out from the flags on each call. An unknown key gives a total of 0 and
        // nothing missing.
        d.missing = [this](QString key) -> QCoro::Task<AudioMissingParts> {
            AudioMissingParts m;
            const QList<bool> parts = present.value(key);
            m.total = int(parts.size());
            for (int i = 0; i < parts.size(); ++i)
                if (!parts[i])
                    m.missing.append(i);
            co_return m;
        };
        d.fetch = [this](QString key, int index, CancelToken *token,
                         std::function<void(qint64, qint64)> onBytes) -> QCoro::Task<> {
            fetched.append({key, index});
            // Reports half the part before any hold, so a held fetch shows a fraction of 0.5.
            onBytes(50, 100);
            if (std::exchange(holdNext, false)) {
                holding = true;
                auto released = nextSignalOrGone(this, &FakeParts::release);
                // False means this object was destroyed during the wait; throwing here keeps the
                // lines below from touching its members.
                if (!co_await released)
                    throw std::runtime_error("the fake went");
                holding = false;
            }
            // Checked after the hold, so a stop made during the wait ends the fetch as cancelled,
            // before the part is marked present.
            if (token->isCancelled())
                throw HttpRequestError(HttpErrorKind::Cancelled, {}, std::nullopt, QStringLiteral("cancelled"));
            if (const auto fail = failures.value(key).value(index))
                fail();
            present[key][index] = true;
        };
        // Reads through the pointer on each call, so a test can change the network under a running
        // fetcher.
        d.offWifi = [offWifi] { return *offWifi; };
        d.clock = clock;
        return d;
    }
    QList<int> fetchedOf(const QString &key) const
    {
        QList<int> list;
        for (const auto &[k, i] : fetched)
            if (k == key)
                list.append(i);
        return list;
    }

signals:
    void release();
};

// Runs the event loop for 20 ms so that queued coroutine steps and signals can proceed.
void settle() { QTest::qWait(20); }

const QString kA = QStringLiteral("local-aaaa");
const QString kB = QStringLiteral("local-bbbb");

}  // namespace

TEST(PartFetcher, ServesFromTheStartPartThenWrapsRound)
{
    FakeClock clock;
    bool offWifi = false;
    FakeParts parts;
    parts.add(kA, 12);
    AudiobookPartFetcher fetcher(parts.deps(&clock, &offWifi));
    fetcher.ensure(kA, 6);
    settle();
    settleUntil([&] { return parts.fetchedOf(kA) == (QList<int>{6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}); });
    EXPECT_EQ(parts.fetchedOf(kA), (QList<int>{6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(fetcher.fetchOf(kA));  // complete: no entry
    EXPECT_FALSE(fetcher.running());
}

TEST(PartFetcher, FollowingAndASecondBookTakeEffectAfterThePartInFlight)
{
    FakeClock clock;
    bool offWifi = false;
    FakeParts parts;
    parts.add(kA, 12);
    parts.add(kB, 2);
    AudiobookPartFetcher fetcher(parts.deps(&clock, &offWifi));
    parts.holdNext = true;
    fetcher.ensure(kA, 2);
    settle();
    settleUntil([&] { return parts.holding; });
    ASSERT_TRUE(parts.holding);
    EXPECT_EQ(fetcher.fetchOf(kA), (AudiobookFetch{0, 12, 0.5, std::nullopt}));
    // Moves the start for the book being served. Part 2 is in flight and still finishes; the next
    // fetches are 9 and 10 instead of 3 and 4.
    fetcher.follow(kA, 9);
    fetcher.follow(kB, 1);  // not queued: nothing
    emit parts.release();
    settle();
    settleUntil([&] { return parts.fetchedOf(kA).mid(0, 3) == (QList<int>{2, 9, 10}); });
    EXPECT_EQ(parts.fetchedOf(kA).mid(0, 3), (QList<int>{2, 9, 10}));
    EXPECT_TRUE(parts.fetchedOf(kB).isEmpty());

    // A second book ensured during a part: served to its end once that part is in, then the first again.
    parts.fetched.clear();
    // Puts four missing parts in place of the twelve, so the same key has work again and the order
    // of both books can be compared in full.
    parts.add(kA, 4);
    parts.holdNext = true;
    fetcher.ensure(kA);
    settle();
    fetcher.ensure(kB);
    emit parts.release();
    settle();
    settleUntil([&] { return parts.fetched == (QList<QPair<QString, int>>{{kA, 0}, {kB, 0}, {kB, 1}, {kA, 1}, {kA, 2}, {kA, 3}}); });
    EXPECT_EQ(parts.fetched, (QList<QPair<QString, int>>{{kA, 0}, {kB, 0}, {kB, 1}, {kA, 1}, {kA, 2}, {kA, 3}}));
}

TEST(PartFetcher, WaitsForWifiAndForTheNetwork)
{
    FakeClock clock;
    bool offWifi = true;
    FakeParts parts;
    parts.add(kA, 12, {0, 1, 2});
    AudiobookPartFetcher fetcher(parts.deps(&clock, &offWifi));
    // Three parts are present, so the entry reads 3 of 12 and waits without a single fetch being
    // tried.
    fetcher.ensure(kA);
    settle();
    settleUntil([&] { return fetcher.fetchOf(kA) == (AudiobookFetch{3, 12, 0.0, AudiobookFetchWait::wifi}); });
    EXPECT_EQ(fetcher.fetchOf(kA), (AudiobookFetch{3, 12, 0.0, AudiobookFetchWait::wifi}));
    EXPECT_EQ(audiobookFetchLabel(AppLocalizations::of(), *fetcher.fetchOf(kA)),
              QStringLiteral("3 of 12 sections downloaded · the rest on an unmetered network"));
    clock.advance(std::chrono::minutes(10));  // no timer for Wi-Fi
    fetcher.networkChanged();                 // still off Wi-Fi
    settle();
    EXPECT_TRUE(parts.fetched.isEmpty());

    // On Wi-Fi the next change starts it; a server failure then waits for the network.
    offWifi = false;
    parts.failures[kA][3] = [] {
        throw HttpRequestError(HttpErrorKind::Other, {}, std::nullopt, QStringLiteral("HTTP 503"));
    };
    fetcher.networkChanged();
    settle();
    settleUntil([&] { return parts.fetchedOf(kA) == (QList<int>{3}); });
    EXPECT_EQ(parts.fetchedOf(kA), (QList<int>{3}));
    // The half part reported before the failure is dropped: the fraction is back at 0.0 and the
    // count stays at 3.
    EXPECT_EQ(fetcher.fetchOf(kA), (AudiobookFetch{3, 12, 0.0, AudiobookFetchWait::network}));
    EXPECT_EQ(audiobookFetchLabel(AppLocalizations::of(), *fetcher.fetchOf(kA)),
              QStringLiteral("3 of 12 sections downloaded · the rest when you’re back online"));
    parts.failures.clear();
    // The two advances enclose the retry at 120 s: nothing more at 119, and the fetches resume one
    // second later with no network change reported.
    clock.advance(std::chrono::seconds(119));
    settle();
    settleUntil([&] { return parts.fetchedOf(kA).size() == 1; });
    EXPECT_EQ(parts.fetchedOf(kA).size(), 1);
    clock.advance(std::chrono::seconds(1));
    settle();
    settleUntil([&] { return parts.fetchedOf(kA).size() == 10; });
    // One failed try at part 3, then the nine parts 3 to 11.
    EXPECT_EQ(parts.fetchedOf(kA).size(), 10);
    EXPECT_FALSE(fetcher.fetchOf(kA));
}

TEST(PartFetcher, UnusablePartsAreSkippedAndOtherFailuresGiveUp)
{
    FakeClock clock;
    bool offWifi = false;
    FakeParts parts;
    parts.add(kA, 3);
    // A part that cannot be used does not stop the book: part 2 is still fetched, and the entry
    // goes away though part 1 is still missing.
    parts.failures[kA][1] = [] { throw AudiobookUnreadableError(QStringLiteral("part 2 is not MP3")); };
    AudiobookPartFetcher fetcher(parts.deps(&clock, &offWifi));
    fetcher.ensure(kA);
    settle();
    settleUntil([&] { return parts.fetchedOf(kA) == (QList<int>{0, 1, 2}); });
    EXPECT_EQ(parts.fetchedOf(kA), (QList<int>{0, 1, 2}));
    EXPECT_FALSE(fetcher.fetchOf(kA));
    fetcher.ensure(kA);  // skipped for the run
    settle();
    settleUntil([&] { return parts.fetchedOf(kA).size() == 3; });
    EXPECT_EQ(parts.fetchedOf(kA).size(), 3);

    parts.add(kB, 3);
    // Neither a network failure nor an unusable part, so the book is dropped at once: parts 1 and
    // 2 are not tried and no waiting entry stays.
    parts.failures[kB][0] = [] { throw std::runtime_error("disk full"); };
    fetcher.ensure(kB);
    settle();
    settleUntil([&] { return parts.fetchedOf(kB) == (QList<int>{0}); });
    EXPECT_EQ(parts.fetchedOf(kB), (QList<int>{0}));
    EXPECT_FALSE(fetcher.fetchOf(kB));

    // Stopping a book in flight cancels its part.
    parts.failures.clear();
    parts.holdNext = true;
    // Having been given up does not bar the book from being ensured again; it starts over at part
    // 0.
    fetcher.ensure(kB);
    settle();
    fetcher.stop(kB);
    emit parts.release();
    settle();
    settleUntil([&] { return !(fetcher.fetchOf(kB)); });
    EXPECT_FALSE(fetcher.fetchOf(kB));
    // The earlier failed try and the cancelled one; no further part is started after the stop.
    EXPECT_EQ(parts.fetchedOf(kB).size(), 2);
}

TEST(PartFetcher, ProgressAndLabel)
{
    // The part in flight counts by its fraction: (3 + 0.5) / 12.
    EXPECT_NEAR((AudiobookFetch{3, 12, 0.5, std::nullopt}.progress()), 3.5 / 12, 1e-12);
    // A book with no parts gives 0.0 and not the result of dividing by zero.
    EXPECT_EQ((AudiobookFetch{0, 0, 0.0, std::nullopt}.progress()), 0.0);
    // The label counts whole parts only; the 0.3 of the part in flight does not show.
    EXPECT_EQ(audiobookFetchLabel(AppLocalizations::of(), {2, 5, 0.3, std::nullopt}),
              QStringLiteral("Downloading in the background · 2 of 5 sections"));
}

#include "audiobook_part_fetcher_test.moc"
