#include "features/books/data/audio/audiobook_probe.h"
#include "features/books/data/audio/mp4_chapters.h"
#include "features/books/domain/audiobook_position.h"
#include "support/books/audio_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray be64(quint64 v)
{
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray box(const char *type, const QByteArray &body) { return be32(quint32(8 + body.size())) + type + body; }
QByteArray chplBody(int version, int count, const QList<std::pair<qint64, QByteArray>> &entries)
{
    QByteArray b(1, char(version));
    b += QByteArray(3, '\0');
    if (version > 0)
        b += QByteArray(4, '\0');
    b += char(count);
    for (const auto &[start, title] : entries)
        b += be64(quint64(start)) + char(title.size()) + title;
    return b;
}

class AudioFiles : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

using Chapters = QList<AudiobookChapter>;

}  // namespace

void PrintTo(const AudiobookChapter &c, std::ostream *os) { *os << c.toString().toStdString(); }

namespace {

}  // namespace

TEST(AudioChapters, NormalisationCoversTheBook)
{
    EXPECT_EQ(normalizeChapters({{"a", 5000, -1}, {"b", 5000, -1}, {" c ", 20000, 30000}}, 60000).size(), 2);
    const Chapters two = normalizeChapters({{"x", 20000, 1}, {"a", 5000, -1}, {"b", 5000, -1}}, 60000);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].startMs, 0);
    EXPECT_EQ(two[0].endMs, 20000);
    EXPECT_EQ(two[1], (AudiobookChapter{"x", 20000, 60000}));
    // Outside the book: dropped; nothing left gives one untitled chapter.
    EXPECT_EQ(normalizeChapters({{"late", 60000, -1}, {"early", -1, -1}}, 60000), (Chapters{{"", 0, 60000}}));
    EXPECT_EQ(normalizeChapters({}, 10), (Chapters{{"", 0, 10}}));
    EXPECT_EQ(normalizeChapters({{"  t  ", 0, 5}}, 10), (Chapters{{"t", 0, 10}}));
    EXPECT_EQ((AudiobookChapter{"A", 0, 5}).toString(), QStringLiteral("AudiobookChapter(A, 0\u20135)"));
}

TEST(AudioChapters, NeroAtomAndBoxWalk)
{
    const QList<std::pair<qint64, QByteArray>> four{{0, "One"}, {15000000, "Two"}, {9999, "Three"}, {0, "Four"}};
    const Chapters v1 = parseChpl(chplBody(1, 4, four));
    ASSERT_EQ(v1.size(), 4);
    EXPECT_EQ(v1[1], (AudiobookChapter{"Two", 1500, -1}));
    EXPECT_EQ(v1[2].startMs, 0);
    EXPECT_EQ(parseChpl(chplBody(0, 4, four)).size(), 4);
    // A count above the entries present reads what is there; a title running past the atom ends the list.
    EXPECT_EQ(parseChpl(chplBody(0, 5, four.mid(0, 3))).size(), 3);
    QByteArray cut = chplBody(0, 2, {{0, "Whole"}, {10, "Cut off"}});
    cut.chop(2);
    EXPECT_EQ(parseChpl(cut).size(), 1);
    EXPECT_TRUE(parseChpl("\x01\0\0\0\0\0\0\0").isEmpty());
    const Chapters bad = parseChpl(chplBody(0, 1, {{0, QByteArray("A\xFF\xFE" "B")}}));
    ASSERT_EQ(bad.size(), 1);
    EXPECT_TRUE(bad[0].title.startsWith(u'A') && bad[0].title.endsWith(u'B') && bad[0].title.contains(QChar(0xFFFD)));

    const QByteArray udta = box("udta", box("chpl", chplBody(0, 1, {{20000000, "Nero"}})));
    const QByteArray chapRef = box("trak", box("tkhd", QByteArray(8, '\0')) + box("tref", box("chap", be32(2))));
    EXPECT_EQ(mp4ChapterSourcesOfMovie(udta).nero, (Chapters{{"Nero", 2000, -1}}));
    EXPECT_FALSE(mp4ChapterSourcesOfMovie(udta).hasChapterTrack);
    EXPECT_TRUE(mp4ChapterSourcesOfMovie(chapRef + udta).hasChapterTrack);
    // A chpl deeper than udta is not read; a broken box ends the walk with what was found.
    EXPECT_TRUE(mp4ChapterSourcesOfMovie(box("trak", udta)).nero.isEmpty());
    EXPECT_TRUE(mp4ChapterSourcesOfMovie(udta + be32(4) + "junk").nero.size() == 1);
    // "meta" skips its version and flags before its children.
    const QByteArray metaBox = box("meta", QByteArray(4, '\0') + box("ilst", {}));
    const QList<Mp4Box> meta = mp4Children(metaBox, 0, metaBox.size());
    ASSERT_EQ(meta.size(), 1);
    EXPECT_EQ(meta[0].body, 12);
}

