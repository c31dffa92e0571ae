/*
 * Generates large books once into a scratch folder, then times outside converters, the
 * application's import and a hand-written floor for that import on them. The book functions return
 * a path kept for the process's lifetime, and their first call may have to build the file, so
 * callers fetch the path before their timed loop. Import and floor iterations work in a fresh
 * temporary folder, with its creation and removal outside the timing. The import goes through
 * MeasuredImport, which sets the storage root, opens the database and runs the task on this
 * thread's event loop. The floor writes through FloorFiles and then inserts its rows with plain
 * sqlite3.
 */
#include "book_bench_support.h"

#include "bench_prose.h"
#include "bench_run.h"
#include "core/database/app_database.h"
#include "core/storage/book_storage.h"
#include "features/books/data/epub_parser.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/data/pdf_parser.h"
#include "support/await_task.h"
#include "support/books/book_fixtures.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

QString bookScratchPath(const QString &name)
{
    return QString::fromStdString(benchScratchDir("books", "VELMORA_BENCH_BOOKS_DIR")) + u'/' + name;
}

QString keptBook(const QString &name, const std::function<QByteArray()> &make)
{
    const QString path = bookScratchPath(name);
    // The size is 0 for a missing file as well as an empty one, so both are generated. A file with
    // content is returned unread: a changed generator shows up only under a new name, such as a
    // raised "v1".
    if (QFileInfo(path).size() > 0)
        return path;
    // QSaveFile writes to a temporary file and renames it in commit(). make() runs only once the
    // file is open, and a failed write skips the commit, so the final name never holds half a
    // book.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(make()) < 0 || !out.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

namespace {
// Keep this a multiple of 10. Chapters 0, 10, ... 290 refer to pictures 0 to 29, and kChapters /
// 10 = 30 pictures are made; with 305, chapter 300 would ask for p30.png, which the picture loop
// does not produce.
constexpr int kChapters = 300;
}

const QString &largeEpubPath()
{
    static const QString path = keptBook(QStringLiteral("large-v1.epub"), [] {
        BenchProse prose;
        EpubFixture f;
        f.title = "The Long Benchmark";
        QString navList, ncx;
        for (int c = 0; c < kChapters; ++c) {
            const QString href = QStringLiteral("text/ch%1.xhtml").arg(c);
            QString body = QStringLiteral("<h1 id=\"c%1\">Chapter %2</h1>").arg(c).arg(c + 1);
            qsizetype chars = 0;
            int p = 0;
            // Counts the prose only, not the markup, and stops after the paragraph that crosses
            // the limit: 300 chapters of at least 17,000 characters give a little over 5 million.
            while (chars < 17000) {
                const QString para = prose.paragraph();
                chars += para.size();
                body += QStringLiteral("<p id=\"p%1\">").arg(p++) + para;
                // p was already raised above, so the link lands in the 9th, 18th, ... paragraph.
                // The last chapter gets none, as there is no chapter after it to point to.
                if (p % 9 == 0 && c + 1 < kChapters)
                    body += QStringLiteral(" <a href=\"ch%1.xhtml#c%1\">next</a>").arg(c + 1);
                body += "</p>";
            }
            // The chapters lie in text/, so the picture folder is reached through "../"; the
            // manifest entries below name the same files without it.
            if (c % 10 == 0)
                body += QStringLiteral("<p><img src=\"../img/p%1.png\" alt=\"\"/></p>").arg(c / 10);
            f.docs.append({QStringLiteral("ch%1").arg(c), href, body});
            navList += QStringLiteral("<li><a href=\"%1\">Chapter %2</a></li>").arg(href).arg(c + 1);
            ncx += QStringLiteral("<navPoint id=\"n%1\" playOrder=\"%2\"><navLabel><text>Chapter %2</text></navLabel>"
                                  "<content src=\"%3\"/></navPoint>")
                       .arg(c)
                       .arg(c + 1)
                       .arg(href);
        }
        f.navBody = "<nav epub:type=\"toc\"><ol>" + navList + "</ol></nav>";
        f.extraManifest.append("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
        f.extraFiles.append({"OEBPS/toc.ncx", ("<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                                               "version=\"2005-1\"><navMap>" + ncx + "</navMap></ncx>")
                                                  .toUtf8()});
        for (int i = 0; i < kChapters / 10; ++i) {
            QByteArray png = pngBytes(640, 480);
            // The fill byte differs with i, so no two of the pictures have the same content.
            png += QByteArray(20000, char(i));  // picture-sized payload
            f.extraManifest.append(QStringLiteral("<item id=\"img%1\" href=\"img/p%1.png\" media-type=\"image/png\"/>").arg(i));
            f.extraFiles.append({QStringLiteral("OEBPS/img/p%1.png").arg(i), png});
        }
        return f.build();
    });
    return path;
}

const QString &largePdfPath()
{
    static const QString path = keptBook(QStringLiteral("large-v1.pdf"), [] {
        BenchProse prose;
        QList<QStringList> pages;
        for (int p = 0; p < kLargePdfPages; ++p) {
            QStringList lines{QStringLiteral("The Long Benchmark")};
            QString text;
            // The running head already counts as one line, so a page gets 51 lines of text, and
            // the page number below makes 53.
            while (lines.size() < 52) {
                if (text.size() < 90)
                    text += (text.isEmpty() ? "" : " ") + prose.sentence();
                // Breaks at the last space at or before index 90, so a line has at most 90
                // characters: a space at 87 gives 87 characters and the rest goes on from 88. Text
                // without such a space becomes a line whole. What is left at the foot of the page
                // is dropped, since text belongs to the page.
                const qsizetype cut = text.lastIndexOf(u' ', 90);
                lines.append(text.left(cut < 0 ? text.size() : cut));
                text = cut < 0 ? QString() : text.mid(cut + 1);
            }
            lines.append(QString::number(p + 1));
            pages.append(lines);
        }
        return buildQtPdf(pages, "The Long Benchmark", "Bench");
    });
    return path;
}

const QString &oneParagraphPdfPath()
{
    static const QString path = keptBook(QStringLiteral("one-paragraph-v1.pdf"), [] {
        BenchProse prose;
        QList<QStringList> pages;
        // Declared outside the page loop, unlike in the large PDF: the words left at the foot of
        // one page open the next, which keeps the paragraph running across pages.
        QString text;
        for (int p = 0; p < kLargePdfPages; ++p) {
            QStringList lines;
            while (lines.size() < 40) {
                // Filling up to 120 characters, more than the 90 a line can take, keeps the last
                // line of a page as full as the others. The cut below relies on a space within the
                // first 91 characters.
                while (text.size() < 120)
                    text += (text.isEmpty() ? "" : " ") + prose.sentence();
                const qsizetype cut = text.lastIndexOf(u' ', 90);
                lines.append(text.left(cut));
                text = text.mid(cut + 1);
            }
            pages.append(lines);
        }
        return buildQtPdf(pages, "One Paragraph", "Bench");
    });
    return path;
}

void runTool(benchmark::State &state, const QString &program, const QStringList &args, const char *package)
{
    // Checked before the loop, so that a missing converter is reported as skipped with its package
    // name and not as a failed run.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 is not installed (apt-get install %2)").arg(program, package)));
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(program, args);
        // The limit is ten minutes. waitForFinished also returns false when the program could not
        // be started, so that case ends here too. The time measured includes starting the process.
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError())));
            return;
        }
    }
}

