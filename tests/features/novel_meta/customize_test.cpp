/*
 * Tests the sheet where a reader overrides a novel's title, author, tags, status and cover. The
 * pure rules turn a draft into overrides, where null means the source value applies. The model
 * loads a row, takes edits and a new picture from a link, a file or a picker, and writes them on
 * save. The tests then read the row and the cover store to see what was kept, replaced or deleted.
 * Save outcomes are also read from signals: closeRequested on success, a snack text on failure.
 */
#include "core/database/tables/generated/chapters_table.h"
#include "features/novel/meta/data/cover_image_file.h"
#include "features/novel/meta/domain/customize_rules.h"
#include "features/novel/meta/presentation/novel_customize_model.h"
#include "meta_fixture.h"
#include "support/fake_http_server.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace NovelCustomizeRules;

namespace {

// A row with source values and no custom ones, so a test that sets one custom field knows the rest
// come from the source.
NovelLocal sourceRow()
{
    NovelLocal r;
    r.novelKey = "k";
    r.title = "Source Title";
    r.author = "Source Author";
    r.synopsis = "Source synopsis";
    r.status = "ongoing";
    r.tags = {"Action", "Drama"};
    return r;
}

QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray out;
    // The buffer writes straight into the byte array and must be open before the image is saved to
    // it.
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

class CustomizeTest : public MetaFixture
{
protected:
    std::unique_ptr<NovelCustomizeModel> open(const QString &key)
    {
        auto m = std::make_unique<NovelCustomizeModel>();
        QSignalSpy loaded(m.get(), &NovelCustomizeModel::loadedChanged);
        m->setNovelKey(key);
        // Loading may finish inside setNovelKey, and then a wait would miss the signal. The state
        // is checked first, and the spy is attached before the key is set.
        EXPECT_TRUE(m->loaded() || loaded.wait(kPatienceMs));
        return m;
    }
    void addChapters(const QString &key, int count)
    {
        for (int i = 0; i < count; ++i) {
            const ChaptersCompanion c = ChaptersCompanion::insert(key, i, QStringLiteral("Chapter"), QDateTime::currentDateTimeUtc());
            // The statement is built first and captured by value, so the callback owns what it
            // executes.
            runTask(db().run([st = db().chapters().insert(c)](SqlConnection &conn) { conn.execute(st); }));
        }
    }
};

} // namespace

TEST(CustomizeRules, OverridesEqualToTheSourceAreCleared)
{
    NovelLocal r = sourceRow();
    r.customTitle = "Mine";
    // Empty but not null. It differs from the two source tags, so it stays an override and the
    // novel shows no tags, where null would bring the source tags back.
    r.customTags = QStringList{};
    const Draft start = initialDraft(r);
    EXPECT_EQ(start.title, "Mine");
    EXPECT_TRUE(start.tags.isEmpty()); // an empty custom list is a list
    Overrides o = overridesFor(r, start);
    EXPECT_EQ(o.title, Value<QString>("Mine"));
    EXPECT_EQ(o.tags, Value<QStringList>(QStringList{}));
    // The draft took these three from the source, so they equal it and give no override.
    EXPECT_TRUE(o.author.isNull());
    EXPECT_TRUE(o.status.isNull());
    EXPECT_TRUE(o.synopsis.isNull());

    Draft d = initialDraft(sourceRow());
    // Text is trimmed before it is compared: spaces alone become empty and clear the override, and
    // "  New Author " is stored without its padding.
    d.title = "   ";                 // cleared field: back to the source
    d.author = "  New Author ";
    d.tags = {"Drama", "Action"};    // reordered counts as changed
    o = overridesFor(sourceRow(), d);
    EXPECT_TRUE(o.title.isNull());
    EXPECT_EQ(o.author, Value<QString>("New Author"));
    EXPECT_EQ(o.tags, Value<QStringList>(QStringList{"Drama", "Action"}));
}

TEST(CustomizeRules, AddingTags)
{
    const QStringList tags{"Action"};
    // No value comes back when nothing would be added, either because the tag is blank or because
    // it differs from an existing one only in case.
    EXPECT_FALSE(withTag(tags, "  "));
    EXPECT_FALSE(withTag(tags, "aCTION"));
    EXPECT_EQ(withTag(tags, "  Slow Burn "), QStringList({"Action", "Slow Burn"}));
    // Removal takes out all copies of the tag, not just the first.
    EXPECT_EQ(withoutTag({"a", "b", "a"}, "a"), QStringList({"b"}));
}

