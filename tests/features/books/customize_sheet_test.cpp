// The book customise sheet: what a save sends, the tags, the cover choices and picked pictures (scaled, and
// refused when they claim a picture too large to decode), the link errors, and the sheet rendered narrow and
// wide in both themes (pictures in $VELMORA_SHELL_DIR, default books-tab/ beside the binary).
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/network/http_client.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/books/data/book_repository.h"
#include "features/books/presentation/screens/book_customize_controller.h"
#include "features/books/presentation/screens/books_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

bool waitFor(const std::function<bool()> &done)
{
    return waitUntil(done);
}

// Computes the CRC-32 that PNG chunks carry: the register starts as all ones, takes each byte from
// its lowest bit and is inverted at the end. The picked pictures test needs it to re-seal a PNG
// header after changing the size in it.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast to quint8 matters where char is signed: a byte such as 0x89 would otherwise
        // widen to 0xFFFFFF89 and flip the upper 24 bits of the register too.
        crc ^= quint8(byte);
        // Eight steps shift out one byte. The term 0u - (crc & 1u) is all ones when the lowest bit
        // is set and zero when it is not, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes a plain one-colour picture and hands its path back, so that a call can sit inside a
// pickFile or a case table. The encoding comes from `format` and not from the name in `path`,
// which lets a test make a JPEG called .png. The directory has to exist already.
QString writePicture(const QString &path, int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    image.save(path, format);
    return path;
}

