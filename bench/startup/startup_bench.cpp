// The program as a user starts it, each run in a process of its own (build/bin/velmora), on the platform the
// environment names (xcb under xvfb-run, as the issue's figures were taken; offscreen otherwise):
//   - the logged first frame ("[startup] first frame at N ms") with an empty data folder and with a library of
//     200 imported books, each phase of the start-up report beside it (counters <phase>_ms) and the time from
//     the process's start to the report (wall_ms); limit 400 ms;
//   - `velmora long.epub` (300 chapters) from the process's start until the book's row is stored, against
//     `mutool convert -F text` of the same file; target 0.5x;
//   - the program's own memory reading a 1.6 MB EPUB made by pandoc in the paginated reader: with the book open,
//     and after 250 page turns (Right, as a reader presses it), its anonymous pages and PSS (smaps_rollup) with
//     the resident set beside them, counters in MiB; limits 140 MiB of anonymous memory after the turns and
//     50 MiB of it over the open book. The program is driven through its automation socket, which sends no input.
// Pin the run to one core (taskset) and keep the rest of the machine quiet: every figure is wall time or
// memory of another process. VELMORA_BENCH_PROGRAM names another build's program to measure instead. The data folders and books are made once in the scratch folder
// ("velmora-bench/startup" in the temporary folder, or VELMORA_BENCH_STARTUP_DIR).

#include "bench_run.h"
#include "book_bench_support.h"
#include "support/books/book_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <optional>

namespace {

// This build's program, or the one VELMORA_BENCH_PROGRAM names (another build's, to compare two trees).
const QString kProgram = qEnvironmentVariable("VELMORA_BENCH_PROGRAM", QStringLiteral(VELMORA_BIN_DIR "/velmora"));

QString scratch(const QString &name)
{
    return QString::fromStdString(benchScratchDir("startup", "VELMORA_BENCH_STARTUP_DIR")) + u'/' + name;
}

// Copies a folder tree (the kept data folder into a run's own).
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// One SQL statement against a data folder's database, outside the program (no rows answered).
bool execute(const QString &dataDir, const char *sql)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(dataDir + QStringLiteral("/quill_nest.sqlite"));
    bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
              && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The number of stored books, read the way another process reads the program's database (-1: none yet).
int storedBooks(const QString &dataDir)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(dataDir + QStringLiteral("/quill_nest.sqlite"));
    int count = -1;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 50);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM user_books", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The stored books of a data folder, asked again and again while a run goes on: one read-only connection and one
// prepared statement for all the asking, so that the polling costs the measured program's core next to nothing
// (opening the database at every poll took about a fifth of that core).
class StoredBooksWatch
{
public:
    explicit StoredBooksWatch(const QString &dataDir)
    {
        const QByteArray file = QFile::encodeName(dataDir + QStringLiteral("/quill_nest.sqlite"));
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(m_db, 50);
            sqlite3_prepare_v2(m_db, "SELECT count(*) FROM user_books", -1, &m_count, nullptr);
        }
    }
    ~StoredBooksWatch()
    {
        sqlite3_finalize(m_count);
        sqlite3_close(m_db);
    }
    StoredBooksWatch(const StoredBooksWatch &) = delete;
    StoredBooksWatch &operator=(const StoredBooksWatch &) = delete;

    // The number now (-1: the database cannot be read).
    int count()
    {
        if (!m_count)
            return -1;
        const int count = sqlite3_step(m_count) == SQLITE_ROW ? sqlite3_column_int(m_count, 0) : -1;
        sqlite3_reset(m_count);
        return count;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_count = nullptr;
};

// The platform the program runs on: the one the environment names, else xcb with a display, else offscreen.
QString &programPlatform()
{
    static QString platform;
    return platform;
}

// The environment of one run: its own data folder and runtime folder (so no run hands over to another copy).
QProcessEnvironment runEnvironment(const QString &dataDir, const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), programPlatform());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// A started program, ended (and waited for) when it goes.
class Program
{
public:
    Program(const QString &dataDir, const QStringList &arguments, const QString &automationSocket = {})
    {
        QDir().mkpath(m_runtime.path());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = runEnvironment(dataDir, m_runtime.path());
        if (!automationSocket.isEmpty())
            env.insert(QStringLiteral("VELMORA_AUTOMATION_SOCKET"), automationSocket);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_clock.start();
        m_process.start(kProgram, arguments);
    }
    ~Program()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

