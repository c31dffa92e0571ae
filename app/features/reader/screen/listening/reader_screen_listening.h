#pragma once

#include "core/platform/clock_timer.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/screen/displayed_text.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/reader/surfaces/speech/speech_position.h"
#include "features/tts/domain/word_timing.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The reader screen and speech: reading the shown chapter aloud (from its start or from a paragraph), following
// speech to its chapter and speech following the reader's, the spoken paragraph and word for the surfaces, the
// chapter texts and moves speech asks for, listening when the route asks for it, and speech's notices. The screen
// lends its clock, whether it is open, its reader state, what the page shows and speech itself, so every rule
// runs in tests without a screen.
class ReaderScreenListening : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its listening")
    // Where this work's speech is, for the surfaces to follow; inactive while another work is read aloud.
    Q_PROPERTY(SpeechPosition *speechPosition READ speechPosition CONSTANT)
    // The cover the listening bar hands to the player: the work's artwork as it is known now (a novel's from its
    // watched library row, so a new cover shows), "" while none is known.
    Q_PROPERTY(QString coverAddress READ coverAddress NOTIFY coverAddressChanged)
    // Speech is not idle (of any work): the listening bar shows, and the page keeps room for it.
    Q_PROPERTY(bool speechActive READ speechActive NOTIFY speechActiveChanged)

public:
    struct Host {
        std::function<Clock &()> clock;
        std::function<bool()> mounted;
        std::function<QString()> familyKey;
        // The shown chapter (none while none shows) and the reader state (none before the screen has one).
        std::function<const ReaderChapterState *()> state;
        std::function<std::shared_ptr<ReaderScreenSession>()> session;
        // Speech (none before the screen starts).
        std::function<ReaderSpeech *()> speech;
        // The shown chapter as the page shows it (translation and text rules applied), none without one.
        std::function<const std::optional<DisplayedTextPipeline::Result> &()> displayed;
        std::function<const ReaderPrefs &()> prefs;
        // The application is in the background (speech opens no chapter on screen then).
        std::function<bool()> backgrounded;
        // The artwork and title speech hands to the media controls for a chapter state.
        std::function<std::pair<QString, QString>(const ReaderChapterState &)> header;
        // Runs work after the next frame while the screen is still open.
        std::function<void(std::function<void()>)> afterFrame;
        // Speech changed while the screen is open (its keep-awake follows it).
        std::function<void()> speechChanged;
        // The first paragraph on screen, as the surface counts them (a bilingual view shows two per source
        // paragraph); 0 when none is known.
        std::function<int()> shownParagraph;
    };
    explicit ReaderScreenListening(Host host, QObject *parent = nullptr);

    SpeechPosition *speechPosition() const { return m_speechPosition; }
    QString coverAddress() const { return m_coverAddress; }
    bool speechActive() const;
    // The work's artwork may have changed (a new chapter state, a new library row).
    void refreshCoverAddress();

    Q_INVOKABLE void speak();
    // Reads the shown chapter aloud from one of its paragraphs.
    Q_INVOKABLE void readFromParagraph(int paragraphIdx);
    // Reading aloud from a paragraph of a chapter a surface shows: the chapter on screen, or another one the
    // continuous reader holds (its text is the reader's).
    Q_INVOKABLE void readFromSurfaceParagraph(int chapterIdx, int paragraphIdx);
    // The heavy-voice banner's dismiss button, and the language notice's "Get one" (the voices page for it).
    Q_INVOKABLE void dismissHeavyVoiceNotice();
    Q_INVOKABLE void openVoiceDownloads(const QString &languageCode);

    // The screen started: speech is followed from now on. `listenOnOpen` starts listening 600 ms after the
    // first chapter shows.
    void start(bool listenOnOpen);
    // The screen closed: speech is no longer followed and its chapter moves and texts are withdrawn.
    void stop();
    // A new reader state: speech goes on in the chapter its own Previous or Next opened, follows a newly loaded
    // chapter (`newlyLoaded`; `firstLoad` when it is the route's first), and listening asked for by the route
    // starts.
    void followChapter(const ReaderChapterState *state, ReaderScreenSession::Status status, bool newlyLoaded,
                       bool firstLoad);
    // The spoken paragraph and word for the surfaces, and speech's previous, next and chapter texts.
    void syncSpeechPosition();
    void syncChapterNavigators();
    ReaderSpeech::StartRequest speechRequest(const ReaderChapterState &state, QString text, QString title,
                                             int paragraphIdx = 0) const;

signals:
    // Speech notices: a banner about a heavy voice, and a snack that stays until dismissed about a language
    // with no offline voice (its action opens the voices page for `languageCode`).
    void heavyVoiceNoticeShown(const QString &text);
    void languageNoticeShown(const QString &text, const QString &actionText, const QString &languageCode);
    // The selection's "Pronounce": the speech filter rule editor for a new rule on this (trimmed) text.
    void speechRuleRequested(const QString &pattern);
    void coverAddressChanged();
    void speechActiveChanged();
    // The one-time hint that tapping a paragraph moves speech there: a floating message for 5 seconds.
    void tapToJumpHintShown(const QString &text);
    // The user started speech and the reader asks for the player on Listen: the speech bar opens it. Speech
    // that moves on by itself (the next chapter) never asks.
    void playerWanted();

private:
    void onSpeechChanged(const ReaderSpeechState &previous, const ReaderSpeechState &next);
    bool showingTranslation() const;
    // The chapter offsets of the shown word the voice speaks, none when the words cannot be matched.
    std::optional<std::pair<int, int>> spokenWordRange(int paragraph, const QStringList &spoken, int index);
    // Right after speech starts on a chapter from the reader: the tap-to-jump hint, once, when it is pending.
    static QCoro::Task<> maybeShowTapToJumpHint(QPointer<ReaderScreenListening> self);
    static QCoro::Task<> readFromHeldChapter(QPointer<ReaderScreenListening> self, int chapterIdx, int paragraphIdx);
    static QCoro::Task<std::optional<ReaderSpeech::ChapterText>> speechChapterText(QPointer<ReaderScreenListening> self,
                                                                                  int chapterIdx);

    Host m_host;
    SpeechPosition *m_speechPosition = nullptr;
    bool m_autoListenPending = false;
    ClockTimer m_autoListen;
    std::optional<int> m_speechMove;   // a chapter speech's own Previous/Next moved the reader to
    std::optional<int> m_seekSpokenIn; // speech was started there for that move: the surface seeks it
    QString m_coverAddress;
    struct SpokenWordMatch {
        int paragraph = -1;
        QStringList spoken;
        QString content;
        int sliceStart = 0;
        QList<WordToken> shown;
        std::optional<QList<int>> map;
    };
    std::optional<SpokenWordMatch> m_spokenWords;
};
