#pragma once

#include "features/reader/layout/paragraph_slice.h"
#include "features/reader/surfaces/continuous/scroll_rules.h"
#include "features/reader/surfaces/input/tap_gates.h"
#include "features/reader/surfaces/paragraph/book_link_scope.h"
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"
#include "features/reader/surfaces/settings/surface_settings.h"
#include "features/reader/surfaces/speech/speech_position.h"

#include <QColor>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A stored chapter body the continuous reader may append without touching the network.
struct ContinuousChapterBody {
    QString title;
    QString content;
    bool fromCache = true;
    QVariantList highlights;
};
// Answers the stored body of a chapter, or nothing when it is not stored (the reader screen adapts its
// notifier's cached-chapter peek to this).
using ContinuousChapterLoader = std::function<QCoro::Task<std::optional<ContinuousChapterBody>>(int chapterIdx)>;

// One loaded chapter of the column; replaced as a whole.
struct ContinuousBlock {
    int chapterIdx = 0;
    QString chapterTitle;
    QString rawContent;
    QString content; // as displayed, after the text rules
    bool asStored = true; // the rules left the text as it came (a book's links point into that text)
    // The column's pieces: the chapter's paragraphs, a long one cut into bounded pieces so that no painted item
    // grows past what a frame can hold. Offsets stay those of the chapter.
    QList<ParagraphSlice> slices;
    QList<int> paragraphOf; // per piece, its paragraph (displayed numbering, as speech and the screen count)
    QList<int> sourceOrdinalOf; // per piece, its source paragraph's ordinal (−1 for translation lines)
    QVariantList givenHighlights; // as the screen gave them, at their stored offsets
    QVariantList highlights;      // as they are drawn over `content`
    bool fromCache = false;
    int paragraphOfPiece(int piece) const { return paragraphOf.value(piece, piece); }
};

// A position of the column: chapter and piece (the paragraph itself unless a long paragraph was cut).
struct ContinuousKey {
    int chapterIdx = 0;
    int paragraphIdx = 0;
    bool operator==(const ContinuousKey &) const = default;
};

// A point of the text held in place on screen while sizes change: the paragraph, the point's height inside it
// as a share of the paragraph's height, and where it must stay, measured from the viewport's top edge.
struct ContinuousAnchor {
    ContinuousKey key;
    double fraction = 0;
    double viewportY = 0;
};

