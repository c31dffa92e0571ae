#include "app/lifecycle_conductor.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/desktop/screen_services.h"

#include "core/deep_links/deep_link_service.h"
#include "core/logging/log.h"
#include "core/router/app_locale.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/books/presentation/screens/audiobook_routes.h"
#include "features/byo/domain/client_fetch.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/localizations.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

LifecycleConductor &LifecycleConductor::instance()
{
    return AppScope::instance().get<LifecycleConductor>();
}

LifecycleConductor *LifecycleConductor::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

std::unique_ptr<LifecycleConductor> LifecycleConductor::create(AppScope &)
{
    return std::unique_ptr<LifecycleConductor>(new LifecycleConductor());
}

LifecycleConductor::LifecycleConductor()
{
    // Decoded pictures are released while the window is away; the window rebuilds what it shows.
    onPause([this] {
        if (auto *quick = qobject_cast<QQuickWindow *>(m_window.data()))
            quick->releaseResources();
    });
    // Removals still in their undo window are carried out when the window goes away: the process may end
    // without another chance.
    onPause([] {
        if (PendingNovelRemovals *removals = AppScope::instance().find<PendingNovelRemovals>())
            removals->onPaused();
    });
    // A reader theme that follows the system's look catches up when the look changes while the window is in
    // front and whenever the window comes back (the look may have changed while it was away).
    const auto followSystemLook = [] {
        if (ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
            ReaderPrefsNotifier::startLogged(prefs->syncThemeWithSystem(), QStringLiteral("theme follow"));
    };
    onResume(followSystemLook);
    onBrightnessChange(followSystemLook);
    // A new interface language override (not a write of the same value) counts as a language change.
    m_lastOverride = AppLocaleNotifier::instance().state();
    connect(&AppLocaleNotifier::instance(), &AppLocaleNotifier::stateChanged, this, [this] {
        const QString current = AppLocaleNotifier::instance().state();
        if (current == m_lastOverride)
            return;
        m_lastOverride = current;
        runLocaleSteps();
    });
}

LifecycleConductor::~LifecycleConductor() = default;

void LifecycleConductor::stopQuietingAds()
{
    if (!std::exchange(m_adGateWired, false))
        return;
    FullscreenAdGate &gate = FullscreenAdGate::instance();
    gate.onFirstShown = nullptr;
    gate.onLastDismissed = nullptr;
}

void LifecycleConductor::quietWhileAdsShow(AdQuietHooks hooks)
{
    FullscreenAdGate &gate = FullscreenAdGate::instance();
    m_adGateWired = true;
    auto pausedSpeech = std::make_shared<bool>(false);
    gate.onFirstShown = [hooks, pausedSpeech] {
        if (hooks.pauseAmbience)
            hooks.pauseAmbience(QStringLiteral("ad"));
        *pausedSpeech = hooks.speechPlaying && hooks.speechPlaying();
        if (*pausedSpeech && hooks.pauseSpeech)
            hooks.pauseSpeech();
    };
    gate.onLastDismissed = [hooks, pausedSpeech] {
        if (hooks.resumeAmbience)
            hooks.resumeAmbience(QStringLiteral("ad"));
        if (std::exchange(*pausedSpeech, false) && hooks.resumeSpeech)
            hooks.resumeSpeech();
    };
}

void LifecycleConductor::attach(QWindow *window)
{
    if (m_attached)
        return;
    m_attached = true;
    m_window = window;
    if (window)
        connect(window, &QWindow::visibilityChanged, this, &LifecycleConductor::evaluate);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &LifecycleConductor::evaluate);
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { changeState(State::detached); });
    // The system's look and languages reach the application object as events.
    qGuiApp->installEventFilter(this);

    // Links: circle invitations open on top of the current page, everything else replaces it.
    DeepLinkService &links = DeepLinkService::instance();
    QPointer<LifecycleConductor> self(this);
    links.onNavigate = [self](const QString &location) {
        if (!self)
            return;
        if (location.startsWith(QLatin1String("/circles/")))
            AppRouter::instance().push(location);
        else
            AppRouter::instance().go(location);
    };
    // Files opened with the program and "quillnest://share" links go to the import flows. The files a later
    // start of the program names arrive here as their addresses, all at once, and each is taken as a file the
    // system handed over: the same file again within ten seconds is dropped and each queued file names itself
    // in its notice.
    links.onOpenFiles = [](QStringList paths) -> QCoro::Task<DeepLinkService::OpenedFiles> {
        DeepLinkService::OpenedFiles opened{0, int(paths.size()), {}, {}};
        try {
            BookIntakeHub &intake = BookIntakeHub::instance();
            QStringList refused;
            int repeated = 0;
            const QStringList ids = intake.shares().importHandedOverFiles(paths, &refused, &repeated);
            // A file handed over again within ten seconds is in the queue already: the sender is told it is queued,
            // not that it is no book.
            opened = {int(ids.size()) + repeated, int(paths.size() - ids.size() - repeated - refused.size()), {}, refused};
            // The later start that handed them over is answered once a quit can no longer lose them; the files
            // this run could not keep it hands to the next copy.
            auto keeping = intake.queue().whenKept(ids);
            opened.unkept = co_await keeping;
            opened.queued -= int(opened.unkept.size());
        } catch (const std::exception &error) {
            logRaw(QStringLiteral("[BookIntake] opened files not imported: ") + QString::fromUtf8(error.what()));
        }
        co_return opened;
    };
    links.onShareLink = [](const QString &link) {
        try {
            if (const auto content = SharedContent::fromShareLink(QUrl(link)))
                BookIntakeHub::instance().shares().handle(*content);
        } catch (const std::exception &error) {
            logRaw(QStringLiteral("[ShareImport] share link not handled: ") + QString::fromUtf8(error.what()));
        }
    };
    links.onAuthError = [self](const QString &message) {
        if (self)
            emit self->authLinkError(message);
    };
    // The home-screen tile and the launcher's quick actions: nothing behind them on this platform, called at
    // the same moments as where there is.
    auto registering = QuickActionsService::instance().init([](const QString &) {});
    Q_UNUSED(registering);
    onPause([] {
        auto tile = HomeWidgetService::instance().update();
        auto actions = QuickActionsService::instance().refresh();
        Q_UNUSED(tile);
        Q_UNUSED(actions);
    });
    // Quitting: the hidden browser's fetches in flight end and it leaves the page it holds.
    onDetach([] {
        if (HtmlFetcher *fetcher = AppScope::instance().find<HtmlFetcher>())
            fetcher->shutdown();
    });
    links.setAfterFrame([self](std::function<void()> action) {
        QQuickWindow *quick = self ? qobject_cast<QQuickWindow *>(self->m_window.data()) : nullptr;
        if (!quick) {
            QTimer::singleShot(0, qApp, std::move(action));
            return;
        }
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(quick, &QQuickWindow::frameSwapped, qApp, [connection, action] {
            QObject::disconnect(*connection);
            action();
        }, Qt::QueuedConnection);
        quick->update();
    });
    AppRouter::instance().setForeignLinkHandler([](const QString &link) { DeepLinkService::instance().handleUri(link); });
    installAudiobookRedirect([]() -> AppDatabase & { return LocalBookImporter::instance().database(); });
    links.start();

    // The welcome novel follows the interface language: now, when the system's languages change and when the
    // user picks another one. Follows queue inside the seeder and log their own failures.
    const auto followLanguage = [] {
        auto follow = WelcomeNovelSeeder::instance().followUiLanguage();
        Q_UNUSED(follow);
    };
    followLanguage();
    onLocaleChange(followLanguage);
    connect(&AppLocaleNotifier::instance(), &AppLocaleNotifier::stateChanged, this, followLanguage);
}

