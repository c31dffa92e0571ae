/*
 * Registers the running program with the Linux desktop for the current user. ensure works from an
 * Environment: it stops under Flatpak or Snap, removes its own earlier entry when a system package
 * supplies one, and otherwise installs the icon, writes the entry and registers the link handler,
 * in that order. The text from contents is both what gets written and what the file on disk is
 * compared with, so an unchanged entry ends the run early. Steps report failure by throwing, and
 * ensure turns the exception into a log line.
 */
#include "core/desktop/linux_desktop_entry.h"

#include "core/logging/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QCoro/QCoroProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

// Carries a failed step's message up to the catch in ensure.
struct EntryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Inside a quoted Exec argument the desktop-entry format gives '"', '`', '$' and '\' a meaning of their own;
// escaping them keeps an unusual install path from changing the command line. Ordinary paths are unchanged.
QString quotedExecArgument(const QString &path)
{
    QString escaped;
    escaped.reserve(path.size() + 2);
    for (const QChar c : path) {
        // The backslash goes in before the character it protects: /opt/a$b/app comes out as
        // "/opt/a\$b/app", quotes included.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Turns the error text of env.run into an exception, so a failed program skips the steps after it.
// `env` is held by reference across the wait and must outlive the task; `program` and `args` are
// copies in the coroutine's own frame.
QCoro::Task<> runOrThrow(const LinuxDesktopEntry::Environment &env, QString program, QStringList args)
{
    const QString error = co_await env.run(program, args);
    if (!error.isEmpty())
        throw EntryError((program + QStringLiteral(": ") + error).toStdString());
}

} // namespace

QString LinuxDesktopEntry::contents(const QString &executablePath)
{
    const QString appId = QString::fromLatin1(kAppId);
    // Changing any of these lines makes the text differ from entries already on disk, so the next
    // start rewrites them. The marker line must stay: ensure removes only files that contain it.
    const QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=Velmora"),
        QStringLiteral("Comment=Read and listen to web novels and books"),
        QStringLiteral("Exec=") + quotedExecArgument(executablePath) + QStringLiteral(" %u"),
        QStringLiteral("Icon=") + appId,
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=Office;Viewer;"),
        QStringLiteral("MimeType=x-scheme-handler/quillnest;"),
        QStringLiteral("StartupWMClass=") + appId,
        QString::fromLatin1(kMarker),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

LinuxDesktopEntry::Environment LinuxDesktopEntry::systemEnvironment()
{
    Environment env;
    env.executablePath = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    env.iconSourcePath = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/branding/app_icon.png");
    env.run = [](QString program, QStringList arguments) -> QCoro::Task<QString> {
        const QString resolved = QStandardPaths::findExecutable(program);
        if (resolved.isEmpty())
            co_return QStringLiteral("program not found");
        QProcess process;
        process.setProgram(resolved);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        if (!co_await qCoro(process).waitForStarted(std::chrono::seconds(5)))
            co_return process.errorString();
        // On a timeout the local QProcess is destroyed as the coroutine returns, and its
        // destructor kills a program that is still running.
        if (!co_await qCoro(process).waitForFinished(std::chrono::seconds(30)))
            co_return QStringLiteral("did not finish");
        // A crashed program has no meaningful exit code, so the exit status is tested as well.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            co_return QStringLiteral("exit code %1").arg(process.exitCode());
        co_return QString();
    };
    return env;
}

QCoro::Task<> LinuxDesktopEntry::ensure()
{
    auto run = ensure(systemEnvironment());
    co_await std::move(run);
}

bool LinuxDesktopEntry::packaged(const Environment &env)
{
    for (const QString &dir : env.systemDataDirs) {
        if (QFileInfo::exists(dir + QStringLiteral("/applications/") + QString::fromLatin1(kAppId)
                              + QStringLiteral(".desktop")))
            return true;
    }
    return false;
}

void LinuxDesktopEntry::installIcon(const Environment &env, const QString &dataDir)
{
    const QFileInfo source(env.iconSourcePath);
    // A missing icon asset is no failure: the entry is still written.
    if (!source.exists())
        return;
    const QString target = dataDir + QStringLiteral("/icons/hicolor/256x256/apps/") + QString::fromLatin1(kAppId)
                         + QStringLiteral(".png");
    const QFileInfo existing(target);
    // An icon of the same size counts as already installed; the contents are not read.
    if (existing.exists() && existing.size() == source.size())
        return;
    if (!QDir().mkpath(existing.absolutePath()))
        throw EntryError("cannot create " + existing.absolutePath().toStdString());
    // QFile::copy does not overwrite, so a differing icon has to go first.
    QFile::remove(target);
    if (!QFile::copy(env.iconSourcePath, target))
        throw EntryError("cannot copy the icon to " + target.toStdString());
}

QCoro::Task<> LinuxDesktopEntry::ensure(Environment env)
{
    const QProcessEnvironment &vars = env.variables;
    // Flatpak and Snap set these variables for the programs they run and export desktop entries
    // themselves.
    if (vars.contains(QStringLiteral("FLATPAK_ID")) || vars.contains(QStringLiteral("SNAP")))
        co_return;
    const QString home = vars.value(QStringLiteral("HOME"));
    // Without HOME nothing is registered, even if XDG_DATA_HOME is set.
    if (home.isEmpty())
        co_return;
    try {
        const QString xdgData = vars.value(QStringLiteral("XDG_DATA_HOME"));
        // With HOME=/home/u and no XDG_DATA_HOME, the entry goes to
        // /home/u/.local/share/applications.
        const QString dataDir = xdgData.isEmpty() ? home + QStringLiteral("/.local/share") : xdgData;
        const QString entryDir = dataDir + QStringLiteral("/applications");
        const QString entryName = QString::fromLatin1(kAppId) + QStringLiteral(".desktop");
        const QString entryFile = entryDir + QLatin1Char('/') + entryName;

        if (packaged(env)) {
            QFile existing(entryFile);
            // An entry without the marker was not written here, so it is left alone even when a
            // package provides its own.
            if (existing.exists() && existing.open(QIODevice::ReadOnly)
                && QString::fromUtf8(existing.readAll()).contains(QString::fromLatin1(kMarker))) {
                existing.close();
                if (!QFile::remove(entryFile))
                    throw EntryError("cannot remove " + entryFile.toStdString());
                // Rebuilds the directory's handler cache, which would otherwise still list the
                // removed entry.
                auto refresh = runOrThrow(env, QStringLiteral("update-desktop-database"), QStringList(entryDir));
                co_await std::move(refresh);
            }
            co_return;
        }

        // An AppImage runs from a temporary mount that is gone after exit; APPIMAGE holds the
        // lasting path of the image file, so that path goes into Exec.
        const QString appImage = vars.value(QStringLiteral("APPIMAGE"));
        const QString executable = appImage.isEmpty() ? env.executablePath : appImage;
        const QString text = contents(executable);
        {
            QFile existing(entryFile);
            // The whole text must match, so a program that has moved gets a new Exec line. A match
            // also skips the icon and both helper programs.
            if (existing.exists() && existing.open(QIODevice::ReadOnly) && QString::fromUtf8(existing.readAll()) == text)
                co_return;
        }

        // The icon comes before the entry: if it fails, the entry on disk still differs and the
        // next start tries everything again.
        installIcon(env, dataDir);
        if (!QDir().mkpath(entryDir))
            throw EntryError("cannot create " + entryDir.toStdString());
        // QSaveFile replaces the entry only at commit, so a failed write leaves the earlier file
        // whole.
        QSaveFile out(entryFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
            throw EntryError("cannot write " + entryFile.toStdString() + ": " + out.errorString().toStdString());

        // (Each awaited task is a named local: GCC 12 mishandles temporaries inside co_await expressions.)
        QStringList mimeArguments;
        // xdg-mime is given the entry's file name, not its path, so the file must already be in
        // the applications directory.
        mimeArguments << QStringLiteral("default") << entryName << QStringLiteral("x-scheme-handler/quillnest");
        auto mime = runOrThrow(env, QStringLiteral("xdg-mime"), mimeArguments);
        co_await std::move(mime);
        auto refresh = runOrThrow(env, QStringLiteral("update-desktop-database"), QStringList(entryDir));
        co_await std::move(refresh);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("LinuxDesktopEntry"), QStringLiteral("not registered: ") + QString::fromUtf8(e.what()));
    }
}
