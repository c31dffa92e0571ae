/*
 * Covers the shelf's round trip: what is pending goes out in windows, and the answer is applied to
 * local and cloud-only books. Local rows in user_books are compared by stamp and keep their own
 * titles; remote_books holds what exists only on the server, and a full listing prunes it.
 * Removals wait in a table of their own and hold back older server entries. Text revisions,
 * imports and account changes are tested as well, since they decide which entries are pending and
 * what they contain.
 */
#include "book_sync_fixture.h"

#include "features/books/data/book_fingerprint.h"
#include "features/books/sync/book_sync_wiring.h"

#include <QJsonArray>

// Removals first, then entries, in windows of 400; a window that fails keeps itself and the later ones
// pending while the earlier ones stay applied, and no cover goes out after a failed push.
TEST_F(BookSyncTest, ShelfGoesOutInWindowsAndAFailedWindowKeepsTheRestPending)
{
    // One transaction for all 950 rows. The numbers are padded to three digits so that the text
    // order of the keys equals their numeric order.
    runTask(database->runInTransaction([now = secs()](SqlConnection &conn) {
        for (int i = 0; i < 300; ++i)
            conn.execute(QStringLiteral("INSERT INTO pending_book_removals (book_key, client_updated_at) VALUES (?, ?)"),
                         {QStringLiteral("gone-%1").arg(i, 3, 10, QLatin1Char('0')), now});
        // The revision is set in advance, so these books have complete entries and need no
        // hashing.
        for (int i = 0; i < 650; ++i)
            conn.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, created_at, source, text_rev) "
                                        "VALUES (?, 'T', 'epub', ?, 'local', 'r')"),
                         {QStringLiteral("book-%1").arg(i, 3, 10, QLatin1Char('0')), now - 60});
    }));
    // One acknowledged book with a cover: the cover upload would send it.
    const QString coverDir = BookStorage::dirFor(QStringLiteral("book-000"));
    QDir().mkpath(coverDir);
    QFile cover(coverDir + QStringLiteral("/cover.png"));
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write(pngOf(300, 450));
    cover.close();
    int posts = 0;
    // Counts posts alone, so other requests cannot shift which one fails: the second post gets a
    // 503, and the rest are answered normally.
    library.filter = [&posts](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
        if (request.method == "POST" && ++posts == 2)
            return FakeHttpReply::json(QJsonObject{{"detail", "busy"}}, 503);
        return std::nullopt;
    };

    EXPECT_FALSE(runTask(sync->pushShelf(*api)));
    const QList<QJsonObject> first = library.posted("book_upserts");
    // The failed window was sent too, hence two posts, and no third was tried after it.
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0]["book_upserts"].toArray().size(), 400);
    EXPECT_TRUE(first[0]["book_upserts"].toArray().first()["deleted"].toBool());
    EXPECT_EQ(count("pending_book_removals"), 0);
    // The first window held 300 removals and 400 - 300 = 100 entries, and these stay acknowledged
    // despite the later failure.
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_books WHERE entry_synced_at IS NOT NULL"), "100");
    // "book-000" was acknowledged in the first window and has a cover, so the failed push is what
    // held the upload back.
    EXPECT_EQ(library.count("PUT", "/library/books/"), 0);

    // The filter refers to the local `posts`; dropping it also returns the service to normal
    // answers.
    library.filter = nullptr;
    EXPECT_TRUE(runTask(sync->pushShelf(*api)));
    const QList<QJsonObject> all = library.posted("book_upserts");
    ASSERT_EQ(all.size(), 4);
    // 650 - 100 = 550 entries were left, which makes windows of 400 and 150. The acknowledged
    // hundred are not sent again.
    EXPECT_EQ(all[2]["book_upserts"].toArray().size(), 400);
    EXPECT_EQ(all[3]["book_upserts"].toArray().size(), 150);
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_books WHERE entry_synced_at IS NULL"), "0");
    EXPECT_EQ(library.count("PUT", "/library/books/book-000/cover"), 1);
    // FF D8 opens a JPEG: the stored PNG went out as a converted thumbnail, not as the file
    // itself.
    EXPECT_TRUE(library.covers.value("book-000").startsWith("\xFF\xD8"));
}

