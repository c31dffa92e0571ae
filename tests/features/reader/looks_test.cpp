/*
 * Checks the parts behind the reader's looks without showing a window: how a stored background
 * string is parsed and resolved, what the preset painters draw, which theme slot counts as
 * selected, and when the spacing slider reports a value. Painters are judged both by the geometry
 * they compute and by pixels rendered into an image. The slider test depends on call order, since
 * the same configure call acts differently during and after a drag.
 */
#include "core/storage/reader_background_storage.h"
#include "features/reader/domain/reader_background.h"
#include "features/reader/domain/reader_theme_grid.h"
#include "features/reader/presentation/providers/reader_spacing_slider.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ReaderBackgrounds, ValuesAndPresets)
{
    EXPECT_EQ(readerBgKind(""), ReaderBgKind::none);
    // The kind is judged by the exact, case-sensitive prefix including its colon. What follows is
    // not checked here: "preset:" still counts as a preset, although looking it up further down
    // gives null.
    EXPECT_EQ(readerBgKind("preset"), ReaderBgKind::none);
    EXPECT_EQ(readerBgKind("PRESET:dusk"), ReaderBgKind::none);
    EXPECT_EQ(readerBgKind("preset:"), ReaderBgKind::preset);
    EXPECT_EQ(readerBgKind("file:gone.png"), ReaderBgKind::file);
    // A bare prefix gives an empty name, not a missing one, yet no path can be made from it.
    EXPECT_EQ(readerBgFileName("file:"), QString(""));
    EXPECT_FALSE(readerBgFilePath("file:").has_value());
    EXPECT_FALSE(readerBgFileName("preset:dusk").has_value());

    QTemporaryDir dir;
    ReaderBackgroundStorage::setRootForTests(dir.path());
    // Nothing was written to the directory, so a path is returned whether or not the file exists.
    EXPECT_EQ(readerBgFilePath("file:custom_1.png"), dir.filePath("custom_1.png"));
    EXPECT_FALSE(readerBgFilePath("file:../../etc/passwd").has_value());

    ASSERT_EQ(readerBackgrounds().size(), 11);
    EXPECT_EQ(readerBgPreset("preset:linen")->label, "Linen");
    for (const char *none : {"preset:", "preset:nope", "file:dusk", ""})
        EXPECT_EQ(readerBgPreset(none), nullptr) << none;
}

TEST(ReaderBackgrounds, TexturePainters)
{
    const PaperGrainPainter grain = std::get<PaperGrainPainter>(readerBgPreset("preset:paper")->painter);
    // 400 x 600 is 240000 pixels and 7200 grains, 3 per 100 pixels. At that rate 400 x 800 would
    // need 9600, but the count stops at 8000; 10 x 3 would need 0.9, which gives none.
    EXPECT_EQ(grain.grains({400, 600}).size(), 7200);
    EXPECT_EQ(grain.grains({400, 800}).size(), 8000);
    EXPECT_TRUE(grain.grains({10, 3}).isEmpty());

    auto render = [](const ReaderBackground &preset, QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        preset.paint(painter, size);
        return image;
    };
    const QImage first = render(*readerBgPreset("preset:paper"), {400, 800});
    // Two separate renders must match pixel for pixel, so the grain may not change between
    // repaints.
    EXPECT_EQ(first, render(*readerBgPreset("preset:paper"), {400, 800}));
    // This size has no grains, so the pixel shows the plain opaque base colour.
    EXPECT_EQ(render(*readerBgPreset("preset:paper"), {10, 3}).pixel(5, 1), 0xFFF2E8D2u);

    const LinenPainter linen = std::get<LinenPainter>(readerBgPreset("preset:linen")->painter);
    EXPECT_EQ(linen.verticalLines({12, 4}), (QList<double>{0, 5, 10}));
    // Lines stand 5 apart and one falling exactly on the width is kept, while a zero width gives
    // no line at all, not even the one at 0.
    EXPECT_EQ(linen.verticalLines({10, 4}), (QList<double>{0, 5, 10}));
    EXPECT_TRUE(linen.verticalLines({0, 4}).isEmpty());

    const QImage dusk = render(*readerBgPreset("preset:dusk"), {20, 100});
    // The colour changes from top to bottom and stays the same across a row.
    EXPECT_NE(dusk.pixel(10, 0), dusk.pixel(10, 99));
    EXPECT_EQ(dusk.pixel(0, 50), dusk.pixel(19, 50));
}

