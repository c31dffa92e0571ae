#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// Hands a finished file to the user: a save dialog in the download folder (home when there is none) with the
// file's name filled in, the file written where the user chose (through a temporary file beside it, renamed
// into place), the working file removed, the final path returned (none when cancelled).
// The chosen place could not take the file (no permission, a full disk, a folder gone): `name` is the file's
// name, for the user; what() adds the system's reason, for the log.
class ExportNotSavedError : public std::runtime_error
{
public:
    ExportNotSavedError(QString name, const QString &why);
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

class ExportedFiles
{
public:
    // The save dialog: suggested name, initial folder (empty when none), extension filter (empty: all files).
    // Returns the chosen path or none when cancelled; throws when no dialog can be shown.
    using SaveDialog = std::function<QCoro::Task<std::optional<QString>>(QString name, QString folder, QString extension)>;

    // `mime` is not used on this desktop. `suggestedName` (empty: the working file's own name) is the name the
    // dialog offers. Failures name the file, never the working file's path.
    static QCoro::Task<std::optional<QString>> deliverExportedFile(QString mime, QString path,
                                                                    QString suggestedName = QString());
    // Tests put a fake in place of the toolkit's save dialog; an empty function puts the dialog back.
    static void setSaveDialog(SaveDialog dialog);
    // The download folder the dialog starts in (tests point it elsewhere); none when unknown or missing.
    static void setDownloadsDirectory(std::optional<QString> folder);
    // Back to the system's folders after `setDownloadsDirectory`.
    static void useSystemFolders();
    static std::optional<QString> downloadsDirectory();
    // The download folder, else home.
    static QString startFolder();

    // The file manager's ShowItems over the session bus, else the folder opened as an outside address (a
    // folder nothing opens is said in the root notice, with its path to copy).
    static void revealFileInFolder(const QString &path);

    // What the user is told when a delivery failed: the file's name and what to do for a file the chosen place
    // could not take; none for any other failure.
    static std::optional<QString> notSavedText(const std::exception &error);

    static QString fileNameOf(const QString &path);
    static QString folderOf(const QString &path);
    // The text after the last "." unless that "." starts the name; empty when none.
    static QString extensionOf(const QString &name);
    // `folder`/`name`, else "stem (2).ext", "stem (3).ext", ... whichever does not exist yet.
    static QString uniquePath(const QString &folder, const QString &name);
};
