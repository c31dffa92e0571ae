/*
 * Creates the process's one DesktopUpdater on first use and ties its results to the dialog.
 * launchPrompt() checks for a release, asks AppUpdateService whether it may be shown, then emits
 * dialogRequested and stays suspended until dialogClosed() clears m_open and emits closed. The
 * manifest address, build source and updater setup must be set before the first updater() call,
 * since an updater already made does not pick up later changes.
 */
#include "core/app_update/desktop/desktop_update_center.h"

#include "core/app_update/app_update_service.h"
#include "core/logging/log.h"
#include "core/network/api_address.h"
#include "core/network/http_client.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QJSEngine>

DesktopUpdateCenter &DesktopUpdateCenter::instance()
{
    return AppScope::instance().get<DesktopUpdateCenter>();
}

DesktopUpdateCenter *DesktopUpdateCenter::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<DesktopUpdateCenter> DesktopUpdateCenter::create(AppScope &)
{
    return std::make_unique<DesktopUpdateCenter>(DesktopInstall::current());
}

// Until a source is set the installed build reads as 0, and every accepted manifest has a build
// above that.
DesktopUpdateCenter::DesktopUpdateCenter(DesktopInstallKind kind)
    : m_kind(kind), m_installedBuild([]() -> QCoro::Task<qint64> { co_return 0; }),
      m_model(std::make_unique<DesktopUpdateDialogModel>())
{
    // QML reads the model through a property; this object keeps it.
    QJSEngine::setObjectOwnership(m_model.get(), QJSEngine::CppOwnership);
}

// Members go in reverse order of declaration: the model before the updater it was given, and the
// updater before the network manager it refers to.
DesktopUpdateCenter::~DesktopUpdateCenter() = default;

void DesktopUpdateCenter::abortForExit()
{
    abortUnfinishedReplies(m_network);
}

bool DesktopUpdateCenter::supported() const
{
    return DesktopInstall::packageOf(m_kind).has_value();
}

QUrl DesktopUpdateCenter::manifestUrl() const
{
    if (!m_manifestUrl.isEmpty())
        return m_manifestUrl;
    QUrl url(AppConfig::apiBaseUrl());
    // Replaces the base address's whole path instead of extending it; scheme, host and port stay.
    url.setPath(manifestPath());
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QCoro::Task<DesktopUpdater *> DesktopUpdateCenter::updater()
{
    if (!m_updater) {
        auto reading = m_installedBuild();
        const qint64 build = co_await reading;
        // Another caller may have made it while the build was read.
        if (!m_updater) {
            m_updater = std::make_unique<DesktopUpdater>(m_network, m_kind, build, manifestUrl());
            if (m_setup)
                m_setup(*m_updater);
            // Comes after the setup, so the model receives an updater that is already configured.
            m_model->setUpdater(m_updater.get(), m_kind);
        }
    }
    co_return m_updater.get();
}

QCoro::Task<bool> DesktopUpdateCenter::launchPrompt()
{
    if (!supported())
        co_return false;
    auto making = updater();
    DesktopUpdater *u = co_await making;
    auto checking = u->check();
    const std::optional<DesktopUpdateManifest> manifest = co_await checking;
    // Readiness is tested after the check, as the view may become ready while the request runs.
    if (!manifest || !m_presenterReady)
        co_return false;
    try {
        if (!AppUpdateService::instance().mayShowNow(launchRemindAfter, manifest->skipKey()))
            co_return false;
    } catch (...) {
        logRaw(QStringLiteral("[DesktopUpdater] reminders unreadable: ") + describeException(std::current_exception()));
        co_return false;
    }
    // Set before the signal: a view that closes the dialog inside its handler then clears the
    // flag, and the wait below is skipped.
    m_open = true;
    emit dialogRequested();
    while (m_open) {
        auto closing = nextSignalOrGone(this, &DesktopUpdateCenter::closed);
        if (!co_await closing)
            break; // gone with the program while the dialog was up
    }
    co_return true;
}

QCoro::Task<> DesktopUpdateCenter::showDialog()
{
    // With no view to report a closing, the wait below would not end.
    if (!m_presenterReady || m_open)
        co_return;
    m_open = true;
    emit dialogRequested();
    while (m_open) {
        auto closing = nextSignalOrGone(this, &DesktopUpdateCenter::closed);
        if (!co_await closing)
            co_return;
    }
}

void DesktopUpdateCenter::setPresenterReady(bool ready)
{
    if (m_presenterReady == ready)
        return;
    m_presenterReady = ready;
    emit presenterReadyChanged();
}

void DesktopUpdateCenter::later()
{
    try {
        AppUpdateService::instance().remindLaterNow();
    } catch (...) {
        logRaw(QStringLiteral("[DesktopUpdater] reminder not stored: ") + describeException(std::current_exception()));
    }
}

void DesktopUpdateCenter::skip()
{
    if (!m_updater || !m_updater->state().manifest)
        return;
    try {
        // The key joins version and build, so skipping "2.4.0+310" does not cover "2.4.0+311".
        AppUpdateService::instance().skipNow(m_updater->state().manifest->skipKey());
    } catch (...) {
        logRaw(QStringLiteral("[DesktopUpdater] skip not stored: ") + describeException(std::current_exception()));
    }
}

void DesktopUpdateCenter::dialogClosed()
{
    if (!m_open)
        return;
    // Cleared before the signal, because the resumed waiters test this flag and would otherwise
    // wait again.
    m_open = false;
    emit closed();
}