namespace {

// One import on this thread's event loop. The scratch directory and the application database (with its
// schema) are made before and removed after the timed part: the import runs against a database the
// application opened long before, and removing the files it stored is no part of it.
class MeasuredImport
{
public:
    // The comma expression sets the storage root before m_db is constructed; only its right side,
    // the database path, reaches the constructor.
    explicit MeasuredImport(const QString &dataDir)
        : m_db((BookStorage::setRootForTests(dataDir + "/books"), dataDir + "/" + AppDatabase::fileName()))
    {
        // Waiting for a first statement to be answered keeps the opening of the database out of
        // the timed import.
        awaitTask(m_db.execute("SELECT 1"));
    }
    // Waits for the close, so the folder can be removed as soon as the object is gone.
    ~MeasuredImport() { awaitTask(m_db.close()); }

    // `busyMs` gets the longest gap between two turns of the loop.
    Book run(const QString &path, double &busyMs)
    {
        LocalBookImporter importer(m_db);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        // Each tick records the time since the one before. An idle loop shows about 1 ms; work
        // that holds this thread for 40 ms delays the next tick and shows as about 40.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        tick.start();
        TaskOutcome<Book> outcome = awaitTask(importer.import(ImportFile::fromPath(path), {}, {}), 600000);
        // Counts the stretch from the last tick to the end, which no tick saw: with the last tick
        // at 2 ms and the end at 40 ms, it adds a gap of 38 ms.
        worst = std::max(worst, clock.nsecsElapsed() - last);
        // Nanoseconds to milliseconds. The caller's value is only ever raised, so over several
        // iterations it ends as the worst of them.
        busyMs = std::max(busyMs, worst / 1e6);
        if (!outcome.ok())
            throw std::runtime_error("import failed");
        return *outcome.value;
    }

