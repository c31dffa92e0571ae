#pragma once

#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;

// Blurs a premultiplied ARGB image in place by a Gaussian of `sigma` pixels, approximated by a separable box
// blur run three times. The edges repeat their outermost pixels, so leave a transparent margin of about three
// sigmas around what is drawn.
void blurImage(QImage &image, double sigma);

// The device pixels one unit of `painter` covers (the root of its transform's determinant): the scale to draw a
// piece at so that laying it back neither blurs nor wastes pixels.
double devicePixelsPerUnit(const QPainter &painter);

// What `draw` paints, in units over `area`, as a picture at `pixelsPerUnit` pixels a unit, blurred by `sigma`
// units; lay it back with drawImage(area, piece). Leave three sigmas of `area` free around what is drawn.
QImage blurredPiece(const QRectF &area, double pixelsPerUnit, double sigma,
                    const std::function<void(QPainter &)> &draw);
