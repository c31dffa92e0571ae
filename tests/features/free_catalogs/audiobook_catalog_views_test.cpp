/*
 * Checks the text helpers of the audiobook catalogue, then walks its screen, sheet, downloads and
 * player through one long scenario against a loopback archive. The fixture's answer() supplies
 * search hits, book details and cover images, and the catalogue shares the fixture's fake clock so
 * that cached details can be made to expire. The scenario's steps build on one another: the book
 * added by streaming is the one the player later tries to download again, and the window left by
 * the last screenshot pass is the one that the rest of the test uses.
 */
#include "catalog_view_fixture.h"
#include "features/audiobooks/presentation/audiobook_player_model.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/network/connectivity_guard.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/discover/catalogs/librivox_catalog.h"
#include "features/discover/catalogs/views/audiobook_catalog_views.h"
#include "features/discover/catalogs/views/catalog_library.h"
#include "l10n/localizations.h"
#include "support/find_named.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

// Sizes count in units of 1,048,576 bytes: 5,242,880 is 5.0 MB, while 104,857,600 is 100 MB and
// loses its decimal. Running times drop seconds and zero minutes, and anything below a minute
// gives an empty string. A part's clock keeps the seconds: 3723 is 1 hour, 2 minutes and 3
// seconds, hence 1:02:03.
TEST(AudiobookCatalogTexts, SizesTimesClocksAndLanguages)
{
    EXPECT_EQ(audiobookSizeLabel(5'242'880), QStringLiteral("5.0 MB"));
    EXPECT_EQ(audiobookSizeLabel(104'857'600), QStringLiteral("100 MB"));
    EXPECT_EQ(audiobookRunningTime(59s), QString());
    EXPECT_EQ(audiobookRunningTime(45min), QStringLiteral("45m"));
    EXPECT_EQ(audiobookRunningTime(3h + 12min + 30s), QStringLiteral("3h 12m"));
    EXPECT_EQ(audiobookRunningTime(2h), QStringLiteral("2h"));
    EXPECT_EQ(audiobookPartClock(3723s), QStringLiteral("1:02:03"));
    EXPECT_EQ(audiobookPartClock(245s), QStringLiteral("4:05"));
    EXPECT_EQ(audiobookLanguageLabel(QStringLiteral("ger")), QStringLiteral("Deutsch"));
    EXPECT_EQ(audiobookLanguageLabel(QStringLiteral("english")), QStringLiteral("English"));
    EXPECT_EQ(audiobookLanguageLabel(QStringLiteral("Latin")), QStringLiteral("Latin"));
}

// The audiobook catalogue's screen and sheet over a loopback archive.
class AudiobookCatalogViews : public CatalogViewFixture
{
protected:
    // The base set-up runs first, since it resets the paths and opens the database. The catalogue
    // then goes into the scope with the loopback origin, so its requests reach answer().
    void SetUp() override
    {
        CatalogViewFixture::SetUp();
        m_scope.scope().set<LibrivoxCatalog>(std::make_unique<LibrivoxCatalog>(server.origin(), clock));
    }

    FakeHttpReply answer(const FakeHttpRequest &r) override
    {
        if (r.path == QLatin1String("/advancedsearch.php")) {
            QJsonArray docs;
            docs.append(QJsonObject{{"identifier", "keeper"}, {"title", "The Lighthouse Keeper"}, {"creator", "Mara Ellison"},
                                    {"runtime", "1:05:00"}});
            // No creator and a runtime of 59 seconds leave this hit with nothing to put in its
            // subtitle.
            docs.append(QJsonObject{{"identifier", "silent"}, {"title", "A Silent Recording"}, {"runtime", "59"}});
            return FakeHttpReply::json(QJsonObject{{"response", QJsonObject{{"docs", docs}, {"numFound", 2}}}});
        }
        if (r.path == QLatin1String("/metadata/keeper")) {
            QJsonArray files{
                QJsonObject{{"name", "keeper_01.mp3"}, {"format", "64Kbps MP3"}, {"track", "1"}, {"title", "The Tide"},
                            {"length", "245"}, {"size", "2000000"}},
                QJsonObject{{"name", "keeper_02.mp3"}, {"format", "64Kbps MP3"}, {"track", "2"}, {"title", "The Lamp"},
                            {"length", "3723"}, {"size", "3000000"}}};
            // Without lengths the parts cannot stream: the book downloads whole.
            if (lengthless)
                for (qsizetype i = 0; i < files.size(); ++i) {
                    // toObject returns a copy, so the shortened object has to be put back into the
                    // array to take effect.
                    QJsonObject file = files.at(i).toObject();
                    file.remove("length");
                    files.replace(i, file);
                }
            return FakeHttpReply::json(QJsonObject{
                {"files", files},
                {"metadata", QJsonObject{{"language", "ger"}, {"description", "<p>A year at the light.</p>"}}}});
        }
        if (r.path.startsWith(QLatin1String("/services/img/"))) {
            QImage image(120, 120, QImage::Format_RGB32);
            // The colour depends on the identifier at the end of the path, so the two covers can
            // be told apart in the pictures.
            image.fill(r.path.endsWith(QLatin1String("keeper")) ? QColor(60, 90, 130) : QColor(150, 120, 60));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG");
            return FakeHttpReply::text(bytes, 200, "image/jpeg");
        }
        // The details request succeeds but lists no files, which is a different case from the 404
        // below.
        if (r.path == QLatin1String("/metadata/silent"))
            return FakeHttpReply::json(QJsonObject{{"files", QJsonArray{}}, {"metadata", QJsonObject{}}});
        return FakeHttpReply::empty(404);
    }
    // Read at each metadata request, so a change shows only once the catalogue asks for the
    // details again.
    bool lengthless = false;
};

