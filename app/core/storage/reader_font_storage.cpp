/*
 * Keeps each font family as a directory whose meta.json decides whether the family counts. The
 * public methods build and check paths from the shared root on the calling thread, then hand
 * StorageIo a job that holds copies of them, so no job reads g_fontRoot. That root has to be set
 * by `init` or `setRootForTests` first, since `root` throws while it is empty. `save` and
 * `writeMeta` share one writer for the description, and `list` reads it back, dropping families
 * that fail its checks.
 */
#include "core/storage/reader_font_storage.h"

#include "core/config/ordered_json.h"
#include "core/logging/log.h"
#include "core/storage/storage_io.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>

namespace {

const QString kFontTag = QStringLiteral("ReaderFontStorage");
// Empty means not set. It is read and written without a lock, so it belongs to the calling thread;
// jobs get a copy.
QString g_fontRoot;

QString familyPath(const QString &base, const QString &id)
{
    return base + QLatin1Char('/') + AppPaths::requireFileName(id, "font id");
}

// Both names are checked separately, so neither can bring a separator of its own: base "/r", id
// "ab" and file "0.ttf" give "/r/ab/0.ttf".
QString facePath(const QString &base, const QString &id, const QString &file)
{
    return familyPath(base, id) + QLatin1Char('/') + AppPaths::requireFileName(file, "font file name");
}

// Runs on the storage thread, inside the jobs of `save` and `writeMeta`.
void writeMetaIn(const QString &base, const CustomFont &font)
{
    const QString dir = AppPaths::confine(base, familyPath(base, font.id));
    // Checked when the job runs, not when it is queued: a `remove` queued earlier may have deleted
    // the family, and the write then fails with Io.
    if (!QFileInfo(dir).isDir())
        throw StorageError(StorageErrorKind::Io, QStringLiteral("no font directory %1").arg(dir));
    // The description keeps its members in their documented order, the faces' members too.
    static const QStringList order{QStringLiteral("id"),     QStringLiteral("family"),  QStringLiteral("displayName"),
                                   QStringLiteral("addedAt"), QStringLiteral("faces"),   QStringLiteral("scripts"),
                                   QStringLiteral("file"),   QStringLiteral("weight"),  QStringLiteral("italic"),
                                   QStringLiteral("variable"), QStringLiteral("bytes")};
    AppPaths::writeFileAtomically(dir + QStringLiteral("/meta.json"), OrderedJson::write(font.toJson(), order));
}

// The family in `dir` when it is complete; nothing when it has no face or a face file is missing.
std::optional<CustomFont> readFamily(const QString &base, const QString &metaPath)
{
    QFile file(metaPath);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(StorageErrorKind::Io, file.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw StorageError(StorageErrorKind::Io, error.errorString());
    if (!document.isObject())
        throw StorageError(StorageErrorKind::Io, QStringLiteral("not a JSON object"));
    CustomFont font = CustomFont::fromJson(document.object());
    // A description without faces is readable but useless, so it gives nothing instead of an error
    // and `list` logs no line for it.
    if (font.faces.isEmpty())
        return std::nullopt;
    for (const CustomFontFace &face : std::as_const(font.faces)) {
        // The path uses the id and file names found in the JSON, not the directory's name. A bad
        // name throws here, so `list` reports the description as unreadable.
        const QString path = facePath(base, font.id, face.file);
        if (!AppPaths::isConfined(base, path) || !QFileInfo::exists(path))
            return std::nullopt;
    }
    return font;
}

} // namespace

QCoro::Task<> ReaderFontStorage::init()
{
    auto lookup = AppPaths::documents();
    const QString base = co_await lookup;
    // Set before the directory is made, so `hasRoot` is already true while the creation is still
    // queued, and stays true if it fails.
    g_fontRoot = base + QStringLiteral("/reader_fonts");
    auto create = StorageIo::run([root = g_fontRoot] {
        AppPaths::makeDirectory(root);
    });
    co_await create;
}

bool ReaderFontStorage::hasRoot()
{
    return !g_fontRoot.isEmpty();
}

QString ReaderFontStorage::root()
{
    if (g_fontRoot.isEmpty())
        throw StorageError(StorageErrorKind::RootUnset, QStringLiteral("the font storage root is not set"));
    return g_fontRoot;
}

void ReaderFontStorage::setRootForTests(const QString &root)
{
    g_fontRoot = root;
}

QString ReaderFontStorage::dirFor(const QString &id)
{
    return familyPath(root(), id);
}

// Unlike `pathFor`, takes a path of several segments, so the finished path is checked as a whole
// instead of name by name. The result is normalised: "ab/./0.ttf" comes back as "<root>/ab/0.ttf".
QString ReaderFontStorage::resolve(const QString &relativePath)
{
    const QString base = root();
    const QString path = base + QLatin1Char('/') + relativePath;
    if (!AppPaths::isStrictlyInside(base, path))
        throw StorageError(StorageErrorKind::OutsideRoot,
                           QStringLiteral("font path \"%1\" leads outside %2").arg(relativePath, base));
    return QDir::cleanPath(path);
}

QString ReaderFontStorage::pathFor(const QString &id, const QString &file)
{
    return facePath(root(), id, file);
}

QCoro::Task<> ReaderFontStorage::save(const CustomFont &font, const QStringList &sourceFiles)
{
    const QString base = root();
    const QString dir = dirFor(font.id);
    QStringList targets;
    for (qsizetype i = 0; i < sourceFiles.size(); ++i) {
        // Files pair with faces by position. With two faces and three files, i = 2 throws here,
        // before a job is queued, so nothing on disk has changed. Fewer files than faces pass this
        // check.
        if (i >= font.faces.size())
            throw StorageError(StorageErrorKind::InvalidName,
                               QStringLiteral("font %1 has more files than faces").arg(font.id));
        targets << pathFor(font.id, font.faces[i].file);
    }
    auto job = StorageIo::run([base, dir, font, sourceFiles, targets] {
        try {
            // Has to come before the directory is made, or a link in the path could have it
            // created outside the root.
            AppPaths::confine(base, dir);
            AppPaths::makeDirectory(dir);
            for (qsizetype i = 0; i < sourceFiles.size(); ++i)
                AppPaths::copyFile(sourceFiles[i], AppPaths::confine(base, targets[i]));
            writeMetaIn(base, font); // last: only a complete family has a description
        } catch (...) {
            // The clean-up checks again because the failure may be the confinement check itself; a
            // directory that leads outside must not be deleted.
            if (AppPaths::isConfined(base, dir))
                AppPaths::removeTree(dir);
            throw;
        }
    });
    co_await job;
}

QCoro::Task<> ReaderFontStorage::writeMeta(const CustomFont &font)
{
    const QString base = root();
    dirFor(font.id); // a bad id fails here, before any file work
    auto job = StorageIo::run([base, font] { writeMetaIn(base, font); });
    co_await job;
}

QCoro::Task<QList<CustomFont>> ReaderFontStorage::list()
{
    const QString base = root();
    auto job = StorageIo::run([base] {
        QList<CustomFont> fonts;
        if (!QFileInfo(base).isDir())
            return fonts;
        // NoDotAndDotDot matters here: "." and ".." would have no meta.json beside them and would
        // be swept as unfinished families, taking the root or its parent along.
        const QFileInfoList dirs =
            QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &dir : dirs) {
            const QString metaPath = dir.filePath() + QStringLiteral("/meta.json");
            if (!QFileInfo::exists(metaPath)) {
                logLine(kFontTag, QStringLiteral("sweeping unfinished ") + dir.filePath());
                AppPaths::removeTree(dir.filePath());
                continue;
            }
            // One bad description costs only its own family; the loop goes on with the next
            // directory.
            try {
                if (std::optional<CustomFont> font = readFamily(base, metaPath))
                    fonts << *font;
            } catch (const std::exception &error) {
                logLine(kFontTag, QStringLiteral("unreadable ") + metaPath + QStringLiteral(": ")
                                  + QString::fromUtf8(error.what()));
            }
        }
        // The directories arrive sorted by name, and the stable sort keeps that order for families
        // with the same addedAt.
        std::stable_sort(fonts.begin(), fonts.end(),
                         [](const CustomFont &a, const CustomFont &b) { return a.addedAt < b.addedAt; });
        return fonts;
    });
    co_return co_await job;
}

QCoro::Task<QStringList> ReaderFontStorage::listFiles()
{
    const QString base = root();
    auto job = StorageIo::run([base] {
        QStringList files;
        if (!QFileInfo(base).isDir())
            return files;
        QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Cuts the root and the slash after it: with the 18 characters of
            // "/data/reader_fonts", mid(19) leaves "ab/0.ttf". A root ending in a slash would lose
            // the first letter of each name.
            if (!path.endsWith(QLatin1String(".tmp")))
                files << path.mid(base.size() + 1);
        }
        files.sort();
        return files;
    });
    co_return co_await job;
}

QCoro::Task<> ReaderFontStorage::remove(const QString &id)
{
    const QString base = root();
    const QString dir = dirFor(id);
    auto job = StorageIo::run([base, dir] {
        // The link test comes first because isDir follows links and would also be true for a link
        // to a directory. A missing directory matches neither branch, so removing twice is
        // harmless.
        const QFileInfo info(dir);
        if (info.isSymLink())
            AppPaths::removeTree(dir); // the link itself, never what it points to
        else if (info.isDir())
            AppPaths::removeTree(AppPaths::confine(base, dir));
    });
    co_await job;
}