TEST_F(BookSyncTest, EntryCarriesWhatTheShelfShows)
{
    addBook("a");
    // A custom title of blanks counts as none, so the book's title is sent; the custom author is
    // used with its outer spaces removed.
    exec("UPDATE user_books SET custom_title = '   ', custom_author = '  Ann  ', origin = 'catalog', "
         "source_url = 'https://x/1', file_size = 42, content_sha = 'c', last_read_at = ? WHERE book_key = 'a'",
         {secs(-60)});
    addBook("b", "cbz");
    const QJsonArray entries = runTask(sync->pendingEntries());
    ASSERT_EQ(entries.size(), 2);
    // The order of pending entries is not part of the rule, so each is picked out by its key.
    const QJsonObject a = entries[0].toObject()["book_key"] == "a" ? entries[0].toObject() : entries[1].toObject();
    const QJsonObject b = entries[0].toObject()["book_key"] == "a" ? entries[1].toObject() : entries[0].toObject();
    EXPECT_EQ(a["title"], "Title a");
    EXPECT_EQ(a["author"], "Ann");
    EXPECT_EQ(a["source_url"], "https://x/1");
    EXPECT_EQ(a["file_size"].toInteger(), 42);
    EXPECT_EQ(a["last_read_at"], wire(-60));
    EXPECT_EQ(a["added_at"], wire(-3600));
    // Without an entry_updated_at the creation time serves as the stamp, an hour before the clock.
    EXPECT_EQ(a["client_updated_at"], wire(-3600));
    EXPECT_EQ(a["deleted"], false);
    // A fixed member count: a member added to or dropped from the entry has to be noticed here.
    EXPECT_EQ(a.size(), 14);
    EXPECT_EQ(b["author"], "");
    EXPECT_EQ(b["text_rev"], "");
    // A comic has no file size or hash: the entry sends 0 and the empty text.
    EXPECT_EQ(b["file_size"].toInteger(), 0);
    EXPECT_EQ(b["content_sha"], "");
    // The member is present and null. A missing member would read as undefined, for which isNull()
    // is false.
    EXPECT_TRUE(b["last_read_at"].isNull());
    // Only books stored here have entries.
    exec("INSERT INTO user_books (book_key, title, format, created_at, source) VALUES ('srv', 'S', 'epub', 0, 'server')");
    EXPECT_EQ(runTask(sync->pendingEntries()).size(), 2);
}

TEST_F(BookSyncTest, AServerWithoutBookSyncStopsEveryBookPushUntilRestart)
{
    addBook("a");
    // A successful answer with no "books" member is the sign of a service that does not know book
    // sync.
    library.faults << FakeHttpReply::json(QJsonObject{{"novels", QJsonArray()}});
    EXPECT_FALSE(runTask(sync->pushShelf(*api)));
    // The flag belongs to the process, not to this sync object; the fixture clears it when the
    // test ends.
    EXPECT_TRUE(LiveBookSync::serverLacksBookSync());
    const int sent = int(library.requests().size());
    // Gives the place push something to send, so its silence below is due to the flag and not to
    // an empty queue.
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at, client_updated_at) "
         "VALUES ('a', 1, 0.5, 0, ?)", {secs()});
    EXPECT_FALSE(runTask(sync->pushShelf(*api)));
    EXPECT_FALSE(runTask(sync->pushProgress(*api)));
    EXPECT_EQ(library.requests().size(), sent);
    // The answer did not acknowledge the entry, so it is still pending for a service that supports
    // it.
    EXPECT_EQ(value("SELECT entry_synced_at FROM user_books"), "NULL");
}