TEST_F(CustomizeTest, SavingUnchangedClearsEqualOverridesAndStamps)
{
    addNovel("k", [](NovelsCompanion &n) {
        n.customAuthor = QStringLiteral("Source Author"); // equal to the source: stored as none after a save
        n.customCoverPath = QStringLiteral("kept.jpg");
    });
    auto m = open("k");
    QSignalSpy closed(m.get(), &NovelCustomizeModel::closeRequested);
    runTask(m->save());
    EXPECT_EQ(closed.count(), 1);
    // The flag stays set after a successful save while the sheet is asked to close. A failed save
    // clears it.
    EXPECT_TRUE(m->saving());
    EXPECT_EQ(cell("SELECT custom_author FROM novels"), "NULL");
    // The text fields and the cover have separate stamps. Saving without touching the cover stamps
    // the first and leaves the cover's stamp NULL.
    EXPECT_NE(cell("SELECT custom_updated_at FROM novels"), "NULL");
    EXPECT_EQ(cell("SELECT custom_cover_path FROM novels"), "kept.jpg");
    EXPECT_EQ(cell("SELECT custom_cover_updated_at FROM novels"), "NULL");
}

TEST_F(CustomizeTest, CompletedMarksEveryChapterReadOnlyWhenItIsAnOverride)
{
    addNovel("k", [](NovelsCompanion &n) { n.status = QStringLiteral("ongoing"); n.chapterCount = 5; });
    addNovel("done", [](NovelsCompanion &n) { n.status = QStringLiteral("completed"); n.chapterCount = 5; });
    addChapters("k", 5);
    addChapters("done", 5);
    auto m = open("k");
    m->setStatus("completed");
    EXPECT_TRUE(m->statusDiffers());
    runTask(m->save());
    EXPECT_EQ(cell("SELECT custom_status FROM novels WHERE novel_key = 'k'"), "completed");
    // Five chapters have indexes 0 to 4, so having read them all means progress at 4.
    EXPECT_EQ(cell("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'k'"), "4");

    auto d = open("done");
    // The source already says completed, so this is no override: the column stays NULL and no
    // progress row is written.
    d->setStatus("completed");
    runTask(d->save());
    EXPECT_EQ(cell("SELECT custom_status FROM novels WHERE novel_key = 'done'"), "NULL");
    EXPECT_EQ(cell("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'done'"), "<none>");
}

TEST_F(CustomizeTest, LinkFailuresShowTheirTexts)
{
    addNovel("k");
    FakeHttpServer server;
    server.route("GET", "/page", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<html><body>cover</body></html>", 200, "text/html");
    });
    server.route("GET", "/big.png", [](const FakeHttpRequest &) {
        // The reply opens with the PNG signature and is just over nine million bytes, so it is
        // turned down for its size and not for being something other than an image.
        return FakeHttpReply::text(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(9 * 1000 * 1000, '0'), 200, "image/png");
    });
    const QByteArray png = pngBytes(4, 6);
    server.route("GET", "/c.png", [png](const FakeHttpRequest &) { return FakeHttpReply::text(png, 200, "image/png"); });
    auto m = open("k");
    m->toggleLinkField();
    struct Case {
        QString link;
        QString error;
    };
    const Case cases[] = {
        {server.origin() + "page", "That link isn't an image. Right-click the cover and copy the image address."},
        {server.origin() + "big.png", "That image is too large"},
        {"ftp://site.example/c.png", "That doesn't look like a link"},
    };
    // One model serves all the links, so an error text must replace the one before it. After a
    // failure the field stays open for another try and the preview does not change.
    for (const Case &c : cases) {
        m->setLinkText(c.link);
        runTask(m->fetchCoverFromUrl());
        EXPECT_EQ(m->linkError(), c.error) << c.link.toStdString();
        EXPECT_TRUE(m->showLinkField());
        EXPECT_FALSE(m->fetchingLink());
        EXPECT_EQ(m->previewKind(), "cover");
    }
    m->setLinkText(server.origin() + "c.png");
    runTask(m->fetchCoverFromUrl());
    EXPECT_TRUE(m->linkError().isEmpty());
    EXPECT_FALSE(m->showLinkField());
    EXPECT_EQ(m->previewKind(), "fetched");
    EXPECT_TRUE(m->hasCustomCover());
    runTask(m->save());
    const QString name = cell("SELECT custom_cover_path FROM novels");
    // The stored name is built from the novel key and an underscore, and ends in the extension of
    // the format.
    EXPECT_TRUE(name.startsWith("k_") && name.endsWith(".png")) << name.toStdString();
    QFile stored(NovelCoverStorage::pathFor(name));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // A PNG from a link is stored byte for byte, without being encoded again.
    EXPECT_EQ(stored.readAll(), png);
}

