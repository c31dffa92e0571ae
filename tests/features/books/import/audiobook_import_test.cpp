#include "features/books/data/audio/audio_info.h"
#include "import_fixture.h"
#include "support/books/audio_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

class AudiobookImport : public ImportFixture
{
protected:
    QStringList bookDirs() const { return rootEntries().filter(QStringLiteral("local-")); }
    static QStringList titles(const QJsonArray &list)
    {
        QStringList out;
        for (const QJsonValue &v : list)
            out << v.toObject().value("title").toString();
        return out;
    }
};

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

TEST_F(AudiobookImport, Mp3WithChaptersTagsAndCover)
{
    AudioTags tags;
    tags.album = QStringLiteral("The Long Road");
    tags.artist = QStringLiteral("A. Writer");
    tags.chapters = {{QStringLiteral("Opening"), 0, 4000}, {QStringLiteral("Closing"), 4000, 10000}};
    tags.picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, 'x');
    QList<double> progress;
    const Book book = importPicked("whatever.mp3", id3Tag(tags) + mpegFrames(400), {}, [&](double p) { progress << p; });
    EXPECT_EQ(book.title, QStringLiteral("The Long Road"));
    EXPECT_EQ(book.author, QStringLiteral("A. Writer"));
    EXPECT_EQ(book.format, QStringLiteral("mp3"));
    EXPECT_EQ(book.sectionCount, 2);
    ASSERT_TRUE(book.coverUrl);
    EXPECT_TRUE(book.coverUrl->endsWith(QStringLiteral("/cover.png")));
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
    EXPECT_EQ(chapters[1].toObject(), (QJsonObject{{"title", "Closing"}, {"start_ms", 4000}, {"end_ms", total}}));
    EXPECT_TRUE(QFileInfo::exists(booksRoot() + u'/' + key + QStringLiteral("/audio.mp3")));
    const QJsonObject meta = jsonFile(key + QStringLiteral("/meta.json"));
    EXPECT_EQ(meta.value("format").toString(), QStringLiteral("mp3"));
    EXPECT_EQ(meta.value("sections").toArray().at(1).toObject(), (QJsonObject{{"idx", 1}, {"title", "Closing"}}));

    const QList<UserBookLocal> rows = bookRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].format, QStringLiteral("mp3"));
    EXPECT_EQ(rows[0].textRev, QString());
    const QList<BookSectionLocal> sections = sectionRows(key);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].title, QStringLiteral("Opening"));
    EXPECT_TRUE(sections[0].isDownloaded);
    EXPECT_TRUE(sections[0].contentPath.isEmpty());
    EXPECT_EQ(rootEntries().filter(LocalBookImporter::tempFilePrefix()), QStringList());
}

TEST_F(AudiobookImport, UntitledChaptersAndTitleFromTheFileName)
{
    // No tags at all: the name gives the title, the whole book is one labelled section.
    const Book plain = importPicked("My_Book.mp3", mpegFrames(100));
    EXPECT_EQ(plain.title, QStringLiteral("My Book"));
    EXPECT_EQ(titles(jsonFile(plain.bookKey + "/audio.json").value("chapters").toArray()), QStringList{"Part 1"});
    EXPECT_FALSE(plain.coverUrl);

    AudioTags tags;
    tags.title = QStringLiteral("Boxed");
    tags.chapters = {{QString(), 0, 3000}, {QString(), 3000, 10000}};
    const Book m4b = importPicked("boxed.m4b", remuxToMp4(mpegFrames(400), tags, "mp4"));
    EXPECT_EQ(m4b.format, QStringLiteral("m4b"));
    const QJsonObject info = jsonFile(m4b.bookKey + "/audio.json");
    EXPECT_EQ(info.value("file").toString(), QStringLiteral("audio.m4a"));
    const QStringList labels{"Part 1", "Part 2"};
    EXPECT_EQ(titles(info.value("chapters").toArray()), labels);
    EXPECT_EQ(titles(jsonFile(m4b.bookKey + "/meta.json").value("sections").toArray()), labels);
    const QList<BookSectionLocal> rows = sectionRows(m4b.bookKey);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].title, QStringLiteral("Part 2"));
    EXPECT_TRUE(QFileInfo::exists(booksRoot() + u'/' + m4b.bookKey + QStringLiteral("/audio.m4a")));
}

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
    EXPECT_EQ(failureOf([&] {
                  importPicked("c.mp3", id3Tag(covered) + mpegFrames(100), [&] { return ++checks >= 4; });
              }),
              QStringLiteral("cancelled"));
    EXPECT_GE(checks, 4);
    EXPECT_EQ(bookDirs(), QStringList());
    EXPECT_TRUE(bookRows().isEmpty());
    EXPECT_EQ(rootEntries().filter(LocalBookImporter::tempFilePrefix()), QStringList());
}

TEST(AudioInfoFile, FormsAndUnsafeNames)
{
    const QList<AudiobookChapter> chapters{{"One", 0, 1000}, {"Two", 1000, 2500}};
    const QList<AudioInfoPart> parts{{audioPartFileName(0, "mp3"), "https://h/1.mp3", 0, 1000},
                                     {audioPartFileName(6, "m4a"), "https://h/7.m4a", 1000, 1500}};
    EXPECT_EQ(parts[1].file, QStringLiteral("parts/007.m4a"));
    const QJsonObject json = partsAudioInfoJson(parts, chapters);
    EXPECT_EQ(json.value("duration_ms").toInteger(), 2500);
    const std::optional<AudioInfo> back = parseAudioInfo(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->parts, parts);
    EXPECT_EQ(back->chapters, chapters);
    EXPECT_EQ(audioInfoJson(*back), json);
    EXPECT_EQ(parseAudioInfo(singleFileAudioInfoJson("m4b", 2500, chapters))->file, QStringLiteral("audio.m4a"));

    // A name leading out of the book's directory makes the whole file unusable, as does a broken entry.
    for (const char *bad : {"../other/audio.mp3", "/etc/passwd", "parts/../../x", "parts\\x", "", "parts//x"}) {
        QJsonObject single = singleFileAudioInfoJson("mp3", 2500, chapters);
        single.insert("file", QString::fromLatin1(bad));
        EXPECT_FALSE(parseAudioInfo(single)) << bad;
        QJsonObject multi = json;
        QJsonArray list = multi.value("parts").toArray();
        QJsonObject p = list[1].toObject();
        p.insert("file", QString::fromLatin1(bad));
        list[1] = p;
        multi.insert("parts", list);
        EXPECT_FALSE(parseAudioInfo(multi)) << bad;
    }
    QJsonObject noLength = json;
    noLength.insert("duration_ms", 0);
    EXPECT_FALSE(parseAudioInfo(noLength));
    QJsonObject numberUrl = json;
    QJsonArray list = numberUrl.value("parts").toArray();
    QJsonObject p = list[0].toObject();
    p.insert("url", 5);
    list[0] = p;
    numberUrl.insert("parts", list);
    EXPECT_FALSE(parseAudioInfo(numberUrl));
}