    // The import alone, as the application runs it: nothing else on the loop.
    bool importOnly(const QString &path)
    {
        LocalBookImporter importer(m_db);
        return awaitTask(importer.import(ImportFile::fromPath(path), {}, {}), 600000).ok();
    }

private:
    AppDatabase m_db;
};

void rawSql(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to sqlite and must be released with sqlite3_free, so it is copied
        // first; throwing before that would leak it.
        const std::string text = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// The floor's file writes. Durable: each file's device write is started as it is written and every file and
// the folder are synced at the end, the plain way to a result a crash cannot lose (the import syncs the same
// files, several at once). Not durable: plain writes left to the page cache.
class FloorFiles
{
public:
    explicit FloorFiles(bool durable) : m_durable(durable) {}
    void write(const QString &path, const QByteArray &bytes)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot write " + path.toStdString());
        qsizetype done = 0;
        // write() may take only part of the bytes, so it is repeated from where it stopped. An
        // error leaves the loop, and the size check comes after close() so that the descriptor is
        // not leaked. Empty input skips the loop and leaves an empty file.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        // A length of 0 means up to the end of the file. This only starts the writing and waits
        // for nothing; the guarantee comes from fsync in finish(), which then has less left to
        // wait for.
        if (m_durable)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
        if (done != bytes.size())
            throw std::runtime_error("cannot write " + path.toStdString());
        if (m_durable)
            m_written.push_back(name);
    }
    void finish(const QString &dir)
    {
        if (!m_durable)
            return;
        // The folder goes last: its sync makes the new names durable, after the contents they
        // point to.
        m_written.push_back(QFile::encodeName(dir));
        for (const QByteArray &name : m_written) {
            // A read-only descriptor is enough for fsync, and a folder cannot be opened for
            // writing.
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!synced)
                throw std::runtime_error("cannot sync " + name.toStdString());
        }
    }

private:
    bool m_durable;
    std::vector<QByteArray> m_written;
};

