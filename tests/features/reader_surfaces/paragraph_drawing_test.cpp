#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "reader_fonts.h"
#include "support/wait_until.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A paragraph on a white window, as a page shows it.
struct DrawnParagraph {
    QQuickWindow window;
    ReaderParagraphItem *para = nullptr;
    DrawnParagraph()
    {
        loadReaderTestFonts();
        window.setColor(Qt::white);
        window.resize(520, 260);
        para = new ReaderParagraphItem(window.contentItem());
        para->setProperty("textColor", QColor(0x22, 0x22, 0x22));
        para->setProperty("fontSize", 20.0);
        para->setWidth(440);
        para->setPosition(QPointF(40, 30));
        para->setText(QStringLiteral("The fog lay over the river, and the ferryman waited for the bell that never rang "
                                     "before the light came up behind the hills."));
        para->setHeight(para->layoutHeight());
        window.show();
    }
    // What paint() draws now, laid over the window's white where the item stands.
    QImage painted() const
    {
        QImage image(int(para->width()), int(para->height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QImage own(image.size(), QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        {
            QPainter inner(&own);
            inner.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            para->paint(&inner);
        }
        painter.drawImage(0, 0, own);
        painter.end();
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // The window as drawn, cut to the item.
    QImage shown()
    {
        const QImage grab = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        return grab.copy(QRect(para->position().toPoint(), QSize(int(para->width()), int(para->height()))));
    }
};

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

bool anyInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

} // namespace

// The paragraph's picture is handed to the scene graph and not kept: whatever changes it, and whenever it comes
// back into view, the window shows exactly what paint() draws at that moment.
TEST(ReaderParagraphDrawing, TheWindowShowsWhatPaintDrawsThroughEveryChange)
{
    DrawnParagraph f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window, kPatienceMs));
    const QImage plain = f.shown();
    EXPECT_TRUE(anyInk(plain));
    EXPECT_LE(largestDifference(plain, f.painted()), 1) << "first drawing";

    f.para->select(4, 20);
    const QImage selected = f.shown();
    EXPECT_GT(largestDifference(selected, plain), 1) << "the selection shows";
    EXPECT_LE(largestDifference(selected, f.painted()), 1) << "after a selection";

    f.para->select(-1, -1);
    f.para->setText(QStringLiteral("A shorter line."));
    f.para->setHeight(f.para->layoutHeight());
    EXPECT_LE(largestDifference(f.shown(), f.painted()), 1) << "new text at a new height";

    // Out of view and back (a page that leaves and comes again): drawn anew, the same.
    f.para->setVisible(false);
    EXPECT_FALSE(anyInk(f.shown()));
    f.para->setVisible(true);
    EXPECT_LE(largestDifference(f.shown(), f.painted()), 1) << "back in view";

    // Wider: laid out again and drawn at the new size.
    f.para->setWidth(300);
    f.para->setHeight(f.para->layoutHeight());
    EXPECT_LE(largestDifference(f.shown(), f.painted()), 1) << "at a new width";

    // An empty paragraph draws nothing and leaves no picture behind.
    f.para->setHeight(0);
    EXPECT_FALSE(anyInk(f.window.grabWindow().convertToFormat(QImage::Format_RGB32)));
}
