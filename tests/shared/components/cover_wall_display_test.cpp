#include "shared/components/cover_wall.h"
#include "support/inline_window.h"
#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QTransform>
#include <gtest/gtest.h>
#include <cmath>

// The drifting wall drawn by the scene graph the program itself uses on a screen (OpenGL): a turned clip there
// goes through the stencil, which the offscreen platform's software scene graph never touches.

// Each column is seen through a window as tall as the wall: in a window far wider than tall the turned wall's top
// and bottom edges cross the corners of the view, and past them no tile shows, however far the column reaches.
TEST(DriftingCovers, NoTileShowsPastTheWallsTopOrBottomEdge)
{
    qmlRegisterType<CoverWall>("WallUnderTest", 1, 0, "CoverWall");
    auto s = InlineWindow::show("import QtQuick\n"
                                "import WallUnderTest\n"
                                "Window {\n"
                                "    color: 'white'\n"
                                "    CoverWall { objectName: 'wall'; anchors.fill: parent; baseColor: 'red' }\n"
                                "}\n",
                                1200, 300);
    ASSERT_TRUE(s.window);
    auto *wall = s.window->findChild<QQuickItem *>(QStringLiteral("wall"));
    ASSERT_TRUE(wall);
    const DriftWall geometry{QSizeF(1200, 300), 6, -11, 1.6, 1.5};
    QTransform back;
    back.rotate(11);
    const double halfHeight = geometry.wall().height() / 2;
    for (double v : {0.0, 0.13, 0.61}) {
        wall->setProperty("progress", v);
        QImage frame;
        // The tiles are painted in a worker; the wall is drawn once they are in.
        settleUntil([&] {
            frame = s.window->grabWindow();
            for (int x = 0; x < frame.width(); x += 16)
                if (QColor(frame.pixel(x, frame.height() / 2)) != QColor(Qt::white))
                    return true;
            return false;
        });
        const double dpr = frame.devicePixelRatio();
        int outside = 0, painted = 0, inside = 0;
        for (int y = 0; y < 300; y += 4) {
            for (int x = 0; x < 1200; x += 4) {
                const double along = back.map(QPointF(x + 0.5 - 600, y + 0.5 - 150)).y();
                const bool white = QColor(frame.pixel(int(x * dpr), int(y * dpr))) == QColor(Qt::white);
                if (std::abs(along) > halfHeight + 2) {
                    ++outside;
                    painted += white ? 0 : 1;
                } else if (!white) {
                    ++inside;
                }
            }
        }
        ASSERT_GT(outside, 100) << "the view's corners lie past the wall's edges";
        EXPECT_EQ(painted, 0) << "tiles past the wall's edge at drift " << v;
        EXPECT_GT(inside, 1000) << "the wall itself is drawn at drift " << v;
    }
}