// The scrolling reading surface. It shows the open chapter as one column of paragraph items and appends the
// following stored chapters as further blocks, so that reading flows from chapter to chapter.
//
// Paragraph items are built lazily, at most 800 px beyond the viewport, around a centre entry whose top is
// scroll offset 0; the entries before the centre are laid out upward from it, so a position far into a chapter
// is reached without building everything above it. Items that leave that range are released again (their
// heights are remembered so positions stay put). The scroll offset is in the same coordinates: the minimum
// extent is the top of the first entry once it has been measured.
//
// The column reports the active chapter, progress (a chapter percent), chapter boundaries and the top
// paragraph only after its saved position has been restored, and asks for the next stored chapter only through
// the chapter loader. Layout runs in the polish step of a frame; work that needs a finished layout (restore,
// jumps, anchors) runs right after it in the same step, so no frame shows text in the wrong place.
class ContinuousReaderColumn : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The text style of the paragraphs.
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY styleChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY styleChanged)
    // The live size of a pinch (the two-finger gesture detector publishes it; 0: none). While set and different
    // from `fontSize` it is the size laid out, with the pinched point held in place.
    Q_PROPERTY(double previewFontSize READ previewFontSize WRITE setPreviewFontSize NOTIFY styleChanged)
    Q_PROPERTY(double lineHeight MEMBER m_lineHeight WRITE setLineHeight NOTIFY styleChanged)
    Q_PROPERTY(double paragraphSpacing MEMBER m_paragraphSpacing WRITE setParagraphSpacing NOTIFY styleChanged)
    // Between a line and its translation under it; a translation line's size against the body's, and its colour.
    Q_PROPERTY(double pairSpacing MEMBER m_pairSpacing WRITE setPairSpacing NOTIFY styleChanged)
    Q_PROPERTY(double translationScale MEMBER m_translationScale WRITE setTranslationScale NOTIFY styleChanged)
    Q_PROPERTY(QColor translationColor MEMBER m_translationColor WRITE setTranslationColor NOTIFY colorsChanged)
    Q_PROPERTY(double sidePadding MEMBER m_sidePadding WRITE setSidePadding NOTIFY styleChanged)
    Q_PROPERTY(double topPadding MEMBER m_topPadding WRITE setTopPadding NOTIFY styleChanged)
    Q_PROPERTY(bool italicQuotes MEMBER m_italicQuotes WRITE setItalicQuotes NOTIFY styleChanged)
    Q_PROPERTY(bool dropCap MEMBER m_dropCap WRITE setDropCap NOTIFY styleChanged)
    Q_PROPERTY(bool paragraphIndent MEMBER m_paragraphIndent WRITE setParagraphIndent NOTIFY styleChanged)
    Q_PROPERTY(QString textAlign MEMBER m_textAlign WRITE setTextAlign NOTIFY styleChanged)
    Q_PROPERTY(bool rightToLeft MEMBER m_rightToLeft WRITE setRightToLeft NOTIFY styleChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor WRITE setTextColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor WRITE setAccentColor NOTIFY colorsChanged)
    // The reader settings as the settings notifier publishes them; sets every style and behaviour property.
    Q_PROPERTY(QVariantMap prefs READ prefsMap WRITE setPrefsMap NOTIFY prefsChanged)
    Q_PROPERTY(QColor paperColor READ paperColor NOTIFY colorsChanged)
    // Behaviour.
    Q_PROPERTY(bool seamlessScroll MEMBER m_seamless NOTIFY settingsChanged)
    Q_PROPERTY(QString tapZoneMode MEMBER m_tapZoneMode NOTIFY settingsChanged)
    Q_PROPERTY(int tapScrollPercent MEMBER m_tapScrollPercent NOTIFY settingsChanged)
    Q_PROPERTY(int toolbarTapCount MEMBER m_toolbarTapCount NOTIFY settingsChanged)
    Q_PROPERTY(bool twoFingerGestures MEMBER m_twoFingerGestures NOTIFY settingsChanged)
    Q_PROPERTY(bool autoScrolling READ autoScrolling WRITE setAutoScrolling NOTIFY settingsChanged)
    Q_PROPERTY(double scrollSpeed READ scrollSpeed WRITE setScrollSpeed NOTIFY settingsChanged)
    // Views of the column, created per block: the chapter heading (context: title, first), the band between
    // chapters and the end navigation after the last block (context: chapterIdx, chapterCount). Each is
    // measured by its implicit height.
    Q_PROPERTY(QQmlComponent *openerDelegate MEMBER m_openerDelegate NOTIFY delegatesChanged)
    Q_PROPERTY(QQmlComponent *endDelegate MEMBER m_endDelegate NOTIFY delegatesChanged)
    // The card slots, filled by the areas that own the cards (an unset delegate leaves its slot empty). Context:
    // familyKey, chapterIdx, title, column, and for the last-time card content (the chapter's displayed text)
    // and scrollShare (the percent the chapter was opened at).
    //  - last-time card: above the first chapter when the chapter was opened with `showRecap` below 0.03;
    //  - finished card: after the end navigation of a novel's last chapter;
    //  - chapter end note (`showChapterEndNote`) and chapter end comments (`showChapterEndComments`, never for a
    //    book, familyKey "book:..."): after every chapter, while no screen reader is on;
    //  - auto-advance button: between two chapters while a screen reader is on (`accessibleNavigation`); its
    //    `activated()` signal brings the next chapter's start into view.
    Q_PROPERTY(QQmlComponent *lastTimeCardDelegate READ lastTimeCardDelegate WRITE setLastTimeCardDelegate NOTIFY delegatesChanged)
    Q_PROPERTY(QQmlComponent *finishedCardDelegate READ finishedCardDelegate WRITE setFinishedCardDelegate NOTIFY delegatesChanged)
    Q_PROPERTY(QQmlComponent *endNoteDelegate READ endNoteDelegate WRITE setEndNoteDelegate NOTIFY delegatesChanged)
    Q_PROPERTY(QQmlComponent *endCommentsDelegate READ endCommentsDelegate WRITE setEndCommentsDelegate NOTIFY delegatesChanged)
    Q_PROPERTY(QQmlComponent *autoAdvanceDelegate READ autoAdvanceDelegate WRITE setAutoAdvanceDelegate NOTIFY delegatesChanged)
    Q_PROPERTY(QString familyKey READ familyKey WRITE setFamilyKey NOTIFY cardsChanged)
    // Offer the last-time card: read when a chapter is opened afresh (the reader state's flag at that moment).
    Q_PROPERTY(bool showRecap MEMBER m_showRecapInput NOTIFY cardsChanged)
    Q_PROPERTY(bool showChapterEndNote READ showChapterEndNote WRITE setShowChapterEndNote NOTIFY cardsChanged)
    Q_PROPERTY(bool showChapterEndComments READ showChapterEndComments WRITE setShowChapterEndComments NOTIFY cardsChanged)
    // A screen reader is on: no end note or comments, an auto-advance button between chapters.
    Q_PROPERTY(bool accessibleNavigation READ accessibleNavigation WRITE setAccessibleNavigation NOTIFY cardsChanged)
    // The height at the top that reader bars pinned for a screen reader cover.
    Q_PROPERTY(double screenReaderObstruction MEMBER m_screenReaderObstruction NOTIFY cardsChanged)
    // Speech follow: the spoken position, where the followed paragraph is revealed ("top": a quarter down,
    // else the middle), tap-to-jump and dimming of the text outside the spoken paragraph.
    Q_PROPERTY(SpeechPosition *speech READ speech WRITE setSpeech NOTIFY speechChanged)
    // Where the spoken paragraph is brought into view: 0 its top at the viewport's top, 1 its bottom at the bottom.
    Q_PROPERTY(double ttsFollowViewportAlignment MEMBER m_followAlignment NOTIFY settingsChanged)
    Q_PROPERTY(bool ttsTapToJump MEMBER m_tapToJump NOTIFY settingsChanged)
    Q_PROPERTY(bool dimInactiveText MEMBER m_dimInactive NOTIFY settingsChanged)
    // −1: the spoken paragraph is above the viewport, +1 below, 0: no pill (shown only after the reader's own
    // scrolling left it).
    Q_PROPERTY(int spokenPillDirection READ spokenPillDirection NOTIFY spokenPillChanged)
    // Read-only state.
    Q_PROPERTY(double contentY READ contentY NOTIFY scrolled)
    Q_PROPERTY(int activeChapterIdx READ activeChapterIdx NOTIFY scrolled)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY blocksChanged)
    Q_PROPERTY(int blockCount READ blockCount NOTIFY blocksChanged)
    Q_PROPERTY(double pullProgress READ pullProgress NOTIFY pullChanged)
    Q_PROPERTY(bool pullArmed READ pullArmed NOTIFY pullChanged)
    Q_PROPERTY(bool canPullForNext READ canPullForNext NOTIFY pullChanged)
    Q_PROPERTY(ReaderSelectionRegistry *selectionRegistry READ selectionRegistry CONSTANT)
    // The shown book chapter's links, handed to every paragraph.
    Q_PROPERTY(BookLinkScope *linkScope READ linkScope WRITE setLinkScope NOTIFY linkScopeChanged)
