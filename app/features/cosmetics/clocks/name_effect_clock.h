#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// A clock's cycle, its ticks per second and its full slots per pool.
struct NameEffectClockOptions {
    qint64 cycleMs = 6500;
    int fps = 30;
    int fullSlots = 8;
};

// The one animation ticker behind every animated decoration of a reader's identity (name effects, avatar
// frames, avatar art). Views hold it instead of owning tickers: the clock hands out a fixed number of full
// slots per pool in acquisition order among the holders on screen, ticks at its rate on a time grid shared by
// all clocks, only in the first 3.2 s of each cycle, and stops while paused or unheld. UI thread only.
class NameEffectClock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int slotChanges READ slotChanges NOTIFY slotChangesChanged)
public:
    static constexpr qint64 kActiveUs = 3'200'000;

    using Options = NameEffectClockOptions;
    // `timeUs` replaces the monotonic time source (tests): the clock's own elapsed time and the shared grid are
    // both read from it.
    explicit NameEffectClock(Options options = Options(), std::function<qint64()> timeUs = {}, QObject *parent = nullptr);
    ~NameEffectClock() override;

    // Adds the holder (kept in first-acquisition order), sets its pool and answers isFull.
    bool acquire(const void *holder, const QString &pool = QStringLiteral("names"), std::optional<int> slotCount = {},
                 bool tracksPaint = false);
    bool isFull(const void *holder, const QString &pool = QStringLiteral("names"), std::optional<int> slotCount = {}) const;
    void release(const void *holder);
    // A paint-tracked holder painted; one that was counted off screen comes back (one slot change per turn).
    void markPainted(const void *holder);

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    int fps() const { return m_fps; }
    // Clamped to 1..60.
    void setFps(int fps);

    bool playing() const { return m_playing; }
    int slotChanges() const { return m_slotChanges; }
    qint64 elapsedMs() const { return elapsedUs() / 1000; }
    qint64 cycleIndex() const { return elapsedUs() / m_cycleUs; }
    // Seconds into the active part of the cycle; none while paused, unheld or resting.
    std::optional<double> activeSeconds() const;
    static constexpr double activeLength() { return 3.2; }
    qint64 cycleMs() const { return m_cycleUs / 1000; }
    int holderCount() const { return int(m_holders.size()); }
    qint64 tickCount() const { return m_ticks; }

    // Stops for good: nothing is armed or counted afterwards.
    void dispose();

signals:
    void playingChanged();
    void slotChangesChanged();
    // Every tick.
    void ticked();
    // Every second tick and the tick that ends an active part: the half-rate beat.
    void pulse();

private:
    qint64 elapsedUs() const;
    qint64 gridUs() const;
    qint64 phaseUs() const;
    void schedule();
    void armTick();
    void onTick();
    void checkOffscreen();
    void bumpSlotsLater();
    void stop();
    void setPlaying(bool playing);
    void bumpSlots();

    qint64 m_cycleUs;
    int m_fps;
    int m_fullSlots;
    std::function<qint64()> m_timeUs;
    qint64 m_startUs = 0;

    QList<const void *> m_holders;
    QHash<const void *, QString> m_pools;
    QSet<const void *> m_tracked;
    QHash<const void *, qint64> m_lastPainted;
    QSet<const void *> m_offscreen;
    qint64 m_ticks = 0;
    QTimer m_tickTimer;
    QTimer m_restTimer;
    bool m_paused = false;
    bool m_disposed = false;
    bool m_bumpPending = false;
    bool m_playing = false;
    int m_slotChanges = 0;
};
