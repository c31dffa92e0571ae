#pragma once

// The toolkit's file and folder dialogs for every picker (book files, linked folders, covers, fonts, reader
// backgrounds): the platform's native dialog, or the desktop portal's where the platform theme chooses it, else
// Qt's own, so a desktop without a session bus or a file-chooser portal still gets a dialog. Local paths only:
// a non-local address the dialog answers is dropped with a log line.

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

struct FileDialogRequest {
    QString title;
    QStringList extensions; // without dots; empty offers every file
    bool multiple = false;
    bool folder = false;
    // A save dialog: one file to write, `suggestedName` filled in, confirming before it replaces a file.
    bool save = false;
    QString suggestedName;
    // Where the dialog opens; empty: the last folder a file was picked in, else the documents folder, else home.
    QString startFolder;
};

namespace FileDialogs {

// Files with one of the extensions (case-insensitive; the rest of what is picked is dropped). Empty when the
// user cancels or no dialog can be shown (logged).
// `startFolder`: where the dialog opens (empty: `openStartFolder()`).
QCoro::Task<QStringList> pickFiles(QString title, QStringList extensions, bool multiple, QString startFolder = {});
// One folder; none when the user cancels or no dialog can be shown.
QCoro::Task<std::optional<QString>> pickFolder(QString title);
// Where to write a file: the chosen path, none when the user cancels. Throws when this process can show no
// dialog (no widget application), so the caller can choose a place itself.
QCoro::Task<std::optional<QString>> pickSaveFile(QString suggestedName, QString startFolder, QString extension);

// The folder an open dialog starts in: the last folder a file was picked in this run, else the documents
// folder, else home; a folder that no longer exists is passed over.
QString openStartFolder();
// The folder a save dialog starts in: the download folder, else home, whichever exists first.
QString saveStartFolder();

// The local paths of a dialog's answer, in order; a non-local address is dropped and logged.
QStringList localPathsOf(const QList<QUrl> &urls);
// The paths whose extension is one of `extensions` (all of them when `extensions` is empty).
QStringList withExtensions(const QStringList &paths, const QStringList &extensions);

// Tests put a fake in place of the dialog (the answer as the dialog gives it: addresses); an empty function
// puts the dialog back.
using Runner = std::function<QCoro::Task<QList<QUrl>>(FileDialogRequest)>;
void setRunnerForTests(Runner runner);

} // namespace FileDialogs

// The dialogs for QML: `pick(kind, multiple, done)` with kind "font" or "image" calls `done` with the picked
// paths (an empty list when nothing was picked).
class FileDialogsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FileDialogs)
    QML_SINGLETON
public:
    using QObject::QObject;
    static FileDialogsQml *create(QQmlEngine *, QJSEngine *) { return new FileDialogsQml; }
    Q_INVOKABLE void pick(const QString &kind, bool multiple, const QJSValue &done);
};
