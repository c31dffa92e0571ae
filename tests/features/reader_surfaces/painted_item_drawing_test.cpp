#include "core/storage/book_storage.h"
#include "features/reader/presentation/sheets/reader_bg_preset_item.h"
#include "features/reader/screen/reader_battery.h"
#include "features/reader/surfaces/curl/chapter_curl.h"
#include "features/reader/surfaces/images/chapter_image_item.h"
#include "features/reader/layout/paragraph_layout.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "shared/components/ui_switches.h"
#include "reader_fonts.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A painted item on a white window, as the reading screen shows it.
struct DrawnItem {
    QQuickWindow window;
    QQuickPaintedItem *item = nullptr;
    DrawnItem()
    {
        loadReaderTestFonts();
        window.setColor(Qt::white);
        window.resize(520, 260);
    }
    // What paint() draws now as the painted item's own node would (antialiased when the item asks), laid over
    // the window's white where the item stands.
    QImage painted() const
    {
        const QSize size(qRound(item->width()), qRound(item->height()));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QImage own(image.size(), QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        {
            QPainter inner(&own);
            if (item->antialiasing())
                inner.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            item->paint(&inner);
        }
        painter.drawImage(0, 0, own);
        painter.end();
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // The window as drawn, cut to the item.
    QImage shown()
    {
        const QImage grab = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        return grab.copy(QRect(item->position().toPoint(), QSize(qRound(item->width()), qRound(item->height()))));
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

// A picture with something in every part of it, so that a stretched or stale copy shows.
QImage pattern(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    return image;
}

using Change = std::pair<const char *, std::function<void(QQuickPaintedItem &)>>;

// One kind of item drawn through paintIntoTexture: how it is made, placed and sized on the window, the changes
// of its own that must show, and another size.
struct DrawingCase {
    const char *name;
    std::function<QQuickPaintedItem *(QQuickItem *parent)> make;
    std::vector<Change> changes;
    std::function<void(QQuickPaintedItem &)> resize;
};

// Sets a paragraph's text and the height it lays out to.
void setParagraph(QQuickPaintedItem &item, const QString &text)
{
    auto &para = static_cast<ReaderParagraphItem &>(item);
    para.setText(text);
    para.setHeight(para.layoutHeight());
}

// Points a chapter image at a stored picture and waits until it is shown at its height.
void showStoredPicture(QQuickPaintedItem &item, const QString &path)
{
    auto &image = static_cast<ChapterImageItem &>(item);
    image.setPath(path);
    ASSERT_TRUE(waitUntil([&] { return image.status() == ChapterImageItem::Ready; }));
    image.setHeight(image.implicitHeight());
}

void leaveWith(ChapterCurlHandoff &handoff, const QImage &image)
{
    ChapterCurlLeave leave;
    leave.image = image;
    leave.rect = QRectF(QPointF(0, 0), image.size());
    handoff.leave(leave);
}

std::vector<DrawingCase> drawingCases()
{
    return {
        {"paragraph",
         [](QQuickItem *parent) {
             auto *para = new ReaderParagraphItem(parent);
             para->setProperty("textColor", QColor(0x22, 0x22, 0x22));
             para->setProperty("fontSize", 20.0);
             para->setWidth(440);
             setParagraph(*para, QStringLiteral("The fog lay over the river, and the ferryman waited for the bell "
                                                "that never rang before the light came up behind the hills."));
             return para;
         },
         {{"a selection", [](QQuickPaintedItem &item) { static_cast<ReaderParagraphItem &>(item).select(4, 20); }},
          {"new text at a new height",
           [](QQuickPaintedItem &item) {
               static_cast<ReaderParagraphItem &>(item).select(-1, -1);
               setParagraph(item, QStringLiteral("A shorter line."));
           }}},
         [](QQuickPaintedItem &item) {
             item.setWidth(300);
             item.setHeight(static_cast<ReaderParagraphItem &>(item).layoutHeight());
         }},
        {"background preset",
         [](QQuickItem *parent) {
             auto *preset = new ReaderBgPresetItem(parent);
             preset->setSize(QSizeF(440, 200));
             preset->setPresetId(QStringLiteral("dusk"));
             return preset;
         },
         {{"another preset",
           [](QQuickPaintedItem &item) { static_cast<ReaderBgPresetItem &>(item).setPresetId(QStringLiteral("vignette")); }}},
         [](QQuickPaintedItem &item) { item.setSize(QSizeF(300, 150)); }},
        {"battery glyph",
         [](QQuickItem *parent) {
             auto *glyph = new ReaderBatteryGlyph(parent);
             glyph->setSize(QSizeF(48, 24));
             glyph->setOutlineColor(QColor(0x33, 0x33, 0x33));
             glyph->setFillColor(QColor(0x2E, 0x7D, 0x32));
             glyph->setLevel(0.3);
             return glyph;
         },
         {{"a new level", [](QQuickPaintedItem &item) { static_cast<ReaderBatteryGlyph &>(item).setLevel(0.9); }},
          {"charging", [](QQuickPaintedItem &item) { static_cast<ReaderBatteryGlyph &>(item).setCharging(true); }}},
         [](QQuickPaintedItem &item) { item.setSize(QSizeF(36, 18)); }},
        {"chapter image",
         [](QQuickItem *parent) {
             auto *image = new ChapterImageItem(parent);
             image->setWidth(150);
             showStoredPicture(*image, QStringLiteral("b1/images/a.png"));
             return image;
         },
         {{"another picture", [](QQuickPaintedItem &item) { showStoredPicture(item, QStringLiteral("b1/images/b.png")); }}},
         [](QQuickPaintedItem &item) {
             item.setWidth(120);
             item.setHeight(item.implicitHeight());
         }},
        {"chapter hand-off image",
         [](QQuickItem *parent) {
             auto *image = new HandoffImage(parent);
             auto *handoff = new ChapterCurlHandoff(image);
             leaveWith(*handoff, pattern(QSize(220, 100), QColor(0xC0, 0x60, 0x20), QColor(0x20, 0x60, 0xC0)));
             image->setHandoff(handoff);
             image->setSize(QSizeF(440, 200));
             return image;
         },
         {{"a new leaving page",
           [](QQuickPaintedItem &item) {
               leaveWith(*static_cast<HandoffImage &>(item).handoff(),
                         pattern(QSize(220, 100), QColor(0x20, 0xA0, 0x40), QColor(0xF0, 0xE0, 0x90)));
           }}},
         [](QQuickPaintedItem &item) { item.setSize(QSizeF(300, 120)); }},
    };
}

} // namespace

// Each item keeps no picture of its own and hands one to the scene graph at every repaint: whatever changes it,
// and whenever it comes back into view, the window shows exactly what paint() draws at that moment.
TEST(ReaderPaintedItemDrawing, TheWindowShowsWhatPaintDrawsThroughEveryChange)
{
    // The chapter images' stored pictures.
    TempDataDir data;
    BookStorage::setRootForTests(data.filePath(QStringLiteral("books")));
    QDir().mkpath(data.filePath(QStringLiteral("books/b1/images")));
    ASSERT_TRUE(pattern(QSize(60, 40), QColor(0xE0, 0x40, 0x40), QColor(0x40, 0x40, 0xE0))
                    .save(data.filePath(QStringLiteral("books/b1/images/a.png"))));
    ASSERT_TRUE(pattern(QSize(50, 50), QColor(0x40, 0xC0, 0x40), QColor(0xF0, 0xD0, 0x40))
                    .save(data.filePath(QStringLiteral("books/b1/images/b.png"))));

    for (const DrawingCase &c : drawingCases()) {
        SCOPED_TRACE(c.name);
        auto f = std::make_unique<DrawnItem>();
        f->item = c.make(f->window.contentItem());
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        f->item->setPosition(QPointF(40, 30));
        f->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f->window, kPatienceMs));
        QImage before = f->shown();
        EXPECT_TRUE(anyInk(before));
        EXPECT_LE(largestDifference(before, f->painted()), 1) << "first drawing";

        for (const auto &[what, change] : c.changes) {
            change(*f->item);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            const QImage after = f->shown();
            EXPECT_GT(largestDifference(after, before), 1) << what << " shows";
            EXPECT_LE(largestDifference(after, f->painted()), 1) << "after " << what;
            before = after;
        }

        // Out of view and back (a page that leaves and comes again): drawn anew, the same.
        f->item->setVisible(false);
        EXPECT_FALSE(anyInk(f->shown()));
        f->item->setVisible(true);
        EXPECT_LE(largestDifference(f->shown(), f->painted()), 1) << "back in view";

        c.resize(*f->item);
        EXPECT_LE(largestDifference(f->shown(), f->painted()), 1) << "at a new size";

        // An empty item draws nothing and leaves no picture behind.
        f->item->setHeight(0);
        EXPECT_FALSE(anyInk(f->window.grabWindow().convertToFormat(QImage::Format_RGB32)));
    }
    BookStorage::setRootForTests(QString());
}

// A web picture on its way shows the placeholder's progress ring, and the ring turns while it waits; the window
// shows each turn. (The loopback server takes the request and never answers.)
TEST(ReaderPaintedItemDrawing, AWaitingPictureShowsATurningRing)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TempDataDir data;
    DrawnItem f;
    auto *image = new ChapterImageItem(f.window.contentItem());
    f.item = image;
    image->setProperty("placeholderColor", QColor(Qt::black));
    image->setWidth(200);
    image->setHeight(image->implicitHeight());
    image->setPosition(QPointF(40, 30));
    image->setUrl(QStringLiteral("http://127.0.0.1:%1/map.png").arg(silent.serverPort()));
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window, kPatienceMs));
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections() || silent.waitForNewConnection(10); }));
    QTest::qWait(100);
    ASSERT_EQ(image->status(), ChapterImageItem::Loading);
    const QImage first = f.shown();
    EXPECT_TRUE(anyInk(first)) << "no ring while the picture is on its way";
    QTest::qWait(250);
    ASSERT_EQ(image->status(), ChapterImageItem::Loading);
    const QImage later = f.shown();
    EXPECT_GT(largestDifference(first, later), 1) << "the ring does not turn";
    EXPECT_LE(largestDifference(later, f.painted()), 1);
}