TEST_F(BookSyncTest, RemovalsOfBooksImportedAgainAreDroppedAndAnEmptyPushSendsNothing)
{
    // Acknowledged, so it adds no entry of its own to the push. A book that is on the shelf again
    // must not be announced as deleted.
    addSyncedBook("again");
    addRemoval("again", secs());
    addRemoval("gone", secs());
    EXPECT_TRUE(runTask(sync->pushShelf(*api)));
    const QJsonArray sent = library.posted("book_upserts").value(0)["book_upserts"].toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["book_key"], "gone");
    // Both rows are gone: one was dropped because the book is back, the other was sent and
    // acknowledged.
    EXPECT_EQ(count("pending_book_removals"), 0);

    library.server().clearRequests();
    EXPECT_TRUE(runTask(sync->pushShelf(*api)));
    // With nothing pending the push succeeds without contacting the service.
    EXPECT_TRUE(library.requests().isEmpty());
}

TEST_F(BookSyncTest, RemovalIsRecordedOnlyForLocalBooksAndForgettingARemoteBookQueuesOne)
{
    addBook("local");
    exec("INSERT INTO user_books (book_key, title, format, created_at, source) VALUES ('srv', 'S', 'epub', 0, 'server')");
    runTask(sync->recordRemoval("local"));
    // The second book came from the server and was never announced from here, so its removal
    // leaves no record.
    runTask(sync->recordRemoval("srv"));
    EXPECT_EQ(value("SELECT group_concat(book_key) FROM pending_book_removals"), "local");
    // Stamped by the application's clock, as every other sync stamp.
    EXPECT_EQ(value("SELECT client_updated_at FROM pending_book_removals WHERE book_key = 'local'"), QString::number(secs()));
    addRemote("cloud");
    // Two effects together: the cloud-only row disappears at once, and a removal is queued so that
    // the server learns of it at the next push.
    runTask(sync->forgetRemote("cloud"));
    EXPECT_EQ(count("remote_books"), 0);
    EXPECT_EQ(value("SELECT client_updated_at FROM pending_book_removals WHERE book_key = 'cloud'"), QString::number(secs()));
}

// ---- Apply ----

TEST_F(BookSyncTest, AnEmptyListChangesNothingAfterAPushButEmptiesAFullListing)
{
    addRemote("r1");
    addRemote("r2");
    // The answer to a push is no complete listing, so the absence of r1 and r2 says nothing about
    // them.
    apply(QJsonObject{{"books", QJsonArray()}});
    EXPECT_EQ(count("remote_books"), 2);
    // In a full listing absence does mean removal: r1 is not named and goes, while r2 stays.
    apply(QJsonObject{{"books", QJsonArray{entry("r2")}}}, true);
    EXPECT_EQ(value("SELECT group_concat(book_key) FROM remote_books"), "r2");
    // An empty list in a full listing is a valid statement that the server has no books, unlike a
    // missing list.
    apply(QJsonObject{{"books", QJsonArray()}}, true);
    EXPECT_EQ(count("remote_books"), 0);
    // No "books" at all is no listing.
    addRemote("r3");
    apply(QJsonObject{{"novels", QJsonArray()}}, true);
    EXPECT_EQ(count("remote_books"), 1);
}

