#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/layout/pagination.h"
#include "features/reader/layout/paragraph_layout.h"
#include "features/reader/layout/text_style.h"
#include "core/platform/signal_wait.h"
#include "features/reader/surfaces/curl/chapter_curl.h"
#include "features/reader/surfaces/curl/page_curl.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/reader/surfaces/settings/surface_settings.h"
#include "core/theme/theme_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "reader_fonts.h"
#include "support/wait_until.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {
QString chapter(int paragraphs)
{
    QStringList p;
    for (int i = 0; i < paragraphs; ++i)
        p << QStringLiteral("Paragraph %1 of the river story, with enough words to fill a line or two of a page.").arg(i);
    return p.join(QLatin1Char('\n'));
}

bool waitLaidOut(PaginatedReaderModel &m)
{
    return waitUntil([&] { return m.laidOut(); });
}

// A model of the 200-paragraph chapter laid out at that size; none when the layout never ends.
std::unique_ptr<PaginatedReaderModel> laidOutChapter(QSizeF size)
{
    loadReaderTestFonts();
    auto m = std::make_unique<PaginatedReaderModel>();
    m->setContent(chapter(200));
    m->setViewSize(size);
    return waitLaidOut(*m) ? std::move(m) : nullptr;
}
} // namespace

TEST(PaginatedReaderModel, OpensAtSavedFractionKeepsItsPlaceAndIgnoresColours)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    m.setProperty("savedScrollPercent", 0.5);
    m.setContent(chapter(200));
    m.setViewSize(QSizeF(420, 820));
    ASSERT_TRUE(waitLaidOut(m));
    const int contentPages = int(m.pages().size()) - 1;
    EXPECT_EQ(m.currentSheet(), m.sheetOfPage(int(std::lround(0.5 * contentPages))));

    m.setCurrentSheet(10);
    const int firstOnSheet = *m.pageAnchor();
    const int runs = m.layoutRuns();
    m.setProperty("textColor", QColor(Qt::red));
    QTest::qWait(20);
    EXPECT_EQ(m.layoutRuns(), runs) << "a colour change starts no layout run";

    m.setFontSize(24);
    ASSERT_TRUE(waitLaidOut(m));
    const ReaderPage &shown = m.pages().at(m.sheetOfPage(m.currentSheet()) == m.currentSheet()
                                               ? (m.currentSheet() - 1) * m.columns() + 1 : 0);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE(shown.first().start, firstOnSheet);
    EXPECT_GT(shown.last().end, firstOnSheet) << "the first paragraph of sheet 10 is still shown";

    m.jumpToPercent(1.0);
    EXPECT_EQ(m.currentSheet(), m.sheetCount() - 1);
    m.jumpToPercent(0);
    EXPECT_EQ(m.currentSheet(), 0);
}

// Speech started from the page begins in the paragraph the shown sheet starts in: the title sheet is the first
// paragraph, a later sheet the one holding its first line.
TEST(PaginatedReaderModel, TheShownParagraphIsTheOneTheSheetBeginsIn)
{
    const std::unique_ptr<PaginatedReaderModel> laidOut = laidOutChapter(QSizeF(420, 820));
    ASSERT_TRUE(laidOut);
    PaginatedReaderModel &m = *laidOut;
    m.setCurrentSheet(0);
    EXPECT_EQ(m.shownParagraph(), 0);
    m.setCurrentSheet(10);
    const int paragraph = m.shownParagraph();
    EXPECT_GT(paragraph, 10) << "a sheet far in holds a later paragraph";
    const int anchor = *m.pageAnchor();
    EXPECT_EQ(chapter(200).left(anchor).count(QLatin1Char('\n')), paragraph) << "the paragraph holding the sheet's first line";
}

// The stored alignment is "justify" or the start of the line; any other value (a row written elsewhere) is the
// start too, as the settings sheet shows it.
TEST(PaginatedReaderModel, OnlyJustifyLeavesTheStartOfTheLine)
{
    for (const char *key : {"left", "right", "center", "", "start"})
        EXPECT_EQ(readerTextAlignFromKey(QLatin1String(key)), ParagraphAlign::left) << key;
    EXPECT_EQ(readerTextAlignFromKey(QStringLiteral("justify")), ParagraphAlign::justify);
}

TEST(PaginatedReaderModel, ResizingStopsOldRuns)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    m.setContent(chapter(600));
    m.setViewSize(QSizeF(420, 820));
    QTest::qWait(1); // the first run starts and yields
    m.setViewSize(QSizeF(1200, 820));
    ASSERT_TRUE(waitLaidOut(m));
    EXPECT_EQ(m.columns(), 2);
    EXPECT_EQ(m.sheetCount(), (int(m.pages().size()) - 1 + 1) / 2 + 1);
}

TEST(PaginatedReaderModel, AResizeKeepsTheSameShareOfTheChapter)
{
    const std::unique_ptr<PaginatedReaderModel> laidOut = laidOutChapter(QSizeF(1200, 820));
    ASSERT_TRUE(laidOut);
    PaginatedReaderModel &m = *laidOut;
    ASSERT_EQ(m.columns(), 2);
    m.setCurrentSheet(m.sheetCount() * 3 / 4);
    const double before = m.progress();
    ASSERT_GT(before, 0.5);

    // From a spread to one column: the old pages stand until the new layout lands, then the same share shows.
    m.setViewSize(QSizeF(700, 820));
    ASSERT_TRUE(waitUntil([&] { return m.columns() == 1; }));
    const int contentPages = int(m.pages().size()) - 1;
    EXPECT_EQ(m.currentSheet(), m.sheetOfPage(std::clamp(int(std::lround(before * contentPages)), 1, contentPages)));
    EXPECT_NEAR(m.progress(), before, 2.0 / contentPages);
}

TEST(PaginatedReaderModel, PagesTakeTheMarginsInsetsAndTextWidth)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    m.setContent(chapter(40));
    m.setViewSize(QSizeF(1400, 820));
    ReaderPrefs prefs;
    prefs.spreadMode = QStringLiteral("one");
    // Each preset's own vertical inset and text width cap, the cap centring the column in a wide window.
    struct Case {
        const char *margin;
        double top, width;
    };
    for (const Case c : {Case{"narrow", 24, 800}, Case{"normal", 28, 720}, Case{"wide", 32, 640}}) {
        prefs.margin = QString::fromLatin1(c.margin);
        m.applyPrefs(prefs);
        ASSERT_TRUE(waitUntil([&] { return m.laidOut() && m.textWidth() == c.width; })) << c.margin << " " << m.textWidth();
        EXPECT_EQ(m.padTop(), c.top) << c.margin;
        EXPECT_EQ(m.padLeft(), (1400 - c.width) / 2) << c.margin;
    }
}

// The reader theme's styles reach the drawing: translation lines at 0.94 of the body in the theme's secondary
// colour, a line and its translation at 0.35 of the paragraph spacing, and every alignment but "justify" at the
// start of the line.
TEST(PaginatedReaderModel, TranslationLinesPairsAndAlignmentFollowTheReaderTheme)
{
    ReaderPrefs prefs;
    prefs.theme = QStringLiteral("light");
    prefs.paragraphSpacing = QStringLiteral("normal");
    const QColor secondary = ReaderTheme::colorsForPrefs(prefs).textSecondary;
    ASSERT_NE(secondary, ReaderTheme::colorsForPrefs(prefs).text);
    struct Case {
        const char *stored, *shown;
    };
    for (const Case c : {Case{"left", "left"}, Case{"justify", "justify"}, Case{"right", "left"}, Case{"center", "left"},
                         Case{"", "left"}}) {
        prefs.textAlign = QString::fromLatin1(c.stored);
        EXPECT_EQ(surfaceSettingsFor(prefs).textAlign, QString::fromLatin1(c.shown)) << c.stored;
    }

    PaginatedReaderModel m;
    m.applyPrefs(prefs);
    EXPECT_DOUBLE_EQ(m.property("pairSpacing").toDouble(), 16 * 0.35);
    EXPECT_DOUBLE_EQ(m.property("translationScale").toDouble(), 0.94);
    EXPECT_EQ(m.property("translationColor").value<QColor>(), secondary);

    const PageStyles styles = pageStylesFor("Newsreader", 20, 1.75, true, Qt::black, ParagraphAlign::left,
                                            Qt::LeftToRight, 0.94, secondary);
    EXPECT_DOUBLE_EQ(styles.translation.fontSize, 18.8);
    EXPECT_EQ(styles.translation.color, secondary);
    EXPECT_EQ(styles.translationQuote.color, secondary);
    EXPECT_TRUE(styles.translationQuote.italic);
    EXPECT_EQ(styles.body.color, QColor(Qt::black));
}