TEST_F(AudiobookCatalogViews, ResultsSheetAndAStreamingAdd)
{
    QQuickItem *screen = nullptr;
    QObject *search = nullptr;
    // Each showScreen call destroys the screen before it, so the pointers are fetched anew in
    // every pass. After the loop they belong to the dark screen at width 1400, and the steps below
    // go on with that one.
    for (const bool dark : {false, true}) {
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        for (const int width : {420, 1400}) {
            screen = showScreen("AudiobookCatalogScreen", width);
            search = findNamed(screen, "audiobookSearch");
            // Results arrive asynchronously, and a picture taken before this would show the screen
            // still loading.
            ASSERT_TRUE(waitUntil([&] { return search->property("status").toString() == "ready"; }));
            shoot(QStringLiteral("audiobook-catalog-results"), width);
        }
    }
    // The question before a whole download, asked by the application's one hub (as the player's "Download
    // again" asks it too), shows on the screen; its Cancel and Continue read as the catalogue writes them, not
    // in the control style's capitals.
    QObject *question = findNamed(screen, "audiobookWholeDownloadQuestion");
    ASSERT_TRUE(question);
    // Emitting the hub's signal directly, with an id chosen here, brings up the question without a
    // download behind it.
    emit AudiobookCatalogHub::instance().wholeDownloadQuestion(7, QStringLiteral("Not on Wi-Fi"), QStringLiteral("Go on?"));
    ASSERT_TRUE(waitUntil([&] { return question->property("opened").toBool(); }));
    EXPECT_EQ(question->property("title").toString(), QStringLiteral("Not on Wi-Fi"));
    // The count keeps the capitalization check from passing on nothing, should the search through
    // the children find no button.
    int questionButtons = 0;
    for (QObject *child : question->findChildren<QObject *>())
        if (child->inherits("QQuickAbstractButton")) {
            ++questionButtons;
            EXPECT_EQ(child->property("font").value<QFont>().capitalization(), QFont::MixedCase)
                << child->property("text").toString().toStdString();
        }
    EXPECT_EQ(questionButtons, 2);
    QMetaObject::invokeMethod(question, "close");
    // Waits for visible and not just opened to turn false, because a popup stays visible while its
    // exit transition runs. The later check that no question shows on this screen depends on it.
    ASSERT_TRUE(waitUntil([&] { return !question->property("visible").toBool(); }));

    const QVariantList items = search->property("items").toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap().value("subtitle").toString(), QStringLiteral("Mara Ellison · 1h 5m"));
    EXPECT_EQ(items[1].toMap().value("subtitle").toString(), QString());  // under a minute: no running time

    // The sheet: meta line, sections, then a streaming add puts the book on the shelf.
    auto *row = namedIn(screen, QStringLiteral("audiobookCatalogRow_keeper"));
    ASSERT_TRUE(row);
    QMetaObject::invokeMethod(row, "openRequested");
    QQuickItem *sheet = nullptr;
    // The search starts at the window's content item, because the sheet is not a child of the
    // screen. Matching the identifier as well makes sure it is the sheet of this book.
    ASSERT_TRUE(waitUntil([&] { return (sheet = namedWith(m_window.contentItem(), QStringLiteral("audiobookCatalogSheet"), "identifier", QStringLiteral("keeper"))) != nullptr; }));
    // The sheet opens before its details are there; the section count appears in the meta line
    // once they have loaded.
    ASSERT_TRUE(waitUntil([&] { return namedIn(sheet, QStringLiteral("audiobookSheetMeta"))->property("text").toString().contains("sections"); }));
    // The figures are sums over both files: 245 + 3723 = 3968 seconds, or 1h 6m, and 5,000,000
    // bytes divided by 1,048,576 is about 4.77, shown as 4.8 MB.
    EXPECT_EQ(namedIn(sheet, QStringLiteral("audiobookSheetMeta"))->property("text").toString(),
              QStringLiteral("Deutsch · 1h 6m · 2 sections · 4.8 MB"));
    // A language chosen while the results and the sheet show: both re-read their words.
    {
        // Both texts are read right after the switch, without waiting, so they must be updated by
        // the time setChosenLanguage returns. The old language is put back before the checks, as
        // later steps compare English texts.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString subtitle = search->property("items").toList().value(0).toMap().value("subtitle").toString();
        const QString meta = namedIn(sheet, QStringLiteral("audiobookSheetMeta"))->property("text").toString();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_EQ(subtitle, QStringLiteral("Mara Ellison · 1 h 5 min"));
        EXPECT_TRUE(meta.contains(QStringLiteral("1 h 6 min"))) << meta.toStdString();
    }
    EXPECT_TRUE(namedIn(sheet, QStringLiteral("audiobookSheetSections"))->isVisible());
    shoot(QStringLiteral("audiobook-catalog-sheet"), 1400);

    AudiobookCatalogItem keeper{QStringLiteral("keeper"), QStringLiteral("The Lighthouse Keeper"), QStringLiteral("Mara Ellison"), {}};
    // Both adds are made before either task is awaited, so the second meets the first still
    // unfinished. They must end in the same result.
    auto first = AudiobookCatalogDownloads::instance().add(keeper);
    auto second = AudiobookCatalogDownloads::instance().add(keeper);
    const ImportDownloadRuns::Result added = runTask(std::move(first));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->streams);
    EXPECT_EQ(runTask(std::move(second)), added);
    // The library learns of the new book after the add has finished, hence the wait. It finds the
    // book by the address of its details page, not by the catalogue identifier.
    ASSERT_TRUE(waitUntil([&] {
        return CatalogLibrary::instance().bookKeyFor(LibrivoxCatalog::instance().origin() + QStringLiteral("/details/keeper")) == added->bookKey;
    }));
    AudiobookService::instance().fetcher().stop(added->bookKey);
    // The player's failure view offers to download a catalogue book's audio again.
    wireAudiobookRedownload();
    AudiobookPlayerModel player;
    player.setBookKey(added->bookKey);
    EXPECT_TRUE(waitUntil([&] { return player.canDownloadAgain(); }));
    // A book that came down whole (its parts have no lengths, so it cannot stream) is downloaded whole again:
    // over a metered connection that asks first, in the player that started it (not in a catalogue screen,
    // which may not be there at all); a no downloads nothing.
    lengthless = true;
    // Without this step the cached details would still carry lengths, and the lengthless flag
    // would have no effect.
    clock.advance(11min); // past the details' cache
    // Takes the book's row off the shelf before it is downloaded again. The key is captured by
    // value, so the job holds its own copy.
    runTask(DatabaseService::instance().db().run([key = added->bookKey](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM user_books WHERE book_key = ?"), {key});
    }));
    // The probe is a replaceable function shared by the whole process, so it is set back to
    // platformMedium after the check.
    ConnectivityGuard::mediumProbe() = [] { return ConnectivityGuard::Medium::cellular; };
    QStringList asked;
    QObject::connect(&player, &AudiobookPlayerModel::wholeDownloadQuestion, &player,
                     [&](int id, const QString &title, const QString &text) {
                         asked << title << text;
                         player.answerWholeDownload(id, false);
                     });
    player.downloadAgain();
    // Each question appends two strings, its title and its text, so a size of 2 means one question
    // was asked. Waiting for busy to clear lets the refusal take effect before the checks below.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2 && !player.busy(); }));
    EXPECT_EQ(asked.first(), QStringLiteral("On a metered network"));
    // Only the lengths were removed; the sizes remain, so the question can still name 4.8 MB.
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("This audiobook is 4.8 MB"))) << asked.last().toStdString();
    EXPECT_FALSE(question->property("visible").toBool()) << "asked on the catalogue screen";
    EXPECT_FALSE(AudiobookCatalogDownloads::instance().isRunning(QStringLiteral("keeper")));
    ConnectivityGuard::mediumProbe() = &ConnectivityGuard::platformMedium;
    lengthless = false;
    // Escape closes the first book's sheet, and the pause gives it time to go before the next one
    // opens.
    QTest::keyClick(&m_window, Qt::Key_Escape);
    QTest::qWait(300);

    // A recording without MP3 files: both adds disabled and the notice.
    QMetaObject::invokeMethod(namedIn(screen, QStringLiteral("audiobookCatalogRow_silent")), "openRequested");
    QQuickItem *silent = nullptr;
    // The identifier is part of the search because the sheet just closed has the same object name
    // and may still be in the tree.
    ASSERT_TRUE(waitUntil([&] {
        silent = namedWith(m_window.contentItem(), QStringLiteral("audiobookCatalogSheet"), "identifier", QStringLiteral("silent"));
        return silent && namedIn(silent, QStringLiteral("audiobookSheetNoAudio"))->isVisible();
    }));
    EXPECT_FALSE(namedIn(silent, QStringLiteral("audiobookSheetPrimary"))->property("actionable").toBool());
    EXPECT_FALSE(namedIn(silent, QStringLiteral("audiobookSheetSecondary"))->property("actionable").toBool());
    shoot(QStringLiteral("audiobook-catalog-sheet-no-audio"), 1400);
    // The add is also called past the disabled buttons: the download layer has to refuse by
    // itself, and runTask passes the task's exception on.
    EXPECT_THROW(runTask(AudiobookCatalogDownloads::instance().add(
                     AudiobookCatalogItem{QStringLiteral("silent"), QStringLiteral("A Silent Recording"), {}, {}})),
                 AudiobookCatalogNoAudioError);
}

}  // namespace
