/*
 * Draws into an off-screen picture and softens it with repeated box averages. blurredPiece sizes
 * the picture, lets the callback paint in the area's own units and hands the result to blurImage,
 * which works in pixels. A running sum stands in for adding up the whole box at each pixel, so a
 * larger sigma costs little more.
 */
#include "shared/components/image_blur.h"

#include <QPainter>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

// A sigma of 2.5 gives radius 2, whose variance 2 x 3 = 6 is close to 2.5 squared, 6.25. The
// radius is at least 1, so even sigma 0 softens a little. Pixels are accessed as QRgb, which needs
// a 32-bit format.
void blurImage(QImage &image, double sigma)
{
    // Three passes of a box of radius r spread a point by a variance of r (r + 1).
    const int radius = qMax(1, qRound((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2));
    const int w = image.width(), h = image.height();
    QImage tmp = image;
    for (int pass = 0; pass < 3; ++pass) {
        for (int axis = 0; axis < 2; ++axis) {
            const int len = axis == 0 ? w : h, lines = axis == 0 ? h : w;
            for (int line = 0; line < lines; ++line) {
                auto px = [&](QImage &img, int i) -> QRgb & {
                    return axis == 0 ? reinterpret_cast<QRgb *>(img.scanLine(line))[i]
                                     : reinterpret_cast<QRgb *>(img.scanLine(i))[line];
                };
                int sum[4] = {0, 0, 0, 0};
                for (int i = -radius; i <= radius; ++i) {
                    const QRgb c = px(image, std::clamp(i, 0, len - 1));
                    sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
                }
                const int n = 2 * radius + 1;
                // Results go to tmp while the sum reads image, so pixels already blurred in this
                // pass never feed back into it.
                for (int i = 0; i < len; ++i) {
                    px(tmp, i) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                    const QRgb out = px(image, std::clamp(i - radius, 0, len - 1));
                    const QRgb in = px(image, std::clamp(i + radius + 1, 0, len - 1));
                    sum[0] += qAlpha(in) - qAlpha(out), sum[1] += qRed(in) - qRed(out);
                    sum[2] += qGreen(in) - qGreen(out), sum[3] += qBlue(in) - qBlue(out);
                }
            }
            std::swap(image, tmp);
        }
    }
}

double devicePixelsPerUnit(const QPainter &painter)
{
    return std::sqrt(std::abs(painter.combinedTransform().determinant()));
}

QImage blurredPiece(const QRectF &area, double pixelsPerUnit, double sigma,
                    const std::function<void(QPainter &)> &draw)
{
    const int pw = std::max(1, int(std::ceil(area.width() * pixelsPerUnit)));
    const int ph = std::max(1, int(std::ceil(area.height() * pixelsPerUnit)));
    QImage piece(pw, ph, QImage::Format_ARGB32_Premultiplied);
    piece.fill(Qt::transparent);
    {
        QPainter g(&piece);
        g.setRenderHint(QPainter::Antialiasing);
        // Rounding up to whole pixels changes the scale slightly: 10.2 units at 1 pixel a unit
        // become 11 pixels, so the real ratio is used to fill the piece exactly.
        g.scale(pw / area.width(), ph / area.height());
        g.translate(-area.topLeft());
        draw(g);
    }
    blurImage(piece, sigma * pw / area.width());
    return piece;
}
