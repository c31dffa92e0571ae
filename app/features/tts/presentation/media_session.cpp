/*
 * Runs one set of media controls for two players, speech and audiobook, and counts who needs the
 * audio session. The handler keeps an item for each player but shows only the owner's; a player
 * that starts takes ownership and the other is told to pause. The host holds the owner, callbacks
 * and audiobook controls outside the handler, so they can be wired before one exists and are
 * passed on when it is set. The session gathers claims and mixing settings and reapplies itself
 * when they change.
 */
#include "features/tts/presentation/media_session.h"

#include "core/state/app_scope.h"

#include "core/logging/log.h"

#include <algorithm>

namespace {

const QString kHandlerTag = QStringLiteral("TtsAudioHandler");
MediaOwner g_owner = MediaOwner::tts;
std::optional<MediaCallbacks> g_callbacks;
std::optional<AudiobookControls> g_audiobookControls;
TtsAudioHandler *g_handler = nullptr;

} // namespace

// --- the handler ----------------------------------------------------------------------------------------------

void TtsAudioHandler::speechActive(MediaProcessing processing)
{
    m_ttsActive = true;
    // Comes before the state is written, because a change of owner runs the audiobook's pause
    // callback, which may publish in turn.
    takeOver(MediaOwner::tts);
    m_state.controls = {MediaControl::previous, MediaControl::pause, MediaControl::stop, MediaControl::next};
    m_state.systemActions = {MediaAction::seek, MediaAction::skipToPrevious, MediaAction::skipToNext};
    // Positions in the controls list: previous, pause and next, leaving out stop at 2. Reordering
    // the controls means changing these too.
    m_state.compactIndices = {0, 1, 3};
    m_state.processing = processing;
    m_state.playing = true;
    emit changed();
}

void TtsAudioHandler::notifyPreparing() { speechActive(MediaProcessing::loading); }
void TtsAudioHandler::notifyPlaying() { speechActive(MediaProcessing::ready); }

void TtsAudioHandler::notifyPaused()
{
    // Cleared even when the audiobook owns the controls, so that a later takeover doesn't ask
    // speech that has already stopped to pause.
    m_ttsActive = false;
    if (m_owner != MediaOwner::tts)
        return;
    m_state.controls = {MediaControl::previous, MediaControl::play, MediaControl::stop, MediaControl::next};
    m_state.compactIndices = {0, 1, 3};
    m_state.processing = MediaProcessing::ready;
    m_state.playing = false;
    emit changed();
}

void TtsAudioHandler::notifyIdle()
{
    m_ttsActive = false;
    // While the audiobook owns the controls, speech going idle must not wipe them.
    if (m_owner != MediaOwner::tts)
        return;
    m_state.controls.clear();
    m_state.processing = MediaProcessing::idle;
    m_state.playing = false;
    emit changed();
}

void TtsAudioHandler::setMediaItem(const QString &artUri, const QString &album, const QString &title)
{
    MediaItem item;
    item.id = QStringLiteral("tts:") + title;
    item.title = item.displayTitle = title;
    item.album = item.artist = item.displaySubtitle = album;
    if (!artUri.isEmpty())
        item.artUri = QUrl(artUri);
    showTts(item);
}

void TtsAudioHandler::updateNowReading(const QString &title, const QString &album, const QString &description)
{
    // Starts from the last speech item, so its id and artwork survive a change of title; only
    // without one is a new id made from the title.
    MediaItem item = m_ttsItem.value_or(MediaItem{QStringLiteral("tts:") + title, title});
    item.title = item.displayTitle = title;
    item.artist = item.album = item.displaySubtitle = album;
    item.displayDescription = description.isEmpty() ? album : description;
    showTts(item);
}

void TtsAudioHandler::publishAudiobook(const MediaItem &item, bool playing, qint64 positionMs, double speed)
{
    // Stored before takeOver, which reads m_audiobookItem to choose what to show.
    m_audiobookItem = item;
    m_audiobookPlaying = playing;
    if (playing)
        takeOver(MediaOwner::audiobook);
    // A paused audiobook doesn't take the controls from speech; it updates them only if it already
    // holds them.
    if (m_owner != MediaOwner::audiobook)
        return;
    m_item = item;
    m_state.controls = {MediaControl::rewind, playing ? MediaControl::pause : MediaControl::play, MediaControl::fastForward};
    m_state.systemActions = {MediaAction::seek, MediaAction::skipToPrevious, MediaAction::skipToNext, MediaAction::rewind,
                             MediaAction::fastForward};
    m_state.compactIndices = {0, 1, 2};
    m_state.processing = MediaProcessing::ready;
    m_state.playing = playing;
    m_state.positionMs = positionMs;
    m_state.speed = speed;
    emit changed();
}

void TtsAudioHandler::releaseAudiobook()
{
    m_audiobookItem.reset();
    m_audiobookPlaying = false;
    if (m_owner != MediaOwner::audiobook)
        return;
    // Ownership falls back to speech, with its last item or none. The controls stay empty until
    // speech next reports playing or paused.
    setOwner(MediaOwner::tts);
    m_item = m_ttsItem;
    m_state.controls.clear();
    m_state.processing = MediaProcessing::idle;
    m_state.playing = false;
    emit changed();
}

void TtsAudioHandler::showTts(const MediaItem &item)
{
    // Remembered even while the audiobook is showing, so that speech can bring it back on taking
    // over or when the audiobook is released.
    m_ttsItem = item;
    if (m_owner == MediaOwner::tts) {
        m_item = item;
        emit changed();
    }
}

// Keeps the handler's own copy and the process-wide one in step; setting m_owner alone would leave
// the now-playing hub with the old owner.
void TtsAudioHandler::setOwner(MediaOwner owner)
{
    m_owner = owner;
    TtsAudioHandlerHost::setOwner(owner);
}

