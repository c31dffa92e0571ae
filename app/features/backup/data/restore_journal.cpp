#include "features/backup/data/restore_journal.h"

#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/zip_stream_writer.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

QByteArray line(const char *kind, const QString &path, const QString &aside = {})
{
    QJsonObject o{{QString::fromLatin1(kind), path}};
    if (!aside.isEmpty())
        o.insert(QStringLiteral("to"), aside);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

void undo(const QList<QJsonObject> &changes)
{
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        const QJsonObject &c = changes[i];
        if (c.contains(QStringLiteral("f"))) {
            ::unlink(encoded(c.value(QStringLiteral("f")).toString()).constData());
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

} // namespace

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
      m_fd(std::exchange(other.m_fd, -1)), m_asideCount(other.m_asideCount), m_changes(std::move(other.m_changes))
{
}

RestoreJournal &RestoreJournal::operator=(RestoreJournal &&other) noexcept
{
    close();
    m_path = std::move(other.m_path);
    m_asideDir = std::move(other.m_asideDir);
    m_runId = std::move(other.m_runId);
    m_fd = std::exchange(other.m_fd, -1);
    m_asideCount = other.m_asideCount;
    m_changes = std::move(other.m_changes);
    return *this;
}

RestoreJournal::~RestoreJournal()
{
    close();
}

void RestoreJournal::close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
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
    m_changes.append({Change::aside, path, aside});
    return true;
}

bool RestoreJournal::writeEntry(BackupReader &reader, const QString &entryName, const QString &root, const QString &target)
{
    // A store's own directory is made on first use; a fresh installation may not have it yet.
    if (!QDir().mkpath(root))
        throw mapFileSystemFailure(lastSystemFailure(), entryName);
    const QString rel = QDir(root).relativeFilePath(target);
    QStringList parts = rel.split(QLatin1Char('/'));
    parts.removeLast();
    QString dir = root;
    for (const QString &part : parts) {
        dir += QLatin1Char('/') + part;
        struct stat st {};
        if (::lstat(encoded(dir).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false; // a link or a file where a directory should be: never followed
            continue;
        }
        record(line("d", dir));
        if (::mkdir(encoded(dir).constData(), 0755) != 0 && errno != EEXIST)
            throw mapFileSystemFailure(lastSystemFailure(), entryName);
        m_changes.append({Change::dir, dir, {}});
    }
    if (existsNoFollow(target))
        return false; // a link, or a file the caller keeps
    record(line("f", target));
    const int fd = ::open(encoded(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw mapFileSystemFailure(lastSystemFailure(), entryName);
    m_changes.append({Change::file, target, {}});
    try {
        reader.copyEntryTo(entryName, fd);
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
    return true;
}

void RestoreJournal::sync(const QStringList &roots)
{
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
    try {
        AppPaths::removeTree(m_asideDir);
    } catch (const std::exception &error) {
        logJournal(QStringLiteral("old copies not removed: ") + QString::fromUtf8(error.what()));
    }
    ::unlink(encoded(m_path).constData());
    m_changes.clear();
}

void RestoreJournal::rollBack()
{
    close();
    QList<QJsonObject> changes;
    for (const Change &c : std::as_const(m_changes)) {
        switch (c.kind) {
        case Change::aside: changes << QJsonObject{{"a", c.path}, {"to", c.asidePath}}; break;
        case Change::file: changes << QJsonObject{{"f", c.path}}; break;
        case Change::dir: changes << QJsonObject{{"d", c.path}}; break;
        }
    }
    undo(changes);
    try {
        AppPaths::removeTree(m_asideDir);
    } catch (const std::exception &) {
    }
    ::unlink(encoded(m_path).constData());
    m_changes.clear();
}

std::optional<QString> RestoreJournal::recover(const QString &dataDir, const std::function<bool(const QString &)> &committed)
{
    const QString path = journalPath(dataDir);
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString runId;
    QString asideDir;
    QList<QJsonObject> changes;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    for (const QByteArray &text : lines) {
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        if (o.isEmpty())
            continue; // the last line of a killed write may be cut short
        if (o.contains(QStringLiteral("run"))) {
            runId = o.value(QStringLiteral("run")).toString();
            asideDir = o.value(QStringLiteral("aside")).toString();
        } else {
            changes << o;
        }
    }
    // Only the journal's own directory of old copies is ever removed.
    const bool asideIsOurs = asideDir == dataDir + QStringLiteral("/.restore-") + runId && !runId.isEmpty();
    if (!runId.isEmpty() && committed(runId)) {
        logJournal(QStringLiteral("finishing the restore ") + runId + QStringLiteral(" that committed before the app ended"));
    } else {
        logJournal(QStringLiteral("undoing the restore ") + runId + QStringLiteral(" that ended before its commit"));
        undo(changes);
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
