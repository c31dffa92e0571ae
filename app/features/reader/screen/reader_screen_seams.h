#pragma once

#include "core/state/sole_provider.h"
#include "features/reader/presentation/providers/reader_notifier.h"
#include "features/reader/screen/displayed_text.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class QQmlEngine;
class QJSEngine;
class ChapterParseException;

// What the reader screen sees of speech until the speech issue fills it: the state (who is read aloud, which
// chapter and paragraph) and the two commands the screen gives. Without a handler a command only ends the
// seam's own state, so nothing plays.
struct ReaderSpeechState {
    enum class Status { idle, preparing, playing, paused };
    Status status = Status::idle;
    QString novelKey;
    int chapterIdx = -1;
    int paragraphIdx = 0;
    // Notices for the open reader: a language with no offline voice (its code) and a voice too heavy for
    // this device (its name); "" when there is none.
    QString languageNotice;
    QString heavyVoiceNotice;
    // The word being spoken, when the voice reports words: the engine's lower-cased words of the spoken
    // utterance and the index of the current one (the screen matches them with the words it shows).
    QStringList spokenWords;
    int spokenWordIndex = -1;
    bool idle() const { return status == Status::idle; }
    bool playingOrPreparing() const { return status == Status::playing || status == Status::preparing; }
    bool operator==(const ReaderSpeechState &) const = default;
};

class ReaderSpeech : public QObject
{
    Q_OBJECT
public:
    struct StartRequest {
        QString familyKey;
        int chapterIdx = 0;
        QString content;
        QString title;
        int paragraphIdx = 0; // where reading starts
        // The user chose that paragraph: within the chapter being spoken speech moves there instead of
        // starting the chapter again.
        bool chosenParagraph = false;
        // For the system's media controls: the artwork address and the work's title.
        QString coverUri;
        QString workTitle;
    };
    static ReaderSpeech &instance();
    static std::unique_ptr<ReaderSpeech> create(AppScope &);

    const ReaderSpeechState &state() const { return m_state; }
    // The speech side reports every change here.
    void setState(ReaderSpeechState next);

    void stop();
    // Playing speech pauses where it is; paused (or still preparing) speech goes on from there.
    void pause();
    void resume();
    void startChapter(StartRequest request);
    // The heavy-voice banner was dismissed: the notice ends (the speech side clears it, else the seam does).
    void dismissHeavyVoiceNotice();
    // The open work's artwork address and title as they are known now, so a rename or a new cover reaches
    // what plays.
    void updateNowPlayingMetadata(const QString &coverUri, const QString &workTitle);
    // Whether an open reader turns its pages with the spoken words (the paginated reader does): the speech
    // side then reports every word, also with word highlighting off.
    void setPageFollower(bool on);

    std::function<void()> stopHandler;
    std::function<void()> pauseHandler;
    std::function<void()> resumeHandler;
    std::function<void(const StartRequest &)> startHandler;
    std::function<void()> dismissHeavyVoiceHandler;
    std::function<void(const QString &coverUri, const QString &workTitle)> metadataHandler;
    std::function<void(bool on)> pageFollowerHandler;
    // The name of a language the language notice shows; without one, the language's own name from the
    // platform, else the code.
    std::function<QString(const QString &code)> languageDisplayName;
    QString displayNameOf(const QString &code) const;

    // Installed by the open reader screen for the chapter it shows, cleared when it closes: moving to the
    // previous or next chapter (absent at either end) and the text of any chapter for reading it aloud (a
    // stored one, or the one on screen after opening it; none while the application is in the background).
    struct ChapterText {
        QString content;
        QString title;
    };
    std::function<void()> previousChapter;
    std::function<void()> nextChapter;
    std::function<QCoro::Task<std::optional<ChapterText>>(int chapterIdx)> chapterText;

signals:
    void stateChanged(const ReaderSpeechState &previous, const ReaderSpeechState &next);

private:
    ReaderSpeechState m_state;
};