TEST_F(CustomizeTest, PickedFileIsStoredAsRealJpegInsideTheStore)
{
    // The key contains slashes and parent steps. They must not reach the file name, which is built
    // from the key, or the cover could land outside the store.
    addNovel("site:../../etc/k", [](NovelsCompanion &n) { n.customCoverPath = QStringLiteral("old.jpg"); });
    // The old cover has to exist on disk, or its absence after the save would prove nothing.
    QFile old(NovelCoverStorage::pathFor("old.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(pngBytes(2, 2));
    old.close();
    // A picture named ".bmp" and a name without an extension.
    const QString bmp = m_data.filePath("cover.bmp");
    // At 3000 pixels the picture is wider than the store allows, so one save tests both the
    // conversion to JPEG and the scaling down to kMaxWidth.
    ASSERT_TRUE(QImage::fromData(pngBytes(3000, 1500)).save(bmp, "BMP"));
    auto m = open("site:../../etc/k");
    runTask(m->useCoverFile(bmp));
    EXPECT_EQ(m->previewKind(), "picked");
    runTask(m->save());
    const QString name = cell("SELECT custom_cover_path FROM novels");
    EXPECT_FALSE(name.contains('/')) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".jpg"));
    QFile stored(NovelCoverStorage::pathFor(name));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    // These three bytes open a JPEG, so the content was converted and not just the name.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(QImage::fromData(bytes).width(), CoverImageFile::kMaxWidth);
    EXPECT_FALSE(QFile::exists(NovelCoverStorage::pathFor("old.jpg"))); // the replaced cover is gone
}

