/*
 * Tests how audio becomes a book, end to end against a temporary library, its database and a
 * loopback HTTP server. Picked files go through importPicked, and the tests compare the returned
 * Book with audio.json, meta.json, the database rows and the files on disk, which all have to
 * agree. Recordings in parts are either downloaded whole or added as a streaming book whose parts
 * are fetched one at a time, and several tests mix the two on one book key. Failures, retries and
 * cancellation are judged by which requests were made and what was left behind. The last test
 * covers the named worker thread that the audio probe runs on.
 */
#include "features/books/data/audio/audio_info.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/comic/local_comic_parser.h"
#include "features/books/domain/local_import_queue.h"
#include "import_fixture.h"
#include "support/books/audio_fixtures.h"
#include "support/books/comic_fixtures.h"
#include "support/fake_http_server.h"
#include "support/wait_until.h"
#include "core/logging/log.h"
#include "core/network/http_types.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

namespace {

// Adds two readers of results to ImportFixture, which supplies the importer, the library folder
// and the database helpers used throughout.
class AudiobookImport : public ImportFixture
{
protected:
    // Book directories (the staging directories of part downloads start with a dot).
    QStringList bookDirs() const
    {
        QStringList out;
        for (const QString &name : rootEntries())
            if (name.startsWith(QLatin1String("local-")))
                out << name;
        return out;
    }
    // A chapter without a title gives an empty string rather than being skipped, so positions in
    // the result match positions in the array.
    static QStringList titles(const QJsonArray &list)
    {
        QStringList out;
        for (const QJsonValue &v : list)
            out << v.toObject().value("title").toString();
        return out;
    }
};

// Turns the two expected ways of failing into text that a test can compare. Other exceptions pass
// through and fail the test, and a run that succeeds returns a text that matches no expected
// reason, so the mismatch shows up in the message.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AudiobookUnreadableError &e) {
        return e.reason;
    } catch (const ImportCancelledError &) {
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("(no failure)");
}

}  // namespace

// The fullest case for one file: each fact taken from the tag is followed into the Book, both JSON
// files, the book row and the section rows.
TEST_F(AudiobookImport, Mp3WithChaptersTagsAndCover)
{
    AudioTags tags;
    tags.album = QStringLiteral("The Long Road");
    tags.artist = QStringLiteral("A. Writer");
    tags.chapters = {{QStringLiteral("Opening"), 0, 4000}, {QStringLiteral("Closing"), 4000, 10000}};
    // The PNG signature and 64 filler bytes are no decodable picture, yet cover.png is expected
    // below, so keeping the cover must not depend on decoding it.
    tags.picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, 'x');
    QList<double> progress;
    // The file name differs from the album on purpose: the title checked next can come from the
    // tag alone.
    const Book book = importPicked("whatever.mp3", id3Tag(tags) + mpegFrames(400), {}, [&](double p) { progress << p; });
    EXPECT_EQ(book.title, QStringLiteral("The Long Road"));
    EXPECT_EQ(book.author, QStringLiteral("A. Writer"));
    EXPECT_EQ(book.format, QStringLiteral("mp3"));
    EXPECT_EQ(book.sectionCount, 2);
    ASSERT_TRUE(book.coverUrl);
    EXPECT_TRUE(book.coverUrl->endsWith(QStringLiteral("/cover.png")));
    // These are exact comparisons, so the importer has to report these very steps. Other values
    // may come between them, but the last must be 1.0.
    for (double step : {0.15, 0.3, 0.6, 0.9})
        EXPECT_TRUE(progress.contains(step)) << step;
    EXPECT_EQ(progress.last(), 1.0);

    const QString key = book.bookKey;
    const QJsonObject info = jsonFile(key + QStringLiteral("/audio.json"));
    const qint64 total = std::llround(mpegFramesMs(400));
    EXPECT_EQ(info.value("file").toString(), QStringLiteral("audio.mp3"));
    EXPECT_EQ(info.value("duration_ms").toInteger(), total);
    const QJsonArray chapters = info.value("chapters").toArray();
    ASSERT_EQ(chapters.size(), 2);
    // The last chapter has to end at the measured length of the 400 frames, not at the 10000
    // written in the tag. Otherwise chapters and duration_ms would disagree about where the book
    // ends.
    EXPECT_EQ(chapters[1].toObject(), (QJsonObject{{"title", "Closing"}, {"start_ms", 4000}, {"end_ms", total}}));
    EXPECT_TRUE(QFileInfo::exists(booksRoot() + u'/' + key + QStringLiteral("/audio.mp3")));
    const QJsonObject meta = jsonFile(key + QStringLiteral("/meta.json"));
    EXPECT_EQ(meta.value("format").toString(), QStringLiteral("mp3"));
    // idx counts from 0, so the second section has idx 1.
    EXPECT_EQ(meta.value("sections").toArray().at(1).toObject(), (QJsonObject{{"idx", 1}, {"title", "Closing"}}));

    const QList<UserBookLocal> rows = bookRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].format, QStringLiteral("mp3"));
    // Comparing the optional with an empty string asks for a value that is present and empty; a
    // missing value would fail.
    EXPECT_EQ(rows[0].textRev, QString());
    const QList<BookSectionLocal> sections = sectionRows(key);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].title, QStringLiteral("Opening"));
    // Audio sections count as downloaded while having no content path of their own, because the
    // sound of every section lies in the one audio file.
    EXPECT_TRUE(sections[0].isDownloaded);
    EXPECT_TRUE(sections[0].contentPath.isEmpty());
    // Whatever the import staged under the temporary prefix has to be gone from the library folder
    // once it has succeeded.
    EXPECT_EQ(rootEntries().filter(LocalBookImporter::tempFilePrefix()), QStringList());
}

