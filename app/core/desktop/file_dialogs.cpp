#include "core/desktop/file_dialogs.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/reader.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJSEngine>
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

// The window the dialog belongs to: the focused one, else the first shown top-level window.
QWindow *dialogParent()
{
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && qobject_cast<QQuickWindow *>(window))
            return window;
    return nullptr;
}

QStringList nameFilters(const FileDialogRequest &request)
{
    if (request.extensions.isEmpty())
        return {};
    // The toolkit's own dialog matches patterns case-sensitively on this system.
    QStringList patterns;
    for (const QString &extension : request.extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    patterns.removeDuplicates();
    return {request.title + QStringLiteral(" (") + patterns.join(u' ') + u')', QStringLiteral("* (*)")};
}

QCoro::Task<QList<QUrl>> runDialog(FileDialogRequest request)
{
    // The dialog is a widget: it needs the widget application the host program makes.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        logLine(QStringLiteral("FileDialog"), QStringLiteral("no file dialog: this process has no widget application"));
        co_return {};
    }
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, request.title);
    dialog->setFileMode(request.folder ? QFileDialog::Directory
                                       : request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (request.folder)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList filters = nameFilters(request);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    if (QWindow *parent = dialogParent()) {
        dialog->winId(); // makes the window handle the transient parent is set on
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(parent);
        dialog->setWindowModality(Qt::WindowModal);
    }
    auto finished = nextSignalValue<int>(dialog.data(), &QFileDialog::finished);
    dialog->open();
    const int result = co_await finished;
    QList<QUrl> urls;
    if (dialog) {
        if (result == QDialog::Accepted)
            urls = dialog->selectedUrls();
        dialog->deleteLater();
    }
    co_return urls;
}

QCoro::Task<QStringList> pick(FileDialogRequest request)
{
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
                break;
            }
    return kept;
}

QCoro::Task<QStringList> pickFiles(QString title, QStringList extensions, bool multiple)
{
    FileDialogRequest request{title, extensions, multiple, false};
    auto picking = pick(std::move(request));
    const QStringList paths = co_await picking;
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

void setRunnerForTests(Runner runner) { testRunner() = std::move(runner); }

} // namespace FileDialogs

void FileDialogsQml::pick(const QString &kind, bool multiple, const QJSValue &done)
{
    QStringList extensions;
    QString title;
    if (kind == QLatin1String("font")) {
        extensions = {QStringLiteral("ttf"), QStringLiteral("otf")};
        title = AppLocalizations::of().text(L10n::readerLocalFontAdd);
    } else {
        extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                      QStringLiteral("gif"), QStringLiteral("bmp")};
        title = AppLocalizations::of().text(L10n::readerGroupBackground);
    }
    auto picking = FileDialogs::pickFiles(title, extensions, multiple);
    [](QPointer<FileDialogsQml> self, QJSValue done, QCoro::Task<QStringList> picking) -> QCoro::Task<> {
        const QStringList paths = co_await picking;
        if (!self || !done.isCallable())
            co_return;
        QJSEngine *engine = qjsEngine(self.data());
        if (!engine)
            co_return;
        done.call({engine->toScriptValue(paths)});
    }(this, done, std::move(picking));
}
