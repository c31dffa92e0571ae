/*
 * Works out how the running copy was installed, reads the release manifest and holds the checks a
 * package passes before it is installed. The install kind goes through packageOf() and key() to a
 * string that selects one entry of the manifest's packages. That entry's size and digest are what
 * matches() later holds the downloaded file to. For a .deb, privilegedInstallArguments() builds
 * the script run as root, while debOutcome(), handOverPath() and onlyOwnerCanChange() interpret
 * its exit status and output. Apart from the kind that current() caches, nothing here keeps state
 * that changes between calls.
 */
#include "core/app_update/desktop/desktop_update.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopInstall {

DesktopInstallKind detect(const QHash<QString, QString> &environment, const QString &executablePath,
                          const std::function<bool(const QString &)> &fileExists, Platform platform)
{
    if (platform.windows) {
        if (executablePath.toLower().contains(QLatin1String("\\windowsapps\\")))
            return DesktopInstallKind::store;
        const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('\\'));
        const QString folder = slash < 0 ? QString() : executablePath.left(slash + 1);
        return fileExists(folder + QStringLiteral("unins000.exe")) ? DesktopInstallKind::windowsSetup
                                                                   : DesktopInstallKind::windowsZip;
    }
    if (platform.linux) {
        // Tested before the path, so a set APPIMAGE wins wherever the executable lies; a variable
        // that is present but empty counts as unset.
        if (!environment.value(QStringLiteral("APPIMAGE")).isEmpty())
            return DesktopInstallKind::linuxAppImage;
        // The closing slash matters: "/opt/velmora/velmora" is the Debian package, while
        // "/opt/velmora-old/velmora" falls through to the tar archive.
        if (executablePath.startsWith(QLatin1String("/opt/velmora/")))
            return DesktopInstallKind::linuxDeb;
        return DesktopInstallKind::linuxTar;
    }
    if (platform.macos)
        return DesktopInstallKind::store;
    return DesktopInstallKind::none;
}

DesktopInstallKind current()
{
    // The lambda runs on the first call only, so later changes to the environment or to the files
    // on disk do not alter the answer.
    static const DesktopInstallKind kind = [] {
        QHash<QString, QString> environment;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString &key : system.keys())
            environment.insert(key, system.value(key));
        // Links are resolved first, so a copy started through a link elsewhere is still judged by
        // its real place under "/opt/velmora/".
        const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        Platform platform;
#if defined(Q_OS_LINUX)
        platform.linux = true;
#elif defined(Q_OS_MACOS)
        platform.macos = true;
#elif defined(Q_OS_WIN)
        platform.windows = true;
#endif
        return detect(environment, executable, [](const QString &path) { return QFileInfo::exists(path); }, platform);
    }();
    return kind;
}

std::optional<DesktopPackage> packageOf(DesktopInstallKind kind)
{
    switch (kind) {
    case DesktopInstallKind::windowsSetup: return DesktopPackage::windowsSetup;
    case DesktopInstallKind::windowsZip: return DesktopPackage::windowsZip;
    case DesktopInstallKind::linuxAppImage: return DesktopPackage::linuxAppImage;
    case DesktopInstallKind::linuxDeb: return DesktopPackage::linuxDeb;
    case DesktopInstallKind::linuxTar: return DesktopPackage::linuxTar;
    // store and none end here. Without a package, DesktopUpdateCenter::supported() is false and
    // the updater sends no request.
    default: return std::nullopt;
    }
}

// These strings must equal the member names under the manifest's "packages". With a key that is
// not found there, DesktopUpdater::check() reports the copy as up to date rather than failing.
QString key(DesktopPackage package)
{
    switch (package) {
    case DesktopPackage::windowsSetup: return QStringLiteral("windows-setup");
    case DesktopPackage::windowsZip: return QStringLiteral("windows-zip");
    case DesktopPackage::linuxAppImage: return QStringLiteral("linux-appimage");
    case DesktopPackage::linuxDeb: return QStringLiteral("linux-deb");
    case DesktopPackage::linuxTar: return QStringLiteral("linux-tar");
    }
    return {};
}

