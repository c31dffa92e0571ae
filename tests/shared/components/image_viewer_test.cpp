/*
 * Checks the image viewer at two levels: free functions that turn sizes, points and encoded bytes
 * into results, and a controller that keeps mode, zoom and drag state between calls. The pictures
 * are encoded in memory, so a case is described by width and height alone. Controllers get
 * animations switched off and a 1000 by 800 window before a size or gesture arrives, which lets
 * the expectations read the final state right after a call.
 */
#include "shared/components/image_viewer_controller.h"
#include "shared/components/image_viewer_logic.h"
#include "support/encoded_image.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
QByteArray png(int w, int h) { return encodedPng(w, h); }
} // namespace

TEST(ImageViewerLogic, HeaderSizeAndTallness)
{
    EXPECT_EQ(readImageHeaderSize(png(800, 2000)), QSize(800, 2000));
    EXPECT_FALSE(readImageHeaderSize(QByteArray("not an image")).has_value());
    EXPECT_FALSE(readImageHeaderSize(QByteArray()).has_value());
    // Zero width must give false, not a division by it. The other two pin the limit between 1500 /
    // 800 = 1.875 and 2000 / 800 = 2.5.
    EXPECT_FALSE(isTallImage(QSizeF(0, 100)));
    EXPECT_FALSE(isTallImage(QSizeF(800, 1500)));
    EXPECT_TRUE(isTallImage(QSizeF(800, 2000)));
    // Strip mode needs both a tall shape and more than 4096 pixels of height: 4096 itself is
    // excluded, and 3000 by 5000 is high enough but only 1.67 times its width.
    EXPECT_TRUE(wantsStripMode(QSizeF(800, 5000)));
    EXPECT_FALSE(wantsStripMode(QSizeF(800, 4096)));
    EXPECT_FALSE(wantsStripMode(QSizeF(3000, 5000)));
}

TEST(ImageViewerLogic, HomeTransformFillsTheWidthAtTheTop)
{
    const ViewTransform home = tallImageHomeTransform(QSizeF(800, 2000), QSizeF(1000, 800));
    // Fitted column: f = 800 * 800 / 2000 = 320 wide, centred at 340 .. 660.
    const double a = 1000.0 / 320;
    EXPECT_DOUBLE_EQ(home.scale, a);
    // With a = 3.125 the translation is -1062.5, so 340 lands on 0 and 660 on 1000.
    EXPECT_DOUBLE_EQ(home.scale * 340 + home.translation.x(), 0);
    EXPECT_DOUBLE_EQ(home.scale * 660 + home.translation.x(), 1000);
    EXPECT_DOUBLE_EQ(home.translation.y(), 0);
    EXPECT_EQ(tallImageHomeTransform(QSizeF(800, 1000), QSizeF(400, 800)), ViewTransform{});
    EXPECT_EQ(tallImageHomeTransform(QSizeF(0, 1000), QSizeF(400, 800)), ViewTransform{});
}

TEST(ImageViewerLogic, DoubleTapKeepsTheTappedPointAndGoesHome)
{
    const ViewTransform home;
    const QPointF tap(200, 300);
    const ViewTransform zoomed = doubleTapTarget(home, home, tap);
    EXPECT_DOUBLE_EQ(zoomed.scale, 2.5);
    // The tapped point is the fixed point of the zoom: 2.5 * 200 - 300 = 200 and 2.5 * 300 - 450 =
    // 300.
    EXPECT_EQ(zoomed.scale * tap + zoomed.translation, tap);
    EXPECT_EQ(doubleTapTarget(zoomed, home, tap), home);
    // Both values fit the larger of 6 and 2.5 times the home scale, so a double tap from a home of
    // 3 still has room.
    EXPECT_DOUBLE_EQ(maxViewerScale(1), 6);
    EXPECT_DOUBLE_EQ(maxViewerScale(3), 7.5);
}

TEST(ImageViewerLogic, DragDismissAndSlicing)
{
    EXPECT_FALSE(dragDismisses(QPointF(0, 109)));
    EXPECT_TRUE(dragDismisses(QPointF(0, 110)));
    EXPECT_TRUE(dragDismisses(QPointF(0, -110)));
    EXPECT_DOUBLE_EQ(dragProgress(-440), 1);

    // 4097 rows split into 2048 + 2048 + 1; the last tile keeps its short height and is not
    // padded.
    const QList<StripTile> tiles = sliceStripTiles(png(1000, 4097), 0);
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0].height, 2048);
    EXPECT_EQ(tiles[1].height, 2048);
    EXPECT_EQ(tiles[2].height, 1);
    EXPECT_EQ(tiles[0].pixels.size(), 1000 * 2048 * 4);
    EXPECT_EQ(sliceStripTiles(png(1000, 4097), 2000).first().width, 1000); // narrower: not scaled
    // Scaling comes before slicing: 3000 rows halve to 1500 and fit one tile, whereas slicing
    // first would give 1024.
    const QList<StripTile> scaled = sliceStripTiles(png(1000, 3000), 500);
    EXPECT_EQ(scaled.first().width, 500);
    EXPECT_EQ(scaled.first().height, 1500);
    EXPECT_TRUE(sliceStripTiles(QByteArray("junk"), 0).isEmpty());
}