void LifecycleConductor::evaluate()
{
    if (m_state == State::detached)
        return;
    const QWindow::Visibility visibility = m_window ? m_window->visibility() : QWindow::Windowed;
    if (visibility == QWindow::Minimized || visibility == QWindow::Hidden) {
        changeState(State::hidden);
        return;
    }
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive: changeState(State::resumed); break;
    case Qt::ApplicationInactive: changeState(State::inactive); break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: changeState(State::paused); break;
    }
}

void LifecycleConductor::changeState(State state)
{
    // A detached application has shut its services down; late window notices change nothing.
    if (state == m_state || m_state == State::detached)
        return;
    m_state = state;
    switch (state) {
    case State::hidden:
    case State::paused:
        // Leaving the window may report both; every step tolerates running twice.
        if (m_foreground) {
            m_foreground = false;
            emit foregroundChanged();
        }
        for (const auto &step : m_pauseSteps)
            step();
        break;
    case State::detached:
        for (const auto &step : m_detachSteps)
            step();
        break;
    case State::resumed:
        if (!m_foreground) {
            m_foreground = true;
            emit foregroundChanged();
        }
        for (const auto &step : m_resumeSteps)
            step();
        if (!FullscreenAdGate::instance().isActiveOrRecentlyDismissed()) {
            for (const auto &step : m_resumeOutsideAdsSteps)
                step();
        }
        break;
    case State::inactive:
        break;
    }
    for (const auto &step : m_stateSteps)
        step(state);
}

bool LifecycleConductor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp) {
        switch (event->type()) {
        case QEvent::ApplicationPaletteChange: platformBrightnessChanged(); break;
        case QEvent::LocaleChange: platformLocalesChanged(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LifecycleConductor::platformBrightnessChanged()
{
    if (m_state != State::resumed)
        return;
    for (const auto &step : m_brightnessSteps)
        step();
}

void LifecycleConductor::platformLocalesChanged()
{
    // Following the system, the interface takes the system's new language.
    CurrentLocalizations::instance().setSystemLocale(L10nLocale::fromQLocale(QLocale::system()));
    runLocaleSteps();
}

void LifecycleConductor::runLocaleSteps()
{
    for (const auto &step : m_localeSteps)
        step();
}