// The spoken word and the search match are pills behind the text; where they fall on a highlight they are drawn
// over it, so the highlight's fill does not cover them and the glyphs there take the mark's tint.
TEST(ReaderPaintedItemDrawing, MarksOnAHighlightAreDrawnOverTheText)
{
    UiSwitches::instance().setAnimationsDisabled(true); // the pills stand at once
    const QString text = QStringLiteral("The ferryman waited for the bell");
    const int at = int(text.indexOf(QStringLiteral("ferryman")));
    const int end = at + 8;
    const int sliceStart = 100;
    struct MarkCase {
        const char *name;
        std::function<void(ReaderParagraphItem &)> mark;
    };
    const std::vector<MarkCase> marks{
        {"spoken word",
         [&](ReaderParagraphItem &p) {
             p.setSpokenWordStart(sliceStart + at);
             p.setSpokenWordEnd(sliceStart + end);
         }},
        {"search match", [&](ReaderParagraphItem &) { SearchMatchMarks::instance().setMark(SearchMatchMark{3, sliceStart + at, sliceStart + end}); }},
    };
    for (const MarkCase &m : marks) {
        for (const bool highlighted : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (highlighted ? " on a highlight" : " on plain text"));
            DrawnItem f;
            auto *para = new ReaderParagraphItem(f.window.contentItem());
            f.item = para;
            para->setProperty("textColor", QColor(Qt::black));
            para->setProperty("accentColor", QColor(0, 0, 255));
            para->setProperty("fontSize", 26.0);
            para->setProperty("chapterIdx", 3);
            para->setProperty("sliceStart", sliceStart);
            if (highlighted)
                para->setProperty("highlights", QVariantList{QVariantMap{{"start", sliceStart + at},
                                                                         {"end", sliceStart + end},
                                                                         {"color", "gold"}}});
            para->setWidth(480);
            setParagraph(*para, text);
            m.mark(*para);
            const QImage image = f.painted();
            QRectF word;
            for (const QRectF &r : para->layout()->rangeRects(at, end))
                word = word.united(r);
            ASSERT_FALSE(word.isEmpty());
            // The darkest pixel of the word: a glyph's core, pure ink under the pill, tinted when the pill is over it.
            QRgb darkest = qRgb(255, 255, 255);
            const QRect box = word.toAlignedRect().intersected(image.rect());
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QRgb px = image.pixel(x, y);
                    if (qRed(px) + qGreen(px) + qBlue(px) < qRed(darkest) + qGreen(darkest) + qBlue(darkest))
                        darkest = px;
                }
            if (highlighted)
                EXPECT_GT(qBlue(darkest), 30) << "the pill lies over the glyphs";
            else
                EXPECT_LT(qBlue(darkest), 12) << "the glyphs lie over the pill";
            SearchMatchMarks::instance().clear();
        }
    }
    UiSwitches::instance().setAnimationsDisabled(false);
}
