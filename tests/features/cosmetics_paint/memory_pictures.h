/*
 * Serves both painters from one map and notes what was asked, so that tests can check the keys,
 * the size and how often something was really drawn.
 */
#pragma once

// An in-memory stand-in for the picture caches: pictures by key, recorded on first request, declining on demand.

#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/name_effect_painter.h"

#include <QPainter>

#include <map>

class MemoryPictures : public FrameSpriteSource, public NameEffectImageSource
{
public:
    QImage sprite(const QString &key, int step, int steps, int side,
                  const std::function<void(QPainter &)> &draw) override
    {
        lastSide = side;
        // Refused before picture() runs, so a step out of range leaves no key behind.
        if (step < 0 || step >= steps)
            return {};
        return picture(key + "#" + QString::number(step), side, side, draw);
    }
    QImage image(const QString &key, int width, int height, const std::function<void(QPainter &)> &draw) override
    {
        return picture(key, width, height, draw);
    }

    std::map<QString, QImage> images;
    std::vector<QString> keys;
    int lastSide = 0, recorded = 0;
    bool decline = false;

private:
    QImage picture(const QString &key, int width, int height, const std::function<void(QPainter &)> &draw)
    {
        // Noted before the refusal, so tests can see that a declined picture was asked for.
        keys.push_back(key);
        if (decline)
            return {};
        // Only the key decides: a second request under it gets the first picture, whatever its
        // size. A null slot means not drawn yet.
        QImage &slot = images[key];
        if (slot.isNull()) {
            slot = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            slot.fill(Qt::transparent);
            QPainter p(&slot);
            draw(p);
            ++recorded;
        }
        return slot;
    }
};