TEST_F(BookSyncTest, ServerEntriesWinForCloudOnlyBooksButNeverRemoveALocalOne)
{
    addSyncedBook("mine");
    // Marked as deleted and renamed at once, so one check shows that neither change reaches a book
    // stored here.
    QJsonObject deletedMine = entry("mine");
    deletedMine["deleted"] = true;
    deletedMine["title"] = "Renamed elsewhere";
    addRemote("dropped");
    QJsonObject dropped = entry("dropped");
    dropped["deleted"] = true;
    QJsonObject fresh = entry("fresh");
    // Values of the wrong type or shape do not reject the entry: 12.9 is cut to 12, the text "big"
    // counts as 0, and the number 7 as an empty author.
    fresh["section_count"] = 12.9;
    fresh["file_size"] = "big";
    fresh["author"] = 7;
    // The removal has the same stamp as the entry below; on a tie the removal holds, and the book
    // does not come back.
    addRemoval("removedHere", secs());
    // The last three elements have no stamp, are no object and have an empty key. They are passed
    // over without spoiling the rest of the list.
    apply(QJsonObject{{"books", QJsonArray{deletedMine, dropped, fresh, entry("removedHere"), entry("later", 0),
                                           QJsonObject{{"book_key", "nostamp"}}, QJsonValue(3), entry("")}}});
    EXPECT_EQ(value("SELECT title FROM user_books WHERE book_key = 'mine'"), "Title mine");
    // The inner query sorts first, so the joined text does not depend on the order in which the
    // rows were stored.
    EXPECT_EQ(value("SELECT group_concat(book_key) FROM (SELECT book_key FROM remote_books ORDER BY book_key)"),
              "fresh,later");
    EXPECT_EQ(value("SELECT section_count || '|' || file_size || '|' || author FROM remote_books WHERE book_key = 'fresh'"),
              "12|0|");
    // A removal one second older than the entry no longer holds it back.
    apply(QJsonObject{{"books", QJsonArray{entry("removedHere", 1)}}});
    EXPECT_EQ(value("SELECT COUNT(*) FROM remote_books WHERE book_key = 'removedHere'"), "1");
}

TEST_F(BookSyncTest, ACatalogueBookUnderAnotherKeyIsTheLocalOneAndTakesItsPlaces)
{
    addBook("A");
    exec("UPDATE user_books SET origin = 'catalog', source_url = 'https://cat/1', text_rev = 'r' WHERE book_key = 'A'");
    // Both cloud rows share origin and address with the local book. B is named in the answer and C
    // is not, yet both have to go.
    addRemote("B", "catalog", "https://cat/1");
    addRemote("C", "catalog", "https://cat/1");
    QJsonObject b = entry("B");
    b["origin"] = "catalog";
    b["source_url"] = "https://cat/1";
    // Filed under the other key on the server; it must arrive at the local book A, which is the
    // same catalogue title.
    const QJsonObject place{{"book_key", "B"}, {"section_idx", 4}, {"scroll_pct", 0.25}, {"client_updated_at", wire()}};
    apply(QJsonObject{{"books", QJsonArray{b}}, {"book_progress", QJsonArray{place}}});
    EXPECT_EQ(count("remote_books"), 0);
    EXPECT_EQ(value("SELECT book_key || ':' || section_idx FROM book_progresses"), "A:4");
    // An open reader keeps its place.
    const QJsonObject later{{"book_key", "A"}, {"section_idx", 9}, {"client_updated_at", wire(5)}};
    apply(QJsonObject{{"books", QJsonArray()}, {"book_progress", QJsonArray{later}}}, false, {"book:A"});
    EXPECT_EQ(value("SELECT section_idx FROM book_progresses"), "4");
}

