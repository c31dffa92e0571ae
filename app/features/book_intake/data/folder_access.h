#pragma once

#include "features/book_intake/domain/folder_sync_plan.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

inline const QString kFolderAccessChannel = QStringLiteral("velmora/folder_access");

struct PickedFolder {
    QString ref;  // reopens the folder later
    QString name; // its display name
    bool operator==(const PickedFolder &other) const = default;
};

struct FolderListing {
    QList<FolderEntry> entries;
    std::optional<QString> ref; // a renewed reference to store instead of the old one
    bool incomplete = false;
};

class FolderAccessLostError : public std::exception
{
public:
    const char *what() const noexcept override { return "FolderAccessLostError"; }
    QString toString() const { return QStringLiteral("FolderAccessLostError"); }
};

// A failure reported by the channel's handler, with its code ("access_lost", "refused", "io", ...).
class FolderPlatformError : public std::exception
{
public:
    FolderPlatformError(QString code, QString message)
        : code(std::move(code)), message(std::move(message)), m_what((this->code + QStringLiteral(": ") + this->message).toStdString())
    {
    }
    const char *what() const noexcept override { return m_what.c_str(); }
    QString code;
    QString message;

private:
    std::string m_what;
};

// The platform side of the channel: method name and argument map in, result out (null, a map or a list).
// Throws FolderPlatformError.
class FolderAccessHandler
{
public:
    virtual ~FolderAccessHandler() = default;
    virtual QCoro::Task<QVariant> call(QString method, QVariantMap arguments) = 0;
};

// This desktop's handler. "pick" asks the desktop's folder dialog (through `pickDirectory`); the reference
// is the folder's canonical path and a file's id its path relative to it. "list" walks the folder, "copy"
// copies one file by id. Nothing leaves the picked folder: ids with "..", absolute ids and links that lead
// outside are refused, and "copy" writes only the importer's temporary files (".tmp-import-" files directly
// inside `importTempDir`). A folder that is gone or unreadable is "access_lost".
class LinuxFolderAccessHandler : public FolderAccessHandler
{
public:
    using DirectoryPicker = std::function<QCoro::Task<std::optional<QString>>()>;
    LinuxFolderAccessHandler(DirectoryPicker pickDirectory, QString importTempDir);
    QCoro::Task<QVariant> call(QString method, QVariantMap arguments) override;

    // The file an id names inside the folder `root` (canonical), or an error code: "refused" for an id that
    // would leave the folder, "not_found" for no regular file.
    static std::variant<QString, QString> resolveId(const QString &root, const QString &id);

private:
    QString requireRoot(const QVariantMap &arguments) const;
    QVariant list(const QVariantMap &arguments) const;
    QCoro::Task<QVariant> copy(QVariantMap arguments) const;

    DirectoryPicker m_pickDirectory;
    QString m_importTempDir;
};

// The client of the channel: converts maps to values and "access_lost" to FolderAccessLostError.
class FolderAccess
{
public:
    explicit FolderAccess(FolderAccessHandler *handler) : m_handler(handler) {}

    QCoro::Task<std::optional<PickedFolder>> pick();
    QCoro::Task<FolderListing> list(QString ref, bool recursive);
    QCoro::Task<> copy(QString ref, QString id, QString dest);
    // Errors of the platform and a missing handler are ignored.
    QCoro::Task<> release(QString ref);

    // The map forms (each throws std::invalid_argument on a missing required key).
    static std::optional<PickedFolder> pickedFromResult(const QVariant &result);
    static FolderListing listingFromResult(const QVariant &result);

private:
    FolderAccessHandler *m_handler;
};