QString name(DesktopInstallKind kind)
{
    // Indexed by the enum's integer value, so the order must follow the declaration: linuxDeb is 4
    // here but 3 in the DesktopPackage table below. A kind added to the enum needs its entry at
    // the same position.
    static const char *names[] = {"store", "windowsSetup", "windowsZip", "linuxAppImage", "linuxDeb", "linuxTar", "none"};
    return QStringLiteral("DesktopInstallKind.") + QLatin1String(names[int(kind)]);
}

QString name(DesktopPackage package)
{
    static const char *names[] = {"windowsSetup", "windowsZip", "linuxAppImage", "linuxDeb", "linuxTar"};
    return QStringLiteral("DesktopPackage.") + QLatin1String(names[int(package)]);
}

} // namespace DesktopInstall

namespace {

// Writes to `out` only on success; a number in quotes is refused, not converted.
bool positiveInteger(const QJsonValue &value, qint64 *out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The upper bound is 2^53, up to which a double holds each integer exactly, so the cast below
    // loses nothing. 3.0 passes, while 1.5, 0 and -2 do not.
    if (!std::isfinite(d) || std::floor(d) != d || d <= 0 || d > 9.007199254740992e15)
        return false;
    *out = qint64(d);
    return true;
}

} // namespace

std::optional<DesktopPackageFile> DesktopPackageFile::tryParse(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue urlValue = object.value(QLatin1String("url"));
    // A missing or non-string "url" becomes an empty QUrl, which is not valid, so the single test
    // below covers that case too.
    const QUrl url(urlValue.isString() ? urlValue.toString() : QString(), QUrl::StrictMode);
    const QJsonValue shaValue = object.value(QLatin1String("sha256"));
    // Lowered before the pattern is applied, which is why the pattern lists only a-f and an
    // upper-case digest still passes.
    const QString sha = shaValue.isString() ? shaValue.toString().toLower() : QString();
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    qint64 size = 0;
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !hex64.match(sha).hasMatch()
        || !positiveInteger(object.value(QLatin1String("size")), &size))
        return std::nullopt;
    return DesktopPackageFile{url, sha, size};
}

std::optional<DesktopUpdateManifest> DesktopUpdateManifest::tryParse(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue version = object.value(QLatin1String("version"));
    qint64 build = 0;
    if (!version.isString() || version.toString().trimmed().isEmpty()
        || !positiveInteger(object.value(QLatin1String("build")), &build))
        return std::nullopt;
    const QJsonValue packages = object.value(QLatin1String("packages"));
    if (!packages.isObject())
        return std::nullopt;
    DesktopUpdateManifest manifest;
    manifest.version = version.toString().trimmed();
    manifest.build = build;
    const QJsonValue notes = object.value(QLatin1String("notes"));
    // Notes are optional: a missing or non-string value leaves them empty and does not refuse the
    // manifest.
    manifest.notes = notes.isString() ? notes.toString().trimmed() : QString();
    const QJsonObject packageObject = packages.toObject();
    for (auto it = packageObject.begin(); it != packageObject.end(); ++it) {
        // A refused entry is left out without voiding the others, so a manifest can be accepted
        // with no packages at all; callers must look their key up before using it.
        if (const auto file = DesktopPackageFile::tryParse(it.value())) {
            manifest.packages.insert(it.key(), *file);
            manifest.packageKeys << it.key();
        }
    }
    return manifest;
}

