#pragma once

#include "features/reader/domain/reader_prefs.h"
#include "features/tts/data/models/tts_catalog.h"
#include "features/tts/domain/tts_engine_factory.h"
#include "features/tts/domain/voice_plan.h"
#include "features/tts/domain/tts_completer.h"
#include "features/tts/domain/tts_service.h"
#include "features/tts/domain/tts_state.h"

#include <QObject>
#include <QSet>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;

// What the system's now-playing item shows while a chapter is spoken: the chapter ("Chapter N" when it has no
// title), the work and the paragraph being spoken, cut to 140 characters.
struct TtsNowReading {
    QString title;
    QString album;
    QString snippet;
    bool operator==(const TtsNowReading &) const = default;
};
QString ttsMediaChapterTitle(const QString &chapterTitle, int chapterIdx);
TtsNowReading ttsNowReadingOf(const TtsState &state);

// The speech settings of the preferences row (row 1) the controller owns.
struct TtsSettingsRow {
    double speed = 1.0;
    double pitch = 1.0;
    QString voice;
    QString language = QStringLiteral("en-US");
    bool autoLanguage = true;
};
// The columns one settings change writes; absent ones are left alone.
struct TtsSettingsWrite {
    std::optional<double> speed;
    std::optional<double> pitch;
    std::optional<QString> voice;
    std::optional<QString> language;
    std::optional<bool> autoLanguage;
};

struct TtsChapterText {
    QString content;
    QString title;
};

// What speech reads of a chapter shown translated, asked before each paragraph: the chapter's translated text
// so far, and while the paragraph asked for is not yet translated, a wait that ends when it is (or when the
// translator stops).
struct TtsNarratorText {
    QString text;
    // The language of the text (a translation's target), none when it stays in the chapter's language.
    std::optional<QString> language;
    std::function<QCoro::Task<>()> wait;
};

// What the controller needs from the rest of the application; tests give fakes.
struct TtsNotifierDeps {
    Clock *clock = nullptr;
    std::shared_ptr<TtsEngineFactory> factory;
    std::function<QCoro::Task<std::optional<TtsSettingsRow>>()> readSettings;
    std::function<QCoro::Task<>(TtsSettingsWrite)> writeSettings;
    // The reader preferences as they stand (auto-advance, chapter titles, word highlight, filter rules).
    std::function<ReaderPrefs()> readerPrefs;
    // A novel's text rules (glossary and term rules); none leaves text as it is.
    std::function<std::function<QString(const QString &)>(const QString &novelKey)> textRulesFor;
    // Settles once a novel's text rules have loaded (none: nothing to wait for).
    std::function<QCoro::Task<>(QString novelKey)> textRulesLoaded;
    // A chapter fetched without the reader (the chapter or book store); none when it cannot be had.
    std::function<QCoro::Task<std::optional<TtsChapterText>>(QString novelKey, int chapterIdx)> directFetch;
    // The listening position: the paragraph reached of a chapter (throttled to one write per 2 seconds); settles
    // once the place is written (a failure is the hook's to log).
    // `touch`: the write is the first of a chapter since speech started or stopped, and moves the novel's (or
    // book's) last-read time; the places after it within the chapter do not.
    std::function<QCoro::Task<bool>(QString novelKey, int chapterIdx, int paragraphIdx, int paragraphCount, bool touch)> saveProgress;
    // Where an offline voice's measured cost goes (`saverQuality`: a Supertonic voice at the saver quality).
    std::function<void(TtsModelEngine engine, const QString &modelId, double cost, bool saverQuality)> recordVoiceCost;
    // The Supertonic quality in force (saver when none).
    std::function<SupertonicQuality()> supertonicQuality;
    // How many chapters a novel has (sections for a "book:" key); none without its row. Without this hook the
    // automatic move does not check the count.
    std::function<QCoro::Task<std::optional<int>>(QString novelKey)> chapterCount;
    // Fetches a novel's chapter and stores it for later (throws when it cannot be had).
    std::function<QCoro::Task<>(QString novelKey, int chapterIdx)> fetchAhead;
    // Where the chapter's voice plan comes from and where it and the current speaker are published; none
    // speaks every chapter in one voice.
    VoicePlanHub *voicePlans = nullptr;
    // Sends the position held back for the server now (after a pause or a stop).
    std::function<void()> flushProgressPush;
    // The translation to read in place of the chapter's text; none reads the text it has.
    std::function<std::optional<TtsNarratorText>(const QString &novelKey, int chapterIdx, int paragraphIdx)> narratorText;
    // Tells the automatic downloads which chapter is being listened to.
    std::function<QCoro::Task<>(QString novelKey, int chapterIdx)> handOffAutoDownload;
    // A chapter heard to its end, with its word count: credited as listened (not awaited). Speech goes on
    // with the reader closed, so the credit cannot wait for the reader to see the move.
    std::function<void(const QString &novelKey, int chapterIdx, int wordCount)> creditListened;
};

