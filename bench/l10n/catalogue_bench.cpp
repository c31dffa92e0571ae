// A text through the catalogue's formatter against the same text from the former generated function, in the same
// run: a fixed text, a plural, a plural after a value, grouped numbers, value arguments. "Current" goes through
// the catalogue in force (L10n::key()), "ByName" through the QML entry (key named at run time).
#include "generated_functions.h"

#include "core/state/app_scope.h"
#include "l10n/app_localizations_qml.h"
#include "l10n/gen/keys/ach.h"
#include "l10n/gen/keys/epub.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include "bench_run.h"
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times pairs of benchmarks that make the same English text in two ways: by a virtual member
// function with the wording built in, and by handing a key and its arguments to the catalogue. The
// objects for both sides are static and fetched before the timed loop, so their construction is
// not measured. The benchmarks that go through the catalogue in force first open a ScopedAppScope
// and choose English; the others hold the English catalogue directly and need neither. main()
// joins each pair by name and sets the factor allowed between them.
const GeneratedFunctions &generated()
{
    static const GeneratedFunctionsEn functions;
    return functions;
}

const AppLocalizations &catalogue()
{
    // The static pointer owns the catalogue until the program ends, which keeps the returned
    // reference valid for each caller.
    static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(L10nLocale{"en", {}, {}});
    return *english;
}

// The arguments vary with the loop so that neither side can keep a result.
qint64 countOf(benchmark::State &state)
{
    // The mask leaves 0 to 7, so the result lies between 2 and 9; an iteration number of 13 gives
    // 2 + 5 = 7. It is never 0 or 1, so the generated English plurals take their default branch,
    // the one that has to format a number.
    return 2 + (state.iterations() & 7);
}

void BM_FixedText_Generated(benchmark::State &state)
{
    const GeneratedFunctions &g = generated();
    for (auto _ : state)
        benchmark::DoNotOptimize(g.settingsAccentGold());
}

void BM_FixedText_Formatter(benchmark::State &state)
{
    const AppLocalizations &l = catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.text(L10n::settingsAccentGold));
}

void BM_FixedText_FormatterCurrent(benchmark::State &state)
{
    // Stays open until the function returns and so covers the whole loop; the language is chosen
    // before timing starts.
    ScopedAppScope scope;
    CurrentLocalizations::instance().setChosenLanguage("en");
    for (auto _ : state)
        benchmark::DoNotOptimize(L10n::settingsAccentGold());
}

// The former members were reached the same way, through the catalogue in force.
void BM_FixedText_GeneratedCurrent(benchmark::State &state)
{
    ScopedAppScope scope;
    CurrentLocalizations::instance().setChosenLanguage("en");
    const GeneratedFunctions &g = generated();
    for (auto _ : state) {
        // The lookup belongs to the measured path although the text comes from g. Passing its
        // address on keeps the compiler from dropping the call.
        benchmark::DoNotOptimize(&AppLocalizations::of());
        benchmark::DoNotOptimize(g.settingsAccentGold());
    }
}

void BM_FixedText_ByName(benchmark::State &state)
{
    ScopedAppScope scope;
    CurrentLocalizations::instance().setChosenLanguage("en");
    // Built once outside the loop, so that the timing covers finding the key by its name and not
    // making the string.
    const QString key = QStringLiteral("settingsAccentGold");
    for (auto _ : state)
        benchmark::DoNotOptimize(AppLocalizationsQml::text(key, {}));
}

void BM_Plural_Generated(benchmark::State &state)
{
    const GeneratedFunctions &g = generated();
    for (auto _ : state)
        benchmark::DoNotOptimize(g.ttsSleepChaptersLeft(countOf(state)));
}

void BM_Plural_Formatter(benchmark::State &state)
{
    const AppLocalizations &l = catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.text(L10n::ttsSleepChaptersLeft, countOf(state)));
}

void BM_PluralAfterValue_Generated(benchmark::State &state)
{
    const GeneratedFunctions &g = generated();
    // The value stands before the plural in the text: a count of 5 gives "Fantasy, 5 titles".
    const QString name = QStringLiteral("Fantasy");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.libraryCategoryA11yTitles(name, countOf(state)));
}

void BM_PluralAfterValue_Formatter(benchmark::State &state)
{
    const AppLocalizations &l = catalogue();
    const QString name = QStringLiteral("Fantasy");
    for (auto _ : state)
        benchmark::DoNotOptimize(l.text(L10n::libraryCategoryA11yTitles, name, countOf(state)));
}

void BM_Grouped_Generated(benchmark::State &state)
{
    const GeneratedFunctions &g = generated();
    // The first number runs from 1236 to 1243 and the second has seven digits, so both are long
    // enough to need grouping.
    for (auto _ : state)
        benchmark::DoNotOptimize(g.epubExportDownloadedOf(1234 + countOf(state), 1234567));
}

void BM_Grouped_Formatter(benchmark::State &state)
{
    const AppLocalizations &l = catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.text(L10n::epubExportDownloadedOf, 1234 + countOf(state), 1234567));
}

void BM_Values_Generated(benchmark::State &state)
{
    const GeneratedFunctions &g = generated();
    // One argument is a QVariant and the other a QString, so both kinds of value are converted;
    // the text is "Night Owl, Gold, earned".
    const QVariant name(QStringLiteral("Night Owl"));
    const QString tier = QStringLiteral("Gold");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.achA11yEarned(name, tier));
}

void BM_Values_Formatter(benchmark::State &state)
{
    const AppLocalizations &l = catalogue();
    // The same values and types as on the generated side; a change here has to be made there too,
    // or the pair no longer compares equal work.
    const QVariant name(QStringLiteral("Night Owl"));
    const QString tier = QStringLiteral("Gold");
    for (auto _ : state)
        benchmark::DoNotOptimize(l.text(L10n::achA11yEarned, name, tier));
}

} // namespace

BENCHMARK(BM_FixedText_Generated);
BENCHMARK(BM_FixedText_Formatter);
BENCHMARK(BM_FixedText_GeneratedCurrent);
BENCHMARK(BM_FixedText_FormatterCurrent);
BENCHMARK(BM_FixedText_ByName);
BENCHMARK(BM_Plural_Generated);
BENCHMARK(BM_Plural_Formatter);
BENCHMARK(BM_PluralAfterValue_Generated);
BENCHMARK(BM_PluralAfterValue_Formatter);
BENCHMARK(BM_Grouped_Generated);
BENCHMARK(BM_Grouped_Formatter);
BENCHMARK(BM_Values_Generated);
BENCHMARK(BM_Values_Formatter);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A row with a baseline gives the factor allowed against it: at 2.0, a generated text of 50 ns
    // allows 100 ns. The row with an empty baseline holds an absolute time in seconds instead,
    // 1e-6 being one microsecond. The names must match the registered functions.
    return runBenchmarks(argc, argv,
                         {{"BM_FixedText_Formatter", "BM_FixedText_Generated", 2.0},
                          {"BM_FixedText_FormatterCurrent", "BM_FixedText_GeneratedCurrent", 2.0},
                          {"BM_FixedText_FormatterCurrent", "", 1e-6},
                          {"BM_Plural_Formatter", "BM_Plural_Generated", 2.0},
                          {"BM_PluralAfterValue_Formatter", "BM_PluralAfterValue_Generated", 2.0},
                          {"BM_Grouped_Formatter", "BM_Grouped_Generated", 2.0},
                          {"BM_Values_Formatter", "BM_Values_Generated", 2.0}});
}
