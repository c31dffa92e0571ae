#include "features/cosmetics/painting/frame_painter.h"
#include "golden.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Each frame on one sheet: columns at rest, at t = 0.25 and at t = 0.6; rows light, dark and e-ink, each on
// its theme's background. Cells are 64 px with the frame at 48 px in the middle, room for what overhangs.
QImage frameSheet(const QString &id)
{
    const int cell = 64, side = 48;
    QImage sheet(cell * 3, cell * 3, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&sheet);
    const std::optional<double> phases[] = {std::nullopt, 0.25, 0.6};
    const QColor backgrounds[] = {QColor(0xF7, 0xF3, 0xEE), QColor(0x1C, 0x1B, 0x1F), Qt::white};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRect cellRect(col * cell, row * cell, cell, cell);
            p.fillRect(cellRect, backgrounds[row]);
            p.save();
            p.translate(cellRect.topLeft() + QPoint((cell - side) / 2, (cell - side) / 2));
            const auto t = phases[col];
            CosmeticFramePainter frame(id, row == 1, row == 2, false, [t] { return t; }, 0, 1);
            frame.paint(p, QSizeF(side, side));
            p.restore();
        }
    }
    return sheet;
}

TEST(CosmeticFrameGoldens, EveryFrameAtRestAndTwoPhases)
{
    for (const QString &id : CosmeticFramePainter::frameIds()) {
        const GoldenResult result = compareGolden(COSMETICS_GOLDEN_DIR "/frames", id, frameSheet(id));
        EXPECT_TRUE(result.ok) << result.message.toStdString();
    }
}

} // namespace