// Gives each test its own database, repository and storage roots under the fixture's data
// directory. Tests work at two levels: open() and save() drive a bare controller without any QML,
// while sheetIn() and openSheet() put the real sheet into a window and use the controller it owns.
class CustomizeSheetTest : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerBooksQml();
    }

    // The storage roots are set through static functions, so they belong to the process and not to
    // this object; TearDown has to set them again or the next test would inherit this one's paths.
    // The repository is built last because it takes the open database.
    void SetUp() override
    {
        QmlFixture::SetUp();
        QDir(dataDir.path()).mkpath(QStringLiteral("books"));
        BookStorage::setRootForTests(dataDir.filePath(QStringLiteral("books")));
        ChapterStorage::setRootForTests(dataDir.filePath(QStringLiteral("chapters")));
        db = std::make_unique<AppDatabase>(dataDir.filePath(QStringLiteral("custom.sqlite")));
        repository = std::make_unique<BookRepository>(*db, client);
    }
    void TearDown() override
    {
        // The database is closed while its objects still exist. The repository was built from *db,
        // so it is destroyed before the database it refers to.
        closeDatabase(*db);
        repository.reset();
        db.reset();
        BookStorage::setRootForTests(QString());
        ChapterStorage::setRootForTests(QString());
        QmlFixture::TearDown();
    }

    // Adds a minimal imported book. An empty `author` is bound as an unset SqlValue, not as empty
    // text. `extra` is pasted into the UPDATE as SQL and not bound, so it must be a list of
    // complete assignments with their own quotes, such as custom_title = 'Shown'.
    void addBook(const QString &key, const QString &title, const QString &author, const QString &extra = QString())
    {
        runTask(db->execute(QStringLiteral("INSERT INTO user_books (book_key, title, author, format, section_count, "
                                           "source, created_at) VALUES (?, ?, ?, 'epub', 3, 'local', 0)"),
                            {sqlText(key), sqlText(title), author.isEmpty() ? SqlValue{} : sqlText(author)}));
        if (!extra.isEmpty())
            runTask(db->execute(QStringLiteral("UPDATE user_books SET ") + extra + QStringLiteral(" WHERE book_key = ?"),
                                {sqlText(key)}));
    }

    // Reads the book back from the database and not from a controller, so the checks see what a
    // save really wrote. first() needs a result, so call it only for a key that addBook has
    // inserted.
    UserBookLocal row(const QString &key)
    {
        // The lambda takes its own copy of the key, so it does not depend on the caller's
        // reference when the database runs it.
        return runTask(db->run([key](SqlConnection &conn) {
            return conn.selectRows(UserBooksTable(), QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"),
                                   {SqlValue{key}}).first();
        }));
    }

    // Opens a fresh controller in the state a user would first see: services, key and fallback
    // title are set before load(), which works from them. The wait uses EXPECT because a function
    // that returns a value cannot use ASSERT; on a timeout the caller still gets the controller,
    // not yet loaded.
    std::unique_ptr<BookCustomizeController> open(const QString &key, const QString &fallback = QStringLiteral("Fallback"))
    {
        auto c = std::make_unique<BookCustomizeController>();
        c->setServices(db.get(), repository.get());
        c->setBookKey(key);
        c->setFallbackTitle(fallback);
        c->load();
        EXPECT_TRUE(waitFor([&] { return c->loaded(); }));
        return c;
    }

    bool save(BookCustomizeController &c)
    {
        // The spy is attached before save() runs, so a closeRequested sent during the call itself
        // is counted as well. A save that never asks to close makes this return false when the
        // wait runs out, which the callers turn into a failed ASSERT.
        QSignalSpy closed(&c, &BookCustomizeController::closeRequested);
        c.save();
        return waitFor([&] { return !closed.isEmpty(); });
    }

    // The sheet as the book's page declares it, in `window` at its size; `object` holds it.
    QObject *sheetIn(QQuickWindow &window, std::unique_ptr<QObject> &object)
    {
        // The returned sheet is only borrowed: `object` owns the whole tree, so the pointer dies
        // when the caller resets it. `object` must also outlive every use of the controller taken
        // from the sheet.
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Velmora.Books\nItem { BookCustomizeSheet { objectName: \"sheet\" } }",
                          QUrl(QStringLiteral("qrc:/test/CustomizeSheet.qml")));
        object.reset(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        // The EXPECT above records the failure but does not leave the function, so a component
        // that failed to build has to be caught here before it is dereferenced.
        if (!object)
            return nullptr;
        auto *root = qobject_cast<QQuickItem *>(object.get());
        // setParentItem only makes the window's content item the visual parent, which is what gets
        // the sheet drawn; ownership stays with `object`. For that reason the tests take the item
        // out of the window before they reset the pointer.
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
        return root->findChild<QObject *>(QStringLiteral("sheet"));
    }
    // Opens the sheet for the lantern book over this test's database.
    BookCustomizeController *openSheet(QObject *sheet)
    {
        // Arguments of a QML function are passed as QVariant when called by name from C++; with
        // plain QString arguments the lookup of openFor would not match.
        QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QStringLiteral("local-a")),
                                  Q_ARG(QVariant, QStringLiteral("The Lantern Keeper")));
        // The controller is read after openFor, so it is the one this opening uses. It belongs to
        // the sheet, and the caller must not delete it.
        auto *c = sheet->property("controller").value<BookCustomizeController *>();
        if (!c)
            return nullptr;
        // The controller is pointed at the test's database and then loaded from it. load() is not
        // waited for here, so callers wait for loaded() before they look at any field.
        c->setServices(db.get(), repository.get());
        c->load();
        return c;
    }

    // Declared in the order of use: the repository is built from the database and the client, so
    // both come before it and, should TearDown not have run, are destroyed after it.
    HttpClient client;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<BookRepository> repository;
};

