#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <optional>

// The picture rules of the full-screen image viewer: reading a picture's size from its header, recognising
// tall strips, the width-filling home view of a tall picture and cutting a strip into tiles.

// The pan-and-zoom transform the viewer uses: a point q maps to scale * q + translation.
struct ViewTransform {
    double scale = 1;
    QPointF translation;
    bool operator==(const ViewTransform &o) const { return scale == o.scale && translation == o.translation; }
    // this after other (other is applied first).
    ViewTransform after(const ViewTransform &other) const
    {
        return ViewTransform{scale * other.scale, translation + scale * other.translation};
    }
};

// Width and height from the encoded picture's header (the picture is not decoded); none when no decoder
// recognises the bytes or a dimension is below 1.
std::optional<QSize> readImageHeaderSize(const QByteArray &bytes);

// Height at least twice the width (and a width above 0).
bool isTallImage(QSizeF size);

// Strip mode applies to pictures whose bytes are at hand and that are taller than 4096 pixels and tall.
bool wantsStripMode(QSizeF size);

// The resting view of a tall picture fitted in the window: zoomed so the fitted column fills the window's
// width, top edge at the top. Identity when the picture is not narrower than the window once fitted.
ViewTransform tallImageHomeTransform(QSizeF picture, QSizeF window);

// Double tap: back home when zoomed beyond home x 1.01, else 2.5 times about the tapped point.
ViewTransform doubleTapTarget(const ViewTransform &current, const ViewTransform &home, QPointF tap);

// Largest allowed zoom.
double maxViewerScale(double homeScale);

// Backdrop alpha and close-button opacity follow the vertical drag: p = |dy| / 220 clamped to 0..1.
double dragProgress(double dragY);
// A released drag closes the viewer when it went at least 110 up or down.
bool dragDismisses(QPointF dragOffset);

struct StripTile {
    int width = 0;
    int height = 0;
    QByteArray pixels; // 8-bit RGBA, row after row
};

// Decodes the picture, scales it down to `targetWidth` when that is above 0 and narrower than the picture,
// and cuts it from the top into full-width tiles of at most 2048 rows. Empty when it cannot be decoded.
QList<StripTile> sliceStripTiles(const QByteArray &bytes, int targetWidth);