// The one speech controller: speaks a chapter paragraph by paragraph through the bound engine, keeps its
// place, moves on to the next chapter, stops on a sleep timer and reports the spoken word.
class TtsNotifier : public QObject
{
    Q_OBJECT
public:
    struct StartArgs {
        int chapterIdx = 0;
        QString text;
        QString chapterTitle;
        QString coverUrl;
        QString novelKey;
        QString novelTitle;
        int startParagraphIdx = 0;
    };
    using Navigator = std::function<QCoro::Task<>()>;

    explicit TtsNotifier(TtsNotifierDeps deps, QObject *parent = nullptr);
    ~TtsNotifier() override;

    const TtsState &state() const { return m_state; }
    const std::optional<TtsWordPosition> &wordPosition() const { return m_word; }
    // The paragraph being spoken (or, between two, the one just spoken); -1 before the play loop's first
    // paragraph (while the chapter's title or its cue plays) and once the loop has ended.
    int speakingParagraph() const { return m_speakingParagraph; }
    TtsService *service() const { return m_service.get(); }
    // The engine speech would use now, bound for the state's language first when none is (nothing spoken since
    // the start); none when none can be had. The cast screens ask for it, so the voices a cast can use are known
    // before speech starts.
    QCoro::Task<TtsService *> bindEngine();
    int noVoicePromptCount() const { return m_noVoicePrompts; }
    // Why speech paused on its own: the engine failed on a paragraph, was rebuilt, and failed on it again.
    // None while nothing failed; cleared when speech plays again or stops.
    struct SpeechFailure {
        QString engine;  // the engine's name, empty when it has none
        QString message; // the engine's own error text, empty when it gave none
        TtsFailureKind kind = TtsFailureKind::other; // why, as the reader can tell a user
        bool operator==(const SpeechFailure &) const = default;
    };
    const std::optional<SpeechFailure> &speechFailure() const { return m_failure; }
    // Settles once the stored settings were read into the state (the build schedules the read).
    QCoro::Task<> whenSettingsLoaded();

    QCoro::Task<> startChapter(StartArgs args);
    // Reading from a chosen paragraph: within the chapter being spoken a jump there (speech keeps playing or
    // stays paused); otherwise that chapter from there, with its text given or fetched.
    QCoro::Task<> startAtParagraph(StartArgs args);
    QCoro::Task<> stop();
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    QCoro::Task<> jumpToParagraph(int paragraphIdx);
    QCoro::Task<> skipParagraphs(int delta);
    QCoro::Task<> nextChapter();
    QCoro::Task<> prevChapter();
    QCoro::Task<> resumePendingAutoAdvance();
    void setChapterNavigators(Navigator onNext, Navigator onPrev);
    void setWordFollower(bool on);
    void setPageFollower(bool on);

    QCoro::Task<> setSleepTimer(std::optional<std::chrono::milliseconds> duration);
    QCoro::Task<> setSleepAfterChapters(int count);

