#include "features/backup/data/restore_journal.h"

#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/domain/backup_manifest.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Written files start going to the device in the background each time this much has come together.
constexpr qint64 kFlushAheadBytes = 32ll << 20;

void logJournal(const QString &message)
{
    logLine(QStringLiteral("BackupRestore"), message);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool existsNoFollow(const QString &path)
{
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0;
}

// A path as a JSON string; the common path without quotes, backslashes or control characters costs no JSON
// document.
QByteArray jsonPath(const QString &path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate())
            return jsonValueText(path);
    }
    return '"' + path.toUtf8() + '"';
}

QByteArray line(const char *kind, const QString &path, const QString &aside = {})
{
    QByteArray out = QByteArray("{\"") + kind + "\":" + jsonPath(path);
    if (!aside.isEmpty())
        out += ",\"to\":" + jsonPath(aside);
    return out + "}\n";
}

// Undoes the changes a journal lists, the last first. A file the run meant to create but found made by
// someone else ("kept" after its "f") is left alone.
void undo(const QByteArray &journal)
{
    QSet<QString> kept;
    qsizetype end = journal.size();
    while (end > 0) {
        qsizetype start = journal.lastIndexOf('\n', end - 1);
        const QByteArrayView text = QByteArrayView(journal).sliced(start + 1, end - start - 1);
        end = start < 0 ? 0 : start;
        const QJsonObject c = QJsonDocument::fromJson(text.toByteArray()).object();
        if (c.isEmpty())
            continue; // the last line of a killed write may be cut short
        if (c.contains(QStringLiteral("kept"))) {
            kept.insert(c.value(QStringLiteral("kept")).toString());
        } else if (c.contains(QStringLiteral("f"))) {
            const QString file = c.value(QStringLiteral("f")).toString();
            if (!kept.remove(file))
                ::unlink(encoded(file).constData());
        } else if (c.contains(QStringLiteral("d"))) {
            ::rmdir(encoded(c.value(QStringLiteral("d")).toString()).constData());
        } else if (c.contains(QStringLiteral("a"))) {
            const QString original = c.value(QStringLiteral("a")).toString();
            const QString aside = c.value(QStringLiteral("to")).toString();
            if (existsNoFollow(aside)) {
                if (existsNoFollow(original))
                    AppPaths::removeTree(original);
                std::rename(encoded(aside).constData(), encoded(original).constData());
            }
        }
    }
}

QByteArray readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// A flush of the file system running on a thread of its own while the restore goes on writing.
struct FlushAhead
{
    std::thread thread;
    std::atomic<bool> done{false};
};

QString RestoreJournal::journalPath(const QString &dataDir)
{
    return dataDir + QStringLiteral("/backup_restore.journal");
}

