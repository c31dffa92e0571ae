#include "features/backup/data/restore_files.h"

#include "core/database/tables/generated/app_database_tables.h"
#include "core/logging/log.h"
#include "core/state/novel_key.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/custom_font.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_restore_service.h"
#include "features/backup/data/restore_rows.h"
#include "features/backup/data/restore_journal.h"
#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_tables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <vector>

namespace RestoreFiles {

namespace {

void logRestore(const QString &message)
{
    logLine(QStringLiteral("BackupRestore"), message);
}

bool isPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

using RestoreRows::eachRow;
using RestoreRows::emptyText;

// One name below a folder: no separator, nothing a path could climb by.
bool isPlainName(const QString &name)
{
    return isSafeRelativePath(name) && !name.contains(QLatin1Char('/'));
}

// The reader settings' background value: "file:<name>" names a picture of the background folder.
std::optional<QString> backgroundFileOf(const QJsonValue &value)
{
    const QString text = value.toString();
    if (!text.startsWith(QStringLiteral("file:")) || !isPlainName(text.mid(5)))
        return std::nullopt;
    return text.mid(5);
}

// A set of entry names held as their digests, sorted once filled: a few bytes for each of tens of thousands of
// chapter texts.
class EntrySet
{
public:
    void add(const QString &name) { m_keys.push_back(BackupEntryKey::of(name.toUtf8())); }
    void seal() { std::sort(m_keys.begin(), m_keys.end()); }
    bool contains(const QString &name) const { return std::binary_search(m_keys.begin(), m_keys.end(), BackupEntryKey::of(name.toUtf8())); }

private:
    std::vector<BackupEntryKey> m_keys;
};

RestoreSkips &skipsOf(Outcome &outcome, RestoreFileKind kind)
{
    return outcome.skipped[size_t(kind)];
}

bool isFatal(const BackupException &error)
{
    return error.kind() == BackupErrorKind::diskFull || error.kind() == BackupErrorKind::cancelled
        || error.kind() == BackupErrorKind::notAnArchive;
}

} // namespace

void reportOnUi(const BackupProgressCallback &callback, const BackupProgress &progress)
{
    if (!callback)
        return;
    QObject *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        callback(progress);
        return;
    }
    QMetaObject::invokeMethod(app, [callback, progress] { callback(progress); }, Qt::QueuedConnection);
}

QString chapterKey(const QString &novelKey, qint64 idx)
{
    return novelKey + QChar(0) + QString::number(idx);
}

References references(BackupReader &reader)
{
    References refs;
    eachRow<NovelLocal>(reader, QStringLiteral("novels"), [&](const NovelLocal &b) {
        refs.novels.insert(b.novelKey);
        // A device-local novel never comes back, nor what it names.
        if (b.novelKey.startsWith(QStringLiteral("local:")))
            return;
        if (!emptyText(b.customCoverPath))
            refs.covers.insert(*b.customCoverPath);
    });
    eachRow<NovelCastMemberLocal>(reader, QStringLiteral("novel_cast_members"), [&](const NovelCastMemberLocal &b) {
        if (!emptyText(b.portraitPath))
            refs.portraits.insert(*b.portraitPath);
    });
    eachRow<UserBookLocal>(reader, QStringLiteral("user_books"), [&](const UserBookLocal &b) {
        if (!b.bookKey.isEmpty())
            refs.bookDirs.insert(AppPaths::dirName(b.bookKey));
    });
    if (const std::optional<QJsonObject> prefs = reader.readJsonObject(BackupEntry::readerPrefs)) {
        if (const std::optional<QString> name = backgroundFileOf(prefs->value(QStringLiteral("bgImage"))))
            refs.backgrounds.insert(*name);
    }

    // A font family is its description ("<id>/meta.json") and the faces it lists; it comes back whole or not
    // at all, each face no larger than the description says (nor than any font the import takes).
    reader.forEachEntry({BackupFolder::fonts}, [&](BackupReader::Entry &entry) {
        const QString rel = entry.name().mid(6);
        const QStringList parts = rel.split(QLatin1Char('/'));
        if (parts.size() != 2 || parts[1] != QStringLiteral("meta.json") || !isPlainName(parts[0]))
            return;
        if (entry.size() > RestoreLimits::kMaxMetaBytes) {
            refs.brokenFonts.insert(rel, RestoreLimits::kMaxMetaBytes);
            return;
        }
        CustomFont font;
        try {
            const QJsonDocument doc = QJsonDocument::fromJson(entry.readAll(RestoreLimits::kMaxMetaBytes));
            font = CustomFont::fromJson(doc.object());
        } catch (const std::invalid_argument &error) {
            logRestore(QStringLiteral("font ") + entry.name() + QStringLiteral(" skipped: ") + QString::fromUtf8(error.what()));
            return;
        }
        if (font.id != parts[0] || font.faces.isEmpty())
            return;
        QHash<QString, qint64> files{{rel, RestoreLimits::kMaxMetaBytes}};
        bool whole = true;
        for (const CustomFontFace &face : std::as_const(font.faces)) {
            if (!isPlainName(face.file)) {
                whole = false;
                continue;
            }
            const QString faceRel = parts[0] + QLatin1Char('/') + face.file;
            const qint64 limit = face.bytes > 0 ? std::min(face.bytes, RestoreLimits::kMaxFontBytes) : RestoreLimits::kMaxFontBytes;
            files.insert(faceRel, limit);
            const QString faceEntry = QStringLiteral("fonts/") + faceRel;
            if (!reader.hasEntry(faceEntry) || reader.entrySize(faceEntry) > limit)
                whole = false;
        }
        (whole ? refs.fonts : refs.brokenFonts).insert(files);
    });
    return refs;
}