TEST_F(BookSyncTest, LastReadAndCoverMembersChangeACloudOnlyRowOnlyWhenPresent)
{
    QJsonObject first = entry("r");
    first["last_read_at"] = wire(-100);
    first["cover_updated_at"] = wire(-50);
    first["cover_url"] = "https://covers.example/r.jpg";
    apply(QJsonObject{{"books", QJsonArray{first}}});
    EXPECT_EQ(value("SELECT last_read_at FROM remote_books"), QString::number(secs(-100)));
    // Applying the entry only notes the cover's address; nothing is downloaded until a fetch runs.
    EXPECT_EQ(BookCoverSync::pendingCount(), 1);
    // Stands for a finished fetch, so that the next answers have a filed cover to keep or to
    // clear.
    exec("UPDATE remote_books SET cover_path = 'r_1.jpg', cover_updated_at = ?", {secs(-50)});

    // A newer entry that says nothing of reading time or cover leaves both as they are.
    apply(QJsonObject{{"books", QJsonArray{entry("r", 1)}}});
    EXPECT_EQ(value("SELECT last_read_at || '|' || cover_path FROM remote_books"), QString::number(secs(-100)) + "|r_1.jpg");

    QJsonObject cleared = entry("r", 2);
    // An explicit null is a statement, not a gap: the reading time and the cover are cleared.
    cleared["last_read_at"] = QJsonValue::Null;
    cleared["cover_updated_at"] = QJsonValue::Null;
    apply(QJsonObject{{"books", QJsonArray{cleared}}});
    EXPECT_EQ(value("SELECT quote(last_read_at) || quote(cover_path) || quote(cover_updated_at) FROM remote_books"),
              "NULLNULLNULL");
}

TEST_F(BookSyncTest, ALocalEntryTakesStampsAndTheLaterReadTimeOnly)
{
    addBook("a");
    // The book was read at -200 s, while the server is known to hold a reading time of -100 s.
    exec("UPDATE user_books SET last_read_at = ?, entry_read_sent_at = ? WHERE book_key = 'a'", {secs(-200), secs(-100)});
    // Acknowledged, with an older last-read time than the one the server is known to hold.
    QJsonObject older = entry("a", -3600);
    // -300 is older than both times, so neither moves. The entry's stamp of -3600 equals the
    // book's creation time, so it does acknowledge the entry.
    older["last_read_at"] = wire(-300);
    apply(QJsonObject{{"books", QJsonArray{older}}});
    EXPECT_EQ(value("SELECT entry_synced_at || '|' || last_read_at || '|' || entry_read_sent_at FROM user_books"),
              QStringLiteral("%1|%2|%3").arg(secs(-3600)).arg(secs(-200)).arg(secs(-100)));
    // Not acknowledged (older than the stamp), but read later elsewhere.
    exec("UPDATE user_books SET entry_updated_at = ?, entry_synced_at = NULL WHERE book_key = 'a'", {secs()});
    // Its stamp of -10 is older than the local change at 0, so the entry stays pending. The
    // reading time of -5 is judged separately: later than -200, it is taken and also recorded as
    // known to the server.
    QJsonObject newer = entry("a", -10);
    newer["last_read_at"] = wire(-5);
    apply(QJsonObject{{"books", QJsonArray{newer}}});
    EXPECT_EQ(value("SELECT quote(entry_synced_at) || '|' || last_read_at || '|' || entry_read_sent_at FROM user_books"),
              QStringLiteral("NULL|%1|%1").arg(secs(-5)));
}

TEST_F(BookSyncTest, AnImportedBookTakesOverTheCloudShelfFacts)
{
    addBook("k");
    exec("UPDATE user_books SET last_read_at = ? WHERE book_key = 'k'", {secs(-500)});
    addRemote("k");
    // The cloud row was read at -100 s, later than the local -500, and has a shelf place that the
    // local row lacks.
    exec("UPDATE remote_books SET last_read_at = ?, shelf_position = 2.5, shelf_position_at = ?", {secs(-100), secs(-90)});
    runTask(database->runInTransaction([](SqlConnection &conn) { LiveBookSync::adoptRemoteShelfFacts(conn, "k"); }));
    // What comes from the cloud is already known there: the reading time is marked as sent and the
    // shelf place as synced with its stamp of -90, so neither has to go back.
    EXPECT_EQ(value("SELECT last_read_at || '|' || entry_read_sent_at || '|' || shelf_position || '|' || "
                    "shelf_position_synced_at FROM user_books"),
              QStringLiteral("%1|%1|2.5|%2").arg(secs(-100)).arg(secs(-90)));
    // A row with its own place keeps it; an earlier cloud read does not move the later local one back.
    exec("UPDATE user_books SET shelf_position = 1, shelf_position_at = ?, last_read_at = ?", {secs(), secs()});
    runTask(database->runInTransaction([](SqlConnection &conn) { LiveBookSync::adoptRemoteShelfFacts(conn, "k"); }));
    // The local place 1 wins over the cloud's 2.5. The column holds a real number, hence "1.0".
    EXPECT_EQ(value("SELECT last_read_at || '|' || shelf_position FROM user_books"), QStringLiteral("%1|1.0").arg(secs()));
}