void TtsAudioHandler::takeOver(MediaOwner owner)
{
    // Repeated playing reports from the same player end here, so they pause nobody.
    if (owner == m_owner)
        return;
    const MediaOwner previous = m_owner;
    // Must precede the pause callback below: the paused player then reports as a non-owner, and
    // its update can't overwrite the new owner's state.
    setOwner(owner);
    const std::optional<MediaItem> &item = owner == MediaOwner::tts ? m_ttsItem : m_audiobookItem;
    if (item)
        m_item = item;
    // Starting one player pauses the other.
    if (previous == MediaOwner::tts && m_ttsActive)
        invoke(QStringLiteral("yield to audiobook"), m_onTtsPause);
    else if (previous == MediaOwner::audiobook && m_audiobookPlaying)
        invoke(QStringLiteral("yield to TTS"), m_audiobookControls ? m_audiobookControls->onPause : std::function<void()>());
}

// Failures are logged instead of thrown, so a failing pause callback doesn't stop the other
// player's takeover. Only exceptions derived from std::exception are caught.
void TtsAudioHandler::invoke(const QString &label, const std::function<void()> &callback)
{
    if (!callback) {
        logLine(kHandlerTag, label + QStringLiteral(" arrived with no callback wired — the media controls are showing but "
                                                    "not connected to playback"));
        return;
    }
    try {
        callback();
    } catch (const std::exception &e) {
        logLine(kHandlerTag, label + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
}

// --- the host ---------------------------------------------------------------------------------------------------

TtsAudioHandler *TtsAudioHandlerHost::handler() { return g_handler; }

QCoro::Task<TtsAudioHandler *> TtsAudioHandlerHost::ensure()
{
    // No system media session on the desktop: nothing is made, and the answer stays.
    TtsAudioHandler *const current = g_handler;
    // Finishes without waiting, and gives null unless setHandlerForTests has put a handler in
    // place.
    co_return current;
}

void TtsAudioHandlerHost::setHandlerForTests(TtsAudioHandler *handler)
{
    // Only the pointer is kept, so the caller must keep the handler alive and pass null before
    // destroying it. Null also hands ownership back to speech, but the stored callbacks and
    // controls remain for the next handler.
    g_handler = handler;
    if (!handler) {
        setOwner(MediaOwner::tts);
        return;
    }
    handler->setAudiobookControls(g_audiobookControls);
    if (g_callbacks)
        handler->setCallbacks(*g_callbacks);
}

void TtsAudioHandlerHost::setCallbacks(MediaCallbacks callbacks)
{
    g_callbacks = std::move(callbacks);
    if (TtsAudioHandler *h = handler()) {
        h->setAudiobookControls(g_audiobookControls);
        h->setCallbacks(*g_callbacks);
    }
}

std::optional<MediaCallbacks> TtsAudioHandlerHost::callbacks() { return g_callbacks; }

void TtsAudioHandlerHost::setAudiobookControls(std::optional<AudiobookControls> controls)
{
    g_audiobookControls = std::move(controls);
    if (TtsAudioHandler *h = handler())
        h->setAudiobookControls(g_audiobookControls);
}

const std::optional<AudiobookControls> &TtsAudioHandlerHost::audiobookControls() { return g_audiobookControls; }

MediaOwner TtsAudioHandlerHost::owner() { return g_owner; }
void TtsAudioHandlerHost::setOwner(MediaOwner owner)
{
    g_owner = owner;
    // The hub may not exist yet; the owner is kept in g_owner either way.
    if (auto *hub = AppScope::instance().find<NowPlayingHub>())
        hub->setMediaOwner(owner);
}

// --- the audio session ------------------------------------------------------------------------------------------

TtsAudioSession &TtsAudioSession::instance()
{
    // Never destroyed: the services of the process-wide scope (the soundscape among them) let go of it when
    // they go, and when something calls exit() before the shut-down (Qt WebEngine does when it cannot start)
    // they go in the exit handlers, after a session made later than the scope would already be gone.
    static TtsAudioSession *const session = new TtsAudioSession;
    return *session;
}

void TtsAudioSession::claim(AudioClaim claim)
{
    // Reapplies even when the claim was already held, whereas release does so only if it removed
    // something.
    m_claims.insert(claim);
    reapply();
}

void TtsAudioSession::release(AudioClaim claim)
{
    if (m_claims.erase(claim) > 0)
        reapply();
}

void TtsAudioSession::setMixWithOthers(bool on)
{
    if (on == m_mixWithOthers)
        return;
    m_mixWithOthers = on;
    reapply();
}

void TtsAudioSession::setDuckOthers(bool on)
{
    if (on == m_duckOthers)
        return;
    m_duckOthers = on;
    reapply();
}

std::function<void()> TtsAudioSession::addInterruptionListener(std::function<void(bool began)> listener)
{
    // The id lets the returned function find its own listener after others have come or gone.
    // Calling it twice does no harm, since the second call finds nothing to remove.
    const int id = m_nextListener++;
    m_listeners.push_back({id, std::move(listener)});
    return [this, id] {
        m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(), [id](const Listener &l) { return l.id == id; }),
                          m_listeners.end());
    };
}

void TtsAudioSession::bindInterruptions(std::function<bool()>, std::function<void()>, std::function<void()>) {}

void TtsAudioSession::resetForTests()
{
    m_claims.clear();
    // m_nextListener keeps counting, so a remover handed out before the reset can't drop a
    // listener added after it.
    m_listeners.clear();
    m_mixWithOthers = m_duckOthers = false;
    m_reapplies = 0;
}
