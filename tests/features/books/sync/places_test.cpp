/*
 * Follows a reading place from the local writer to the service and back. The writer stores each
 * move but gives it a new sync stamp, and tells the scheduler, only when the move is large enough.
 * A place is pending while its acknowledged stamp lags behind client_updated_at; a push sends it
 * and records the acknowledgement. On the way in, applyPlace compares stamps, repairs odd values
 * and returns a position, and a pull offers that position to the reader only if it differs
 * noticeably.
 */
#include "book_sync_fixture.h"

#include "features/books/seams/book_progress_writer.h"

#include <QJsonArray>

namespace {

// Runs the writer's task to its end. The result says whether a place was stored, not whether it
// was stamped for sync.
bool write(AppDatabase &db, const QString &key, const QDateTime &at, int section, double scroll,
           BookProgressWriter::Options options = {})
{
    return runTask(BookProgressWriter::write(db, key, at, section, scroll, options));
}

} // namespace

TEST_F(BookSyncTest, OnlyMovesThatMatterAreStampedAndScheduled)
{
    addBook("a");
    const QDateTime t0 = clock->nowUtc();
    // The first place of a book counts as a section change, so it is stamped and announced as
    // urgent.
    EXPECT_TRUE(write(*database, "a", t0, 2, 0.5));
    EXPECT_EQ(scheduler->calls, QStringList{"section"});
    EXPECT_EQ(value("SELECT client_updated_at FROM book_progresses"), QString::number(secs()));

    scheduler->calls.clear();
    // 0.5004 is 0.0004 from the stamped 0.5, too little to matter: updated_at moves on 30 seconds,
    // while client_updated_at stays and the scheduler hears nothing.
    EXPECT_TRUE(write(*database, "a", t0.addSecs(30), 2, 0.5004));
    EXPECT_TRUE(scheduler->calls.isEmpty());
    EXPECT_EQ(value("SELECT client_updated_at || '|' || updated_at FROM book_progresses"),
              QStringLiteral("%1|%2").arg(secs()).arg(secs(30)));
    // 0.5010 is 0.0010 from the last stamped place, enough for a new stamp; the section is the
    // same, so the change is not urgent.
    EXPECT_TRUE(write(*database, "a", t0.addSecs(40), 2, 0.5010));
    EXPECT_EQ(scheduler->calls, QStringList{"scroll"});
    EXPECT_EQ(value("SELECT client_updated_at FROM book_progresses"), QString::number(secs(40)));

    // A required book that is gone gets no place; an unrequired one still does (it is never pushed).
    EXPECT_FALSE(write(*database, "gone", t0, 1, 0.1, {.requireBook = true}));
    EXPECT_FALSE(write(*database, "gone", t0, 1, 0.1, {.requireBook = true, .touchLastRead = false}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM book_progresses WHERE book_key = 'gone'"), "0");
    EXPECT_TRUE(write(*database, "gone", t0, 1, 0.1));
    // Two places are stored now, but the one without a book is left out, so just the place of "a"
    // is pending.
    EXPECT_TRUE(runTask(sync->pendingProgress()).size() == 1);
}

TEST_F(BookSyncTest, TheShelfHearsOfANewLastReadTimeAtMostEveryHalfHour)
{
    // Starts acknowledged, so that a pending entry at the end can come from the reading time
    // alone.
    addSyncedBook("a");
    const QDateTime ten = clock->nowUtc();
    // The last reading time the server is known to hold: 10:00 on the fake clock. The half hour is
    // measured from here.
    exec("UPDATE user_books SET entry_read_sent_at = ? WHERE book_key = 'a'", {secs()});
    // 10:20 is 20 minutes on: last_read_at moves locally, but entry_updated_at stays NULL and the
    // shelf is not scheduled.
    EXPECT_TRUE(write(*database, "a", ten.addSecs(20 * 60), 0, 0.0));
    EXPECT_FALSE(scheduler->calls.contains("shelf"));
    EXPECT_EQ(value("SELECT last_read_at || '|' || quote(entry_updated_at) FROM user_books"),
              QString::number(secs(20 * 60)) + "|NULL");

    // 10:30 is exactly 30 minutes on, and the limit is inclusive. Stamping entry_updated_at is
    // what makes the entry pending again.
    EXPECT_TRUE(write(*database, "a", ten.addSecs(30 * 60), 0, 0.0));
    EXPECT_TRUE(scheduler->calls.contains("shelf"));
    EXPECT_EQ(value("SELECT entry_updated_at FROM user_books"), QString::number(secs(30 * 60)));
    EXPECT_EQ(runTask(sync->pendingEntries()).size(), 1);

    // The last-read time never moves back; a speech position that is not reading leaves it alone.
    EXPECT_TRUE(runTask(BookProgressWriter::markRead(*database, ten, "a")));
    // Ninety minutes on would be late enough to move the time, so an unchanged 10:30 shows that
    // the option holds.
    EXPECT_TRUE(write(*database, "a", ten.addSecs(90 * 60), 0, 0.0, {.touchLastRead = false}));
    EXPECT_EQ(value("SELECT last_read_at FROM user_books"), QString::number(secs(30 * 60)));
    EXPECT_FALSE(runTask(BookProgressWriter::markRead(*database, ten, "missing")));
}

TEST_F(BookSyncTest, AServerPlaceIsReadLenientlyAndWordOffsetsOnlyOnTheSameText)
{
    addBook("a");
    exec("UPDATE user_books SET text_rev = 'rev1'");
    struct Case
    {
        QJsonObject place;
        QString stored; // section|scroll|words
    };
    // In the first case 3.7 is cut to 3, 1.5 is limited to 1.0, and the offset is dropped because
    // rev2 is not the local rev1. In the second, -2 becomes 0, the text "x" counts as 0.0, and
    // offset 9 survives. In the third, the negative offset becomes 0 although the texts match.
    const QList<Case> cases = {
        {{{"section_idx", 3.7}, {"scroll_pct", 1.5}, {"tts_word_offset", 9}, {"text_rev", "rev2"}}, "3|1.0|0"},
        {{{"section_idx", -2}, {"scroll_pct", "x"}, {"tts_word_offset", 9}, {"text_rev", "rev1"}}, "0|0.0|9"},
        {{{"section_idx", 5}, {"scroll_pct", 0.25}, {"tts_word_offset", -4}, {"text_rev", "rev1"}}, "5|0.25|0"},
    };
    int stamp = 0;
    for (const Case &c : cases) {
        QJsonObject place = c.place;
        // Each case is a second later than the one before; with an equal stamp the stored place
        // would win and the case would not be applied.
        place["client_updated_at"] = wire(++stamp);
        // The book row is read afresh for each case, since applying a place also changes the
        // book's last_read_at.
        const auto row = runTask(database->run([](SqlConnection &conn) {
            return conn.selectRows(UserBooksTable(), "SELECT * FROM user_books").first();
        }));
        const auto position = runTask(database->runInTransaction(
            [place, row](SqlConnection &conn) { return LiveBookSync::applyPlace(conn, "a", place, row); }));
        ASSERT_TRUE(position.has_value()) << c.stored.toStdString();
        EXPECT_EQ(value("SELECT section_idx || '|' || scroll_pct || '|' || tts_word_offset FROM book_progresses"), c.stored);
    }
    // The last of the three places was stamped at second 3, and that became the reading time too.
    EXPECT_EQ(value("SELECT last_read_at FROM user_books"), QString::number(secs(3)));
    // The same stamp as this device's only acknowledges it; no stamp at all is ignored.
    exec("UPDATE book_progresses SET client_updated_at = ?, synced_at = NULL, section_idx = 8", {secs(10)});
    const auto row = runTask(database->run([](SqlConnection &conn) {
        return conn.selectRows(UserBooksTable(), "SELECT * FROM user_books").first();
    }));
    // One place with the local stamp and one whose stamp is no time at all; neither may yield a
    // position for the reader.
    for (const QJsonObject &place : {QJsonObject{{"section_idx", 1}, {"client_updated_at", wire(10)}},
                                     QJsonObject{{"section_idx", 1}, {"client_updated_at", "yesterday"}}}) {
        EXPECT_FALSE(runTask(database->runInTransaction(
            [place, row](SqlConnection &conn) { return LiveBookSync::applyPlace(conn, "a", place, row); })));
    }
    // Section 8 is kept, while synced_at takes the shared stamp: an equal stamp means that the
    // server already has this place.
    EXPECT_EQ(value("SELECT section_idx || '|' || synced_at FROM book_progresses"), QStringLiteral("8|%1").arg(secs(10)));
}

TEST(RemoteReadingPosition, DiffersFromAnotherIndexOrAScrollTwoHundredthsAway)
{
    // The scroll bound includes its edge: 0.519 is 0.019 away and counts as the same place, while
    // 0.52 and 0.48 are 0.02 away and differ.
    const RemoteReadingPosition at{4, 0.50, {}};
    EXPECT_FALSE(at.differsFrom(4, 0.519));
    EXPECT_TRUE(at.differsFrom(4, 0.52));
    EXPECT_TRUE(at.differsFrom(4, 0.48));
    EXPECT_TRUE(at.differsFrom(5, 0.50));
    // A scroll that is not a number must not prompt a jump; comparisons with NaN are false.
    EXPECT_FALSE(at.differsFrom(4, std::nan("")));
}

TEST_F(BookSyncTest, PullingAPlaceOffersOnlyANewerOneThatDiffers)
{
    // The space and the slash must be percent-encoded, or the key would split into two path
    // segments and name another resource.
    const QString key = "my book/1";
    addBook(key);
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at, client_updated_at) "
         "VALUES (?, 2, 0.5, 0, ?)", {key, secs()});
    // No place on the server: the pending one goes there.
    EXPECT_FALSE(runTask(sync->pullProgressIfNewer(*api, key)).has_value());
    EXPECT_EQ(library.requests().first().path, "/library/books/my%20book%2F1/progress");
    ASSERT_TRUE(library.places.contains(key));
    EXPECT_EQ(value("SELECT synced_at FROM book_progresses"), QString::number(secs()));

    // Newer by a minute but only 0.01 away in scroll: the place is stored, yet the reader is not
    // asked to move.
    library.places[key] = QJsonObject{{"section_idx", 2}, {"scroll_pct", 0.51}, {"client_updated_at", wire(60)}};
    EXPECT_FALSE(runTask(sync->pullProgressIfNewer(*api, key)).has_value());
    // Rounded to whole hundredths so the check does not hang on how the stored fraction is
    // printed.
    EXPECT_EQ(value("SELECT CAST(round(scroll_pct * 100) AS INTEGER) FROM book_progresses"), "51");

    // Newer than the place just stored and in another section, so this one is both stored and
    // offered.
    library.places[key] = QJsonObject{{"section_idx", 7}, {"scroll_pct", 0.1}, {"client_updated_at", wire(120)}};
    const auto position = runTask(sync->pullProgressIfNewer(*api, key));
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->index, 7);
    EXPECT_EQ(value("SELECT section_idx FROM book_progresses"), "7");

    // A failing service raises an error here, which the caller can tell apart from an empty result
    // meaning "nothing newer".
    library.faults << FakeHttpReply::json(QJsonObject{{"detail", "down"}}, 500);
    EXPECT_ANY_THROW(runTask(sync->pullProgressIfNewer(*api, key)));
    // A book that is not stored here is never asked for.
    const qsizetype asked = library.requests().size();
    // Returns before any request: the request count is the same as before the call.
    EXPECT_FALSE(runTask(sync->pullProgressIfNewer(*api, "elsewhere")).has_value());
    EXPECT_EQ(library.requests().size(), asked);
}

TEST_F(BookSyncTest, PlacesArePushedWithTheBooksRevisionAndAcknowledged)
{
    addBook("a");
    exec("UPDATE user_books SET text_rev = 'r', content_sha = 's'");
    // Both the scroll and the word offset are out of range in the row; they are corrected in the
    // object sent, to 1.0 and 0.
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, tts_word_offset, updated_at, client_updated_at) "
         "VALUES ('a', 3, 1.25, -2, 0, ?)", {secs()});
    EXPECT_TRUE(runTask(sync->pushProgress(*api)));
    const QJsonObject sent = library.posted("book_progress_upserts").value(0)["book_progress_upserts"].toArray()[0].toObject();
    EXPECT_EQ(sent["scroll_pct"].toDouble(), 1.0);
    EXPECT_EQ(sent["tts_word_offset"].toInteger(), 0);
    EXPECT_EQ(sent["text_rev"], "r");
    EXPECT_EQ(sent["content_sha"], "s");
    // The acknowledgement records the stamp that was sent, so a place moved after the push would
    // still be pending.
    EXPECT_EQ(value("SELECT synced_at FROM book_progresses"), QString::number(secs()));
    EXPECT_TRUE(runTask(sync->pendingProgress()).isEmpty());
}