TEST_F(BookSyncTest, FullPullAndAccountChange)
{
    addSyncedBook("mine");
    // Together with the acknowledged entry and place, this makes the book look fully sent, so the
    // reset below has something to undo.
    exec("UPDATE user_books SET cover_uploaded_at = 5");
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at, client_updated_at, synced_at) "
         "VALUES ('mine', 1, 0.5, 0, 7, 7)");
    addRemote("stale");
    // The service also lists "mine", which is stored here and therefore must not appear as a
    // cloud-only book.
    library.entries.insert("cloud", entry("cloud"));
    library.entries.insert("mine", entry("mine"));
    EXPECT_TRUE(runTask(sync->pullShelf(*api)));
    EXPECT_EQ(value("SELECT group_concat(book_key) FROM remote_books"), "cloud");

    addRemoval("x", secs());
    // Puts an entry in the in-memory cover notes, which the reset has to empty along with the
    // tables.
    BookCoverSync::noteRemote("cloud", "https://c/1.jpg", clock->nowUtc());
    runTask(sync->resetForAccountChange());
    // None of the three counts can be negative, so a sum of 0 means that each is 0.
    EXPECT_EQ(count("remote_books") + count("pending_book_removals") + BookCoverSync::pendingCount(), 0);
    // The book itself stays; its acknowledgements belonged to the old account, so entry, cover and
    // place all count as unsent for the next one.
    EXPECT_EQ(value("SELECT quote(entry_synced_at) || quote(cover_uploaded_at) FROM user_books"), "NULLNULL");
    EXPECT_EQ(value("SELECT quote(synced_at) FROM book_progresses"), "NULL");

    library.faults << FakeHttpReply::json(QJsonObject{{"detail", "down"}}, 502);
    // A failed listing is reported as false, not thrown, unlike a failed pull of a single place.
    EXPECT_FALSE(runTask(sync->pullShelf(*api)));
}

// ---- Fingerprints ----

TEST_F(BookSyncTest, TheRevisionOfStoredFilesIsThatOfTheirDecodedTexts)
{
    // A mix of plain ASCII, multi-byte text, a leading byte order mark and an empty file, so that
    // hashing raw bytes instead of decoded text would be noticed.
    const QList<QByteArray> files = {"abc", "caf\xC3\xA9", "\xEF\xBB\xBFwith a mark", "\xEF\xB7\x90 marker", ""};
    QStringList paths;
    QList<std::optional<QString>> texts;
    for (int i = 0; i < files.size(); ++i) {
        writeSection("k", i, files[i]);
        paths << BookStorage::pathFor("k", i);
        // Read one file at a time, so each decoded text can be matched to its index.
        texts << runTask(readSectionFiles({paths.last()})).first();
    }
    // Section 99 was never written. It enters the revision as a missing text, which is a different
    // thing from the empty text of the last file.
    paths << BookStorage::pathFor("k", 99);
    texts << std::nullopt;
    EXPECT_EQ(texts[2], QStringLiteral("with a mark"));
    // The two routes must agree, or a book hashed from its files would seem to differ from the
    // same text hashed in memory.
    EXPECT_EQ(runTask(bookTextRevOfFiles(paths)), bookTextRev(texts));
    // C0 never occurs in valid UTF-8. Replacing it silently would give a revision of a text that
    // nobody has, so both functions refuse the file.
    writeSection("k", 0, "\xC0\xAF");
    EXPECT_THROW(runTask(bookTextRevOfFiles(paths)), FingerprintError);
    EXPECT_THROW(runTask(readSectionFiles(paths)), FingerprintError);
}