RestoreJournal RestoreJournal::begin(const QString &dataDir)
{
    RestoreJournal journal;
    journal.m_runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    journal.m_path = journalPath(dataDir);
    journal.m_asideDir = dataDir + QStringLiteral("/.restore-") + journal.m_runId;
    if (::mkdir(encoded(journal.m_asideDir).constData(), 0700) != 0)
        throw mapFileSystemFailure(lastSystemFailure(), QStringLiteral("creating ") + journal.m_asideDir);
    journal.m_fd = ::open(encoded(journal.m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (journal.m_fd < 0) {
        const FileSystemFailure failure = lastSystemFailure();
        ::rmdir(encoded(journal.m_asideDir).constData());
        throw mapFileSystemFailure(failure, QStringLiteral("creating ") + journal.m_path);
    }
    QJsonObject head{{QStringLiteral("run"), journal.m_runId}, {QStringLiteral("aside"), journal.m_asideDir}};
    journal.record(QJsonDocument(head).toJson(QJsonDocument::Compact) + '\n');
    return journal;
}

RestoreJournal::RestoreJournal(RestoreJournal &&other) noexcept
    : m_path(std::move(other.m_path)), m_asideDir(std::move(other.m_asideDir)), m_runId(std::move(other.m_runId)),
      m_fd(std::exchange(other.m_fd, -1)), m_asideCount(other.m_asideCount), m_knownDirs(std::move(other.m_knownDirs)),
      m_unflushed(other.m_unflushed), m_flushAhead(std::move(other.m_flushAhead))
{
}

RestoreJournal &RestoreJournal::operator=(RestoreJournal &&other) noexcept
{
    close();
    waitForFlushAhead();
    m_path = std::move(other.m_path);
    m_asideDir = std::move(other.m_asideDir);
    m_runId = std::move(other.m_runId);
    m_fd = std::exchange(other.m_fd, -1);
    m_asideCount = other.m_asideCount;
    m_knownDirs = std::move(other.m_knownDirs);
    m_unflushed = other.m_unflushed;
    m_flushAhead = std::move(other.m_flushAhead);
    return *this;
}

RestoreJournal::~RestoreJournal()
{
    close();
    waitForFlushAhead();
}

void RestoreJournal::close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void RestoreJournal::waitForFlushAhead()
{
    if (m_flushAhead && m_flushAhead->thread.joinable())
        m_flushAhead->thread.join();
    m_flushAhead.reset();
}

void RestoreJournal::flushAhead(const QString &root, qint64 bytes)
{
    m_unflushed += bytes;
    if (m_unflushed < kFlushAheadBytes || (m_flushAhead && !m_flushAhead->done))
        return;
    waitForFlushAhead();
    m_unflushed = 0;
    auto flush = std::make_shared<FlushAhead>();
    // A failure here is the final flush's to report.
    flush->thread = std::thread([flush = flush.get(), root] {
        try {
            AppPaths::syncFileSystem(root);
        } catch (...) {
        }
        flush->done = true;
    });
    m_flushAhead = std::move(flush);
}

// Written with one system call before the change it describes: a killed process leaves the line in the page
// cache, so the next start sees every change that may have happened.
void RestoreJournal::record(const QByteArray &text)
{
    const char *p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw mapFileSystemFailure(lastSystemFailure(), m_path);
        }
        p += n;
        left -= n;
    }
}

bool RestoreJournal::moveAside(const QString &path)
{
    if (!existsNoFollow(path))
        return false;
    const QString aside = m_asideDir + QLatin1Char('/') + QString::number(++m_asideCount);
    record(line("a", path, aside));
    if (std::rename(encoded(path).constData(), encoded(aside).constData()) != 0)
        throw mapFileSystemFailure(lastSystemFailure(), QStringLiteral("moving ") + path);
    // A directory that went aside is no longer known here, nor anything below it.
    if (m_knownDirs.remove(path)) {
        const QString below = path + QLatin1Char('/');
        m_knownDirs.removeIf([&below](const QString &dir) { return dir.startsWith(below); });
    }
    return true;
}

