/*
 * Runs the comic screen and its model against a fake HTTP server whose answer() supplies the
 * episode index, the language list and generated JPEGs. Each test shows the screen, waits for the
 * model's status property to settle, then reads the model or the drawn items and saves
 * screenshots. The first test goes on to download an episode, using its page URL as the one key
 * for activating it, following its progress and finding it in the library. The second puts a
 * failing fallback on the server before the screen opens, and puts answer() back before it
 * retries.
 */
#include "catalog_view_fixture.h"
#include "features/discover/catalogs/pepper_carrot_catalog.h"
#include "features/discover/catalogs/views/catalog_library.h"
#include "features/discover/catalogs/views/pepper_carrot_views.h"
#include "support/find_named.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The comic screen over a loopback site: two episodes, one only in English, with their pages.
class PepperCarrotViews : public CatalogViewFixture
{
protected:
    void SetUp() override
    {
        CatalogViewFixture::SetUp();
        // The base set-up comes first because the catalog is built on the server's origin and the
        // clock; it has to be in the scope before a screen is shown.
        m_scope.scope().set<PepperCarrotCatalog>(std::make_unique<PepperCarrotCatalog>(server.origin(), clock));
    }
    FakeHttpReply answer(const FakeHttpRequest &r) override
    {
        // The index lists the older episode first, so finding number 2 at the front of the model
        // shows that the order was reversed.
        if (r.path == QLatin1String("/0_sources/episodes.json"))
            return FakeHttpReply::json(QJsonArray{
                QJsonObject{{"name", "ep01_Potion-of-Flight"}, {"total_pages", 3}, {"translated_languages", QJsonArray{"en", "fr"}}},
                QJsonObject{{"name", "ep02_Rainbow-potions"}, {"total_pages", 2}, {"translated_languages", QJsonArray{"en"}}}});
        if (r.path == QLatin1String("/0_sources/langs.json"))
            return FakeHttpReply::json(QJsonObject{
                {"en", QJsonObject{{"iso_code", "en"}, {"name", "English"}, {"local_name", "English"}}},
                {"fr", QJsonObject{{"iso_code", "fr"}, {"name", "French"}, {"local_name", "Français"}, {"translators", QJsonArray{"Ann"}}}}});
        // Any path ending in .jpg gets a picture, whatever its name; the colour tells the two
        // episodes apart in the screenshots.
        if (r.path.endsWith(QLatin1String(".jpg"))) {
            QImage image(220, 153, QImage::Format_RGB32);
            image.fill(r.path.contains(QLatin1String("ep02")) ? QColor(180, 90, 60) : QColor(70, 120, 160));
            QByteArray bytes;
            // The buffer writes straight into bytes and must be open before saving. The format is
            // named because a buffer has no file suffix to take it from.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG");
            FakeHttpReply reply = FakeHttpReply::text(bytes, 200, "image/jpeg");
            // Read when the request is answered, so a test can slow the images down halfway
            // through; the JSON replies are never delayed.
            reply.delayMs = pageDelayMs;
            return reply;
        }
        return FakeHttpReply::empty(404);
    }
    int pageDelayMs = 0;
};