TEST_F(AudioFiles, MovieBoxSearch)
{
    const QByteArray moov = box("moov", box("udta", box("chpl", chplBody(0, 1, {{0, "In"}}))));
    const QByteArray ftyp = box("ftyp", "M4B \0\0\0\0");
    EXPECT_EQ(readMp4ChapterSources(write("plain.m4b", ftyp + moov)).nero.size(), 1);
    // A 64-bit size is skipped over.
    const QByteArray big = be32(1) + "free" + be64(16 + 5) + "12345";
    EXPECT_EQ(readMp4ChapterSources(write("big.m4b", ftyp + big + moov)).nero.size(), 1);
    // An mdat running to the end of the file hides whatever follows.
    EXPECT_EQ(readMp4ChapterSources(write("mdat0.m4b", ftyp + be32(0) + "mdat" + moov)), Mp4ChapterSources{});
    EXPECT_EQ(readMp4ChapterSources(write("short.m4b", "\0\0\0")), Mp4ChapterSources{});
    EXPECT_EQ(readMp4ChapterSources(write("cut.m4b", ftyp + moov.left(moov.size() - 3))), Mp4ChapterSources{});
}

TEST_F(AudioFiles, Mp3LengthTagsChaptersAndCover)
{
    const int frames = 400;  // about 10.4 s
    AudioTags tags;
    tags.album = QStringLiteral("  The Album ");
    tags.title = QStringLiteral("Track title");
    tags.artist = QStringLiteral("Ann Author");
    tags.chapters = {{QStringLiteral("Second"), 5000, 10000}, {QStringLiteral("First"), 0, 5000}};
    tags.picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(40, 'p');
    tags.pictureMime = QStringLiteral("image/png");
    // A VBR stream without a length header: only a scan of every frame gives the exact length.
    const QString path = write("book.bin", id3Tag(tags) + mpegFrames(frames, true));
    const AudiobookInfo info = probeAudiobook(path, AudioContainer::mp3, true);
    EXPECT_EQ(info.totalMs, std::llround(mpegFramesMs(frames)));
    EXPECT_EQ(info.title, QStringLiteral("The Album"));  // an MP3 is named by its album
    EXPECT_EQ(info.author, QStringLiteral("Ann Author"));
    EXPECT_EQ(info.chapters, (Chapters{{"First", 0, 5000}, {"Second", 5000, info.totalMs}}));
    ASSERT_TRUE(info.cover);
    EXPECT_EQ(info.cover->mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(info.cover->bytes, tags.picture);
    EXPECT_FALSE(probeAudiobook(path, AudioContainer::mp3, false).cover);
}

TEST_F(AudioFiles, Mp3LengthWalkedOverJunkAndTags)
{
    // Junk between frames is skipped; an ID3v1 tag ends the stream; a long file is walked piece by piece; a
    // free-format frame (bit-rate index 0) makes the length come from the packets instead, which still counts
    // every frame.
    QByteArray freeFormat = mpegFrames(1);
    freeFormat[2] = char(0x00);
    const std::pair<QByteArray, int> cases[] = {
        {mpegFrames(120, true) + QByteArray(700, 'j') + mpegFrames(80, true), 200},
        {mpegFrames(150) + "TAG" + QByteArray(125, ' '), 150},
        {mpegFrames(21000, true), 21000},  // over 4 MiB: frames cross the several pieces the walk reads
    };
    for (const auto &[bytes, frames] : cases) {
        const QString path = write("walk.mp3", bytes);
        EXPECT_EQ(probeAudiobook(path, AudioContainer::mp3, false).totalMs, std::llround(mpegFramesMs(frames)));
    }
    const QString path = write("free.mp3", mpegFrames(100) + freeFormat + mpegFrames(100));
    EXPECT_NEAR(double(probeAudiobook(path, AudioContainer::mp3, false).totalMs), mpegFramesMs(200), 60);
}

TEST_F(AudioFiles, Mp4ChapterSourceAndTitle)
{
    AudioTags tags;
    tags.title = QStringLiteral("Book Title");
    tags.album = QStringLiteral("Album");
    tags.chapters = {{QStringLiteral("One"), 0, 4000}, {QStringLiteral("Two"), 4000, 10000}};
    const QByteArray mp3 = mpegFrames(400);
    // The muxer writes a chapter track and a Nero list. The Nero copy's second title is changed to "Owt" to tell
    // the sources apart: with the chapter track referenced it is ignored, without the reference it is used.
    QByteArray m4b = remuxToMp4(mpegFrames(400), tags, "mp4");
    const qsizetype chpl = m4b.indexOf("chpl");
    ASSERT_GT(chpl, 0);
    m4b.replace(m4b.indexOf("Two", chpl), 3, "Owt");
    QByteArray unreferenced = m4b;
    unreferenced.replace(unreferenced.indexOf("chap"), 4, "xref");
    for (const auto &[bytes, second] : {std::pair{m4b, "Two"}, std::pair{unreferenced, "Owt"}}) {
        SCOPED_TRACE(second);
        // Named .mp3, read as the sniffed container all the same.
        const AudiobookInfo info = probeAudiobook(write(QStringLiteral("b.mp3"), bytes), AudioContainer::mp4, true);
        EXPECT_EQ(info.title, QStringLiteral("Book Title"));  // an MP4 by its title before its album
        EXPECT_NEAR(double(info.totalMs), mpegFramesMs(400), 30);
        ASSERT_EQ(info.chapters.size(), 2);
        EXPECT_EQ(info.chapters[1].title, QString::fromLatin1(second));
        EXPECT_EQ(info.chapters[1].startMs, 4000);
        EXPECT_EQ(info.chapters[1].endMs, info.totalMs);
        EXPECT_FALSE(info.cover);
    }
}

TEST_F(AudioFiles, ProbeFailures)
{
    const auto failure = [&](const QString &path, AudioContainer c) -> QString {
        try {
            probeAudiobook(path, c, true);
        } catch (const AudiobookProbeException &e) {
            return e.message;
        }
        return QStringLiteral("(no failure)");
    };
    EXPECT_TRUE(failure(m_dir.filePath("missing.mp3"), AudioContainer::mp3).startsWith("cannot open: "));
    EXPECT_EQ(failure(write("l2.mp3", id3Tag(AudioTags()) + mpegFrames(50, false, 2)), AudioContainer::mp3),
              QStringLiteral("not MPEG layer III: mp2"));
    EXPECT_TRUE(failure(write("junk.m4b", QByteArray(4000, 'j')), AudioContainer::mp4).startsWith("unreadable: "));
    // A tag and no audio: nothing to play.
    AudioTags titled;
    titled.title = QStringLiteral("t");
    const QString empty = failure(write("tagonly.mp3", id3Tag(titled)), AudioContainer::mp3);
    EXPECT_TRUE(empty == QStringLiteral("no playable length") || empty.startsWith("unreadable: ")) << empty.toStdString();
}

TEST(AudioPositions, ChaptersPartsAndProgress)
{
    const Chapters three{{"a", 0, 60000}, {"b", 60000, 120000}, {"c", 120000, 180000}};
    for (auto [pos, want] : {std::pair<qint64, int>{59999, 0}, {60000, 1}, {10000000, 2}, {-5, 0}})
        EXPECT_EQ(chapterIndexAt(three, pos), want) << pos;
    EXPECT_EQ(chapterIndexAt({}, 500), 0);
    EXPECT_EQ(progressAt(three, 90000).fraction, 0.5);
    EXPECT_EQ(progressAt(three, 130000).chapter, 2);
    EXPECT_EQ(progressAt({{"z", 1000, 1000}}, 1000).fraction, 0.0);
    EXPECT_EQ(progressAt(three, 500000).fraction, 1.0);

    EXPECT_EQ(positionFromProgress({{"", 0, 1001}}, 0, 0.5), 501);
    EXPECT_EQ(positionFromProgress(three, 7, 0.5), 150000);
    EXPECT_EQ(positionFromProgress(three, 1, 1.5), 120000);
    EXPECT_EQ(positionFromProgress(three, 1, std::numeric_limits<double>::quiet_NaN()), 60000);
    EXPECT_EQ(positionFromProgress(three, 1, -0.2), 60000);
    EXPECT_EQ(positionFromProgress({}, 1, 0.5), 0);
    const AudiobookProgress saved = progressAt(three, 87654);
    EXPECT_NEAR(double(positionFromProgress(three, saved.chapter, saved.fraction)), 87654, 1);

    const QList<AudiobookPart> parts{{"/a", 0, 300000, {}}, {"/b", 300000, 250000, QStringLiteral("https://x/b")}};
    EXPECT_EQ(partAt(parts, 300000), (AudiobookPartOffset{1, 0}));
    EXPECT_EQ(partAt(parts, 299999), (AudiobookPartOffset{0, 299999}));
    EXPECT_EQ(partAt(parts, 600000), (AudiobookPartOffset{1, 250000}));
    EXPECT_EQ(partAt(parts, -3), (AudiobookPartOffset{0, 0}));
    EXPECT_EQ(parts[1].toString(), QStringLiteral("AudiobookPart(https://x/b @ 300000)"));
    EXPECT_EQ(parts[0].toString(), QStringLiteral("AudiobookPart(/a @ 0)"));
}
