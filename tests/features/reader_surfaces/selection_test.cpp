#include "features/dictionary/domain/dictionary_model.h"
#include "features/reader/domain/last_text_memo.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/surfaces/paragraph/reader_selection_actions.h"
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"
#include "features/reader/surfaces/selection/highlight_color_mixer.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "features/reader/surfaces/selection/selection_rules.h"
#include "reader_fonts.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ReaderSelectionEntry entry(int chapter, int sliceStart, const QString &text, int start, int end)
{
    ParagraphSlice slice;
    slice.text = text;
    slice.start = sliceStart;
    slice.end = sliceStart + int(text.size());
    return {chapter, slice, start, end};
}

ReaderSelection selectionOf(std::initializer_list<ReaderSelectionEntry> entries)
{
    ReaderSelectionRegistry r;
    for (const auto &e : entries)
        r.update(e);
    return *r.resolve();
}

QString keys(const QList<SelectionQuickAction> &actions)
{
    QStringList out;
    for (SelectionQuickAction a : actions)
        out << selectionQuickActionKey(a);
    return out.join(QLatin1Char(','));
}

SelectionOffers everything()
{
    SelectionOffers o;
    o.translate = o.speak = o.readFromHere = o.lookUp = o.search = o.speedRead = o.ttsRule = o.termRule = true;
    return o;
}

} // namespace

TEST(ReaderSelectionRegistry, ResolvesOffsetsOrderAndChapterSpan)
{
    ReaderSelectionRegistry r;
    EXPECT_FALSE(r.resolve());
    QSignalSpy changed(&r, &ReaderSelectionRegistry::changed);
    r.clear();
    r.remove(0, 0);
    EXPECT_EQ(changed.count(), 0); // nothing there: nobody hears of it

    // One paragraph of chapter 2 starting at 100, selected 5..9.
    r.update(entry(2, 100, QStringLiteral("The river bends here."), 5, 9));
    r.update(entry(2, 100, QStringLiteral("The river bends here."), 4, 9)); // the same paragraph again
    EXPECT_EQ(changed.count(), 2);
    std::optional<ReaderSelection> one = r.resolve();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->entries.size(), 1);
    EXPECT_EQ(one->startOffset, 104);
    r.update(entry(2, 100, QStringLiteral("The river bends here."), 5, 9));
    one = r.resolve();
    EXPECT_EQ(one->startOffset, 105);
    EXPECT_EQ(one->endOffset, 109);
    EXPECT_EQ(one->text, QStringLiteral("iver"));
    EXPECT_FALSE(one->spansChapters);

    // Two paragraphs of chapter 3 added in reverse order.
    r.clear();
    r.update(entry(3, 40, QStringLiteral("Second one."), 0, 6));
    r.update(entry(3, 0, QStringLiteral("First paragraph."), 6, 16));
    const ReaderSelection two = *r.resolve();
    EXPECT_EQ(two.first().slice.start, 0);
    EXPECT_EQ(two.text, QStringLiteral("paragraph.\n\nSecond"));
    EXPECT_EQ(two.startOffset, 6);
    EXPECT_EQ(two.endOffset, 46);

    // Into the next chapter: offsets of chapter 4 only, the text of both.
    r.clear();
    r.update(entry(5, 0, QStringLiteral("Next"), 0, 4));
    r.update(entry(4, 900, QStringLiteral("End of four."), 7, 12));
    const ReaderSelection span = *r.resolve();
    EXPECT_EQ(span.chapterIdx, 4);
    EXPECT_EQ(span.startOffset, 907);
    EXPECT_EQ(span.endOffset, 912);
    EXPECT_TRUE(span.spansChapters);
    EXPECT_EQ(span.text, QStringLiteral("four.\n\nNext"));
}

TEST(LastTextMemo, ComputesOncePerTextAndKey)
{
    LastTextMemo<int> memo;
    int runs = 0;
    const auto compute = [&] { return ++runs; };
    const QString text = QStringLiteral("chapter text");
    EXPECT_EQ(memo.get(text, compute), 1);
    EXPECT_EQ(memo.get(text, compute), 1);
    EXPECT_EQ(memo.get(QString(QStringLiteral("chapter ")) + QStringLiteral("text"), compute), 1); // equal copy
    EXPECT_EQ(memo.get(text, compute, 2), 2); // another key
    EXPECT_EQ(memo.get(QStringLiteral("other"), compute, 2), 3);
}