std::optional<DesktopUpdateManifest> DesktopUpdateManifest::tryParseText(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A top-level array is valid JSON and gets this far, but tryParse() refuses it because it is
    // not an object.
    return tryParse(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

namespace DesktopUpdateSafety {

std::optional<QString> downloadFileName(const QUrl &url)
{
    // The path is split while still encoded and decoded afterwards. "/files/a%2Fb.deb" therefore
    // yields the segment "a%2Fb.deb", which decodes to "a/b.deb" and is refused for its slash;
    // decoding first would have hidden that as "b.deb".
    const QString encoded = url.path(QUrl::FullyEncoded);
    const QString segment = QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
        || segment.contains(QLatin1Char('/')) || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
        return std::nullopt;
    return segment;
}

std::optional<QString> makePrivateFolder(const QString &parent)
{
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    // mkdtemp() replaces the six X's inside this buffer, so it must be writable, and afterwards it
    // holds the real folder name that is returned. Only the last component is created: the parent
    // must already exist.
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/velmora-update-XXXXXX"));
    // mkdtemp makes a new folder with mode 0700 and never reuses an existing one.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return QFile::decodeName(pattern);
}

bool lengthMatches(const QString &path, qint64 size)
{
    struct stat info {};
    // lstat() describes a link itself rather than its target, so a link fails the regular-file
    // test.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return qint64(info.st_size) == size;
}

bool matches(const QString &path, qint64 size, const QString &sha256)
{
    if (!lengthMatches(path, size))
        return false;
    // Opened without following a link, so the file hashed is the file checked above.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The descriptor overload tests type and length again, because the name may have come to stand
    // for another file between the lstat() and the open().
    const bool result = matches(fd, size, sha256);
    ::close(fd);
    return result;
}

bool matches(int fd, qint64 size, const QString &sha256)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) != size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < size) {
        // pread() takes its own offset, so the position that the download's writes left at the end
        // of the file neither matters nor moves.
        const ssize_t got = ::pread(fd, buffer.data(), size_t(buffer.size()), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Reaching the end before `size` means the file shrank after fstat(); it is refused like a
        // read error.
        if (got <= 0)
            return false;
        hash.addData(QByteArrayView(buffer.constData(), qsizetype(got)));
        offset += got;
    }
    // Nothing past the length it was checked at.
    char extra = 0;
    // Only 0, the end of the file, is accepted: a byte read here means the file grew during
    // hashing, and -1 is an error.
    if (::pread(fd, &extra, 1, off_t(size)) != 0)
        return false;
    return QString::fromLatin1(hash.result().toHex()) == sha256.toLower();
}

QString appImageDownloadPath(const QString &appImage, qint64 build)
{
    // For "/home/u/Velmora.AppImage" and build 120 this gives
    // "/home/u/.Velmora-update-120.AppImage". The name depends on the build alone, so a retry of
    // the same build meets its own leftover, which downloadTarget() unlinks first.
    return QFileInfo(appImage).absolutePath() + QStringLiteral("/.Velmora-update-") + QString::number(build)
        + QStringLiteral(".AppImage");
}

// Exit 98 marks a failure to prepare or hash the copy, and it comes before any hand-over line is
// printed. The trap removes the checked folder on exit, so a failed apt-get needs the second
// folder, which outlives the script. The newline printed before the marker puts it at the start of
// a line even if earlier output ended without one.
QStringList privilegedInstallArguments(const QString &sha256)
{
    // Runs as root with the clean environment the privilege runner gives it (so mktemp works in /tmp). The
    // folder is made new, mode 0700, owned by root: nothing of the user's can change the copy after its check.
    static const QString script = QStringLiteral(
        "umask 077\n"
        "dir=$(mktemp -d \"${TMPDIR:-/tmp}/velmora-update-root.XXXXXXXXXX\") || exit 98\n"
        "trap 'rm -rf -- \"$dir\"' EXIT\n"
        "cat > \"$dir/velmora.deb\" || exit 98\n"
        "sum=$(sha256sum < \"$dir/velmora.deb\") || exit 98\n"
        "[ \"${sum%% *}\" = \"$1\" ] || exit %1\n"
        "apt-get install -y --allow-downgrades \"$dir/velmora.deb\"\n"
        "status=$?\n"
        "[ \"$status\" -eq 0 ] && exit 0\n"
        // The system's installer runs as the user: it gets a copy it can read and nobody else can change.
        "hand=$(mktemp -d \"${TMPDIR:-/tmp}/velmora-handover.XXXXXXXXXX\") && chmod 755 \"$hand\" &&\n"
        "  cp -- \"$dir/velmora.deb\" \"$hand/velmora.deb\" && chmod 644 \"$hand/velmora.deb\" &&\n"
        "  printf '\\n%2%s\\n' \"$hand/velmora.deb\"\n"
        "exit \"$status\"\n")
                                     .arg(kPrivilegedDigestMismatch)
                                     .arg(QLatin1String(kHandOverMarker));
    // After "-c" and the script, "velmora-update" becomes $0 and the digest $1. The shell compares
    // text exactly and sha256sum prints lower case, hence toLower().
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("velmora-update"), sha256.toLower()};
}