bool RestoreJournal::writeFile(const QString &entryName, const QString &root, const QString &target, Existing existing, qint64 size,
                               const std::function<void(int fd)> &fill)
{
    // A store's own directory is made on first use; a fresh installation may not have it yet.
    if (!m_knownDirs.contains(root)) {
        if (!QDir().mkpath(root))
            throw mapFileSystemFailure(lastSystemFailure(), entryName);
        m_knownDirs.insert(root);
    }
    const QString rel = target.startsWith(root + QLatin1Char('/')) ? target.mid(root.size() + 1) : QDir(root).relativeFilePath(target);
    QString dir = root;
    for (qsizetype from = 0, slash = rel.indexOf(QLatin1Char('/')); slash >= 0; from = slash + 1, slash = rel.indexOf(QLatin1Char('/'), from)) {
        dir += QLatin1Char('/');
        dir += QStringView(rel).sliced(from, slash - from);
        if (m_knownDirs.contains(dir))
            continue;
        struct stat st {};
        if (::lstat(encoded(dir).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false; // a link or a file where a directory should be: never followed
            m_knownDirs.insert(dir);
            continue;
        }
        record(line("d", dir));
        if (::mkdir(encoded(dir).constData(), 0755) != 0 && errno != EEXIST)
            throw mapFileSystemFailure(lastSystemFailure(), entryName);
        m_knownDirs.insert(dir);
    }
    if (existsNoFollow(target)) {
        if (existing == Existing::keep)
            return false; // a link, or a file the caller keeps
        moveAside(target);
    }
    record(line("f", target));
    const int fd = ::open(encoded(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const FileSystemFailure failure = lastSystemFailure();
        // Made by someone else since it was looked at: not this run's to undo.
        if (failure.code == EEXIST)
            record(line("kept", target));
        throw mapFileSystemFailure(failure, entryName);
    }
    try {
        fill(fd);
    } catch (const FileSystemFailure &failure) {
        ::close(fd);
        ::unlink(encoded(target).constData());
        throw mapFileSystemFailure(failure, entryName);
    } catch (...) {
        ::close(fd);
        ::unlink(encoded(target).constData());
        throw;
    }
    if (::close(fd) != 0) {
        const FileSystemFailure failure = lastSystemFailure();
        ::unlink(encoded(target).constData());
        throw mapFileSystemFailure(failure, entryName);
    }
    flushAhead(root, size);
    return true;
}

bool RestoreJournal::writeEntry(BackupReader::Entry &entry, const QString &root, const QString &target, Existing existing)
{
    return writeFile(entry.name(), root, target, existing, entry.size(), [&entry](int fd) { entry.copyTo(fd); });
}

bool RestoreJournal::writeBytes(const QString &name, const QString &root, const QString &target, const QByteArray &bytes)
{
    return writeFile(name, root, target, Existing::keep, bytes.size(), [&bytes](int fd) {
        for (qint64 done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw lastSystemFailure();
            }
            done += n;
        }
    });
}

void RestoreJournal::sync(const QStringList &roots)
{
    waitForFlushAhead();
    if (m_fd >= 0)
        ::fsync(m_fd);
    // One flush per file system: the stores usually share one, and each flush waits for all of its dirty data.
    QSet<dev_t> flushed;
    for (const QString &root : roots) {
        struct stat st {};
        if (root.isEmpty() || ::stat(encoded(root).constData(), &st) != 0 || flushed.contains(st.st_dev))
            continue;
        flushed.insert(st.st_dev);
        try {
            AppPaths::syncFileSystem(root);
        } catch (const std::exception &error) {
            throw BackupException(BackupErrorKind::io, QString::fromUtf8(error.what()));
        }
    }
}

void RestoreJournal::finishCommitted()
{
    close();
    waitForFlushAhead();
    try {
        AppPaths::removeTree(m_asideDir);
    } catch (const std::exception &error) {
        logJournal(QStringLiteral("old copies not removed: ") + QString::fromUtf8(error.what()));
    }
    ::unlink(encoded(m_path).constData());
    m_knownDirs.clear();
}

void RestoreJournal::rollBack()
{
    close();
    waitForFlushAhead();
    if (!m_path.isEmpty())
        undo(readJournal(m_path));
    try {
        AppPaths::removeTree(m_asideDir);
    } catch (const std::exception &) {
    }
    ::unlink(encoded(m_path).constData());
    m_knownDirs.clear();
}

std::optional<QString> RestoreJournal::recover(const QString &dataDir, const std::function<bool(const QString &)> &committed)
{
    const QString path = journalPath(dataDir);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QByteArray journal = readJournal(path);
    // The first line names the run and its directory of old copies.
    const QJsonObject head = QJsonDocument::fromJson(journal.left(journal.indexOf('\n'))).object();
    const QString runId = head.value(QStringLiteral("run")).toString();
    const QString asideDir = head.value(QStringLiteral("aside")).toString();
    // Only the journal's own directory of old copies is ever removed.
    const bool asideIsOurs = asideDir == dataDir + QStringLiteral("/.restore-") + runId && !runId.isEmpty();
    if (!runId.isEmpty() && committed(runId)) {
        logJournal(QStringLiteral("finishing the restore ") + runId + QStringLiteral(" that committed before the app ended"));
    } else {
        logJournal(QStringLiteral("undoing the restore ") + runId + QStringLiteral(" that ended before its commit"));
        undo(journal);
    }
    if (asideIsOurs) {
        try {
            AppPaths::removeTree(asideDir);
        } catch (const std::exception &) {
        }
    }
    ::unlink(encoded(path).constData());
    return runId;
}
