/*
 * Keeps downloaded chapter texts, their AI-made companions and a meta.json per novel in
 * directories below one root, and trims that cache when it grows too large. init() has to set the
 * root first, because the path builders and file operations go through root(), which throws until
 * then. A typical operation builds and checks its path on the caller's thread, then hands copies
 * of the root and path to a StorageIo job and awaits it. Writers return a path relative to the
 * root; resolve() turns such a stored path back into an absolute one for reading and removal.
 * Eviction takes the root as an argument and runs on a thread of its own.
 */
#include "core/storage/chapter_storage.h"

#include "core/config/ordered_json.h"

#include "core/logging/log.h"
#include "core/storage/dir_listing.h"
#include "core/storage/storage_io.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QThread>
#include <coroutine>
#include <exception>
#include <memory>
#include <algorithm>

namespace {

// Empty means not set. There is no lock around it, so file jobs get a copy taken before they are
// queued instead of reading it from another thread.
QString g_chapterRoot;

// Parses the names that aiRelPathFor builds, so the two must change together. "12.ai.summary.txt"
// gives "12" as capture 1 and "summary" as capture 2; a plain chapter "12.txt" does not match. The
// kind may itself contain dots: "12.ai.a.b.txt" yields "a.b".
const QRegularExpression &aiFileName()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+)\.ai\.(.+)\.txt$)"));
    return pattern;
}

const QString kChaptersMarker = QStringLiteral("/chapters/");

// A novel directory name that is safe as one component below the root.
QString novelDir(const QString &novelKey)
{
    // An empty name must not get through: joined to the root it would name the root itself, and
    // deleteNovel would then remove the whole cache.
    const QString dir = AppPaths::dirName(novelKey);
    if (dir.isEmpty())
        throw StorageError(StorageErrorKind::InvalidName, QStringLiteral("an empty novel key has no directory"));
    return dir;
}

// One novel directory as the eviction pass sees it.
struct NovelCacheEntry {
    QFileInfo dir;
    // Sum of the .txt files directly in the directory; meta.json is not counted.
    qint64 bytes = 0;
    // The newest access time among the counted files, so one recently read chapter keeps the whole
    // novel recent.
    QDateTime lastAccess;
};

} // namespace

QCoro::Task<> ChapterStorage::init()
{
    auto lookup = AppPaths::documents();
    const QString base = co_await lookup;
    // Assigned only after the await, so hasRoot() stays false and root() keeps throwing while the
    // lookup is pending.
    g_chapterRoot = base + QStringLiteral("/chapters");
    logLine(QStringLiteral("ChapterStorage"), QStringLiteral("base=") + g_chapterRoot);
}

bool ChapterStorage::hasRoot()
{
    return !g_chapterRoot.isEmpty();
}

QString ChapterStorage::root()
{
    if (g_chapterRoot.isEmpty())
        throw StorageError(StorageErrorKind::RootUnset, QStringLiteral("the chapter storage root is not set"));
    return g_chapterRoot;
}

void ChapterStorage::setRootForTests(const QString &root)
{
    g_chapterRoot = root;
}

