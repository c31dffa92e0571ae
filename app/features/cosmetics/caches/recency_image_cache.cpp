/*
 * Keeps rasterised images in a recency list with a hash index into it, and charges each item's
 * bytes to a running sum held under a budget. The two derived caches first touch a key; on a miss
 * they admit a new item, which may evict idle ones, and then rasterise into its slot. List, index
 * and sum must change together. Returned image pointers point into the list's items, so they last
 * only until that item is dropped.
 */
#include "features/cosmetics/caches/recency_image_cache.h"

#include "core/state/app_scope.h"

#include <cmath>

namespace {
constexpr qint64 kInUseMs = 2000;
constexpr int kSweepPeriodMs = 10'000;
} // namespace

RecencyImageCache::RecencyImageCache(Rules rules) : m_rules(rules)
{
    m_clock.start();
}

RecencyImageCache::~RecencyImageCache() = default;

void RecencyImageCache::setBudgetBytes(qint64 bytes)
{
    if (bytes == m_rules.budgetBytes)
        return;
    m_rules.budgetBytes = bytes;
    trimTo(bytes);
}

void RecencyImageCache::releaseAll()
{
    m_items.clear();
    m_index.clear();
    m_sum = 0;
    m_sweep.reset();
}

RecencyImageCache::Item *RecencyImageCache::touch(const QString &key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return nullptr;
    // Splicing relinks the node without invalidating its iterator, so the index entry stays
    // correct. It also keeps the list sorted by last use, which trimming relies on.
    m_items.splice(m_items.end(), m_items, *found);
    Item &item = m_items.back();
    item.lastUse = nowMs();
    armSweep();
    return &item;
}

RecencyImageCache::Item *RecencyImageCache::admit(const QString &key, int slotCount, qint64 bytes)
{
    if (!makeRoom(bytes))
        return nullptr;
    // The slots start as null images, yet the full byte cost is charged now, so later drawing
    // never changes the sum.
    m_items.push_back(Item{key, std::vector<QImage>(size_t(std::max(0, slotCount))), bytes, nowMs()});
    m_index.insert(key, std::prev(m_items.end()));
    m_sum += bytes;
    armSweep();
    return &m_items.back();
}

QImage RecencyImageCache::rasterise(int width, int height, const CachedDraw &draw)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return image;
}

bool RecencyImageCache::makeRoom(qint64 bytes)
{
    // Oversized items are refused before trimming, so they evict nothing. With a budget of 6291456
    // and a share of 6, the limit is 1048576 bytes, exactly one 512 × 512 image.
    if (bytes > m_rules.budgetBytes / m_rules.largestShare)
        return false;
    trimTo(m_rules.budgetBytes - bytes);
    // Trimming can stop early at items in use, so the fit is checked again; items already dropped
    // stay dropped.
    return m_rules.budgetBytes >= m_sum + bytes;
}

void RecencyImageCache::trimTo(qint64 target)
{
    const qint64 now = nowMs();
    auto it = m_items.begin();
    while (m_sum > target) {
        while (it != m_items.end() && now - it->lastUse <= kInUseMs)
            ++it;
        if (it == m_items.end())
            return;
        auto next = std::next(it);
        drop(it);
        it = next;
    }
}

void RecencyImageCache::drop(std::list<Item>::iterator it)
{
    // Bytes and key are read from the node, so erasing it comes last.
    m_sum -= it->bytes;
    m_index.remove(it->key);
    m_items.erase(it);
}

void RecencyImageCache::armSweep()
{
    if (m_sweep)
        return;
    m_sweep = std::make_unique<QTimer>();
    m_sweep->setInterval(kSweepPeriodMs);
    QObject::connect(m_sweep.get(), &QTimer::timeout, [this] { sweep(); });
    m_sweep->start();
}

void RecencyImageCache::sweep()
{
    const qint64 now = nowMs();
    for (auto it = m_items.begin(); it != m_items.end();) {
        const qint64 idle = now - it->lastUse;
        const bool stale = m_rules.sweepInclusive ? idle >= m_rules.sweepIdleMs : idle > m_rules.sweepIdleMs;
        auto next = std::next(it);
        if (stale)
            drop(it);
        it = next;
    }
    if (m_items.empty())
        m_sweep.reset();
}

FrameSpriteCache &FrameSpriteCache::instance()
{
    return AppScope::instance().get<FrameSpriteCache>();
}

FrameSpriteCache::FrameSpriteCache() : RecencyImageCache(Rules{20'971'520, 3, 30'000, false}) {}

const QImage *FrameSpriteCache::sprite(const QString &key, int step, int steps, int side, const CachedDraw &draw)
{
    Item *set = touch(key);
    if (!set) {
        // Widening the first factor makes the whole product 64-bit: 64 steps at side 64 cost
        // 1048576 bytes.
        const qint64 bytes = qint64(steps) * side * side * 4;
        if (steps < 1 || side < 1 || !(set = admit(key, steps, bytes)))
            return nullptr;
    }
    if (step < 0 || step >= int(set->images.size()))
        return nullptr;
    QImage &slot = set->images[size_t(step)];
    if (slot.isNull())
        slot = rasterise(side, side, draw);
    return &slot;
}

int FrameSpriteCache::stepsFor(int fps)
{
    if (fps <= 0)
        return 0;
    // 15 fps gives 48 steps; 20 and 60 fps both give 64.
    return int(std::lround(double(std::min(fps, 20)) * 3200.0 / 1000.0));
}

// The step count belongs in the key because a set's slot count is fixed on admission.
QString FrameSpriteCache::keyFor(const QString &frameId, bool dark, int side, int steps)
{
    return frameId + QLatin1Char('|') + (dark ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|')
        + QString::number(side) + QLatin1Char('|') + QString::number(steps);
}

NameEffectImageCache &NameEffectImageCache::instance()
{
    return AppScope::instance().get<NameEffectImageCache>();
}

NameEffectImageCache::NameEffectImageCache() : RecencyImageCache(Rules{6'291'456, 6, 30'000, true}) {}

const QImage *NameEffectImageCache::image(const QString &key, int width, int height, const CachedDraw &draw)
{
    if (Item *entry = touch(key))
        return &entry->images.front();
    if (width < 1 || height < 1)
        return nullptr;
    Item *entry = admit(key, 1, qint64(width) * height * 4);
    if (!entry)
        return nullptr;
    entry->images.front() = rasterise(width, height, draw);
    return &entry->images.front();
}
