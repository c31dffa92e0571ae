// Custom covers, translated metadata and the book shelf's share of the library sync: what a push sends and how
// it stops, what a pull writes, and that files outside their cover folder never leave the device.

#include "sync_fixture.h"
#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"
#include "features/auth/data/cover_sync.h"
#include "features/auth/data/translated_metadata_sync.h"
#include "features/books/seams/book_reader_links.h"

#include <QDir>
#include <QFile>

namespace {

// The head is what counts: a pulled cover with these bytes is expected to be stored as ".jpg". The
// rest is filler, and the whole array is searched for in the body of an upload.
const QByteArray kJpeg = QByteArray::fromHex("FFD8FFE000104A464946") + QByteArray(64, 'x');

// Creates the parent folders first and gives false when the file cannot be opened or is written
// short. The file is closed on return, so the caller finds all the bytes on disk.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The multipart field of a cover upload, or empty.
QString field(const QByteArray &body, const QByteArray &name)
{
    // The marker includes the closing quote and the blank line, so only a part with no further
    // headers matches. In name="item_key", blank line, n00 the result is "n00"; the image part,
    // which also has a file name, is not found this way.
    const QByteArray marker = "name=\"" + name + "\"\r\n\r\n";
    const qsizetype at = body.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    return QString::fromUtf8(body.mid(start, body.indexOf("\r\n", start) - start));
}

} // namespace

// Points the cover and book folders below the test's data folder and serves one picture for the
// pulls. Tests write rows whose cover stamps make them pending, run a push or an apply, then
// compare the requests sent, the rows and the files.
class CoverSyncTest : public SyncTest
{
protected:
    CoverSyncTest()
    {
        novelCovers = dataDir.filePath("novel_covers");
        QDir().mkpath(novelCovers);
        NovelCoverStorage::setRootForTests(novelCovers);
        BookStorage::setRootForTests(dataDir.filePath("books"));
        api.on("GET", "/img/new.jpg", [](const FakeHttpRequest &) {
            FakeHttpReply reply = FakeHttpReply::text(kJpeg, 200, "image/jpeg");
            return reply;
        });
    }
    ~CoverSyncTest() override
    {
        // The roots are static and outlive the fixture, so both are cleared for the tests that
        // follow.
        NovelCoverStorage::setRootForTests({});
        BookStorage::setRootForTests({});
    }
    // A novel with a custom cover file (made when `onDisk`), changed `offset` seconds from now and never acknowledged.
    void coveredNovel(const QString &key, const QString &file, int offset, bool onDisk = true)
    {
        addNovel(key);
        // custom_cover_synced_at stays NULL, which makes the row pending. An empty file name is
        // stored as NULL with a change time, which is how a removed cover looks; a push sends it
        // as a DELETE.
        exec("UPDATE novels SET custom_cover_path = ?, custom_cover_updated_at = ? WHERE novel_key = ?",
             {file.isEmpty() ? sqlNull() : sqlText(file), secs(offset), key});
        if (onDisk && !file.isEmpty())
            ASSERT_TRUE(writeFile(novelCovers + "/" + file, kJpeg));
    }
    // The origin already ends in a slash, so the path is added without one and matches the route
    // "/img/new.jpg".
    QString imageUrl() { return api.origin(0).origin() + "img/new.jpg"; }
    QList<FakeHttpRequest> coverRequests()
    {
        // Filters by path alone, so uploads and removals both count and keep the order in which
        // they were sent.
        QList<FakeHttpRequest> out;
        for (const FakeHttpRequest &request : api.requests(0)) {
            if (request.path == "/covers")
                out << request;
        }
        return out;
    }
    // Each call builds a new object, so nothing held in memory passes from one push to the next;
    // what a second push skips, it must know from the database.
    CoverSync covers() { return CoverSync([this]() -> HttpClient & { return dio(); }, [this]() -> AppDatabase & { return *database; }); }
    QString pendingKeys()
    {
        // A row is pending when its change has no acknowledgement or an older one; equal stamps
        // mean done. The inner query sorts the keys so that the joined text can be compared.
        return value("SELECT group_concat(novel_key, ',') FROM (SELECT novel_key FROM novels WHERE custom_cover_updated_at IS NOT NULL "
                     "AND (custom_cover_synced_at IS NULL OR custom_cover_synced_at < custom_cover_updated_at) ORDER BY novel_key)");
    }

    QString novelCovers;
};