    QCoro::Task<> setSpeed(double speed);
    QCoro::Task<> setPitch(double pitch);
    QCoro::Task<> setLanguage(QString tag);
    QCoro::Task<> setAutoLanguage(bool on);
    QCoro::Task<> setDeviceVoice(QString name, QString locale);
    QCoro::Task<> reloadEngine();
    QCoro::Task<QList<QVariantMap>> getVoices();
    // One-off speaking outside the chapter. A preview pauses a chapter that is playing and speaks with the
    // override; a snippet (a selected passage) and a pronounced word end the chapter first; an aside (a recap)
    // pauses it. Each does nothing for a text that is empty once trimmed.
    QCoro::Task<> previewVoice(QString text, TtsVoiceOverride voice);
    // Stops a preview; a chapter being spoken is left alone.
    QCoro::Task<> stopPreview();
    // The cast changed: the chapter's voice plan is made again, heard from the next paragraph on.
    QCoro::Task<> refreshVoices();
    // Completes once speaking has started.
    QCoro::Task<> speakSnippet(QString text);
    QCoro::Task<> speakAside(QString text, QString language);
    QCoro::Task<> pronounce(QString text, QString language);
    void dismissHeavyVoiceNotice();
    // The Supertonic quality changed: the bound engine synthesises with it from now on.
    void setSupertonicQuality(SupertonicQuality quality);
    // The work's artwork address and title as the reader or the library knows them now (a rename or a new
    // cover while listening); the system's now-playing item follows while speech is not idle.
    void updateNowPlayingMetadata(const QString &coverUrl, const QString &novelTitle);

    // The reader's chapter loader (stored text, else the chapter opened on screen); installed by the reader.
    std::function<QCoro::Task<std::optional<TtsChapterText>>(int chapterIdx)> chapterLoader;
    // Awaited after a sleep stop (the ambience turns its sounds off).
    std::function<QCoro::Task<>()> sleepTimerHook;
    // Offered a moment to sound an effect: once as a chapter opens with its title read aloud, and before each
    // paragraph that follows one finished in the same run of the loop; awaited at most 2 seconds.
    std::function<QCoro::Task<>(TtsCueMoment moment, int paragraphIdx)> cueHook;

signals:
    void stateChanged(const TtsState &previous, const TtsState &next);
    void wordPositionChanged();
    // Speaking failed for want of any speech engine: the application offers help.
    void noVoicePrompt();
    void speechFailureChanged();
    // Speech was stopped for good (a stop or the sleep timer); not the moment between chapters, when a new
    // chapter's start clears the state as well.
    void stopped();

private:
    void watchVoiceCost();
    // The status reaches the audio session and, where the platform has one, the media session.
    void publishStatus(TtsStatus previous);
    bool m_keepAudioSession = false; // set while a chapter start resets the state
    // The speech claim and the media session's state kept through such a reset, until the start speaks or ends.
    bool m_audioHeldThroughReset = false;
    // Speech lets go of the audio session and the media session hears that nothing plays.
    void releaseAudioSession();
    // Gives the audio session and the media session the controller's pause, resume, skips and stop.
    void wireAudioHandlerCallbacks();
    // The paragraph about to be spoken, for the media session's now-reading line.
    void pushNowReading();
    void updateMediaItem(const QString &novelTitle, const QString &chapterTitle, int chapterIdx, const QString &coverUrl);
    void onVoiceCost(double cost);

    struct Utterance {
        QString text;
        std::optional<TtsVoiceOverride> voice;
        QString speaker = QStringLiteral("narrator");
        int qid = -1;
    };

