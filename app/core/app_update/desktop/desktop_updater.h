#pragma once

#include "core/app_update/desktop/desktop_update.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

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
// package into a fresh private folder, verifies it and installs it. Every failure ends in a phase and a log
// line; nothing reaches the caller.
class DesktopUpdater : public QObject
{
    Q_OBJECT
public:
    // What the install steps do to the system; tests replace them.
    struct Platform
    {
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // Runs and waits; none when the program could not be started.
        std::function<std::optional<int>(const QString &program, const QStringList &arguments, QByteArray *output)> run;
        std::function<void(const QUrl &)> openInBrowser;
        std::function<void()> quit;
        std::function<QString()> appImagePath;
        std::function<qint64()> processId;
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
    // Stops a running download: its file is deleted and the release is offered again. Does nothing otherwise.
    void cancel();
    // The folder the last download went to (tests).
    QString lastDownload() const { return m_lastDownload; }

signals:
    void stateChanged();

private:
    void setState(DesktopUpdateState state);
    void fail(DesktopUpdateError error);
    QCoro::Task<> installDeb(QString file);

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
    bool m_cancelled = false;
};
