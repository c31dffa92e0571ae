// The library exchange with the sync service: what a pull writes, what a push sends, and that a dropped
// connection or a malformed answer leaves the local library as it was.

#include "sync_fixture.h"
#include "core/network/json_read.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/data/sync_wire.h"
#include "support/wait_until.h"

namespace {

QJsonObject entry(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    QJsonObject out;
    for (const auto &[key, value] : members)
        out.insert(key, value);
    return out;
}

} // namespace

TEST_F(SyncTest, AnEmptyAnswerChangesNothingAndATombstoneDropsEvenAFreshlyChangedNovel)
{
    addNovel("keep");
    addNovel("gone");
    // The local change is stamped now and the tombstone below carries no stamp, so the deletion
    // wins without any comparison of times.
    exec("UPDATE novels SET custom_title = 'Mine', custom_updated_at = ? WHERE novel_key = 'gone'", {secs(0)});
    setPlace("keep", 3, 0.5, secs(-10), secs(-10));
    runTask(sync->applySyncResponse(QJsonObject{}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM novels"), "2");
    EXPECT_EQ(value("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'keep'"), "3");
    EXPECT_TRUE(log.contains("response: library=0 (upsert=0 tombstone=0) progress=0 highlights=0 bookmarks=0"));

    runTask(sync->applySyncResponse(QJsonObject{{"library", QJsonArray{entry({{"novel_key", "gone"}, {"deleted", true}})}}}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM novels WHERE novel_key = 'gone'"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM novels WHERE novel_key = 'keep'"), "1");
}

TEST_F(SyncTest, APulledNovelIsAddedOrUpdatedWithoutLosingWhatTheAnswerLeavesBlank)
{
    addNovel("old", 10);
    exec("UPDATE novels SET custom_title = 'My name', tags = '[\"a\"]' WHERE novel_key = 'old'");
    // In the known novel a title of two spaces is ignored and the filled author replaces the old
    // one. The tags come down to x, because text is trimmed while the empty string and the number
    // 3 are dropped. custom_title isn't in the answer, so it stays. The bare string and the row
    // with an empty key are skipped without failing the pull.
    const QJsonObject answer{{"library", QJsonArray{
        entry({{"novel_key", "old"}, {"title", "  "}, {"author", "New Author"}, {"tags", QJsonArray{" x ", "", 3}}}),
        entry({{"novel_key", "new"}, {"title", " Fresh "}, {"chapter_count", 7}, {"added_at", "2026-01-05T10:00:00Z"}}),
        "not an object",
        entry({{"novel_key", ""}, {"title", "no key"}})}}};
    runTask(sync->applySyncResponse(answer));
    EXPECT_EQ(value("SELECT title || '|' || author || '|' || custom_title || '|' || tags FROM novels WHERE novel_key = 'old'"),
              "Title of old|New Author|My name|[\"x\"]");
    // A novel first seen in a pull starts with an empty badge although it has 7 chapters, gets
    // ongoing as its status when none is sent, and stores added_at as epoch seconds.
    EXPECT_EQ(value("SELECT title || '|' || chapter_count || '|' || new_chapter_count || '|' || status || '|' || added_at "
                    "FROM novels WHERE novel_key = 'new'"),
              "Fresh|7|0|ongoing|" + QString::number(QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC).toSecsSinceEpoch()));
    EXPECT_EQ(value("SELECT COUNT(*) FROM novels"), "2");
}

TEST_F(SyncTest, OnlyALargerIntegerChapterCountRaisesTheCountTheBadgeAndOneNotice)
{
    struct Case {
        QJsonValue count;
        QString stored; // chapter_count|new_chapter_count
        int notices;
    };
    // The stored count is 10 in each case. 12 is a whole number above it, so the count becomes 12,
    // the badge 12 - 10 = 2, and one notice is written. 8 is lower, the text "12" is no number and
    // 12.5 is not whole, so these change nothing.
    const QList<Case> cases{{12, "12|2", 1}, {8, "10|0", 0}, {"12", "10|0", 0}, {12.5, "10|0", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(JsonRead::textOf(c.count).toStdString());
        exec("DELETE FROM novels");
        exec("DELETE FROM notifications");
        addNovel("grow", 10);
        runTask(sync->applySyncResponse(QJsonObject{{"library", QJsonArray{entry({{"novel_key", "grow"}, {"chapter_count", c.count}})}}}));
        EXPECT_EQ(value("SELECT chapter_count || '|' || new_chapter_count FROM novels WHERE novel_key = 'grow'"), c.stored);
        EXPECT_EQ(value("SELECT COUNT(*) FROM notifications"), QString::number(c.notices));
    }
}

TEST_F(SyncTest, AFinishedNovelThatGrewCatchesUpSilently)
{
    // The plain status is ongoing; it is custom_status that marks the novel as finished. No
    // progress row exists yet, so the one checked below is made by the apply.
    addNovel("done", 10, "ongoing", sqlText("completed"));
    runTask(sync->applySyncResponse(QJsonObject{{"library", QJsonArray{entry({{"novel_key", "done"}, {"chapter_count", 12}})}}}));
    EXPECT_EQ(value("SELECT chapter_count FROM novels WHERE novel_key = 'done'"), "12");
    // Chapter indexes start at 0, so catching up with 12 chapters puts the place at 11.
    EXPECT_EQ(value("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'done'"), "11");
    EXPECT_EQ(value("SELECT COUNT(*) FROM notifications"), "0");
    EXPECT_TRUE(log.contains("done: +2 chapters on a finished novel — catching up silently"));
}

TEST_F(SyncTest, APulledPositionIsAppliedOnlyWhereNothingNewerOrUnsentIsHere)
{
    struct Case {
        const char *name;
        std::function<void()> local;
        double serverScroll;
        QString expected;  // chapter|scroll after the pull
        // An applied row shows 1, which is wire(1) - wire(0). NULL means still unsent, as SQL
        // arithmetic with NULL gives NULL, and 0 is the untouched row of the newer local write.
        QString syncedGap; // synced_at - client_updated_at after the pull
    };
    // Two things protect a local row: a newer client_updated_at, or a synced_at of NULL with a
    // differing position, even if that write is 60 seconds older than the pulled one. The fourth
    // case is unsent too, but its chapter is the same and 0.40005 - 0.4 = 0.00005 lies below
    // 0.0001, so it counts as the same place and the pulled row is taken, which also ends its
    // unsent state.
    const QList<Case> cases{
        {"no local row", [] {}, 0.4, "5|0.4", "1"},
        {"older synced row", [this] { setPlace("n", 2, 0.1, secs(-60), secs(-60)); }, 0.4, "5|0.4", "1"},
        {"unsent differing write", [this] { setPlace("n", 2, 0.1, secs(-60), sqlNull()); }, 0.4, "2|0.1", "NULL"},
        {"unsent write within 0.0001", [this] { setPlace("n", 5, 0.4, secs(-60), sqlNull()); }, 0.40005, "5|0.40005", "1"},
        {"newer local write", [this] { setPlace("n", 2, 0.1, secs(60), secs(60)); }, 0.4, "2|0.1", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM reading_progress");
        c.local();
        runTask(sync->applySyncResponse(QJsonObject{{"progress", QJsonArray{entry(
            {{"novel_key", "n"}, {"chapter_idx", 5}, {"scroll_percent", c.serverScroll}, {"client_updated_at", wire(0)},
             {"updated_at", wire(1)}})}}}));
        EXPECT_EQ(value("SELECT chapter_idx || '|' || scroll_percent FROM reading_progress WHERE novel_key = 'n'"), c.expected);
        // An applied position counts as the service's: synced at its storage time, nothing left to push.
        EXPECT_EQ(value("SELECT synced_at - client_updated_at FROM reading_progress WHERE novel_key = 'n'"), c.syncedGap);
    }
}

TEST_F(SyncTest, ThePositionOfANovelOpenInTheReaderIsLeftToTheReader)
{
    // The local row is synced and 60 seconds older than the answer, so without the hold the pull
    // would move it to chapter 9.
    setPlace("open", 1, 0.2, secs(-60), secs(-60));
    ReaderPlaceHolds::hold("open");
    runTask(sync->applySyncResponse(QJsonObject{{"progress", QJsonArray{entry(
        {{"novel_key", "open"}, {"chapter_index", 9}, {"client_updated_at", wire(0)}})}}}));
    ReaderPlaceHolds::release("open");
    EXPECT_EQ(value("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'open'"), "1");
    EXPECT_TRUE(log.contains("progress for open — reader open, left to it"));
}

TEST_F(SyncTest, TheLaunchHoldKeepsAReopenedNovelsPlaceForAMinuteOrUntilItsReaderHoldsIt)
{
    // Pulls a position stamped now and returns the chapter stored afterwards. The rows set below
    // are synced and 60 seconds older, so the pull wins unless a hold stops it.
    const auto pullPlace = [this](const QString &key, int chapter) {
        runTask(sync->applySyncResponse(QJsonObject{{"progress", QJsonArray{entry(
            {{"novel_key", key}, {"chapter_index", chapter}, {"client_updated_at", wire(0)}})}}}));
        return value("SELECT chapter_idx FROM reading_progress WHERE novel_key = ?", {key});
    };
    setPlace("reopened", 1, 0.2, secs(-60), secs(-60));
    setPlace("other", 1, 0.2, secs(-60), secs(-60));
    ReaderPlaceHolds::holdForLaunch("first");
    // There is one launch hold at a time: holding a second key lets go of the first.
    ReaderPlaceHolds::holdForLaunch("reopened");
    EXPECT_FALSE(ReaderPlaceHolds::isHeld("first"));
    EXPECT_EQ(pullPlace("reopened", 4), "1");
    EXPECT_EQ(pullPlace("other", 4), "4");
    // The reader taking the key ends the launch hold: once it goes, pulls apply again.
    ReaderPlaceHolds::hold("reopened");
    ReaderPlaceHolds::release("reopened");
    EXPECT_FALSE(ReaderPlaceHolds::isHeld("reopened"));
    EXPECT_EQ(pullPlace("reopened", 5), "5");

    ReaderPlaceHolds::holdForLaunch("other");
    // The hold lasts 60 seconds of the fake clock: at 59 it still stands, at 59 + 1 it is gone.
    // The event loop is spun after both steps so that a release due by then can run before the
    // check.
    clock->advance(std::chrono::seconds(59));
    spinEventLoop(5);
    settleUntil([&] { return ReaderPlaceHolds::isHeld("other"); });
    EXPECT_TRUE(ReaderPlaceHolds::isHeld("other"));
    clock->advance(std::chrono::seconds(1));
    spinEventLoop(5);
    settleUntil([&] { return !(ReaderPlaceHolds::isHeld("other")); });
    EXPECT_FALSE(ReaderPlaceHolds::isHeld("other"));
    ReaderPlaceHolds::holdForLaunch("");
    EXPECT_FALSE(ReaderPlaceHolds::isHeld(""));
}

TEST_F(SyncTest, PulledMarksLoseToNewerLocalChangesAndTombstonesDeleteOnlyWhatExists)
{
    // The answer's stamp is wire(0): mine is one second newer than that and survives, while theirs
    // and drop are 100 seconds older and give way.
    exec("INSERT INTO highlights (uuid, novel_key, chapter_idx, start_offset, end_offset, color, created_at, client_updated_at) "
         "VALUES ('mine', 'n', 0, 1, 2, 'yellow', 0, ?), ('theirs', 'n', 0, 1, 2, 'yellow', 0, ?), ('drop', 'n', 0, 1, 2, 'red', 0, ?)",
         {secs(1), secs(-100), secs(-100)});
    // A tombstone needs a uuid but no novel_key, end_offset may arrive as the text "9", and a row
    // without client_updated_at is still taken when it has updated_at. The row whose key starts
    // with book: is ignored, and so is the one with neither stamp.
    const QJsonObject answer{
        {"highlights", QJsonArray{
            entry({{"uuid", "mine"}, {"novel_key", "n"}, {"color", "blue"}, {"client_updated_at", wire(0)}}),
            entry({{"uuid", "theirs"}, {"novel_key", "n"}, {"color", "green"}, {"note", "hi"}, {"client_updated_at", wire(0)},
                   {"updated_at", wire(2)}}),
            entry({{"uuid", "drop"}, {"deleted", true}, {"client_updated_at", wire(0)}}),
            entry({{"uuid", "added"}, {"novel_key", "n"}, {"chapter_index", 4}, {"start_offset", 7}, {"end_offset", "9"},
                   {"color", "pink"}, {"updated_at", wire(0)}}),
            entry({{"uuid", "book"}, {"novel_key", "book:b1"}, {"color", "pink"}, {"client_updated_at", wire(0)}}),
            entry({{"uuid", "stampless"}, {"novel_key", "n"}})}},
        {"bookmarks", QJsonArray{
            entry({{"uuid", "nobody"}, {"deleted", true}, {"client_updated_at", wire(0)}}),
            entry({{"uuid", "b"}, {"novel_key", "n"}, {"chapter_index", 3}, {"scroll_percent", "0.25"}, {"label", " x "},
                   {"client_updated_at", wire(0)}})}}};
    runTask(sync->applySyncResponse(answer));
    EXPECT_EQ(value("SELECT group_concat(uuid || ':' || color, ',') FROM (SELECT * FROM highlights ORDER BY uuid)"),
              "added:pink,mine:yellow,theirs:green");
    EXPECT_EQ(value("SELECT note || '|' || (synced_at - client_updated_at) FROM highlights WHERE uuid = 'theirs'"), "hi|2");
    EXPECT_EQ(value("SELECT chapter_idx || '|' || start_offset || '|' || end_offset FROM highlights WHERE uuid = 'added'"), "4|7|9");
    // quote() is needed because value() returns an empty string both for an empty note and for a
    // missing row.
    EXPECT_EQ(value("SELECT quote(note) FROM highlights WHERE uuid = 'added'"), "''") << "a pulled mark without a note";
    // The tombstone for nobody finds no local row and must not create one. The text "0.25" is read
    // as a number and the label loses its spaces.
    EXPECT_EQ(value("SELECT group_concat(uuid || ':' || chapter_idx || ':' || scroll_percent || ':' || label) FROM bookmarks"),
              "b:3:0.25:x");
}

TEST_F(SyncTest, AMalformedSectionRollsTheWholeApplyBack)
{
    addNovel("a", 10);
    // Each answer joins a valid change with a malformed part, so a partial apply would show: the
    // first would delete a, the second would add new, the third would raise the count to 20 and
    // write a notice. A section that is text, or a key that is a number or an array, fails the
    // apply, whereas a row that is no object or has an empty key is merely skipped.
    const QList<QJsonObject> answers{
        {{"library", QJsonArray{entry({{"novel_key", "a"}, {"deleted", true}})}}, {"bookmarks", "oops"}},
        {{"library", QJsonArray{entry({{"novel_key", "new"}}), entry({{"novel_key", 5}})}}},
        {{"library", QJsonArray{entry({{"novel_key", "a"}, {"chapter_count", 20}})}},
         {"progress", QJsonArray{entry({{"novel_key", QJsonArray{}}, {"updated_at", wire(0)}})}}},
    };
    for (const QJsonObject &answer : answers) {
        const TaskOutcome<void> outcome = awaitTask(sync->applySyncResponse(answer));
        EXPECT_TRUE(outcome.errorAs<SyncFormatError>().has_value());
        EXPECT_EQ(value("SELECT group_concat(novel_key || ':' || chapter_count) FROM novels"), "a:10");
        EXPECT_EQ(value("SELECT COUNT(*) FROM notifications"), "0");
    }
}

TEST_F(SyncTest, APullThatFailsOrAnswersNoObjectLeavesTheLibraryAsItWas)
{
    addNovel("a", 10);
    api.replace("GET", "/library/sync", [](const FakeHttpRequest &) { return FakeHttpReply::dropConnection(); });
    const TaskOutcome<void> dropped = awaitTask(sync->pullFull());
    EXPECT_TRUE(dropped.errorAs<HttpRequestError>().has_value());
    EXPECT_TRUE(log.contains("[LibrarySync] pull failed status=null"));

    // This is valid JSON with an array at the top. Unlike an empty object, which is a pull without
    // changes, it is an error.
    api.replace("GET", "/library/sync", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonArray{1, 2}); });
    const TaskOutcome<void> notAnObject = awaitTask(sync->pullFull());
    EXPECT_TRUE(notAnObject.errorAs<SyncFormatError>().has_value()) << "an answer that is no object is a failed pull";
    EXPECT_TRUE(log.contains("[LibrarySync] unexpected /library/sync body shape — abort"));
    EXPECT_EQ(value("SELECT group_concat(novel_key || ':' || chapter_count) FROM novels"), "a:10");

    // Larger than the pull accepts: refused whole.
    AppScope::instance().prefs().setInt(QString::fromLatin1(ServerLibrarySync::kMaxPullBytesKey), 64);
    // The title of 100 characters alone takes the body over the limit of 64 bytes. The row is a
    // tombstone, so applying it in spite of the limit would delete a.
    serve(QJsonObject{{"library", QJsonArray{entry({{"novel_key", "a"}, {"deleted", true}, {"title", QString(100, 'x')}})}}});
    EXPECT_FALSE(awaitTask(sync->pullFull()).ok());
    EXPECT_EQ(value("SELECT group_concat(novel_key || ':' || chapter_count) FROM novels"), "a:10");
    for (const FakeHttpRequest &request : api.requests(0))
        EXPECT_FALSE(request.hasHeader("X-Sync-Books"));
}

TEST_F(SyncTest, WindowsFillWithTheFirstListBeforeTheSecond)
{
    const auto shape = [](int first, int second) {
        QStringList out;
        for (const ServerLibrarySync::Window &w : ServerLibrarySync::windows(first, second))
            out << QStringLiteral("%1+%2").arg(w.firstCount).arg(w.secondCount);
        return out.join(' ');
    };
    // A window holds 400 rows over both lists. 450 and 30 give 400 of the first list, then its
    // last 50 with all 30 of the second. 10 and 1000 give 10 + 390, then 400, then the remaining
    // 210. Two empty lists give no window at all, not an empty one.
    EXPECT_EQ(shape(450, 30), "400+0 50+30");
    EXPECT_EQ(shape(10, 1000), "10+390 0+400 0+210");
    EXPECT_EQ(shape(0, 0), "");
}

TEST_F(SyncTest, APushFailingOnItsSecondWindowKeepsEverythingAfterTheFirstPending)
{
    // The number is padded to four digits so that text order equals number order, which lets
    // MIN(novel_key) below show where the push stopped.
    for (int i = 0; i < 900; ++i)
        exec("INSERT INTO pending_library_removals (novel_key, client_updated_at) VALUES (?, ?)",
             {QStringLiteral("gone-%1").arg(i, 4, 10, QLatin1Char('0')), secs(-5)});
    // These two keys must stay on the device. They count in the table but not in the windows, so
    // 902 rows are pending at first.
    exec("INSERT INTO pending_library_removals (novel_key, client_updated_at) VALUES ('book:b', 0), ('local:x', 0)");
    setPlace("read", 4, 0.5, secs(-3), sqlNull());
    exec("INSERT INTO highlights (uuid, novel_key, chapter_idx, start_offset, end_offset, color, created_at, client_updated_at) "
         "VALUES ('h', 'read', 0, 1, 2, 'yellow', 0, ?)", {secs(-3)});
    int calls = 0;
    // The second request loses its connection. The others get an empty object, which is enough for
    // the push to count a window as accepted.
    api.replace("POST", "/library/sync", [&calls](const FakeHttpRequest &) {
        return ++calls == 2 ? FakeHttpReply::dropConnection() : FakeHttpReply::json(QJsonObject{});
    });
    runTask(sync->pushBatch());
    const QList<QJsonObject> bodies = posted();
    // 900 removals and one position split into 400+0, 400+0 and 100+1. posted() counts the dropped
    // request too, so two bodies mean that the push stopped at the failure.
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies.at(0).value("library_removals").toArray().size(), 400);
    EXPECT_FALSE(bodies.at(0).contains("progress_upserts"));
    // Window 1's removals are the service's; window 2 failed, window 3 and the annotations were never sent.
    EXPECT_EQ(value("SELECT COUNT(*) FROM pending_library_removals"), "502");
    // 902 - 400 = 502 rows stay and the lowest is number 400, so the accepted window was cleared
    // and the failed one kept whole.
    EXPECT_EQ(value("SELECT MIN(novel_key) FROM pending_library_removals WHERE novel_key LIKE 'gone-%'"), "gone-0400");
    EXPECT_EQ(value("SELECT synced_at FROM reading_progress WHERE novel_key = 'read'"), "NULL");
    EXPECT_TRUE(log.contains("push batch failed status=null"));

    // The next push carries on where this one stopped; the rows of other keys never leave the device.
    calls = 10;
    // The counter set above goes on from 11, so the drop on request 2 can't happen again.
    api.clearRequests();
    runTask(sync->pushBatch());
    const QList<QJsonObject> again = posted();
    // 500 removals and the position now make 400+0 and 100+1. The third request carries the
    // annotations, which follow the last window.
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again.at(0).value("library_removals").toArray().size(), 400);
    EXPECT_EQ(again.at(1).value("library_removals").toArray().size(), 100);
    const QJsonObject place = again.at(1).value("progress_upserts").toArray().at(0).toObject();
    EXPECT_EQ(place.value("novel_key").toString(), "read");
    EXPECT_EQ(place.value("chapter_index").toInt(), 4);
    EXPECT_EQ(place.value("client_updated_at").toString(), wire(-3));
    EXPECT_EQ(again.at(2).value("highlight_upserts").toArray().at(0).toObject().value("uuid").toString(), "h");
    EXPECT_EQ(value("SELECT group_concat(novel_key) FROM (SELECT novel_key FROM pending_library_removals ORDER BY novel_key)"),
              "book:b,local:x");
}

