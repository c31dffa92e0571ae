/*
 * Tests how a novel cover is chosen, shown and repaired, from the pure address rules up to the
 * controller and the database row. The fixture puts fakes for the hosted server, the image fetcher
 * and the upload service into the app scope, and keeps plain pointers to them for scripting
 * answers and counting calls. A refresh takes one of two paths: a source cover without a CDN copy
 * is fetched and uploaded, otherwise the addresses are pulled from the hosted row. Controller
 * tests feed in load failures by hand and watch which picture comes next and whether the refresh
 * button shows.
 */
#include "core/logging/log.h"
#include "features/byo/domain/client_fetch.h"
#include "features/novel/meta/data/cover_refresh.h"
#include "features/novel/meta/domain/cover_rules.h"
#include "features/novel/meta/presentation/novel_cover_controller.h"
#include "meta_fixture.h"

#include "core/platform/signal_wait.h"
#include "support/wait_until.h"
#include <QSignalSpy>
#include <QTest>

namespace {

// Starts like a PNG and ends in four filler characters. That is enough for the upload path to
// accept it, though there is no image in it to decode.
const QByteArray kPng("\x89PNG\r\n\x1a\n0000", 12);

class FakeHosted : public HostedNovelCovers
{
public:
    bool available = true;
    std::optional<HostedCoverRow> row;
    bool fail = false;
    int reads = 0;
    QObject gate;         // when `hold` is set, reads wait for `released`
    bool hold = false;
    QCoro::Task<std::optional<HostedCoverRow>> read(QString) override
    {
        // Counted before the wait and the throw, so held and failing reads are counted too.
        ++reads;
        if (hold) {
            // Keeps the read in flight for 200 ms, long enough for a test to tap again while the
            // first refresh is still running.
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(200);
            co_await nextSignal(&wait, &QTimer::timeout);
        }
        if (fail)
            throw std::runtime_error("server said no");
        co_return row;
    }
    bool isAvailable() const override { return available; }
};

class FakeFetcher : public HtmlFetcher
{
public:
    QByteArray bytes = kPng;
    QStringList asked;
    QCoro::Task<QByteArray> fetchImageBytes(QString url) override
    {
        // The log of addresses lets a test prove that a refused address was not fetched at all.
        asked << url;
        co_return bytes;
    }
};

class FakeByo : public ByoHtmlService
{
public:
    std::optional<QString> answer = QStringLiteral("https://cdn.example/c/k.jpg");
    int uploads = 0;
    QCoro::Task<std::optional<QString>> uploadCover(QString, QByteArray) override
    {
        ++uploads;
        co_return answer;
    }
};

class CoverTest : public MetaFixture
{
protected:
    CoverTest()
    {
        // The scope takes ownership of the fakes, so the plain pointers are taken before the move.
        // They are valid only while the scope still holds these objects.
        auto hosted = std::make_unique<FakeHosted>();
        m_hosted = hosted.get();
        m_scope.scope().set<HostedNovelCovers>(std::move(hosted));
        auto fetcher = std::make_unique<FakeFetcher>();
        m_fetcher = fetcher.get();
        m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
        auto byo = std::make_unique<FakeByo>();
        m_byo = byo.get();
        m_scope.scope().set<ByoHtmlService>(std::move(byo));
    }
    CoverRefreshResult refresh(const QString &key, const QString &cover, std::optional<QString> cdn)
    {
        return runTask(CoverRefresh::forApp().refresh(key, cover, cdn, QStringLiteral("https://site.example/n")));
    }
    std::unique_ptr<NovelCoverController> cover(const QString &key, const QString &coverUrl, const QString &cdn,
                                                const QString &custom = {}, const QString &title = QStringLiteral("T"))
    {
        // Properties are set between classBegin and componentComplete, in the order the QML engine
        // uses. The controller therefore has all its addresses before it settles on a first
        // picture or starts a repair.
        auto c = std::make_unique<NovelCoverController>();
        c->classBegin();
        c->setNovelKey(key);
        c->setCoverUrl(coverUrl);
        c->setCdnCoverUrl(cdn);
        c->setCustomCoverPath(custom);
        c->setTitle(title);
        c->componentComplete();
        return c;
    }

    FakeHosted *m_hosted = nullptr;
    FakeFetcher *m_fetcher = nullptr;
    FakeByo *m_byo = nullptr;
};

} // namespace

