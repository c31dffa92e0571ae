/*
 * Runs a program's registered benchmarks and judges the results against the measures the program
 * passes in. runBenchmarks first turns away builds whose timings would mean little, then gives the
 * library a KeepingReporter, which forwards the output to the usual display and files each run
 * under its name. Once the run is over, reportMeasures looks up those names and prints a figure,
 * ratio and verdict per measure, so a measure's names have to match what keyOf builds. The
 * remaining functions serve the benchmarks themselves, with a scratch folder, a file pushed out of
 * the page cache and a wait that keeps the event loop running.
 */
#include "bench_run.h"

#include "core/logging/log_silence.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace {

std::string loadAverage()
{
    // Only the first three fields, the averages over 1, 5 and 15 minutes, are read. If the file
    // cannot be opened, the strings stay empty and the result is two spaces.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string lowered(std::string text)
{
    // The parameter is unsigned because std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// What the runs of one benchmark gave for each figure asked of it.
struct Result {
    std::vector<benchmark::BenchmarkReporter::Run> runs;
    // Points into KeepingReporter's m_medians; null unless the library reported a median
    // aggregate, which needs repetitions.
    const benchmark::BenchmarkReporter::Run *median = nullptr;
    std::string error;
};

// The library keeps suffixes such as real_time and iterations:5 in other fields, so they are
// absent here: the key is BM_Figures/0 or plain BM_HistoryLoad. Benchmarks that differ only in a
// suffix would share one Result.
std::string keyOf(const benchmark::BenchmarkReporter::Run &run)
{
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

double figureOf(const benchmark::BenchmarkReporter::Run &run, const std::string &counter, bool &found)
{
    if (counter.empty()) {
        found = true;
        // The adjusted time is in the run's own unit; dividing by the units per second gives
        // seconds, so 12.5 ms becomes 0.0125 and benchmarks with different units can be compared.
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    const auto it = run.counters.find(counter);
    found = it != run.counters.end();
    return found ? it->second.value : 0;
}

// The median over repetitions when the library computed one, else the median of the runs themselves.
bool figure(const Result &result, const std::string &counter, double &value)
{
    bool found = false;
    if (result.median) {
        value = figureOf(*result.median, counter, found);
        // A median run that lacks the counter ends the search; the single runs are not tried
        // instead.
        return found;
    }
    std::vector<double> values;
    for (const auto &run : result.runs) {
        const double v = figureOf(run, counter, found);
        if (found)
            values.push_back(v);
    }
    if (values.empty())
        return false;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    value = values[values.size() / 2];
    return true;
}

// Times come in as seconds, and the unit follows the size: 0.0125 is shown as 12.50 ms. A counter
// keeps four significant digits and is followed by its name.
std::string shown(double value, const std::string &counter)
{
    char text[64];
    if (!counter.empty())
        std::snprintf(text, sizeof text, "%.4g %s", value, counter.c_str());
    else if (value < 1e-6)
        std::snprintf(text, sizeof text, "%.2f ns", value * 1e9);
    else if (value < 1e-3)
        std::snprintf(text, sizeof text, "%.2f us", value * 1e6);
    else if (value < 1)
        std::snprintf(text, sizeof text, "%.2f ms", value * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

// Passes everything to the usual console (or JSON/CSV) display and keeps the runs for the measures.
class KeepingReporter final : public benchmark::BenchmarkReporter
{
public:
    // The display depends on the format flag, so the reporter has to be made after
    // benchmark::Initialize.
    KeepingReporter() : m_display(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context &context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            Result &result = m_results[keyOf(run)];
            // A failed run adds no figure, and its message makes the measures that use it count as
            // not taken. m_failed also turns the exit status to 1 for a benchmark that no measure
            // names.
            if (run.error_occurred) {
                result.error = run.error_message.empty() ? "error" : run.error_message;
                m_failed = true;
            } else if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    // Copied, because the vector passed in belongs to the library, and held by
                    // pointer, so the address stored in the Result stays valid when m_medians
                    // grows.
                    m_medians.push_back(std::make_unique<Run>(run));
                    result.median = m_medians.back().get();
                }
            } else {
                result.runs.push_back(run);
            }
        }
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

    // Null means that the benchmark reported nothing, for instance because the filter left it out.
    const Result *find(const std::string &name) const
    {
        const auto it = m_results.find(name);
        return it == m_results.end() ? nullptr : &it->second;
    }
    bool failed() const { return m_failed; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_display;
    std::map<std::string, Result> m_results;
    std::vector<std::unique_ptr<Run>> m_medians;
    bool m_failed = false;
};

// Prints one line per measure that ran; answers false when one of them could not be taken.
bool reportMeasures(const KeepingReporter &reporter, const std::vector<BenchMeasure> &measures)
{
    bool taken = true;
    bool header = false;
    for (const BenchMeasure &m : measures) {
        const Result *subject = reporter.find(m.subject);
        const Result *baseline = m.baseline.empty() ? nullptr : reporter.find(m.baseline);
        if (!subject && !baseline)
            continue;  // left out by the filter
        if (!header) {
            std::printf("\n%-64s %14s %14s %8s %9s  %s\n", "Measure (median wall time per iteration, or counter)",
                        "subject", "baseline", "ratio", "target", "verdict");
            header = true;
        }
        const std::string name = m.baseline.empty() ? m.subject : m.subject + " / " + m.baseline;
        std::printf("%-64s ", name.c_str());
        double s = 0, b = 0;
        std::string problem;
        // The first problem found wins. A figure of zero or less is refused on both sides, which
        // also keeps the division below from dividing by zero.
        if (!subject)
            problem = "subject not run";
        else if (!subject->error.empty())
            problem = "not taken: " + subject->error;
        else if (!figure(*subject, m.counter, s) || s <= 0)
            problem = "not taken: no figure" + (m.counter.empty() ? std::string() : " for " + m.counter);
        else if (!m.baseline.empty()) {
            if (!baseline)
                problem = "baseline not run";
            else if (!baseline->error.empty())
                problem = "not taken: baseline: " + baseline->error;
            else if (!figure(*baseline, m.counter, b) || b <= 0)
                problem = "not taken: baseline has no figure";
        }
        if (!problem.empty()) {
            std::printf("%s\n", problem.c_str());
            // A side the filter left out is the caller's choice; anything else means the measure failed.
            if (problem.rfind("not taken", 0) == 0)
                taken = false;
            continue;
        }
        const bool reported = m.target <= 0;
        if (m.baseline.empty()) {
            std::printf("%14s %14s %8s %9s  %s\n", shown(s, m.counter).c_str(), "", "",
                        reported ? "none" : ("<= " + shown(m.target, m.counter)).c_str(),
                        reported ? "reported" : s <= m.target ? "met" : "MISSED");
        } else {
            // 30 ms against 20 ms gives 1.50x, which meets a target of 2.0.
            const double ratio = s / b;
            char ratioText[32], targetText[32];
            std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
            // The format "none" takes no argument; printf functions ignore the surplus one.
            std::snprintf(targetText, sizeof targetText, reported ? "none" : "<= %.2fx", m.target);
            std::printf("%14s %14s %8s %9s  %s\n", shown(s, m.counter).c_str(), shown(b, m.counter).c_str(),
                        ratioText, targetText, reported ? "reported" : ratio <= m.target ? "met" : "MISSED");
        }
    }
    // A MISSED verdict leaves this true, so it is printed but does not change the exit status.
    return taken;
}

} // namespace

// Returns 1 for an unknown argument, a failed benchmark or a measure that could not be taken, 2
// for a refused build, and otherwise 0.
int runBenchmarks(int argc, char **argv, const std::vector<BenchMeasure> &measures)
{
    const std::string buildType = VELMORA_BUILD_TYPE;
    const bool sanitized = VELMORA_BUILD_SANITIZED;
    const bool quick = VELMORA_BUILD_QUICK;
    // Removes the flags it knows from argv, so what is left over can be reported as unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("velmora build type: %s%s\n", buildType.empty() ? "(none)" : buildType.c_str(),
                sanitized ? ", with sanitizers" : "");
    // An unoptimised or instrumented build measures the build, not the code.
    if (buildType.empty() || lowered(buildType) == "debug" || sanitized || quick) {
        std::fprintf(stderr, "refusing to measure a %s build of the project: configure with "
                             "-DCMAKE_BUILD_TYPE=RelWithDebInfo (or Release), -DVELMORA_SANITIZE=0 and "
                             "-DVELMORA_QUICK_BUILD=OFF\n",
                     sanitized ? "sanitizer" : quick ? "quick (-Og)" : "debug");
        return 2;
    }
    // Added before the run, because the reporter prints the context at its start.
    benchmark::AddCustomContext("velmora_build_type", buildType);
    benchmark::AddCustomContext("load_average_at_start", loadAverage());
    std::fflush(stdout);

    KeepingReporter reporter;
    {
        // Lives only in this block, so it is destroyed before the measures are printed.
        LogSilence quiet;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    const bool taken = reportMeasures(reporter, measures);
    std::printf("velmora build type: %s; load average at the end: %s\n", buildType.c_str(), loadAverage().c_str());
    std::fflush(stdout);
    benchmark::Shutdown();
    return reporter.failed() || !taken ? 1 : 0;
}

// `override` names an environment variable. When that is set and not empty, its value is the
// folder as it stands, without `name` appended; otherwise the folder lies under the system's
// temporary path.
std::string benchScratchDir(const char *name, const char *override)
{
    const QString given = qEnvironmentVariable(override);
    const QString dir = !given.isEmpty()
                            ? given
                            : QDir::tempPath() + QStringLiteral("/velmora-bench/") + QString::fromUtf8(name);
    QDir().mkpath(dir);
    return dir.toStdString();
}

bool dropFromPageCache(const char *path)
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info {};
    // The sync comes first because POSIX_FADV_DONTNEED leaves unwritten pages in the cache. Offset
    // and length 0 stand for the whole file.
    bool dropped = ::fstat(fd, &info) == 0 && ::fdatasync(fd) == 0
        && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    // Checked, not assumed: no page of the file may still be resident.
    if (dropped && info.st_size > 0) {
        // Mapping does not read the pages in, so the check does not disturb what it measures. mmap
        // refuses a length of zero, so an empty file skips this and counts as dropped.
        void *map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            dropped = false;
        } else {
            const long page = ::sysconf(_SC_PAGESIZE);
            // One byte per page, rounded up: 10,000 bytes with pages of 4096 need 3. Only the
            // lowest bit of each byte says whether the page is resident.
            std::vector<unsigned char> resident(size_t((info.st_size + page - 1) / page));
            dropped = ::mincore(map, size_t(info.st_size), resident.data()) == 0
                && std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
            ::munmap(map, size_t(info.st_size));
        }
    }
    ::close(fd);
    return dropped;
}

// The condition is tested before any event is processed, so one that already holds returns at
// once. After false the state is marked as failed and the caller has to leave its benchmark.
bool waitForReady(benchmark::State &state, const std::function<bool()> &ready, int timeoutMs, const char *what)
{
    // The wait sleeps until the next event, as the running UI loop does. Polling without waiting would keep the
    // UI thread busy, and on a shared core it took that core from the worker threads the measured work waits
    // for. One repeating timer, made once, wakes the wait so that the time-out is seen.
    static QTimer *const tick = [] {
        auto *timer = new QTimer;
        // The time-out is tested only between waits, so with no other events it is noticed up to
        // about 100 ms late.
        timer->start(100);
        return timer;
    }();
    Q_UNUSED(tick);
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs) {
            state.SkipWithError(what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