TEST_F(CustomizeSheetTest, SavingUntouchedKeepsTheBookAsItWas)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("Plain Book"), QStringLiteral("Ann Author"));
    // This row has every custom field filled, with blanks around the synopsis. The cover path
    // names a file that the test never writes, so an untouched save has to carry the path over
    // without needing the picture.
    addBook(QStringLiteral("local-b"), QStringLiteral("Own Title"), QStringLiteral("Own Author"),
            QStringLiteral("custom_title = 'Shown', custom_author = 'Someone', custom_synopsis = '  About it ', "
                           "custom_tags = '[\"x\",\"Y\"]', custom_cover_path = 'local-b/custom_cover_1.jpg'"));
    addBook(QStringLiteral("local-c"), QStringLiteral("Blank Custom"), QString(), QStringLiteral("custom_title = '   '"));

    auto plain = open(QStringLiteral("local-a"));
    EXPECT_EQ(plain->titleText(), QStringLiteral("Plain Book"));
    EXPECT_EQ(plain->authorText(), QStringLiteral("Ann Author"));
    EXPECT_FALSE(plain->showResetTitle());
    EXPECT_FALSE(plain->showResetCover());
    // The fields show the imported title and author as ordinary text, yet saving them must not
    // store that text as a custom value. Otherwise merely opening and saving a book would pin its
    // title.
    ASSERT_TRUE(save(*plain));
    const UserBookLocal a = row(QStringLiteral("local-a"));
    EXPECT_FALSE(a.customTitle.has_value());
    EXPECT_FALSE(a.customAuthor.has_value());
    EXPECT_FALSE(a.customSynopsis.has_value());
    EXPECT_FALSE(a.customTags.has_value());
    EXPECT_FALSE(a.customCoverUpdatedAt.has_value());  // the cover was never touched
    EXPECT_FALSE(a.entryUpdatedAt.has_value());

    auto custom = open(QStringLiteral("local-b"));
    EXPECT_EQ(custom->titleText(), QStringLiteral("Shown"));
    EXPECT_EQ(custom->synopsisText(), QStringLiteral("About it"));
    EXPECT_TRUE(custom->showResetTitle());
    EXPECT_TRUE(custom->showResetCover());  // a custom cover is set
    ASSERT_TRUE(save(*custom));
    const UserBookLocal b = row(QStringLiteral("local-b"));
    EXPECT_EQ(b.customTitle, QStringLiteral("Shown"));
    EXPECT_EQ(b.customAuthor, QStringLiteral("Someone"));
    EXPECT_EQ(b.customSynopsis, QStringLiteral("About it"));
    // Tags come back in their stored order and with their case kept: "x" stays before "Y", and
    // neither is folded.
    EXPECT_EQ(b.customTags, (QStringList{QStringLiteral("x"), QStringLiteral("Y")}));
    EXPECT_EQ(b.customCoverPath, QStringLiteral("local-b/custom_cover_1.jpg"));

    // A custom title of blanks opens with the stored title; a book without a row with the opener's title.
    EXPECT_EQ(open(QStringLiteral("local-c"))->titleText(), QStringLiteral("Blank Custom"));
    // Here load() finds no row at all. The title given by the opener then serves both as the text
    // in the field and as the original title.
    auto missing = open(QStringLiteral("local-none"), QStringLiteral("From the shelf"));
    EXPECT_EQ(missing->titleText(), QStringLiteral("From the shelf"));
    EXPECT_EQ(missing->originalTitle(), QStringLiteral("From the shelf"));
}