    // The first line of the log that starts with `prefix` (the rest of it), waiting up to `timeoutMs`.
    std::optional<QString> waitForLine(const QString &prefix, int timeoutMs = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            for (const QString &line : std::as_const(m_lines))
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            if (waited.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(20);
            m_pending += m_process.readAllStandardError();
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_pending.left(end)));
                m_pending.remove(0, end + 1);
            }
        }
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
    QElapsedTimer m_clock;
    QByteArray m_pending;
    QStringList m_lines;
};

// A data folder where the program has run before and its onboarding is done, holding `books` imported books.
QString keptLibrary(int books)
{
    const QString dir = scratch(QStringLiteral("library-%1-v1").arg(books));
    if (QFileInfo::exists(dir + QStringLiteral("/done")))
        return dir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    prepareDataFolder(dir);
    for (int i = 0; i < books; ++i) {
        EpubFixture f;
        f.title = QStringLiteral("Shelf Book %1").arg(i + 1, 3, 10, QLatin1Char('0'));
        f.author = QStringLiteral("Author %1").arg(i % 37 + 1);
        for (int c = 0; c < 3; ++c)
            f.docs.append({QStringLiteral("c%1").arg(c), QStringLiteral("text/c%1.xhtml").arg(c),
                           QStringLiteral("<h1>Chapter %1</h1><p>%2</p>")
                               .arg(c + 1)
                               .arg(QStringLiteral("A line of the book's text. ").repeated(40))});
        const QString path = scratch(QStringLiteral("shelf-book.epub"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(f.build()) < 0)
            throw std::runtime_error("cannot write a shelf book");
        out.close();
        if (importInThisProcess(path, dir) != 0)
            throw std::runtime_error("a shelf book was not imported");
    }
    if (!execute(dir, "UPDATE onboarding_state SET completed = 1"))
        throw std::runtime_error("cannot mark the onboarding done");
    {
        // One start, so that what a first run does once (the welcome novel, the caches) is done.
        Program first(dir, {});
        if (!first.waitForLine(QStringLiteral("[startup]   resolved at: ")))
            throw std::runtime_error("the program did not start on the library");
        first.waitForLine(QStringLiteral("[never]"), 8000);
    }
    QFile done(dir + QStringLiteral("/done"));
    if (!done.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot mark the library made");
    return dir;
}

bool programBuilt(benchmark::State &state)
{
    if (QFileInfo(kProgram).isExecutable())
        return true;
    state.SkipWithError("build/bin/velmora is missing: build the velmora target");
    return false;
}

// Starts the program on a copy of `templateDir` (an empty folder when empty) and reads its start-up report.
void firstFrame(benchmark::State &state, const QString &templateDir)
{
    if (!programBuilt(state))
        return;
    std::map<QString, std::vector<double>> phases;
    std::vector<double> walls;
    for (auto _ : state) {
        QTemporaryDir data;
        if (!templateDir.isEmpty() && !copyTree(templateDir, data.path())) {
            state.SkipWithError("cannot copy the data folder");
            return;
        }
        Program program(data.path(), {});
        const std::optional<QString> total = program.waitForLine(QStringLiteral("[startup] first frame at "));
        const std::optional<QString> listed = program.waitForLine(QStringLiteral("[startup]   phases: "));
        if (!total || !listed) {
            state.SkipWithError("the program reported no first frame");
            return;
        }
        walls.push_back(program.elapsedMs());
        state.SetIterationTime(total->chopped(2).toDouble() / 1000.0);
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral(R"((\w+): (\d+))")).globalMatch(*listed);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            phases[m.captured(1)].push_back(m.captured(2).toDouble());
        }
    }
    const auto mean = [](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0 : sum / double(v.size());
    };
    for (const auto &[label, values] : phases)
        state.counters[(label + QStringLiteral("_ms")).toStdString()] = mean(values);
    state.counters["wall_ms"] = mean(walls);
}

void BM_FirstFrame_EmptyData(benchmark::State &state) { firstFrame(state, {}); }

void BM_FirstFrame_Library200(benchmark::State &state)
{
    firstFrame(state, keptLibrary(200));
}