public:
    static constexpr double kCacheExtent = 800;
    static constexpr double kTailHeight = 80;

    explicit ContinuousReaderColumn(QQuickItem *parent = nullptr);
    ~ContinuousReaderColumn() override;

    // Opens a chapter afresh: one block, nothing reported until the saved percent has been restored.
    Q_INVOKABLE void open(int chapterIdx, const QString &title, const QString &content, int chapterCount,
                          double savedScrollPercent, bool fromCache = true,
                          const QVariantList &highlights = {});
    // The screen followed this column's active chapter (seamless) or switched to an unloaded one (fresh start).
    // `alone`: the screen shows this chapter by itself (a translation): the other loaded chapters leave the
    // column and none is appended until a later call without it.
    Q_INVOKABLE void chapterStateChanged(int chapterIdx, const QString &title, const QString &content,
                                         int chapterCount, double savedScrollPercent, bool fromCache = true,
                                         const QVariantList &highlights = {}, bool alone = false);
    // Jumps inside a loaded chapter to a percent of its paragraphs (0 of the first block: the very top).
    Q_INVOKABLE void jumpWithinChapter(int chapterIdx, double percent);
    // Reports the place at the top of the view again after the next layout, though it did not move: the screen
    // started its value anew for a chapter this column already shows where it stands.
    void reportPlace();
    // The place at the top of the view as a chapter offset: the start of the paragraph there, −1 while the
    // chapter's heading is (the chapter's start); and the percent `jumpWithinChapter` takes to bring the
    // paragraph holding an offset of a loaded chapter to the top (0 for −1).
    Q_INVOKABLE int topOffset() const;
    Q_INVOKABLE double percentAtOffset(int chapterIdx, int offset) const;
    // Navigation commands: "back", "forward", "stepBack", "stepForward".
    Q_INVOKABLE void navCommand(const QString &command);
    // The page command of a key press the column carries out itself ("" leaves the key to the screen).
    Q_INVOKABLE QString keyCommand(int key, int modifiers) const;
    // Starts or ends a pinch: the paragraph under y (item coordinates) is anchored; font size changes keep it.
    Q_INVOKABLE void beginPinch(double y);
    Q_INVOKABLE void endPinch();
    // The pill's action: follow speech again and scroll to the spoken paragraph.
    Q_INVOKABLE void jumpToSpoken();
    // Scrolls once to the paragraph holding a chapter offset of the open chapter (a highlight to show), then
    // reports it shown; the same offset is not scrolled to twice.
    Q_INVOKABLE void showPendingHighlight(int offset);
    // The highlights of one loaded chapter changed (after an edit): its paragraphs are repainted.
    Q_INVOKABLE bool setBlockHighlights(int chapterIdx, const QVariantList &highlights);
    // The highlights of a loaded chapter's block; none when that chapter is not loaded.
    Q_INVOKABLE QVariantList highlightsFor(int chapterIdx) const;
    // "Read from here" of a selection: the paragraph of the slice starting at `sliceStart`.
    Q_INVOKABLE void readFromSlice(int chapterIdx, int sliceStart);

    // Takes every style and behaviour property from the reader settings (the margin's padding follows the width).
    void applyPrefs(const ReaderPrefs &prefs);
    QVariantMap prefsMap() const { return m_prefsMap; }
    void setPrefsMap(const QVariantMap &map);
    QColor paperColor() const { return m_paperColor; }

    void setChapterLoader(ContinuousChapterLoader loader) { m_loader = std::move(loader); }
    // The text rules applied to every chapter body before slicing; a new revision re-slices changed blocks.
    void setTransformText(std::function<QString(const QString &)> transform, int revision);

    // Runs the layout now (the polish step calls it; tests call it directly).
    void layoutNow();
    // One frame of auto-scroll, elapsed being the time since auto-scroll started.
    void autoScrollTick(qint64 elapsedMs);
    // Scrolls to an offset as the user would (reports follow); clamped to the extents.
    void scrollTo(double offset);
    // A drag past the end (overscroll); `ended` releases it.
    void dragOverscroll(double overscroll, bool ended);

    double contentY() const { return m_offset; }
    double minExtent() const;
    double maxExtent() const;
    bool maxExtentKnown() const;
    int activeChapterIdx() const { return m_activeChapterIdx; }
    int chapterCount() const { return m_chapterCount; }
    int blockCount() const { return int(m_blocks.size()); }
    const QList<ContinuousBlock> &blocks() const { return m_blocks; }
    double pullProgress() const { return m_pullProgress; }
    SpeechPosition *speech() const { return m_speech; }
    void setSpeech(SpeechPosition *speech);
    int spokenPillDirection() const { return m_pillDirection; }
    bool detachedFromSpeech() const { return m_detached; }
    // The paragraph under a point of the item (left and top inclusive).
    std::optional<ContinuousKey> paragraphAt(QPointF local) const;
    bool pullArmed() const { return m_pullArmed; }
    bool canPullForNext() const;
    bool restored() const { return m_restored; }
    // A key or tap turn is still scrolling, or waits past the end for the next chapter to be appended.
    bool turnPending() const;
    bool appending() const { return m_appending; }
    ReaderSelectionRegistry *selectionRegistry() const { return m_registry; }
    BookLinkScope *linkScope() const { return m_linkScope; }
    void setLinkScope(BookLinkScope *scope);
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &f);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    double previewFontSize() const { return m_previewFontSize; }
    void setPreviewFontSize(double size);
    // The size paragraphs are laid out at: the preview when there is one, else the setting.
    double effectiveFontSize() const { return m_previewFontSize > 0 ? m_previewFontSize : m_fontSize; }
    void setLineHeight(double v);
    void setParagraphSpacing(double v);
    void setPairSpacing(double v);
    void setTranslationScale(double v);
    void setTranslationColor(const QColor &c);
    void setSidePadding(double v);
    void setTopPadding(double v);
    void setItalicQuotes(bool v);
    void setDropCap(bool v);
    void setParagraphIndent(bool v);
    void setTextAlign(const QString &v);
    void setRightToLeft(bool v);
    void setTextColor(const QColor &c);
    void setAccentColor(const QColor &c);
    bool autoScrolling() const { return m_autoScrolling; }
    void setAutoScrolling(bool on);
    double scrollSpeed() const { return m_scrollSpeed; }
    void setScrollSpeed(double pxPerSecond);
    QQmlComponent *lastTimeCardDelegate() const { return m_cardDelegates[int(CardSlot::lastTime)]; }
    void setLastTimeCardDelegate(QQmlComponent *c) { setCardDelegate(CardSlot::lastTime, c); }
    QQmlComponent *finishedCardDelegate() const { return m_cardDelegates[int(CardSlot::finished)]; }
    void setFinishedCardDelegate(QQmlComponent *c) { setCardDelegate(CardSlot::finished, c); }
    QQmlComponent *endNoteDelegate() const { return m_cardDelegates[int(CardSlot::endNote)]; }
    void setEndNoteDelegate(QQmlComponent *c) { setCardDelegate(CardSlot::endNote, c); }
    QQmlComponent *endCommentsDelegate() const { return m_cardDelegates[int(CardSlot::endComments)]; }
    void setEndCommentsDelegate(QQmlComponent *c) { setCardDelegate(CardSlot::endComments, c); }
    QQmlComponent *autoAdvanceDelegate() const { return m_cardDelegates[int(CardSlot::autoAdvance)]; }
    void setAutoAdvanceDelegate(QQmlComponent *c) { setCardDelegate(CardSlot::autoAdvance, c); }
    QString familyKey() const { return m_familyKey; }
    void setFamilyKey(const QString &key);
    bool showChapterEndNote() const { return m_showEndNote; }
    void setShowChapterEndNote(bool on);
    bool showChapterEndComments() const { return m_showEndComments; }
    void setShowChapterEndComments(bool on);
    bool accessibleNavigation() const { return m_accessibleNavigation; }
    void setAccessibleNavigation(bool on);
    // The card slots of the column in order, as "<slot>:<chapter index>" ("lastTime", "finished", "endNote",
    // "endComments", "autoAdvance"); filled slots only.
    QStringList cardSlots() const;
    // The built item of a card slot of a chapter, or null.
    QQuickItem *cardItem(const QString &slot, int chapterIdx) const;
    // The accessible next-chapter button's action: scrolls the next chapter's start into view (12 px below any
    // bar pinned for a screen reader, `screenReaderObstruction`), or opens it when its first paragraph is not built.
    Q_INVOKABLE void revealChapterStart(int chapterIdx);

    // Built paragraph items (laid out and attached), in reading order.
    int builtParagraphCount() const;
    // The built item of a paragraph, or null.
    QQuickItem *paragraphItem(ContinuousKey key) const;
    // The item that holds every entry's item, moved as the column scrolls.
    QQuickItem *contentItem() const { return m_content; }
    // The scroll offset at which a built paragraph's top edge sits at the viewport's top edge.
    std::optional<double> revealOffset(ContinuousKey key) const;
    // The paragraph at the top of the viewport (the built one with the greatest reveal offset ≤ offset + 1).
    std::optional<ContinuousKey> topParagraph() const;
    // The paragraph under a vertical position of the item and the point's share inside it.
    std::optional<ContinuousAnchor> anchorAt(double y) const;
    // Whether the view stands at the very top of the list (the first chapter's heading in view).
    bool atListTop() const;
    // The top line to hold through a layout change: the paragraph at the viewport's top, none at the list's top.
    std::optional<ContinuousAnchor> topLineAnchor() const;
    // The same paragraph's top edge (not above the viewport's top) as an anchor.
    ContinuousAnchor startOf(const ContinuousAnchor &anchor) const;
    // Holds a point through the next layout pass (used by pinches and replaced text).
    void keepAnchor(const ContinuousAnchor &anchor);
    // Rebuilds the column with a paragraph as the first entry of the centre section and lands on it.
    bool recenterOn(ContinuousKey key);