TEST(PaginatedReaderModel, TheSpreadFoldFollowsTheTheme)
{
    PaginatedReaderModel m;
    ReaderPrefs prefs;
    struct Case {
        const char *theme, *fold;
    };
    // A black shadow on a dark page, a rule on e-ink, a shadow in the text colour otherwise.
    for (const Case c : {Case{"sepia", "shade"}, Case{"light", "shade"}, Case{"dark", "dark"}, Case{"eink", "eink"}}) {
        prefs.theme = QString::fromLatin1(c.theme);
        m.applyPrefs(prefs);
        EXPECT_EQ(m.property("gutterStyle").toString(), QString::fromLatin1(c.fold)) << c.theme;
    }
    EXPECT_EQ(m.property("dividerColor").value<QColor>(), ReaderTheme::colorsFor(QStringLiteral("eink")).divider);
}

TEST(ReaderParagraph, LinksAreCheckedAndMeasuredHeightIsPainted)
{
    EXPECT_EQ(classifyReaderLink("https://a.b/c"), ReaderLinkKind::web);
    QString normalized;
    EXPECT_EQ(classifyReaderLink("www.a.b", &normalized), ReaderLinkKind::web);
    EXPECT_EQ(normalized, "https://www.a.b");
    EXPECT_EQ(classifyReaderLink("quillnest://novel/1"), ReaderLinkKind::appLink);
    EXPECT_EQ(classifyReaderLink("javascript:alert(1)"), ReaderLinkKind::refused);

    loadReaderTestFonts();
    ReaderParagraphItem item;
    item.setWidth(300);
    item.setText(QStringLiteral("see https://a.b/c. and the rest of a sentence that wraps onto more lines here"));
    const PageStyles styles = pageStylesFor("Newsreader", 20, 1.75, true, Qt::black, ParagraphAlign::left,
                                            Qt::LeftToRight);
    ParagraphSlice slice;
    slice.text = item.text();
    EXPECT_DOUBLE_EQ(item.layoutHeight(), ParagraphLayout(paragraphSpecFor(slice, styles, 300, 0)).height());
    const auto runs = item.currentSpec().runs;
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(slice.text.mid(runs[0].start, runs[0].end - runs[0].start), "https://a.b/c");

    ReaderSelectionRegistry registry;
    item.setProperty("registry", QVariant::fromValue(&registry));
    item.select(0, 3);
    ASSERT_TRUE(registry.entryFor(0, 0));
    EXPECT_EQ(registry.selectedText(), "see");
    item.select(2, 2);
    EXPECT_TRUE(registry.isEmpty());

    // Highlights are clipped to the paragraph and drawn in their colour; a key that names no colour is not drawn.
    item.setProperty("sliceStart", 100);
    item.setProperty("highlights", QVariantList{QVariantMap{{"start", 90}, {"end", 103}, {"color", "gold"}},
                                                QVariantMap{{"start", 104}, {"end", 110}, {"color", "plum-ish"}},
                                                QVariantMap{{"start", 120}, {"end", 130}, {"color", "#607FB77E"}}});
    QList<std::pair<int, int>> ranges;
    QList<QRgb> colors;
    for (const auto &run : item.currentSpec().runs)
        if (!run.link) {
            ranges << std::pair{run.start, run.end};
            colors << run.highlight.rgba();
        }
    EXPECT_EQ(ranges, (QList<std::pair<int, int>>{{0, 3}, {20, 30}}));
    EXPECT_EQ(colors, (QList<QRgb>{0x60D4A574u, 0x607FB77Eu}));
}

TEST(PaginatedReaderModel, TakesTheReaderSettingsAndRecoloursWithoutALayoutRun)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    m.setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"fontSize", 19.0}, {"fontFamily", "newsreader"}});
    m.setContent(chapter(60));
    m.setViewSize(QSizeF(420, 820));
    ASSERT_TRUE(waitLaidOut(m));
    EXPECT_EQ(m.property("fontFamily").toString(), QStringLiteral("Newsreader"));
    EXPECT_DOUBLE_EQ(m.property("fontSize").toDouble(), 19);
    const QColor sepiaPaper = m.property("paperColor").value<QColor>();

    // The pages QML reads are built once per change, not on every read.
    const QVariantList a = m.pagesForView();
    const QVariantList b = m.pagesForView();
    EXPECT_EQ(a.constData(), b.constData());

    const int runs = m.layoutRuns();
    m.setProperty("prefs", QVariantMap{{"theme", "dark"}, {"fontSize", 19.0}, {"fontFamily", "newsreader"}});
    QTest::qWait(20);
    EXPECT_EQ(m.layoutRuns(), runs) << "a theme change only recolours";
    EXPECT_NE(m.property("paperColor").value<QColor>(), sepiaPaper);

    m.setProperty("prefs", QVariantMap{{"theme", "dark"}, {"fontSize", 23.0}, {"fontFamily", "lora"},
                                       {"pageTurnStyle", "fade"}});
    ASSERT_TRUE(waitUntil([&] { return m.layoutRuns() > runs && m.laidOut(); }));
    EXPECT_EQ(m.property("fontFamily").toString(), QStringLiteral("Lora"));
    EXPECT_EQ(m.property("turnStyle").toString(), QStringLiteral("fade"));
    EXPECT_NE(m.pagesForView().constData(), a.constData());
}

// A custom theme reaches the pages: the record the screen publishes carries the themes list and the selected id.
TEST(PaginatedReaderModel, PagesTakeTheSelectedCustomThemesColours)
{
    ReaderPrefs prefs;
    prefs.theme = QStringLiteral("custom");
    prefs.customThemes = {CustomReaderTheme{"ct_1", "Moss", 0xFF3A5F0B, 0xFFE7E0D4, 0xFFD4A574}};
    prefs.selectedCustomThemeId = QStringLiteral("ct_1");
    PaginatedReaderModel m;
    m.setProperty("prefs", prefs.toVariantMap());
    EXPECT_EQ(m.property("paperColor").value<QColor>(), QColor::fromRgba(0xFF3A5F0B));
    EXPECT_EQ(m.property("textColor").value<QColor>(), QColor::fromRgba(0xFFE7E0D4));
}

