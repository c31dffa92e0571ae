#include "shared/components/component_rules.h"
#include "shared/components/cover_wall.h"
#include "shared/components/detail_chrome_scroll.h"
#include "shared/layout/breakpoints.h"
#include "shared/layout/cover_grid_metrics.h"
#include "shared/layout/sheet_geometry.h"
#include "support/inline_window.h"

#include <QImage>
#include <QtMath>
#include <QSignalSpy>
#include <QTransform>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST(Breakpoints, GridColumnsAndSpreads)
{
    EXPECT_EQ(adaptiveGridColumns(599), 3);
    EXPECT_EQ(adaptiveGridColumns(600), 4);
    EXPECT_EQ(adaptiveGridColumns(900), 6);
    EXPECT_EQ(adaptiveGridColumns(1350), 8); // 9 clamped
    EXPECT_EQ(readerSpreadColumns(QSizeF(800, 900), QStringLiteral("two")), 2);
    EXPECT_EQ(readerSpreadColumns(QSizeF(800, 900), QStringLiteral("auto")), 1);
    EXPECT_EQ(readerSpreadColumns(QSizeF(1200, 800), QStringLiteral("auto")), 2);
    EXPECT_EQ(readerSpreadColumns(QSizeF(1200, 800), QStringLiteral("one")), 1);
    EXPECT_EQ(readerSpreadColumns(QSizeF(799, 400), QStringLiteral("two")), 1);
    EXPECT_FALSE(isExpandedWidth(599.9));
    EXPECT_TRUE(isExpandedWidth(600));
}

TEST(CoverGridMetrics, CaptionsScaleWithText)
{
    EXPECT_DOUBLE_EQ(gridTitleBlockHeight(1), 30);
    EXPECT_DOUBLE_EQ(gridCaptionHeight(1, 9), 30 + 7 + 2 + 12.6);
    EXPECT_DOUBLE_EQ(gridCaptionHeight(2, 9, false), 60 + 7);
    EXPECT_DOUBLE_EQ(listRowContentHeight(1), 78);
    EXPECT_DOUBLE_EQ(listRowContentHeight(2), 15 * 2 * 1.25 * 2 + 34);

    const CoverGridCell cell = coverGridCell(636, 12, 16, 1);
    EXPECT_EQ(cell.columns, 4);
    EXPECT_DOUBLE_EQ(cell.cellWidth, 150);
    EXPECT_DOUBLE_EQ(cell.cellHeight, 225 + gridCaptionHeight(1, 9));
    const CoverGridCell fixed = coverGridCell(300, 8, 8, 1, 2, 10, false);
    EXPECT_EQ(fixed.columns, 2);
    EXPECT_DOUBLE_EQ(fixed.cellWidth, 146);
    EXPECT_DOUBLE_EQ(fixed.cellHeight, 219 + 37 + 10);
}

TEST(SheetGeometry, DialogWidthRules)
{
    EXPECT_DOUBLE_EQ(sheetDialogMaxWidth(500, std::nullopt), 452);
    EXPECT_DOUBLE_EQ(sheetDialogMaxWidth(1400, std::nullopt), 560);
    EXPECT_DOUBLE_EQ(sheetDialogMaxWidth(1400, std::numeric_limits<double>::infinity()), 560);
    EXPECT_DOUBLE_EQ(sheetDialogMaxWidth(1400, 720), 720);
    EXPECT_DOUBLE_EQ(sheetDialogMaxHeight(1000, true), 880);
    EXPECT_DOUBLE_EQ(sheetDialogMaxHeight(1000, false), 600);
    EXPECT_DOUBLE_EQ(sidePanelWidth(300), 300);
    EXPECT_DOUBLE_EQ(sidePanelWidth(1200), 400);
}

TEST(SheetGeometry, DockPanelBesideTheStrip)
{
    DockPanelLayoutInput in;
    in.windowWidth = 1000;
    in.windowHeight = 800;
    in.stripWidth = 64;
    in.anchor = QRectF(940, 700, 44, 44);
    DockPanelLayout l = dockPanelLayout(in);
    EXPECT_DOUBLE_EQ(l.right, 72);
    EXPECT_DOUBLE_EQ(l.left, 508); // spans 508 .. 928
    EXPECT_DOUBLE_EQ(l.bottom, 16); // 16 above the safe area: lower than the anchor's bottom (56)
    EXPECT_DOUBLE_EQ(l.maxHeight, 800 - 16 - 0 - 16);

    in.windowWidth = 480;
    EXPECT_DOUBLE_EQ(dockPanelLayout(in).left, 16); // spans 16 .. 408

    in.anchor = QRectF(940, 770, 44, 20); // anchor bottom at 790: the panel lines up with it
    EXPECT_DOUBLE_EQ(dockPanelLayout(in).bottom, 10);

    in.keyboardInset = 300;
    in.windowHeight = 400;
    l = dockPanelLayout(in);
    EXPECT_DOUBLE_EQ(l.bottom, 312);
    EXPECT_DOUBLE_EQ(l.maxHeight, 160); // never below 160

    in.keyboardInset = 0;
    in.fill = true;
    in.safeTop = 10;
    in.safeBottom = 4;
    l = dockPanelLayout(in);
    EXPECT_DOUBLE_EQ(l.bottom, 20);
    EXPECT_DOUBLE_EQ(*l.top, 26);
}