// `velmora long.epub` on a data folder where the program has run before, until the book's row is stored.
void BM_OpenLongEpub(benchmark::State &state)
{
    if (!programBuilt(state))
        return;
    const QString epub = largeEpubPath();
    const QString seed = keptLibrary(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<QTemporaryDir>();
        const bool copied = copyTree(seed, data->path());
        state.ResumeTiming();
        if (!copied) {
            state.SkipWithError("cannot copy the data folder");
            return;
        }
        auto program = std::make_unique<Program>(data->path(), QStringList{epub});
        StoredBooksWatch stored(data->path());
        while (stored.count() < 1) {
            if (program->process().state() == QProcess::NotRunning || program->elapsedMs() > 120000) {
                state.SkipWithError("the book was not stored");
                return;
            }
            QThread::msleep(2);
        }
        // Ending the program and removing its folder are no part of the figure.
        state.PauseTiming();
        program.reset();
        data.reset();
        state.ResumeTiming();
    }
}

void BM_LongEpub_Mutool(benchmark::State &state)
{
    runTool(state, QStringLiteral("mutool"),
            {QStringLiteral("convert"), QStringLiteral("-F"), QStringLiteral("text"), QStringLiteral("-o"),
             bookScratchPath(QStringLiteral("startup-long-mutool.txt")), largeEpubPath()},
            "mupdf-tools");
}

// A 1.6 MB EPUB made by pandoc from generated text: sixty chapters of a hundred paragraphs of made-up words.
std::optional<QString> readingEpub()
{
    const QString path = scratch(QStringLiteral("reading-v1.epub"));
    if (QFileInfo(path).size() > 0)
        return path;
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        return std::nullopt;
    quint32 seed = 76;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    QStringList vocabulary;
    for (int i = 0; i < 6000; ++i) {
        QString word;
        for (int n = 2 + int(next() % 9); n > 0; --n)
            word += QChar(u'a' + int(next() % 26));
        vocabulary << word;
    }
    QString markdown = QStringLiteral("---\ntitle: A Long Measure\nauthor: Rest Measure\n---\n\n");
    for (int chapter = 1; chapter <= 60; ++chapter) {
        markdown += QStringLiteral("# Chapter %1\n\n").arg(chapter);
        for (int paragraph = 0; paragraph < 100; ++paragraph) {
            QStringList words;
            for (int w = 0; w < 70; ++w)
                words << vocabulary[int(next() % 6000)];
            QString text = words.join(u' ');
            text[0] = text[0].toUpper();
            markdown += text + QStringLiteral(".\n\n");
        }
    }
    const QString source = scratch(QStringLiteral("reading-v1.md"));
    QFile md(source);
    if (!md.open(QIODevice::WriteOnly | QIODevice::Truncate) || md.write(markdown.toUtf8()) < 0)
        return std::nullopt;
    md.close();
    const QString made = path + QStringLiteral(".part.epub");
    if (QProcess::execute(QStringLiteral("pandoc"), {source, QStringLiteral("-o"), made}) != 0 || !QFile::rename(made, path))
        return std::nullopt;
    return path;
}

// The automation socket's one-line commands; each answer is "ok" or "ok <value>".
class Driver
{
public:
    bool connectTo(const QString &path, Program &program)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && program.process().state() != QProcess::NotRunning) {
            m_socket.connectToServer(path);
            if (m_socket.waitForConnected(200))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    std::optional<QString> send(const QString &line)
    {
        m_socket.write((line + u'\n').toUtf8());
        if (!m_socket.waitForBytesWritten(10000))
            return std::nullopt;
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(30000))
                return std::nullopt;
        const QString answer = QString::fromUtf8(m_socket.readLine()).trimmed();
        if (!answer.startsWith(QStringLiteral("ok")))
            return std::nullopt;
        return answer.mid(3);
    }

private:
    QLocalSocket m_socket;
};

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The program's own memory (MiB) from /proc/PID/smaps_rollup: its anonymous pages and its proportional set.
// The resident set counts every file page it maps whole, however many programs share it, and those pages go
// whenever the kernel wants the memory.
struct OwnMemory {
    double anonymous = 0;
    double pss = 0;
};

