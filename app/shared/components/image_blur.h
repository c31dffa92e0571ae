#pragma once

#include <QImage>

// Blurs a premultiplied ARGB image in place by a Gaussian of `sigma` pixels, approximated by a separable box
// blur run three times. The edges repeat their outermost pixels, so leave a transparent margin of about three
// sigmas around what is drawn.
void blurImage(QImage &image, double sigma);