TEST(SelectionRules, ApplicabilityFollowsParagraphsChaptersHighlightsAndOffers)
{
    const ReaderSelection word = selectionOf({entry(0, 0, QStringLiteral("A quiet harbour town."), 2, 7)});
    const ReaderSelection twoParas = selectionOf({entry(0, 0, QStringLiteral("First."), 0, 6),
                                                  entry(0, 10, QStringLiteral("Second."), 0, 7)});
    const ReaderSelection twoChapters = selectionOf({entry(0, 0, QStringLiteral("End."), 0, 4),
                                                     entry(1, 0, QStringLiteral("Start."), 0, 6)});
    const SelectionOffers all = everything();
    // Over two paragraphs: no dictionary, search, pronounce or replace; the rest stays.
    EXPECT_EQ(keys(shownSelectionPills(twoParas, all)), "copy,translate,speak,readFromHere,speedRead");
    EXPECT_EQ(keys(shownSelectionPills(word, all)),
              "copy,translate,dictionary,search,speak,readFromHere,speedRead,ttsRule,termRule");
    // Absent entries are not offered; copy always is.
    EXPECT_EQ(keys(shownSelectionPills(word, SelectionOffers{})), "copy");
    EXPECT_TRUE(isSelectionActionApplicable(SelectionQuickAction::highlight, twoParas, all, false));
    EXPECT_FALSE(isSelectionActionApplicable(SelectionQuickAction::highlight, twoChapters, all, false));
    EXPECT_FALSE(isSelectionActionApplicable(SelectionQuickAction::off, word, all, false));
    // Over a stored highlight nothing applies.
    for (SelectionQuickAction a : selectionToolbarActions())
        EXPECT_FALSE(isSelectionActionApplicable(a, word, all, true)) << selectionQuickActionKey(a).toStdString();

    EXPECT_TRUE(isDictionaryLookupCandidate(QStringLiteral("  harbour  ")));
    EXPECT_FALSE(isDictionaryLookupCandidate(QStringLiteral("one two three four five")));
    EXPECT_FALSE(isDictionaryLookupCandidate(QString(41, QLatin1Char('a'))));
    EXPECT_FALSE(isSearchInBookCandidate(selectionOf({entry(0, 0, QString(101, QLatin1Char('a')), 0, 101)})));
}

TEST(SelectionRules, ToolbarLinesDefaultColourAndOverlap)
{
    using A = SelectionQuickAction;
    const QList<A> shown = {A::copy, A::translate, A::dictionary, A::search, A::speak, A::readFromHere, A::ttsRule};
    struct Case {
        QList<A> main, hidden;
        QString mainLine, moreLine;
    } cases[] = {
        {defaultMainSelectionActions(), {}, "copy,translate,search,readFromHere,ttsRule", "dictionary,speak"},
        // An empty toolbar list: everything behind the toggle.
        {{}, {}, "", "copy,translate,dictionary,search,speak,readFromHere,ttsRule"},
        // A listed action without a pill leaves no gap; a hidden one shows nowhere.
        {{A::termRule, A::speak, A::copy}, {A::copy}, "speak", "translate,dictionary,search,readFromHere,ttsRule"},
        // Everything hidden: copy stands alone.
        {{A::copy}, shown, "copy", ""},
    };
    for (const Case &c : cases) {
        const SelectionToolbarLines lines = selectionToolbarLines(shown, c.main, c.hidden);
        EXPECT_EQ(keys(lines.main), c.mainLine);
        EXPECT_EQ(keys(lines.more), c.moreLine);
    }

    EXPECT_EQ(defaultHighlightKey({}, {}), "gold");
    EXPECT_EQ(defaultHighlightKey({}, {"gold"}), "green");
    EXPECT_EQ(defaultHighlightKey({0x60FFC857}, {"gold", "green", "blue", "rose"}), "#60FFC857");
    EXPECT_EQ(defaultHighlightKey({}, {"gold", "green", "blue", "rose"}), "gold");

    const QList<StoredHighlightRange> stored = {{1, 10, 20}, {2, 15, 30}};
    EXPECT_EQ(firstOverlappingHighlight(stored, 19, 25), 0);
    EXPECT_EQ(firstOverlappingHighlight(stored, 20, 25), 1);
    EXPECT_FALSE(firstOverlappingHighlight(stored, 30, 40)); // touching ends do not overlap
    EXPECT_FALSE(firstOverlappingHighlight(stored, 0, 10));
}