TEST(PaginatedReaderModel, SpeechTurnsToTheSpokenSheetUntilTheReaderTurnsAway)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    SpeechPosition speech;
    m.setSpeech(&speech);
    m.setContent(chapter(120));
    m.setViewSize(QSizeF(420, 820));
    ASSERT_TRUE(waitLaidOut(m));
    // The view turns where the model asks (as the sheet pager does).
    QSignalSpy turns(&m, &PaginatedReaderModel::speechTurnRequested);
    QObject::connect(&m, &PaginatedReaderModel::speechTurnRequested, &m, [&](int sheet) { m.setCurrentSheet(sheet); });
    m.setCurrentSheet(1);

    const QList<ParagraphSlice> slices = sliceParagraphs(chapter(120));
    speech.set(true, 0, 40);
    ASSERT_TRUE(waitUntil([&] { return !turns.isEmpty(); }));
    const int spokenSheet = turns.last().at(0).toInt();
    EXPECT_EQ(m.currentSheet(), spokenSheet);
    EXPECT_EQ(m.spokenPillDirection(), 0);

    // The spoken word moving on within the same sheet turns nothing.
    speech.set(true, 0, 40, slices[40].start + 5, slices[40].start + 9);
    QTest::qWait(20);
    settleUntil([&] { return turns.size() == 1; });
    EXPECT_EQ(turns.size(), 1);

    // The reader turns back two sheets: detached, the pill points forward, and speech no longer turns.
    m.setCurrentSheet(spokenSheet - 2);
    EXPECT_EQ(m.spokenPillDirection(), 1);
    speech.set(true, 0, 41);
    QTest::qWait(20);
    settleUntil([&] { return turns.size() == 1; });
    EXPECT_EQ(turns.size(), 1);
    EXPECT_EQ(m.currentSheet(), spokenSheet - 2);

    m.jumpToSpoken();
    EXPECT_EQ(turns.size(), 2);
    EXPECT_EQ(m.spokenPillDirection(), 0);
    EXPECT_FALSE(m.detachedFromSpeech());

    // Tap to jump: another paragraph restarts speech there; the spoken one is an ordinary tap.
    QSignalSpy readFrom(&m, &PaginatedReaderModel::readFromParagraph);
    m.setProperty("ttsTapToJump", true);
    EXPECT_FALSE(m.tapToJump(slices[41].start));
    EXPECT_TRUE(m.tapToJump(slices[43].start));
    ASSERT_EQ(readFrom.size(), 1);
    EXPECT_EQ(readFrom.last().at(1).toInt(), 43);
}

// A new layout seeks the spoken paragraph only while speech plays: paused speech leaves the reader at its place.
TEST(PaginatedReaderModel, ALayoutTakesTheSpokenSheetOnlyWhileSpeechPlays)
{
    loadReaderTestFonts();
    for (const bool paused : {false, true}) {
        PaginatedReaderModel m;
        SpeechPosition speech;
        speech.set(true, 0, 100);
        speech.setPaused(paused);
        m.setSpeech(&speech);
        m.setContent(chapter(120));
        m.setViewSize(QSizeF(420, 820));
        ASSERT_TRUE(waitLaidOut(m));
        // Paragraph 100 of 120 lies far into the chapter; a chapter opened without a place opens at its start.
        if (paused)
            EXPECT_LE(m.currentSheet(), 1) << "paused speech moved the opening";
        else
            EXPECT_GT(m.currentSheet(), m.sheetCount() / 2);
    }
}

// A bilingual chapter: speech reads a line and its translation as one paragraph, so both are marked as spoken and a
// tap on the translation of the spoken line is an ordinary tap.
TEST(PaginatedReaderModel, TheTranslationOfTheSpokenLineIsSpokenToo)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    SpeechPosition speech;
    m.setSpeech(&speech);
    const QString t(QChar(0x2063));
    const QString content = QStringList{"The first line.", t + "Die erste Zeile.", "The second line.", t + "Die zweite."}
                                .join(QLatin1Char('\n'));
    m.setContent(content);
    m.setViewSize(QSizeF(420, 820));
    ASSERT_TRUE(waitLaidOut(m));
    const QList<ParagraphSlice> slices = sliceParagraphs(content);
    speech.set(true, 0, 2);
    const QVariantMap marks = m.speechMarks();
    EXPECT_EQ(marks.value("start").toInt(), slices[2].start);
    EXPECT_EQ(marks.value("end").toInt(), slices[3].end) << "the translation line is inside the spoken range";
    m.setProperty("ttsTapToJump", true);
    EXPECT_FALSE(m.tapToJump(slices[3].start));
    EXPECT_TRUE(m.tapToJump(slices[1].start));
}

namespace {
// A paginated reader in a window, laid out and showing sheet 2.
struct ReaderWindow {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    PaginatedReaderModel *m = nullptr;

    // staged: the reader body inside the chapter curl stage, as the reader screen builds it.
    bool open(int width = 420, bool staged = false)
    {
        loadReaderTestFonts();
        registerThemeQml();
        registerComponentsQml(); // the selection overlay's tooltips
        registerL10nQml();
        registerReaderSurfacesQml();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        const QByteArray reader = R"(
                PaginatedReader { id: reader; anchors.fill: parent; model: model; handoff: handoff })";
        component.setData(R"(
            import QtQuick
            import Velmora.Reader.Surfaces
            Window {
                width: 420; height: 820; visible: true
                property alias model: model
                property alias reader: reader
                property alias handoff: handoff
                PaginatedReaderModel { id: model; chapterTitle: "A"; chapterCount: 3 }
                ChapterCurlHandoff { id: handoff })"
                              + (staged ? R"(
                ChapterCurlStage {
                    anchors.fill: parent; handoff: handoff; chapterIdx: model.chapterIdx)" + reader + R"(
                })"
                                        : reader)
                              + "\n            }",
                          QUrl(QStringLiteral("qrc:/test/Reader.qml")));
        root.reset(component.create());
        if (!root)
            return false;
        window = qobject_cast<QQuickWindow *>(root.get());
        window->setWidth(width);
        m = root->property("model").value<PaginatedReaderModel *>();
        m->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"pageTurnStyle", "curl"}});
        m->setContent(chapter(60));
        m->setViewSize(QSizeF(width, 820));
        if (!QTest::qWaitForWindowExposed(window, kPatienceMs) || !waitLaidOut(*m))
            return false;
        m->setCurrentSheet(2);
        QTest::qWait(400); // the pager settles on the sheet
        return true;
    }
};

void collectParagraphs(QQuickItem *item, QList<ReaderParagraphItem *> &out)
{
    if (auto *p = qobject_cast<ReaderParagraphItem *>(item); p && p->isVisible())
        out << p;
    for (QQuickItem *child : item->childItems())
        collectParagraphs(child, out);
}
} // namespace

// The running header of a page names the chapter in the reader's language, the title in capitals.
TEST(PaginatedReaderView, TheRunningHeaderNamesTheChapterInTheReadersLanguage)
{
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    r.m->setProperty("showPageHeader", true);
    const auto headers = [&] {
        QStringList out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("pageRunningHeader") && item->isVisible())
                out << item->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(r.window->contentItem());
        return out;
    };
    EXPECT_TRUE(waitUntil([&] { return !headers().isEmpty(); }));
    for (const QString &header : headers())
        EXPECT_EQ(header, QStringLiteral("KAP. 1  ·  A"));
    CurrentLocalizations::instance().setChosenLanguage(QString());
}

// A selection stays with its page: turning away hides it, coming back shows it again; pages laid out anew
// forget it.
TEST(PaginatedReaderView, ASelectionSurvivesTurningAwayAndBack)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    auto *registry = r.root->property("reader").value<QObject *>()->property("registry").value<ReaderSelectionRegistry *>();
    ASSERT_TRUE(registry);
    const auto paragraphOnSheet = [&]() -> ReaderParagraphItem * {
        QList<ReaderParagraphItem *> shown;
        collectParagraphs(r.window->contentItem(), shown);
        for (ReaderParagraphItem *p : shown) {
            const QPointF c = p->mapToScene(QPointF(p->width() / 2, p->height() / 2));
            if (c.x() > 0 && c.x() < 420 && c.y() > 60 && c.y() < 760)
                return p;
        }
        return nullptr;
    };
    ReaderParagraphItem *first = paragraphOnSheet();
    ASSERT_TRUE(first);
    const int sliceStart = first->property("sliceStart").toInt();
    first->select(0, 9);
    const QString selected = registry->selectedText();
    ASSERT_EQ(selected.size(), 9);

    r.m->setCurrentSheet(4);
    QTest::qWait(400);
    EXPECT_TRUE(registry->isEmpty()) << "the shown sheet has no selection";
    r.m->setCurrentSheet(2);
    QTest::qWait(400);
    EXPECT_EQ(registry->selectedText(), selected);
    ReaderParagraphItem *again = paragraphOnSheet();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->property("sliceStart").toInt(), sliceStart);
    EXPECT_EQ(again->selectionStart(), 0) << "the paragraph shows it again";

    // New pages (another width) start without kept selections.
    r.m->setCurrentSheet(3);
    QTest::qWait(400);
    r.m->setViewSize(QSizeF(400, 820));
    ASSERT_TRUE(waitUntil([&] { return r.m->laidOut(); }));
    r.m->setCurrentSheet(2);
    QTest::qWait(400);
    EXPECT_TRUE(registry->isEmpty());
}

