// The year recap: which year the card offers and its window, the hour dial's sectors and the six pages' texts.

#include "features/stats/data/stats_history_source.h"
#include "core/platform/signal_wait.h"
#include "features/stats/presentation/year_recap.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QSignalSpy>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <QtMath>

// The offer and the window are separate rules: one decides by the day whether a year is shown at
// all, the other how much of that year is counted.
TEST(YearRecap, TheYearOfferedAndItsWindow)
{
    // 15 January is the last day on which the year before is offered; from the 16th there is no
    // card.
    EXPECT_EQ(recapYearFor(QDate(2026, 1, 15)), std::optional<int>(2025));
    EXPECT_EQ(recapYearFor(QDate(2026, 1, 16)), std::nullopt);
    EXPECT_EQ(recapYearFor(QDate(2025, 12, 10)), std::optional<int>(2025));
    EXPECT_EQ(recapYearFor(QDate(2025, 11, 30)), std::nullopt);
    EXPECT_EQ(recapWindow(2025, QDate(2026, 1, 15)), (std::pair<qint64, qint64>{20250101, 20251231}));
    // While the year is still running the window ends today. Once it is over, as in the line
    // above, it ends on 31 December.
    EXPECT_EQ(recapWindow(2025, QDate(2025, 12, 10)), (std::pair<qint64, qint64>{20250101, 20251210}));
}

TEST(YearRecap, HourDialSectors)
{
    std::array<qint64, 24> hours{};
    hours[23] = 3600;
    hours[0] = 1800;
    // The peak covers the given hour and the one after it, so with 23 it wraps around to hour 0.
    const auto sectors = hourDialSectors(hours, 23);
    EXPECT_TRUE(sectors[23].peak);
    EXPECT_TRUE(sectors[0].peak);
    EXPECT_FALSE(sectors[1].peak);
    // The busiest hour reaches the full radius: 0.36 + 0.56 = 0.92.
    EXPECT_DOUBLE_EQ(sectors[23].outer, 0.92);
    // Half of the busiest hour gives 0.55 and not 0.5, because the share runs from 0.1 for no
    // reading to 1: 0.1 + 0.9 * 0.5.
    EXPECT_DOUBLE_EQ(sectors[0].outer, 0.36 + 0.55 * 0.56);
    EXPECT_DOUBLE_EQ(sectors[5].outer, 0.36 + 0.1 * 0.56); // a stub for an hour without reading
    EXPECT_DOUBLE_EQ(sectors[0].start, -M_PI / 2 + 0.03); // hour 0 starts at the top
    // Six hours are a quarter turn on from the top, so -pi/2 becomes 0 and only the gap of 0.03 is
    // left.
    EXPECT_DOUBLE_EQ(sectors[6].start, 0.03);
    // With no reading at all there is no busiest hour to divide by; the sectors still get their
    // stub.
    EXPECT_DOUBLE_EQ(hourDialSectors({}, std::nullopt)[3].outer, 0.36 + 0.1 * 0.56);
}

TEST(YearRecap, PagesOfAYear)
{
    TimeframeStats s;
    // 59 seconds over seven hours: the cover shows whole hours, so "7".
    s.seconds = 7 * 3600 + 59;
    s.chapters = 40;
    s.words = 123456;
    s.activeDays = 1;
    s.bestStreak = 1;
    s.bestStreakStart = QDate(2025, 3, 1);
    s.bestStreakEnd = QDate(2025, 3, 1);
    BookReadItem top;
    top.key = "book:b1";
    top.title = "Only Imported";
    top.isBook = true;
    top.seconds = 3600;
    s.books = {top};
    std::array<qint64, 24> hours{};
    // Two equal hours on either side of midnight hold all the reading, so the peak range runs
    // across the end of the day and its share is 100%.
    hours[23] = 1000;
    hours[0] = 1000;
    QVariantMap pages = YearRecapModel::pagesFor(2025, s, hours);
    const QVariantMap cover = pages.value("cover").toMap();
    EXPECT_EQ(cover.value("hours").toString(), "7");
    EXPECT_EQ(cover.value("facts").toStringList(), (QStringList{"40 chapters", "123K words", "1 book"}));
    EXPECT_FALSE(pages.contains("genres")); // only imported books: no genres
    EXPECT_EQ(pages.value("topBook").toMap().value("cover").toString(), "");
    const QVariantMap when = pages.value("when").toMap();
    EXPECT_EQ(when.value("range").toString(), QString("23:00\u201301:00"));
    EXPECT_EQ(when.value("headline").toString(), "After dark, mostly.");
    EXPECT_EQ(when.value("body").toString(), QString("100% of your reading happened between 23:00\u201301:00."));
    EXPECT_EQ(pages.value("streak").toMap().value("days").toString(), "1 day with a book");
    EXPECT_EQ(pages.value("streak").toMap().value("body").toString(), ""); // a one-day run is no run
    EXPECT_EQ(pages.value("share").toMap().value("title").toString(), "Your 2025 in reading");

    // Genres ranked by count only: equal segments, no durations.
    s.genres = {{"Fantasy", 0}, {"Drama", 0}, {"Mystery", 0}};
    // Empty hours are passed here, which is why the "when" page is gone below.
    pages = YearRecapModel::pagesFor(2025, s, {});
    const QVariantMap genres = pages.value("genres").toMap();
    EXPECT_EQ(genres.value("sentence").toString(), "Mostly Fantasy, then Drama, Mystery.");
    // Three equal parts of 1000, each rounded up from 333.3.
    for (const QVariant &segment : genres.value("segments").toList())
        EXPECT_EQ(segment.toMap().value("weight").toLongLong(), 334);
    for (const QVariant &row : genres.value("legend").toList())
        EXPECT_EQ(row.toMap().value("duration").toString(), "");
    EXPECT_FALSE(pages.contains("when"));
    // With a single genre the sentence ends after it, without "then".
    s.genres = {{"Fantasy", 10}};
    EXPECT_EQ(YearRecapModel::pagesFor(2025, s, {}).value("genres").toMap().value("sentence").toString(), "Mostly Fantasy.");
}