TEST(SelectionHoldTracker, SecondFingerMovesAndRelease)
{
    SelectionHoldTracker t;
    using Timer = SelectionHoldTracker::Timer;
    // Pointers 200 ms apart are two fingers; 201 ms apart they are not.
    EXPECT_TRUE(t.pointerDown(1, {0, 0}, 1000).watched);
    EXPECT_TRUE(t.pointerDown(2, {50, 0}, 1200).secondFinger);
    EXPECT_FALSE(t.watching());
    t.pointerUp(1);
    t.pointerUp(2);
    EXPECT_TRUE(t.pointerDown(1, {0, 0}, 2000).watched);
    const auto later = t.pointerDown(2, {50, 0}, 2201);
    EXPECT_FALSE(later.secondFinger);
    EXPECT_FALSE(later.watched); // one pointer is watched at a time
    t.pointerUp(2);

    // 11 px keeps the timer, 12 px restarts it; a selection change restarts, an empty one cancels.
    EXPECT_EQ(t.pointerMove(1, {11, 0}, false), Timer::keep);
    EXPECT_EQ(t.pointerMove(1, {12, 0}, false), Timer::restart);
    EXPECT_EQ(t.pointerMove(1, {23, 0}, false), Timer::keep); // measured from the new origin
    EXPECT_EQ(t.registryChanged(false), Timer::restart);
    EXPECT_EQ(t.registryChanged(true), Timer::cancel);
    EXPECT_TRUE(t.timerElapsed());
    t.fired(true);
    EXPECT_FALSE(t.timerElapsed()); // once per hold
    EXPECT_EQ(t.registryChanged(false), Timer::keep);
    const auto up = t.pointerUp(1);
    EXPECT_TRUE(up.wasWatched);
    EXPECT_TRUE(up.hadFired);
    EXPECT_TRUE(up.clearAfter);

    // "off": nothing is watched.
    t.setEnabled(false);
    EXPECT_FALSE(t.pointerDown(3, {0, 0}, 9000).watched);
}

TEST(HighlightColorMixer, StartsWarmYellowKeepsAlphaAndHue)
{
    HighlightColorMixer m;
    EXPECT_EQ(m.color().rgba(), 0x60FFC857u);
    EXPECT_EQ(m.hexKey(), "#60FFC857");
    m.setAlpha(0.8);
    m.applyPreset(QColor::fromRgba(0xFF6BAEFF));
    EXPECT_EQ(m.color().rgba() & 0xFFFFFFu, 0x6BAEFFu);
    EXPECT_EQ(qAlpha(m.color().rgba()), 204);
    const double hue = m.hue();
    m.setSaturation(0);
    EXPECT_DOUBLE_EQ(m.hue(), hue); // a grey keeps the hue it was mixed from
    m.setHue(400);
    EXPECT_DOUBLE_EQ(m.hue(), 360);
    EXPECT_EQ(m.presets().size(), 12);
}

// The saturation and brightness tracks are bound to properties that announce every change: a preset of
// another hue turns both tracks to that hue at once.
TEST(HighlightColorMixer, TheTracksFollowAPresetOfAnotherHue)
{
    HighlightColorMixer m;
    QSignalSpy changed(&m, &HighlightColorMixer::changed);
    m.applyPreset(QColor::fromRgba(0xFFFF6B6B)); // hue 0
    EXPECT_GE(changed.count(), 1);
    const auto track = [&m](const char *name) { return m.property(name).value<QColor>().rgba(); };
    EXPECT_EQ(track("saturationTrackStart"), 0xFFFFFFFFu); // value 1 at saturation 0: white
    EXPECT_EQ(track("saturationTrackEnd"), 0xFFFF0000u);   // the pure hue
    EXPECT_EQ(track("valueTrackStart"), 0xFF000000u);
    EXPECT_EQ(track("valueTrackEnd") & 0xFFFFFFu, QColor::fromRgba(0xFFFF6B6B).rgb() & 0xFFFFFFu);
}

// One stored highlight over offsets 6..12, as a surface answers for its chapter.
class StoredHighlights : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QVariantList highlightsFor(int) const
    {
        return {QVariantMap{{"id", 42}, {"start", 6}, {"end", 12}, {"color", "gold"}, {"note", "low tide"}}};
    }
};

