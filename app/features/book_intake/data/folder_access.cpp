/*
 * Serves the folder channel from both ends: a handler that does the file system work from method
 * names and argument maps, and a client that wraps it in typed coroutines. A client call packs its
 * arguments into a map, passes through call() and comes back as a QVariant, which the static
 * converters turn into values. The handler keeps no open folder between calls, so list and copy
 * check the folder reference afresh each time. Failures travel as FolderPlatformError, and the
 * client's list and copy give "access_lost" a type of its own.
 */
#include "features/book_intake/data/folder_access.h"

#include "features/books/data/book_formats.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace {

// A plain text test, so both paths must already be canonical. The added slash keeps /a/books2/x
// from counting as inside /a/books, and the size check turns away the bare "/a/books/".
bool isInside(const QString &root, const QString &path)
{
    return path.startsWith(root + u'/') && path.size() > root.size() + 1;
}

// Gives an empty string when the path does not exist, which callers test for as failure.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

LinuxFolderAccessHandler::LinuxFolderAccessHandler(DirectoryPicker pickDirectory, QString importTempDir)
    : m_pickDirectory(std::move(pickDirectory)), m_importTempDir(std::move(importTempDir))
{
}

// Checks the id as text first, then again after resolving it on disk, since a link inside the
// folder can point anywhere. Both alternatives of the variant are QString, so only the index tells
// them apart: 0 is the resolved path, 1 the error code.
std::variant<QString, QString> LinuxFolderAccessHandler::resolveId(const QString &root, const QString &id)
{
    if (id.isEmpty() || id.startsWith(u'/') || id.contains(QChar(0)))
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("refused"));
    // Whole segments are compared, so "a/../b" is refused while a file named "notes..txt" passes.
    for (const QString &part : id.split(u'/'))
        if (part == QLatin1String(".."))
            return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("refused"));
    const QFileInfo info(root + u'/' + id);
    if (!info.exists())
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("not_found"));
    // Links are followed only while they stay inside the folder.
    const QString resolved = info.canonicalFilePath();
    // The file may vanish after the exists() check and leave an empty path, which is refused like
    // a link that leads outside.
    if (resolved.isEmpty() || !isInside(root, resolved))
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("refused"));
    if (!QFileInfo(resolved).isFile())
        return std::variant<QString, QString>(std::in_place_index<1>, QStringLiteral("not_found"));
    return std::variant<QString, QString>(std::in_place_index<0>, resolved);
}

// Resolves the reference on each call, so a folder removed or unmounted since the last one shows
// up as access_lost and not as an empty listing.
QString LinuxFolderAccessHandler::requireRoot(const QVariantMap &arguments) const
{
    const QString ref = arguments.value(QStringLiteral("ref")).toString();
    const QFileInfo info(ref);
    const QString root = info.canonicalFilePath();
    if (ref.isEmpty() || root.isEmpty() || !QFileInfo(root).isDir() || !QFileInfo(root).isReadable())
        throw FolderPlatformError(QStringLiteral("access_lost"), QStringLiteral("the folder is gone or unreadable"));
    return root;
}

QVariant LinuxFolderAccessHandler::list(const QVariantMap &arguments) const
{
    const QString root = requireRoot(arguments);
    const bool recursive = arguments.value(QStringLiteral("recursive"), true).toBool();
    // An empty list means no filter. Both sides are lowercased, so "Book.EPUB" matches "epub".
    QStringList extensions;
    for (const QVariant &value : arguments.value(QStringLiteral("extensions")).toList())
        extensions << value.toString().toLower();

    QVariantList entries;
    // Hidden files must be asked for explicitly. Linked directories are not descended into,
    // because FollowSymlinks is not set, so a link loop cannot trap the walk.
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!extensions.isEmpty() && !extensions.contains(info.suffix().toLower()))
            continue;
        const QString resolved = info.canonicalFilePath();
        // A link whose target lies outside the folder is not part of it.
        if (resolved.isEmpty() || !isInside(root, resolved))
            continue;
        // Cut from the walked path, not the resolved one, so a link keeps its own name. With root
        // "/b", mid(3) turns "/b/x/y.epub" into "x/y.epub", a form that resolveId() takes back.
        const QString relative = path.mid(root.size() + 1);
        entries << QVariantMap{
            {QStringLiteral("id"), relative},
            {QStringLiteral("path"), relative},
            {QStringLiteral("size"), info.size()},
            {QStringLiteral("modified"), info.lastModified().toMSecsSinceEpoch()},
            {QStringLiteral("local"), true},
        };
    }
    // The map carries no "ref" key, so the client leaves FolderListing::ref unset and the stored
    // reference stays in use.
    return QVariantMap{{QStringLiteral("entries"), entries}, {QStringLiteral("incomplete"), false}};
}

