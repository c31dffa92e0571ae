#include "features/audiobooks/presentation/audiobook_service.h"

#include "core/database/database_service.h"
#include "core/desktop/desktop_window.h"
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/state/app_scope.h"
#include "features/books/seams/book_reader_links.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "shared/components/now_playing.h"

AudiobookService &AudiobookService::instance()
{
    return AppScope::instance().get<AudiobookService>();
}

bool audiobookOffWifi()
{
    // A desktop on a cable is as good as one on Wi-Fi: only a metered connection waits.
    ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>();
    const bool wifiOnly = prefs ? prefs->state().downloadWifiOnly : true;
    return wifiOnly && !ConnectivityGuard::isOnUnmeteredNetwork();
}

std::unique_ptr<AudiobookService> AudiobookService::create(AppScope &scope)
{
    AudiobookFetcherDeps fetch;
    fetch.missing = [](QString key) { return LocalBookImporter::missingAudioParts(std::move(key)); };
    fetch.fetch = [](QString key, int index, CancelToken *token, std::function<void(qint64, qint64)> onBytes) {
        return LocalBookImporter::instance().fetchAudioPart(std::move(key), index, token, std::move(onBytes));
    };
    fetch.offWifi = audiobookOffWifi;
    fetch.clock = &scope.clock();

    AudiobookEnv env;
    env.playerFactory = [] { return std::make_unique<EngineAudiobookPlayer>(); };
    env.clock = &scope.clock();
    env.db = &DatabaseService::instance().db();
    return std::make_unique<AudiobookService>(std::move(env), std::move(fetch));
}

AudiobookService::AudiobookService(AudiobookEnv env, AudiobookFetcherDeps fetcherDeps)
    : m_fetcher(std::make_unique<AudiobookPartFetcher>(std::move(fetcherDeps))),
      m_network(std::make_unique<AudiobookNetworkChanges>())
{
    env.fetcher = m_fetcher.get();
    m_notifier = std::make_unique<AudiobookNotifier>(std::move(env));
    connect(m_network.get(), &AudiobookNetworkChanges::changed, m_fetcher.get(), &AudiobookPartFetcher::networkChanged);
}

AudiobookService::~AudiobookService()
{
    if (m_wired) {
        if (auto *window = AppScope::instance().find<DesktopWindow>())
            window->setReleasePlayers(QStringLiteral("audiobook"), {});
        // Shut-down resets the scope newest first: the hub may be gone already.
        if (auto *hub = AppScope::instance().find<NowPlayingHub>())
            hub->setAudiobook(false, QString());
    }
}

void AudiobookService::wire()
{
    if (m_wired)
        return;
    m_wired = true;
    AudiobookNotifier &notifier = *m_notifier;
    // Closing the window keeps the listening place: the book closes, saved.
    DesktopWindow::instance().setReleasePlayers(QStringLiteral("audiobook"), [&notifier]() -> QCoro::Task<> {
        auto closing = notifier.close(true);
        co_await closing;
    });
    connect(&notifier, &AudiobookNotifier::stateChanged, this, &AudiobookService::publish);
    publish();
}

void AudiobookService::publish()
{
    const AudiobookActive *active = m_notifier->active();
    // No media session exists on this desktop, so the audiobook never owns one: speech that is active keeps its
    // own bar in the slot.
    NowPlayingHub::instance().setAudiobook(active != nullptr, active ? active->track.bookKey : QString());
}

QList<QPair<QString, QUrl>> audiobookScreens()
{
    return {{QStringLiteral("AudiobookPlayerScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Audiobooks/qml/AudiobookPlayerScreen.qml"))}};
}