signals:
    void styleChanged();
    void colorsChanged();
    void prefsChanged();
    void settingsChanged();
    void delegatesChanged();
    void cardsChanged();
    void scrolled();
    // A layout pass has placed the paragraphs (after a scroll too): what stands over them follows from here.
    void laidOut();
    void blocksChanged();
    void pullChanged();
    // Reports for the reader screen.
    void progress(int chapterIdx, double percent);
    void activeChapterChanged(int chapterIdx, const QString &title, const QString &rawContent, bool fromCache);
    void chapterBoundary(int chapterIdx);
    void prefetchFrom(int chapterIdx);
    void openChapterRequested(int chapterIdx);
    void topParagraphChanged(int paragraphIdx);
    void toolbarToggleRequested();
    void speechChanged();
    void spokenPillChanged();
    // Speech should restart at a paragraph (displayed numbering).
    void readFromParagraph(int chapterIdx, int paragraphIdx);
    void highlightShown();
    // A long press on a chapter image: the host opens the full-screen viewer.
    void imageViewerRequested(const QUrl &source);
    void linkActivated(const QString &url, bool needsConfirmation);
    void linkScopeChanged();
    // A second finger came down within 200 ms of the first (with two-finger gestures on): the reader screen's
    // two-finger detector takes the gesture from here (x, y: the fingers' midpoint in this item); the list stays
    // still until the last finger lifts (`twoFingerEnded`).
    void twoFingerStarted(double x, double y);
    void twoFingerEnded();