    void setState(TtsState next);
    ReaderPrefs prefs() const;
    QString applySpeechRules(const QString &text) const;
    QList<Utterance> utterancesFor(int paragraphIdx) const;
    // Asks the plan source for the chapter's voices (at most 2 s); kept only for the same chapter and engine.
    QCoro::Task<> refreshVoicePlan();
    void publishVoicePlan();
    void setSpeaker(const std::optional<QString> &speakerId, int qid, bool inDialogue);
    // A multi-voice paragraph, utterance by utterance: true when spoken to its end.
    QCoro::Task<bool> speakUtterances(int paragraphIdx, QList<Utterance> utterances);
    // `keepAudioSession`: a reset on the way to another chapter; the media session hears no idle notice and the
    // speech claim on the audio session stays.
    QCoro::Task<> stopInternal(bool keepSleepTimer, bool keepAudioSession = false);
    QCoro::Task<> ensureService(std::optional<QString> forLanguage);
    // The bound engine unbound and disposed (deleted once that has ended).
    QCoro::Task<> dropEngine();
    // The bound engine dropped and a new one bound with the chapter's settings.
    QCoro::Task<> rebuildEngine();
    QCoro::Task<> dropFailedEngine();
    // Pauses, the failure named, and lets the failed engine go.
    QCoro::Task<> pauseWithFailure(SpeechFailure shown);
    // The same for a voice that has no sound output to play into.
    QCoro::Task<> pauseForNoSound(TtsFailure failure);
    void setSpeechFailure(std::optional<SpeechFailure> failure);
    QCoro::Task<> applyEngineSettings();
    // Language, speed and pitch pushed into the bound engine for a one-off text, and the system voice when given.
    QCoro::Task<> applyOneOffSettings(QString language, double speed, QString voice);
    // A chapter playing is paused (or, for `endChapter`, ended) and an engine bound; false without one.
    QCoro::Task<bool> makeWayForOneOff(bool endChapter, std::optional<QString> forLanguage);
    // Speaks on the bound engine; a failure is logged, never thrown (a one-off text must not break the caller).
    QCoro::Task<> speakOneOff(QString text, std::optional<TtsVoiceOverride> voice);
    QCoro::Task<QString> resolveLanguage(QString text);
    QCoro::Task<> loadSettings();
    // The cue hook's call, limited to 2 seconds; failures are logged, never thrown.
    QCoro::Task<> offerCue(TtsCueMoment moment, int paragraphIdx);
    // Before a paragraph: the translation's text taken, and a paragraph not translated yet waited for (once,
    // at most kNarratorWait, with the engine stopped). False when speech stopped or moved meanwhile.
    QCoro::Task<bool> followNarrator(int paragraphIdx);
    // The narrator's answer, none when it threw (logged).
    std::optional<TtsNarratorText> askNarrator(const QString &novelKey, int chapterIdx, int paragraphIdx);
    // A text of as many paragraphs replaces the spoken ones; its language, when another, binds a voice of it
    // (with automatic language on), and the voice plan is made again for it.
    QCoro::Task<> adoptNarratorText(TtsNarratorText answer);
    // The stored automatic-language setting, on when unset.
    QCoro::Task<bool> autoLanguageOn();
    void runPlayLoop();
    QCoro::Task<> playLoop();
    QCoro::Task<> chapterEnd();
    QCoro::Task<> waitForPlayLoopExit();
    QCoro::Task<> seekToParagraph(int paragraphIdx, bool resume);
    QCoro::Task<bool> rollUnderToPrevChapter();
    // Past the last paragraph: the next chapter from its first paragraph (false: there is none).
    QCoro::Task<bool> rollOverToNextChapter();
    QCoro::Task<std::optional<TtsChapterText>> fetchChapter(int chapterIdx, QString novelKey = QString());
    QCoro::Task<> maybeAutoAdvanceChapter(int from);
    // The next three chapters of a web novel fetched ahead while one plays (once per chapter start).
    void prefetchUpcomingChapters(int chapterIdx, const QString &novelKey);
    void handOffAutoDownload(int chapterIdx, const QString &novelKey);
    QCoro::Task<std::optional<TtsChapterText>> resolveAutoAdvanceChapter(QString key, int next);
    QCoro::Task<> fireSleepStop();
    void armSleepTimers(QDateTime end);
    QCoro::Task<> runSleepTicker(int generation, QDateTime end);
    void cancelSleepTimers() { ++m_sleepGeneration; }
    std::chrono::milliseconds paced(std::chrono::milliseconds d) const;
    bool wordEventsWanted() const;
    void applyWordEventsWanted();
    void watchWordEvents();
    void onWordEvent(const TtsWordEvent &event);
    void clearWord();
    // The listening place as it is written: none without a novel key, paragraphs or a chapter.
    struct PlaceSnapshot {
        QString key;
        int chapterIdx = 0;
        int paragraphIdx = 0;
        int paragraphCount = 0;
    };
    std::optional<PlaceSnapshot> placeSnapshot() const;
    QCoro::Task<> writePlace(PlaceSnapshot place);
    // The first place after a quiet spell is written at once; the places of the next two seconds once, when they
    // end, with the place of that moment (a chapter start and a seek alike).
    void persistProgress();
    // At the controller's end: the place speech still owns is written, then the held push is sent.
    void handOverPlace();
    // A pause's place: written at once, and only then is a push held back for the server sent, so the push is
    // of the paused paragraph.
    QCoro::Task<> settleProgress();
    QCoro::Task<> trailingProgress(int generation);
    QCoro::Task<> writeSettings(TtsSettingsWrite write);
    // A settings change: the state first, then the bound engine, then the stored columns.
    QCoro::Task<> changeSetting(TtsState next, std::function<QCoro::Task<>(TtsService &)> engineCall, TtsSettingsWrite write);

