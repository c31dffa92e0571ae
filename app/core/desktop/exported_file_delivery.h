#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// Hands a finished file to the user: a save dialog in the Downloads folder with the file's name filled in,
// the file moved where the user chose, the final path returned (none when cancelled).
class ExportedFiles
{
public:
    // The save dialog: suggested name, initial folder (empty when none), extension filter (empty: all files).
    // Returns the chosen path or none when cancelled; throws when no dialog can be shown.
    using SaveDialog = std::function<QCoro::Task<std::optional<QString>>(QString name, QString folder, QString extension)>;

    // `mime` is not used on this desktop.
    static QCoro::Task<std::optional<QString>> deliverExportedFile(QString mime, QString path);
    static void setSaveDialog(SaveDialog dialog);
    // The Downloads folder the dialog starts in (tests point it elsewhere); none when unknown.
    static void setDownloadsDirectory(std::optional<QString> folder);
    static std::optional<QString> downloadsDirectory();

    // The file manager's ShowItems over the session bus, else the folder opened with xdg-open. Never fails.
    static void revealFileInFolder(const QString &path);

    static QString fileNameOf(const QString &path);
    static QString folderOf(const QString &path);
    // The text after the last "." unless that "." starts the name; empty when none.
    static QString extensionOf(const QString &name);
    // `folder`/`name`, else "stem (2).ext", "stem (3).ext", ... whichever does not exist yet.
    static QString uniquePath(const QString &folder, const QString &name);
};
