#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>
#include <optional>

class QFutureWatcherBase;

class HttpClient;

// The decoded frames of one avatar art at one pixel size, with the loop's timing and the poster frame shown
// when the art stands still. The images are shared with the views that show them.
class AvatarArtFrames
{
public:
    AvatarArtFrames(QList<QImage> frames, QList<int> ends, int poster = 0);

    const QList<QImage> &frames() const { return m_frames; }
    const QList<int> &ends() const { return m_ends; }
    int totalMs() const { return m_ends.isEmpty() ? 0 : m_ends.last(); }
    qint64 bytes() const { return m_bytes; }
    int poster() const { return m_poster; }
    // The cache time of the last paint; the painter sets it.
    qint64 lastUse = 0;

    // The frame shown at a time in milliseconds (none: the poster).
    int indexAt(std::optional<qint64> timeMs) const;
    const QImage &frameAt(std::optional<qint64> timeMs) const { return m_frames.at(indexAt(timeMs)); }
    // A copy holding only the poster frame when there is more than one frame, otherwise the same object.
    static std::shared_ptr<AvatarArtFrames> posterOnly(const std::shared_ptr<AvatarArtFrames> &frames);

private:
    QList<QImage> m_frames;
    QList<int> m_ends;
    int m_poster = 0;
    qint64 m_bytes = 0;
};

// The poster: the most filled-in of four evenly spread frames (0, n/4, n/2, 3n/4), by sampled opaque pixels.
int fullestFrame(const QList<QImage> &frames);

// Downloaded art files: a store of our own named "cosmeticsArt" under the cache directory, files named by a
// hash of their address, stale after a year, at most 400 files (the oldest go first).
class ArtFileCache
{
public:
    ArtFileCache(QString directory, qint64 staleSeconds, int maxFiles);
    QString directory() const { return m_dir; }
    void setDirectory(const QString &directory) { m_dir = directory; }
    // The file of the address when it is cached and not stale.
    std::optional<QString> cachedFile(const QString &address) const;
    QString pathFor(const QString &address) const;
    // Stores the downloaded bytes under the address and trims the store to its file count.
    QString store(const QString &address, const QByteArray &bytes);
    int fileCount() const;

private:
    void trim();
    QString m_dir;
    qint64 m_staleSeconds;
    int m_maxFiles;
};

// The decoded avatar art of every avatar view, under a byte budget in least-recently-used order: downloads go
// through the file store (over https from the cosmetics CDN only, under a byte cap), decoding runs off the UI
// thread at most three at a time at the view's pixel size, bounded before anything is allocated, and a failed
// address is not tried again for 120 s. Released as a whole when the application leaves the foreground.
class AvatarArtCache : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
public:
    using FramesPtr = std::shared_ptr<AvatarArtFrames>;
    // Answers the bytes of the art file at an address (tests replace the download).
    using Fetcher = std::function<QCoro::Task<QByteArray>(QString address)>;

    static constexpr int kMaxDecodes = 3;
    static constexpr qint64 kFailureHoldMs = 120'000;
    // The largest art file accepted from the CDN.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    static AvatarArtCache &instance();
    AvatarArtCache();
    ~AvatarArtCache() override;

    // The frames at px, from memory, a shared load under way or a new decode; none when the art failed.
    QCoro::Task<FramesPtr> load(QString address, int px);
    FramesPtr peek(const QString &address, int px);
    bool failed(const QString &address) const;

    void releaseUnused() { forgetIdle(2000); }
    void releaseAll();
    void restore();
    bool released() const { return m_released; }
    int generation() const { return m_generation; }

    qint64 budgetBytes() const { return m_budget; }
    void setBudgetBytes(qint64 bytes);
    qint64 usedBytes() const { return m_sum; }
    int entryCount() const { return int(m_order.size()); }
    int runningDecodes() const { return m_running; }
    int waitingDecodes() const { return int(m_waiters.size()); }

    qint64 nowMs() const { return m_now ? m_now() : m_clock.elapsed(); }
    void setNowSource(std::function<qint64()> source) { m_now = std::move(source); }
    void setFetcher(Fetcher fetcher) { m_fetch = std::move(fetcher); }
    ArtFileCache &files() { return m_files; }
    // One sweep now (the periodic timer's work).
    void sweep();

signals:
    void generationChanged();

private:
    // Answers false when the cache is ending: the decode then ends at once, touching nothing of it.
    struct SlotAwaiter {
        AvatarArtCache *cache;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume() const { return !cache->m_ending; }
    };
    // A decode under way that later loads of the same key join.
    struct PendingLoad {
        FramesPtr result;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct JoinAwaiter {
        std::shared_ptr<PendingLoad> load;
        bool await_ready() const;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const {}
    };
    // A decode waiting for its work on the thread pool (defined with that work). The cache keeps each one's
    // watcher and coroutine, so its destructor can end them at once instead of leaving them to the event loop.
    struct PoolAwaiter;
    struct PoolWait {
        QFutureWatcherBase *watcher;
        std::coroutine_handle<> handle;
    };
    void endPoolWait(QFutureWatcherBase *watcher);
    static QString keyFor(const QString &address, int px) { return address + QLatin1Char('@') + QString::number(px); }
    QCoro::Task<FramesPtr> decode(QString address, int px);
    QCoro::Task<QByteArray> download(QString address);
    void giveBackSlot();
    void store(const QString &key, const FramesPtr &frames);
    void forget(const QString &key);
    void evict();
    void forgetIdle(qint64 idleMs);
    void armSweep();

    qint64 m_budget = 25'165'824;
    QElapsedTimer m_clock;
    std::function<qint64()> m_now;
    int m_generation = 0;
    bool m_released = false;
    std::list<QString> m_order; // least recent first
    QHash<QString, std::pair<FramesPtr, std::list<QString>::iterator>> m_frames;
    QHash<QString, std::shared_ptr<PendingLoad>> m_inFlight;
    QHash<QString, qint64> m_failures;
    qint64 m_sum = 0;
    int m_running = 0;
    std::deque<std::coroutine_handle<>> m_waiters;
    std::vector<PoolWait> m_poolWaits;
    bool m_ending = false; // set by the destructor, which ends every load still waiting
    std::unique_ptr<QTimer> m_sweep;
    ArtFileCache m_files;
    Fetcher m_fetch;
    std::unique_ptr<HttpClient> m_http;
};