TEST(PaginatedReaderView, ATapOnAnotherParagraphRestartsSpeechThereAndIsNoBarTap)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    QList<ReaderParagraphItem *> shown;
    collectParagraphs(r.window->contentItem(), shown);
    QList<ReaderParagraphItem *> onScreen;
    for (ReaderParagraphItem *p : shown) {
        const QPointF c = p->mapToScene(QPointF(p->width() / 2, p->height() / 2));
        if (c.x() > 0 && c.x() < 420 && c.y() > 60 && c.y() < 760)
            onScreen << p;
    }
    ASSERT_GE(onScreen.size(), 2);
    const QList<ParagraphSlice> slices = sliceParagraphs(chapter(60));
    auto paragraphOf = [&](ReaderParagraphItem *p) {
        for (int i = 0; i < slices.size(); ++i)
            if (slices[i].start == p->property("sliceStart").toInt())
                return i;
        return -1;
    };
    SpeechPosition speech;
    r.m->setSpeech(&speech);
    r.m->setProperty("ttsTapToJump", true);
    speech.set(true, 0, paragraphOf(onScreen[0]));
    QTest::qWait(30);
    QSignalSpy readFrom(r.m, &PaginatedReaderModel::readFromParagraph);
    QSignalSpy bars(r.root->property("reader").value<QQuickItem *>(), SIGNAL(toolbarToggleRequested()));

    const QPointF target = onScreen[1]->mapToScene(QPointF(onScreen[1]->width() / 2, 5));
    QTest::mouseClick(r.window, Qt::LeftButton, {}, QPoint(210, int(target.y())));
    ASSERT_EQ(readFrom.size(), 1);
    EXPECT_EQ(readFrom.last().at(1).toInt(), paragraphOf(onScreen[1]));
    EXPECT_TRUE(bars.isEmpty()) << "the tap was used by speech";

    // A tap on the paragraph being spoken is an ordinary tap.
    QTest::qWait(350);
    const QPointF spoken = onScreen[0]->mapToScene(QPointF(onScreen[0]->width() / 2, 5));
    QTest::mouseClick(r.window, Qt::LeftButton, {}, QPoint(210, int(spoken.y())));
    EXPECT_EQ(readFrom.size(), 1);
    EXPECT_EQ(bars.size(), 1);
}

TEST(PaginatedReaderView, ALeftwardCurlDragTurnsTheSheet)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    QQuickWindow *window = r.window;
    PaginatedReaderModel *m = r.m;
    const std::unique_ptr<QObject> &root = r.root;

    auto *curl = root->property("reader").value<QQuickItem *>()->property("curl").value<PageCurl *>();
    ASSERT_NE(curl, nullptr);
    // From the page's right margin: a mouse drag that starts on the text selects it instead.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(416, 600));
    for (int x = 396; x >= 150; x -= 20) {
        QTest::mouseMove(window, QPoint(x, 600), 8);
    }
    EXPECT_TRUE(curl->active()) << "the leaf follows the finger";
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(140, 600), 8);
    EXPECT_TRUE(waitUntil([&] { return m->currentSheet() == 3 && !curl->active(); }))
        << "sheet " << m->currentSheet();
}

// In a spread the turning leaf's back is the next sheet's left page, drawn from the sheet laid out beneath; the
// finished turn lands on its sheet without the pager sliding there again, and takes its sheet-sized pictures with it.
TEST(PaginatedReaderView, ASpreadCurlShowsTheNextSheetOnTheBackAndSettlesInPlace)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open(1400));
    ASSERT_EQ(r.m->columns(), 2);
    auto *reader = r.root->property("reader").value<QQuickItem *>();
    auto *curl = reader->property("curl").value<PageCurl *>();
    ASSERT_NE(curl, nullptr);
    const auto pageColumns = [&] {
        int count = 0;
        std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
            count += QByteArray(item->metaObject()->className()).startsWith("ReaderPageColumn") ? 1 : 0;
            for (QQuickItem *child : item->childItems())
                visit(child);
        };
        visit(r.window->contentItem());
        return count;
    };
    const int columnsBuilt = pageColumns();
    ASSERT_GT(columnsBuilt, 0);
    QTest::mousePress(r.window, Qt::LeftButton, {}, QPoint(1340, 600));
    for (int x = 1320; x >= 900; x -= 30)
        QTest::mouseMove(r.window, QPoint(x, 600), 8);
    ASSERT_TRUE(curl->active());
    ASSERT_EQ(curl->turnSheet(), 2);
    // The sheet beneath is the pager's own, built already: no copy of its pages is laid out for the turn.
    EXPECT_EQ(pageColumns(), columnsBuilt);
    // The pictures of the sheets in a turn: the turning one and the one beneath it.
    const auto pictures = [&] {
        int count = 0;
        std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
            count += item->inherits("QQuickShaderEffectSource") ? 1 : 0;
            for (QQuickItem *child : item->childItems())
                visit(child);
        };
        visit(r.window->contentItem());
        return count;
    };
    EXPECT_EQ(pictures(), 2);

    QList<QQuickItem *> turning;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->property("turning").toBool() && item->property("sheetIndex").isValid())
            turning << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(r.window->contentItem());
    ASSERT_EQ(turning.size(), 1);
    auto *back = qvariant_cast<QObject *>(turning.first()->property("backSheet"));
    ASSERT_NE(back, nullptr) << "the leaf has a back page";
    auto *backItem = qvariant_cast<QQuickItem *>(back->property("sourceItem"));
    ASSERT_NE(backItem, nullptr);
    EXPECT_EQ(backItem->property("sheetIndex").toInt(), 3);

    QTest::mouseRelease(r.window, Qt::LeftButton, {}, QPoint(880, 600), 8);
    ASSERT_TRUE(waitUntil([&] { return bool(!curl->active()); }));
    EXPECT_EQ(r.m->currentSheet(), 3);
    EXPECT_EQ(pictures(), 0) << "a settled turn keeps no sheet-sized picture";
    // The pager stands on the settled sheet at once and stays there.
    QList<QQuickItem *> views;
    std::function<void(QQuickItem *)> findPager = [&](QQuickItem *item) {
        if (item->inherits("QQuickListView"))
            views << item;
        for (QQuickItem *child : item->childItems())
            findPager(child);
    };
    findPager(reader);
    ASSERT_EQ(views.size(), 1);
    const double settledX = views.first()->property("contentX").toDouble();
    EXPECT_NEAR(settledX, 3 * 1400.0, 1.0);
    QTest::qWait(250);
    settleUntil([&] { return qAbs((views.first()->property("contentX").toDouble()) - (settledX)) <= 0.5; });
    EXPECT_NEAR(views.first()->property("contentX").toDouble(), settledX, 0.5);
}