// The limit counts requests, not rows looked at. Of 27 pending rows two have no usable file and
// are passed over; the removal and n00 to n18 make up the twenty.
TEST_F(CoverSyncTest, APushSendsTwentyCoversAndNeverAFileOutsideItsFolder)
{
    ASSERT_TRUE(writeFile(dataDir.filePath("secret.txt"), "private"));
    coveredNovel("a-missing", "gone.jpg", -30, false);
    // Seen from the covers folder this path leads to the secret file, which does exist, so only a
    // check of the path can keep it from being sent.
    coveredNovel("a-outside", "../secret.txt", -30, false);
    coveredNovel("a-removed", "", -30);
    // The numbers are padded to two digits, n00 to n23, so that the order of the keys as text is
    // also their order as numbers.
    for (int i = 0; i < 24; ++i)
        coveredNovel(QString("n%1").arg(i, 2, 10, QChar('0')), QString("n%1.png").arg(i, 2, 10, QChar('0')), -20);
    // The address in the answer is built from the key that was sent, so the stored address shows
    // that the answer reached the right row.
    api.on("PUT", "/covers", [](const FakeHttpRequest &request) {
        return FakeHttpReply::json(QJsonObject{{"url", "https://cdn.example/" + field(request.body, "item_key")}});
    });
    api.on("DELETE", "/covers", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
    runTask(covers().push());

    const QList<FakeHttpRequest> sent = coverRequests();
    ASSERT_EQ(sent.size(), 20);
    EXPECT_EQ(sent.first().method, "DELETE");
    EXPECT_EQ(sent.first().query.queryItemValue("item_kind"), "novel");
    EXPECT_EQ(sent.first().query.queryItemValue("item_key"), "a-removed");
    // Reading a query item can leave some characters percent-encoded, so the time is decoded
    // before it is compared.
    EXPECT_EQ(QUrl::fromPercentEncoding(sent.first().query.queryItemValue("client_updated_at").toUtf8()), wire(-30));
    const FakeHttpRequest &upload = sent.at(1);
    EXPECT_EQ(upload.method, "PUT");
    EXPECT_TRUE(upload.header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(field(upload.body, "item_key"), "n00");
    EXPECT_EQ(field(upload.body, "client_updated_at"), wire(-20));
    // The part is declared as image/png although its bytes are kJpeg: for an upload the type
    // follows the file's name.
    EXPECT_TRUE(upload.body.contains("name=\"image\"; filename=\"n00.png\"\r\nContent-Type: image/png\r\n\r\n" + kJpeg))
        << upload.body.left(400).toStdString();
    for (const FakeHttpRequest &request : sent)
        EXPECT_FALSE(request.body.contains("private"));
    // The difference of 0 shows that the acknowledgement takes the time of the change that was
    // sent, not the time of the push. A cover changed again during the upload would therefore
    // still be newer and stay pending.
    EXPECT_EQ(value("SELECT custom_cover_remote_url || '|' || (custom_cover_synced_at - custom_cover_updated_at) FROM novels "
                    "WHERE novel_key = 'n00'"),
              "https://cdn.example/n00|0");
    // The missing and the refused files were not counted and stay pending, like the five beyond the twenty.
    EXPECT_EQ(pendingKeys(), "a-missing,a-outside,n19,n20,n21,n22,n23");
    EXPECT_TRUE(log.contains("push pending=27"));

    api.clearRequests();
    // Leaves only the n rows. The second push then sends the remaining five, n19 to n23, and the
    // third finds nothing to send.
    CoverSyncTest::exec("DELETE FROM novels WHERE novel_key NOT LIKE 'n%'");
    runTask(covers().push());
    EXPECT_EQ(coverRequests().size(), 5);
    api.clearRequests();
    runTask(covers().push());
    EXPECT_TRUE(coverRequests().isEmpty());
}

TEST_F(CoverSyncTest, ABookCoverGoesUpFromItsBookFolderOnly)
{
    ASSERT_TRUE(writeFile(dataDir.filePath("secret.txt"), "private"));
    ASSERT_TRUE(writeFile(dataDir.filePath("books/b1/custom_cover_5.jpg"), kJpeg));
    // Book paths are relative to the books folder. One lies in its own book's folder, one climbs
    // out to an existing file and one is absolute; only the first may be sent.
    for (const auto &[key, path] : {std::pair{"b1", "b1/custom_cover_5.jpg"}, std::pair{"b2", "../secret.txt"},
                                    std::pair{"b3", "/etc/hostname"}})
        exec("INSERT INTO user_books (book_key, title, format, created_at, custom_cover_path, custom_cover_updated_at) "
             "VALUES (?, 'Book', 'epub', 0, ?, ?)", {QString(key), QString(path), secs(-10)});
    api.on("PUT", "/covers", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"url", "https://cdn.example/b"}}); });
    runTask(covers().push());
    const QList<FakeHttpRequest> sent = coverRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(field(sent.first().body, "item_kind"), "book");
    EXPECT_EQ(field(sent.first().body, "item_key"), "b1");
    EXPECT_TRUE(sent.first().body.contains("filename=\"custom_cover_5.jpg\"\r\nContent-Type: image/jpeg"));
    // The two refused rows get no acknowledgement, so a refusal is not taken for a finished
    // upload.
    EXPECT_EQ(value("SELECT group_concat(book_key, ',') FROM user_books WHERE custom_cover_synced_at IS NULL"), "b2,b3");
}

