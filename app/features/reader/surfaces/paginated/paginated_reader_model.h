#pragma once

#include "features/reader/layout/pagination.h"
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"
#include "features/reader/surfaces/speech/speech_position.h"

#include <QPointer>

#include <QColor>
#include <QObject>
#include <map>
#include <QSizeF>
#include <QVariantList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QtQml/qqmlregistration.h>

struct ReaderPrefs;

// The paginated reader's state: numbered layout runs for the view's size, interim pages while a new layout is
// computed, the anchor that keeps the reader's place across a repagination, sheets of one or two columns and
// the progress of the shown sheet. Ads are disabled for every user here, so layouts plan with interval 0.
class PaginatedReaderModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Chapter.
    Q_PROPERTY(QString content MEMBER m_content WRITE setContent NOTIFY chapterChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx WRITE setChapterIdx NOTIFY chapterChanged)
    Q_PROPERTY(QString chapterTitle MEMBER m_chapterTitle NOTIFY chapterChanged)
    Q_PROPERTY(int chapterCount MEMBER m_chapterCount WRITE setChapterCount NOTIFY chapterChanged)
    Q_PROPERTY(bool hasNextChapter READ hasNextChapter NOTIFY chapterChanged)
    // The next chapter's title for the title sheet a forward curl from the last sheet turns onto: answered by
    // the chapter title look-up when one is installed (cleared for every new chapter), or set by the host.
    Q_PROPERTY(QString nextTitle READ nextTitle WRITE setNextTitle NOTIFY nextTitleChanged)
    Q_PROPERTY(double savedScrollPercent MEMBER m_savedPercent NOTIFY chapterChanged)
    // Typography and page furniture (a change lays the chapter out again).
    Q_PROPERTY(QString fontFamily MEMBER m_family WRITE setFontFamily NOTIFY typographyChanged)
    // The size pages are laid out and painted at: the live pinch size while the two-finger gesture detector
    // publishes one (`previewFontSize`, 0: none), else the setting.
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY typographyChanged)
    Q_PROPERTY(double previewFontSize READ previewFontSize WRITE setPreviewFontSize NOTIFY typographyChanged)
    Q_PROPERTY(double lineHeight MEMBER m_lineHeight WRITE setLineHeight NOTIFY typographyChanged)
    Q_PROPERTY(bool italicQuotes MEMBER m_italicQuotes NOTIFY typographyChanged)
    Q_PROPERTY(QString textAlign MEMBER m_align NOTIFY typographyChanged)
    Q_PROPERTY(double paragraphSpacing MEMBER m_paragraphSpacing NOTIFY typographyChanged)
    Q_PROPERTY(double pairSpacing MEMBER m_pairSpacing NOTIFY typographyChanged)
    Q_PROPERTY(double translationScale MEMBER m_translationScale NOTIFY typographyChanged)
    Q_PROPERTY(double margin MEMBER m_margin NOTIFY typographyChanged)
    Q_PROPERTY(bool paragraphIndent MEMBER m_paragraphIndent NOTIFY typographyChanged)
    Q_PROPERTY(QString spreadMode MEMBER m_spreadMode NOTIFY typographyChanged)
    Q_PROPERTY(bool showPageHeader MEMBER m_showHeader NOTIFY typographyChanged)
    Q_PROPERTY(bool showPageNumber MEMBER m_showNumber NOTIFY typographyChanged)
    Q_PROPERTY(double bottomInset MEMBER m_bottomInset NOTIFY typographyChanged)
    // The reader settings as the settings notifier publishes them: sets the typography above, the colours and
    // the turn settings below in one step (one layout run at most).
    Q_PROPERTY(QVariantMap prefs READ prefsMap WRITE setPrefsMap NOTIFY prefsChanged)
    // Colours never lay anything out again.
    Q_PROPERTY(QColor textColor MEMBER m_textColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor translationColor MEMBER m_translationColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor paperColor MEMBER m_paperColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY colorsChanged)
    // Page turning as the settings ask for it (the view decides what it can show).
    Q_PROPERTY(QString turnStyle MEMBER m_turnStyle NOTIFY prefsChanged)
    Q_PROPERTY(bool eink MEMBER m_eink NOTIFY prefsChanged)
    Q_PROPERTY(QString gutterStyle MEMBER m_gutterStyle NOTIFY prefsChanged)
    Q_PROPERTY(QColor dividerColor MEMBER m_dividerColor NOTIFY prefsChanged)
    Q_PROPERTY(QString tapZoneMode MEMBER m_tapZoneMode NOTIFY prefsChanged)
    Q_PROPERTY(int toolbarTapCount MEMBER m_toolbarTapCount NOTIFY prefsChanged)
    // Whether a second finger starts a two-finger gesture (pinch, two-finger tap or swipe) at all.
    Q_PROPERTY(bool twoFingerGestures MEMBER m_twoFingerGestures NOTIFY prefsChanged)
    // Whether swipes and curl drags may cross into the neighbouring chapter.
    Q_PROPERTY(bool swipeChapterNav MEMBER m_swipeChapterNav NOTIFY prefsChanged)
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)
    // Outputs.
    Q_PROPERTY(QVariantList pages READ pagesForView NOTIFY pagesChanged)
    Q_PROPERTY(int columns READ columns NOTIFY pagesChanged)
    Q_PROPERTY(int sheetCount READ sheetCount NOTIFY pagesChanged)
    Q_PROPERTY(bool laidOut READ laidOut NOTIFY pagesChanged)
    Q_PROPERTY(double textWidth READ textWidth NOTIFY pagesChanged)
    Q_PROPERTY(double pageHeight READ pageHeight NOTIFY pagesChanged)
    Q_PROPERTY(double padLeft READ padLeft NOTIFY pagesChanged)
    Q_PROPERTY(double padRight READ padRight NOTIFY pagesChanged)
    Q_PROPERTY(double padTop READ padTop NOTIFY pagesChanged)
    Q_PROPERTY(double padBottom READ padBottom NOTIFY pagesChanged)
    Q_PROPERTY(double indentWidth READ indentWidth NOTIFY pagesChanged)
    Q_PROPERTY(int currentSheet READ currentSheet WRITE setCurrentSheet NOTIFY currentSheetChanged)
    Q_PROPERTY(double progress READ progress NOTIFY currentSheetChanged)
    Q_PROPERTY(int layoutRuns READ layoutRuns NOTIFY pagesChanged)
    // Speech follow: the sheet turns when the spoken word moves onto another sheet; a turn away by the reader
    // detaches, and the pill (−1: the spoken page is behind, +1: ahead) offers the way back.
    Q_PROPERTY(SpeechPosition *speech READ speech WRITE setSpeech NOTIFY speechChanged)
    Q_PROPERTY(bool ttsTapToJump MEMBER m_tapToJump NOTIFY speechChanged)
    Q_PROPERTY(int spokenPillDirection READ spokenPillDirection NOTIFY spokenPillChanged)
    // What the pages paint over the text, as the continuous column does: the chapter's highlights (chapter
    // offsets), the spoken paragraph and word ({active, start, end, wordStart, wordEnd}; offsets −1 when none)
    // and the dimming of the rest while speech runs.
    Q_PROPERTY(QVariantList highlights MEMBER m_highlights NOTIFY highlightsChanged)
    Q_PROPERTY(QVariantMap speechMarks READ speechMarks NOTIFY speechMarksChanged)
    Q_PROPERTY(bool dimInactiveText MEMBER m_dimInactive NOTIFY prefsChanged)
    // The chapter's direction the shown pages were laid out in; the pages paint in it.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY pagesChanged)
    // Turns wait for a chapter being moved to or laid out (below); false once every turn asked for is made.
    Q_PROPERTY(bool turnsWaiting READ turnsWaiting NOTIFY turnsWaitingChanged)
