#pragma once

#include "core/database/query_watcher.h"
#include "core/database/tables/generated/novels_table.h"
#include "features/reader/domain/reader_prefs.h"
#include "core/platform/clock_timer.h"
#include "core/shortcuts/shortcuts.h"
#include "features/reader/screen/actions/reader_screen_actions.h"
#include "features/reader/screen/bars/reader_screen_bars.h"
#include "features/reader/screen/gestures/reader_screen_gestures.h"
#include "features/reader/screen/navigation/reader_screen_navigation.h"
#include "features/reader/screen/listening/reader_screen_listening.h"
#include "features/reader/screen/places/reader_screen_places.h"
#include "features/reader/screen/reading_clock/reader_screen_reading_clock.h"
#include "features/reader/screen/surfaces/reader_screen_surfaces.h"
#include "features/reader/screen/sheets/reader_screen_sheets.h"
#include "features/reader/screen/status/reader_screen_status_views.h"
#include "features/reader/screen/reader_auto_scroll.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/books/domain/book_nav.h"
#include "features/reader/surfaces/curl/chapter_curl.h"
#include "features/reader/surfaces/paragraph/book_link_scope.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QVariantMap>
#include <memory>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// The state of one reader screen: what the route asked for, the reader state of (family key, route index),
// the shown text, the reader keys and the hand-over to speech. The bars, the gestures, auto-scroll
// the return and remote places and the loading and error views are controllers of their own (`bars`,
// `gestures`, `autoScroll`, `places`, `statusViews`) that
// borrow what they need from it; so are the reading clock (`readingClock`: reading time, keep-awake, the length
// label), what the reading surfaces take and report (`surfaces`), the sheets and links (`sheets`), listening
// (`listening`), the bar actions (`actions`) and the moves through the work (`navigation`). The view
// (ReaderScreen.qml) binds to
// it and forwards input; nothing here depends on the view, so every rule runs in tests with a fake session
// and a fake clock.
class PrePromptHost;

class ReaderScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The route's arguments: novelKey or bookKey, index, scrollFraction, highlightOffset, listen.
    Q_PROPERTY(QVariantMap args READ args WRITE setArgs NOTIFY argsChanged)
    Q_PROPERTY(QString familyKey READ familyKey NOTIFY argsChanged)
    Q_PROPERTY(bool isBook READ isBook NOTIFY argsChanged)
    Q_PROPERTY(int routeIndex READ routeIndex NOTIFY argsChanged)

    Q_PROPERTY(QString status READ statusText NOTIFY chapterChanged)
    Q_PROPERTY(bool hasChapter READ hasChapter NOTIFY chapterChanged)
    Q_PROPERTY(int chapterIdx READ chapterIdx NOTIFY chapterChanged)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY chapterChanged)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY chapterChanged)
    Q_PROPERTY(QString content READ content NOTIFY chapterChanged)
    Q_PROPERTY(double savedScrollPercent READ savedScrollPercent NOTIFY chapterChanged)
    Q_PROPERTY(int scrollJumpSerial READ scrollJumpSerial NOTIFY chapterChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY chapterChanged)
    Q_PROPERTY(bool fromCache READ fromCache NOTIFY chapterChanged)
    // The chapter text as the continuous reader takes it: after the translation view, before the text rules
    // (it applies the rules itself). `content` is the text after both, for the paginated reader.
    Q_PROPERTY(QString viewedContent READ viewedContent NOTIFY chapterChanged)
    // A translation, not the loaded text, is shown.
    Q_PROPERTY(bool showingTranslation READ showingTranslation NOTIFY chapterChanged)
    // The translation chip ({label, engine, awaiting, arriving, hasProgress, done, total}); empty while the
    // chapter is neither shown translated nor awaited.
    Q_PROPERTY(QVariantMap translationChip READ translationChip NOTIFY chapterChanged)
    // The shown chapter resumes a place saved a day or more ago: the welcome-back card belongs to it.
    Q_PROPERTY(bool showRecap READ showRecap NOTIFY chapterChanged)
    // The shown text runs right to left (from the work's title and synopsis when known, else from the text).
    Q_PROPERTY(bool textRightToLeft READ textRightToLeft NOTIFY chapterChanged)

    Q_PROPERTY(QVariantMap prefs READ prefsMap NOTIFY prefsChanged)
    Q_PROPERTY(QString scrollMode READ scrollMode NOTIFY prefsChanged)
    Q_PROPERTY(QVariantMap colors READ colorsMap NOTIFY prefsChanged)
    // The ten colours of what opens over the page (the footnote peek, the outside-link question): those of the
    // reader's other sheets, not the page's own.
    Q_PROPERTY(QVariantMap sheetColors READ sheetColorsMap NOTIFY prefsChanged)
    Q_PROPERTY(bool darkColors READ darkColors NOTIFY prefsChanged)

    Q_PROPERTY(bool screenReader READ screenReader WRITE setScreenReader NOTIFY screenReaderChanged)
    // A full-screen ad is on screen (the ads manager's flag, followed while the screen is open): auto-scroll
    // holds and speed reading pauses meanwhile.
    Q_PROPERTY(bool adShowing READ adShowing NOTIFY adShowingChanged)
    // The two bars: shown or hidden, and the timer that hides them.
    Q_PROPERTY(ReaderScreenBars *bars READ bars CONSTANT)

    Q_PROPERTY(double chapterProgress READ chapterProgress NOTIFY progressChanged)
    Q_PROPERTY(int visibleParagraph READ visibleParagraph NOTIFY progressChanged)

    // The way back from a jump and the server's reading position (the return and remote chips).
    Q_PROPERTY(ReaderScreenPlaces *places READ places CONSTANT)
    // Auto-scroll of the continuous reader and its sleep timer.
    Q_PROPERTY(ReaderAutoScroll *autoScroll READ autoScroll CONSTANT)
    // The loading skeleton's footer and the error view in place of a chapter.
    Q_PROPERTY(ReaderScreenStatusViews *statusViews READ statusViews CONSTANT)
    // The chapter swipe, the touches the window sees and the two-finger gestures.
    Q_PROPERTY(ReaderScreenGestures *gestures READ gestures CONSTANT)
    // Bar actions: what the work offers, the chosen ones, their states, and running them.
    Q_PROPERTY(ReaderScreenActions *actions READ actions CONSTANT)
    // Navigation: chapter moves, the scrubber's seek and jumps in the book (links, search hits, marks).
    Q_PROPERTY(ReaderScreenNavigation *navigation READ navigation CONSTANT)
    // The reading clock: reading time, keep-awake and the length label.
    Q_PROPERTY(ReaderScreenReadingClock *readingClock READ readingClock CONSTANT)
    // The reading surfaces and their selection: highlights, links, curl, typography, background, reports.
    Q_PROPERTY(ReaderScreenSurfaces *surfaces READ surfaces CONSTANT)
    // Sheets and links: the chapter list, the display settings, chapter actions, reloads and links.
    Q_PROPERTY(ReaderScreenSheets *sheets READ sheets CONSTANT)
    // Listening: reading aloud, the spoken place for the surfaces and speech's notices.
    Q_PROPERTY(ReaderScreenListening *listening READ listening CONSTANT)