QString ChapterStorage::aiDirName(const QString &novelKey)
{
    // Unlike novelDir, this keeps the key readable: "src:12/3" becomes "src_12_3". The two forms
    // can differ for one novel, which is why deleteNovel handles both.
    QString name = novelKey;
    // Only ":" is replaced in the stored form; path separators and a bare "." or ".." are replaced too, so
    // the name stays one directory below the root.
    for (QChar &c : name) {
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    // fill() keeps the length, so "." becomes "_" and ".." becomes "__".
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.fill(QLatin1Char('_'));
    if (name.isEmpty())
        throw StorageError(StorageErrorKind::InvalidName, QStringLiteral("an empty novel key has no directory"));
    return name;
}

QString ChapterStorage::relPathFor(const QString &novelKey, int index)
{
    return novelDir(novelKey) + QLatin1Char('/') + QString::number(index) + QStringLiteral(".txt");
}

QString ChapterStorage::pathFor(const QString &novelKey, int index)
{
    return root() + QLatin1Char('/') + relPathFor(novelKey, index);
}

QString ChapterStorage::metaPathFor(const QString &novelKey)
{
    return root() + QLatin1Char('/') + novelDir(novelKey) + QStringLiteral("/meta.json");
}

QString ChapterStorage::aiRelPathFor(const QString &novelKey, int index, const QString &kind)
{
    // The kind ends up inside a file name, where a separator would turn it into a subdirectory
    // that scanAiFilesIn and deleteAiFiles do not descend into.
    if (kind.isEmpty() || kind.contains(QLatin1Char('/')) || kind.contains(QLatin1Char('\\')))
        throw StorageError(StorageErrorKind::InvalidName, QStringLiteral("invalid AI kind \"%1\"").arg(kind));
    return aiDirName(novelKey) + QLatin1Char('/') + QString::number(index) + QStringLiteral(".ai.") + kind
           + QStringLiteral(".txt");
}

QString ChapterStorage::relativeOf(const QString &storedPath)
{
    // The last marker counts, so a base directory that itself contains "/chapters/" does no harm:
    // "/old/chapters/app/chapters/ab/3.txt" gives "ab/3.txt". A path without the marker is
    // returned unchanged.
    const int marker = storedPath.lastIndexOf(kChaptersMarker);
    return marker < 0 ? storedPath : storedPath.mid(marker + kChaptersMarker.size());
}

QString ChapterStorage::resolve(const QString &storedPath)
{
    if (storedPath.isEmpty())
        return storedPath;
    const QString base = root();
    const QString rest = relativeOf(storedPath);
    // "ab/3.txt" is placed below the root, while an absolute path without the marker stays as it
    // is and passes only if it already lies inside the root.
    const QString candidate = rest.startsWith(QLatin1Char('/')) ? rest : base + QLatin1Char('/') + rest;
    if (!AppPaths::isStrictlyInside(base, candidate))
        throw StorageError(StorageErrorKind::OutsideRoot,
                           QStringLiteral("stored chapter path \"%1\" leads outside %2").arg(storedPath, base));
    return QDir::cleanPath(candidate);
}

QCoro::Task<QString> ChapterStorage::write(const QString &novelKey, int index, const QString &body)
{
    // The root and the relative path are worked out before the job is queued, so an unset root or
    // an empty key fails without any file work.
    const QString base = root();
    const QString rel = relPathFor(novelKey, index);
    // The text is encoded on the storage thread, not the caller's.
    auto job = StorageIo::run([base, rel, body] {
        AppPaths::writeFileAtomically(AppPaths::confine(base, base + QLatin1Char('/') + rel), body.toUtf8());
    });
    co_await job;
    // The relative form stays valid when the base directory moves; resolve() completes it against
    // the current root.
    co_return rel;
}

QCoro::Task<QString> ChapterStorage::writeUnflushed(const QString &novelKey, int index, const QString &body)
{
    // Meant for a series of chapters: each file is written with WriteSync::Later, and one flush()
    // after the last makes them durable together. Until then the returned path must not be taken
    // as safely on disk.
    const QString base = root();
    const QString rel = relPathFor(novelKey, index);
    auto job = StorageIo::run([base, rel, body] {
        AppPaths::writeFileAtomically(AppPaths::confine(base, base + QLatin1Char('/') + rel), body.toUtf8(),
                                      AppPaths::WriteSync::Later);
    });
    co_await job;
    co_return rel;
}

QCoro::Task<> ChapterStorage::flush()
{
    const QString base = root();
    auto job = StorageIo::run([base] {
        // Ensures there is a directory to sync even when nothing has been written yet.
        QDir().mkpath(base);
        AppPaths::syncFileSystem(base);
    });
    co_await job;
}

QCoro::Task<std::optional<QString>> ChapterStorage::read(const QString &storedPath)
{
    // Tested before root(), so an empty path yields nothing even when the root is unset.
    if (storedPath.isEmpty())
        co_return std::nullopt;
    const QString base = root();
    const QString path = resolve(storedPath);
    auto reading = StorageIo::readTextBelow(base, path);
    co_return co_await reading;
}

std::optional<QString> ChapterStorage::readIfCached(const QString &storedPath)
{
    // Synchronous counterpart of read() for callers that cannot wait. An empty result does not
    // mean the file is missing: an unset root, a refused path and an uncached file look the same
    // here. Only read() tells them apart.
    if (storedPath.isEmpty() || !hasRoot())
        return std::nullopt;
    try {
        return StorageIo::readTextBelowIfCached(root(), resolve(storedPath));
    } catch (const StorageError &) {
        return std::nullopt;
    }
}

QCoro::Task<> ChapterStorage::remove(const QString &storedPath)
{
    if (storedPath.isEmpty())
        co_return;
    const QString base = root();
    const QString path = resolve(storedPath);
    auto job = StorageIo::run([base, path] {
        // Called for its check alone; the path it returns is not needed.
        AppPaths::confine(base, path);
        QFile file(path);
        // A path with no file behind it counts as already removed, so repeating a removal is no
        // error.
        if (QFileInfo(path).isFile() && !file.remove())
            throw StorageError(StorageErrorKind::Io,
                               QStringLiteral("cannot delete %1: %2").arg(path, file.errorString()));
    });
    co_await job;
}

QCoro::Task<> ChapterStorage::deleteNovel(const QString &novelKey)
{
    // Chapter texts live under the novelDir name and AI texts under the aiDirName one. Both names
    // are computed before the job starts, so an invalid key deletes nothing.
    QStringList names{novelDir(novelKey)};
    const QString ai = aiDirName(novelKey);
    if (ai != names.first())
        names << ai;
    const QString base = root();
    auto job = StorageIo::run([base, names] {
        for (const QString &name : names) {
            const QString path = base + QLatin1Char('/') + name;
            const QFileInfo info(path);
            // A link is never followed: deleting "its contents" would reach wherever it points.
            if (!info.isDir() || info.isSymLink() || !AppPaths::isConfined(base, path))
                continue;
            // The throw ends the loop, so a failure on the first directory leaves the second in
            // place.
            if (!QDir(path).removeRecursively())
                throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete directory %1").arg(path));
            logLine(QStringLiteral("ChapterStorage"), QStringLiteral("deleted novel dir: ") + name);
        }
    });
    co_await job;
}

QCoro::Task<> ChapterStorage::writeMeta(const QString &novelKey, const QJsonObject &meta)
{
    const QString base = root();
    const QString path = metaPathFor(novelKey);
    // meta.json keeps its members in this order (the toolkit's objects would sort them).
    static const QStringList order{QStringLiteral("novel_key"), QStringLiteral("total_chapters"), QStringLiteral("chapters"),
                                   QStringLiteral("last_updated"), QStringLiteral("idx"), QStringLiteral("title")};
    // The object is serialised here on the caller's thread, and the job carries only the bytes.
    // The write goes straight into the file, so an interrupted one can leave a partial document;
    // readMeta logs that and reports no metadata.
    auto job = StorageIo::run([base, path, bytes = OrderedJson::write(meta, order)] {
        AppPaths::writeFileInPlace(AppPaths::confine(base, path), bytes);
    });
    co_await job;
}

QCoro::Task<std::optional<QJsonObject>> ChapterStorage::readMeta(const QString &novelKey)
{
    const QString base = root();
    const QString path = metaPathFor(novelKey);
    auto job = StorageIo::run([base, path]() -> std::optional<QJsonObject> {
        // Outside the try block on purpose: a refused path reaches the caller as an exception,
        // whereas an unreadable or malformed file is only logged and read as absent.
        AppPaths::confine(base, path);
        if (!QFileInfo::exists(path))
            return std::nullopt;
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw StorageError(StorageErrorKind::Io, file.errorString());
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError)
                throw StorageError(StorageErrorKind::Io, error.errorString());
            // A document such as "[]" parses without error, so the type needs its own test;
            // object() would otherwise quietly give an empty object.
            if (!document.isObject())
                throw StorageError(StorageErrorKind::Io, QStringLiteral("meta.json is not a JSON object"));
            return document.object();
        } catch (const StorageError &error) {
            logLine(QStringLiteral("ChapterStorage"), QStringLiteral("readMeta error: ") + error.message());
        }
        return std::nullopt;
    });
    co_return co_await job;
}

