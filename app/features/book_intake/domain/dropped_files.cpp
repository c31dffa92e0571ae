/*
 * Sorts paths dropped on the window or named at launch into those to import, to skip and to
 * refuse, and words the outcome. bookFilesAmongArguments filters a launch list by name alone,
 * while splitDroppedPaths also looks at the disk, through its exists callback and pathRefusal.
 * dropNoticeText turns the resulting DroppedPaths into one notice. Nothing here opens a file or
 * keeps state, so an answer about a path holds only for the moment of the call.
 */
#include "features/book_intake/domain/dropped_files.h"

#include "features/books/data/local_book_importer.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/desktop.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

QString lastPathComponent(const QString &path)
{
    // Whichever separator comes last counts: "C:\books/a.epub" has them at 2 and 8, so the name
    // starts at 9. With neither, the cut is -1 and the whole text is the name; a trailing
    // separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

DroppedPaths splitDroppedPaths(const QStringList &paths, const std::function<bool(const QString &)> &exists)
{
    DroppedPaths split;
    for (const QString &path : paths) {
        const QString name = lastPathComponent(path);
        // Only book names are looked up on disk; any other name gets none and ends in skipped. A
        // missing file or a folder with a book name, once exists turns it down, is skipped too,
        // since the refused branch takes just pipes, devices and sockets.
        const PathRefusal refusal = isImportableBookPath(name) ? pathRefusal(path) : PathRefusal::none;
        if (isImportableBookPath(name) && exists(path)) {
            split.accepted << path;
        } else if (refusal == PathRefusal::pipe || refusal == PathRefusal::device || refusal == PathRefusal::socket) {
            split.refused.append({name, refusal});
        } else {
            split.skipped << name;
        }
    }
    return split;
}

PathRefusal pathRefusal(const QString &path)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // stat follows links and reads only metadata, so a pipe with no writer cannot block here as
    // opening it could. Each failure of the call counts as missing, even one caused by a parent
    // folder that may not be searched.
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0)
        return PathRefusal::missing;
    if (S_ISDIR(info.st_mode))
        return PathRefusal::folder;
    if (S_ISFIFO(info.st_mode))
        return PathRefusal::pipe;
    if (S_ISSOCK(info.st_mode))
        return PathRefusal::socket;
    if (!S_ISREG(info.st_mode))
        return PathRefusal::device;
    return ::access(native.constData(), R_OK) == 0 ? PathRefusal::none : PathRefusal::unreadable;
}

QString pathRefusalWords(PathRefusal kind)
{
    switch (kind) {
    case PathRefusal::none: break;
    case PathRefusal::missing: return QStringLiteral("not found");
    case PathRefusal::folder: return QStringLiteral("a folder");
    case PathRefusal::pipe: return QStringLiteral("a pipe");
    case PathRefusal::device: return QStringLiteral("a device");
    case PathRefusal::socket: return QStringLiteral("a socket");
    case PathRefusal::unreadable: return QStringLiteral("not readable");
    }
    return QString();
}

namespace {

QString refusalText(const AppLocalizations &catalogue, PathRefusal kind)
{
    switch (kind) {
    case PathRefusal::none: break;
    case PathRefusal::missing: return catalogue.text(L10n::desktopRefusedMissing);
    case PathRefusal::folder: return catalogue.text(L10n::desktopRefusedFolder);
    case PathRefusal::pipe: return catalogue.text(L10n::desktopRefusedPipe);
    case PathRefusal::device: return catalogue.text(L10n::desktopRefusedDevice);
    case PathRefusal::socket: return catalogue.text(L10n::desktopRefusedSocket);
    case PathRefusal::unreadable: return catalogue.text(L10n::desktopRefusedUnreadable);
    }
    return QString();
}

} // namespace

bool isExistingRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString dropNoticeText(const AppLocalizations &catalogue, const DroppedPaths &split)
{
    QStringList parts;
    // With 2 accepted, 1 skipped and 1 refused, the notice has two parts: the skipped sentence,
    // which carries the 2, and the refused one. An empty split still says that 0 were queued; only
    // refusals on their own leave that part out.
    if (!split.skipped.isEmpty())
        parts << catalogue.text(L10n::desktopDropSkipped, split.accepted.size(), split.skipped.join(QStringLiteral(", ")));
    else if (!split.accepted.isEmpty() || split.refused.isEmpty())
        parts << catalogue.text(L10n::desktopDropQueued, split.accepted.size());
    if (!split.refused.isEmpty()) {
        QStringList named;
        for (const auto &[name, kind] : split.refused)
            named << catalogue.text(L10n::desktopRefusedFile, name, refusalText(catalogue, kind));
        parts << catalogue.text(L10n::desktopDropRefused, named.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(" · "));
}

QStringList bookFilesAmongArguments(const QStringList &arguments)
{
    QStringList kept;
    for (const QString &argument : arguments) {
        if (argument.startsWith(u'-'))
            continue;
        // A file's address ("file:///…/book.epub") names the same file as its path.
        const QUrl address(argument);
        const QString path = argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) && address.isLocalFile()
                                 ? address.toLocalFile()
                                 : argument;
        if (isImportableBookPath(path))
            kept << path;
    }
    return kept;
}