TEST_F(BookSyncTest, BackfillHashesLocalTextBooksAndGivesComicsAnEmptyRevisionOnce)
{
    // Declares two sections but gets a file for the first alone; the missing second one still
    // takes part in the hash.
    addBook("text", "epub", 2);
    writeSection("text", 0, "abc");
    addBook("comic", "cbz", 30);
    exec("INSERT INTO user_books (book_key, title, format, created_at, source) VALUES ('srv', 'S', 'epub', 0, 'server')");
    // The text book and the comic are counted; the server's book has no local text and keeps a
    // NULL revision.
    EXPECT_EQ(runTask(sync->backfillTextRevs()), 2);
    // "abc", then a missing section.
    EXPECT_EQ(value("SELECT text_rev FROM user_books WHERE book_key = 'text'"), "575dac01facd03fe");
    EXPECT_EQ(value("SELECT text_rev FROM user_books WHERE book_key = 'comic'"), "");
    EXPECT_EQ(value("SELECT quote(text_rev) FROM user_books WHERE book_key = 'srv'"), "NULL");
    // A new revision changes the entry, so it gets a fresh stamp and will be pushed.
    EXPECT_EQ(value("SELECT entry_updated_at FROM user_books WHERE book_key = 'text'"), QString::number(secs()));
    // The comic's empty revision counts as done, since NULL is what marks a book as still to be
    // hashed.
    EXPECT_EQ(runTask(sync->backfillTextRevs()), 0);

    // A malformed file stops the run at its book; books before it keep their revision.
    addBook("b1", "txt", 1);
    writeSection("b1", 0, "fine");
    addBook("b2", "txt", 1);
    // C3 opens a two-byte sequence, but 28 cannot continue it, so decoding fails at this book.
    writeSection("b2", 0, QByteArray("bad \xC3\x28"));
    // The failure reaches the caller; b1 was already stored by then, so a run that stops does not
    // lose finished work.
    EXPECT_ANY_THROW(runTask(sync->backfillTextRevs()));
    EXPECT_NE(value("SELECT quote(text_rev) FROM user_books WHERE book_key = 'b1'"), "NULL");
    EXPECT_EQ(value("SELECT quote(text_rev) FROM user_books WHERE book_key = 'b2'"), "NULL");
}

TEST_F(BookSyncTest, AnImportTakesOverTheCloudEntryOfItsKeyAndSchedulesTheShelf)
{
    // The import hook used by the application; the seeding object below forwards to it, so the
    // real takeover is what gets tested.
    BookSyncImportShelf shelf;
    LocalBookImporter importer(*database);
    const QString file = data.filePath("story.txt");
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("Chapter 1\n\nIt was a quiet night.\n");
    source.close();
    // The key the import will take is known only afterwards: a cloud entry for it is made from inside the
    // import's transaction, as a cloud-only book of another device would be there already.
    struct Seeding final : ImportShelfSync
    {
        BookSyncImportShelf *real;
        qint64 readAt;
        void adoptRemoteShelfFacts(SqlConnection &conn, const QString &key) override
        {
            // Uses the connection passed in, so the row becomes part of the import's own
            // transaction and the adoption on the next line can see it.
            conn.execute("INSERT INTO remote_books (book_key, title, added_at, client_updated_at, last_read_at) "
                         "VALUES (?, 'Cloud', 0, 0, ?)", {key, readAt});
            real->adoptRemoteShelfFacts(conn, key);
        }
        void shelfChanged() override { real->shelfChanged(); }
    } seeding;
    seeding.real = &shelf;
    // An hour ahead of the clock, so the cloud's reading time is the later one whatever the new
    // book starts with.
    seeding.readAt = secs(3600);
    // Registers a pointer to a local object, so it has to be withdrawn before the test returns.
    ImportShelfSync::setInstance(&seeding);
    const Book book = runTask(importer.import(ImportFile::fromPath(file), {}, {}));
    ImportShelfSync::setInstance(nullptr);
    // The cloud's reading time was taken over and is marked as known to the server.
    EXPECT_EQ(value("SELECT last_read_at || '|' || entry_read_sent_at FROM user_books WHERE book_key = ?", {book.bookKey}),
              QStringLiteral("%1|%1").arg(secs(3600)));
    // The import announced itself once, through the hook, to the scheduler registered in the
    // scope.
    EXPECT_EQ(scheduler->calls, QStringList{"changed"});
    // The next answer drops the cloud-only row of a book stored here.
    apply(QJsonObject{{"books", QJsonArray()}});
    EXPECT_EQ(count("remote_books"), 0);
}

