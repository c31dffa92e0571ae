/*
 * Decides which paths the importer takes, how a shared file is named on screen and whether a file
 * is a scratch copy that may be deleted. The first two work on the path's text alone, while the
 * deletion rule asks the file system, because links and ".." could make a path look as if it lay
 * elsewhere.
 */
#include "features/book_intake/domain/shared_files.h"

#include "core/platform/app_data_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

const QStringList &importableBookExtensions()
{
    static const QStringList extensions{
        QStringLiteral("epub"), QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("mobi"),
        QStringLiteral("prc"), QStringLiteral("azw"), QStringLiteral("azw3"), QStringLiteral("docx"),
        QStringLiteral("m4b"), QStringLiteral("m4a"), QStringLiteral("mp4"), QStringLiteral("mp3"),
        QStringLiteral("cbz"), QStringLiteral("cbt"), QStringLiteral("cbr"), QStringLiteral("cb7")};
    return extensions;
}

bool isImportableBookPath(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder name does not help a file without one: "a.epub/b" yields "epub/b", which
    // is not in the list.
    if (dot < 0 || dot == path.size() - 1)
        return false;
    QString extension = path.mid(dot + 1);
    const qsizetype cut = extension.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        extension.truncate(cut);
    return importableBookExtensions().contains(extension.toLower());
}

QString sharedFileDisplayName(const QString &path)
{
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QStringLiteral("book");
    const QString last = segments.last();
    const QByteArray encoded = last.toUtf8();
    const QByteArray decoded = QByteArray::fromPercentEncoding(encoded);
    const QString text = QString::fromUtf8(decoded);
    // A decoding that produced invalid UTF-8 keeps the name as it was.
    if (text.toUtf8() != decoded)
        return last;
    // "a%20b.epub" becomes "a b.epub". "%FF.epub" fails the round trip above, since the byte FF
    // turns into a replacement character, and so stays as it was.
    return text;
}

QStringList ownScratchDirectories()
{
    QStringList dirs;
    dirs << QDir(appDataDirectory()).filePath(QStringLiteral("tmp"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An empty location is left out, as it names no folder to compare with.
    if (!cache.isEmpty())
        dirs << cache;
    dirs << QDir(QDir::tempPath()).filePath(QStringLiteral("velmora"));
    return dirs;
}

bool isDisposableSharedCopy(const QString &path, const QStringList &ownDirectories)
{
    if (path.isEmpty())
        return false;
    const QStringList roots = ownDirectories.isEmpty() ? ownScratchDirectories() : ownDirectories;
    const QFileInfo file(path);
    // A link is never followed: deleting it would be harmless, but its target might be the user's.
    if (file.isSymLink())
        return false;
    // The parent folder is resolved rather than the file, so links and ".." on the way are gone
    // before the comparison. A parent that does not exist gives an empty string and the answer is
    // false.
    const QString resolved = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    const QString candidate = resolved + u'/' + file.fileName();
    for (const QString &root : roots) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (canonicalRoot.isEmpty())
            continue;
        // The added "/" keeps a sibling with the same beginning out: "/tmp/velmora2/x" is not
        // inside "/tmp/velmora".
        if (candidate.startsWith(canonicalRoot + u'/'))
            return true;
    }
    return false;
}
