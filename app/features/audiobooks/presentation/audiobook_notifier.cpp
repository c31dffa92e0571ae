/*
 * Keeps at most one audiobook open and turns user commands and player signals into one state that
 * listeners watch, saving the place to the database on the way. Opening closes the previous book,
 * loads the track, opens a player at the saved place, and only then connects its signals and shows
 * the book as active. Commands bring player, state and media session into step; pausing and
 * seeking end with a save. The methods are coroutines, so the object or its book can go away at a
 * co_await, which is why OwnerGuard, m_openSeq and repeated active() calls stand after them.
 */
#include "features/audiobooks/presentation/audiobook_notifier.h"

#include "core/database/app_database.h"
#include "features/books/seams/book_progress_writer.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/owner_guard.h"
#include "core/storage/book_storage.h"
#include "features/audiobooks/presentation/audiobook_part_fetcher.h"
#include "features/books/data/audio/audio_info.h"
#include "features/tts/presentation/media_session.h"

#include "core/platform/signal_wait.h"
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace {

void logAudiobook(const QString &message)
{
    logLine(QStringLiteral("Audiobook"), message);
}

// NULL and values that are not text both give none, so each caller picks its own fallback.
std::optional<QString> rowText(const SqlValue &value)
{
    if (const QString *text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

// The book's own cover, or a custom one inside the book root that exists.
std::optional<QString> trackCoverPath(const QString &bookKey, const std::optional<QString> &custom)
{
    if (custom && !custom->isEmpty()) {
        try {
            const QString path = BookStorage::resolve(*custom);
            if (QFileInfo::exists(path))
                return path;
        } catch (const std::exception &) {
            // Outside the book root: not shown.
        }
    }
    // Also reached when the custom path is empty, refused or no longer on disk.
    return BookStorage::coverPathFor(bookKey);
}

// The session's pause of the book: a failure is only logged, the session goes on.
QCoro::Task<> pauseForSession(QPointer<AudiobookNotifier> notifier)
{
    // The weak pointer lets a session callback that outlives the notifier end here without effect.
    if (!notifier)
        co_return;
    try {
        auto pausing = notifier->pause();
        co_await pausing;
    } catch (const std::exception &e) {
        logAudiobook(QStringLiteral("pause failed: ") + QString::fromUtf8(e.what()));
    }
}

void releaseAudioClaim()
{
    TtsAudioSession::instance().release(AudioClaim::audiobook);
}

}  // namespace

// One part with an address is enough. loadTrack() sets an address only for a part whose file is
// not on disk, so a fully downloaded book does not count as streaming.
bool AudiobookTrack::streams() const
{
    return std::any_of(parts.begin(), parts.end(), [](const AudiobookPart &p) { return p.url.has_value(); });
}

// A timed sleep has two forms: an end time while the book plays, and the time left while it is
// paused. This turns the second into the first: 600000 ms left at 10:00 gives an end of 10:10. A
// sleep that counts chapters has no leftMs and comes back unchanged.
AudiobookSleep AudiobookSleep::running(const QDateTime &now) const
{
    if (!leftMs)
        return *this;
    return {now.addMSecs(*leftMs), std::nullopt, chaptersLeft};
}

// The way back: at 10:04 an end of 10:10 becomes 360000 ms left, so a pause does not use up the
// timer.
AudiobookSleep AudiobookSleep::held(const QDateTime &now) const
{
    if (!endTime)
        return *this;
    return {std::nullopt, remainingMs(now), chaptersLeft};
}

// An end already past gives 0, never a negative time. None means that the sleep is not a timed
// one.
std::optional<qint64> AudiobookSleep::remainingMs(const QDateTime &now) const
{
    if (endTime)
        return std::max<qint64>(now.msecsTo(*endTime), 0);
    if (leftMs)
        return std::max<qint64>(*leftMs, 0);
    return std::nullopt;
}

// Shared by the open() that does the work and the calls that wait for it. Each holds a shared_ptr,
// so the record outlives its removal from m_pendingOpen.
struct AudiobookNotifier::PendingOpen
{
    QString bookKey;
    bool done = false;
    std::exception_ptr failure;
};

AudiobookNotifier::AudiobookNotifier(AudiobookEnv env, QObject *parent)
    : QObject(parent), m_env(std::move(env)), m_lastSavedAt(QDateTime(QDate(1, 1, 1), QTime(0, 0)))
{
    // A change to user_books may mean that the open book was deleted, so its row is looked up
    // again. m_rowCheckRunning keeps this to one lookup at a time.
    if (m_env.db) {
        connect(m_env.db, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
            if (tables.contains(QStringLiteral("user_books")) && active() && !m_rowCheckRunning)
                checkRowStillThere(active()->track.bookKey);
        });
    }
}

AudiobookNotifier::~AudiobookNotifier()
{
    // Signals are cut before dispose(), so nothing the player emits while it shuts down reaches an
    // object being destroyed. The place is not saved here; close(true) does that.
    disconnectPlayer();
    if (m_player)
        m_player->dispose();
}

QDateTime AudiobookNotifier::now() const
{
    return m_env.clock ? m_env.clock->nowUtc() : QDateTime::currentDateTimeUtc();
}

void AudiobookNotifier::setState(AudiobookState state)
{
    // An unchanged state emits nothing, so callers may set it freely without waking listeners.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void AudiobookNotifier::updateActive(const std::function<void(AudiobookActive &)> &change)
{
    const AudiobookActive *current = active();
    if (!current)
        return;
    // The change is made on a copy, because setState() has to compare the new state with the old
    // one to know whether to emit.
    AudiobookActive next = *current;
    change(next);
    setState(std::move(next));
}

void AudiobookNotifier::disconnectPlayer()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

qint64 AudiobookNotifier::position() const
{
    return m_player ? m_player->position() : 0;
}

QCoro::Task<> AudiobookNotifier::open(QString bookKey)
{
    // A second open of the same book joins the first instead of starting again. openSettled
    // carries no key and is emitted for other books too, so the loop tests its own record after
    // each wake-up. An exception goes only to the caller that started the open.
    if (m_pendingOpen && m_pendingOpen->bookKey == bookKey) {
        const std::shared_ptr<PendingOpen> pending = m_pendingOpen;
        const OwnerGuard self(this);
        while (!pending->done) {
            auto settled = nextSignalOrGone(this, &AudiobookNotifier::openSettled);
            co_await settled;
            if (!self)
                co_return;
        }
        co_return;
    }
    // The book is already open: player, place and sleep timer stay as they are. A failed book is
    // not active, so opening it again does try again.
    if (const AudiobookActive *a = active(); a && a->track.bookKey == bookKey)
        co_return;
    auto pending = std::make_shared<PendingOpen>();
    pending->bookKey = bookKey;
    m_pendingOpen = pending;
    const OwnerGuard self(this);
    try {
        auto opening = openProper(bookKey);
        co_await opening;
    } catch (...) {
        // Kept for later rather than thrown at once, so the waiting calls are told first that the
        // open has ended.
        pending->failure = std::current_exception();
    }
    // Set through the local shared_ptr before the owner check, since the record stays valid even
    // when this object is gone.
    pending->done = true;
    if (!self)
        co_return;
    // An open of another book may have put its own record here meanwhile; that one must stay for
    // its waiters.
    if (m_pendingOpen == pending)
        m_pendingOpen.reset();
    emit openSettled();
    if (pending->failure)
        std::rethrow_exception(pending->failure);
}

QCoro::Task<std::variant<AudiobookTrack, AudiobookFailure>> AudiobookNotifier::loadTrack(QString bookKey)
{
    if (!m_env.db)
        co_return AudiobookFailure::unreadable;
    auto selecting = m_env.db->select(
        QStringLiteral("SELECT title, author, format, custom_cover_path FROM user_books WHERE book_key = ?"),
        {SqlValue{bookKey}});
    const QList<SqlRow> rows = co_await selecting;
    if (rows.isEmpty())
        co_return AudiobookFailure::unreadable;
    const SqlRow &row = rows.first();
    const QString title = rowText(row.value(u"title")).value_or(QString());
    const std::optional<QString> author = rowText(row.value(u"author"));
    const QString format = rowText(row.value(u"format")).value_or(QString());
    const std::optional<QString> custom = rowText(row.value(u"custom_cover_path"));
    auto reading = BookStorage::readAudioInfo(bookKey);
    const std::optional<QJsonObject> json = co_await reading;
    if (!json)
        co_return AudiobookFailure::unreadable;
    const std::optional<AudioInfo> info = parseAudioInfo(*json);
    if (!info) {
        logAudiobook(QStringLiteral("bad audio.json for ") + bookKey + QStringLiteral(": unusable values"));
        co_return AudiobookFailure::unreadable;
    }
    // A parts list that names no part leaves nothing to play: the single-file form is only for a book without one.
    const QJsonValue partsValue = json->value(QStringLiteral("parts"));
    if (partsValue.isArray() && info->parts.isEmpty())
        co_return AudiobookFailure::unreadable;
    AudiobookTrack track;
    track.bookKey = bookKey;
    track.title = title;
    track.author = author;
    track.durationMs = info->durationMs;
    try {
        if (!info->parts.isEmpty()) {
            for (const AudioInfoPart &p : info->parts) {
                // The local path is filled in even for a part that is not there yet. A part found
                // on disk is played from its file, and its address in audio.json is left out of
                // the track.
                AudiobookPart part{BookStorage::audioFilePath(bookKey, p.file), p.startMs, p.durationMs, std::nullopt};
                if (!QFileInfo::exists(part.path)) {
                    if (p.url.isEmpty())
                        co_return AudiobookFailure::missingFile;
                    part.url = p.url;
                }
                track.parts.append(part);
            }
        } else {
            // One file: its name follows the format, whatever audio.json says.
            AudiobookPart part{BookStorage::audioPathFor(bookKey, format), 0, info->durationMs, std::nullopt};
            if (!QFileInfo::exists(part.path))
                co_return AudiobookFailure::missingFile;
            track.parts.append(part);
        }
    } catch (const std::exception &e) {
        logAudiobook(QStringLiteral("bad audio.json for ") + bookKey + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        co_return AudiobookFailure::unreadable;
    }
    track.chapters = info->chapters;
    // Chapter lookups and the saved progress both work by chapter, so a book without any gets a
    // single one spanning its whole length.
    if (track.chapters.isEmpty())
        track.chapters.append({title, 0, info->durationMs});
    track.coverPath = trackCoverPath(bookKey, custom);
    co_return track;
}

QCoro::Task<> AudiobookNotifier::openProper(QString bookKey)
{
    const OwnerGuard self(this);
    // The old book is saved and closed before anything of the new one is read, even if the new one
    // then fails to load.
    auto closing = close(true);
    co_await closing;
    if (!self)
        co_return;
    // Taken after close(), which raises the counter as well. Every later close or open raises it
    // again, and superseded() then ends this run. If close() leaves 7, this run takes 8; a close
    // during loading makes it 9, and the run stops without touching the state.
    const quint64 seq = ++m_openSeq;
    const auto superseded = [&self, this, seq] { return !self || m_openSeq != seq; };

    auto loading = loadTrack(bookKey);
    const std::variant<AudiobookTrack, AudiobookFailure> loaded = co_await loading;
    if (superseded())
        co_return;
    if (const AudiobookFailure *failure = std::get_if<AudiobookFailure>(&loaded)) {
        setState(AudiobookFailed{bookKey, *failure});
        co_return;
    }
    const AudiobookTrack track = std::get<AudiobookTrack>(loaded);

    auto selecting = m_env.db->select(
        QStringLiteral("SELECT section_idx, scroll_pct FROM book_progresses WHERE book_key = ?"), {SqlValue{bookKey}});
    const QList<SqlRow> progress = co_await selecting;
    if (superseded())
        co_return;
    // Without a saved row the book starts at 0.
    qint64 startMs = 0;
    if (!progress.isEmpty()) {
        const SqlValue idx = progress.first().value(u"section_idx");
        const SqlValue pct = progress.first().value(u"scroll_pct");
        // A value of an unexpected type counts as 0. The fraction is accepted as an integer too,
        // since a whole number such as 0 or 1 may come back that way.
        const int section = std::holds_alternative<qint64>(idx) ? int(std::get<qint64>(idx)) : 0;
        const double fraction = std::holds_alternative<double>(pct)   ? std::get<double>(pct)
                                : std::holds_alternative<qint64>(pct) ? double(std::get<qint64>(pct))
                                                                      : 0.0;
        startMs = positionFromProgress(track.chapters, section, fraction);
    }

    // The player stays local until it has opened, so m_player never points to one that is still
    // opening or has failed.
    std::unique_ptr<AudiobookPlayer> player;
    std::exception_ptr failure;
    try {
        player = m_env.playerFactory();
        auto opening = player->open(track.parts, startMs);
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure: an open that is no longer wanted must neither log an error nor
    // overwrite the newer state. The player can be null here when the factory itself threw.
    if (superseded()) {
        if (player)
            player->dispose();
        co_return;
    }
    if (failure) {
        logAudiobook(QStringLiteral("open failed: ") + describeException(failure));
        if (player)
            player->dispose();
        setState(AudiobookFailed{bookKey, AudiobookFailure::unreadable});
        co_return;
    }
    m_player = std::move(player);
    AudiobookPlayer *p = m_player.get();
    // Connected only after the open, so signals sent during it do not arrive here. The connections
    // are collected for disconnectPlayer().
    m_connections << connect(p, &AudiobookPlayer::positionChanged, this, &AudiobookNotifier::onPosition);
    m_connections << connect(p, &AudiobookPlayer::playingChanged, this, &AudiobookNotifier::onPlaying);
    m_connections << connect(p, &AudiobookPlayer::completed, this, [this] { onCompleted(); });
    m_connections << connect(p, &AudiobookPlayer::bufferingChanged, this, &AudiobookNotifier::onBuffering);
    m_connections << connect(p, &AudiobookPlayer::playbackError, this,
                             [this](const QString &message) { onStreamError(message); });
    // These fields are set before setState(), so a listener that reacts at once already finds the
    // values of the new book.
    m_needsReload = false;
    m_lastPosition = startMs;
    m_followedPart = partAt(track.parts, startMs).index;
    m_seeking = false;
    AudiobookActive state;
    state.track = track;
    state.chapterIdx = chapterIndexAt(track.chapters, startMs);
    setState(std::move(state));
    // The fetcher hears of the starting part here; followPart() later reports only parts that
    // differ from m_followedPart.
    if (track.streams() && m_env.fetcher)
        m_env.fetcher->ensure(bookKey, m_followedPart);
    handOverControls(true);
    publish();
}

// Loads the track again and opens it in the same player, at the last place reported or sought.
// Loading again matters because a part that was remote may be on disk by now and then plays from
// its file. Each false return leaves m_needsReload set, so the next play() tries once more.
QCoro::Task<bool> AudiobookNotifier::reload()
{
    const AudiobookActive *a = active();
    if (!a || !m_player)
        co_return false;
    const OwnerGuard self(this);
    const QString key = a->track.bookKey;
    auto loading = loadTrack(key);
    const std::variant<AudiobookTrack, AudiobookFailure> loaded = co_await loading;
    if (!self || !m_player)
        co_return false;
    const AudiobookTrack *track = std::get_if<AudiobookTrack>(&loaded);
    if (!track)
        co_return false;
    std::exception_ptr failure;
    try {
        auto opening = m_player->open(track->parts, m_lastPosition);
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        logAudiobook(QStringLiteral("reload failed: ") + describeException(failure));
        // Counting makes each failure a different state, so stateChanged goes out even when
        // nothing else has changed.
        updateActive([](AudiobookActive &s) { ++s.streamFailures; });
        co_return false;
    }
    m_needsReload = false;
    const AudiobookTrack fresh = *track;
    updateActive([&fresh](AudiobookActive &s) { s.track = fresh; });
    co_return true;
}

QCoro::Task<> AudiobookNotifier::close(bool save)
{
    // Makes an open that is still loading give up at its next superseded() check.
    ++m_openSeq;
    const OwnerGuard self(this);
    if (m_player) {
        // Saving comes first because it needs both the player's position and the active book, and
        // both are gone further down.
        if (save) {
            auto saving = this->save();
            co_await saving;
            if (!self)
                co_return;
        }
        disconnectPlayer();
        // Moved out of the member before dispose(), so code reached from there finds no player.
        std::unique_ptr<AudiobookPlayer> player = std::move(m_player);
        player->dispose();
        handOverControls(false);
        if (TtsAudioHandler *handler = TtsAudioHandlerHost::handler()) {
            try {
                handler->releaseAudiobook();
            } catch (const std::exception &) {
            }
        }
        releaseAudioClaim();
    } else if (std::holds_alternative<AudiobookIdle>(m_state)) {
        // Nothing to close. A failed book has no player either, but goes on below to become idle.
        co_return;
    }
    setState(AudiobookIdle{});
}

QCoro::Task<> AudiobookNotifier::play()
{
    const AudiobookActive *a = active();
    if (!a || !m_player || a->playing)
        co_return;
    const OwnerGuard self(this);
    if (!TtsAudioHandlerHost::handler()) {
        auto ensuring = TtsAudioHandlerHost::ensure();
        co_await ensuring;
        if (!self)
            co_return;
    }
    // After a stream error the source has to be opened again before it can play. This comes before
    // the audio claim, so a failed reload claims nothing.
    if (m_needsReload) {
        auto reloading = reload();
        const bool reopened = co_await reloading;
        if (!self || !reopened)
            co_return;
    }
    TtsAudioSession::instance().claim(AudioClaim::audiobook);
    // The awaits above may have closed the book or replaced its track, so the state is read again.
    a = active();
    if (!a || !m_player)
        co_return;
    const QDateTime at = now();
    // The save interval counts from the start of playback, not from a save made before a long
    // pause.
    m_lastSavedAt = at;
    // Play at the very end, or within kRestartWithinMs of it, starts the book over. m_seeking
    // marks the jump, so the change of chapter is not taken for normal listening.
    if (m_player->position() >= a->track.durationMs - kRestartWithinMs) {
        m_seeking = true;
        m_lastPosition = 0;
        m_player->seek(0);
    }
    const qint64 position = m_player->position();
    // The state says playing before the player starts, so the playingChanged(true) that follows
    // finds nothing to change in onPlaying(). A held sleep timer gets its end time back here.
    updateActive([&](AudiobookActive &s) {
        s.playing = true;
        s.chapterIdx = chapterIndexAt(s.track.chapters, position);
        if (s.sleep)
            s.sleep = s.sleep->running(at);
    });
    publish();
    m_player->play();
}

QCoro::Task<> AudiobookNotifier::pause()
{
    if (!active() || !m_player)
        co_return;
    m_player->pause();
    // With the state set here, a stop that the player reports later ends at the comparison in
    // onPlaying() and causes no second save.
    stopped();
    publish();
    auto saving = save();
    co_await saving;
}

void AudiobookNotifier::stopped()
{
    const AudiobookActive *a = active();
    if (!a)
        return;
    // A sleep that still has an end time is held even when playing is already false; otherwise it
    // would run out in silence.
    if (a->playing || (a->sleep && a->sleep->endTime)) {
        const QDateTime at = now();
        updateActive([&at](AudiobookActive &s) {
            s.playing = false;
            if (s.sleep)
                s.sleep = s.sleep->held(at);
        });
    }
    releaseAudioClaim();
}

void AudiobookNotifier::handOverControls(bool open)
{
    if (!open) {
        TtsAudioHandlerHost::setAudiobookControls(std::nullopt);
        return;
    }
    AudiobookControls controls;
    // The pause is started without being awaited, so pauseForSession() catches and logs its
    // exceptions itself.
    controls.onPause = [notifier = QPointer<AudiobookNotifier>(this)] { pauseForSession(notifier); };
    TtsAudioHandlerHost::setAudiobookControls(std::move(controls));
}

void AudiobookNotifier::publish()
{
    const AudiobookActive *a = active();
    TtsAudioHandler *handler = TtsAudioHandlerHost::handler();
    if (!a || !handler)
        return;
    const AudiobookTrack &track = a->track;
    const qsizetype chapter = std::clamp<qsizetype>(a->chapterIdx, 0, track.chapters.size() - 1);
    const QString chapterTitle = track.chapters.isEmpty() ? QString() : track.chapters.at(chapter).title;
    // The chapter is shown as the title and the book as the album. A chapter without a name shows
    // the book's title, and so does the artist line when no author is known.
    const QString title = chapterTitle.isEmpty() ? track.title : chapterTitle;
    MediaItem item;
    item.id = QStringLiteral("audiobook:") + track.bookKey;
    item.title = item.displayTitle = title;
    item.album = track.title;
    item.artist = item.displaySubtitle = track.author.value_or(track.title);
    item.durationMs = track.durationMs;
    if (track.coverPath)
        item.artUri = QUrl::fromLocalFile(*track.coverPath);
    try {
        handler->publishAudiobook(item, a->playing, position(), a->speed);
    } catch (const std::exception &) {
        // The session's own trouble: playback goes on.
    }
}

QCoro::Task<> AudiobookNotifier::togglePlay()
{
    if (const AudiobookActive *a = active(); a && a->playing) {
        auto pausing = pause();
        co_await pausing;
    } else {
        auto playing = play();
        co_await playing;
    }
}

QCoro::Task<> AudiobookNotifier::seek(qint64 positionMs)
{
    const AudiobookActive *a = active();
    if (!a || !m_player)
        co_return;
    // The clamp lets seekBy() pass any sum: 5000 ms back from 3000 gives -2000 and lands at 0.
    const qint64 target = std::clamp<qint64>(positionMs, 0, a->track.durationMs);
    // Stays set until the player reports a position in the chapter the state names. Until then a
    // change of chapter is put down to the jump and does not count against a chapter sleep.
    m_seeking = true;
    m_lastPosition = target;
    m_player->seek(target);
    followPart(target);
    // The chapter is set now, not at the next position report, so quick repeated calls of
    // nextChapter() each step on from the new one.
    updateActive([target](AudiobookActive &s) { s.chapterIdx = chapterIndexAt(s.track.chapters, target); });
    publish();
    auto saving = save();
    co_await saving;
}

QCoro::Task<> AudiobookNotifier::seekBy(qint64 deltaMs)
{
    auto seeking = seek(position() + deltaMs);
    co_await seeking;
}

QCoro::Task<> AudiobookNotifier::jumpToChapter(int index)
{
    const AudiobookActive *a = active();
    if (!a || index < 0 || index >= a->track.chapters.size())
        co_return;
    auto seeking = seek(a->track.chapters[index].startMs);
    co_await seeking;
}

QCoro::Task<> AudiobookNotifier::nextChapter()
{
    const AudiobookActive *a = active();
    if (!a || a->chapterIdx + 1 >= a->track.chapters.size())
        co_return;
    auto jumping = jumpToChapter(a->chapterIdx + 1);
    co_await jumping;
}

QCoro::Task<> AudiobookNotifier::previousChapter()
{
    const AudiobookActive *a = active();
    if (!a || a->track.chapters.isEmpty())
        co_return;
    const int current = std::clamp(a->chapterIdx, 0, int(a->track.chapters.size()) - 1);
    const qint64 start = a->track.chapters[current].startMs;
    // Shortly after a chapter's start this goes to the chapter before; later it returns to the
    // start of the current one. In the first chapter it can only return to the start.
    if (position() - start <= kPreviousChapterWithinMs && current != 0) {
        auto jumping = jumpToChapter(current - 1);
        co_await jumping;
    } else {
        auto seeking = seek(start);
        co_await seeking;
    }
}

QCoro::Task<> AudiobookNotifier::setSpeed(double speed)
{
    if (!active() || !m_player)
        co_return;
    m_player->setSpeed(speed);
    // The speed is part of the active state: reload() replaces only the track and leaves it, while
    // opening a book begins with a new AudiobookActive.
    updateActive([speed](AudiobookActive &s) { s.speed = speed; });
    publish();
}

void AudiobookNotifier::setSleepMinutes(int minutes)
{
    const AudiobookActive *a = active();
    if (!a)
        return;
    // 15 minutes give 900000 ms. The cast comes before the multiplication, because an int would
    // overflow above 35791 minutes.
    const qint64 ms = qint64(minutes) * 60 * 1000;
    AudiobookSleep sleep;
    // While the book plays the time runs from now; while it is paused it is only held, and play()
    // turns it into an end time.
    if (a->playing)
        sleep.endTime = now().addMSecs(ms);
    else
        sleep.leftMs = ms;
    updateActive([&sleep](AudiobookActive &s) { s.sleep = sleep; });
}

void AudiobookNotifier::setSleepAfterChapters(int chapters)
{
    if (!active() || chapters <= 0)
        return;
    // Replaces a timed sleep, so a timer counts either time or chapters. 1 stops at the end of the
    // current chapter, 2 at the end of the next.
    updateActive([chapters](AudiobookActive &s) { s.sleep = AudiobookSleep{std::nullopt, std::nullopt, chapters}; });
}

void AudiobookNotifier::cancelSleep()
{
    updateActive([](AudiobookActive &s) { s.sleep.reset(); });
}

QCoro::Task<> AudiobookNotifier::save()
{
    const AudiobookActive *a = active();
    if (!a || !m_player || !m_env.db)
        co_return;
    const QDateTime at = now();
    // Noted before the write, not after it, so position reports that arrive while it runs do not
    // start another periodic save.
    m_lastSavedAt = at;
    // The place is stored as a chapter and a fraction of it, the form openProper() turns back with
    // positionFromProgress().
    const AudiobookProgress progress = progressAt(a->track.chapters, m_player->position());
    const QString key = a->track.bookKey;
    BookProgressWriter::Options options;
    options.requireBook = true;
    auto writing = BookProgressWriter::write(*m_env.db, key, at, progress.chapter, progress.fraction, options);
    // The writer tells the book sync that the place moved; the push follows on the sync's own clock.
    co_await writing;
}

void AudiobookNotifier::followPart(qint64 positionMs)
{
    const AudiobookActive *a = active();
    if (!a || !a->track.streams())
        return;
    // Position reports come far more often than changes of part, so the fetcher is called only
    // when the part differs from the last one followed.
    const int index = partAt(a->track.parts, positionMs).index;
    if (index == m_followedPart)
        return;
    m_followedPart = index;
    if (m_env.fetcher)
        m_env.fetcher->follow(a->track.bookKey, index);
}

void AudiobookNotifier::onPosition(qint64 positionMs)
{
    emit positionChanged(positionMs);
    // Started without being awaited: a save or pause inside it may still be running when the next
    // position arrives.
    onPositionTask(positionMs);
}

QCoro::Task<> AudiobookNotifier::onPositionTask(qint64 positionMs)
{
    const AudiobookActive *a = active();
    if (!a)
        co_return;
    const QDateTime at = now();
    const OwnerGuard self(this);
    // The timed sleep has no timer of its own; it ends at the first position report at or after
    // its end time. It is removed before pause(), because stopped() would otherwise hold it with 0
    // ms left and the next play() would stop again at its first report.
    if (a->playing && a->sleep && a->sleep->endTime && at >= *a->sleep->endTime) {
        updateActive([](AudiobookActive &s) { s.sleep.reset(); });
        auto pausing = pause();
        co_await pausing;
        co_return;
    }
    m_lastPosition = positionMs;
    followPart(positionMs);
    a = active();
    if (!a)
        co_return;
    const int chapter = chapterIndexAt(a->track.chapters, positionMs);
    // The reported chapter agrees with the state, so any jump has landed. Within a chapter the
    // place is saved only every kSaveEveryMs; a change of chapter saves at once.
    if (chapter == a->chapterIdx) {
        m_seeking = false;
        if (a->playing && m_lastSavedAt.msecsTo(at) >= kSaveEveryMs) {
            auto saving = save();
            co_await saving;
        }
        co_return;
    }
    // Only a step to the very next chapter, while playing and with no seek pending, counts as
    // listening on. Going from 3 to 4 does, going from 3 to 7 does not.
    const bool playingOn = !m_seeking && a->playing && chapter == a->chapterIdx + 1;
    const int left = a->sleep ? a->sleep->chaptersLeft : 0;
    if (playingOn && left == 1) {
        // Chapter and sleep are updated before the awaits, so a report that arrives during them
        // finds the same chapter and no timer, and does not pause a second time.
        updateActive([chapter](AudiobookActive &s) {
            s.chapterIdx = chapter;
            s.sleep.reset();
        });
        auto pausing = pause();
        co_await pausing;
        if (!self || !active())
            co_return;
        // The report comes somewhat after the boundary, so the place is set back to the start of
        // the new chapter, where listening goes on next time.
        auto seeking = seek(active()->track.chapters[chapter].startMs);
        co_await seeking;
        co_return;
    }
    updateActive([chapter, playingOn, left](AudiobookActive &s) {
        s.chapterIdx = chapter;
        // With 3 left, this step leaves 2. The last one was handled above.
        if (playingOn && left > 1)
            s.sleep->chaptersLeft = left - 1;
    });
    publish();
    auto saving = save();
    co_await saving;
}

void AudiobookNotifier::onPlaying(bool playing)
{
    // play() and pause() set the state themselves, so an echo of theirs ends here. What passes is
    // a start or stop that came from the player.
    const AudiobookActive *a = active();
    if (!a || a->playing == playing)
        return;
    if (playing) {
        const QDateTime at = now();
        updateActive([&at](AudiobookActive &s) {
            s.playing = true;
            if (s.sleep)
                s.sleep = s.sleep->running(at);
        });
    } else {
        stopped();
    }
    publish();
    // Nobody awaits this save, hence the form that logs its own failure.
    if (!playing)
        saveLogged();
}

QCoro::Task<> AudiobookNotifier::saveLogged()
{
    try {
        auto saving = save();
        co_await saving;
    } catch (const std::exception &e) {
        logAudiobook(QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
}

void AudiobookNotifier::onBuffering(bool buffering)
{
    const AudiobookActive *a = active();
    if (a && a->buffering != buffering)
        updateActive([buffering](AudiobookActive &s) { s.buffering = buffering; });
}

QCoro::Task<> AudiobookNotifier::onCompleted()
{
    if (!active() || !m_player)
        co_return;
    // Paused explicitly, so the player agrees with the state set below.
    m_player->pause();
    // The sleep is dropped, where stopped() would hold it for the next play(). The last chapter is
    // set directly, whatever position was reported last.
    updateActive([](AudiobookActive &s) {
        s.playing = false;
        s.chapterIdx = int(s.track.chapters.size()) - 1;
        s.sleep.reset();
    });
    releaseAudioClaim();
    publish();
    auto saving = saveLogged();
    co_await saving;
}

QCoro::Task<> AudiobookNotifier::onStreamError(QString message)
{
    if (!active())
        co_return;
    logAudiobook(QStringLiteral("stream failed: ") + message);
    // Sends the next play() through reload() before the player is used again.
    m_needsReload = true;
    if (m_player)
        m_player->pause();
    stopped();
    // Buffering is cleared here in case the failed source sends no further signal about it. The
    // raised count makes a repeated failure visible to listeners.
    updateActive([](AudiobookActive &s) {
        s.buffering = false;
        ++s.streamFailures;
    });
    publish();
    auto saving = saveLogged();
    co_await saving;
}

QCoro::Task<> AudiobookNotifier::checkRowStillThere(QString bookKey)
{
    m_rowCheckRunning = true;
    const OwnerGuard self(this);
    bool gone = false;
    try {
        auto selecting = m_env.db->select(QStringLiteral("SELECT 1 FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
        // A failed query leaves `gone` false, so a database error does not close the book.
        gone = (co_await selecting).isEmpty();
    } catch (const std::exception &e) {
        logAudiobook(QStringLiteral("book row check failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    m_rowCheckRunning = false;
    // Another book may have been opened during the query, so the key is compared again. The close
    // does not save, since the book's row no longer exists.
    if (gone && active() && active()->track.bookKey == bookKey) {
        auto closing = close(false);
        co_await closing;
    }
}
