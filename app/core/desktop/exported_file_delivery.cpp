/*
 * Moves a finished working file to a place the user picks and can show a file in the file manager.
 * A delivery asks the injected dialog, or FileDialogs::pickSaveFile when there is none, settles
 * the final name, copies the file through copyWhole and removes the working file only after the
 * copy is committed. The dialog and download folder overrides sit in one process-wide Settings
 * object without a lock and are read at call time, so they must be set before the delivery they
 * should affect. A failed copy leaves as ExportNotSavedError, which notSavedText turns into
 * wording for the user.
 */
#include "core/desktop/exported_file_delivery.h"

#include "core/desktop/file_dialogs.h"
#include "core/logging/log.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/export.h"
#include "shared/navigation/navigation_requests.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

struct Settings
{
    ExportedFiles::SaveDialog dialog;
    // Tells an override that says "no download folder" (true, with `downloads` empty) from no
    // override at all, where the system is asked.
    bool downloadsSet = false;
    std::optional<QString> downloads;
};

Settings &settings()
{
    static Settings value;
    return value;
}

qsizetype lastSeparator(const QString &path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

ExportNotSavedError notSaved(const QString &name, const QString &why)
{
    return ExportNotSavedError(name, why);
}

// Writes a copy of `source` at `target` through a temporary file beside the target that is renamed over it
// once complete: a failure part-way leaves any earlier file at `target` as it was and no partial file behind.
// Errors name the file, never the working copy's private path.
void copyWhole(const QString &source, const QString &target)
{
    const QString name = ExportedFiles::fileNameOf(target);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw notSaved(name, in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw notSaved(name, out.errorString());
    QByteArray chunk;
    while (!in.atEnd()) {
        // Reads at most 1 MiB per turn, so a large export is not held in memory whole: a file of
        // 2.5 MiB takes three turns.
        chunk = in.read(1 << 20);
        // An empty read alone is not a failure; only the device's error state makes it one.
        // Throwing here destroys `out` uncommitted, which discards its temporary file.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw notSaved(name, in.errorString());
        if (out.write(chunk) != chunk.size())
            throw notSaved(name, out.errorString());
    }
    // The rename happens here, and so do the last buffered writes, so a disk that fills late may
    // be noticed only at this point.
    if (!out.commit())
        throw notSaved(name, out.errorString());
}

} // namespace

// The base class is built before m_name, so `name` is still intact in the message and is moved
// from only afterwards.
ExportNotSavedError::ExportNotSavedError(QString name, const QString &why)
    : std::runtime_error(QStringLiteral("%1 could not be saved: %2").arg(name, why).toStdString())
    , m_name(std::move(name))
{
}

void ExportedFiles::setSaveDialog(SaveDialog dialog)
{
    settings().dialog = std::move(dialog);
}

void ExportedFiles::setDownloadsDirectory(std::optional<QString> folder)
{
    settings().downloadsSet = true;
    settings().downloads = std::move(folder);
}

void ExportedFiles::useSystemFolders()
{
    settings().downloadsSet = false;
    settings().downloads.reset();
}

std::optional<QString> ExportedFiles::downloadsDirectory()
{
    // An override is returned as given, without checking that the folder exists; only the system's
    // answer is checked below.
    if (settings().downloadsSet)
        return settings().downloads;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

QString ExportedFiles::startFolder()
{
    return downloadsDirectory().value_or(QDir::homePath());
}

std::optional<QString> ExportedFiles::notSavedText(const std::exception &error)
{
    if (const auto *notSaved = dynamic_cast<const ExportNotSavedError *>(&error))
        return AppLocalizations::of().text(L10n::exportFileNotSaved, notSaved->name());
    return std::nullopt;
}

QString ExportedFiles::fileNameOf(const QString &path)
{
    const qsizetype at = lastSeparator(path);
    return at < 0 ? path : path.mid(at + 1);
}

QString ExportedFiles::folderOf(const QString &path)
{
    // "/a/b.epub" gives "/a/" and then "/a". For "/b.epub" the lone "/" is kept, since chopping it
    // would turn the root into an empty folder; a bare "b.epub" gives an empty string.
    QString folder = path.left(path.size() - fileNameOf(path).size());
    if (folder.size() >= 2)
        folder.chop(1);
    return folder;
}

QString ExportedFiles::extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0). A name ending in a dot also yields an empty
    // extension.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

QString ExportedFiles::uniquePath(const QString &folder, const QString &name)
{
    const QString ext = extensionOf(name);
    // For "book.epub" the extension has 4 characters, so 9 - 4 - 1 leaves "book" and the first
    // alternative is "book (2).epub".
    const QString stem = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
    QString candidate = folder + QLatin1Char('/') + name;
    for (int n = 2;; ++n) {
        // exists() follows symbolic links and is false for a dangling one, so the link itself is
        // tested too; otherwise its name would count as free.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
        candidate = folder + QLatin1Char('/') + stem + QStringLiteral(" (%1)").arg(n)
            + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    }
}

// The parameters are taken by value because they must live in the coroutine frame while the dialog
// is open.
QCoro::Task<std::optional<QString>> ExportedFiles::deliverExportedFile(QString mime, QString path, QString suggestedName)
{
    Q_UNUSED(mime);
    const QString name = suggestedName.isEmpty() ? fileNameOf(path) : suggestedName;
    const QString ext = extensionOf(name);
    // The download folder when it exists, else home: a missing folder never stops a save.
    const QString folder = startFolder();
    std::optional<QString> chosen;
    try {
        if (settings().dialog) {
            auto ask = settings().dialog(name, folder, ext);
            chosen = co_await ask;
        } else {
            auto ask = FileDialogs::pickSaveFile(name, folder, ext);
            chosen = co_await ask;
        }
    } catch (const std::exception &error) {
        // Without a dialog the file is still saved, under a name in the start folder that is not
        // taken yet. Cancelling is no exception and does not come here.
        logLine(QStringLiteral("ExportedFile"), QStringLiteral("save dialog unavailable: ") + QString::fromUtf8(error.what()));
        chosen = uniquePath(folder, name);
    }
    // On cancel the working file stays at `path`.
    if (!chosen)
        co_return std::nullopt;
    QString target = *chosen;
    // With "epub" expected, a typed "book" becomes "book.epub", while "book.txt" keeps the
    // extension the user typed.
    if (!ext.isEmpty() && extensionOf(fileNameOf(target)).isEmpty())
        target += QLatin1Char('.') + ext;
    // When the user picks the working file's own path it is already in place, and the removal
    // below would delete the delivered file.
    if (target != path) {
        copyWhole(path, target);
        QFile::remove(path);
    }
    co_return target;
}

void ExportedFiles::revealFileInFolder(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        // Blocks the calling thread for up to 3 seconds. An error reply or a timeout is not a
        // ReplyMessage, so both fall through to opening the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    // Else the folder itself, opened as any outside address is: a folder nothing opens is said with its path.
    const QString folder = folderOf(path);
    // A bare file name has no folder part, so "." stands for the current directory and is made
    // absolute before it becomes a URL.
    openOutside(QUrl::fromLocalFile(QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath()));
}