struct Plan::Data
{
    EntrySet write;    // chapter texts to write
    EntrySet keep;     // chapter texts a row names whose local text stays
    EntrySet metas;    // meta files to write
    qint64 chapterTotal = 0;
    qint64 bookTotal = 0;
};

Plan::Plan(BackupReader &reader, const References &refs, const Request &request)
    : d(std::make_unique<Data>()), m_refs(refs), m_request(request)
{
    const BackupRoots &roots = request.roots;
    // A chapter's novel must be one that the restore brings or the library keeps (a replace keeps the device-local
    // novels, which never come back from an archive).
    QSet<QString> novelsKept = refs.novels;
    // What is on disk once the run has begun: a replace moves the texts of every other novel here aside first.
    QSet<QString> cleared;
    for (const QString &key : request.existingNovels) {
        if (request.mode == BackupRestoreMode::merge || isLocalNovel(key))
            novelsKept.insert(key);
        else
            cleared.insert(key);
    }
    QSet<QString> novelsWithTexts;
    const auto presentInRun = [&](const QString &key, const QString &path) { return !cleared.contains(key) && isPresent(path); };
    if (!roots.chapters.isEmpty()) {
        reader.readNdjson(backupTableSpec(QStringLiteral("chapters")).entryName, [&](const QJsonObject &row) {
            request.token.check();
            const QJsonValue keyValue = row.value(QStringLiteral("novelKey"));
            const QJsonValue idxValue = row.value(QStringLiteral("idx"));
            if (!keyValue.isString() || !idxValue.isDouble())
                return;
            const QString key = keyValue.toString();
            const qint64 idx = idxValue.toInteger();
            const QString entry = BackupEntry::chapterText(key, idx);
            if (!reader.hasEntry(entry) || !novelsKept.contains(key))
                return;
            const QString rel = AppPaths::dirName(key) + QLatin1Char('/') + QString::number(idx) + QStringLiteral(".txt");
            // A merge keeps a text already downloaded here, and a device-local novel's texts are only filled in
            // where they are missing (its rows never come back).
            if (request.keepChapters.contains(chapterKey(key, idx)) || !isSafeRelativePath(rel)
                || (key.startsWith(QStringLiteral("local:")) && presentInRun(key, roots.chapters + QLatin1Char('/') + rel))) {
                d->keep.add(entry);
                return;
            }
            d->write.add(entry);
            ++d->chapterTotal;
            novelsWithTexts.insert(key);
            const qint64 size = reader.entrySize(entry);
            if (size <= RestoreLimits::kMaxChapterBytes)
                m_needed += size;
        }, &request.token);
        for (const QString &key : std::as_const(novelsWithTexts)) {
            const QString meta = BackupEntry::chapterMeta(key);
            const qint64 size = reader.entrySize(meta);
            if (reader.hasEntry(meta) && size <= RestoreLimits::kMaxMetaBytes
                && !presentInRun(key, roots.chapters + QLatin1Char('/') + AppPaths::dirName(key) + QStringLiteral("/meta.json"))) {
                d->metas.add(meta);
                m_needed += size;
            }
        }
    }
    d->write.seal();
    d->keep.seal();
    d->metas.seal();
    if (!roots.books.isEmpty()) {
        QStringList folders;
        for (const QString &dir : refs.bookDirs)
            folders << QStringLiteral("books/") + dir + QLatin1Char('/');
        m_needed += reader.bytesInFolders(folders);
        d->bookTotal = reader.entriesInFolders(folders);
    }
    const auto named = [&](const QString &prefix, const QString &root, const QSet<QString> &paths, qint64 limit) {
        if (root.isEmpty())
            return;
        for (const QString &path : paths) {
            const qint64 size = reader.entrySize(prefix + path);
            if (size <= limit)
                m_needed += size;
        }
    };
    named(QStringLiteral("covers/"), roots.covers, refs.covers, RestoreLimits::kMaxImageBytes);
    named(QStringLiteral("portraits/"), roots.portraits, refs.portraits, RestoreLimits::kMaxImageBytes);
    named(QStringLiteral("backgrounds/"), roots.backgrounds, refs.backgrounds, RestoreLimits::kMaxImageBytes);
    if (!roots.fonts.isEmpty()) {
        for (auto it = refs.fonts.constBegin(); it != refs.fonts.constEnd(); ++it)
            m_needed += reader.entrySize(QStringLiteral("fonts/") + it.key());
    }
}