// The reader screen's view of its reader state; the application's form wraps `ReaderNotifier`, tests use a
// fake. Commands are started and not awaited; `changed` follows every state change.
class ReaderScreenSession : public QObject
{
    Q_OBJECT
public:
    enum class Status { loading, data, error };
    virtual Status status() const = 0;
    // The shown chapter, or the previous one kept while loading or failing.
    virtual const std::optional<ReaderChapterState> &state() const = 0;
    // The chapter whose load failed, -1 without an error.
    virtual int errorChapterIdx() const = 0;
    virtual QString errorText() const = 0;
    virtual std::optional<ChapterParseException> parseFailure() const = 0;

    virtual void goToChapter(int idx, std::optional<double> scrollPercent = std::nullopt, bool jump = false) = 0;
    virtual void jumpToScrollPercent(double fraction) = 0;
    virtual void jumpToHighlight(int idx, int offset, bool jump) = 0;
    // The surface brought the pending place on screen.
    virtual void clearPendingHighlight() {}
    virtual void saveProgress(int idx, double fraction) = 0;
    virtual void flushProgress() = 0;
    virtual QCoro::Task<std::optional<RemoteReadingPosition>> checkRemoteProgress() = 0;
    virtual void goToRemotePosition(RemoteReadingPosition position) = 0;
    // Forgets a pinned parse failure and loads the chapter again.
    virtual void retry() = 0;
    virtual void reloadChapterFromServer(int idx) = 0;
    // The title of a chapter (or a book's section) as stored, "" when unknown or on any error.
    virtual QCoro::Task<QString> chapterTitleFor(int idx) = 0;
    // The stored body of a chapter, never fetched (the continuous reader appends only stored chapters).
    virtual QCoro::Task<std::optional<CachedChapter>> peekChapter(int idx);
    // The continuous reader scrolled into another chapter it holds.
    virtual void setActiveChapter(int, const CachedChapter &) {}
    // True once after a chapter change made by seamless scrolling (`setActiveChapter`), and cleared by reading it.
    virtual bool takeSeamlessAdvance() { return false; }
    // The continuous reader appended a chapter: the ones after it are fetched ahead.
    virtual void prefetchFrom(int) {}
    // Speech finished a chapter and went on to the next one.
    virtual void noteChapterListened(int) {}
    // Highlight edits of the text selection; each answers once stored (a reader without storage stores nothing).
    virtual QCoro::Task<> addHighlight(int idx, int start, int end, QString color, std::optional<QString> note);
    virtual QCoro::Task<> updateHighlight(qint64 id, std::optional<QString> color, std::optional<QString> note);
    virtual QCoro::Task<> removeHighlight(qint64 id);
    // The live highlights of a chapter, as stored.
    virtual QCoro::Task<QList<HighlightLocal>> loadHighlights(int idx);
    // Reads the open chapter's highlights again (after they were edited elsewhere, as in the bookmark sheet).
    virtual void refreshCurrentHighlights() {}

signals:
    void changed();
};