TEST_F(AudiobookImport, UntitledChaptersAndTitleFromTheFileName)
{
    // No tags at all: the name gives the title, the whole book is one labelled section.
    const Book plain = importPicked("My_Book.mp3", mpegFrames(100));
    // The name loses its extension and the underscore becomes a space: "My_Book.mp3" gives "My
    // Book".
    EXPECT_EQ(plain.title, QStringLiteral("My Book"));
    EXPECT_EQ(titles(jsonFile(plain.bookKey + "/audio.json").value("chapters").toArray()), QStringList{"Part 1"});
    EXPECT_FALSE(plain.coverUrl);

    AudioTags tags;
    tags.title = QStringLiteral("Boxed");
    // Chapters with times but no names. Their labels are numbered by position from one, so these
    // two become "Part 1" and "Part 2".
    tags.chapters = {{QString(), 0, 3000}, {QString(), 3000, 10000}};
    const Book m4b = importPicked("boxed.m4b", remuxToMp4(mpegFrames(400), tags, "mp4"));
    // The format keeps the picked extension, m4b, while the stored file is named audio.m4a. Code
    // that builds the file name from the format would miss it.
    EXPECT_EQ(m4b.format, QStringLiteral("m4b"));
    const QJsonObject info = jsonFile(m4b.bookKey + "/audio.json");
    EXPECT_EQ(info.value("file").toString(), QStringLiteral("audio.m4a"));
    const QStringList labels{"Part 1", "Part 2"};
    // The same labels have to reach audio.json, meta.json and the section rows. A label made up
    // for one of them alone would show different chapter names in different places.
    EXPECT_EQ(titles(info.value("chapters").toArray()), labels);
    EXPECT_EQ(titles(jsonFile(m4b.bookKey + "/meta.json").value("sections").toArray()), labels);
    const QList<BookSectionLocal> rows = sectionRows(m4b.bookKey);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].title, QStringLiteral("Part 2"));
    EXPECT_TRUE(QFileInfo::exists(booksRoot() + u'/' + m4b.bookKey + QStringLiteral("/audio.m4a")));
}

// Only a text book's row is fingerprinted: comics and audiobooks keep no file size or content hash, and an
// empty text revision.
TEST_F(AudiobookImport, ComicsAndAudiobooksKeepNoFileSizeOrHash)
{
    const QList<ComicEntry> pages{pageEntry("1.png", comicPage(60, 90)), pageEntry("2.png", comicPage(60, 91))};
    const std::pair<const char *, QByteArray> files[] = {
        {"c.cbz", buildCbz(pages)},
        {"c.cbt", buildCbt(pages)},
        {"c.cbr", buildCbr(pages)},
        {"a.mp3", mpegFrames(120)},
        {"a.m4b", remuxToMp4(mpegFrames(130), AudioTags(), "mp4")},
    };
    // All five books go into the same library, so rows from earlier rounds are still there and
    // each round picks out its own by key.
    for (const auto &[name, bytes] : files) {
        const Book book = importPicked(name, bytes);
        bool seen = false;
        for (const UserBookLocal &row : bookRows()) {
            if (row.bookKey != book.bookKey)
                continue;
            // Without this flag a book that got no row at all would pass, since the checks inside
            // the loop would not run.
            seen = true;
            EXPECT_FALSE(row.fileSize) << name;
            EXPECT_FALSE(row.contentSha) << name;
            // An optional holding an empty string is not the same as an empty optional, so a row
            // with no text revision set would fail here.
            EXPECT_EQ(row.textRev, std::optional<QString>(QString())) << name;
        }
        EXPECT_TRUE(seen) << name;
    }
}

// One import is refused by the probe and one is cancelled late; afterwards the folder and the
// database must look as if neither had run.
TEST_F(AudiobookImport, RefusalsAndCancellingLeaveNothing)
{
    // An ID3 tag in front of layer II frames passes the sniffer but not the probe.
    EXPECT_EQ(failureOf([&] { importPicked("l2.mp3", id3Tag(AudioTags()) + mpegFrames(60, false, 2)); }),
              QStringLiteral("not MPEG layer III: mp2"));
    AudioTags covered;
    covered.picture = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, 'j');
    covered.pictureMime = QStringLiteral("image/jpeg");
    // Cancelled after the cover and the info files were written.
    int checks = 0;
    // The callback answers false three times and true from the fourth check on, which places the
    // cancellation late in the import. If checks are added to or removed from the importer, this
    // number decides which step is being interrupted.
    EXPECT_EQ(failureOf([&] {
                  importPicked("c.mp3", id3Tag(covered) + mpegFrames(100), [&] { return ++checks >= 4; });
              }),
              QStringLiteral("cancelled"));
    // Fewer than four checks would mean the import ended before the cancellation was asked for,
    // and the clean-up checks below would prove nothing.
    EXPECT_GE(checks, 4);
    EXPECT_EQ(bookDirs(), QStringList());
    EXPECT_TRUE(bookRows().isEmpty());
    EXPECT_EQ(rootEntries().filter(LocalBookImporter::tempFilePrefix()), QStringList());
}