// The least an import does for the same result: durable, the book's bytes copied in and fingerprinted, the
// parse, the section texts and pictures with plain writes, the files and the folder synced, the same rows in
// one raw transaction. Not durable (reported beside it): the parse of the picked file, the writes left to the
// page cache and no fingerprint, as the floor was before; the import's copy, fingerprint and syncs all counted
// against it then.
int importFloor(const QString &path, bool pdf, const QString &dir, bool durable)
{
    FloorFiles files(durable);
    QString parsed = path;
    qint64 bookSize = 0;
    QByteArray sha;
    if (durable) {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        const QByteArray bookBytes = source.readAll();
        parsed = dir + (pdf ? QStringLiteral("/book.pdf") : QStringLiteral("/book.epub"));
        files.write(parsed, bookBytes);
        bookSize = bookBytes.size();
        sha = QCryptographicHash::hash(bookBytes, QCryptographicHash::Sha256).toHex();
    }
    // Reads the copy when durable and the picked file otherwise; bookSize and sha then stay 0 and
    // empty and go into the row like that.
    const LocalImportResult r = pdf ? parsePdfFile(parsed, "fallback") : parseEpubFile(parsed);
    QStringList titles;
    for (int i = 0; i < r.sections.size(); ++i) {
        const LocalImportSection &section = r.sections[i];
        QStringList lines;
        int picture = 0;
        for (const LocalImportBlock &block : section.blocks) {
            if (block.image) {
                // Named by section and by picture within it, both from 0: the second PNG of
                // section 4 becomes "4_1.png".
                const QString image = dir + QStringLiteral("/%1_%2.%3").arg(i).arg(picture++).arg(block.image->ext);
                files.write(image, block.image->bytes);
                // U+FFFC, the object replacement character, marks the line as a picture; the path
                // follows it.
                lines.append(QChar(0xFFFC) + image);
            } else if (block.text && !block.text->trimmed().isEmpty()) {
                lines.append(*block.text);
            }
        }
        // Written even when the section has no lines, so the number of text files equals the
        // number of section rows.
        files.write(dir + QStringLiteral("/%1.txt").arg(i), lines.join(u'\n').toUtf8());
        titles.append(section.title);
    }
    files.finish(dir);
    sqlite3 *db = nullptr;
    sqlite3_open(qPrintable(dir + "/raw.sqlite"), &db);
    rawSql(db, "PRAGMA journal_mode=WAL");
    rawSql(db, "CREATE TABLE IF NOT EXISTS user_books (book_key TEXT PRIMARY KEY, title TEXT NOT NULL, author TEXT, "
               "format TEXT NOT NULL, section_count INTEGER, cover_url TEXT, source TEXT, origin TEXT, "
               "created_at INTEGER, file_size INTEGER, content_sha TEXT, text_rev TEXT)");
    rawSql(db, "CREATE TABLE IF NOT EXISTS book_sections (book_key TEXT NOT NULL, section_idx INTEGER NOT NULL, "
               "title TEXT NOT NULL, content_path TEXT NOT NULL, is_downloaded INTEGER, cached_at INTEGER, "
               "PRIMARY KEY (book_key, section_idx))");
    // One transaction for all rows, so there is one commit instead of one per insert. The book key
    // is fixed, so a second call on the same folder would collide with the primary key.
    rawSql(db, "BEGIN");
    sqlite3_stmt *book = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO user_books VALUES ('local-k', ?, ?, 'epub', ?, NULL, 'local', 'file', 0, "
                           "?, ?, '')", -1, &book, nullptr);
    const QByteArray title = r.title.toUtf8();
    const QByteArray author = r.author.value_or(QString()).toUtf8();
    // Indexes count the question marks, not the columns, from 1. SQLITE_TRANSIENT makes sqlite
    // take its own copy of the bytes.
    sqlite3_bind_text(book, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(book, 2, author.constData(), int(author.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(book, 3, int(r.sections.size()));
    sqlite3_bind_int64(book, 4, bookSize);
    sqlite3_bind_text(book, 5, sha.constData(), int(sha.size()), SQLITE_TRANSIENT);
    sqlite3_step(book);
    sqlite3_finalize(book);
    sqlite3_stmt *section = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO book_sections VALUES ('local-k', ?, ?, ?, 1, 0)", -1, &section, nullptr);
    for (int i = 0; i < titles.size(); ++i) {
        const QByteArray t = titles[i].toUtf8();
        const QByteArray p = QStringLiteral("local-k/sections/%1.txt").arg(i).toUtf8();
        sqlite3_bind_int(section, 1, i);
        sqlite3_bind_text(section, 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(section, 3, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        sqlite3_step(section);
        // A stepped statement must be reset before it can be bound again; the next pass then
        // overwrites all three values.
        sqlite3_reset(section);
    }
    // Statements are finalized before sqlite3_close, which refuses to close a connection that
    // still has some.
    sqlite3_finalize(section);
    rawSql(db, "COMMIT");
    sqlite3_close(db);
    return int(r.sections.size());
}

}  // namespace

void importBench(benchmark::State &state, const QString &path)
{
    double busyMs = 0;
    int sections = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that both objects can be destroyed inside the paused part and not at
        // the end of the scope, where the clock runs again.
        auto data = std::make_unique<QTemporaryDir>();
        auto import = std::make_unique<MeasuredImport>(data->path());
        state.ResumeTiming();
        sections = import->run(path, busyMs).sectionCount;
        state.PauseTiming();
        import.reset();
        // Only after the import object is gone: its destructor closes the database that lies in
        // this folder.
        data.reset();
        state.ResumeTiming();
    }
    state.counters["sections"] = sections;
    state.counters["ui_busy_max_ms"] = busyMs;
}

void floorBench(benchmark::State &state, const QString &path, bool pdf, bool durable)
{
    int sections = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        sections = importFloor(path, pdf, data->path(), durable);
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["sections"] = sections;
}

void prepareDataFolder(const QString &dataDir)
{
    // The constructor and destructor do all the work; the object is closed again at once.
    MeasuredImport opened(dataDir);
}

int importInThisProcess(const QString &path, const QString &dataDir)
{
    MeasuredImport opened(dataDir);
    // The result is settled first, then the destructor closes the database, so the caller gets the
    // status only after the close.
    return opened.importOnly(path) ? 0 : 1;
}

int runBookBenchmarks(int argc, char **argv, const std::vector<BenchMeasure> &measures)
{
    // Must come before the QGuiApplication below, which picks its platform plugin while it is
    // constructed. A variable set to nothing counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv, measures);
}