TEST(CoverRules, UploadOnlyForASourceCoverWithoutCdnCopy)
{
    struct Case {
        std::optional<QString> cdn;
        QString cover;
        bool upload;
    };
    // An upload needs two things: no CDN address, where null and empty count alike, and a source
    // cover on the web. An existing CDN copy, an empty cover or a bundled asset each rule it out.
    const Case cases[] = {
        {std::nullopt, "https://site/c.jpg", true},
        {QString(), "https://site/c.jpg", true},
        {QString("https://cdn/c.jpg"), "https://site/c.jpg", false},
        {std::nullopt, "", false},
        {std::nullopt, "asset://assets/welcome.png", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NovelCoverRules::needsByoUpload(c.cdn, c.cover), c.upload) << c.cover.toStdString();
}

TEST(CoverRules, ViewerImagesFollowTheChain)
{
    using namespace NovelCoverRules;
    // The CDN copy comes first and the source address becomes the fallback.
    const Addresses both = addressesOf("https://site/c.jpg", QString("https://cdn/c.jpg"));
    EXPECT_EQ(both.primary, "https://cdn/c.jpg");
    EXPECT_EQ(both.fallback, QString("https://site/c.jpg"));
    auto v = viewerImagesFor({}, both, false);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->image, "https://cdn/c.jpg");
    EXPECT_EQ(v->second, "https://site/c.jpg");
    // A custom file wins over both addresses and brings no second image to fall back on.
    v = viewerImagesFor("/data/novel_covers/a.jpg", both, false);
    EXPECT_EQ(v->image, "file:///data/novel_covers/a.jpg");
    EXPECT_TRUE(v->second.isEmpty());
    v = viewerImagesFor({}, addressesOf("asset://assets/w.png", std::nullopt), false);
    EXPECT_EQ(v->image, "qrc:/assets/w.png");
    EXPECT_FALSE(viewerImagesFor({}, addressesOf("", std::nullopt), false));
    EXPECT_FALSE(viewerImagesFor({}, both, true)); // the refresh button shows: taps do nothing
    EXPECT_FALSE(isWebImageAddress("file:///etc/passwd"));
    EXPECT_FALSE(isWebImageAddress("javascript:alert(1)"));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(isWebImageAddress("HTTPS://site.example/c.jpg"));
}

TEST_F(CoverTest, NoAddressShowsDrawnCoverAndButtonAtOnce)
{
    auto c = cover("k", "", "");
    EXPECT_EQ(c->shown(), NovelCoverController::DrawnCover);
    EXPECT_TRUE(c->showsRefreshButton());
    EXPECT_FALSE(c->tappable());
    // A title of spaces counts as no title. There is nothing to draw on a cover, so the icon takes
    // its place.
    auto blank = cover("k", "", "", {}, "   ");
    EXPECT_EQ(blank->shown(), NovelCoverController::BookIcon);
}

TEST_F(CoverTest, AssetNeverOffersTheButtonNorRefreshes)
{
    auto c = cover("k", "asset://assets/welcome.png", "");
    EXPECT_EQ(c->source(), QUrl("qrc:/assets/welcome.png"));
    EXPECT_FALSE(c->showsRefreshButton());
    // A refresh would start in the background, so the zero counts mean something only after the
    // event loop has had time to run one.
    QTest::qWait(50);
    EXPECT_EQ(m_byo->uploads, 0);
    EXPECT_EQ(m_hosted->reads, 0);
}

TEST_F(CoverTest, CdnFailureFallsBackToSourceThenToButton)
{
    auto c = cover("k", "https://site/c.jpg", "https://cdn/c.jpg");
    EXPECT_EQ(c->source(), QUrl("https://cdn/c.jpg"));
    // Stands in for the view reporting a load error. The first failure moves from the CDN to the
    // source address, the second runs out of addresses and brings up the button.
    c->imageFailed();
    EXPECT_EQ(c->source(), QUrl("https://site/c.jpg"));
    EXPECT_FALSE(c->showsRefreshButton());
    c->imageFailed();
    EXPECT_EQ(c->shown(), NovelCoverController::DrawnCover);
    EXPECT_TRUE(c->showsRefreshButton());
    // New addresses are tried again and the button hides.
    c->setCdnCoverUrl("https://cdn/d.jpg");
    EXPECT_FALSE(c->showsRefreshButton());
    EXPECT_EQ(c->source(), QUrl("https://cdn/d.jpg"));
}