// The four rows changed at the same time and go out in the order of their keys, so each answer can
// be traced: 413 passes on to the next, 409 applies the cover in the answer and passes on, 500
// ends the push before d-later is tried.
TEST_F(CoverSyncTest, ARejectedCoverIsKeptAConflictTakesTheNewerCoverAndAFailureStops)
{
    coveredNovel("a-big", "big.jpg", -30);
    coveredNovel("b-conflict", "mine.jpg", -30);
    coveredNovel("c-broken", "c.jpg", -30);
    coveredNovel("d-later", "d.jpg", -30);
    const QString url = imageUrl();
    api.on("PUT", "/covers", [this, url](const FakeHttpRequest &request) {
        const QString key = field(request.body, "item_key");
        if (key == "a-big")
            return FakeHttpReply::text("too large", 413);
        if (key == "b-conflict")
            return FakeHttpReply::json(QJsonObject{{"cover", QJsonObject{{"item_kind", "novel"}, {"item_key", key}, {"url", url},
                                                                          {"client_updated_at", wire(0)}}}},
                                       409);
        return FakeHttpReply::text("boom", 500);
    });
    runTask(covers().push());
    EXPECT_EQ(coverRequests().size(), 3);
    EXPECT_TRUE(log.contains("a-big: rejected (413) — kept local"));
    EXPECT_TRUE(log.contains("push stopped status=500"));
    EXPECT_TRUE(QFile::exists(novelCovers + "/big.jpg"));
    // The conflict's newer cover replaced the local one, file and all.
    const QString stored = value("SELECT custom_cover_path FROM novels WHERE novel_key = 'b-conflict'");
    EXPECT_TRUE(stored.startsWith("b-conflict_") && stored.endsWith(".jpg")) << stored.toStdString();
    EXPECT_TRUE(QFile::exists(novelCovers + "/" + stored));
    EXPECT_FALSE(QFile::exists(novelCovers + "/mine.jpg"));
    EXPECT_EQ(value("SELECT custom_cover_remote_url FROM novels WHERE novel_key = 'b-conflict'"), url);
    // a-big is no longer pending although the server refused it, so the same file is not sent
    // again on every push. The row that failed and the one never tried remain.
    EXPECT_EQ(pendingKeys(), "c-broken,d-later");
}