namespace {

// Three paragraphs stacked in a scope, as a surface lays them out.
struct ScopeFixture {
    QQuickWindow window;
    ReaderSelectionScope *scope = nullptr;
    ReaderSelectionRegistry registry;
    QList<ReaderParagraphItem *> paras;
    QList<QVariantMap> added;
    QList<std::tuple<qint64, std::optional<QString>, std::optional<QString>>> updated;
    QStringList stored;

    ScopeFixture()
    {
        loadReaderTestFonts();
        window.resize(400, 600);
        scope = new ReaderSelectionScope(window.contentItem());
        scope->setSize({400, 600});
        scope->setRegistry(&registry);
        const QStringList texts = {QStringLiteral("The tide came in slowly over the flats."),
                                   QStringLiteral("Gulls argued on the pier."),
                                   QStringLiteral("Nobody on the boat said a word.")};
        int start = 0;
        double y = 0;
        for (const QString &t : texts) {
            auto *p = new ReaderParagraphItem(scope);
            p->setWidth(360);
            p->setX(20);
            p->setProperty("chapterIdx", 3);
            p->setProperty("sliceStart", start);
            p->setText(t);
            p->setHeight(p->layoutHeight());
            p->setY(y);
            p->setProperty("registry", QVariant::fromValue(&registry));
            y += p->height() + 16;
            start += int(t.size()) + 1;
            paras << p;
        }
        ReaderSelectionActions a;
        a.createHighlight = [this](int c, int s, int e, const QString &color, std::optional<QString> note) {
            added << QVariantMap{{"chapter", c}, {"start", s}, {"end", e}, {"color", color},
                                 {"note", note.value_or(QStringLiteral("<none>"))}};
        };
        a.updateHighlight = [this](qint64 id, std::optional<QString> color, std::optional<QString> note) {
            updated << std::make_tuple(id, color, note);
        };
        a.storeHoldAction = [this](const QString &k) { stored << k; };
        scope->setActions(a);
    }
};

} // namespace

TEST(ReaderSelectionScope, SelectsAcrossParagraphsKeepingEachRangeInItsText)
{
    ScopeFixture f;
    // From the middle of the first paragraph to the middle of the third, given backwards.
    f.scope->selectRange(3, f.paras[2]->property("sliceStart").toInt(), 6, 3, 0, 9);
    const std::optional<ReaderSelection> sel = f.registry.resolve();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->entries.size(), 3);
    EXPECT_EQ(sel->startOffset, 9);
    EXPECT_EQ(sel->text, QStringLiteral("came in slowly over the flats.\n\nGulls argued on the pier.\n\nNobody"));
    // An offset past a paragraph's end stays in it.
    f.scope->selectRange(3, 0, 4, 3, 0, 5000);
    EXPECT_EQ(f.registry.resolve()->text, QStringLiteral("tide came in slowly over the flats."));
    EXPECT_EQ(f.paras[1]->selectionStart(), -1);
    // Copy takes the resolved text.
    EXPECT_TRUE(f.scope->copySelection());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tide came in slowly over the flats."));
    f.scope->clearSelection();
    EXPECT_TRUE(f.registry.isEmpty());
}

TEST(ReaderSelectionScope, MouseDragShiftClickAndToolbar)
{
    ScopeFixture f;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window, kPatienceMs));
    const QPoint from = f.paras[0]->mapToScene({5, 10}).toPoint();
    const QPoint to = f.paras[1]->mapToScene({60, 10}).toPoint();
    QTest::mousePress(&f.window, Qt::LeftButton, {}, from);
    QTest::mouseMove(&f.window, from + QPoint(20, 0));
    QTest::mouseMove(&f.window, to);
    QTest::mouseRelease(&f.window, Qt::LeftButton, {}, to);
    std::optional<ReaderSelection> sel = f.registry.resolve();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->entries.size(), 2);
    EXPECT_EQ(sel->startOffset, 0);
    EXPECT_TRUE(f.scope->menuVisible());
    EXPECT_TRUE(f.scope->menu().value("showColorLine").toBool());
    EXPECT_GT(f.scope->selectionBounds().height(), 0);
    // Nothing but copy is offered here, yet the "more" line still ends with the way to the toolbar's editor.
    const QVariantList more = f.scope->menu().value("more").toList();
    ASSERT_EQ(more.size(), 1);
    EXPECT_EQ(more[0].toMap().value("key").toString(), QStringLiteral("customise"));
    QSignalSpy customise(f.scope, &ReaderSelectionScope::customiseRequested);
    f.scope->runPill(QStringLiteral("customise"));
    EXPECT_EQ(customise.count(), 1);
    f.scope->showMenu();

    // Shift+click on the third paragraph extends from the same anchor.
    const QPoint third = f.paras[2]->mapToScene({40, 10}).toPoint();
    QTest::mouseClick(&f.window, Qt::LeftButton, Qt::ShiftModifier, third);
    sel = f.registry.resolve();
    EXPECT_EQ(sel->entries.size(), 3);
    EXPECT_EQ(sel->startOffset, 0);

    // A plain click drops it.
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, f.paras[1]->mapToScene({30, 10}).toPoint());
    EXPECT_TRUE(f.registry.isEmpty());
    EXPECT_FALSE(f.scope->menuVisible());
}

