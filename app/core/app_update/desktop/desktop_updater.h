#pragma once

#include "core/app_update/desktop/desktop_update.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QProcess;

enum class DesktopUpdatePhase { idle, checking, available, upToDate, downloading, verifying, installing, handedOff, failed };
enum class DesktopUpdateError { network, checksum, install };

struct DesktopUpdateState
{
    DesktopUpdatePhase phase = DesktopUpdatePhase::idle;
    std::optional<DesktopUpdateManifest> manifest;
    qint64 received = 0;
    qint64 total = 0;
    std::optional<DesktopUpdateError> error;
};

// Fetches the release manifest (https only), decides whether a newer build fits this copy, downloads the
// package (beside an AppImage, else into a fresh private folder), verifies it and installs it, never blocking
// the event loop. Every failure ends in a phase and a log line; nothing reaches the caller.
class DesktopUpdater : public QObject
{
    Q_OBJECT
public:
    // What the install steps do to the system; tests replace them.
    struct Platform
    {
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // The program that runs the package install as root ("pkexec").
        QString privilegeRunner;
        // Hands a web page or a package file to the desktop (a failure is said in the root notice).
        std::function<void(const QUrl &)> openOutside;
        std::function<void()> quit;
        std::function<QString()> appImagePath;
        std::function<qint64()> processId;
        // Who owns the privileged install's hand-over copy: root (tests run that step as themselves).
        uint installerOwner = 0;
    };

    DesktopUpdater(QNetworkAccessManager &network, DesktopInstallKind kind, qint64 installedBuild, QUrl manifestUrl,
                   QObject *parent = nullptr);

    const DesktopUpdateState &state() const { return m_state; }
    void setPlatform(Platform platform) { m_platform = std::move(platform); }
    // Certificates to trust besides the system's (tests).
    void setSslConfiguration(const QSslConfiguration &configuration) { m_ssl = configuration; }
    // The folder fresh download folders are made in (the temporary folder when empty).
    void setDownloadParent(const QString &folder) { m_downloadParent = folder; }

    QCoro::Task<std::optional<DesktopUpdateManifest>> check();
    QCoro::Task<> install();
    // Stops a running download, or the privileged install while it can still be stopped (its prompt is up):
    // the download is deleted and the release is offered again. Does nothing otherwise.
    void cancel();
    // Whether `cancel` has something to stop.
    bool cancellable() const;
    // The file the last download went to (tests).
    QString lastDownload() const { return m_lastDownload; }

signals:
    void stateChanged();

private:
    struct Package;
    void setState(DesktopUpdateState state);
    void setPhase(DesktopUpdatePhase phase);
    void fail(DesktopUpdateError error);
    std::shared_ptr<Package> downloadTarget(DesktopPackage package, const DesktopPackageFile &file, QString *error);
    // Nothing when the download arrived whole or was cancelled; else the failure, described in `problem`.
    QCoro::Task<std::optional<DesktopUpdateError>> download(const DesktopPackageFile &file, std::shared_ptr<Package> target,
                                                            QString *problem);
    void replaceAppImage(const Package &target);
    QCoro::Task<> installDeb(std::shared_ptr<Package> target, DesktopPackageFile file);

    QNetworkAccessManager &m_network;
    DesktopInstallKind m_kind;
    qint64 m_installedBuild;
    QUrl m_manifestUrl;
    DesktopUpdateState m_state;
    Platform m_platform;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
    QString m_downloadParent;
    QString m_lastDownload;
    // The download in progress (the cancel token exists exactly while it runs).
    QPointer<QNetworkReply> m_download;
    // The privileged install while it runs.
    QProcess *m_process = nullptr;
    bool m_cancelled = false;
};