Plan::~Plan() = default;

Outcome Plan::run(BackupReader &reader, RestoreJournal &journal)
{
    Outcome outcome;
    const BackupRoots &roots = m_request.roots;
    const BackupCancelToken &token = m_request.token;
    token.check();
    if (m_request.mode == BackupRestoreMode::replace && !roots.chapters.isEmpty()) {
        for (const QString &key : m_request.existingNovels) {
            if (isLocalNovel(key))
                continue;
            journal.moveAside(roots.chapters + QLatin1Char('/') + AppPaths::dirName(key));
            journal.moveAside(roots.chapters + QLatin1Char('/') + ChapterStorage::aiDirName(key));
        }
    }
    if (roots.books.isEmpty())
        logRestore(QStringLiteral("book storage not ready; skipping book files"));

    qint64 chaptersDone = 0;
    qint64 booksDone = 0;
    // Writes one entry; false when something already there is kept. Failures other than the fatal ones are
    // logged and counted for the entry's kind.
    const auto write = [&](BackupReader::Entry &entry, const QString &root, const QString &target, RestoreFileKind kind,
                           RestoreJournal::Existing existing = RestoreJournal::Existing::keep) {
        try {
            return journal.writeEntry(entry, root, target, existing);
        } catch (const BackupException &error) {
            // A full disk ends the restore while chapters and books are written; a picture or a font that
            // does not fit is left out like any other that cannot be written.
            const bool pictureOrFont = kind == RestoreFileKind::picture || kind == RestoreFileKind::font;
            if (isFatal(error) && !(pictureOrFont && error.kind() == BackupErrorKind::diskFull))
                throw;
            // Chapter texts: "skipped <entry>: <error>"; book files have their own line, pictures and fonts share
            // the image line.
            if (kind == RestoreFileKind::chapter)
                logRestore(QStringLiteral("skipped ") + entry.name() + QStringLiteral(": ") + error.toString());
            else
                logRestore((kind == RestoreFileKind::bookFile ? QStringLiteral("book file ") : QStringLiteral("image ")) + entry.name()
                           + QStringLiteral(" skipped: ") + error.toString());
            ++skipsOf(outcome, kind).notCopied;
            if (kind == RestoreFileKind::chapter || kind == RestoreFileKind::bookFile)
                ++outcome.skippedFiles;
            return false;
        }
    };
    const auto tooLarge = [&](BackupReader::Entry &entry, qint64 limit, RestoreFileKind kind) {
        if (entry.size() <= limit)
            return false;
        logRestore(QStringLiteral("skipped %1: %2 bytes, over the limit of %3").arg(entry.name()).arg(entry.size()).arg(limit));
        ++skipsOf(outcome, kind).tooLarge;
        return true;
    };

    reader.forEachEntry({BackupFolder::chapters, BackupFolder::books, BackupFolder::covers, BackupFolder::portraits,
                         BackupFolder::backgrounds, BackupFolder::fonts},
                        [&](BackupReader::Entry &entry) {
        token.check();
        const QString &name = entry.name();
        const BackupFolder folder = BackupReader::folderOf(name.toUtf8());
        if (folder == BackupFolder::chapters) {
            if (roots.chapters.isEmpty())
                return;
            if (d->write.contains(name)) {
                // "chapters/<key>/<idx>.txt", the key as stored (it may hold anything but its last part).
                const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
                const QString key = name.mid(9, slash - 9);
                const QString file = name.mid(slash + 1);
                const QString target = roots.chapters + QLatin1Char('/') + AppPaths::dirName(key) + QLatin1Char('/') + file;
                if (!tooLarge(entry, RestoreLimits::kMaxChapterBytes, RestoreFileKind::chapter)
                    && write(entry, roots.chapters, target, RestoreFileKind::chapter, RestoreJournal::Existing::moveAside))
                    ++outcome.chapterFiles;
                ++chaptersDone;
                if (chaptersDone % 25 == 0 || chaptersDone == d->chapterTotal)
                    reportOnUi(m_request.report, BackupProgress{BackupStage::copyingFiles, chaptersDone, d->chapterTotal, key});
            } else if (d->metas.contains(name)) {
                const QString key = name.mid(9, name.size() - 9 - 10);
                const QString target = roots.chapters + QLatin1Char('/') + AppPaths::dirName(key) + QStringLiteral("/meta.json");
                try {
                    journal.writeEntry(entry, roots.chapters, target);
                } catch (const BackupException &error) {
                    if (error.kind() == BackupErrorKind::cancelled || error.kind() == BackupErrorKind::notAnArchive)
                        throw;
                    logRestore(QStringLiteral("meta for ") + key + QStringLiteral(" skipped: ") + error.toString());
                }
            } else if (!d->keep.contains(name) && !name.endsWith(QStringLiteral("/meta.json"))) {
                ++skipsOf(outcome, RestoreFileKind::chapter).unused;
            }
            return;
        }
        if (folder == BackupFolder::books) {
            const QString rel = name.mid(6);
            if (roots.books.isEmpty() || !isSafeRelativePath(rel))
                return;
            if (!m_refs.bookDirs.contains(rel.section(QLatin1Char('/'), 0, 0))) {
                ++skipsOf(outcome, RestoreFileKind::bookFile).unused;
                return;
            }
            const QString target = roots.books + QLatin1Char('/') + rel;
            if (!isPresent(target) && !tooLarge(entry, RestoreLimits::kMaxBookFileBytes, RestoreFileKind::bookFile))
                write(entry, roots.books, target, RestoreFileKind::bookFile);
            ++booksDone;
            if (booksDone % 25 == 0 || booksDone == d->bookTotal)
                reportOnUi(m_request.report, BackupProgress{BackupStage::copyingFiles, booksDone, d->bookTotal, {}});
            return;
        }
        if (folder == BackupFolder::fonts) {
            const QString rel = name.mid(6);
            if (roots.fonts.isEmpty() || !isSafeRelativePath(rel))
                return;
            const auto named = m_refs.fonts.constFind(rel);
            if (named == m_refs.fonts.constEnd()) {
                const auto broken = m_refs.brokenFonts.constFind(rel);
                if (broken == m_refs.brokenFonts.constEnd() || !tooLarge(entry, *broken, RestoreFileKind::font))
                    ++skipsOf(outcome, RestoreFileKind::font).unused;
                return;
            }
            const QString target = roots.fonts + QLatin1Char('/') + rel;
            if (!isPresent(target) && !tooLarge(entry, *named, RestoreFileKind::font))
                write(entry, roots.fonts, target, RestoreFileKind::font);
            return;
        }
        // Covers, portraits and backgrounds: the pictures rows name.
        const QString prefix = name.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
        const QString rel = name.mid(prefix.size());
        const QString &root = folder == BackupFolder::covers ? roots.covers : folder == BackupFolder::portraits ? roots.portraits : roots.backgrounds;
        const QSet<QString> &paths = folder == BackupFolder::covers ? m_refs.covers : folder == BackupFolder::portraits ? m_refs.portraits : m_refs.backgrounds;
        if (root.isEmpty() || !isSafeRelativePath(rel))
            return;
        if (!paths.contains(rel)) {
            ++skipsOf(outcome, RestoreFileKind::picture).unused;
            return;
        }
        const QString target = root + QLatin1Char('/') + rel;
        if (!isPresent(target) && !tooLarge(entry, RestoreLimits::kMaxImageBytes, RestoreFileKind::picture))
            write(entry, root, target, RestoreFileKind::picture);
    }, &token);
    return outcome;
}

} // namespace RestoreFiles