    TtsNotifierDeps m_deps;
    TtsState m_state;
    std::unique_ptr<TtsService> m_service;
    QString m_boundLanguage;
    bool m_loopRunning = false;
    std::optional<TtsCompleter<bool>> m_loopDone; // the last play loop ended
    TtsCompleter<bool> m_settingsRead;
    int m_speakingParagraph = -1;
    QString m_speakingText;
    std::optional<TtsWordPosition> m_word;
    qint64 m_lastAdvanceAtMs = 0;
    int m_lastAdvancedFrom = -1;
    Navigator m_onNext;
    Navigator m_onPrev;
    std::optional<int> m_rollUnderParagraph;
    int m_rollUnderTarget = -1;
    int m_rollUnderFrom = -1;
    bool m_autoAdvancing = false;
    int m_abortedParagraph = -1;
    // The engine and its error on the first cut-short attempt of m_abortedParagraph.
    QString m_abortEngine;
    TtsFailure m_abortFailure;
    std::optional<SpeechFailure> m_failure;
    QString m_pendingTitle;
    int m_titleEchoLength = 0;
    bool m_wordFollower = false;
    bool m_pageFollower = false;
    int m_sleepGeneration = 0;
    int m_progressGeneration = 0;
    bool m_progressTimerRunning = false;
    // "<key>:<chapter>" of the last place that moved the last-read time; emptied by every stop and chapter start.
    QString m_lastTouchedChapter;
    // Whether a place write of this chapter moves the last-read time (the first since the last touch of another).
    int m_noVoicePrompts = 0;
    QString m_lastPrefetchKey;
    std::shared_ptr<const ChapterVoicePlan> m_voicePlan;
    int m_planGeneration = 0; // a chapter start or stop makes a plan still being worked out stale
    int m_stopGeneration = 0; // each stop or chapter reset: a chapter start still getting ready is then stale
    struct ResumePoint {
        int chapterIdx = -1;
        int paragraphIdx = -1;
        int utterance = 0;
    };
    std::optional<ResumePoint> m_resumePoint;
    // The words of a multi-voice paragraph and where the utterance being spoken starts among them.
    QStringList m_paragraphWords;
    int m_utteranceWordOffset = 0;
    // Offline voices already reported as heavy in this run, and the engine whose cost is watched.
    QSet<QString> m_heavyWarned;
    QMetaObject::Connection m_costLink;
};
