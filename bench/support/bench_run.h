#pragma once

#include <functional>
#include <string>
#include <vector>

// One measure a benchmark program checks: a subject beside its baseline (the subject's figure over the
// baseline's must stay at or below `target`), or, with no baseline, the subject's own figure against an upper
// limit. The figure is the wall time per iteration, or the named counter; with repetitions, the median.
// Names are the function name and its arguments as the program reports them ("BM_ShelfList/1"). A target of 0
// means the figures are only reported.
struct BenchMeasure {
    std::string subject;
    std::string baseline;
    double target = 0;
    std::string counter = {};
};

// Runs the benchmarks the command line picks, the way every program here must: it states the project's build
// type and the machine's load in its output, refuses a debug, sanitizer or quick build of the project, keeps the
// log quiet while it measures, and after the runs prints each measure's figure beside its target. The answer
// is the process's exit status: 0, or 1 when a benchmark failed or a measure that ran could not be taken
// (a side reported an error, a figure is missing or zero).
int runBenchmarks(int argc, char **argv, const std::vector<BenchMeasure> &measures);

// A folder for a benchmark's scratch files, kept between runs so that large fixtures are made once: the
// environment variable `override` when it is set, else "velmora-bench/<name>" in the system's temporary folder
// (never the build folder, which a run would otherwise fill with gigabytes). Made if missing.
std::string benchScratchDir(const char *name, const char *override);

// The path's pages are dropped from the page cache (written back first), so its next read comes from the disk.
// False when the system does not do it.
bool dropFromPageCache(const char *path);

namespace benchmark {
class State;
}

// Turns the event loop until `ready` holds. After `timeoutMs` the benchmark is failed with `what` and the
// answer is false: a view or model that never becomes ready fails the run instead of passing as slow.
bool waitForReady(benchmark::State &state, const std::function<bool()> &ready, int timeoutMs, const char *what);