TEST_F(CoverTest, BrokenCustomFileFallsBackWithoutEverShowingTheButton)
{
    auto c = cover("k", "https://site/c.jpg", "https://cdn/c.jpg", "/nowhere/custom.jpg");
    EXPECT_EQ(c->shown(), NovelCoverController::CustomFile);
    // The chain is one step longer here: custom file, CDN, source, then the drawn cover after the
    // third failure. The custom path is still set at the end, and that keeps the button hidden.
    c->imageFailed();
    EXPECT_EQ(c->source(), QUrl("https://cdn/c.jpg"));
    c->imageFailed();
    c->imageFailed();
    EXPECT_EQ(c->shown(), NovelCoverController::DrawnCover);
    EXPECT_FALSE(c->showsRefreshButton());
}

TEST_F(CoverTest, SourceOnlyCoverIsUploadedOnceSilently)
{
    addNovel("k", [](NovelsCompanion &n) { n.coverUrl = QStringLiteral("https://site/c.jpg"); });
    auto c = cover("k", "https://site/c.jpg", "");
    QSignalSpy notices(c.get(), &NovelCoverController::notify);
    QSignalSpy done(c.get(), &NovelCoverController::refreshFinished);
    // The spies are attached after componentComplete has run, so this relies on the refresh
    // finishing later, from the event loop.
    ASSERT_TRUE(done.wait(kPatienceMs));
    EXPECT_EQ(m_byo->uploads, 1);
    EXPECT_EQ(notices.count(), 0);
    // The uploaded address goes into its own column and the source address stays as it was.
    EXPECT_EQ(cell("SELECT cdn_cover_url FROM novels"), "https://cdn.example/c/k.jpg");
    EXPECT_EQ(cell("SELECT cover_url FROM novels"), "https://site/c.jpg");
    // The same key is not tried again; a custom cover is never repaired.
    c->setCoverUrl("https://site/c2.jpg");
    auto custom = cover("k2", "https://site/c.jpg", "", "/covers/x.jpg");
    QTest::qWait(50);
    // This condition already holds on entry. The fixed wait above is what gives an unwanted second
    // upload time to appear.
    settleUntil([&] { return m_byo->uploads == 1; });
    EXPECT_EQ(m_byo->uploads, 1);
}

TEST_F(CoverTest, ButtonRunsOneRefreshAtATimeAndTellsTheOutcome)
{
    addNovel("k");
    // Without the hold the first refresh could end before the second tap, and that tap would
    // rightly start another one.
    m_hosted->hold = true;
    m_hosted->row = std::nullopt;
    auto c = cover("k", "", "");
    QSignalSpy notices(c.get(), &NovelCoverController::notify);
    c->refreshTapped();
    EXPECT_TRUE(c->refreshing());
    c->refreshTapped(); // ignored
    ASSERT_TRUE(notices.wait(kPatienceMs));
    // One read for two taps, which also shows that a novel without addresses did not start a
    // refresh by itself when it was created.
    EXPECT_EQ(m_hosted->reads, 1);
    EXPECT_FALSE(c->refreshing());
    EXPECT_EQ(notices.first().first().toString(), "Novel not found on server");
}

TEST_F(CoverTest, PullPathWritesOnlyNonEmptyAddresses)
{
    addNovel("k", [](NovelsCompanion &n) {
        n.coverUrl = QStringLiteral("https://old/c.jpg");
        n.cdnCoverUrl = QStringLiteral("https://cdn/old.jpg");
    });
    // The CDN address passed in these calls steers the refresh to the hosted row instead of an
    // upload.
    m_hosted->available = false;
    EXPECT_EQ(refresh("k", "https://old/c.jpg", QString("https://cdn/old.jpg")), CoverRefreshResult::HostedNotConfigured);
    m_hosted->available = true;
    EXPECT_EQ(refresh("k", "", QString("https://cdn/old.jpg")), CoverRefreshResult::NotFoundOnServer);
    // The source address is written even though the outcome is NoCdnYet: the two columns are
    // updated independently.
    m_hosted->row = HostedCoverRow{QString("https://new/c.jpg"), QString()};
    EXPECT_EQ(refresh("k", "", QString("https://cdn/old.jpg")), CoverRefreshResult::NoCdnYet);
    EXPECT_EQ(cell("SELECT cover_url FROM novels"), "https://new/c.jpg");
    EXPECT_EQ(cell("SELECT cdn_cover_url FROM novels"), "https://cdn/old.jpg"); // an empty value never clears
    // The reverse case: a null source address leaves the one stored a step earlier in place.
    m_hosted->row = HostedCoverRow{std::nullopt, QString("https://cdn/new.jpg")};
    EXPECT_EQ(refresh("k", "", QString("https://cdn/old.jpg")), CoverRefreshResult::Refreshed);
    EXPECT_EQ(cell("SELECT cdn_cover_url FROM novels"), "https://cdn/new.jpg");
    EXPECT_EQ(cell("SELECT cover_url FROM novels"), "https://new/c.jpg");
    // The row from the step before is still set, so the result comes from the throw and not from
    // missing data.
    m_hosted->fail = true;
    EXPECT_EQ(refresh("k", "", QString("https://cdn/new.jpg")), CoverRefreshResult::RefreshFailed);
    EXPECT_EQ(coverRefreshText(CoverRefreshResult::RefreshFailed), "Refresh failed");
}