QCoro::Task<QString> ChapterStorage::writeAi(const QString &novelKey, int index, const QString &kind,
                                             const QString &text)
{
    const QString base = root();
    const QString rel = aiRelPathFor(novelKey, index, kind);
    auto job = StorageIo::run([base, rel, bytes = text.toUtf8()] {
        AppPaths::writeFileAtomically(AppPaths::confine(base, base + QLatin1Char('/') + rel), bytes);
    });
    co_await job;
    co_return rel;
}

QMap<QString, ChapterStorage::AiTotals> ChapterStorage::scanAiFilesIn(const QString &base, const QString &novelKey)
{
    // Totals are grouped by kind: "1.ai.sum.txt" with 100 bytes and "2.ai.sum.txt" with 50 give
    // "sum" 150 bytes and 2 chapters. A missing directory gives an empty map. The function is
    // synchronous and uses no global state, so a job can call it with its own copy of the root.
    QMap<QString, AiTotals> totals;
    const QString dir = base + QLatin1Char('/') + aiDirName(novelKey);
    if (!QFileInfo(AppPaths::confine(base, dir)).isDir())
        return totals;
    // A folder that is there but cannot be listed fails the scan rather than reading as empty.
    listDirEntries(dir, [&](const DirEntry &entry) {
        if (entry.type != DirEntry::Type::file)
            return;
        const auto match = aiFileName().match(QFile::decodeName(entry.name));
        if (!match.hasMatch())
            return;
        // The first file of a kind inserts a zeroed entry, to which the sizes and counts are then
        // added.
        AiTotals &kind = totals[match.captured(2)];
        kind.bytes += entry.size;
        kind.chapters += 1;
    });
    return totals;
}

