#pragma once

// The desktop self-update's building blocks: how this copy was installed, the release manifest and its
// readers, and the safety rules of a download (its file name, its private folder, its verification).

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

enum class DesktopInstallKind { store, windowsSetup, windowsZip, linuxAppImage, linuxDeb, linuxTar, none };
enum class DesktopPackage { windowsSetup, windowsZip, linuxAppImage, linuxDeb, linuxTar };

namespace DesktopInstall {

struct Platform
{
    bool linux = false;
    bool macos = false;
    bool windows = false;
};

DesktopInstallKind detect(const QHash<QString, QString> &environment, const QString &executablePath,
                          const std::function<bool(const QString &)> &fileExists, Platform platform);
// This process's kind, determined once.
DesktopInstallKind current();
std::optional<DesktopPackage> packageOf(DesktopInstallKind kind);
QString key(DesktopPackage package);
// "DesktopInstallKind.linuxDeb", "DesktopPackage.linuxDeb".
QString name(DesktopInstallKind kind);
QString name(DesktopPackage package);

} // namespace DesktopInstall

struct DesktopPackageFile
{
    QUrl url;
    QString sha256;
    qint64 size = 0;

    // An object with an https "url" with a host, a 64-digit hexadecimal "sha256" (any case, kept in lower
    // case) and an integer "size" above 0; nothing otherwise.
    static std::optional<DesktopPackageFile> tryParse(const QJsonValue &value);
};

struct DesktopUpdateManifest
{
    QString version;
    qint64 build = 0;
    QString notes;
    QHash<QString, DesktopPackageFile> packages;
    QStringList packageKeys; // in the manifest's order

    // Nothing unless "version" (not blank), "build" (integer above 0) and "packages" (object) hold; invalid
    // packages are skipped one by one. The manifest is unsigned: its digests only catch a damaged download.
    static std::optional<DesktopUpdateManifest> tryParse(const QJsonValue &value);
    // The text form, for readers that keep member order.
    static std::optional<DesktopUpdateManifest> tryParseText(const QByteArray &json);
    QString skipKey() const { return version + QLatin1Char('+') + QString::number(build); }
};

namespace DesktopUpdateSafety {

// The file name a download is saved under: the address's last path segment, percent-decoded. Nothing when it
// is empty, "." or "..", or holds a separator or a NUL, so a crafted address never names a path elsewhere.
std::optional<QString> downloadFileName(const QUrl &url);
// A fresh folder only this user can enter (0700), made under `parent` (the temporary folder when empty).
// Nothing when it cannot be made.
std::optional<QString> makePrivateFolder(const QString &parent = QString());
// True when `path` is a regular file (not a link) whose length is exactly `size` and whose SHA-256 is
// `sha256`; a wrong length fails before any hashing. Read errors count as a mismatch.
bool matches(const QString &path, qint64 size, const QString &sha256);
// The same check on an open file, read from its start whatever its position: the file installed afterwards
// through this descriptor is the file checked, whatever happens to its name meanwhile.
bool matches(int fd, qint64 size, const QString &sha256);
// Whether the length check alone already refused the file (for callers that report it).
bool lengthMatches(const QString &path, qint64 size);

// The relaunch: "/bin/sh" with "-c", the script and the program's path as $0, so the path never becomes
// part of the script.
QStringList relaunchArguments(qint64 pid, const QString &program);

// The AppImage's download: a hidden file beside it (".Velmora-update-<build>.AppImage"), so the rename that
// installs it never leaves the file system.
QString appImageDownloadPath(const QString &appImage, qint64 build);

// The privileged install, run through the privilege runner ("pkexec"): "/bin/sh", "-c", a fixed script, its
// name and the release's digest. The package arrives on standard input; as root the script copies it into a
// folder only root can write, checks the copy's SHA-256 against the digest and installs that copy with
// "apt-get install -y --allow-downgrades". Nothing else reaches the command line. A copy that does not match
// exits with `kPrivilegedDigestMismatch` before apt-get runs. When apt-get fails, root leaves a copy of the
// checked package for the system's installer in a new folder of its own (readable by all, writable by root
// only) and names it on a last line of its output: `kHandOverMarker` and the path.
QStringList privilegedInstallArguments(const QString &sha256);
constexpr int kPrivilegedDigestMismatch = 97;
inline constexpr char kHandOverMarker[] = "velmora-handover:";
// The hand-over copy named by the privileged install's output, and that output without the naming line.
std::optional<QString> handOverPath(const QByteArray &output);
QByteArray withoutHandOverLine(const QByteArray &output);
// True when `path` is a regular file (not a link) owned by `owner`, in a folder (not a link) owned by
// `owner`, and neither can be changed by anyone else: what lies there is what root put there.
bool onlyOwnerCanChange(const QString &path, uint owner);

enum class DebOutcome { relaunch, askAgain, refused, handOver };
// The privileged install: 0 relaunches, 126 (authorisation dismissed) offers the update again, a copy that did
// not match is refused, anything else (or no result) hands the package to the system's installer: root's
// hand-over copy, checked again, or nothing when there is none.
DebOutcome debOutcome(std::optional<int> exitStatus);

} // namespace DesktopUpdateSafety