public:
    explicit PaginatedReaderModel(QObject *parent = nullptr);
    ~PaginatedReaderModel() override;

    void setContent(const QString &c);
    void setChapterIdx(int idx);
    void setChapterCount(int count);
    bool hasNextChapter() const { return m_chapterIdx < m_chapterCount - 1; }
    QString nextTitle() const { return m_nextTitle; }
    void setNextTitle(const QString &title);
    // Looks up a stored chapter title (the reader screen answers from its chapter list; nothing: no title).
    using ChapterTitleLookup = std::function<QCoro::Task<std::optional<QString>>(int chapterIdx)>;
    void setChapterTitleLookup(ChapterTitleLookup lookup);
    // A forward curl from the last sheet may turn onto the next chapter's title sheet (index `sheetCount`).
    Q_INVOKABLE bool canCurlOntoNextChapter() const { return laidOut() && hasNextChapter(); }
    void setFontFamily(const QString &f);
    void setFontSize(double s);
    double fontSize() const { return m_fontSize; }
    double previewFontSize() const { return m_previewFontSize; }
    void setPreviewFontSize(double s);
    void setLineHeight(double h);
    QSizeF viewSize() const { return m_viewSize; }
    // Takes typography, colours and turn settings from the reader settings; a change that only recolours
    // starts no layout run.
    void applyPrefs(const ReaderPrefs &prefs);
    QVariantMap prefsMap() const { return m_prefsMap; }
    void setPrefsMap(const QVariantMap &map);
    void setViewSize(QSizeF size);

    // Content pages with the title page in front (page 0, empty).
    const QList<ReaderPage> &pages() const { return m_pages; }
    QVariantList pagesForView() const;
    int columns() const { return m_columns; }
    int sheetCount() const;
    bool laidOut() const { return !m_pages.isEmpty(); }
    double textWidth() const { return m_textWidth; }
    double pageHeight() const { return m_pageHeight; }
    double padLeft() const { return m_pad.left(); }
    double padRight() const { return m_pad.right(); }
    double padTop() const { return m_pad.top(); }
    double padBottom() const { return m_pad.bottom(); }
    double indentWidth() const { return m_paragraphIndent ? m_fontSize * 1.5 : 0; }
    int currentSheet() const { return m_currentSheet; }
    void setCurrentSheet(int sheet);
    double progress() const { return m_progress; }
    int layoutRuns() const { return m_runsStarted; }
    // The start of the first non-translation paragraph on the shown sheet (none on the title sheet).
    std::optional<int> pageAnchor() const;
    // The paragraph (its index among the chapter's paragraphs) that the shown sheet begins in; 0 on the title
    // sheet and before the pages are laid out.
    int shownParagraph() const;
    // The place last shown as a chapter offset (kept while the pages are laid out anew): that anchor, −1 on the
    // title sheet (the chapter's start).
    Q_INVOKABLE int placeOffset() const { return m_placeOffset; }
    // The live highlights of the pages' chapter, whatever chapter is asked (a selection stays on one page).
    Q_INVOKABLE QVariantList highlightsFor(int chapterIdx) const
    {
        Q_UNUSED(chapterIdx);
        return m_highlights;
    }
    Q_INVOKABLE int sheetOfPage(int page) const;
    // The sheet holding that share of the chapter's content pages (the title sheet for 0).
    int sheetAtPercent(double fraction) const;
    Q_INVOKABLE QVariantList sheetPages(int sheet) const;
    // Each page keeps its own selection while the reader turns away from it: `keepSelection` takes what the
    // live registry holds on a sheet's pages into those pages' registries, `restoreSelection` puts it back.
    // The pages' registries go when the pages are laid out anew and with the view.
    Q_INVOKABLE void keepSelection(int sheet, ReaderSelectionRegistry *live);
    Q_INVOKABLE void restoreSelection(int sheet, ReaderSelectionRegistry *live);
    // The registry of a page, made on first use.
    ReaderSelectionRegistry *pageRegistry(int page);
    // The turn style shown for a preference: "curl" is "slide" on e-ink, everything "fade" under reduced motion.
    // The page command of a key press the view carries out itself ("" leaves the key to the screen).
    Q_INVOKABLE QString keyCommand(int key, int modifiers) const;
    Q_INVOKABLE QString effectiveStyle(const QString &preference, bool eink, bool reduceMotion) const;
    // Opacity, shift (× width), scale and veil of a sheet in the "fade" and "cover" styles, t = pager position
    // − sheet index.
    Q_INVOKABLE QVariantMap sheetTransform(const QString &style, double t) const;
    // Curl drags: finger-to-corner gain, and whether a release turns the leaf over.
    Q_INVOKABLE double curlGain(bool twoColumns, bool forward, double leafWidth, double originX) const;
    Q_INVOKABLE bool curlCompletes(bool forward, bool twoColumns, double velocityX, double progress) const;
    // Jump to a fraction of the chapter (0: title sheet, 1: last content page).
    Q_INVOKABLE void jumpToPercent(double fraction);
    // Shows the sheet holding a chapter offset (a highlight, an anchor): at once when that chapter is laid out,
    // else when its pages are in, in place of any other start position (−1: the title sheet). `offsetShown`
    // follows either way.
    Q_INVOKABLE void showOffset(int chapterIdx, int offset);
    QVariantMap speechMarks() const;
    bool rightToLeft() const { return m_layoutRtl; }
    SpeechPosition *speech() const { return m_speech; }
    void setSpeech(SpeechPosition *speech);
    int spokenPillDirection() const { return m_pillDirection; }
    bool detachedFromSpeech() const { return m_detached; }
    // The sheet holding the spoken word (its paragraph's start without word timing); none without speech.
    std::optional<int> spokenSheet() const;
    // The pill's action.
    Q_INVOKABLE void jumpToSpoken();
    // A tap on the paragraph starting at `sliceStart` while speech runs: restarts speech there (true) unless it
    // is the paragraph being spoken or tap-to-jump is off (false: an ordinary tap).
    Q_INVOKABLE bool tapToJump(int sliceStart);
    // A two-finger gesture began over the paragraph starting at `sliceStart` (−1: none there, the shown sheet's
    // first paragraph counts): the next layout change keeps that paragraph on screen. A single pointer going
    // down forgets it.
    Q_INVOKABLE void setPinchAnchor(int sliceStart);
    Q_INVOKABLE void clearPinchAnchor() { m_pinchAnchor.reset(); }
    std::optional<int> pinchAnchor() const { return m_pinchAnchor; }

    // Page turns are a stream made in order from where the reader stands once the previous turn is made, at
    // whatever rate they come. A turn that comes while the chapter is changing or being laid out waits (true:
    // the view makes it when `heldTurnReleased` gives it back); false: the view turns now. Nothing is dropped or
    // made twice.
    Q_INVOKABLE bool holdTurn(bool forward);
    // The view turns past the chapter's first or last sheet: false while the pages are not in or a chapter move
    // is under way (the turn waits or is dropped with it). When that chapter exists the turns that follow wait
    // until it is laid out; at the book's ends nothing waits.
    Q_INVOKABLE bool leavingChapter(bool forward);
    // The chapter move did not happen (refused, or the chapter failed to load): the turns waiting for it go.
    Q_INVOKABLE void cancelChapterMove();
    bool turnsWaiting() const { return m_chapterMove.has_value() || !m_heldTurns.isEmpty(); }