OwnMemory ownMemoryMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    OwnMemory own;
    if (!rollup.open(QIODevice::ReadOnly))
        return own;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const auto kib = [&line](const char *field) { return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble(); };
        if (line.startsWith("Anonymous:"))
            own.anonymous = kib("Anonymous:") / 1024.0;
        else if (line.startsWith("Pss:"))
            own.pss = kib("Pss:") / 1024.0;
    }
    return own;
}

void settleFor(int ms)
{
    QThread::msleep(ms);
}

void BM_ReadingMemory(benchmark::State &state)
{
    if (!programBuilt(state))
        return;
    if (!VELMORA_BENCH_AUTOMATION && !qEnvironmentVariableIsSet("VELMORA_BENCH_PROGRAM")) {
        state.SkipWithError("this build has no automation socket to drive the reader: configure it with "
                            "-DVELMORA_AUTOMATION=ON");
        return;
    }
    const std::optional<QString> epub = readingEpub();
    if (!epub) {
        state.SkipWithError("pandoc is not installed (apt-get install pandoc)");
        return;
    }
    const QString seed = keptLibrary(0);
    for (auto _ : state) {
        QTemporaryDir data;
        QTemporaryDir sockets;
        if (!copyTree(seed, data.path())) {
            state.SkipWithError("cannot copy the data folder");
            return;
        }
        const QString socketPath = sockets.filePath(QStringLiteral("drive.sock"));
        Program program(data.path(), {}, socketPath);
        Driver drive;
        const auto fail = [&state](const char *what) { state.SkipWithError(what); };
        if (!program.waitForLine(QStringLiteral("[startup]   resolved at: ")) || !drive.connectTo(socketPath, program))
            return fail("the program did not start its automation socket (configure with -DVELMORA_AUTOMATION=ON)");
        if (!drive.send(QStringLiteral("reading-mode paginated")) || !drive.send(QStringLiteral("open-file ") + *epub))
            return fail("the book could not be opened");
        QElapsedTimer waited;
        waited.start();
        while (storedBooks(data.path()) < 1) {
            if (waited.elapsed() > 120000)
                return fail("the book was not stored");
            QThread::msleep(50);
        }
        const std::optional<QString> key = drive.send(QStringLiteral("book-key ") + *epub);
        if (!key || key->isEmpty()
            || !drive.send(QStringLiteral("go /book/") + QString::fromLatin1(QUrl::toPercentEncoding(*key))))
            return fail("the book's reader could not be opened");
        // The reader lays the book out and the start-up's work after the first frame ends.
        settleFor(15000);
        const double open = residentMiB(program.pid());
        const OwnMemory ownOpen = ownMemoryMiB(program.pid());
        for (int turn = 0; turn < 250; ++turn) {
            if (!drive.send(QStringLiteral("key Right")))
                return fail("a page turn was refused");
            settleFor(150);
        }
        settleFor(5000);
        const double read = residentMiB(program.pid());
        const OwnMemory ownRead = ownMemoryMiB(program.pid());
        state.counters["anon_open_mib"] = ownOpen.anonymous;
        state.counters["anon_after_250_turns_mib"] = ownRead.anonymous;
        state.counters["pss_after_250_turns_mib"] = ownRead.pss;
        state.counters["rss_open_mib"] = open;
        state.counters["rss_after_250_turns_mib"] = read;
        state.counters["growth_mib"] = ownRead.anonymous - ownOpen.anonymous;
    }
}

} // namespace

// One start an iteration, five repetitions: the figures are the medians of five cold starts.
BENCHMARK(BM_FirstFrame_EmptyData)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_FirstFrame_Library200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_OpenLongEpub)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LongEpub_Mutool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadingMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    programPlatform() = qEnvironmentVariable("QT_QPA_PLATFORM",
                                             qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen")
                                                                                    : QStringLiteral("xcb"));
    // The shelf books are imported in this process, which shows nothing; the program runs in processes of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_FirstFrame_EmptyData", "", 0.4},
                          {"BM_FirstFrame_Library200", "", 0.4},
                          {"BM_OpenLongEpub", "BM_LongEpub_Mutool", 0.5},
                          {"BM_ReadingMemory", "", 140, "anon_after_250_turns_mib"},
                          {"BM_ReadingMemory", "", 50, "growth_mib"}});
}