class NotifierReaderSession final : public ReaderScreenSession
{
public:
    explicit NotifierReaderSession(std::shared_ptr<ReaderNotifier> notifier);
    Status status() const override;
    const std::optional<ReaderChapterState> &state() const override { return m_notifier->state(); }
    int errorChapterIdx() const override { return m_notifier->errorChapterIdx(); }
    QString errorText() const override;
    std::optional<ChapterParseException> parseFailure() const override;
    void goToChapter(int idx, std::optional<double> scrollPercent, bool jump) override;
    void jumpToScrollPercent(double fraction) override { m_notifier->jumpToScrollPercent(fraction); }
    void jumpToHighlight(int idx, int offset, bool jump) override;
    void clearPendingHighlight() override { m_notifier->pendingHighlightShown(); }
    void saveProgress(int idx, double fraction) override { m_notifier->saveProgress(idx, fraction); }
    void flushProgress() override;
    QCoro::Task<std::optional<RemoteReadingPosition>> checkRemoteProgress() override;
    void goToRemotePosition(RemoteReadingPosition position) override;
    void retry() override;
    void reloadChapterFromServer(int idx) override;
    QCoro::Task<QString> chapterTitleFor(int idx) override;
    QCoro::Task<std::optional<CachedChapter>> peekChapter(int idx) override;
    void setActiveChapter(int idx, const CachedChapter &chapter) override;
    bool takeSeamlessAdvance() override;
    void prefetchFrom(int idx) override;
    void noteChapterListened(int idx) override { m_notifier->noteChapterListened(idx); }
    QCoro::Task<> addHighlight(int idx, int start, int end, QString color, std::optional<QString> note) override;
    QCoro::Task<> updateHighlight(qint64 id, std::optional<QString> color, std::optional<QString> note) override;
    QCoro::Task<> removeHighlight(qint64 id) override;
    QCoro::Task<QList<HighlightLocal>> loadHighlights(int idx) override;
    void refreshCurrentHighlights() override;
    ReaderNotifier &notifier() const { return *m_notifier; }

private:
    std::shared_ptr<ReaderNotifier> m_notifier;
};

// A reader that could not be opened at all: an error for the route's chapter, and commands that do nothing.
class FailedReaderSession final : public ReaderScreenSession
{
public:
    FailedReaderSession(QString errorText, int chapterIdx) : m_errorText(std::move(errorText)), m_idx(chapterIdx) {}
    Status status() const override { return Status::error; }
    const std::optional<ReaderChapterState> &state() const override { return m_state; }
    int errorChapterIdx() const override { return m_idx; }
    QString errorText() const override { return m_errorText; }
    std::optional<ChapterParseException> parseFailure() const override;
    void goToChapter(int, std::optional<double>, bool) override {}
    void jumpToScrollPercent(double) override {}
    void jumpToHighlight(int, int, bool) override {}
    void saveProgress(int, double) override {}
    void flushProgress() override {}
    QCoro::Task<std::optional<RemoteReadingPosition>> checkRemoteProgress() override;
    void goToRemotePosition(RemoteReadingPosition) override {}
    void retry() override {}
    void reloadChapterFromServer(int) override {}
    QCoro::Task<QString> chapterTitleFor(int) override;

private:
    QString m_errorText;
    int m_idx = 0;
    std::optional<ReaderChapterState> m_state;
};

// Where later neighbours plug into the reader screen. A reader action ("search", "bookmark", "ai", "download",
// "rsvp", "report", ...) runs its installed handler; an action without one does nothing and reports false.
// `settingsSheet` is the view the screen loads when the display settings are asked for (the settings sheets
// set it); without one the request only emits `displaySettingsRequested` on the screen's sheets.
// `searchHitBar` is the view floating over the page that steps through the in-book search's hits (given the
// screen's controller); none without the search.
class ReaderScreenHooks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl settingsSheet READ settingsSheet WRITE setSettingsSheet NOTIFY settingsSheetChanged)
    Q_PROPERTY(QUrl searchHitBar READ searchHitBar NOTIFY searchHitBarChanged)
    // The speech control bar over the bottom of the reader (given the screen's controller and its bars' content
    // width); it shows itself while speech is not idle. None without the speech screens.
    Q_PROPERTY(QUrl speechBar READ speechBar NOTIFY speechBarChanged)
    // The welcome-back card above the first chapter of a resumed continuous reader (created in the column's
    // card context: familyKey, chapterIdx, content, scrollShare, column). None without the story companion.
    Q_PROPERTY(QUrl lastTimeCard READ lastTimeCard NOTIFY lastTimeCardChanged)
    // The same card in the sheet a resumed chapter offers (given key { familyKey, chapterIdx, content,
    // scrollShare }, colors, dismiss and openStory). None without the story companion.
    Q_PROPERTY(QUrl lastTimeSheetCard READ lastTimeSheetCard NOTIFY lastTimeCardChanged)
    // The comments card after each chapter of a web novel's continuous reader (given novelKey, chapterIndex and
    // colors { text, accent }). None without the comments area.
    Q_PROPERTY(QUrl endCommentsCard READ endCommentsCard NOTIFY endCommentsCardChanged)
    Q_PROPERTY(bool readerActive READ readerActive NOTIFY readerActiveChanged)