// Each entry takes a different way through the apply. Entries are stamped in seconds from now, and
// the local stamp of the row decides which side is newer.
TEST_F(CoverSyncTest, PulledCoversDownloadAtMostTwentyAndRemovalsRespectNewerLocalChanges)
{
    const QString url = imageUrl();
    QJsonArray entries;
    for (int i = 0; i < 21; ++i) {
        // The slash and the question mark cannot stay in a file name; "site/00?x" is expected to
        // give a name that starts with "site_00_x_".
        const QString key = QString("site/%1?x").arg(i, 2, 10, QChar('0'));
        addNovel(key);
        entries.append(QJsonObject{{"item_kind", "novel"}, {"item_key", key}, {"url", url}, {"client_updated_at", wire(0)}});
    }
    coveredNovel("known", "known.jpg", -30);
    // With the entry's address already stored, there is nothing to download: the file stays and
    // only the stamps move, from -30 to -10.
    exec("UPDATE novels SET custom_cover_remote_url = ? WHERE novel_key = 'known'", {url});
    coveredNovel("removed", "removed.jpg", -30);
    coveredNovel("mine-newer", "newer.jpg", 5);
    entries.append(QJsonObject{{"item_kind", "novel"}, {"item_key", "known"}, {"url", url}, {"client_updated_at", wire(-10)}});
    // Without an address the entry means a removal, even with no "deleted" flag. At -10 it is
    // newer than the local -30, so it takes effect.
    entries.append(QJsonObject{{"item_kind", "novel"}, {"item_key", "removed"}, {"client_updated_at", wire(-10)}});
    // The local cover changed at 5, after this removal at 0, so the removal is passed over.
    entries.append(QJsonObject{{"item_kind", "novel"}, {"item_key", "mine-newer"}, {"deleted", true}, {"client_updated_at", wire(0)}});
    entries.append(QJsonObject{{"item_kind", "novel"}, {"item_key", "not-here"}, {"url", url}, {"client_updated_at", wire(0)}});
    // The kind is unknown but the key is that of an existing novel. Were the kind ignored, the
    // stamp of "known" would move on to 0 and the check for -10 would fail.
    entries.append(QJsonObject{{"item_kind", "comic"}, {"item_key", "known"}, {"url", url}, {"client_updated_at", wire(0)}});
    entries.append("not an object");
    runTask(sync->applySyncResponse(QJsonObject{{"covers", entries}}));

    int downloads = 0;
    for (const FakeHttpRequest &request : api.requests(0))
        downloads += request.path == "/img/new.jpg" ? 1 : 0;
    // Exactly the limit: site/00 to site/19 are fetched, site/20 is left without a cover, and
    // neither "known" nor "not-here" costs a download.
    EXPECT_EQ(downloads, 20);
    const QString first = value("SELECT custom_cover_path FROM novels WHERE novel_key = 'site/00?x'");
    EXPECT_TRUE(first.startsWith("site_00_x_") && first.endsWith(".jpg")) << first.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM novels WHERE novel_key LIKE 'site/%' AND custom_cover_path IS NOT NULL"), "20");
    EXPECT_EQ(value("SELECT IFNULL(custom_cover_path, 'none') FROM novels WHERE novel_key = 'site/20?x'"), "none");
    // The known address only moves the stamps; the removal clears the row and its file; the newer local cover stays.
    EXPECT_EQ(value("SELECT custom_cover_path || '|' || (custom_cover_synced_at - ?) FROM novels WHERE novel_key = 'known'", {secs(0)}),
              "known.jpg|-10");
    EXPECT_EQ(value("SELECT IFNULL(custom_cover_path, 'none') || '|' || IFNULL(custom_cover_remote_url, 'none') FROM novels "
                    "WHERE novel_key = 'removed'"),
              "none|none");
    EXPECT_FALSE(QFile::exists(novelCovers + "/removed.jpg"));
    EXPECT_EQ(value("SELECT custom_cover_path FROM novels WHERE novel_key = 'mine-newer'"), "newer.jpg");
    EXPECT_TRUE(QFile::exists(novelCovers + "/newer.jpg"));
}