TEST_F(CustomizeSheetTest, ClearingFieldsAndTagsGoBackToTheBooksOwn)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("Plain Book"), QStringLiteral("Ann Author"),
            QStringLiteral("custom_title = 'Shown', custom_author = 'Someone'"));
    auto c = open(QStringLiteral("local-a"));
    c->setTitleText(QString());
    // Blanks count as no author. The reset is still offered for such a field, and the save below
    // removes the custom author instead of storing three spaces.
    c->setAuthorText(QStringLiteral("   "));
    EXPECT_TRUE(c->showResetAuthor());
    // The tag is trimmed before it is added: " Fantasy " becomes "Fantasy". The later "fantasy" is
    // compared without regard to case, so the list keeps one entry, in the spelling that was typed
    // first.
    c->setNewTag(QStringLiteral(" Fantasy "));
    c->addTag();
    c->setNewTag(QStringLiteral("fantasy"));
    c->addTag();  // differs only in case: the field is only cleared
    EXPECT_EQ(c->tags(), QStringList{QStringLiteral("Fantasy")});
    EXPECT_TRUE(c->newTag().isEmpty());
    ASSERT_TRUE(save(*c));
    const UserBookLocal r = row(QStringLiteral("local-a"));
    EXPECT_FALSE(r.customTitle.has_value());
    EXPECT_FALSE(r.customAuthor.has_value());
    EXPECT_EQ(r.customTags, QStringList{QStringLiteral("Fantasy")});
    EXPECT_TRUE(r.entryUpdatedAt.has_value());  // the shown title and author changed

    // Typing the imported title back also removes the custom one.
    auto again = open(QStringLiteral("local-a"));
    // Three openings in a row, each reading what the last one saved: the first stores "Custom
    // Again", the second puts "Plain Book" back into the field, and its save has to leave the
    // column null and not hold a copy of the imported title.
    again->setTitleText(QStringLiteral("Custom Again"));
    ASSERT_TRUE(save(*again));
    auto back = open(QStringLiteral("local-a"));
    back->resetTitle();
    EXPECT_EQ(back->titleText(), QStringLiteral("Plain Book"));
    ASSERT_TRUE(save(*back));
    EXPECT_FALSE(row(QStringLiteral("local-a")).customTitle.has_value());
}

// The stored cover's bytes are in the format its extension names: a picture whose content does not match its
// name (a GIF, which is stored as jpg; a JPEG named .png) is converted, not copied under the wrong name.
TEST_F(CustomizeSheetTest, APickedCoverIsStoredInTheFormatItsNameSays)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("Plain Book"), QString());
    const QString pics = dataDir.filePath(QStringLiteral("pics"));
    QDir().mkpath(pics);
    // Qt can read GIF pictures but has no writer for them, so writePicture could not produce this
    // file and its bytes are given directly.
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
    QFile gifFile(pics + QStringLiteral("/anim.gif"));
    ASSERT_TRUE(gifFile.open(QIODevice::WriteOnly));
    gifFile.write(gif);
    // Closing flushes the bytes to disk; the controller opens the file by its path and would
    // otherwise see it empty or cut short.
    gifFile.close();
    // `file` is what gets picked, `extension` what the stored name must end in, and `magic` the
    // first bytes the stored file must have. The last two together show that name and content
    // agree.
    struct Case {
        QString file;
        const char *extension;
        QByteArray magic;
    };
    // The first case has a suffix that is not kept, the other two carry the other format's suffix.
    // For renamed.png the source holds JPEG data, so a plain copy would begin with FF D8 FF and
    // fail the check for the PNG signature.
    const Case cases[] = {
        {pics + QStringLiteral("/anim.gif"), ".jpg", QByteArray("\xFF\xD8\xFF")},
        {writePicture(pics + QStringLiteral("/renamed.png"), 30, 45, "jpeg"), ".png", QByteArray("\x89PNG")},
        {writePicture(pics + QStringLiteral("/photo.jpg"), 30, 45, "png"), ".jpg", QByteArray("\xFF\xD8\xFF")},
    };
    // All cases use the same book, so from the second on each save replaces the cover stored by
    // the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        auto sheet = open(QStringLiteral("local-a"));
        sheet->pickFile(QUrl::fromLocalFile(c.file));
        // A picked file is ready once the preview has data. Saving before that could run without
        // the new picture, so the wait is part of the sequence and not only a check.
        ASSERT_TRUE(waitFor([&] { return !sheet->previewImage().isEmpty(); }));
        ASSERT_TRUE(save(*sheet));
        const UserBookLocal stored = row(QStringLiteral("local-a"));
        ASSERT_TRUE(stored.customCoverPath.has_value());
        EXPECT_TRUE(stored.customCoverPath->endsWith(QLatin1String(c.extension))) << stored.customCoverPath->toStdString();
        // The row holds a path relative to the storage root; resolve() turns it into the real file
        // under this test's books directory.
        QFile file(BookStorage::resolve(*stored.customCoverPath));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(c.magic));
    }
}