QCoro::Task<QMap<QString, ChapterStorage::AiTotals>> ChapterStorage::scanAiFiles(const QString &novelKey)
{
    const QString base = root();
    // Checked on the caller's thread: an invalid key fails the call.
    aiDirName(novelKey);
    auto job = StorageIo::run([base, novelKey] { return scanAiFilesIn(base, novelKey); });
    co_return co_await job;
}

QCoro::Task<> ChapterStorage::deleteAiFiles(const QString &novelKey, const QString &kind)
{
    const QString base = root();
    const QString dir = base + QLatin1Char('/') + aiDirName(novelKey);
    auto job = StorageIo::run([base, dir, kind] {
        if (!QFileInfo(AppPaths::confine(base, dir)).isDir())
            return;
        // The list is complete before the first deletion, so removing files cannot disturb the
        // iteration.
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            const auto match = aiFileName().match(entry.fileName());
            // The kind is compared as a whole, not as a prefix: deleting "sum" leaves
            // "1.ai.sum.v2.txt" alone.
            if (match.hasMatch() && match.captured(2) == kind)
                QFile::remove(entry.filePath()); // a failed deletion is ignored; a link is removed, not followed
        }
    });
    co_await job;
}

ChapterStorage::EvictionResult ChapterStorage::evict(const QString &root, const BeforeEvict &beforeEvict,
                                                     const std::atomic<bool> *cancel)
{
    // Measures every novel directory first, then deletes whole directories, least recently read
    // first, until the total fits. With a limit of 100 and directories of 60 (oldest), 50 and 30,
    // the total is 140; removing the first leaves 80 and the pass stops. It blocks and works from
    // its arguments alone, so it can run on any thread.
    const QString tag = QStringLiteral("[ChapterStorage] ");
    EvictionResult result;
    // Adds a line to the report when it returns true, so the caller has to return at once or the
    // line would appear twice. A null flag means the pass cannot be cancelled.
    const auto cancelled = [&] {
        if (!cancel || !cancel->load())
            return false;
        result.report += tag + QStringLiteral("eviction cancelled");
        return true;
    };
    if (!QFileInfo(root).isDir()) {
        result.report = tag + QStringLiteral("no cache dir");
        return result;
    }
    // Links are left alone: deleting one "whole" would reach outside the root.
    const QFileInfoList dirs =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    if (dirs.isEmpty()) {
        result.report = tag + QStringLiteral("cache empty");
        return result;
    }

    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QList<NovelCacheEntry> entries;
    qint64 total = 0;
    for (const QFileInfo &dir : dirs) {
        if (cancelled())
            return result;
        // Starting at the epoch gives a directory without countable files a valid time to sort by,
        // and it comes out as the oldest.
        NovelCacheEntry entry{dir, 0, epoch};
        const QFileInfoList files = QDir(dir.filePath())
                                        .entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                                                       QDir::NoSort);
        for (const QFileInfo &file : files) {
            // Reads the flag directly because cancelled() would add its report line here and again
            // at the next check.
            if (cancel && cancel->load())
                break; // reported by the check of the next directory
            // AI texts end in .txt as well, so they count toward the limit and their directories
            // are eviction candidates of their own.
            if (!file.filePath().endsWith(QLatin1String(".txt")))
                continue;
            const qint64 size = file.size();
            const QDateTime accessed = file.fileTime(QFileDevice::FileAccessTime);
            if (size < 0 || !accessed.isValid())
                continue;
            entry.bytes += size;
            if (accessed > entry.lastAccess)
                entry.lastAccess = accessed;
        }
        total += entry.bytes;
        entries << entry;
    }
    // Catches a cancellation during the last directory, which the check at the top of the loop no
    // longer sees; the total may be incomplete then.
    if (cancelled())
        return result;

    if (total <= kEvictionLimitBytes) {
        result.report = tag + QStringLiteral("cache OK: %1KB / %2KB").arg(total / 1024).arg(kEvictionLimitBytes / 1024);
        return result;
    }

    std::sort(entries.begin(), entries.end(),
              [](const NovelCacheEntry &a, const NovelCacheEntry &b) { return a.lastAccess < b.lastAccess; });
    qint64 running = total;
    for (const NovelCacheEntry &entry : std::as_const(entries)) {
        if (running <= kEvictionLimitBytes)
            break;
        if (cancelled())
            return result;
        const QString path = entry.dir.filePath();
        result.report += tag + QStringLiteral("evicting %1 (%2KB, last accessed %3)\n")
                                   .arg(path, QString::number(entry.bytes / 1024),
                                        entry.lastAccess.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        try {
            // Runs before the deletion, on the evicting thread, and receives the directory name
            // rather than the novel key. If it throws a std::exception, the directory is kept.
            if (beforeEvict)
                beforeEvict(entry.dir.fileName());
            if (!QDir(path).removeRecursively())
                throw StorageError(StorageErrorKind::Io, QStringLiteral("cannot delete %1").arg(path));
        } catch (const std::exception &error) {
            result.report += tag + QStringLiteral("evict error: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n');
            // The size is not subtracted after a failure, so the loop goes on to the next oldest
            // directory to make up for it. An exception not derived from std::exception leaves
            // evict() altogether.
            continue;
        }
        running -= entry.bytes;
        result.evictedDirs << entry.dir.fileName();
    }
    result.report += tag + QStringLiteral("after eviction: %1KB").arg(running / 1024);
    return result;
}

namespace {

// Runs the eviction pass on a thread of its own, started for this pass and ended with it, and resumes the
// awaiting coroutine on the caller's thread with the report.
class EvictionThread
{
public:
    EvictionThread(QString root, ChapterStorage::BeforeEvict beforeEvict)
        : m_root(std::move(root)), m_beforeEvict(std::move(beforeEvict)), m_state(std::make_shared<State>())
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The lambda holds its own reference to the state and copies of the inputs, so it does not
        // depend on the awaiter's lifetime.
        QThread *thread = QThread::create([state = m_state, root = m_root, beforeEvict = m_beforeEvict] {
            try {
                state->result = ChapterStorage::evict(root, beforeEvict);
            } catch (...) {
                // An exception leaving the thread function would end the program, so it is carried
                // over and rethrown in await_resume.
                state->error = std::current_exception();
            }
        });
        thread->setObjectName(QStringLiteral("chapter-eviction"));
        // The receiver lives on this thread, so the resumption is queued back here.
        QObject::connect(thread, &QThread::finished, thread, [thread, awaiting] {
            // Scheduled before the resumption, and without touching this object, because the
            // resumed coroutine may destroy the awaiter. The queued call needs a running event
            // loop on the caller's thread.
            thread->deleteLater();
            awaiting.resume();
        });
        thread->start(QThread::LowPriority);
    }
    ChapterStorage::EvictionResult await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        // Moves the result out, so it can be taken only once.
        return std::move(m_state->result);
    }

private:
    // Written by the eviction thread and read only after its finished signal, so no lock is
    // needed.
    struct State {
        ChapterStorage::EvictionResult result;
        std::exception_ptr error;
    };
    QString m_root;
    ChapterStorage::BeforeEvict m_beforeEvict;
    std::shared_ptr<State> m_state;
};

} // namespace

QCoro::Task<ChapterStorage::EvictionResult> ChapterStorage::evictInBackground(const QString &root,
                                                                              BeforeEvict beforeEvict)
{
    // Awaited operands are named: GCC 12 destroys temporaries of a co_await expression twice.
    EvictionThread thread(root, std::move(beforeEvict));
    co_return co_await thread;
}

QCoro::Task<QStringList> ChapterStorage::evictIfNeeded(BeforeEvict beforeEvict)
{
    // Without a root there is nothing to trim: the callback is not called and no directories are
    // reported.
    if (!hasRoot())
        co_return QStringList();
    auto pass = evictInBackground(g_chapterRoot, std::move(beforeEvict));
    const EvictionResult result = co_await pass;
    // The lines of the report already carry their "[ChapterStorage]" tag, so it is logged raw.
    logRaw(result.report);
    co_return result.evictedDirs;
}