private slots:
    void revealNextChapter();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    enum class EntryKind { opener, separator, paragraph, endNav, card, tail };
    enum class CardSlot { lastTime, finished, endNote, endComments, autoAdvance, count };
    struct Entry {
        EntryKind kind = EntryKind::paragraph;
        int block = 0;
        int para = -1; // the card slot for cards
        double height = -1; // measured, −1 when not
        double top = 0;
        QQuickItem *item = nullptr;
    };

    ContinuousBlock buildBlock(int chapterIdx, const QString &title, const QString &raw, bool fromCache,
                               const QVariantList &highlights) const;
    void startAfresh(const ContinuousBlock &block, double savedPercent);
    void rebuildEntries(std::optional<ContinuousKey> centre);
    void appendEntriesFor(int block);
    void appendEndEntriesFor(int block, bool last);
    bool cardFilled(CardSlot slot, int block, bool last) const;
    void setCardDelegate(CardSlot slot, QQmlComponent *component);
    void cardsRearranged();
    int entryOf(ContinuousKey key) const;
    ContinuousKey keyOf(const Entry &e) const;
    void measure(int i);
    // The gap under a paragraph or picture entry before the next one of its chapter.
    double spacingBelow(const Entry &e) const;
    // The views around the text (a chapter's opening, its end navigation and its cards) stand in the text's column
    // where the page is wide enough to centre a narrower one: inset on both sides by what the centring adds to the
    // margin's own side padding.
    double sectionInset() const;
    void placeSection(QQuickItem *item) const;
    void release(int i);
    void configureParagraph(QQuickItem *item, const Entry &e) const;
    QQuickItem *createDelegate(QQmlComponent *component, const QVariantMap &context);
    void restyle();
    void relayoutHeights();
    void extend();
    double clampOffset(double offset) const;
    void positionItems();
    void afterLayout();
    void onScroll();
    void maybeFireBoundary();
    void maybeAppendNext();
    QCoro::Task<bool> appendChapter(int chapterIdx);
    bool isAtScrollEnd() const;
    void maybeAutoLoadNextAtFrontier();
    void restoreScroll();
    void jumpStep(int chapterIdx, double percent, int attempt);
    void animateTo(double target, int durationMs, QEasingCurve::Type easing = QEasingCurve::OutCubic);
    // A chapter may still be appended below the last one.
    bool canGrowBelow() const;
    // Scrolls on towards the turn's target (again after a chapter was appended or found missing).
    void continueTurn();
    void handleTap(QPointF local);
    void pressAt(QPointF local);
    void releaseAt(QPointF local);
    void touched(const TwoFingerTracker::TouchOutcome &out);
    void setPull(double progress, bool armed);
    // `laidOutNow`: the caller lays the column out right after, so no polish is asked for the change.
    void setOffset(double offset, bool laidOutNow = false);
    void onSpeechChanged();
    void followSpoken(bool seek);
    QCoro::Task<> ensureChapterAppended(int chapterIdx, bool seek);
    void followStep();
    int directionOfSpoken() const;
    void updateSpeechVisibility(bool userDriven);
    void applySpokenMarks();
    void highlightStep();
    void scheduleLayout();

    // Inputs.
    QString m_fontFamily = QStringLiteral("Newsreader");
    double m_fontSize = 20;
    double m_previewFontSize = 0;
    double m_lineHeight = 1.75;
    double m_paragraphSpacing = 16;
    double m_sidePadding = 24;
    double m_topPadding = 0;
    bool m_italicQuotes = true;
    bool m_dropCap = false;
    bool m_paragraphIndent = false;
    QString m_textAlign = QStringLiteral("left");
    bool m_rightToLeft = false;
    QColor m_textColor = Qt::black;
    QColor m_translationColor;
    double m_pairSpacing = 5.6;
    double m_translationScale = 0.94;
    QColor m_accentColor = QColor(0xD4, 0xA5, 0x74);
    QColor m_paperColor = QColor(0xF4, 0xEC, 0xD8);
    QVariantMap m_prefsMap;
    std::optional<QString> m_margin; // from the settings: the side padding follows the width
    bool m_seamless = true;
    QString m_tapZoneMode = QStringLiteral("bottomOnly");
    int m_tapScrollPercent = 90;
    int m_toolbarTapCount = 1;
    bool m_twoFingerGestures = true;
    bool m_autoScrolling = false;
    double m_scrollSpeed = 30;
    QPointer<QQmlComponent> m_openerDelegate;
    QPointer<QQmlComponent> m_endDelegate;
    QPointer<QQmlComponent> m_cardDelegates[int(CardSlot::count)];
    QString m_familyKey;
    bool m_showRecapInput = false;
    bool m_recap = false; // the last-time card was offered when the chapter was opened
    bool m_showEndNote = true;
    bool m_showEndComments = true;
    bool m_accessibleNavigation = false;
    double m_screenReaderObstruction = 0;
    ContinuousChapterLoader m_loader;
    std::function<QString(const QString &)> m_transform;
    int m_rulesRevision = 0;

    // State.
    QList<ContinuousBlock> m_blocks;
    QList<Entry> m_entries;
    int m_centreEntry = 0;
    bool m_hasCentre = false;
    int m_lo = -1; // measured range [m_lo, m_hi]
    int m_hi = -1;
    double m_offset = 0;
    // Holds every entry's item at its place in the column's content; scrolling moves this one item only (at
    // -m_offset), so a scrolled frame changes one transform instead of one per item.
    QQuickItem *m_content = nullptr;
    bool m_heightsDirty = false;
    int m_chapterCount = 0;
    double m_openPercent = 0;
    bool m_restored = false;
    int m_restoreAttempts = 0;
    bool m_recentering = false;
    int m_activeChapterIdx = 0;
    // The chapter the screen's state last named (chapterStateChanged).
    int m_screenChapterIdx = -1;
    int m_boundaryChapterIdx = -1;
    bool m_appending = false;
    // A chapter was appended: the next layout asks again whether another is needed.
    bool m_recheckAppend = false;
    bool m_nextUnavailable = false;
    bool m_alone = false; // one chapter shown by itself: nothing appended
    double m_pullProgress = 0;
    bool m_pullArmed = false;
    bool m_pullFired = false;
    std::optional<ContinuousAnchor> m_pinchAnchor;
    std::optional<ContinuousAnchor> m_layoutAnchor;
    // A held anchor checked again on the frames after its layout pass, until it stands where it must (the
    // in-layout correction misses when the paragraph was not built, or its height settles a frame later).
    struct AnchorSettle {
        ContinuousAnchor anchor;
        int attempt = 0;
    };
    std::optional<AnchorSettle> m_anchorSettle;
    bool m_settleDue = false; // set by the pass that held the anchor: the check runs from the next one
    void settleAnchorStep();
    // The offset that puts the anchor's point where it must be, when its paragraph is built.
    std::optional<double> anchorTarget(const ContinuousAnchor &anchor) const;
    bool m_pinching = false;
    TwoFingerWatch *m_fingers = nullptr;
    bool m_twoFingerReported = false;
    std::optional<std::pair<int, double>> m_pendingJump; // chapter, percent
    int m_jumpAttempts = 0;
    quint64 m_generation = 0; // raised by every fresh start; drops answers meant for an earlier one
    double m_lastReportedOffset = std::numeric_limits<double>::quiet_NaN();
    QPointer<ReaderSelectionRegistry> m_registry;
    QPointer<BookLinkScope> m_linkScope;

    // Speech follow.
    QPointer<SpeechPosition> m_speech;
    double m_followAlignment = 0.5;
    bool m_tapToJump = false;
    bool m_dimInactive = false;
    int m_pillDirection = 0;
    bool m_detached = false;
    struct SpeechState {
        bool active = false;
        int chapterIdx = -1;
        int paragraphIdx = -1;
        int recenterSerial = 0;
    } m_lastSpeech;
    std::optional<bool> m_pendingFollow; // seek flag of a follow waiting for the next layout
    int m_followAttempts = 0;
    bool m_userDriven = false; // the next scroll report comes from the reader's own wheel or drag
    // Pending highlight.
    std::optional<int> m_pendingHighlight;
    std::optional<int> m_handledHighlight;
    bool restoreToHighlight();
    // The piece holding the spoken word (the spoken paragraph's first piece without word timing).
    ContinuousKey spokenKey() const;
    // The offset at the same share of the list as the paragraph's share of the loaded paragraphs.
    double proportionalOffsetOf(ContinuousKey key) const;
    // Code units of the longest piece a paragraph is painted in.
    static constexpr int kPieceChars = 1500;
    int m_lastSpokenPiece = -1;
    static int sliceIndexAt(const ContinuousBlock &block, int offset);
    int m_highlightAttempts = 0;

    // Input.
    std::optional<QPointF> m_tapDownAt;
    QElapsedTimer m_tapWatch;
    quint64 m_pressSerial = 0;
    QElapsedTimer m_clock;
    DoubleTapGate m_doubleTapGate;
    ToolbarTapGate m_toolbarTapGate;
    std::optional<QPointF> m_dragFrom;
    double m_dragStartOffset = 0;
    bool m_userScrolling = false;
    QElapsedTimer m_autoScrollClock;
    AutoScrollStepper m_stepper;
    class QVariantAnimation *m_animation = nullptr;
    // Where the key and tap turns are going (kept past the end while a chapter may be appended), and the place
    // their scrolling last set: any other move of the place ends it.
    struct Turn {
        double target = 0;
        double at = 0;
        int durationMs = 0;
    };
    std::optional<Turn> m_turn;
    QMetaObject::Connection m_frameConnection;
};
