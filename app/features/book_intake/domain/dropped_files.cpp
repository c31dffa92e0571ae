#include "features/book_intake/domain/dropped_files.h"

#include "features/books/data/local_book_importer.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/desktop.h"

#include <QFileInfo>
#include <QUrl>

QString lastPathComponent(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

DroppedPaths splitDroppedPaths(const QStringList &paths, const std::function<bool(const QString &)> &exists)
{
    DroppedPaths split;
    for (const QString &path : paths) {
        const QString name = lastPathComponent(path);
        if (isImportableBookPath(name) && exists(path)) {
            split.accepted << path;
        } else if (isImportableBookPath(name) && QFileInfo::exists(path) && !QFileInfo(path).isFile()
                   && !QFileInfo(path).isDir()) {
            split.notRegular << name;
        } else {
            split.skipped << name;
        }
    }
    return split;
}

bool isExistingRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString dropNoticeText(const AppLocalizations &catalogue, const DroppedPaths &split)
{
    QStringList parts;
    if (!split.skipped.isEmpty())
        parts << catalogue.text(L10n::desktopDropSkipped, split.accepted.size(), split.skipped.join(QStringLiteral(", ")));
    else if (!split.accepted.isEmpty() || split.notRegular.isEmpty())
        parts << catalogue.text(L10n::desktopDropQueued, split.accepted.size());
    if (!split.notRegular.isEmpty())
        parts << catalogue.text(L10n::desktopDropNotRegular, split.notRegular.join(QStringLiteral(", ")));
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