// Builds both forms of audio.json, several parts and a single file, reads them back and then
// breaks one value at a time.
TEST(AudioInfoFile, FormsAndUnsafeNames)
{
    const QList<AudiobookChapter> chapters{{"One", 0, 1000}, {"Two", 1000, 2500}};
    const QList<AudioInfoPart> parts{{audioPartFileName(0, "mp3"), "https://h/1.mp3", 0, 1000},
                                     {audioPartFileName(6, "m4a"), "https://h/7.m4a", 1000, 1500}};
    // The index counts from 0 and the file name from 1 with three digits, so index 6 gives 007.
    EXPECT_EQ(parts[1].file, QStringLiteral("parts/007.m4a"));
    const QJsonObject json = partsAudioInfoJson(parts, chapters);
    // No total is passed in: it follows from the last part, which starts at 1000 and lasts 1500.
    EXPECT_EQ(json.value("duration_ms").toInteger(), 2500);
    const std::optional<AudioInfo> back = parseAudioInfo(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->parts, parts);
    EXPECT_EQ(back->chapters, chapters);
    // Writing what was read has to give the same object again, so no field may be lost or reshaped
    // on the way.
    EXPECT_EQ(audioInfoJson(*back), json);
    EXPECT_EQ(parseAudioInfo(singleFileAudioInfoJson("m4b", 2500, chapters))->file, QStringLiteral("audio.m4a"));

    // A name leading out of the book's directory makes the whole file unusable, as does a broken entry.
    for (const char *bad : {"../other/audio.mp3", "/etc/passwd", "parts/../../x", "parts\\x", "", "parts//x"}) {
        // Each bad name is tried as the single file and as the second of two parts. In the second
        // form the first part stays valid, which shows that one bad entry refuses the whole file
        // instead of being dropped from the list.
        QJsonObject single = singleFileAudioInfoJson("mp3", 2500, chapters);
        single.insert("file", QString::fromLatin1(bad));
        EXPECT_FALSE(parseAudioInfo(single)) << bad;
        QJsonObject multi = json;
        QJsonArray list = multi.value("parts").toArray();
        QJsonObject p = list[1].toObject();
        p.insert("file", QString::fromLatin1(bad));
        // QJson values are handed out as copies, so the changed object has to be put back into the
        // array and the array back into the document. Without both steps the test would read the
        // unchanged file.
        list[1] = p;
        multi.insert("parts", list);
        EXPECT_FALSE(parseAudioInfo(multi)) << bad;
    }
    // Parts and chapters are still complete here; a total length of zero is enough to refuse the
    // file.
    QJsonObject noLength = json;
    noLength.insert("duration_ms", 0);
    EXPECT_FALSE(parseAudioInfo(noLength));
    // The address may be empty or missing, as the next test shows, but a number in its place is
    // refused.
    QJsonObject numberUrl = json;
    QJsonArray list = numberUrl.value("parts").toArray();
    QJsonObject p = list[0].toObject();
    p.insert("url", 5);
    list[0] = p;
    numberUrl.insert("parts", list);
    EXPECT_FALSE(parseAudioInfo(numberUrl));
}

// A file edited by hand (or written by an older build) still plays: fractions of times are dropped, and a
// chapter without a title or a part without an address reads as empty. A value of the wrong kind does not.
TEST(AudioInfoFile, LooseValuesReadAsEmptyOrWhole)
{
    // Text that does not parse gives an empty object here, so a typing slip in one of the samples
    // would show up as a refusal and not as a parse error.
    const auto parse = [](const char *text) { return parseAudioInfo(QJsonDocument::fromJson(text).object()); };
    const std::optional<AudioInfo> info = parse(R"({"duration_ms": 2500.7,
        "chapters": [{"start_ms": 0, "end_ms": 1000.9}, {"title": null, "start_ms": 1000, "end_ms": 2500}],
        "parts": [{"file": "parts/001.mp3", "start_ms": 0, "duration_ms": 1000},
                  {"file": "parts/002.mp3", "url": null, "start_ms": 1000.2, "duration_ms": 1500}]})");
    ASSERT_TRUE(info);
    // Fractions are cut off, not rounded: 2500.7 reads as 2500, the chapter end 1000.9 as 1000 and
    // the part start 1000.2 as 1000.
    EXPECT_EQ(info->durationMs, 2500);
    EXPECT_EQ(info->chapters, (QList<AudiobookChapter>{{"", 0, 1000}, {"", 1000, 2500}}));
    EXPECT_EQ(info->parts, (QList<AudioInfoPart>{{"parts/001.mp3", "", 0, 1000}, {"parts/002.mp3", "", 1000, 1500}}));

    // Each sample has one value of the wrong kind and is otherwise well formed. A number in quotes
    // is not converted, whether it is the total length or a chapter's start.
    for (const char *bad : {R"({"duration_ms": "2500"})",
                            R"({"duration_ms": 2500, "chapters": [{"title": 3, "start_ms": 0, "end_ms": 1}]})",
                            R"({"duration_ms": 2500, "chapters": [{"title": "A", "start_ms": "0", "end_ms": 1}]})",
                            R"({"duration_ms": 2500, "parts": [{"file": 7, "start_ms": 0, "duration_ms": 1}]})"})
        EXPECT_FALSE(parse(bad)) << bad;
}

namespace {

// A recording served by the loopback stand-in: part i at "/p<i>.mp3", counting the requests of each path.
class AudioPartsImport : public AudiobookImport
{
protected:
    // The delay is static and therefore shared by the whole process. It is shortened so that
    // retries take 20 ms, and the destructor restores 2000 ms for the tests that follow, including
    // after a test that sets a value of its own.
    AudioPartsImport() { LocalBookImporter::audioPartRetryDelay = std::chrono::milliseconds(20); }
    ~AudioPartsImport() override { LocalBookImporter::audioPartRetryDelay = std::chrono::milliseconds(2000); }

