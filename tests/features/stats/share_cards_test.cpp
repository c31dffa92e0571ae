// The share cards' figures: which titles make the most-read shelf, the page a title opens on, the recap's and a
// title's texts, and the share screen's model over fixed figures.

#include "features/stats/presentation/stats_format.h"
#include "features/stats/presentation/stats_share_model.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
BookReadItem item(QString key, qint64 readCount, QString cover = {}, std::optional<QString> cdn = {},
                  std::optional<QString> path = {}, bool isBook = false)
{
    BookReadItem b;
    b.key = std::move(key);
    b.title = b.key.toUpper();
    b.readCount = readCount;
    b.coverUrl = std::move(cover);
    b.cdnCoverUrl = std::move(cdn);
    b.coverPath = std::move(path);
    b.isBook = isBook;
    return b;
}
} // namespace

TEST(StatsShareCards, ShelfCoversAndOpeningPage)
{
    EXPECT_EQ(coverUrlOf(item("a", 1, "https://x/a.jpg", QString("https://cdn/a.jpg"))), "https://cdn/a.jpg");
    EXPECT_EQ(coverUrlOf(item("a", 1, "https://x/a.jpg", QString())), "https://x/a.jpg");
    // An imported book's address never counts: only its local cover does.
    EXPECT_EQ(coverUrlOf(item("book:b", 1, "https://x/b.jpg", {}, {}, true)), "");

    TimeframeStats stats;
    stats.books = {item("none", 90), item("w1", 5, "https://x/1.jpg"), item("book:b", 40, "https://x/b.jpg", {}, {}, true),
                   item("book:c", 30, {}, {}, QString("/books/c/cover.jpg"), true), item("w2", 50, "https://x/2.jpg"),
                   item("w3", 7, "https://x/3.jpg"), item("w4", 8, "https://x/4.jpg"), item("w5", 9, "https://x/5.jpg")};
    QStringList shelf;
    for (const BookReadItem &b : mostReadShelf(stats))
        shelf << b.key;
    EXPECT_EQ(shelf, (QStringList{"w2", "book:c", "w5", "w4", "w3"}));
    EXPECT_EQ(statsCoverSource(stats.books[3]), "file:///books/c/cover.jpg");
    EXPECT_EQ(statsCoverSource(item("odd", 1, "ftp://x/1.jpg")), "");
    // The welcome novel's bundled cover is the program's own resource.
    EXPECT_EQ(statsCoverSource(item("local:welcome", 1, "asset://assets/welcome_novel/cover.png")),
              "qrc:/assets/welcome_novel/cover.png");

    EXPECT_EQ(statsSharePageFor(stats.books, "w2"), 5);
    EXPECT_EQ(statsSharePageFor(stats.books, "missing"), 0);
}

TEST(StatsShareCards, RecapAndTitleTexts)
{
    const StatsFormat format = StatsFormat::of();
    TimeframeStats stats;
    stats.minutes = 119;
    stats.words = 12345;
    stats.chapters = 1234;
    stats.booksFinished = 2;
    stats.bestStreak = 9;
    QVariantMap recap = statsShareCardData(stats, "Last 7 days", std::nullopt, format);
    EXPECT_EQ(recap.value("header").toString(), "Reading Recap");
    EXPECT_EQ(recap.value("words").toString(), "12.3k");
    EXPECT_EQ(recap.value("wordsLabel").toString(), "words read · Last 7 days");
    const QVariantList figures = recap.value("figures").toList();
    ASSERT_EQ(figures.size(), 4);
    EXPECT_EQ(figures[0].toMap().value("value").toString(), "1"); // 119 minutes: whole hours only
    EXPECT_EQ(figures[0].toMap().value("unit").toString(), "h");
    EXPECT_EQ(figures[1].toMap().value("value").toString(), "1,234");
    EXPECT_EQ(figures[3].toMap().value("unit").toString(), "d");
    EXPECT_TRUE(recap.value("shelf").toList().isEmpty());
    EXPECT_EQ(recap.value("insight").toString(), "");
    EXPECT_EQ(recap.value("host").toString(), "velmora.app");
    EXPECT_EQ(statsShareCardData(stats, "x", QString("@mira"), format).value("header").toString(), "@mira");

    BookReadItem book = item("n1", 3);
    book.finished = true;
    TimeframeStats own;
    own.minutes = 59;
    QVariantMap card = novelShareCardData(own, book, "Last 7 days", format.l10n());
    EXPECT_EQ(card.value("header").toString(), "Finished · Last 7 days");
    EXPECT_EQ(card.value("timeValue").toString(), "59");
    EXPECT_EQ(card.value("timeLabel").toString(), format.l10n().text(L10n::settingsStatsShareMin));
    EXPECT_EQ(card.value("author").toString(), format.l10n().text(L10n::booksUnknownAuthor));
    own.minutes = 60;
    card = novelShareCardData(own, book, "Last 7 days", format.l10n());
    EXPECT_EQ(card.value("timeValue").toString(), "1");
    EXPECT_EQ(card.value("timeLabel").toString(), "hours");
}