TEST_F(CustomizeSheetTest, PickedPicturesAreStoredScaledOrRefused)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("Plain Book"), QString());
    const QString pics = dataDir.filePath(QStringLiteral("pics"));
    QDir().mkpath(pics);

    // Upper-case PNG, narrow enough: copied as it is, stored as png.
    auto c = open(QStringLiteral("local-a"));
    c->pickFile(QUrl::fromLocalFile(writePicture(pics + QStringLiteral("/Cover.PNG"), 300, 450, "png")));
    ASSERT_TRUE(waitFor([&] { return !c->previewImage().isEmpty(); }));
    EXPECT_TRUE(c->showResetCover());
    ASSERT_TRUE(save(*c));
    const UserBookLocal first = row(QStringLiteral("local-a"));
    ASSERT_TRUE(first.customCoverPath.has_value());
    EXPECT_TRUE(first.customCoverPath->endsWith(QStringLiteral(".png")));
    // The width is still 300, so a picture under the limit is not enlarged.
    EXPECT_EQ(QImage(BookStorage::resolve(*first.customCoverPath)).width(), 300);

    // Wider than 2000: scaled to 2000 and re-encoded; a name without a dot is stored as jpg.
    auto wide = open(QStringLiteral("local-a"));
    // 3000 x 1500 is reduced by the same factor on both sides: 2000 / 3000 is two thirds, so the
    // height becomes 1000. The source is PNG data, yet the missing suffix makes the stored name
    // end in .jpg.
    wide->pickFile(QUrl::fromLocalFile(writePicture(pics + QStringLiteral("/widecover"), 3000, 1500, "png")));
    ASSERT_TRUE(waitFor([&] { return !wide->previewImage().isEmpty(); }));
    ASSERT_TRUE(save(*wide));
    const UserBookLocal second = row(QStringLiteral("local-a"));
    ASSERT_TRUE(second.customCoverPath->endsWith(QStringLiteral(".jpg")));
    // QImageReader takes the size from the file's header without decoding the pixels.
    EXPECT_EQ(QImageReader(BookStorage::resolve(*second.customCoverPath)).size(), QSize(2000, 1000));
    EXPECT_FALSE(QFile::exists(BookStorage::resolve(*first.customCoverPath)));  // the replaced file is gone

    // A file whose header claims a picture far past the decode limit, and one that is no picture: refused
    // with the notice, the choice unchanged.
    QImage tiny(1, 1, QImage::Format_RGB32);
    // `png` is a valid 1 x 1 picture that is patched in place. A PNG starts with 8 signature
    // bytes, then the header chunk: length at 8, type at 12, width at 16, height at 20 and
    // checksum at 29. Numbers are stored with the highest byte first, so 00 01 00 00 reads as
    // 65536. At four bytes a pixel that size would need 16 GiB.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "png");
    png[16] = 0x00; png[17] = 0x01; png[18] = 0x00; png[19] = 0x00;  // width 65536
    png[20] = 0x00; png[21] = 0x01; png[22] = 0x00; png[23] = 0x00;  // height 65536
    // Bytes 12 to 28 are what the chunk's checksum covers: 4 of type and 13 of data. With the old
    // checksum a reader could turn the file down as damaged, and the size limit would never be
    // reached.
    const quint32 crc = crc32(png.mid(12, 17));  // "IHDR" and its 13 bytes, so only the size is wrong
    // The checksum goes back in with its highest byte first: i = 0 shifts by 24 and fills byte 29,
    // i = 3 shifts by 0 and fills byte 32.
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    QFile bomb(pics + QStringLiteral("/bomb.png"));
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    bomb.write(png);
    bomb.close();
    QFile text(pics + QStringLiteral("/notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words");
    text.close();
    for (const QString &name : {QStringLiteral("bomb.png"), QStringLiteral("notes.jpg")}) {
        auto refused = open(QStringLiteral("local-a"));
        // The spy exists before the pick, so a refusal reported during the call is not missed.
        // Both files must give the same text, whether the header is too large or there is no
        // picture at all.
        QSignalSpy notices(refused.get(), &BookCustomizeController::notice);
        refused->pickFile(QUrl::fromLocalFile(pics + QLatin1Char('/') + name));
        ASSERT_TRUE(waitFor([&] { return !notices.isEmpty(); })) << name.toStdString();
        EXPECT_EQ(notices.first().first().toString(), QStringLiteral("Couldn't open that image."));
        // The book has a stored cover at this point and the preview is still empty, so the preview
        // stands only for a newly picked picture. The waits on previewImage elsewhere in this test
        // rely on that.
        EXPECT_TRUE(refused->previewImage().isEmpty());
    }

    // Reset after a pick forgets it and clears the custom cover.
    auto reset = open(QStringLiteral("local-a"));
    reset->pickFile(QUrl::fromLocalFile(pics + QStringLiteral("/Cover.PNG")));
    ASSERT_TRUE(waitFor([&] { return !reset->previewImage().isEmpty(); }));
    // The reset takes effect in the controller at once, but the row and the stored file change
    // only with the save. That is why the last two checks come after it: one for the column, one
    // for the file of the wide cover.
    reset->resetCover();
    EXPECT_TRUE(reset->previewImage().isEmpty());
    EXPECT_FALSE(reset->showResetCover());
    ASSERT_TRUE(save(*reset));
    EXPECT_FALSE(row(QStringLiteral("local-a")).customCoverPath.has_value());
    EXPECT_FALSE(QFile::exists(BookStorage::resolve(*second.customCoverPath)));
}