QCoro::Task<QVariant> LinuxFolderAccessHandler::copy(QVariantMap arguments) const
{
    const QString root = requireRoot(arguments);
    const auto source = resolveId(root, arguments.value(QStringLiteral("id")).toString());
    if (source.index() == 1)
        throw FolderPlatformError(std::get<1>(source), QStringLiteral("the id names no file inside the folder"));

    const QString dest = arguments.value(QStringLiteral("dest")).toString();
    const QFileInfo destInfo(dest);
    // The empty test matters: a missing temporary directory and a missing destination directory
    // would both resolve to an empty string and compare equal. The directories must match exactly,
    // so a subdirectory does not pass, and a link is refused because opening it would write to its
    // target.
    const QString tempDir = canonical(m_importTempDir);
    if (tempDir.isEmpty() || canonical(destInfo.absolutePath()) != tempDir
        || !destInfo.fileName().startsWith(QLatin1String(".tmp-import-")) || destInfo.isSymLink())
        throw FolderPlatformError(QStringLiteral("refused"), QStringLiteral("copy writes only the importer's temporary file"));

    const QString from = std::get<0>(source);
    // Runs on a pool thread so that a large file does not block the event loop. The lambda
    // captures only two strings, not the handler, and reports failure as a text; an empty string
    // means success.
    auto future = QtConcurrent::run([from, dest]() -> QString {
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly))
            return in.errorString();
        QFile out(dest);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return out.errorString();
        QByteArray buffer;
        // Blocks of 1 << 20 bytes (1 MiB) keep memory use independent of the file size. read()
        // returns an empty array both at the end and on an error, hence the check of in.error()
        // after the loop.
        while (!(buffer = in.read(1 << 20)).isEmpty())
            if (out.write(buffer) != buffer.size())
                return out.errorString();
        if (in.error() != QFileDevice::NoError)
            return in.errorString();
        return out.flush() ? QString() : out.errorString();
    });
    const QString failure = co_await future;
    if (!failure.isEmpty())
        throw FolderPlatformError(QStringLiteral("io"), failure);
    co_return QVariant();
}

// Picking answers null when there is no picker, the dialog gives nothing or the choice is not a
// directory; the client sees all of these as nothing picked.
QCoro::Task<QVariant> LinuxFolderAccessHandler::call(QString method, QVariantMap arguments)
{
    if (method == QLatin1String("pick")) {
        if (!m_pickDirectory)
            co_return QVariant();
        auto picking = m_pickDirectory();
        const std::optional<QString> picked = co_await picking;
        if (!picked || picked->isEmpty())
            co_return QVariant();
        const QString root = canonical(*picked);
        if (root.isEmpty() || !QFileInfo(root).isDir())
            co_return QVariant();
        // The path "/" has no file name, so the path itself serves as the name.
        QString name = QFileInfo(root).fileName();
        if (name.isEmpty())
            name = root;
        co_return QVariantMap{{QStringLiteral("ref"), root}, {QStringLiteral("name"), name}};
    }
    if (method == QLatin1String("list"))
        co_return list(arguments);
    if (method == QLatin1String("copy")) {
        auto copying = copy(arguments);
        co_return co_await copying;
    }
    if (method == QLatin1String("release"))
        co_return QVariant(); // nothing is held open between calls
    throw FolderPlatformError(QStringLiteral("not_implemented"), method);
}