// A pulled cover is stored under the extension of what its bytes are (a device may have sent a PNG), not always
// as ".jpg".
TEST_F(CoverSyncTest, APulledCoverIsNamedByItsBytes)
{
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A") + QByteArray(32, 'x');
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(32, 'x');
    // The PNG is announced as image/jpeg, so trusting the header would give the wrong ending. The
    // two answers below have addresses without any ending to go by.
    api.on("GET", "/img/p.png", [png](const FakeHttpRequest &) { return FakeHttpReply::text(png, 200, "image/jpeg"); });
    api.on("GET", "/img/g", [gif](const FakeHttpRequest &) { return FakeHttpReply::text(gif, 200, "image/gif"); });
    // The word that tells a WebP stands after the first eight bytes; "RIFF" alone also begins
    // other kinds of file.
    const QByteArray webp = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WEBP") + QByteArray(32, 'x');
    api.on("GET", "/img/w", [webp](const FakeHttpRequest &) { return FakeHttpReply::text(webp, 200, "application/octet-stream"); });
    const struct {
        const char *key;
        const char *path;
        const char *extension;
    } cases[] = {{"n-png", "img/p.png", ".png"}, {"n-gif", "img/g", ".gif"}, {"n-webp", "img/w", ".webp"},
                 {"n-jpg", "img/new.jpg", ".jpg"}};
    QJsonArray entries;
    for (const auto &c : cases) {
        addNovel(c.key);
        entries.append(QJsonObject{{"item_kind", "novel"}, {"item_key", c.key},
                                   {"url", api.origin(0).origin() + c.path}, {"client_updated_at", wire(0)}});
    }
    runTask(sync->applySyncResponse(QJsonObject{{"covers", entries}}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString stored = value("SELECT custom_cover_path FROM novels WHERE novel_key = ?", {QString::fromLatin1(c.key)});
        EXPECT_TRUE(stored.endsWith(QLatin1String(c.extension))) << stored.toStdString();
        EXPECT_TRUE(QFile::exists(novelCovers + "/" + stored));
    }
}

TEST_F(CoverSyncTest, AFailedDownloadLeavesTheCoverAsItWas)
{
    coveredNovel("k", "old.jpg", -30);
    // Makes the cover an acknowledged one, so the row starts with both stamps at -30 and any
    // change made by the failed pulls would show.
    exec("UPDATE novels SET custom_cover_synced_at = custom_cover_updated_at WHERE novel_key = 'k'");
    const QJsonArray entries{QJsonObject{{"item_kind", "novel"}, {"item_key", "k"}, {"url", api.origin(0).origin() + "img/missing.jpg"},
                                         {"client_updated_at", wire(0)}},
                             QJsonObject{{"item_kind", "novel"}, {"item_key", "k"}, {"url", "file:///etc/passwd"},
                                         {"client_updated_at", wire(0)}}};
    runTask(covers().applyRemote(entries));
    // The acknowledgement must not move on to 0: with that stamp the row would claim to hold a
    // cover that never arrived.
    EXPECT_EQ(value("SELECT custom_cover_path || '|' || (custom_cover_synced_at - ?) FROM novels WHERE novel_key = 'k'", {secs(0)}),
              "old.jpg|-30");
    // One line for each entry, so the file: address ends as a failed download like the address
    // that is not served, and the apply goes on after the first failure.
    EXPECT_EQ(log.lines().filter("download failed for k").size(), 2);
}

// ---- translated metadata --------------------------------------------------------------------------------------

class TranslatedMetadataTest : public SyncTest
{
protected:
    // A NULL in metadata means that the reader never set the switch for translated metadata;
    // auto_translate then decides, as the "auto" row in the test below shows.
    void prefs(const QString &key, bool autoTranslate, const SqlValue &metadata, int updatedOffset)
    {
        exec("INSERT INTO novel_ai_prefs (novel_key, auto_translate, translate_metadata, updated_at) VALUES (?, ?, ?, ?)",
             {key, sqlBool(autoTranslate), metadata, secs(updatedOffset)});
    }
    // Language and model are fixed to 'de' and 'm', so a row written by a pull can be told from
    // these by its model. Index -1 holds the novel's own title and synopsis; from 0 on it is a
    // chapter.
    void translation(const QString &key, int idx, const QString &kind, const QString &text, int createdOffset,
                     const QString &hash = "h")
    {
        exec("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, model, content_text, source_hash, created_at) "
             "VALUES (?, ?, ?, 'de', 'm', ?, ?, ?)",
             {key, sqlInt(idx), kind, text, hash, secs(createdOffset)});
    }
    QJsonArray pending()
    {
        return runTask(database->run([](SqlConnection &conn) { return TranslatedMetadataSync::pending(conn); }));
    }
    // The result tells whether the item was of a kind handled here, not whether anything was
    // written: an item for an unknown novel also gives true.
    bool apply(const QJsonObject &entry)
    {
        return runTask(database->run([entry, this](SqlConnection &conn) {
            return TranslatedMetadataSync::apply(conn, entry, clock->nowUtc());
        }));
    }
    static QStringList keysOf(const QJsonArray &items)
    {
        QStringList out;
        for (const QJsonValue &item : items)
            out << item["item_kind"].toString() + ":" + item["item_key"].toString();
        return out;
    }
};

// Items come out as switches, then novel texts, then chapter titles in groups of fifty: index 49
// falls in group 0, indexes 50 and 52 in group 1. The keys "local:mine" and "book:b" never give an
// item.
TEST_F(TranslatedMetadataTest, PendingItemsFollowTheSwitchesAndBucketsAndSkipWhatNeverSyncs)
{
    addNovel("off");
    addNovel("auto");
    // The key itself contains the "#" that separates novel, language and group in an item's key,
    // so such a key can only be split from its end.
    addNovel("n#1");
    addNovel("local:mine");
    prefs("off", false, sqlNull(), -100);
    prefs("auto", true, sqlNull(), -100);
    prefs("local:mine", true, sqlNull(), -100);
    translation("n#1", 49, "chapter_title", "Forty-nine", -60);
    translation("n#1", 50, "chapter_title", "Fifty", -50);
    // One character over the limit of 300, so it is left out, while the title of exactly 300 below
    // is kept.
    translation("n#1", 51, "chapter_title", QString(301, 'x'), -40);
    translation("n#1", 52, "chapter_title", QString(300, 'y'), -70);
    translation("n#1", -1, "novel_title", "Titel", -80, "th");
    // A synopsis of blanks counts as none; the item for the novel therefore carries only its title
    // and the title's hash.
    translation("n#1", -1, "novel_synopsis", "   ", -80);
    translation("book:b", -1, "novel_title", "Buch", -80);
    const QJsonArray items = pending();
    EXPECT_EQ(keysOf(items), (QStringList{"novel_ai_meta:auto", "novel_tx:n#1#de", "chapter_tx:n#1#de#0", "chapter_tx:n#1#de#1"}));
    EXPECT_EQ(items[0]["fields"].toObject(), (QJsonObject{{"on", true}}));
    EXPECT_EQ(items[0]["client_updated_at"].toString(), wire(-100));
    EXPECT_EQ(items[1]["fields"].toObject(), (QJsonObject{{"title", "Titel"}, {"title_hash", "th"}}));
    EXPECT_EQ(items[3]["fields"].toObject(),
              (QJsonObject{{"t", QJsonObject{{"50", QJsonArray{"Fifty", "h"}}, {"52", QJsonArray{QString(300, 'y'), "h"}}}}}));
    // The group takes the time of its newest title that is sent: -50 from index 50, not -70 from
    // index 52. The title that was too long, at -40, has no say.
    EXPECT_EQ(items[3]["client_updated_at"].toString(), wire(-50));

    // Once pushed, nothing is pending until something changes again.
    runTask(database->runInTransaction([items](SqlConnection &conn) { TranslatedMetadataSync::markPushed(conn, items); }));
    EXPECT_TRUE(pending().isEmpty());
    runTask(database->runInTransaction([this](SqlConnection &conn) {
        TranslatedMetadataSync::markSwitchChanged(conn, "off", clock->nowUtc());
        // The clock stands still between the two calls, so the second stamp is pushed one second
        // past the first, to 1. With equal stamps the later change could not be told from the
        // earlier one.
        TranslatedMetadataSync::markSwitchChanged(conn, "off", clock->nowUtc());
        TranslatedMetadataSync::markSwitchChanged(conn, "book:b", clock->nowUtc());
    }));
    const QJsonArray changed = pending();
    EXPECT_EQ(keysOf(changed), QStringList{"novel_ai_meta:off"});
    // Two changes within one second still order.
    EXPECT_EQ(changed[0]["client_updated_at"].toString(), wire(1));
    // The row was never set and gave no item at first; once marked as changed it is sent with its
    // effective value, off.
    EXPECT_EQ(changed[0]["fields"].toObject(), (QJsonObject{{"on", false}}));
}

// The group for chapters 0 to 49 arrives stamped 0 and is merged title by title. Chapter 3 is
// newer here and stays, 4 is identical and keeps its time, 6 is new. Titles that are too long,
// from another group or under a key that is no number are dropped.
TEST_F(TranslatedMetadataTest, IncomingItemsMergeByChapterAndTheNewerSideWins)
{
    addNovel("n");
    translation("n", 3, "chapter_title", "Mine, newer", 10);
    translation("n", 4, "chapter_title", "Same", -50, "h4");
    translation("n", 5, "chapter_title", "Only here", -50);
    const QJsonObject item{{"item_kind", "chapter_tx"},
                           {"item_key", "n#de#0"},
                           {"client_updated_at", wire(0)},
                           {"fields", QJsonObject{{"t", QJsonObject{{"3", QJsonArray{"Theirs"}},
                                                                    {"4", QJsonArray{"Same", "h4"}},
                                                                    {"6", QJsonArray{"  New  ", 7}},
                                                                    {"7", QJsonArray{QString(301, 'z')}},
                                                                    {"50", QJsonArray{"Other bucket"}},
                                                                    {"x", QJsonArray{"Not a chapter"}}}}}}};
    EXPECT_TRUE(apply(item));
    // Chapter 5 was absent from the group, so its time moves from -50 to 1, one second past the
    // group's 0. That makes it newer than the acknowledgement and brings it into the next push.
    EXPECT_EQ(value("SELECT group_concat(chapter_idx || ':' || content_text || ':' || model || ':' || (created_at - ?), ',') FROM "
                    "(SELECT * FROM ai_chapter_artifacts ORDER BY chapter_idx)", {secs(0)}),
              "3:Mine, newer:m:10,4:Same:m:-50,5:Only here:m:1,6:New:sync:0");
    EXPECT_EQ(value("SELECT synced_at - ? FROM ai_meta_sync WHERE item_key = 'n#de#0'", {secs(0)}), "0");
    // The row only this device had is sent back with the group.
    EXPECT_EQ(keysOf(pending()), QStringList{"chapter_tx:n#de#0"});

    // Items of other kinds, for novels not in the library, or without a time.
    EXPECT_FALSE(apply(QJsonObject{{"item_kind", "novel"}, {"item_key", "n"}, {"client_updated_at", wire(0)}}));
    // The next two items are of a handled kind and give true, yet write nothing: one names a novel
    // that is not in the library, the other has no time to compare.
    EXPECT_TRUE(apply(QJsonObject{{"item_kind", "novel_tx"}, {"item_key", "gone#de"}, {"client_updated_at", wire(0)},
                                  {"fields", QJsonObject{{"title", "X"}}}}));
    EXPECT_TRUE(apply(QJsonObject{{"item_kind", "novel_tx"}, {"item_key", "n#de"}, {"fields", QJsonObject{{"title", "X"}}}}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM ai_chapter_artifacts WHERE chapter_idx = -1"), "0");
}

// The local change is stamped 0. An item from -5 loses and one from 5 wins.
TEST_F(TranslatedMetadataTest, ASwitchItemOlderThanTheLocalChangeIsIgnoredEntirely)
{
    addNovel("n");
    prefs("n", false, sqlNull(), -100);
    runTask(database->runInTransaction([this](SqlConnection &conn) { TranslatedMetadataSync::markSwitchChanged(conn, "n", clock->nowUtc()); }));
    EXPECT_TRUE(apply(QJsonObject{{"item_kind", "novel_ai_meta"}, {"item_key", "n"}, {"client_updated_at", wire(-5)},
                                  {"fields", QJsonObject{{"on", true}}}}));
    EXPECT_EQ(value("SELECT IFNULL(translate_metadata, 'unset') FROM novel_ai_prefs WHERE novel_key = 'n'"), "unset");
    // The older item must not leave an acknowledgement either, or the local change could count as
    // sent and never reach the server.
    EXPECT_EQ(value("SELECT IFNULL(synced_at, 'none') FROM ai_meta_sync WHERE item_key = 'n'"), "none");
    EXPECT_TRUE(apply(QJsonObject{{"item_kind", "novel_ai_meta"}, {"item_key", "n"}, {"client_updated_at", wire(5)},
                                  {"fields", QJsonObject{{"on", true}}}}));
    EXPECT_EQ(value("SELECT translate_metadata FROM novel_ai_prefs WHERE novel_key = 'n'"), "1");
    // Taking over the newer value also settles the row, so the device does not send back what it
    // has just received.
    EXPECT_TRUE(pending().isEmpty());
}

TEST_F(TranslatedMetadataTest, APushSendsWindowsOfFiftyMarkedOneByOneAndPulledItemsAreNoOverrides)
{
    addNovel("n");
    // Steps of 50 put every title in a group of its own, so 120 titles make 120 items and three
    // windows of 50, 50 and 20.
    for (int i = 0; i < 120; ++i)
        translation("n", i * 50, "chapter_title", QString("Title %1").arg(i), -10);
    int windows = 0;
    api.on("POST", "/library/sync", [&windows](const FakeHttpRequest &) {
        ++windows;
        return windows == 3 ? FakeHttpReply::text("down", 503) : FakeHttpReply::json(QJsonObject{});
    });
    runTask(sync->pushCustomizations());
    QList<int> sizes;
    for (const QJsonObject &body : posted())
        sizes << int(body.value("override_upserts").toArray().size());
    EXPECT_EQ(sizes, (QList<int>{50, 50, 20}));
    // The first two windows were marked as pushed when their answers came, so the failure of the
    // third leaves only its own 20 items for the next push.
    EXPECT_EQ(pending().size(), 20);
    EXPECT_TRUE(log.contains("pushCustomizations: categories=0 items=0 overrides=0 orders=0 translated=120"));
    EXPECT_TRUE(log.contains("pushCustomizations translated batch failed status=503"));

    // A pulled translation goes to the AI cache, not to the novel's own title.
    runTask(sync->applySyncResponse(QJsonObject{{"overrides", QJsonArray{QJsonObject{
        {"item_kind", "novel_tx"}, {"item_key", "n#de"}, {"client_updated_at", wire(0)}, {"fields", QJsonObject{{"title", "Titel"}}}}}}}));
    EXPECT_EQ(value("SELECT content_text FROM ai_chapter_artifacts WHERE chapter_idx = -1 AND kind = 'novel_title'"), "Titel");
    // The item arrives in the same "overrides" list as the reader's own edits, so it has to be
    // sorted out by its kind before it could set custom_title.
    EXPECT_EQ(value("SELECT IFNULL(custom_title, 'none') FROM novels WHERE novel_key = 'n'"), "none");
}

// ---- the book shelf's share -------------------------------------------------------------------------------------

namespace {

// Writes down each call in the order it comes and fails in two places on purpose: apply() when the
// answer contains "books_broken", and pushShelf() each time.
class RecordingBookSync : public BookSync
{
public:
    // Only a reference to the list is kept. The scope owns this object and the test owns the list,
    // so the list must live as long as calls can come.
    explicit RecordingBookSync(QStringList &ran) : m_ran(ran) {}
    void apply(SqlConnection &conn, const QJsonObject &response, bool full, bool includePlaces, const QSet<QString> &) override
    {
        // Called on the database worker: only the list of calls is touched, after the apply's own writes.
        m_ran << QString("apply:%1:%2").arg(full ? "full" : "push", includePlaces ? "places" : "shelf");
        if (response.contains("books_broken")) {
            // The write comes before the throw, so that the test can tell a rolled back
            // transaction from one that merely stopped early.
            conn.execute(QStringLiteral("UPDATE novels SET title = 'half written'"));
            throw std::runtime_error("books section broken");
        }
    }
    QCoro::Task<bool> push() override
    {
        m_ran << "push";
        co_return true;
    }
    QCoro::Task<bool> pushShelf() override
    {
        m_ran << "pushShelf";
        // With no co_ keyword in the function, the exception leaves the call itself and not the
        // awaited task, so the caller's handling must enclose the call as well.
        throw std::runtime_error("shelf down");
    }
    QCoro::Task<> resetForAccountChange() override
    {
        m_ran << "reset";
        co_return;
    }

private:
    QStringList &m_ran;
};

class FailingAnchors : public BookMarkAnchors
{
public:
    // Also throws from the call itself. The pull must log this failure and still keep what it
    // wrote.
    QCoro::Task<> reanchor(QString) override { throw std::runtime_error("no text"); }
};

} // namespace

// Uses the sync without books first, where only the shelf takes part, and then one with book sync
// allowed, where the places travel too.
TEST_F(SyncTest, TheBookShelfTakesItsShareInsideTheApplyAndItsPushNeverFailsTheSync)
{
    QStringList ran;
    scoped.scope().set<BookSync>(std::make_unique<RecordingBookSync>(ran));
    scoped.scope().set<BookMarkAnchors>(std::make_unique<FailingAnchors>());
    addNovel("k");
    serve(QJsonObject{{"library", QJsonArray{QJsonObject{{"novel_key", "k"}, {"title", "Pulled"}}}}});
    runTask(sync->pullFull());
    // The book section runs once, as part of a full answer and without places. That the title is
    // "Pulled" and the failed re-anchoring only logged shows that the pull itself stood.
    EXPECT_EQ(ran, QStringList{"apply:full:shelf"});
    EXPECT_EQ(value("SELECT title FROM novels WHERE novel_key = 'k'"), "Pulled");
    EXPECT_TRUE(log.contains("re-anchoring book marks failed: "));
    for (const FakeHttpRequest &request : api.requests(0))
        EXPECT_FALSE(request.hasHeader("X-Sync-Books"));

    // A failing book section rolls the library's writes of the same answer back.
    EXPECT_THROW(runTask(sync->applySyncResponse(QJsonObject{{"library", QJsonArray{QJsonObject{{"novel_key", "k"}, {"title", "Again"}}}},
                                                             {"books_broken", true}})),
                 std::exception);
    // Neither "Again" from the library section nor "half written" from the book section may
    // remain: both belong to the one transaction that was undone.
    EXPECT_EQ(value("SELECT title FROM novels WHERE novel_key = 'k'"), "Pulled");

    ran.clear();
    api.on("POST", "/library/sync", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
    runTask(sync->pushBatch());
    // Without book sync the push calls pushShelf() and not push(). Its exception ends up in the
    // log, and pushBatch() returns normally.
    EXPECT_EQ(ran, QStringList{"pushShelf"});
    EXPECT_TRUE(log.contains("book push failed: "));
    runTask(sync->resetSyncState());
    EXPECT_EQ(ran.last(), "reset");

    // With book sync allowed, the pull asks for books and the push sends the book places too.
    ServerLibrarySync withBooks([this]() -> HttpClient & { return dio(); }, [this]() -> AppDatabase & { return *database; },
                                [] { return true; });
    ran.clear();
    runTask(withBooks.pullFull());
    runTask(withBooks.pushBatch());
    EXPECT_EQ(ran, (QStringList{"apply:full:places", "push"}));
    bool asked = false;
    for (const FakeHttpRequest &request : api.requests(0))
        asked = asked || request.header("X-Sync-Books") == "1";
    EXPECT_TRUE(asked);
}