TEST(SheetGeometry, DockPanelColourAndMotion)
{
    const QColor surface(Qt::darkGray);
    EXPECT_EQ(dockPanelColor(QColor(Qt::red), QColor(Qt::blue), std::nullopt, surface).color, QColor(Qt::red));
    EXPECT_EQ(dockPanelColor(std::nullopt, QColor(Qt::blue), QColor(Qt::green), surface).color, QColor(Qt::blue));
    const DockPanelColor clear = dockPanelColor(std::nullopt, QColor(0, 0, 0, 0), QColor(Qt::green), surface);
    EXPECT_EQ(clear.color, QColor(Qt::green));
    EXPECT_TRUE(clear.transparentContent);
    EXPECT_EQ(dockPanelColor(std::nullopt, std::nullopt, std::nullopt, surface).color, surface);
    EXPECT_FALSE(dockPanelColor(QColor(Qt::red), QColor(0, 0, 0, 0), std::nullopt, surface).transparentContent);

    EXPECT_DOUBLE_EQ(dockScrimAlpha(false, false), 0.28);
    EXPECT_DOUBLE_EQ(dockScrimAlpha(true, true), 0.6);

    const Interval first = dockPanelItemIn(0);
    EXPECT_DOUBLE_EQ(first.begin, 90.0 / 340);
    EXPECT_DOUBLE_EQ(first.end, 310.0 / 340);
    const Interval late = dockPanelItemIn(10); // begin 440/340 clamps to 0.9, end to 1
    EXPECT_DOUBLE_EQ(late.begin, 0.9);
    EXPECT_DOUBLE_EQ(late.end, 1.0);
    EXPECT_DOUBLE_EQ(ComponentRules::dockItemProgress(0, 0.2, false), 0);
    EXPECT_DOUBLE_EQ(ComponentRules::dockItemProgress(0, 1, false), 1);
    EXPECT_DOUBLE_EQ(ComponentRules::dockItemProgress(3, 0.5, true), 0); // closing: gone below 0.55
    EXPECT_NEAR(ComponentRules::dockPanelScale(0, false), 0.14, 1e-9);
    EXPECT_GT(ComponentRules::dockPanelScale(0.7, false), 1.0); // overshoots slightly
    EXPECT_DOUBLE_EQ(ComponentRules::dockPanelOpacity(0.9, true), 1.0);
}

TEST(DetailChrome, ThresholdsAndBadges)
{
    DetailChromeScroll scroll;
    QSignalSpy scrolled(&scroll, &DetailChromeScroll::scrolledChanged);
    QSignalSpy tucked(&scroll, &DetailChromeScroll::titleTuckedChanged);
    scroll.update(120);
    EXPECT_FALSE(scroll.scrolled());
    scroll.update(120.5);
    EXPECT_TRUE(scroll.scrolled());
    scroll.update(200);
    EXPECT_EQ(scrolled.count(), 1); // notifies only on change
    EXPECT_FALSE(scroll.titleTucked());
    scroll.update(240.5);
    EXPECT_TRUE(scroll.titleTucked());
    scroll.setTitleTuckAt(300);
    scroll.update(260);
    EXPECT_FALSE(scroll.titleTucked());
    EXPECT_EQ(tucked.count(), 2);

    EXPECT_EQ(countBadgeText(99), QStringLiteral("99"));
    EXPECT_EQ(countBadgeText(100), QStringLiteral("99+"));
}