// A null answer is a normal outcome. A non-null answer that is not a map throws, because toMap()
// then gives an empty map without the required keys.
std::optional<PickedFolder> FolderAccess::pickedFromResult(const QVariant &result)
{
    if (!result.isValid() || result.isNull())
        return std::nullopt;
    const QVariantMap map = result.toMap();
    if (!map.value(QStringLiteral("ref")).canConvert<QString>() || !map.contains(QStringLiteral("ref"))
        || !map.contains(QStringLiteral("name")))
        throw std::invalid_argument("pick: the answer lacks ref or name");
    return PickedFolder{map.value(QStringLiteral("ref")).toString(), map.value(QStringLiteral("name")).toString()};
}

// One entry without id or path rejects the whole listing. The other keys have defaults: 0 for size
// and modified, true for local.
FolderListing FolderAccess::listingFromResult(const QVariant &result)
{
    FolderListing listing;
    if (!result.isValid() || result.isNull())
        return listing;
    const QVariantMap map = result.toMap();
    for (const QVariant &value : map.value(QStringLiteral("entries")).toList()) {
        const QVariantMap entry = value.toMap();
        if (!entry.contains(QStringLiteral("id")) || !entry.contains(QStringLiteral("path")))
            throw std::invalid_argument("list: an entry lacks id or path");
        FolderEntry out;
        out.id = entry.value(QStringLiteral("id")).toString();
        out.path = entry.value(QStringLiteral("path")).toString();
        // Going through double accepts integer and floating-point numbers alike; whole numbers up
        // to 2^53 stay exact.
        out.size = qint64(entry.value(QStringLiteral("size"), 0).toDouble());
        out.modified = qint64(entry.value(QStringLiteral("modified"), 0).toDouble());
        out.local = entry.value(QStringLiteral("local"), true).toBool();
        listing.entries << out;
    }
    if (map.contains(QStringLiteral("ref")))
        listing.ref = map.value(QStringLiteral("ref")).toString();
    listing.incomplete = map.value(QStringLiteral("incomplete"), false).toBool();
    return listing;
}

QCoro::Task<std::optional<PickedFolder>> FolderAccess::pick()
{
    auto calling = m_handler->call(QStringLiteral("pick"), QVariantMap());
    const QVariant result = co_await calling;
    co_return pickedFromResult(result);
}

QCoro::Task<FolderListing> FolderAccess::list(QString ref, bool recursive)
{
    QVariantList extensions;
    for (const QString &extension : folderSyncExtensionList())
        extensions << extension;
    QVariantMap arguments{{QStringLiteral("ref"), ref}, {QStringLiteral("recursive"), recursive},
                          {QStringLiteral("extensions"), extensions}};
    QVariant result;
    try {
        auto calling = m_handler->call(QStringLiteral("list"), arguments);
        result = co_await calling;
    } catch (const FolderPlatformError &error) {
        // Any other code is rethrown unchanged, so callers can still read it.
        if (error.code == QLatin1String("access_lost"))
            throw FolderAccessLostError();
        throw;
    }
    co_return listingFromResult(result);
}

QCoro::Task<> FolderAccess::copy(QString ref, QString id, QString dest)
{
    QVariantMap arguments{{QStringLiteral("ref"), ref}, {QStringLiteral("id"), id}, {QStringLiteral("dest"), dest}};
    try {
        auto calling = m_handler->call(QStringLiteral("copy"), arguments);
        co_await calling;
    } catch (const FolderPlatformError &error) {
        if (error.code == QLatin1String("access_lost"))
            throw FolderAccessLostError();
        throw;
    }
}

// Only FolderPlatformError is swallowed; other exception types still reach the caller.
QCoro::Task<> FolderAccess::release(QString ref)
{
    if (!m_handler)
        co_return;
    try {
        auto calling = m_handler->call(QStringLiteral("release"), QVariantMap{{QStringLiteral("ref"), ref}});
        co_await calling;
    } catch (const FolderPlatformError &) {
    }
}