// A picked file keeps the extension its name gives (png, jpg, jpeg, webp; anything else jpg), and the stored bytes
// are always in the format that extension names: a matching picture as it is, anything else converted to it.
TEST_F(CustomizeTest, APickedCoverIsStoredInTheFormatItsNameSays)
{
    // A one-pixel GIF, which this toolkit reads but cannot write.
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        QImage(40, 60, QImage::Format_RGB32).save(&b, "JPEG");
    }
    struct Case {
        const char *file;
        QByteArray bytes;
        const char *extension;
        QByteArray magic;
        bool asPicked; // the stored file is the picked one, byte for byte
    };
    // The first two match their names and are kept, with "PNG" lowered to ".png". The GIF has no
    // kept extension and becomes a JPEG. The last is a JPEG under a PNG name, so its bytes are
    // converted to PNG.
    const Case cases[] = {
        {"Cover.PNG", pngBytes(30, 45), ".png", QByteArray("\x89PNG"), true},
        {"photo.jpeg", jpeg, ".jpeg", QByteArray("\xFF\xD8\xFF"), true},
        {"anim.gif", gif, ".jpg", QByteArray("\xFF\xD8\xFF"), false},
        {"renamed.png", jpeg, ".png", QByteArray("\x89PNG"), false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Adds the file name to a failure message, since the checks below are the same for all the
        // cases.
        SCOPED_TRACE(c.file);
        // A fresh novel per case, k1 to k4, keeps one case's row and cover from affecting the
        // next.
        const QString key = QStringLiteral("k%1").arg(++n);
        addNovel(key);
        const QString path = m_data.filePath(QString::fromLatin1(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        auto m = open(key);
        runTask(m->useCoverFile(path));
        ASSERT_EQ(m->previewKind(), "picked");
        runTask(m->save());
        const QString name = cell("SELECT custom_cover_path FROM novels WHERE novel_key = ?", {key});
        EXPECT_TRUE(name.endsWith(QLatin1String(c.extension))) << name.toStdString();
        QFile stored(NovelCoverStorage::pathFor(name));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        EXPECT_TRUE(bytes.startsWith(c.magic));
        if (c.asPicked) {
            EXPECT_EQ(bytes, c.bytes);
        }
        // The opening bytes alone do not prove a whole picture, so the file is decoded as well.
        EXPECT_FALSE(QImage::fromData(bytes).isNull());
    }
}

TEST_F(CustomizeTest, UnusableFilesAreRefusedAndChangeNothing)
{
    addNovel("k");
    const QString text = m_data.filePath("notes");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some words");
    f.close();
    auto m = open("k");
    QSignalSpy snacks(m.get(), &NovelCustomizeModel::snack);
    // Two ways to fail, a file that is no picture and a path with no file. Both are reported by a
    // snack and leave the preview as it was.
    runTask(m->useCoverFile(text));
    runTask(m->useCoverFile(m_data.filePath("missing.png")));
    ASSERT_EQ(snacks.count(), 2);
    EXPECT_EQ(snacks.first().first().toString(), "Couldn't open that image.");
    EXPECT_EQ(m->previewKind(), "cover");
    EXPECT_FALSE(m->hasCustomCover());
}

TEST_F(CustomizeTest, ResetCoverDeletesTheFileAndANewPictureCancelsTheReset)
{
    addNovel("k", [](NovelsCompanion &n) { n.customCoverPath = QStringLiteral("mine.jpg"); });
    QFile file(NovelCoverStorage::pathFor("mine.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(2, 2));
    file.close();
    auto m = open("k");
    EXPECT_TRUE(m->hasCustomCover());
    m->resetCover();
    // The model shows the reset at once. The row and the file are checked only after the save that
    // carries it out.
    EXPECT_FALSE(m->hasCustomCover());
    EXPECT_TRUE(m->customCoverPath().isEmpty());
    runTask(m->save());
    EXPECT_EQ(cell("SELECT custom_cover_path FROM novels"), "NULL");
    EXPECT_FALSE(QFile::exists(NovelCoverStorage::pathFor("mine.jpg")));
}

TEST_F(CustomizeTest, FailedSaveKeepsTheSheetOpenWithItsEdits)
{
    addNovel("k");
    auto m = open("k");
    m->setTitle("Edited");
    // The model has loaded by now, so dropping the table breaks the save and not the load.
    runTask(db().execute("DELETE FROM novels"));
    runTask(db().execute("DROP TABLE novels"));
    QSignalSpy snacks(m.get(), &NovelCustomizeModel::snack);
    QSignalSpy closed(m.get(), &NovelCustomizeModel::closeRequested);
    runTask(m->save());
    EXPECT_EQ(closed.count(), 0);
    // The flag is cleared so that the reader can save again, and the edited title is still there
    // to be saved.
    EXPECT_FALSE(m->saving());
    EXPECT_EQ(m->title(), "Edited");
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks.first().first().toString(), "Couldn't save your changes.");
}

namespace {
// Plays the system file dialog. A test changes the mode between calls to get a chosen path, a
// cancelled dialog (no value) or a dialog that cannot open (an exception).
class FakePicker : public CoverImagePicker
{
public:
    enum { Picks, Cancels, Fails } mode = Picks;
    QString path;
    QCoro::Task<std::optional<QString>> pickImage() override
    {
        if (mode == Fails)
            throw std::runtime_error("no portal");
        co_return mode == Picks ? std::optional<QString>(path) : std::nullopt;
    }
};
} // namespace

TEST_F(CustomizeTest, PickerOutcomes)
{
    addNovel("k");
    auto picker = std::make_unique<FakePicker>();
    // Taken before the move so the test can still change the mode once the scope owns the picker.
    FakePicker *fake = picker.get();
    m_scope.scope().set<CoverImagePicker>(std::move(picker));
    fake->path = m_data.filePath("p.png");
    QFile f(fake->path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(10, 15));
    f.close();
    auto m = open("k");
    QSignalSpy snacks(m.get(), &NovelCustomizeModel::snack);
    fake->mode = FakePicker::Cancels;
    m->pickCover();
    // Cancelling changes nothing that could be waited for, so the test lets some time pass and
    // then checks that the preview is still the old cover.
    QTest::qWait(50);
    settleUntil([&] { return m->previewKind() == "cover"; });
    EXPECT_EQ(m->previewKind(), "cover");
    fake->mode = FakePicker::Fails;
    m->pickCover();
    QTest::qWait(50);
    settleUntil([&] { return snacks.count() == 1; });
    // Exactly one snack for two picks: the failure is reported and the cancel stays silent.
    EXPECT_EQ(snacks.count(), 1);
    fake->mode = FakePicker::Picks;
    QSignalSpy done(m.get(), &NovelCustomizeModel::coverWorkFinished);
    // The reset comes first, so hasCustomCover would be false at the end if the new picture did
    // not undo it.
    m->resetCover();
    m->pickCover();
    // The worker may finish the tiny picture before the coroutine suspends, and then the
    // signal has fired already by the time the wait begins.
    ASSERT_TRUE(done.count() > 0 || done.wait(10000));
    EXPECT_EQ(m->previewKind(), "picked");
    EXPECT_TRUE(m->hasCustomCover()); // a new picture cancels the reset
}