TEST_F(CustomizeSheetTest, LinksThatAreNoWebAddressesNeverDownload)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("Plain Book"), QString());
    auto c = open(QStringLiteral("local-a"));
    c->toggleLink();
    EXPECT_TRUE(c->linkOpen());
    // One link for each way to fail: another scheme, a web scheme with no host, and a local file.
    // They share one message, and the link field stays open so that the text can be corrected.
    for (const QString &link : {QStringLiteral("ftp://example.com/a.png"), QStringLiteral("https://"),
                                QStringLiteral("file:///etc/passwd")}) {
        c->setUrlText(link);
        c->fetchFromUrl();
        ASSERT_TRUE(waitFor([&] { return !c->fetching(); }));
        EXPECT_EQ(c->addressError(), QStringLiteral("That doesn't look like a link")) << link.toStdString();
        EXPECT_TRUE(c->linkOpen());
    }
    // An empty address does nothing.
    c->setUrlText(QStringLiteral("   "));
    // fetching() is checked without a wait, because blanks must not start a fetch even for a
    // moment.
    c->fetchFromUrl();
    EXPECT_FALSE(c->fetching());
    // Width alone does not decide: 800 counts as wide over a height of 600 but not over 900, and
    // 700 is too narrow even at 600.
    EXPECT_TRUE(BookCustomizeController::isWide(800, 600));
    EXPECT_FALSE(BookCustomizeController::isWide(700, 600));
    EXPECT_FALSE(BookCustomizeController::isWide(800, 900));
}