// The objects go out with their members in the order the service reads them: a removal, an entry and a place.
TEST_F(BookSyncTest, PushedObjectsKeepTheirMemberOrder)
{
    // Left unacknowledged, so the shelf push carries an entry beside the removal.
    addBook("a");
    exec("UPDATE user_books SET text_rev = 'r', content_sha = 's'");
    exec("INSERT INTO pending_book_removals (book_key, client_updated_at) VALUES ('gone', ?)", {secs()});
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, tts_word_offset, updated_at, client_updated_at) "
         "VALUES ('a', 3, 0.5, 2, 0, ?)", {secs()});
    EXPECT_TRUE(runTask(sync->pushShelf(*api)));
    EXPECT_TRUE(runTask(sync->pushProgress(*api)));
    // The member names of each object of the posted list, in the order the body carries them.
    const auto objectKeys = [&](const QString &member) {
        QList<QStringList> out;
        // The raw body is searched, because parsing into a QJsonObject would sort the members by
        // name and hide the order being tested.
        for (const FakeHttpRequest &request : library.requests()) {
            const QString body = QString::fromUtf8(request.body);
            // Looks for the member name followed by an opening bracket; a request without that
            // list is skipped.
            const qsizetype list = body.indexOf(QLatin1Char('"') + member + QStringLiteral("\":["));
            if (request.method != "POST" || list < 0)
                continue;
            // Matches an object without nested braces, which is enough for these flat objects.
            static const QRegularExpression object(QStringLiteral("\\{([^{}]*)\\}"));
            // The colon after the closing quote sets member names apart from text values.
            static const QRegularExpression name(QStringLiteral("\"([a-z_]+)\":"));
            // Starts at the list's position, so nothing earlier in the body is picked up.
            for (auto it = object.globalMatch(body, list); it.hasNext();) {
                QStringList keys;
                for (auto k = name.globalMatch(it.next().captured(1)); k.hasNext();)
                    keys << k.next().captured(1);
                out << keys;
            }
        }
        return out;
    };
    const QList<QStringList> shelf = objectKeys(QStringLiteral("book_upserts"));
    ASSERT_EQ(shelf.size(), 2);
    // The removal precedes the entry and has three members alone.
    EXPECT_EQ(shelf[0], (QStringList{"book_key", "client_updated_at", "deleted"}));
    EXPECT_EQ(shelf[1], (QStringList{"book_key", "title", "author", "format", "section_count", "origin", "source_url",
                                     "file_size", "content_sha", "text_rev", "added_at", "last_read_at",
                                     "client_updated_at", "deleted"}));
    const QList<QStringList> places = objectKeys(QStringLiteral("book_progress_upserts"));
    ASSERT_EQ(places.size(), 1);
    // The place carries the book's revision and hash next to the offsets, so a receiver can tell
    // which text the word offset counts in.
    EXPECT_EQ(places[0], (QStringList{"book_key", "section_idx", "scroll_pct", "tts_word_offset", "text_rev",
                                      "content_sha", "client_updated_at"}));
}
