#include "fake_reader_session.h"
#include "features/reader/screen/surfaces/reader_screen_surfaces.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct SurfacesFixture {
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    std::optional<DisplayedTextPipeline::Result> displayed;
    ReaderTextRules rules;
    ReaderPrefs prefs;
    BookLinkScope links;
    QObject screen;
    bool open = true;
    double progress = 0;
    int paragraph = 0;
    QList<int> opened;
    QStringList snacks;
    ReaderScreenSurfaces surfaces{
        {.session = [this]() -> std::shared_ptr<ReaderScreenSession> { return session; },
         .state = [this]() -> const ReaderChapterState * { return session->state() ? &*session->state() : nullptr; },
         .mounted = [this] { return open; },
         .ended = [this] { return !open; },
         .familyKey = [] { return QStringLiteral("n1"); },
         .displayed = [this]() -> const DisplayedTextPipeline::Result * { return displayed ? &*displayed : nullptr; },
         .rules = [this]() -> const ReaderTextRules & { return rules; },
         .prefs = [this]() -> const ReaderPrefs & { return prefs; },
         .screen = [this] { return &screen; },
         .bookLinks = [this] { return &links; },
         .setProgress = [this](double fraction) { progress = fraction; },
         .setVisibleParagraph =
             [this](int index) {
                 if (index == paragraph)
                     return false;
                 paragraph = index;
                 return true;
             },
         .openChapter = [this](int idx) { opened.append(idx); },
         .readFromParagraph = [](int, int) {},
         .editSpeechRule = [](const QString &) {},
         .snack = [this](const QString &text) { snacks.append(text); }}};

    // The shown text as the screen's pipeline leaves it: the loaded chapter, translated or not.
    void show(bool translated)
    {
        displayed = DisplayedTextPipeline::Result{};
        displayed->viewed = *session->state();
        displayed->displayedContent = session->state()->content;
        displayed->showingTranslation = translated;
    }
};

} // namespace

// Built alone, without a screen: the place to bring on screen stays within the chapter and is cleared once
// shown; under a translation no highlight is added (a snack says why), no place is offered and no chapter the
// continuous reader scrolls into becomes the shown one; the surfaces' reports reach the reader state and the
// reading place listeners; typography and background follow the preferences.
TEST(ReaderScreenSurfacesTest, PlacesHighlightsAndReportsWithoutAScreen)
{
    SurfacesFixture f;
    EXPECT_EQ(f.surfaces.pendingHighlightOffset(), -1);
    f.session->showChapter(2);
    f.session->jumpToHighlight(2, 1 << 20, false);
    f.show(false);
    EXPECT_EQ(f.surfaces.pendingHighlightOffset(), f.session->state()->content.size());
    EXPECT_TRUE(f.surfaces.mayAddHighlight());
    f.surfaces.pendingHighlightShown();
    EXPECT_EQ(f.session->pendingCleared, 1);
    EXPECT_EQ(f.surfaces.pendingHighlightOffset(), -1);
    EXPECT_EQ(f.surfaces.bookLinks(), &f.links);

    HighlightLocal kept;
    kept.id = 7;
    f.surfaces.keepHighlights(3, {kept});
    f.surfaces.continuousActiveChapter(3, "Three", "Text three", true);
    ASSERT_EQ(f.session->activeChapters.size(), 1);
    EXPECT_EQ(f.session->activeChapters.first().second.highlights.size(), 1);

    f.session->jumpToHighlight(2, 4, false);
    f.show(true);
    EXPECT_EQ(f.surfaces.pendingHighlightOffset(), -1);
    EXPECT_FALSE(f.surfaces.mayAddHighlight());
    EXPECT_EQ(f.snacks.size(), 1);
    f.surfaces.continuousActiveChapter(4, "Four", "Text four", true);
    EXPECT_EQ(f.session->activeChapters.size(), 1);

    QList<std::tuple<QString, int, int>> places;
    QObject listener;
    QObject::connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::readingPlaceChanged, &listener,
                     [&places](const QString &key, int chapter, int paragraph) { places.append({key, chapter, paragraph}); });
    f.surfaces.setProgress(0.4);
    EXPECT_EQ(f.progress, 0.4);
    EXPECT_EQ(f.session->saved, (std::pair<int, double>{2, 0.4}));
    f.surfaces.setVisibleParagraph(5);
    f.surfaces.setVisibleParagraph(5);
    EXPECT_EQ(places, (QList<std::tuple<QString, int, int>>{{"n1", 2, 5}}));
    f.surfaces.openChapterFromSurface(6);
    EXPECT_EQ(f.opened, QList<int>{6});

    f.prefs.fontSize = 23;
    f.prefs.bgImage = QStringLiteral("preset:paper");
    EXPECT_EQ(f.surfaces.typography().value("fontSize").toDouble(), 23);
    EXPECT_EQ(f.surfaces.background().value("kind").toString(), "preset");
    EXPECT_EQ(f.surfaces.background().value("presetId").toString(), "paper");

    f.open = false;
    f.session->jumpToHighlight(2, 4, false);
    f.surfaces.pendingHighlightShown();
    f.surfaces.continuousPrefetch(9);
    EXPECT_EQ(f.session->pendingCleared, 1);
    EXPECT_TRUE(f.session->prefetches.isEmpty());
}
