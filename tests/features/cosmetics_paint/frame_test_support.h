/*
 * Turns a frame into a list of the shapes it paints, which the two counters search by kind and
 * exact colour, so that tests can check a frame without comparing pixels.
 */
#pragma once

#include "features/cosmetics/painting/frame_painter.h"
#include "recording_device.h"

#include <QPainter>

#include <optional>

struct FrameLook {
    bool dark = false;
    bool eInk = false;
    bool still = false;
};

// The shapes a frame asks for at a size (in pixels: at 100 a pixel is a design unit) and phase.
inline std::vector<RecordedOp> recordFrame(const QString &id, std::optional<double> t, FrameLook look = {},
                                           double side = 100, int steps = 0)
{
    RecordingDevice device(static_cast<int>(side), static_cast<int>(side));
    {
        // The painter ends with this scope, before the list is copied out of the device.
        QPainter painter(&device);
        CosmeticFramePainter frame(id, look.dark, look.eInk, look.still, [t] { return t; }, steps, 1);
        frame.paint(painter, QSizeF(side, side));
    }
    return device.ops();
}

// Compares alpha as well: a faded disc needs its own value. Gradient fills are not counted.
inline int countFilled(const std::vector<RecordedOp> &ops, RecordedOp::Kind kind, QRgb colour)
{
    int n = 0;
    for (const RecordedOp &op : ops)
        if (op.kind == kind && op.brush.style() == Qt::SolidPattern && op.brush.color().rgba() == colour)
            ++n;
    return n;
}

// A shape with no pen may still report a pen colour, so the style is checked first.
inline int countStroked(const std::vector<RecordedOp> &ops, RecordedOp::Kind kind, QRgb colour)
{
    int n = 0;
    for (const RecordedOp &op : ops)
        if (op.kind == kind && op.pen.style() != Qt::NoPen && op.pen.brush().style() == Qt::SolidPattern &&
            op.pen.color().rgba() == colour)
            ++n;
    return n;
}