TEST_F(CoverTest, UploadPathChecksAddressAndBytes)
{
    // Must exist before the refreshes run, since their log lines are examined at the end.
    LogCapture log;
    addNovel("k", [](NovelsCompanion &n) { n.coverUrl = QStringLiteral("https://site/c.jpg"); });
    struct Case {
        const char *name;
        QString address;
        QByteArray bytes;
        std::optional<QString> answer;
        CoverRefreshResult result;
        int uploads;
    };
    const std::optional<QString> url = QStringLiteral("https://cdn.example/c/k.jpg");
    const Case cases[] = {
        {"empty bytes", "https://site/c.jpg", QByteArray(), url, CoverRefreshResult::EmptyImage, 0},
        {"not http", "file:///etc/passwd", kPng, url, CoverRefreshResult::UploadFailed, 0},
        {"not a picture", "https://site/c.jpg", QByteArray("<html></html>"), url, CoverRefreshResult::UploadFailed, 0},
        {"too large", "https://site/c.jpg", kPng + QByteArray(CoverRefresh::kMaxUploadBytes, '0'), url,
         CoverRefreshResult::UploadFailed, 0},
        {"no address answered", "https://site/c.jpg", kPng, QString(), CoverRefreshResult::UploadFailed, 1},
        {"uploaded", "https://site/c.jpg", kPng, url, CoverRefreshResult::Uploaded, 1},
    };
    // The successful case has to stay last. The cases share one row, and those before it expect
    // its CDN column to be NULL still.
    for (const Case &c : cases) {
        m_byo->uploads = 0;
        m_fetcher->asked.clear();
        m_fetcher->bytes = c.bytes;
        m_byo->answer = c.answer;
        EXPECT_EQ(refresh("k", c.address, std::nullopt), c.result) << c.name;
        EXPECT_EQ(m_byo->uploads, c.uploads) << c.name;
        // A bad scheme is refused before the fetcher is asked, while the other failures come from
        // the bytes or the upload answer.
        if (QString(c.name) == "not http")
            EXPECT_TRUE(m_fetcher->asked.isEmpty());
        if (c.result != CoverRefreshResult::Uploaded)
            EXPECT_EQ(cell("SELECT cdn_cover_url FROM novels"), "NULL") << c.name;
    }
    EXPECT_EQ(cell("SELECT cdn_cover_url FROM novels"), "https://cdn.example/c/k.jpg");
    EXPECT_EQ(cell("SELECT cover_url FROM novels"), "https://site/c.jpg");
    // Each failed upload's line ends with where the failure was thrown.
    const QStringList failed = log.lines().filter("[_refreshNovelCover] BYO upload failed totalMs=");
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(failed.isEmpty());
    for (const QString &line : failed)
        EXPECT_TRUE(line.contains("\n#0 ") && !line.contains("(no stack trace)")) << line.toStdString();
}

TEST_F(CoverTest, StoredCoverNameIsResolvedOnlyInsideTheStore)
{
    QFile file(NovelCoverStorage::pathFor("mine.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPng);
    file.close();
    // A real file in the data directory gives the "../" case something to point at, unlike the
    // plainly missing name.
    QFile outside(m_data.filePath("outside.jpg"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    struct Case {
        QString name;
        bool custom;
    };
    const Case cases[] = {{"mine.jpg", true}, {"missing.jpg", false}, {"../outside.jpg", false}, {"", false}};
    for (const Case &c : cases) {
        NovelCoverController cover;
        cover.classBegin();
        cover.setCustomCoverFile(c.name);
        cover.componentComplete();
        // A name that resolves acts as a custom cover and hides the button. One that does not is
        // treated as no cover, and with no other address set the button shows.
        EXPECT_EQ(cover.shown() == NovelCoverController::CustomFile, c.custom) << c.name.toStdString();
        EXPECT_EQ(cover.showsRefreshButton(), !c.custom) << c.name.toStdString();
    }
}