TEST(ReaderThemeGrid, LabelsOptionsAndSelection)
{
    const ReaderPrefs prefs = ReaderPrefs().copyWith({.nightTheme = QStringLiteral("black"), .themeFollowSystem = true});
    EXPECT_EQ(readerThemeSlotLabel(prefs, "amoled"), "AMOLED");
    // A slot naming a theme that is not in the list is labelled with its own raw text.
    EXPECT_EQ(readerThemeSlotLabel(prefs, "custom:gone"), "custom:gone");
    EXPECT_EQ(readerThemeSlotLabel(prefs, "black"), readerThemeSlotLabel(prefs, "oled"));

    // Without an explicit choice the last argument decides, so the second option is selected; the
    // explicit false below wins over the same argument.
    const auto nightEdited = readerThemeFollowOptions(prefs, std::nullopt, true);
    EXPECT_FALSE(nightEdited[0].selected);
    EXPECT_TRUE(nightEdited[1].selected);
    const auto dayEdited = readerThemeFollowOptions(prefs, false, true);
    EXPECT_TRUE(dayEdited[0].selected);

    EXPECT_EQ(readerThemeGridSlot(prefs, std::nullopt, true), "black");
    EXPECT_TRUE(readerPresetIsSlot("oled", "black"));
    EXPECT_FALSE(readerPresetIsSlot("dark", "black"));

    const ReaderPrefs withCustom = prefs.copyWith(
        {.customThemes = CustomThemeList{{"a", "A", 1, 2, 3}, {"b", "B", 1, 2, 3}}, .selectedCustomThemeId = QStringLiteral("b")});
    // "custom" stands for whichever theme is selected, here b, while "custom:a" names its theme
    // directly and ignores the selection.
    EXPECT_TRUE(readerCustomIsSlot(withCustom, "b", "custom"));
    EXPECT_FALSE(readerCustomIsSlot(withCustom, "a", "custom"));
    EXPECT_TRUE(readerCustomIsSlot(withCustom, "a", "custom:a"));
    EXPECT_EQ(readerThemeSlotLabel(withCustom, "custom"), "B");
}

TEST(ReaderSpacingSlider, CommitsEachDistinctValueAndKeepsTheThumbWhileDragging)
{
    ReaderSpacingSlider slider;
    QSignalSpy commits(&slider, &ReaderSpacingSlider::committed);
    slider.configure(16, 0, 40, 20);
    slider.dragStarted();
    slider.moved(18);
    slider.moved(18);
    slider.configure(18, 0, 40, 20); // the owner stored the value meanwhile
    slider.moved(20);
    slider.configure(17, 0, 40, 20); // a change from elsewhere during the drag: ignored
    EXPECT_EQ(slider.value(), 20);
    slider.dragEnded(20);
    // Four events end in two commits: the repeated 18 is dropped, and ending the drag at 20 adds
    // nothing because 20 was already reported.
    ASSERT_EQ(commits.size(), 2);
    EXPECT_EQ(commits[0][0].toDouble(), 18);
    EXPECT_EQ(commits[1][0].toDouble(), 20);

    slider.configure(28, 0, 40, 20); // a preset chosen afterwards moves the thumb
    EXPECT_EQ(slider.value(), 28);

    ReaderSpacingSlider wide;
    wide.configure(80, 0, 64, 64);
    // A value above the maximum is pulled back to it: 80 becomes 64.
    EXPECT_EQ(wide.value(), 64);
}