TEST(PaginatedReaderView, ASecondFingerStartsATwoFingerGestureThatHoldsItsParagraphThroughAResize)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    auto *reader = r.root->property("reader").value<QQuickItem *>();
    QSignalSpy started(reader, SIGNAL(twoFingerStarted(double, double)));
    QSignalSpy ended(reader, SIGNAL(twoFingerEnded()));
    QSignalSpy bars(reader, SIGNAL(toolbarToggleRequested()));

    // A paragraph low on the shown page: the sheet's first paragraph is not it.
    QList<ReaderParagraphItem *> shown;
    collectParagraphs(r.window->contentItem(), shown);
    ReaderParagraphItem *low = nullptr;
    for (ReaderParagraphItem *p : shown) {
        const QPointF c = p->mapToScene(QPointF(p->width() / 2, p->height() / 2));
        if (c.x() > 0 && c.x() < 420 && c.y() > 600 && c.y() < 720)
            low = p;
    }
    ASSERT_NE(low, nullptr);
    const int lowStart = low->property("sliceStart").toInt();
    ASSERT_NE(lowStart, *r.m->pageAnchor());
    const QPoint mid = low->mapToScene(QPointF(low->width() / 2, low->height() / 2)).toPoint();

    // One touch device for the whole program, as Qt Test suggests, instead of one left behind per test.
    static QPointingDevice *const touch = QTest::createTouchDevice();
    QTest::touchEvent(r.window, touch).press(0, mid - QPoint(0, 30));
    QTest::touchEvent(r.window, touch).stationary(0).press(1, mid + QPoint(0, 30));
    ASSERT_EQ(started.size(), 1);
    EXPECT_NEAR(started.first().at(1).toDouble(), mid.y(), 3) << "the midpoint of the two fingers";
    EXPECT_TRUE(reader->property("pagerLocked").toBool());
    EXPECT_EQ(r.m->pinchAnchor(), lowStart);
    QTest::touchEvent(r.window, touch).release(0, mid - QPoint(0, 30)).stationary(1);
    EXPECT_TRUE(ended.isEmpty()) << "one finger is still down";
    QTest::touchEvent(r.window, touch).release(1, mid + QPoint(0, 30));
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(reader->property("pagerLocked").toBool());
    EXPECT_TRUE(bars.isEmpty()) << "the fingers made no tap";
    EXPECT_EQ(r.m->currentSheet(), 2) << "nothing turned";

    // A larger size (the pinch's live size) lays the chapter out again around the pinched paragraph.
    r.m->setPreviewFontSize(30);
    ASSERT_TRUE(waitLaidOut(*r.m));
    const QVariantList pages = r.m->sheetPages(r.m->currentSheet());
    bool onSheet = false;
    for (const QVariant &page : pages)
        for (const ParagraphSlice &s : r.m->pages().at(page.toInt()))
            onSheet = onSheet || (s.start <= lowStart && s.end > lowStart);
    EXPECT_TRUE(onSheet) << "the pinched paragraph stays on screen";
    EXPECT_EQ(r.m->pinchAnchor(), std::nullopt) << "used once";
    EXPECT_DOUBLE_EQ(r.m->fontSize(), 30);
    r.m->setPreviewFontSize(0);
    EXPECT_DOUBLE_EQ(r.m->fontSize(), 20) << "the setting again once the preview is cleared";
    ASSERT_TRUE(waitLaidOut(*r.m));

    // With two-finger gestures off the fingers still make no tap, but nothing else happens.
    r.m->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"pageTurnStyle", "curl"}, {"pinchFontSize", false}});
    QTest::qWait(400);
    QTest::touchEvent(r.window, touch).press(0, QPoint(210, 300));
    QTest::touchEvent(r.window, touch).stationary(0).press(1, QPoint(210, 400));
    EXPECT_EQ(started.size(), 1);
    EXPECT_FALSE(reader->property("pagerLocked").toBool());
    EXPECT_EQ(r.m->pinchAnchor(), std::nullopt);
    QTest::touchEvent(r.window, touch).release(0, QPoint(210, 300)).release(1, QPoint(210, 400));
    EXPECT_EQ(ended.size(), 1);
    QTest::qWait(50);
    EXPECT_TRUE(bars.isEmpty());
}

TEST(PaginatedReaderModel, TwoFingerGesturesSwitchedOffTakeNoAnchor)
{
    PaginatedReaderModel m;
    m.setPrefsMap({{"pinchFontSize", false}, {"twoFingerTapAction", "off"}, {"twoFingerSwipeAction", "off"}});
    EXPECT_FALSE(m.property("twoFingerGestures").toBool());
    m.setPinchAnchor(40);
    EXPECT_EQ(m.pinchAnchor(), std::nullopt);
    m.setPrefsMap({{"pinchFontSize", false}, {"twoFingerTapAction", "tts"}});
    m.setPinchAnchor(40);
    EXPECT_EQ(m.pinchAnchor(), 40);
    m.clearPinchAnchor();
    EXPECT_EQ(m.pinchAnchor(), std::nullopt);
}

// Turns that reach a chapter just entered, before its pages are in, wait for them and are then made in order from
// its first sheet: none leaves the chapter or is lost.
TEST(PaginatedReaderView, TurnsBeforeTheNewChapterIsLaidOutAreMadeOnceItIs)
{
    for (const char *style : {"slide", "curl"}) {
        SCOPED_TRACE(style);
        ReaderWindow r;
        ASSERT_TRUE(r.open());
        r.m->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"pageTurnStyle", QString::fromLatin1(style)}});
        auto *reader = r.root->property("reader").value<QQuickItem *>();
        QSignalSpy next(r.m, &PaginatedReaderModel::nextChapterRequested);
        QSignalSpy previous(r.m, &PaginatedReaderModel::previousChapterRequested);
        r.m->setChapterIdx(1);
        r.m->setContent(chapter(400));
        ASSERT_FALSE(r.m->laidOut());
        for (int i = 0; i < 6; ++i) // forward, forward, back, forward, forward, back
            QMetaObject::invokeMethod(reader, "turnPage", Q_ARG(QVariant, i % 3 != 2), Q_ARG(QVariant, 0));
        EXPECT_TRUE(r.m->turnsWaiting());
        ASSERT_TRUE(waitLaidOut(*r.m));
        ASSERT_TRUE(waitUntil([&] { return !r.m->turnsWaiting(); }));
        // The last turn has played (a curl takes its picture of the page on the way).
        auto *curl = reader->property("curl").value<PageCurl *>();
        ASSERT_TRUE(waitUntil([&] { return r.m->currentSheet() == 2 && !curl->active(); }));
        EXPECT_TRUE(next.isEmpty());
        EXPECT_TRUE(previous.isEmpty());
    }
}

// A turn past the last sheet asks for the next chapter once; the turns after it wait for that chapter's pages
// and go on from its title sheet. A move that ends elsewhere (a jump meanwhile) or is refused takes them along.
TEST(PaginatedReaderView, TurnsAfterAChapterEndWaitForTheNextChapter)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    r.m->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"pageTurnStyle", "slide"}});
    auto *reader = r.root->property("reader").value<QQuickItem *>();
    QSignalSpy next(r.m, &PaginatedReaderModel::nextChapterRequested);
    const auto turn = [&](bool forward) {
        QMetaObject::invokeMethod(reader, "turnPage", Q_ARG(QVariant, forward), Q_ARG(QVariant, 0));
    };
    const auto toLastSheet = [&] {
        r.m->setCurrentSheet(r.m->sheetCount() - 1);
        return waitUntil([&] { return r.m->currentSheet() == r.m->sheetCount() - 1; });
    };

    ASSERT_TRUE(toLastSheet());
    for (int i = 0; i < 4; ++i)
        turn(true);
    EXPECT_EQ(next.count(), 1);
    EXPECT_TRUE(r.m->turnsWaiting());
    r.m->setChapterIdx(1); // the next chapter arrives
    r.m->setContent(chapter(61));
    ASSERT_TRUE(waitUntil([&] { return r.m->laidOut() && !r.m->turnsWaiting(); }));
    EXPECT_EQ(r.m->currentSheet(), 3); // its title sheet, then three more
    EXPECT_EQ(next.count(), 1);

    // Meanwhile another chapter was opened: nothing is left to turn.
    ASSERT_TRUE(toLastSheet());
    turn(true);
    turn(true);
    ASSERT_EQ(next.count(), 2);
    r.m->setChapterIdx(0);
    r.m->setContent(chapter(62));
    ASSERT_TRUE(waitUntil([&] { return r.m->laidOut(); }));
    EXPECT_FALSE(r.m->turnsWaiting());
    EXPECT_EQ(r.m->currentSheet(), 0);

    // Refused: the turns held for it go, and the next turn is made at once.
    ASSERT_TRUE(toLastSheet());
    turn(true);
    turn(false);
    EXPECT_TRUE(r.m->turnsWaiting());
    r.m->cancelChapterMove();
    EXPECT_FALSE(r.m->turnsWaiting());
    turn(false);
    EXPECT_EQ(r.m->currentSheet(), r.m->sheetCount() - 2);
}