public:
    explicit ReaderScreenController(QObject *parent = nullptr);
    ~ReaderScreenController() override;

    // Test seams: set before start().
    void setSession(std::shared_ptr<ReaderScreenSession> session);
    void setClock(Clock *clock) { m_clock = clock; }
    void setSpeech(ReaderSpeech *speech) { m_speech = speech; }
    void setWakeLock(ReaderWakeLock *lock) { m_wakeLock = lock; }
    // Fixed preferences and a font-size writer in place of the reader preferences' notifier.
    void setPrefs(const ReaderPrefs &prefs);
    std::function<void(double)> fontSizeWriter;

    QVariantMap args() const { return m_args; }
    void setArgs(const QVariantMap &args);
    QString familyKey() const;
    bool isBook() const { return !m_bookKey.isEmpty(); }
    int routeIndex() const { return m_routeIdx; }
    std::optional<double> routeScrollPercent() const { return m_pct; }
    std::optional<int> routeHighlight() const { return m_hl; }

    QString statusText() const;
    bool hasChapter() const;
    int chapterIdx() const;
    int chapterCount() const;
    QString chapterTitle() const;
    QString content() const;
    double savedScrollPercent() const;
    int scrollJumpSerial() const;
    QString windowTitle() const;
    ReaderScreenStatusViews *statusViews() const { return m_statusViews; }
    bool fromCache() const;
    QString viewedContent() const { return m_displayed ? m_displayed->viewed.content : QString(); }
    bool showingTranslation() const { return m_displayed && m_displayed->showingTranslation; }
    bool showRecap() const
    {
        const ReaderChapterState *s = currentState();
        return s && s->showRecap;
    }
    QVariantMap translationChip() const;
    // The chip's "View original": the loaded text again (nothing while the first translated text is awaited).
    Q_INVOKABLE void viewOriginal();
    // The shown chapter's translation is still arriving or awaited.
    bool translationPending() const;
    // Speech as this screen follows it (none before start()).
    ReaderSpeech *speech() const { return m_speech; }
    bool textRightToLeft() const { return m_textRightToLeft; }
    // The work's title and synopsis, once known (the novel page's row); "" leaves the direction to the text.
    void setDirectionSample(const QString &sample);
    bool bilingualView() const { return m_displayed && m_displayed->bilingual; }
    const DisplayedTextPipeline &displayedText() const { return m_pipeline; }

    const ReaderPrefs &prefs() const { return m_prefs; }
    QVariantMap prefsMap() const { return m_prefs.toVariantMap(); }
    QString scrollMode() const { return m_prefs.scrollMode; }
    QVariantMap colorsMap() const;
    QVariantMap sheetColorsMap() const;
    bool darkColors() const;

    ReaderScreenBars *bars() const { return m_bars; }
    bool screenReader() const { return m_screenReader; }
    void setScreenReader(bool on);

    double chapterProgress() const { return m_chapterProgress; }
    int visibleParagraph() const { return m_visibleParagraph; }

    ReaderScreenPlaces *places() const { return m_places; }

    // Lifecycle.
    Q_INVOKABLE void start();
    Q_INVOKABLE void end();
    // The heads-up sheet before a full-screen ad answers with the user's choice by name (see preAdChoiceFromName).
    Q_INVOKABLE void answerPreAdSheet(const QString &choice) { emit preAdSheetAnswered(choice); }
    // Ends every reader still open (the application's shut-down, while the database is still open).
    static void endAll();
    // The application state: "resumed", "inactive", "hidden" or "paused".
    Q_INVOKABLE void setAppState(const QString &state);
    bool mounted() const { return m_started && !m_ended; }

    // Keys.
    // A key press of the reader's focus, looked up in the user's bindings; true when the screen took it.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat, bool inTextField);
    // Runs one reader action; true when it was carried out. Also what the shortcut dispatcher runs while the
    // screen is open.
    bool runShortcut(AppShortcut action);
    Q_INVOKABLE void pointerActivity();

    ReaderScreenGestures *gestures() const { return m_gestures; }
    // Bar actions.
    ReaderScreenActions *actions() const { return m_actions; }
    // Navigation.
    ReaderScreenNavigation *navigation() const { return m_navigation; }
    // The reading clock.
    ReaderScreenReadingClock *readingClock() const { return m_readingClock; }
    // The reading surfaces and their selection.
    ReaderScreenSurfaces *surfaces() const { return m_surfaces; }
    // Sheets and links.
    ReaderScreenSheets *sheets() const { return m_sheets; }
    // Listening.
    ReaderScreenListening *listening() const { return m_listening; }

    BookLinkScope *bookLinks() const { return m_bookLinks; }

    // The stored title of a chapter of this work, "" when unknown.
    QCoro::Task<QString> chapterTitleFor(int chapterIdx);

    // Leaves the reader: back to the page below, or home when there is none.
    Q_INVOKABLE void leave();
    // What the interstitial flow asks of this screen: whether it is still shown, speech, messages, the sheet.
    std::shared_ptr<PrePromptHost> adHost();
    // The top bar's and the error view's back.
    Q_INVOKABLE void back();

    // Speed reading over this screen plays or stops; while it plays the screen stays awake like speech.
    void setSpeedReadingPlaying(bool playing);
    // Speed reading opened over this screen (how to close it) or closed (empty). While it is open the reader's
    // keys only close it, so keys its stage leaves alone never turn the pages or toggle the bars behind it.
    // Opening it hides the bars.
    void setSpeedReadingCloser(std::function<void()> close);
    bool speedReadingOpen() const { return bool(m_closeSpeedReading); }

    ReaderAutoScroll *autoScroll() const { return m_autoScroll; }

    // The artwork and title speech hands to the media controls: a book's cover and title (its chapter title
    // without one); for a web novel both stay "" until the novel's row reaches the screen.
    std::pair<QString, QString> headerInfo(const ReaderChapterState &state) const;
    // The web novel's row, read once when the screen starts: the media header's artwork and title, and the
    // text direction's sample (its title and synopsis).
    void setNovelRow(const NovelLocal &row);

    // A chapter boundary passed (the continuous reader scrolled a following chapter's start past the middle of
    // the screen, or the reader moved on to a later chapter other than by that scrolling): one chapter read
    // towards the full-screen ad's pacing, then that ad when it is due.
    void countChapterBoundary();
    // Whether ads were off for the user at the last chapter change.
    bool adsDisabled() const { return m_adsDisabled; }
    bool adShowing() const { return m_adShowing; }

