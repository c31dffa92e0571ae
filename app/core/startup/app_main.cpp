#include "core/startup/app_main.h"

#include "app/root_view.h"
#include "core/config/preference_store.h"
#include "core/desktop/desktop_open_files.h"
#include "core/desktop/linux_desktop_entry.h"
#include "core/logging/log.h"
#include "core/router/resume_last_read_notifier.h"
#include "core/startup/startup_trace.h"
#include "core/state/app_scope.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <optional>

namespace {

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

template <class T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// The preference store, opened from the application-data directory.
QCoro::Task<PreferenceStore *> obtainPreferenceStore()
{
    co_return &AppScope::instance().prefs();
}

// The installed application's version, or none.
QCoro::Task<std::optional<QString>> packageVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) {
        logRaw(QStringLiteral("[main] PackageInfo.fromPlatform failed: no version information"));
        co_return std::nullopt;
    }
    co_return version;
}

// An item shared to the application before it started: this platform has no such hand-over.
QCoro::Task<std::optional<QString>> initialSharedMedia()
{
    co_return std::nullopt;
}

} // namespace

AppMain::AppMain(QStringList arguments, QQuickWindow *window, QObject *parent)
    : QObject(parent), m_arguments(std::move(arguments)), m_window(window)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppMain::shutdown);
}

AppMain::~AppMain() = default;

QCoro::Task<> AppMain::guard(QString label, std::function<QCoro::Task<>()> action)
{
    try {
        co_await action();
    } catch (...) {
        // C++ exceptions carry no stack trace; the error text is the whole report.
        logRaw(QStringLiteral("[main] ") + label + QStringLiteral(" failed (continuing): ")
               + describe(std::current_exception()));
    }
}

void AppMain::start()
{
    m_running.emplace(run());
}

QCoro::Task<> AppMain::run()
{
    StartupTrace &trace = StartupTrace::instance();
    trace.begin();

    DesktopOpenFiles::launchArguments() = m_arguments;

    // The UI binding is the host's QGuiApplication, already running.

    // Make this copy the desktop's handler of its links; never awaited, never fatal.
    m_background.push_back(LinuxDesktopEntry::ensure());

    // No crash-report or analytics back end is started on this platform.
    trace.mark(QStringLiteral("firebase"));

    // The independent steps, all started now and awaited below in the order the first frame needs them.
    auto sharedPrefs = trace.timed(QStringLiteral("shared_prefs"), obtainPreferenceStore());
    auto packageInfo = trace.timed(QStringLiteral("package_info"), packageVersion());
    auto sharedIntent = trace.timed(QStringLiteral("shared_intent"), initialSharedMedia());

    PreferenceStore *store = nullptr;
    try {
        store = co_await std::move(sharedPrefs);
    } catch (...) {
        const QString reason = describe(std::current_exception());
        logRaw(QStringLiteral("[main] cannot open the preference store, Velmora cannot start: ") + reason);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        co_return;
    }

    // Preference-backed notifiers: read once, synchronously, before the first frame.
    ResumeLastReadNotifier::load(*store);
    trace.mark(QStringLiteral("prefs"));

    trace.mark(QStringLiteral("network"));

    trace.mark(QStringLiteral("data"));

    const std::optional<QString> version = co_await std::move(packageInfo);
    // This platform has no store update check: with or without a version the decision is NoUpdate.
    Q_UNUSED(version);
    m_updateDecision = AppUpdateDecision::NoUpdate;

    const std::optional<QString> shared = co_await std::move(sharedIntent);
    Q_UNUSED(shared);
    m_resumeStack.clear();
    trace.mark(QStringLiteral("resume"));

    startUi();
}

void AppMain::startUi()
{
    if (!m_window)
        return;
    m_rootView = std::make_unique<RootView>(m_window);
    const bool resumed = !m_resumeStack.isEmpty();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_window, &QQuickWindow::frameSwapped, this, [this, connection, resumed] {
        disconnect(*connection);
        StartupTrace::instance().reportFirstFrame(resumed);
        emit firstFrameReported(resumed);
        m_background.push_back(deferredInit(resumed));
    }, Qt::QueuedConnection);
    m_rootView->load();
    m_window->update();
}

QCoro::Task<> AppMain::deferredInit(bool resumedIntoReader)
{
    Q_UNUSED(resumedIntoReader);
    emit deferredInitDone();
    co_return;
}

void AppMain::shutdown()
{
    logRaw(QStringLiteral("[main] shutting down"));
    m_rootView.reset();
    AppScope::instance().reset();
}
