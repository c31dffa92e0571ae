#pragma once

// The one library both measures of bench_progression run against, built once per process: 2,000 novels of 250
// chapters (500,000 chapters, every one credited), five years of reading statistics, 20,000 highlights and a shelf
// of imported books, and three years of experience days from three devices (3,288 cultivation_days rows, the
// devices combined up to yesterday). Crediting a chapter reads every day row; the achievement snapshot reads all
// of it.

#include <QDate>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>

struct sqlite3;
namespace benchmark {
class State;
}

namespace progression_bench {

inline const QDate kToday(2026, 3, 7);

struct Library;
// The library, built on first use; freed by releaseLibrary() before the program ends.
Library &library();
void releaseLibrary();
// How many cultivation_days rows the library has.
qint64 dayRowCount();

// A connection of its own to the library's file for the raw sqlite3 baselines, opened the way the application
// opens its own (read-write, no mutex of the library's, 5 s busy timeout). The benchmark is failed and the answer
// is null when it cannot be opened, or when its journal mode or synchronous level differs from the application
// connection's: both sides must do the same durable work.
sqlite3 *openRawConnection(benchmark::State &state);

// Records the longest gap between turns of the UI thread's event loop while it lives (a 1 ms timer, so the figure
// includes that millisecond). Kept to benchmarks of their own: its wake-ups would weigh on the comparisons.
struct UiBusyWatch {
    UiBusyWatch();
    QTimer timer;
    QElapsedTimer last;
    double longestMs = 0;
};

} // namespace progression_bench