signals:
    void chapterChanged();
    void typographyChanged();
    void colorsChanged();
    void prefsChanged();
    void viewSizeChanged();
    void pagesChanged();
    void currentSheetChanged();
    void progressReported(double fraction);
    void nextChapterRequested();
    void speechChanged();
    void spokenPillChanged();
    // Speech follow asks the view to turn to a sheet (curl or slide for a neighbour, a jump otherwise).
    void speechTurnRequested(int sheet);
    void readFromParagraph(int chapterIdx, int paragraphIdx);
    void previousChapterRequested();
    void nextTitleChanged();
    void highlightsChanged();
    void speechMarksChanged();
    void offsetShown(int offset);
    void heldTurnReleased(bool forward);
    void turnsWaitingChanged();

private:
    bool canTurnNow() const { return laidOut() && !m_chapterMove; }
    void releaseHeldTurns();
    void setTurnState(std::optional<int> chapterMove, QList<bool> held);
    void layoutInputsChanged(bool contentEdit);
    void scheduleLayout();
    QCoro::Task<> runLayout(QSizeF size, int epoch);
    void computeGeometry(QSizeF size, int *columns, double *textWidth, double *pageHeight, QMarginsF *pad) const;
    int firstPageEndingAfter(int offset) const;
    void followSpokenPage();
    void updateSpeechVisibility(int shownSheet, bool userDriven);
    std::optional<std::pair<int, int>> spokenRange() const;
    const QList<ParagraphSlice> &slices() const;
    // The index of the paragraph holding that chapter offset, none past them all.
    std::optional<int> paragraphAt(int offset) const;
    QCoro::Task<> lookUpNextChapterTitle();

    QString m_content;
    int m_chapterIdx = 0;
    QString m_chapterTitle;
    int m_chapterCount = 1;
    double m_savedPercent = 0;
    QString m_family = QStringLiteral("Newsreader");
    double m_fontSize = 20;         // laid out: the preview when there is one
    double m_settingFontSize = 20;  // from the settings
    double m_previewFontSize = 0;
    bool m_twoFingerGestures = true;
    bool m_swipeChapterNav = true;
    QString m_nextTitle;
    ChapterTitleLookup m_titleLookup;
    std::optional<int> m_pinchAnchor;
    double m_lineHeight = 1.75;
    bool m_italicQuotes = true;
    QString m_align = QStringLiteral("left");
    double m_paragraphSpacing = 16;
    double m_pairSpacing = 5.6;
    double m_translationScale = 0.94;
    double m_margin = 24;
    // The stored margin (a preset key or a number): its insets, vertical ones and text width cap included.
    QString m_marginKey = QStringLiteral("normal");
    bool m_paragraphIndent = false;
    QString m_spreadMode = QStringLiteral("auto");
    bool m_showHeader = true;
    bool m_showNumber = true;
    double m_bottomInset = 0;
    QColor m_textColor = Qt::black;
    QColor m_translationColor;
    QColor m_paperColor = QColor(0xF4, 0xEC, 0xD8);
    QColor m_accentColor = QColor(0x9C, 0x6B, 0x3B);
    QString m_turnStyle = QStringLiteral("curl");
    bool m_eink = false;
    QString m_gutterStyle = QStringLiteral("shade");
    QColor m_dividerColor;
    QString m_tapZoneMode = QStringLiteral("bottomOnly");
    int m_toolbarTapCount = 1;
    QVariantMap m_prefsMap;
    QSizeF m_viewSize;
    // The pages as QML reads them, built once per change of the pages.
    mutable std::optional<QVariantList> m_pagesView;

    QList<ReaderPage> m_pages;
    QList<ReaderPage> m_interimPages;
    QSizeF m_layoutSize;
    QSizeF m_interimSize;
    int m_columns = 1;
    double m_textWidth = 1;
    double m_pageHeight = 1;
    QMarginsF m_pad;
    int m_currentSheet = 0;
    double m_progress = 0;
    bool m_positioned = false;
    std::optional<int> m_anchorOffset;
    int m_generation = 0;
    int m_appliedGeneration = 0;
    int m_epoch = 0;
    std::optional<std::pair<int, QSizeF>> m_inFlight;
    bool m_scheduled = false;
    int m_runsStarted = 0;
    QPointer<SpeechPosition> m_speech;
    bool m_tapToJump = false;
    int m_pillDirection = 0;
    bool m_detached = false;
    int m_lastRecenter = 0;
    std::optional<int> m_speechTarget; // the sheet speech follow asked for (its arrival is not the reader's turn)
    mutable std::optional<QList<ParagraphSlice>> m_slices;
    QVariantList m_highlights;
    bool m_dimInactive = false;
    bool m_layoutRtl = false;
    std::optional<std::pair<int, int>> m_pendingOffset; // (chapter, offset) waiting for that chapter's pages
    std::optional<double> m_pendingPercent;             // a jump to a share of the chapter waiting for its pages
    int m_placeOffset = -1;
    std::optional<int> m_chapterMove; // the chapter a turn past the edge asked for, until it is shown
    QList<bool> m_heldTurns;          // waiting turns in the order they came (true: forward)
    bool m_releasing = false;         // the view is making the first held turn
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::map<int, ReaderSelectionRegistry *> m_pageRegistries;
    void discardPageRegistries();
};
