// The listening screens' rules: sentences, the paragraph window, time left, labels, layout and placements.
#include "features/tts/views/tts_player_rules.h"
#include "features/tts/views/tts_playback.h"
#include "features/tts/views/tts_web_cover.h"
#include "shared/utils/cover_url_fetcher.h"
#include "support/encoded_image.h"
#include "support/fake_http_server.h"
#include "l10n/localizations.h"

#include <cmath>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace TtsPlayerRules;

namespace {
// Pins the language to English for tests that compare translated labels. The setting lives in a
// shared instance, so without this the results would depend on whatever language was chosen
// before.
struct PlayerRulesTest : ::testing::Test {
    void SetUp() override { CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en")); }
};
} // namespace

TEST(PlayerRules, SentencesBreakAfterThirtyUnitsAtASpaceAndShortTailsJoinTheLast)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    // Four units long, so eight repeats (32) are the first to pass the 30-unit minimum; seven make
    // only 28.
    const QString ideographic = QString::fromUtf8("我很好。");
    const QList<Case> cases = {
        {QStringLiteral("The rain had not stopped for three whole days. Everyone in the village stayed indoors and "
                        "waited for the river to fall."),
         {QStringLiteral("The rain had not stopped for three whole days."),
          QStringLiteral("Everyone in the village stayed indoors and waited for the river to fall.")}},
        // The exclamation mark takes the closing quote along.
        {QString::fromUtf8("“Run for the hills right now, all of you!” he shouted. The horses bolted."),
         {QString::fromUtf8("“Run for the hills right now, all of you!”"), QStringLiteral("he shouted. The horses bolted.")}},
        {QStringLiteral("The old man said nothing for a very long time... Then he laughed."),
         {QStringLiteral("The old man said nothing for a very long time... Then he laughed.")}},
        {QStringLiteral("Short. ").repeated(10),
         {QStringLiteral("Short. Short. Short. Short. Short."), QStringLiteral("Short. Short. Short. Short. Short.")}},
        // No space after the terminator: a decimal number or a line break never splits.
        {QStringLiteral("The reading was exactly 2.5 metres above the mark. It rose again."),
         {QStringLiteral("The reading was exactly 2.5 metres above the mark. It rose again.")}},
        {QStringLiteral("A line that is long enough to be a sentence.\nAnd another line that follows it here."),
         {QStringLiteral("A line that is long enough to be a sentence.\nAnd another line that follows it here.")}},
        // Full-width terminators need no space; a 16-unit tail joins the 32-unit piece.
        {ideographic.repeated(12), {ideographic.repeated(12)}},
        {ideographic.repeated(16), {ideographic.repeated(8), ideographic.repeated(8)}},
        {QStringLiteral("   "), {}},
    };
    // The lengths decide the less obvious cases. Four times "Short." with blanks is 27 units and
    // five times is 34, so the break comes after the fifth. After the 48 units ending in "time..."
    // a break would be possible, but the 16-unit rest is too short to stand alone and joins back.
    for (const Case &c : cases)
        EXPECT_EQ(splitSentences(c.text), c.expected) << c.text.toStdString();
}

TEST(PlayerRules, TheWindowHoldsThreeHundredParagraphsMovingByHundreds)
{
    struct Case {
        int count, current, first, last;
    };
    // Up to 300 paragraphs are shown whole. Beyond that the window starts one hundred before the
    // current paragraph's own hundred: 250 lies in the block from 200, so it starts at 100 and
    // ends at the last paragraph, 300. Near the end it is not shifted back to stay full, so 999 of
    // 1000 gives only 800 to 999. No paragraphs give a last index below the first.
    for (const Case &c : {Case{0, 0, 0, -1}, Case{300, 299, 0, 299}, Case{301, 250, 100, 300}, Case{301, 150, 0, 299},
                          Case{301, 99, 0, 299}, Case{1000, 999, 800, 999}})
        EXPECT_EQ(paragraphWindow(c.count, c.current), (Window{c.first, c.last})) << c.count << " / " << c.current;
}