TEST_F(CustomizeSheetTest, RendersNarrowAndWide)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("The Lantern Keeper"), QStringLiteral("Mira Sol"),
            QStringLiteral("custom_tags = '[\"fantasy\",\"sea\"]', custom_synopsis = 'A keeper of the last lighthouse.'"));
    const QString outDir = shotDirectory("VELMORA_SHELL_DIR", QStringLiteral("books-tab"));
    QQuickWindow window;
    window.resize(420, 820);
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Velmora.Books\nItem { BookCustomizeSheet { objectName: \"sheet\" } }",
                      QUrl(QStringLiteral("qrc:/test/Customize.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(object.get());
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    auto *sheet = root->findChild<QObject *>(QStringLiteral("sheet"));
    ASSERT_TRUE(sheet);

    // The theme mode lives in a process-wide notifier, so it is set before the sheet opens and
    // stays on the last value after the test. The two themes and two sizes give four pictures.
    for (const char *theme : {"dark", "light"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                             : AppThemeModeNotifier::Light);
        QTest::qWait(300);
        for (const QSize size : {QSize(420, 820), QSize(1400, 820)}) {
            window.resize(size);
            // The root item does not follow the window by itself. Without this line the sheet
            // would be laid out for the previous size.
            root->setSize(size);
            QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QStringLiteral("local-a")),
                                      Q_ARG(QVariant, QStringLiteral("The Lantern Keeper")));
            auto *c = sheet->property("controller").value<BookCustomizeController *>();
            ASSERT_TRUE(c);
            c->setServices(db.get(), repository.get());
            c->load();
            ASSERT_TRUE(waitFor([&] { return c->loaded(); }));
            c->toggleLink();
            // An address with an unsupported scheme brings up the link error, so the saved
            // pictures also show the link field in its error state.
            c->setUrlText(QStringLiteral("gopher://nowhere"));
            c->fetchFromUrl();
            ASSERT_TRUE(waitFor([&] { return !c->fetching(); }));
            // The geometry is read only after a fixed pause, so that values from the middle of an
            // opening movement are not compared.
            QTest::qWait(250);
            // The centred sheet dialog: clear of the window's edges, 95 % (at most the dialog's 88 %) when wide,
            // else 70 % of its height.
            const double high = sheet->property("height").toDouble(), top = sheet->property("y").toDouble();
            const double room = sheet->property("roomHeight").toDouble();
            // With a room of 820, the narrow sheet is 574 high and starts at 123, while the wide
            // one is 722 high (721.6 rounded) and starts at 49. One pixel of tolerance absorbs the
            // rounding.
            EXPECT_NEAR(high, std::round(room * (size.width() >= 760 ? 0.88 : 0.70)), 1) << size.width();
            EXPECT_NEAR(top, (room - high) / 2, 1) << "centred down the window, not on its bottom edge";
            EXPECT_NEAR(sheet->property("x").toDouble(), (size.width() - sheet->property("width").toDouble()) / 2, 1);
            saveShot(window, outDir + QStringLiteral("/customize-sheet-%1-%2.png").arg(size.width()).arg(QLatin1String(theme)));
            // The sheet is closed and given time to go before the next round calls openFor on the
            // same object at another size.
            QMetaObject::invokeMethod(sheet, "close");
            QTest::qWait(250);
        }
    }
    root->setParentItem(nullptr);
    object.reset();
}

// A description longer than the field's eight lines scrolls inside it with the caret in view: the capped
// field cut its later lines off, the caret with them.
TEST_F(CustomizeSheetTest, ALongDescriptionScrollsInsideItsField)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("The Lantern Keeper"), QStringLiteral("Mira Sol"), QString());
    QQuickWindow window;
    window.resize(1400, 820);
    std::unique_ptr<QObject> object;
    QObject *sheet = sheetIn(window, object);
    ASSERT_TRUE(sheet);
    BookCustomizeController *c = openSheet(sheet);
    ASSERT_TRUE(c);
    // The field is looked up again on each call, since it may not be in the scene until the sheet
    // is open; until then the lambda returns null and the wait below goes on. A height above zero
    // shows that it has been laid out.
    const auto field = [&] { return findItemByName(sceneRootOf(&window), QStringLiteral("customizeSynopsis")); };
    ASSERT_TRUE(waitFor([&] { return c->loaded() && field() && field()->height() > 0; }));
    QStringList lines;
    // Sixteen short lines are twice what the field shows, so half of them must lie outside the
    // visible part.
    for (int i = 1; i <= 16; ++i)
        lines << QStringLiteral("line %1").arg(i);
    c->setSynopsisText(lines.join('\n'));
    // The named item may be the text editor itself or a wrapper around it, so both are tried.
    // Comparing the class name avoids Qt's private headers.
    QQuickItem *editor = field()->inherits("QQuickTextEdit") ? field() : nullptr;
    for (QQuickItem *item : field()->findChildren<QQuickItem *>())
        if (item->inherits("QQuickTextEdit"))
            editor = item;
    ASSERT_TRUE(editor);
    // The text travels from the controller to the editor through the QML, so the caret is moved
    // only once all 16 lines are there; earlier, `length` would give the end of the old text.
    ASSERT_TRUE(waitFor([&] { return editor->property("lineCount").toInt() == 16; }));
    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", editor->property("length"));
    const auto caretShown = [&] {
        // The caret's rectangle is in the editor's coordinates and the field's in its own, so both
        // are mapped to the scene before they are compared. contains() asks for the whole caret,
        // not just a part of it.
        const QRectF caret = editor->mapRectToScene(editor->property("cursorRectangle").toRectF());
        const QRectF box = field()->mapRectToScene(QRectF(0, 0, field()->width(), field()->height()));
        return box.contains(caret);
    };
    EXPECT_TRUE(waitFor(caretShown));
    // This keeps the caret check honest: a field that simply grew to fit all 16 lines would also
    // show the caret. Eight lines of sixteen are about half the content, and 0.75 leaves room for
    // padding.
    EXPECT_LT(field()->height(), editor->property("contentHeight").toDouble() * 0.75);
    QMetaObject::invokeMethod(sheet, "close");
    qobject_cast<QQuickItem *>(object.get())->setParentItem(nullptr);
    object.reset();
}