TEST(Gestures, TabSwipeDecision)
{
    struct Case {
        double distance, velocity;
        bool rtl;
        int expected;
    } cases[] = {
        {-79, 0, false, 0},   {-81, 0, false, 1},    {-10, -400, false, 1}, {100, 0, false, -1},
        {-100, 500, false, 0}, // both conditions hold: nothing
        {-81, 0, true, -1},   {0, 0, false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabSwipeDirection(c.distance, c.velocity, c.rtl), c.expected)
            << c.distance << " " << c.velocity << " " << c.rtl;
}

TEST(DriftingCovers, ColumnsAndShifts)
{
    const int column0[8] = {0, 7, 14, 21, 4, 11, 18, 1};
    const int column1[8] = {5, 12, 19, 2, 9, 16, 23, 6};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(driftCoverIndex(0, j), column0[j]);
        EXPECT_EQ(driftCoverIndex(1, j), column1[j]);
        EXPECT_EQ(driftCoverIndex(1, j + 8), column1[j]); // the eight repeat
    }
    const double t = 100, loop = 8 * (1.5 * t + 12);
    EXPECT_DOUBLE_EQ(driftColumnShift(0, 0, t, loop), 0);
    EXPECT_DOUBLE_EQ(driftColumnShift(1, 0, t, loop), -(loop + 0.45 * 1.5 * t));
    // Column 0 passes four loop lengths per cycle: a quarter cycle is back at its top.
    EXPECT_NEAR(driftColumnShift(0, 0.25, t, loop), 0, 1e-6);
    EXPECT_NEAR(driftColumnShift(0, 0.1, t, loop), -(0.4 * loop), 1e-6);
}

// A tile's picture scaled to cover it and centred: the part of the texture the tile shows.
TEST(DriftingCovers, TheTileShowsTheCentreOfItsPicture)
{
    struct Case { double iw, ih, bw, bh; QRectF expected; };
    const Case cases[] = {
        {200, 300, 100, 150, {0, 0, 1, 1}},              // the same shape: all of it
        {300, 300, 100, 150, {1.0 / 6, 0, 2.0 / 3, 1}},   // a square picture loses its sides
        {200, 600, 100, 150, {0, 0.25, 1, 0.5}},          // a tall one its top and bottom
        {0, 300, 100, 150, {0, 0, 1, 1}},                 // not loaded yet
        {200, 300, 0, 150, {0, 0, 1, 1}},                 // no box
    };
    for (const Case &c : cases) {
        const QRectF r = coverCrop(c.iw, c.ih, c.bw, c.bh);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-12) << c.iw << "x" << c.ih;
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-12) << c.iw << "x" << c.ih;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-12) << c.iw << "x" << c.ih;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-12) << c.iw << "x" << c.ih;
    }
}

// The wall's geometry: centred on the item and turned, each column sliding along itself (a translation of its
// tiles, nothing turned again), alternate columns in opposite directions.
TEST(DriftingCovers, ColumnsSlideAlongThemselvesInOppositeDirections)
{
    const DriftWall wall{QSizeF(1200, 800), 6, -11, 1.6, 1.5};
    EXPECT_DOUBLE_EQ(wall.tileWidth(), (1920 - 5 * 12) / 6.0);
    EXPECT_DOUBLE_EQ(wall.loopLength(), 8 * (1.5 * wall.tileWidth() + 12));
    QTransform turn;
    turn.rotate(-11);
    const QPointF step = wall.tileStep();
    EXPECT_NEAR(std::hypot(step.x(), step.y()), wall.tileHeight() + 12, 1e-9);
    EXPECT_NEAR(step.x(), turn.map(QPointF(0, wall.tileHeight() + 12)).x(), 1e-9);
    // Untilted, column 0's first tile sits at the wall's left edge (shifted by its drift), the wall centred.
    const DriftWall flat{QSizeF(1200, 800), 6, 0, 1.6, 1.5};
    EXPECT_NEAR(flat.columnOrigin(0, 0).x(), (1200 - 1920) / 2.0 + flat.tileWidth() / 2, 1e-9);
    EXPECT_NEAR(flat.columnOrigin(0, 0).y(), (800 - 1200) / 2.0 + flat.tileHeight() / 2, 1e-9);
    for (int column = 0; column < 6; ++column) {
        const QPointF from = wall.columnOrigin(column, 0.010), to = wall.columnOrigin(column, 0.011);
        const QPointF moved = to - from;
        // Along the column: parallel to the step from tile to tile.
        EXPECT_NEAR(moved.x() * step.y() - moved.y() * step.x(), 0, 1e-6) << column;
        const double along = QPointF::dotProduct(moved, step);
        EXPECT_NE(along, 0) << column;
        EXPECT_EQ(along > 0, column % 2 == 1) << "even columns rise, odd ones fall: " << column;
    }
}