TEST(PaginatedReaderView, AForwardCurlOnTheLastSheetTurnsOntoTheNextChaptersTitleSheet)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    auto *handoff = r.root->property("handoff").value<ChapterCurlHandoff *>();
    auto *reader = r.root->property("reader").value<QQuickItem *>();
    auto *curl = reader->property("curl").value<PageCurl *>();
    r.m->setNextTitle(QStringLiteral("The Second Crossing"));
    r.m->setCurrentSheet(r.m->sheetCount() - 1);
    QTest::qWait(400);
    QSignalSpy next(r.m, &PaginatedReaderModel::nextChapterRequested);

    QTest::keyClick(r.window, Qt::Key_Right);
    EXPECT_TRUE(curl->active()) << "the leaf turns instead of the chapter simply changing";
    EXPECT_EQ(curl->turnSheet(), r.m->sheetCount() - 1);
    EXPECT_TRUE(next.isEmpty()) << "the chapter changes when the leaf has gone over";
    ASSERT_TRUE(waitUntil([&] { return !next.isEmpty(); }));
    EXPECT_EQ(next.size(), 1);
    ASSERT_TRUE(handoff->hasLeave()) << "the title sheet is handed over as a turn already played";
    EXPECT_TRUE(handoff->currentLeave()->alreadyTurned);
    EXPECT_TRUE(handoff->currentLeave()->forward);
    EXPECT_EQ(handoff->currentLeave()->chapterIdx, 0);
    EXPECT_FALSE(handoff->currentLeave()->image.isNull());
    // Once the hand-off lets it go, nothing holds the sheet-sized picture: not the grab it came from either,
    // which the script engine would keep until it next collects garbage.
    const QImage left = handoff->currentLeave()->image;
    handoff->clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(left.isDetached()) << "the title sheet's picture is still held elsewhere";

    // Without a next chapter the same key leaves the chapter directly (the host's request does nothing).
    r.m->cancelChapterMove(); // the host did not move: nothing waits
    r.m->setChapterCount(1);
    r.m->setCurrentSheet(r.m->sheetCount() - 1);
    QTest::keyClick(r.window, Qt::Key_Right);
    EXPECT_FALSE(curl->active());
    // The leave is asked for once the page's picture is taken, on the next frame.
    EXPECT_TRUE(waitUntil([&] { return next.size() == 2; }));
}

// Forward onto the next chapter's title sheet, staged: the sheet held over the reader goes once the next
// chapter's sheet is painted beneath it, and no picture of that sheet is taken for a curl that was played already.
TEST(PaginatedReaderView, TheHeldTitleSheetGoesWhenTheNextChapterIsInWithoutAPictureOfIt)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open(420, true));
    auto *handoff = r.root->property("handoff").value<ChapterCurlHandoff *>();
    QObject::connect(r.m, &PaginatedReaderModel::nextChapterRequested, r.m, [&] {
        r.m->setChapterIdx(1);
        r.m->setContent(chapter(61));
    });
    // An arrival would show as a change of its own between the leave and its end (the stage ends a hand-off
    // of a turn already played as soon as an arrival comes, within the same change).
    int changes = 0;
    QObject::connect(handoff, &ChapterCurlHandoff::changed, handoff, [&] { ++changes; });
    r.m->setCurrentSheet(r.m->sheetCount() - 1);
    QTest::qWait(400);

    QTest::keyClick(r.window, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return handoff->hasLeave(); })) << "the title sheet is handed over";
    EXPECT_TRUE(handoff->leaveAlreadyTurned());
    ASSERT_TRUE(waitUntil([&] { return !handoff->hasLeave(); }));
    EXPECT_EQ(r.m->property("chapterIdx").toInt(), 1);
    EXPECT_EQ(changes, 2) << "the arriving sheet was grabbed for a curl that had been played already";
}

// The reader inside the chapter curl stage, as the reader screen has it: a curl turn back past the chapter's
// first sheet leaves its page over the reader, and once the previous chapter is laid out beneath that page its
// shown sheet is handed over and the stage plays the curl between the two.
TEST(PaginatedReaderView, ACurlPastTheChaptersStartIsPlayedOntoTheArrivingChapter)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open(420, true));
    auto *handoff = r.root->property("handoff").value<ChapterCurlHandoff *>();
    auto *stage = r.root->findChild<ChapterCurlStageState *>();
    ASSERT_TRUE(stage);
    r.m->setChapterIdx(1);
    r.m->setCurrentSheet(0);
    ASSERT_TRUE(waitUntil([&] { return r.m->currentSheet() == 0; }));
    QObject::connect(r.m, &PaginatedReaderModel::previousChapterRequested, r.m, [&] {
        r.m->setChapterIdx(0);
        r.m->setContent(chapter(61));
    });
    bool curled = false;
    QObject::connect(stage, &ChapterCurlStageState::changed, stage, [&] { curled = curled || stage->curling(); });
    // Both sheets of the crossing are pictures already: each frame of the curl samples them as they are, and
    // no layer renders them again into sheet-sized textures of its own.
    int framesCurling = 0;
    int layers = 0;
    QObject::connect(r.window, &QQuickWindow::afterAnimating, stage, [&] {
        if (!stage->curling())
            return;
        ++framesCurling;
        const std::function<int(QQuickItem *)> count = [&](QQuickItem *item) {
            int n = QByteArray(item->metaObject()->className()).startsWith("QQuickShaderEffectSource") ? 1 : 0;
            for (QQuickItem *child : item->childItems())
                n += count(child);
            return n;
        };
        layers = std::max(layers, count(r.window->contentItem()));
    });

    QTest::keyClick(r.window, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return handoff->hasLeave(); })) << "the page left is handed over";
    EXPECT_EQ(handoff->currentLeave()->chapterIdx, 1);
    EXPECT_FALSE(handoff->currentLeave()->forward);
    ASSERT_TRUE(waitUntil([&] { return curled || !handoff->hasLeave(); }));
    EXPECT_TRUE(curled) << "the arriving chapter's sheet was handed over and curled onto, not timed out";
    EXPECT_TRUE(waitUntil([&] { return !handoff->hasLeave() && !stage->showing(); }));
    EXPECT_GT(framesCurling, 0);
    EXPECT_EQ(layers, 0) << "a layer was made of a picture the curl could sample directly";
}

