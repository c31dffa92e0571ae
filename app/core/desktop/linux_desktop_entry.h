#pragma once

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// Makes the running copy known to the Linux desktop: a per-user desktop entry (menu item and handler of the
// quillnest: scheme) and its icon. When a system package provides the entry, a per-user entry this class
// wrote earlier is removed instead. Never fails towards its caller: failures end in one log line.
class LinuxDesktopEntry
{
public:
    struct Environment {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        QString executablePath;      // the running program, links resolved
        QString iconSourcePath;      // the application's icon asset
        QStringList systemDataDirs{QStringLiteral("/usr/share"), QStringLiteral("/usr/local/share")};
        // Runs a program and waits for it without blocking the event loop; answers an empty string on
        // success, else what went wrong (it could not start, or it failed).
        std::function<QCoro::Task<QString>(QString program, QStringList arguments)> run;
    };

    static constexpr const char *kAppId = "com.tarvik.velmora";
    static constexpr const char *kMarker = "X-Velmora-Generated=true";

    // The real environment of this process.
    static Environment systemEnvironment();

    static QCoro::Task<> ensure();
    static QCoro::Task<> ensure(Environment env);

    // The entry's text for the executable at `executablePath`.
    static QString contents(const QString &executablePath);

private:
    static bool packaged(const Environment &env);
    static void installIcon(const Environment &env, const QString &dataDir);
};