    // Parts of the given numbers of frames, each declared with its size.
    QList<AudioPartSource> serve(const QList<int> &frames, const QStringList &titles = {})
    {
        QList<AudioPartSource> parts;
        for (int i = 0; i < frames.size(); ++i) {
            const QString path = QStringLiteral("/p%1.mp3").arg(i + 1);
            const QByteArray bytes = mpegFrames(frames[i]);
            // The handler keeps its own copy of the bytes but looks at m_answer on each request,
            // so a test may set or replace the override after calling serve. The count goes up
            // before the override is asked, so the first request is number 1.
            m_server.route("GET", path, [this, path, bytes](const FakeHttpRequest &) {
                ++m_requests[path];
                if (m_answer)
                    if (std::optional<FakeHttpReply> reply = m_answer(path, m_requests[path]))
                        return *reply;
                return FakeHttpReply::text(bytes, 200, "audio/mpeg");
            });
            // Paths start with a slash, which is dropped here because origin() already ends in
            // one. Titles missing from the list read as empty, and no duration is declared, so
            // tests of streaming books fill it in themselves.
            parts.append({m_server.origin() + path.mid(1), titles.value(i), qint64(bytes.size()), std::nullopt});
        }
        return parts;
    }
    // Uses the same source address every time, and the book key is made from that address. Two
    // calls in one test therefore concern the same book, which the resume and duplicate tests rely
    // on.
    Book importParts(const QList<AudioPartSource> &parts, ImportOnProgress onProgress = {},
                     const QString &coverUrl = QString())
    {
        return runTask(importer().importAudioParts(QStringLiteral("Reader Voice"), nullptr, coverUrl, {}, onProgress,
                                                   parts, kSource, QStringLiteral("A Recording")));
    }
    QString stagingDir() const { return booksRoot() + QStringLiteral("/.") + LocalBookImporter::audioPartsBookKey(kSource); }
    // Parts fetched singly for a streaming book are staged apart from a full download of the same
    // book, so clearing one folder does not take the other's files away.
    QString streamStagingDir() const { return stagingDir() + QStringLiteral("-stream"); }

    const QString kSource = QStringLiteral("https://catalogue.example/details/recording");
    FakeHttpServer m_server;
    QHash<QString, int> m_requests;
    // Overrides the answer for a path and its request count.
    std::function<std::optional<FakeHttpReply>(const QString &, int)> m_answer;
};

}  // namespace

// The full download of a recording: three parts with untidy titles and a cover from the same
// server, followed by an attempt to add the recording a second time.
TEST_F(AudioPartsImport, PartsBecomeOneBookWithAChapterEach)
{
    const QList<AudioPartSource> parts = serve({100, 200, 300}, {" Intro ", "", "End"});
    // A real picture encoded in memory, served like any other file and expected in the book as
    // cover.png.
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray cover;
    QBuffer buffer(&cover);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    m_server.route("GET", "/cover", [cover](const FakeHttpRequest &) { return FakeHttpReply::text(cover, 200, "image/png"); });
    QList<double> progress;
    const Book book = importParts(parts, [&](double p) { progress << p; }, m_server.origin() + "cover");
    EXPECT_EQ(book.bookKey, LocalBookImporter::audioPartsBookKey(kSource));
    // 38 characters are the six of "local-" and 32 more.
    EXPECT_TRUE(book.bookKey.startsWith("local-") && book.bookKey.size() == 38);
    EXPECT_EQ(book.title, QStringLiteral("A Recording"));
    EXPECT_EQ(book.format, QStringLiteral("mp3"));
    EXPECT_EQ(book.sectionCount, 3);
    ASSERT_TRUE(book.coverUrl);
    EXPECT_TRUE(book.coverUrl->endsWith("/cover.png"));
    // Sizes 1:2:3, so the first part done is 0.9 × 1/6.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return std::abs(p - 0.15) < 1e-9; }));
    EXPECT_TRUE(progress.contains(0.95));
    EXPECT_EQ(progress.last(), 1.0);
    // Progress may repeat a value but must not go back when one part ends and the next begins.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    const QJsonObject info = jsonFile(book.bookKey + "/audio.json");
    const QJsonArray list = info.value("parts").toArray();
    ASSERT_EQ(list.size(), 3);
    // Lengths are rounded to whole milliseconds part by part, so the second part starts exactly at
    // the rounded length of the first.
    const qint64 first = std::llround(mpegFramesMs(100)), second = std::llround(mpegFramesMs(200));
    EXPECT_EQ(list[1].toObject(), (QJsonObject{{"file", "parts/002.mp3"}, {"url", parts[1].url},
                                              {"start_ms", first}, {"duration_ms", second}}));
    const qint64 total = info.value("duration_ms").toInteger();
    // The total is the sum of the three rounded lengths, not the rounded length of all 600 frames,
    // which could differ by a millisecond and leave a gap after the last chapter.
    EXPECT_EQ(total, first + second + std::llround(mpegFramesMs(300)));
    // Spaces around a title are trimmed, and an empty title is replaced by a label with the part's
    // position, counted from one.
    EXPECT_EQ(titles(info.value("chapters").toArray()), (QStringList{"Intro", "Part 2", "End"}));
    EXPECT_EQ(info.value("chapters").toArray().at(2).toObject().value("end_ms").toInteger(), total);
    EXPECT_EQ(jsonFile(book.bookKey + "/meta.json").value("format").toString(), QStringLiteral("mp3"));
    for (const char *file : {"parts/001.mp3", "parts/002.mp3", "parts/003.mp3"})
        EXPECT_TRUE(QFileInfo::exists(booksRoot() + u'/' + book.bookKey + u'/' + file)) << file;
    // The staging folder has to be gone once the book stands in its final place.
    EXPECT_FALSE(QFileInfo::exists(stagingDir()));
    const QList<UserBookLocal> rows = bookRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].origin, QStringLiteral("catalog"));
    EXPECT_EQ(rows[0].sourceUrl, kSource);
    EXPECT_EQ(rows[0].author, QStringLiteral("Reader Voice"));
    EXPECT_TRUE(runTask(LocalBookImporter::audioComplete(book.bookKey)));
    // All parts present: the same recording again is a duplicate, fetched from nowhere.
    m_requests.clear();
    // The duplicate has to be noticed before anything is fetched; the request counter, cleared
    // just above, shows that the server was not asked.
    EXPECT_THROW(importParts(parts), DuplicateBookError);
    EXPECT_TRUE(m_requests.isEmpty());
}