TEST(PaginatedReaderModel, TheNextTitleIsLookedUpPerChapterAndLateAnswersAreDropped)
{
    PaginatedReaderModel m;
    m.setChapterCount(5);
    QList<int> asked;
    std::optional<QString> answer = QStringLiteral("Two");
    m.setChapterTitleLookup([&](int idx) -> QCoro::Task<std::optional<QString>> {
        asked << idx;
        co_return answer;
    });
    EXPECT_EQ(asked, QList<int>{1});
    EXPECT_EQ(m.nextTitle(), QStringLiteral("Two"));
    answer.reset();
    m.setChapterIdx(2);
    EXPECT_EQ(asked.last(), 3);
    EXPECT_EQ(m.nextTitle(), QString()) << "no stored title: an empty title sheet";
    m.setChapterIdx(4);
    EXPECT_EQ(asked.last(), 3) << "the last chapter has no next title to look up";

    // An answer arriving after the reader moved on is ignored.
    PaginatedReaderModel late;
    late.setChapterCount(5);
    QTimer gate;
    late.setChapterTitleLookup([&](int idx) -> QCoro::Task<std::optional<QString>> {
        gate.setSingleShot(true);
        gate.start(30);
        auto timeout = nextSignal(&gate, &QTimer::timeout);
        co_await timeout;
        co_return QStringLiteral("Title %1").arg(idx);
    });
    late.setChapterIdx(3);
    QTest::qWait(100);
    settleUntil([&] { return late.nextTitle() == QStringLiteral("Title 4"); });
    EXPECT_EQ(late.nextTitle(), QStringLiteral("Title 4"));
}

TEST(PaginatedReaderView, PagesPaintHighlightsSpeechMarksAndDimmingAsTheColumnDoes)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    QList<ReaderParagraphItem *> shown;
    collectParagraphs(r.window->contentItem(), shown);
    ASSERT_GE(shown.size(), 3);
    ReaderParagraphItem *first = shown[0];
    ReaderParagraphItem *second = shown[1];
    const int start = first->property("sliceStart").toInt();

    // A highlight over words 10..20 of the first paragraph on the sheet: painted there, in the page's offsets.
    r.m->setProperty("highlights", QVariantList{QVariantMap{{"id", 1}, {"start", start + 10}, {"end", start + 20},
                                                            {"color", "#ffe08a"}}});
    const ParagraphSpec spec = first->currentSpec();
    const auto run = std::find_if(spec.runs.begin(), spec.runs.end(), [](const ParagraphRun &x) { return x.highlight.isValid(); });
    ASSERT_NE(run, spec.runs.end());
    EXPECT_EQ(run->start, 10);
    EXPECT_EQ(run->end, 20);
    EXPECT_EQ(run->highlight, QColor("#ffe08a"));

    // Speech on the second paragraph: it is marked with its word, the others dimmed when the setting asks.
    const QList<ParagraphSlice> slices = sliceParagraphs(chapter(60));
    int spokenIdx = -1;
    for (int i = 0; i < slices.size(); ++i)
        if (slices[i].start == second->property("sliceStart").toInt())
            spokenIdx = i;
    ASSERT_GE(spokenIdx, 0);
    SpeechPosition speech;
    r.m->setSpeech(&speech);
    r.m->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"pageTurnStyle", "curl"}, {"ttsDimInactiveText", true}});
    speech.set(true, 0, spokenIdx, slices[spokenIdx].start + 4, slices[spokenIdx].start + 8);
    ASSERT_TRUE(waitUntil([&] { return bool(second->property("spoken").toBool()); }));
    EXPECT_EQ(second->property("spokenWordStart").toInt(), slices[spokenIdx].start + 4);
    EXPECT_FALSE(second->property("dimmed").toBool());
    EXPECT_FALSE(first->property("spoken").toBool());
    EXPECT_TRUE(first->property("dimmed").toBool());
    speech.set(false, 0, -1);
    ASSERT_TRUE(waitUntil([&] { return bool(!second->property("spoken").toBool()); }));
    EXPECT_FALSE(first->property("dimmed").toBool());
}

TEST(PaginatedReaderView, ANeutralParagraphOfARightToLeftChapterIsPaintedAsLaidOut)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    QStringList p;
    for (int i = 0; i < 12; ++i)
        p << QStringLiteral("كان يا ما كان في قديم الزمان، كانت هناك مدينة على ضفاف النهر") << QStringLiteral("***");
    r.m->setContent(p.join(QLatin1Char('\n')));
    ASSERT_TRUE(waitLaidOut(*r.m));
    EXPECT_TRUE(r.m->rightToLeft());
    r.m->setCurrentSheet(1);
    QTest::qWait(300);
    QList<ReaderParagraphItem *> shown;
    collectParagraphs(r.window->contentItem(), shown);
    const auto stars = std::find_if(shown.begin(), shown.end(), [](ReaderParagraphItem *x) { return x->text() == "***"; });
    ASSERT_NE(stars, shown.end());
    EXPECT_EQ((*stars)->currentSpec().direction, Qt::RightToLeft);
}

TEST(PaginatedReaderModel, AShownOffsetTurnsToItsSheetNowOrWhenItsChapterIsLaidOut)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    m.setContent(chapter(120));
    m.setViewSize(QSizeF(420, 820));
    ASSERT_TRUE(waitLaidOut(m));
    const QList<ParagraphSlice> slices = sliceParagraphs(chapter(120));
    QSignalSpy shown(&m, &PaginatedReaderModel::offsetShown);
    auto sheetHolds = [&](int offset) {
        for (const QVariant &page : m.sheetPages(m.currentSheet()))
            for (const ParagraphSlice &s : m.pages().value(page.toInt()))
                if (offset >= s.start && offset < s.end)
                    return true;
        return false;
    };

    // The open chapter: at once.
    m.showOffset(0, slices[80].start + 3);
    EXPECT_TRUE(sheetHolds(slices[80].start + 3));
    ASSERT_EQ(shown.size(), 1);

    // Another chapter: once its pages are in, in place of its saved position.
    m.showOffset(1, slices[30].start);
    EXPECT_EQ(shown.size(), 1);
    m.setProperty("savedScrollPercent", 0.9);
    m.setChapterIdx(1);
    m.setContent(chapter(120) + QStringLiteral("\nThe end."));
    ASSERT_TRUE(waitLaidOut(m));
    EXPECT_TRUE(sheetHolds(slices[30].start));
    EXPECT_EQ(shown.size(), 2);

    // An offset past the chapter's end shows its last sheet.
    m.showOffset(1, 1 << 30);
    EXPECT_EQ(m.currentSheet(), m.sheetCount() - 1);
}

// A place asked for in a chapter being opened (an opened highlight) wins over following speech there; without
// one the layout stands on the spoken sheet.
TEST(PaginatedReaderModel, APendingPlaceWinsOverSpeechFollowInTheFirstLayout)
{
    loadReaderTestFonts();
    const QList<ParagraphSlice> slices = sliceParagraphs(chapter(120));
    for (const bool place : {true, false}) {
        PaginatedReaderModel m;
        SpeechPosition speech;
        speech.set(true, 0, 100);
        m.setSpeech(&speech);
        m.setContent(chapter(120));
        if (place)
            m.showOffset(0, slices[30].start);
        m.setViewSize(QSizeF(420, 820));
        ASSERT_TRUE(waitLaidOut(m));
        const int target = place ? 30 : 100;
        bool holds = false;
        for (const QVariant &page : m.sheetPages(m.currentSheet()))
            for (const ParagraphSlice &s : m.pages().value(page.toInt()))
                holds = holds || s.start == slices[target].start;
        EXPECT_TRUE(holds) << (place ? "the place asked for" : "the spoken paragraph") << " is not on the sheet "
                           << m.currentSheet();
    }
}

// A jump to a share of the chapter (a contents entry, a bookmark) that comes while the chapter is being laid out
// again is made once the new pages are in, instead of being lost to the kept place.
TEST(PaginatedReaderModel, AJumpAskedDuringALayoutIsMadeOnceThePagesAreIn)
{
    loadReaderTestFonts();
    PaginatedReaderModel m;
    m.setProperty("prefs", QVariantMap{{"fontSize", 19.0}});
    m.setContent(chapter(120));
    m.setViewSize(QSizeF(420, 820));
    ASSERT_TRUE(waitLaidOut(m));
    m.setCurrentSheet(1);
    m.setProperty("prefs", QVariantMap{{"fontSize", 24.0}});
    ASSERT_FALSE(m.laidOut());
    m.jumpToPercent(0.5);
    ASSERT_TRUE(waitLaidOut(m));
    EXPECT_GT(m.currentSheet(), 2);
    EXPECT_EQ(m.currentSheet(), m.sheetAtPercent(0.5));
}