TEST(ReaderSelectionScope, ColourNoteAndManagedHighlight)
{
    ScopeFixture f;
    f.scope->selectRange(3, 0, 4, 3, 0, 8);
    f.scope->showMenu();
    f.scope->pickColor(QStringLiteral("blue"));
    ASSERT_EQ(f.added.size(), 1);
    EXPECT_EQ(f.added[0].value("start").toInt(), 4);
    EXPECT_EQ(f.added[0].value("end").toInt(), 8);
    EXPECT_EQ(f.added[0].value("color").toString(), "blue");
    EXPECT_FALSE(f.registry.isEmpty()); // a colour dot leaves the selection

    // The note pill saved empty makes a gold highlight with an empty note; a cancelled prompt sends nothing.
    QSignalSpy prompt(f.scope, &ReaderSelectionScope::notePromptRequested);
    f.scope->requestNote();
    ASSERT_EQ(prompt.count(), 1);
    EXPECT_EQ(prompt.at(0).at(0).toString(), QString());
    f.scope->noteEntered(QString());
    ASSERT_EQ(f.added.size(), 2);
    EXPECT_EQ(f.added[1].value("color").toString(), "gold");
    EXPECT_EQ(f.added[1].value("note").toString(), QString());

    // Over a stored highlight: the management toolbar, its colour and note edits.
    StoredHighlights source;
    f.scope->setProperty("highlightSource", QVariant::fromValue<QObject *>(&source));
    f.scope->showMenu();
    EXPECT_TRUE(f.scope->menu().value("managed").toBool());
    EXPECT_FALSE(f.scope->menu().value("showColorLine").toBool());
    EXPECT_FALSE(f.scope->canRunQuickAction() && f.scope->runQuickAction(true));
    f.scope->requestNote();
    EXPECT_EQ(prompt.at(1).at(0).toString(), "low tide");
    f.scope->noteEntered(QStringLiteral("high tide"));
    f.scope->showMenu();
    f.scope->pickColor(QStringLiteral("rose"));
    ASSERT_EQ(f.updated.size(), 2);
    EXPECT_EQ(std::get<0>(f.updated[0]), 42);
    EXPECT_EQ(std::get<2>(f.updated[0]), QStringLiteral("high tide"));
    EXPECT_FALSE(std::get<1>(f.updated[0]));
    EXPECT_EQ(std::get<1>(f.updated[1]), QStringLiteral("rose"));
    EXPECT_EQ(f.added.size(), 2); // nothing new over a highlight
}

// The story companion's two actions show their icons' outlined faces, in the picker and on the toolbar alike.
TEST(ReaderSelectionScope, OnlyTheStoryActionsWearOutlinedIcons)
{
    ScopeFixture f;
    QStringList outlined;
    for (const QVariant &v : f.scope->holdOptions())
        if (v.toMap().value("outlined").toBool())
            outlined << v.toMap().value("key").toString();
    EXPECT_EQ(outlined, (QStringList{"characterNote", "ask"}));
}