// The sheet is declared once in the book's page and opened for each edit: a second opening starts from the
// first state, not with the notice (and its countdown) or the scroll place the last one left.
TEST_F(CustomizeSheetTest, ASecondOpeningStartsWithoutTheLastOnesNoticeOrScroll)
{
    addBook(QStringLiteral("local-a"), QStringLiteral("The Lantern Keeper"), QStringLiteral("Mira Sol"), QString());
    QQuickWindow window;
    // The window is low, so the sheet's content has little room and a scroll place other than the
    // top means something.
    window.resize(420, 520);
    std::unique_ptr<QObject> object;
    QObject *sheet = sheetIn(window, object);
    ASSERT_TRUE(sheet);
    // Inside this test `open` means the sheet's own opening and hides the fixture's open(), which
    // would make a separate controller with no sheet.
    const auto open = [&] { return openSheet(sheet); };
    const auto notice = [&] { return findItemByName(sceneRootOf(&window), QStringLiteral("customizeNotice")); };
    const auto scroller = [&] { return findItemByName(sceneRootOf(&window), QStringLiteral("customizeScroll")); };

    BookCustomizeController *c = open();
    ASSERT_TRUE(waitFor([&] { return c->loaded() && notice() && scroller(); }));
    // A signal can be invoked by name like any other method. This raises the notice in the sheet
    // directly, with no need for a picture that fails to load.
    QMetaObject::invokeMethod(c, "notice", Q_ARG(QString, QStringLiteral("The picture could not be read")));
    ASSERT_TRUE(waitFor([&] { return notice()->isVisible(); }));
    scroller()->setProperty("contentY", 120);
    QMetaObject::invokeMethod(sheet, "close");
    // Waiting until the sheet is really hidden makes the next openFor a true second opening and
    // not a call on one that is still closing.
    ASSERT_TRUE(waitFor([&] { return !sheet->property("visible").toBool(); }));

    // The controller is read from the sheet again and not assumed to be the one from the first
    // opening.
    c = open();
    ASSERT_TRUE(waitFor([&] { return c->loaded() && notice() && scroller(); }));
    EXPECT_FALSE(notice()->isVisible()) << "the last opening's notice is still counting down";
    // The text is checked as well as the visibility: a notice that was merely hidden would still
    // hold the old words.
    EXPECT_EQ(notice()->property("text").toString(), QString());
    EXPECT_EQ(scroller()->property("contentY").toDouble(), 0.0);
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitFor([&] { return !sheet->property("visible").toBool(); }));
    qobject_cast<QQuickItem *>(object.get())->setParentItem(nullptr);
    object.reset();
}

} // namespace