TEST_F(AudioPartsImport, RetryAfterAFailureResumesAtTheFailedPart)
{
    const QList<AudioPartSource> parts = serve({20, 20, 20, 20, 20});
    bool broken = true;
    // Captures broken by reference, so setting it to false later mends the server without
    // installing a new override.
    m_answer = [&](const QString &path, int) -> std::optional<FakeHttpReply> {
        if (broken && path == QLatin1String("/p3.mp3"))
            return FakeHttpReply::text("down", 500);
        return std::nullopt;
    };
    EXPECT_THROW(importParts(parts), HttpRequestError);
    EXPECT_EQ(m_requests.value("/p3.mp3"), 2);  // one retry, then the failure
    // A server error keeps the staging folder, since the parts already fetched are what the next
    // attempt builds on. No book directory or row may exist yet, or the unfinished book would show
    // up in the library.
    EXPECT_TRUE(QFileInfo::exists(stagingDir()));
    EXPECT_EQ(bookDirs(), QStringList());
    EXPECT_TRUE(bookRows().isEmpty());

    broken = false;
    m_requests.clear();
    const Book book = importParts(parts);
    // Three paths were asked for, the failed part and the two after it. Parts 1 and 2 come from
    // the staging folder, and the finished book still has all five.
    EXPECT_EQ(m_requests.keys().size(), 3);
    for (const char *path : {"/p3.mp3", "/p4.mp3", "/p5.mp3"})
        EXPECT_EQ(m_requests.value(path), 1) << path;
    EXPECT_EQ(book.sectionCount, 5);
    EXPECT_FALSE(QFileInfo::exists(stagingDir()));
}

// Separates failures by what can be done about them: content that is not audio, a server that is
// busy for a moment, and a part that is gone for good.
TEST_F(AudioPartsImport, ServerAnswersAndPartsThatAreNotAudio)
{
    const QList<AudioPartSource> parts = serve({20, 20});
    // A page in place of audio fails the import and drops what was staged.
    m_answer = [](const QString &path, int) -> std::optional<FakeHttpReply> {
        // The status is 200, so the content itself has to give the page away; a check of the
        // status code would let it through.
        if (path == QLatin1String("/p2.mp3"))
            return FakeHttpReply::text("<!DOCTYPE html><html><body>Not here</body></html>", 200, "text/html");
        return std::nullopt;
    };
    // Parts are counted from one in messages, so this is the entry with index 1.
    EXPECT_EQ(failureOf([&] { importParts(parts); }), QStringLiteral("part 2 is not audio"));
    EXPECT_FALSE(QFileInfo::exists(stagingDir()));
    EXPECT_EQ(bookDirs(), QStringList());

    // 503 once: retried; 404: failed at once, no retry.
    m_requests.clear();
    // Only the first request for the first part is refused. The second goes through, and the
    // import succeeds with two requests for that path.
    m_answer = [](const QString &path, int count) -> std::optional<FakeHttpReply> {
        if (path == QLatin1String("/p1.mp3") && count == 1)
            return FakeHttpReply::text("busy", 503);
        return std::nullopt;
    };
    EXPECT_EQ(importParts(parts).sectionCount, 2);
    EXPECT_EQ(m_requests.value("/p1.mp3"), 2);
    // The files and the row are both removed, since the book just imported is complete and the
    // next import would otherwise end in DuplicateBookError before reaching the server.
    runTask(BookStorage::deleteAll(LocalBookImporter::audioPartsBookKey(kSource)));
    runTask(db().execute(QStringLiteral("DELETE FROM user_books"), {}));

    m_requests.clear();
    m_answer = [](const QString &path, int) -> std::optional<FakeHttpReply> {
        if (path == QLatin1String("/p2.mp3"))
            return FakeHttpReply::text("gone", 404);
        return std::nullopt;
    };
    // Written out in place of EXPECT_THROW because the status code is read from the caught error.
    // The ADD_FAILURE line covers an import that unexpectedly succeeds.
    try {
        importParts(parts);
        ADD_FAILURE() << "imported";
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.statusCode(), 404);
    }
    EXPECT_EQ(m_requests.value("/p2.mp3"), 1);
    // An empty list is refused with a reason of its own instead of making a book with no sound.
    EXPECT_EQ(failureOf([&] { importParts({}); }), QStringLiteral("no parts"));
}

namespace {

// Wraps plain microseconds in the optional that AudioPartSource::duration holds.
std::optional<std::chrono::microseconds> us(qint64 v) { return std::chrono::microseconds(v); }

// Returns a copy of the info with one key of one part changed. An undefined value removes the key,
// which is different from setting it to null. The index must exist, and the nested copies are
// written back from the inside out.
QJsonObject withPart(QJsonObject info, int index, const QString &key, const QJsonValue &value)
{
    QJsonArray parts = info.value("parts").toArray();
    QJsonObject p = parts[index].toObject();
    if (value.isUndefined())
        p.remove(key);
    else
        p.insert(key, value);
    parts[index] = p;
    info.insert("parts", parts);
    return info;
}

}  // namespace

