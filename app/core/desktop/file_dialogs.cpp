/*
 * Shows open, folder and save dialogs and answers with local paths. The public functions describe
 * the dialog in a FileDialogRequest and await the internal pick, which uses the test runner if one
 * is set and runDialog otherwise, then reduces the answered URLs to local paths. pickFiles also
 * records the folder of its first pick, which openStartFolder reads for later dialogs; folder and
 * save picks leave that record alone. FileDialogsQml::pick enters the same path from QML and
 * passes the result to a script callback.
 */
#include "core/desktop/file_dialogs.h"

#include "core/logging/log.h"
#include "core/config/preference_store.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/theme/active_theme.h"
#include "core/theme/app_theme.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/reader.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWindow>

namespace {

FileDialogs::Runner &testRunner()
{
    static FileDialogs::Runner runner;
    return runner;
}

// Kept across runs when the preferences are open, else for this run only.
constexpr auto kLastOpenFolderKey = "desktop_last_open_folder";
QString &lastOpenFolder()
{
    static QString folder;
    return folder;
}

// The first path decides the folder: "/books/a.epub" records "/books". A cancelled dialog gives no
// paths and keeps the earlier record. The in-memory copy is written even when there is no
// preference store.
void rememberOpenFolder(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const QString folder = QFileInfo(paths.first()).absolutePath();
    lastOpenFolder() = folder;
    if (PreferenceStore *prefs = AppScope::instance().find<PreferenceStore>())
        prefs->setString(QString::fromLatin1(kLastOpenFolderKey), folder);
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The order of the candidates is their priority, and empty or vanished folders are skipped. Home
// is the last resort and is not checked.
QString firstExistingFolder(std::initializer_list<QString> candidates)
{
    for (const QString &candidate : candidates)
        if (isFolder(candidate))
            return candidate;
    return QDir::homePath();
}

// The window the dialog belongs to: the focused one, else the first shown top-level window.
QWindow *dialogParent()
{
    // There may be no focused window, for instance while another application is in front. The
    // fallback accepts only visible Qt Quick windows; a null result leaves the dialog without a
    // transient parent.
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && qobject_cast<QQuickWindow *>(window))
            return window;
    return nullptr;
}

// The toolkit's own dialog drawn in the application's palette, so a dark window does not open a light dialog.
QPalette themedPalette()
{
    const AppColors colors = ActiveTheme::instance().theme().colors;
    const auto opaque = [&colors](const QColor &ink) {
        // The text colours are the ink at an alpha over the background; widgets want them opaque.
        return lerpColor(colors.background, QColor(ink.red(), ink.green(), ink.blue()), ink.alphaF());
    };
    QPalette palette;
    palette.setColor(QPalette::Window, colors.background);
    palette.setColor(QPalette::Base, colors.surface);
    palette.setColor(QPalette::AlternateBase, colors.surfaceRaised);
    palette.setColor(QPalette::Button, colors.surfaceRaised);
    palette.setColor(QPalette::ToolTipBase, colors.surfaceRaised);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
                                     QPalette::BrightText})
        palette.setColor(role, opaque(colors.text));
    palette.setColor(QPalette::PlaceholderText, opaque(colors.textMuted));
    palette.setColor(QPalette::Mid, opaque(colors.border));
    palette.setColor(QPalette::Dark, opaque(colors.border));
    palette.setColor(QPalette::Light, colors.surfaceRaised);
    palette.setColor(QPalette::Midlight, colors.surfaceRaised);
    palette.setColor(QPalette::Highlight, AppColors::accent());
    palette.setColor(QPalette::HighlightedText, QColor::fromRgb(AppInk::onAccent));
    palette.setColor(QPalette::Link, AppColors::accent());
    // setColor without a group writes all colour groups, so the disabled colours must come after
    // the loop above or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, opaque(colors.textMuted));
    return palette;
}