TEST(PlayerRules, TimeLeftWeighsScriptsAndFollowsTheRate)
{
    EXPECT_DOUBLE_EQ(spokenWordWeight(QStringLiteral("Hello there,\tfriend")), 3);
    // Each CJK character 0.55 and it ends a run of Latin letters; Thai 0.2; a no-break space separates.
    EXPECT_NEAR(spokenWordWeight(QString::fromUtf8("ab你好cd")), 2 + 1.1, 1e-9);
    EXPECT_NEAR(spokenWordWeight(QString::fromUtf8("สวัสดี")), 6 * 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(spokenWordWeight(QString::fromUtf8("one\u00A0two\u3000three")), 3);

    const QStringList paragraphs = {QStringLiteral("word ").repeated(165), QStringLiteral("word ").repeated(165),
                                    QStringLiteral("word")};
    // Entry i holds the words from paragraph i to the end, here 331, 166, 1 and 0. The extra
    // closing zero lets an index just past the last paragraph read as nothing left.
    const QList<double> table = wordsLeftTable(paragraphs);
    ASSERT_EQ(table.size(), 4);
    EXPECT_DOUBLE_EQ(table[3], 0);
    // Minutes round up: 331 / 165 is just over 2 and gives 3, and at double rate 331 / 330 gives
    // 2. A single remaining word therefore still counts as a minute.
    EXPECT_EQ(minutesLeft(table, 0, 1.0), 3) << "331 words at 165 a minute";
    EXPECT_EQ(minutesLeft(table, 0, 2.0), 2);
    EXPECT_EQ(minutesLeft(table, 0, 100.0), minutesLeft(table, 0, 4.0)) << "the rate is clamped";
    EXPECT_EQ(minutesLeft(table, 2, 1.0), 1) << "the current paragraph counts whole";
    EXPECT_EQ(minutesLeft(table, 3, 1.0), 0);
    EXPECT_EQ(minutesLeft(table, 9, 1.0), 0);
}

TEST_F(PlayerRulesTest, SpeedAndSleepLabels)
{
    // Rates are rounded to two decimals and lose their trailing zeros, so 1.004 reads the same as
    // 1.0.
    for (const auto &[rate, label] : QList<std::pair<double, const char *>>{
             {1.0, "1×"}, {1.25, "1.25×"}, {0.5, "0.5×"}, {3.0, "3×"}, {2.05, "2.05×"}, {1.004, "1×"}})
        EXPECT_EQ(speedLabel(rate), QString::fromUtf8(label)) << rate;
    using namespace std::chrono;
    auto ms = [](auto d) { return qint64(duration_cast<milliseconds>(d).count()); };
    EXPECT_EQ(clockLabel(ms(minutes(5) + seconds(3))), QStringLiteral("5:03"));
    EXPECT_EQ(clockLabel(ms(minutes(75))), QStringLiteral("75:00"));
    EXPECT_EQ(clockLabel(ms(minutes(89) + seconds(59) + milliseconds(999))), QStringLiteral("89:59"));
    // The three time labels differ on purpose in these cases: the clock keeps counting minutes
    // past 60, the countdown pads minutes to two digits below an hour, and the remaining time does
    // not pad them. The last two add an hours field from one hour on.
    EXPECT_EQ(countdownLabel(ms(minutes(12) + seconds(5))), QStringLiteral("12:05"));
    EXPECT_EQ(countdownLabel(ms(minutes(4) + seconds(7))), QStringLiteral("04:07"));
    EXPECT_EQ(countdownLabel(ms(seconds(45))), QStringLiteral("00:45"));
    EXPECT_EQ(countdownLabel(ms(hours(1) + minutes(2) + seconds(3))), QStringLiteral("1:02:03"));
    EXPECT_EQ(remainingLabel(ms(minutes(12) + seconds(5))), QStringLiteral("12:05"));
    EXPECT_EQ(remainingLabel(ms(seconds(45))), QStringLiteral("0:45"));
    EXPECT_EQ(remainingLabel(ms(hours(1))), QStringLiteral("1:00:00"));
    EXPECT_EQ(remainingLabel(ms(minutes(59) + seconds(59))), QStringLiteral("59:59"));
    EXPECT_EQ(sleepChaptersChoice(1), QStringLiteral("End of chapter"));
    EXPECT_EQ(sleepChaptersChoice(3), QStringLiteral("3 chapters"));
    EXPECT_EQ(sleepChaptersStatus(1), QStringLiteral("End of chapter"));
    EXPECT_EQ(sleepChaptersStatus(2), QStringLiteral("2 chapters left"));
}

TEST(PlayerRules, LayoutCoverAndFling)
{
    EXPECT_TRUE(playerLayout(700, 2000).wide) << "700 is always wide";
    EXPECT_TRUE(playerLayout(699, 600).wide) << "wider than high";
    const PlayerLayout narrow = playerLayout(699, 800);
    EXPECT_FALSE(narrow.wide);
    // The narrow cover takes a fifth of the height, 800 / 5 = 160, with 190 as its ceiling. Below
    // a height of 600 it disappears instead of shrinking further.
    EXPECT_DOUBLE_EQ(narrow.coverHeight, 160);
    EXPECT_DOUBLE_EQ(playerLayout(420, 600).coverHeight, 120);
    EXPECT_DOUBLE_EQ(playerLayout(420, 599).coverHeight, 0);
    EXPECT_DOUBLE_EQ(playerLayout(420, 2000).coverHeight, 190);
    // 44 % of the width, capped: 1400 would give 616 and is held at 440, while 800 gives 352.
    EXPECT_DOUBLE_EQ(playerLayout(1400, 900).sideWidth, 440);
    EXPECT_DOUBLE_EQ(playerLayout(800, 600).sideWidth, 352);
    EXPECT_DOUBLE_EQ(sideCoverHeight(420), 90);
    EXPECT_DOUBLE_EQ(sideCoverHeight(419), 0);
    EXPECT_DOUBLE_EQ(sideCoverHeight(900), 240);
    // The limit itself does not close, and a fling in the opposite direction doesn't either,
    // however fast it is.
    EXPECT_TRUE(closesOnFling(251));
    EXPECT_FALSE(closesOnFling(250));
    EXPECT_FALSE(closesOnFling(-900));
    // Zero, negative and not-a-number scales fall back to 1.0; valid ones are only capped at 1.3,
    // so small text stays small.
    for (const auto &[environment, scale] : QList<std::pair<double, double>>{
             {1.0, 1.0}, {0.8, 0.8}, {1.3, 1.3}, {1.31, 1.3}, {2.5, 1.3}, {0, 1.0}, {-1, 1.0}, {std::nan(""), 1.0}})
        EXPECT_DOUBLE_EQ(playerTextScale(environment), scale) << environment;
    EXPECT_DOUBLE_EQ(chapterSheetOffset(0), 0);
    EXPECT_DOUBLE_EQ(chapterSheetOffset(1), 0);
    EXPECT_DOUBLE_EQ(chapterSheetOffset(10), 448);
}

TEST(PlayerRules, AnchoredPopupsStayAboveTheirAnchorInsideTheSafeArea)
{
    // The first placement below works out as x = 400 - 200 / 2 = 300 and y = 500 - 8 - 100 = 392.
    // In the last one y would be 40 - 8 - 100 = -68, so it is held at 20 + 12 = 32 and the card
    // then overlaps its anchor.
    const QMarginsF none;
    EXPECT_DOUBLE_EQ(abovePopupMaxWidth(360, none), 300);
    // 300 less the insets of 10 and a margin of 12 on both sides leaves 256; the wider screen
    // above stops at the cap of 300.
    EXPECT_DOUBLE_EQ(abovePopupMaxWidth(300, QMarginsF(10, 0, 10, 0)), 256);
    // Centred over the anchor, 8 above it.
    EXPECT_EQ(abovePopupRect(QSizeF(800, 600), none, QRectF(380, 500, 40, 40), QSizeF(200, 100)),
              QRectF(300, 392, 200, 100));
    // An anchor at the left edge: 12 from it; a card wider than allowed is narrowed.
    EXPECT_EQ(abovePopupRect(QSizeF(360, 640), none, QRectF(0, 500, 40, 40), QSizeF(400, 100)), QRectF(12, 392, 300, 100));
    // No room above: held 12 inside the top inset.
    EXPECT_EQ(abovePopupRect(QSizeF(800, 600), QMarginsF(0, 20, 0, 0), QRectF(380, 40, 40, 40), QSizeF(200, 100)),
              QRectF(300, 32, 200, 100));
}

TEST(PlayerRules, ThePlaySymbolContrastsWithTheAccent)
{
    const QColor cream(0xFB, 0xF7, 0xF0), ink(0x2B, 0x26, 0x22);
    // True means that the symbol takes the page colour, the second argument. The same light accent
    // gives both answers once page and text colours are swapped, so the accent alone doesn't
    // decide.
    EXPECT_TRUE(playSymbolOnBackground(QColor(0x5B, 0x3A, 0x1E), cream, ink)) << "dark accent on a light page";
    EXPECT_FALSE(playSymbolOnBackground(QColor(0xF2, 0xD4, 0x9B), cream, ink)) << "light accent on a light page";
    EXPECT_TRUE(playSymbolOnBackground(QColor(0xF2, 0xD4, 0x9B), ink, cream)) << "light accent on a dark page";
}

TEST(PlayerRules, CoversComeOnlyFromTheDataFolderTheResourcesOrTheWeb)
{
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("covers"));
    QFile inside(data.filePath(QStringLiteral("covers/a.jpg")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath(QStringLiteral("b.jpg")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const QString root = data.path();
    EXPECT_EQ(TtsPlayback::coverSourceIn(QUrl::fromLocalFile(inside.fileName()).toString(), root),
              QUrl::fromLocalFile(inside.fileName()).toString());
    EXPECT_EQ(TtsPlayback::coverSourceIn(QUrl::fromLocalFile(outside.fileName()).toString(), root), QString());
    // This path begins with the root as text, so a plain prefix comparison would accept it; the
    // parent steps have to be resolved before it is compared.
    EXPECT_EQ(TtsPlayback::coverSourceIn(QUrl::fromLocalFile(root + QStringLiteral("/covers/../../etc/passwd")).toString(), root),
              QString());
    EXPECT_EQ(TtsPlayback::coverSourceIn(QStringLiteral("https://example.org/c.png"), root),
              QStringLiteral("https://example.org/c.png"));
    // The welcome novel's bundled cover loads from the resources, as the novel page's does.
    EXPECT_EQ(TtsPlayback::coverSourceIn(QStringLiteral("asset://assets/welcome_novel/cover.png"), root),
              QStringLiteral("qrc:/assets/welcome_novel/cover.png"));
    // A qrc address is refused when given directly, although the asset address above is turned
    // into one.
    for (const char *refused : {"", "qrc:/secret.png", "data:image/png;base64,AAAA", "ftp://example.org/c.png", "file:relative.png"})
        EXPECT_EQ(TtsPlayback::coverSourceIn(QString::fromLatin1(refused), root), QString()) << refused;
}

TEST_F(PlayerRulesTest, SpeechLanguagesByNameAndTheSupertonicChoice)
{
    TtsPlayback playback(nullptr);
    EXPECT_EQ(playback.languageNameOf(QStringLiteral("de-DE")), QStringLiteral("Deutsch"));
    EXPECT_EQ(playback.languageNameOf(QString()), QString());
    EXPECT_EQ(playback.supertonicLanguages().size(), 31);
    // Only the part before the hyphen or underscore counts, in either letter case. A language
    // outside the list, such as zh, and an empty tag both fall back to English.
    for (const auto &[tag, code] : QList<std::pair<const char *, const char *>>{
             {"pt-BR", "pt"}, {"KO", "ko"}, {"zh-CN", "en"}, {"", "en"}, {"vi_VN", "vi"}})
        EXPECT_EQ(playback.supertonicLanguageOf(QString::fromLatin1(tag)), QString::fromLatin1(code)) << tag;
}

namespace {

// A GIF whose header names a 20000 × 20000 picture: far past the pixel limit, though only a few bytes long.
QByteArray hugeGifHeader()
{
    QByteArray bytes("GIF89a");
    // GIF stores sizes low byte first, so 20000 (0x4E20) is written as 0x20, 0x4E. The size
    // appears twice, for the whole screen and for the single image in it.
    const quint16 side = 20000;
    bytes.append(char(side & 0xff)).append(char(side >> 8)).append(char(side & 0xff)).append(char(side >> 8));
    bytes.append(char(0)).append(char(0)).append(char(0));
    // The explicit lengths here and below are needed because the literals contain zero bytes, at
    // which a plain append would stop.
    bytes.append(",\0\0\0\0", 5);
    bytes.append(char(side & 0xff)).append(char(side >> 8)).append(char(side & 0xff)).append(char(side >> 8));
    bytes.append("\0\x02\x02\x44\x01\0;", 7);
    return bytes;
}

// Sets the address and runs the event loop until the cover stops loading, for at most ten seconds.
// A cover that needs no download is not loading after setAddress and returns at once.
QString settledSource(TtsWebCover &cover, const QString &address)
{
    cover.setAddress(address);
    QDeadlineTimer deadline(10000);
    while (cover.loading() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // A timeout gets its own text, because an empty source is the expected answer for refused
    // covers and a hang would otherwise pass as a refusal.
    return cover.loading() ? QStringLiteral("still loading") : cover.source();
}

} // namespace

TEST(PlayerRules, AWebCoverComesThroughTheCoverDownloadAndItsLimitsAsAKeptFile)
{
    // Must come before the first cacheFileFor call, so that standard locations point to test
    // folders and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    FakeHttpServer server;
    const QByteArray png = encodedPng(40, 57);
    server.route("GET", QStringLiteral("/ok.png"), [&](const FakeHttpRequest &) { return FakeHttpReply::text(png, 200, "image/png"); });
    server.route("GET", QStringLiteral("/huge.gif"), [](const FakeHttpRequest &) { return FakeHttpReply::text(hugeGifHeader(), 200, "image/gif"); });
    server.route("GET", QStringLiteral("/page"), [](const FakeHttpRequest &) { return FakeHttpReply::text("<html></html>", 200, "text/html"); });
    server.route("GET", QStringLiteral("/big.png"), [](const FakeHttpRequest &) {
        return FakeHttpReply::text(QByteArray(CoverUrlFetcher::maxBytes + 1, 'x'), 200, "image/png");
    });

    TtsWebCover cover;
    const QString ok = server.origin() + QStringLiteral("ok.png");
    // A file kept from an earlier run would be shown without a download, and the first half of the
    // test would check nothing.
    QFile::remove(TtsWebCover::cacheFileFor(ok));
    const QString shown = settledSource(cover, ok);
    ASSERT_EQ(shown, QUrl::fromLocalFile(TtsWebCover::cacheFileFor(ok)).toString()) << "the image loads the kept file";
    QFile kept(QUrl(shown).toLocalFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), png);
    // Shown again from the kept file, without a second download.
    const int asked = server.requestCount();
    // A second object has no state from the first, so the unchanged request count shows that the
    // file on disk answered.
    TtsWebCover again;
    EXPECT_EQ(settledSource(again, ok), shown);
    EXPECT_EQ(server.requestCount(), asked);

    for (const char *refused : {"huge.gif", "page", "big.png"}) {
        const QString url = server.origin() + QString::fromLatin1(refused);
        QFile::remove(TtsWebCover::cacheFileFor(url));
        // The same cover object is used again, so this also checks that the picture shown before
        // is cleared when the next address fails.
        EXPECT_EQ(settledSource(cover, url), QString()) << refused;
        // A refused reply must leave no file behind, since a kept file is shown later without
        // another download.
        EXPECT_FALSE(QFile::exists(TtsWebCover::cacheFileFor(url))) << refused;
    }
    // Covers that need no download pass as the player's rules give them; others show the placeholder.
    EXPECT_EQ(settledSource(cover, QStringLiteral("asset://assets/welcome_novel/cover.png")), QStringLiteral("qrc:/assets/welcome_novel/cover.png"));
    EXPECT_EQ(settledSource(cover, QStringLiteral("ftp://example.org/c.png")), QString());
}