QStringList relaunchArguments(qint64 pid, const QString &program)
{
    // kill -0 sends no signal and only tests whether the process exists. The loop polls every 0.3
    // s until the old copy has gone, then exec replaces the shell with the program, so the two do
    // not overlap.
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.3; done; exec \"$0\"").arg(pid);
    return {QStringLiteral("-c"), script, program};
}

std::optional<QString> handOverPath(const QByteArray &output)
{
    std::optional<QString> path;
    for (const QByteArray &line : output.split('\n')) {
        // Each match overwrites the one before, so the last marker line wins; the script prints
        // its own after apt-get has finished.
        if (line.startsWith(kHandOverMarker))
            path = QFile::decodeName(line.mid(qsizetype(std::strlen(kHandOverMarker))));
    }
    if (path && (path->isEmpty() || !path->startsWith(QLatin1Char('/'))))
        return std::nullopt;
    return path;
}

QByteArray withoutHandOverLine(const QByteArray &output)
{
    QList<QByteArray> kept;
    for (const QByteArray &line : output.split('\n'))
        if (!line.startsWith(kHandOverMarker))
            kept << line;
    // Trimming drops the blank lines left around the removed marker: "E: broken", an empty line
    // and the marker line come back as just "E: broken".
    return kept.join('\n').trimmed();
}

// The folder counts as much as the file, since whoever can write to a folder can replace a file in
// it. installDeb() asks this before hashing, so that the digest still holds when the installer
// opens the copy.
bool onlyOwnerCanChange(const QString &path, uint owner)
{
    struct stat file {}, folder {};
    const QByteArray name = QFile::encodeName(path);
    const QByteArray parent = QFile::encodeName(QFileInfo(path).path());
    if (::lstat(name.constData(), &file) != 0 || ::lstat(parent.constData(), &folder) != 0)
        return false;
    const auto heldBy = [owner](const struct stat &info) {
        // Modes 0644 and 0755 pass; 0664 fails on the group's write bit, and a folder with mode
        // 1777 fails despite its sticky bit.
        return info.st_uid == owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    return S_ISREG(file.st_mode) && S_ISDIR(folder.st_mode) && heldBy(file) && heldBy(folder);
}

// An empty optional equals no integer, so a run without an exit status passes all three tests and
// ends as handOver.
DebOutcome debOutcome(std::optional<int> exitStatus)
{
    if (exitStatus == 0)
        return DebOutcome::relaunch;
    if (exitStatus == 126)
        return DebOutcome::askAgain;
    if (exitStatus == kPrivilegedDigestMismatch)
        return DebOutcome::refused;
    // An apt-get status such as 100 lands here, and so does the script's 98. After 98 there is no
    // marker line, so installDeb() finds no path and reports a failed install.
    return DebOutcome::handOver;
}

} // namespace DesktopUpdateSafety