// With no extensions the result is empty and runDialog sets no filter. Otherwise "jpg" and "png"
// under the title "Cover" give "Cover (*.jpg *.JPG *.png *.PNG)", followed by a filter for every
// file.
QStringList nameFilters(const FileDialogRequest &request)
{
    if (request.extensions.isEmpty())
        return {};
    // The toolkit's own dialog matches patterns case-sensitively on this system.
    QStringList patterns;
    for (const QString &extension : request.extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    // An extension without letters, such as "001", gives the same pattern in lower and upper case.
    patterns.removeDuplicates();
    // A save dialog names the kind of file ("EPUB (*.epub *.EPUB)"); an open dialog names what it is for.
    const QString label = request.save ? request.extensions.join(u' ').toUpper() : request.title;
    // The second entry lets the user reach names the patterns miss, such as "Book.Epub". It also
    // admits other kinds of file, which is why pickFiles filters its result again.
    return {label + QStringLiteral(" (") + patterns.join(u' ') + u')', QStringLiteral("* (*)")};
}

QCoro::Task<QList<QUrl>> runDialog(FileDialogRequest request)
{
    // The dialog is a widget: it needs the widget application the host program makes.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        logLine(QStringLiteral("FileDialog"), QStringLiteral("no file dialog: this process has no widget application"));
        co_return {};
    }
    // The dialog has no parent to delete it, so this coroutine does so at the end. The QPointer
    // turns null if something else destroys the dialog during the wait.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, request.title);
    dialog->setObjectName(QStringLiteral("velmoraFileDialog"));
    dialog->setPalette(themedPalette());
    if (request.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else {
        dialog->setFileMode(request.folder ? QFileDialog::Directory
                                           : request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (request.folder)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList filters = nameFilters(request);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    // The folder is set before selectFile so that the suggested name is placed in it.
    dialog->setDirectory(request.startFolder.isEmpty() ? FileDialogs::openStartFolder() : request.startFolder);
    if (request.save && !request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    if (QWindow *parent = dialogParent()) {
        dialog->winId(); // makes the window handle the transient parent is set on
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(parent);
        // Blocks input to the parent window, not to the whole application.
        dialog->setWindowModality(Qt::WindowModal);
        // Over a narrow window the dialog keeps inside it (down to what its widgets need), centred on it.
        const QSize room = parent->size() - QSize(24, 24);
        // With a parent of 800 by 500 the room is 776 by 476, so the dialog gets 760 by 476. The
        // minimum size is applied last and wins over the room, so on a very small window the
        // dialog may stick out.
        const QSize size = QSize(760, 520).boundedTo(room).expandedTo(dialog->minimumSizeHint());
        dialog->resize(size);
        const QPoint centre = parent->geometry().center();
        dialog->move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    }
    // Set up before open(), so the dialog cannot finish ahead of the wait.
    auto finished = nextSignalValue<int>(dialog.data(), &QFileDialog::finished);
    // open() returns at once, unlike exec(), which would run a nested event loop; the coroutine
    // suspends on the next line instead.
    dialog->open();
    const int result = co_await finished;
    QList<QUrl> urls;
    // A dialog destroyed during the wait leaves the list empty, like a cancel.
    if (dialog) {
        if (result == QDialog::Accepted)
            urls = dialog->selectedUrls();
        // Deferred because this code may be running inside the dialog's own `finished` signal,
        // where deleting the sender at once would be unsafe.
        dialog->deleteLater();
    }
    co_return urls;
}

QCoro::Task<QStringList> pick(FileDialogRequest request)
{
    // A save throws where an open dialog just answers empty, because the caller holds a file that
    // still needs a place and must tell "no dialog" from "cancelled". The exception surfaces when
    // the task is awaited. A test runner needs no widgets and skips the check.
    if (!testRunner() && request.save && !qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no save dialog: this process has no widget application");
    QList<QUrl> urls;
    if (testRunner()) {
        auto running = testRunner()(request);
        urls = co_await running;
    } else {
        auto running = runDialog(request);
        urls = co_await running;
    }
    co_return FileDialogs::localPathsOf(urls);
}

} // namespace

namespace FileDialogs {

QStringList localPathsOf(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
        else
            logLine(QStringLiteral("FileDialog"), QStringLiteral("ignored a picked address that is not a local file (scheme \"")
                                                      + url.scheme() + QStringLiteral("\")"));
    }
    return paths;
}

QStringList withExtensions(const QStringList &paths, const QStringList &extensions)
{
    if (extensions.isEmpty())
        return paths;
    QStringList kept;
    for (const QString &path : paths)
        for (const QString &extension : extensions)
            if (path.endsWith(u'.' + extension, Qt::CaseInsensitive)) {
                kept << path;
                // Keeps a path from being added twice when two extensions fit, as "gz" and
                // "tar.gz" both do for "a.tar.gz".
                break;
            }
    return kept;
}

QString openStartFolder()
{
    QString last = lastOpenFolder();
    // The preference is read only while nothing has been picked in this run; after that the
    // in-memory folder decides.
    if (last.isEmpty())
        if (PreferenceStore *prefs = AppScope::instance().find<PreferenceStore>())
            last = prefs->getString(QString::fromLatin1(kLastOpenFolderKey)).value_or(QString());
    return firstExistingFolder({last, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)});
}

QString saveStartFolder()
{
    return firstExistingFolder({QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)});
}

QCoro::Task<QStringList> pickFiles(QString title, QStringList extensions, bool multiple, QString startFolder)
{
    FileDialogRequest request{title, extensions, multiple, false};
    request.startFolder = startFolder;
    auto picking = pick(std::move(request));
    const QStringList paths = co_await picking;
    // Done before the filtering, so the folder is remembered even if every picked file is then
    // dropped for its extension.
    rememberOpenFolder(paths);
    // The dialog can be told to offer every file; only the asked-for kinds are kept.
    co_return withExtensions(paths, extensions);
}

QCoro::Task<std::optional<QString>> pickFolder(QString title)
{
    FileDialogRequest request{title, {}, false, true};
    auto picking = pick(std::move(request));
    const QStringList paths = co_await picking;
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

QCoro::Task<std::optional<QString>> pickSaveFile(QString suggestedName, QString startFolder, QString extension)
{
    FileDialogRequest request;
    request.save = true;
    request.suggestedName = suggestedName;
    // Filled in here because runDialog would replace an empty folder with the one for open
    // dialogs.
    request.startFolder = startFolder.isEmpty() ? saveStartFolder() : startFolder;
    request.title = AppLocalizations::of().text(L10n::commonSave);
    if (!extension.isEmpty())
        request.extensions = {extension};
    auto picking = pick(std::move(request));
    const QStringList paths = co_await picking;
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

void setRunnerForTests(Runner runner) { testRunner() = std::move(runner); }

} // namespace FileDialogs

void FileDialogsQml::pick(const QString &kind, bool multiple, const QJSValue &done)
{
    QStringList extensions;
    QString title;
    if (kind == QLatin1String("font")) {
        // Every file is offered and every pick kept: the import itself tells a web font or a file that is no
        // font by its bytes and says so by name.
        title = AppLocalizations::of().text(L10n::readerLocalFontAdd);
    } else {
        // Any kind other than "font" is treated as an image, and pickFiles drops picks without one
        // of these extensions.
        extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                      QStringLiteral("gif"), QStringLiteral("bmp")};
        title = AppLocalizations::of().text(L10n::readerGroupBackground);
    }
    auto picking = FileDialogs::pickFiles(title, extensions, multiple);
    // The lambda captures nothing and takes its state as parameters: those are kept in the
    // coroutine frame, while captures would die with the lambda object at the end of this
    // statement.
    [](QPointer<FileDialogsQml> self, QJSValue done, QCoro::Task<QStringList> picking) -> QCoro::Task<> {
        const QStringList paths = co_await picking;
        // The QML object may be gone by the time the dialog closes; the callback is then not
        // called.
        if (!self || !done.isCallable())
            co_return;
        QJSEngine *engine = qjsEngine(self.data());
        if (!engine)
            co_return;
        // Also reached after a cancel, with an empty array, so the script can tell that the dialog
        // has closed.
        done.call({engine->toScriptValue(paths)});
    }(this, done, std::move(picking));
}
