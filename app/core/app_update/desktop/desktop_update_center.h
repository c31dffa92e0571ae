#pragma once

#include "core/app_update/desktop/desktop_updater.h"
#include "core/app_update/presentation/desktop_update_dialog.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The process-wide desktop updater and its dialog: the launch check, and the reminder bookkeeping behind the
// dialog's "Later" and "Skip". The root view presents the dialog when `dialogRequested` fires (it sets
// presenterReady once it can) and reports its closing through dialogClosed().
class DesktopUpdateCenter : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DesktopUpdates)
    QML_SINGLETON
    Q_PROPERTY(bool presenterReady READ presenterReady WRITE setPresenterReady NOTIFY presenterReadyChanged)
    Q_PROPERTY(DesktopUpdateDialogModel *dialogModel READ dialogModel CONSTANT)
public:
    // The path of the release manifest on the API's origin.
    static QString manifestPath() { return QStringLiteral("/desktop/latest.json"); }
    // The interval the launch check waits after a "Later".
    static constexpr std::chrono::hours launchRemindAfter{48};

    static DesktopUpdateCenter &instance();
    static DesktopUpdateCenter *create(QQmlEngine *, QJSEngine *);
    static std::unique_ptr<DesktopUpdateCenter> create(AppScope &);
    explicit DesktopUpdateCenter(DesktopInstallKind kind);
    ~DesktopUpdateCenter() override;

    // A copy whose kind has a package can update itself (or through the browser).
    bool supported() const;
    DesktopInstallKind kind() const { return m_kind; }

    // The manifest's address: the set one, else "/desktop/latest.json" on the API's origin.
    QUrl manifestUrl() const;
    void setManifestUrl(QUrl url) { m_manifestUrl = std::move(url); }
    // Where the installed build number comes from (the start-up sets it; 0 when unknown).
    void setInstalledBuild(std::function<QCoro::Task<qint64>()> source) { m_installedBuild = std::move(source); }
    // Applied to the updater when it is made (tests: trusted certificates, a platform seam, a download folder).
    void setUpdaterSetup(std::function<void(DesktopUpdater &)> setup) { m_setup = std::move(setup); }

    // The updater, made on first use with this copy's kind, build and manifest address.
    QCoro::Task<DesktopUpdater *> updater();
    DesktopUpdater *currentUpdater() const { return m_updater.get(); }
    DesktopUpdateDialogModel *dialogModel() const { return m_model.get(); }

    // The launch check: on a supported copy, check once; with a newer release that is neither skipped nor
    // postponed (48 hours after a "Later"), present the dialog and complete when it closed. Returns whether
    // the dialog was shown.
    QCoro::Task<bool> launchPrompt();
    // Presents the dialog for the updater's current state (the settings' "Check for updates" row) and completes
    // when it closed; at once when no view can present it or a dialog is already open.
    QCoro::Task<> showDialog();

    // At the exit, while the event loop still turns: a check or download still out is aborted, so what waits
    // for it (the launch prompt) ends now instead of staying suspended past the loop's last turn.
    void abortForExit();

    bool presenterReady() const { return m_presenterReady; }
    void setPresenterReady(bool ready);
    bool dialogOpen() const { return m_open; }

    // The dialog's buttons: "Later" records a reminder, "Skip" skips the release's skip key.
    Q_INVOKABLE void later();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void dialogClosed();

signals:
    void presenterReadyChanged();
    void dialogRequested();
    void closed();

private:
    DesktopInstallKind m_kind;
    QUrl m_manifestUrl;
    std::function<QCoro::Task<qint64>()> m_installedBuild;
    std::function<void(DesktopUpdater &)> m_setup;
    QNetworkAccessManager m_network;
    std::unique_ptr<DesktopUpdater> m_updater;
    std::unique_ptr<DesktopUpdateDialogModel> m_model;
    bool m_presenterReady = false;
    bool m_open = false;
};
