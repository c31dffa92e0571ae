#include "features/audiobooks/player/audiobook_player.h"

#include "core/platform/signal_wait.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <stdexcept>

#include "features/audiobooks/player/media_engine_library.h"
#include "features/audiobooks/player/media_player_title.h"

namespace {

enum Observed : quint64 { kTimePos = 1, kPause, kIdle, kCacheWait, kSeekReply };

// About six frames of MPEG audio: how far before a paused place the engine reports it after a seek or a change
// of speed (it restarts decoding a few frames early).
constexpr double kSeekSlackSeconds = 0.15;
// How near the end of the last source a seek counts as sending the book to its end.
constexpr double kEndSlackMs = 500;

bool isWebAddress(const QString &s)
{
    const QUrl url(s);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

}  // namespace

EngineAudiobookPlayer::EngineAudiobookPlayer(QObject *parent) : AudiobookPlayer(parent)
{
    // The engine parses numbers in the C locale and refuses to start under any other.
    std::setlocale(LC_NUMERIC, "C");
    m_engine = mediaEngineLibrary();
    if (!m_engine)
        throw std::runtime_error("the media engine could not be created");
    m_mpv = m_engine->create();
    if (!m_mpv)
        throw std::runtime_error("the media engine could not be created");
    const QByteArray outputs = qEnvironmentVariableIsSet("VELMORA_AUDIO_OUTPUT")
                                   ? qgetenv("VELMORA_AUDIO_OUTPUT")
                                   : QByteArray("pulse,alsa,null");
    // The engine's built-in scripts (on-screen controller, statistics page, console, conditional profiles) serve
    // its own video window, which this player never opens; starting their interpreters was most of the time a
    // load took.
    const std::pair<const char *, const char *> options[] = {
        {"config", "no"},        {"load-scripts", "no"},  {"ytdl", "no"},
        {"osc", "no"},           {"load-stats-overlay", "no"}, {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"load-unsafe-playlists", "no"}, {"video", "no"},  {"audio-display", "no"},
        {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"}, {"terminal", "no"},
        {"idle", "yes"},         {"keep-open", "no"},     {"pause", "yes"},
        {"ao", outputs.constData()},
    };
    for (const auto &[name, value] : options)
        m_engine->setOptionString(m_mpv, name, value);
    // The sound server lists the stream under the application's name, not the engine's.
    if (const QByteArray title = mediaPlayerTitle(); !title.isEmpty()) {
        m_engine->setOptionString(m_mpv, "audio-client-name", title.constData());
        m_engine->setOptionString(m_mpv, "title", title.constData());
    }
    if (m_engine->initialize(m_mpv) < 0) {
        m_engine->terminateDestroy(m_mpv);
        m_mpv = nullptr;
        throw std::runtime_error("the media engine could not be started");
    }
    m_engine->observeProperty(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_engine->observeProperty(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    m_engine->observeProperty(m_mpv, kIdle, "idle-active", MPV_FORMAT_FLAG);
    m_engine->observeProperty(m_mpv, kCacheWait, "paused-for-cache", MPV_FORMAT_FLAG);
    // Called on the engine's threads: the events are read on the UI thread. A wake-up posted just before the
    // player goes is dropped with it.
    m_engine->setWakeupCallback(
        m_mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<EngineAudiobookPlayer *>(self), &EngineAudiobookPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
}

EngineAudiobookPlayer::~EngineAudiobookPlayer() { dispose(); }

void EngineAudiobookPlayer::dispose()
{
    if (!m_mpv)
        return;
    m_engine->setWakeupCallback(m_mpv, nullptr, nullptr);
    m_engine->terminateDestroy(m_mpv);
    m_mpv = nullptr;
}

bool EngineAudiobookPlayer::command(std::initializer_list<const char *> args, quint64 reply)
{
    if (!m_mpv)
        return false;
    QList<const char *> list(args.begin(), args.end());
    list.append(nullptr);
    return m_engine->commandAsync(m_mpv, reply, list.data()) >= 0;
}

void EngineAudiobookPlayer::seekInSource(double seconds)
{
    m_timeSeconds = seconds;
    m_soughtSeconds = seconds;
    const QByteArray text = QByteArray::number(seconds, 'f', 3);
    // Only a seek the engine took gets its reply.
    if (command({"seek", text.constData(), "absolute+exact"}, kSeekReply))
        ++m_seeksInFlight;
}

QCoro::Task<> EngineAudiobookPlayer::open(QList<AudiobookPart> parts, qint64 startMs)
{
    if (!m_mpv)
        throw std::runtime_error("the player was released");
    if (parts.isEmpty())
        throw std::runtime_error("no parts to play");
    QList<QByteArray> sources;
    for (const AudiobookPart &p : parts) {
        if (p.url) {
            if (!isWebAddress(*p.url))
                throw std::runtime_error("a part's address is not http(s)");
            sources.append(p.url->toUtf8());
        } else {
            if (!p.path.startsWith(u'/'))
                throw std::runtime_error("a part's file is not an absolute path");
            sources.append(p.path.toUtf8());
        }
    }
    m_parts = parts;
    m_sources = sources;
    const AudiobookPartOffset at = partAt(m_parts, startMs);
    goTo(at.index, at.offsetMs);
    // A local start is loaded before returning; a remote one is fetched when playback starts.
    if (m_parts[at.index].url)
        co_return;
    // A player that goes while its file opens ends the open as failed (after its destructor has returned), so
    // nothing stays suspended behind it.
    const QPointer<EngineAudiobookPlayer> self(this);
    auto settling = nextSignalValueOrGone<QString>(this, &EngineAudiobookPlayer::sourceSettled);
    const std::optional<QString> error = co_await settling;
    if (!error || !self)
        throw std::runtime_error("the player was released");
    if (!error->isEmpty())
        throw MediaEngineError(m_settledCode, *error);
}

void EngineAudiobookPlayer::goTo(int index, qint64 offsetMs)
{
    m_index = index;
    m_timeSeconds = offsetMs / 1000.0;
    m_soughtSeconds = m_timeSeconds;
    m_pendingOffsetMs = offsetMs;
    // A start at the beginning sets no start place: the engine would seek to it once the file is open, and the
    // place would need clearing while the engine is busiest, just before playback.
    if (offsetMs > 0) {
        const QByteArray start = QByteArray::number(offsetMs / 1000.0, 'f', 3);
        m_engine->setPropertyString(m_mpv, "start", start.constData());
        m_startSet = true;
    } else if (m_startSet) {
        m_engine->setPropertyString(m_mpv, "start", "none");
        m_startSet = false;
    }
    // The playlist is laid out again from the wanted source (replacing whatever played) to the last one: the
    // engine moves on to the next source by itself, and going back to an earlier source lays it out again.
    const auto load = [this](int i, const char *mode) {
        const char *args[] = {"loadfile", m_sources[i].constData(), mode, nullptr};
        if (const int rc = m_engine->command(m_mpv, args); rc < 0)
            throw MediaEngineError(rc, QString::fromUtf8(m_engine->errorString(rc)));
        int64_t count = 0;
        m_engine->getProperty(m_mpv, "playlist-count", MPV_FORMAT_INT64, &count);
        int64_t id = -1;
        const QByteArray name = "playlist/" + QByteArray::number(count - 1) + "/id";
        m_engine->getProperty(m_mpv, name.constData(), MPV_FORMAT_INT64, &id);
        m_entryIds[i] = id;
    };
    m_entryIds = QList<qint64>(m_sources.size(), -1);
    load(index, "replace");
    for (int i = index + 1; i < m_sources.size(); ++i)
        load(i, "append");
    m_loading = true;
    setBuffering(true);
}

void EngineAudiobookPlayer::play()
{
    if (!m_mpv)
        return;
    int no = 0;
    m_engine->setPropertyAsync(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &no);
}

void EngineAudiobookPlayer::pause()
{
    if (!m_mpv)
        return;
    int yes = 1;
    m_engine->setPropertyAsync(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &yes);
}

void EngineAudiobookPlayer::seek(qint64 positionMs)
{
    if (!m_mpv || m_parts.isEmpty())
        return;
    const AudiobookPartOffset at = partAt(m_parts, positionMs);
    // Once the last source has played out the engine holds no file to seek in: the sources are laid out again
    // from the wanted place, so a finished book plays again when asked.
    if (at.index != m_index || m_ended || m_idle) {
        goTo(at.index, at.offsetMs);
        return;
    }
    seekInSource(at.offsetMs / 1000.0);
}

void EngineAudiobookPlayer::setSpeed(double speed)
{
    if (!m_mpv)
        return;
    m_engine->setPropertyAsync(m_mpv, 0, "speed", MPV_FORMAT_DOUBLE, &speed);
    // A change of speed lays the engine's audio out again, and a paused engine then stands a little before the
    // place it held, further with every change (a drag of the speed slider makes dozens): it is sent back to
    // that place, so a chapter start stays in its chapter and playback resumes where it was left.
    if (m_paused && !m_loading && !m_ended && !m_idle)
        seekInSource(m_timeSeconds);
}

double EngineAudiobookPlayer::speed() const
{
    double value = 0;
    if (m_mpv)
        m_engine->getProperty(m_mpv, "speed", MPV_FORMAT_DOUBLE, &value);
    return value;
}

double engineVolumeForGain(double gain)
{
    return 100.0 * std::cbrt(std::clamp(gain, 0.0, 1.0));
}

void EngineAudiobookPlayer::setGain(double gain)
{
    double volume = engineVolumeForGain(gain);
    if (m_mpv)
        m_engine->setPropertyAsync(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void EngineAudiobookPlayer::setLoopOne(bool on)
{
    if (m_mpv)
        m_engine->setPropertyString(m_mpv, "loop-file", on ? "inf" : "no");
}

std::optional<qint64> EngineAudiobookPlayer::durationMs() const
{
    double seconds = 0;
    if (!m_mpv || m_engine->getProperty(m_mpv, "duration", MPV_FORMAT_DOUBLE, &seconds) < 0 || !(seconds > 0))
        return std::nullopt;
    return qint64(std::llround(seconds * 1000.0));
}

qint64 EngineAudiobookPlayer::position() const
{
    const qint64 inside = qint64(m_timeSeconds * 1000.0 + 0.5);
    if (m_parts.size() < 2)
        return inside;
    return m_parts[std::clamp(m_index, 0, int(m_parts.size()) - 1)].startMs + inside;
}

void EngineAudiobookPlayer::setBuffering(bool buffering)
{
    if (buffering == m_buffering)
        return;
    m_buffering = buffering;
    emit bufferingChanged(buffering);
}

void EngineAudiobookPlayer::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void EngineAudiobookPlayer::drainEvents()
{
    while (m_mpv) {
        mpv_event *event = m_engine->waitEvent(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_START_FILE: {
            // Events are read late: the entry says which source this is, not the playlist's position now.
            const auto *start = static_cast<mpv_event_start_file *>(event->data);
            const qsizetype i = m_entryIds.indexOf(start->playlist_entry_id);
            // While a source is asked for, any other that the engine starts on the way is not reported.
            m_passing = m_pendingOffsetMs >= 0 && i != m_index;
            if (i >= 0 && !m_passing) {
                if (int(i) != m_index)
                    m_soughtSeconds = -1;  // moved on to the next source by itself
                m_index = int(i);
            }
            m_ended = false;
            m_loading = true;
            setBuffering(true);
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            if (m_passing)
                break;
            // Only the source asked for starts inside; the next ones start at their beginning.
            if (m_startSet) {
                m_engine->setPropertyString(m_mpv, "start", "none");
                m_startSet = false;
            }
            m_pendingOffsetMs = -1;
            m_loading = false;
            setBuffering(m_cacheWait);
            emit sourceSettled(QString());
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (m_passing)
                break;
            // Sent to the very end of the last source (forward 30 s in a book's last seconds), the engine finds no
            // audio left and says so as an error: the book has simply finished.
            const bool lastSource = m_index == int(m_parts.size()) - 1;
            const bool sentToEnd = lastSource && end->reason == MPV_END_FILE_REASON_ERROR
                                   && end->error == MPV_ERROR_NOTHING_TO_PLAY && m_soughtSeconds >= 0
                                   && m_soughtSeconds * 1000.0 >= double(m_parts.last().durationMs) - kEndSlackMs;
            if (sentToEnd && m_loading) {
                m_loading = false;
                setBuffering(false);
                emit sourceSettled(QString());
            }
            if (end->reason == MPV_END_FILE_REASON_ERROR && !sentToEnd) {
                const QString message = QString::fromUtf8(m_engine->errorString(end->error));
                if (m_loading) {
                    m_loading = false;
                    setBuffering(false);
                    m_settledCode = end->error;
                    emit sourceSettled(message);
                }
                emit playbackError(message, end->error);
            } else if ((end->reason == MPV_END_FILE_REASON_EOF && lastSource) || sentToEnd) {
                m_timeSeconds = m_parts.isEmpty() ? 0 : m_parts.last().durationMs / 1000.0;
                m_ended = true;
                emit completed();
            }
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event->reply_userdata == kSeekReply && m_seeksInFlight > 0)
                --m_seeksInFlight;
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *prop = static_cast<mpv_event_property *>(event->data);
            if (prop->format == MPV_FORMAT_NONE || !prop->data)
                break;
            if (event->reply_userdata == kTimePos) {
                // A report read before the engine took the last seek is of the place it left: it would show the
                // place jumping back before it moves on.
                if (m_passing || m_pendingOffsetMs >= 0 || m_seeksInFlight > 0)
                    break;
                const double reported = *static_cast<double *>(prop->data);
                // Until playback passes it, a report a little before the place asked for is that place.
                if (m_soughtSeconds >= 0 && reported < m_soughtSeconds && m_soughtSeconds - reported <= kSeekSlackSeconds) {
                    m_timeSeconds = m_soughtSeconds;
                } else {
                    m_timeSeconds = reported;
                    if (reported > m_soughtSeconds + kSeekSlackSeconds)
                        m_soughtSeconds = -1;
                }
                emit positionChanged(position());
            } else if (event->reply_userdata == kPause) {
                m_paused = *static_cast<int *>(prop->data) != 0;
            } else if (event->reply_userdata == kIdle) {
                m_idle = *static_cast<int *>(prop->data) != 0;
            } else if (event->reply_userdata == kCacheWait) {
                m_cacheWait = *static_cast<int *>(prop->data) != 0;
                setBuffering(m_loading || m_cacheWait);
            }
            setPlaying(!m_paused && !m_idle);
            break;
        }
        default:
            break;
        }
    }
}