TEST(ImageViewerController, ModesGesturesAndDismissal)
{
    ImageViewerController viewer;
    viewer.setProperty("animationsEnabled", false);
    viewer.setWindowSize(QSizeF(1000, 800));

    viewer.applyHeaderBytes(png(800, 5000));
    EXPECT_TRUE(viewer.stripMode());

    ImageViewerController plain;
    plain.setProperty("animationsEnabled", false);
    plain.setWindowSize(QSizeF(1000, 800));
    plain.pictureSizeKnown(800, 1500);
    EXPECT_DOUBLE_EQ(plain.scale(), 1); // not tall: no home transform
    // The fitted column is 800 * 800 / 5000 = 128 wide, so filling the window takes a scale of
    // about 7.8.
    plain.pictureSizeKnown(800, 5000); // without bytes: the home transform instead of strip mode
    EXPECT_FALSE(plain.stripMode());
    EXPECT_GT(plain.scale(), 1);

    // With bytes at hand only the header decides: the shown picture finishing its decoding first (or after)
    // leaves a strip unzoomed, at its top, and a tall picture waits for the header's size.
    for (const bool decodedFirst : {true, false}) {
        ImageViewerController withBytes;
        withBytes.setProperty("animationsEnabled", false);
        withBytes.setWindowSize(QSizeF(1000, 800));
        // Setting a source is enough to make the controller wait for the header; the test then
        // hands the bytes over itself and so controls the order.
        withBytes.setBytesSource(QUrl::fromLocalFile(QStringLiteral("/nonexistent/strip.png")));
        if (decodedFirst)
            withBytes.pictureDecoded(800, 5000);
        EXPECT_DOUBLE_EQ(withBytes.scale(), 1) << decodedFirst;
        withBytes.applyHeaderBytes(png(800, 5000));
        if (!decodedFirst)
            withBytes.pictureDecoded(800, 5000);
        EXPECT_TRUE(withBytes.stripMode()) << decodedFirst;
        EXPECT_DOUBLE_EQ(withBytes.scale(), 1) << decodedFirst;
        EXPECT_DOUBLE_EQ(withBytes.translateX(), 0) << decodedFirst;
    }
    ImageViewerController tallWithBytes;
    tallWithBytes.setProperty("animationsEnabled", false);
    tallWithBytes.setWindowSize(QSizeF(1000, 800));
    tallWithBytes.setBytesSource(QUrl::fromLocalFile(QStringLiteral("/nonexistent/tall.png")));
    // 2000 rows are tall but below the strip limit, so the zoom is merely delayed until the header
    // arrives.
    tallWithBytes.pictureDecoded(800, 2000);
    EXPECT_DOUBLE_EQ(tallWithBytes.scale(), 1);
    tallWithBytes.applyHeaderBytes(png(800, 2000));
    EXPECT_FALSE(tallWithBytes.stripMode());
    EXPECT_GT(tallWithBytes.scale(), 1);

    ImageViewerController fitted;
    fitted.setProperty("animationsEnabled", false);
    fitted.setWindowSize(QSizeF(1000, 800));
    QSignalSpy closed(&fitted, &ImageViewerController::closeRequested);
    fitted.panBy(0, 109);
    fitted.panEnd();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_DOUBLE_EQ(fitted.dragY(), 0); // springs back
    // The earlier 109 must be gone by now: left over, it would add up to -1 and nothing would
    // close.
    fitted.panBy(5, -110);
    fitted.panEnd();
    EXPECT_EQ(closed.count(), 1);

    ImageViewerController zoom;
    zoom.setProperty("animationsEnabled", false);
    zoom.setWindowSize(QSizeF(1000, 800));
    zoom.doubleTap(500, 400);
    EXPECT_TRUE(zoom.zoomed());
    // 200 is past the 110 that dismisses a fitted picture.
    zoom.panBy(0, 200); // while zoomed a drag pans and never moves the backdrop
    EXPECT_DOUBLE_EQ(zoom.dragY(), 0);
    zoom.doubleTap(10, 10);
    EXPECT_DOUBLE_EQ(zoom.scale(), 1);
}