TEST(YearRecap, AYearNeedsAMinuteForItsPagesAndAnHourForItsCard)
{
    // Captured by reference, so a new value here is what the next reading of the figures returns.
    qint64 seconds = 59;
    YearRecapModel model;
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine, so
    // the model has to hold it for as long as the task uses them.
    model.statsOf = [&seconds](StatsTimeframe) -> QCoro::Task<TimeframeStats> {
        TimeframeStats s;
        s.seconds = seconds;
        co_return s;
    };
    model.hoursOf = [](qint64, qint64) -> QCoro::Task<std::array<qint64, 24>> { co_return std::array<qint64, 24>{}; };
    model.setYear(2025);
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    EXPECT_FALSE(model.hasPages());
    EXPECT_TRUE(model.card().isEmpty());
    for (const auto &[value, pagesShown, cardShown] : std::vector<std::tuple<qint64, bool, bool>>{{60, true, false}, {3599, true, false}, {3600, true, true}}) {
        seconds = value;
        // Going to 2024 and back makes 2025 a new choice, so its figures are read again with the
        // new value.
        model.setYear(2024);
        model.setYear(2025);
        ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
        EXPECT_EQ(model.hasPages(), pagesShown) << value;
        EXPECT_EQ(!model.card().isEmpty(), cardShown) << value;
    }

    // More reading in the year on show: the card and the pages stay up and take the new figures.
    bool blanked = false;
    // Looks at every change as it is signalled. A card that vanished for a moment and came back
    // would pass a check made only at the end.
    QObject::connect(&model, &YearRecapModel::statsChanged, &model, [&] { blanked = blanked || model.card().isEmpty() || !model.hasPages(); });
    seconds = 7200;
    // Raises the shared source's signal directly, as if reading had been added; 7200 seconds then
    // show as "2" hours.
    QMetaObject::invokeMethod(&StatsHistorySource::instance(), "historyChanged");
    ASSERT_TRUE(waitUntil([&] { return model.pages().value("cover").toMap().value("hours").toString() == "2"; }));
    EXPECT_FALSE(blanked);

    // A language chosen while the recap stays in the stack: the card is worded again.
    QSignalSpy reworded(&model, &YearRecapModel::statsChanged);
    // The language is shared by the whole process, so it is put back before the checks, and a
    // failed one can't leave French to later tests.
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString french = model.card().value("title").toString();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(reworded.count(), 1);
    EXPECT_EQ(french, QStringLiteral("VOTRE ANNÉE 2025 EN LECTURE"));
}

// A recap whose figures could not be read says why, in the language chosen while it shows.
TEST(YearRecap, AFailureIsWordedInTheLanguageOfTheMoment)
{
    YearRecapModel model;
    model.statsOf = [](StatsTimeframe) -> QCoro::Task<TimeframeStats> {
        throw std::runtime_error("disk gone");
        // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
        // task and raised where that is awaited. Without it the lambda would be a plain function
        // that throws at the call.
        co_return TimeframeStats{};
    };
    model.hoursOf = [](qint64, qint64) -> QCoro::Task<std::array<qint64, 24>> { co_return std::array<qint64, 24>{}; };
    model.setYear(2025);
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    EXPECT_TRUE(model.error().startsWith(QStringLiteral("Error: "))) << model.error().toStdString();
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    // Nothing is read again between the two languages, so the model must keep the cause and word
    // it on request: the prefix changes, "disk gone" stays.
    const QString french = model.error();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_TRUE(french.startsWith(QStringLiteral("Erreur"))) << french.toStdString();
    EXPECT_TRUE(french.contains(QStringLiteral("disk gone"))) << french.toStdString();
}

// A recap closed while its figures are still being read: when they come, nothing of the gone model is used (its
// hours' reader is one of its members).
TEST(YearRecap, ARecapClosedWhileItsFiguresAreReadTouchesNothingOfItsOwn)
{
    // Stands for the slow reading of the figures: its name change is the signal that lets them
    // arrive. It is declared before the model, so it outlives it.
    QObject gate;
    bool hoursAsked = false;
    auto model = std::make_unique<YearRecapModel>();
    model->statsOf = [&gate](StatsTimeframe) -> QCoro::Task<TimeframeStats> {
        auto opened = nextSignal(&gate, &QObject::objectNameChanged);
        // The model and this lambda with it are destroyed while the coroutine waits here, so the
        // rest of the body uses only its own locals and no capture.
        co_await opened;
        TimeframeStats s;
        s.seconds = 7200;
        co_return s;
    };
    model->hoursOf = [&hoursAsked](qint64, qint64) -> QCoro::Task<std::array<qint64, 24>> {
        hoursAsked = true;
        co_return std::array<qint64, 24>{};
    };
    // Starts the reading, which stops at the gate; the model is then destroyed with the task still
    // open.
    model->setYear(2025);
    model.reset();
    gate.setObjectName(QStringLiteral("read"));
    // Gives whatever was queued by the signal a chance to run before the flag is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(hoursAsked);
}