TEST(ReaderSelectionScope, HoldActionUnsetAsksThenRunsAndStays)
{
    ScopeFixture f;
    f.scope->selectRange(3, 0, 4, 3, 0, 8);
    QSignalSpy picker(f.scope, &ReaderSelectionScope::holdPickerRequested);
    // Unset: the picker is asked for, and its choice runs at once and is stored.
    EXPECT_TRUE(f.scope->canRunQuickAction());
    EXPECT_FALSE(f.scope->runQuickAction(false));
    EXPECT_EQ(picker.count(), 1);
    f.scope->runChosenHoldAction(QStringLiteral("highlight"));
    EXPECT_EQ(f.stored, QStringList{"highlight"});
    ASSERT_EQ(f.added.size(), 1);
    EXPECT_EQ(f.added[0].value("color").toString(), "gold");
    EXPECT_TRUE(f.registry.isEmpty()); // a highlight chosen there clears at once

    // Chosen copy, held: copied, and the clearing waits for the finger (deferred answer).
    f.scope->setPrefs({{"selectionLongPressAction", "copy"}});
    f.scope->selectRange(3, 0, 4, 3, 0, 8);
    EXPECT_TRUE(f.scope->runQuickAction(false));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tide"));
    EXPECT_FALSE(f.registry.isEmpty());

    // "off": nothing runs.
    f.scope->setPrefs({{"selectionLongPressAction", "off"}});
    EXPECT_FALSE(f.scope->canRunQuickAction());
    EXPECT_FALSE(f.scope->runQuickAction(true));
    EXPECT_EQ(f.added.size(), 1);
}

TEST(ReaderSelectionScope, SharingAStoredHighlightQuotesTheWordsOnScreen)
{
    // The page shows the chapter as the text rules made it; the stored snippet of highlight 42 may say
    // otherwise (another device, other rules): the share takes the shown words of its range and the title.
    ScopeFixture f;
    PaginatedReaderModel page;
    page.setChapterIdx(3);
    page.setContent(QStringLiteral("The tide came in slowly over the flats.\nGulls argued on the pier."));
    page.setProperty("chapterTitle", QStringLiteral("Low Water"));
    QList<QVariantMap> shared;
    ReaderSelectionHost host;
    host.shareHighlight = [&](const QVariantMap &row) { shared << row; };
    f.scope->setActions(paginatedSelectionActions(&page, std::move(host)));
    StoredHighlights source;
    f.scope->setProperty("highlightSource", QVariant::fromValue<QObject *>(&source));
    f.scope->selectRange(3, 0, 7, 3, 0, 10);
    f.scope->showMenu();
    ASSERT_TRUE(f.scope->menu().value("managed").toBool());
    f.scope->shareHighlight();
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].value("id").toLongLong(), 42);
    EXPECT_EQ(shared[0].value("chapterIdx").toInt(), 3);
    EXPECT_EQ(shared[0].value("shownQuote").toString(), QStringLiteral("de cam"));
    EXPECT_EQ(shared[0].value("chapterTitle").toString(), QStringLiteral("Low Water"));
}

#include "selection_test.moc"

