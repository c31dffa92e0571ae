#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTimer>
#include <functional>
#include <list>
#include <memory>

// Draws one picture into a painter set up on a transparent image of the requested size.
using CachedDraw = std::function<void(QPainter &)>;

// Rasterised images under a byte budget in least-recently-used order, the design both decoration caches
// share: an item is admitted only when it fits a fraction of the budget after trimming, trimming never takes
// an item used within the last two seconds, and a 10 s sweep drops items idle for half a minute. An item is a
// fixed list of image slots filled on first request. UI thread only.
class RecencyImageCache
{
public:
    struct Rules {
        qint64 budgetBytes = 0;
        // The largest admissible item is the budget divided by this.
        int largestShare = 3;
        // The sweep drops items idle this long or more (`sweepInclusive`) or more than this long.
        qint64 sweepIdleMs = 30'000;
        bool sweepInclusive = false;
    };
    explicit RecencyImageCache(Rules rules);
    ~RecencyImageCache();

    qint64 budgetBytes() const { return m_rules.budgetBytes; }
    // Trims at once to a new budget.
    void setBudgetBytes(qint64 bytes);
    // Drops every item not used in the last two seconds.
    void releaseUnused() { trimTo(0); }
    // Drops every item and stops the sweep; the budget stays.
    void releaseAll();

    qint64 usedBytes() const { return m_sum; }
    int itemCount() const { return int(m_items.size()); }
    bool contains(const QString &key) const { return m_index.contains(key); }
    bool sweepArmed() const { return m_sweep != nullptr; }
    // One sweep now (the periodic timer's work).
    void sweep();
    // Milliseconds since the cache was made; `source` replaces the stopwatch (tests).
    qint64 nowMs() const { return m_now ? m_now() : m_clock.elapsed(); }
    void setNowSource(std::function<qint64()> source) { m_now = std::move(source); }

protected:
    struct Item {
        QString key;
        std::vector<QImage> images;
        qint64 bytes = 0;
        qint64 lastUse = 0;
    };
    // The item under key made most recent and marked used, or nullptr.
    Item *touch(const QString &key);
    // A new item of `slotCount` empty slots charged `bytes`, or nullptr when it does not fit.
    Item *admit(const QString &key, int slotCount, qint64 bytes);
    static QImage rasterise(int width, int height, const CachedDraw &draw);

private:
    bool makeRoom(qint64 bytes);
    void trimTo(qint64 target);
    void armSweep();
    void drop(std::list<Item>::iterator it);

    Rules m_rules;
    std::list<Item> m_items; // least recent first
    QHash<QString, std::list<Item>::iterator> m_index;
    qint64 m_sum = 0;
    QElapsedTimer m_clock;
    std::function<qint64()> m_now;
    std::unique_ptr<QTimer> m_sweep;
};

// The pre-rendered animation steps of avatar frames: per frame, size and step count, one image per step of
// the 3.2 s loop, each rendered the first time it is shown. Charged in full when the set is made.
class FrameSpriteCache : public RecencyImageCache
{
public:
    static FrameSpriteCache &instance();
    FrameSpriteCache();

    // The image of `step` (drawn by `draw` on first request) of the set under key, or none when the set does
    // not fit or the step lies outside 0..steps − 1 (the set is still made and counted then).
    const QImage *sprite(const QString &key, int step, int steps, int side, const CachedDraw &draw);
    // The number of sprite steps for a tick rate: 0 at 0 or less, else round(min(fps, 20) × 3.2).
    static int stepsFor(int fps);
    // The key of one frame's set: id, dark flag, pixel size and step count joined by vertical bars.
    static QString keyFor(const QString &frameId, bool dark, int side, int steps);
};

// Single rendered images the name-effect painter reuses (the rest frame of a name, a blurred band).
class NameEffectImageCache : public RecencyImageCache
{
public:
    static NameEffectImageCache &instance();
    NameEffectImageCache();

    // The image under key (drawn at width × height on first request), or none when a side is below 1 or it
    // does not fit. A cached key answers its image whatever size is asked.
    const QImage *image(const QString &key, int width, int height, const CachedDraw &draw);
};