public:
    using ActionHandler = std::function<void(const QVariantMap &context)>;
    static ReaderScreenHooks &instance();
    static std::unique_ptr<ReaderScreenHooks> create(AppScope &);
    static ReaderScreenHooks *create(QQmlEngine *, QJSEngine *);

    QUrl settingsSheet() const { return m_settingsSheet; }
    void setSettingsSheet(const QUrl &url);
    QUrl searchHitBar() const { return m_searchHitBar; }
    void setSearchHitBar(const QUrl &url);
    QUrl speechBar() const { return m_speechBar; }
    QUrl lastTimeCard() const { return m_lastTimeCard; }
    void setLastTimeCard(const QUrl &url);
    QUrl lastTimeSheetCard() const { return m_lastTimeSheetCard; }
    void setLastTimeSheetCard(const QUrl &url);
    QUrl endCommentsCard() const { return m_endCommentsCard; }
    void setEndCommentsCard(const QUrl &url);
    void setSpeechBar(const QUrl &url);
    // True while a reader screen is open; other areas hold back prompts meanwhile.
    bool readerActive() const { return m_readerActive; }
    void setReaderActive(bool active);
    // True while the reader in front is a comic: it shows its pages on a black page of its own, so the window
    // keeps the application's theme rather than taking the text reader's page colours.
    bool comicShown() const { return m_comicShown; }
    void setComicShown(bool shown);

    void setActionHandler(const QString &action, ActionHandler handler);
    bool hasAction(const QString &action) const { return m_actions.contains(action); }
    Q_INVOKABLE bool runAction(const QString &action, const QVariantMap &context = {});

    // Questions with one answerer each (`SoleProvider`: a second installation is refused loudly). Events that
    // several areas may hear (reading seconds, activity, a chapter shown, the reading place) are the signals
    // below, so a second listener adds itself beside the first.
    //
    // A novel's translation view and text rules; without them the loaded text is shown unchanged. Their owners
    // call `textViewsChanged()` when either changes, so open screens show the new text.
    SoleProvider<std::shared_ptr<ReaderTranslationView>(const QString &familyKey)> translationViewFor{"translationViewFor"};
    SoleProvider<ReaderTextRules(const QString &familyKey)> textRulesFor{"textRulesFor"};
    // Settles once a novel's text rules have loaded (within a few seconds; then with what there is), for those
    // that must not start on the empty rules of a novel still loading (speech's first texts).
    SoleProvider<QCoro::Task<>(const QString &familyKey)> textRulesLoaded{"textRulesLoaded"};
    // A loader of other stored chapters, handed with `chapterShown` (none when a chapter is not stored).
    using StoredChapterLoader = std::function<QCoro::Task<std::optional<QString>>(int chapterIdx)>;
    // The body of a chapter's note (the notes area fills it; without it the stored note is read), none when the
    // chapter has none. The notes area calls `chapterNotesChanged(familyKey)` after any change.
    SoleProvider<QCoro::Task<std::optional<QString>>(const QString &familyKey, int chapterIdx)> chapterNoteFor{
        "chapterNoteFor"};
    // The chapter indexes that have a note (the chapter drawer marks them); without it none are marked.
    SoleProvider<QCoro::Task<QSet<int>>(const QString &familyKey)> chapterNoteIndexesFor{"chapterNoteIndexesFor"};
    // Whether a selected text can become a character note (the story companion fills it with its name rules,
    // beside the "selectionCharacterNote" action); without it any one-paragraph selection is offered.
    SoleProvider<bool(const QString &text)> characterNoteCandidate{"characterNoteCandidate"};
    // Whether the "selectionAsk" action is offered in a reader opened now (the companion's remote switch);
    // without it an installed action always is.
    SoleProvider<bool()> askOffered{"askOffered"};
    // Whether speed reading is offered on this reader screen now (a screen reader, its remote switch, the shown
    // text and its script decide); the speed-reading area fills it. Without it the bar's action stays offered
    // as far as its handler goes.
    SoleProvider<bool(QObject *screen)> speedReadingOffered{"speedReadingOffered"};
    // The first-use hints: whether one is still to be shown, and recording that it was (with the screen that
    // showed it). Without them no hint is pending.
    SoleProvider<QCoro::Task<bool>(const QString &hintId)> hintPending{"hintPending"};
    SoleProvider<void(const QString &hintId, const QString &screen)> markHintShown{"markHintShown"};
    // Whether the welcome-back card has something to show for a resumed chapter (its paragraphs, a highlight
    // or a recap); the story companion fills it, and a failure is the caller's to log. Without it no card.
    SoleProvider<QCoro::Task<bool>(const QString &familyKey, int chapterIdx, const QString &content, double scrollShare)>
        lastTimeHasCard{"lastTimeHasCard"};
    // The in-book search's selected hit, when it lies in `chapterIdx` of the work and starts at `start`: the end
    // of its range (a reader opened at that hit marks it). The search area fills it; without it, none.
    SoleProvider<std::optional<int>(const QString &familyKey, int chapterIdx, int start)> selectedSearchHitEnd{
        "selectedSearchHitEnd"};

    // Which novel's reader counts as reading now (`readingActivityChanged`); nothing for an empty key.
    void reportReadingActivity(const QString &familyKey, bool active)
    {
        if (!familyKey.isEmpty())
            emit readingActivityChanged(familyKey, active);
    }

