#include "core/app_update/desktop/desktop_updater.h"

#include "core/desktop/desktop_window.h"
#include "core/logging/log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool busy(DesktopUpdatePhase phase)
{
    return phase == DesktopUpdatePhase::checking || phase == DesktopUpdatePhase::downloading
        || phase == DesktopUpdatePhase::verifying || phase == DesktopUpdatePhase::installing;
}

void deleteQuietly(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace

DesktopUpdater::DesktopUpdater(QNetworkAccessManager &network, DesktopInstallKind kind, qint64 installedBuild,
                               QUrl manifestUrl, QObject *parent)
    : QObject(parent), m_network(network), m_kind(kind), m_installedBuild(installedBuild),
      m_manifestUrl(std::move(manifestUrl))
{
    m_platform.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    m_platform.run = [](const QString &program, const QStringList &arguments, QByteArray *output) -> std::optional<int> {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForFinished(-1))
            return std::nullopt;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitCode();
    };
    m_platform.openInBrowser = [](const QUrl &url) { QDesktopServices::openUrl(url); };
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
    if (!package || busy(m_state.phase))
        co_return m_state.manifest;
    setState({DesktopUpdatePhase::checking, std::nullopt, 0, 0, std::nullopt});
    try {
        if (m_manifestUrl.scheme() != QLatin1String("https"))
            throw std::runtime_error("the manifest address is not https");
        QNetworkRequest request(m_manifestUrl);
        request.setSslConfiguration(m_ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(30000);
        QNetworkReply *reply = m_network.get(request);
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
        m_platform.openInBrowser(file.url);
        co_return;
    }
    // A fresh folder of our own and a name that stays inside it.
    const auto folder = DesktopUpdateSafety::makePrivateFolder(m_downloadParent);
    const auto name = DesktopUpdateSafety::downloadFileName(file.url);
    if (!folder || !name) {
        logLine(QStringLiteral("DesktopUpdater"), QStringLiteral("no place to download to: ")
                                                      + (folder ? QStringLiteral("the package address names no file")
                                                                : QStringLiteral("cannot make a private folder")));
        fail(DesktopUpdateError::install);
        co_return;
    }
    const QString target = *folder + QLatin1Char('/') + *name;
    m_lastDownload = target;
    {
        DesktopUpdateState next = m_state;
        next.phase = DesktopUpdatePhase::downloading;
        next.received = 0;
        next.total = file.size;
        next.error.reset();
        setState(next);
    }
    try {
        // Created new: nothing at this name can be followed or reused.
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("cannot create the download file");
        QFile out;
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw std::runtime_error("cannot open the download file");
        }
        QNetworkRequest request(file.url);
        request.setSslConfiguration(m_ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = m_network.get(request);
        m_download = reply;
        m_cancelled = false;
        connect(reply, &QNetworkReply::readyRead, &out, [reply, &out] { out.write(reply->readAll()); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            DesktopUpdateState next = m_state;
            next.received = received;
            setState(next);
        });
        auto finished = qCoro(reply).waitForFinished();
        co_await finished;
        m_download = nullptr;
        reply->deleteLater();
        if (m_cancelled) {
            m_cancelled = false;
            out.close();
            deleteQuietly(target);
            DesktopUpdateState next = m_state;
            next.phase = DesktopUpdatePhase::available;
            next.error.reset();
            setState(next);
            co_return;
        }
        out.write(reply->readAll());
        out.close();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error(reply->errorString().toStdString());
        if (status < 200 || status > 299)
            throw std::runtime_error(QStringLiteral("HTTP %1").arg(status).toStdString());
    } catch (const std::exception &error) {
        deleteQuietly(target);
        logLine(QStringLiteral("DesktopUpdater"), QStringLiteral("download failed: ") + QString::fromUtf8(error.what()));
        fail(DesktopUpdateError::network);
        co_return;
    }
    {
        DesktopUpdateState next = m_state;
        next.phase = DesktopUpdatePhase::verifying;
        setState(next);
    }
    if (!DesktopUpdateSafety::matches(target, file.size, file.sha256)) {
        deleteQuietly(target);
        fail(DesktopUpdateError::checksum);
        co_return;
    }
    {
        DesktopUpdateState next = m_state;
        next.phase = DesktopUpdatePhase::installing;
        setState(next);
    }
    try {
        switch (*package) {
        case DesktopPackage::windowsSetup:
            if (!m_platform.startDetached(target, {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                                   QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")}))
                throw std::runtime_error("the installer could not be started");
            m_platform.quit();
            break;
        case DesktopPackage::linuxAppImage: {
            const QString image = m_platform.appImagePath();
            if (image.isEmpty())
                throw std::runtime_error("APPIMAGE is not set");
            m_platform.run(QStringLiteral("chmod"), {QStringLiteral("755"), target}, nullptr);
            // The verified file itself is moved into place.
            if (::rename(QFile::encodeName(target).constData(), QFile::encodeName(image).constData()) != 0)
                throw std::runtime_error("the image could not be replaced");
            m_platform.startDetached(QStringLiteral("/bin/sh"),
                                     DesktopUpdateSafety::relaunchArguments(m_platform.processId(), image));
            m_platform.quit();
            break;
        }
        case DesktopPackage::linuxDeb: {
            auto deb = installDeb(target);
            co_await deb;
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &error) {
        logLine(QStringLiteral("DesktopUpdater"), QStringLiteral("install failed: ") + QString::fromUtf8(error.what()));
        deleteQuietly(target);
        fail(DesktopUpdateError::install);
    }
}

void DesktopUpdater::cancel()
{
    if (!m_download)
        return;
    m_cancelled = true;
    m_download->abort();
}

QCoro::Task<> DesktopUpdater::installDeb(QString file)
{
    QByteArray output;
    const std::optional<int> status = m_platform.run(
        QStringLiteral("pkexec"),
        {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--allow-downgrades"), file},
        &output);
    switch (DesktopUpdateSafety::debOutcome(status)) {
    case DesktopUpdateSafety::DebOutcome::relaunch:
        m_platform.startDetached(QStringLiteral("/bin/sh"),
                                 DesktopUpdateSafety::relaunchArguments(m_platform.processId(), QStringLiteral("/opt/velmora/velmora")));
        m_platform.quit();
        break;
    case DesktopUpdateSafety::DebOutcome::askAgain: {
        DesktopUpdateState next = m_state;
        next.phase = DesktopUpdatePhase::available;
        setState(next);
        break;
    }
    case DesktopUpdateSafety::DebOutcome::handOver: {
        if (status)
            logLine(QStringLiteral("DesktopUpdater"),
                    QStringLiteral("apt-get: %1 %2").arg(*status).arg(QString::fromUtf8(output)));
        m_platform.startDetached(QStringLiteral("xdg-open"), {file});
        DesktopUpdateState next = m_state;
        next.phase = DesktopUpdatePhase::handedOff;
        setState(next);
        break;
    }
    }
    co_return;
}
