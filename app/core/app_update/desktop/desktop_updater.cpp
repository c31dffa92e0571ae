#include "core/app_update/desktop/desktop_updater.h"

#include "core/desktop/desktop_window.h"
#include "core/logging/log.h"
#include "core/network/transfer_limits.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"

#include <QCoreApplication>
#include "shared/navigation/navigation_requests.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A download that receives nothing for this long has stalled and ends.
constexpr std::chrono::milliseconds kStallTimeout = std::chrono::seconds(120);

bool busy(DesktopUpdatePhase phase)
{
    return phase == DesktopUpdatePhase::checking || phase == DesktopUpdatePhase::downloading
        || phase == DesktopUpdatePhase::verifying || phase == DesktopUpdatePhase::installing;
}

void log(const QString &line)
{
    logLine(QStringLiteral("DesktopUpdater"), line);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// Whether the name `path` (not followed) stands for the open file `fd`.
bool namesFile(const QString &path, int fd)
{
    struct stat named {}, open {};
    return ::lstat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(fd, &open) == 0
        && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// What a running download shares with its handlers and its stall watch.
struct DownloadRun
{
    qint64 written = 0;
    qint64 lastDataMs = 0;
    bool over = false;
    bool stalled = false;
    bool tooLong = false;
    bool writeFailed = false;
};

// Ends the download once nothing has arrived for the stall time-out, measured on the scope's clock.
QCoro::Task<> watchForStall(QPointer<QNetworkReply> reply, std::shared_ptr<DownloadRun> run)
{
    Clock &clock = AppScope::instance().clock();
    while (reply && !run->over) {
        const qint64 idle = clock.monotonicMs() - run->lastDataMs;
        if (idle >= kStallTimeout.count()) {
            run->stalled = true;
            reply->abort();
            co_return;
        }
        // Ends with the reply too, so the watch does not outlive the download that it guards.
        auto wait = clock.delay(std::chrono::milliseconds(kStallTimeout.count() - idle), reply.data());
        co_await wait;
    }
}

// Waits for a started process to end while the event loop goes on turning.
QCoro::Task<> untilEnded(QProcess *process)
{
    while (process->state() != QProcess::NotRunning) {
        auto changed = nextSignal(process, &QProcess::stateChanged);
        co_await changed;
    }
}

} // namespace

// The file a package downloads into, open for as long as it is checked and installed.
struct DesktopUpdater::Package
{
    QString path;
    QString folder; // the private folder made for it, removed with it; empty beside an AppImage
    int fd = -1;

    Package() = default;
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;
    ~Package()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Deletes the file and its folder, quietly.
    void discard()
    {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        else if (!path.isEmpty())
            QFile::remove(path);
    }
};

DesktopUpdater::DesktopUpdater(QNetworkAccessManager &network, DesktopInstallKind kind, qint64 installedBuild,
                               QUrl manifestUrl, QObject *parent)
    : QObject(parent), m_network(network), m_kind(kind), m_installedBuild(installedBuild),
      m_manifestUrl(std::move(manifestUrl))
{
    m_platform.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    m_platform.privilegeRunner = QStringLiteral("pkexec");
    m_platform.openOutside = [](const QUrl &url) { openOutside(url); };
    m_platform.appImagePath = [] { return qEnvironmentVariable("APPIMAGE"); };
    m_platform.processId = [] { return QCoreApplication::applicationPid(); };
    m_platform.quit = [] {
        // The window's close sequence shuts down normally; the timer ends the process if it does not.
        QTimer::singleShot(5000, qApp, [] { ::_exit(0); });
        DesktopWindow &window = DesktopWindow::instance();
        if (window.initialized())
            window.close();
        else
            QCoreApplication::quit();
    };
}

void DesktopUpdater::setState(DesktopUpdateState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

void DesktopUpdater::setPhase(DesktopUpdatePhase phase)
{
    DesktopUpdateState next = m_state;
    next.phase = phase;
    next.error.reset();
    setState(next);
}

void DesktopUpdater::fail(DesktopUpdateError error)
{
    DesktopUpdateState next = m_state;
    next.phase = DesktopUpdatePhase::failed;
    next.error = error;
    setState(next);
}

QCoro::Task<std::optional<DesktopUpdateManifest>> DesktopUpdater::check()
{
    const auto package = DesktopInstall::packageOf(m_kind);
    // A copy: the task's promise moves from an lvalue it is handed, which would empty the state's manifest.
    if (!package || busy(m_state.phase))
        co_return std::optional<DesktopUpdateManifest>(m_state.manifest);
    setState({DesktopUpdatePhase::checking, std::nullopt, 0, 0, std::nullopt});
    try {
        if (m_manifestUrl.scheme() != QLatin1String("https"))
            throw std::runtime_error("the manifest address is not https");
        QNetworkRequest request(m_manifestUrl);
        request.setSslConfiguration(m_ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(30000);
        QNetworkReply *reply = m_network.get(request);
        // The transfer time-out restarts with every byte: a trickling server is ended by the floor and a minute.
        holdToLimits(reply, TransferLimits::smallRequest(std::chrono::seconds(60)));
        auto finished = qCoro(reply).waitForFinished();
        co_await finished;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error(reply->errorString().toStdString());
        if (status < 200 || status > 299)
            throw std::runtime_error(QStringLiteral("HTTP %1").arg(status).toStdString());
        const QByteArray body = reply->readAll();
        QJsonParseError error;
        QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(error.errorString().toStdString());
        const auto manifest = DesktopUpdateManifest::tryParseText(body);
        if (manifest && manifest->build > m_installedBuild && manifest->packages.contains(DesktopInstall::key(*package))) {
            setState({DesktopUpdatePhase::available, manifest, 0, 0, std::nullopt});
            co_return manifest;
        }
        setState({DesktopUpdatePhase::upToDate, std::nullopt, 0, 0, std::nullopt});
        co_return std::nullopt;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("DesktopUpdater"), QStringLiteral("check failed: ") + QString::fromUtf8(error.what()));
        setState({DesktopUpdatePhase::failed, std::nullopt, 0, 0, DesktopUpdateError::network});
        co_return std::nullopt;
    }
}

QCoro::Task<> DesktopUpdater::install()
{
    const auto package = DesktopInstall::packageOf(m_kind);
    if (!m_state.manifest || !package || busy(m_state.phase))
        co_return;
    const auto found = m_state.manifest->packages.constFind(DesktopInstall::key(*package));
    if (found == m_state.manifest->packages.constEnd())
        co_return;
    const DesktopPackageFile file = *found;
    if (*package == DesktopPackage::windowsZip || *package == DesktopPackage::linuxTar) {
        m_platform.openOutside(file.url);
        co_return;
    }
    QString error;
    const std::shared_ptr<Package> target = downloadTarget(*package, file, &error);
    if (!target) {
        log(QStringLiteral("no place to download to: ") + error);
        fail(DesktopUpdateError::install);
        co_return;
    }
    m_lastDownload = target->path;
    {
        DesktopUpdateState next = m_state;
        next.phase = DesktopUpdatePhase::downloading;
        next.received = 0;
        next.total = file.size;
        next.error.reset();
        setState(next);
    }
    QString problem;
    auto downloading = download(file, target, &problem);
    const std::optional<DesktopUpdateError> failure = co_await downloading;
    if (std::exchange(m_cancelled, false)) {
        target->discard();
        setPhase(DesktopUpdatePhase::available);
        co_return;
    }
    if (failure) {
        target->discard();
        log(QStringLiteral("download failed: ") + problem);
        fail(*failure);
        co_return;
    }
    setPhase(DesktopUpdatePhase::verifying);
    // Checked on the open file: what is installed below is these bytes, whatever happens to the name.
    if (!DesktopUpdateSafety::matches(target->fd, file.size, file.sha256)) {
        target->discard();
        fail(DesktopUpdateError::checksum);
        co_return;
    }
    setPhase(DesktopUpdatePhase::installing);
    try {
        switch (*package) {
        case DesktopPackage::windowsSetup:
            if (!m_platform.startDetached(target->path, {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                                         QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")}))
                throw std::runtime_error("the installer could not be started");
            m_platform.quit();
            break;
        case DesktopPackage::linuxAppImage:
            replaceAppImage(*target);
            break;
        case DesktopPackage::linuxDeb: {
            auto deb = installDeb(target, file);
            co_await deb;
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &error) {
        log(QStringLiteral("install failed: ") + QString::fromUtf8(error.what()));
        target->discard();
        fail(DesktopUpdateError::install);
    }
}

std::shared_ptr<DesktopUpdater::Package> DesktopUpdater::downloadTarget(DesktopPackage package,
                                                                        const DesktopPackageFile &file, QString *error)
{
    auto target = std::make_shared<Package>();
    if (package == DesktopPackage::linuxAppImage) {
        // Beside the image: the rename that installs it stays on one file system, and a folder this user
        // cannot write to fails here, before anything is downloaded.
        const QString image = m_platform.appImagePath();
        if (image.isEmpty()) {
            *error = QStringLiteral("APPIMAGE is not set");
            return nullptr;
        }
        target->path = DesktopUpdateSafety::appImageDownloadPath(image, m_state.manifest->build);
        // What an earlier, interrupted update left (or a link put there) goes; the file is then made new.
        const QByteArray name = QFile::encodeName(target->path);
        if (::unlink(name.constData()) != 0 && errno != ENOENT) {
            *error = target->path + QStringLiteral(": ") + systemError();
            return nullptr;
        }
    } else {
        // A fresh folder of our own and a name that stays inside it.
        const auto folder = DesktopUpdateSafety::makePrivateFolder(m_downloadParent);
        if (!folder) {
            *error = QStringLiteral("cannot make a private folder");
            return nullptr;
        }
        target->folder = *folder;
        const auto name = DesktopUpdateSafety::downloadFileName(file.url);
        if (!name) {
            target->discard();
            *error = QStringLiteral("the package address names no file");
            return nullptr;
        }
        target->path = *folder + QLatin1Char('/') + *name;
    }
    // Created new: nothing at this name can be followed or reused.
    target->fd = ::open(QFile::encodeName(target->path).constData(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target->fd < 0) {
        *error = target->path + QStringLiteral(": ") + systemError();
        target->discard();
        return nullptr;
    }
    return target;
}

QCoro::Task<std::optional<DesktopUpdateError>> DesktopUpdater::download(const DesktopPackageFile &file,
                                                                        std::shared_ptr<Package> target, QString *problem)
{
    QNetworkRequest request(file.url);
    request.setSslConfiguration(m_ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    // Besides the stall check below: a package that comes slower than the floor for a minute is given up.
    const TransferPace *pace = holdToLimits(reply, TransferLimits::download());
    m_download = reply;
    m_cancelled = false;
    auto run = std::make_shared<DownloadRun>();
    Clock &clock = AppScope::instance().clock();
    run->lastDataMs = clock.monotonicMs();
    const qint64 size = file.size;
    const int fd = target->fd;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, run, fd, size, &clock] {
        const QByteArray chunk = reply->readAll();
        run->lastDataMs = clock.monotonicMs();
        // Never more than the release declares: a longer body is cut off here, not streamed to the disk.
        if (run->written + chunk.size() > size) {
            run->tooLong = true;
            reply->abort();
            return;
        }
        if (!writeAll(fd, chunk)) {
            run->writeFailed = true;
            reply->abort();
            return;
        }
        run->written += chunk.size();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        DesktopUpdateState next = m_state;
        next.received = received;
        setState(next);
    });
    watchForStall(QPointer<QNetworkReply>(reply), run);
    if (!reply->isFinished()) {
        auto finished = nextSignal(reply, &QNetworkReply::finished);
        co_await finished;
    }
    run->over = true;
    m_download = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_cancelled)
        co_return std::nullopt;
    if (run->tooLong) {
        // Not the release's file, as a wrong length found by the check would say.
        *problem = QStringLiteral("more than the %1 bytes the release declares").arg(size);
        co_return DesktopUpdateError::checksum;
    }
    if (run->stalled)
        *problem = QStringLiteral("nothing received for %1 s").arg(kStallTimeout.count() / 1000);
    else if (run->writeFailed)
        *problem = QStringLiteral("cannot write the download file: ") + systemError();
    else if (pace->tooSlow())
        *problem = pace->tooSlow()->message();
    else if (reply->error() != QNetworkReply::NoError)
        *problem = reply->errorString();
    else if (status < 200 || status > 299)
        *problem = QStringLiteral("HTTP %1").arg(status);
    else
        co_return std::nullopt;
    co_return DesktopUpdateError::network;
}

void DesktopUpdater::replaceAppImage(const Package &target)
{
    const QString image = m_platform.appImagePath();
    if (image.isEmpty())
        throw std::runtime_error("APPIMAGE is not set");
    // Made executable through the descriptor that was verified, and renamed only while the name still stands
    // for that file.
    if (::fchmod(target.fd, 0755) != 0)
        throw std::runtime_error("the image could not be made executable");
    if (!namesFile(target.path, target.fd))
        throw std::runtime_error("the download changed after it was checked");
    if (::rename(QFile::encodeName(target.path).constData(), QFile::encodeName(image).constData()) != 0)
        throw std::runtime_error("the image could not be replaced");
    if (!namesFile(image, target.fd))
        throw std::runtime_error("the image in place is not the one checked");
    m_platform.startDetached(QStringLiteral("/bin/sh"), DesktopUpdateSafety::relaunchArguments(m_platform.processId(), image));
    m_platform.quit();
}

bool DesktopUpdater::cancellable() const
{
    return !m_download.isNull() || m_process;
}

void DesktopUpdater::cancel()
{
    if (m_download) {
        m_cancelled = true;
        m_download->abort();
    } else if (m_process) {
        // Ends the privilege runner while its prompt is up; once it runs as root it can no longer be stopped
        // from here, and its own result counts.
        m_cancelled = true;
        m_process->kill();
    }
}

QCoro::Task<> DesktopUpdater::installDeb(std::shared_ptr<Package> target, DesktopPackageFile file)
{
    const QString sha256 = file.sha256;
    // The package reaches root as standard input, read from the file that was verified (not by its name).
    QProcess process;
    process.setProgram(m_platform.privilegeRunner);
    process.setArguments(DesktopUpdateSafety::privilegedInstallArguments(sha256));
    process.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(target->fd));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process = &process;
    m_cancelled = false;
    emit stateChanged(); // the install can now be cancelled
    process.start();
    auto ended = untilEnded(&process);
    co_await ended;
    m_process = nullptr;
    emit stateChanged();
    const bool cancelled = std::exchange(m_cancelled, false);
    std::optional<int> status;
    if (process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit)
        status = process.exitCode();
    if (cancelled && !status) {
        target->discard();
        setPhase(DesktopUpdatePhase::available);
        co_return;
    }
    switch (DesktopUpdateSafety::debOutcome(status)) {
    case DesktopUpdateSafety::DebOutcome::relaunch:
        target->discard();
        m_platform.startDetached(QStringLiteral("/bin/sh"),
                                 DesktopUpdateSafety::relaunchArguments(m_platform.processId(), QStringLiteral("/opt/velmora/velmora")));
        m_platform.quit();
        break;
    case DesktopUpdateSafety::DebOutcome::askAgain:
        target->discard();
        setPhase(DesktopUpdatePhase::available);
        break;
    case DesktopUpdateSafety::DebOutcome::refused:
        log(QStringLiteral("install refused: the package root received does not match the release"));
        target->discard();
        fail(DesktopUpdateError::checksum);
        break;
    case DesktopUpdateSafety::DebOutcome::handOver: {
        const QByteArray output = process.readAllStandardOutput();
        if (status)
            log(QStringLiteral("apt-get: %1 %2").arg(*status).arg(QString::fromUtf8(DesktopUpdateSafety::withoutHandOverLine(output))));
        // The system's installer gets root's copy, and only once it is checked again where it lies: the
        // user's own download could be changed by any program of the user's after its check.
        target->discard();
        const std::optional<QString> copy = DesktopUpdateSafety::handOverPath(output);
        if (!copy || !DesktopUpdateSafety::onlyOwnerCanChange(*copy, m_platform.installerOwner)
            || !DesktopUpdateSafety::matches(*copy, file.size, sha256)) {
            log(copy ? QStringLiteral("hand-over refused: the copy does not match the release")
                     : QStringLiteral("hand-over refused: there is no copy that root checked"));
            fail(DesktopUpdateError::install);
            break;
        }
        m_platform.openOutside(QUrl::fromLocalFile(*copy));
        setPhase(DesktopUpdatePhase::handedOff);
        break;
    }
    }
}