// A streaming book is created from listed lengths alone, with no sound fetched. The test checks
// that layout, what counts as missing, and what adding the same recording again repairs.
TEST_F(AudioPartsImport, StreamingBookLayoutMissingPartsAndAddingAgain)
{
    QList<AudioPartSource> parts;
    // The first part lasts 59,999,900 microseconds, 100 short of a minute. Cutting to milliseconds
    // gives 59999 where rounding would give 60000, so the values below show which is done.
    for (int i = 0; i < 12; ++i)
        parts.append({QStringLiteral("https://files.example/%1.mp3").arg(i + 1), QString(), std::nullopt,
                      us(i == 0 ? 59999900 : 60000000)});
    // One part without a length is enough to refuse the whole book, because the starts of the
    // later parts could not be worked out. The refusal is an empty result, not an exception, and
    // leaves the library folder empty.
    QList<AudioPartSource> unknown = parts;
    unknown[5].duration.reset();
    EXPECT_FALSE(runTask(importer().addStreamingAudiobook({}, {}, unknown, kSource, "Streamed")));
    EXPECT_TRUE(rootEntries().isEmpty());

    const std::optional<Book> book = runTask(importer().addStreamingAudiobook({}, {}, parts, kSource, "Streamed"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sectionCount, 12);
    EXPECT_FALSE(book->coverUrl);
    const QString key = book->bookKey;
    const QJsonObject info = jsonFile(key + "/audio.json");
    const QJsonArray list = info.value("parts").toArray();
    EXPECT_EQ(list[0].toObject().value("duration_ms").toInteger(), 59999);
    EXPECT_EQ(list[1].toObject().value("start_ms").toInteger(), 59999);
    EXPECT_EQ(list[11].toObject().value("file").toString(), QStringLiteral("parts/012.mp3"));
    // 59999 plus eleven times 60000 is 719999.
    EXPECT_EQ(info.value("duration_ms").toInteger(), 59999 + 11 * 60000);
    EXPECT_EQ(bookRows().at(0).origin, QStringLiteral("catalog"));
    const AudioMissingParts missing = runTask(LocalBookImporter::missingAudioParts(key));
    EXPECT_EQ(missing.total, 12);
    EXPECT_EQ(missing.missing.size(), 12);
    // Missing parts are listed by index from 0, so the last of twelve is 11.
    EXPECT_EQ(missing.missing.last(), 11);
    EXPECT_FALSE(runTask(LocalBookImporter::audioComplete(key)));

    // Added again: the same book; a part that lost its address gets it back, the others keep theirs.
    runTask(BookStorage::writeAudioInfo(key, withPart(withPart(info, 2, "url", QJsonValue::Undefined), 3, "url",
                                                       "https://mirror.example/4.mp3")));
    // The count falls from 12 to 11 although no sound has arrived: a part without an address
    // cannot be fetched and is left out of the list. The part with the mirror address still
    // counts.
    EXPECT_EQ(runTask(LocalBookImporter::missingAudioParts(key)).missing.size(), 11);
    const std::optional<Book> again = runTask(importer().addStreamingAudiobook({}, {}, parts, kSource, "Streamed"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bookKey, key);
    const QJsonArray healed = jsonFile(key + "/audio.json").value("parts").toArray();
    // The third part gets its listed address back, while the fourth keeps the mirror's, so adding
    // again fills gaps and does not overwrite what is there.
    EXPECT_EQ(healed[2].toObject().value("url").toString(), parts[2].url);
    EXPECT_EQ(healed[3].toObject().value("url").toString(), QStringLiteral("https://mirror.example/4.mp3"));
    EXPECT_EQ(bookRows().size(), 1);

    // A single-file book has no parts to fetch.
    const Book single = importPicked("one.mp3", mpegFrames(50));
    const AudioMissingParts none = runTask(LocalBookImporter::missingAudioParts(single.bookKey));
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.missing.isEmpty());
}

TEST_F(AudioPartsImport, FetchedPartsCorrectTheListedLengths)
{
    const QList<AudioPartSource> served = serve({200, 200, 200});
    // The true length of each served part, against which the listed lengths are set too short by
    // different amounts.
    const qint64 real = std::llround(mpegFramesMs(200));
    // Listed 3,500 ms short for part 1, 1,500 ms short for part 2, exact for part 3.
    QList<AudioPartSource> parts = served;
    parts[0].duration = us((real - 3500) * 1000);
    parts[1].duration = us((real - 1500) * 1000);
    parts[2].duration = us(real * 1000);
    const QString key = runTask(importer().addStreamingAudiobook({}, {}, parts, kSource, "S"))->bookKey;

    QList<qint64> received;
    runTask(importer().fetchAudioPart(key, 0, nullptr, [&](qint64 r, qint64) { received << r; }));
    EXPECT_FALSE(received.isEmpty());
    QJsonObject info = jsonFile(key + "/audio.json");
    QJsonArray list = info.value("parts").toArray();
    EXPECT_EQ(list[0].toObject().value("duration_ms").toInteger(), real);
    EXPECT_EQ(list[1].toObject().value("start_ms").toInteger(), real);
    // The first part was 3500 ms too short, so everything after it moves by 3500. The third part
    // was to start at (real - 3500) + (real - 1500), which is 2 * real - 5000, and now starts at 2
    // * real - 1500. The total moves likewise from 3 * real - 5000 to 3 * real - 1500.
    EXPECT_EQ(list[2].toObject().value("start_ms").toInteger(), 2 * real - 1500);
    EXPECT_EQ(info.value("duration_ms").toInteger(), 3 * real - 1500);
    // Chapters have to move together with their parts, or a jump to the second chapter would land
    // inside the first part.
    EXPECT_EQ(info.value("chapters").toArray().at(1).toObject().value("start_ms").toInteger(), real);
    EXPECT_EQ(runTask(LocalBookImporter::missingAudioParts(key)).missing, (QList<int>{1, 2}));

    // Within 2 s of the listing: nothing changes. A present part is not fetched again.
    runTask(importer().fetchAudioPart(key, 1, nullptr, {}));
    // The second part turned out 1500 ms longer than listed, which lies within the tolerance, so
    // the total still carries that difference.
    EXPECT_EQ(jsonFile(key + "/audio.json").value("duration_ms").toInteger(), 3 * real - 1500);
    m_requests.clear();
    runTask(importer().fetchAudioPart(key, 0, nullptr, {}));
    // There is no part with index 7: the call has to end quietly and without a request, just like
    // the one for a part already present.
    runTask(importer().fetchAudioPart(key, 7, nullptr, {}));
    EXPECT_TRUE(m_requests.isEmpty());
    // Nothing staged is left, not even the folder.
    EXPECT_FALSE(QFileInfo::exists(streamStagingDir()));
}

TEST_F(AudioPartsImport, FetchRefusesOtherAudioAndForgetsDeletedBooks)
{
    QList<AudioPartSource> parts = serve({50, 50});
    // Each part needs a length, as addStreamingAudiobook refuses a list with an unknown one. One
    // second is a round figure, not the measured length of the frames.
    for (AudioPartSource &p : parts)
        p.duration = us(1000000);
    const QString key = runTask(importer().addStreamingAudiobook({}, {}, parts, kSource, "S"))->bookKey;
    // Proper audio in the wrong container. It is no web page, so it has to be refused for not
    // being MP3, the kind the book's part files are named for.
    const QByteArray m4a = remuxToMp4(mpegFrames(50), AudioTags(), "mp4");
    m_answer = [m4a](const QString &path, int) -> std::optional<FakeHttpReply> {
        if (path == QLatin1String("/p1.mp3"))
            return FakeHttpReply::text(m4a, 200, "audio/mp4");
        return std::nullopt;
    };
    EXPECT_EQ(failureOf([&] { runTask(importer().fetchAudioPart(key, 0, nullptr, {})); }),
              QStringLiteral("part 1 is not MP3"));
    // The refusal leaves nothing staged, and nothing appears under the name the part would have
    // had.
    EXPECT_FALSE(QFileInfo::exists(streamStagingDir()));
    EXPECT_FALSE(QFileInfo::exists(booksRoot() + u'/' + key + "/parts/001.mp3"));

    // The book is gone by the time its part arrives: nothing is stored, no directory comes back.
    runTask(db().execute(QStringLiteral("DELETE FROM user_books"), {}));
    // The server answers this part with ordinary MP3, so the missing row is what keeps the file
    // from being stored. The call returns without an error, as a deleted book is no failure of the
    // fetch.
    runTask(importer().fetchAudioPart(key, 1, nullptr, {}));
    EXPECT_FALSE(QFileInfo::exists(booksRoot() + u'/' + key + "/parts/002.mp3"));
}

// A full download of a recording already added for streaming completes the existing book under the
// same key instead of being turned away as a duplicate.
TEST_F(AudioPartsImport, FullDownloadFillsAnIncompleteStreamingBook)
{
    QList<AudioPartSource> parts = serve({40, 40});
    for (AudioPartSource &p : parts)
        p.duration = us(1000000);
    const QString key = runTask(importer().addStreamingAudiobook({}, {}, parts, kSource, "Streamed"))->bookKey;
    const QJsonObject before = jsonFile(key + "/audio.json");
    const Book book = importParts(parts);
    EXPECT_EQ(book.bookKey, key);
    EXPECT_EQ(book.title, QStringLiteral("Streamed"));  // the existing row, not the download's title
    EXPECT_TRUE(runTask(LocalBookImporter::audioComplete(key)));
    // The sound files are added and audio.json stays exactly as it was, so positions worked out
    // from it before the download still hold.
    EXPECT_EQ(jsonFile(key + "/audio.json"), before);
    EXPECT_EQ(bookRows().size(), 1);
    // Now that every part is present, the same call that has just filled the book is refused as a
    // duplicate.
    EXPECT_THROW(importParts(parts), DuplicateBookError);
}

// Two downloads of one book overlap: a part fetched for playback is still on its way while a full
// download runs from start to end.
TEST_F(AudioPartsImport, AFullDownloadEndingLeavesAPartFetchedBehindPlaybackAlone)
{
    QList<AudioPartSource> parts = serve({40, 40});
    for (AudioPartSource &p : parts)
        p.duration = us(1000000);
    const QString key = runTask(importer().addStreamingAudiobook({}, {}, parts, kSource, "Streamed"))->bookKey;
    // The fetched part answers late; the full download of the book starts and ends meanwhile.
    m_answer = [bytes = mpegFrames(40)](const QString &path, int count) -> std::optional<FakeHttpReply> {
        // Holds back only the first request for the second part. The full download's request for
        // the same path is the second one and gets the ordinary answer without the delay.
        if (path != QLatin1String("/p2.mp3") || count != 1)
            return std::nullopt;
        FakeHttpReply reply = FakeHttpReply::text(bytes, 200, "audio/mpeg");
        reply.delayMs = 600;
        return reply;
    };
    // The order matters: the single fetch has to reach the server first to receive the delayed
    // answer. The pause of 100 ms lets it do so and is well inside the 600 ms, so the full
    // download starts while the answer is still pending.
    auto fetching = importer().fetchAudioPart(key, 1, nullptr, {});
    QTest::qWait(100);
    importParts(parts);
    EXPECT_FALSE(QFileInfo::exists(stagingDir()));
    // By now the part is already in the book, put there by the full download. The late arrival
    // must neither fail nor leave its own staged file behind; that file's name carries the index
    // from 0, hence stream_1 for the second part.
    EXPECT_NO_THROW(runTask(fetching));
    EXPECT_TRUE(runTask(LocalBookImporter::audioComplete(key)));
    EXPECT_FALSE(QFileInfo::exists(streamStagingDir() + "/stream_1.part"));
}

// A fetch cancelled while it waits to try a failed part again ends then, not once the pause is out, and asks
// no more.
TEST_F(AudioPartsImport, AFetchCancelledInItsRetryPauseEndsThen)
{
    QList<AudioPartSource> parts = serve({40});
    parts[0].duration = us(1000000);
    const QString key = runTask(importer().addStreamingAudiobook({}, {}, parts, kSource, "Streamed"))->bookKey;
    m_answer = [](const QString &, int) -> std::optional<FakeHttpReply> { return FakeHttpReply::text("down", 500); };
    // Ten minutes is far beyond what the test could sit out, so a fetch that ends can have ended
    // through the token alone. The fixture's destructor puts the usual delay back.
    LocalBookImporter::audioPartRetryDelay = std::chrono::minutes(10);
    LogCapture log;
    CancelToken token;
    auto fetching = importer().fetchAudioPart(key, 0, &token, {});
    // The log line shows that the first attempt has failed and the pause has begun. Cancelling
    // without waiting for it could hit the request itself, which is a different path.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("part 1 retry:")); }));
    token.cancel();
    ASSERT_TRUE(waitUntil([&] { return fetching.isReady(); })) << "the cancelled fetch sleeps out its pause";
    // The single request is the one that failed; a second would mean the cancelled fetch had still
    // tried again.
    EXPECT_EQ(m_requests.value("/p1.mp3"), 1);
    EXPECT_FALSE(QFileInfo::exists(booksRoot() + u'/' + key + "/parts/001.mp3"));
}

// The same resuming as above, but driven through the queue, which has to keep the parts and the
// source address so that a retry can be started from the task id alone.
TEST_F(AudioPartsImport, QueuedAsAUrlTaskAndRetriedWhereItStopped)
{
    const QList<AudioPartSource> parts = serve({20, 20, 20});
    bool broken = true;
    m_answer = [&](const QString &path, int) -> std::optional<FakeHttpReply> {
        if (broken && path == QLatin1String("/p2.mp3"))
            return FakeHttpReply::text("down", 502);
        return std::nullopt;
    };
    LocalImportQueue queue(importer());
    const QString id = queue.enqueueAudioParts("A Recording", std::nullopt, QString(), parts, kSource, "A Recording");
    const LocalImportTask failed = runTask(queue.waitFor(id));
    EXPECT_EQ(failed.status, LocalImportStatus::failed);
    // Though made of many files, the task is listed as a URL import and carries the recording's
    // source address, not the address of a part.
    EXPECT_EQ(failed.kind, LocalImportKind::url);
    EXPECT_EQ(failed.url, kSource);
    broken = false;
    m_requests.clear();
    // The retry has an id of its own, and the result has to be awaited under that one; the first
    // id belongs to the task that failed.
    const std::optional<QString> again = queue.retry(id);
    ASSERT_TRUE(again);
    const LocalImportTask done = runTask(queue.waitFor(*again));
    EXPECT_EQ(done.status, LocalImportStatus::done);
    ASSERT_TRUE(done.book);
    EXPECT_EQ(done.book->sectionCount, 3);
    EXPECT_FALSE(m_requests.contains("/p1.mp3"));  // kept from the first run
}

// The probe and the comic parse run on a thread of their own, named after the job by the thread that made it (a
// pooled thread renamed from inside itself had its QObject written from a thread that does not own it; the
// sanitizer build caught that rename reading freed memory in the audio probe after windows had come and gone).
TEST(NamedBookWorker, RunsOnItsOwnNamedThread)
{
    // The name is read on the worker itself. The thread pointer is compared and not followed,
    // because the worker may have ended by the time the result arrives.
    const auto [name, thread] = runTask(runNamedBookWorker(QStringLiteral("audio-probe-local-k"), [] {
        return std::make_pair(QThread::currentThread()->objectName(), QThread::currentThread());
    }));
    EXPECT_EQ(name, QStringLiteral("audio-probe-local-k"));
    EXPECT_NE(thread, QThread::currentThread());
    // Errors come back with their type.
    EXPECT_THROW(runTask(runNamedBookWorker(QStringLiteral("comic-parse-x"), []() -> int {
                     throw ComicEmptyError();
                 })),
                 ComicEmptyError);

    // The probe itself, twenty times.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.mp3"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mpegFrames(40));
    // The probe opens the file by path, so the frames still held in the buffer have to be on disk
    // before it starts.
    f.close();
    // Each round starts and ends a worker, so trouble in setting up or tearing down the thread
    // gets twenty chances to show. A length above 0 proves that the frames were really read.
    for (int i = 0; i < 20; ++i)
        EXPECT_GT(runTask(LocalBookImporter::probeAudioInWorker(path, QStringLiteral("local-k"), AudioContainer::mp3, false))
                      .totalMs,
                  0);
}