// Pages never cut a line: the welcome novel laid out at every text size from the smallest to the largest, at a
// phone's and a desktop's size, has each page's paragraphs, each measured as the page paints it by itself (a
// piece of a cut paragraph included), end inside the page's text area, which clips a line reaching past it.
TEST(PaginatedReaderModel, EveryPageOfTheWelcomeNovelHoldsItsLastLineWhole)
{
    loadReaderTestFonts();
    QStringList chapters;
    for (int i = 1; i <= 5; ++i) {
        QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/welcome_novel/en/%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        chapters << QString::fromUtf8(file.readAll());
    }
    int pagesChecked = 0;
    for (const QSize size : {QSize(420, 820), QSize(1400, 900)}) {
        for (int fontSize = 15; fontSize <= 60; ++fontSize) {
            for (int c = 0; c < chapters.size(); ++c) {
                SCOPED_TRACE(QStringLiteral("%1x%2, size %3, chapter %4").arg(size.width()).arg(size.height())
                                 .arg(fontSize).arg(c + 1).toStdString());
                PaginatedReaderModel m;
                m.setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"fontSize", fontSize}});
                m.setContent(chapters.at(c));
                m.setViewSize(QSizeF(size));
                ASSERT_TRUE(waitLaidOut(m));
                ASSERT_EQ(m.fontSize(), fontSize);
                const PageStyles styles = pageStylesFor(m.property("fontFamily").toString(), m.fontSize(),
                                                        m.property("lineHeight").toDouble(),
                                                        m.property("italicQuotes").toBool(), Qt::black,
                                                        readerTextAlignFromKey(m.property("textAlign").toString()),
                                                        Qt::LeftToRight);
                const double spacing = m.property("paragraphSpacing").toDouble();
                for (int page = 1; page < m.pages().size(); ++page) {
                    double bottom = 0;
                    QString last;
                    const ReaderPage &slices = m.pages().at(page);
                    for (int k = 0; k < slices.size(); ++k) {
                        if (slices.at(k).isImage())
                            continue;
                        bottom += (k > 0 ? spacing : 0)
                                  + ParagraphLayout(paragraphSpecFor(slices.at(k), styles, m.textWidth(), m.indentWidth())).height();
                        last = slices.at(k).text;
                    }
                    EXPECT_LE(bottom, m.pageHeight() + 0.5)
                        << "page " << page << " ends " << bottom - m.pageHeight() << " px below its area, after \""
                        << last.right(40).toStdString() << "\"";
                    ++pagesChecked;
                }
            }
        }
    }
    EXPECT_GT(pagesChecked, 1000);
}

// A curl whose shader cannot be made draws the crease, then and on every later turn, never a blank sheet.
TEST(PaginatedReaderView, ACurlWithoutItsShaderDrawsTheCreaseForGood)
{
    registerReaderSurfacesQml();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            width: 400; height: 600; visible: true
            property alias curl: curl
            PageCurl { id: curl }
            PageCurlSheet {
                objectName: "sheet"
                anchors.fill: parent; curl: curl; sheetIndex: 0; paperColor: "#F4ECD8"
                shaderSource: "qrc:/nowhere/missing.frag.qsb"
                Rectangle { anchors.fill: parent; color: "#F4ECD8" }
            }
        })",
                      QUrl(QStringLiteral("qrc:/test/Curl.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    auto *curl = root->property("curl").value<PageCurl *>();
    const auto creaseShown = [&] {
        for (QQuickItem *item : window->findChildren<QQuickItem *>())
            if (qobject_cast<PageCurlCrease *>(item) && item->isVisible())
                return true;
        return false;
    };
    for (int turn = 0; turn < 2; ++turn) {
        curl->begin(true, 0, 400, 600, 0, 300);
        curl->dragTo(150, 320);
        EXPECT_TRUE(waitUntil(creaseShown)) << "turn " << turn;
        curl->abort();
        ASSERT_TRUE(waitUntil([&] { return !curl->active(); }));
    }
}

// A drag from the middle of one glyph to the middle of another selects both glyphs and all between, on either
// page of a spread and on justified lines, as the scrolling column does (the same paragraph item and scope).
TEST(PaginatedReaderView, ADragBetweenGlyphMiddlesTakesBothGlyphsOnEitherPage)
{
    ReaderWindow r;
    ASSERT_TRUE(r.open(1200));
    r.m->setProperty("prefs", QVariantMap{{"theme", "sepia"}, {"pageTurnStyle", "curl"}, {"textAlign", "justify"}});
    ASSERT_TRUE(waitUntil([&] { return r.m->laidOut(); }));
    QTest::qWait(400); // the pager settles on the new pages
    ASSERT_EQ(r.m->columns(), 2);
    auto *registry = r.root->property("reader").value<QObject *>()->property("registry").value<ReaderSelectionRegistry *>();
    ASSERT_TRUE(registry);
    QList<ReaderParagraphItem *> shown;
    collectParagraphs(r.window->contentItem(), shown);
    const auto onPage = [&](bool right) -> ReaderParagraphItem * {
        for (ReaderParagraphItem *p : shown) {
            const QPointF c = p->mapToScene(QPointF(p->width() / 2, p->height() / 2));
            if (c.y() > 60 && c.y() < 760 && (right ? c.x() > 650 && c.x() < 1200 : c.x() > 0 && c.x() < 550)
                && p->layout()->lineCount() >= 2)
                return p;
        }
        return nullptr;
    };
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right page" : "left page");
        ReaderParagraphItem *p = onPage(right);
        ASSERT_TRUE(p);
        const int lineEnd = p->layout()->lines().at(0).length;
        // Mid-paragraph, from inside the first line (where justifying has spread the glyphs) into the second.
        for (const auto &[from, to] : {std::pair{11, 29}, std::pair{lineEnd - 12, lineEnd + 8}}) {
            const auto middle = [&](int i) {
                return p->mapToScene(p->layout()->glyphBoxes(i, i + 1).value(0).center()).toPoint();
            };
            ASSERT_NE(p->text().at(from), QLatin1Char(' '));
            ASSERT_NE(p->text().at(to), QLatin1Char(' '));
            QTest::mousePress(r.window, Qt::LeftButton, {}, middle(from));
            QTest::mouseMove(r.window, middle(from) + QPoint(6, 0), 20);
            QTest::mouseMove(r.window, middle(to), 20);
            QTest::mouseRelease(r.window, Qt::LeftButton, {}, middle(to), 20);
            EXPECT_EQ(registry->selectedText(), p->text().mid(from, to - from + 1));
            QTest::keyClick(r.window, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return registry->isEmpty(); }));
        }
    }
}

// The running header and page number of a page are written in the interface language.
TEST(PaginatedReaderView, ThePageHeaderAndNumberAreInTheInterfaceLanguage)
{
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("zh"));
    ReaderWindow r;
    ASSERT_TRUE(r.open());
    QStringList texts;
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (QByteArray(item->metaObject()->className()).startsWith("QQuickText") && item->isVisible())
            texts << item->property("text").toString();
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(r.window->contentItem());
    CurrentLocalizations::instance().setChosenLanguage(QString());
    EXPECT_TRUE(texts.contains(QStringLiteral("第 1 章  ·  A"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.filter(QStringLiteral("CH ")).size()) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.filter(QRegularExpression(QStringLiteral("^\\d+ / \\d+$"))).size()) << texts.join(u'|').toStdString();
}
