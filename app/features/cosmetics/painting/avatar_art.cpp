/*
 * Shows an avatar's decoded frames, taken from the shared avatar art cache. A new url, size, scene
 * or pixel ratio leads to resolve(), which uses frames the cache already holds or queues a load
 * that fetch() finishes later. Each queued load carries a request number, so a late answer cannot
 * replace newer art. When the cache is released the view falls back to a poster, and
 * onGeneration() asks for the full frames once the cache is back in use.
 */
#include "avatar_art.h"

#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cosmetics/data/cosmetic_ids.h"

#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <cmath>

int avatarArtPx(double size, double ratio)
{
    // Written as a negation so that NaN is caught along with zero and negative ratios.
    if (!(ratio > 0))
        ratio = 2;
    // At ratio 2, a side of 40 gives 80, a side of 10 is raised from 20 to 32 and a side of 100 is
    // cut from 200 to 160.
    return std::clamp(int(std::lround(size * ratio)), 32, 160);
}

AvatarArt::AvatarArt(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(&AvatarArtCache::instance(), &AvatarArtCache::generationChanged, this, &AvatarArt::onGeneration);
}

AvatarArt::~AvatarArt() = default;

void AvatarArt::setUrl(const QString &url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged();
    resolve();
}

void AvatarArt::setAvatarId(const QString &id)
{
    if (m_avatarId == id)
        return;
    m_avatarId = id;
    const QString url = cosmeticIds().isAvatar(id) ? avatarArtUrl(id) : QString();
    // setUrl() would return silently here, yet avatarId and avatarEmoji notify through urlChanged
    // and may have changed.
    if (url == m_url) {
        emit urlChanged();
        return;
    }
    setUrl(url);
}

QString AvatarArt::avatarEmoji() const
{
    return m_avatarId.isEmpty() ? QString() : cosmeticIds().emoji.values.value(m_avatarId);
}

void AvatarArt::setLoopMs(double ms)
{
    if (m_loopMs == ms)
        return;
    m_loopMs = ms;
    emit loopMsChanged();
    // Only a change of the frame shown repaints.
    const int index = shownIndex();
    // Compares with the frame last painted, so many loop times within one frame cost no repaint.
    if (index != m_lastIndex)
        update();
}

bool AvatarArt::animated() const
{
    return m_frames && m_frames->frames().size() > 1;
}

int AvatarArt::shownIndex() const
{
    if (!m_frames)
        return -1;
    // A negative loop time is passed on as no time at all.
    return m_frames->indexAt(m_loopMs >= 0 ? std::optional<qint64>(qint64(m_loopMs)) : std::nullopt);
}

void AvatarArt::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        resolve();
}

void AvatarArt::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        resolve();
}

void AvatarArt::setFrames(std::shared_ptr<AvatarArtFrames> frames)
{
    if (frames == m_frames)
        return;
    m_frames = std::move(frames);
    // The old index belongs to the replaced frames and must not be compared with the new ones.
    m_lastIndex = -1;
    emit readyChanged();
    update();
}

void AvatarArt::resolve(bool keepShown)
{
    const double side = std::min(width(), height());
    if (m_url.isEmpty() || side <= 0) {
        // Makes any queued or running load stale, so it cannot bring art back to an emptied view.
        ++m_request;
        setFrames(nullptr);
        return;
    }
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 2.0;
    const int px = avatarArtPx(side, ratio);
    if (px != m_px) {
        m_px = px;
        // px has no signal of its own and notifies through readyChanged.
        emit readyChanged();
    }
    AvatarArtCache &cache = AvatarArtCache::instance();
    if (auto found = cache.peek(m_url, px)) {
        m_posterOnly = false;
        setFrames(std::move(found));
        return;
    }
    // With keepShown the poster stays visible while the full frames load, instead of giving way to
    // the emoji.
    if (!keepShown)
        setFrames(nullptr);
    const quint64 request = ++m_request;
    QPointer<AvatarArt> self(this);
    const QString url = m_url;
    // Started after this turn: the cache's work never runs inside a binding's evaluation.
    QTimer::singleShot(0, this, [self, url, px, request] {
        // Several changes in one turn queue several calls; only the one with the latest number
        // goes on to load.
        if (!self || self->m_request != request)
            return;
        auto loading = fetch(self, url, px, request);
        Q_UNUSED(loading);
    });
}

// Static, with a guarded pointer and arguments held by value, because the view may be destroyed
// while the load is awaited.
QCoro::Task<> AvatarArt::fetch(QPointer<AvatarArt> view, QString address, int px, quint64 request)
{
    AvatarArtCache &art = AvatarArtCache::instance();
    auto loading = art.load(address, px);
    AvatarArtCache::FramesPtr frames = co_await loading;
    // Answers for another address, size or request are stale.
    if (!view || !frames || view->m_request != request || view->m_url != address || view->m_px != px)
        co_return;
    // The cache may have been released during the wait. Setting the flag lets onGeneration() ask
    // for the full frames later.
    if (art.released()) {
        view->m_posterOnly = true;
        frames = AvatarArtFrames::posterOnly(frames);
    }
    view->setFrames(std::move(frames));
}

void AvatarArt::onGeneration()
{
    AvatarArtCache &cache = AvatarArtCache::instance();
    if (cache.released()) {
        // Art with a single frame has nothing to strip and is left alone.
        if (m_frames && m_frames->frames().size() > 1) {
            m_posterOnly = true;
            setFrames(AvatarArtFrames::posterOnly(m_frames));
        }
    } else if (m_posterOnly) {
        m_posterOnly = false;
        resolve(true);
    }
}

void AvatarArt::paint(QPainter *painter)
{
    if (!m_frames || m_frames->frames().isEmpty())
        return;
    AvatarArtCache &cache = AvatarArtCache::instance();
    m_frames->lastUse = cache.nowMs();
    m_lastIndex = shownIndex();
    const QImage &image = m_frames->frames().at(m_lastIndex);
    const QRectF box(0, 0, width(), height());
    // Taken from the shorter side, so the margin is equal all round: a 100 by 100 box leaves 8 on
    // each edge and draws the picture at 84 by 84.
    const double inset = 0.08 * std::min(box.width(), box.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(box.adjusted(inset, inset, -inset, -inset), image);
}
