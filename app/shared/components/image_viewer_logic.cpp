/*
 * Pure functions with no stored state: they take sizes, transforms or encoded bytes and return the
 * viewer's decisions. The size tests choose between an ordinary view, a tall home view and strip
 * mode, and the transform functions work out where the home view and a double tap lead. Slicing
 * decodes the whole picture first and then copies it into separate tiles.
 */
#include "shared/components/image_viewer_logic.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>

std::optional<QSize> readImageHeaderSize(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1)
        return std::nullopt;
    return size;
}

bool isTallImage(QSizeF size)
{
    return size.width() > 0 && size.height() / size.width() >= 2;
}

bool wantsStripMode(QSizeF size)
{
    return size.width() > 0 && size.height() > 4096 && size.height() / size.width() >= 2;
}

ViewTransform tallImageHomeTransform(QSizeF picture, QSizeF window)
{
    const double w = picture.width(), h = picture.height(), W = window.width(), H = window.height();
    if (w > 0 && h > 0 && W > 0 && H > 0) {
        // f is the picture's width once its height fits the window. A 1000 x 4000 picture in a 400
        // x 800 window has f = 200, so the scale is 2 and the translation -200, which maps the
        // centred column 100..300 onto 0..400.
        const double f = H * w / h;
        if (f < W) {
            const double a = W / f;
            return ViewTransform{a, QPointF(-(W - f) / 2 * a, 0)};
        }
    }
    return ViewTransform{};
}

ViewTransform doubleTapTarget(const ViewTransform &current, const ViewTransform &home, QPointF tap)
{
    if (current.scale > home.scale * 1.01)
        return home;
    // Since 2.5 x tap - 1.5 x tap = tap, the tapped point stays put when the view is at home.
    return ViewTransform{2.5, -1.5 * tap}.after(home);
}

double maxViewerScale(double homeScale)
{
    // The second term leaves room for a double tap from a large home scale: home 4 allows 10,
    // exactly 2.5 x 4.
    return std::max(6.0, 2.5 * homeScale);
}

double dragProgress(double dragY)
{
    return std::clamp(std::abs(dragY) / 220.0, 0.0, 1.0);
}

bool dragDismisses(QPointF dragOffset)
{
    return std::abs(dragOffset.y()) >= 110;
}

QList<StripTile> sliceStripTiles(const QByteArray &bytes, int targetWidth)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    if (targetWidth > 0 && targetWidth < image.width())
        image = image.scaledToWidth(targetWidth, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_RGBA8888)
        image = image.convertToFormat(QImage::Format_RGBA8888);
    QList<StripTile> tiles;
    constexpr int kRows = 2048;
    for (int top = 0; top < image.height(); top += kRows) {
        // The last tile takes what is left: 5000 rows give 2048, 2048 and 904.
        const int rows = std::min(kRows, image.height() - top);
        StripTile tile;
        tile.width = image.width();
        tile.height = rows;
        tile.pixels.reserve(qsizetype(tile.width) * rows * 4);
        // Copying width x 4 bytes a row packs the tile tightly, whatever the image's own row
        // stride, and the tile outlives the image.
        for (int y = top; y < top + rows; ++y)
            tile.pixels.append(reinterpret_cast<const char *>(image.constScanLine(y)), tile.width * 4);
        tiles.append(std::move(tile));
    }
    return tiles;
}