signals:
    void argsChanged();
    void chapterChanged();
    void prefsChanged();
    void screenReaderChanged();
    void progressChanged();
    // "forward", "back", "stepForward" or "stepBack" for the reading surface.
    void navCommand(const QString &command);
    void leaveRequested();
    // The bar's download action: the download sheet of this novel, from the shown chapter (one-based).
    void downloadSheetRequested(int chapterCount, const QString &novelTitle);
    void goToChapterDialogRequested(int current, int count);
    void snackRequested(const QString &text);
    // A message that stays for its own time (milliseconds) instead of the usual four seconds.
    void timedSnackRequested(const QString &text, int durationMs);
    void adShowingChanged();
    // The interstitial flow asks for the heads-up sheet (preAdSheetOfferMap) and waits for its answer.
    void preAdSheetRequested(const QVariantMap &offer);
    void preAdSheetAnswered(const QString &choice);

private:
    ReaderScreenSession *session() const { return m_session.get(); }
    const ReaderChapterState *currentState() const;
    Clock &clock() const;
    void onSessionChanged();
    void afterFrame(std::function<void()> work);
    void setChapterProgressValue(double value);
    void applyFontStep(int delta);
    void writeFontSize(double size);
    void connectPrefs();
    void refreshDisplayed();
    // Tells the translation area which chapter is shown, with its text and a loader of other stored chapters.
    void syncAiTranslation(const ReaderChapterState &state);
    void loadNovelRow();
    // Holds the hidden browser's keep-alive while the novel is a client-fetched one, lets go of it otherwise.
    void followFetcherKeepAlive(bool clientFetched);
    // The window's title: the work and the chapter shown.
    void syncWindowTitle();

    QVariantMap m_args;
    QString m_novelKey;
    QString m_bookKey;
    int m_routeIdx = 0;
    std::optional<double> m_pct;
    std::optional<int> m_hl;
    bool m_listen = false;

    std::shared_ptr<ReaderScreenSession> m_session;
    Clock *m_clock = nullptr;
    ReaderSpeech *m_speech = nullptr;
    // The last page-follow flag given to the speech side (the paginated reader follows the spoken words).
    bool m_pageFollowOn = false;
    void followSpokenPages();
    ReaderWakeLock *m_wakeLock = nullptr;
    ReaderPrefs m_prefs;
    bool m_prefsFixed = false;
    QMetaObject::Connection m_prefsConnection;

    bool m_started = false;
    bool m_ended = false;
    bool m_appBackgrounded = false;
    bool m_screenReader = false;

    ReaderScreenBars *m_bars = nullptr;

    double m_chapterProgress = 0;
    int m_visibleParagraph = 0;

    ReaderScreenPlaces *m_places = nullptr;
    ReaderScreenStatusViews *m_statusViews = nullptr;
    bool m_remoteCheckOnOpenDone = false;

    // The previous chapter value, for the change listeners.
    bool m_prevKnown = false;
    ReaderScreenSession::Status m_prevStatus = ReaderScreenSession::Status::loading;
    std::optional<int> m_prevIdx;
    bool m_hadChapter = false;
    bool m_initialJumpScheduled = false;
    bool m_adsDisabled = false;
    bool m_adShowing = false;
    QMetaObject::Connection m_adShowingConnection;
    void maybeShowInterstitialAtBoundary();

    bool m_speedReadingPlaying = false;
    std::function<void()> m_closeSpeedReading;
    std::function<void()> m_unregisterShortcuts;
    QMetaObject::Connection m_variantFallbackConnection;
    void onVariantFallback();
    // Releases the hidden browser held for a client-fetched novel.
    std::function<void()> m_releaseFetcher;
    std::optional<ReaderTranslationChip> m_translationChip;
    bool m_awayPlaceNoted = false;
    bool m_keepSession = false; // ended by the application's quit, not closed: the session stays stored
    std::optional<std::pair<int, int>> m_speechPlaceAtLeave; // this work's speech (chapter, paragraph) on leaving
    std::unique_ptr<QueryWatcher<std::optional<NovelLocal>>> m_novelRowWatch;
    ReaderAutoScroll *m_autoScroll = nullptr;
    // Busy for keep-awake: this novel's speech playing, or auto-scroll running.
    void syncBusy();

    ReaderScreenGestures *m_gestures = nullptr;
    // Bar actions.
    ReaderScreenActions *m_actions = nullptr;
    // Navigation.
    ReaderScreenNavigation *m_navigation = nullptr;
    // The reading clock.
    ReaderScreenReadingClock *m_readingClock = nullptr;
    // The reading surfaces and their selection.
    ReaderScreenSurfaces *m_surfaces = nullptr;
    // Sheets and links.
    ReaderScreenSheets *m_sheets = nullptr;
    // Listening.
    ReaderScreenListening *m_listening = nullptr;

    QString m_directionSample;
    bool m_textRightToLeft = false;
    std::optional<QString> m_prevContent;
    DisplayedTextPipeline m_pipeline;
    std::optional<DisplayedTextPipeline::Result> m_displayed;
    // The imported book's navigation, read once the screen starts, and the links from it the surfaces draw.
    std::optional<BookNav> m_bookNav;
    BookLinkScope *m_bookLinks = nullptr;
    void loadBookNav();
    void syncBookLinks();
    void openScopedBookLink(int chapterIdx, int id);
    ReaderTextRules m_rules;

    std::optional<std::pair<QString, QString>> m_novelHeader;
    int m_novelChapterCount = 0; // the library row's, 0 while unknown
};

// The reader's bookmark action: a bookmark at the shown chapter and place, then "Bookmark added". Installed as
// the screen action "bookmark" when the reader screen is registered.
