#include "core/desktop/exported_file_delivery.h"

#include "core/logging/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

struct Settings
{
    ExportedFiles::SaveDialog dialog;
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

} // namespace

void ExportedFiles::setSaveDialog(SaveDialog dialog)
{
    settings().dialog = std::move(dialog);
}

void ExportedFiles::setDownloadsDirectory(std::optional<QString> folder)
{
    settings().downloadsSet = true;
    settings().downloads = std::move(folder);
}

std::optional<QString> ExportedFiles::downloadsDirectory()
{
    if (settings().downloadsSet)
        return settings().downloads;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QString ExportedFiles::fileNameOf(const QString &path)
{
    const qsizetype at = lastSeparator(path);
    return at < 0 ? path : path.mid(at + 1);
}

QString ExportedFiles::folderOf(const QString &path)
{
    QString folder = path.left(path.size() - fileNameOf(path).size());
    if (folder.size() >= 2)
        folder.chop(1);
    return folder;
}

QString ExportedFiles::extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

QString ExportedFiles::uniquePath(const QString &folder, const QString &name)
{
    const QString ext = extensionOf(name);
    const QString stem = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
    QString candidate = folder + QLatin1Char('/') + name;
    for (int n = 2;; ++n) {
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
        candidate = folder + QLatin1Char('/') + stem + QStringLiteral(" (%1)").arg(n)
            + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    }
}

QCoro::Task<std::optional<QString>> ExportedFiles::deliverExportedFile(QString mime, QString path)
{
    Q_UNUSED(mime);
    const QString name = fileNameOf(path);
    const QString ext = extensionOf(name);
    const std::optional<QString> downloads = downloadsDirectory();
    std::optional<QString> chosen;
    try {
        if (!settings().dialog)
            throw std::runtime_error("no save dialog on this desktop");
        auto ask = settings().dialog(name, downloads.value_or(QString()), ext);
        chosen = co_await ask;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("ExportedFile"), QStringLiteral("save dialog unavailable: ") + QString::fromUtf8(error.what()));
        if (!downloads)
            throw;
        chosen = uniquePath(*downloads, name);
    }
    if (!chosen)
        co_return std::nullopt;
    QString target = *chosen;
    if (!ext.isEmpty() && extensionOf(fileNameOf(target)).isEmpty())
        target += QLatin1Char('.') + ext;
    if (target != path) {
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            QFile::remove(target);
        if (!QFile::copy(path, target))
            throw std::runtime_error(QStringLiteral("cannot copy %1 to %2").arg(path, target).toStdString());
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
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    // The folder itself, passed as one argument: a path never reaches a shell.
    const QString folder = folderOf(path);
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder.isEmpty() ? QStringLiteral(".") : folder}))
        logLine(QStringLiteral("ExportedFile"), QStringLiteral("reveal failed: xdg-open could not be started"));
}
