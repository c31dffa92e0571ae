#pragma once

#include "features/audiobooks/player/audiobook_player.h"
#include "features/books/domain/audiobook_position.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppDatabase;
class AudiobookPartFetcher;
class Clock;

// Why an audiobook did not open: its row, audio.json or parts are unusable (or the engine refused them), or a
// part's file is gone and the part has no address to stream from.
enum class AudiobookFailure { unreadable, missingFile };

// The loaded book: never without parts or chapters.
struct AudiobookTrack
{
    QString bookKey;
    QString title;
    std::optional<QString> author;
    std::optional<QString> coverPath;
    QList<AudiobookPart> parts;
    qint64 durationMs = 0;
    QList<AudiobookChapter> chapters;
    bool streams() const;
    bool operator==(const AudiobookTrack &) const = default;
};

// The sleep timer: by minutes it runs (an end time) while playing and is held (the time left) while paused; by
// chapters it counts the chapters played on into.
struct AudiobookSleep
{
    std::optional<QDateTime> endTime;
    std::optional<qint64> leftMs;
    int chaptersLeft = 0;
    AudiobookSleep running(const QDateTime &now) const;
    AudiobookSleep held(const QDateTime &now) const;
    // The time left (never negative), or none for a timer by chapters.
    std::optional<qint64> remainingMs(const QDateTime &now) const;
    bool operator==(const AudiobookSleep &) const = default;
};

struct AudiobookIdle
{
    bool operator==(const AudiobookIdle &) const = default;
};
struct AudiobookFailed
{
    QString bookKey;
    AudiobookFailure failure = AudiobookFailure::unreadable;
    bool operator==(const AudiobookFailed &) const = default;
};
struct AudiobookActive
{
    AudiobookTrack track;
    bool playing = false;
    int chapterIdx = 0;
    double speed = 1.0;
    std::optional<AudiobookSleep> sleep;
    bool buffering = false;
    int streamFailures = 0;  // playback errors and failed reloads of this opening; only grows
    bool operator==(const AudiobookActive &) const = default;
};
using AudiobookState = std::variant<AudiobookIdle, AudiobookFailed, AudiobookActive>;

// The notifier's seams: a new player for each opened book, the clock every "now" comes from, the database and
// the background part downloads (none: streaming books are not fetched), and what runs after a place is saved.
struct AudiobookEnv
{
    std::function<std::unique_ptr<AudiobookPlayer>()> playerFactory;
    Clock *clock = nullptr;
    AppDatabase *db = nullptr;
    AudiobookPartFetcher *fetcher = nullptr;
};

// The one controller of audiobook playback: at most one book loaded, played as one timeline with chapters, speed
// and a sleep timer; the place is saved as the book's section (chapter) and the fraction of it. Every wait is
// followed by a look at the state again: an opening is superseded by any later opening or closing.
class AudiobookNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kSaveEveryMs = 10000;
    static constexpr qint64 kRestartWithinMs = 500;
    static constexpr qint64 kPreviousChapterWithinMs = 2000;

    explicit AudiobookNotifier(AudiobookEnv env, QObject *parent = nullptr);
    ~AudiobookNotifier() override;

    const AudiobookState &state() const { return m_state; }
    const AudiobookActive *active() const { return std::get_if<AudiobookActive>(&m_state); }

    // Loads the book paused at its saved place. Nothing when it is loaded already; joins an opening of the same
    // book still running.
    QCoro::Task<> open(QString bookKey);
    // Unloads the book, saving its place first unless told not to.
    QCoro::Task<> close(bool save = true);
    qint64 position() const;

    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> togglePlay();
    QCoro::Task<> seek(qint64 positionMs);
    QCoro::Task<> seekBy(qint64 deltaMs);
    QCoro::Task<> nextChapter();
    QCoro::Task<> previousChapter();
    QCoro::Task<> jumpToChapter(int index);
    QCoro::Task<> setSpeed(double speed);
    void setSleepMinutes(int minutes);
    void setSleepAfterChapters(int chapters);
    void cancelSleep();

    // The track of a book as its files describe it now, or why it cannot play.
    QCoro::Task<std::variant<AudiobookTrack, AudiobookFailure>> loadTrack(QString bookKey);

signals:
    void stateChanged();
    void positionChanged(qint64 positionMs);
    // Internal: the opening in progress settled.
    void openSettled();

private:
    struct PendingOpen;
    QCoro::Task<> openProper(QString bookKey);
    QCoro::Task<bool> reload();
    QCoro::Task<> save();
    // A save started by an event: a failure is only logged.
    QCoro::Task<> saveLogged();
    void stopped();
    // Tells the media session, when one lives, what plays.
    void publish();
    // Hands the session this book's pause, or takes it back.
    void handOverControls(bool open);
    void followPart(qint64 positionMs);
    void setState(AudiobookState state);
    void updateActive(const std::function<void(AudiobookActive &)> &change);
    QDateTime now() const;
    void disconnectPlayer();

    void onPosition(qint64 positionMs);
    QCoro::Task<> onPositionTask(qint64 positionMs);
    void onPlaying(bool playing);
    void onBuffering(bool buffering);
    QCoro::Task<> onCompleted();
    QCoro::Task<> onStreamError(QString message);
    QCoro::Task<> checkRowStillThere(QString bookKey);

    AudiobookEnv m_env;
    AudiobookState m_state;
    std::unique_ptr<AudiobookPlayer> m_player;
    QList<QMetaObject::Connection> m_connections;
    QDateTime m_lastSavedAt;
    quint64 m_openSeq = 0;
    std::shared_ptr<PendingOpen> m_pendingOpen;
    bool m_seeking = false;
    bool m_needsReload = false;
    qint64 m_lastPosition = 0;
    int m_followedPart = 0;
    bool m_rowCheckRunning = false;
};