TEST_F(PepperCarrotViews, EpisodesByLanguageAndADownloadIntoTheShelf)
{
    // Both pointers are set anew for each width, so the checks after the loops look at the last
    // screen shown, the dark one at 1400.
    QQuickItem *screen = nullptr;
    QObject *model = nullptr;
    for (const bool dark : {false, true}) {
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        for (const int width : {420, 800, 1400}) {
            screen = showScreen("PepperCarrotScreen", width);
            model = findNamed(screen, "pepperCarrotModel");
            ASSERT_TRUE(waitUntil([&] { return model->property("status").toString() == "ready"; }));
            shoot(QStringLiteral("comics"), width);
        }
    }
    // English first (the test locale), newest episode first; French hides the untranslated episode.
    EXPECT_EQ(model->property("language").toString(), QStringLiteral("en"));
    EXPECT_EQ(model->property("languages").toList().value(0).toMap().value("code").toString(), QStringLiteral("en"));
    QVariantList episodes = model->property("episodes").toList();
    ASSERT_EQ(episodes.size(), 2);
    EXPECT_EQ(episodes[0].toMap().value("number").toInt(), 2);
    // The episodes are read again without a wait, so the model has to filter them as soon as the
    // language is set.
    model->setProperty("language", QStringLiteral("fr"));
    episodes = model->property("episodes").toList();
    ASSERT_EQ(episodes.size(), 1);
    const QString page = episodes[0].toMap().value("pageUrl").toString();
    EXPECT_TRUE(page.endsWith(QStringLiteral("/fr/webcomic/ep01_Potion-of-Flight.html")));

    // The card downloads the episode (progress stays within 90 %), then shows it on the shelf.
    pageDelayMs = 150;
    QList<double> seen;
    QObject::connect(&PepperCarrotDownloads::instance(), &ImportDownloadRuns::progressChanged, [&] {
        // A negative value means that no download is running for the page, so it is kept out of
        // the samples.
        const double p = PepperCarrotDownloads::instance().progressOf(page);
        if (p >= 0)
            seen << p;
    });
    QMetaObject::invokeMethod(model, "activate", Q_ARG(QString, page));
    // The emptiness test must come first, since last() needs an element. The 150 ms delay on each
    // image keeps the download going long enough to be photographed.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last() > 0; }));
    shoot(QStringLiteral("comics-downloading"), 800);
    ASSERT_TRUE(waitUntil([&] { return !CatalogLibrary::instance().bookKeyFor(page).isEmpty(); }));
    EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 0.9);
    EXPECT_EQ(PepperCarrotDownloads::instance().progressOf(page), -1);
    QTest::qWait(100);
    // French is still selected, so the one listed episode is the one just downloaded.
    settleUntil([&] { return bool(namedIn(screen, QStringLiteral("pepperCarrotCard_1"))); });
    auto *card = namedIn(screen, QStringLiteral("pepperCarrotCard_1"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->property("inLibrary").toBool());
    shoot(QStringLiteral("comics-in-library"), 800);
}

TEST_F(PepperCarrotViews, AnUnreachableIndexOffersRetry)
{
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::empty(503); });
    QQuickItem *screen = showScreen("PepperCarrotScreen", 800);
    QObject *model = findNamed(screen, "pepperCarrotModel");
    ASSERT_TRUE(waitUntil([&] { return model->property("status").toString() == "failed"; }));
    QQuickItem *message = namedIn(screen, QStringLiteral("pepperCarrotLoadFailed"));
    EXPECT_TRUE(message->isVisible());
    // Retry is an outlined button 12 below the message, not the catalogues' plain text button.
    QQuickItem *retry = namedIn(message, QStringLiteral("catalogRetry"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    auto *outline = retry->property("background").value<QQuickItem *>();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->objectName(), QStringLiteral("outline"));
    EXPECT_GE(outline->property("border").value<QObject *>()->property("width").toReal(), 1.0);
    // Zero alpha means the button has no fill, leaving just its border to be seen.
    EXPECT_EQ(outline->property("color").value<QColor>().alpha(), 0);
    QQuickItem *text = message->childItems().value(0);
    ASSERT_TRUE(text);
    // Measured to the button's drawn face: the control style's inset is not part of the gap.
    EXPECT_DOUBLE_EQ(outline->mapToItem(message, QPointF(0, 0)).y() - (text->y() + text->height()), 12.0);
    EXPECT_DOUBLE_EQ(outline->height(), 36.0) << "the outline keeps the style's height";
    shoot(QStringLiteral("comics-failed"), 800);
    // The working answers must be back before the retry, or it would meet the 503 again.
    server.setFallback([this](const FakeHttpRequest &r) { return answer(r); });
    QMetaObject::invokeMethod(model, "retry");
    EXPECT_TRUE(waitUntil([&] { return model->property("status").toString() == "ready"; }));
}

}  // namespace