TEST(ReaderSelectionScope, TheQuickTranslationPopupFollowsTheSelectionAndClosesOnAQuickOutsideTap)
{
    ScopeFixture f;
    QStringList sheets;
    ReaderSelectionActions a = f.scope->actions();
    a.translate = [&sheets](const QString &text) { sheets << text; };
    f.scope->setActions(a);
    // Without the translation area's card the quick action opens the sheet.
    ReaderSelectionScope::setQuickCard(QUrl());
    f.scope->selectRange(3, 0, 4, 3, 0, 8);
    f.scope->runPill(QStringLiteral("quickTranslate"));
    EXPECT_EQ(sheets, QStringList{"tide"});
    EXPECT_TRUE(f.scope->quickText().isEmpty());

    ReaderSelectionScope::setQuickCard(QUrl(QStringLiteral("qrc:/card.qml")));
    QSignalSpy changed(f.scope, &ReaderSelectionScope::quickChanged);
    f.scope->showMenu();
    f.scope->runPill(QStringLiteral("quickTranslate"));
    EXPECT_EQ(f.scope->quickText(), "tide");
    EXPECT_FALSE(f.scope->menuVisible());
    EXPECT_GT(f.scope->selectionBounds().height(), 0);
    // A changed selection is the popup's new text; the same one changes nothing.
    f.scope->selectRange(3, 0, 4, 3, 0, 9);
    EXPECT_EQ(f.scope->quickText(), "tide ");
    f.scope->selectRange(3, 0, 4, 3, 0, 9);
    EXPECT_EQ(changed.count(), 2);

    // Held or moved away, a press outside leaves the popup; a short tap closes it and is no tap of the page's.
    const QPointF at(100, 300);
    f.scope->quickPointerDown(at);
    QTest::qWait(300);
    f.scope->quickPointerUp(at);
    f.scope->quickPointerDown(at);
    f.scope->quickPointerUp(at + QPointF(19, 0));
    EXPECT_EQ(f.scope->quickText(), "tide ");
    // Whenever the reader below numbers the popup's press (after the layer saw it, as the continuous column
    // does, before it, or twice, as the paginated input area may through a child's filter), the release is
    // not the reader's tap.
    for (const char *order : {"before", "twice"}) {
        quint64 readers = 0;
        if (QLatin1String(order) == QLatin1String("before"))
            readers = ReaderPointerSerial::nextPress();
        f.scope->quickPointerDown(at);
        if (QLatin1String(order) == QLatin1String("twice")) {
            ReaderPointerSerial::nextPress();
            readers = ReaderPointerSerial::nextPress();
        }
        f.scope->quickPointerUp(at + QPointF(30, 0)); // too far: the popup stays
        EXPECT_EQ(ReaderPointerSerial::lastLinkPointer(), readers) << order;
    }
    f.scope->quickPointerDown(at);
    const quint64 press = ReaderPointerSerial::nextPress();
    f.scope->quickPointerUp(at + QPointF(10, 12));
    EXPECT_TRUE(f.scope->quickText().isEmpty());
    EXPECT_EQ(ReaderPointerSerial::lastLinkPointer(), press);
    EXPECT_NE(ReaderPointerSerial::nextPress(), ReaderPointerSerial::lastLinkPointer()) << "the claim ends with the release";
    f.scope->quickPointerUp(at); // a release without its press: nothing
    f.scope->dismissQuick();      // twice: nothing either
    EXPECT_EQ(changed.count(), 3);

    // A tap on the card opens the sheet with its text; the selection gone closes the popup.
    f.scope->runPill(QStringLiteral("quickTranslate"));
    f.scope->openQuickInSheet();
    EXPECT_EQ(sheets.last(), "tide ");
    EXPECT_TRUE(f.scope->quickText().isEmpty());
    f.scope->runPill(QStringLiteral("quickTranslate"));
    f.scope->clearSelection();
    EXPECT_TRUE(f.scope->quickText().isEmpty());
    ReaderSelectionScope::setQuickCard(QUrl());

    struct Case {
        qint64 us;
        QPointF release;
        bool tap;
    } cases[] = {{250000, {18, 0}, true}, {250001, {0, 0}, false}, {0, {12.8, 12.8}, false}, {100, {0, 0}, true}};
    for (const Case &c : cases)
        EXPECT_EQ(isQuickTranslationOutsideTap(c.us, {0, 0}, c.release), c.tap) << c.us << " " << c.release.x();
}

TEST(SelectionRules, TheStoryEntriesNeedTheirCallbacksAndTheNameRule)
{
    const ReaderSelection name = selectionOf({entry(0, 0, QStringLiteral("Mara Venn looked up."), 0, 9)});
    const ReaderSelection twoParas = selectionOf({entry(0, 0, QStringLiteral("First."), 0, 6),
                                                  entry(0, 10, QStringLiteral("Second."), 0, 7)});
    SelectionOffers offers;
    EXPECT_FALSE(isSelectionActionApplicable(SelectionQuickAction::ask, name, offers, false));
    EXPECT_FALSE(isSelectionActionApplicable(SelectionQuickAction::characterNote, name, offers, false));
    offers.ask = true;
    offers.characterNote = true;
    EXPECT_TRUE(isSelectionActionApplicable(SelectionQuickAction::ask, twoParas, offers, false));
    EXPECT_TRUE(isSelectionActionApplicable(SelectionQuickAction::characterNote, name, offers, false));
    EXPECT_FALSE(isSelectionActionApplicable(SelectionQuickAction::characterNote, twoParas, offers, false));
    // The companion's name rule decides which one-paragraph selections become notes.
    offers.characterNoteCandidate = [](const QString &text) { return text != QStringLiteral("Mara Venn"); };
    EXPECT_FALSE(isSelectionActionApplicable(SelectionQuickAction::characterNote, name, offers, false));
    EXPECT_TRUE(isSelectionActionApplicable(SelectionQuickAction::ask, name, offers, false));
}