TEST_F(SyncTest, PushedAnnotationsAreMarkedByTheAnswersEchoAndConfirmedDeletionsArePurged)
{
    // h1 is a live change, h2 a deletion the service has not confirmed, and bk belongs to a key
    // that is not sent.
    exec("INSERT INTO highlights (uuid, novel_key, chapter_idx, start_offset, end_offset, color, created_at, client_updated_at, "
         "deleted_at) VALUES ('h1', 'n', 0, 1, 2, 'yellow', 0, ?, NULL), ('h2', 'n', 0, 3, 4, 'red', 0, ?, ?), "
         "('bk', 'book:b', 0, 1, 2, 'red', 0, ?, NULL)",
         {secs(-3), secs(-3), secs(-3), secs(-3)});
    exec("INSERT INTO bookmarks (uuid, novel_key, chapter_idx, scroll_percent, created_at, client_updated_at) "
         "VALUES ('m1', 'n', 2, 0.5, 0, ?)", {secs(-3)});
    // The service echoes what it stored, with its own time.
    api.replace("POST", "/library/sync", [this](const FakeHttpRequest &request) {
        QJsonObject answer;
        for (const char *section : {"highlight_upserts", "bookmark_upserts"}) {
            QJsonArray echoed;
            for (const QJsonValue &row : request.json().toObject().value(section).toArray()) {
                QJsonObject stored = row.toObject();
                stored.insert("updated_at", wire(1));
                echoed.append(stored);
            }
            answer.insert(QString(section).replace("_upserts", "s"), echoed);
        }
        return FakeHttpReply::json(answer);
    });
    runTask(sync->sendAnnotations());
    const QList<QJsonObject> bodies = posted();
    ASSERT_EQ(bodies.size(), 1);
    const QJsonArray highlights = bodies.first().value("highlight_upserts").toArray();
    // bk is held back, so h1 and h2 remain. The deletion travels as an upsert with deleted set.
    ASSERT_EQ(highlights.size(), 2);
    EXPECT_EQ(highlights.at(1).toObject().value("deleted").toBool(), true);
    EXPECT_EQ(bodies.first().value("bookmark_upserts").toArray().at(0).toObject().value("scroll_percent").toDouble(), 0.5);
    // The echoed tombstone deleted its row; the rest is synced and not sent again.
    EXPECT_EQ(value("SELECT group_concat(uuid) FROM (SELECT uuid FROM highlights ORDER BY uuid)"), "bk,h1");
    // synced_at is the echoed updated_at, so the gap is 1 - (-3) = 4 seconds.
    EXPECT_EQ(value("SELECT synced_at - client_updated_at FROM highlights WHERE uuid = 'h1'"), "4");
    api.clearRequests();
    // bk is still in the table, yet no request goes out: with nothing to send, the push is skipped
    // rather than posted empty.
    runTask(sync->sendAnnotations());
    EXPECT_TRUE(posted().isEmpty());
}