// A tile as the wall shows it: turned by the tilt, with the book's corners clear, its spine shaded and the
// picture's centre filling it (the plain colour without a picture).
TEST(DriftingCovers, ATilePaintsTheBookTurnedWithItsSpineAndCorners)
{
    QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 60, 60));
    const QColor base(0x2D, 0x38, 0x46);
    const QImage plain = paintCoverTile({}, QSizeF(60, 90), 0, 1, base);
    ASSERT_EQ(plain.size(), QSize(62, 92)); // the tile and a clear pixel round it
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(61, 91)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(60, 2)), 0) << "the fore-edge's corner is round (5)";
    EXPECT_EQ(qAlpha(plain.pixel(2, 2)), 255) << "the spine's is barely (2)";
    EXPECT_EQ(QColor(plain.pixel(31, 46)).rgb(), base.rgb());
    const QColor spine(plain.pixel(3, 46));
    EXPECT_LT(spine.lightness(), base.lightness()) << "the spine is shaded";
    EXPECT_EQ(QColor(plain.pixel(7, 46)).rgb(), base.rgb()) << "past five pixels it is not";

    const QImage covered = paintCoverTile(picture, QSizeF(60, 90), 0, 2, base);
    EXPECT_EQ(covered.size(), QSize(122, 182)); // device pixels
    EXPECT_EQ(QColor(covered.pixel(61, 91)).rgb(), QColor(200, 60, 60).rgb());

    const QImage turned = paintCoverTile(picture, QSizeF(60, 90), -11, 1, base);
    QTransform turn;
    turn.rotate(-11);
    const QRectF bounds = turn.mapRect(QRectF(-30, -45, 60, 90));
    EXPECT_EQ(turned.size(), QSize(qCeil(bounds.width()) + 2, qCeil(bounds.height()) + 2));
    EXPECT_EQ(QColor(turned.pixel(turned.width() / 2, turned.height() / 2)).rgb(), QColor(200, 60, 60).rgb());
    EXPECT_EQ(qAlpha(turned.pixel(1, 1)), 0) << "outside the turned book";
}

// The control style's tooltip and dialog title take their text as AutoText: through plainForAutoText any text
// draws there exactly as a plain-text Text draws it (markup, entities, runs of spaces and line breaks alike).
TEST(ComponentRulesText, PlainForAutoTextDrawsOutsideTextAsTyped)
{
    auto s = InlineWindow::show("import QtQuick\n"
                                "Window {\n"
                                "    color: 'white'\n"
                                "    property string plain\n"
                                "    property string wrapped\n"
                                "    Text { objectName: 'plain'; textFormat: Text.PlainText; text: plain; font.pixelSize: 15 }\n"
                                "    Text { objectName: 'auto'; y: 200; textFormat: Text.AutoText; text: wrapped;"
                                " font.pixelSize: 15 }\n"
                                "}\n",
                                640, 400);
    ASSERT_TRUE(s.window);
    const QStringList cases{
        QStringLiteral("/home/ana/Books/Notes & <i>draft</i> <b>x</b>.md"),
        QStringLiteral("Sort & filter"),
        QStringLiteral("a &lt; b &amp;&amp; c <img src=\"x.png\">"),
        QStringLiteral("two  spaces,   three\nand a second line"),
        QStringLiteral("  leading spaces"),
    };
    auto *plain = s.window->findChild<QQuickItem *>(QStringLiteral("plain"));
    auto *shown = s.window->findChild<QQuickItem *>(QStringLiteral("auto"));
    ASSERT_TRUE(plain && shown);
    for (const QString &text : cases) {
        s.root->setProperty("plain", text);
        s.root->setProperty("wrapped", ComponentRules::plainForAutoText(text));
        const QImage frame = s.window->grabWindow();
        const QRect a(0, 0, int(plain->implicitWidth()) + 2, int(plain->implicitHeight()) + 2);
        EXPECT_EQ(shown->implicitWidth(), plain->implicitWidth()) << text.toStdString();
        EXPECT_EQ(shown->implicitHeight(), plain->implicitHeight()) << text.toStdString();
        EXPECT_EQ(frame.copy(a.translated(0, int(200 * frame.devicePixelRatio()))), frame.copy(a)) << text.toStdString();
    }
    EXPECT_EQ(ComponentRules::plainForAutoText(QString()), QString());
}

// A field over its limit is cut where no character loses half of itself, counted in code units or in characters.
TEST(FieldLimits, ACutNeverSplitsACharacter)
{
    const QString smile = QString::fromUcs4(U"\U0001F600");
    struct Case { QString text; int limit; bool inCharacters; int cut; };
    const Case cases[] = {
        {QStringLiteral("abc"), 3, false, -1},
        {QStringLiteral("abcd"), 3, false, 3},
        {QStringLiteral("ab") + smile, 3, false, 2},           // the limit falls inside the last character
        {QStringLiteral("abc") + smile, 3, false, 3},
        {QStringLiteral("ab") + smile, 3, true, -1},           // three characters, four code units
        {QStringLiteral("ab") + smile + smile, 3, true, 4},
        {smile + smile + smile, 2, true, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComponentRules::overLimitCut(c.text, c.limit, c.inCharacters), c.cut)
            << c.text.toStdString() << " limit " << c.limit << (c.inCharacters ? " characters" : " units");
}
