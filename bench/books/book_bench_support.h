#pragma once

// What the book benchmark programs share: their generated books (kept in the scratch folder between runs), the
// outside converters they are measured against, and the whole import with its floor.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct BenchMeasure;

namespace benchmark {
class State;
}

// The large EPUB: 300 chapters, about 5 MB of text, nav and NCX, 30 pictures.
const QString &largeEpubPath();
// The large PDF: 1,000 text pages drawn by QPdfWriter (a running head and a page number on each).
constexpr int kLargePdfPages = 1000;
const QString &largePdfPath();
// A PDF of 1,000 pages of 40 full lines each and nothing else: the whole text is one paragraph running over every
// page (the reflow's worst case: it must stay linear in the text's length).
const QString &oneParagraphPdfPath();

// A path in the programs' scratch folder ("velmora-bench/books" in the temporary folder, or the folder
// VELMORA_BENCH_BOOKS_DIR names).
QString bookScratchPath(const QString &name);
// A generated book kept in the scratch folder: made once (written whole under its final name, so that a run
// stopped halfway leaves nothing), then read by every later run. The name carries the generator's version.
QString keptBook(const QString &name, const std::function<QByteArray()> &make);

// Runs an outside converter once per iteration; skipped with a note when it is not installed.
void runTool(benchmark::State &state, const QString &program, const QStringList &args, const char *package);

// The whole import of `path` into a fresh data folder per iteration (made and removed outside the timed part),
// and its floor: the same durable result the plain way (see book_bench_support.cpp).
void importBench(benchmark::State &state, const QString &path);
void floorBench(benchmark::State &state, const QString &path, bool pdf, bool durable = true);

// Opens the application database of a data folder once and closes it: the schema is made, as on a machine
// where the application has run before.
void prepareDataFolder(const QString &dataDir);
// One import in this process from its start: the data folder's storage root and database opened, the file
// imported, the database closed. The answer is the process's exit status (0 when the book was stored).
int importInThisProcess(const QString &path, const QString &dataDir);

// The programs' main: a QGuiApplication on the offscreen platform unless QT_QPA_PLATFORM names one (QPdfWriter
// draws the PDF's text with the application's fonts), then the benchmarks and their measures.
int runBookBenchmarks(int argc, char **argv, const std::vector<BenchMeasure> &measures);
