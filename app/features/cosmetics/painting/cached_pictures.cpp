/*
 * Adapts the two picture caches to the interfaces the painters ask for images, and installs both
 * adapters.
 */
#include "cached_pictures.h"
#include "frame_painter.h"
#include "name_effect_painter.h"

#include "features/cosmetics/caches/recency_image_cache.h"

namespace {

class CachedFrameSprites final : public FrameSpriteSource
{
public:
    QImage sprite(const QString &key, int step, int steps, int side, const std::function<void(QPainter &)> &draw) override
    {
        const QImage *image = FrameSpriteCache::instance().sprite(key, step, steps, side, draw);
        // A null pointer becomes a null image; otherwise the returned QImage shares its pixels
        // with the cached one.
        return image ? *image : QImage();
    }
};

class CachedNameEffectImages final : public NameEffectImageSource
{
public:
    QImage image(const QString &key, int width, int height, const std::function<void(QPainter &)> &draw) override
    {
        const QImage *image = NameEffectImageCache::instance().image(key, width, height, draw);
        return image ? *image : QImage();
    }
};

} // namespace

void useCachedCosmeticPictures()
{
    // The painters receive bare addresses, so the adapters are static and outlive this call.
    static CachedFrameSprites sprites;
    static CachedNameEffectImages nameImages;
    CosmeticFramePainter::setSpriteSource(&sprites);
    NameEffectPainter::setImageSource(&nameImages);
}