signals:
    // Whole seconds of reading, each flush of a reader's clock (the wallet pays its reading tiers from them).
    void readingSecondsCounted(int seconds);
    // Called with true when a reader opens or comes back to the foreground, with false when it goes to the
    // background in any way or closes (the reading statistics time it).
    void readingActivityChanged(const QString &familyKey, bool active);
    // A chapter shown anew or with a changed text: its index, the novel's chapter count (0 when unknown), the
    // text as loaded and a loader of other stored chapters. The translation area translates on it.
    void chapterShown(const QString &familyKey, int chapterIdx, int chapterCount, const QString &content,
                      ReaderScreenHooks::StoredChapterLoader loadChapter);
    // The reading place changed: the chapter and its source paragraph at the top of the view. The translation
    // area's free engines translate around it.
    void readingPlaceChanged(const QString &familyKey, int chapterIdx, int paragraphIdx);
    // A novel's automatic translation was switched on: an open reader of it reports the chapter it shows again
    // (`chapterShown`), so translating starts without waiting for a chapter change.
    void autoTranslateTurnedOn(const QString &familyKey);
    // A reader came back to the foreground (the progress views show a rank-up earned while it was away).
    void readerBackInFront(const QString &familyKey);
    // A reader screen ended (the progress views refresh the account's standing).
    void readerEnded(const QString &familyKey);
    void textViewsChanged();
    void chapterNotesChanged(const QString &familyKey);
    void settingsSheetChanged();
    void searchHitBarChanged();
    void lastTimeCardChanged();
    void endCommentsCardChanged();
    void speechBarChanged();
    void readerActiveChanged();
    void comicShownChanged();
    // An action handler was installed or removed.
    void actionsChanged();

private:
    // Made by the application scope only (not default-constructible, so QML takes the scope's instance and
    // sees what the areas install on it).
    ReaderScreenHooks() = default;
    QUrl m_settingsSheet;
    QUrl m_searchHitBar;
    QUrl m_lastTimeCard;
    QUrl m_lastTimeSheetCard;
    QUrl m_endCommentsCard;
    QUrl m_speechBar;
    bool m_readerActive = false;
    bool m_comicShown = false;
    QHash<QString, ActionHandler> m_actions;
};