TEST(StatsShareCards, TheModelOpensOnTheTitleAndLoadsItsFiguresOnce)
{
    QList<StatsTimeframe> asked;
    StatsShareModel model;
    model.statsOf = [&asked](StatsTimeframe frame) -> QCoro::Task<TimeframeStats> {
        asked.append(frame);
        TimeframeStats s;
        if (!frame.novelKey) {
            s.books = {item("a", 3, "https://x/a.jpg"), item("b", 1)};
        } else {
            s.minutes = 75;
            s.books = {item(*frame.novelKey, 2)};
        }
        co_return s;
    };
    QSignalSpy jumps(&model, &StatsShareModel::jumpRequested);
    model.open(20260301, 20260307, "Last 7 days", "", "b");
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    EXPECT_EQ(model.pageCount(), 3);
    EXPECT_EQ(model.currentPage(), 2);
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_EQ(jumps.first().first().toInt(), 2);
    EXPECT_TRUE(model.coverSources().isEmpty()); // "b" has no cover
    model.setCurrentPage(0);
    EXPECT_EQ(model.coverSources(), QStringList{"https://x/a.jpg"});

    ASSERT_TRUE(waitUntil([&] { return model.novelCard(1).value("state") == "ready"; }));
    EXPECT_EQ(model.novelCard(1).value("timeValue").toString(), "1");
    EXPECT_EQ(asked.size(), 2); // the whole library, then "a" once
    EXPECT_EQ(asked.last().novelKey, std::optional<QString>("a"));
    EXPECT_TRUE(model.novelCard(0).isEmpty());
    EXPECT_TRUE(model.novelCard(3).isEmpty());

    // A language chosen while the share screen stays in the stack: the recap and the loaded title's card are
    // worded again from the same figures, without asking for them again.
    QSignalSpy recapReworded(&model, &StatsShareModel::statsChanged);
    QSignalSpy cardReworded(&model, &StatsShareModel::novelCardChanged);
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString frenchMostRead = AppLocalizations::of().text(L10n::settingsStatsShareMostRead).toUpper();
    const QString frenchChapters = AppLocalizations::of().text(L10n::settingsStatsShareChaptersLabel);
    const QString recapMostRead = model.recap().value("mostReadLabel").toString();
    const QVariantList cardStats = model.novelCard(1).value("stats").toList();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(recapReworded.count(), 1);
    EXPECT_GE(cardReworded.count(), 1);
    EXPECT_EQ(recapMostRead, frenchMostRead);
    ASSERT_FALSE(cardStats.isEmpty());
    EXPECT_EQ(cardStats.first().toMap().value("label").toString(), frenchChapters);
    EXPECT_NE(frenchChapters, AppLocalizations::of().text(L10n::settingsStatsShareChaptersLabel));
    EXPECT_EQ(asked.size(), 2);

    // A key not among the titles opens on the recap.
    model.open(20260301, 20260307, "Last 7 days", "", "gone");
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    EXPECT_EQ(model.currentPage(), 0);
}

TEST(StatsShareCards, FailedFiguresShowTheErrorText)
{
    StatsShareModel model;
    model.statsOf = [](StatsTimeframe) -> QCoro::Task<TimeframeStats> {
        throw std::runtime_error("disk gone");
        co_return TimeframeStats{};
    };
    model.open(0, 99'999'999, "All time", "", "");
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    EXPECT_EQ(model.error(), "Error: disk gone");
    EXPECT_EQ(model.pageCount(), 0);

    // The failure is worded when read, so a language chosen while it shows rewords it.
    QSignalSpy reworded(&model, &StatsShareModel::statsChanged);
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString expected = AppLocalizations::of().text(L10n::commonErrorWithDetail, QStringLiteral("disk gone"));
    const QString french = model.error();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(reworded.count(), 1);
    EXPECT_EQ(french, expected);
    EXPECT_NE(french, QStringLiteral("Error: disk gone"));
}
